// Signal lines and connection geometry in the plant data export: a loop's lines found from any
// of its instruments and written once, the lines that belong to a piping network left to it,
// lines collected through rings of pipe nodes, bend points that count as unset, and a chain of
// instruments far longer than a call stack is deep.
#include <gtest/gtest.h>
#include <set>
#include <tuple>
#include <utility>
#include <vector>
#include "plantdata/isonetworkfixture.h"

namespace {

class ISOSignalLinesTest : public ISONetworkTest {
protected:
    /// A signal line (or logic line) between two items (0: an end joined to nothing), its one
    /// part named as given and drawn on the frame with the bend points; answers the line.
    ObjectId Line(ObjectId from, ObjectId to, const char16_t* name, std::vector<std::tuple<double, double, LONG>> bends = {},
                  const char16_t* cls = u"SignalLine")
    {
        ObjectId line = Build().Create(cls);
        Drawn part = Connect(u"SignalConnection", name, from, to, kThisFrame, 1, 2, std::move(bends));
        Build().SetObject(part.connection, u"PipingSystem", line);
        for (ObjectId end : {from, to})
            if (end) Build().Add(line, u"Terminators", end);
        parts.push_back(part.connection);
        return line;
    }
    /// The loop written from the instrument, which the driver has put into both sets.
    Lines Loop(ObjectId head)
    {
        handled.Insert(head);
        members.Insert(head);
        LMDBPFDXML xml(main.Get(), 1);
        EXPECT_EQ(xml.MakeISOSignalLinesXML(Obj(head).Get(), GetObjectName(Obj(head).Get()), handled, members), S_OK)
            << ToUtf8(TakeThreadDescription());
        return Written();
    }
    static std::vector<LONG> Ids(const SortedIdSet& set) { return std::vector<LONG>(set.begin(), set.end()); }

