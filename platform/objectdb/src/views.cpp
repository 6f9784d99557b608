// Class views as handles: a view, an object seen through one, and their attributes.
#include <optional>
#include "listhandle.h"
#include "names.h"
#include "viewparts.h"

namespace objectdb {

namespace {

/// The view attributes of a view: declared, or one per attribute of the class.
std::vector<ViewAttributeDef> AttributesOf(const ClassLibrary& lib, const ViewRef& v)
{
    // A declared view shows just what it declares, even when its class has more slots.
    if (v.def) return v.def->attributes;
    std::vector<ViewAttributeDef> out;
    if (!v.cls) return out;
    // A view without a declaration gets one attribute per class slot. Name and route are both the
    // slot's name, so a route walk and a name lookup agree. An object slot also gets the own view
    // of its value class, which lets a caller go on from the related object.
    for (const AttributeDef* def : v.cls->slots)
        out.push_back({def->name, def->name, def->IsObject() ? LM_KIND_RELATION : LM_KIND_VALUE,
                       def->IsObject() ? OwnView(lib, def->valueClass) : ViewRef{}});
    return out;
}

// Finds one attribute without building the whole list of AttributesOf, by the same rules: declared
// attributes first, class slots for a view without a declaration. The answer is a copy, so it
// stays valid whatever happens to the view or the library.
std::optional<ViewAttributeDef> AttributeOf(const ClassLibrary& lib, const ViewRef& v, std::u16string_view name)
{
    if (const ViewAttributeDef* a = FindViewAttribute(v, name)) return *a;
    // A miss in a declared view is final. Falling through to the slots would reveal class
    // attributes that the view leaves out.
    if (v.def || !v.cls) return std::nullopt;
    LONG slot = v.cls->FindSlot(name);
    // A negative slot means the class has no such attribute. It must be ruled out before the cast
    // below, which would turn it into a huge index.
    if (slot < 0) return std::nullopt;
    const AttributeDef* def = v.cls->slots[static_cast<size_t>(slot)];
    return ViewAttributeDef{def->name, def->name, def->IsObject() ? LM_KIND_RELATION : LM_KIND_VALUE,
                            def->IsObject() ? OwnView(lib, def->valueClass) : ViewRef{}};
}

// Needs a view with a declaration or a class, since the class is dereferenced when there is no
// declaration.
const std::u16string& ViewName(const ViewRef& v) { return v.def ? v.def->name : v.cls->name; }

// Keeps its own copy of the definition, so it does not depend on the list or view it came from.
// The store is held to make the handle of the internal view on demand.
class ViewAttributeDefinitionHandle : public ComObjectRoot<DispatchStub<LMViewAttributeDefinition>> {
public:
    ViewAttributeDefinitionHandle(std::shared_ptr<Store> store, ViewAttributeDef def) : store_(std::move(store)), def_(std::move(def)) {}
    HRESULT GetName(BSTR* name) override { return OutText(def_.name, name); }
    HRESULT GetRoute(BSTR* route) override { return OutText(def_.route, route); }
    HRESULT GetKind(LONG* kind) override
    {
        if (!kind) return E_POINTER;
        *kind = def_.kind;
        return S_OK;
    }
    HRESULT GetInternalView(LMView** view) override
    {
        if (!view) return E_POINTER;
        *view = def_.internal ? MakeViewHandle(store_, def_.internal).Detach() : nullptr;
        // An attribute without an internal view, such as a plain value, answers S_FALSE with a
        // null pointer rather than an error.
        return *view ? S_OK : S_FALSE;
    }

private:
    std::shared_ptr<Store> store_;
    ViewAttributeDef def_;
};

using ViewAttributeDefinitionsHandle = ListHandle<LMViewAttributeDefinitions, LMViewAttributeDefinition, ViewAttributeDef>;

/// An attribute of a view object: the view attribute's name over the attribute its route
/// reaches (none: reads give no value, writes fail).
class ViewAttributeHandle : public ComObjectRoot<DispatchStub<LMAttribute>> {
public:
    // A null target is a normal state: the view lists the attribute, but a related object on its
    // route is missing. Each method below tests for it before forwarding.
    ViewAttributeHandle(std::u16string name, ComPtr<LMAttribute> target) : name_(std::move(name)), t_(std::move(target)) {}

