/*
 * Formats printf-style text into UTF-16 without the C library's wide printf. Every entry point
 * goes through FormatV to FormatInto, which copies literal text and, at each '%', has ReadSpec
 * parse the directive before an Append helper takes the argument and adds the result. The argument
 * list travels by pointer, so all helpers advance the same list and must each take exactly what
 * their directive names. Numbers are printed by the narrow vsnprintf in the "C" locale and
 * widened, while strings, characters and pointers are padded here. The bounded functions build the
 * whole text first and then copy what fits.
 */
#include "win/winformat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include "cnumeric.h"
#include "win/wintext.h"
#include "win/winutf.h"

namespace {

// What the length prefix said, not a C type: Long means 32 bits for an integer, wide for a string
// or character, and nothing for a real.
enum class Length { None, Char, Short, Long, LongLong, SizeT, LongDouble };

/// One conversion directive: %[flags][width][.precision][length]conversion.
struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    // Kept apart from 0, which is a real precision: "%.0f" prints no decimals, while "%f" prints
    // six.
    int precision = -1;  // none
    Length length = Length::None;
    // Stays 0 when the format ends inside a directive, which FormatInto tests for.
    OLECHAR conv = 0;
};

// Widths and precisions beyond this are clamped: they would only exhaust memory.
constexpr int kLargestWidth = 1 << 20;

int ReadNumber(const OLECHAR*& f)
{
    int n = 0;
    // Clamping at each digit also prevents int overflow: n is at most 1048576, so the next step
    // reaches at most 10485769. Further digits are still consumed, and no digits at all give 0.
    for (; iswdigit(*f); ++f) n = std::min(n * 10 + (*f - u'0'), kLargestWidth);
    return n;
}

/// Reads flags, width, precision and length at f (just past the '%'), taking `*` values from ap.
void ReadSpec(const OLECHAR*& f, va_list* ap, Spec& directive)
{
    // Flags may come in any order and repeat. A leading zero is taken here, before the width is
    // read, so "%010d" gives the zero flag and width 10.
    for (;; ++f) {
        if (*f == u'-') directive.left = true;
        else if (*f == u'+') directive.plus = true;
        else if (*f == u' ') directive.space = true;
        else if (*f == u'#') directive.alt = true;
        else if (*f == u'0') directive.zero = true;
        else break;
    }
    if (*f == u'*') {
        ++f;
        int w = va_arg(*ap, int);
        if (w < 0) directive.left = true;  // a negative `*` width means left alignment
        // Negated as long long because the lowest int has no positive counterpart in int. A `*`
        // value of -5 becomes width 5, left-aligned.
        directive.width = std::min(w < 0 ? -static_cast<long long>(w) : w, static_cast<long long>(kLargestWidth));
    } else {
        directive.width = ReadNumber(f);
    }
    if (*f == u'.') {
        ++f;
        if (*f == u'*') {
            ++f;
            int p = va_arg(*ap, int);
            directive.precision = p < 0 ? -1 : std::min(p, kLargestWidth);  // negative: as if none
        } else {
            // A '.' with no digits after it gives precision 0, not "none".
            directive.precision = ReadNumber(f);
        }
    }
    switch (*f) {
    case u'h':
        // Looking one unit ahead is within bounds, since the current unit is not the terminator.
        // For a doubled letter the comma expression steps over the first and the line below over
        // the second.
        directive.length = f[1] == u'h' ? (++f, Length::Char) : Length::Short;
        ++f;
        break;
    case u'l':
        directive.length = f[1] == u'l' ? (++f, Length::LongLong) : Length::Long;
        ++f;
        break;
    case u'w': directive.length = Length::Long, ++f; break;
    case u'L': directive.length = Length::LongDouble, ++f; break;
    case u'z':
    case u'j':
    case u't': directive.length = Length::SizeT, ++f; break;
    case u'I':
        // The tests run left to right and stop at the first mismatch, so a format ending just
        // after 'I' is not read past its terminator. "%I64d" skips three units and leaves 'd' as
        // the conversion; "%Id" skips one.
        if (f[1] == u'6' && f[2] == u'4') directive.length = Length::LongLong, f += 3;
        else if (f[1] == u'3' && f[2] == u'2') directive.length = Length::Long, f += 3;
        else directive.length = Length::SizeT, ++f;
        break;
    default: break;
    }
    // The conversion is noted but not stepped over, so that f still points at the terminator when
    // the format has run out.
    directive.conv = *f;
}

