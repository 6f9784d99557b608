// Routes: the parser of route texts and their walk from an object to the attribute they reach.
#include <algorithm>
#include "names.h"
#include "viewparts.h"

namespace objectdb {

bool ParseRoute(std::u16string_view text, std::vector<Step>& steps)
{
    // On failure the steps parsed so far stay in the vector, so callers use it only after true.
    steps.clear();
    size_t i = 0;
    while (true) {
        Step s;
        size_t start = i;
        while (i < text.size() && text[i] != u'.' && text[i] != u'(' && text[i] != u'[') ++i;
        s.name = Trim(text.substr(start, i - start));
        // Refuses an empty text, and also "A..B" and "A.", where the pass after a dot finds no
        // name.
        if (s.name.empty()) return false;
        if (i < text.size() && text[i] == u'(') {
            size_t close = text.find(u')', i);
            if (close == std::u16string_view::npos) return false;
            std::u16string digits = Trim(text.substr(i + 1, close - i - 1));
            // At most nine digits, so the largest value, 999999999, fits a LONG and the sum below
            // cannot overflow.
            if (digits.empty() || digits.size() > 9 ||
                !std::all_of(digits.begin(), digits.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
                return false;
            s.index = 0;
            for (char16_t c : digits) s.index = s.index * 10 + (c - u'0');
            // Positions count from 1, because 0 in a Step means that none was given.
            if (s.index < 1) return false;
            i = close + 1;
        } else if (i < text.size() && text[i] == u'[') {
            size_t eq = text.find(u'=', i);
            if (eq == std::u16string_view::npos) return false;
            s.filterAttribute = Trim(text.substr(i + 1, eq - i - 1));
            size_t p = eq + 1;
            while (p < text.size() && text[p] == u' ') ++p;
            size_t close;
            // A quoted text is kept exactly, blanks included, and may hold dots and brackets:
            // Parts[Tag="A.1]"].Name filters on A.1] and goes on with Name.
            if (p < text.size() && text[p] == u'"') {
                size_t q = text.find(u'"', p + 1);
                if (q == std::u16string_view::npos) return false;
                s.filterText = std::u16string(text.substr(p + 1, q - p - 1));
                // The search starts at the closing quote, so a bracket inside the quotes does not
                // end the filter.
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
        // After a complete step only a dot may follow, so a step cannot carry both a position and
        // a filter.
        if (text[i] != u'.') return false;
        ++i;
    }
}

const ViewAttributeDef* FindViewAttribute(const ViewRef& v, std::u16string_view name)
{
    // A class's own view has no definition and so no view attributes; StepAttribute relies on this
    // to end its recursion.
    if (!v.def) return nullptr;
    for (const auto& a : v.def->attributes)
        if (SameName(a.name, name)) return &a;
    return nullptr;
}

namespace {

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
        // Each pass finds the attribute of one step in the current view, then moves to the related
        // object unless it was the last step.
        std::vector<Step> steps;
        if (!ParseRoute(route, steps)) return Fail(E_FAIL, u"Failed to read the route " + std::u16string(route));
        ComPtr<LMObject> object = store_->Handle(objectId);
        if (!object) return NoObject();
        for (size_t k = 0; k < steps.size(); ++k) {
            const Step& s = steps[k];
            ViewRef next;
            HRESULT hr = StepAttribute(object.Get(), view, s, attribute, next);
            // S_FALSE stops the walk as well: a view attribute's own route may have met a missing
            // object.
            if (hr != S_OK) return hr;
            LONG position = s.index;
            if (s.filtered) {
                // The filter sets the position, which is otherwise 0 for a filtered step.
                hr = FindFiltered(attribute.Get(), s, position);
                if (FAILED(hr)) return hr;
            }
            // The last step is not followed, so its attribute may hold plain values. If its filter
            // matched nothing, the index reported is one past the last value.
            if (k + 1 == steps.size()) {
                index = position;
                if (lastView) *lastView = next;
                return S_OK;
            }
            // A step without a position goes through the first value.
            hr = Follow(attribute.Get(), s, position ? position : 1, object);
            if (hr != S_OK) return hr;
            LONG id = 0;
            object->GetId(&id);
            ObjectRecord* rec = store_->Find(id);
            // Without an internal view the next step sees the own view of the object's actual
            // class, taken from its record and not from the declared value class.
            view = next ? next : ViewRef{nullptr, rec ? rec->cls : nullptr};
        }
        return E_FAIL;
    }

private:
    /// The attribute a step names: a view attribute of the view, else an attribute of the object.
    HRESULT StepAttribute(LMObject* object, const ViewRef& view, const Step& s, ComPtr<LMAttribute>& attribute,
                          ViewRef& next)
    {
        // View attributes come first, so one may hide an attribute of the object with the same
        // name.
        if (const ViewAttributeDef* a = FindViewAttribute(view, s.name)) {
            LONG id = 0, index = 0;
            object->GetId(&id);
            ViewRef inner;
            // The inner walk starts in the class's own view, where no view attribute can match. An
            // attribute whose route is its own name therefore reaches the object's attribute
            // instead of calling itself, and the recursion goes one level deep.
            HRESULT hr = Walk(id, ViewRef{nullptr, view.cls}, a->route, attribute, index, &inner);
            // The declared internal view wins over the one the inner route ended on; both may be
            // empty.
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
            // Values that cannot be read or are no objects are passed over but still counted, so
            // the position remains that of the value in the attribute.
            if (FAILED(attribute->GetValue(CComVariant(i), CComVariant(), &v)) || v.vt != VT_DISPATCH) continue;
            ComPtr<LMObject> o = QueryTo<LMObject>(v.pdispVal);
            CComVariant a;
            CComBSTR name(s.filterAttribute.c_str());
            if (!o || o->GetAttribute(name, CComVariant(), &a) != S_OK || a.vt != VT_DISPATCH) continue;
            CComBSTR text;
            ComPtr<LMAttribute> fa = QueryTo<LMAttribute>(a.pdispVal);
            // The comparison is exact, case included, unlike the matching of view attribute names.
            if (fa && fa->GetText(CComVariant(), &text) == S_OK && text.View() == s.filterText) {
                position = i;
                return S_OK;
            }
        }
        // With three values and no match this is 4, a position that holds nothing yet. The read
        // form then finds the object missing, while the update form has a new one made there.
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
        // This releases the object the walk came from; the attribute and the view are held by
        // their own pointers.
        hr = v->GetClass(object.ReleaseAndGetAddressOf());
        if (FAILED(hr) || !object) return FAILED(hr) ? hr : S_FALSE;
        // An object made for an unmatched filter does not carry the filter text yet, so it is
        // written here and the next walk finds the same object. One that already matched is left
        // untouched.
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
    // A plain VARIANT copy that owns nothing, so the caller's qualifier must outlive the walker.
    VARIANT qualifier_;
    bool update_;
};

} // namespace

HRESULT WalkRoute(std::shared_ptr<Store> store, LONG objectId, const ViewRef& view, std::u16string_view route,
                  const VARIANT& qualifier, bool update, ComPtr<LMAttribute>& attribute, LONG& index)
{
    // The walker lives only for this expression, within the life of the qualifier it borrows.
    return RouteWalker(std::move(store), qualifier, update).Walk(objectId, view, route, attribute, index);
}

} // namespace objectdb
