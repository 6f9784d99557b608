// Pipes and signal lines of an import: segments chained into pipes with their ends, fittings,
// nozzles and main pipes; centre lines joined; chains started and followed; references
// resolved by their text alone.
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "objectdb/store.h"
#include "plantdata/plantdatafixture.h"

namespace {

using namespace LMDBPFDSvcs;

// Runs small plant documents through the import and checks what it leaves in the object store:
// pipes, segments, fittings, nozzles, signal lines and the connectors drawn for them. The import
// tests call Import, find the made objects with Instances or DrawnIds, walk on from those by
// attribute name with Held and ListedIds, and compare Told with the messages a user should get.
// Other tests call the helpers directly: line merging, segment chaining, reference lookup and the
// reading of node numbers. Objects are often recognised by their place in a list, so the order of
// elements in a test document matters.
class PipesTest : public PlantDataTest {
protected:
    void SetUp() override
    {
        // The base fixture has to be up before a diagram can be made in it. A test that imports
        // several times draws into this same diagram, so its drawn elements add up.
        PlantDataTest::SetUp();
        MakeDiagram();
    }
    objectdb::Store& store() { return host->Database().GetStore(); }
    /// The objects of a class, in id order.
    std::vector<LONG> Instances(const OLECHAR* className)
    {
        std::vector<LONG> ids;
        // An id with no object behind it is passed over before Obj is asked for it. Scanning
        // upwards gives a stable order, which the tests rely on when they take pipes[0] for the
        // pipe of the first system in the document.
        for (LONG id = 1; id <= store().HighestId(); ++id)
            if (store().Find(id) && IsObjectClassMember(Obj(id), className)) ids.push_back(id);
        return ids;
    }
    LONG Held(LONG id, const OLECHAR* name) { return HeldId(id, name); }
    /// Names (or classes, for unnamed objects) of the listed objects.
    std::vector<std::string> Names(const std::vector<LONG>& ids)
    {
        std::vector<std::string> names;
        // Id 0 becomes "(none)", so an empty link shows up in a comparison instead of failing the
        // lookup. An unnamed object is given by its class, which is why new line ends appear as
        // "PipeTerminator" in the expected lists.
        for (LONG id : ids)
            names.push_back(id ? (Name(id) == "(unnamed)" ? ClassOf(id) : Name(id)) : "(none)");
        return names;
    }
    std::string NameOf(LONG id) { return Names({id})[0]; }
    static std::string Real2(double value)
    {
        // %g writes at most six significant digits and drops trailing zeros, so 10.0 reads "10"
        // and the buffer is far larger than needed.
        char text[40];
        snprintf(text, sizeof text, "%g", value);
        return text;
    }
};

/// A tank with nozzle N1, a pump named "P'301" and, in L-301, segment S1 from the nozzle through
/// valve V1 and S2 from V1 on to the pump, listed S2 first; L-302's ends name nothing.
const char16_t* const kLines = uR"(
<Equipment ID="T-1" ComponentClass="Tank" TagName="T-301" SymbolFile="T.sym"><Position><Location X="0" Y="0"/></Position>
  <Nozzle TagName="N1"/><Nozzle TagName="N2"/></Equipment>
<Equipment ID="P-1" ComponentClass="CentrifugalPump" TagName="P'301" SymbolFile="P.sym"><Position><Location X="4000" Y="500"/></Position></Equipment>
<PipingNetworkSystem TagName="L-301">
  <PipingNetworkSegment TagName="S2"><Connection FromID="V1" ToID="P'301"/><NominalDiameter Value="100" Units="mm"/>
    <CenterLine ID="C2"><Coordinate X="1000" Y="0"/><Coordinate X="1000" Y="500"/><Coordinate X="4000" Y="500"/></CenterLine></PipingNetworkSegment>
  <PipingNetworkSegment TagName="S1"><Connection FromID="T-301-N1" ToID="V1"/>
    <CenterLine ID="C1"><Coordinate X="0" Y="0"/><Coordinate X="1000" Y="0"/></CenterLine>
    <PipingComponent ID="V1" ComponentClass="GlobeValve" SymbolFile="V.sym"><Position><Location X="1000" Y="0"/></Position></PipingComponent>
  </PipingNetworkSegment></PipingNetworkSystem>
<PipingNetworkSystem TagName="L-302"><PipingNetworkSegment><Connection FromID="X-1" ToID="X-2"/>
  <CenterLine ID="C3"><Coordinate X="0" Y="2000"/><Coordinate X="1000" Y="2000"/></CenterLine></PipingNetworkSegment></PipingNetworkSystem>)";

// Checks one import from several sides: the order of the segments, the ends of pipe and segments,
// the back links from the items, the bores, the nozzles and the messages. L-301 is the well-formed
// case, L-302 the one whose references lead nowhere.
TEST_F(PipesTest, APipeRunsAlongItsChainWithItsEndsItsValveOnceAndTheNozzleItStartsAt)
{
    Import(u"", kLines);
    std::vector<LONG> pipes = Instances(u"Pipe");
    // The positions below are only meaningful with exactly one pipe per system, so the test stops
    // here if the count is off.
    ASSERT_EQ(pipes.size(), 2u);
    const LONG pipe = pipes[0];
    EXPECT_EQ(Name(pipe), "L-301");
    EXPECT_EQ(Text(pipe, u"VNITagName"), "L-301");
    std::vector<LONG> segments = ListedIds(pipe, u"Segments");
    ASSERT_EQ(segments.size(), 2u);
    // S1 first, though the document lists it second: its connection is C1.
    EXPECT_EQ(NameOf(ListedIds(segments[0], u"Connections").at(0)), "C1");
    // S2 starts from V1 and S1 ends at V1, so S1 leads into S2 and goes first. The connections
    // carry the IDs of their centre lines, which makes C1 and C2 tell the two segments apart.
    EXPECT_EQ(NameOf(ListedIds(segments[1], u"Connections").at(0)), "C2");
    // The line refers to the nozzle as T-301-N1, yet the pipe ends at the tank that owns the
    // nozzle. The apostrophe in P'301 must not disturb the lookup of the pump.
    EXPECT_EQ(Names({Held(pipe, u"FromTerminator"), Held(pipe, u"ToTerminator")}),
              (std::vector<std::string>{"T-301", "P'301"}));
    EXPECT_EQ(Names(ListedIds(pipe, u"Terminators")), (std::vector<std::string>{"T-301", "P'301"}));
    EXPECT_EQ(Names(ListedIds(pipe, u"Fittings")), std::vector<std::string>{"V1"}) << "the in-line valve, once";
    // V1 is the end of the first segment and the start of the second. For the pipe as a whole it
    // is an inner item, so it is listed under Fittings and not under Terminators.
    EXPECT_EQ(Names({Held(segments[0], u"FromTerminator"), Held(segments[0], u"ToTerminator"),
                     Held(segments[1], u"FromTerminator"), Held(segments[1], u"ToTerminator")}),
              (std::vector<std::string>{"T-301", "V1", "V1", "P'301"}));
    // Every item the pipe ends at or runs through lists it.
    for (LONG item : ListedIds(pipe, u"Terminators"))
        EXPECT_EQ(ListedIds(item, u"Pipes"), std::vector<LONG>{pipe}) << NameOf(item);
    // The bore is held in metres: 100 mm becomes 0.1. Only S2 gives a NominalDiameter, and S1 of
    // the same pipe stays unset, so a bore is not passed from one segment to its neighbour.
    EXPECT_EQ(Real(segments[1], u"NominalBore"), "0.1");
    EXPECT_EQ(Real(segments[0], u"NominalBore"), "unset");
    // The tank's nozzle N1 ends at S1, at its start; N2 at nothing.
    const LONG tank = Held(pipe, u"FromTerminator");
    std::vector<LONG> nozzles = ListedIds(tank, u"Nozzles");
    ASSERT_EQ(nozzles.size(), 2u);
    // The nozzle is linked to the segment, not to the pipe, and ConnectorSide says which end of
    // that segment meets it.
    EXPECT_EQ(Held(nozzles[0], u"PipeSegments"), segments[0]);
    EXPECT_EQ(Text(nozzles[0], u"ConnectorSide"), "Start");
    EXPECT_EQ(Held(nozzles[1], u"PipeSegments"), 0);
    // Each object made holds its marker cleared.
    for (LONG id : {pipe, segments[0], segments[1], tank})
        EXPECT_EQ(BagEntry(id, u"ImportInProgress"), "0") << id;

    // L-302 ends at new terminators on both sides, and the user is told which references name nothing.
    const LONG open = pipes[1];
    // Both terminators are unnamed, so Names gives their class. Their Side attribute is what tells
    // the start from the end.
    EXPECT_EQ(Names(ListedIds(open, u"Terminators")), (std::vector<std::string>{"PipeTerminator", "PipeTerminator"}));
    EXPECT_EQ(Text(Held(open, u"FromTerminator"), u"Side"), "Start");
    EXPECT_EQ(Text(Held(open, u"ToTerminator"), u"Side"), "End");
    // The texts are compared whole and in order: first the open references with their counts, then
    // the nozzles. N1 is named there although a pipe ends at it, because the message is about
    // every nozzle made without name or symbol.
    EXPECT_EQ(Told(), (std::vector<std::string>{
                          "Left open 2 line ends and components whose reference names nothing imported: X-1 (1), X-2 (1)",
                          "Nozzles made as plant items without name or symbol: no diagram shows them, and the export "
                          "leaves out those no pipe ends at: T-301-N1 (1), T-301-N2 (1)"}));
}

