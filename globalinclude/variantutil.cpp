/*
 * Converts VARIANTs to plain values, objects and XML text, formats and scans numbers, and gives
 * locked, bounds-checked access to SAFEARRAY elements. The VARIANT getters first resolve
 * references through ByValue into a borrowed view, then read it directly or convert a copy of it.
 * FormatForXML picks its getter by CanonicalType. The array views check and lock an array in
 * Attach, copy elements out through GetElementAsVariant and unlock in Release, so items can be
 * read only between the two. FormatForXML and SafeArray2D::Attach raise on failure, while the
 * getters and the one-dimensional views answer an HRESULT.
 */
#include "variantutil.h"

#include <algorithm>
#include <charconv>

#include <cmath>
#include <limits>
#include <string>
#include "containers.h"
#include "lmcomexception.h"
#include "objectdb/lmobject.h"
#include "win/winformat.h"
#include "win/wintext.h"
#include "win/winutf.h"

// Reals are written and read with '.' whatever the user's locale. The platform's formatter and
// scanner always use '.', so the translation between the locale's separators and '.' that a
// locale-bound C runtime would need is the identity here: "1.5" reads as 1.5 and 1.5 writes as
// "1.5" in a comma locale too.

namespace {

constexpr double kQuietNaN = std::numeric_limits<double>::quiet_NaN();

/// The value with VT_BYREF dropped and a VARIANT held by reference followed. The view borrows
/// what it points at and must never be cleared. False for a null reference.
bool ByValue(const VARIANT& value, VARIANT& view)
{
    const VARIANT* v = &value;
    // The depth limit ends a chain that loops, such as a VARIANT whose pvarVal points at itself:
    // 17 references are followed and an 18th is refused.
    for (int depth = 0; v->vt == (VT_BYREF | VT_VARIANT); ++depth) {
        if (!v->pvarVal || depth > 16) return false;
        v = v->pvarVal;
    }
    // A plain struct copy takes no reference and duplicates no text. That is why callers hold the
    // view in a raw VARIANT and not in a CComVariant, whose destructor would free what the source
    // still owns.
    view = *v;
    if (!(v->vt & VT_BYREF)) return true;
    if (!v->byref) return false;
    VARTYPE type = static_cast<VARTYPE>(v->vt & ~VT_BYREF);
    view.vt = type;
    // An array by reference keeps its VT_ARRAY bit and element type in view.vt; only the extra
    // pointer level is removed.
    if (type & VT_ARRAY) {
        view.parray = *v->pparray;
        return true;
    }
    switch (type) {
    case VT_I1: view.cVal = *v->pcVal; break;
    case VT_UI1: view.bVal = *v->pbVal; break;
    case VT_I2: view.iVal = *v->piVal; break;
    case VT_UI2: view.uiVal = *v->puiVal; break;
    case VT_I4: view.lVal = *v->plVal; break;
    case VT_UI4: view.ulVal = *v->pulVal; break;
    case VT_INT: view.intVal = *v->pintVal; break;
    case VT_UINT: view.uintVal = *v->puintVal; break;
    case VT_I8: view.llVal = *v->pllVal; break;
    case VT_UI8: view.ullVal = *v->pullVal; break;
    case VT_R4: view.fltVal = *v->pfltVal; break;
    case VT_R8: view.dblVal = *v->pdblVal; break;
    case VT_DATE: view.date = *v->pdate; break;
    case VT_CY: view.cyVal = *v->pcyVal; break;
    case VT_BOOL: view.boolVal = *v->pboolVal; break;
    case VT_ERROR: view.scode = *v->pscode; break;
    case VT_BSTR: view.bstrVal = *v->pbstrVal; break;
    case VT_DISPATCH: view.pdispVal = *v->ppdispVal; break;
    case VT_UNKNOWN: view.punkVal = *v->ppunkVal; break;
    default: return false;
    }
    return true;
}

/// The interface pointer of a by-value VT_DISPATCH or VT_UNKNOWN view.
IUnknown* InterfaceOf(const VARIANT& view)
{
    return view.vt == VT_DISPATCH ? static_cast<IUnknown*>(view.pdispVal) : view.punkVal;
}

// Covers the integer types of up to 32 bits. VT_I8 and VT_UI8 are outside it, so CanonicalType
// classes them as VT_ERROR and GetInteger takes them only with coerce.
bool IsIntegerType(VARTYPE vt)
{
    switch (vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_UI1: case VT_UI2: case VT_UI4: case VT_INT: case VT_UINT:
        return true;
    default:
        return false;
    }
}

/// VariantChangeType of a borrowed view into a value of type vt.
HRESULT ChangeType(const VARIANT& view, VARTYPE vt, CComVariant& out)
{
    return VariantChangeType(&out, &view, 0, vt);
}

/// A failed conversion inside a raising function: raised with its own HRESULT and error object.
[[noreturn]] void RaiseFailure(LMComException& scope, HRESULT hr)
{
    scope.Assign(hr);
    scope.Throw(LM_LOCATION, nullptr);
}

} // namespace

