// Joining a connector's connection to the one beyond a drawing connector: flow-diagram joins
// (piping systems), piping joins (segments, pipes, terminators, nozzles, sub-pipes, branches),
// the connector-only join, and what a join does with a model others left incomplete.
#include <string_view>
#include <vector>

#include "topologyfixture.h"

namespace {

using objectdb::ObjectId;
using IdList = std::vector<LONG>;

class AttachConnectorTest : public TopologyTest {
protected:
    /// A connector C on this diagram drawing the old connection, and a drawing connector D whose
    /// linked connector, on another diagram, draws the new one. With a partner end, D's link
    /// names a partner held at that end of the linked connector; the connector's end of that
    /// name is its free end, the other one meets D.
    struct Scene {
        ObjectId schematic, otherSchematic;
        ObjectId oldConnection, newConnection;
        ObjectId connector, start, end, farConnector, drawingConnector, link, partner;
        ObjectId freeLink, item, symbol; ///< at the free end: the old link, its item, the item's symbol
    };

    Scene MakeScene(const char16_t* connectionClass, const char16_t* partnerEnd)
    {
        objectdb::Builder build = Build();
        Scene s{};
        s.schematic = Schematic();
        s.otherSchematic = Schematic();
        s.oldConnection = build.Create(connectionClass);
        s.newConnection = build.Create(connectionClass);
        s.connector = Draw(s.schematic, s.oldConnection);
        s.start = build.CreateIn(s.connector, u"Start", u"ConnectorFeature");
        s.end = build.CreateIn(s.connector, u"End", u"ConnectorFeature");
        s.farConnector = Draw(s.otherSchematic, s.newConnection);
        s.drawingConnector = build.CreateIn(s.schematic, u"DrawnElements", u"DrawingConnector");
        build.SetObject(s.drawingConnector, u"LinkedConnector", s.farConnector);
        if (!partnerEnd) return s;
        s.partner = build.CreateIn(s.otherSchematic, u"DrawnElements", u"DrawingConnector");
        ObjectId feature = build.CreateIn(s.farConnector, partnerEnd, u"ConnectorFeature");
        build.SetObject(s.partner, u"ConnectorFeature", feature);
        s.link = build.CreateIn(s.drawingConnector, u"DrawingConnectorLink", u"DrawingConnectorLink");
        build.SetObject(s.link, u"DrawingConnector", s.partner);
        return s;
    }

    /// The old connection's link at the free end reaches an item, drawn by the symbol at the
    /// connector's end of the partner's end name.
    void HangItem(Scene& s, const char16_t* freeLink, const char16_t* freeEnd, const char16_t* itemClass)
    {
        objectdb::Builder build = Build();
        s.freeLink = build.CreateIn(s.oldConnection, freeLink, u"ConnectionLink");
        s.item = build.Create(itemClass);
        build.SetObject(s.freeLink, u"Item", s.item).SetText(s.freeLink, u"ConnectionPosition", u"N1");
        s.symbol = build.CreateIn(s.schematic, u"DrawnElements", u"ObjectSymbol");
        build.SetObject(s.symbol, u"Represents", s.item)
            .SetObject(std::u16string_view(freeEnd) == u"Start" ? s.start : s.end, u"ObjectSymbol", s.symbol);
    }

    ObjectId Schematic()
    {
        objectdb::Builder build = Build();
        ObjectId diagram = build.Create(u"PPID");
        ObjectId schematic = build.Create(u"Schematic");
        build.SetObject(diagram, u"CurrentSchematic", schematic);
        return schematic;
    }

    HRESULT Attach(const Scene& s)
    {
        return RunAs([&] { return main->AttachConnectorToDConnector(Obj(s.connector), Obj(s.drawingConnector)); });
    }