// Separates two things a nozzle reference decides: the item the line ends at, which is the
// equipment, and the nozzle that is marked with the line and its side. The third nozzle shows that
// the first can work without the second.
TEST_F(PipesTest, ANozzleALineEndsAtHoldsTheLineAndTheSideItEndsOn)
{
    // L-1 runs from T-1's nozzle N2 to T-2's N1; a signal line from I-1 ends at T-1's N1, another
    // at the nozzle without TagName, which no reference can mark.
    Import(u"", uR"(
<Equipment ID="T-1" ComponentClass="Tank" TagName="T-1" SymbolFile="T.sym"><Position><Location X="0" Y="0"/></Position>
  <Nozzle TagName="N1"/><Nozzle TagName="N2"/><Nozzle NozzleTag="T-1-N3"/></Equipment>
<Equipment ID="T-2" ComponentClass="Tank" TagName="T-2" SymbolFile="T.sym"><Position><Location X="1000" Y="0"/></Position>
  <Nozzle TagName="N1"/></Equipment>
<ProcessInstrument ID="I-1" ComponentClass="Instrument" SymbolFile="I.sym"><Position><Location X="0" Y="1000"/></Position></ProcessInstrument>
<PipingNetworkSystem TagName="L-1"><PipingNetworkSegment><Connection FromID="T-1-N2" ToID="T-2-N1"/>
  <CenterLine><Coordinate X="0" Y="0"/><Coordinate X="1000" Y="0"/></CenterLine></PipingNetworkSegment></PipingNetworkSystem>
<SignalLine><Connection FromID="I-1" ToID="T-1-N1"/><CenterLine><Coordinate X="0" Y="1000"/><Coordinate X="0" Y="0"/></CenterLine></SignalLine>
<SignalLine><Connection FromID="I-1" ToID="T-1-N3"/><CenterLine><Coordinate X="0" Y="1000"/><Coordinate X="0" Y="0"/></CenterLine></SignalLine>)");
    std::vector<LONG> pipes = Instances(u"Pipe"), lines = Instances(u"SignalLine");
    ASSERT_EQ(pipes.size(), 1u);
    ASSERT_EQ(lines.size(), 2u);
    // L-1 has one centre line and no component in it, so its pipe has a single segment, which both
    // marked pipe nozzles must hold.
    const LONG segment = ListedIds(pipes[0], u"Segments").at(0);
    EXPECT_EQ(Names({Held(pipes[0], u"FromTerminator"), Held(pipes[0], u"ToTerminator")}),
              (std::vector<std::string>{"T-1", "T-2"})) << "a nozzle's line ends at its equipment";
    // The second signal line refers to T-1-N3, which matches a NozzleTag. It does end at T-1,
    // although the nozzle itself, having no TagName, stays unmarked in the rows below.
    EXPECT_EQ(Names(ListedIds(lines[1], u"Terminators")), (std::vector<std::string>{"I-1", "T-1"}));
    std::vector<LONG> first = ListedIds(Held(pipes[0], u"FromTerminator"), u"Nozzles");
    std::vector<LONG> second = ListedIds(Held(pipes[0], u"ToTerminator"), u"Nozzles");
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 1u);
    struct Row {
        LONG nozzle;
        LONG line; ///< what its PipeSegments holds (0: nothing)
        const char* side;
    } rows[] = {
        {first[0], lines[0], "End"}, {first[1], segment, "Start"}, {first[2], 0, ""}, {second[0], segment, "End"},
    };
    // A pipe marks its nozzle with the segment, while a signal line marks its nozzle with the line
    // object itself. The side follows the Connection: FromID gives "Start", as for T-1-N2, and
    // ToID gives "End", as for T-1-N1 and T-2-N1.
    for (const Row& row : rows) {
        EXPECT_EQ(Held(row.nozzle, u"PipeSegments"), row.line) << row.nozzle;
        EXPECT_EQ(Text(row.nozzle, u"ConnectorSide"), row.side) << row.nozzle;
    }
    // The lines list the nozzles that end at them.
    EXPECT_EQ(ListedIds(segment, u"TerminatingNozzles"), (std::vector<LONG>{first[1], second[0]}));
    EXPECT_EQ(ListedIds(lines[0], u"TerminatingNozzles"), std::vector<LONG>{first[0]});
    // The pipe's connector is drawn thin.
    const LONG connector = ListedIds(ListedIds(segment, u"Connections").at(0), u"Representations").at(0);
    // Widths are in metres like the coordinates, so 0.001 is one millimetre.
    EXPECT_EQ(Real(connector, u"LineWidth"), "0.001");
}