HRESULT ParseBoolText(const OLECHAR* text, bool* value)
{
    if (!text || !value) return E_FAIL;
    // Only a single character can match here: "1" is true, while "01" goes on to the word list and
    // fails. Unlike the words of ParseSchemaBoolean, "t" and "f" are refused.
    if (text[0] != u'\0' && text[1] == u'\0') {
        if (text[0] == u'0' || text[0] == u'1') {
            *value = text[0] == u'1';
            return S_OK;
        }
    }
    static constexpr struct {
        const OLECHAR* word;
        bool value;
    } kWords[] = {{u"true", true}, {u"yes", true}, {u"on", true}, {u"false", false}, {u"no", false}, {u"off", false}};
    for (const auto& entry : kWords) {
        if (_wcsicmp(text, entry.word) == 0) {
            *value = entry.value;
            return S_OK;
        }
    }
    return E_FAIL;
}

bool ParseDoubleText(const OLECHAR* text, double* value)
{
    double scanned = kQuietNaN;
    // The scan stops where the number ends and the rest is not examined, so "2x" gives 2 and true.
    // Callers that need the whole text to be a number must use a stricter reader.
    bool ok = text && text[0] != u'\0' && swscanf(text, u"%lf", &scanned) == 1;
    if (value) *value = ok ? scanned : kQuietNaN;
    return ok;
}

void RealToText(OLECHAR* buffer, size_t size, double value)
{
    // "%.16g" without printf: std::to_chars in general form with a precision is defined as
    // printf's %g, is locale-free, and costs a fraction of a wide-format call.
    if (!buffer || size == 0) return;
    char text[64];
    // The longest result, such as "-1.234567890123456e-308", has 23 characters, so 64 are enough
    // and the error code of to_chars needs no check. Sixteen digits hide the last bits of some
    // doubles: 0.1 + 0.2 is written as "0.3".
    const size_t length = static_cast<size_t>(
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 16).ptr - text);
    // A short buffer cuts the text without notice: 1.2345 into 4 units leaves "1.2".
    const size_t n = std::min(length, size - 1);
    for (size_t i = 0; i < n; ++i)
        buffer[i] = static_cast<OLECHAR>(text[i]);
    buffer[n] = u'\0';
}

int FormatWide(OLECHAR* buffer, size_t size, const OLECHAR* format, ...)
{
    if (!buffer || size == 0) return -1;
    // Emptied before the format is checked, so a null format answers -1 and still leaves readable,
    // empty text.
    buffer[0] = u'\0';
    if (!format) return -1;
    va_list args;
    va_start(args, format);
    int written = _vsnwprintf(buffer, size - 1, format, args);
    va_end(args);
    // _vsnwprintf writes no terminator when the text fills or exceeds its limit, so one is always
    // set here. With size 4, "abc" answers 3 and ends at index 3; "abcd" answers -1 and leaves
    // "abc".
    buffer[written >= 0 ? static_cast<size_t>(written) : size - 1] = u'\0';
    return written;
}

