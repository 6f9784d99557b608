// Class views: reading them from the class library file, route evaluation, and the view,
// view object and view attribute handles.
#include <libxml/tree.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include "handles.h"
#include "listhandle.h"
#include "names.h"
#include "objectdb/views.h"
#include "win/wintext.h"
#include "win/winutf.h"

namespace objectdb {

namespace {

std::string Prop(_xmlNode* node, const char* name)
{
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!v) return {};
    std::string s(reinterpret_cast<char*>(v));
    xmlFree(v);
    return s;
}

bool IsElement(_xmlNode* n, const char* name)
{
    return n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

std::u16string Trim(std::u16string_view t)
{
    while (!t.empty() && (t.front() == u' ' || t.front() == u'\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == u' ' || t.back() == u'\t')) t.remove_suffix(1);
    return std::u16string(t);
}

// ---- Routes

struct Step {
    std::u16string name;
    LONG index = 0; ///< "(n)"; 0 when not given
    bool filtered = false;
    std::u16string filterAttribute, filterText;
};

/// Splits a route into steps; false for a text that is not a route.
bool ParseRoute(std::u16string_view text, std::vector<Step>& steps)
{
    steps.clear();
    size_t i = 0;
    while (true) {
        Step s;
        size_t start = i;
        while (i < text.size() && text[i] != u'.' && text[i] != u'(' && text[i] != u'[') ++i;
        s.name = Trim(text.substr(start, i - start));
        if (s.name.empty()) return false;
        if (i < text.size() && text[i] == u'(') {
            size_t close = text.find(u')', i);
            if (close == std::u16string_view::npos) return false;
            std::u16string digits = Trim(text.substr(i + 1, close - i - 1));
            if (digits.empty() || digits.size() > 9 ||
                !std::all_of(digits.begin(), digits.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
                return false;
            s.index = 0;
            for (char16_t c : digits) s.index = s.index * 10 + (c - u'0');
            if (s.index < 1) return false;
            i = close + 1;
        } else if (i < text.size() && text[i] == u'[') {
            size_t eq = text.find(u'=', i);
            if (eq == std::u16string_view::npos) return false;
            s.filterAttribute = Trim(text.substr(i + 1, eq - i - 1));
            size_t p = eq + 1;
            while (p < text.size() && text[p] == u' ') ++p;
            size_t close;
            if (p < text.size() && text[p] == u'"') {
                size_t q = text.find(u'"', p + 1);
                if (q == std::u16string_view::npos) return false;
                s.filterText = std::u16string(text.substr(p + 1, q - p - 1));
                close = text.find(u']', q);
            } else {
                close = text.find(u']', p);
                if (close != std::u16string_view::npos) s.filterText = Trim(text.substr(p, close - p));
            }
            if (close == std::u16string_view::npos || s.filterAttribute.empty()) return false;
            s.filtered = true;
            i = close + 1;
        }
        while (i < text.size() && text[i] == u' ') ++i;
        steps.push_back(std::move(s));
        if (i == text.size()) return true;
        if (text[i] != u'.') return false;
        ++i;
    }
}

const ViewAttributeDef* FindViewAttribute(const ViewRef& v, std::u16string_view name)
{
    if (!v.def) return nullptr;
    for (const auto& a : v.def->attributes)
        if (SameName(a.name, name)) return &a;
    return nullptr;
}

/// The attribute definition a route of class attributes ends on, following declared value
/// classes; null when the route leaves what the library can tell.
const AttributeDef* StaticLast(const ClassLibrary& lib, const ClassDef* cls, const std::vector<Step>& steps)
{
    const AttributeDef* def = nullptr;
    for (size_t k = 0; k < steps.size(); ++k) {
        if (!cls) return nullptr;
        LONG slot = cls->FindSlot(steps[k].name);
        if (slot < 0) return nullptr;
        def = cls->slots[static_cast<size_t>(slot)];
        cls = def->valueClass.empty() ? nullptr : lib.FindClass(def->valueClass);
    }
    return def;
}

ViewRef OwnView(const ClassLibrary& lib, std::u16string_view className)
{
    return ViewRef{nullptr, className.empty() ? nullptr : lib.FindClass(className)};
}

/// The view attributes of a view: declared, or one per attribute of the class.
std::vector<ViewAttributeDef> AttributesOf(const ClassLibrary& lib, const ViewRef& v)
{
    if (v.def) return v.def->attributes;
    std::vector<ViewAttributeDef> out;
    if (!v.cls) return out;
    for (const AttributeDef* def : v.cls->slots)
        out.push_back({def->name, def->name, def->IsObject() ? LM_KIND_RELATION : LM_KIND_VALUE,
                       def->IsObject() ? OwnView(lib, def->valueClass) : ViewRef{}});
    return out;
}

std::optional<ViewAttributeDef> AttributeOf(const ClassLibrary& lib, const ViewRef& v, std::u16string_view name)
{
    if (const ViewAttributeDef* a = FindViewAttribute(v, name)) return *a;
    if (v.def || !v.cls) return std::nullopt;
    LONG slot = v.cls->FindSlot(name);
    if (slot < 0) return std::nullopt;
    const AttributeDef* def = v.cls->slots[static_cast<size_t>(slot)];
    return ViewAttributeDef{def->name, def->name, def->IsObject() ? LM_KIND_RELATION : LM_KIND_VALUE,
                            def->IsObject() ? OwnView(lib, def->valueClass) : ViewRef{}};
}

const std::u16string& ViewName(const ViewRef& v) { return v.def ? v.def->name : v.cls->name; }

/// Route evaluation from an object, in a view whose attribute names the first step may use.
class RouteWalker {
public:
    RouteWalker(std::shared_ptr<Store> store, VARIANT qualifier, bool update)
        : store_(std::move(store)), qualifier_(qualifier), update_(update)
    {
    }

    /// S_OK with the attribute, S_FALSE when a related object is missing (read form), or a failure.
    HRESULT Walk(LONG objectId, ViewRef view, std::u16string_view route, ComPtr<LMAttribute>& attribute, LONG& index,
                 ViewRef* lastView = nullptr)
    {
        std::vector<Step> steps;
        if (!ParseRoute(route, steps)) return Fail(E_FAIL, u"Failed to read the route " + std::u16string(route));
        ComPtr<LMObject> object = store_->Handle(objectId);
        if (!object) return NoObject();
        for (size_t k = 0; k < steps.size(); ++k) {
            const Step& s = steps[k];
            ViewRef next;
            HRESULT hr = StepAttribute(object.Get(), view, s, attribute, next);
            if (hr != S_OK) return hr;
            LONG position = s.index;
            if (s.filtered) {
                hr = FindFiltered(attribute.Get(), s, position);
                if (FAILED(hr)) return hr;
            }
            if (k + 1 == steps.size()) {
                index = position;
                if (lastView) *lastView = next;
                return S_OK;
            }
            hr = Follow(attribute.Get(), s, position ? position : 1, object);
            if (hr != S_OK) return hr;
            LONG id = 0;
            object->GetId(&id);
            ObjectRecord* rec = store_->Find(id);
            view = next ? next : ViewRef{nullptr, rec ? rec->cls : nullptr};
        }
        return E_FAIL;
    }

private:
    /// The attribute a step names: a view attribute of the view, else an attribute of the object.
    HRESULT StepAttribute(LMObject* object, const ViewRef& view, const Step& s, ComPtr<LMAttribute>& attribute,
                          ViewRef& next)
    {
        if (const ViewAttributeDef* a = FindViewAttribute(view, s.name)) {
            LONG id = 0, index = 0;
            object->GetId(&id);
            ViewRef inner;
            HRESULT hr = Walk(id, ViewRef{nullptr, view.cls}, a->route, attribute, index, &inner);
            next = a->internal ? a->internal : inner;
            return hr;
        }
        CComVariant value;
        CComBSTR name(s.name.c_str());
        HRESULT hr = object->GetAttribute(name, qualifier_, &value);
        if (FAILED(hr)) return hr;
        attribute = value.vt == VT_DISPATCH ? QueryTo<LMAttribute>(value.pdispVal) : nullptr;
        if (!attribute) return Fail(E_FAIL, u"Failed to resolve route: no attribute " + s.name);
        next = ViewRef{};
        return S_OK;
    }

    /// The position of the first object value whose filter attribute reads the filter text;
    /// count+1 when none does.
    HRESULT FindFiltered(LMAttribute* attribute, const Step& s, LONG& position)
    {
        LONG count = 0;
        HRESULT hr = attribute->GetValueCount(&count);
        if (FAILED(hr)) return hr;
        for (LONG i = 1; i <= count; ++i) {
            CComVariant v;
            if (FAILED(attribute->GetValue(CComVariant(i), CComVariant(), &v)) || v.vt != VT_DISPATCH) continue;
            ComPtr<LMObject> o = QueryTo<LMObject>(v.pdispVal);
            CComVariant a;
            CComBSTR name(s.filterAttribute.c_str());
            if (!o || o->GetAttribute(name, CComVariant(), &a) != S_OK || a.vt != VT_DISPATCH) continue;
            CComBSTR text;
            ComPtr<LMAttribute> fa = QueryTo<LMAttribute>(a.pdispVal);
            if (fa && fa->GetText(CComVariant(), &text) == S_OK && text.View() == s.filterText) {
                position = i;
                return S_OK;
            }
        }
        position = count + 1;
        return S_OK;
    }

    /// Moves to the related object at the position; made there in the write form.
    HRESULT Follow(LMAttribute* attribute, const Step& s, LONG position, ComPtr<LMObject>& object)
    {
        LONG type = 0;
        attribute->GetValueType(&type);
        if (type != LM_VALUE_OBJECT) return Fail(E_FAIL, u"Failed to resolve route: " + s.name + u" holds no objects");
        CComVariant index(position);
        ComPtr<LMView> v;
        HRESULT hr = AttributeValueAsView(store_, attribute, index, update_, &v);
        if (FAILED(hr)) return hr;
        if (!v) return S_FALSE;
        hr = v->GetClass(object.ReleaseAndGetAddressOf());
        if (FAILED(hr) || !object) return FAILED(hr) ? hr : S_FALSE;
        if (update_ && s.filtered) {
            CComVariant a;
            CComBSTR name(s.filterAttribute.c_str());
            if (object->GetAttribute(name, CComVariant(), &a) != S_OK) return Fail(E_FAIL, u"No attribute " + s.filterAttribute);
            ComPtr<LMAttribute> fa = QueryTo<LMAttribute>(a.pdispVal);
            CComBSTR current;
            fa->GetText(CComVariant(), &current);
            if (current.View() != s.filterText)
                return fa->PutValue(CComVariant(), CComVariant(), CComVariant(s.filterText.c_str()));
        }
        return S_OK;
    }

    std::shared_ptr<Store> store_;
    VARIANT qualifier_;
    bool update_;
};

// ---- Handles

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
    ViewAttributeHandle(std::u16string name, ComPtr<LMAttribute> target) : name_(std::move(name)), t_(std::move(target)) {}

    HRESULT GetName(BSTR* name) override { return OutText(name_, name); }
    HRESULT GetValue(VARIANT index, VARIANT format, VARIANT* value) override
    {
        return t_ ? t_->GetValue(index, format, value) : Empty(value);
    }
    HRESULT PutValue(VARIANT index, VARIANT format, VARIANT value) override
    {
        return t_ ? t_->PutValue(index, format, value) : Unreached();
    }
    HRESULT GetText(VARIANT index, BSTR* text) override
    {
        if (t_) return t_->GetText(index, text);
        if (!text) return E_POINTER;
        *text = nullptr;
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
    HRESULT PutHold(VARIANT index, VARIANT holdObject) override { return t_ ? t_->PutHold(index, holdObject) : Unreached(); }
    HRESULT ReleaseHold(VARIANT index) override { return t_ ? t_->ReleaseHold(index) : Unreached(); }
    HRESULT GetHoldObject(VARIANT index, LMObject** hold) override { return t_ ? t_->GetHoldObject(index, hold) : Null(hold); }
    HRESULT GetValueAsView(VARIANT index, LMView** view) override { return t_ ? t_->GetValueAsView(index, view) : Null(view); }
    HRESULT GetValueForUpdate(VARIANT index, LMView** view) override
    {
        return t_ ? t_->GetValueForUpdate(index, view) : Unreached();
    }
    HRESULT GetValueType(VARIANT reserved, LONG* type) override { return t_ ? t_->GetValueType(reserved, type) : Zero(type); }

private:
    template <class T>
    static HRESULT Zero(T* out)
    {
        if (!out) return E_POINTER;
        *out = 0;
        return S_OK;
    }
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
        if (object_ && ppv && riid == LMObject::iid) {
            ComPtr<LMObject> o = store_->Handle(object_);
            *ppv = o.Detach();
            return *ppv ? S_OK : E_NOINTERFACE;
        }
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
    HRESULT GetClass(LMObject** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!object_) return S_FALSE;
        *object = store_->Handle(object_).Detach();
        return *object ? S_OK : NoObject();
    }
    HRESULT GetClassName(BSTR* name) override { return OutText(view_.cls->name, name); }
    HRESULT GetName(BSTR* name) override { return OutText(ViewName(view_), name); }
    HRESULT GetCategory(BSTR* category) override { return OutText(view_.def ? view_.def->category : u"", category); }
    HRESULT GetViewAttributes(LMViewAttributeDefinitions** attributes) override
    {
        if (!attributes) return E_POINTER;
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
        if (!a && !AttributeOf(store_->Library(), view_, name)) return S_FALSE;
        std::u16string shown(name.substr(name.rfind(u'.') == std::u16string_view::npos ? 0 : name.rfind(u'.') + 1));
        *attribute = MakeComObject<ViewAttributeHandle>(shown, a).Detach();
        return S_OK;
    }
    HRESULT GetAttribute(BSTR name, VARIANT qualifier, VARIANT* attribute) override
    {
        if (!attribute) return E_POINTER;
        VariantInit(attribute);
        if (!AttributeOf(store_->Library(), view_, View(name)))
            return Fail(DISP_E_MEMBERNOTFOUND, u"The view " + ViewName(view_) + u" has no attribute " + std::u16string(View(name)));
        ComPtr<LMAttribute> a;
        CComVariant routeName(name);
        CComVariant reserved;
        HRESULT hr = GetAttribute(routeName, qualifier, reserved, &a);
        if (FAILED(hr)) return hr;
        attribute->vt = VT_DISPATCH;
        attribute->pdispVal = a.Detach();
        return S_OK;
    }
    HRESULT GetAttributes(VARIANT qualifier, LMViewObjectAttributes** attributes) override
    {
        if (!attributes) return E_POINTER;
        *attributes = nullptr;
        if (!Live()) return NoObject();
        std::vector<ComPtr<LMAttribute>> items;
        for (const auto& def : AttributesOf(store_->Library(), view_)) {
            ComPtr<LMAttribute> a;
            HRESULT hr = Reach(def.name, BaseOrCase(qualifier), a);
            if (FAILED(hr)) return hr;
            items.emplace_back(MakeComObject<ViewAttributeHandle>(def.name, a).Get());
        }
        *attributes = MakeComObject<ViewObjectAttributesHandle>(std::move(items)).Detach();
        return S_OK;
    }
    HRESULT GetView(LMView** view) override
    {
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
    bool Live() const { return object_ && store_->Find(object_); }

    /// VT_I4 n > 0 addresses case n; anything else the base values.
    static CComVariant BaseOrCase(const VARIANT& qualifier)
    {
        CComVariant q;
        if (SUCCEEDED(VariantChangeType(&q, &qualifier, 0, VT_I4)) && q.lVal > 0) return q;
        return CComVariant();
    }

    /// The attribute a name or dotted route reaches; null (S_OK) when a related object is missing.
    HRESULT Reach(std::u16string_view route, const CComVariant& qualifier, ComPtr<LMAttribute>& out)
    {
        out.Reset();
        if (!Live()) return NoObject();
        RouteWalker walker(store_, qualifier, false);
        LONG index = 0;
        HRESULT hr = walker.Walk(object_, view_, route, out, index);
        if (hr == S_FALSE) out.Reset();
        if (FAILED(hr) && !AttributeOf(store_->Library(), view_, route)) {
            out.Reset();
            return S_OK; // not a route of this view: no attribute
        }
        return FAILED(hr) ? hr : S_OK;
    }

    HRESULT Evaluate(BSTR route, const VARIANT& caseId, bool update, LMAttribute** attribute, VARIANT* qualifier)
    {
        if (!attribute || !qualifier) return E_POINTER;
        *attribute = nullptr;
        VariantClear(qualifier);
        if (!object_) return Fail(E_UNEXPECTED, u"A class view shows no object");
        if (!Live()) return NoObject();
        CComVariant q;
        if (caseId.vt != VT_EMPTY && FAILED(VariantChangeType(&q, &caseId, 0, VT_I4)))
            return Fail(E_INVALIDARG, u"The case is not a number");
        Store::Call call(*store_);
        RouteWalker walker(store_, q, update);
        ComPtr<LMAttribute> a;
        LONG index = 0;
        HRESULT hr = walker.Walk(object_, view_, View(route), a, index);
        if (hr != S_OK) return hr;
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

using ClassViewsHandle = ListHandle<LMClassViews, LMView>;

/// One condition of a view query.
struct Condition {
    std::u16string key, value;
};

bool ParseQuery(std::u16string_view text, std::vector<Condition>& out)
{
    std::u16string folded = FoldName(text);
    size_t start = 0;
    while (true) {
        size_t cut = folded.find(u" and ", start);
        std::u16string_view part = text.substr(start, cut == std::u16string::npos ? std::u16string_view::npos : cut - start);
        size_t eq = part.find(u'=');
        if (eq == std::u16string_view::npos) return false;
        Condition c{Trim(part.substr(0, eq)), Trim(part.substr(eq + 1))};
        if (c.value.size() >= 2 && (c.value.front() == u'"' || c.value.front() == u'\'') && c.value.back() == c.value.front())
            c.value = c.value.substr(1, c.value.size() - 2);
        if (c.key.empty()) return false;
        out.push_back(std::move(c));
        if (cut == std::u16string::npos) return true;
        start = cut + 5;
    }
}

} // namespace

const ViewDef* ViewTable::FindView(std::u16string_view name) const
{
    auto it = viewByName.find(FoldName(name));
    return it == viewByName.end() ? nullptr : it->second;
}

const UnitFamilyDef* ViewTable::FindFamily(std::u16string_view name) const
{
    auto it = familyByName.find(FoldName(name));
    return it == familyByName.end() ? nullptr : it->second;
}

bool ReadClassViews(_xmlNode* root, const ClassLibrary& lib, ViewTable& table, std::u16string& message)
{
    auto fail = [&](const std::string& text, _xmlNode* n) {
        message = ToUtf16("class library: " + text + " (line " + std::to_string(n->line) + ")");
        return false;
    };
    std::vector<std::pair<ViewDef*, std::vector<std::u16string>>> pending; // internal view names
    for (_xmlNode* n = root->children; n; n = n->next) {
        if (IsElement(n, "UnitFamily")) {
            auto f = std::make_unique<UnitFamilyDef>();
            f->name = ToUtf16(Prop(n, "Name"));
            f->stored = ToUtf16(Prop(n, "Stored"));
            if (f->name.empty() || table.FindFamily(f->name)) return fail("a <UnitFamily> without a Name, or named twice", n);
            for (_xmlNode* u = n->children; u; u = u->next) {
                if (!IsElement(u, "Unit")) continue;
                UnitDef unit{ToUtf16(Prop(u, "Set")), ToUtf16(Prop(u, "Text"))};
                std::string factor = Prop(u, "Factor");
                if (!factor.empty()) {
                    auto [end, error] = std::from_chars(factor.data(), factor.data() + factor.size(), unit.factor);
                    if (error != std::errc() || end != factor.data() + factor.size() || !std::isfinite(unit.factor) ||
                        unit.factor <= 0.0)
                        return fail("a <Unit> whose Factor is not a positive number", u);
                }
                f->units.push_back(std::move(unit));
            }
            table.familyByName[FoldName(f->name)] = f.get();
            table.families.push_back(std::move(f));
        }
        if (IsElement(n, "Class")) {
            const ClassDef* cls = lib.FindClass(ToUtf16(Prop(n, "Name")));
            for (_xmlNode* a = n->children; cls && a; a = a->next) {
                if (!IsElement(a, "Attribute") || Prop(a, "Derived") != "links") continue;
                LONG slot = cls->FindSlot(ToUtf16(Prop(a, "Name")));
                if (slot >= 0) table.linkDerived.push_back(cls->slots[static_cast<size_t>(slot)]);
            }
        }
        if (!IsElement(n, "View")) continue;
        auto v = std::make_unique<ViewDef>();
        std::string name = Prop(n, "Name");
        v->name = ToUtf16(name);
        v->cls = lib.FindClass(ToUtf16(Prop(n, "Class")));
        v->category = ToUtf16(Prop(n, "Category"));
        if (name.empty() || !v->cls) return fail("view \"" + name + "\" needs a Name and a declared Class", n);
        if (lib.FindClass(v->name) || table.FindView(v->name)) return fail("view " + name + " takes a name already used", n);
        std::vector<std::u16string> internals;
        for (_xmlNode* a = n->children; a; a = a->next) {
            if (!IsElement(a, "ViewAttribute")) continue;
            ViewAttributeDef def;
            def.name = ToUtf16(Prop(a, "Name"));
            def.route = ToUtf16(Prop(a, "Route"));
            if (def.route.empty()) def.route = def.name;
            std::vector<Step> steps;
            if (def.name.empty() || !ParseRoute(def.route, steps)) return fail("view " + name + ": a ViewAttribute without a Name or with a bad Route", a);
            std::vector<Step> plain(steps);
            const AttributeDef* last = StaticLast(lib, v->cls, plain);
            if (last && last->IsObject()) {
                def.kind = LM_KIND_RELATION;
                def.internal = OwnView(lib, last->valueClass);
            }
            internals.push_back(ToUtf16(Prop(a, "View")));
            v->attributes.push_back(std::move(def));
        }
        table.viewByName[FoldName(v->name)] = v.get();
        pending.emplace_back(v.get(), std::move(internals));
        table.views.push_back(std::move(v));
    }
    // Internal views may name views declared later.
    for (auto& [v, internals] : pending)
        for (size_t i = 0; i < internals.size(); ++i) {
            if (internals[i].empty()) continue;
            const ViewDef* d = table.FindView(internals[i]);
            ViewRef r = d ? ViewRef{d, d->cls} : OwnView(lib, internals[i]);
            if (!r) {
                message = u"class library: view " + v->name + u": no view " + internals[i];
                return false;
            }
            v->attributes[i].internal = r;
            v->attributes[i].kind = LM_KIND_RELATION;
        }
    return true;
}

ViewRef FindViewRef(const ClassLibrary& lib, std::u16string_view name)
{
    if (const ViewTable* t = lib.Views())
        if (const ViewDef* d = t->FindView(name)) return ViewRef{d, d->cls};
    return OwnView(lib, name);
}

ComPtr<LMView> MakeViewHandle(std::shared_ptr<Store> store, ViewRef view)
{
    if (!view) return nullptr;
    auto h = MakeComObject<ViewHandle>(std::move(store), view, 0);
    return ComPtr<LMView>(static_cast<LMView*>(h.Get()));
}

ComPtr<LMView> MakeViewObject(std::shared_ptr<Store> store, ViewRef view, LONG objectId)
{
    if (!view) return nullptr;
    auto h = MakeComObject<ViewHandle>(std::move(store), view, objectId);
    return ComPtr<LMView>(static_cast<LMView*>(h.Get()));
}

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
        if (FAILED(item.punkVal->QueryInterface(v.ReleaseAndGetAddressOf())) || FAILED(v->GetName(&name)))
            return Fail(E_INVALIDARG, u"The argument is not a class view");
    } else {
        return Fail(E_INVALIDARG, u"The argument is not a class view");
    }
    ViewRef ref = FindViewRef(store->Library(), name.View());
    if (!ref) return Fail(E_INVALIDARG, u"No class view is named " + std::u16string(name.View()));
    if (!rec->cls->IsKindOf(*ref.cls)) return S_FALSE;
    ComPtr<LMView> v = MakeViewObject(store, ref, objectId);
    *out = QueryTo<LMViewObject>(v.Get()).Detach();
    return S_OK;
}

HRESULT QueryViews(const std::shared_ptr<Store>& store, BSTR query, LMClassViews** views)
{
    if (!views) return E_POINTER;
    *views = nullptr;
    std::vector<Condition> conditions;
    if (!ParseQuery(View(query), conditions)) return Fail(E_INVALIDARG, u"Cannot read the view query " + std::u16string(View(query)));
    const ClassLibrary& lib = store->Library();
    std::vector<ComPtr<LMView>> found;
    const ViewTable* table = lib.Views();
    for (const auto& c : conditions)
        if (!SameName(c.key, u"Class") && !SameName(c.key, u"Category") && !SameName(c.key, u"Name"))
            return Fail(E_INVALIDARG, u"A view query cannot ask for " + c.key);
    for (size_t i = 0; table && i < table->views.size(); ++i) {
        const ViewDef& v = *table->views[i];
        bool match = true;
        for (const auto& c : conditions) {
            if (SameName(c.key, u"Class")) {
                const ClassDef* cls = lib.FindClass(c.value);
                match = match && cls && cls->IsKindOf(*v.cls);
            } else {
                match = match && SameName(SameName(c.key, u"Name") ? v.name : v.category, c.value);
            }
        }
        if (match) found.push_back(MakeViewHandle(store, ViewRef{&v, v.cls}));
    }
    *views = MakeComObject<ClassViewsHandle>(std::move(found)).Detach();
    return S_OK;
}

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
        if (FAILED(attribute->GetDefinition(&def)) || def->GetValueClass(&cls) != S_OK)
            return Fail(E_FAIL, u"The attribute declares no class for new values");
        ComPtr<LMObject> made;
        hr = cls->CreateInstance(&made);
        if (FAILED(hr)) return hr;
        value = CComVariant(static_cast<IDispatch*>(made.Get()));
        hr = attribute->PutValue(index, CComVariant(), value);
        if (FAILED(hr)) {
            made->Delete();
            return hr;
        }
    }
    return value.pdispVal->QueryInterface(view);
}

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