/// Appends text padded to the width: spaces, or zeros with the 0 flag as the platform does.
void AppendPadded(std::u16string& out, std::u16string_view text, const Spec& directive)
{
    // Text as long as the width or longer is never cut, and testing first keeps the unsigned
    // subtraction from wrapping. Width 5 with "abc" pads 2 units.
    size_t pad = directive.width > 0 && static_cast<size_t>(directive.width) > text.size() ? directive.width - text.size() : 0;
    if (directive.left) {
        out += text;
        out.append(pad, u' ');
    } else {
        // Reached only without left alignment, so '-' overrides '0' and zeros never follow the
        // text.
        out.append(pad, directive.zero ? u'0' : u' ');
        out += text;
    }
}

void AppendAscii(std::u16string& out, std::string_view text)
{
    // Each char is widened by itself with no UTF-8 decoding, so this suits only ASCII, such as
    // numbers printed in the "C" locale.
    out.append(text.begin(), text.end());
}

/// The C library's narrow printf for one numeric conversion, always in the "C" locale.
void AppendPrintf(std::u16string& out, const char* format, ...)
{
    CNumericScope cLocale;
    char small[128];
    va_list ap;
    va_start(ap, format);
    // The answer is the full length needed, even when small holds only the first 127 characters.
    // "%f" of 1e300 needs 308, so it takes the second pass below.
    int n = vsnprintf(small, sizeof small, format, ap);
    va_end(ap);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
        AppendAscii(out, std::string_view(small, n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    // The first pass used up the list, so it must be started afresh before the arguments are read
    // again.
    va_start(ap, format);
    vsnprintf(big.data(), big.size(), format, ap);
    va_end(ap);
    AppendAscii(out, std::string_view(big.data(), n));
}

/// The narrow conversion text for directive with the given C length modifier.
std::string NarrowSpec(const Spec& directive, const char* length)
{
    // Widths and precisions given as `*` are already numbers here, so the C call receives just the
    // value. "%-8.3lX" with length "ll" becomes "%-8.3llX".
    std::string s = "%";
    if (directive.left) s += '-';
    if (directive.plus) s += '+';
    if (directive.space) s += ' ';
    if (directive.alt) s += '#';
    if (directive.zero) s += '0';
    if (directive.width > 0) s += std::to_string(directive.width);
    if (directive.precision >= 0) s += '.' + std::to_string(directive.precision);
    s += length;
    s += static_cast<char>(directive.conv);
    return s;
}

void AppendInteger(std::u16string& out, const Spec& directive, va_list* ap)
{
    bool isSigned = directive.conv == u'd' || directive.conv == u'i';
    // `l` is 32 bits, as on the platform: a LONG travels as an int.
    long long value;
    // The type read must match what the caller passed, or later arguments go out of step. Char and
    // short values arrive promoted to int, so they share the default case.
    switch (directive.length) {
    case Length::LongLong: value = va_arg(*ap, long long); break;
    case Length::SizeT: value = static_cast<long long>(va_arg(*ap, size_t)); break;
    default: value = va_arg(*ap, int); break;
    }
    // The value is cut to its stated size and then widened by its signedness, so one "ll" format
    // serves all sizes. For example, 65535 prints as -1 with "%hd", and -1 prints as ffffffff with
    // "%x" rather than as sixteen f's.
    unsigned long long bits = static_cast<unsigned long long>(value);
    switch (directive.length) {
    case Length::Char: bits = isSigned ? static_cast<unsigned long long>(static_cast<signed char>(value))
                                       : static_cast<unsigned char>(value);
        break;
    case Length::Short: bits = isSigned ? static_cast<unsigned long long>(static_cast<int16_t>(value))
                                        : static_cast<uint16_t>(value);
        break;
    case Length::LongLong:
    case Length::SizeT: break;
    default: bits = isSigned ? static_cast<unsigned long long>(static_cast<int32_t>(value))
                             : static_cast<uint32_t>(value);
        break;
    }
    std::string format = NarrowSpec(directive, "ll");
    if (isSigned)
        AppendPrintf(out, format.c_str(), static_cast<long long>(bits));
    else
        AppendPrintf(out, format.c_str(), bits);
}

void AppendReal(std::u16string& out, const Spec& directive, va_list* ap)
{
    // A float arrives promoted to double, so only long double needs its own read.
    if (directive.length == Length::LongDouble)
        AppendPrintf(out, NarrowSpec(directive, "L").c_str(), va_arg(*ap, long double));
    else
        AppendPrintf(out, NarrowSpec(directive, "").c_str(), va_arg(*ap, double));
}

/// %s %S %c %C: `h` makes either narrow, `l` and `w` wide; otherwise the lower case is wide.
bool IsNarrow(const Spec& directive)
{
    // The prefix is tested before the letter's case, so "%hs" and "%hS" are both narrow and "%ls"
    // and "%lS" both wide.
    if (directive.length == Length::Short) return true;
    if (directive.length == Length::Long) return false;
    return directive.conv == u'S' || directive.conv == u'C';
}

void AppendString(std::u16string& out, const Spec& directive, va_list* ap)
{
    size_t limit = directive.precision < 0 ? SIZE_MAX : static_cast<size_t>(directive.precision);
    // The precision bounds what is read, so a counted text without a terminator is safe.
    if (IsNarrow(directive)) {
        const char* text = va_arg(*ap, const char*);
        if (!text) text = "(null)";
        // The precision counts bytes of the source here, while the width counts UTF-16 units of
        // the converted text.
        AppendPadded(out, ToUtf16(std::string_view(text, strnlen(text, limit))), directive);
    } else {
        const OLECHAR* text = va_arg(*ap, const OLECHAR*);
        if (!text) text = u"(null)";
        AppendPadded(out, std::u16string_view(text, wcsnlen(text, limit)), directive);
    }
}

void AppendChar(std::u16string& out, const Spec& directive, va_list* ap)
{
    int value = va_arg(*ap, int);
    // A narrow character is taken as Latin-1: one byte of UTF-8 cannot stand alone.
    auto c = IsNarrow(directive) ? static_cast<OLECHAR>(static_cast<unsigned char>(value)) : static_cast<OLECHAR>(value);
    // The explicit length of 1 means a zero character is added as a unit, not taken as an empty
    // text.
    AppendPadded(out, std::u16string_view(&c, 1), directive);
}

void AppendPointer(std::u16string& out, const Spec& directive, va_list* ap)
{
    // The platform writes a pointer as all its hex digits, upper case, without "0x".
    char digits[2 * sizeof(void*) + 1];
    // With 8-byte pointers the width is 16, so 0x1234 prints as 0000000000001234.
    snprintf(digits, sizeof digits, "%0*llX", static_cast<int>(2 * sizeof(void*)),
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(*ap, void*))));
    std::u16string text;
    AppendAscii(text, digits);
    AppendPadded(out, text, directive);
}

