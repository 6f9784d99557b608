/*
 * Checks the plain BSTR functions for allocating, reallocating, comparing and joining, then the
 * wrappers CComBSTR and CInBSTR, which must keep the same layout: a byte count before the text and
 * a zero unit after it. Texts are mostly read back by their stored length, so embedded nulls take
 * part in the checks. Tables of cases drive the plain functions, with Make turning an optional
 * text into a null or an allocated BSTR. What a plain function allocates the test frees itself,
 * unless a wrapper has taken it over. Null and empty differ as pointers yet compare as equal.
 */
#include "com/bstr.h"

#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include "bstrview.h"

namespace {

using namespace std::string_view_literals;

// Reads the stored byte count straight from the four bytes before the text, so the layout is
// checked apart from SysStringByteLen. The pointer must not be null.
uint32_t Prefix(BSTR b)
{
    uint32_t count;
    // Copied as bytes, because reading a uint32_t in place through a cast pointer would break the
    // aliasing rules.
    std::memcpy(&count, reinterpret_cast<char*>(b) - 4, 4);
    return count;
}

// One way to allocate and what must come of it. The call is held as a function so that each string
// is made, checked and freed within its own turn of the loop. The size is in bytes, since a BSTR
// may hold an odd number of them.
struct AllocCase {
    const char* name;
    std::function<BSTR()> make;
    bool null;
    UINT bytes;
    std::u16string_view text; // the first bytes/2 units
};

TEST(Bstr, AllocationKeepsLengthPrefixAndTerminator)
{
    // In the odd case the bytes of "abc" are 0x61, 0x62, 0x63: the first two make the one whole
    // unit 0x6261 in little-endian order, and the third shows only in the byte length.
    const AllocCase cases[] = {
        {"null text", [] { return SysAllocString(nullptr); }, true, 0, u""},
        {"empty text", [] { return SysAllocString(u""); }, false, 0, u""},
        {"text", [] { return SysAllocString(u"abc"); }, false, 6, u"abc"},
        {"len from null is zeroed", [] { return SysAllocStringLen(nullptr, 3); }, false, 6, u"\0\0\0"sv},
        {"len cuts the text", [] { return SysAllocStringLen(u"abcdef", 2); }, false, 4, u"ab"},
        {"len keeps embedded nulls", [] { return SysAllocStringLen(u"a\0b", 3); }, false, 6, u"a\0b"sv},
        {"len zero of a text", [] { return SysAllocStringLen(u"abc", 0); }, false, 0, u""},
        {"odd byte length", [] { return SysAllocStringByteLen("abc", 3); }, false, 3, u"\x6261"},
        {"byte length from null", [] { return SysAllocStringByteLen(nullptr, 5); }, false, 5, u"\0\0"sv},
    };
    for (const AllocCase& c : cases) {
        SCOPED_TRACE(c.name);
        BSTR b = c.make();
        EXPECT_EQ(b == nullptr, c.null);
        EXPECT_EQ(SysStringByteLen(b), c.bytes);
        // The division rounds down: 3 bytes count as 1 unit and 5 bytes as 2.
        EXPECT_EQ(SysStringLen(b), c.bytes / 2);
        if (b) {
            EXPECT_EQ(Prefix(b), c.bytes);
            EXPECT_EQ(View(b), c.text);
            // A whole zero unit follows the text, even after an odd byte count.
            EXPECT_EQ(b[(c.bytes + 1) / 2], u'\0');
            // The byte right after the data is zero too. For 3 bytes this is byte 3, while the
            // unit checked above, at index (3 + 1) / 2 = 2, covers bytes 4 and 5.
            EXPECT_EQ(reinterpret_cast<const char*>(b)[c.bytes], '\0');
        }
        // Runs for the null case as well, which SysFreeString accepts.
        SysFreeString(b);
    }
}

TEST(Bstr, SizesBeyondThirtyTwoBitsFailCleanly)
{
    // 0x80000000 units of two bytes come to 2^32 bytes, which would wrap to 0 in a 32-bit size.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
    // This count fits in 32 bits by itself, but not once the prefix and terminator are added.
    EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
    BSTR b = SysAllocString(u"keep");
    // A failed reallocation leaves the old string in place, so the caller still owns it and has to
    // free it.
    EXPECT_EQ(SysReAllocStringLen(&b, nullptr, 0x80000000u), FALSE);
    EXPECT_EQ(View(b), u"keep");
    SysFreeString(b);
}

TEST(Bstr, NullHasNoLengthAndFreesQuietly)
{
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(Bstr, ReallocationReplacesAndMayReadItsOwnText)
{
    BSTR b = SysAllocString(u"hello");
    // The old block may be freed only after its text has been copied, or the source would be gone.
    ASSERT_EQ(SysReAllocString(&b, b + 1), TRUE); // the new text lies inside the old one
    EXPECT_EQ(View(b), u"ello");
    ASSERT_EQ(SysReAllocStringLen(&b, b, 2), TRUE);
    EXPECT_EQ(View(b), u"el");
    // Without a source the two units are zeroed and keep nothing of the old "el".
    ASSERT_EQ(SysReAllocStringLen(&b, nullptr, 2), TRUE);
    EXPECT_EQ(View(b), u"\0\0"sv);
    // A null text succeeds and leaves a null BSTR, so this test has nothing left to free.
    ASSERT_EQ(SysReAllocString(&b, nullptr), TRUE);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(SysReAllocString(nullptr, u"x"), FALSE);
    EXPECT_EQ(SysReAllocStringLen(nullptr, u"x", 1), FALSE);
}

/// A test text: absent (a null BSTR) or a text that may hold embedded nulls.
using Text = std::optional<std::u16string_view>;

// An empty text gives an allocated BSTR of length zero, not null. The caller frees the result.
BSTR Make(const Text& t)
{
    return t ? SysAllocStringLen(t->data(), static_cast<UINT>(t->size())) : nullptr;
}

TEST(Bstr, VarBstrCmpIsOrdinalOverTheFullLength)
{
    struct Case {
        Text left, right;
        ULONG flags;
        HRESULT expected;
    };
    // Units are compared by value, and a text that is the start of the other sorts first. 'A'
    // (0x41) is below 'a' (0x61), so "ABC" is less than "abc" until case is ignored. '_' (0x5F)
    // lies between the two, so the way case is folded decides its place.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0, VARCMP_EQ},
        {std::nullopt, u"", 0, VARCMP_EQ},
        {u"", std::nullopt, 0, VARCMP_EQ},
        {std::nullopt, u"a", 0, VARCMP_LT},
        {u"a", std::nullopt, 0, VARCMP_GT},
        {u"abc", u"abc", 0, VARCMP_EQ},
        {u"abc", u"abd", 0, VARCMP_LT},
        {u"abc", u"ab", 0, VARCMP_GT},
        {u"ABC", u"abc", 0, VARCMP_LT},
        {u"ABC", u"abc", NORM_IGNORECASE, VARCMP_EQ},
        {u"a\0b"sv, u"a\0c"sv, 0, VARCMP_LT}, // embedded nulls do not end the comparison
        {u"a\0"sv, u"a", 0, VARCMP_GT},
        {u"_", u"A", NORM_IGNORECASE, VARCMP_LT}, // folds to lower case, so '_' sorts first
        {u"\u00C9", u"\u00E9", NORM_IGNORECASE, VARCMP_LT}, // non-ASCII letters do not fold
    };
    for (const Case& c : cases) {
        BSTR l = Make(c.left);
        BSTR r = Make(c.right);
        EXPECT_EQ(VarBstrCmp(l, r, LOCALE_USER_DEFAULT, c.flags), c.expected)
            << (c.left ? std::string(c.left->begin(), c.left->end()) : "<null>") << " vs "
            << (c.right ? std::string(c.right->begin(), c.right->end()) : "<null>");
        SysFreeString(l);
        SysFreeString(r);
    }
}

TEST(Bstr, VarBstrCatCountsNullAsEmpty)
{
    struct Case {
        Text left, right;
        std::u16string_view joined;
    };
    // The first length must include embedded nulls: "a\0" has 2 units and "b" has 1, so the join
    // has 3.
    const Case cases[] = {
        {std::nullopt, std::nullopt, u""},
        {u"ab", std::nullopt, u"ab"},
        {std::nullopt, u"cd", u"cd"},
        {u"a\0"sv, u"b", u"a\0b"sv},
    };
    for (const Case& c : cases) {
        BSTR l = Make(c.left);
        BSTR r = Make(c.right);
        BSTR out = nullptr;
        ASSERT_EQ(VarBstrCat(l, r, &out), S_OK);
        ASSERT_NE(out, nullptr); // a join is never null, even of two nulls
        EXPECT_EQ(View(out), c.joined);
        SysFreeString(out);
        SysFreeString(l);
        SysFreeString(r);
    }
    EXPECT_EQ(VarBstrCat(nullptr, nullptr, nullptr), E_POINTER);
}

TEST(CComBstr, NullAndEmptyStayDistinct)
{
    CComBSTR none;
    CComBSTR nullText(static_cast<const OLECHAR*>(nullptr));
    // Given a length of zero, the pointer decides: null stays null here, while a real text below
    // gives an empty string.
    CComBSTR noLength(0u, nullptr);
    CComBSTR empty(u"");
    CComBSTR emptyOfLength(0u, u"abc");
    // A default view has a null data pointer, yet it counts as an empty text and not as null.
    CComBSTR emptyView(std::u16string_view{});
    EXPECT_TRUE(none.IsNull());
    EXPECT_TRUE(nullText.IsNull());
    EXPECT_TRUE(noLength.IsNull());
    EXPECT_FALSE(empty.IsNull());
    EXPECT_FALSE(emptyOfLength.IsNull());
    EXPECT_FALSE(emptyView.IsNull());
    EXPECT_TRUE(none == empty); // but they compare equal
    EXPECT_TRUE(none == static_cast<const OLECHAR*>(nullptr));
    CComBSTR copy(none);
    EXPECT_TRUE(copy.IsNull());
}

TEST(CComBstr, CopiesKeepTheFullLengthAndOwnTheirText)
{
    CComBSTR a(3u, u"x\0y");
    CComBSTR b(a);
    // Each object holds its own block; a shared one would be freed twice.
    EXPECT_NE(b.m_str, a.m_str);
    EXPECT_EQ(b.View(), u"x\0y"sv);
    CComBSTR c;
    c = a;
    EXPECT_EQ(c.View(), u"x\0y"sv);
    const CComBSTR& same = c; // through a reference, as a caller meets it (and no compiler warns)
    c = same;                 // self-assignment keeps the text
    EXPECT_EQ(c.View(), u"x\0y"sv);
    c = u"new";
    EXPECT_EQ(c.View(), u"new");
    c = static_cast<const OLECHAR*>(nullptr);
    EXPECT_TRUE(c.IsNull());
    // A move hands the block over and leaves the source null, so only one object frees it.
    CComBSTR moved(std::move(a));
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(moved.Length(), 3u);
    b = std::move(moved);
    EXPECT_EQ(b.Length(), 3u);
}

TEST(CComBstr, CopyToGivesAnOwnedCopy)
{
    CComBSTR text(u"abc");
    BSTR out = nullptr;
    ASSERT_EQ(text.CopyTo(&out), S_OK);
    EXPECT_NE(out, text.m_str);
    EXPECT_EQ(View(out), u"abc");
    SysFreeString(out);
    EXPECT_EQ(text.CopyTo(nullptr), E_POINTER);
    CComBSTR none;
    // CopyTo treats its argument as a pure out parameter and writes over it without freeing, so a
    // second pointer is kept to free the old string.
    out = SysAllocString(u"overwritten, not freed");
    BSTR keep = out;
    ASSERT_EQ(none.CopyTo(&out), S_OK);
    EXPECT_EQ(out, nullptr);
    SysFreeString(keep);
}

TEST(CComBstr, AppendJoinsAndSurvivesFailure)
{
    CComBSTR s;
    ASSERT_EQ(s.Append(static_cast<const OLECHAR*>(nullptr)), S_OK);
    EXPECT_TRUE(s.IsNull()); // no text leaves null as it is
    ASSERT_EQ(s.Append(u""), S_OK);
    EXPECT_FALSE(s.IsNull()); // an empty text makes it empty
    ASSERT_EQ(s.Append(u"ab"), S_OK);
    ASSERT_EQ(s.Append(u"c\0d", 3), S_OK);
    EXPECT_EQ(s.View(), u"abc\0d"sv);
    // The source is the very block being replaced, so it has to be read before it is freed. Five
    // units become ten.
    ASSERT_EQ(s.AppendBSTR(s.m_str), S_OK); // its own text, over its full length
    EXPECT_EQ(s.View(), u"abc\0dabc\0d"sv);
    // A null source with a count is an error, unlike the null text without a count above.
    EXPECT_EQ(s.Append(nullptr, 2), E_POINTER);
    EXPECT_EQ(s.Append(u"x", 0x80000000u), E_OUTOFMEMORY);
    // Both failed calls left the ten units as they were.
    EXPECT_EQ(s.Length(), 10u);
}

TEST(CComBstr, AppendOfAPlainBufferReadsToItsTerminatorOnly)
{
    OLECHAR digits[8] = u"123"; // no length prefix before it: must never be read as a BSTR
    CComBSTR s(u"x");
    ASSERT_EQ(s.Append(digits), S_OK);
    CComBSTR tail(u"y");
    // Here the argument is a CComBSTR, appended after the plain buffer gave its three digits.
    ASSERT_EQ(s.Append(tail), S_OK);
    EXPECT_EQ(s.View(), u"x123y"sv);
}

TEST(CComBstr, FailedAllocationThrowsBadAlloc)
{
    // A constructor has no HRESULT to return, so a length too big to allocate is reported by an
    // exception.
    EXPECT_THROW(CComBSTR(0x80000000u, nullptr), std::bad_alloc);
}

TEST(CComBstr, AttachDetachAndEmptyTransferOwnership)
{
    CComBSTR s(u"one");
    s.Attach(SysAllocString(u"two")); // frees "one"
    EXPECT_EQ(s.View(), u"two");
    // Detach gives the block to the caller, who must free it, and leaves the object null.
    BSTR raw = s.Detach();
    EXPECT_TRUE(s.IsNull());
    SysFreeString(raw);
    CComBSTR t(u"three");
    // Taking the address yields that of the held BSTR, which lets the object serve as an out
    // argument.
    BSTR* slot = &t;
    EXPECT_EQ(*slot, t.m_str);
    t.Empty();
    EXPECT_TRUE(t.IsNull());
}

} // namespace

