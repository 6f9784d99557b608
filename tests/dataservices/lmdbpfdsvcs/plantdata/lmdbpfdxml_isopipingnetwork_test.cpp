// Piping networks in the plant data export: a pipe's runs with their piping class, drawn
// connections, components and flow arrows; what ends a run; sub pipes depth first; and the
// walks of broken plants, which end with their groups closed and each run's own start.
#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "plantdata/isonetworkfixture.h"

namespace {

// Two ways to cut the written lines down to what a test is about. Names keeps the order of the
// elements at one depth and drops their attributes, which suits checks on the structure of runs;
// Only keeps the attributes of one kind of element wherever it is nested.
class ISOPipingNetworkTest : public ISONetworkTest {
protected:
    /// The names of the lines at the depth, in order.
    static Lines Names(const Lines& lines, size_t depth)
    {
        Lines names;
        // An element without attributes has no space in its line. The search then gives npos and
        // substr returns the whole line, which is the name.
        for (const std::u16string& line : Outline(lines, depth))
            names.push_back(line.substr(0, line.find(u' ')));
        return names;
    }
    /// The lines of that element name at any depth, without the nesting marks.
    static Lines Only(const Lines& lines, const std::u16string& name)
    {
        Lines found;
        for (const std::u16string& line : lines) {
            std::u16string bare = line.substr(line.find_first_not_of(u'>'));
            // The space after the name belongs to the comparison, so that asking for "Connect"
            // does not also find "Connection". The second test catches an element without
            // attributes, whose line ends with its name.
            if (bare.compare(0, name.size() + 1, name + u" ") == 0 || bare == name) found.push_back(bare);
        }
        return found;
    }
};

TEST_F(ISOPipingNetworkTest, ARunHoldsItsClassItsDrawnConnectionsTheValveOnItsWayAndItsEnds)
{
    ObjectId tank = Item(u"Tank", u"T-1");
    ObjectId nozzle = Build().CreateIn(tank, u"Nozzles", u"Nozzle");
    ObjectId valve = Item(u"GlobeValve", u"V-1");
    ObjectId pump = Item(u"CentrifugalPump", u"P-1");
    ObjectId pipe = Pipe(u"L-1");
    // Both segments run from the tank towards the pump, but the last argument has C2 drawn the
    // other way. Its expected line therefore says Reverse=true, and its Connect goes from the pump
    // to the valve.
    ObjectId s1 = Segment(pipe, tank, valve, u"C1");
    ObjectId s2 = Segment(pipe, valve, pump, u"C2", true);
    Ends(pipe, tank, pump);
    objectdb::Builder build = Build();
    // Tying the tank's nozzle to the first segment makes the run's FromID the nozzle, <F-id>. The
    // pump has no nozzle, so ToID is its name with its id.
    build.SetObject(nozzle, u"PipeSegments", s1);
    // The bores differ so that their use can be told apart: the run's NominalDiameter takes 0.1
    // from the first segment, the closing Connection 0.08 from the last. The difference in these
    // values does not split the run at the valve.
    build.Set(s1, u"NominalBore", CComVariant(0.1)).Set(s2, u"NominalBore", CComVariant(0.08));
    // The segment's identity set supplies the TagName of the run, and the "Design" set becomes a
    // group within it.
    AddSet(s1, u"VNIInfo", {{u"TagName", u"S1"}});
    AddSet(s1, u"Design", {{u"Pressure", u"10"}});
    // The piping class reaches the run in three places: its designation as Specification, the name
    // of its material as the Material element, and the name of its medium as a group called
    // FluidMedium.
    ObjectId pipingClass = build.Create(u"PipingClass");
    build.SetText(pipingClass, u"PipingClassDesignation", u"A1B");
    ObjectId material = build.Create(u"ConstructionMaterial"), medium = build.Create(u"FluidMedium");
    build.SetText(material, u"MaterialName", u"CS").SetText(medium, u"MediumName", u"Water");
    build.SetObject(pipingClass, u"ConstructionMaterial", material).SetObject(pipingClass, u"FluidMedium", medium);
    build.SetObject(s1, u"PipeClass", pipingClass);
    ObjectId arrows[3];
    for (ObjectId& arrow : arrows) {
        // Index 1 is the second connection made, C2, so the arrows are expected after the
        // PipeSegment of C2 and not after that of C1.
        arrow = build.CreateIn(connections[1].connector, u"Arrows", u"Arrow");
        build.Name(arrow, u"FA-" + D(arrow));
    }
    ComPtr<LMAttribute> list;
    GetAttributeObject(Obj(connections[1].connector).Get(), u"Arrows", list);
    // Position 2 is arrows[1], since positions count from 1. The arrows on both sides of the hole
    // must still be written.
    ASSERT_EQ(list->UnsetValue(CComVariant(LONG{2})), S_OK); // a hole is passed over

    // The run takes its ID from its first connection. Then come the data of the class and segment,
    // the connections with the valve between them in the order of travel, the arrows, and last the
    // Connection that names both ends.
    EXPECT_EQ(Network(pipe), (Lines{
                                 u"PipingNetworkSegment ID=XMP_" + D(C(1)) + u" TagName=S1 Specification=A1B",
                                 u">PersistentID Identifier=C1{" + D(C(1)) + u"}",
                                 u">Material Value=CS",
                                 u">GenericAttributes Number=1 Set=FluidMedium",
                                 u">>GenericAttribute Name=FluidMedium Value=Water",
                                 u">GenericAttributes Number=1 Set=Design",
                                 u">>GenericAttribute Name=Pressure Format=string Value=10",
                                 u">NominalDiameter Value=0.1 Units=m",
                                 u">PipeSegment Identifier=C1 ServerReference=" + D(C(1)),
                                 u">>Connect From=" + D(tank) + u" To=" + D(valve),
                                 u">>Start X=1 Y=1",
                                 u">>End X=2 Y=1",
                                 u">PipingComponent ID=XMP_" + D(valve) + u" TagName=V-1 ComponentClass=GlobeValve",
                                 u">>PersistentID Identifier=V-1{" + D(valve) + u"}",
                                 u">>GenericAttributes Set=EquipmentData", // the class's equipment view
                                 u">PipeSegment Identifier=C2 ServerReference=" + D(C(2)) + u" Reverse=true",
                                 u">>Connect From=" + D(pump) + u" To=" + D(valve),
                                 u">>Start X=1 Y=1",
                                 u">>End X=2 Y=1",
                                 u">PipeFlowArrow ID=XMP_" + D(arrows[0]),
                                 u">>PersistentID Identifier=FA-" + D(arrows[0]),
                                 u">PipeFlowArrow ID=XMP_" + D(arrows[2]),
                                 u">>PersistentID Identifier=FA-" + D(arrows[2]),
                                 u">Connection FromID=<F-" + D(nozzle) + u"> ToID=P-1{" + D(pump) + u"} NominalBore=0.08 Unit=m",
                             }));
    EXPECT_NE(std::ranges::find(writtenComponents, static_cast<LONG>(valve)), writtenComponents.end())
        << "the valve is written once for the whole export";
}

TEST_F(ISOPipingNetworkTest, AConnectionIsReversedOnlyWhenAnEndItNamesShowsItRunsAgainstItsSegment)
{
    ObjectId tank = Item(u"Tank", u"T-1"), pump = Item(u"CentrifugalPump", u"P-1"), drum = Item(u"Tank", u"D-1");
    // Open ends, as an import of a line whose ends name nothing leaves them.
    ObjectId open1 = Item(u"PipeTerminator", u"O-1"), open2 = Item(u"PipeTerminator", u"O-2");
    // In these rows a connection counts as reversed when a named start is not the segment's from,
    // or a named end is not its to. An end that names nothing decides nothing, so the third row
    // stays unreversed. In the last row the start is the drum, which is neither terminator, and
    // that is enough for Reverse.
    const struct Row {
        const char* what;
        ObjectId from, to;  ///< the segment's terminators
        ObjectId start, end; ///< the items the connection's links name (0: none)
        bool reverse;       ///< the export says Reverse
    } rows[] = {
        {"drawn its segment's way", tank, pump, tank, pump, false},
        {"drawn against it", tank, pump, pump, tank, true},
        {"between open ends, naming no item", open1, open2, 0, 0, false},
        {"its start at the segment's end, its end naming nothing", open1, pump, pump, 0, true},
        {"its end at the segment's start, its start naming nothing", tank, open2, 0, tank, true},
        {"its start at another item, its end naming nothing", tank, open2, drum, 0, true},
    };
    for (const Row& row : rows) {
        ObjectId pipe = Pipe(u"L-1");
        Segment(pipe, row.from, row.to, u"C");
        // Segment appends what it draws to the fixture's list, so the last entry belongs to the
        // segment just made.
        const ObjectId connection = connections.back().connection;
        const std::pair<const char16_t*, ObjectId> links[] = {{u"StartLink", row.start}, {u"EndLink", row.end}};
        for (const auto& [slot, item] : links) {
            // The link is created even when the row names no item. Otherwise the link made by
            // Segment would stay, still naming its item, and the row would not test an end that
            // names nothing.
            ObjectId link = Build().CreateIn(connection, slot, u"ConnectionLink"); // replaces the link Segment made
            if (item) Build().SetObject(link, u"Item", item);
        }
        Ends(pipe, row.from, row.to);
        // What each row's export wrote adds to the answer: its own segment is the last.
        const Lines lines = Only(Network(pipe), u"PipeSegment");
        // The writer is kept across the rows, so its lines add up: one PipeSegment after the first
        // row, six after the last. The index comes from the address of row, which works because
        // the loop takes it by reference.
        ASSERT_EQ(lines.size(), static_cast<size_t>(&row - rows + 1)) << row.what;
        EXPECT_EQ(lines.back().find(u"Reverse=true") != std::u16string::npos, row.reverse)
            << row.what << ": " << ToUtf8(lines.back());
    }
}

TEST_F(ISOPipingNetworkTest, ARunEndsAtATeeABoreChangeANozzledItemOrAThirdSegment)
{
    // A run begins with a PersistentID and closes with a Connection, so a second PersistentID in
    // depthOne marks a second run. The tee, the reducer and the strainer end the first run and are
    // written in it once, not again in the second. The tank with a nozzle ends the run without
    // being written as a component.
    struct Row {
        const char16_t* cls;     ///< the item between the two segments
        bool nozzled;            ///< it has a nozzle
        bool thirdSegment;       ///< a third segment ends at it
        Lines depthOne;          ///< what the runs hold
    } rows[] = {
        {u"GlobeValve", false, false,
         {u"PersistentID", u"NominalDiameter", u"PipeSegment", u"PipingComponent", u"PipeSegment", u"Connection"}},
        {u"PipeNode", false, false,
         {u"PersistentID", u"NominalDiameter", u"PipeSegment", u"PipingComponent", u"Connection", u"PersistentID",
          u"NominalDiameter", u"PipeSegment", u"Connection"}},
        {u"Reducer", false, false,
         {u"PersistentID", u"NominalDiameter", u"PipeSegment", u"PipingComponent", u"Connection", u"PersistentID",
          u"NominalDiameter", u"PipeSegment", u"Connection"}},
        {u"Tank", true, false,
         {u"PersistentID", u"NominalDiameter", u"PipeSegment", u"Connection", u"PersistentID", u"NominalDiameter",
          u"PipeSegment", u"Connection"}},
        {u"Strainer", false, true,
         {u"PersistentID", u"NominalDiameter", u"PipeSegment", u"PipingComponent", u"Connection", u"PersistentID",
          u"NominalDiameter", u"PipeSegment", u"Connection"}},
    };
    for (size_t r = 0; r < std::size(rows); ++r) {
        SCOPED_TRACE(ToUtf8(rows[r].cls));
        // A new writer and an empty connection list for each row, so that Names sees the lines of
        // this row's pipe alone.
        writer = MakeComObject<lmhost::ResponseWriterImpl>();
        main->m_pWriter = writer.Get();
        connections.clear();
        ObjectId middle = Item(rows[r].cls, u"M");
        if (rows[r].nozzled) Build().CreateIn(middle, u"Nozzles", u"Nozzle");
        // One segment is made between each two neighbours, here from the tank to M and from M to
        // the pump.
        ObjectId pipe = PipeAlong(u"L", {Item(u"Tank", u"T-1"), middle, Item(u"Pump", u"P-1")});
        // The third segment belongs to another pipe, which is not exported, and has no item at its
        // far end. It must still end the run, so segments are counted at the item and not within
        // the pipe.
        if (rows[r].thirdSegment) Segment(Pipe(u"L-2"), middle, 0, u"branch");
        Lines network = Network(pipe);
        EXPECT_EQ(Names(network, 1), rows[r].depthOne);
        Lines components = Only(network, u"PipingComponent");
        // Converting one side to a string makes this compare the text and not the pointers. A
        // PipeNode is written under the class name PipeTee, and its TagName holds the name with
        // the id, where a valve shows its name alone.
        if (rows[r].cls == std::u16string(u"PipeNode")) {
            EXPECT_EQ(components, Lines{u"PipingComponent ID=XMP_" + D(middle) + u" TagName=M{" + D(middle) +
                                        u"} ComponentClass=PipeTee"});
        }
        // The valve's row gives a single Connection and has no second run to check. For the
        // nozzled tank the FromID is still the name with the id, because its nozzle is tied to no
        // segment.
        Lines ends = Only(network, u"Connection");
        // A run that starts at the item it ended at names it as its FromID.
        if (ends.size() == 2) {
            EXPECT_EQ(ends[1].substr(0, ends[1].find(u" ToID")), u"Connection FromID=M{" + D(middle) + u"}");
        }
    }
}

TEST_F(ISOPipingNetworkTest, SubPipesFollowTheirParentDepthFirstEachOnce)
{
    std::vector<ObjectId> pipes;
    // Each pipe gets items of its own and one connection, so C(1) to C(4) stand for M, A, A1 and B
    // in that order.
    for (const char16_t* name : {u"M", u"A", u"A1", u"B"}) {
        ObjectId pipe = PipeAlong(name, {Item(u"Tank", u"T"), Item(u"Pump", u"P")});
        pipes.push_back(pipe);
    }
    const ObjectId m = pipes[0], a = pipes[1], a1 = pipes[2], b = pipes[3];
    // MainPipe points from the sub pipe to its parent. M has the sub pipes A and B, and A has A1.
    // Depth first gives M, A, A1, B, where going level by level would give M, A, B, A1.
    Build().SetObject(a, u"MainPipe", m).SetObject(b, u"MainPipe", m).SetObject(a1, u"MainPipe", a);
    Build().SetObject(m, u"MainPipe", a1); // a ring: the main pipe is a sub pipe of its own sub pipe
    Lines network = Network(m, true);
    EXPECT_EQ(Outline(network), (Lines{u"PipingNetworkSegment ID=XMP_" + D(C(1)), u"PipingNetworkSegment ID=XMP_" + D(C(2)),
                                       u"PipingNetworkSegment ID=XMP_" + D(C(3)), u"PipingNetworkSegment ID=XMP_" + D(C(4))}));
    // The connections of a sub pipe carry the id of the pipe they belong to, also two levels down:
    // C3 names A1 and not A. Those of the main pipe have no Subpipe, although the ring makes it a
    // sub pipe as well.
    EXPECT_EQ(Only(network, u"PipeSegment"),
              (Lines{u"PipeSegment Identifier=C1 ServerReference=" + D(C(1)),
                     u"PipeSegment Identifier=C2 ServerReference=" + D(C(2)) + u" Subpipe=" + D(a),
                     u"PipeSegment Identifier=C3 ServerReference=" + D(C(3)) + u" Subpipe=" + D(a1),
                     u"PipeSegment Identifier=C4 ServerReference=" + D(C(4)) + u" Subpipe=" + D(b)}));

    // The new writer drops the lines of the ring, but the connection list goes on, so the next
    // connection is C(5).
    writer = MakeComObject<lmhost::ResponseWriterImpl>();
    main->m_pWriter = writer.Get();
    ObjectId self = PipeAlong(u"S", {Item(u"Tank", u"T"), Item(u"Pump", u"P")});
    Build().SetObject(self, u"MainPipe", self);
    EXPECT_EQ(Outline(Network(self, true)), Lines{u"PipingNetworkSegment ID=XMP_" + D(C(5))}) << "its own sub pipe, once";
}

TEST_F(ISOPipingNetworkTest, BrokenWalksEndWithTheirGroupsClosedAndEachRunFromItsOwnStart)
{
    // A segment at the start that lies on another diagram writes nothing; a run that starts at
    // a node drawn elsewhere names no start of its own, not the previous run's.
    {
        // The chain is x, y, nodeA, nodeB, pump. Of these x, y and nodeB are drawn on the other
        // diagram, and so is C1, which is why the first run written is that of C2.
        ObjectId x = Item(u"Tank", u"T-0", otherFrame), y = Item(u"PipeNode", u"BP-0", otherFrame);
        ObjectId nodeA = Item(u"PipeNode", u"BP-A"), nodeB = Item(u"PipeNode", u"BP-B", otherFrame);
        ObjectId pump = Item(u"Pump", u"P-1");
        ObjectId pipe = Pipe(u"L-1");
        Segment(pipe, x, y, u"C1", false, otherFrame);
        Segment(pipe, y, nodeA, u"C2");
        Segment(pipe, nodeA, nodeB, u"C3");
        Segment(pipe, nodeB, pump, u"C4");
        Ends(pipe, x, pump);
        Lines network = Network(pipe);
        EXPECT_EQ(Outline(network), (Lines{u"PipingNetworkSegment ID=XMP_" + D(C(2)), u"PipingNetworkSegment ID=XMP_" + D(C(3)),
                                           u"PipingNetworkSegment ID=XMP_" + D(C(4))}));
        // The first and third runs start at y and nodeB, which are drawn elsewhere, so their
        // FromID is empty; for the third, nodeA would be a leftover of the run before. An end is
        // treated differently: the second run still names nodeB as its ToID. No bore is set, so it
        // is written as 0.
        EXPECT_EQ(Only(network, u"Connection"),
                  (Lines{u"Connection FromID= ToID=" + Ref(nodeA) + u" NominalBore=0 Unit=m",
                         u"Connection FromID=" + Ref(nodeA) + u" ToID=" + Ref(nodeB) + u" NominalBore=0 Unit=m",
                         u"Connection FromID= ToID=" + Ref(pump) + u" NominalBore=0 Unit=m"}));
    }
    // The indexes stand for T, V-1, V-2 and P. In the ring three segments meet at V-1, so the
    // first run ends there and the second goes round through V-2 back to V-1, two runs in all. In
    // the closed loop just two meet there, and the walk must leave V-1 although it is already the
    // pipe's end item, giving one run.
    struct Row {
        const char16_t* what;
        std::vector<std::pair<int, int>> segments; ///< from and to, as indexes of the items
        int from, to;                               ///< the pipe's ends
        size_t runs;
        int lastEndItem; ///< the item the last Connection's ToID names
    } rows[] = {
        {u"stops after a valve with no segment onward", {{0, 1}}, 0, 3, 1, 1},
        {u"a ring that does not pass the end (its third segment at V-1 ends a run)", {{0, 1}, {1, 2}, {2, 1}}, 0, 3, 2, 1},
        {u"a closed loop starting and ending at the valve", {{1, 2}, {2, 1}}, 1, 1, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.what));
        writer = MakeComObject<lmhost::ResponseWriterImpl>();
        main->m_pWriter = writer.Get();
        std::vector<ObjectId> items{Item(u"Tank", u"T"), Item(u"GlobeValve", u"V-1"), Item(u"GlobeValve", u"V-2"),
                                    Item(u"Pump", u"P")};
        ObjectId pipe = Pipe(u"L");
        for (const auto& [from, to] : row.segments)
            Segment(pipe, items[from], items[to], u"C");
        Ends(pipe, items[row.from], items[row.to]);
        Lines network = Network(pipe);
        // The count constructor repeats the name, so two runs give a list of two equal names.
        EXPECT_EQ(Names(network, 0), Lines(row.runs, u"PipingNetworkSegment"));
        // The document is parsed as well, because a run left open would take the next one in as
        // its child, and fewer runs would then stand directly below Response.
        ParsedXml answer(writer->Document());
        EXPECT_EQ(answer.Select(u"/Response/PipingNetworkSegment").size(), row.runs) << "the groups are balanced";
        Lines ends = Only(network, u"Connection");
        ASSERT_FALSE(ends.empty());
        EXPECT_NE(ends.back().find(u"ToID=" + Ref(items[row.lastEndItem])), std::u16string::npos) << ToUtf8(ends.back());
        // A run whose walk broke off must still get its closing element as the last thing in it.
        EXPECT_EQ(Names(network, 1).back(), u"Connection") << "the Connection closes the run";
    }
}