void FormatToBuffer(std::unique_ptr<OLECHAR[]>& text, const OLECHAR* format, ...)
{
    // The size matches the 1024-unit limit that wvsprintfW itself keeps. Zero filling makes a null
    // format produce empty text.
    OLECHAR local[1024] = {};
    if (format) {
        va_list args;
        va_start(args, format);
        wvsprintfW(local, format, args);
        va_end(args);
    }
    text = DuplicateWideString(local);
}

namespace VariantUtil {

// Looks at the type alone and, unlike ByValue, never reads the value behind a scalar reference. A
// null VT_BYREF | VT_I4 is therefore still VT_I4 here, and the failure shows only when a getter
// reads it.
VARTYPE CanonicalType(const VARIANT& value)
{
    const VARIANT* v = &value;
    for (int depth = 0; v->vt == (VT_BYREF | VT_VARIANT); ++depth) {
        if (!v->pvarVal || depth > 16) return VT_ERROR;
        v = v->pvarVal;
    }
    VARTYPE type = static_cast<VARTYPE>(v->vt & ~VT_BYREF);
    if (IsIntegerType(type)) return VT_I4;
    switch (type) {
    case VT_EMPTY: case VT_NULL: return VT_NULL;
    case VT_R4: case VT_R8: return VT_R8;
    case VT_DATE: return VT_DATE;
    case VT_BSTR: return VT_BSTR;
    case VT_BOOL: return VT_BOOL;
    case VT_DISPATCH: case VT_UNKNOWN: return VT_UNKNOWN;
    // Arrays end here as well, because their VT_ARRAY bit keeps them from matching a scalar case.
    default: return VT_ERROR;
    }
}

bool HasValue(const VARIANT& value)
{
    VARIANT view;
    if (!ByValue(value, view)) return false;
    switch (view.vt) {
    case VT_EMPTY: case VT_NULL: case VT_ERROR: return false;
    case VT_DISPATCH: case VT_UNKNOWN: return InterfaceOf(view) != nullptr;
    // Zero, false and even a null BSTR count as values; only the type decides here.
    default: return true;
    }
}

HRESULT GetBoolean(const VARIANT& value, bool* out, bool coerce)
{
    VARIANT view;
    if (!out) return E_POINTER;
    if (!ByValue(value, view)) return DISP_E_TYPEMISMATCH;
    if (view.vt == VT_BOOL) {
        *out = view.boolVal != VARIANT_FALSE;
        return S_OK;
    }
    if (!coerce) return DISP_E_TYPEMISMATCH;
    // Text goes through ParseBoolText and not VariantChangeType, so "yes" and "off" are understood
    // whatever the locale. Its E_FAIL is turned into the type mismatch that the other refusals
    // give.
    if (view.vt == VT_BSTR) return SUCCEEDED(ParseBoolText(view.bstrVal, out)) ? S_OK : DISP_E_TYPEMISMATCH;
    CComVariant converted;
    HRESULT hr = ChangeType(view, VT_BOOL, converted);
    if (SUCCEEDED(hr)) *out = converted.boolVal != VARIANT_FALSE;
    return hr;
}

HRESULT GetInteger(const VARIANT& value, LONG* out, bool coerce)
{
    VARIANT view;
    if (!out) return E_POINTER;
    if (!ByValue(value, view)) return DISP_E_TYPEMISMATCH;
    // Integer types pass without coerce but are still converted below, which checks the range: a
    // VT_UI4 of 4000000000 does not fit a LONG and fails, leaving *out as it was.
    if (!IsIntegerType(view.vt) && !coerce) return DISP_E_TYPEMISMATCH;
    CComVariant converted;
    HRESULT hr = ChangeType(view, VT_I4, converted);
    if (SUCCEEDED(hr)) *out = converted.lVal;
    return hr;
}

HRESULT GetReal(const VARIANT& value, double* out, bool coerce)
{
    VARIANT view;
    if (!out) return E_POINTER;
    if (!ByValue(value, view)) return DISP_E_TYPEMISMATCH;
    switch (view.vt) {
    case VT_R4: *out = view.fltVal; return S_OK;
    case VT_R8: *out = view.dblVal; return S_OK;
    // A VT_DATE is already a double counting days, with the time of day as the fraction, so 2.25
    // is 6:00 on day 2.
    case VT_DATE: *out = view.date; return S_OK;
    default: break;
    }
    // Integers count as other types here: a VT_I4 of 5 is refused without coerce and becomes 5.0
    // with it.
    if (!coerce) return DISP_E_TYPEMISMATCH;
    if (view.vt == VT_BSTR) {
        // ParseDoubleText stores NaN when it fails, so it gets a local and *out stays untouched.
        double parsed;
        if (!ParseDoubleText(view.bstrVal, &parsed)) return DISP_E_TYPEMISMATCH;
        *out = parsed;
        return S_OK;
    }
    CComVariant converted;
    HRESULT hr = ChangeType(view, VT_R8, converted);
    if (SUCCEEDED(hr)) *out = converted.dblVal;
    return hr;
}

HRESULT GetString(const VARIANT& value, BSTR* out)
{
    VARIANT view;
    if (!out) return E_POINTER;
    if (!ByValue(value, view) || view.vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
    // A null BSTR is a valid empty string in COM, so it is passed on as null with S_OK and is not
    // taken for a failed allocation.
    if (!view.bstrVal) {
        *out = nullptr;
        return S_OK;
    }
    // Copying by length and not up to the first terminator keeps any null characters inside the
    // text. The caller owns the copy; whatever *out held before is not freed.
    BSTR copy = SysAllocStringLen(view.bstrVal, SysStringLen(view.bstrVal));
    if (!copy) return E_OUTOFMEMORY;
    *out = copy;
    return S_OK;
}

void FormatForXML(BSTR* out, const VARIANT& value)
{
    LMTraceScope scope(u"VariantUtil::FormatForXML", 0);
    CheckPointerArgument(out, u"VariantUtil::FormatForXML", LM_LOCATION);
    HRESULT hr = S_OK;
    // The result is built here and detached into *out as the last step, so a raise on the way
    // leaves *out unchanged and frees the partial text.
    CComBSTR text;
    switch (CanonicalType(value)) {
    case VT_NULL:
        text = u"";
        break;
    case VT_I4: {
        LONG integer = 0;
        if (FAILED(hr = GetInteger(value, &integer, true))) RaiseFailure(scope, hr);
        text = Format(u"%ld", integer).c_str();
        break;
    }
    case VT_R8:
    // Dates are written as their day number, not as a calendar date: 2.25 gives "2.25".
    case VT_DATE: {
        double real = 0;
        if (FAILED(hr = GetReal(value, &real, true))) RaiseFailure(scope, hr);
        OLECHAR buffer[64];
        RealToText(buffer, 64, real);
        text = buffer;
        break;
    }
    case VT_BSTR:
        if (FAILED(hr = GetString(value, &text))) RaiseFailure(scope, hr);
        // GetString may succeed with null, which is written like an empty string.
        if (text.IsNull()) text = u"";
        break;
    case VT_BOOL: {
        bool flag = false;
        if (FAILED(hr = GetBoolean(value, &flag, true))) RaiseFailure(scope, hr);
        text = flag ? u"1" : u"0";
        break;
    }
    // A null object pointer raises too, since CanonicalType does not look at the pointer.
    case VT_UNKNOWN:
        scope.Throw(LM_LOCATION, E_INVALIDARG, u"Cannot convert a object into an XML string");
    default:
        scope.Throw(LM_LOCATION, E_INVALIDARG, u"No defined XML format for variant type");
    }
    *out = text.Detach();
}

} // namespace VariantUtil

HRESULT VariantToObject(const VARIANT& value, LMObject** object)
{
    VARIANT view;
    if (!object) return E_POINTER;
    if (!ByValue(value, view)) return DISP_E_TYPEMISMATCH;
    switch (view.vt) {
    // COM passes an omitted optional argument as VT_ERROR, so it reads as no object and not as a
    // mismatch.
    case VT_EMPTY: case VT_NULL: case VT_ERROR:
        *object = nullptr;
        return S_OK;
    case VT_DISPATCH: case VT_UNKNOWN: {
        // The query fills a local so that a failure leaves *object alone. On success the reference
        // QueryInterface took passes to the caller, who must release it.
        LMObject* found = nullptr;
        if (IUnknown* unknown = InterfaceOf(view)) {
            HRESULT hr = unknown->QueryInterface(&found);
            if (FAILED(hr)) return hr;
        }
        *object = found;
        return S_OK;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

VARTYPE SafeArrayElementVartype(SAFEARRAY* array)
{
    if (!array) return VT_EMPTY;
    if (array->fFeatures & FADF_BSTR) return VT_BSTR;
    if (array->fFeatures & FADF_UNKNOWN) return VT_UNKNOWN;
    if (array->fFeatures & FADF_DISPATCH) return VT_DISPATCH;
    if (array->fFeatures & FADF_VARIANT) return VT_VARIANT;
    VARTYPE vt = VT_EMPTY;
    // An array whose type cannot be told gives VT_EMPTY. SafeArray1D refuses such an array, while
    // SafeArrayVector attaches it and then fails each GetItem with DISP_E_BADVARTYPE.
    return SUCCEEDED(SafeArrayGetVartype(array, &vt)) ? vt : static_cast<VARTYPE>(VT_EMPTY);
}

namespace {

/// Copies the element at indices into out as a VARIANT of the array's element type.
HRESULT GetElementAsVariant(SAFEARRAY* array, VARTYPE vt, const LONG* indices, VARIANT* out)
{
    if (!out) return E_POINTER;
    // Initialises without clearing, so a value already in *out would leak; pass an empty VARIANT.
    // The caller must clear the result, which owns its own text copy or interface reference.
    VariantInit(out);
    if (vt == VT_VARIANT) return SafeArrayGetElement(array, indices, out);
    // An element that no VARIANT member holds (decimals, untyped data) has no item form.
    if (vt == VT_EMPTY || array->cbElements > sizeof(out->llVal))
        return DISP_E_BADVARTYPE;
    // Every scalar, text and interface member of the VARIANT starts at the same address.
    HRESULT hr = SafeArrayGetElement(array, indices, &out->llVal);
    // The type is set only once the copy has succeeded; after a failure *out stays VT_EMPTY and
    // can be cleared harmlessly.
    if (SUCCEEDED(hr)) out->vt = vt;
    return hr;
}

bool AcceptsObjects(VARTYPE vt)
{
    return vt == VT_DISPATCH || vt == VT_VARIANT || vt == VT_UNKNOWN;
}

// SafeArrayVector::Attach hides the base Attach and does not consult this test, so it matters only
// for a call made through SafeArrayView1D.
bool AcceptsAny(VARTYPE)
{
    return true;
}

} // namespace

HRESULT SafeArrayView1D::Attach(SAFEARRAY* array, bool owned)
{
    if (!array) return E_POINTER;
    // Attaching the held array again changes only its ownership. Locking it a second time would
    // leave one lock too many, as Release unlocks once.
    if (array == array_) {
        owned_ = owned;
        return S_OK;
    }
    VARTYPE vt = SafeArrayElementVartype(array);
    LONG lower = 0, upper = -1;
    if (SafeArrayGetDim(array) != 1 || !accepts_(vt) || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper)))
        return E_INVALIDARG;
    // The new array is checked and locked before the old one is released, so any failure leaves
    // the view on its previous array.
    HRESULT hr = SafeArrayLock(array);
    if (FAILED(hr)) return hr;
    Release();
    // Bounds 5 to 9 give 5 elements; an empty array has its upper bound below its lower and gives
    // 0. The 64-bit subtraction keeps bounds such as -2000000000 and 2000000000 from overflowing a
    // LONG.
    Adopt(array, owned, lower, upper >= lower ? static_cast<ULONG>(static_cast<LONGLONG>(upper) - lower + 1) : 0, vt);
    return S_OK;
}

void SafeArrayView1D::Adopt(SAFEARRAY* array, bool owned, LONG lower, ULONG count, VARTYPE vt) noexcept
{
    array_ = array;
    count_ = count;
    lowerBound_ = lower;
    vt_ = vt;
    owned_ = owned;
}

void SafeArrayView1D::Release() noexcept
{
    if (!array_) return;
    // The unlock must come first, because SafeArrayDestroy refuses a locked array. Clearing the
    // fields afterwards makes a second Release, or the destructor, do nothing.
    SafeArrayUnlock(array_);
    if (owned_) SafeArrayDestroy(array_);
    array_ = nullptr;
    count_ = 0;
    lowerBound_ = 0;
    vt_ = VT_EMPTY;
    owned_ = false;
}

HRESULT SafeArrayView1D::GetItem(ULONG index, VARIANT* out) const
{
    if (!out) return E_POINTER;
    if (!array_ || index >= count_) return DISP_E_BADINDEX;
    // Turns the 0-based index into the array's own: with lower bound -1, index 2 reads element 1.
    // The sum is made in 64 bits so that a negative bound is not converted to unsigned.
    LONG at = static_cast<LONG>(static_cast<LONGLONG>(lowerBound_) + index);
    return GetElementAsVariant(array_, vt_, &at, out);
}

SafeArray1D::SafeArray1D() noexcept : SafeArrayView1D(AcceptsObjects) {}

SafeArrayVector::SafeArrayVector() noexcept : SafeArrayView1D(AcceptsAny) {}

namespace {

/// Describes a failure of SafeArrayVector::Attach as the thread's error object and answers hr;
/// never raises (out of memory for the description leaves hr alone).
HRESULT VectorAttachFailure(const ErrorLocation& location, HRESULT hr, const OLECHAR* format, const OLECHAR* argument = nullptr)
{
    SetErrorInfo(0, nullptr); // a new failure: no stale description beneath it
    try {
        LMComException(u"SafeArrayVector::Attach").Record(location, hr, format, argument);
    } catch (const LMComException&) {
    }
    return hr;
}

} // namespace

HRESULT SafeArrayVector::Attach(SAFEARRAY* array, bool owned)
{
    if (array && array == Array()) {
        // Releasing first would unlock, and perhaps destroy, the very array being attached.
        Adopt(array, owned, LowerBound(), Count(), ElementType());
        return S_OK;
    }
    // Comes before every check, so unlike the base Attach a failure here leaves the view empty and
    // not on its old array.
    Release();
    if (!array)
        return VectorAttachFailure(LM_LOCATION, E_POINTER, u"Invalid pointer passed to method %ls", u"SafeArrayVector::Attach");
    HRESULT hr = SafeArrayLock(array);
    if (FAILED(hr)) return VectorAttachFailure(LM_LOCATION, hr, nullptr);
    LONG lower = 0, upper = -1;
    if (SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper))) {
        // The lock was taken before the dimension check, so it is given back here; the array
        // remains the caller's even when owned was passed as true.
        SafeArrayUnlock(array);
        return VectorAttachFailure(LM_LOCATION, E_INVALIDARG, u"Safe array is not a 1-Dimensional vector");
    }
    Adopt(array, owned, lower, upper >= lower ? static_cast<ULONG>(static_cast<LONGLONG>(upper) - lower + 1) : 0,
          SafeArrayElementVartype(array));
    return S_OK;
}

