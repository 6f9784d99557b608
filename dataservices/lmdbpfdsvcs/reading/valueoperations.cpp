// Value operations on object-model objects shared by the request handlers.
#include "reading/valueoperations.h"

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "lmcomexception.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "rules/lmdbpfdutils.h"

namespace {

/// The interface pointer a VARIANT holds directly or by reference (VT_VARIANT by reference
/// followed); sets *isObject when it is an object type at all.
IUnknown* ObjectOf(const VARIANT& value, bool* isObject, VARTYPE* base)
{
    // One level of VT_VARIANT by reference is unwrapped, and base then describes the inner value
    // without its by-reference bit: VT_BYREF | VT_DISPATCH gives VT_DISPATCH. It is set for
    // non-object types too.
    const VARIANT* v = &value;
    if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
    *base = static_cast<VARTYPE>(v->vt & ~VT_BYREF);
    *isObject = *base == VT_DISPATCH || *base == VT_UNKNOWN;
    if (!*isObject) return nullptr;
    // IDispatch derives from IUnknown and the VARIANT's pointers share a union, so the IUnknown
    // members serve VT_DISPATCH as well. The pointer returned is borrowed: no reference is added
    // for the caller.
    if (v->vt & VT_BYREF) return v->ppunkVal ? *v->ppunkVal : nullptr;
    return v->punkVal;
}

} // namespace

void AssignWString(OwnedWideString& holder, const OLECHAR* text)
{
    // Must come before the reset, which would free the very text about to be copied.
    if (text && text == holder.get()) return;
    holder.reset();
    if (!text) return;
    holder = DuplicateWideString(text);
    if (!holder) {
        LMTraceScope scope(u"AssignWString");
        lmdbpfdxml::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    }
}

void AddToObjectAttribute(LMObject* object, const OLECHAR* attributeName, LMObject* value)
{
    LMTraceScope scope(u"AddToObjectAttribute");
    ComPtr<LMAttribute> attribute = FindObjectAttribute(object, attributeName, CComVariant());
    if (!attribute) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
    // The variant holds its own reference to value and releases it on return, also when the call
    // below raises.
    CComVariant item(static_cast<IDispatch*>(value));
    ThrowIfFailed(scope, attribute->AddObjectValue(item, CComVariant(true), CComVariant(), nullptr));
}

void SetStringAttribute(LMObject* object, const OLECHAR* attributeName, const OLECHAR* text, LONG caseQualifier)
{
    LMTraceScope scope(u"SetStringAttribute");
    ComPtr<LMAttribute> attribute = FindObjectAttribute(object, attributeName, CComVariant(caseQualifier));
    if (!attribute) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
    CComVariant value;
    value.vt = VT_BSTR;
    value.bstrVal = text ? SysAllocString(text) : nullptr;
    // A null BSTR stands for null text here, so a failed copy is turned into an error variant
    // rather than passed on as if the caller had given no text.
    if (text && !value.bstrVal) {
        value.vt = VT_ERROR;
        value.scode = E_OUTOFMEMORY;
    }
    ThrowIfFailed(scope, attribute->PutValue(CComVariant(), CComVariant(), value));
}

void CoerceToLMClass(ComPtr<LMClass>& result, const VARIANT& argument, LMQClassLibrary* library)
{
    LMTraceScope scope(u"CoerceToLMClass");
    result.Reset();
    const VARIANT* v = &argument;
    if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
    VARTYPE base = static_cast<VARTYPE>(v->vt & ~VT_BYREF);
    HRESULT hr = S_OK;
    // Automation passes a missing optional argument as VT_ERROR; the error code inside is not
    // looked at.
    if (base == VT_EMPTY || base == VT_NULL || base == VT_ERROR) return;
    bool isObject = false;
    if (IUnknown* unknown = ObjectOf(*v, &isObject, &base); isObject) {
        // A null object pointer leaves hr at S_OK, so it gives no class, just as an empty argument
        // does.
        if (unknown) hr = unknown->QueryInterface(result.ReleaseAndGetAddressOf());
    } else if (base == VT_BSTR) {
        BSTR name = (v->vt & VT_BYREF) ? (v->pbstrVal ? *v->pbstrVal : nullptr) : v->bstrVal;
        // The library is checked before the name: even a null name fails without a library, while
        // with one it gives no class.
        if (!library)
            hr = E_INVALIDARG;
        else if (name)
            hr = library->GetClass(name, result.ReleaseAndGetAddressOf());
    } else {
        hr = E_INVALIDARG;
    }
    if (FAILED(hr)) {
        result.Reset();
        scope.Throw(LM_LOCATION, hr, u"Could not coerce argument to an LMClass");
    }
}

HRESULT VariantToView(const VARIANT& argument, LMView** view)
{
    if (!view) return E_POINTER;
    *view = nullptr;
    const VARIANT* v = &argument;
    if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
    VARTYPE base = static_cast<VARTYPE>(v->vt & ~VT_BYREF);
    if (base == VT_EMPTY || base == VT_NULL || base == VT_ERROR) return S_OK;
    bool isObject = false;
    IUnknown* unknown = ObjectOf(*v, &isObject, &base);
    if (!isObject) return DISP_E_TYPEMISMATCH;
    // On success the caller owns the reference in *view. An object that is not a view returns its
    // own QueryInterface failure, and a null object counts as no view.
    return unknown ? unknown->QueryInterface(view) : S_OK;
}

void GetConnectionClass(LMQClassLibrary* library, const OLECHAR* name, ComPtr<LMConnectionClass>& result)
{
    LMTraceScope scope(u"GetConnectionClass");
    result.Reset();
    CComBSTR copy(name);
    // A null copy means a failed allocation only when a name was given.
    if (name && !copy) lmdbpfdxml::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    if (!library) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
    ComPtr<IDispatch> named;
    ThrowIfFailed(scope, library->GetNamedObject(copy, &named));
    // The lookup can succeed and still hand back nothing, so this is tested apart from its
    // HRESULT.
    if (!named) lmdbpfdxml::Raise(scope, LM_LOCATION, E_NOINTERFACE);
    ThrowIfFailed(scope, named->QueryInterface(result.ReleaseAndGetAddressOf()));
}