/// The one formatting core behind every entry point.
void FormatInto(std::u16string& out, const OLECHAR* f, va_list* ap)
{
    while (*f) {
        if (*f != u'%') {
            out += *f++;
            continue;
        }
        // Kept so that an incomplete or unknown directive can be copied out from its '%'.
        const OLECHAR* start = f++;
        Spec directive;
        ReadSpec(f, ap, directive);
        if (!directive.conv) {  // a lone '%' at the end
            out.append(start, f);
            break;
        }
        ++f;
        switch (directive.conv) {
        // Takes no argument and ignores width and flags: "%5%" gives a single '%'.
        case u'%': out += u'%'; break;
        case u'd':
        case u'i':
        case u'u':
        case u'o':
        case u'x':
        case u'X': AppendInteger(out, directive, ap); break;
        case u'e':
        case u'E':
        case u'f':
        case u'F':
        case u'g':
        case u'G':
        case u'a':
        case u'A': AppendReal(out, directive, ap); break;
        case u's':
        case u'S': AppendString(out, directive, ap); break;
        case u'c':
        case u'C': AppendChar(out, directive, ap); break;
        case u'p': AppendPointer(out, directive, ap); break;
        // The argument is still consumed, so that the conversions after it read their own.
        case u'n': va_arg(*ap, void*); break;  // never written through: it only serves exploits
        default: out.append(start, f); break;   // unknown: copied as it stands
        }
    }
}

