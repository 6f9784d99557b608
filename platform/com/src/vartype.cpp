#include "com/variant.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <new>
#include <string>
#include <string_view>
#include "com/dispatch.h"

// VariantChangeType and the Var* conversions, for the types the service uses.
//
// Text is read and written the same way whatever the locale or LCID: '.' is the decimal point
// and ',' groups thousands, so a value written as text reads back unchanged. Every conversion
// builds its result in a fresh VARIANT first, so a failure leaves the destination untouched.

namespace {

// ---- reading text ----

bool IsBlank(OLECHAR c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool IsDigit(OLECHAR c)
{
    return c >= u'0' && c <= u'9';
}

std::u16string_view Trim(std::u16string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::u16string_view ViewOf(BSTR b)
{
    return {b ? b : u"", SysStringLen(b)};
}

/// Scans [sign] digits [',' digits]... ['.' digits] [e [sign] digits] between blanks into ASCII
/// for from_chars. magnitude is the decimal exponent of the leading digit, so a value out of
/// range can be told as too large or too small. False when the text is not such a number.
bool ScanNumber(std::u16string_view text, std::string& ascii, int64_t& magnitude)
{
    text = Trim(text);
    size_t i = 0;
    auto more = [&] { return i < text.size(); };
    if (more() && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            ascii += '-';
        ++i;
    }
    int64_t intDigits = 0;    // significant digits before the point
    int64_t leadingZeros = 0; // zeros after the point before the first non-zero digit
    bool anyDigit = false;
    bool nonZero = false;
    while (more()) {
        if (IsDigit(text[i])) {
            anyDigit = true;
            nonZero = nonZero || text[i] != u'0';
            if (nonZero)
                ++intDigits;
            ascii += static_cast<char>(text[i++]);
        } else if (text[i] == u',' && anyDigit && i + 1 < text.size() && IsDigit(text[i + 1])) {
            ++i; // a thousands separator, between digits only
        } else {
            break;
        }
    }
    if (more() && text[i] == u'.') {
        ascii += '.';
        ++i;
        while (more() && IsDigit(text[i])) {
            anyDigit = true;
            if (!nonZero && text[i] == u'0')
                ++leadingZeros;
            nonZero = nonZero || text[i] != u'0';
            ascii += static_cast<char>(text[i++]);
        }
    }
    if (!anyDigit)
        return false;
    int64_t exponent = 0;
    if (more() && (text[i] == u'e' || text[i] == u'E')) {
        ascii += 'e';
        ++i;
        bool negative = false;
        if (more() && (text[i] == u'+' || text[i] == u'-')) {
            negative = text[i] == u'-';
            ascii += static_cast<char>(text[i++]);
        }
        if (!more() || !IsDigit(text[i]))
            return false;
        while (more() && IsDigit(text[i])) {
            exponent = std::min<int64_t>(exponent * 10 + (text[i] - u'0'), 1'000'000);
            ascii += static_cast<char>(text[i++]);
        }
        if (negative)
            exponent = -exponent;
    }
    if (more())
        return false;
    magnitude = (intDigits ? intDigits : -leadingZeros) + exponent;
    return true;
}

/// A number from text: DISP_E_TYPEMISMATCH when it is none, DISP_E_OVERFLOW when too large
/// for T (too small gives zero).
template <class T>
HRESULT ParseNumber(std::u16string_view text, T* out)
{
    std::string ascii;
    int64_t magnitude = 0;
    try {
        if (!ScanNumber(text, ascii, magnitude))
            return DISP_E_TYPEMISMATCH;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    T value{};
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (ec == std::errc::result_out_of_range) {
        if (magnitude > 0)
            return DISP_E_OVERFLOW;
        value = ascii[0] == '-' ? -T{0} : T{0};
    } else if (ec != std::errc() || end != ascii.data() + ascii.size()) {
        return DISP_E_TYPEMISMATCH;
    }
    *out = value;
    return S_OK;
}

// OLE dates count days from 1899-12-30; their range is the years 100 to 9999.
constexpr double kMinDate = -657434.0;
constexpr double kMaxDate = 2958466.0;

/// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

/// Reads exactly n digits at text[i].
bool ReadDigits(std::u16string_view text, size_t& i, int n, int& value)
{
    value = 0;
    for (int k = 0; k < n; ++k, ++i) {
        if (i >= text.size() || !IsDigit(text[i]))
            return false;
        value = value * 10 + (text[i] - u'0');
    }
    return true;
}

/// ISO form "yyyy-mm-dd", optionally followed by 'T' or ' ' and "hh:mm" or "hh:mm:ss".
bool ParseIsoDate(std::u16string_view text, double* out)
{
    text = Trim(text);
    size_t i = 0;
    int y, mo, d, h = 0, mi = 0, s = 0;
    auto sep = [&](OLECHAR c) { return i < text.size() && text[i] == c && (++i, true); };
    if (!ReadDigits(text, i, 4, y) || !sep(u'-') || !ReadDigits(text, i, 2, mo) || !sep(u'-') ||
        !ReadDigits(text, i, 2, d))
        return false;
    if (i < text.size()) {
        if (!sep(u'T') && !sep(u' '))
            return false;
        if (!ReadDigits(text, i, 2, h) || !sep(u':') || !ReadDigits(text, i, 2, mi))
            return false;
        if (i < text.size() && (!sep(u':') || !ReadDigits(text, i, 2, s)))
            return false;
    }
    static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (i != text.size() || y < 100 || mo < 1 || mo > 12 || d < 1 || d > kMonthDays[mo - 1] ||
        (mo == 2 && d == 29 && !leap) || h > 23 || mi > 59 || s > 59)
        return false;
    const double days = static_cast<double>(DaysFromCivil(y, mo, d) - DaysFromCivil(1899, 12, 30));
    const double time = (h * 3600 + mi * 60 + s) / 86400.0;
    // Before the epoch the day counts down but the time of day still counts up.
    *out = days >= 0 ? days + time : days - time;
    return true;
}

/// "True"/"False" in any case, or a number (non-zero is true).
HRESULT ParseBool(std::u16string_view text, VARIANT_BOOL* out)
{
    auto is = [](std::u16string_view t, std::u16string_view word) {
        if (t.size() != word.size())
            return false;
        for (size_t k = 0; k < t.size(); ++k) {
            const OLECHAR c = (t[k] >= u'A' && t[k] <= u'Z') ? static_cast<OLECHAR>(t[k] + 32) : t[k];
            if (c != word[k])
                return false;
        }
        return true;
    };
    const std::u16string_view t = Trim(text);
    if (is(t, u"true") || is(t, u"false")) {
        *out = is(t, u"true") ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    double value = 0;
    const HRESULT hr = ParseNumber(text, &value);
    if (FAILED(hr))
        return hr;
    *out = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// ---- writing text ----

/// A BSTR of ASCII text; null when memory runs out.
BSTR BstrFromAscii(std::string_view ascii)
{
    BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(ascii.size()));
    if (b)
        for (size_t k = 0; k < ascii.size(); ++k)
            b[k] = static_cast<OLECHAR>(ascii[k]);
    return b;
}

/// Short ASCII text formatted in place (no allocation until it becomes a BSTR).
struct Ascii {
    char buf[48];
    size_t len = 0;
    operator std::string_view() const { return {buf, len}; }
};

/// "%.<digits>G": shortest of fixed and exponent form, trailing zeros dropped, '.' always.
Ascii FormatReal(double value, int digits)
{
    Ascii a;
    if (value == 0)
        value = 0; // never "-0"
    const auto res = std::to_chars(a.buf, a.buf + sizeof a.buf, value, std::chars_format::general, digits);
    a.len = static_cast<size_t>(res.ptr - a.buf);
    for (size_t k = 0; k < a.len; ++k)
        if (a.buf[k] >= 'a' && a.buf[k] <= 'z')
            a.buf[k] = static_cast<char>(a.buf[k] - 32);
    return a;
}

template <class I>
Ascii FormatInteger(I value)
{
    Ascii a;
    a.len = static_cast<size_t>(std::to_chars(a.buf, a.buf + sizeof a.buf, value).ptr - a.buf);
    return a;
}

HRESULT SetText(VARIANT* out, std::string_view ascii)
{
    BSTR b = BstrFromAscii(ascii);
    if (!b)
        return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    out->bstrVal = b;
    return S_OK;
}

// ---- the source, by kind ----

enum class Kind { Empty, Null, Signed, Unsigned, Real, Bool, Text, Error, Interface, Other };

struct Source {
    Kind kind = Kind::Other;
    VARTYPE vt = VT_EMPTY;
    int64_t i = 0;
    uint64_t u = 0;
    double r = 0;
    bool b = false;
    BSTR text = nullptr;
    IUnknown* p = nullptr;
};

Source Classify(const VARIANT& v)
{
    Source s;
    s.vt = v.vt;
    switch (v.vt) {
    case VT_EMPTY: s.kind = Kind::Empty; break;
    case VT_NULL: s.kind = Kind::Null; break;
    case VT_I1: s.kind = Kind::Signed; s.i = static_cast<signed char>(v.cVal); break;
    case VT_I2: s.kind = Kind::Signed; s.i = v.iVal; break;
    case VT_I4: s.kind = Kind::Signed; s.i = v.lVal; break;
    case VT_INT: s.kind = Kind::Signed; s.i = v.intVal; break;
    case VT_I8: s.kind = Kind::Signed; s.i = v.llVal; break;
    case VT_UI1: s.kind = Kind::Unsigned; s.u = v.bVal; break;
    case VT_UI2: s.kind = Kind::Unsigned; s.u = v.uiVal; break;
    case VT_UI4: s.kind = Kind::Unsigned; s.u = v.ulVal; break;
    case VT_UINT: s.kind = Kind::Unsigned; s.u = v.uintVal; break;
    case VT_UI8: s.kind = Kind::Unsigned; s.u = v.ullVal; break;
    case VT_R4: s.kind = Kind::Real; s.r = v.fltVal; break;
    case VT_R8: s.kind = Kind::Real; s.r = v.dblVal; break;
    case VT_DATE: s.kind = Kind::Real; s.r = v.date; break;
    case VT_BOOL: s.kind = Kind::Bool; s.b = v.boolVal != VARIANT_FALSE; break;
    case VT_BSTR: s.kind = Kind::Text; s.text = v.bstrVal; break;
    case VT_ERROR: s.kind = Kind::Error; break;
    case VT_DISPATCH:
    case VT_UNKNOWN: s.kind = Kind::Interface; s.p = v.punkVal; break;
    default: break; // VT_CY, VT_DECIMAL, arrays: only copied, never converted
    }
    return s;
}

// ---- integers ----

struct IntRange {
    VARTYPE vt;
    long double min;
    long double max;
};

constexpr IntRange kIntRanges[] = {
    {VT_I1, -128.0L, 127.0L},
    {VT_I2, -32768.0L, 32767.0L},
    {VT_I4, -2147483648.0L, 2147483647.0L},
    {VT_INT, -2147483648.0L, 2147483647.0L},
    {VT_I8, -9223372036854775808.0L, 9223372036854775807.0L},
    {VT_UI1, 0.0L, 255.0L},
    {VT_UI2, 0.0L, 65535.0L},
    {VT_UI4, 0.0L, 4294967295.0L},
    {VT_UINT, 0.0L, 4294967295.0L},
    {VT_UI8, 0.0L, 18446744073709551615.0L},
};

const IntRange* RangeOf(VARTYPE vt)
{
    for (const IntRange& r : kIntRanges)
        if (r.vt == vt)
            return &r;
    return nullptr;
}

/// Rounds half to even whatever the process's rounding mode: 2.5 -> 2, 3.5 -> 4, -2.5 -> -2.
long double RoundHalfEven(long double x)
{
    long double f = std::floor(x);
    const long double diff = x - f;
    if (diff > 0.5L || (diff == 0.5L && std::fmod(f, 2.0L) != 0))
        f += 1;
    return f;
}

/// Stores an integral value as type vt; DISP_E_OVERFLOW outside its range.
HRESULT FitInteger(long double v, VARTYPE vt, VARIANT* out)
{
    const IntRange* range = RangeOf(vt);
    if (!(v >= range->min && v <= range->max))
        return DISP_E_OVERFLOW;
    out->vt = vt;
    if (range->min < 0) {
        const auto s = static_cast<int64_t>(v);
        switch (vt) {
        case VT_I1: out->cVal = static_cast<CHAR>(s); break;
        case VT_I2: out->iVal = static_cast<SHORT>(s); break;
        case VT_I8: out->llVal = s; break;
        default: out->lVal = static_cast<LONG>(s); break; // VT_I4, VT_INT
        }
    } else {
        const auto u = static_cast<uint64_t>(v);
        switch (vt) {
        case VT_UI1: out->bVal = static_cast<BYTE>(u); break;
        case VT_UI2: out->uiVal = static_cast<USHORT>(u); break;
        case VT_UI8: out->ullVal = u; break;
        default: out->ulVal = static_cast<ULONG>(u); break; // VT_UI4, VT_UINT
        }
    }
    return S_OK;
}

HRESULT ToInteger(const Source& s, VARTYPE vt, VARIANT* out)
{
    long double v = 0;
    switch (s.kind) {
    case Kind::Empty: break;
    case Kind::Signed: v = static_cast<long double>(s.i); break;
    case Kind::Unsigned: v = static_cast<long double>(s.u); break;
    case Kind::Real:
        if (!std::isfinite(s.r))
            return DISP_E_OVERFLOW;
        v = RoundHalfEven(s.r);
        break;
    case Kind::Bool:
        // True is -1, which an unsigned type holds as its largest value.
        if (s.b)
            v = RangeOf(vt)->min < 0 ? -1.0L : RangeOf(vt)->max;
        break;
    case Kind::Text: {
        const HRESULT hr = ParseNumber(ViewOf(s.text), &v);
        if (FAILED(hr))
            return hr;
        v = RoundHalfEven(v);
        break;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
    return FitInteger(v, vt, out);
}

// ---- reals and dates ----

HRESULT ToReal(const Source& s, VARTYPE vt, VARIANT* out)
{
    double d = 0;
    switch (s.kind) {
    case Kind::Empty: break;
    case Kind::Signed: d = static_cast<double>(s.i); break;
    case Kind::Unsigned: d = static_cast<double>(s.u); break;
    case Kind::Real: d = s.r; break;
    case Kind::Bool: d = s.b ? -1.0 : 0.0; break;
    case Kind::Text: {
        const HRESULT hr = ParseNumber(ViewOf(s.text), &d);
        if (hr == DISP_E_TYPEMISMATCH && vt == VT_DATE && ParseIsoDate(ViewOf(s.text), &d))
            break;
        if (FAILED(hr))
            return hr;
        break;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
    out->vt = vt;
    if (vt == VT_R4) {
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX)
            return DISP_E_OVERFLOW;
        out->fltVal = static_cast<float>(d);
    } else if (vt == VT_DATE) {
        if (!(d >= kMinDate && d < kMaxDate))
            return DISP_E_OVERFLOW;
        out->date = d;
    } else {
        out->dblVal = d;
    }
    return S_OK;
}

// ---- text, booleans, interfaces ----

HRESULT ToText(const Source& s, USHORT flags, VARIANT* out)
{
    switch (s.kind) {
    case Kind::Empty: return SetText(out, "");
    case Kind::Signed: return SetText(out, FormatInteger(s.i));
    case Kind::Unsigned: return SetText(out, FormatInteger(s.u));
    // A date is written as its day number: the form every reader here can take back.
    case Kind::Real: return SetText(out, FormatReal(s.r, s.vt == VT_R4 ? 7 : 15));
    case Kind::Bool:
        if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
            return SetText(out, s.b ? "True" : "False");
        return SetText(out, s.b ? "-1" : "0");
    default: return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToBool(const Source& s, VARIANT* out)
{
    VARIANT_BOOL b = VARIANT_FALSE;
    switch (s.kind) {
    case Kind::Empty: break;
    case Kind::Signed: b = s.i ? VARIANT_TRUE : VARIANT_FALSE; break;
    case Kind::Unsigned: b = s.u ? VARIANT_TRUE : VARIANT_FALSE; break;
    case Kind::Real: b = s.r != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    case Kind::Text: {
        const HRESULT hr = ParseBool(ViewOf(s.text), &b);
        if (FAILED(hr))
            return hr;
        break;
    }
    default: return DISP_E_TYPEMISMATCH;
    }
    out->vt = VT_BOOL;
    out->boolVal = b;
    return S_OK;
}

/// VT_UNKNOWN <-> VT_DISPATCH by QueryInterface; other sources have no interface to give.
HRESULT ToInterface(const Source& s, VARTYPE vt, VARIANT* out)
{
    if (s.kind != Kind::Interface)
        return DISP_E_TYPEMISMATCH;
    void* p = nullptr;
    if (s.p && FAILED(s.p->QueryInterface(vt == VT_DISPATCH ? IDispatch::iid : IUnknown::iid, &p)))
        return DISP_E_TYPEMISMATCH;
    out->vt = vt;
    out->punkVal = static_cast<IUnknown*>(p);
    return S_OK;
}

HRESULT Convert(const VARIANT& view, USHORT flags, VARTYPE vt, VARIANT* out)
{
    if (vt == VT_EMPTY)
        return S_OK;
    if (view.vt == vt)
        return VariantCopy(out, &view);
    const Source s = Classify(view);
    if ((vt & VT_ARRAY) || s.kind == Kind::Other)
        return DISP_E_TYPEMISMATCH; // arrays convert only to their own type
    if (s.kind == Kind::Null)
        return DISP_E_TYPEMISMATCH;
    if (RangeOf(vt))
        return ToInteger(s, vt, out);
    switch (vt) {
    case VT_NULL:
        if (s.kind != Kind::Empty)
            return DISP_E_TYPEMISMATCH;
        out->vt = VT_NULL;
        return S_OK;
    case VT_R4:
    case VT_R8:
    case VT_DATE: return ToReal(s, vt, out);
    case VT_BSTR: return ToText(s, flags, out);
    case VT_BOOL: return ToBool(s, out);
    case VT_DISPATCH:
    case VT_UNKNOWN: return ToInterface(s, vt, out);
    default: return DISP_E_TYPEMISMATCH; // VT_ERROR, VT_CY, VT_DECIMAL from another type
    }
}

} // namespace

HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID, USHORT flags, VARTYPE vt)
{
    if (!dest || !src)
        return E_INVALIDARG;
    if (!com_detail::IsValidVariantType(vt) || (vt & VT_BYREF))
        return DISP_E_BADVARTYPE;
    VARIANT view;
    HRESULT hr = com_detail::ReadThrough(src, &view);
    if (FAILED(hr))
        return hr;
    VARIANT fresh;
    VariantInit(&fresh);
    hr = Convert(view, flags, vt, &fresh);
    if (SUCCEEDED(hr))
        hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&fresh);
        return hr;
    }
    *dest = fresh;
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt)
{
    return VariantChangeTypeEx(dest, src, LOCALE_USER_DEFAULT, flags, vt);
}

// ---- the Var* functions: each a single conversion of VariantChangeType ----

namespace {
/// Converts the scalar in `from` to vt and hands the result to take (only on success).
template <class Take>
HRESULT ConvertOne(const VARIANT& from, USHORT flags, VARTYPE vt, Take take)
{
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = Convert(from, flags, vt, &result);
    if (SUCCEEDED(hr))
        take(result);
    else
        VariantClear(&result);
    return hr;
}
} // namespace

HRESULT VarR8FromStr(const OLECHAR* text, LCID, ULONG, double* out)
{
    if (!out)
        return E_INVALIDARG;
    if (!text)
        return DISP_E_TYPEMISMATCH;
    return ParseNumber(std::u16string_view(text), out);
}

HRESULT VarI4FromStr(const OLECHAR* text, LCID, ULONG, LONG* out)
{
    if (!out)
        return E_INVALIDARG;
    if (!text)
        return DISP_E_TYPEMISMATCH;
    long double value = 0;
    HRESULT hr = ParseNumber(std::u16string_view(text), &value);
    if (FAILED(hr))
        return hr;
    VARIANT result;
    hr = FitInteger(RoundHalfEven(value), VT_I4, &result);
    if (SUCCEEDED(hr))
        *out = result.lVal;
    return hr;
}

HRESULT VarI4FromR8(double value, LONG* out)
{
    if (!out)
        return E_INVALIDARG;
    VARIANT from;
    VariantInit(&from);
    from.vt = VT_R8;
    from.dblVal = value;
    return ConvertOne(from, 0, VT_I4, [&](const VARIANT& r) { *out = r.lVal; });
}

namespace {
HRESULT BstrOf(const VARIANT& from, USHORT flags, BSTR* out)
{
    if (!out)
        return E_INVALIDARG;
    return ConvertOne(from, flags, VT_BSTR, [&](const VARIANT& r) { *out = r.bstrVal; });
}
} // namespace

HRESULT VarBstrFromR8(double value, LCID, ULONG, BSTR* out)
{
    VARIANT from;
    VariantInit(&from);
    from.vt = VT_R8;
    from.dblVal = value;
    return BstrOf(from, 0, out);
}

HRESULT VarBstrFromI4(LONG value, LCID, ULONG, BSTR* out)
{
    VARIANT from;
    VariantInit(&from);
    from.vt = VT_I4;
    from.lVal = value;
    return BstrOf(from, 0, out);
}

HRESULT VarBstrFromBool(VARIANT_BOOL value, LCID, ULONG, BSTR* out)
{
    VARIANT from;
    VariantInit(&from);
    from.vt = VT_BOOL;
    from.boolVal = value;
    return BstrOf(from, VARIANT_ALPHABOOL, out);
}

HRESULT VarBoolFromStr(const OLECHAR* text, LCID, ULONG, VARIANT_BOOL* out)
{
    if (!out)
        return E_INVALIDARG;
    if (!text)
        return DISP_E_TYPEMISMATCH;
    return ParseBool(std::u16string_view(text), out);
}
