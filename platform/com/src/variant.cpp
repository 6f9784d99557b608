#include "com/variant.h"

#include <cstring>
#include "com/dispatch.h"
#include "com/safearray.h"

// A VARIANT owns its BSTR, its interface reference and its SAFEARRAY; a VT_BYREF VARIANT owns
// nothing, since what it points at belongs to the caller. Copies are deep so that clearing one
// never disturbs another.

namespace {

// Within the library, so that the clearing every VARIANT holder does on its way out (some 230
// per drawn item a diagram reader writes) tests the type without a call through the symbol table.
bool ValidType(VARTYPE vt)
{
    if (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF))
        return false;
    const bool modified = (vt & (VT_ARRAY | VT_BYREF)) != 0;
    switch (vt & VT_TYPEMASK) {
    case VT_EMPTY:
    case VT_NULL:
        return !modified;
    case VT_VARIANT:
        return modified;
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR:
    case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN: case VT_DECIMAL: case VT_I1:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
        return true;
    default:
        return false;
    }
}

} // namespace

namespace com_detail {

bool IsValidVariantType(VARTYPE vt) { return ValidType(vt); }

UINT ValueSize(VARTYPE base)
{
    switch (base) {
    case VT_I1: case VT_UI1:
        return 1;
    case VT_I2: case VT_UI2: case VT_BOOL:
        return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR:
        return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY:
        return 8;
    case VT_BSTR: case VT_DISPATCH: case VT_UNKNOWN:
        return sizeof(void*);
    case VT_VARIANT:
        return sizeof(VARIANT);
    case VT_DECIMAL:
        return sizeof(DECIMAL);
    default:
        return 0;
    }
}

HRESULT ReadThrough(const VARIANT* src, VARIANT* view)
{
    if (!src || !view)
        return E_INVALIDARG;
    VARIANT cur = *src;
    // A reference to a VARIANT may itself hold a reference to a value, but no deeper.
    for (int depth = 0; cur.vt & VT_BYREF; ++depth) {
        if (!ValidType(cur.vt))
            return DISP_E_BADVARTYPE;
        if (depth == 2)
            return E_INVALIDARG;
        if (!cur.byref)
            return E_POINTER;
        const VARTYPE target = static_cast<VARTYPE>(cur.vt & ~VT_BYREF);
        VARIANT next;
        VariantInit(&next);
        if (target == VT_VARIANT) {
            next = *cur.pvarVal;
        } else if (target & VT_ARRAY) {
            next.vt = target;
            next.parray = *cur.pparray;
        } else if (target == VT_DECIMAL) {
            std::memcpy(&next, cur.pdecVal, sizeof(DECIMAL)); // a DECIMAL overlays the whole VARIANT
            next.vt = VT_DECIMAL;
        } else {
            next.vt = target;
            std::memcpy(&next.llVal, cur.byref, ValueSize(target));
        }
        cur = next;
    }
    if (!ValidType(cur.vt))
        return DISP_E_BADVARTYPE;
    *view = cur;
    return S_OK;
}

} // namespace com_detail

namespace {

/// Makes out an owning copy of src (which holds nothing by reference or is a VT_BYREF alias).
HRESULT CopyValue(VARIANT* out, const VARIANT* src)
{
    *out = *src;
    if (src->vt & VT_BYREF)
        return S_OK;
    if (src->vt & VT_ARRAY) {
        out->parray = nullptr;
        const HRESULT hr = SafeArrayCopy(src->parray, &out->parray);
        if (FAILED(hr))
            VariantInit(out);
        return hr;
    }
    switch (src->vt) {
    case VT_BSTR:
        if (src->bstrVal) {
            // Byte length, not unit count: an odd-length BSTR copies whole.
            out->bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src->bstrVal),
                                                 SysStringByteLen(src->bstrVal));
            if (!out->bstrVal) {
                VariantInit(out);
                return E_OUTOFMEMORY;
            }
        }
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        if (src->punkVal)
            src->punkVal->AddRef();
        break;
    default:
        break;
    }
    return S_OK;
}

