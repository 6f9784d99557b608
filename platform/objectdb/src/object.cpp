/*
 * Implements the handle callers hold for a database object, and the small data view handle of
 * label definitions. A handle carries the store and an id; its methods look the record up afresh
 * through Rec and answer NoObject when it is gone, then read the record or pass the work to the
 * store. Changes made directly to a record are announced to the store first by a Will... call,
 * while the old state is still in place. Rules, notifications and named objects go to functions
 * registered in the class library, which are copied before they run.
 */
#include <algorithm>
#include "handles.h"
#include "objectdb/drawnrules.h"
#include "objectdb/views.h"
#include "win/wintext.h"

namespace objectdb {

namespace {

// Several handles may stand for one object at a time, so state that belongs to the object must
// live in its record; class_ can be kept here because it follows from the id alone.
class ObjectHandle : public ComObjectRoot<DispatchStub<LMObject2>> {
public:
    ObjectHandle(std::shared_ptr<Store> store, ObjectId id) : store_(std::move(store)), id_(id) {}
    /// An object is also itself seen in its class's own view (views.cpp), so a relation value can
    /// be taken as a view.
    HRESULT InternalQueryInterface(REFIID riid, void** ppv)
    {
        // The view interfaces are answered by a separate view object, not by this handle. It needs
        // the record's class, so a deleted object answers E_NOINTERFACE here instead of
        // LM_E_NOOBJECT.
        if (ppv && (riid == LMView::iid || riid == LMViewObject::iid)) {
            *ppv = nullptr;
            ObjectRecord* o = Rec();
            if (!o) return E_NOINTERFACE;
            return MakeViewObject(store_, ViewRef{nullptr, o->cls}, id_)->QueryInterface(riid, ppv);
        }
        return ComObjectRoot::InternalQueryInterface(riid, ppv);
    }