TEST_F(ISOPipingNetworkTest, TheExportOfAHostilePlantAnswersWithItsGroupsBalanced)
{
    // L-1 stops inside its run at a valve with no segment onward; L-2 runs round a ring of
    // valves that never reaches its end; L-3 and L-4 are each other's main pipe; a text drawn
    // last must stand beside them in Diagram.
    std::vector<ObjectId> items{Item(u"Tank", u"T"), Item(u"GlobeValve", u"V-1"), Item(u"GlobeValve", u"V-2"),
                                Item(u"Pump", u"P")};
    ObjectId open = Pipe(u"L-1");
    Segment(open, items[0], items[1], u"C1");
    Ends(open, items[0], items[3]);
    ObjectId ring = Pipe(u"L-2");
    Segment(ring, items[0], items[1], u"C2");
    Segment(ring, items[1], items[2], u"C3");
    Segment(ring, items[2], items[1], u"C4");
    Ends(ring, items[0], items[3]);
    // The two pipes are made in this order, which gives L-3 the connection C(5) and L-4 C(6).
    // Setting each as the other's main pipe then closes a ring without a top.
    ObjectId l3 = PipeAlong(u"L-3", {items[0], items[3]}), l4 = PipeAlong(u"L-4", {items[3], items[0]});
    Build().SetObject(l3, u"MainPipe", l4).SetObject(l4, u"MainPipe", l3);
    // L-4 gets no symbol, so it can be reached through L-3 alone. That is why the answer has three
    // systems for four pipes.
    for (ObjectId pipe : {open, ring, l3}) {
        ObjectId symbol = Build().CreateIn(frame, u"DrawnElements", u"ObjectSymbol");
        Build().SetObject(symbol, u"Represents", pipe);
    }
    ObjectId text = Build().CreateIn(frame, u"DrawnElements", u"Text");

    // This goes through the host's call by name and not through a method of the exporter, so the
    // whole answer is produced, with the Diagram element and the systems around the runs.
    lmhost::CallResult r = host->Call(u"RadAzuDiagram::GetISOExportData", u"<Export ServerReference=\"" + D(diagram) + u"\"/>");
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    ParsedXml answer(r.document);
    Lines systems;
    for (auto& system : answer.Select(u"/Response/Diagram/PipingNetworkSystem")) {
        std::u16string line = ParsedXml::AttrOf(system, u"Name");
        // The query is built once, before the loop body runs, while line still holds the bare
        // name. The ids appended in the loop therefore do not change which system is asked. Only
        // runs directly below the system are found.
        for (auto& run : answer.Select(u"/Response/Diagram/PipingNetworkSystem[@Name='" + line + u"']/PipingNetworkSegment"))
            line += u" " + ParsedXml::AttrOf(run, u"ID");
        systems.push_back(line);
    }
    // L-2 has two runs for three connections. The first ends at V-1, where the ring closes, and C4
    // lies within the run that C3 began, so its id does not appear.
    EXPECT_EQ(systems, (Lines{u"L-1 XMP_" + D(C(1)), u"L-2 XMP_" + D(C(2)) + u" XMP_" + D(C(3)),
                              u"L-3 XMP_" + D(C(5)) + u" XMP_" + D(C(6))}))
        << "L-4 is written as L-3's sub pipe, and L-3 not again as L-4's";
    // The text was drawn last, so a group left open by one of the pipes would swallow it, and it
    // would no longer stand directly below Diagram.
    EXPECT_EQ(answer.Select(u"/Response/Diagram/Text[@ServerReference='" + D(text) + u"']").size(), 1u);
    EXPECT_TRUE(answer.Select(u"//PipingNetworkSegment//PipingNetworkSegment").empty());
}