    HRESULT GetName(BSTR* name) override { return OutText(name_, name); }
    HRESULT GetValue(VARIANT index, VARIANT format, VARIANT* value) override
    {
        return t_ ? t_->GetValue(index, format, value) : Empty(value);
    }
    HRESULT PutValue(VARIANT index, VARIANT format, VARIANT value) override
    {
        // Writes fail here where reads succeed with nothing, because a lost value must not pass
        // for a stored one.
        return t_ ? t_->PutValue(index, format, value) : Unreached();
    }
    HRESULT GetText(VARIANT index, BSTR* text) override
    {
        if (t_) return t_->GetText(index, text);
        if (!text) return E_POINTER;
        *text = nullptr;
        // Unlike GetValue, which answers S_OK with an empty variant, a missing text is S_FALSE
        // with a null string.
        return S_FALSE;
    }
    HRESULT IsValueSet(VARIANT index, VARIANT_BOOL* set) override { return t_ ? t_->IsValueSet(index, set) : Zero(set); }
    HRESULT UnsetValue(VARIANT index) override { return t_ ? t_->UnsetValue(index) : Unreached(); }
    HRESULT GetValueCount(LONG* count) override { return t_ ? t_->GetValueCount(count) : Zero(count); }
    HRESULT GetValueType(LONG* type) override { return t_ ? t_->GetValueType(type) : Zero(type); }
    HRESULT IsCollection(VARIANT_BOOL* many) override { return t_ ? t_->IsCollection(many) : Zero(many); }
    HRESULT GetItem(VARIANT key, VARIANT reserved, VARIANT* value) override
    {
        return t_ ? t_->GetItem(key, reserved, value) : Empty(value);
    }
    HRESULT AddObjectValue(VARIANT object, VARIANT flag, VARIANT reserved, VARIANT* result) override
    {
        // When nothing is reached, result is left untouched, so the caller must go by the return
        // code.
        return t_ ? t_->AddObjectValue(object, flag, reserved, result) : Unreached();
    }
    HRESULT RemoveObjectValue(VARIANT object, VARIANT index) override
    {
        return t_ ? t_->RemoveObjectValue(object, index) : Unreached();
    }
    HRESULT PutObjectValue(VARIANT object, VARIANT index) override
    {
        return t_ ? t_->PutObjectValue(object, index) : Unreached();
    }
    HRESULT RemoveValue(VARIANT index, LONG count) override { return t_ ? t_->RemoveValue(index, count) : Unreached(); }
    HRESULT GetObject(LMObject** object) override { return t_ ? t_->GetObject(object) : Null(object); }
    HRESULT GetQualifier(VARIANT* qualifier) override { return t_ ? t_->GetQualifier(qualifier) : Empty(qualifier); }
    HRESULT GetDefinition(LMAttributeDefinition** definition) override
    {
        return t_ ? t_->GetDefinition(definition) : Null(definition);
    }
    HRESULT GetPrefix(VARIANT index, BSTR* text) override { return t_ ? t_->GetPrefix(index, text) : Null(text); }
    HRESULT PutPrefix(VARIANT index, BSTR text) override { return t_ ? t_->PutPrefix(index, text) : Unreached(); }
    HRESULT GetSuffix(VARIANT index, BSTR* text) override { return t_ ? t_->GetSuffix(index, text) : Null(text); }
    HRESULT PutSuffix(VARIANT index, BSTR text) override { return t_ ? t_->PutSuffix(index, text) : Unreached(); }
    HRESULT GetSubstitution(VARIANT index, BSTR* text) override { return t_ ? t_->GetSubstitution(index, text) : Null(text); }
    HRESULT PutSubstitution(VARIANT index, BSTR text) override
    {
        return t_ ? t_->PutSubstitution(index, text) : Unreached();
    }
    HRESULT GetFlags(VARIANT index, LONG* flags) override { return t_ ? t_->GetFlags(index, flags) : Zero(flags); }
    HRESULT PutFlags(VARIANT index, LONG mask, LONG flags) override
    {
        return t_ ? t_->PutFlags(index, mask, flags) : Unreached();
    }
    HRESULT TestFlag(VARIANT index, LONG flag, VARIANT_BOOL* set) override
    {
        return t_ ? t_->TestFlag(index, flag, set) : Zero(set);
    }
    HRESULT IsValueEditable(VARIANT index, VARIANT_BOOL* editable) override
    {
        return t_ ? t_->IsValueEditable(index, editable) : Zero(editable);
    }
    HRESULT PutHold(VARIANT index, VARIANT holdObject) override { return t_ ? t_->PutHold(index, holdObject) : Unreached(); }
    HRESULT ReleaseHold(VARIANT index) override { return t_ ? t_->ReleaseHold(index) : Unreached(); }
    HRESULT GetHoldObject(VARIANT index, LMObject** hold) override { return t_ ? t_->GetHoldObject(index, hold) : Null(hold); }
    HRESULT GetValueAsView(VARIANT index, LMView** view) override { return t_ ? t_->GetValueAsView(index, view) : Null(view); }
    HRESULT GetValueForUpdate(VARIANT index, LMView** view) override
    {
        // Counts as a write and so fails without a target, while GetValueAsView answers S_FALSE
        // with null.
        return t_ ? t_->GetValueForUpdate(index, view) : Unreached();
    }
    HRESULT GetValueType(VARIANT reserved, LONG* type) override { return t_ ? t_->GetValueType(reserved, type) : Zero(type); }

private:
    // Serves numbers and VARIANT_BOOL alike, as 0 is also VARIANT_FALSE. The result is S_OK, since
    // a count of 0 or "not set" is a full answer.
    template <class T>
    static HRESULT Zero(T* out)
    {
        if (!out) return E_POINTER;
        *out = 0;
        return S_OK;
    }
    // Takes interface pointers and strings alike, BSTR being a pointer itself. S_FALSE tells the
    // caller there is nothing to use or release.
    template <class T>
    static HRESULT Null(T** out)
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        return S_FALSE;
    }
    static HRESULT Empty(VARIANT* out)
    {
        if (!out) return E_POINTER;
        // Initialises instead of clearing: the variant is a pure output and may hold garbage on
        // entry. A value the caller left in it is not freed.
        VariantInit(out);
        return S_OK;
    }
    HRESULT Unreached() const { return Fail(E_FAIL, u"The view attribute " + name_ + u" reaches no attribute"); }

