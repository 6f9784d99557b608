// Destroying a drawn frame: what goes and what stays by the kind of frame, an instrument with
// the free pipe ends it leaves, and the host's operation brackets closed on every way out.
#include <utility>
#include <vector>

#include "topology/topologyfixture.h"
#include "editing/destroyannotation.h"

namespace {

using objectdb::ObjectId;

// Runs ModifyDiagram::DestroyAnnotation on frames drawn in a schematic made for each test, then
// asks the store which objects are left. The helpers build frames and connections, Destroy makes
// the call inside the host, and the tests read three results: its HRESULT, the existence of the
// objects, and the link calls recorded in log. The log keeps growing until it is cleared, so a
// test that counts calls over several frames has to empty it between them. A failure planted in
// log->failNext must be in place before Destroy is called.
class DestroyAnnotationTest : public TopologyTest {
protected:
    void SetUp() override
    {
        TopologyTest::SetUp();
        schematic = Build().Create(u"Schematic");
    }
    /// Destroys the frame in a host call; keeps the brackets still open at its end in `open`.
    HRESULT Destroy(ObjectId frame)
    {
        // The count of open operations is read inside the host call, after DestroyAnnotation has
        // returned, so a bracket it left open is still visible. Read after RunAs, the count could
        // reflect the end of the call instead.
        return RunAs([&] {
            HRESULT hr = ModifyDiagram::DestroyAnnotation(*main, Obj(frame).Get());
            open = host->OpenOperations();
            return hr;
        });
    }
    ObjectId Drawn(const char16_t* cls, ObjectId item = 0)
    {
        ObjectId frame = Build().CreateIn(schematic, u"DrawnElements", cls);
        // Item 0 leaves Represents unset, which gives a frame that presents nothing, such as the
        // text box.
        if (item) Build().SetObject(frame, u"Represents", item);
        return frame;
    }
    /// A connection of the class from the start item to the end item (0: no link), drawn.
    ObjectId Connection(const char16_t* cls, ObjectId start, ObjectId end, ObjectId* connector = nullptr)
    {
        objectdb::Builder build = Build();
        ObjectId connection = build.Create(cls);
        const std::pair<const char16_t*, ObjectId> links[] = {{u"StartLink", start}, {u"EndLink", end}};
        // A link object is made only for an end that has an item. With 0 for both ends the
        // connection holds neither a StartLink nor an EndLink, rather than links without items.
        for (const auto& [name, item] : links)
            if (item) build.SetObject(build.CreateIn(connection, name, u"ConnectionLink"), u"Item", item);
        ObjectId drawn = Drawn(u"Connector", connection);
        if (connector) *connector = drawn;
        return connection;
    }

    ObjectId schematic = 0;
    // Starts at a value no test expects, so a check for 0 cannot pass before Destroy has stored a
    // count.
    int open = -1;
};

TEST_F(DestroyAnnotationTest, WhatGoesAndWhatStaysByTheKindOfFrame)
{
    struct Row {
        const char* what;
        ObjectId frame;
        // Ids that must be missing and ids that must still exist after the call; an object named
        // in neither list is not checked.
        std::vector<ObjectId> gone, kept;
    };
    objectdb::Builder build = Build();
    std::vector<Row> rows;
    ObjectId text = Drawn(u"Text");
    rows.push_back({"a text box", text, {text}, {}});
    ObjectId pump = build.Create(u"Pump");
    ObjectId symbol = Drawn(u"ObjectSymbol", pump);
    rows.push_back({"an equipment symbol", symbol, {symbol}, {pump}});
    ObjectId valve = build.Create(u"PipeItem");
    // The fitting node hangs on the valve, not on the symbol, yet it goes with the symbol while
    // the valve stays.
    ObjectId fittingNode = build.Create(u"FittingNode");
    build.SetObject(valve, u"FittingNode", fittingNode);
    ObjectId valveSymbol = Drawn(u"ObjectSymbol", valve);
    rows.push_back({"a fitting's symbol", valveSymbol, {valveSymbol, fittingNode}, {valve}});
    // The variable connector is filled anew by each Connection call below. Every row copies its
    // value when pushed, so the reuse does not disturb earlier rows.
    ObjectId a = build.Create(u"Node"), b = build.Create(u"Node"), connector = 0;
    ObjectId ppid = Connection(u"PPIDConnection", a, b, &connector);
    rows.push_back({"a piping connector between plain nodes", connector, {connector}, {ppid, a, b}});
    ObjectId fitting = build.Create(u"FittingNode"), equipment = build.Create(u"Pump");
    ObjectId pfd = Connection(u"PFDConnection", equipment, fitting, &connector);
    rows.push_back({"a connector between items that are no plain nodes", connector, {connector}, {pfd, fitting}});
    ObjectId unlinked = Connection(u"PFDConnection", 0, 0, &connector);
    rows.push_back({"a connector without links", connector, {connector}, {unlinked}});
    ObjectId featured = Drawn(u"Connector");
    ObjectId feature = build.CreateIn(featured, u"Start", u"ConnectorFeature");
    // This feature is the start of a plain connector. The call still answers S_OK, and both
    // objects remain.
    rows.push_back({"a connector feature at no drawing connector", feature, {}, {feature, featured}});

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        log->calls.clear();
        ASSERT_EQ(Destroy(row.frame), S_OK) << Why();
        for (ObjectId id : row.gone) EXPECT_FALSE(Exists(id)) << id;
        for (ObjectId id : row.kept) EXPECT_TRUE(Exists(id)) << id;
        EXPECT_TRUE(log->calls.empty()) << "nothing is healed";
        EXPECT_EQ(open, 0);
    }
}