    /// The one connection-class call of the join: its operation, and the connection it let go.
    void ExpectReleased(const Scene& s, const char16_t* operation)
    {
        ASSERT_EQ(log->calls.size(), 1u);
        const topology::TopologyCall& call = log->calls[0];
        EXPECT_EQ(call.operation, operation);
        EXPECT_EQ(call.connection, s.oldConnection);
        EXPECT_EQ(call.item, 0);
        EXPECT_EQ(call.definition, u"");
        EXPECT_TRUE(call.isSubflowsheet);
        EXPECT_EQ(call.attached, 0);
        EXPECT_EQ(call.connector, s.connector);
    }

    /// The connector draws the new connection and its end meets the drawing connector.
    void ExpectAttached(const Scene& s, ObjectId attachedEnd)
    {
        EXPECT_EQ(HeldId(s.connector, u"Represents"), s.newConnection);
        EXPECT_EQ(HeldId(attachedEnd, u"DrawingConnector"), s.drawingConnector);
        EXPECT_EQ(Ids(s.connector, u"LinkedDrawingConnector"), s.partner ? IdList{s.partner} : IdList{});
    }
};

TEST_F(AttachConnectorTest, AFlowDiagramJoinMovesTheEndItemAndItsPortsToTheFarPipingSystem)
{
    objectdb::Builder build = Build();
    Scene s = MakeScene(u"PFDConnection", u"Start");
    HangItem(s, u"StartLink", u"Start", u"Equipment");
    ObjectId oldSystem = build.Create(u"PipingSystem");
    ObjectId newSystem = build.Create(u"PipingSystem");
    build.SetObject(s.oldConnection, u"PipingSystem", oldSystem).SetObject(s.newConnection, u"PipingSystem", newSystem);
    ObjectId other = build.Create(u"Equipment");
    ObjectId port = build.CreateIn(s.item, u"MaterialPorts", u"Port");
    build.CreateIn(s.item, u"MaterialPorts", u"Port");
    ObjectId otherPort = build.CreateIn(other, u"MaterialPorts", u"Port");
    build.Add(oldSystem, u"Terminators", s.item).Add(oldSystem, u"Terminators", other);
    build.Add(oldSystem, u"TerminatingPorts", otherPort).Add(oldSystem, u"TerminatingPorts", port);
    ObjectId newStart = build.CreateIn(s.newConnection, u"StartLink", u"ConnectionLink");

    ASSERT_EQ(Attach(s), S_OK) << Why();
    EXPECT_EQ(Ids(newSystem, u"Terminators"), IdList{s.item});
    EXPECT_EQ(Ids(oldSystem, u"Terminators"), IdList{other});
    EXPECT_EQ(Ids(newSystem, u"TerminatingPorts"), IdList{port}) << "only the item's own ports move";
    EXPECT_EQ(Ids(oldSystem, u"TerminatingPorts"), IdList{otherPort});
    ExpectReleased(s, u"UpdateStartLink");
    ExpectAttached(s, s.end);
    EXPECT_FALSE(Exists(s.oldConnection));
    EXPECT_FALSE(Exists(s.freeLink));
    EXPECT_EQ(HeldId(s.start, u"ObjectSymbol"), s.symbol);
    EXPECT_EQ(HeldId(newStart, u"Item"), s.item) << "the free end is the new connection's start";
    EXPECT_EQ(Value(newStart, u"ConnectionPosition"), u"N1");
}

TEST_F(AttachConnectorTest, WithNothingAtTheFreeEndTheJoinOnlyLetsItGo)
{
    struct Row {
        const char16_t* partnerEnd;
        const char16_t* freeLink;
        const char16_t* operation;
        bool attachedAtEnd;
    };
    const Row rows[] = {
        {u"Start", u"StartLink", u"UpdateStartLink", true},
        {u"End", u"EndLink", u"UpdateEndLink", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.operation));
        log->calls.clear();
        Scene s = MakeScene(u"PFDConnection", row.partnerEnd);
        s.freeLink = Build().CreateIn(s.oldConnection, row.freeLink, u"ConnectionLink");
        ASSERT_EQ(Attach(s), S_OK) << Why();
        ExpectReleased(s, row.operation);
        ExpectAttached(s, row.attachedAtEnd ? s.end : s.start);
        EXPECT_FALSE(Exists(s.freeLink));
        EXPECT_FALSE(Exists(s.oldConnection));
    }
}