    std::u16string name_;
    ComPtr<LMAttribute> t_;
};

using ViewObjectAttributesHandle = ListHandle<LMViewObjectAttributes, LMAttribute>;

/// A class view, or (object_ != 0) an object seen through one.
class ViewHandle : public ComObjectRoot<DispatchStub<LMView>, DispatchStub<LMViewObject>> {
public:
    ViewHandle(std::shared_ptr<Store> store, ViewRef view, LONG object) : store_(std::move(store)), view_(view), object_(object) {}

    /// A view object answers for its object too.
    HRESULT InternalQueryInterface(REFIID riid, void** ppv)
    {
        // The pointer handed out is the store's handle of the object, not this one, and its
        // reference passes to the caller. If the store gives no handle, the query fails with
        // E_NOINTERFACE.
        if (object_ && ppv && riid == LMObject::iid) {
            ComPtr<LMObject> o = store_->Handle(object_);
            *ppv = o.Detach();
            return *ppv ? S_OK : E_NOINTERFACE;
        }
        // The C++ class implements LMViewObject in both roles, so a class view has to refuse it
        // explicitly. Without this, callers could not tell a class view from a view object by
        // querying.
        if (!object_ && ppv && riid == LMViewObject::iid) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return ComObjectRoot::InternalQueryInterface(riid, ppv);
    }

    // LMView
    HRESULT GetClass(LMClass** cls) override
    {
        if (!cls) return E_POINTER;
        *cls = MakeClassHandle(store_, view_.cls).Detach();
        return S_OK;
    }
    // An overload told apart by its pointer type alone: this one gives the object seen through the
    // view. A class view answers S_FALSE, while a view object whose object is gone answers with an
    // error.
    HRESULT GetClass(LMObject** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!object_) return S_FALSE;
        *object = store_->Handle(object_).Detach();
        return *object ? S_OK : NoObject();
    }
    // The name of the class, which for a declared view can differ from the view's own name given
    // by GetName.
    HRESULT GetClassName(BSTR* name) override { return OutText(view_.cls->name, name); }
    HRESULT GetName(BSTR* name) override { return OutText(ViewName(view_), name); }
    HRESULT GetCategory(BSTR* category) override { return OutText(view_.def ? view_.def->category : u"", category); }
    HRESULT GetViewAttributes(LMViewAttributeDefinitions** attributes) override
    {
        if (!attributes) return E_POINTER;
        // The lambda captures the store by value, so the list it is given to holds a share of the
        // store itself and does not rely on this view staying alive.
        auto make = [store = store_](const ViewAttributeDef& def, LMViewAttributeDefinition** item) {
            *item = MakeComObject<ViewAttributeDefinitionHandle>(store, def).Detach();
            return S_OK;
        };
        *attributes = MakeComObject<ViewAttributeDefinitionsHandle>(AttributesOf(store_->Library(), view_), make).Detach();
        return S_OK;
    }
    HRESULT GetAttributeRoute(BSTR name, LONG, BSTR* route) override
    {
        if (!route) return E_POINTER;
        *route = nullptr;
        auto a = AttributeOf(store_->Library(), view_, View(name));
        // For a view without a declaration the route equals the name. A name the view does not
        // have gives S_FALSE and a null string.
        return a ? OutText(a->route, route) : S_FALSE;
    }
    HRESULT GetAttributeDefinition(BSTR name, LMViewAttributeDefinition** definition) override
    {
        if (!definition) return E_POINTER;
        *definition = nullptr;
        auto a = AttributeOf(store_->Library(), view_, View(name));
        if (!a) return S_FALSE;
        *definition = MakeComObject<ViewAttributeDefinitionHandle>(store_, *a).Detach();
        return S_OK;
    }