    HRESULT GetId(LONG* id) override
    {
        if (!id) return E_POINTER;
        *id = 0;
        // ObjectIdOf relies on this failure: it turns it into -1, which tells a handle to a
        // deleted object from no object at all.
        if (!Rec()) return NoObject();
        *id = id_;
        return S_OK;
    }
    HRESULT GetClass(LMClass** cls) override
    {
        if (!cls) return E_POINTER;
        *cls = nullptr;
        ObjectRecord* o = Rec();
        // The record is checked before the kept class handle is used, so a deleted object does not
        // go on answering its class.
        if (!o) return NoObject();
        // An object keeps its class for life: the writers ask for it many times per item, and
        // one handle per handle of the object spares an allocation each time.
        if (!class_) class_ = MakeClassHandle(store_, o->cls);
        *cls = ComPtr<LMClass>(class_).Detach();
        return S_OK;
    }
    HRESULT GetName(VARIANT, BSTR* name) override
    {
        if (!name) return E_POINTER;
        *name = nullptr;
        ObjectRecord* o = Rec();
        return o ? OutText(o->name, name) : NoObject();
    }
    HRESULT PutName(VARIANT, BSTR name) override
    {
        ObjectRecord* o = Rec();
        if (!o) return NoObject();
        store_->Rename(id_, std::u16string_view(name ? name : u"", SysStringLen(name)));
        return S_OK;
    }
    // The frame here is the owner in the ownership chain, not the drawn frame that EvaluateRule
    // answers for LM_RULE_FRAME. An object without an owner gives S_FALSE and a null handle.
    HRESULT GetFrame(LMObject** frame) override
    {
        if (!frame) return E_POINTER;
        *frame = nullptr;
        ObjectRecord* o = Rec();
        if (!o) return NoObject();
        if (!o->owner) return S_FALSE;
        *frame = store_->Handle(o->owner).Detach();
        return S_OK;
    }
    // Names the attribute of the owner that holds this object, using the slot kept in the record.
    // The slot belongs to the owner's class, so it must be paired with the owner's id and not with
    // id_.
    HRESULT GetOwningAttribute(LMAttribute** attribute) override
    {
        if (!attribute) return E_POINTER;
        *attribute = nullptr;
        ObjectRecord* o = Rec();
        if (!o) return NoObject();
        if (!o->owner) return S_FALSE;
        *attribute = MakeAttributeHandle(store_, o->owner, o->ownerSlot, kEmptyQualifier).Detach();
        return S_OK;
    }
    HRESULT IsMemberOf(VARIANT className, VARIANT_BOOL* member) override
    {
        if (!member) return E_POINTER;
        *member = VARIANT_FALSE;
        ObjectRecord* o = Rec();
        if (!o) return NoObject();
        // A name given as text is read where it lies (up to its terminator); other kinds are
        // converted. Two copies of the name per class test were a cost of every diagram read.
        CComVariant converted;
        const VARIANT* name = &className;
        if (className.vt != VT_BSTR) {
            if (FAILED(VariantChangeType(&converted, &className, 0, VT_BSTR))) return E_INVALIDARG;
            name = &converted;
        }
        // A name the library does not know leaves the answer at VARIANT_FALSE with S_OK: an
        // unknown class is not an error here.
        const ClassDef* cls = store_->Library().FindClass(std::u16string_view(name->bstrVal ? name->bstrVal : u""));
        *member = cls && o->cls->IsKindOf(*cls) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // An unknown name gives S_FALSE and an empty VARIANT. S_FALSE passes SUCCEEDED, so callers
    // have to compare with S_OK before they use pdispVal, as GetValue does.
    HRESULT GetAttribute(BSTR name, VARIANT qualifier, VARIANT* attribute) override
    {
        if (!attribute) return E_POINTER;
        VariantInit(attribute);
        ObjectRecord* o = Rec();
        if (!o) return NoObject();
        LONG slot = o->cls->FindSlot({name ? name : u"", SysStringLen(name)});
        if (slot < 0) return S_FALSE;
        LONG raw;
        // CaseOf's own answer is dropped on purpose: the attribute handle takes the raw qualifier,
        // which still shows whether one was given.
        CaseOf(qualifier, &raw);
        attribute->vt = VT_DISPATCH;
        attribute->pdispVal = MakeAttributeHandle(store_, id_, slot, raw).Detach();
        return S_OK;
    }
    // Takes either an attribute's name or an attribute handle. A name goes through GetAttribute
    // with an empty qualifier; a handle is asked for its value directly. Any other kind of
    // reference ends in E_INVALIDARG.
    HRESULT GetValue(VARIANT reference, VARIANT* value) override
    {
        if (!value) return E_POINTER;
        VariantInit(value);
        if (!Rec()) return NoObject();
        ComPtr<LMAttribute> attribute;
        if (reference.vt == VT_BSTR) {
            CComVariant a;
            CComVariant empty;
            HRESULT hr = GetAttribute(reference.bstrVal, empty, &a);
            // S_FALSE becomes a real failure here, since a caller testing with SUCCEEDED would
            // otherwise take the empty VARIANT for the attribute's value.
            if (hr != S_OK) return hr == S_FALSE ? Fail(E_INVALIDARG, u"No such attribute") : hr;
            attribute = QueryTo<LMAttribute>(a.pdispVal);
        } else if (reference.vt == VT_DISPATCH) {
            attribute = QueryTo<LMAttribute>(reference.pdispVal);
        }
        if (!attribute) return E_INVALIDARG;
        CComVariant index, format;
        return attribute->GetValue(index, format, value);
    }
    HRESULT IsEditable(VARIANT_BOOL* editable) override
    {
        return Flag(editable, [](const ObjectRecord& o) { return o.editable; });
    }
    // An editable object gives S_OK and a null reason; one that is not gives S_FALSE and the text,
    // so both outcomes pass SUCCEEDED.
    HRESULT CheckEditable(BSTR* reason) override
    {
        if (!reason) return E_POINTER;
        *reason = nullptr;
        ObjectRecord* o = Rec();
        if (!o) return NoObject();
        if (o->editable) return S_OK;
        OutText(u"The object is not editable.", reason);
        return S_FALSE;
    }
    HRESULT IsAvailable(VARIANT_BOOL* available) override
    {
        return Flag(available, [](const ObjectRecord& o) { return o.available; });
    }
    HRESULT IsClaimed(VARIANT_BOOL, LONG* status) override
    {
        if (!status) return E_POINTER;
        *status = 0;
        ObjectRecord* o = Rec();
        if (!o) return NoObject();
        *status = o->claimStatus;
        return S_OK;
    }
    HRESULT GetPrivileges(SAFEARRAY** rows) override
    {
        if (!rows) return E_POINTER;
        *rows = nullptr;
        ObjectRecord* o = Rec();
        if (!o) return NoObject();
        // First dimension: [lb] unused, [lb+1] name, [lb+2] value; rows in the second. An object
        // without rows answers an array of no rows: callers take no array for a failure.
        SAFEARRAYBOUND bounds[2] = {{3, 0}, {static_cast<ULONG>(o->privileges.size()), 0}};
        // The bounds are three columns by one entry per row: two privileges make 6 elements, and
        // column 0 stays VT_EMPTY.
        SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, 2, bounds);
        if (!sa) return E_OUTOFMEMORY;
        for (size_t j = 0; j < o->privileges.size(); ++j) {
            CComVariant name(CComBSTR(o->privileges[j].name));
            LONG at[2] = {1, static_cast<LONG>(j)};
            // The array takes a copy, so name may go out of scope and the record keeps its own
            // value.
            SafeArrayPutElement(sa, at, &name);
            at[0] = 2;
            SafeArrayPutElement(sa, at, &o->privileges[j].value);
        }
        *rows = sa;
        return S_OK;
    }
    // Starts at the object itself and climbs through its owners until one denies the privilege. A
    // row that grants it does not end the climb, so an owner higher up can still deny; when no row
    // denies, the answer is allowed. The name handed out is that of the nearest object that
    // denies.
    HRESULT CheckPrivilegeAlong(BSTR relation, BSTR privilege, BSTR* denyingObject, VARIANT_BOOL* allowed) override
    {
        if (!denyingObject || !allowed) return E_POINTER;
        *denyingObject = nullptr;
        *allowed = VARIANT_TRUE;
        ObjectRecord* o = Rec();
        if (!o) return NoObject();
        if (_wcsicmp(relation ? relation : u"", u"Owner") != 0) return Fail(E_INVALIDARG, u"Unknown relation");
        std::u16string_view wanted{privilege ? privilege : u"", SysStringLen(privilege)};
        for (ObjectRecord* at = o; at; at = store_->Find(at->owner)) {
            for (const PrivilegeRow& row : at->privileges) {
                // The view may lack a terminator and _wcsicmp needs one, hence the string made
                // from it.
                if (_wcsicmp(row.name.c_str(), std::u16string(wanted).c_str()) != 0) continue;
                CComVariant v;
                // A value that does not convert to an integer is passed over and denies nothing.
                // The test looks at the low 16 bits: 0 denies, while 1 and -1 do not.
                if (SUCCEEDED(VariantChangeType(&v, &row.value, 0, VT_I4)) && static_cast<SHORT>(v.lVal) == 0) {
                    *allowed = VARIANT_FALSE;
                    return OutText(at->name, denyingObject);
                }
            }
        }
        return S_OK;
    }
    // Keeps one row per client and status: adding the same pair again answers S_OK and changes
    // nothing, so uses are not counted and a single RemoveUser ends them.
    HRESULT AddUser(LONG, VARIANT status) override
    {
        ObjectRecord* o = Rec();
        if (!o) return NoObject();
        const std::u16string& client = store_->CurrentClient();
        for (const UserRow& row : o->users)
            if (row.client == client && VariantEqual(row.status, status)) return S_OK;
        // Refused before the store is told of the change, so a status the plant file cannot keep
        // leaves neither a row nor an announcement behind.
        if (HRESULT hr = Keepable(id_, u"user " + client, status); FAILED(hr)) return hr;
        store_->WillAddUser(id_);
        o->users.push_back({client, CComVariant(status)});
        return S_OK;
    }
    HRESULT RemoveUser(VARIANT status) override
    {
        ObjectRecord* o = Rec();
        if (!o) return NoObject();
        const std::u16string& client = store_->CurrentClient();
        auto it = std::find_if(o->users.begin(), o->users.end(), [&](const UserRow& row) {
            return row.client == client && VariantEqual(row.status, status);
        });
        if (it == o->users.end()) return S_FALSE;
        // The index is that of the row before the erase, so this call has to come first;
        // afterwards it would name the next row or none.
        store_->WillRemoveUser(id_, static_cast<size_t>(it - o->users.begin()));
        o->users.erase(it);
        return S_OK;
    }
    HRESULT GetUsers(SAFEARRAY** users) override
    {
        if (!users) return E_POINTER;
        *users = nullptr;
        ObjectRecord* o = Rec();
        if (!o) return NoObject();
        // Rows in the second dimension; none for an object nobody uses, never no array.
        SAFEARRAYBOUND bounds[2] = {{2, 0}, {static_cast<ULONG>(o->users.size()), 0}};
        SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, 2, bounds);
        if (!sa) return E_OUTOFMEMORY;
        for (size_t j = 0; j < o->users.size(); ++j) {
            CComVariant client;
            ComPtr<IUnknown> resolved;
            // The resolver may turn the stored client text into a live object. Without a resolver,
            // or when it finds none, the row shows the text itself, so callers must be ready for
            // both kinds in column 0.
            if (store_->GetClientResolver()) resolved = store_->GetClientResolver()(o->users[j].client);
            if (resolved) client = CComVariant(resolved.Get());
            else client = CComVariant(CComBSTR(o->users[j].client));
            LONG at[2] = {0, static_cast<LONG>(j)};
            SafeArrayPutElement(sa, at, &client);
            at[0] = 1;
            SafeArrayPutElement(sa, at, &o->users[j].status);
        }
        *users = sa;
        return S_OK;
    }
    HRESULT GetPropertyBag(LMPropertyBag** bag) override
    {
        if (!bag) return E_POINTER;
        *bag = nullptr;
        if (!Rec()) return NoObject();
        *bag = MakeBagHandle(store_, id_).Detach();
        return S_OK;
    }
    HRESULT ClearPropertyBag() override
    {
        return store_->ClearBag(id_) ? S_OK : NoObject();
    }
    HRESULT HasDependents(VARIANT_BOOL* has) override
    {
        if (!has) return E_POINTER;
        *has = VARIANT_FALSE;
        if (!Rec()) return NoObject();
        *has = Parts().empty() ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    }
    // An object without parts gives S_OK and a null array, because VariantVector makes none for an
    // empty list. This differs from GetPrivileges and GetUsers, which answer an array of no rows.
    HRESULT GetDependents(SAFEARRAY** dependents) override
    {
        if (!dependents) return E_POINTER;
        *dependents = nullptr;
        if (!Rec()) return NoObject();
        std::vector<CComVariant> values;
        // The cast picks the IDispatch form of the VARIANT, so callers find VT_DISPATCH elements.
        for (ObjectId p : Parts()) values.emplace_back(static_cast<IDispatch*>(store_->Handle(p).Get()));
        *dependents = VariantVector(values);
        return S_OK;
    }
    // Reads the record's referrers, the objects that list this one, and keeps those whose listing
    // attribute has the given name, so no walk of other objects is needed. Nobody listing it gives
    // S_OK with a null array.
    HRESULT GetListedBy(BSTR attribute, SAFEARRAY** holders) override
    {
        if (!holders) return E_POINTER;
        *holders = nullptr;
        ObjectRecord* o = Rec();
        if (!o) return NoObject();
        const std::u16string name = FoldName(std::u16string_view(attribute ? attribute : u"", SysStringLen(attribute)));
        std::vector<ObjectId> ids;
        for (const auto& [holder, slot] : o->referrers) {
            const ObjectRecord* h = store_->Find(holder);
            // The slot counts within the holder's class, so the name is looked up there. Names are
            // compared folded, which lets attributes of unrelated classes match when they share a
            // name.
            if (h && FoldName(h->cls->slots[static_cast<size_t>(slot)]->name) == name) ids.push_back(holder);
        }
        // Sorting brings equal ids together, which unique needs, and gives the answer in ascending
        // id order: 9, 4, 9 becomes 4, 9.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        if (ids.empty()) return S_OK;
        std::vector<CComVariant> values;
        for (ObjectId id : ids) values.emplace_back(static_cast<IDispatch*>(store_->Handle(id).Get()));
        *holders = VariantVector(values);
        return S_OK;
    }
    HRESULT Detach() override { return store_->Detach(id_); }
    HRESULT Delete() override { return store_->Delete(id_); }
    HRESULT Copy(LMObject** copy) override
    {
        if (!copy) return E_POINTER;
        *copy = nullptr;
        ObjectId nid = 0;
        HRESULT hr = store_->Copy(id_, &nid);
        if (FAILED(hr)) return hr;
        *copy = store_->Handle(nid).Detach();
        return S_OK;
    }
    HRESULT Clone(LMObject** clone) override { return Copy(clone); }
    /// The model's own rules first ("Frame": the frame a drawn element lies on, `DrawnRules`),
    /// then a method of the rule's name.
    HRESULT EvaluateRule(BSTR rule, VARIANT* result) override
    {
        // This comparison is exact, including case: a rule spelled differently goes to the method
        // lookup and fails with DISP_E_MEMBERNOTFOUND if the class has no such method.
        if (std::u16string_view(rule ? rule : u"", SysStringLen(rule)) == LM_RULE_FRAME) return AnswerFrame(result);
        return InvokeMethod(rule, nullptr, result);
    }
    HRESULT AnswerFrame(VARIANT* result)
    {
        if (!result) return E_POINTER;
        VariantInit(result);
        if (!Rec()) return NoObject();
        const ObjectId frame = store_->Drawn().FrameOf(id_);
        // No frame is S_FALSE with an empty VARIANT, which keeps "lies on none" apart from a
        // failure.
        if (!frame) return S_FALSE;
        result->vt = VT_DISPATCH;
        // Detach passes the handle's reference to the VARIANT, and whoever clears the VARIANT
        // releases it.
        result->pdispVal = static_cast<IDispatch*>(store_->Handle(frame).Detach());
        return S_OK;
    }
    HRESULT ApplyRules(VARIANT force) override
    {
        ObjectRecord* o = Rec();
        if (!o) return NoObject();
        // The method is optional: a class without one has no rules to apply and succeeds, whereas
        // InvokeMethod fails for a missing name.
        const NativeMethod* m = store_->Library().FindMethod(*o->cls, u"ApplyRules");
        if (!m) return S_OK;
        std::vector<CComVariant> args{CComVariant(force)};
        return Run(*m, args);
    }
    HRESULT GetTrigger(BSTR name, LMQTrigger** trigger) override
    {
        if (!trigger) return E_POINTER;
        *trigger = nullptr;
        if (!Rec()) return NoObject();
        *trigger = MakeTriggerHandle(store_, id_, std::u16string(name ? name : u"", SysStringLen(name))).Detach();
        return S_OK;
    }
    HRESULT GetNamedObject(BSTR name, IDispatch** object) override;
    // Tests membership and hands out a handle to the same object; nothing is converted, and the
    // result still answers with the object's own class. It fails with E_NOINTERFACE when the
    // object is not of that class.
    HRESULT AsClass(LMClass* cls, LMObject** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        ObjectRecord* o = Rec();
        if (!o) return NoObject();
        if (!cls) return E_POINTER;
        CComBSTR name;
        if (FAILED(cls->GetName(&name))) return E_INVALIDARG;
        // The class is found again by name, so what counts is this store's library and not the
        // definition behind the handle passed in.
        const ClassDef* c = store_->Library().FindClass(name.View());
        if (!c || !o->cls->IsKindOf(*c)) return Fail(E_NOINTERFACE, u"The object is not a member of the class");
        *object = store_->Handle(id_).Detach();
        return S_OK;
    }
    HRESULT InvokeMethod(BSTR name, SAFEARRAY* args, VARIANT* result) override
    {
        if (result) VariantInit(result);
        ObjectRecord* o = Rec();
        if (!o) return NoObject();
        std::u16string_view method{name ? name : u"", SysStringLen(name)};
        const NativeMethod* m = store_->Library().FindMethod(*o->cls, method);
        if (!m) return Fail(DISP_E_MEMBERNOTFOUND, u"The class " + o->cls->name + u" has no method " + std::u16string(method));
        NativeMethod copy = *m; // the registry may change while it runs
        // Stands in when the caller wants no result, so a method can write to its result pointer
        // without testing it.
        CComVariant ignored;
        // Lives until the method has returned. The record pointer is not read after the call, and
        // should not be, since the method may delete the object.
        Store::Call call(*store_);
        return copy(this, args, result ? result : &ignored);
    }
    HRESULT NotifyOperation(VARIANT code, VARIANT arg) override
    {
        ObjectRecord* o = Rec();
        if (!o) return NoObject();
        const NativeMethod* m = store_->Library().FindMethod(*o->cls, u"NotifyOperation");
        if (!m) return S_OK;
        // The method receives these as a 1-based array: element 1 is the code, element 2 the
        // argument.
        std::vector<CComVariant> args{CComVariant(code), CComVariant(arg)};
        return Run(*m, args);
    }
    HRESULT GetViewObject(VARIANT view, IDispatch** viewObject) override
    {
        return GetObjectViewObject(store_, id_, view, viewObject);
    }

private:
    // Null once the object is gone. Fetch it again after anything that can change the store
    // instead of keeping the pointer.
    ObjectRecord* Rec() const { return store_->Find(id_); }

