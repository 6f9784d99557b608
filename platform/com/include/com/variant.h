#pragma once
/// VARIANT with OLE Automation's type codes, its lifetime functions and the CComVariant holder.
/// Conversions (VariantChangeType) follow OLE Automation's rules for the types the service uses.

#include "com/bstr.h"
#include "com/unknown.h"

struct IDispatch;
struct SAFEARRAY;
struct DECIMAL {
    USHORT wReserved;
    BYTE scale;
    BYTE sign;
    ULONG Hi32;
    ULONGLONG Lo64;
};
union CY {
    LONGLONG int64;
};

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_SAFEARRAY = 27,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        DECIMAL* pdecVal;
    };
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;

// Access macros as the platform defines them.
#define V_VT(v) ((v)->vt)
#define V_ISBYREF(v) (V_VT(v) & VT_BYREF)
#define V_ISARRAY(v) (V_VT(v) & VT_ARRAY)
#define V_I4(v) ((v)->lVal)
#define V_R8(v) ((v)->dblVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_BSTR(v) ((v)->bstrVal)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_ARRAY(v) ((v)->parray)
#define V_VARIANTREF(v) ((v)->pvarVal)

// VariantChangeType flags.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;
inline constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
inline constexpr USHORT VARIANT_LOCALBOOL = 0x10;

namespace com_detail {
/// True for a type a VARIANT may hold: a base type with the VT_ARRAY and VT_BYREF it allows.
bool IsValidVariantType(VARTYPE vt);
/// Bytes a value of base type vt takes by reference or as an array element (0 for none).
UINT ValueSize(VARTYPE base);
/// The value src holds by value, VT_BYREF followed (a VARIANT, then the value it refers to).
/// The view shares src's BSTR, interface and array: it owns nothing and is never cleared.
HRESULT ReadThrough(const VARIANT* src, VARIANT* view);
} // namespace com_detail

/// Sets the VARIANT to VT_EMPTY without freeing anything.
void VariantInit(VARIANT* v);
/// Frees what the VARIANT owns (BSTR, interface, array) and leaves it VT_EMPTY;
/// a VT_BYREF VARIANT owns nothing. DISP_E_BADVARTYPE for an unknown type.
HRESULT VariantClear(VARIANT* v);
/// Deep copy: a new BSTR, an AddRef'd interface, a copied array; dest is cleared first.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
/// As VariantCopy, but a VT_BYREF source is followed and copied by value.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
/// Converts src to type vt into dest (dest may be src). Rules, for the types the service uses:
/// text to a number needs digits (DISP_E_TYPEMISMATCH otherwise), reals to integers round half
/// to even, out-of-range gives DISP_E_OVERFLOW, numbers to text use at most 15 significant
/// digits, booleans to text are "-1"/"0" ("True"/"False" with VARIANT_ALPHABOOL), text to
/// boolean accepts "True"/"False" in any case and numbers (non-zero is true), VT_EMPTY converts
/// to 0 or "", VT_NULL converts to nothing (DISP_E_TYPEMISMATCH), an interface converts
/// through its default property (DISP_E_TYPEMISMATCH here: we have none).
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt);
HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID lcid, USHORT flags, VARTYPE vt);

// Text and number conversions of OLE Automation used through VariantChangeType.
HRESULT VarR8FromStr(const OLECHAR* text, LCID lcid, ULONG flags, double* out);
HRESULT VarI4FromStr(const OLECHAR* text, LCID lcid, ULONG flags, LONG* out);
HRESULT VarI4FromR8(double value, LONG* out);
HRESULT VarBstrFromR8(double value, LCID lcid, ULONG flags, BSTR* out);
HRESULT VarBstrFromI4(LONG value, LCID lcid, ULONG flags, BSTR* out);
HRESULT VarBstrFromBool(VARIANT_BOOL value, LCID lcid, ULONG flags, BSTR* out);
HRESULT VarBoolFromStr(const OLECHAR* text, LCID lcid, ULONG flags, VARIANT_BOOL* out);

/// A VT_BSTR VARIANT that lends `text` (say a CInBSTR) as an [in] argument for the length of a
/// call; it owns nothing and is never cleared. Spares the heap copy a CComVariant would make.
inline VARIANT InBstrVariant(BSTR text) noexcept
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = text;
    return value;
}

/// Owns one VARIANT and clears it; the role of CComVariant.
/// Construction and assignment from a value take their own copy (AddRef, new BSTR).
class CComVariant : public VARIANT {
public:
    CComVariant() noexcept { VariantInit(this); }
    CComVariant(const VARIANT& v) { VariantInit(this); Copy(&v); }
    CComVariant(const CComVariant& v) : CComVariant(static_cast<const VARIANT&>(v)) {}
    CComVariant(CComVariant&& v) noexcept;
    CComVariant(LONG value, VARTYPE type = VT_I4) noexcept;
    CComVariant(double value) noexcept { VariantInit(this); vt = VT_R8; dblVal = value; }
    CComVariant(bool value) noexcept { VariantInit(this); vt = VT_BOOL; boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; }
    /// A VT_BSTR copy of the text (a null text gives a null VT_BSTR).
    CComVariant(const OLECHAR* text);
    CComVariant(const CComBSTR& text) : CComVariant(static_cast<const OLECHAR*>(text.m_str)) {}
    CComVariant(IDispatch* p) noexcept;
    CComVariant(IUnknown* p) noexcept;
    /// An empty one holds nothing to free: most holders die empty, so the call is skipped.
    ~CComVariant()
    {
        if (vt != VT_EMPTY) VariantClear(this);
    }

    CComVariant& operator=(const CComVariant& v) { if (this != &v) Copy(&v); return *this; }
    CComVariant& operator=(CComVariant&& v) noexcept;
    CComVariant& operator=(const VARIANT& v) { if (this != &v) Copy(&v); return *this; }

    HRESULT Clear() noexcept { return VariantClear(this); }
    HRESULT Copy(const VARIANT* src) { return VariantCopy(this, src); }
    HRESULT ChangeType(VARTYPE type, const VARIANT* src = nullptr)
    {
        return VariantChangeType(this, src ? src : this, 0, type);
    }
    /// Moves the value into *dest (which is not cleared first) and leaves this VT_EMPTY.
    HRESULT Detach(VARIANT* dest) noexcept;
    /// Takes over the value of *src without copying and leaves src VT_EMPTY.
    HRESULT Attach(VARIANT* src) noexcept;
};