    std::vector<ObjectId> parts;
    SortedIdSet handled, members;
};

TEST_F(ISOSignalLinesTest, TwoInstrumentsJoinedByALineWriteItOnceFromEitherAndTakeTheOtherIntoTheLoop)
{
    ObjectId transmitter = Item(u"Instrument", u"FT-1");
    ObjectId controller = Item(u"Bubbles", u"FC-1");
    Line(transmitter, controller, u"SL-1", {{1.5, 3, 3}});
    for (ObjectId head : {transmitter, controller}) {
        SCOPED_TRACE(ToUtf8(ToU16Name(head)));
        writer = MakeComObject<lmhost::ResponseWriterImpl>();
        main->m_pWriter = writer.Get();
        handled.RemoveAll();
        members.RemoveAll();
        const ObjectId partner = head == transmitter ? controller : transmitter;
        EXPECT_EQ(Loop(head), (Lines{
                                  u"SignalLine ID=XMP_" + D(parts[0]),
                                  u">PersistentID Identifier=SL-1",
                                  u">Connection FromID=" + Ref(transmitter) + u" ToID=" + Ref(controller),
                                  u">Connector",
                                  u">>Start X=1 Y=1",
                                  u">>Point X=1.5 Y=3",
                                  u">>End X=2 Y=1",
                              }));
        EXPECT_EQ(Ids(members), (std::vector<LONG>{transmitter, controller}));
        EXPECT_TRUE(handled.Contains(partner) && handled.Contains(parts[0]));
        // Asked again with the same sets, nothing is written twice.
        writer = MakeComObject<lmhost::ResponseWriterImpl>();
        main->m_pWriter = writer.Get();
        EXPECT_EQ(Loop(partner), Lines{});
    }
}

TEST_F(ISOSignalLinesTest, ALineIsWrittenOnlyWhenItJoinsTwoItemsAndMeetsNoPipe)
{
    ObjectId instrument = Item(u"Instrument", u"FT-1");
    ObjectId tank = Item(u"Tank", u"T-1");
    ObjectId freeNode = Item(u"PipeNode", u"BP-free");
    ObjectId pipedNode = Item(u"PipeNode", u"BP-piped");
    Build().Add(pipedNode, u"TerminatedPipeSegments", Build().Create(u"BasicPipeSegment"));
    struct Row {
        ObjectId to;
        const char16_t* cls;
        bool written;
    } rows[] = {
        {tank, u"SignalLine", true},       // an item that is no instrument
        {tank, u"LogicLine", true},        // logic lines the same
        {freeNode, u"SignalLine", true},   // a node no pipe passes through
        {pipedNode, u"SignalLine", false}, // the piping network's
        {0, u"SignalLine", false},         // one end joined to nothing: one terminator
    };
    for (size_t r = 0; r < std::size(rows); ++r) {
        Line(instrument, rows[r].to, (u"L" + ToU16(static_cast<long long>(r))).c_str(), {}, rows[r].cls);
    }
    Lines written = Outline(Loop(instrument));
    Lines expected;
    for (size_t r = 0; r < std::size(rows); ++r)
        if (rows[r].written) expected.push_back(u"SignalLine ID=XMP_" + D(parts[r]));
    EXPECT_EQ(written, expected);
    EXPECT_EQ(Ids(members), (std::vector<LONG>{instrument, tank, freeNode, pipedNode}))
        << "the far ends of lines to an instrument are the loop's; the member writer keeps the instruments";
}

TEST_F(ISOSignalLinesTest, LinesThroughARingOfPipeNodesAreCollectedOnceEach)
{
    ObjectId instrument = Item(u"Instrument", u"FT-1");
    ObjectId a = Item(u"PipeNode", u"A"), b = Item(u"PipeNode", u"B"), c = Item(u"PipeNode", u"C");
    std::vector<ObjectId> lines = {Line(instrument, a, u"L1"), Line(a, b, u"L2"), Line(b, c, u"L3"), Line(c, a, u"L4"),
                                   Line(b, 0, u"L5", {}, u"LogicLine")};
    Build().Add(b, u"TerminatedPipeSegments", Build().Create(u"BasicPipeSegment")); // a node a pipe passes is followed too
    std::set<LONG> collected;
    CollectISOSignalLines(*main, Obj(instrument).Get(), collected);
    EXPECT_EQ(collected, std::set<LONG>(lines.begin(), lines.end()));
}

TEST_F(ISOSignalLinesTest, AChainOfInstrumentsLongerThanACallStackIsWrittenInOneLoop)
{
    constexpr int kCount = 10000;
    std::vector<ObjectId> instruments{Item(u"Instrument", u"I0", 0)};
    for (int i = 1; i < kCount; ++i) {
        instruments.push_back(Item(u"Instrument", u"I", 0));
        ObjectId line = Build().Create(u"SignalLine");
        ObjectId part = Build().Create(u"SignalConnection");
        for (const auto& [slot, item] : {std::pair{u"StartLink", instruments[i - 1]}, std::pair{u"EndLink", instruments[i]}})
            Build().SetObject(Build().CreateIn(part, slot, u"ConnectionLink"), u"Item", item);
        Build().SetObject(part, u"PipingSystem", line).Add(line, u"Terminators", instruments[i - 1]).Add(line, u"Terminators", instruments[i]);
    }
    Lines written = Loop(instruments.front());
    EXPECT_EQ(members.Count(), static_cast<ULONG>(kCount));
    EXPECT_EQ(written.size(), static_cast<size_t>(4 * (kCount - 1))) << "each line: group, PersistentID, Connection, Connector";
}

TEST_F(ISOSignalLinesTest, TheGeometryOfAConnectionKeepsItsBendsWithoutAZeroAndIsTakenFromTheExportedDiagram)
{
    ObjectId tank = Item(u"Tank", u"T-1"), pump = Item(u"Pump", u"P-1");
    Drawn elsewhere = Connect(u"BasicPPIDConnection", u"C-9", tank, pump, otherFrame, 7, 8);
    Drawn drawn = Connect(u"BasicPPIDConnection", u"C-1", tank, pump, kThisFrame, 1, 2,
                          {{1.5, 2, 3}, {0, 2, 3}, {1.5, 0, 3}, {1.5, 2.5, 0}, {1.75, -2, 1}});
    Build().SetObject(drawn.connector, u"Represents", elsewhere.connection); // drawn on both diagrams
    Drawn free = Connect(u"BasicPPIDConnection", u"C-2", 0, pump, otherFrame);
    struct Row {
        ObjectId connection;
        Lines geometry;
    } rows[] = {
        {elsewhere.connection,
         {u"Connect From=" + D(tank) + u" To=" + D(pump), u"Start X=1 Y=1", u"Point X=1.5 Y=2", u"Point X=1.75 Y=-2",
          u"End X=2 Y=1"}},
        {free.connection, {u"Connect From=0 To=" + D(pump)}}, // not drawn on this diagram
    };
    for (size_t r = 0; r < std::size(rows); ++r) {
        writer = MakeComObject<lmhost::ResponseWriterImpl>();
        main->m_pWriter = writer.Get();
        WriteISOConnectionGeometry(*main, Obj(rows[r].connection).Get(), frame);
        EXPECT_EQ(Written(), rows[r].geometry) << "row " << r;
    }
}

} // namespace
