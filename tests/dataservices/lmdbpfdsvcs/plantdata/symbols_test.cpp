// Plant items of an import: their classes, names, symbols and placement, nozzles with tags and
// sizes, VNIInfo, branch points, the items a failure undoes (one placed beyond the range of a
// real among them), and what the user is told.
#include <string>
#include <utility>
#include <vector>

#include "objectdb/store.h"
#include "plantdata/plantdatafixture.h"

namespace {

using namespace LMDBPFDSvcs;

// Imports small plant documents through the host and compares the objects, drawn symbols and user
// messages that result with exact expected lists. Set-up makes the diagram and frame, Import fills
// them, and the helpers read back from the frame: a drawn symbol leads to the item it represents,
// and the item to its nozzles and generic attribute sets. Since items are found through their
// symbols, one that was undone simply drops out of the lists. Most tests pair the state of the
// store with the messages, so that a thing skipped, changed or defaulted is both absent or
// adjusted and told.
class SymbolsTest : public PlantDataTest {
protected:
    void SetUp() override
    {
        PlantDataTest::SetUp();
        MakeDiagram();
    }
    /// The items the frame's symbols stand for, in the order drawn.
    std::vector<LONG> Items()
    {
        // Primitives such as lines and texts are drawn on the same frame, so they are filtered out
        // by class. The order is that of drawing, which lets the tests use fixed indexes into the
        // result.
        std::vector<LONG> items;
        for (LONG id : DrawnIds())
            if (ClassOf(id) == "ObjectSymbol") items.push_back(HeldId(id, u"Represents"));
        return items;
    }
    /// "Class name symbol=Display default=DefaultSymbol X Y Scale Rotation Reflection" of each symbol.
    std::vector<std::string> Symbols()
    {
        // A real without a value prints as "unset" but a text without one as nothing, so lines of
        // items without a Reflection end in a blank that the expected strings must keep.
        std::vector<std::string> lines;
        for (LONG id : DrawnIds()) {
            if (ClassOf(id) != "ObjectSymbol") continue;
            LONG item = HeldId(id, u"Represents");
            lines.push_back(ClassOf(item) + " " + Name(item) + " symbol=" + Text(id, u"Display") +
                            " default=" + Text(item, u"DefaultSymbol") + " " + Real(id, u"X") + " " + Real(id, u"Y") +
                            " " + Real(id, u"Scale") + " " + Real(id, u"Rotation") + " " + Text(id, u"Reflection"));
        }
        return lines;
    }
    /// The pairs of the object's VNIInfo set, "name=value ...".
    std::string VNIInfo(LONG id)
    {
        // Name and Value are parallel lists, paired by the same index from 1. An object without
        // the set and one with an empty set both give an empty string.
        std::string pairs;
        for (LONG set : ListedIds(id, u"GenericAttributes")) {
            if (Text(set, u"SetName") != "VNIInfo") continue;
            ComPtr<LMAttribute> names, values;
            GetAttributeObject(Obj(set), u"Name", LM_CASE_BASE, names);
            GetAttributeObject(Obj(set), u"Value", LM_CASE_BASE, values);
            for (LONG i = 1; i <= GetAttributeValueCount(names); ++i)
                pairs += (pairs.empty() ? "" : " ") + ToUtf8(GetAttributeXMLTextAtBSTR(names, i).View()) + "=" +
                         ToUtf8(GetAttributeXMLTextAtBSTR(values, i).View());
        }
        return pairs;
    }
};

TEST_F(SymbolsTest, EachItemIsMadeOfItsClassNamedByItsTagAndPlacedAsTheDocumentSays)
{
    // The first two items have the same turn, mirror and scale; only the first has a Cataloged
    // attribute, and though empty it is enough for them to be applied. The second takes its key
    // from a PersistentID child instead of an ID attribute.
    Import(u"", uR"(
<Equipment ID="E-1" ComponentClass="CentrifugalPump" TagName="P-101" SymbolFile="Pump.sym" Cataloged="">
  <Position><Location X="2500" Y="-1200"/><Reference X="0" Y="1"/><Axis Z="-1"/></Position><Scale X="2"/></Equipment>
<Equipment ComponentClass="Pump" TagName="P-102" SymbolFile="Pump.sym"><PersistentID Identifier="E-2"/>
  <Position><Location X="1000" Y="0"/><Reference X="0" Y="1"/><Axis Z="-1"/></Position><Scale X="2"/></Equipment>
<Equipment ID="E-3" ComponentClass="Tank" TagName="T-1" SymbolFile="Tank.sym"><Extent><Min X="1000" Y="1000"/><Max X="3000" Y="2000"/></Extent></Equipment>
<Equipment ID="E-4" ComponentClass="Vessel" TagName="V-1"><Position><Location X="1000" Y="1000"/></Position></Equipment>
<Equipment ID="E-5" ComponentClass="Vessel" TagName="V-3"/>
<Equipment ComponentClass="Vessel" TagName="V-2" SymbolFile="V.sym"/>
<InstrumentLoop><ProcessInstrument ID="I-1" ComponentClass="Instrument" TagName="FI-1" SymbolFile="I.sym"/></InstrumentLoop>
<PipingNetworkSystem><PropertyBreak ID="B-1" SymbolFile="B.sym"/>
  <PipingNetworkSegment><Connection/><PipingComponent ID="C-1" ComponentClass="Valve" OVSClass="GlobeValve" TagName="V-10" SymbolFile="G.sym"/></PipingNetworkSegment></PipingNetworkSystem>
<Other><Equipment ID="E-9" ComponentClass="Vessel" SymbolFile="V.sym"/></Other>
<ShapeCatalogue><Equipment ID="E-10" ComponentClass="Vessel" SymbolFile="V.sym"/></ShapeCatalogue>)");
    // P-101 has its Reference pointing along Y, a quarter turn, and is mirrored by its Axis of Z
    // -1, which gives -1.5708 and True. T-1 has no Position and stands in the middle of its
    // Extent: (1000 + 3000) / 2 = 2000 gives 2, and (1000 + 2000) / 2 = 1500 gives 1.5. V-10
    // follows its OVSClass, GlobeValve, over its ComponentClass, Valve.
    EXPECT_EQ(Symbols(), (std::vector<std::string>{
                             "CentrifugalPump P-101 symbol=Pump.sym default=Pump.sym 2.5 -1.2 2 -1.5708 True",
                             // Not cataloged: no turn, mirror or scale of the document.
                             "Pump P-102 symbol=Pump.sym default=Pump.sym 1 0 1 unset ",
                             "Tank T-1 symbol=Tank.sym default=Tank.sym 2 1.5 1 unset ",
                             // Without a symbol file the item still stands where its Position says.
                             "Vessel V-1 symbol= default= 1 1 1 unset ",
                             "Vessel V-3 symbol= default= 0 0 1 unset ",
                             "Vessel (unnamed) symbol=V.sym default=V.sym 0 0 1 unset ",
                             "Instrument FI-1 symbol=I.sym default=I.sym 0 0 1 unset ",
                             "PointOfChange B-1 symbol=B.sym default=B.sym 0 0 1 unset ",
                             "GlobeValve V-10 symbol=G.sym default=G.sym 0 0 1 unset ",
                         }));
    std::vector<LONG> items = Items();
    // Eleven elements could be items; those under Other and ShapeCatalogue are left out. Item 5,
    // checked below, is the Vessel tagged V-2, which has neither an ID nor a PersistentID and is
    // therefore unnamed above.
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(BagEntry(items[0], u"ImportInProgress"), "0");
    EXPECT_EQ(BagEntry(items[0], u"TagName"), "P-101");
    EXPECT_EQ(BagEntry(items[5], u"TagName"), "<none>") << "no key, no tag kept";
    // The generic class "(none)" comes from the PropertyBreak, which has no ComponentClass. E-4
    // has a Position and so appears only among the items without a symbol, E-5 in both lists. V-2
    // stands at 0, 0 too but has a SymbolFile, so it is not told.
    EXPECT_EQ(Told(), (std::vector<std::string>{
                          "Made 1 plant items of their element's generic class, their class naming no plant item class: (none) (1)",
                          "Drew 2 plant items with no symbol, as they name no SymbolFile: E-4 (1), E-5 (1)",
                          "Placed 1 plant items at 0, 0 with scale 1, as they give neither a SymbolFile nor a Position: E-5 (1)",
                          "Not imported, as no pass reads them: Other (1), ShapeCatalogue (1)",
                      }));
}

TEST_F(SymbolsTest, AClassThatNamesNoPlantItemGivesTheElementsGenericClassAndVNIInfoKeepsTheText)
{
    // A class name far longer than a message should carry, to show that the message cuts it to 64
    // characters and adds dots.
    std::u16string hostile(5000, u'x');
    std::u16string many;
    for (int i = 0; i < 12; ++i)
        many += u"<Equipment ComponentClass=\"Unknown" + ToU16(i) + u"\" SymbolFile=\"a\"/>";
    Import(u"", u"<Equipment ID=\"W\" ComponentClass=\"Widget\" TagName=\"W-1\" Specification=\"CS\" StockNumber=\"9\" SymbolFile=\"a\"/>"
                u"<ProcessInstrument ID=\"D\" ComponentClass=\"Diagram\" OriginalNodeName=\"Bubble\" SymbolFile=\"a\"/>"
                u"<InstrumentComponent ID=\"H\" ComponentClass=\"" + hostile + u"\" SymbolFile=\"a\"/>"
                u"<PipingNetworkSystem><PipingNetworkSegment><Connection/><PipingComponent ID=\"F\" ComponentClass=\"Flange\" OVSClass=\"Widget\" SymbolFile=\"a\"/>"
                u"</PipingNetworkSegment></PipingNetworkSystem>" + many);
    std::vector<LONG> items = Items();
    ASSERT_EQ(items.size(), 16u);
    // Diagram shows that a class name is refused when it is no plant item class. OriginalNode is
    // the element's name unless OriginalNodeName gives another, here Bubble, and attributes the
    // element lacks add no pair. The null entry leaves out the comparison for the item with the
    // 5000-character class.
    const std::pair<const char*, const char*> expected[] = {
        {"Equipment", "ComponentClass=Widget TagName=W-1 OriginalNode=Equipment Specification=CS StockNumber=9"},
        {"Instrument", "ComponentClass=Diagram OriginalNode=Bubble"},
        {"Instrument", nullptr},
        {"MechanicalComponent", "ComponentClass=Flange OriginalNode=PipingComponent"},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ClassOf(items[i]), expected[i].first) << i;
        if (expected[i].second) {
            EXPECT_EQ(VNIInfo(items[i]), expected[i].second) << i;
        }
    }
    ASSERT_FALSE(Told().empty());
    // Fifteen different names occur: Widget, Diagram, the long one and Unknown0 to Unknown11. Ten
    // are listed in the order met, which leaves Unknown7 to Unknown11 as the 5 more. Widget counts
    // 2 because the PipingComponent is told by its OVSClass, though its VNIInfo keeps the
    // ComponentClass Flange.
    EXPECT_EQ(Told()[0], "Made 16 plant items of their element's generic class, their class naming no plant item class: "
                         "Widget (2), Diagram (1), " + std::string(64, 'x') + "... (1), Unknown0 (1), Unknown1 (1), "
                         "Unknown2 (1), Unknown3 (1), Unknown4 (1), Unknown5 (1), Unknown6 (1), and 5 more");
}