/// Clears dest and moves fresh into it; when dest cannot be cleared, fresh is freed instead.
HRESULT Install(VARIANT* dest, VARIANT* fresh)
{
    const HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(fresh);
        return hr;
    }
    *dest = *fresh;
    return S_OK;
}

} // namespace

void VariantInit(VARIANT* v)
{
    if (v)
        std::memset(static_cast<void*>(v), 0, sizeof(VARIANT));
}

HRESULT VariantClear(VARIANT* v)
{
    if (!v)
        return E_INVALIDARG;
    if (!ValidType(v->vt))
        return DISP_E_BADVARTYPE;
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            // A locked array stays where it is, so its holder can still unlock it.
            const HRESULT hr = SafeArrayDestroy(v->parray);
            if (FAILED(hr))
                return hr;
        } else if (v->vt == VT_BSTR) {
            SysFreeString(v->bstrVal);
        } else if ((v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) && v->punkVal) {
            v->punkVal->Release();
        }
    }
    std::memset(static_cast<void*>(v), 0, sizeof(VARIANT));
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src)
{
    if (!dest || !src)
        return E_INVALIDARG;
    if (dest == src)
        return S_OK;
    if (!ValidType(src->vt))
        return DISP_E_BADVARTYPE;
    VARIANT fresh;
    const HRESULT hr = CopyValue(&fresh, src);
    if (FAILED(hr))
        return hr;
    return Install(dest, &fresh);
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src)
{
    if (!dest || !src)
        return E_INVALIDARG;
    VARIANT view;
    HRESULT hr = com_detail::ReadThrough(src, &view);
    if (FAILED(hr))
        return hr;
    VARIANT fresh;
    hr = CopyValue(&fresh, &view);
    if (FAILED(hr))
        return hr;
    return Install(dest, &fresh);
}

// ---- CComVariant ----

CComVariant::CComVariant(CComVariant&& v) noexcept
{
    *static_cast<VARIANT*>(this) = v;
    VariantInit(&v);
}

CComVariant::CComVariant(LONG value, VARTYPE type) noexcept
{
    VariantInit(this);
    if (type == VT_I4 || type == VT_INT) {
        vt = type;
        lVal = value;
    } else if (type == VT_ERROR) {
        vt = VT_ERROR;
        scode = value;
    } else {
        vt = VT_ERROR;
        scode = E_INVALIDARG;
    }
}

CComVariant::CComVariant(const OLECHAR* text)
{
    VariantInit(this);
    vt = VT_BSTR;
    if (text) {
        bstrVal = SysAllocString(text);
        if (!bstrVal) {
            vt = VT_ERROR; // the holder's way of saying the copy could not be made
            scode = E_OUTOFMEMORY;
        }
    }
}

CComVariant::CComVariant(IDispatch* p) noexcept
{
    VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = p;
    if (p)
        p->AddRef();
}

CComVariant::CComVariant(IUnknown* p) noexcept
{
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = p;
    if (p)
        p->AddRef();
}

CComVariant& CComVariant::operator=(CComVariant&& v) noexcept
{
    if (this != &v && SUCCEEDED(VariantClear(this))) {
        *static_cast<VARIANT*>(this) = v;
        VariantInit(&v);
    }
    return *this;
}

HRESULT CComVariant::Detach(VARIANT* dest) noexcept
{
    if (!dest)
        return E_POINTER;
    *dest = *this;
    VariantInit(this);
    return S_OK;
}

HRESULT CComVariant::Attach(VARIANT* src) noexcept
{
    if (!src)
        return E_POINTER;
    if (src == this)
        return S_OK;
    const HRESULT hr = VariantClear(this);
    if (FAILED(hr))
        return hr;
    *static_cast<VARIANT*>(this) = *src;
    VariantInit(src);
    return S_OK;
}
