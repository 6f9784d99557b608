// The class handle, the attribute definition handle, and a class's definitions and instances
// as lists.
#include <algorithm>
#include <deque>
#include <optional>
#include "handles.h"
#include "listhandle.h"
#include "names.h"
#include "objectdb/lmattributedefinition2.h"
#include "objectdb/views.h"
#include "win/wintext.h"

namespace objectdb {

namespace {

// Answers a client's questions about one attribute from its AttributeDef. The definition is held
// by plain pointer, so the class library must outlive the handle.
class DefinitionHandle : public ComObjectRoot<DispatchStub<LMAttributeDefinition2>> {
public:
    DefinitionHandle(std::shared_ptr<Store> store, const AttributeDef* def) : store_(std::move(store)), def_(def) {}
    HRESULT GetName(BSTR* name) override { return OutText(def_->name, name); }
    HRESULT GetValueType(LONG* type) override { return Out(type, def_->valueType); }
    HRESULT GetKind(LONG* kind) override { return Out(kind, def_->IsObject() ? LM_KIND_RELATION : LM_KIND_VALUE); }
    HRESULT IsCollection(VARIANT_BOOL* many) override { return Out(many, def_->many ? VARIANT_TRUE : VARIANT_FALSE); }
    HRESULT GetValueClass(LMClass** cls) override
    {
        if (!cls) return E_POINTER;
        *cls = nullptr;
        // A value attribute names no class, and the library may not know a name that is given:
        // both answer S_FALSE with a null class.
        const ClassDef* c = def_->valueClass.empty() ? nullptr : store_->Library().FindClass(def_->valueClass);
        if (!c) return S_FALSE;
        *cls = MakeClassHandle(store_, c).Detach();
        return S_OK;
    }
    HRESULT GetDocumentation(BSTR* text) override { return OutText(def_->documentation, text); }
    HRESULT GetUnitFamily(BSTR* family) override { return OutText(def_->unitFamily, family); }
    HRESULT GetUnit(VARIANT, BSTR* unit) override { return OutText(def_->unit, unit); }
    HRESULT IsCaseDependent(VARIANT_BOOL* dependent) override
    {
        return Out(dependent, def_->caseDependent ? VARIANT_TRUE : VARIANT_FALSE);
    }
    HRESULT GetUnitClass(LMUnitClass** unitClass) override
    {
        if (!unitClass) return E_POINTER;
        *unitClass = MakeUnitClass(store_->Library(), *def_).Detach();
        return *unitClass ? S_OK : S_FALSE;
    }
    HRESULT GetUnitText(BSTR* unit) override { return OutText(u"", unit); }
    HRESULT GetDefaultValue(VARIANT* value) override
    {
        if (!value) return E_POINTER;
        VariantInit(value);
        // VT_EMPTY marks a definition without a default. Otherwise the value already has the
        // attribute's type, since the library converted it when read: Default="12" on an integer
        // attribute comes back as a VT_I4 of 12, not as text.
        if (def_->defaultValue.vt == VT_EMPTY) return S_FALSE;
        return VariantCopy(value, &def_->defaultValue);
    }

private:
    // T is deduced from both arguments, so the value must have exactly the type the pointer points
    // to, or the call does not compile.
    template <class T>
    static HRESULT Out(T* out, T value)
    {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }
    std::shared_ptr<Store> store_;
    const AttributeDef* def_;
};

using DefinitionsHandle = ListHandle<LMAttributeDefinitions, LMAttributeDefinition, const AttributeDef*>;

// Lists the class's slots in slot order: its own attributes first, then the inherited ones that no
// nearer declaration of the same name hides. The callback holds the store and makes a definition
// handle for an item when called.
ComPtr<LMAttributeDefinitions> MakeDefinitions(std::shared_ptr<Store> store, const ClassDef& cls)
{
    auto make = [store = std::move(store)](const AttributeDef* def, LMAttributeDefinition** item) {
        *item = MakeDefinitionHandle(store, def).Detach();
        return S_OK;
    };
    return ComPtr<LMAttributeDefinitions>(MakeComObject<DefinitionsHandle>(cls.slots, std::move(make)).Get());
}

/// A class's instances: those of the ids issued when asked for, read at first use (a plant's
/// every object is not copied for a search that the index answers); or a list taken already.
/// An item deleted since answers LM_E_NOOBJECT.
class InstancesHandle : public ComObjectRoot<DispatchStub<LMInstanceCollection>> {
public:
    // The horizon is read through store_, not the parameter, which has been moved from by then;
    // this relies on store_ being declared before horizon_. With a highest id of 40 here, an
    // object created later as 41 stays out of the list even when the list is first read after
    // that.
    InstancesHandle(std::shared_ptr<Store> store, const ClassDef& cls)
        : store_(std::move(store)), cls_(&cls), horizon_(store_->HighestId())
    {
    }
    // A list taken already has no class. Since ids_ is set from the start, Ids and Holds do not
    // reach the null cls_.
    InstancesHandle(std::shared_ptr<Store> store, std::vector<ObjectId> ids) : store_(std::move(store)), ids_(std::move(ids)) {}

