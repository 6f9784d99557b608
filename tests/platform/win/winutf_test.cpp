/*
 * Checks conversion between UTF-8 and UTF-16 in two styles: strict functions that report failure,
 * and lenient ones that put U+FFFD in place of what is broken. The same text is run through both,
 * so a change to one that breaks its agreement with the other shows up. The Win32 calls
 * MultiByteToWideChar and WideCharToMultiByte are then checked for their counts, buffer limits and
 * error codes.
 */
#include "win/winutf.h"

#include <gtest/gtest.h>

#include "win/winmessage.h"

namespace {

// One text in both encodings. Strings rather than pointers, so that a zero in the middle is kept
// with an explicit length.
struct Row {
    std::string utf8;
    std::u16string utf16;
};

// Valid text in both forms: one-, two-, three- and four-byte characters.
const Row kValid[] = {
    {"", u""},
    {"abc", u"abc"},
    {"\xC3\xA9", u"\u00E9"},
    {"\xE2\x82\xAC", u"\u20AC"},
    {"\xEF\xBF\xBF", u"\uFFFF"},
    {"\xF0\x9F\x98\x80", u"\U0001F600"},
    {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
};

TEST(WinUtf, ValidTextConvertsBothWays)
{
    for (const Row& r : kValid) {
        // Starts with other text, so that a conversion that appends, or skips an empty input, is
        // caught.
        std::string narrow = "junk";
        std::u16string wide = u"junk";
        EXPECT_TRUE(Utf16ToUtf8(r.utf16, narrow));
        EXPECT_EQ(narrow, r.utf8);
        EXPECT_TRUE(Utf8ToUtf16(r.utf8, wide));
        EXPECT_EQ(wide, r.utf16);
        EXPECT_EQ(ToUtf8(r.utf16), r.utf8);
        EXPECT_EQ(ToUtf16(r.utf8), r.utf16);
    }
}

TEST(WinUtf, InvalidUtf16IsRejectedStrictlyAndReplacedLeniently)
{
    // U+FFFD is the three bytes EF BF BD in UTF-8. The literal is split before "b" because b is a
    // hex digit and would join the escape. In the reversed pair each half is broken by itself, so
    // two replacements result.
    const std::pair<std::u16string, std::string> rows[] = {
        {std::u16string(u"a") + char16_t(0xD800) + u"b", "a\xEF\xBF\xBD" "b"},  // lone high surrogate
        {std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},                  // lone low surrogate
        {std::u16string(u"x") + char16_t(0xD83D), "x\xEF\xBF\xBD"},              // high surrogate at the end
        {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // reversed pair
    };
    for (const auto& [wide, lenient] : rows) {
        std::string out;
        EXPECT_FALSE(Utf16ToUtf8(wide, out));
        EXPECT_EQ(ToUtf8(wide), lenient);
    }
}

TEST(WinUtf, InvalidUtf8IsRejectedStrictlyAtItsOffsetAndReplacedLeniently)
{
    // The offset is where the broken sequence starts, not where it is found to be broken: E2 82
    // gives 0. In the Document row 16 bytes precede the FF, and in the last row 1 + 2 + 1 + 4 + 1
    // = 9 bytes precede the C3. A truncated but well-begun sequence gives one replacement, while
    // an overlong, surrogate or out-of-range form gives one for each byte.
    const struct {
        std::string narrow;
        std::u16string lenient;
        size_t invalidAt; ///< the byte offset the strict conversion names
    } rows[] = {
        {"a\x80z", u"a\uFFFDz", 1},                 // stray continuation byte
        {"\xC0\xAF", u"\uFFFD\uFFFD", 0},           // overlong '/'
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", 0}, // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", 0},  // beyond U+10FFFF
        {"\xE2\x82", u"\uFFFD", 0},                 // truncated: one replacement for the broken sequence
        {"\xE2\x82x", u"\uFFFDx", 0},
        {"\xFF", u"\uFFFD", 0},
        {"<Document Name=\"\xFF\xFE\xC3\"/>", u"<Document Name=\"\uFFFD\uFFFD\uFFFD\"/>", 16},
        {"h\xC3\xA9 \xF0\x9F\x98\x80 \xC3", u"h\u00E9 \U0001F600 \uFFFD", 9}, // after well-formed multi-byte text
    };
    for (const auto& row : rows) {
        std::u16string out;
        // Called without the offset first, since that argument is optional.
        EXPECT_FALSE(Utf8ToUtf16(row.narrow, out)) << row.narrow;
        // 99 is not an offset in the table, so a conversion that fails without setting it is
        // noticed.
        size_t invalidAt = 99;
        EXPECT_FALSE(Utf8ToUtf16(row.narrow, out, &invalidAt)) << row.narrow;
        EXPECT_EQ(invalidAt, row.invalidAt) << row.narrow;
        EXPECT_EQ(ToUtf16(row.narrow), row.lenient) << row.narrow;
    }
    std::u16string out;
    // On success the offset must be left as it was.
    size_t untouched = 99;
    EXPECT_TRUE(Utf8ToUtf16("h\xC3\xA9", out, &untouched));
    EXPECT_EQ(out, u"h\u00E9");
    EXPECT_EQ(untouched, 99u);
    // The cast picks the pointer overload, for which null counts as empty text.
    EXPECT_EQ(ToUtf8(static_cast<const OLECHAR*>(nullptr)), "");
}

TEST(WinUtf, MultiByteToWideCharCountRules)
{
    OLECHAR buffer[8];
    // Length -1 means up to and including the terminator: h, the accented letter and the zero make
    // 3 units. An explicit length of 3 bytes leaves the zero out and gives 2. A buffer size of 0
    // asks only for the count.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, nullptr, 0), 3);  // with the terminator
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", 3, nullptr, 0), 2);
    // CP_ACP is expected to read the bytes as UTF-8 too.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "h\xC3\xA9", -1, buffer, 8), 3);
    EXPECT_EQ(std::u16string(buffer), u"h\u00E9");
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, buffer, 8), 2);  // a surrogate pair
    // 7 units are needed with the terminator and 3 are offered; the failure is a 0 result with the
    // reason in GetLastError, read before another call can change it.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcdef", -1, buffer, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    // The same bytes that fail under the strict flag convert without it, and the bad byte becomes
    // U+FFFD.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xFF", 2, buffer, 8), 2);
    EXPECT_EQ(buffer[1], 0xFFFD);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A length of 0 is not a way to say empty text; it gives the failure result.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a", 0, buffer, 8), 0);
}

TEST(WinUtf, WideCharToMultiByteCountRules)
{
    char buffer[8];
    // Starts as TRUE so that the check for FALSE shows the call really cleared it.
    BOOL usedDefault = TRUE;
    // 1 byte for h, 2 for the accented letter and 1 for the terminator.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"h\u00E9", -1, nullptr, 0, nullptr, nullptr), 4);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"h\u00E9", -1, buffer, 8, nullptr, &usedDefault), 4);
    EXPECT_EQ(std::string(buffer), "h\xC3\xA9");
    EXPECT_FALSE(usedDefault);
    // The pair needs 4 bytes in UTF-8, one more than the room given.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\U0001F600", 2, buffer, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // Passed with length 1, so the zero is not converted and the result is the surrogate alone.
    const OLECHAR lone[] = {0xD800, 0};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 1, buffer, 8, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    // The replacement character takes 3 bytes, and its use is reported through the flag.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 1, buffer, 8, nullptr, &usedDefault), 3);
    EXPECT_TRUE(usedDefault);
}

}  // namespace