TEST_F(AttachConnectorTest, WithoutAFreeEndLinkTheConnectorIsOnlyRePointed)
{
    objectdb::Builder build = Build();
    Scene s = MakeScene(u"PFDConnection", u"Start");
    ObjectId oldSystem = build.Create(u"PipingSystem");
    ObjectId item = build.Create(u"Equipment");
    build.SetObject(s.oldConnection, u"PipingSystem", oldSystem).Add(oldSystem, u"Terminators", item);
    build.CreateIn(s.oldConnection, u"EndLink", u"ConnectionLink"); // the attached end's link

    ASSERT_EQ(Attach(s), S_OK) << Why();
    ExpectAttached(s, s.end);
    EXPECT_FALSE(Exists(s.oldConnection));
    EXPECT_EQ(Ids(oldSystem, u"Terminators"), IdList{item});
    EXPECT_TRUE(log->calls.empty());
}

TEST_F(AttachConnectorTest, WithoutADrawingConnectorLinkNoPartnerIsLinked)
{
    Scene s = MakeScene(u"PFDConnection", nullptr);
    ASSERT_EQ(Attach(s), S_OK) << Why();
    ExpectAttached(s, s.start);
    EXPECT_EQ(GetAttributeValueCount(FindObjectAttribute(Obj(s.connector), u"LinkedDrawingConnector", CComVariant())),
              0)
        << "no partner is added, not even an empty value";

    // The free end then has no name: reading the connector's end of no name is refused, before
    // anything changes.
    Scene named = MakeScene(u"PFDConnection", nullptr);
    HangItem(named, u"EndLink", u"End", u"Equipment");
    EXPECT_TRUE(FAILED(Attach(named)));
    EXPECT_EQ(HeldId(named.connector, u"Represents"), named.oldConnection);
    EXPECT_TRUE(Exists(named.freeLink));
}