namespace {

TEST(CInBstr, ReadsAsTheBstrOfItsText)
{
    const std::u16string longest(63, u'n');   // the longest kept inside the object
    const std::u16string longer(64, u'x');     // goes to the heap
    const std::u16string_view texts[] = {u"", u"X", u"ConnectorPointX", longest, longer};
    // Texts of 63 and 64 units stand on either side of the limit, so both kinds of storage must
    // show the same prefix, text and terminator.
    for (std::u16string_view text : texts) {
        SCOPED_TRACE(text.size());
        const std::u16string copy(text);
        CInBSTR b(copy.c_str());
        ASSERT_NE(static_cast<BSTR>(b), nullptr);
        EXPECT_EQ(SysStringLen(b), text.size());
        EXPECT_EQ(Prefix(b), text.size() * 2);
        EXPECT_EQ(View(b), text);
        EXPECT_EQ(static_cast<BSTR>(b)[text.size()], u'\0');
        // Compared as any BSTR is: over its full length, equal to a heap copy of the text.
        CComBSTR owned(text);
        EXPECT_EQ(VarBstrCmp(b, owned, 0, 0), VARCMP_EQ);
    }
    // A null text stays a null BSTR and does not become an empty one.
    EXPECT_EQ(static_cast<BSTR>(CInBSTR(nullptr)), nullptr);
}

} // namespace
