// The store's compact containers against the standard ones they stand for: a value list keeps
// one slot in itself and more on the heap, a case's lists stay sorted by case, a compact
// vector keeps its elements; through every change the store makes, each holds what a
// std::vector (or std::map) holds after the same changes.
#include <gtest/gtest.h>
#include <map>
#include <vector>
#include "objectdb/store.h"

namespace objectdb::test {
namespace {

/// The objects of a list, 0 for a hole.
std::vector<LONG> ObjectsOf(const ValueList& list)
{
    std::vector<LONG> ids;
    for (const Slot& s : list) ids.push_back(s.state == Slot::State::Object ? s.object : 0);
    return ids;
}

TEST(SlotList, HoldsWhatAVectorHoldsThroughEveryChange)
{
    ValueList list;
    std::vector<LONG> expected;
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(ObjectsOf(list), expected);
        EXPECT_EQ(list.size(), expected.size());
        ValueList copy(list); // copies alike, inline or on the heap
        EXPECT_EQ(ObjectsOf(copy), expected);
        ValueList moved(std::move(copy));
        EXPECT_EQ(ObjectsOf(moved), expected);
    };
    list.push_back(Slot::Object(7));
    list.back().Meta().flags = 3; // metadata goes with its slot
    expected = {7};
    check("one value, kept in the list");
    list.push_back(Slot::Object(8));
    list.push_back(Slot::Object(9));
    expected = {7, 8, 9};
    check("three values, on the heap");
    EXPECT_EQ(list[0].meta->flags, 3);
    list.erase(list.begin() + 1);
    expected = {7, 9};
    check("the middle erased");
    Slot front[] = {Slot::Object(5), Slot::Object(6)};
    list.insert(list.begin(), std::make_move_iterator(std::begin(front)), std::make_move_iterator(std::end(front)));
    expected = {5, 6, 7, 9};
    check("two put in front");
    list.insert(list.end(), Slot::Object(10));
    expected = {5, 6, 7, 9, 10};
    check("one put at the end");
    list.resize(7);
    expected = {5, 6, 7, 9, 10, 0, 0};
    check("grown with holes");
    list.resize(1);
    list.shrink_to_fit();
    expected = {5};
    check("cut to one and fitted: back in the list itself");
    list.erase(list.begin(), list.end());
    expected = {};
    check("emptied");
    list.resize(1);
    list[0] = Slot::Object(4);
    expected = {4};
    check("one again");
    ValueList longer;
    for (LONG id = 1; id <= 5; ++id) longer.push_back(Slot::Object(id));
    list = longer;
    expected = {1, 2, 3, 4, 5};
    check("a longer list assigned");
    longer = ValueList(list.begin(), list.begin() + 1);
    list = std::move(longer);
    expected = {1};
    check("a list of one moved in");
    EXPECT_EQ(list.at(0).object, 1);
    EXPECT_THROW(list.at(1), std::out_of_range);
}

TEST(CaseLists, FindAndMakeListsByCaseInOrderAsAMapDoes)
{
    CaseLists cases;
    std::map<LONG, LONG> expected;
    for (LONG q : {3, 0, 7, 1}) {
        cases[q].push_back(Slot::Object(q + 100));
        expected[q] = q + 100;
    }
    cases.erase(7);
    expected.erase(7);
    EXPECT_EQ(cases.erase(42), 0u);
    std::map<LONG, LONG> seen;
    LONG last = -1;
    for (const auto& [q, list] : cases) {
        EXPECT_GT(q, last); // ascending, as the map walked them
        last = q;
        seen[q] = list.at(0).object;
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(cases.find(2), cases.end());
    EXPECT_EQ(cases.at(3).at(0).object, 103);
    EXPECT_EQ(cases.count(1), 1u);
}

TEST(CompactVector, HoldsWhatAVectorHoldsThroughEveryChange)
{
    CompactVector<std::pair<ObjectId, LONG>> v;
    std::vector<std::pair<ObjectId, LONG>> expected;
    auto same = [&] { return std::vector(v.begin(), v.end()) == expected; };
    for (LONG i = 1; i <= 5; ++i) {
        v.emplace_back(i, i * 10);
        expected.emplace_back(i, i * 10);
    }
    EXPECT_TRUE(same());
    v.insert(v.begin() + 2, {9, 90});
    expected.insert(expected.begin() + 2, {9, 90});
    EXPECT_TRUE(same());
    v.erase(v.begin());
    expected.erase(expected.begin());
    v.pop_back();
    expected.pop_back();
    EXPECT_TRUE(same());
    auto copy = v;
    copy.shrink_to_fit();
    EXPECT_EQ(std::vector(copy.begin(), copy.end()), expected);
    v.clear();
    EXPECT_TRUE(v.empty());
    v = std::move(copy);
    EXPECT_TRUE(same());
}

} // namespace
} // namespace objectdb::test