/// Copies n units of text into buffer, with a terminator when room is left.
void CopyOut(OLECHAR* buffer, const std::u16string& text, size_t n, bool terminate)
{
    // The caller ensures that n is at most the text's length and that buffer has room for n units,
    // plus one when terminate is set.
    std::memcpy(buffer, text.data(), n * sizeof(OLECHAR));
    if (terminate) buffer[n] = 0;
}

constexpr size_t kWsprintfLimit = 1024;

}  // namespace

std::u16string FormatV(const OLECHAR* format, va_list args)
{
    std::u16string out;
    if (!format) return out;
    va_list ap;
    // Where va_list is an array type, the parameter has decayed to a pointer and its address is
    // not a va_list*; the local copy gives FormatInto a proper one.
    va_copy(ap, args);
    FormatInto(out, format, &ap);
    va_end(ap);
    return out;
}

// Arguments are not checked against the format. "%ld" reads an int, so a 64-bit Linux `long` needs
// "%lld" or a cast.
std::u16string Format(const OLECHAR* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::u16string out = FormatV(format, ap);
    va_end(ap);
    return out;
}

int _vsnwprintf(OLECHAR* buffer, size_t count, const OLECHAR* format, va_list args)
{
    if (!format) return -1;
    std::u16string text = FormatV(format, args);
    if (!buffer) return count == 0 ? static_cast<int>(text.size()) : -1;
    if (text.size() > count) {
        CopyOut(buffer, text, count, false);
        return -1;
    }
    // For "abcd", count 5 stores a terminator, count 4 stores just the four units and still
    // answers 4, and count 3 has already left above with "abc" and -1.
    CopyOut(buffer, text, text.size(), text.size() < count);
    return static_cast<int>(text.size());
}

int _snwprintf(OLECHAR* buffer, size_t count, const OLECHAR* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = _vsnwprintf(buffer, count, format, ap);
    va_end(ap);
    return n;
}

int vswprintf(OLECHAR* buffer, size_t size, const OLECHAR* format, va_list args)
{
    if (!format || (!buffer && size != 0)) return -1;
    std::u16string text = FormatV(format, args);
    // For "abcdef" and size 4 this stores "abc" and a terminator, and the answer is still 6; a
    // buffer for the whole text needs one unit more than the answer.
    if (size != 0) CopyOut(buffer, text, std::min(text.size(), size - 1), true);
    return static_cast<int>(text.size());
}

int swprintf(OLECHAR* buffer, size_t size, const OLECHAR* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = vswprintf(buffer, size, format, ap);
    va_end(ap);
    return n;
}

int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args)
{
    if (!buffer) return 0;
    std::u16string text = FormatV(format, args);
    // No buffer size is passed, so the caller must have room for up to 1024 units. Longer text is
    // cut to 1023, and the answer counts the cut text.
    size_t n = std::min(text.size(), kWsprintfLimit - 1);
    CopyOut(buffer, text, n, true);
    return static_cast<int>(n);
}

int wsprintfW(LPWSTR buffer, LPCWSTR format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = wvsprintfW(buffer, format, ap);
    va_end(ap);
    return n;
}
