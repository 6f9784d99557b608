// "RadAzuStockpile::ListOrganisations" and the built-in definitions: the organisations as one
// constant text, and view tabs that know every view the built-in organisations offer.
#include <map>
#include <set>
#include <string>
#include "stockpile/stockpilefixture.h"
#include "stockpile/stockpiletexts.h"

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ListOrganisationsTest : public StockpileTest {};

TEST_F(ListOrganisationsTest, TheSixOrganisationsAreOneConstantTextWhateverTheDatabaseHolds)
{
    const std::u16string expected =
        u"<Response><Stockpile Name=\"Stockpile\"><Organisation Name=\"By Diagram\"/>"
        u"<Organisation Name=\"By Equipment Type\"/><Organisation Name=\"By Unit Operation Type\"/>"
        u"<Organisation Name=\"Equipment Items not shown on a Diagram\"/>"
        u"<Organisation Name=\"Unit Operations not shown on a Diagram\"/><Organisation Name=\"By Plot Area\"/>"
        u"</Stockpile></Response>";
    lmhost::CallResult empty = host->Call(u"RadAzuStockpile::ListOrganisations", u"");
    EXPECT_EQ(empty.hr, S_OK);
    EXPECT_EQ(empty.document, expected);
    // The length of the constant without the Response element around it: the 336 characters
    // expected above less 21 for the two Response tags.
    EXPECT_EQ(std::u16string(kStockpileText).size(), 315u);

    // A diagram and a plot area now exist and the request differs too, yet the answer may not
    // change.
    Build().SmallDiagram();
    Build().Name(Build().Create(u"PlotArea"), u"Area 1");
    EXPECT_EQ(host->Call(u"RadAzuStockpile::ListOrganisations", u"<Anything/>").document, expected);
}

TEST_F(ListOrganisationsTest, TheBuiltInViewTabsDefineEveryViewTheBuiltInOrganisationsOfferByClassesOfTheLibrary)
{
    // A FilterName the client got from a built-in Organisation text is looked up in the built-in
    // view tabs, and the objects of its view are those of the classes it names there.
    ParsedXml tabs(kStockpileViewTabsText);
    ASSERT_TRUE(tabs.Loaded());
    // Pins the text's length, so an edit of the tabs has to change this number as well.
    EXPECT_EQ(std::u16string(kStockpileViewTabsText).size(), 2258u);
    // Organisations that share a DrawingItemView add to the same set, where a view offered by
    // several of them counts once.
    std::map<std::u16string, std::set<std::u16string>> offered; // by DrawingItemView
    for (const ClassOrganisation& organisation : kClassOrganisations) {
        ParsedXml builtIn(organisation.builtInText);
        ASSERT_TRUE(builtIn.Loaded()) << ToUtf8(organisation.name);
        EXPECT_EQ(builtIn.Attr(u"/Organisation", u"Name"), organisation.name);
        for (auto& view : builtIn.Select(u"/Organisation/View")) {
            // The two must agree, because the tabs are searched below by Name while the client
            // sends FilterName.
            EXPECT_EQ(ParsedXml::AttrOf(view, u"FilterName"), ParsedXml::AttrOf(view, u"Name"));
            offered[organisation.drawingItemView].insert(ParsedXml::AttrOf(view, u"FilterName"));
        }
    }
    std::map<std::u16string, std::set<std::u16string>> defined;
    for (auto& drawingItemView : tabs.Select(u"/StockpileViewTabs/DrawingItemView")) {
        std::u16string name = ParsedXml::AttrOf(drawingItemView, u"Name");
        for (auto& view : tabs.Select(u"/StockpileViewTabs/DrawingItemView[@Name='" + name + u"']/View")) {
            defined[name].insert(ParsedXml::AttrOf(view, u"Name"));
            ComPtr<IXMLDOMNodeList> classes;
            // A path relative to the view, so classes of its neighbours are not counted. A view
            // without a class could never list an object.
            view->selectNodes(CComBSTR(u"FilterClass"), &classes);
            LONG count = 0;
            classes->get_length(&count);
            EXPECT_GT(count, 0) << ToUtf8(name);
        }
    }
    // Equality works both ways: a view offered but not defined fails, and so does one defined that
    // no organisation offers.
    EXPECT_EQ(offered, defined);
    // A misspelt class name would still be well-formed XML; looking it up in the library is what
    // brings it to light.
    for (auto& filterClass : tabs.Select(u"//FilterClass"))
        EXPECT_NE(host->Library().FindClass(ParsedXml::AttrOf(filterClass, u"Name")), nullptr)
            << ToUtf8(ParsedXml::AttrOf(filterClass, u"Name"));
}

} // namespace