// Colour values are decimal with red in the lowest byte: R="1" gives 255, and 16711680 is
// 0xFF0000, blue. The rows cover a colour present but not asked for, asked for and present, and
// asked for but absent. The LineType is compared with its case, so "dashed" leaves the style empty
// just as "Dotted" does.
TEST_F(PipesTest, APipeIsDrawnBlueUnlessImportColorGivesItsColourAndASignalLineDashedOnlyForDashed)
{
    struct Row {
        const char16_t* options;
        const char16_t* presentation; ///< of the lines' CenterLines
        std::string pipeColour;
        std::string signalStyle;
    } rows[] = {
        {u"", uR"(<Presentation R="1" G="0" B="0" LineType="Dashed"/>)", "16711680", "Dash"},
        {uR"(ImportColor="1")", uR"(<Presentation R="1" G="0" B="0" LineType="dashed"/>)", "255", ""},
        {uR"(ImportColor="1")", u"", "16711680", ""},
        {u"", uR"(<Presentation LineType="Dotted"/>)", "16711680", ""},
    };
    for (const Row& row : rows) {
        // The same centre line text serves the pipe and the signal line, so any difference between
        // the two connectors comes from the kind of line and not from the input.
        const std::u16string line = u"<CenterLine>" + std::u16string(row.presentation) +
                                    uR"(<Coordinate X="0" Y="0"/><Coordinate X="1000" Y="0"/></CenterLine>)";
        Import(row.options, u"<PipingNetworkSystem><PipingNetworkSegment><Connection/>" + line +
                                u"</PipingNetworkSegment></PipingNetworkSystem><SignalLine><Connection/>" + line +
                                u"</SignalLine>");
        // The connectors drawn last: the pipe's, then the signal line's.
        std::vector<LONG> drawn = DrawnIds();
        // Each row draws into the diagram of the rows before it, so the list keeps growing and the
        // two connectors of this row are its last two entries. The class checks that follow make
        // sure the pair was picked correctly before colours are compared.
        ASSERT_GE(drawn.size(), 2u);
        const LONG pipeConnector = drawn[drawn.size() - 2], signalConnector = drawn.back();
        ASSERT_EQ(ClassOf(Held(pipeConnector, u"Represents")), "BasicPPIDConnection");
        ASSERT_EQ(ClassOf(Held(signalConnector, u"Represents")), "SignalConnection");
        EXPECT_EQ(Text(pipeConnector, u"Colour"), row.pipeColour) << ToUtf8(row.options) << ToUtf8(row.presentation);
        EXPECT_EQ(Text(signalConnector, u"LineStyle"), row.signalStyle) << ToUtf8(row.presentation);
        EXPECT_EQ(Text(signalConnector, u"Colour"), "") << "a signal line takes no colour";
    }
}

// Covers both demands on AddFitting: it must never list a component twice, and it must be quick
// for the component listed last, the usual case along a pipe.
TEST_F(PipesTest, AFittingIsListedOnceAndTheComponentJustListedIsFoundWithoutWalkingALongPipe)
{
    // A pipe of 20,000 in-line valves: each valve is listed when one connection ends at it and
    // offered again when the next starts from it.
    constexpr LONG kFittings = 20000;
    const LONG pipe = Build().Create(u"Pipe");
    std::vector<LONG> valves;
    for (LONG i = 0; i < kFittings; ++i) {
        valves.push_back(Build().Create(u"GlobeValve"));
        // The list is filled through the builder, not through AddFitting, so the setup does not
        // depend on the function under test and stays out of the measured time.
        Build().Add(pipe, u"Fittings", valves.back());
    }
    const LONG fresh = Build().Create(u"GlobeValve");
    const auto began = std::chrono::steady_clock::now();
    // Every offer names the valve at the end of the list. Walking from the front would pass 20,000
    // entries for each of the 2,000 offers, 40 million steps in all; looking at the last entry
    // first settles each offer at once.
    for (int i = 0; i < 2000; ++i)
        AddFitting(Obj(pipe), Obj(valves.back()));
    // A walk of the list per offer would take minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
    // The first valve is not the last entry, so the quick look misses it and the rest of the list
    // has to be searched. The new valve is added by the first of its two offers and recognised by
    // the second, which makes 20,001 entries.
    AddFitting(Obj(pipe), Obj(valves.front()));
    AddFitting(Obj(pipe), Obj(fresh));
    AddFitting(Obj(pipe), Obj(fresh));
    std::vector<LONG> fittings = ListedIds(pipe, u"Fittings");
    ASSERT_EQ(fittings.size(), static_cast<size_t>(kFittings + 1)) << "each valve once";
    EXPECT_EQ(fittings.back(), fresh);
    // Listing a fitting also enters the pipe in the Pipes list of the component, once, even though
    // the valve was offered twice.
    EXPECT_EQ(ListedIds(fresh, u"Pipes"), std::vector<LONG>{pipe});
}

// One segment element can hold several runs: each component on the line ends a run and starts the
// next. Three centre lines with V-1 and V-2 between them therefore give three segments on one
// pipe.
TEST_F(PipesTest, EachRunOfASegmentTakesItsBoreAndSetsAndItsInlineValvesAreFittingsOnce)
{
    Import(uR"(ImportGenericAttributes="1")", uR"(
<PipingNetworkSystem TagName="L-1"><PipingNetworkSegment ID="S-1"><Connection/><NominalDiameter Value="50" Units="mm"/>
  <GenericAttributes Set="Design"><GenericAttribute Name="Pressure" Value="10"/></GenericAttributes>
  <CenterLine><Coordinate X="0" Y="0"/><Coordinate X="1000" Y="0"/></CenterLine>
  <PipingComponent ID="V-1" ComponentClass="GlobeValve" SymbolFile="V.sym"><Position><Location X="1000" Y="0"/></Position></PipingComponent>
  <CenterLine><Coordinate X="1000" Y="0"/><Coordinate X="2000" Y="0"/></CenterLine>
  <PipingComponent ID="V-2" ComponentClass="GlobeValve" SymbolFile="V.sym"><Position><Location X="2000" Y="0"/></Position></PipingComponent>
  <CenterLine><Coordinate X="2000" Y="0"/><Coordinate X="3000" Y="0"/></CenterLine>
</PipingNetworkSegment></PipingNetworkSystem>)");
    std::vector<LONG> pipes = Instances(u"Pipe");
    ASSERT_EQ(pipes.size(), 1u);
    std::vector<LONG> segments = ListedIds(pipes[0], u"Segments");
    ASSERT_EQ(segments.size(), 3u);
    // The diameter and the attribute set belong to the whole PipingNetworkSegment element, so each
    // segment made from it must carry its own copy: 50 mm as 0.05 and the set Design. VNIInfo
    // comes first, a set the import adds without the document naming it.
    for (LONG segment : segments) {
        EXPECT_EQ(Real(segment, u"NominalBore"), "0.05") << segment;
        std::vector<std::string> sets;
        for (LONG set : ListedIds(segment, u"GenericAttributes"))
            sets.push_back(Text(set, u"SetName"));
        EXPECT_EQ(sets, (std::vector<std::string>{"VNIInfo", "Design"})) << segment;
    }
    // Each valve is met twice, as the end of one run and as the start of the next, but is listed
    // once. The empty Connection names no item, so both outer ends get new terminators.
    EXPECT_EQ(Names(ListedIds(pipes[0], u"Fittings")), (std::vector<std::string>{"V-1", "V-2"}));
    EXPECT_EQ(Names(ListedIds(pipes[0], u"Terminators")), (std::vector<std::string>{"PipeTerminator", "PipeTerminator"}));
}