void SafeArray2D::Attach(SAFEARRAY* array, bool owned)
{
    CheckPointerArgument(array, u"SafeArray2D::Attach", LM_LOCATION);
    if (array == array_) {
        owned_ = owned;
        return;
    }
    LONG lower[2], upper[2];
    bool bounded = SafeArrayGetDim(array) == 2;
    // SafeArray dimensions count from 1 and the local arrays from 0. The loop stops at the first
    // failure, and the bounds are used only when all four were read.
    for (UINT d = 0; bounded && d < 2; ++d)
        bounded = SUCCEEDED(SafeArrayGetLBound(array, d + 1, &lower[d])) &&
                  SUCCEEDED(SafeArrayGetUBound(array, d + 1, &upper[d]));
    if (!bounded) LMComException().Throw(LM_LOCATION, E_INVALIDARG, u"Safe array is not a 2-Dimensional vector");
    HRESULT hr = SafeArrayLock(array);
    if (FAILED(hr)) LMComException().Throw(LM_LOCATION, hr, u"Safe array is not a 2-Dimensional vector");
    // Everything that can raise is done by now, so a refused array leaves the previous one
    // attached and locked.
    Release();
    array_ = array;
    owned_ = owned;
    for (int d = 0; d < 2; ++d) {
        lower_[d] = lower[d];
        upper_[d] = upper[d];
    }
}