TEST_F(SymbolsTest, NozzlesGetTheirMarksTagsAndSizesInMetres)
{
    // The tags as the loaded document gets them.
    ImportState import(*main, kMillimetreDivisor);
    LMTraceScope scope(u"NozzleTags", 2);
    ComPtr<IXMLDOMElement> root = Element(uR"(<P><Equipment TagName="P-101"><Nozzle TagName="N1"/><Nozzle TagName=""/>
<Nozzle TagName="N3" NozzleTag=""/><Nozzle/></Equipment><Equipment><Nozzle TagName="N1"/></Equipment></P>)");
    // Writes the tags into the loaded elements themselves, so they are read back from the same
    // document, the last one Element has kept.
    PreprocessNozzleTag(import, root);
    std::vector<std::string> tags;
    for (const ComPtr<IXMLDOMElement>& nozzle : documents.back().Select(u"//Nozzle")) {
        // A missing attribute and an empty one must be told apart: the fourth nozzle gets no tag
        // at all, while the third keeps the empty one it came with.
        CComBSTR tag = GetAttributeText(scope, nozzle, u"NozzleTag");
        tags.push_back(tag.IsNull() ? "(none)" : ToUtf8(tag.View()));
    }
    // The tag is the equipment's TagName, a dash and the nozzle's. An empty part still leaves the
    // dash, as in "P-101-" and "-N1"; a NozzleTag already present is not replaced.
    EXPECT_EQ(tags, (std::vector<std::string>{"P-101-N1", "P-101-", "", "(none)", "-N1"}));

    Import(u"", uR"(<Equipment ID="E" ComponentClass="Pump" TagName="P-1" SymbolFile="a">
  <Nozzle TagName="N1"><NominalDiameter Value="100" Units="mm"/><Line><Coordinate X="0" Y="0"/><Coordinate X="1000" Y="0"/></Line></Nozzle>
  <Nozzle TagName="N2"><NominalDiameter Value="4" Units="Inch"/></Nozzle>
  <Nozzle TagName="N3"><NominalDiameter Value="250" Units="Millimetre"/></Nozzle>
  <Nozzle TagName="N4"><NominalDiameter Value="DN100" Units="DN"/></Nozzle>
  <Nozzle TagName="N5"><NominalDiameter Value="100" Units=""/></Nozzle>
  <Nozzle/>
  <Text String="P-1"><Position><Location X="0" Y="500"/></Position></Text><text String="lower case"/>
</Equipment>)");
    std::vector<LONG> items = Items();
    ASSERT_EQ(items.size(), 1u);
    std::vector<std::string> nozzles;
    // Sizes are stored in metres: 100 mm is 0.1, 4 inches times 0.0254 is 0.1016, and 250
    // Millimetre is 0.25. DN100 is not a number and empty Units give no scale, so both stay unset.
    // The last nozzle has no mark, hence the two blanks in its line.
    for (LONG nozzle : ListedIds(items[0], u"Nozzles"))
        nozzles.push_back(Name(nozzle) + " " + Text(nozzle, u"NozzleMark") + " " + Real(nozzle, u"NominalSize"));
    // A nozzle's mark names it after its item, which the import names by its tag at the end.
    EXPECT_EQ(nozzles, (std::vector<std::string>{"P-1/N1 N1 0.1", "P-1/N2 N2 0.1016", "P-1/N3 N3 0.25",
                                                 "P-1/N4 N4 unset", "P-1/N5 N5 unset", "(unnamed)  unset"}));
    EXPECT_EQ(VNIInfo(ListedIds(items[0], u"Nozzles")[0]), "") << "a nozzle's VNIInfo holds only what its element gives";
    // The Line belongs to the first nozzle and the Text to the equipment. The lower-case text
    // element draws nothing, as XML names are case-sensitive.
    EXPECT_EQ(DrawnClasses(), (std::vector<std::u16string>{u"ObjectSymbol", u"Line", u"Text"})) << "nozzle graphics as primitives";
    // Nozzles are told by the tag made in preprocessing, and the one without a tag by its place,
    // #6. Only N4 is reported for its size; N5, with its Units empty, is left unset without a
    // message.
    EXPECT_EQ(Told(), (std::vector<std::string>{"Skipped 1 NominalDiameter element (its Value in its Units is no size the "
                                                "store takes; NominalSize left unset): P-1-N4",
                                                "Nozzles made as plant items without name or symbol: no diagram shows them, "
                                                "and the export leaves out those no pipe ends at: P-1-N1 (1), P-1-N2 (1), "
                                                "P-1-N3 (1), P-1-N4 (1), P-1-N5 (1), #6 (1)"}));
}

