// The generic attributes of the plant data export: the identity texts of an item's "VNIInfo"
// set, its own sets and its class's equipment views as groups, values of several positions, a
// relation to several objects, and relations that lead back to where the walk began.
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include "plantdata/isoexportfixture.h"

namespace {

using objectdb::ObjectId;
using Lines = std::vector<std::u16string>;

// Makes a null text visible as "<null>", so that a comparison tells it apart from an empty one,
// which comes back as "".
std::u16string Text(const CComBSTR& text)
{
    return text.IsNull() ? u"<null>" : std::u16string(text.View());
}

TEST_F(ISOExportTest, VNIInfoIsReadFromTheFirstSetOfThatExactNameTheLaterOfTwoEntriesWinning)
{
    // The sets are added in the order listed. In the third row "Data" is passed over, V-2 replaces
    // V-1 within the first "VNIInfo", the unknown entry Colour has no effect, and the second
    // "VNIInfo" is not consulted. The last row shows that an empty set still counts as found.
    struct Row {
        std::vector<std::pair<const char16_t*, std::vector<std::pair<std::u16string, std::u16string>>>> sets;
        bool found;
        Lines texts; // ComponentClass, TagName, OriginalNode, Specification, StockNumber
    } rows[] = {
        {{}, false, {u"keep", u"keep", u"keep", u"keep", u"keep"}},
        {{{u"vniinfo", {{u"TagName", u"lower"}}}}, false, {u"keep", u"keep", u"keep", u"keep", u"keep"}},
        {{{u"Data", {{u"TagName", u"other set"}}},
          {u"VNIInfo",
           {{u"ComponentClass", u"Vessel"}, {u"Colour", u"red"}, {u"TagName", u"V-1"}, {u"TagName", u"V-2"},
            {u"OriginalNode", u"Equipment"}, {u"Specification", u"A1"}, {u"StockNumber", u"S-9"}}},
          {u"VNIInfo", {{u"TagName", u"second set"}}}},
         true,
         {u"Vessel", u"V-2", u"Equipment", u"A1", u"S-9"}},
        {{{u"VNIInfo", {}}}, true, {u"keep", u"keep", u"keep", u"keep", u"keep"}},
    };
    for (size_t r = 0; r < std::size(rows); ++r) {
        ObjectId item = Build().Create(u"Vessel");
        for (const auto& [name, entries] : rows[r].sets)
            AddSet(item, name, entries);
        // Every field starts as "keep", so the rows also show that a field without an entry is
        // left as the caller had it, neither cleared nor set to null.
        VNIInfo info{CComBSTR(u"keep"), CComBSTR(u"keep"), CComBSTR(u"keep"), CComBSTR(u"keep"), CComBSTR(u"keep")};
        EXPECT_EQ(GetVNIInfo(*main.Get(), Obj(item).Get(), info), rows[r].found) << "row " << r;
        // The entry named Specification arrives in the field pipingClass, which is why that field
        // stands fourth in the list.
        EXPECT_EQ((Lines{Text(info.componentClass), Text(info.tagName), Text(info.originalNode),
                         Text(info.pipingClass), Text(info.stockNumber)}),
                  rows[r].texts)
            << "row " << r;
    }
    VNIInfo none;
    EXPECT_FALSE(GetVNIInfo(*main.Get(), Obj(Build().Create(u"Connection")).Get(), none)) << "a class without sets";
}

TEST_F(ISOExportTest, OwnSetsButTheReservedOnesAndEachEquipmentViewOfTheClassBecomeGroups)
{
    ObjectId vessel = Build().Create(u"Vessel");
    // Two positions of one attribute become two lines whose names carry the position, Sizes(1) and
    // Sizes(2).
    Build().SetText(vessel, u"ItemNumber", u"V-1").Set(vessel, u"Sizes", CComVariant(1.5), 1).Set(vessel, u"Sizes", CComVariant(2.5), 2);
    // Values reached through a relation are named by their path instead: both nozzles give
    // Nozzles.Mark, without a position, in the order they were created.
    for (const char16_t* mark : {u"N1", u"N2"})
        Build().SetText(Build().CreateIn(vessel, u"Nozzles", u"Nozzle"), u"NozzleMark", mark);
    // The reserved names are matched with their case. "VNIInfo" and "SheetConnectorInternalInfo"
    // give no group, while "vniinfo" is an ordinary set and is written with its two entries.
    AddSet(vessel, u"VNIInfo", {{u"TagName", u"V-1"}});
    AddSet(vessel, u"vniinfo", {{u"a", u"1"}, {u"b", u"2"}});
    AddSet(vessel, u"SheetConnectorInternalInfo", {{u"c", u"3"}});
    // An entry with an empty value still counts and is still written: the group says Number=3 and
    // y has a line with nothing after Value=.
    AddSet(vessel, u"Data", {{u"x", u"1"}, {u"y", u""}, {u"z", u"3"}});

    LMDBPFDXML xml(main.Get(), 1);
    ASSERT_EQ(xml.MakeISOGenericAttributesXML(Obj(vessel).Get()), S_OK) << ToUtf8(TakeThreadDescription());
    // The item's own sets come first and state their Number; the groups made from the class's
    // views follow and have none. The vessel has no partner, so the Partners view gives its own
    // Tag and no Partner.Tag line.
    EXPECT_EQ(Written(), (Lines{
                             u"GenericAttributes Number=2 Set=vniinfo",
                             u">GenericAttribute Name=a Format=string Value=1",
                             u">GenericAttribute Name=b Format=string Value=2",
                             u"GenericAttributes Number=3 Set=Data",
                             u">GenericAttribute Name=x Format=string Value=1",
                             u">GenericAttribute Name=y Format=string Value=",
                             u">GenericAttribute Name=z Format=string Value=3",
                             u"GenericAttributes Set=EquipmentData",
                             u">GenericAttribute Name=ItemNumber Format=string Value=V-1",
                             u">GenericAttribute Name=Sizes(1) Format=string Value=1.5",
                             u">GenericAttribute Name=Sizes(2) Format=string Value=2.5",
                             u">GenericAttribute Name=Nozzles.Mark Format=string Value=N1",
                             u">GenericAttribute Name=Nozzles.Mark Format=string Value=N2",
                             u"GenericAttributes Set=Partners",
                             u">GenericAttribute Name=Tag Format=string Value=V-1",
                         }));
}

// The walk starts at a, goes on to b, whose partners a and b have both been visited, then to c,
// whose partner b has been visited too. That makes three lines. Without a record of visited
// objects the walk from a to b and back would not end.
TEST_F(ISOExportTest, ARelationLeadingBackEndsWhereTheWalkHasBeenAndEachObjectIsWrittenOnce)
{
    ObjectId a = Build().Create(u"Equipment"), b = Build().Create(u"Equipment"), c = Build().Create(u"Equipment");
    Build().SetText(a, u"ItemNumber", u"A").SetText(b, u"ItemNumber", u"B").SetText(c, u"ItemNumber", u"C");
    // a relates to b and c; b back to a and to itself; c to b again.
    Build().Add(a, u"Partner", b).Add(a, u"Partner", c).Add(b, u"Partner", a).Add(b, u"Partner", b).Add(c, u"Partner", b);
    ComPtr<IDispatch> named;
    // The view is fetched by name from the class library and handed over directly, so no group is
    // written around the attributes and the expected lines stand at the outermost level.
    ASSERT_EQ(main->m_pClassLibrary->GetNamedObject(CComBSTR(u"Partners"), &named), S_OK);
    ComPtr<LMView> view = QueryTo<LMView>(named.Get());
    LMDBPFDXML xml(main.Get(), 1);
    // Starting at -1 shows that the method sets the count itself: adding three lines to the
    // caller's value would give 2.
    LONG count = -1;
    // The text "P" is put before the path of each name, joined by a dot, so the start object gives
    // P.Tag and its partners P.Partner.Tag.
    ASSERT_EQ(xml.MakeISOClassViewAttributesXML(view.Get(), Obj(a).Get(), CComBSTR(u"P"), &count), S_OK)
        << ToUtf8(TakeThreadDescription());
    EXPECT_EQ(Written(), (Lines{
                             u"GenericAttribute Name=P.Tag Format=string Value=A",
                             u"GenericAttribute Name=P.Partner.Tag Format=string Value=B",
                             u"GenericAttribute Name=P.Partner.Tag Format=string Value=C",
                         }));
    EXPECT_EQ(count, 3);
}

} // namespace