/// The repository's library, but a connection's pipe-segment object kept apart from the
/// segment's Connections: a segment may then list a connection that has none.
class ISOPipingNetworkWithoutSegmentDataTest : public ISOPipingNetworkTest {
protected:
    // Reads the class library as text and cuts the pairing out before the database is made from
    // it, so the rest of the library stays as it is. If the file cannot be read the text is empty,
    // and the checks below report both declarations as not found.
    std::unique_ptr<objectdb::Database> MakeDatabase() override
    {
        std::ifstream file(std::string(LM_EXAMPLES_DIR) + "/../platform/objectdb/classlibrary.xml");
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Both sides of the one pair, each found by its whole declaration: a pair left declared on
        // one side is refused as the library loads.
        for (const std::string& pair : {std::string(R"(Name="Connections" Type="object" Many="true" Inverse="PipeSegments")"),
                                        std::string(R"(Name="PipeSegments" Type="object" Copy="true" Inverse="Connections")")}) {
            // The erased stretch runs from " Inverse=" to the end of the declaration, so Name,
            // Type and the remaining attributes stay. The check is an EXPECT because a fatal
            // ASSERT cannot be used in a function that returns a value; the condition after it
            // keeps a failed search from being used as a position.
            const size_t at = text.find(pair);
            EXPECT_NE(at, std::string::npos) << pair;
            if (at != std::string::npos) text.erase(at + pair.find(" Inverse="), pair.size() - pair.find(" Inverse="));
        }
        return MakeTestDatabase(text);
    }
};