TEST_F(SymbolsTest, AnItemThatFailsIsUndoneWithItsNozzlesAndSymbolAndTheOthersStay)
{
    // The root attribute switches generic attributes on by being present, even when empty. E-1
    // fails on the plain text inside its set. It also has an unknown class, no symbol and no
    // place, so if its notes were kept after the undoing, further messages would show up.
    Import(u"ImportGenericAttributes=\"\"", uR"(<Equipment ID="E-1" ComponentClass="Widget" TagName="P-1">
  <Nozzle TagName="N1"/><GenericAttributes Set="S">not an element</GenericAttributes></Equipment>
<Equipment ID="E-2" ComponentClass="Pump" TagName="P-2" SymbolFile="a"><Nozzle TagName="N1"/>
  <GenericAttributes Set="S"><A Name="Duty" Value="1"/></GenericAttributes></Equipment>)");
    std::vector<LONG> items = Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(Name(items[0]), "P-2");
    EXPECT_EQ(ListedIds(items[0], u"Nozzles").size(), 1u);
    EXPECT_EQ(ListedIds(items[0], u"GenericAttributes").size(), 2u) << "VNIInfo and S";
    ASSERT_EQ(Told().size(), 2u) << "an item undone is not told as made of its generic class or placed at 0, 0";
    // The text in brackets comes from the error itself, so only the beginning of the message and
    // its last six characters, "): E-1", are compared.
    EXPECT_EQ(Told()[0].rfind("Skipped 1 Equipment element (it could not be imported: ", 0), 0u) << Told()[0];
    EXPECT_EQ(Told()[0].substr(Told()[0].size() - 6), "): E-1") << Told()[0];
    // The nozzle of E-1 has the same TagName, so the list would also hold P-1-N1 if the undoing
    // had left its note in place.
    EXPECT_EQ(Told()[1].substr(Told()[1].find("at: ")), "at: P-2-N1 (1)") << "nor its nozzles as made";
}

