/*
 * Checks printf-style formatting into UTF-16 text, where LONG has 32 bits and the decimal point
 * stays '.' in any process locale. The conversion tests build rows of results from Format and let
 * ExpectAll compare them, while one test compares numbers with the C library's own snprintf. The
 * remaining tests call the functions that write into a caller's buffer, and check both the
 * returned count and the units written.
 */
#include "win/winformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include "comma_locale.h"
#include "win/winutf.h"

namespace {

// The text is formatted while the row is being built, so all the Format calls of a list have run
// before ExpectAll makes its first comparison.
struct Case {
    std::u16string got;
    const char16_t* expected;
};

void ExpectAll(const std::vector<Case>& cases)
{
    // Both sides are converted to UTF-8 so that a failure prints readable text; the index counts
    // from 0 and finds the row.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(ToUtf8(cases[i].got), ToUtf8(cases[i].expected)) << "case " << i;
}

TEST(WinFormat, StringConversionsAreWideUnlessNarrowIsAsked)
{
    const OLECHAR counted[] = {u'a', u'b', u'c', u'X'};  // no terminator: the precision bounds the read
    // %s and %ls take wide text here, %S and %hs narrow UTF-8. A negative '*' width means left
    // alignment, so -5 pads "ab" on the right to 5 units. Precision counts UTF-16 units: the emoji
    // is a surrogate pair, so "%.2s" keeps it whole and drops the 'z'.
    ExpectAll({
        {Format(u"Cannot check '%s' due to DENY privilege defined on '%s'.", u"Read", u"Plant"),
         u"Cannot check 'Read' due to DENY privilege defined on 'Plant'."},
        {Format(u"%ls|%S|%hs", u"wide", "narrow", "h\xC3\xA9"), u"wide|narrow|h\u00E9"},
        {Format(u"[%s][%S]", static_cast<const OLECHAR*>(nullptr), static_cast<const char*>(nullptr)),
         u"[(null)][(null)]"},
        {Format(u"[%*ls]", 5, u"ab"), u"[   ab]"},
        {Format(u"[%-*ls]", 5, u"ab"), u"[ab   ]"},
        {Format(u"[%*ls]", -5, u"ab"), u"[ab   ]"},
        {Format(u"[%.*ls]", 3, counted), u"[abc]"},
        {Format(u"[%*.*ls]", 4, 2, counted), u"[  ab]"},
        {Format(u"[%.2s]", u"\U0001F600z"), u"[\U0001F600]"},
        {Format(u"%c%c%hc", u'x', 0x00E9, 'y'), u"x\u00E9y"},
        {Format(u"[%3c]", u'x'), u"[  x]"},
        {Format(u"100%% sure"), u"100% sure"},
    });
}

TEST(WinFormat, IntegersUseThePlatformWidths)
{
    LONG negative = -42;
    // Length prefixes cut the value to the platform's size: %hd of 70000 gives 70000 - 65536 =
    // 4464, and %hhd of 300 gives 300 - 256 = 44. %lu reads 32 bits, so -42 becomes 4294967296 -
    // 42 = 4294967254. The width in "%05d" includes the sign, hence "-0042".
    ExpectAll({
        {Format(u"%d %i %u", -7, 8, 9u), u"-7 8 9"},
        {Format(u"%ld", negative), u"-42"},
        {Format(u"%lu", static_cast<ULONG>(negative)), u"4294967254"},
        {Format(u"%0lX", static_cast<HRESULT>(0x80004005)), u"80004005"},
        {Format(u"%08X", 0xBEEFu), u"0000BEEF"},
        {Format(u"%x %#x %o %#o", 255, 255, 8, 8), u"ff 0xff 10 010"},
        {Format(u"%hd %hu %hx", 70000, 70000, -1), u"4464 4464 ffff"},
        {Format(u"%hhd", 300), u"44"},
        {Format(u"%lld %I64d %I64u", -5000000000LL, 5000000000LL, ~0ULL), u"-5000000000 5000000000 18446744073709551615"},
        {Format(u"%zu", sizeof(int)), u"4"},
        {Format(u"[%5d][%-5d][%05d][%+d][% d][%.3d]", 42, 42, -42, 42, 42, 7), u"[   42][42   ][-0042][+42][ 42][007]"},
        {Format(u"%d", INT32_MIN), u"-2147483648"},
    });
}

TEST(WinFormat, RealsMatchTheCLibraryWithAPoint)
{
    // %.16g prints 0.1 as it was written, where 17 digits would show 0.10000000000000001. %g turns
    // to an exponent below 1e-4, and '#' keeps the trailing zeros up to six significant digits.
    // %Lf must fetch a long double, which is passed differently from a double.
    ExpectAll({
        {Format(u"%.16g", 0.1), u"0.1"},
        {Format(u"%.16g", 1e21), u"1e+21"},
        {Format(u"%.16g", -0.0), u"-0"},
        {Format(u"%.16g", 1.5), u"1.5"},
        {Format(u"%.16g", 1.0 / 3), u"0.3333333333333333"},
        {Format(u"%f|%.2f|%8.3f|%-8.1f|%+.1e|%E", 1.5, 2.345, 3.14159, 2.0, 12345.678, 0.5),
         u"1.500000|2.35|   3.142|2.0     |+1.2e+04|5.000000E-01"},
        {Format(u"%g %G %#g", 1e-5, 1e-5, 1.0), u"1e-05 1E-05 1.00000"},
        {Format(u"%lf %Lf", 0.25, 0.5L), u"0.250000 0.500000"},
        {Format(u"%.16g %.16g", INFINITY, -INFINITY), u"inf -inf"},
        {Format(u"%a", 1.0), u"0x1p+0"},
    });
}

// The exact text of every numeric form the service writes must be C printf's.
TEST(WinFormat, NumericFormsAgreeWithNarrowPrintf)
{
    // The list reaches the ends of the double range: 5e-324 is the smallest subnormal and
    // 1.7976931348623157e308 the largest finite value.
    const double reals[] = {0.1, 1e21, -0.0, 1.5, 123456789.125, 1e-300, 5e-324, 1.7976931348623157e308};
    for (double v : reals) {
        char narrow[64];
        // snprintf follows the process locale, so this comparison relies on LC_NUMERIC being "C",
        // which CommaLocale sets again when it is destroyed.
        std::snprintf(narrow, sizeof narrow, "%.16g", v);
        EXPECT_EQ(ToUtf8(Format(u"%.16g", v)), narrow);
    }
    const int ints[] = {0, 1, -1, INT32_MAX, INT32_MIN, static_cast<int>(0x80004005)};
    for (int v : ints) {
        char narrow[64];
        // The narrow format has no 'l', because a C long may have 64 bits while these values are
        // ints. Format reads 32 bits for %ld, %lX and %lu, so it can take the same ints.
        std::snprintf(narrow, sizeof narrow, "%d|%X|%0X|%08x|%u", v, v, v, v, static_cast<unsigned>(v));
        EXPECT_EQ(ToUtf8(Format(u"%ld|%lX|%0lX|%08x|%lu", v, v, v, v, v)), narrow);
    }
}

TEST(WinFormat, PointersAreAllHexDigitsUpperCase)
{
    // The address is padded with zeros to 16 digits, the width of a 64-bit pointer, and has no 0x
    // prefix.
    EXPECT_EQ(Format(u"%p", reinterpret_cast<void*>(0xABCu)), u"0000000000000ABC");
}

TEST(WinFormat, UnknownConversionsAreCopiedAsTheyStand)
{
    // An unknown conversion takes no argument, so the %d after "%y" still gets the 3. %n does take
    // its pointer but prints nothing and must not write through it, as the null shows; the 4 then
    // goes to %d.
    ExpectAll({
        {Format(u"%y|%d", 3), u"%y|3"},
        {Format(u"%5k"), u"%5k"},
        {Format(u"end %"), u"end %"},
        {Format(u"%n|%d", static_cast<int*>(nullptr), 4), u"|4"},
    });
}

TEST(WinFormat, RealsKeepThePointInACommaProcessLocale)
{
    CommaLocale comma;
    if (!CommaLocale::IsComma()) GTEST_SKIP() << "no comma locale could be made";
    EXPECT_EQ(Format(u"%.16g|%.2f|%e", 1.5, 2.25, 0.5), u"1.5|2.25|5.000000e-01");
}

// Packs the arguments into a va_list, the only form in which _vsnwprintf accepts them, so that the
// table test can call it like the others.
int CallVsn(OLECHAR* buffer, size_t count, const OLECHAR* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = _vsnwprintf(buffer, count, format, ap);
    va_end(ap);
    return n;
}

// Each entry point's contract when the text does not fit: the buffer is pre-filled with '#'
// to show exactly which units were written.
struct Truncation {
    const char* entry;
    size_t size;
    int answer;
    const char16_t* buffer;  // the first 8 units afterwards
};

TEST(WinFormat, EveryEntryPointKeepsItsTruncationContract)
{
    // Each size is at most the real 8 units, so a write past the stated size lands on a '#' and
    // shows up instead of damaging memory.
    const Truncation cases[] = {
        {"_snwprintf", 8, 5, u"hello\0##"},  // fits: terminated
        {"_snwprintf", 5, 5, u"hello###"},   // fills: no terminator
        {"_snwprintf", 3, -1, u"hel#####"},  // too long: truncated, no terminator
        {"_vsnwprintf", 3, -1, u"hel#####"},
        {"swprintf", 8, 5, u"hello\0##"},
        {"swprintf", 5, 5, u"hell\0###"},  // size - 1 units and a terminator, full length answered
        {"swprintf", 1, 5, u"\0#######"},
        {"swprintf", 0, 5, u"########"},  // asks the length, writes nothing
    };
    for (const Truncation& c : cases) {
        OLECHAR buffer[8];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        int answer = 0;
        std::string entry = c.entry;
        if (entry == "_snwprintf") answer = _snwprintf(buffer, c.size, u"%ls", u"hello");
        if (entry == "_vsnwprintf") answer = CallVsn(buffer, c.size, u"%ls", u"hello");
        if (entry == "swprintf") answer = swprintf(buffer, c.size, u"%ls", u"hello");
        EXPECT_EQ(answer, c.answer) << entry << " size " << c.size;
        // Both strings are built with an explicit length of 8: the buffer may have no terminator,
        // or units after one that must be compared too.
        EXPECT_EQ(std::u16string(buffer, 8), std::u16string(c.buffer, 8)) << entry << " size " << c.size;
    }
}

TEST(WinFormat, NullBuffersAndFormatsAreRefused)
{
    EXPECT_EQ(_snwprintf(nullptr, 0, u"%d", 12345), 5);  // the size asked
    // A null buffer is accepted only with size 0, as a question about the length; with room
    // claimed for 4 units it is an error.
    EXPECT_EQ(_snwprintf(nullptr, 4, u"%d", 12345), -1);
    EXPECT_EQ(swprintf(nullptr, 0, u"%d", 12345), 5);
    EXPECT_EQ(swprintf(nullptr, 4, u"%d", 12345), -1);
    OLECHAR buffer[4];
    EXPECT_EQ(_snwprintf(buffer, 4, nullptr), -1);
    EXPECT_EQ(swprintf(buffer, 4, nullptr), -1);
    EXPECT_EQ(Format(nullptr), u"");
    // wsprintfW reports failure as 0, where the counted functions above return -1.
    EXPECT_EQ(wsprintfW(nullptr, u"x"), 0);
}

TEST(WinFormat, WsprintfStopsAt1024UnitsWithTheTerminator)
{
    std::u16string longText(2000, u'x');
    std::vector<OLECHAR> buffer(2000, u'#');
    // Of the 2000 units, 1023 are kept and the terminator takes index 1023, which makes 1024 in
    // all. The '#' at index 1024 proves that nothing was written beyond.
    EXPECT_EQ(wsprintfW(buffer.data(), u"%ls", longText.c_str()), 1023);
    EXPECT_EQ(buffer[1022], u'x');
    EXPECT_EQ(buffer[1023], 0);
    EXPECT_EQ(buffer[1024], u'#');
    EXPECT_EQ(wsprintfW(buffer.data(), u"%d-%ls", 7, u"ok"), 4);
    // Reading up to the terminator yields just the new text, although x's from the first call
    // still follow it.
    EXPECT_EQ(std::u16string(buffer.data()), u"7-ok");
}

}  // namespace