    // LMViewObject
    HRESULT GetAttribute(VARIANT nameOrRoute, VARIANT qualifier, VARIANT, LMAttribute** attribute) override
    {
        if (!attribute) return E_POINTER;
        *attribute = nullptr;
        VARIANT item;
        if (FAILED(com_detail::ReadThrough(&nameOrRoute, &item)) || item.vt != VT_BSTR)
            return Fail(E_INVALIDARG, u"A view attribute is asked for by name");
        std::u16string_view name = View(item.bstrVal);
        ComPtr<LMAttribute> a;
        HRESULT hr = Reach(name, BaseOrCase(qualifier), a);
        if (FAILED(hr)) return hr;
        // Reach gives null both for a missing related object and for a route foreign to the view.
        // A name the view lists still gets a handle, one without a target; anything else ends here
        // with S_FALSE.
        if (!a && !AttributeOf(store_->Library(), view_, name)) return S_FALSE;
        // Shows the last part of a dotted route: in "Tank.Name" the last dot is at 4, so the text
        // from 5 on, "Name", is kept. Without a dot the whole name stays.
        std::u16string shown(name.substr(name.rfind(u'.') == std::u16string_view::npos ? 0 : name.rfind(u'.') + 1));
        *attribute = MakeComObject<ViewAttributeHandle>(shown, a).Detach();
        return S_OK;
    }
    // The stricter form: a name the view does not list is an error here, even if it would work as
    // a route in the overload above.
    HRESULT GetAttribute(BSTR name, VARIANT qualifier, VARIANT* attribute) override
    {
        if (!attribute) return E_POINTER;
        VariantInit(attribute);
        if (!AttributeOf(store_->Library(), view_, View(name)))
            return Fail(DISP_E_MEMBERNOTFOUND, u"The view " + ViewName(view_) + u" has no attribute " + std::u16string(View(name)));
        ComPtr<LMAttribute> a;
        CComVariant routeName(name);
        CComVariant reserved;
        // The lookup above has already found the name, so the S_FALSE answer for an unknown
        // attribute cannot come back and a is set on success.
        HRESULT hr = GetAttribute(routeName, qualifier, reserved, &a);
        if (FAILED(hr)) return hr;
        attribute->vt = VT_DISPATCH;
        // The reference moves into the variant, and the caller releases it by clearing the
        // variant.
        attribute->pdispVal = a.Detach();
        return S_OK;
    }
    HRESULT GetAttributes(VARIANT qualifier, LMViewObjectAttributes** attributes) override
    {
        if (!attributes) return E_POINTER;
        *attributes = nullptr;
        // Checked before the loop, since a view with no attributes would otherwise report success
        // for an object that is gone.
        if (!Live()) return NoObject();
        std::vector<ComPtr<LMAttribute>> items;
        for (const auto& def : AttributesOf(store_->Library(), view_)) {
            ComPtr<LMAttribute> a;
            HRESULT hr = Reach(def.name, BaseOrCase(qualifier), a);
            // One failing attribute fails the whole list. A missing related object is no failure:
            // Reach answers S_OK with null, and the list gets a handle without a target.
            if (FAILED(hr)) return hr;
            items.emplace_back(MakeComObject<ViewAttributeHandle>(def.name, a).Get());
        }
        *attributes = MakeComObject<ViewObjectAttributesHandle>(std::move(items)).Detach();
        return S_OK;
    }
    HRESULT GetView(LMView** view) override
    {
        // Passes on the view without the object id, so a view object gives back a plain class
        // view.
        if (!view) return E_POINTER;
        *view = MakeViewHandle(store_, view_).Detach();
        return S_OK;
    }
    HRESULT GetObject(LMObject** object) override { return GetClass(object); }
    HRESULT EvaluateRoute(BSTR route, VARIANT caseId, LMAttribute** attribute, VARIANT* qualifier) override
    {
        return Evaluate(route, caseId, false, attribute, qualifier);
    }
    HRESULT EvaluateRouteForUpdate(BSTR route, VARIANT caseId, LMAttribute** attribute, VARIANT* qualifier) override
    {
        return Evaluate(route, caseId, true, attribute, qualifier);
    }

private:
    // Id 0 marks a class view. A nonzero id counts only as long as the store still finds the
    // object.
    bool Live() const { return object_ && store_->Find(object_); }