// A run of centre lines is cut only at a component. The elements between the first two lines are
// none, so those lines are merged into one run up to V-1, and the third line makes the second
// segment.
TEST_F(PipesTest, ARunOfLinesGoesOnPastAnArrowASheetConnectorOrAnUnknownElementToTheNextComponent)
{
    Import(u"", uR"(
<PipingNetworkSystem TagName="L-1"><PipingNetworkSegment ID="S-1"><Connection/>
  <CenterLine><Coordinate X="0" Y="0"/><Coordinate X="1000" Y="0"/></CenterLine>
  <PipeFlowArrow><Position><Location X="500" Y="0"/></Position></PipeFlowArrow>
  <PipeConnectorSymbol ID="SC-1"><Position><Location X="1000" Y="500"/></Position></PipeConnectorSymbol><Unknown/>
  <CenterLine><Coordinate X="1000" Y="0"/><Coordinate X="1000" Y="1000"/></CenterLine>
  <PipingComponent ID="V-1" ComponentClass="GlobeValve" SymbolFile="V.sym"><Position><Location X="1000" Y="1000"/></Position></PipingComponent>
  <CenterLine><Coordinate X="1000" Y="1000"/><Coordinate X="2000" Y="1000"/></CenterLine>
</PipingNetworkSegment></PipingNetworkSystem>)");
    std::vector<LONG> pipes = Instances(u"Pipe");
    ASSERT_EQ(pipes.size(), 1u);
    // Comparing with all segments in the store catches one that was made for a line but never put
    // on the pipe, which the pipe's own list could not show.
    EXPECT_EQ(ListedIds(pipes[0], u"Segments"), Instances(u"BasicPipeSegment")) << "no segment left on no pipe";
    ASSERT_EQ(Instances(u"BasicPipeSegment").size(), 2u) << "the first run ends at the valve, not at the arrow";
    std::vector<LONG> connectors;
    for (LONG id : DrawnIds())
        if (ClassOf(id) == "Connector") connectors.push_back(id);
    ASSERT_EQ(connectors.size(), 2u);
    ComPtr<LMAttribute> xs;
    GetAttributeObject(Obj(connectors[0]), u"ConnectorPointX", LM_CASE_BASE, xs);
    // The merged line has four points: 0,0 and 1000,0 from the first line, 1000,0 and 1000,1000
    // from the second. The outer two become the connector's Start and End, and the two at the
    // joint remain as bend points.
    EXPECT_EQ(GetAttributeValueCount(xs), 2) << "both lines of the run drawn as one, through the points of both";
    EXPECT_EQ(NameOf(Held(Held(Held(connectors[0], u"Represents"), u"EndLink"), u"Item")), "V-1");
}

// The tee takes flow in at node 1 and lets it out at node 2. The segment leaving from node 2
// carries on the pipe that arrived; those leaving from nodes 3 and 4 are branches and start pipes
// of their own. A branch gets a main pipe only if a pipe of its own tag runs through the tee.
TEST_F(PipesTest, ABranchOffATeeTakesThePipeOfItsTagThroughTheTeeAsItsMainPipe)
{
    Import(u"", uR"(
<Equipment ID="A" ComponentClass="Tank" SymbolFile="T.sym"/><Equipment ID="B" ComponentClass="Tank" SymbolFile="T.sym"/>
<Equipment ID="C" ComponentClass="Tank" SymbolFile="T.sym"/>
<PipingNetworkSystem TagName="L-1">
  <PipingNetworkSegment><Connection FromID="A" ToID="TEE" ToNode="1"/>
    <CenterLine><Coordinate X="0" Y="0"/><Coordinate X="1000" Y="0"/></CenterLine>
    <PipingComponent ID="TEE" ComponentClass="Flange" SymbolFile="Tee.sym"><ConnectionPoints FlowIn="1" FlowOut="2"/></PipingComponent>
  </PipingNetworkSegment>
  <PipingNetworkSegment><Connection FromID="TEE" FromNode="2" ToID="B"/>
    <CenterLine><Coordinate X="1000" Y="0"/><Coordinate X="2000" Y="0"/></CenterLine></PipingNetworkSegment>
  <PipingNetworkSegment><Connection FromID="TEE" FromNode="3" ToID="C"/>
    <CenterLine><Coordinate X="1000" Y="0"/><Coordinate X="1000" Y="1000"/></CenterLine></PipingNetworkSegment>
</PipingNetworkSystem>
<PipingNetworkSystem TagName="L-2"><PipingNetworkSegment><Connection FromID="TEE" FromNode="4" ToID="C"/>
  <CenterLine><Coordinate X="1000" Y="0"/><Coordinate X="0" Y="1000"/></CenterLine></PipingNetworkSegment></PipingNetworkSystem>)");
    std::vector<LONG> pipes = Instances(u"Pipe");
    ASSERT_EQ(pipes.size(), 3u);
    // The tee lies inside the first pipe, between A and B, so it is a fitting there. That is what
    // makes this pipe a candidate for main pipe of the branches.
    EXPECT_EQ(Names(ListedIds(pipes[0], u"Fittings")), std::vector<std::string>{"TEE"});
    EXPECT_EQ(Held(pipes[0], u"MainPipe"), 0);
    EXPECT_EQ(Held(pipes[1], u"MainPipe"), pipes[0]) << "a branch of L-1 off the tee";
    EXPECT_EQ(Held(pipes[2], u"MainPipe"), 0) << "another tag is no main pipe";
}

// If two missing tags counted as equal, unrelated untagged lines would be tied together at any
// shared tee. The first system has no TagName at all and the second an empty one, so both ways of
// being untagged are covered.
TEST_F(PipesTest, SystemsWithoutATagAreNeverEachOthersMainPipe)
{
    // The tee's branch as above, each system untagged: an empty tag names no system.
    Import(u"", uR"(
<Equipment ID="A" ComponentClass="Tank" SymbolFile="T.sym"/><Equipment ID="B" ComponentClass="Tank" SymbolFile="T.sym"/>
<PipingNetworkSystem>
  <PipingNetworkSegment><Connection FromID="A" ToID="TEE" ToNode="1"/>
    <CenterLine><Coordinate X="0" Y="0"/><Coordinate X="1000" Y="0"/></CenterLine>
    <PipingComponent ID="TEE" ComponentClass="Flange" SymbolFile="Tee.sym"><ConnectionPoints FlowIn="1" FlowOut="2"/></PipingComponent>
  </PipingNetworkSegment></PipingNetworkSystem>
<PipingNetworkSystem TagName=""><PipingNetworkSegment><Connection FromID="TEE" FromNode="3" ToID="B"/>
  <CenterLine><Coordinate X="1000" Y="0"/><Coordinate X="1000" Y="1000"/></CenterLine></PipingNetworkSegment></PipingNetworkSystem>)");
    std::vector<LONG> pipes = Instances(u"Pipe");
    ASSERT_EQ(pipes.size(), 2u);
    EXPECT_EQ(Held(pipes[0], u"MainPipe"), 0);
    // The segment leaves from node 3, not from the FlowOut node 2, so it is a branch just as in
    // the tagged case. Only the lack of a tag keeps MainPipe empty.
    EXPECT_EQ(Held(pipes[1], u"MainPipe"), 0) << "the branch off the tee keeps a pipe of its own";
}