void SafeArray2D::Release() noexcept
{
    if (!array_) return;
    SafeArrayUnlock(array_);
    if (owned_) SafeArrayDestroy(array_);
    array_ = nullptr;
    owned_ = false;
    lower_[0] = lower_[1] = 0;
    // An upper bound below the lower marks both dimensions as empty, so a loop from LowerBound to
    // UpperBound runs zero times.
    upper_[0] = upper_[1] = -1;
}

LONG SafeArray2D::LowerBound(UINT dimension) const noexcept
{
    return dimension == 1 || dimension == 2 ? lower_[dimension - 1] : 0;
}

LONG SafeArray2D::UpperBound(UINT dimension) const noexcept
{
    return dimension == 1 || dimension == 2 ? upper_[dimension - 1] : 0;
}

HRESULT SafeArray2D::GetItem(LONG i, LONG j, VARIANT* out) const
{
    if (!out) return E_POINTER;
    // The indexes are the array's own and not 0-based as in SafeArrayView1D::GetItem: with bounds
    // 1 to 3, index 0 is refused and 3 is the last.
    if (!array_ || i < lower_[0] || i > upper_[0] || j < lower_[1] || j > upper_[1]) return DISP_E_BADINDEX;
    LONG indices[2] = {i, j};
    return GetElementAsVariant(array_, SafeArrayElementVartype(array_), indices, out);
}