    /// VT_I4 n > 0 addresses case n; anything else the base values.
    static CComVariant BaseOrCase(const VARIANT& qualifier)
    {
        CComVariant q;
        // For example 2 or the text "2" gives case 2, while 0, -1 or text that is no number gives
        // the base values. A fresh empty variant is returned for those because q may already hold
        // the 0 or -1.
        if (SUCCEEDED(VariantChangeType(&q, &qualifier, 0, VT_I4)) && q.lVal > 0) return q;
        return CComVariant();
    }

    /// The attribute a name or dotted route reaches; null (S_OK) when a related object is missing.
    HRESULT Reach(std::u16string_view route, const CComVariant& qualifier, ComPtr<LMAttribute>& out)
    {
        out.Reset();
        if (!Live()) return NoObject();
        LONG index = 0;
        HRESULT hr = WalkRoute(store_, object_, view_, route, qualifier, false, out, index);
        // A walk that stopped early may have left an attribute in out. Dropping it keeps the rule
        // that null means nothing was reached.
        if (hr == S_FALSE) out.Reset();
        // An error is swallowed only for a route the view does not list. For a listed attribute it
        // is a real failure and goes on to the caller.
        if (FAILED(hr) && !AttributeOf(store_->Library(), view_, route)) {
            out.Reset();
            return S_OK; // not a route of this view: no attribute
        }
        return FAILED(hr) ? hr : S_OK;
    }

    // Shared by both route calls; update is passed on to the walk. Unlike Reach it reports every
    // walk failure and hands out the reached attribute itself, without a ViewAttributeHandle
    // around it.
    HRESULT Evaluate(BSTR route, const VARIANT& caseId, bool update, LMAttribute** attribute, VARIANT* qualifier)
    {
        if (!attribute || !qualifier) return E_POINTER;
        *attribute = nullptr;
        // Clearing frees what the variant held, so the caller must pass an initialised one.
        VariantClear(qualifier);
        if (!object_) return Fail(E_UNEXPECTED, u"A class view shows no object");
        if (!Live()) return NoObject();
        CComVariant q;
        // An empty case is kept empty, since converting it would give 0. Stricter than BaseOrCase:
        // what does not convert is an error, and 0 or a negative number reaches the walk
        // unchanged.
        if (caseId.vt != VT_EMPTY && FAILED(VariantChangeType(&q, &caseId, 0, VT_I4)))
            return Fail(E_INVALIDARG, u"The case is not a number");
        Store::Call call(*store_);
        ComPtr<LMAttribute> a;
        LONG index = 0;
        HRESULT hr = WalkRoute(store_, object_, view_, View(route), q, update, a, index);
        // S_FALSE also leaves here, with attribute null and qualifier empty.
        if (hr != S_OK) return hr;
        // An index of 3 comes back as VT_I4 3; with 0 the qualifier stays VT_EMPTY.
        if (index > 0) {
            qualifier->vt = VT_I4;
            qualifier->lVal = index;
        }
        *attribute = a.Detach();
        return S_OK;
    }

    std::shared_ptr<Store> store_;
    ViewRef view_;
    LONG object_;
};

} // namespace

ComPtr<LMView> MakeViewHandle(std::shared_ptr<Store> store, ViewRef view)
{
    if (!view) return nullptr;
    auto h = MakeComObject<ViewHandle>(std::move(store), view, 0);
    // ViewHandle has two dispatch interfaces as bases, and the cast settles which of them the
    // caller gets.
    return ComPtr<LMView>(static_cast<LMView*>(h.Get()));
}

