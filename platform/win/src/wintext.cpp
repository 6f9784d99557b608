#include "win/wintext.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <string>
#include "cnumeric.h"

// Null texts read as empty ones: the platform would stop the process, a stand-in should not.

namespace {

const OLECHAR kEmpty[] = u"";

const OLECHAR* Safe(const OLECHAR* s)
{
    return s ? s : kEmpty;
}

int DigitValue(OLECHAR c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    return 99;
}

const OLECHAR* SkipBlanks(const OLECHAR* s)
{
    while (iswspace(*s)) ++s;
    return s;
}

/// Compares at most n units, each mapped by fold first; the difference of the first unequal pair.
template <class Fold>
int Compare(const OLECHAR* a, const OLECHAR* b, size_t n, Fold fold)
{
    a = Safe(a);
    b = Safe(b);
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) { // alike as they stand: no fold needed (most units of most names)
            if (a[i] == 0) break;
            continue;
        }
        int ca = fold(a[i]), cb = fold(b[i]);
        if (ca != cb) return ca - cb;
        if (ca == 0) break;
    }
    return 0;
}

int Same(OLECHAR c)
{
    return c;
}

int Lower(OLECHAR c)
{
    return towlower(c);
}

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

/// The longest real at the start of s (at most max units) under the "C" locale; false when
/// none. Only ASCII can belong to a number, so the copy handed to strtod is plain bytes.
bool ParseReal(const OLECHAR*& s, size_t max, double& value)
{
    constexpr size_t kLongestReal = 512;
    std::string ascii;
    for (size_t i = 0; i < max && i < kLongestReal && s[i] > u' ' && s[i] < 0x7F; ++i)
        ascii += static_cast<char>(s[i]);
    char* end = nullptr;
    value = strtod_l(ascii.c_str(), &end, CNumericLocale());
    if (end == ascii.c_str()) return false;
    s += end - ascii.c_str();
    return true;
}

/// An optionally signed integer in base (0: by its prefix, as %i reads), at most max units;
/// the value wraps modulo 2^64, the caller narrows it. False when there is no digit.
bool ParseInteger(const OLECHAR*& s, size_t max, int base, uint64_t& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < max && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    bool hexPrefix = i + 2 < max && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X') &&
                     DigitValue(s[i + 2]) < 16;
    if (base == 0) base = hexPrefix ? 16 : (i < max && s[i] == u'0') ? 8 : 10;
    if (base == 16 && hexPrefix) i += 2;
    size_t first = i;
    uint64_t acc = 0;
    for (; i < max && DigitValue(s[i]) < base; ++i) acc = acc * static_cast<unsigned>(base) + DigitValue(s[i]);
    if (i == first) return false;
    s += i;
    value = negative ? 0 - acc : acc;
    return true;
}

enum class Size { Char, Short, Int, Long64, SizeT };

/// A scanf length modifier at f (advanced past it).
Size ReadSize(const OLECHAR*& f)
{
    if (f[0] == u'h') return f[1] == u'h' ? (f += 2, Size::Char) : (++f, Size::Short);
    if (f[0] == u'l') return f[1] == u'l' ? (f += 2, Size::Long64) : (++f, Size::Int);  // long is 32-bit
    if (f[0] == u'L') return ++f, Size::Long64;
    if (f[0] == u'j') return ++f, Size::Long64;
    if (f[0] == u'z' || f[0] == u't') return ++f, Size::SizeT;
    if (f[0] == u'I' && f[1] == u'6' && f[2] == u'4') return f += 3, Size::Long64;
    if (f[0] == u'I' && f[1] == u'3' && f[2] == u'2') return f += 3, Size::Int;
    return Size::Int;
}

void StoreInteger(va_list* ap, Size size, uint64_t v)
{
    switch (size) {
    case Size::Char: *va_arg(*ap, signed char*) = static_cast<signed char>(v); break;
    case Size::Short: *va_arg(*ap, int16_t*) = static_cast<int16_t>(v); break;
    case Size::Long64: *va_arg(*ap, int64_t*) = static_cast<int64_t>(v); break;
    case Size::SizeT: *va_arg(*ap, size_t*) = static_cast<size_t>(v); break;
    default: *va_arg(*ap, int32_t*) = static_cast<int32_t>(v); break;
    }
}