TEST_F(SymbolsTest, AnItemWhoseMiddleIsBeyondTheRangeOfARealIsUndoneAndTold)
{
    // In metres the corners stay as written: the middle of 1e308 and 1e308 is computed as their
    // sum halved, which overflows, though the corners' sum does not.
    Import(u"", uR"(<PlantInformation Units="m"/>
<Equipment ID="E-1" ComponentClass="Pump" TagName="P-1" SymbolFile="a">
  <Extent><Min X="1e308" Y="-1e308"/><Max X="1e308" Y="-1e308"/></Extent></Equipment>
<Equipment ID="E-2" ComponentClass="Pump" TagName="P-2" SymbolFile="a">
  <Extent><Min X="1e308" Y="0"/><Max X="1e307" Y="0"/></Extent></Equipment>)");
    std::vector<LONG> items = Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(Name(items[0]), "P-2");
    ASSERT_EQ(Told().size(), 1u);
    EXPECT_EQ(Told()[0].rfind("Skipped 1 Equipment element (it could not be imported: ", 0), 0u) << Told()[0];
    // The failure comes from storing the infinite X, so the message names the attribute and the
    // value.
    EXPECT_NE(Told()[0].find("The value inf of X is not a finite number"), std::string::npos) << Told()[0];
    EXPECT_EQ(Told()[0].substr(Told()[0].size() - 6), "): E-1") << Told()[0];
}