TEST_F(ISOPipingNetworkWithoutSegmentDataTest, AConnectionWithoutPipeSegmentObjectKeepsItsRunsIdAndWritesNoClass)
{
    ObjectId tank = Item(u"Tank", u"T-1"), pump = Item(u"Pump", u"P-1");
    ObjectId pipe = Pipe(u"L-1");
    ObjectId segment = Segment(pipe, tank, pump, u"C1");
    Ends(pipe, tank, pump);
    // With the pairing gone neither side follows from the other, so the segment is told explicitly
    // that it lists the connection.
    Build().Add(segment, u"Connections", C(1));
    ObjectId pipingClass = Build().Create(u"PipingClass");
    // The segment does have a class with the designation A1B. A missing Specification in the
    // output therefore comes from the connection lacking its pipe-segment object, not from a plant
    // without a class.
    Build().SetText(pipingClass, u"PipingClassDesignation", u"A1B").SetObject(segment, u"PipeClass", pipingClass);
    ComPtr<LMAttribute> data;
    GetAttributeObject(Obj(C(1)).Get(), u"PipeSegments", data);
    ASSERT_EQ(data->UnsetValue(CComVariant()), S_OK);
    // Confirms the state the test depends on: if the connection still held its segment, the checks
    // below would be about an ordinary run.
    ASSERT_EQ(HeldId(C(1), u"PipeSegments"), 0);
    EXPECT_EQ(Outline(Network(pipe), 0), Lines{u"PipingNetworkSegment ID=XMP_" + D(C(1))});
    // The walk itself is not disturbed: the diameter, the drawn connection and the closing
    // Connection are all still written.
    EXPECT_EQ(Names(Written(), 1), (Lines{u"PersistentID", u"NominalDiameter", u"PipeSegment", u"Connection"}));
    EXPECT_EQ(Written().front(), u"PipingNetworkSegment ID=XMP_" + D(C(1))) << "the ID alone";
}

} // namespace
