// The stockpile's working list: name order ignoring case, higher id first among equal names, no
// entry twice, and growth that keeps every entry and its name.
#include "stockpile/listobjects.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

/// The list as "name:id" texts, in its order.
std::vector<std::u16string> Entries(const SortedNameIdList& list)
{
    std::vector<std::u16string> texts;
    for (LONG i = 0; i < list.Count(); ++i) {
        const NameIdEntry* entry = list[i];
        std::string id = std::to_string(entry->id);
        texts.push_back((entry->name.IsNull() ? u"<null>" : std::u16string(entry->name.View())) + u":" +
                        std::u16string(id.begin(), id.end()));
    }
    return texts;
}

bool Insert(SortedNameIdList& list, const OLECHAR* name, LONG id)
{
    NameIdEntry entry;
    entry.id = id;
    entry.name = name;
    return list.Insert(entry);
}

TEST(SortedNameIdList, OrdersByNameIgnoringCaseThenHigherIdFirstAndRefusesAnEqualEntry)
{
    struct Row {
        const OLECHAR* name;
        LONG id;
        bool inserted;
    };
    const Row rows[] = {
        {u"Pump", 7, true},
        {u"PUMP", 7, false},    // same name but for case, same id: present already
        {u"pump", 9, true},     // higher id: before the present entry
        {u"Pump", 3, true},     // lower id: after it
        {u"drum", 4, true},
        {nullptr, 5, true},     // no name sorts as the empty text, first
        {u"", 5, false},        // and is equal to it
        {u"Zed", 1, true},
        {u"Pump", -2147483647 - 1, true}, // ids far apart keep their order
        {u"Pump", 2147483647, true},
    };
    SortedNameIdList list;
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(Insert(list, rows[i].name, rows[i].id), rows[i].inserted) << "row " << i;
    const std::vector<std::u16string> expected = {u"<null>:5", u"drum:4",      u"Pump:2147483647", u"pump:9",
                                                  u"Pump:7",   u"Pump:3",      u"Pump:-2147483648", u"Zed:1"};
    EXPECT_EQ(Entries(list), expected);
}

TEST(SortedNameIdList, GrowsByFourThenDoublingAndKeepsEveryEntryWhenItInsertsAtTheFront)
{
    SortedNameIdList list;
    EXPECT_EQ(list.Capacity(), 0);
    const OLECHAR* names[] = {u"e", u"d", u"c", u"b", u"a"};
    std::vector<LONG> capacities;
    for (const OLECHAR* name : names) {
        ASSERT_TRUE(Insert(list, name, 1));
        capacities.push_back(list.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<LONG>{4, 4, 4, 4, 8})) << "the fifth goes to the front of a full list";
    EXPECT_EQ(Entries(list), (std::vector<std::u16string>{u"a:1", u"b:1", u"c:1", u"d:1", u"e:1"}));

    for (LONG id = 2; list.Count() < 1025; ++id)
        Insert(list, u"n", id);
    EXPECT_EQ(list.Capacity(), 1536) << "past 512, 512 more at a time";
    EXPECT_EQ(Entries(list).front(), u"a:1");

    list.RemoveAll();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    list.RemoveAll(); // on an empty list: nothing
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list[0], nullptr);
}

} // namespace