TEST_F(DestroyAnnotationTest, AnInstrumentGoesWithTheFreePipeEndsOfItsPipingSystemsAndItsFrameWithIt)
{
    objectdb::Builder build = Build();
    ObjectId instrument = build.Create(u"Instrument");
    ObjectId frame = Drawn(u"ObjectSymbol", instrument);
    struct Pipe {
        // The item at the end away from the instrument, whichever side of the connection that is.
        ObjectId connection, connector, far;
    };
    // The instrument at the first connection's end, at the second's start; the third reaches a vessel.
    Pipe pipes[3];
    pipes[0].far = build.Create(u"PipeNode");
    pipes[0].connection = Connection(u"SignalConnection", pipes[0].far, instrument, &pipes[0].connector);
    pipes[1].far = build.Create(u"PipeNode");
    pipes[1].connection = Connection(u"SignalConnection", instrument, pipes[1].far, &pipes[1].connector);
    pipes[2].far = build.Create(u"ProcessVessel");
    pipes[2].connection = Connection(u"SignalConnection", instrument, pipes[2].far, &pipes[2].connector);
    for (const Pipe& pipe : pipes) {
        // Each connection gets a signal line of its own, with the instrument as a terminator, so
        // destroying one instrument has to work through three systems.
        ObjectId system = build.Create(u"SignalLine");
        build.Add(system, u"ConnectionParts", pipe.connection).Add(system, u"Terminators", instrument);
    }

    ASSERT_EQ(Destroy(frame), S_OK) << Why();
    EXPECT_FALSE(Exists(instrument));
    EXPECT_FALSE(Exists(frame)) << "the delete events take the frame up";
    for (int i = 0; i < 2; ++i)
        for (ObjectId id : {pipes[i].far, pipes[i].connector, pipes[i].connection}) EXPECT_FALSE(Exists(id)) << id;
    for (ObjectId id : {pipes[2].far, pipes[2].connector, pipes[2].connection}) EXPECT_TRUE(Exists(id)) << id;
    // Each connection was told, through its connector, that the end at the instrument lets go.
    const std::pair<const char16_t*, ObjectId> told[] = {
        {u"UpdateEndLink", 0}, {u"UpdateStartLink", 1}, {u"UpdateStartLink", 2}};
    ASSERT_EQ(log->calls.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(log->calls[i].operation, told[i].first) << i;
        EXPECT_EQ(log->calls[i].connector, pipes[told[i].second].connector) << i;
        EXPECT_EQ(log->calls[i].item, 0) << i;
    }
    EXPECT_EQ(HeldId(HeldId(pipes[2].connection, u"StartLink"), u"Item"), 0);
    EXPECT_EQ(HeldId(HeldId(pipes[2].connection, u"EndLink"), u"Item"), pipes[2].far);
}

TEST_F(DestroyAnnotationTest, AFailedCallOfTheConnectionClassIsTheAnswer)
{
    objectdb::Builder build = Build();
    ObjectId instrument = build.Create(u"Instrument");
    ObjectId frame = Drawn(u"ObjectSymbol", instrument);
    ObjectId system = build.Create(u"SignalLine");
    ObjectId connection = Connection(u"SignalConnection", instrument, build.Create(u"PipeNode"));
    build.Add(system, u"ConnectionParts", connection).Add(system, u"Terminators", instrument);
    // The instrument is at the start, so UpdateStartLink is the call that letting go makes. The
    // far end is a free pipe node, with which the connection would otherwise be deleted; that it
    // still exists shows the failure stopped the work.
    log->failNext[u"UpdateStartLink"] = E_ACCESSDENIED;
    EXPECT_EQ(Destroy(frame), E_ACCESSDENIED);
    EXPECT_TRUE(Exists(connection));
    EXPECT_EQ(open, 0);
}

} // namespace
