#pragma once
/// Value and text utilities shared by every subsystem: VARIANT to plain values and to XML text,
/// text to booleans and reals whatever the user's locale, printf-style formatting into
/// buffers, and locked views of SAFEARRAYs.

#include <cstdarg>
#include <memory>
#include "com/bstr.h"
#include "com/safearray.h"
#include "com/variant.h"

struct LMObject;

/// "0" false and "1" true; otherwise, without regard to case, the words "true", "yes", "on"
/// and "false", "no", "off". E_FAIL for null or any other text (*value untouched).
HRESULT ParseBoolText(const OLECHAR* text, bool* value);
/// A real written with '.' as decimal point, whatever the locale. False for null, empty or
/// unreadable text, with *value a quiet NaN; true when exactly one value was read.
bool ParseDoubleText(const OLECHAR* text, double* value);
/// "%.16g" with '.' as decimal point into buffer (at most size - 1 units and a terminator).
void RealToText(OLECHAR* buffer, size_t size, double value);
/// printf-style into buffer, at most size - 1 units and a terminator; answers the units
/// written, or -1 when the text did not fit or the buffer is unusable.
int FormatWide(OLECHAR* buffer, size_t size, const OLECHAR* format, ...);
/// Formats (at most 1024 units) and replaces *text with a new heap copy of the result.
void FormatToBuffer(std::unique_ptr<OLECHAR[]>& text, const OLECHAR* format, ...);

namespace VariantUtil {
/// The class of a value: VT_NULL (empty, null), VT_I4 (every integer type), VT_R8 (VT_R4,
/// VT_R8), VT_DATE, VT_BSTR, VT_BOOL, VT_UNKNOWN (VT_DISPATCH, VT_UNKNOWN) or VT_ERROR for any
/// other. VT_BYREF is dropped and a VARIANT held by reference is followed.
VARTYPE CanonicalType(const VARIANT& value);
/// False for VT_EMPTY, VT_NULL, VT_ERROR and a null VT_DISPATCH or VT_UNKNOWN (by reference too).
bool HasValue(const VARIANT& value);
/// VT_BOOL directly; with coerce, text through ParseBoolText and other types through
/// VariantChangeType. DISP_E_TYPEMISMATCH otherwise; *out untouched on failure.
HRESULT GetBoolean(const VARIANT& value, bool* out, bool coerce);
/// The integer types always; other types only with coerce (VariantChangeType to VT_I4).
HRESULT GetInteger(const VARIANT& value, LONG* out, bool coerce);
/// VT_R4, VT_R8 and VT_DATE directly; with coerce, text through ParseDoubleText and other
/// types through VariantChangeType.
HRESULT GetReal(const VARIANT& value, double* out, bool coerce);
/// A new copy of a VT_BSTR value (by reference too); DISP_E_TYPEMISMATCH for other types.
HRESULT GetString(const VARIANT& value, BSTR* out);
/// The value as XML text: empty for null, decimal integers, reals "%.16g" with '.', the text,
/// "1"/"0" for booleans. Raises E_INVALIDARG for objects and types without an XML form.
/// *out receives a new BSTR (the slot should be empty).
void FormatForXML(BSTR* out, const VARIANT& value);
} // namespace VariantUtil

/// The object interface of a value: VT_DISPATCH and VT_UNKNOWN (by value or by reference) are
/// asked for LMObject; VT_EMPTY, VT_NULL, VT_ERROR and a null pointer give null with S_OK; any
/// other type DISP_E_TYPEMISMATCH. *object (which should be empty) is untouched on failure.
HRESULT VariantToObject(const VARIANT& value, LMObject** object);

/// The element type of an array: from its feature flags (BSTR, UNKNOWN, DISPATCH, VARIANT),
/// else its recorded type; VT_EMPTY for null.
VARTYPE SafeArrayElementVartype(SAFEARRAY* array);

/// A locked view of a one-dimensional SAFEARRAY; unlocks (and destroys, when owned) on release.
/// Which element types it accepts is the view's kind: SafeArray1D takes arrays of objects
/// (VT_DISPATCH, VT_UNKNOWN) or VARIANTs, SafeArrayVector arrays of any element type.
class SafeArrayView1D {
public:
    SafeArrayView1D(const SafeArrayView1D&) = delete;
    SafeArrayView1D& operator=(const SafeArrayView1D&) = delete;
    ~SafeArrayView1D() { Release(); }

