/*
 * Pins down the behaviour of Windows and C runtime text functions on 16-bit characters:
 * comparison, number parsing and formatting, case mapping, searching and a subset of swscanf. Most
 * tests are independent calls or tables of input and expected answer, with no state carried
 * between them. The last one changes the process locale to show that real numbers are still read
 * with a point.
 */
#include "win/wintext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include "comma_locale.h"

namespace {

// Reduces a result to -1, 0 or 1, since the C comparisons promise only a sign.
int Sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST(WinText, CaseInsensitiveComparisonFoldsToLowerCase)
{
    struct Row {
        const OLECHAR* a;
        const OLECHAR* b;
        int sign;
    };
    // The direction of folding decides the order of '_' and letters: 0x5F lies above 'A' (0x41)
    // but below 'a' (0x61).
    const Row rows[] = {
        {u"CopyPipe", u"copypipe", 0},
        {u"_", u"a", -1},       // '_' (0x5F) sorts before letters once they are folded to lower case
        {u"_", u"A", -1},       // ... even before upper-case ones ('A' is 0x41)
        {u"Abc", u"abd", -1},
        {u"abc", u"ab", 1},
        {u"\u00C9", u"\u00E9", -1},  // non-ASCII letters do not fold
        {u"", u"", 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Sign(_wcsicmp(r.a, r.b)), r.sign) << static_cast<int>(r.a[0]);
        // Compared without Sign, so this function must return exactly -1, 0 or 1.
        EXPECT_EQ(lstrcmpiW(r.a, r.b), r.sign);
    }
    // The count stops the comparison before the last letter; with 5 units, x against y decides.
    EXPECT_EQ(_wcsnicmp(u"PAGEx", u"pagey", 4), 0);
    EXPECT_LT(_wcsnicmp(u"PAGEx", u"pagey", 5), 0);
    EXPECT_LT(wcscmp(u"A", u"_"), 0);  // the ordinal comparison does not fold
    EXPECT_EQ(lstrcmpW(u"b", u"a"), 1);
}

TEST(WinText, WtolReadsALeadingDecimalSaturatingAt32Bits)
{
    struct Row {
        const OLECHAR* text;
        LONG value;
    };
    // The values past 32 bits would look plausible if they wrapped: 4294967297 is 2^32 + 1 and
    // would become 1, and -4294967298 would become -2. "- 5" gives 0 because digits must follow
    // the sign directly.
    const Row rows[] = {
        {u"42", 42},
        {u"  \t-17abc", -17},
        {u"+8", 8},
        {u"", 0},
        {u"abc", 0},
        {u"- 5", 0},
        {u"2147483647", 2147483647},
        {u"-2147483648", INT32_MIN},
        {u"2147483648", INT32_MAX},  // saturates rather than wrapping
        {u"4294967297", INT32_MAX},
        {u"99999999999999999999999", INT32_MAX},
        {u"-2147483649", INT32_MIN},
        {u"-4294967298", INT32_MIN},
        {u"12.9", 12},
        {nullptr, 0},
    };
    for (const Row& r : rows) {
        // The message checks for null because the last row has no text to show.
        EXPECT_EQ(_wtol(r.text), r.value) << (r.text ? r.text[0] : 0);
        EXPECT_EQ(_wtoi(r.text), r.value);
    }
}

TEST(WinText, WtofReadsALeadingRealWithAPoint)
{
    EXPECT_DOUBLE_EQ(_wtof(u"  2.5e1xyz"), 25.0);
    EXPECT_DOUBLE_EQ(_wtof(u"-0.125"), -0.125);
    // A comma ends the number, so only the 1 is read.
    EXPECT_DOUBLE_EQ(_wtof(u"1,5"), 1.0);
    EXPECT_DOUBLE_EQ(_wtof(u"x"), 0.0);
}

TEST(WinText, LtowWritesSignOnlyInDecimal)
{
    // Room for the longest result in any base: 32 binary digits and a terminator.
    OLECHAR buf[40];
    EXPECT_EQ(std::u16string(_ltow(-123, buf, 10)), u"-123");
    // The magnitude 2147483648 does not fit a signed 32-bit number, so simply negating the value
    // would overflow.
    EXPECT_EQ(std::u16string(_ltow(INT32_MIN, buf, 10)), u"-2147483648");
    // Outside base 10 the bits are written as an unsigned number, so -1 is 2^32 - 1.
    EXPECT_EQ(std::u16string(_ltow(-1, buf, 16)), u"ffffffff");
    EXPECT_EQ(std::u16string(_ltow(5, buf, 2)), u"101");
    EXPECT_EQ(std::u16string(_ultow(4294967295u, buf, 10)), u"4294967295");
    // 35 is the highest single digit in base 36; base 1, in the next check, has no digits to write
    // and gives empty text.
    EXPECT_EQ(std::u16string(_ltow(35, buf, 36)), u"z");
    EXPECT_EQ(std::u16string(_ltow(5, buf, 1)), u"");
}

TEST(WinText, CaseMappingIsAsciiOnly)
{
    OLECHAR text[] = u"idwf_\u00E9z";
    EXPECT_EQ(CharUpperBuffW(text, 4), 4u);
    EXPECT_EQ(std::u16string(text), u"IDWF_\u00E9z");  // only the first 4 units
    // Covers all 7 units, and the accented letter stays as it is because only ASCII is mapped.
    EXPECT_EQ(CharLowerBuffW(text, 7), 7u);
    EXPECT_EQ(std::u16string(text), u"idwf_\u00E9z");
    EXPECT_TRUE(iswalpha(u'Q'));
    EXPECT_FALSE(iswalpha(u'\u00E9'));
    EXPECT_TRUE(iswspace(u'\n'));
    // U+0661 is a digit in Unicode but not in ASCII.
    EXPECT_FALSE(iswdigit(u'\u0661'));
}

TEST(WinText, CRuntimeStringFunctions)
{
    OLECHAR buf[16];
    EXPECT_EQ(std::u16string(wcscat(wcscpy(buf, u"ab"), u"cd")), u"abcd");
    EXPECT_EQ(wcslen(buf), 4u);
    EXPECT_EQ(wcsnlen(buf, 2), 2u);
    EXPECT_EQ(lstrlenW(nullptr), 0);
    // Filled with marks so that both the zero padding and the untouched fifth unit can be seen: a
    // count of 4 copies 2 units, adds 2 zeros and stops.
    OLECHAR padded[5] = {u'#', u'#', u'#', u'#', u'#'};
    wcsncpy(padded, u"xy", 4);
    EXPECT_EQ(std::u16string(padded, 5), std::u16string(u"xy\0\0#", 5));
    const OLECHAR* s = u"a.b.c";
    EXPECT_EQ(wcschr(s, u'.'), s + 1);
    EXPECT_EQ(wcsrchr(s, u'.'), s + 3);
    EXPECT_EQ(wcschr(s, u'z'), nullptr);
    // The terminator counts as part of the string, so searching for 0 finds index 5.
    EXPECT_EQ(wcschr(s, 0), s + 5);
    EXPECT_EQ(wcsstr(s, u"b.c"), s + 2);
    EXPECT_EQ(wcsstr(s, u"cd"), nullptr);
    EXPECT_EQ(wcsstr(s, u""), s);
    EXPECT_LT(wcsncmp(u"abc", u"abd", 3), 0);
    EXPECT_EQ(wcsncmp(u"abc", u"abd", 2), 0);
}

TEST(WinText, SwscanfReadsTheSubset)
{
    int d = 0, u = 0, x = 0, i = 0;
    LONG ld = 0;
    double lf = 0, le = 0;
    float f = 0;
    // The return value counts the fields stored. %i takes the base from the prefix, so 0x1A gives
    // 26, while %x reads ff without one.
    EXPECT_EQ(swscanf(u"  -12 34 ff 0x1A", u"%d %u %x %i", &d, &u, &x, &i), 4);
    EXPECT_EQ(d, -12);
    EXPECT_EQ(u, 34);
    EXPECT_EQ(x, 255);
    EXPECT_EQ(i, 26);
    EXPECT_EQ(swscanf(u"7,2.5e1xyz", u"%ld,%lf", &ld, &lf), 2);
    EXPECT_EQ(ld, 7);
    EXPECT_DOUBLE_EQ(lf, 25.0);
    // The length letter sets the type written: %f stores a float, %le a double, and the pointers
    // must match.
    EXPECT_EQ(swscanf(u"1.25 -3e-2", u"%f %le", &f, &le), 2);
    EXPECT_FLOAT_EQ(f, 1.25f);
    EXPECT_DOUBLE_EQ(le, -0.03);
    EXPECT_EQ(swscanf(u"x=3;y=4", u"x=%d;y=%d", &d, &u), 2);
    EXPECT_EQ(u, 4);
    // The first field takes two digits and leaves 345 to the second.
    EXPECT_EQ(swscanf(u"12345", u"%2d%d", &d, &u), 2);  // a width bounds the field
    EXPECT_EQ(d, 12);
    EXPECT_EQ(u, 345);
    EXPECT_EQ(swscanf(u"5 6", u"%*d %d", &d), 1);  // a suppressed field is read, not counted
    EXPECT_EQ(d, 6);
}

TEST(WinText, SwscanfCountsWhatWasAssigned)
{
    struct Row {
        const OLECHAR* text;
        const OLECHAR* format;
        int answer;
    };
    // -1 means the text ended before any conversion was tried; 0 means there was text but it did
    // not fit.
    const Row rows[] = {
        {u"", u"%lf", -1},         // ends before the first conversion
        {u"   ", u"%d", -1},
        {u"abc", u"%lf", 0},       // no number: nothing assigned
        {u"1.5", u"%lf", 1},
        {u"1.5 abc", u"%lf %lf", 1},
        {u"1.5", u"%lf %lf", 1},    // ends after the first conversion
        {u"1,5", u"%lf", 1},        // reads 1 and stops at the comma
        {u"q", u"x%d", 0},          // a literal that does not match
        {u"", u"x%d", -1},
        {u"12", u"%s", 0},          // outside the subset: stops
        {u"-", u"%d", 0},
    };
    for (const Row& r : rows) {
        // Only addresses of doubles are passed, so a row using %d must be one that assigns
        // nothing.
        double a = 0, b = 0;
        EXPECT_EQ(swscanf(r.text, r.format, &a, &b), r.answer) << "format " << static_cast<int>(r.format[1]);
    }
    double v = 0;
    EXPECT_EQ(swscanf(nullptr, u"%lf", &v), -1);
}

TEST(WinText, RealsKeepThePointInACommaProcessLocale)
{
    CommaLocale comma;
    // Without a comma locale in force the checks would pass without proving anything, so the test
    // is skipped.
    if (!CommaLocale::IsComma()) GTEST_SKIP() << "no comma locale could be made";
    double v = 0;
    EXPECT_EQ(swscanf(u"1.5", u"%lf", &v), 1);
    EXPECT_DOUBLE_EQ(v, 1.5);
    EXPECT_DOUBLE_EQ(_wtof(u"2.75"), 2.75);
}

}  // namespace