// The first line is drawn against its Connection: it runs from I-1 to I-2, but its first point
// 2000,1000 is where I-2 stands. The other lines cover an end that names nothing, a coordinate
// that is no number and a missing Connection.
TEST_F(PipesTest, ASignalLineJoinsItsInstrumentsAndAnEndNamingNothingJoinsNoTerminator)
{
    Import(u"", uR"(
<ProcessInstrument ID="I-1" ComponentClass="Instrument" SymbolFile="I.sym"><Position><Location X="0" Y="0"/></Position></ProcessInstrument>
<InstrumentLoop><ProcessInstrument ID="I-2" ComponentClass="Instrument" SymbolFile="I.sym"><Position><Location X="2000" Y="1000"/></Position></ProcessInstrument>
  <SignalLine><Connection FromID="I-1" ToID="I-2"/><CenterLine><Presentation LineType="Dashed"/>
    <Coordinate X="2000" Y="1000"/><Coordinate X="2000" Y="0"/><Coordinate X="0" Y="0"/></CenterLine></SignalLine></InstrumentLoop>
<SignalLine><Connection FromID="I-2" ToID="nothing"/><CenterLine><Coordinate X="2000" Y="1000"/><Coordinate X="3000" Y="1000"/></CenterLine></SignalLine>
<SignalLine><Connection FromID="I-1" ToID="I-2"/><CenterLine><Coordinate X="0" Y="0"/><Coordinate X="zero" Y="0"/></CenterLine></SignalLine>
<SignalLine><CenterLine><Coordinate X="0" Y="0"/><Coordinate X="1" Y="0"/></CenterLine></SignalLine>)");
    std::vector<LONG> lines = Instances(u"SignalLine");
    ASSERT_EQ(lines.size(), 2u) << "a line without two numeric points or without Connection is skipped";
    EXPECT_EQ(Names(ListedIds(lines[0], u"Terminators")), (std::vector<std::string>{"I-2", "I-1"}))
        << "walked from its first point, which lies at I-2";
    // Unlike a pipe, a signal line gets no new terminator for an open end, so the list holds only
    // the instrument that was found.
    EXPECT_EQ(Names(ListedIds(lines[1], u"Terminators")), std::vector<std::string>{"I-2"});
    // Drawn dashed, turned round: its Start at I-1, its bend kept, both ends on their symbols.
    std::vector<LONG> connectors;
    for (LONG id : DrawnIds())
        if (ClassOf(id) == "Connector") connectors.push_back(id);
    ASSERT_EQ(connectors.size(), 2u);
    const LONG connector = connectors[0];
    EXPECT_EQ(Text(connector, u"LineStyle"), "Dash");
    const LONG start = Held(connector, u"Start"), end = Held(connector, u"End");
    // Millimetres are divided by 1000, so I-2 at 2000,1000 gives an End at 2,1. Each ConnectAngle
    // points from its end along the line: at the Start towards 2,0, angle 0; at the End down
    // towards 2,0, which is three quarters of a turn, 4.71239 radians.
    EXPECT_EQ(Real(start, u"X") + " " + Real(start, u"Y") + " " + Real(start, u"ConnectAngle"), "0 0 0");
    EXPECT_EQ(Real(end, u"X") + " " + Real(end, u"Y") + " " + Real(end, u"ConnectAngle"), "2 1 4.71239");
    EXPECT_EQ(Text(start, u"Orthogonal"), "True");
    EXPECT_EQ(ClassOf(Held(start, u"ObjectSymbol")), "ObjectSymbol");
    ComPtr<LMAttribute> xs;
    GetAttributeObject(Obj(connector), u"ConnectorPointX", LM_CASE_BASE, xs);
    // Of the three points, the outer two are held as Start and End, so the bend at 2000,0 is the
    // only one left here.
    EXPECT_EQ(GetAttributeValueCount(xs), 1);
    const LONG connection = Held(connector, u"Represents");
    EXPECT_EQ(Held(connection, u"PipingSystem"), lines[0]);
    // The terminators were listed in drawing order, I-2 then I-1, while StartLink follows the
    // Connection and holds I-1. That is why the start is compared with the second entry.
    EXPECT_EQ(Held(Held(connection, u"StartLink"), u"Item"), ListedIds(lines[0], u"Terminators")[1]);
    EXPECT_EQ(Held(Held(connectors[1], u"Represents"), u"EndLink") != 0, true) << "a link to nothing is still made";
    EXPECT_EQ(Held(Held(Held(connectors[1], u"Represents"), u"EndLink"), u"Item"), 0);
}

// Two ways a component inside a segment becomes an end of the pipe instead of a fitting: it closes
// the last line, or the line starts and ends at it. The same import checks that one failing
// post-processing call does not stop the work on the other pipe.
TEST_F(PipesTest, APipeEndingAtAComponentTakesItAsItsEndAndARingListsItsValveAsBothEnds)
{
    // L-OPEN ends at valve V-2 inside its segment; L-RING leaves valve V-3 and comes back to it.
    int postProcessed = 0;
    // The handler stands in for the Pipe's ImportPostProcess and refuses L-OPEN by name. It counts
    // before it decides, so the failing call is counted too. It has to be registered before
    // Import, which makes the calls, and it holds postProcessed by reference.
    host->Library().RegisterMethod(u"Pipe", u"ImportPostProcess", [&](LMObject* self, SAFEARRAY*, VARIANT*) {
        ++postProcessed;
        CComBSTR name;
        self->GetName(CComVariant(), &name);
        return name == u"L-OPEN" ? E_FAIL : S_OK;
    });
    Import(u"", uR"(<Equipment ID="A" ComponentClass="Tank" SymbolFile="T.sym"/>
<PipingNetworkSystem TagName="L-OPEN"><PipingNetworkSegment><Connection FromID="A" ToID="elsewhere"/>
  <CenterLine><Coordinate X="0" Y="0"/><Coordinate X="1000" Y="0"/></CenterLine>
  <PipingComponent ID="V-2" ComponentClass="GlobeValve" SymbolFile="V.sym"/></PipingNetworkSegment></PipingNetworkSystem>
<PipingNetworkSystem TagName="L-RING"><PipingNetworkSegment><Connection FromID="V-3" ToID="V-3"/>
  <CenterLine><Coordinate X="0" Y="0"/><Coordinate X="0" Y="1000"/><Coordinate X="1000" Y="1000"/></CenterLine>
  <PipingComponent ID="V-3" ComponentClass="GlobeValve" SymbolFile="V.sym"/></PipingNetworkSegment></PipingNetworkSystem>)");
    std::vector<LONG> pipes = Instances(u"Pipe");
    ASSERT_EQ(pipes.size(), 2u);
    // ToID names "elsewhere", which does not exist, but V-2 follows the last centre line and is
    // taken as the end. The reference therefore counts as settled, and the single message checked
    // below is about something else.
    EXPECT_EQ(Names({Held(pipes[0], u"FromTerminator"), Held(pipes[0], u"ToTerminator")}),
              (std::vector<std::string>{"A", "V-2"}));
    EXPECT_EQ(ListedIds(pipes[0], u"Fittings").size(), 0u);
    EXPECT_EQ(Names({Held(pipes[1], u"FromTerminator"), Held(pipes[1], u"ToTerminator")}),
              (std::vector<std::string>{"V-3", "V-3"}));
    // A list of terminators may hold the same item twice. For the ring both entries are needed,
    // one per end, while the duplicate check for Fittings does not apply because V-3 is no fitting
    // here.
    EXPECT_EQ(Names(ListedIds(pipes[1], u"Terminators")), (std::vector<std::string>{"V-3", "V-3"}));
    EXPECT_EQ(ListedIds(pipes[1], u"Fittings").size(), 0u);
    // One pipe's failing post-processing is told; the other is post-processed and both are finished.
    EXPECT_EQ(postProcessed, 2);
    for (LONG pipe : pipes)
        EXPECT_EQ(BagEntry(pipe, u"ImportInProgress"), "0") << Name(pipe);
    // The text of the failure sits in the middle of the message and is not fixed by this test, so
    // only the start and the last nine characters, "): L-OPEN", are compared.
    ASSERT_EQ(Told().size(), 1u);
    EXPECT_EQ(Told()[0].rfind("Skipped 1 Pipe element (its post-processing failed: ", 0), 0u) << Told()[0];
    EXPECT_EQ(Told()[0].substr(Told()[0].size() - 9), "): L-OPEN") << Told()[0];
}