TEST_F(AttachConnectorTest, NothingIsJoinedWhereAConnectionOrThePartnerIsMissing)
{
    struct Row {
        const char* name;
        ObjectId Scene::*holder;
        const char16_t* relation; ///< unset before the join
    };
    const Row rows[] = {
        {"connector without connection", &Scene::connector, u"Represents"},
        {"drawing connector without linked connector", &Scene::drawingConnector, u"LinkedConnector"},
        {"linked connector without connection", &Scene::farConnector, u"Represents"},
        {"link without partner", &Scene::link, u"DrawingConnector"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Scene s = MakeScene(u"PFDConnection", u"Start");
        ASSERT_EQ(Unset(s.*row.holder, row.relation), S_OK);
        ObjectId before = HeldId(s.connector, u"Represents");
        EXPECT_EQ(Attach(s), S_OK);
        EXPECT_EQ(HeldId(s.connector, u"Represents"), before);
        EXPECT_EQ(HeldId(s.end, u"DrawingConnector"), 0);
        EXPECT_TRUE(log->calls.empty());
    }
}

// A connector that already draws the connection beyond the drawing connector has nothing to
// join: the connection would merge into itself, and the clean-up delete it with what draws it.
TEST_F(AttachConnectorTest, AConnectionJoinedWithItselfIsLeftAsItWas)
{
    struct Row {
        const char* name;
        const char16_t* connectionClass;
        const char16_t* itemClass; ///< of the item at the free end; null: no link there
    };
    const Row rows[] = {
        {"stream to an item", u"PFDConnection", u"Equipment"},
        {"stream to nothing", u"PFDConnection", nullptr},
        {"pipe to a valve", u"PPIDConnection", u"PipeItem"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log->calls.clear();
        objectdb::Builder build = Build();
        Scene s = MakeScene(row.connectionClass, u"Start");
        build.SetObject(s.farConnector, u"Represents", s.oldConnection);
        if (row.itemClass) HangItem(s, u"StartLink", u"Start", row.itemClass);
        if (std::u16string_view(row.connectionClass) == u"PPIDConnection") {
            ObjectId segment = build.Create(u"PipeSegment");
            build.SetObject(segment, u"PipeReference", build.Create(u"Pipe"));
            build.SetObject(s.oldConnection, u"PipeSegments", segment);
        }
        RunAs([] { return S_OK; });
        const std::string before = host->Database().GetStore().Dump();

        EXPECT_EQ(Attach(s), S_OK) << Why();
        EXPECT_TRUE(host->Database().GetStore().Dump() == before) << "the plant changed";
        EXPECT_TRUE(log->calls.empty());
    }
}

class PipingJoinTest : public AttachConnectorTest {
protected:
    /// A piping join at the connection's start: old and new segments with their pipes; the free
    /// end's item is a valve that terminates the old segment there. The new segment ends at a
    /// pipe terminator there, which the join replaces.
    struct Pipes {
        Scene s;
        ObjectId oldSegment, newSegment, oldPipe, newPipe, ending, valve;
    };

    Pipes MakePipes()
    {
        objectdb::Builder build = Build();
        Pipes p{};
        p.s = MakeScene(u"PPIDConnection", u"Start");
        HangItem(p.s, u"StartLink", u"Start", u"PipeItem");
        p.valve = p.s.item;
        p.oldSegment = build.Create(u"PipeSegment");
        p.newSegment = build.Create(u"PipeSegment");
        p.oldPipe = build.Create(u"Pipe");
        p.newPipe = build.Create(u"Pipe");
        build.SetObject(p.s.oldConnection, u"PipeSegments", p.oldSegment)
            .SetObject(p.oldSegment, u"PipeReference", p.oldPipe);
        build.SetObject(p.s.newConnection, u"PipeSegments", p.newSegment)
            .SetObject(p.newSegment, u"PipeReference", p.newPipe);
        build.Add(p.oldSegment, u"Terminators", p.valve).SetObject(p.oldSegment, u"FromTerminator", p.valve);
        p.ending = build.Create(u"PipeTerminator");
        build.Add(p.newSegment, u"Terminators", p.ending).SetObject(p.newSegment, u"FromTerminator", p.ending);
        build.Add(p.ending, u"TerminatedPipes", p.newPipe).Add(p.ending, u"TerminatedPipes_From", p.newPipe);
        return p;
    }

    HRESULT Attach(const Pipes& p) { return AttachConnectorTest::Attach(p.s); }
};

TEST_F(PipingJoinTest, TheFreeEndsFittingNozzlesSegmentsAndSubpipesGoToTheFarPipe)
{
    objectdb::Builder build = Build();
    Pipes p = MakePipes();
    const Scene& s = p.s;
    build.Add(p.oldPipe, u"Fittings", p.valve);
    ObjectId oldEnding = build.Create(u"PipeTerminator");
    build.Add(p.oldPipe, u"Terminators", oldEnding).SetObject(p.oldPipe, u"FromTerminator", oldEnding);
    ObjectId atAttachedEnd = build.Create(u"Nozzle");
    ObjectId atFreeEnd = build.Create(u"Nozzle");
    build.SetText(atAttachedEnd, u"ConnectorSide", u"end").SetText(atFreeEnd, u"ConnectorSide", u"Start");
    build.SetObject(atAttachedEnd, u"PipeSegments", p.oldSegment).SetObject(atFreeEnd, u"PipeSegments", p.oldSegment);
    // Segments drawn once elsewhere, twice elsewhere, three times with two drawings here; each
    // ends at a fitting of the old pipe, which the new pipe lists once.
    ObjectId once = Segment(p.oldPipe, {s.otherSchematic});
    ObjectId twiceElsewhere = Segment(p.oldPipe, {s.otherSchematic, s.otherSchematic});
    ObjectId drawnHere = Segment(p.oldPipe, {s.schematic, s.otherSchematic, s.schematic});
    std::vector<ObjectId> fittings;
    for (ObjectId segment : {once, twiceElsewhere, drawnHere}) {
        fittings.push_back(build.Create(u"PipeItem"));
        build.Add(segment, u"Terminators", fittings.back()).Add(p.oldPipe, u"Fittings", fittings.back());
    }
    ObjectId subpipeHere = build.Create(u"Pipe");
    ObjectId subpipeElsewhere = build.Create(u"Pipe");
    build.SetObject(subpipeHere, u"MainPipe", p.oldPipe).SetObject(subpipeElsewhere, u"MainPipe", p.oldPipe);
    Segment(subpipeHere, {s.schematic});
    Segment(subpipeElsewhere, {s.otherSchematic});

    ASSERT_EQ(Attach(p), S_OK) << Why();
    EXPECT_FALSE(Exists(p.ending)) << "the far segment's own terminator at the free end goes";
    EXPECT_EQ(Ids(p.newSegment, u"Terminators"), IdList{p.valve});
    EXPECT_EQ(HeldId(p.newSegment, u"FromTerminator"), p.valve);
    EXPECT_EQ(Ids(p.newPipe, u"Fittings"), (IdList{p.valve, fittings[0], fittings[2]}));
    EXPECT_EQ(HeldId(p.newPipe, u"FromTerminator"), oldEnding) << "the old pipe's end comes with the fitting";
    EXPECT_EQ(Ids(p.newPipe, u"Terminators"), IdList{oldEnding});
    EXPECT_EQ(HeldId(atFreeEnd, u"PipeSegments"), p.newSegment);
    EXPECT_NE(HeldId(atAttachedEnd, u"PipeSegments"), p.newSegment);
    EXPECT_EQ(HeldId(once, u"PipeReference"), p.newPipe);
    EXPECT_EQ(HeldId(drawnHere, u"PipeReference"), p.newPipe);
    EXPECT_NE(HeldId(twiceElsewhere, u"PipeReference"), p.newPipe);
    EXPECT_EQ(HeldId(subpipeHere, u"MainPipe"), p.newPipe);
    EXPECT_NE(HeldId(subpipeElsewhere, u"MainPipe"), p.newPipe);

    ExpectReleased(s, u"UpdateStartLink");
    ExpectAttached(s, s.end);
    EXPECT_FALSE(Exists(p.oldSegment));
    EXPECT_FALSE(Exists(p.oldPipe));
    EXPECT_FALSE(Exists(s.oldConnection)) << "nothing draws the old connection: it goes with its links, as a stream's";
    EXPECT_FALSE(Exists(s.freeLink));
}

TEST_F(PipingJoinTest, AFreeEndOnTheMainPipesFittingMakesTheFarPipeTheBranch)
{
    objectdb::Builder build = Build();
    Pipes p = MakePipes();
    build.Add(p.oldPipe, u"Terminators", p.valve).SetObject(p.oldPipe, u"FromTerminator", p.valve);
    ObjectId mainPipe = build.Create(u"Pipe");
    build.SetObject(p.oldPipe, u"MainPipe", mainPipe).Add(mainPipe, u"Fittings", p.valve);
    build.Set(p.oldSegment, u"BranchNumber", CComVariant(3.0)).SetText(p.oldSegment, u"PipeSegmentNameText", u"B-3");

    ASSERT_EQ(Attach(p), S_OK) << Why();
    EXPECT_EQ(HeldId(p.newPipe, u"MainPipe"), mainPipe);
    EXPECT_EQ(Ids(mainPipe, u"Subpipes"), IdList{p.newPipe});
    EXPECT_EQ(Value(p.newSegment, u"Branch"), u"1");
    EXPECT_EQ(Value(p.newSegment, u"BranchNumber"), u"3");
    EXPECT_EQ(Value(p.newSegment, u"PipeSegmentNameText"), u"B-3");
    EXPECT_EQ(HeldId(p.newPipe, u"FromTerminator"), p.valve) << "the old pipe's end terminator moves as one";
    EXPECT_EQ(Ids(p.newPipe, u"Terminators"), IdList{p.valve});
}

TEST_F(PipingJoinTest, AFarSideWithoutSegmentIsRefusedBeforeAnythingChanges)
{
    Pipes p = MakePipes();
    // Unset as the builder writes, outside a call: the scene's link is one side's alone, which the
    // object model would undo as a call closes.
    objectdb::Store& store = host->Store();
    ASSERT_EQ(store.UnsetValue(p.s.newConnection, store.Find(p.s.newConnection)->cls->FindSlot(u"PipeSegments"), LM_CASE_BASE, 1),
              S_OK);
    EXPECT_EQ(Attach(p), E_POINTER);
    EXPECT_EQ(HeldId(p.s.connector, u"Represents"), p.s.oldConnection);
    EXPECT_EQ(HeldId(p.oldSegment, u"FromTerminator"), p.valve);
    EXPECT_TRUE(log->calls.empty());
}

/// The host's object store, except that one object cannot be fetched: it answers as for an id
/// the store never issued.
class StoreWithoutObject : public ComObjectRoot<DispatchStub<LMQObjectStore>> {
public:
    StoreWithoutObject(LMQObjectStore* store, LONG missing) : m_store(store), m_missing(missing) {}
    HRESULT GetObject(LONG id, LMObject** object) override
    {
        return m_store->GetObject(id == m_missing ? kNeverIssued : id, object);
    }
    HRESULT ObjectExists(LONG id, VARIANT_BOOL* exists) override { return m_store->ObjectExists(id, exists); }
    HRESULT GetCaseName(LONG caseId, BSTR* name) override { return m_store->GetCaseName(caseId, name); }
    HRESULT GetDefaultCase(LONG* caseId) override { return m_store->GetDefaultCase(caseId); }
    HRESULT CreateObject(BSTR className, LMObject** object) override
    {
        return m_store->CreateObject(className, object);
    }
    HRESULT RunCommand(BSTR name, SAFEARRAY* args, VARIANT* result) override
    {
        return m_store->RunCommand(name, args, result);
    }

private:
    static constexpr LONG kNeverIssued = 99999999;
    ComPtr<LMQObjectStore> m_store;
    LONG m_missing;
};

// The free end's symbol is fetched again at the end of the join. A failed fetch is the answer,
// yet it leaves the symbol at the connector's end and the new connection's link as they were,
// and the end is still attached.
TEST_F(AttachConnectorTest, AFailedFetchOfTheEndSymbolIsTheAnswerAndWipesNothing)
{
    Scene s = MakeScene(u"PFDConnection", u"Start");
    HangItem(s, u"StartLink", u"Start", u"Equipment");
    ObjectId newStart = Build().CreateIn(s.newConnection, u"StartLink", u"ConnectionLink");
    ObjectId kept = Build().Create(u"Equipment");
    Build().SetObject(newStart, u"Item", kept);
    main->m_pObjectStore =
        ComPtr<LMQObjectStore>(MakeComObject<StoreWithoutObject>(host->ObjectStore(), s.symbol).Get());

    EXPECT_EQ(Attach(s), LM_E_NOOBJECT);
    ExpectAttached(s, s.end);
    EXPECT_EQ(HeldId(s.start, u"ObjectSymbol"), s.symbol);
    EXPECT_EQ(HeldId(newStart, u"Item"), kept);
}

} // namespace