    HRESULT GetCount(LONG* count) override
    {
        // Counting reads the list if it was not read yet, and goes on counting items deleted after
        // that.
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(Ids().size());
        return S_OK;
    }
    HRESULT GetItem(VARIANT index, LMObject** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        size_t at;
        HRESULT hr = ListIndex(index, Ids().size(), at);
        if (FAILED(hr)) return hr;
        *object = store_->Handle(Ids()[at]).Detach();
        return *object ? S_OK : NoObject();
    }
    HRESULT GetEnumerator(IUnknown** enumerator) override
    {
        if (!enumerator) return E_POINTER;
        *enumerator = nullptr;
        std::vector<CComVariant> values;
        // Deleted objects give no handle and are skipped, so an enumeration can be shorter than
        // GetCount: of three ids with one deleted since, the count is 3 and two objects come out.
        for (ObjectId id : Ids())
            if (ComPtr<LMObject> o = store_->Handle(id)) values.emplace_back(static_cast<IDispatch*>(o.Get()));
        ComPtr<IEnumVARIANT> e;
        HRESULT hr = CreateVariantEnumerator(std::move(values), &e);
        if (FAILED(hr)) return hr;
        *enumerator = e.Detach();
        return S_OK;
    }
    HRESULT FindByAttribute(BSTR attribute, VARIANT value, VARIANT qualifier, LMObject** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Which match comes first depends on the path Matches takes: the order of FindIndexed for
        // an indexed attribute, else the order of the list.
        std::vector<ObjectId> found = Matches(attribute, value, qualifier, true);
        if (found.empty()) return S_FALSE;
        *object = store_->Handle(found.front()).Detach();
        return S_OK;
    }
    HRESULT FindAllByAttribute(BSTR attribute, VARIANT value, VARIANT qualifier, LMInstanceCollection** found) override
    {
        // The search runs now and its ids are fixed in the new list. No match is an empty list and
        // S_OK, unlike the S_FALSE of FindByAttribute.
        if (!found) return E_POINTER;
        *found = MakeComObject<InstancesHandle>(store_, Matches(attribute, value, qualifier, false)).Detach();
        return S_OK;
    }

private:
    const std::vector<ObjectId>& Ids()
    {
        // Read once and then kept, so positions stay the same between calls of GetCount and
        // GetItem, whatever is created or deleted meanwhile.
        if (!ids_) {
            std::vector<ObjectId> ids = store_->Instances(*cls_);
            // Needs the ids in ascending order. With ids 3, 7, 12 and a horizon of 10, upper_bound
            // points at 12 and leaves 3 and 7.
            ids.erase(std::upper_bound(ids.begin(), ids.end(), horizon_), ids.end());
            ids_ = std::move(ids);
        }
        return *ids_;
    }
    /// Whether the list holds the id (read or not).
    bool Holds(ObjectId id)
    {
        // Binary search relies on the ascending order of Store::Instances. A list made from ids
        // given to it need not be sorted, but does not get here: without a class IndexedDefinition
        // returns null, and Matches walks the list.
        if (ids_) return std::binary_search(ids_->begin(), ids_->end(), id);
        // Answers by the same conditions the read would apply, so an indexed search does not make
        // the list be read.
        const ObjectRecord* o = store_->Find(id);
        return o && id <= horizon_ && o->cls->IsKindOf(*cls_);
    }
    /// The attribute's definition when it is indexed (the class library indexes only an
    /// attribute that every class deriving from its declaring class reads under its name); else
    /// null (the list is searched).
    const AttributeDef* IndexedDefinition(BSTR attribute) const
    {
        if (!cls_) return nullptr;
        // The slot is looked up in the list's own class, so an attribute inherited from a
        // superclass yields that superclass's definition.
        const LONG slot = cls_->FindSlot(View(attribute));
        const AttributeDef* def = slot < 0 ? nullptr : cls_->slots[static_cast<size_t>(slot)];
        return def && def->indexed ? def : nullptr;
    }
    /// The instances whose attribute's value (read with the qualifier) equals the value, texts
    /// without regard to case; only the first when asked.
    std::vector<ObjectId> Matches(BSTR attribute, VARIANT value, VARIANT qualifier, bool first)
    {
        CComVariant wanted;
        // Values that are no objects are compared as text, so a search for the integer 12 also
        // finds an attribute holding the text "12". When the conversion fails, only a match by
        // object id is left.
        const bool text = SUCCEEDED(VariantChangeType(&wanted, &value, 0, VT_BSTR));
        const ObjectId wantedId = ObjectIdOf(value);
        std::vector<ObjectId> found;
        // Returns true to stop the loop, which happens only when one match is enough and has been
        // found.
        auto consider = [&](ObjectId id) {
            if (IsMatch(id, attribute, qualifier, text ? &wanted : nullptr, wantedId)) found.push_back(id);
            return first && !found.empty();
        };
        // An object may convert to text too, but has to be compared by its id, so it does not go
        // through the text index.
        const AttributeDef* def = text && value.vt != VT_DISPATCH ? IndexedDefinition(attribute) : nullptr;
        if (def) {
            // The index may give objects outside this list, such as instances of the declaring
            // superclass when the list is of a subclass, or ones created after the horizon. Holds
            // drops them before a handle is made; consider then reads the value with the caller's
            // qualifier.
            for (ObjectId id : store_->FindIndexed(*def, View(wanted.bstrVal)))
                if (Holds(id) && consider(id)) break;
        } else {
            for (ObjectId id : Ids())
                if (consider(id)) break;
        }
        return found;
    }
    // Reads through the object's handle, by GetAttribute and GetValue as a client would, so that
    // the qualifier applies. An id whose object is gone is no match.
    bool IsMatch(ObjectId id, BSTR attribute, VARIANT qualifier, const CComVariant* wanted, ObjectId wantedId)
    {
        ComPtr<LMObject> o = store_->Handle(id);
        CComVariant a;
        if (!o || o->GetAttribute(attribute, qualifier, &a) != S_OK) return false;
        ComPtr<LMAttribute> attr = QueryTo<LMAttribute>(a.pdispVal);
        CComVariant v, index, format;
        // An attribute without a value matches nothing, so a search cannot find objects by what
        // they lack.
        if (!attr || FAILED(attr->GetValue(index, format, &v)) || v.vt == VT_EMPTY) return false;
        // Objects are the same when their ids are. Requiring a positive id keeps a searched value
        // that is no object from matching.
        if (v.vt == VT_DISPATCH) return wantedId > 0 && ObjectIdOf(v) == wantedId;
        if (!wanted) return false;
        CComVariant t;
        // A null BSTR is a valid empty text, but _wcsicmp must not be given null, so both sides
        // are replaced by an empty string.
        return SUCCEEDED(VariantChangeType(&t, &v, 0, VT_BSTR)) &&
               _wcsicmp(t.bstrVal ? t.bstrVal : u"", wanted->bstrVal ? wanted->bstrVal : u"") == 0;
    }

