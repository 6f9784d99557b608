// "RadAzuStockpile::ListViews": the class organisations from a site's view tabs file or their
// built-in texts, the database organisations from the diagrams and plot areas, and requests that
// name no organisation.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "msxml/msxml.h"
#include "stockpile/stockpilefixture.h"

namespace {

using Lines = std::vector<std::u16string>;

/// Each view as "name=name", the form a built-in view takes.
Lines Views(std::initializer_list<const char16_t*> names)
{
    Lines lines;
    for (const char16_t* name : names)
        lines.push_back(std::u16string(name) + u"=" + name);
    return lines;
}

/// The group's lines: its name, then its views.
Lines GroupOf(const char16_t* name, const Lines& views)
{
    Lines lines = {name};
    lines.insert(lines.end(), views.begin(), views.end());
    return lines;
}

const Lines kEquipmentViews = Views({u"All Plant", u"Pumps", u"Control", u"Vessels", u"Separators", u"Mixing",
                                     u"Exchangers", u"Compressors", u"Solids", u"Connections", u"Pipes", u"Holds"});
const Lines kUndrawnEquipmentViews = Views({u"All Plant", u"Pumps", u"Control", u"Vessels", u"Separators", u"Mixing",
                                            u"Exchangers", u"Compressors", u"Solids", u"Connections", u"Holds"});
const Lines kUnitOperationViews =
    Views({u"All UO Plant", u"Pipelines", u"Mixers", u"Separators", u"Exchangers", u"Reactors", u"Flash", u"Heaters",
           u"Distillation", u"Pressure", u"Connections", u"Splitters", u"User"});

class ListViewsTest : public StockpileTest {};

TEST_F(ListViewsTest, WithoutAReadableViewTabsFileAClassOrganisationAnswersItsBuiltInText)
{
    struct Organisation {
        const char16_t* requested; // in the letters the client sent
        Lines group;               // the built-in text's own name and views
        size_t length;             // of the text, in UTF-16 units
    };
    const Organisation organisations[] = {
        {u"BY EQUIPMENT TYPE", GroupOf(u"By Equipment Type", kEquipmentViews), 586},
        {u"Equipment Items not shown on a Diagram",
         GroupOf(u"Equipment Items not shown on a Diagram", kUndrawnEquipmentViews), 568},
        {u"by unit operation type", GroupOf(u"By Unit Operation Type", kUnitOperationViews), 658},
        {u"Unit Operations NOT shown on a Diagram",
         GroupOf(u"Unit Operations not shown on a Diagram", kUnitOperationViews), 674},
    };
    std::filesystem::create_directories(scratch / "folder");
    const std::pair<const char*, std::optional<std::u16string>> paths[] = {
        {"no setting", std::nullopt},
        {"an empty setting", u""},
        {"a missing file", (scratch / "missing.xml").u16string()},
        {"a folder", (scratch / "folder").u16string()},
        {"a binary file", WriteFile("binary.xml", std::string("\x00\xff\x01<", 4))},
        {"text that is not XML", WriteFile("broken.xml", "<Tabs><DrawingItemView Name=\"ByObject\">")},
        {"a file with a DOCTYPE",
         WriteFile("dtd.xml", R"(<!DOCTYPE Tabs><Tabs><DrawingItemView Name="ByObject"><View Name="X"/></DrawingItemView></Tabs>)")},
    };
    const std::u16string frame = u"<Response></Response>";
    for (const auto& [what, path] : paths) {
        Reload(path ? lmhost::SettingsMap{{u"StockpileViewTabs", *path}} : lmhost::SettingsMap{});
        for (const Organisation& o : organisations) {
            lmhost::CallResult r = ListViews(o.requested);
            EXPECT_EQ(r.hr, S_OK) << what << ": " << ToUtf8(o.requested);
            EXPECT_EQ(Group(r), o.group) << what << ": " << ToUtf8(o.requested);
            EXPECT_EQ(r.document.size(), frame.size() + o.length) << what << ": " << ToUtf8(o.requested);
            EXPECT_TRUE(r.messages.empty()) << what;
        }
    }
}

TEST_F(ListViewsTest, ASiteFileGivesItsViewsAsItSpellsThemInAGroupNamedAsTheRequestNamesIt)
{
    // Comments, processing instructions and text sit between the elements a site wrote; a View
    // without a Name gives no view; only the first DrawingItemView of a name counts.
    Reload({{u"StockpileViewTabs", WriteFile("tabs.xml", R"(<?xml version="1.0"?>
<!-- the site's stockpile -->
<Tabs>
  <?editor keep-order?>
  <DrawingItemView Name="byobject">stray text
    <!-- equipment -->
    <View Name="Big Pumps"><FilterClass Name="Pump"/></View>
    <?note?>
    <View><FilterClass Name="Hold"/></View>
    <Tab Name="pipes"/>
  </DrawingItemView>
  <DrawingItemView Name="ByObject"><View Name="Second"/></DrawingItemView>
  <DrawingItemView Name="ByUOObject"><View Name="Mixers"/></DrawingItemView>
</Tabs>)")}});
    const Lines siteViews = {u"Big Pumps=Big Pumps", u"pipes=pipes"};
    EXPECT_EQ(Group(ListViews(u"by equipment type")), GroupOf(u"by equipment type", siteViews));
    EXPECT_EQ(Group(ListViews(u"EQUIPMENT ITEMS NOT SHOWN ON A DIAGRAM")),
              GroupOf(u"EQUIPMENT ITEMS NOT SHOWN ON A DIAGRAM", siteViews))
        << "the file's Pipes shows among the undrawn items too";
    EXPECT_EQ(Group(ListViews(u"By Unit Operation Type")), GroupOf(u"By Unit Operation Type", {u"Mixers=Mixers"}));

    // A well-formed file that does not define the DrawingItemView has no views for it: nothing,
    // and no built-in views either.
    Reload({{u"StockpileViewTabs", WriteFile("equipment.xml", R"(<Tabs><DrawingItemView Name="ByObject"/></Tabs>)")}});
    lmhost::CallResult r = ListViews(u"Unit Operations not shown on a Diagram");
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(Group(r), Lines{});
    EXPECT_EQ(Group(ListViews(u"By Equipment Type")), Lines{u"By Equipment Type"});
}

TEST_F(ListViewsTest, ARequestThatNamesNoOrganisationAnswersNothingAndTextThatIsNoXmlFails)
{
    const std::pair<const char16_t*, HRESULT> requests[] = {
        {u"By Diagram", XML_E_MALFORMED},                           // not XML
        {u"<!DOCTYPE X><X Name=\"By Diagram\"/>", XML_E_MALFORMED}, // refused as a request
        {u"<X/>", S_OK},                                            // no Name
        {u"<X Name=\"By Nobody\"/>", S_OK},                         // no such organisation
        {u"<X Name=\"\"/>", S_OK},
    };
    for (const auto& [text, hr] : requests) {
        lmhost::CallResult r = host->Call(u"RadAzuStockpile::ListViews", text);
        EXPECT_EQ(r.hr, hr) << ToUtf8(text);
        EXPECT_EQ(Group(r), Lines{}) << ToUtf8(text);
        // A failure is the host's to report; an answer of nothing reports nothing.
        EXPECT_EQ(r.messages.size(), FAILED(hr) ? 1u : 0u) << ToUtf8(text);
    }
}

TEST_F(ListViewsTest, ByDiagramListsEveryAvailableDiagramByItsNameUnderTheCanonicalName)
{
    EXPECT_EQ(Group(ListViews(u"by diagram")), Lines{u"By Diagram"}) << "no diagrams: an empty group";

    objectdb::Builder build = Build();
    const objectdb::ObjectId named = build.Create(u"Diagram");
    build.SetText(named, u"DocumentName", u"PFD-1");
    const objectdb::ObjectId unnamed = build.Create(u"Diagram");
    const objectdb::ObjectId away = build.Create(u"Diagram");
    build.SetText(away, u"DocumentName", u"Away");
    host->Store().Find(away)->available = false;
    const objectdb::ObjectId piping = build.Create(u"PPID");
    build.SetText(piping, u"DocumentName", u"PID-4");

    EXPECT_EQ(Group(ListViews(u"BY DIAGRAM")),
              (Lines{u"By Diagram", ToU16(named) + u"=PFD-1",
                     ToU16(unnamed) + u"='Unnamed Diagram with id " + ToU16(unnamed) + u"'", ToU16(piping) + u"=PID-4"}));
}

TEST_F(ListViewsTest, ByPlotAreaListsEveryAvailablePlotAreaThatHasAName)
{
    objectdb::Builder build = Build();
    const objectdb::ObjectId area = build.Create(u"PlotArea");
    build.Name(area, u"Area 1");
    build.Create(u"PlotArea"); // no name: no tab the client could tell from another
    const objectdb::ObjectId away = build.Create(u"PlotArea");
    build.Name(away, u"Away");
    host->Store().Find(away)->available = false;
    const objectdb::ObjectId last = build.Create(u"PlotArea");
    build.Name(last, u"Area 4");

    EXPECT_EQ(Group(ListViews(u"by Plot AREA")),
              (Lines{u"By Plot Area", ToU16(area) + u"=Area 1", ToU16(last) + u"=Area 4"}));
}

} // namespace
