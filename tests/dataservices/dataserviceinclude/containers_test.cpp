/*
 * Checks the growth, ordering, ownership and bounds behaviour of the container templates and
 * wide-string helpers. The first tests pin down the free functions for capacity growth and binary
 * search; the later ones exercise the sets and arrays through their public calls, looking at
 * contents, capacity and result codes. Object lifetime is observed by reading the count that
 * AddRef returns and undoing that probe with Release. Each test builds its own containers, so none
 * depends on another having run.
 */
#include "containers.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>
#include "com/objectbase.h"

namespace {

// A counted object, so tests see references taken and released.
struct ICounted : ComInterface<IUnknown, MakeGuid("6C1E0A5E-0D55-4A43-9B2E-5F1A3C7E9D01")> {};
// Has no members of its own; tests create it with MakeComObject and watch its reference count.
class Counted : public ComObjectRoot<ICounted> {};

TEST(NextContainerCapacity, DoublesAtEverySize)
{
    // Each row gives a capacity, a granule and the expected next capacity. Zero starts at one
    // granule, other sizes double. Doubling 0x40000000 would leave the signed 32-bit range, so the
    // result is the largest multiple of the granule that fits: 0x7FFFFFFC for 4, 0x7FFFFFF8 for 8.
    // An answer of 0 means no growth is possible, as for a negative capacity, one already at the
    // cap, or a granule of 0.
    struct Row {
        LONG capacity, granule, next;
    } rows[] = {
        {0, 8, 8}, {8, 8, 16}, {16, 8, 32}, {512, 8, 1024}, {1024, 8, 2048}, {1536, 8, 3072},
        {0, 4, 4}, {4, 4, 8},  {8, 4, 16},  {512, 4, 1024}, {1024, 4, 2048}, {1 << 20, 4, 1 << 21},
        {0x40000000, 4, 0x7FFFFFFC}, {0x40000000, 8, 0x7FFFFFF8}, // capped in the 32-bit range
        {-1, 4, 0}, {0x7FFFFFFC, 4, 0}, {0, 0, 0},             // and no growth past it
    };
    for (const Row& r : rows)
        EXPECT_EQ(NextContainerCapacity(r.capacity, r.granule), r.next) << r.capacity << " by " << r.granule;
}

TEST(SortedSearch, EmptyRangeAndKeyBelowFirstEndAtZero)
{
    // Starts at a value no search can produce, so the check for 0 proves that an empty range still
    // writes the position.
    LONG position = -7;
    EXPECT_FALSE(SortedSearch(0, [](LONG) { return 0; }, &position));
    EXPECT_EQ(position, 0);

    std::vector<int> items{10, 20, 30};
    auto against = [&](int key) {
        // The comparison answers for the key against item i: negative when the key belongs before
        // it, positive when after.
        return [&items, key](LONG i) { return key < items[i] ? -1 : (key > items[i] ? 1 : 0); };
    };
    EXPECT_FALSE(SortedSearch(3, against(5), &position));
    EXPECT_EQ(position, 0);
    EXPECT_FALSE(SortedSearch(3, against(35), &position));
    EXPECT_EQ(position, 3);
    // A miss reports where the key would be inserted: 25 falls between 20 and 30, hence 2, and 35
    // above falls past the end, hence 3.
    EXPECT_FALSE(SortedSearch(3, against(25), &position));
    EXPECT_EQ(position, 2);
    EXPECT_TRUE(SortedSearch(3, against(20), &position));
    EXPECT_EQ(position, 1);
}

TEST(SortedIdSet, KeepsUniqueIdsAscending)
{
    SortedIdSet set;
    ULONG position = 99;
    EXPECT_FALSE(set.Find(5, &position));
    EXPECT_EQ(position, 0u);
    // Seven inserts with 10 given twice leave six ids. The order is signed, so 0x80000000 is the
    // lowest value and comes before -5.
    for (LONG id : {30, 10, 20, -5, 10, 0x7FFFFFFF, static_cast<LONG>(0x80000000)})
        set.Insert(id);
    std::vector<LONG> ids(set.begin(), set.end());
    EXPECT_EQ(ids, (std::vector<LONG>{static_cast<LONG>(0x80000000), -5, 10, 20, 30, 0x7FFFFFFF}));
    EXPECT_FALSE(set.Insert(20));
    EXPECT_EQ(set.Count(), 6u);
    EXPECT_TRUE(set.Find(20, &position));
    EXPECT_EQ(position, 3u);
    EXPECT_EQ(set[99], 0); // outside the set: no read past the storage
}

TEST(SortedIdSet, GrowsAt9th513thAnd1025thId)
{
    SortedIdSet set;
    std::vector<std::pair<LONG, ULONG>> seen; // (ids inserted, capacity)
    for (LONG id = 1; id <= 1025; ++id) {
        // Multiples of 3 leave gaps between the ids, so the lookup of 3 * 700 + 1 at the end tests
        // a value that falls inside the range but was not inserted.
        set.Insert(id * 3);
        // Samples both sides of each growth step: the capacity must hold until the set is full and
        // double on the next id.
        if (id == 1 || id == 8 || id == 9 || id == 512 || id == 513 || id == 1024 || id == 1025)
            seen.emplace_back(id, set.Capacity());
    }
    EXPECT_EQ(seen, (std::vector<std::pair<LONG, ULONG>>{
                        {1, 8}, {8, 8}, {9, 16}, {512, 512}, {513, 1024}, {1024, 1024}, {1025, 2048}}));
    EXPECT_EQ(set.Count(), 1025u);
    EXPECT_TRUE(set.Contains(3 * 700));
    EXPECT_FALSE(set.Contains(3 * 700 + 1));
}

TEST(SortedIdSet, MergesAnAscendingRunWithRepeatsInOnePass)
{
    SortedIdSet set;
    for (LONG id : {5, 20, 40})
        set.Insert(id);
    // The run repeats 5, which the set also holds already, and shares 20 with it. The four new ids
    // -7, 10, 30 and 0x7FFFFFFF bring the count from 3 to 7, with ids landing before, between and
    // after the old ones.
    const LONG run[] = {-7, 5, 5, 10, 20, 30, 0x7FFFFFFF};
    ASSERT_TRUE(set.InsertAscending(run, std::size(run)));
    EXPECT_EQ(std::vector<LONG>(set.begin(), set.end()), (std::vector<LONG>{-7, 5, 10, 20, 30, 40, 0x7FFFFFFF}));
    EXPECT_TRUE(set.InsertAscending(nullptr, 0));
    EXPECT_EQ(set.Count(), 7u);
    EXPECT_TRUE(set.Insert(35)) << "the merged set is still one to insert into";
    // Ids -7, 5, 10, 20 and 30 precede it, so 35 lands at index 5.
    EXPECT_EQ(set[5], 35);

    SortedIdSet empty;
    // Repeats within the run must collapse even when the set has nothing to compare them with.
    const LONG ones[] = {1, 1, 1};
    ASSERT_TRUE(empty.InsertAscending(ones, std::size(ones)));
    EXPECT_EQ(std::vector<LONG>(empty.begin(), empty.end()), (std::vector<LONG>{1}));
}

TEST(SortedIdSet, RemovesOneIdOrARunOfIdsKeepingTheRestInOrder)
{
    SortedIdSet set;
    const LONG ids[] = {-7, 5, 10, 20, 30, 40, 0x7FFFFFFF};
    ASSERT_TRUE(set.InsertAscending(ids, std::size(ids)));
    EXPECT_TRUE(set.Remove(10));
    EXPECT_FALSE(set.Remove(10));
    EXPECT_FALSE(set.Remove(11));
    EXPECT_EQ(std::vector<LONG>(set.begin(), set.end()), (std::vector<LONG>{-7, 5, 20, 30, 40, 0x7FFFFFFF}));

    // Absent ids and repeats are passed over; the last id and the first go too.
    const LONG run[] = {-8, -7, 6, 30, 30, 35, 0x7FFFFFFF};
    set.RemoveAscending(run, std::size(run));
    EXPECT_EQ(std::vector<LONG>(set.begin(), set.end()), (std::vector<LONG>{5, 20, 40}));
    EXPECT_TRUE(set.Insert(25)) << "what remains is still one set to insert into";
    EXPECT_EQ(std::vector<LONG>(set.begin(), set.end()), (std::vector<LONG>{5, 20, 25, 40}));
    set.RemoveAscending(nullptr, 0);
    EXPECT_EQ(set.Count(), 4u);
}

TEST(PointerArray, GrowsFromFourSlotsAndChecksIndexes)
{
    PointerArray<> array;
    // An index equal to the count appends; anything beyond it or negative is refused.
    EXPECT_EQ(array.InsertAt(1), E_INVALIDARG); // past the end of an empty array
    EXPECT_EQ(array.InsertAt(-1), E_INVALIDARG);
    ASSERT_EQ(array.InsertAt(0), S_OK);
    EXPECT_EQ(array.Capacity(), 4);
    // InsertAt opens a null slot that SetAt can fill later.
    EXPECT_EQ(array[0], nullptr);
    for (int i = 0; i < 4; ++i)
        array.InsertAt(array.Count());
    EXPECT_EQ(array.Count(), 5);
    EXPECT_EQ(array.Capacity(), 8);
    EXPECT_EQ(array[5], nullptr);
    EXPECT_EQ(array[-1], nullptr);
    // SetAt replaces existing slots only, so an index equal to the count fails here although
    // InsertAt would accept it.
    EXPECT_EQ(array.SetAt(5, nullptr), E_INVALIDARG);
    EXPECT_FALSE(array.RemoveAt(5));
}

TEST(PointerArray, HoldsAndReleasesReferences)
{
    ComPtr<CComObject<Counted>> object = MakeComObject<Counted>();
    {
        PointerArray<ICounted> array;
        ASSERT_EQ(array.Add(object.Get()), S_OK);
        ASSERT_EQ(array.Add(object.Get()), S_OK);
        // One reference from object, two from the array and one from this probe make 4. The
        // Release that follows takes the probe back, so later counts stay exact.
        EXPECT_EQ(object->AddRef(), 4u);
        object->Release();
        EXPECT_TRUE(array.RemoveAt(0));
        EXPECT_EQ(object->AddRef(), 3u);
        object->Release();
    }
    // The inner scope has destroyed the array, leaving the reference of object plus this probe.
    EXPECT_EQ(object->AddRef(), 2u); // the array's last reference went with it
    object->Release();
}

TEST(InterfacePtrArray, AllocatesItsCapacityUpFront)
{
    EXPECT_EQ(InterfacePtrArray<>(0).Capacity(), 0);
    EXPECT_EQ(InterfacePtrArray<>(-3).Capacity(), 0);
    // The requested size is rounded up, here from 5 to 8, while the count stays 0.
    EXPECT_EQ(InterfacePtrArray<>(5).Capacity(), 8);
    EXPECT_EQ(InterfacePtrArray<>(5).Count(), 0);
}

TEST(PointerArray, FindSortedByAddress)
{
    std::vector<ComPtr<CComObject<Counted>>> objects;
    for (int i = 0; i < 5; ++i)
        objects.push_back(MakeComObject<Counted>());
    // FindSorted expects ascending addresses, and allocation order does not guarantee them. The
    // casts to uintptr_t give a well-defined order for pointers to unrelated objects.
    std::sort(objects.begin(), objects.end(),
              [](const auto& a, const auto& b) { return reinterpret_cast<uintptr_t>(a.Get()) < reinterpret_cast<uintptr_t>(b.Get()); });
    PointerArray<ICounted> array;
    LONG position = -1;
    EXPECT_FALSE(array.FindSorted(objects[2].Get(), &position));
    EXPECT_EQ(position, 0);
    // Leaves out object 2, so searching for it must report the gap at index 2, which object 3 now
    // occupies.
    for (int i : {0, 1, 3, 4})
        array.Add(objects[i].Get());
    EXPECT_FALSE(array.FindSorted(objects[2].Get(), &position));
    EXPECT_EQ(position, 2);
    EXPECT_TRUE(array.FindSorted(objects[3].Get(), &position));
    EXPECT_EQ(position, 2);
}

TEST(ObjectPtrSet, InsertsEachPointerOnceInAddressOrder)
{
    auto a = MakeComObject<Counted>();
    auto b = MakeComObject<Counted>();
    ObjectPtrSet<ICounted> set;
    EXPECT_TRUE(set.Insert(b.Get()));
    EXPECT_TRUE(set.Insert(a.Get()));
    EXPECT_FALSE(set.Insert(a.Get()));
    EXPECT_FALSE(set.Insert(nullptr));
    ASSERT_EQ(set.Count(), 2);
    // Compares addresses rather than expecting a before b, since either object may have been
    // allocated lower. The strict comparison also rules out a duplicate.
    EXPECT_LT(reinterpret_cast<uintptr_t>(set[0]), reinterpret_cast<uintptr_t>(set[1]));
    EXPECT_TRUE(set.Contains(b.Get()));
}

TEST(BufferArray, OwnsCopiesAndGrowsFromFour)
{
    BufferArray array;
    OLECHAR text[] = u"first";
    ASSERT_EQ(array.Add(text), S_OK);
    text[0] = u'F'; // the array holds its own copy
    EXPECT_EQ(std::u16string(array[0]), u"first");
    EXPECT_EQ(array.Capacity(), 4);
    for (int i = 0; i < 4; ++i)
        array.Add(u"more");
    EXPECT_EQ(array.Capacity(), 8);
    EXPECT_EQ(array[5], nullptr);
    // Index 7 lies within the capacity of 8 but past the five items; the count is the limit, not
    // the storage.
    EXPECT_EQ(array.SetAt(7, u"x"), E_INVALIDARG);
    ASSERT_EQ(array.InsertAt(1), S_OK);
    EXPECT_EQ(array[1], nullptr); // an opened slot is empty
    EXPECT_EQ(std::u16string(array[2]), u"more");
}

TEST(SortedStringSet, IgnoresCaseAndKeepsOrder)
{
    SortedStringSet set;
    EXPECT_TRUE(set.Insert(u"PIPE"));
    EXPECT_FALSE(set.Insert(u"Pipe"));
    EXPECT_TRUE(set.Insert(u"arrow"));
    EXPECT_TRUE(set.Insert(u"Valve"));
    // The placement depends on the fold direction: "_" is 0x5F, below "a" at 0x61 but above "Z" at
    // 0x5A, so folding to upper case would move it to the end.
    EXPECT_TRUE(set.Insert(u"_first")); // '_' sorts before letters, which fold to lower case
    EXPECT_FALSE(set.Insert(nullptr));
    ASSERT_EQ(set.Count(), 4);
    EXPECT_EQ(std::u16string(set[0]), u"_first");
    EXPECT_EQ(std::u16string(set[1]), u"arrow");
    // The spelling inserted first is kept; the refused "Pipe" did not replace it.
    EXPECT_EQ(std::u16string(set[2]), u"PIPE");
    EXPECT_EQ(std::u16string(set[3]), u"Valve");
    EXPECT_TRUE(set.Contains(u"VALVE"));
    EXPECT_FALSE(set.Contains(u"Valves"));
}

TEST(WideStrings, DuplicateStopsAtTheTerminatorAndComparesNullFirst)
{
    const OLECHAR shortText[] = u"abc";
    // The length is an upper limit: 1000 stops at the terminator, while the limit of 2 below cuts
    // "abcdef" to a terminated "ab".
    OwnedWideString copy = DuplicateWideString(shortText, 1000); // no read past the text
    EXPECT_EQ(std::u16string(copy.get()), u"abc");
    EXPECT_EQ(std::u16string(DuplicateWideString(u"abcdef", 2).get()), u"ab");
    EXPECT_EQ(DuplicateWideString(nullptr), nullptr);
    EXPECT_EQ(DuplicateWString(OwnedWideString{}), nullptr);
    EXPECT_EQ(std::u16string(DuplicateWString(copy).get()), u"abc");

    EXPECT_EQ(CompareWString(nullptr, nullptr), 0);
    // Null and empty text are distinct here, with null ordered first.
    EXPECT_EQ(CompareWString(nullptr, u""), -1);
    EXPECT_EQ(CompareWString(u"", nullptr), 1);
    EXPECT_EQ(CompareWString(u"B", u"a"), -1); // by code unit, not folded
    EXPECT_EQ(CompareWString(u"abc", u"abc"), 0);
}

} // namespace
