/*
 * Turns the arguments COM callers pass into the cases, indexes and ids the store works with, and
 * turns answers back into HRESULTs, BSTRs and arrays. A failure that needs words goes through
 * Fail, which sets the thread's error object and hands the same HRESULT back, so callers can
 * return its result directly. The VARIANT readers look through one level of reference with Deref,
 * then answer unusual input with a default or a marker number instead of an HRESULT.
 */
#include "handles.h"

#include <string>
#include "objectdb/plantfile.h"

namespace objectdb {

HRESULT Fail(HRESULT hr, std::u16string_view description)
{
    ComPtr<ICreateErrorInfo> create;
    if (SUCCEEDED(CreateErrorInfo(&create))) {
        // SetDescription takes a writable, NUL-terminated string and a view promises neither, so
        // the text is copied first.
        std::u16string text(description);
        create->SetDescription(text.data());
        std::u16string source(u"ObjectDatabase");
        create->SetSource(source.data());
        ComPtr<IErrorInfo> info = QueryTo<IErrorInfo>(create.Get());
        SetErrorInfo(0, info.Get());
    }
    return hr;
}

HRESULT Keepable(ObjectId id, std::u16string_view what, const VARIANT& value)
{
    return PlantFile::Keeps(value) ? S_OK : Fail(DISP_E_TYPEMISMATCH, PlantFile::CannotKeep(id, what, value.vt));
}

HRESULT NoObject()
{
    return Fail(LM_E_NOOBJECT, u"No object with this id exists; it may have been deleted.");
}

HRESULT NewObject(const std::shared_ptr<Store>& store, const ClassDef& cls, LMObject** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    ObjectId id = store->CreateObject(cls);
    if (!id) return E_OUTOFMEMORY; // the store said why in the error object
    // Its class's defaults are read while its values hold none: nothing is written for them.
    *object = store->Handle(id).Detach();
    return S_OK;
}

namespace {
const VARIANT& Deref(const VARIANT& v)
{
    if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) return *v.pvarVal;
    return v;
}
} // namespace

// The raw number goes out before it is folded, so the caller can still tell an empty qualifier
// from a given one: -1 leaves -1 in *raw and answers LM_CASE_BASE, empty leaves kEmptyQualifier
// and answers the same, 2 gives 2 in both.
LONG CaseOf(const VARIANT& qualifier, LONG* raw)
{
    const VARIANT& q = Deref(qualifier);
    LONG value = kEmptyQualifier;
    if (q.vt == VT_I4 || q.vt == VT_I2 || q.vt == VT_INT) {
        value = q.vt == VT_I2 ? q.iVal : q.lVal;
    } else if (q.vt != VT_EMPTY && q.vt != VT_ERROR && q.vt != VT_NULL) {
        CComVariant c;
        if (SUCCEEDED(VariantChangeType(&c, &q, 0, VT_I4))) value = c.lVal;
    }
    if (raw) *raw = value;
    return value == kEmptyQualifier || value < 0 ? LM_CASE_BASE : value;
}

LONG IndexOf(const VARIANT& index)
{
    const VARIANT& v = Deref(index);
    if (v.vt == VT_EMPTY || v.vt == VT_ERROR || v.vt == VT_NULL) return 1;
    LONG value;
    if (v.vt == VT_I4 || v.vt == VT_INT) {
        value = v.lVal; // the usual index, read without a conversion on every value read
    } else {
        CComVariant c;
        if (FAILED(VariantChangeType(&c, &v, 0, VT_I4))) return -1;
        value = c.lVal;
    }
    if (value == 0) return 1;
    return value < 0 ? -1 : value;
}

// A VARIANT without an LMObject gives 0, while a handle whose object is gone gives -1, so callers
// must test for both.
ObjectId ObjectIdOf(const VARIANT& value)
{
    const VARIANT& v = Deref(value);
    IUnknown* unk = nullptr;
    if (v.vt == VT_DISPATCH) unk = v.pdispVal;
    else if (v.vt == VT_UNKNOWN) unk = v.punkVal;
    else if (v.vt == (VT_BYREF | VT_DISPATCH) && v.ppdispVal) unk = *v.ppdispVal;
    else if (v.vt == (VT_BYREF | VT_UNKNOWN) && v.ppunkVal) unk = *v.ppunkVal;
    ComPtr<LMObject> o = QueryTo<LMObject>(unk);
    LONG id = 0;
    if (o && FAILED(o->GetId(&id))) return -1; // a handle to a deleted object
    return id;
}

HRESULT OutText(std::u16string_view text, BSTR* out)
{
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

SAFEARRAY* VariantVector(const std::vector<CComVariant>& values, LONG lowerBound)
{
    if (values.empty()) return nullptr;
    SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, lowerBound, static_cast<ULONG>(values.size()));
    if (!sa) return nullptr;
    for (size_t i = 0; i < values.size(); ++i) {
        LONG at = lowerBound + static_cast<LONG>(i);
        // SafeArrayPutElement copies the VARIANT, so the vector keeps its own values and the
        // const_cast changes nothing.
        SafeArrayPutElement(sa, &at, const_cast<CComVariant*>(&values[i]));
    }
    return sa;
}

} // namespace objectdb