    /// Releases the previous array and locks this one. E_POINTER for null, E_INVALIDARG for an
    /// array of another dimension or element type (which then stays the caller's).
    HRESULT Attach(SAFEARRAY* array, bool owned);
    /// Unlocks the array (destroying it when owned).
    void Release() noexcept;

    SAFEARRAY* Array() const noexcept { return array_; }
    ULONG Count() const noexcept { return count_; }
    LONG LowerBound() const noexcept { return lowerBound_; }
    VARTYPE ElementType() const noexcept { return vt_; }
    /// A copy of element index (0-based) as a VARIANT: objects as VT_DISPATCH or VT_UNKNOWN,
    /// BSTRs and scalars as their type, VARIANTs copied. DISP_E_BADINDEX outside the array,
    /// DISP_E_BADVARTYPE for elements no VARIANT member holds (decimals, untyped).
    HRESULT GetItem(ULONG index, VARIANT* out) const;

protected:
    explicit SafeArrayView1D(bool (*accepts)(VARTYPE)) noexcept : accepts_(accepts) {}
    /// Takes over an array already locked and checked (the previous one must be released).
    void Adopt(SAFEARRAY* array, bool owned, LONG lower, ULONG count, VARTYPE vt) noexcept;

private:
    bool (*accepts_)(VARTYPE);
    SAFEARRAY* array_ = nullptr;
    ULONG count_ = 0;
    LONG lowerBound_ = 0;
    VARTYPE vt_ = VT_EMPTY;
    bool owned_ = false;
};

/// A view of a one-dimensional array of VT_DISPATCH, VT_UNKNOWN or VT_VARIANT elements.
class SafeArray1D : public SafeArrayView1D {
public:
    SafeArray1D() noexcept;
};

/// A view of a one-dimensional array of any element type, for handlers that read lists the
/// host hands back (names, subclasses, units).
class SafeArrayVector : public SafeArrayView1D {
public:
    SafeArrayVector() noexcept;

    /// Releases the array held first (the view stays empty on failure), then locks this one.
    /// Never raises: a failure is answered with the thread's error object describing it -
    /// E_POINTER for null, the lock's failure, E_INVALIDARG "Safe array is not a 1-Dimensional
    /// vector" (the array is then left unlocked). The element type comes from the feature
    /// flags, else the recorded type, else VT_EMPTY. The array already held is kept as it is.
    HRESULT Attach(SAFEARRAY* array, bool owned);
};

/// A locked view of a two-dimensional SAFEARRAY with the bounds of both dimensions.
class SafeArray2D {
public:
    SafeArray2D() = default;
    SafeArray2D(const SafeArray2D&) = delete;
    SafeArray2D& operator=(const SafeArray2D&) = delete;
    ~SafeArray2D() { Release(); }

    /// Locks the array and reads its bounds. Raises E_POINTER for null and E_INVALIDARG with
    /// "Safe array is not a 2-Dimensional vector" for any other dimension count.
    void Attach(SAFEARRAY* array, bool owned = false);
    void Release() noexcept;

    SAFEARRAY* Array() const noexcept { return array_; }
    /// Bounds of dimension 1 or 2 (0 outside).
    LONG LowerBound(UINT dimension) const noexcept;
    LONG UpperBound(UINT dimension) const noexcept;
    /// A copy of the element at (i, j), given as indexes of dimensions 1 and 2 within their
    /// bounds, as a VARIANT. DISP_E_BADINDEX outside.
    HRESULT GetItem(LONG i, LONG j, VARIANT* out) const;

private:
    SAFEARRAY* array_ = nullptr;
    LONG lower_[2] = {0, 0};
    LONG upper_[2] = {-1, -1};
    bool owned_ = false;
};

/// Converts text from the thread's code page (UTF-8) and appends it to *text.
/// E_POINTER for a null slot, E_OUTOFMEMORY when the result cannot be allocated.
HRESULT AppendMultiByteToBSTR(BSTR* text, const char* multiByte);