// Each element here lacks something different, and the import has to go on past all of them. The
// pipe that results has ends and a fitting but no drawing.
TEST_F(PipesTest, WhatCannotBeChainedDrawnOrFoundIsToldAndTheRestIsImported)
{
    Import(u"", uR"(<Equipment ID="A" ComponentClass="Tank" SymbolFile="T.sym"><ConnectionPoints FlowOut="1"/></Equipment>
<PipingNetworkSystem TagName="L-1">
  <PipingNetworkSegment ID="no-connection"><CenterLine><Coordinate X="0" Y="0"/><Coordinate X="1" Y="0"/></CenterLine></PipingNetworkSegment>
  <PipingNetworkSegment><Connection FromID="A" FromNode="5" ToID="B"/>
    <PipingComponent ComponentClass="GlobeValve" SymbolFile="V.sym"/><PipingComponent ID="V-1" ComponentClass="GlobeValve" SymbolFile="V.sym"/>
    <CenterLine ID="bad"><Coordinate X="0" Y="0"/><Coordinate X="nan" Y="0"/></CenterLine></PipingNetworkSegment>
</PipingNetworkSystem>
<SignalLine ID="S-1"><Connection FromID="A" ToID="B"/></SignalLine>)");
    std::vector<LONG> pipes = Instances(u"Pipe");
    ASSERT_EQ(pipes.size(), 1u);
    // A component before any line is a fitting; one without key, which finds nothing, is none.
    EXPECT_EQ(Names(ListedIds(pipes[0], u"Fittings")), std::vector<std::string>{"V-1"});
    // The undrawn line still runs from A to a new terminator.
    EXPECT_EQ(Names(ListedIds(pipes[0], u"Terminators")), (std::vector<std::string>{"A", "PipeTerminator"}));
    // Neither line reaches the diagram: the pipe's centre line has "nan" for a coordinate, and the
    // signal line has no centre line at all.
    EXPECT_EQ(Instances(u"Connector").size(), 0u);
    // The skipped elements come first and the open references last. "A 5" gives the item and the
    // point asked for. B is counted once although S-1 names it too, because a signal line that is
    // skipped leaves no open end behind.
    EXPECT_EQ(Told(), (std::vector<std::string>{
                          "Skipped 1 PipingNetworkSegment element (it has no Connection, so no pipe can hold it): no-connection",
                          "Skipped 1 ConnectionPoints element (the connection point a line starts at is not there; its line "
                          "keeps its own direction): A 5",
                          "Skipped 1 CenterLine element (it has a Coordinate without numeric X and Y, or only one; its "
                          "connection is not drawn): bad",
                          "Skipped 1 SignalLine element (it has no Connection or no CenterLine): S-1",
                          "Left open 1 line ends and components whose reference names nothing imported: B (1)",
                      }));
}

// Checks which of the two elements ends up holding the joined line, in what order its points
// stand, and that the other element is left empty. The joint stays in the result twice, as 1,0
// 1,0, because points are moved and not merged.
TEST_F(PipesTest, MergeCenterLinesJoinsTwoLinesRunningOnFromTheStartPoint)
{
    struct Case {
        const char16_t* first;
        const char16_t* next;
        LinePoint start;
        bool nextHolds;
        const char* joined;
    } cases[] = {
        // The first line starts at the start point: the next one runs on, in its order or turned.
        {u"0,0 1,0", u"1,0 2,0", {0, 0}, false, "0,0 1,0 1,0 2,0"},
        {u"0,0 1,0", u"2,0 1,0", {0, 0}, false, "0,0 1,0 1,0 2,0"},
        // The first line ends at the start point: the next one holds the line, the first one's
        // points after its own or, turned, before them.
        {u"1,0 2,0", u"-1,0 1,0", {3, 0}, true, "-1,0 1,0 1,0 2,0"},
        {u"1,0 2,0", u"1,0 -1,0", {3, 0}, true, "2,0 1,0 1,0 -1,0"},
    };
    // Turns a short list such as "0,0 1,0" into a CenterLine with one Coordinate per pair, cutting
    // at the blank between points and at the comma inside a point.
    auto line = [](const char16_t* points) {
        std::u16string xml = u"<CenterLine>";
        for (std::u16string_view rest(points); !rest.empty();) {
            size_t space = rest.find(u' ');
            std::u16string_view point = rest.substr(0, space);
            size_t comma = point.find(u',');
            xml += u"<Coordinate X=\"" + std::u16string(point.substr(0, comma)) + u"\" Y=\"" +
                   std::u16string(point.substr(comma + 1)) + u"\"/>";
            // The last point has no blank after it. Without the npos case, adding 1 to npos would
            // wrap to 0, substr would return the whole rest again and the loop would never end.
            rest = space == std::u16string_view::npos ? u"" : rest.substr(space + 1);
        }
        return xml + u"</CenterLine>";
    };
    for (const Case& c : cases) {
        ComPtr<IXMLDOMElement> segment = Element(u"<S>" + line(c.first) + line(c.next) + u"</S>");
        std::vector<ComPtr<IXMLDOMElement>> lines = documents.back().Select(u"/S/CenterLine");
        LMTraceScope scope(u"MergeCenterLines test");
        // The return value says whether the next line holds the result. In the last two rows the
        // start point 3,0 lies beyond the first line's last point 2,0, so the line runs on from
        // 1,0 and the next element takes the points over.
        EXPECT_EQ(MergeCenterLines(scope, lines[0].Get(), lines[1].Get(), c.start), c.nextHolds);
        std::string joined;
        // The XPath index picks the element the case expects to hold the line, 2 for the next one
        // and 1 for the first. The same choice turned round is used below to see that the other
        // has no points left.
        for (const ComPtr<IXMLDOMElement>& point : documents.back().Select(c.nextHolds ? u"/S/CenterLine[2]/Coordinate"
                                                                                         : u"/S/CenterLine[1]/Coordinate"))
            joined += (joined.empty() ? "" : " ") + ToUtf8(GetAttributeText(scope, point.Get(), u"X").View()) + "," +
                      ToUtf8(GetAttributeText(scope, point.Get(), u"Y").View());
        EXPECT_EQ(joined, c.joined) << ToUtf8(c.first) << " + " << ToUtf8(c.next);
        EXPECT_EQ(documents.back().Select(c.nextHolds ? u"/S/CenterLine[1]/Coordinate" : u"/S/CenterLine[2]/Coordinate").size(),
                  0u)
            << "moved, not copied";
    }
}