TEST_F(SymbolsTest, PipingSystemsSegmentsAndConnectorSymbolsDrawTheirGraphics)
{
    // Graphics are taken from the system, its segment and the connector symbol, but not from below
    // Other, nor from a piping system inside a Drawing. The empty Line is told as #2, the system's
    // own Line being the first.
    Import(u"", uR"(<PipingNetworkSystem><Line><Coordinate X="0" Y="0"/><Coordinate X="1000" Y="0"/></Line>
  <PipingNetworkSegment><Connection/><Circle Radius="100"><Position><Location X="0" Y="0"/></Position></Circle>
    <PipeConnectorSymbol><Text String="to PID-102"><Position><Location X="0" Y="0"/></Position></Text><Line/></PipeConnectorSymbol>
    <Other><Line><Coordinate X="0" Y="0"/><Coordinate X="1" Y="0"/></Line></Other></PipingNetworkSegment></PipingNetworkSystem>
<Drawing><PipingNetworkSystem><Line><Coordinate X="0" Y="0"/><Coordinate X="1" Y="0"/></Line></PipingNetworkSystem></Drawing>)");
    EXPECT_EQ(DrawnClasses(), (std::vector<std::u16string>{u"Line", u"Circle", u"Text"}));
    EXPECT_EQ(Told(), (std::vector<std::string>{
                          "Skipped 1 Line element (fewer than two Coordinate children with numeric X and Y): #2"}));
}