/// Without a length modifier %f %e %g store a float, with l a double, with L a long double.
void StoreReal(va_list* ap, OLECHAR modifier, double v)
{
    if (modifier == u'l')
        *va_arg(*ap, double*) = v;
    else if (modifier == u'L')
        *va_arg(*ap, long double*) = v;
    else
        *va_arg(*ap, float*) = static_cast<float>(v);
}

int ScanText(const OLECHAR* s, const OLECHAR* f, va_list* ap)
{
    int assigned = 0;
    bool completed = false;  // a conversion finished: running out of text is no longer EOF
    auto endOfText = [&] { return completed ? assigned : -1; };
    while (*f) {
        if (iswspace(*f)) {
            f = SkipBlanks(f);
            s = SkipBlanks(s);
            continue;
        }
        if (*f != u'%' || f[1] == u'%') {
            if (*f == u'%') {
                ++f;
                s = SkipBlanks(s);
            }
            if (!*s) return endOfText();
            if (*s != *f) return assigned;
            ++s, ++f;
            continue;
        }
        ++f;
        bool suppress = *f == u'*';
        if (suppress) ++f;
        size_t width = 0;
        for (; iswdigit(*f); ++f) width = width * 10 + (*f - u'0');
        size_t max = width ? width : SIZE_MAX;
        OLECHAR modifier = *f;
        Size size = ReadSize(f);
        OLECHAR conv = *f++;
        int base;
        switch (conv) {
        case u'd':
        case u'u': base = 10; break;
        case u'i': base = 0; break;
        case u'x':
        case u'X': base = 16; break;
        case u'o': base = 8; break;
        case u'e':
        case u'E':
        case u'f':
        case u'F':
        case u'g':
        case u'G':
        case u'a':
        case u'A': base = -1; break;
        default: return assigned;  // outside the subset we read
        }
        s = SkipBlanks(s);
        if (!*s) return endOfText();
        if (base < 0) {
            double value;
            if (!ParseReal(s, max, value)) return assigned;
            if (!suppress) StoreReal(ap, modifier, value);
        } else {
            uint64_t value;
            if (!ParseInteger(s, max, base, value)) return assigned;
            if (!suppress) StoreInteger(ap, size, value);
        }
        completed = true;
        if (!suppress) ++assigned;
    }
    return assigned;
}

OLECHAR* ToText(uint32_t magnitude, bool negative, OLECHAR* buf, int radix)
{
    if (!buf) return buf;
    if (radix < 2 || radix > 36) {
        buf[0] = 0;
        return buf;
    }
    OLECHAR digits[33];
    int n = 0;
    do {
        unsigned d = magnitude % static_cast<unsigned>(radix);
        digits[n++] = static_cast<OLECHAR>(d < 10 ? u'0' + d : u'a' + d - 10);
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude);
    OLECHAR* out = buf;
    if (negative) *out++ = u'-';
    while (n) *out++ = digits[--n];
    *out = 0;
    return buf;
}

}  // namespace

size_t wcslen(const OLECHAR* s)
{
    return std::char_traits<OLECHAR>::length(Safe(s));
}

size_t wcsnlen(const OLECHAR* s, size_t max)
{
    s = Safe(s);
    size_t n = 0;
    while (n < max && s[n]) ++n;
    return n;
}

int wcscmp(const OLECHAR* a, const OLECHAR* b)
{
    return Compare(a, b, SIZE_MAX, Same);
}

int wcsncmp(const OLECHAR* a, const OLECHAR* b, size_t n)
{
    return Compare(a, b, n, Same);
}

OLECHAR* wcscpy(OLECHAR* dest, const OLECHAR* src)
{
    if (dest) std::char_traits<OLECHAR>::copy(dest, Safe(src), wcslen(src) + 1);
    return dest;
}

OLECHAR* wcsncpy(OLECHAR* dest, const OLECHAR* src, size_t n)
{
    if (!dest) return dest;
    size_t len = wcsnlen(src, n);
    std::char_traits<OLECHAR>::copy(dest, Safe(src), len);
    std::char_traits<OLECHAR>::assign(dest + len, n - len, 0);  // C pads the rest with terminators
    return dest;
}