// The id is not checked here. An id of 0 would give a plain class view, and an object missing from
// the store shows only when the handle is used.
ComPtr<LMView> MakeViewObject(std::shared_ptr<Store> store, ViewRef view, LONG objectId)
{
    if (!view) return nullptr;
    auto h = MakeComObject<ViewHandle>(std::move(store), view, objectId);
    return ComPtr<LMView>(static_cast<LMView*>(h.Get()));
}

// Gives the object seen through a view chosen by name or by a view handle. S_FALSE with a null out
// means the view exists but does not fit the object's class.
HRESULT GetObjectViewObject(const std::shared_ptr<Store>& store, LONG objectId, const VARIANT& view, IDispatch** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    ObjectRecord* rec = store->Find(objectId);
    if (!rec) return NoObject();
    VARIANT item;
    HRESULT hr = com_detail::ReadThrough(&view, &item);
    if (FAILED(hr)) return Fail(E_INVALIDARG, u"The argument is not a class view");
    CComBSTR name;
    if (item.vt == VT_BSTR) {
        name = item.bstrVal;
    } else if ((item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN) && item.punkVal) {
        ComPtr<LMView> v;
        // Only the name is taken from a view handle. The view is then looked up in this store's
        // own library, so both forms of the argument end in the same lookup.
        if (FAILED(item.punkVal->QueryInterface(v.ReleaseAndGetAddressOf())) || FAILED(v->GetName(&name)))
            return Fail(E_INVALIDARG, u"The argument is not a class view");
    } else {
        return Fail(E_INVALIDARG, u"The argument is not a class view");
    }
    ViewRef ref = FindViewRef(store->Library(), name.View());
    if (!ref) return Fail(E_INVALIDARG, u"No class view is named " + std::u16string(name.View()));
    // The object's class must be the view's class or derive from it, or the view's attributes
    // would not exist on the object.
    if (!rec->cls->IsKindOf(*ref.cls)) return S_FALSE;
    // Carries the object id, which the query for LMViewObject below depends on: a class view
    // refuses that interface.
    ComPtr<LMView> v = MakeViewObject(store, ref, objectId);
    *out = QueryTo<LMViewObject>(v.Get()).Detach();
    return S_OK;
}

// Reads the object an attribute holds and answers with its view interface. With update set, a
// missing object is first created and stored in the attribute. The attribute pointer must not be
// null.
HRESULT AttributeValueAsView(const std::shared_ptr<Store>& store, LMAttribute* attribute, const VARIANT& index,
                             bool update, LMView** view)
{
    if (!view) return E_POINTER;
    *view = nullptr;
    LONG type = 0;
    HRESULT hr = attribute->GetValueType(&type);
    if (FAILED(hr)) return hr;
    if (type != LM_VALUE_OBJECT) return Fail(DISP_E_TYPEMISMATCH, u"The attribute holds no objects");
    Store::Call call(*store);
    CComVariant value;
    hr = attribute->GetValue(index, CComVariant(), &value);
    if (FAILED(hr)) return hr;
    if (value.vt != VT_DISPATCH || !value.pdispVal) {
        if (!update) return S_FALSE;
        ComPtr<LMAttributeDefinition> def;
        ComPtr<LMClass> cls;
        // Comparing with S_OK, not just testing for failure, also catches a definition that
        // answers S_FALSE and gives no class to create from.
        if (FAILED(attribute->GetDefinition(&def)) || def->GetValueClass(&cls) != S_OK)
            return Fail(E_FAIL, u"The attribute declares no class for new values");
        ComPtr<LMObject> made;
        hr = cls->CreateInstance(&made);
        if (FAILED(hr)) return hr;
        // From here on value holds the new object just as it would hold one that was read, so both
        // paths share the final query.
        value = CComVariant(static_cast<IDispatch*>(made.Get()));
        hr = attribute->PutValue(index, CComVariant(), value);
        if (FAILED(hr)) {
            // The object already exists by now; without the delete it would stay behind with
            // nothing referring to it.
            made->Delete();
            return hr;
        }
    }
    return value.pdispVal->QueryInterface(view);
}

// Asks for the count first, so an attribute without values gives type 0 and the count call's own
// result. GetValueType is asked only when there is a value.
HRESULT HeldValueType(LMAttribute* attribute, LONG* type)
{
    if (!type) return E_POINTER;
    *type = 0;
    LONG count = 0;
    HRESULT hr = attribute->GetValueCount(&count);
    if (FAILED(hr) || count == 0) return hr;
    return attribute->GetValueType(type);
}

} // namespace objectdb