/// The chains SegmentChains makes of segments ("from>to", empty ends left out), as pipes of
/// segment numbers: "1 2 | 3".
std::string Chains(const std::vector<std::pair<std::u16string, std::u16string>>& ends)
{
    // Segment numbers start at 1 so that 0 can mean "none", hence the number - 1 when ends is
    // read. A segment handed out is not offered again, which ends the outer loop and also stops a
    // ring from going round. An empty second ID ends the chain without a lookup, since empty ends
    // join nothing. The text begins with a blank, as do the expected strings.
    SegmentChains chains(ends);
    std::string text;
    for (size_t number = chains.FindFirstSegment(); number; number = chains.FindFirstSegment()) {
        text += text.empty() ? "" : " |";
        for (; number; number = ends[number - 1].second.empty() ? 0 : chains.FindNextSegment(ends[number - 1].second))
            text += " " + std::to_string(number);
    }
    return text;
}

// In the first row segment 2 has no start ID and is taken first; its end x leads to 3, and y leads
// to 1, giving 2 3 1. In a ring each segment is led into by another, so the search falls back to
// the first free one, but only once no open chain is left. That is why 3 comes before 1 2 in the
// row with both.
TEST(SegmentChainsTest, AChainStartsAtTheFirstSegmentNoFreeOneLeadsIntoAndFollowsTheFirstThatGoesOn)
{
    struct Case {
        std::vector<std::pair<std::u16string, std::u16string>> ends;
        const char* chains;
    } cases[] = {
        {{{u"y", u""}, {u"", u"x"}, {u"x", u"y"}}, " 2 3 1"},         // any document order
        {{{u"a", u"b"}, {u"c", u"d"}}, " 1 | 2"},                       // sharing no ID: a pipe each
        {{{u"x", u"y"}, {u"y", u"z"}, {u"z", u"x"}}, " 1 2 3"},         // a ring starts at its first
        {{{u"", u"x"}, {u"x", u""}, {u"x", u"w"}}, " 1 2 | 3"},         // two go on from x: the first
        {{{u"", u"x"}, {u"X", u""}}, " 1 | 2"},                         // IDs match case-sensitively
        {{{u"x", u"x"}}, " 1"},                                         // its own FromID and ToID
        {{{u"x", u"y"}, {u"y", u"x"}, {u"", u"q"}}, " 3 | 1 2"},        // an open chain before a ring
        {{{u"b", u"c"}, {u"a", u"b"}, {u"", u"a"}}, " 3 2 1"},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Chains(c.ends), c.chains) << c.chains;
}

TEST(SegmentChainsTest, ALongChainListedBackwardsIsFollowedWithoutWalkingTheSystemPerSegment)
{
    // Large enough for a search through the whole list at each step to show: about 50,000
    // comparisons on average for each of 100,000 segments, some five billion in all.
    constexpr size_t kSegments = 100000;
    std::vector<std::pair<std::u16string, std::u16string>> ends;
    auto id = [](size_t n) {
        std::string text = std::to_string(n);
        return std::u16string(text.begin(), text.end());
    };
    // The list is written from the far end: the first entry runs from 100000 to 100001, and the
    // last one, number 100,000, has no start and runs to 2. The chain therefore begins at the end
    // of the list and goes back one entry at a time.
    for (size_t i = kSegments; i > 0; --i)
        ends.emplace_back(i == 1 ? u"" : id(i), id(i + 1));
    const auto began = std::chrono::steady_clock::now();
    SegmentChains chains(ends);
    size_t number = chains.FindFirstSegment(), taken = 0;
    EXPECT_EQ(number, kSegments);
    for (; number; number = chains.FindNextSegment(ends[number - 1].second))
        ++taken;
    EXPECT_EQ(taken, kSegments);
    // With each segment taken, no free one is left to start another chain. The walk itself ended
    // at ID 100001, from which no segment starts.
    EXPECT_EQ(chains.FindFirstSegment(), 0u);
    // A walk per segment would take minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));
}

// Holds the index against the XPath query it takes the place of. The document repeats keys on
// purpose: K-1 is both an Identifier and a TagName, K-2 an ID and a NozzleTag, and E-1 a TagName
// on one Equipment and the ID of a later one.
TEST_F(PipesTest, TheReferenceIndexAnswersAsTheQueryWouldAndReadsAnyTextAsText)
{
    ComPtr<IXMLDOMElement> root = Element(uR"(<Root>
<Equipment TagName="E-1"><PersistentID Identifier="K-1"/><Nozzle TagName="N1" NozzleTag="E-1-N1"/></Equipment>
<Equipment ID="K-2" TagName="K-1"/>
<Equipment ID="E-1"/>
<PipingComponent ID="V'1" TagName="a]|b"/><PipingComponent TagName="say &quot;x&quot;"/>
<Nozzle ID="N-2" NozzleTag="K-2"/></Root>)");
    ReferenceIndex index;
    LMTraceScope scope(u"ReferenceIndex test");
    index.Build(scope, root.Get());
    // Ordinary references: the index answers the union query's node, whichever kind matched first.
    for (const char16_t* reference : {u"K-1", u"K-2", u"E-1", u"E-1-N1", u"N-2", u"none"}) {
        const std::u16string r(reference);
        const std::u16string query = u"//PersistentID[@Identifier='" + r + u"'] | //*[@ID='" + r + u"'] | //*[@TagName='" +
                                     r + u"'] | //Nozzle[@NozzleTag='" + r + u"']";
        ComPtr<IXMLDOMNode> expected;
        // For "none" the query finds no node and returns S_FALSE, which still counts as success,
        // so the comparison below runs with null on both sides.
        ASSERT_TRUE(SUCCEEDED(root->selectSingleNode(CComBSTR(query), &expected)));
        ComPtr<IXMLDOMElement> found = index.Find(r, ReferenceIndex::kAnyReference);
        // The union query gives the first match in document order, and the index must do the same:
        // for E-1 that is the Equipment tagged E-1, not the later one with that ID. The expected
        // node is brought to the element interface first, so that pointers of the same interface
        // are compared.
        EXPECT_EQ(static_cast<IUnknown*>(found.Get()), static_cast<IUnknown*>(QueryTo<IXMLDOMElement>(expected.Get()).Get()))
            << ToUtf8(r);
        ComPtr<IXMLDOMNode> byId;
        ASSERT_TRUE(SUCCEEDED(root->selectSingleNode(CComBSTR(u"//*[@ID='" + r + u"']"), &byId)));
        // With kIdOnly the same text can lead to another element: E-1 now finds the Equipment
        // whose ID it is, and K-1, which is no ID, finds nothing.
        EXPECT_EQ(static_cast<IUnknown*>(index.Find(r, ReferenceIndex::kIdOnly).Get()),
                  static_cast<IUnknown*>(QueryTo<IXMLDOMElement>(byId.Get()).Get()))
            << ToUtf8(r);
    }
    // Texts no query could hold find their element by text alone.
    for (const char16_t* reference : {u"V'1", u"a]|b", u"say \"x\""})
        EXPECT_NE(index.Find(reference, ReferenceIndex::kAnyReference), nullptr) << ToUtf8(reference);
    EXPECT_EQ(index.Find(u"K-2", ReferenceIndex::kIdentifierOrId), index.Find(u"K-2", ReferenceIndex::kIdOnly));
    // The kind limits which attributes are looked at. E-1-N1 exists only as a NozzleTag, so a
    // search by Identifier or ID must not find it.
    EXPECT_EQ(index.Find(u"E-1-N1", ReferenceIndex::kIdentifierOrId), nullptr);
}

