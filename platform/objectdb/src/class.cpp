// The class handle, the attribute definition handle, and a class's definitions and instances
// as lists.
#include <deque>
#include "handles.h"
#include "listhandle.h"
#include "names.h"
#include "objectdb/views.h"
#include "win/wintext.h"

namespace objectdb {

namespace {

class DefinitionHandle : public ComObjectRoot<DispatchStub<LMAttributeDefinition>> {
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

private:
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

ComPtr<LMAttributeDefinitions> MakeDefinitions(std::shared_ptr<Store> store, const ClassDef& cls)
{
    auto make = [store = std::move(store)](const AttributeDef* def, LMAttributeDefinition** item) {
        *item = MakeDefinitionHandle(store, def).Detach();
        return S_OK;
    };
    return ComPtr<LMAttributeDefinitions>(MakeComObject<DefinitionsHandle>(cls.slots, std::move(make)).Get());
}

/// A class's instances as they were when asked for; an item deleted since answers LM_E_NOOBJECT.
class InstancesHandle : public ListHandle<LMInstanceCollection, LMObject, ObjectId> {
public:
    InstancesHandle(std::shared_ptr<Store> store, std::vector<ObjectId> ids)
        : ListHandle(std::move(ids),
                     [store](ObjectId id, LMObject** object) {
                         *object = store->Handle(id).Detach();
                         return *object ? S_OK : NoObject();
                     }),
          store_(std::move(store))
    {
    }
    HRESULT GetEnumerator(IUnknown** enumerator) override
    {
        if (!enumerator) return E_POINTER;
        *enumerator = nullptr;
        std::vector<CComVariant> values;
        for (ObjectId id : Entries())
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
        CComVariant wanted;
        bool text = SUCCEEDED(VariantChangeType(&wanted, &value, 0, VT_BSTR));
        ObjectId wantedId = ObjectIdOf(value);
        for (ObjectId id : Entries()) {
            ComPtr<LMObject> o = store_->Handle(id);
            CComVariant a;
            if (!o || o->GetAttribute(attribute, qualifier, &a) != S_OK) continue;
            ComPtr<LMAttribute> attr = QueryTo<LMAttribute>(a.pdispVal);
            CComVariant v, index, format;
            if (!attr || FAILED(attr->GetValue(index, format, &v)) || v.vt == VT_EMPTY) continue;
            bool match = false;
            if (v.vt == VT_DISPATCH) {
                match = wantedId > 0 && ObjectIdOf(v) == wantedId;
            } else if (text) {
                CComVariant t;
                match = SUCCEEDED(VariantChangeType(&t, &v, 0, VT_BSTR)) &&
                        _wcsicmp(t.bstrVal ? t.bstrVal : u"", wanted.bstrVal ? wanted.bstrVal : u"") == 0;
            }
            if (match) {
                *object = o.Detach();
                return S_OK;
            }
        }
        return S_FALSE;
    }

private:
    std::shared_ptr<Store> store_;
};

class ClassHandle : public ComObjectRoot<DispatchStub<LMClass>> {
public:
    ClassHandle(std::shared_ptr<Store> store, const ClassDef* cls) : store_(std::move(store)), cls_(cls) {}
    /// A class is also its own class view (views.cpp).
    HRESULT InternalQueryInterface(REFIID riid, void** ppv)
    {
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
        if (!has) return E_POINTER;
        *has = store_->Library().FindMethod(*cls_, View(name)) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT IsKindOf(VARIANT other, VARIANT, VARIANT_BOOL* kind) override
    {
        if (!kind) return E_POINTER;
        *kind = VARIANT_FALSE;
        CComBSTR name;
        if (other.vt == VT_DISPATCH) {
            ComPtr<LMClass> c = QueryTo<LMClass>(other.pdispVal);
            if (!c || FAILED(c->GetName(&name))) return E_INVALIDARG;
        } else {
            CComVariant t;
            if (FAILED(VariantChangeType(&t, &other, 0, VT_BSTR))) return E_INVALIDARG;
            name = t.bstrVal;
        }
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
        *instances = MakeComObject<InstancesHandle>(store_, store_->Instances(*cls_)).Detach();
        return S_OK;
    }
    HRESULT GetSubClasses(SAFEARRAY** classes) override { return Classes(cls_->subs, classes); }
    HRESULT GetClassList(SAFEARRAY** classes) override
    {
        std::vector<const ClassDef*> list;
        std::deque<const ClassDef*> queue{cls_};
        while (!queue.empty()) {
            const ClassDef* c = queue.front();
            queue.pop_front();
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
        LONG slot = cls_->designatedAttribute.empty() ? -1 : cls_->FindSlot(cls_->designatedAttribute);
        if (slot < 0) return S_FALSE;
        *definition = MakeDefinitionHandle(store_, cls_->slots[static_cast<size_t>(slot)]).Detach();
        return S_OK;
    }

private:
    HRESULT Classes(const std::vector<const ClassDef*>& list, SAFEARRAY** out)
    {
        if (!out) return E_POINTER;
        std::vector<CComVariant> values;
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
    if (!cls) return nullptr;
    auto h = MakeComObject<ClassHandle>(std::move(store), cls);
    return ComPtr<LMClass>(static_cast<LMClass*>(h.Get()));
}

ComPtr<LMAttributeDefinition> MakeDefinitionHandle(std::shared_ptr<Store> store, const AttributeDef* def)
{
    return ComPtr<LMAttributeDefinition>(MakeComObject<DefinitionHandle>(std::move(store), def).Get());
}

} // namespace objectdb