HRESULT AppendMultiByteToBSTR(BSTR* text, const char* multiByte)
{
    if (!text) return E_POINTER;
    if (!multiByte || !*multiByte) return S_OK;
    // The length -1 makes the count include the terminator: "abc" needs 4 units. Appended to "xy",
    // the text grows to 6 units and is then trimmed to 5.
    int units = MultiByteToWideChar(CP_ACP, 0, multiByte, -1, nullptr, 0);
    if (units <= 0) return E_FAIL;
    // Taking the length from SysStringLen keeps null characters inside the existing text and gives
    // 0 for a null BSTR.
    std::u16string joined(*text ? *text : u"", SysStringLen(*text));
    size_t start = joined.size();
    joined.resize(start + static_cast<size_t>(units));
    if (MultiByteToWideChar(CP_ACP, 0, multiByte, -1, joined.data() + start, units) <= 0) return E_FAIL;
    joined.resize(joined.size() - 1); // the terminator counted by the conversion
    BSTR result = SysAllocStringLen(joined.data(), static_cast<UINT>(joined.size()));
    if (!result) return E_OUTOFMEMORY;
    // The old text is freed only once the new one exists, so the error returns above leave *text
    // valid and unchanged.
    SysFreeString(*text);
    *text = result;
    return S_OK;
}
