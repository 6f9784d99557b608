// The stockpile end to end: lmqhost over the browser plant lists the views of its database
// organisations, and over its bundled symbol library the symbol files the sample plants name.
#include "lmqhostfixture.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "browserplant.h"
#include "objectdb/database.h"
#include "objectdb/store.h"
#include "sampleplant.h"
#include "savedplant.h"
#include "win/winutf.h"

namespace {

using namespace lmqhosttest;

// The path is built from the folder of the LMQHOST program and keeps its ".." unresolved: a
// program at build/bin/lmqhost gives build/bin/../share.
fs::path Share()
{
    return fs::path(LMQHOST).parent_path() / ".." / "share";
}

/// The files a listing's items name, with their folders, joined by '/'.
void CollectFiles(xmlNode* parent, const std::string& folder, std::set<std::string>& files)
{
    for (xmlNode* item : Elements(parent)) {
        // The folder is empty at the top and ends in '/' below it, so the recursion builds
        // "Equipment/", then "Equipment/Pumps/", then "Equipment/Pumps/Centrifugal Pump.sym".
        const std::string path = folder + Attribute(item, "name");
        // Folders themselves are not recorded, so an empty one leaves no trace in the set.
        if (Attribute(item, "dir") == "1")
            CollectFiles(item, path + "/", files);
        else
            files.insert(path);
    }
}

/// Every text a plant holds in DefaultSymbol or Display, at any case, with '/' for '\'.
std::set<std::string> NamedSymbols(void (*buildPlant)(objectdb::Store&))
{
    // The database stays in this local until the return, because the store reference and the
    // record pointers below reach into it; the result holds only copied strings.
    auto db = lmqhosttest::TestDatabase();
    objectdb::Store& store = db->GetStore();
    buildPlant(store);
    std::set<std::string> symbols;
    for (objectdb::ObjectId id = 1; id <= store.HighestId(); ++id) {
        const objectdb::ObjectRecord* object = store.Find(id);
        for (const char16_t* attribute : {u"DefaultSymbol", u"Display"}) {
            // An id without an object and a class without the attribute both end as a negative
            // slot, so Values is asked only for a slot that exists.
            const LONG slot = object ? object->cls->FindSlot(attribute) : -1;
            const objectdb::AttributeValues* values = slot < 0 ? nullptr : object->Values(slot);
            if (!values) continue;
            std::vector<const objectdb::ValueList*> lists = {&values->base};
            for (const auto& [qualifier, list] : values->cases) lists.push_back(&list);
            for (const objectdb::ValueList* list : lists)
                for (const objectdb::Slot& value : *list)
                    if (value.state == objectdb::Slot::State::Value && value.value.vt == VT_BSTR) {
                        // The string member of the variant's union may be read only because the
                        // condition above has checked for VT_BSTR.
                        std::string text = ToUtf8(value.value.bstrVal);
                        // This gives the names the form CollectFiles builds, so "Labels\Note.sym"
                        // can be looked up directly as "Labels/Note.sym".
                        std::replace(text.begin(), text.end(), '\\', '/');
                        symbols.insert(text);
                    }
        }
    }
    return symbols;
}

TEST_F(LmqhostTest, TheBrowserPlantListsItsDiagramsAndItsPlotArea)
{
    // Each expected list starts with the group's name as answered, followed by its views as
    // FilterName=Name. The second organisation is asked for in lower case and answered as "By Plot
    // Area", so the request's case must not matter.
    const std::pair<std::string, std::vector<std::string>> organisations[] = {
        {"By Diagram", {"By Diagram", "2=PFD-100", "37=PID-101"}},
        {"by plot area", {"By Plot Area", "1003=Area 100"}},
    };
    for (const auto& [organisation, expected] : organisations) {
        HostRun r = Lmqhost({"--db", (Share() / "browser.plant").string(), "RadAzuStockpile::ListViews", "-"},
                            "<Organisation Name=\"" + organisation + "\"/>");
        EXPECT_EQ(r.status, 0) << r.err;
        XmlDoc answer = Parse(r.out);
        // The check stops the test here, since the root element is read from the document next;
        // the nodes taken from it are valid only while the answer lives.
        ASSERT_TRUE(answer) << r.out;
        std::vector<xmlNode*> groups = Elements(xmlDocGetRootElement(answer.get()));
        ASSERT_EQ(groups.size(), 1u) << r.out;
        std::vector<std::string> lines = {Attribute(groups[0], "Name")};
        for (xmlNode* view : Elements(groups[0]))
            lines.push_back(Attribute(view, "FilterName") + "=" + Attribute(view, "Name"));
        // Comparing vectors fixes the order of the views as well as their names and number.
        EXPECT_EQ(lines, expected) << organisation;
    }
}

TEST_F(LmqhostTest, TheBundledSymbolLibraryHoldsEverySymbolTheSamplePlantsName)
{
    HostRun r = Lmqhost({"RadAzuStockpile::ListSymbols", "-"}, "<Symbols/>");
    EXPECT_EQ(r.status, 0) << r.err;
    XmlDoc answer = Parse(r.out);
    ASSERT_TRUE(answer) << r.out;
    std::vector<xmlNode*> roots = Elements(xmlDocGetRootElement(answer.get()));
    ASSERT_EQ(roots.size(), 1u) << r.out;
    std::set<std::string> files;
    CollectFiles(roots[0], "", files);
    // The list is exact: a symbol file added to or removed from the library must be changed here
    // too. "Globe & Check.sym" also covers a name whose '&' has to be escaped in the XML answer.
    const std::set<std::string> library = {
        "Connections/DummyNode.sym",            "Connections/Off Page Connector.sym",
        "Equipment/Drivers/Electric Motor.sym", "Equipment/Exchangers/Shell and Tube.sym",
        "Equipment/Pumps/Centrifugal Pump.sym", "Equipment/Vessels/Seal Pot.sym",
        "Equipment/Vessels/Tank.sym",           "Equipment/Vessels/Vertical Drum.sym",
        "Labels/Equipment Tag.sym",             "Labels/Note.sym",
        "Labels/Stream Data.sym",               "Nozzles/Flanged Nozzle.sym",
        "Valves/Gate Valve.sym",                "Valves/Globe & Check.sym"};
    EXPECT_EQ(files, library);
    // The check runs one way only: each symbol a plant names must be a library file, while the
    // library may hold files neither plant uses.
    for (auto buildPlant : {BuildSamplePlant, BuildBrowserPlant})
        for (const std::string& symbol : NamedSymbols(buildPlant))
            EXPECT_EQ(files.count(symbol), 1u) << symbol;

    // A setting names another library, or none.
    HostRun none = Lmqhost({"--setting", "SymbolPath=", "RadAzuStockpile::ListSymbols", "-"}, "<Symbols/>");
    // The raw output is compared without parsing, so the line breaks inside and after the root
    // count too.
    EXPECT_EQ(none.out, "<Response><root>\r\n</root>\r\n</Response>\n");
}

} // namespace