    std::shared_ptr<Store> store_;
    // Null for a list made from ids.
    const ClassDef* cls_ = nullptr;
    ObjectId horizon_ = 0;
    // Unset until the first read; an empty vector means read and found empty.
    std::optional<std::vector<ObjectId>> ids_;
};

// A client's handle to one class. It holds the definition by plain pointer, so the library must
// outlive it, and makes the handles and lists it gives out afresh at each call.
class ClassHandle : public ComObjectRoot<DispatchStub<LMClass>> {
public:
    ClassHandle(std::shared_ptr<Store> store, const ClassDef* cls) : store_(std::move(store)), cls_(cls) {}
    /// A class is also its own class view (views.cpp).
    HRESULT InternalQueryInterface(REFIID riid, void** ppv)
    {
        // The view is an object of its own, not another interface of this one; Detach hands its
        // reference to the caller.
        if (ppv && riid == LMView::iid) {
            *ppv = MakeViewHandle(store_, ViewRef{nullptr, cls_}).Detach();
            return S_OK;
        }
        return ComObjectRoot::InternalQueryInterface(riid, ppv);
    }
    HRESULT GetName(BSTR* name) override { return OutText(cls_->name, name); }
    HRESULT GetDisplayName(BSTR* name) override { return OutText(cls_->displayName, name); }
    HRESULT HasAttribute(BSTR name, VARIANT_BOOL* has) override
    {
        if (!has) return E_POINTER;
        *has = cls_->FindSlot(View(name)) >= 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT HasMethod(BSTR name, VARIANT_BOOL* has) override
    {
        // Looks among the native methods registered for the class or an ancestor, not among the
        // methods the library file declares.
        if (!has) return E_POINTER;
        *has = store_->Library().FindMethod(*cls_, View(name)) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT IsKindOf(VARIANT other, VARIANT, VARIANT_BOOL* kind) override
    {
        if (!kind) return E_POINTER;
        *kind = VARIANT_FALSE;
        CComBSTR name;
        // The other class may be given as a class object or by name. An object is reduced to its
        // name as well, so a handle made from another store can be compared.
        if (other.vt == VT_DISPATCH) {
            ComPtr<LMClass> c = QueryTo<LMClass>(other.pdispVal);
            if (!c || FAILED(c->GetName(&name))) return E_INVALIDARG;
        } else {
            CComVariant t;
            if (FAILED(VariantChangeType(&t, &other, 0, VT_BSTR))) return E_INVALIDARG;
            name = t.bstrVal;
        }
        // A name the library does not know is no error: the answer is VARIANT_FALSE with S_OK.
        const ClassDef* c = store_->Library().FindClass(name.View());
        *kind = c && cls_->IsKindOf(*c) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT CreateInstance(LMObject** object) override
    {
        return NewObject(store_, *cls_, object);
    }
    HRESULT GetInstances(LMInstanceCollection** instances) override
    {
        if (!instances) return E_POINTER;
        *instances = MakeComObject<InstancesHandle>(store_, *cls_).Detach();
        return S_OK;
    }
    HRESULT GetInstancesWithPropertyBag(LMInstanceCollection** instances) override
    {
        // The ids are taken at this call, whereas GetInstances puts off reading them until first
        // use.
        if (!instances) return E_POINTER;
        *instances = MakeComObject<InstancesHandle>(store_, store_->InstancesWithBag(*cls_)).Detach();
        return S_OK;
    }
    // Only the direct subclasses, in the order the library declares them.
    HRESULT GetSubClasses(SAFEARRAY** classes) override { return Classes(cls_->subs, classes); }
    // The class itself, then its ancestors breadth first, each once. For D with supers B and C
    // that both derive from A, the list is D, B, C, A.
    HRESULT GetClassList(SAFEARRAY** classes) override
    {
        std::vector<const ClassDef*> list;
        std::deque<const ClassDef*> queue{cls_};
        while (!queue.empty()) {
            const ClassDef* c = queue.front();
            queue.pop_front();
            // A superclass reached by two ways is queued twice; the second time it is skipped,
            // together with its own supers.
            if (std::find(list.begin(), list.end(), c) != list.end()) continue;
            list.push_back(c);
            queue.insert(queue.end(), c->supers.begin(), c->supers.end());
        }
        return Classes(list, classes);
    }
    HRESULT GetAttributeDefinitions(LMAttributeDefinitions** definitions) override
    {
        if (!definitions) return E_POINTER;
        *definitions = MakeDefinitions(store_, *cls_).Detach();
        return S_OK;
    }
    HRESULT GetDesignatedAttribute(LMAttributeDefinition** definition) override
    {
        if (!definition) return E_POINTER;
        *definition = nullptr;
        // The designation is the class's own and is not taken over from a superclass, but the
        // attribute it names may be an inherited one. No designation, or a name that is no
        // attribute of the class, answers S_FALSE.
        LONG slot = cls_->designatedAttribute.empty() ? -1 : cls_->FindSlot(cls_->designatedAttribute);
        if (slot < 0) return S_FALSE;
        *definition = MakeDefinitionHandle(store_, cls_->slots[static_cast<size_t>(slot)]).Detach();
        return S_OK;
    }

private:
    HRESULT Classes(const std::vector<const ClassDef*>& list, SAFEARRAY** out)
    {
        // Checks the pointer for both GetSubClasses and GetClassList, which pass theirs on
        // unchecked.
        if (!out) return E_POINTER;
        std::vector<CComVariant> values;
        // The variant takes its own reference, so the class handle outlives the temporary ComPtr.
        for (const ClassDef* c : list) values.emplace_back(static_cast<IDispatch*>(static_cast<LMClass*>(MakeClassHandle(store_, c).Get())));
        *out = VariantVector(values);
        return S_OK;
    }

    std::shared_ptr<Store> store_;
    const ClassDef* cls_;
};

} // namespace

ComPtr<LMClass> MakeClassHandle(std::shared_ptr<Store> store, const ClassDef* cls)
{
    // A null class gives a null handle, so the result of a failed lookup can be passed straight
    // in.
    if (!cls) return nullptr;
    auto h = MakeComObject<ClassHandle>(std::move(store), cls);
    return ComPtr<LMClass>(static_cast<LMClass*>(h.Get()));
}

// The definition must not be null: unlike MakeClassHandle this does not check, and the handle's
// methods read it directly. The object returned as LMAttributeDefinition also implements
// LMAttributeDefinition2.
ComPtr<LMAttributeDefinition> MakeDefinitionHandle(std::shared_ptr<Store> store, const AttributeDef* def)
{
    return ComPtr<LMAttributeDefinition>(MakeComObject<DefinitionHandle>(std::move(store), def).Get());
}

} // namespace objectdb