OLECHAR* wcscat(OLECHAR* dest, const OLECHAR* src)
{
    if (dest) wcscpy(dest + wcslen(dest), src);
    return dest;
}

const OLECHAR* wcschr(const OLECHAR* s, OLECHAR c)
{
    for (s = Safe(s);; ++s) {
        if (*s == c) return s;
        if (!*s) return nullptr;
    }
}

OLECHAR* wcschr(OLECHAR* s, OLECHAR c)
{
    return const_cast<OLECHAR*>(wcschr(static_cast<const OLECHAR*>(s), c));
}

const OLECHAR* wcsrchr(const OLECHAR* s, OLECHAR c)
{
    const OLECHAR* found = nullptr;
    for (s = Safe(s);; ++s) {
        if (*s == c) found = s;
        if (!*s) return found;
    }
}

const OLECHAR* wcsstr(const OLECHAR* s, const OLECHAR* find)
{
    s = Safe(s);
    size_t n = wcslen(find);
    if (n == 0) return s;
    for (; *s; ++s)
        if (wcsncmp(s, find, n) == 0) return s;
    return nullptr;
}

int _wcsicmp(const OLECHAR* a, const OLECHAR* b)
{
    return Compare(a, b, SIZE_MAX, Lower);
}

int _wcsnicmp(const OLECHAR* a, const OLECHAR* b, size_t n)
{
    return Compare(a, b, n, Lower);
}

LONG _wtol(const OLECHAR* s)
{
    s = SkipBlanks(Safe(s));
    bool negative = *s == u'-';
    if (*s == u'-' || *s == u'+') ++s;
    // Past the range the value saturates, as the original runtime's does: an id of 33 bits
    // must not wrap round to a small one.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t acc = 0;
    for (; iswdigit(*s); ++s) acc = std::min<int64_t>(acc * 10 + (*s - u'0'), limit);
    return static_cast<LONG>(negative ? -acc : acc);
}

int _wtoi(const OLECHAR* s)
{
    return _wtol(s);
}

double _wtof(const OLECHAR* s)
{
    s = SkipBlanks(Safe(s));
    double value = 0.0;
    return ParseReal(s, SIZE_MAX, value) ? value : 0.0;
}

OLECHAR* _ltow(LONG value, OLECHAR* buf, int radix)
{
    // Only decimal text carries a sign; other radixes show the two's complement bits.
    bool negative = radix == 10 && value < 0;
    auto bits = static_cast<uint32_t>(value);
    return ToText(negative ? 0u - bits : bits, negative, buf, radix);
}

OLECHAR* _ultow(ULONG value, OLECHAR* buf, int radix)
{
    return ToText(value, false, buf, radix);
}

OLECHAR towupper(OLECHAR c)
{
    return c >= u'a' && c <= u'z' ? static_cast<OLECHAR>(c - u'a' + u'A') : c;
}

OLECHAR towlower(OLECHAR c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<OLECHAR>(c - u'A' + u'a') : c;
}

bool iswspace(OLECHAR c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool iswdigit(OLECHAR c)
{
    return c >= u'0' && c <= u'9';
}

bool iswalpha(OLECHAR c)
{
    return towlower(c) >= u'a' && towlower(c) <= u'z';
}

DWORD CharUpperBuffW(LPWSTR text, DWORD len)
{
    if (!text) return 0;
    for (DWORD i = 0; i < len; ++i) text[i] = towupper(text[i]);
    return len;
}

DWORD CharLowerBuffW(LPWSTR text, DWORD len)
{
    if (!text) return 0;
    for (DWORD i = 0; i < len; ++i) text[i] = towlower(text[i]);
    return len;
}

int lstrlenW(LPCWSTR s)
{
    return static_cast<int>(wcslen(s));
}

int lstrcmpW(LPCWSTR a, LPCWSTR b)
{
    return Sign(wcscmp(a, b));
}

int lstrcmpiW(LPCWSTR a, LPCWSTR b)
{
    return Sign(_wcsicmp(a, b));
}

int swscanf(const OLECHAR* text, const OLECHAR* format, ...)
{
    if (!text || !format) return -1;
    va_list ap;
    va_start(ap, format);
    int n = ScanText(text, format, &ap);
    va_end(ap);
    return n;
}