// Node numbers are used in two ways: to tell a branch from the main flow, and as an index into the
// connection points of an item. The same small document serves both, and the last table checks how
// the text of a node is read for each use.
TEST_F(PipesTest, ABranchEndAndAReferencePositionReadTheItemsConnectionPoints)
{
    ComPtr<IXMLDOMElement> root = Element(uR"(<Root>
<PipingComponent ID="TEE"><ConnectionPoints FlowIn="1" FlowOut="2"><P><Position><Location X="10" Y="20"/></Position></P>
  <P><Position><Location X="30" Y="40"/></Position></P></ConnectionPoints><Position><Location X="1" Y="2"/></Position></PipingComponent>
<Equipment><PersistentID Identifier="E"/><Position><Location X="5" Y="6"/></Position>
  <Nozzle TagName="N" NozzleTag="E-N"><ConnectionPoints><P><Position><Location X="7" Y="7"/></Position></P></ConnectionPoints>
  <Position><Location X="8" Y="9"/></Position></Nozzle></Equipment></Root>)");
    ImportState import(*main, kMillimetreDivisor);
    struct Branch {
        bool fromEnd;
        const char16_t* id;
        const char16_t* node;
        bool branch;
    } branches[] = {
        {true, u"TEE", u"2", false},  {true, u"TEE", u"3", true},   {false, u"TEE", u"1", false},
        {false, u"TEE", u"2", true},  {true, u"TEE", u"0", false},  {true, u"TEE", u"-1", false},
        {true, u"TEE", u"4294967298", false},                       {true, u"E", u"3", false}, // no points
        {true, u"T'EE", u"3", false}, {true, u"", u"3", false},
    };
    // At a line's start the node is compared with FlowOut, at its end with FlowIn. For TEE, node 2
    // is the main flow at the start and a branch at the end. Node 0, a negative node, an item
    // without connection points and an unknown or empty reference are no branch.
    for (const Branch& b : branches)
        EXPECT_EQ(IsBranchEnd(import, root.Get(), b.fromEnd, b.id, ReadNodeNumber(b.node)), b.branch)
            << ToUtf8(b.id) << " " << ToUtf8(b.node);
    struct Position {
        const char16_t* reference;
        LONG point;
        const char* found; ///< "x y", or "none"
    } positions[] = {
        {u"TEE", 0, "10 20"}, {u"TEE", 1, "30 40"}, {u"TEE", 2, "none"}, {u"TEE", -1, "none"},
        {u"E", 3, "5 6"},      // no connection points: its own position, whatever the index
        {u"E-N", 0, "8 9"},    // a nozzle's own position
        {u"nothing", 0, "none"},
    };
    for (const Position& p : positions) {
        double x = -1.0, y = -1.0;
        // The index counts the P entries from 0, so TEE 0 is 10,20 and TEE 1 is 30,40. An index
        // outside them gives no position, and TEE's own 1,2 does not step in. Values come back in
        // the units of the document, not divided into metres.
        const bool found = GetReferencePosition(import, root.Get(), p.reference, p.point, &x, &y);
        EXPECT_EQ(found ? Real2(x) + " " + Real2(y) : std::string("none"), p.found) << ToUtf8(p.reference) << " " << p.point;
    }
    // Index 2 and index -1 both miss the points of TEE, and the two misses are gathered into one
    // message.
    EXPECT_EQ(import.skipped.Messages().size(), 1u) << "the points past the end are told";
    // Read from a Connection: a node that is no whole number (past 32 bits, trailing text) is no
    // branch, and as an index no point at all.
    struct Number {
        const char16_t* text;
        LONG node;
        LONG point;
    } numbers[] = {
        {nullptr, 0, 0}, {u"", 0, 0}, {u"2", 2, 2}, {u" 3 ", 3, 3}, {u" 3x", 0, -1}, {u"-1", -1, -1}, {u"abc", 0, -1},
        {u"2147483647", 2147483647, 2147483647}, {u"4294967298", 0, -1}, {u"-4294967298", 0, -1},
    };
    for (const Number& n : numbers) {
        // The two readers differ in what they make of bad text. A missing or empty node gives 0 to
        // both, which as an index is the first point. For " 3x" the node number is 0, no branch,
        // but the point index is -1, which finds no point, as the table above shows for TEE.
        EXPECT_EQ(ReadNodeNumber(n.text), n.node) << (n.text ? ToUtf8(n.text) : "null");
        EXPECT_EQ(ReadPointIndex(n.text), n.point) << (n.text ? ToUtf8(n.text) : "null");
    }
}

// Five valves are registered under names that collide in case, one of them with no name. The
// position in ids shows which registration an answer came from.
TEST_F(PipesTest, ImportedObjectsAreFoundByNameWithoutRegardToCaseTheFirstRegisteredFirst)
{
    ImportState import(*main, kMillimetreDivisor);
    std::vector<LONG> ids;
    for (const char16_t* name : {u"V-1", u"v-1", u"", u"P-1", u"\u00C4-1"}) {
        ids.push_back(Build().Create(u"GlobeValve"));
        // The third valve is left without a name, to see that looking up an empty key does not hit
        // it.
        if (*name) Obj(ids.back())->PutName(CComVariant(), CComBSTR(name));
        import.RegisterObject(Obj(ids.back()).Get());
    }
    EXPECT_EQ(GetObjectId(import.FindImported(u"V-1")), ids[0]);
    // The second valve is named exactly "v-1", but the first one registered wins even over an
    // exact match in case.
    EXPECT_EQ(GetObjectId(import.FindImported(u"v-1")), ids[0]);
    EXPECT_EQ(GetObjectId(import.FindImported(u"p-1")), ids[3]);
    EXPECT_EQ(import.FindImported(u""), nullptr) << "an unnamed object answers no empty key";
    EXPECT_EQ(import.FindImported(u"X"), nullptr);
    // Other letters fold nowhere, whatever the process locale.
    EXPECT_EQ(GetObjectId(import.FindImported(u"\u00C4-1")), ids[4]);
    // The capital and small forms of this letter differ by 0x20, just as A and a do. Folding by
    // that bit alone, or by the locale, would wrongly match them; only A to Z are folded.
    EXPECT_EQ(import.FindImported(u"\u00E4-1"), nullptr);
}

} // namespace
