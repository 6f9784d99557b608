// Flow arrows and sheet connectors of a segment: where a sheet connector snaps, which way its
// feature looks, which segment's connection a symbol lands on, and what is skipped.
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "objectdb/store.h"
#include "plantdata/plantdatafixture.h"

namespace {

using namespace LMDBPFDSvcs;

// Checks how a segment's flow arrows and sheet connectors reach the store, both by whole imports
// through the host and by direct calls of the snapping, neighbour and placement functions. Set-up
// gives each fixture test a diagram and frame; a test then imports a document or builds objects by
// hand and follows the links from a centre line's ID to its connection, its Connector and the
// symbols held there. Coordinates in the documents are divided by 1000 on import, so the expected
// values are a thousandth of what the XML says. What was skipped is read from the messages of the
// last import, or from the import state where no host call is made.
class SegmentSymbolsTest : public PlantDataTest {
protected:
    // MakeDiagram fills the diagram and frame members that the request text and the drawn-element
    // queries read. Without it a request would carry ServerReference 0 and the queries would ask
    // for object 0.
    void SetUp() override
    {
        PlantDataTest::SetUp();
        MakeDiagram();
    }
    // Tries each ID from 1 to the store's highest and asks Find first, so that Obj is called only
    // for IDs that hold an object. The result is in ascending ID order.
    std::vector<LONG> Instances(const OLECHAR* className)
    {
        objectdb::Store& store = host->Database().GetStore();
        std::vector<LONG> ids;
        for (LONG id = 1; id <= store.HighestId(); ++id)
            if (store.Find(id) && IsObjectClassMember(Obj(id), className)) ids.push_back(id);
        return ids;
    }
    /// The Connector drawing the connection of a segment's first CenterLine of that ID.
    LONG ConnectorOf(const char* lineId)
    {
        // The connection is recognised by its name, which equals the CenterLine's ID. A result of
        // 0 means no connection has that name; a connection found without any representation makes
        // at(0) throw, which fails the test instead of returning a wrong Connector.
        for (LONG connection : Instances(u"BasicPPIDConnection"))
            if (Name(connection) == lineId) return ListedIds(connection, u"Representations").at(0);
        return 0;
    }
};

TEST(SnapToConnectorEnd, ASymbolOffTheConnectorMovesToItsNearerEnd)
{
    const LinePoint start{0.0, 0.0}, end{10.0, 0.0};
    // The second row is about 3.16 from the End (root of 9 + 1) and 7.07 from the Start (root of
    // 49 + 1). In the third both distances are the root of 29, so it fixes how a tie is settled.
    struct Row {
        LinePoint at;
        LinePoint expected;
    } rows[] = {
        {{3.0, 0.0}, start},           // 3 from the Start, 7 from the End
        {{7.0, 1.0}, end},             //
        {{5.0, 2.0}, end},             // as near to both: the End
        {{10.0, 0.000005}, {10.0, 0.000005}}, // within 1e-5 of the End: kept
        {{0.000009, 0.0}, {0.000009, 0.0}},   // within 1e-5 of the Start
        {{0.0, 0.00002}, start},       // 2e-5 off the Start is off it
    };
    // The comparison is exact on purpose: the result must be the very end point or the untouched
    // input, so a point kept within the tolerance may not be rounded onto the end.
    for (const Row& row : rows) {
        LinePoint snapped = SnapToConnectorEnd(row.at, start, end);
        EXPECT_EQ(snapped.x, row.expected.x) << row.at.x << "," << row.at.y;
        EXPECT_EQ(snapped.y, row.expected.y) << row.at.x << "," << row.at.y;
    }
}

TEST_F(SegmentSymbolsTest, TheNeighbourOfAnEndIsItsNearestBendElseTheOtherEnd)
{
    objectdb::Builder build = Build();
    // Builds a Connector straight in the store, with its ends at (0, 0) and (10, 0) and the bends
    // in the order given, counted from the Start.
    auto connector = [&](std::initializer_list<std::pair<double, double>> bends) {
        objectdb::ObjectId made = build.Create(u"Connector");
        const std::pair<const OLECHAR*, double> ends[] = {{u"Start", 0.0}, {u"End", 10.0}};
        for (const auto& [slot, x] : ends) {
            objectdb::ObjectId feature = build.CreateIn(made, slot, u"ConnectorFeature");
            build.Set(feature, u"X", CComVariant(x)).Set(feature, u"Y", CComVariant(0.0));
        }
        // The values of ConnectorPointX and ConnectorPointY are numbered from 1, and a bend's x
        // and y share one number; that is all that pairs them.
        LONG i = 1;
        for (const auto& [x, y] : bends) {
            build.Set(made, u"ConnectorPointX", CComVariant(x), i).Set(made, u"ConnectorPointY", CComVariant(y), i);
            ++i;
        }
        return made;
    };
    // The bent one runs (0, 0), (0, 5), (10, 5), (10, 0), so each end has a different bend next to
    // it. Taking the first bend for both ends would fail the last row.
    const objectdb::ObjectId straight = connector({}), bent = connector({{0.0, 5.0}, {10.0, 5.0}});
    struct Row {
        objectdb::ObjectId connector;
        double x;
        LinePoint neighbour;
        double angle; ///< the connect angle a feature at x looks with
    } rows[] = {
        {straight, 0.0, {10.0, 0.0}, 0.0},       {straight, 10.0, {0.0, 0.0}, 3.1415927},
        {bent, 0.0, {0.0, 5.0}, 1.57079635},     {bent, 10.0, {10.0, 5.0}, 1.57079635},
    };
    // Angles point from the end to its neighbour: from (10, 0) to (0, 0) is half a turn, from (0,
    // 0) to (0, 5) a quarter. They are compared exactly with 3.1415927 and its half, so an angle
    // computed with pi in full double precision would fail.
    for (const Row& row : rows) {
        LinePoint n = GetConnectorNeighbour(Obj(row.connector).Get(), row.x, 0.0);
        EXPECT_EQ(n.x, row.neighbour.x) << row.connector << " at " << row.x;
        EXPECT_EQ(n.y, row.neighbour.y) << row.connector << " at " << row.x;
        EXPECT_EQ(GetConnectAngle(row.x, 0.0, n.x, n.y), row.angle) << row.connector << " at " << row.x;
    }
}

TEST_F(SegmentSymbolsTest, AnArrowAndASheetConnectorArePlacedOnTheSegmentsConnector)
{
    // The line runs from (0, 0) to (1, 0) and down to (1, -2); the connector symbol stands 10 mm
    // short of the End and snaps onto it, looking up at the bend.
    Import(u"", uR"(<Drawing Name="PID-7"/>
<PipingNetworkSystem TagName="L-1"><PipingNetworkSegment><Connection/>
  <CenterLine ID="C1"><Coordinate X="0" Y="0"/><Coordinate X="1000" Y="0"/><Coordinate X="1000" Y="-2000"/></CenterLine>
  <PipeFlowArrow><Position><Location X="500" Y="0"/></Position></PipeFlowArrow>
  <PipeConnectorSymbol ID="SC-1"><Position><Location X="1000" Y="-1990"/></Position>
    <GenericAttributes Set="Extra"><GenericAttribute Name="Note" Value="to PFD"/></GenericAttributes>
    <CrossPageConnection DrawingName="PFD-100" LinkLabel="L7"/></PipeConnectorSymbol>
</PipingNetworkSegment></PipingNetworkSystem>)");
    // ConnectorOf gives 0 when the line was not drawn; stopping here keeps the later queries from
    // asking for object 0.
    const LONG connector = ConnectorOf("C1");
    ASSERT_NE(connector, 0);
    std::vector<LONG> arrows = ListedIds(connector, u"Arrows");
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_EQ(Text(arrows[0], u"Display"), "Connections\\arrow.sym");
    EXPECT_EQ(Text(arrows[0], u"Category"), "Arrows");
    EXPECT_EQ(Text(arrows[0], u"BaseStyle"), "As Drawn");
    EXPECT_EQ((std::vector<std::string>{Real(arrows[0], u"X"), Real(arrows[0], u"Y"), Real(arrows[0], u"AttachIndex")}),
              (std::vector<std::string>{"0.5", "0", "1"}));

    std::vector<LONG> drawings = ListedIds(connector, u"DrawingConnector");
    ASSERT_EQ(drawings.size(), 1u);
    const LONG drawing = drawings[0];
    // In metres the symbol was written at (1, -1.99), which is 0.01 from the End at (1, -2) and
    // about 2.23 from the Start, so it takes over the End's coordinates exactly.
    EXPECT_EQ((std::vector<std::string>{Real(drawing, u"X"), Real(drawing, u"Y")}), (std::vector<std::string>{"1", "-2"}));
    EXPECT_EQ(Text(drawing, u"Display"), "Connections\\Sheet Connector.sym");
    EXPECT_EQ(Text(drawing, u"Category"), "sheet connector");
    EXPECT_EQ(DrawnIds().back(), drawing) << "the drawing connector is drawn on the frame";
    const LONG feature = HeldId(connector, u"End");
    // The links are checked from both sides: the feature holds the drawing connector, which in
    // turn names the feature and the Connector. A link set on one side only would fail here.
    EXPECT_EQ(HeldId(feature, u"DrawingConnector"), drawing) << "the new feature is the Connector's End";
    EXPECT_EQ(HeldId(drawing, u"ConnectorFeature"), feature);
    EXPECT_EQ(HeldId(drawing, u"Connector"), connector);
    // The End's neighbour is the bend at (1, 0), straight above (1, -2), so the angle is a quarter
    // turn, 1.57079635, which Real prints with six digits as 1.5708.
    EXPECT_EQ((std::vector<std::string>{Real(feature, u"X"), Real(feature, u"Y"), Real(feature, u"AttachIndex"),
                                        Real(feature, u"ConnectAngle")}),
              (std::vector<std::string>{"1", "-2", "7", "1.5708"}));

    const LONG sheet = HeldId(drawing, u"Represents");
    EXPECT_EQ(ClassOf(sheet), "SheetConnector");
    EXPECT_EQ(Name(sheet), "SC-1") << "named by its key";
    EXPECT_EQ(Text(sheet, u"DefaultSymbol"), "Connections\\Sheet Connector.sym");
    EXPECT_EQ(HeldId(sheet, u"ThisDiagram"), diagram);
    const LONG connection = HeldId(connector, u"Represents");
    EXPECT_EQ(ListedIds(connection, u"SheetConnectors"), std::vector<LONG>{sheet});
    // Its generic attributes come with it, though the import takes none for items.
    std::vector<LONG> sets = ListedIds(sheet, u"GenericAttributes");
    // Further sets may follow, but the document's own set has to be the first one listed.
    ASSERT_GE(sets.size(), 1u);
    EXPECT_EQ(Text(sets[0], u"SetName"), "Extra");
    EXPECT_TRUE(Told().empty());
}

TEST_F(SegmentSymbolsTest, AConnectorSymbolBeforeTheFirstCenterLineTakesEverythingAfterItToTheFirstSegment)
{
    // Each system's segment has two runs of centre lines, Cn-1 and Cn-2, parted by a valve;
    // its symbols stand before the first or after the second.
    auto valve = [](const std::u16string& n) {
        return u"<PipingComponent ID=\"V" + n +
               u"\" ComponentClass=\"GateValve\" SymbolFile=\"v.sym\"><Position><Location X=\"1000\" Y=\"0\"/></Position></PipingComponent>";
    };
    auto line = [](const std::u16string& n, const char16_t* run, const char16_t* from, const char16_t* to) {
        return u"<CenterLine ID=\"C" + n + run + u"\"><Coordinate X=\"" + from + u"\" Y=\"0\"/><Coordinate X=\"" + to +
               u"\" Y=\"0\"/></CenterLine>";
    };
    // At x = 1500 the arrow lies on the second run, 1000 to 2000. The second row still expects it
    // on the first run's Connector, which shows that the order of the elements decides and not the
    // nearest line.
    const std::u16string arrow = uR"(<PipeFlowArrow><Position><Location X="1500" Y="0"/></Position></PipeFlowArrow>)";
    // The symbol stands at 0, the beginning of the first run, yet after the lines it goes to the
    // second run's Connector. There it can only snap to an end, as it is on neither.
    const std::u16string symbol = uR"(<PipeConnectorSymbol><Position><Location X="0" Y="0"/></Position></PipeConnectorSymbol>)";
    enum Order { SymbolLast, SymbolFirst, ArrowFirst };
    struct Row {
        const char* name;
        Order order;
        const char* arrowOn;  ///< the line whose Connector holds the arrow
        const char* symbolOn; ///< the line whose Connector holds the drawing connector
    } rows[] = {
        {"symbol after the lines", SymbolLast, "C0-2", "C0-2"},
        {"symbol before the lines, arrow after it", SymbolFirst, "C1-1", "C1-1"},
        {"arrow before a symbol that comes first", ArrowFirst, "C2-2", "C2-1"},
    };
    std::u16string systems = u"<Drawing Name=\"D\"/>";
    for (size_t i = 0; i < std::size(rows); ++i) {
        // One digit marks a system's tag, lines and valve, so that all rows share one import
        // without mixing up their names. This holds for up to ten rows.
        const std::u16string n(1, static_cast<char16_t>(u'0' + i));
        const std::u16string lines = line(n, u"-1", u"0", u"1000") + valve(n) + line(n, u"-2", u"1000", u"2000");
        // In the third row the arrow is read before the symbol and so still goes to the last run,
        // while the symbol itself goes to the first.
        const std::u16string children = rows[i].order == SymbolLast    ? lines + arrow + symbol
                                        : rows[i].order == SymbolFirst ? symbol + lines + arrow
                                                                       : arrow + symbol + lines;
        systems += u"<PipingNetworkSystem TagName=\"L" + n + u"\"><PipingNetworkSegment><Connection/>" + children +
                   u"</PipingNetworkSegment></PipingNetworkSystem>";
    }
    Import(u"", systems);
    for (const Row& row : rows) {
        EXPECT_EQ(ListedIds(ConnectorOf(row.arrowOn), u"Arrows").size(), 1u) << row.name;
        EXPECT_EQ(ListedIds(ConnectorOf(row.symbolOn), u"DrawingConnector").size(), 1u) << row.name;
    }
}

TEST_F(SegmentSymbolsTest, SymbolsWithoutPlaceOrLineAreToldAndTheSegmentKept)
{
    // S1 has a drawn line but symbols without a usable place: an empty Position and an X of "abc".
    // S2 has a good place but a line of one Coordinate, which cannot be drawn. S3 has no
    // CenterLine at all.
    Import(u"", uR"(<Drawing Name="D"/><PipingNetworkSystem TagName="L">
<PipingNetworkSegment ID="S1"><Connection/>
  <CenterLine ID="C1"><Coordinate X="0" Y="0"/><Coordinate X="1000" Y="0"/></CenterLine>
  <PipeFlowArrow ID="A1"><Position/></PipeFlowArrow>
  <PipeConnectorSymbol ID="P1"><Position><Location X="abc" Y="0"/></Position></PipeConnectorSymbol></PipingNetworkSegment>
<PipingNetworkSegment ID="S2"><Connection/>
  <CenterLine ID="C2"><Coordinate X="0" Y="0"/></CenterLine>
  <PipeConnectorSymbol ID="P2"><Position><Location X="0" Y="0"/></Position></PipeConnectorSymbol></PipingNetworkSegment>
<PipingNetworkSegment ID="S3"><Connection/>
  <PipeFlowArrow ID="A3"><Position><Location X="0" Y="0"/></Position></PipeFlowArrow></PipingNetworkSegment>
</PipingNetworkSystem>)");
    EXPECT_EQ(Instances(u"BasicPipeSegment").size(), 2u) << "the segments stay";
    EXPECT_TRUE(Instances(u"Arrow").empty());
    EXPECT_TRUE(Instances(u"SheetConnector").empty());
    // Each message is searched for on its own, so neither their order nor other messages beside
    // them matter.
    std::vector<std::string> told = Told();
    EXPECT_NE(std::find(told.begin(), told.end(),
                        "Skipped 1 PipeFlowArrow element (no Position Location with numeric X and Y): A1"),
              told.end());
    EXPECT_NE(std::find(told.begin(), told.end(),
                        "Skipped 1 PipeConnectorSymbol element (no Position Location with numeric X and Y): P1"),
              told.end());
    EXPECT_NE(std::find(told.begin(), told.end(),
                        "Skipped 1 PipeConnectorSymbol element (its segment's line is not drawn): P2"),
              told.end());
}

TEST_F(SegmentSymbolsTest, SymbolsOnAConnectorLackingAnEndAreToldAndPlaceNothing)
{
    objectdb::Builder build = Build();
    const objectdb::ObjectId segment = build.Create(u"BasicPipeSegment");
    const objectdb::ObjectId connection = build.Create(u"BasicPPIDConnection");
    // The placement starts from a segment, so the chain has to be complete: the connection holds
    // the segment and the Connector represents the connection. With a link missing, another reason
    // for skipping could come first.
    build.SetObject(connection, u"PipeSegments", segment);
    const objectdb::ObjectId connector = build.CreateIn(frame, u"DrawnElements", u"Connector");
    build.SetObject(connector, u"Represents", connection);
    const objectdb::ObjectId start = build.CreateIn(connector, u"Start", u"ConnectorFeature");
    build.Set(start, u"X", CComVariant(0.0)).Set(start, u"Y", CComVariant(0.0));
    // Both symbols have numeric places, which leaves the missing End as the only reason to skip
    // them.
    ComPtr<IXMLDOMElement> element = Element(uR"(<PipingNetworkSegment>
  <PipeFlowArrow ID="A"><Position><Location X="500" Y="0"/></Position></PipeFlowArrow>
  <PipeConnectorSymbol ID="P"><Position><Location X="1000" Y="0"/></Position></PipeConnectorSymbol></PipingNetworkSegment>)");
    ImportState import(*main.Get(), kMillimetreDivisor);
    ComPtr<LMObject> on = Obj(segment);
    // The same segment fills both object slots, so either choice leads to the Connector without an
    // End. The messages are read from this import state, since Told only knows those of a host
    // call.
    PlaceSegmentSymbols(import, element.Get(), Obj(frame).Get(), {on, on, false});
    EXPECT_EQ(import.skipped.Messages(),
              (std::vector<std::u16string>{
                  u"Skipped 1 PipeFlowArrow element (its segment's Connector lacks a Start or an End): A",
                  u"Skipped 1 PipeConnectorSymbol element (its segment's Connector lacks a Start or an End): P"}));
    // The ends have to be checked before anything is created: a symbol told as skipped must leave
    // nothing behind on the Connector.
    EXPECT_TRUE(ListedIds(connector, u"Arrows").empty());
    EXPECT_TRUE(ListedIds(connector, u"DrawingConnector").empty());
}

} // namespace