TEST_F(SymbolsTest, BranchPointsArePipeNodesNamedByTheirKeysAndDrawnOnlyWithADocument)
{
    // Branch points are read from both Drawing elements. A Component of another class makes
    // nothing, and a key may come from the ID or from a PersistentID; without either the node is
    // still made, but unnamed.
    Import(u"", uR"(<Drawing><Component ComponentClass="BranchPoint" ID="BP-1"><Position><Location X="500" Y="-250"/></Position></Component>
<Component ComponentClass="BranchPoint"/><Component ComponentClass="Other" ID="X"/></Drawing>
<Drawing><Component ComponentClass="BranchPoint"><PersistentID Identifier="BP-3"/></Component></Drawing>)");
    EXPECT_EQ(Symbols(), (std::vector<std::string>{
                             "PipeNode BP-1 symbol=Connections\\BranchPoint.sym default=Connections\\BranchPoint.sym 0.5 -0.25 1 unset ",
                             "PipeNode (unnamed) symbol=Connections\\BranchPoint.sym default=Connections\\BranchPoint.sym 0 0 1 unset ",
                             "PipeNode BP-3 symbol=Connections\\BranchPoint.sym default=Connections\\BranchPoint.sym 0 0 1 unset ",
                         }));

    // Without a document the items, nozzles and nodes are made, and nothing is drawn.
    const size_t drawn = DrawnIds().size();
    objectdb::Store& store = host->Store();
    // Counts over the whole store, as these objects have no symbol on the frame to be found by.
    // The import above has already made nodes, so the checks compare with the counts taken before
    // the second call.
    const auto count = [&](const OLECHAR* cls) { return store.Instances(*store.Library().FindClass(cls)).size(); };
    const size_t nodes = count(u"PipeNode"), nozzles = count(u"Nozzle"), pumps = count(u"Pump");
    // The host is called directly because ImportText always writes a ServerReference, which is the
    // very thing to leave out here. The result goes into last so that the events checked at the
    // end are those of this call.
    last = host->Call(u"RadAzuDiagram::ISOImport", uR"(<PlantModel><Drawing><Component ComponentClass="BranchPoint" ID="BP-4"/></Drawing>
<Equipment ID="E" ComponentClass="Pump" SymbolFile="a"><Nozzle TagName="N1"/><Text String="t"><Position><Location X="0" Y="0"/></Position></Text></Equipment></PlantModel>)", u"");
    ASSERT_EQ(last.hr, S_OK);
    EXPECT_EQ(DrawnIds().size(), drawn);
    EXPECT_EQ(count(u"PipeNode"), nodes + 1);
    EXPECT_EQ(count(u"Nozzle"), nozzles + 1);
    EXPECT_EQ(count(u"Pump"), pumps + 1);
    EXPECT_TRUE(last.events.empty());
}

} // namespace
