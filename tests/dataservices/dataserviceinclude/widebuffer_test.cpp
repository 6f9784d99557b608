/*
 * Checks a growable UTF-16 buffer that starts in a fixed area of its own and moves to a heap block
 * once the text and its terminator no longer fit. Each test builds its own buffers, changes them
 * through reserving, appending, assigning or formatting, and then compares text, length, capacity
 * or storage place with exact figures. Those figures pin the growth arithmetic, so a change of
 * block size or growth factor shows up here first.
 */
#include "widebuffer.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::u16string Text(const WideBuffer& b)
{
    return std::u16string(b.Text());
}

TEST(WideBuffer, StartsInItsFixedAreaAndMovesToTheHeap)
{
    FixedWideBuffer<16> buffer;
    EXPECT_EQ(Text(buffer), u"");
    ASSERT_EQ(buffer.Append(u"0123456789"), S_OK);
    EXPECT_FALSE(buffer.IsOnHeap());
    EXPECT_EQ(buffer.Capacity(), 16u);
    ASSERT_EQ(buffer.Append(u"abcdef"), S_OK); // needs 17 units with the terminator
    EXPECT_TRUE(buffer.IsOnHeap());
    EXPECT_EQ(buffer.Capacity(), 512u);
    EXPECT_EQ(Text(buffer), u"0123456789abcdef");
    EXPECT_EQ(buffer.Length(), 16u);
}

TEST(WideBuffer, GrowsToTheNextMultipleOf512AboveNeededPlusOne)
{
    // The terminator counts as one more unit and the multiple is strictly above that sum: 510 + 1
    // = 511 gives 512, while 511 + 1 = 512 already goes on to 1024.
    struct Row {
        size_t needed, capacity;
    } rows[] = {{600, 1024}, {1023, 1536}, {511, 1024}, {510, 512}, {5102, 5120}};
    for (const Row& r : rows) {
        FixedWideBuffer<8> buffer;
        ASSERT_EQ(buffer.Reserve(r.needed), S_OK);
        EXPECT_EQ(buffer.Capacity(), r.capacity) << r.needed;
    }
    FixedWideBuffer<64> roomy;
    // 63 units and the terminator fill the 64 exactly, so the text still fits in place.
    ASSERT_EQ(roomy.Reserve(63), S_OK);
    EXPECT_FALSE(roomy.IsOnHeap());
    // Adding one for the terminator to this largest size_t would wrap to 0 and seem to fit.
    EXPECT_EQ(roomy.Reserve(static_cast<size_t>(-1)), E_OUTOFMEMORY); // refused, text unchanged
    EXPECT_EQ(roomy.Capacity(), 64u);
}

TEST(WideBuffer, GrowsGeometricallySoThatAppendingUnitByUnitCopiesLinearly)
{
    // An error description quoting a megabyte of request is built a unit at a time: each move
    // to a larger block copies the text, so the moves must be logarithmically few and the
    // units they copy fewer than twice the text.
    WideBuffer buffer(nullptr, 0);
    constexpr size_t kUnits = size_t{1} << 20;
    size_t moves = 0, copied = 0, capacity = buffer.Capacity();
    for (size_t i = 0; i < kUnits; ++i) {
        ASSERT_EQ(buffer.Append(u'x'), S_OK);
        if (buffer.Capacity() == capacity) continue;
        EXPECT_GE(buffer.Capacity(), 2 * capacity) << "at " << i;
        ++moves;
        // i is the length before this append, hence what the move carried over. The first move
        // copies 0 units, later ones 511, 1023 and so on up to 2^20 - 1, which add up to less than
        // 2^21.
        copied += i;
        capacity = buffer.Capacity();
    }
    EXPECT_EQ(buffer.Length(), kUnits);
    EXPECT_LE(moves, 13u); // 512, 1024, ... 2^21
    EXPECT_LT(copied, 2 * kUnits);

    FixedWideBuffer<8> grown;
    ASSERT_EQ(grown.Reserve(600), S_OK);
    ASSERT_EQ(grown.Reserve(1024), S_OK); // one more than fits: twice 1024, not 1024 + 512
    EXPECT_EQ(grown.Capacity(), 2048u);
    ASSERT_EQ(grown.Reserve(5000), S_OK); // more than twice: what is needed, rounded to 512
    EXPECT_EQ(grown.Capacity(), 5120u);
}

TEST(WideBuffer, AppendsNoMoreThanTheTextHolds)
{
    FixedWideBuffer<8> buffer;
    const OLECHAR shortText[] = u"xy";
    ASSERT_EQ(buffer.Append(shortText, 100000), S_OK); // a count beyond the text stops at its end
    EXPECT_EQ(Text(buffer), u"xy");
    ASSERT_EQ(buffer.Append(u"abcdef", 3), S_OK);
    ASSERT_EQ(buffer.Append(nullptr), S_OK);
    ASSERT_EQ(buffer.Append(u""), S_OK);
    ASSERT_EQ(buffer.Append(u'!'), S_OK);
    EXPECT_EQ(Text(buffer), u"xyabc!");
}

TEST(WideBuffer, AppendsItsOwnTextWhileGrowing)
{
    FixedWideBuffer<8> buffer;
    buffer.Append(u"abcde");
    // The source lies inside the buffer, and 5 + 5 units with the terminator exceed 8. The old
    // text must stay readable until it has been copied into the new block.
    ASSERT_EQ(buffer.Append(buffer.Text()), S_OK);
    EXPECT_EQ(Text(buffer), u"abcdeabcde");
    ASSERT_EQ(buffer.Assign(buffer.Text() + 5), S_OK);
    EXPECT_EQ(Text(buffer), u"abcde");
}

TEST(WideBuffer, AssignReplacesAndClearKeepsStorage)
{
    FixedWideBuffer<4> buffer;
    buffer.Append(u"a long text on the heap");
    ASSERT_EQ(buffer.Assign(u"new"), S_OK);
    EXPECT_EQ(Text(buffer), u"new");
    buffer.Clear();
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_TRUE(buffer.IsOnHeap());
}

TEST(WideBuffer, AppendFormatGrowsAndFormatsAgain)
{
    FixedWideBuffer<12> buffer;
    buffer.Append(u"id=");
    ASSERT_EQ(buffer.AppendFormat(u"%ld;", static_cast<LONG>(-42)), S_OK);
    EXPECT_EQ(Text(buffer), u"id=-42;");
    std::u16string name(700, u'n');
    // 7 units stand already and 706 are added, so 714 with the terminator round up to 1024. The
    // earlier text must survive the second formatting.
    ASSERT_EQ(buffer.AppendFormat(u"[%ls] %.16g", name.c_str(), 1.5), S_OK);
    EXPECT_EQ(Text(buffer), u"id=-42;[" + name + u"] 1.5");
    EXPECT_EQ(buffer.Capacity(), 1024u);
}

TEST(WideBuffer, WithoutAFixedAreaStartsOnTheHeap)
{
    // Without an area the stated 100 does not count: capacity reads 0, yet Text still yields an
    // empty string.
    WideBuffer buffer(nullptr, 100);
    EXPECT_EQ(Text(buffer), u"");
    EXPECT_EQ(buffer.Capacity(), 0u);
    ASSERT_EQ(buffer.AppendFormat(u"%d", 7), S_OK);
    EXPECT_EQ(Text(buffer), u"7");
    EXPECT_EQ(buffer.Capacity(), 512u);
}

} // namespace