    // Shared body of the yes-or-no questions: checks the pointer, presets false, then applies f to
    // the live record.
    template <class F>
    HRESULT Flag(VARIANT_BOOL* out, F f)
    {
        if (!out) return E_POINTER;
        *out = VARIANT_FALSE;
        ObjectRecord* o = Rec();
        if (!o) return NoObject();
        *out = f(*o) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    // Compares as text, so the number 3 equals the string "3". When either side has no text form,
    // as with VT_NULL, equal types are enough and the contents are not looked at.
    static bool VariantEqual(const VARIANT& a, const VARIANT& b)
    {
        CComVariant ta, tb;
        if (FAILED(VariantChangeType(&ta, &a, 0, VT_BSTR)) || FAILED(VariantChangeType(&tb, &b, 0, VT_BSTR)))
            return a.vt == b.vt;
        return CComBSTR(ta.bstrVal) == CComBSTR(tb.bstrVal);
    }

    // Collects the objects held in owning attributes, reading the base lists and not the cases. It
    // uses the record without a test, so callers must have checked Rec first, as HasDependents and
    // GetDependents do.
    std::vector<ObjectId> Parts() const
    {
        std::vector<ObjectId> parts;
        ObjectRecord* o = Rec();
        for (const auto& entry : o->values) {
            if (!o->cls->slots[entry.slot]->Owns()) continue;
            for (const Slot& s : entry.values.base) {
                ObjectRecord* p = s.state == Slot::State::Object ? store_->Find(s.object) : nullptr;
                // Being listed is not enough: the part must also name this object as its owner,
                // which leaves out entries whose object is gone or belongs elsewhere.
                if (p && p->owner == id_) parts.push_back(s.object);
            }
        }
        return parts;
    }

    // Runs an optional method with a 1-based argument array and drops its result value, keeping
    // the HRESULT. The array is made here and destroyed here, after the method returns, so a
    // method that needs an argument later must copy it.
    HRESULT Run(const NativeMethod& m, const std::vector<CComVariant>& args)
    {
        SAFEARRAY* sa = VariantVector(args, 1);
        // Copied for the same reason as in InvokeMethod: m refers into the registry, which the
        // method may change.
        NativeMethod copy = m;
        CComVariant result;
        HRESULT hr;
        {
            Store::Call call(*store_);
            hr = copy(this, sa, &result);
        }
        if (sa) SafeArrayDestroy(sa);
        return hr;
    }

    // Shared ownership keeps the store alive as long as a handle to one of its objects exists.
    std::shared_ptr<Store> store_;
    ObjectId id_;
    ComPtr<LMClass> class_; ///< made by the first GetClass
};

/// The data view named object of a label definition: its status is kept with the object.
class DataviewHandle : public ComObjectRoot<DispatchStub<LMQDataview>> {
public:
    DataviewHandle(std::shared_ptr<Store> store, ObjectId id) : store_(std::move(store)), id_(id) {}
    HRESULT SetStatus(LONG status) override
    {
        ObjectRecord* o = store_->Find(id_);
        if (!o) return NoObject();
        // Comes before the next line because operator[] creates the entry when it is missing, and
        // the store must hear of the change while the old state stands.
        store_->WillChangeNamedObject(id_, u"Dataview");
        o->namedObjects[u"Dataview"].status = status;
        return S_OK;
    }
    HRESULT GetStatus(LONG* status) override
    {
        if (!status) return E_POINTER;
        *status = 0;
        ObjectRecord* o = store_->Find(id_);
        if (!o) return NoObject();
        // Looks up with find so that reading a status does not create an entry; a missing one
        // reads as 0.
        auto it = o->namedObjects.find(u"Dataview");
        *status = it == o->namedObjects.end() ? 0 : it->second.status;
        return S_OK;
    }

private:
    std::shared_ptr<Store> store_;
    ObjectId id_;
};

// Asks the class library's factories first, so one registered under "Label" or "Dataview" takes
// the place of the built-in answer below. A name nobody knows gives S_FALSE and a null object.
HRESULT ObjectHandle::GetNamedObject(BSTR name, IDispatch** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    ObjectRecord* o = Rec();
    if (!o) return NoObject();
    std::u16string n(name ? name : u"", SysStringLen(name));
    if (const NamedObjectFactory* f = store_->Library().FindNamedObject(*o->cls, n)) {
        // Copied before the call, like the methods, so the factory stays whole if the registry
        // changes while it runs.
        NamedObjectFactory copy = *f;
        return copy(this, object);
    }
    // A label definition (a data view: a label's, a page's, a datasheet's) has a field trigger
    // and a data view; other objects have neither.
    const ClassDef* definition = store_->Library().FindClass(u"DataView");
    if (!definition || !o->cls->IsKindOf(*definition)) return S_FALSE;
    // Case is ignored in the request, but the trigger is made under the fixed spelling, so "label"
    // and "LABEL" reach the same one.
    if (_wcsicmp(n.c_str(), u"Label") == 0) {
        *object = MakeTriggerHandle(store_, id_, u"Label").Detach();
        return S_OK;
    }
    if (_wcsicmp(n.c_str(), u"Dataview") == 0) {
        *object = MakeComObject<DataviewHandle>(store_, id_).Detach();
        return S_OK;
    }
    return S_FALSE;
}

} // namespace

ComPtr<LMObject> MakeObjectHandle(std::shared_ptr<Store> store, ObjectId id)
{
    return ComPtr<LMObject>(MakeComObject<ObjectHandle>(std::move(store), id).Get());
}

} // namespace objectdb
