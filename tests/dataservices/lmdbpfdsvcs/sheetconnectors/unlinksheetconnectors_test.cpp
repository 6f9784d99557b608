// Unlinking sheet connectors in process: the split of the shared connection with its calls of
// the connection interface, the drawings handed to the copy, the links cleared on both sides,
// pipe marks, a sub-flowsheet partner, the quiet and reported ends, and the request's refusals.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sheetconnectors/unlinksheetconnectors.h"
#include "topology/topologyfixture.h"

namespace {

using objectdb::ObjectId;
using IdList = std::vector<LONG>;
using Call = topology::TopologyCall;

class UnlinkSheetConnectorsTest : public TopologyTest {
protected:
    /// One diagram of a linked pair: its frame, the connector drawing the shared connection from
    /// an item's symbol to a drawing connector (or back), and the sheet connector drawn there.
    struct Side {
        ObjectId diagram, frame, line, itemEnd, sheetEnd, item, symbol, sheet, drawing;
    };
    /// Two diagrams linked as a link leaves them: one connection from item A on diagram a,
    /// through a's sheet connector at its line's End and b's at its line's Start, to item B on
    /// diagram b. Each end link names its item with a position in case 1 only.
    struct Pair {
        ObjectId connection, startLink, endLink;
        Side a, b;
    };

    Side MakeSide(const char16_t* itemClass, bool sheetAtEnd)
    {
        objectdb::Builder build = Build();
        Side s{};
        s.diagram = build.Create(u"Diagram");
        s.frame = build.Create(u"Schematic");
        build.SetObject(s.diagram, u"CurrentSchematic", s.frame).Set(s.diagram, u"DefaultCase", CComVariant(LONG{1}));
        s.line = build.CreateIn(s.frame, u"DrawnElements", u"Connector");
        const ObjectId start = build.CreateIn(s.line, u"Start", u"ConnectorFeature");
        const ObjectId end = build.CreateIn(s.line, u"End", u"ConnectorFeature");
        s.itemEnd = sheetAtEnd ? start : end;
        s.sheetEnd = sheetAtEnd ? end : start;
        s.item = build.Create(itemClass);
        s.symbol = build.CreateIn(s.frame, u"DrawnElements", u"ObjectSymbol");
        build.SetObject(s.symbol, u"Represents", s.item).SetObject(s.itemEnd, u"ObjectSymbol", s.symbol);
        s.sheet = build.Create(u"SheetConnector");
        build.SetObject(s.sheet, u"ThisDiagram", s.diagram);
        s.drawing = build.CreateIn(s.frame, u"DrawnElements", u"DrawingConnector");
        build.SetObject(s.drawing, u"Represents", s.sheet)
            .SetObject(s.drawing, u"ConnectorFeature", s.sheetEnd);
        return s;
    }

    Pair MakePair(const char16_t* connectionClass = u"PFDConnection")
    {
        objectdb::Builder build = Build();
        Pair p{};
        p.a = MakeSide(u"Equipment", true);
        p.b = MakeSide(u"Equipment", false);
        p.connection = build.Create(connectionClass);
        // Named after its tag is written: a name no tag gave, as a plant of an earlier build may hold.
        build.SetText(p.connection, u"ItemNumber", u"S-9").Name(p.connection, u"S-9 Feed");
        p.startLink = build.CreateIn(p.connection, u"StartLink", u"ConnectionLink");
        p.endLink = build.CreateIn(p.connection, u"EndLink", u"ConnectionLink");
        build.SetObject(p.startLink, u"Item", p.a.item).SetText(p.startLink, u"ConnectionPosition", u"N1", 1);
        build.SetObject(p.endLink, u"Item", p.b.item).SetText(p.endLink, u"ConnectionPosition", u"N2", 1);
        for (const auto& [self, other] : {std::pair{&p.a, &p.b}, std::pair{&p.b, &p.a}}) {
            build.SetObject(self->line, u"Represents", p.connection).SetObject(self->sheet, u"Connection", p.connection);
            build.SetObject(self->sheet, u"OtherDiagram", other->diagram)
                .SetObject(self->drawing, u"LinkedDiagram", other->diagram)
                .SetObject(self->drawing, u"LinkedConnector", other->line);
            const ObjectId link = build.CreateIn(self->drawing, u"DrawingConnectorLink", u"DrawingConnectorLink");
            build.SetObject(link, u"DrawingConnector", other->drawing);
        }
        return p;
    }

    /// Main::DoUnlink of the side's sheet connector in a host call, with no case chosen yet.
    HRESULT Unlink(const Side& side)
    {
        main->m_currentCase = -1;
        log->calls.clear();
        return RunAs([&] { return main->DoUnlink(nullptr, Obj(side.sheet), Obj(side.drawing)); });
    }

    /// The request's text.
    static std::u16string Request(const std::u16string& document, const std::u16string& sheet)
    {
        return u"<UnLinkSheetConnectors ThisDocumentId=\"" + document + u"\" ThisSheetConnectorId=\"" + sheet + u"\"/>";
    }
    static std::u16string Text(LONG value)
    {
        std::string text = std::to_string(value);
        return std::u16string(text.begin(), text.end());
    }

    /// An integer of the object's property bag; -1 when absent.
    LONG Bag(ObjectId id, const OLECHAR* key)
    {
        ComPtr<LMPropertyBag> bag;
        CComVariant value;
        if (FAILED(Obj(id)->GetPropertyBag(&bag)) || !bag || bag->Read(CComVariant(key), &value) != S_OK) return -1;
        return value.vt == VT_I4 ? value.lVal : -2;
    }

    /// The connection the side's line now draws.
    LONG ConnectionOf(const Side& side) { return HeldId(side.line, u"Represents"); }

    /// Expects that nothing of the link is left on the side.
    void ExpectUnlinked(const Side& side)
    {
        EXPECT_EQ(HeldId(side.sheet, u"OtherDiagram"), 0);
        EXPECT_EQ(HeldId(side.drawing, u"LinkedDiagram"), 0);
        EXPECT_EQ(HeldId(side.drawing, u"LinkedConnector"), 0);
        EXPECT_EQ(HeldId(side.drawing, u"DrawingConnectorLink"), 0);
        EXPECT_FALSE(main->IsDrawingConnectorLinked(Obj(side.drawing)));
    }

    /// The calls of the connection interface and the topology service, in order.
    std::vector<Call> Calls() const { return log->calls; }
};

TEST_F(UnlinkSheetConnectorsTest, EachDiagramKeepsAConnectionOfItsOwnEndingFreeAtItsSheetConnector)
{
    Pair p = MakePair();
    const ObjectId kept = p.connection;

    ASSERT_EQ(Unlink(p.b), S_OK) << Why();
    const LONG copy = ConnectionOf(p.a);
    ASSERT_NE(copy, 0);
    ASSERT_NE(copy, LONG(kept)) << "the other diagram's line draws the copy";
    EXPECT_EQ(ConnectionOf(p.b), LONG(kept)) << "this diagram keeps the old connection";
    EXPECT_EQ(HeldId(p.b.sheet, u"Connection"), LONG(kept));
    EXPECT_EQ(HeldId(p.a.sheet, u"Connection"), copy);
    EXPECT_EQ(Ids(kept, u"Representations"), IdList{LONG(p.b.line)});
    EXPECT_EQ(Ids(copy, u"Representations"), IdList{LONG(p.a.line)});
    EXPECT_EQ(Value(copy, u"ItemNumber"), u"S-9");
    EXPECT_EQ(std::u16string(GetObjectName(Obj(copy)).View()), u"S-9 Feed");

    // The old connection lets go of A at its start, the copy starts there and ends free.
    EXPECT_EQ(HeldId(HeldId(kept, u"StartLink"), u"Item"), 0);
    EXPECT_EQ(HeldId(HeldId(kept, u"EndLink"), u"Item"), LONG(p.b.item));
    const LONG copyStart = HeldId(copy, u"StartLink"), copyEnd = HeldId(copy, u"EndLink");
    EXPECT_EQ(HeldId(copyStart, u"Item"), LONG(p.a.item));
    EXPECT_EQ(Value(copyStart, u"ConnectionPosition", 1), u"N1") << "read in the diagram's DefaultCase";
    EXPECT_EQ(HeldId(copyEnd, u"Item"), 0);
    EXPECT_EQ(Ids(p.a.item, u"ConnectionLinks"), IdList{copyStart});
    EXPECT_EQ(Ids(p.b.item, u"ConnectionLinks"), IdList{LONG(p.endLink)}) << "one link per end";
    ExpectUnlinked(p.a);
    ExpectUnlinked(p.b);
    EXPECT_EQ(Reports(), std::vector<std::u16string>{});

    // Cut of the old, attach of the copy, then the host's upkeep of the copy.
    const std::vector<Call> calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].operation, u"UpdateStartLink");
    EXPECT_EQ(calls[0].connection, LONG(kept));
    EXPECT_EQ(calls[0].item, 0);
    EXPECT_EQ(calls[0].definition, u"");
    EXPECT_EQ(calls[0].attached, 0);
    EXPECT_EQ(calls[0].connector, LONG(p.b.line));
    EXPECT_EQ(calls[1].operation, u"UpdateStartLink");
    EXPECT_EQ(calls[1].connection, copy);
    EXPECT_EQ(calls[1].item, LONG(p.a.item));
    EXPECT_EQ(calls[1].definition, u"N1");
    EXPECT_EQ(calls[1].attached, LONG(p.a.symbol));
    EXPECT_EQ(calls[1].connector, LONG(p.a.line));
    for (int i : {0, 1}) EXPECT_TRUE(calls[i].isSubflowsheet) << i;
    EXPECT_EQ(calls[2].operation, u"UpdateConnection");
    EXPECT_EQ(calls[2].connection, copy);
}

TEST_F(UnlinkSheetConnectorsTest, UnlinkedFromTheOtherSideTheCopyTakesTheEndAndOnlyTheOtherFrameMoves)
{
    Pair p = MakePair();
    // A second drawing of the connection on a's frame, one on a third diagram's frame.
    const ObjectId second = Draw(p.a.frame, p.connection);
    const ObjectId elsewhere = Draw(Build().Create(u"Schematic"), p.connection);

    ASSERT_EQ(Unlink(p.a), S_OK) << Why();
    const LONG copy = ConnectionOf(p.b);
    EXPECT_EQ(ConnectionOf(p.a), LONG(p.connection));
    EXPECT_EQ(HeldId(second, u"Represents"), LONG(p.connection)) << "this diagram's drawings stay";
    EXPECT_EQ(HeldId(elsewhere, u"Represents"), LONG(p.connection)) << "so do those of other diagrams";
    EXPECT_EQ(HeldId(HeldId(p.connection, u"EndLink"), u"Item"), 0);
    EXPECT_EQ(HeldId(HeldId(p.connection, u"StartLink"), u"Item"), LONG(p.a.item));
    EXPECT_EQ(HeldId(HeldId(copy, u"EndLink"), u"Item"), LONG(p.b.item));
    EXPECT_EQ(HeldId(HeldId(copy, u"StartLink"), u"Item"), 0);
    EXPECT_EQ(Ids(p.b.item, u"ConnectionLinks"), IdList{HeldId(copy, u"EndLink")});
    ASSERT_GE(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0].operation, u"UpdateEndLink");
    EXPECT_EQ(Calls()[1].operation, u"UpdateEndLink");
    EXPECT_EQ(Calls()[1].definition, u"N2");
    ExpectUnlinked(p.a);
    ExpectUnlinked(p.b);
    // The drawings that changed connection are marked changed for their diagrams, in the case
    // the unlink read them in.
    main->m_currentCase = 1;
    EXPECT_TRUE(main->HasChanged(Obj(p.b.line), LONG(p.b.diagram)));
    EXPECT_TRUE(main->HasChanged(Obj(p.a.line), LONG(p.a.diagram)));
}

// Whatever is drawn at either side of a link, its unlink undoes it without a word; a path that
// broke the link has had the object model undo it already, and the unlink (which the request
// asks only of a linked sheet connector) finds nothing to change.
TEST_F(UnlinkSheetConnectorsTest, AnUnlinkUndoesTheLinkWhateverIsDrawnAndABrokenOneIsUndoneAlready)
{
    struct Row {
        const char* what;
        std::function<void(objectdb::Builder&, const Pair&)> spoil;
        bool linked; ///< the link holds after the spoil
    };
    const Row rows[] = {
        // Nothing draws it on a connection: neither its drawing's connector nor its partner's.
        {"no connection",
         [this](objectdb::Builder&, const Pair& p) {
             Unset(p.b.drawing, u"ConnectorFeature");
             Unset(p.a.drawing, u"ConnectorFeature");
         },
         true},
        {"no drawn line", [this](objectdb::Builder&, const Pair& p) { Unset(p.b.drawing, u"ConnectorFeature"); }, true},
        {"a partner without line", [this](objectdb::Builder&, const Pair& p) { Unset(p.a.drawing, u"ConnectorFeature"); }, true},
        {"no link object",
         [this](objectdb::Builder&, const Pair& p) {
             RunAs([&] { return Obj(HeldId(p.b.drawing, u"DrawingConnectorLink"))->Delete(); });
         },
         false},
        {"a link naming no partner",
         [this](objectdb::Builder&, const Pair& p) { Unset(HeldId(p.b.drawing, u"DrawingConnectorLink"), u"DrawingConnector"); },
         false},
        {"a partner drawing connector deleted", [this](objectdb::Builder&, const Pair& p) { RunAs([&] { return Obj(p.a.drawing)->Delete(); }); },
         false},
        {"a partner drawing nothing", [this](objectdb::Builder&, const Pair& p) { Unset(p.a.drawing, u"Represents"); }, false},
        {"no linked diagram", [this](objectdb::Builder&, const Pair& p) { Unset(p.b.drawing, u"LinkedDiagram"); }, false},
        {"the other diagram without current frame", [this](objectdb::Builder&, const Pair& p) { Unset(p.a.diagram, u"CurrentSchematic"); },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Pair p = MakePair();
        objectdb::Builder build = Build();
        row.spoil(build, p);
        RunAs([] { return S_OK; });
        const std::string before = host->Database().GetStore().Dump();
        ASSERT_EQ(main->IsDrawingConnectorLinked(Obj(p.b.drawing)), row.linked);

        EXPECT_EQ(Unlink(p.b), S_OK) << Why();
        EXPECT_TRUE(Calls().empty()) << "nothing to split";
        if (!row.linked) {
            EXPECT_TRUE(last.messages.empty());
            EXPECT_TRUE(host->Database().GetStore().Dump() == before) << "the plant changed";
            continue;
        }
        EXPECT_EQ(Reports(), std::vector<std::u16string>{});
        ExpectUnlinked(p.a);
        ExpectUnlinked(p.b);
    }
}

TEST_F(UnlinkSheetConnectorsTest, WhatCannotBeSplitFailsBeforeAnythingChanges)
{
    struct Row {
        const char* what;
        std::function<void(const Pair&)> spoil;
        HRESULT hr;
        const char16_t* desc;
    };
    const Row rows[] = {
        // Last: the host keeps no topology services from here on.
        {"a host without topology services",
         [this](const Pair&) { host->RegisterService(u"TopologyServices", nullptr); }, E_INVALIDARG,
         u"The host has no service named TopologyServices"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Pair p = MakePair();
        row.spoil(p);
        RunAs([] { return S_OK; });
        const std::string before = host->Database().GetStore().Dump();

        EXPECT_EQ(Unlink(p.b), row.hr);
        EXPECT_EQ(LastDesc(), row.desc);
        // A host call keeps what it wrote when it fails: nothing was.
        EXPECT_TRUE(host->Database().GetStore().Dump() == before) << "the plant changed";
    }
}

TEST_F(UnlinkSheetConnectorsTest, ASplitPipeIsMarkedForThePipeUpkeep)
{
    struct Row {
        const char* what;
        bool segment, pipe;
    };
    const Row rows[] = {
        {"a segment of a pipe", true, true},
        {"a segment of no pipe", true, false},
        {"no segment", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Pair p = MakePair(u"BasicPPIDConnection");
        objectdb::Builder build = Build();
        ObjectId segment = 0;
        if (row.segment) {
            segment = build.Create(u"BasicPipeSegment");
            build.SetObject(p.connection, u"PipeSegments", segment);
            if (row.pipe) build.SetObject(segment, u"PipeReference", build.Create(u"Pipe"));
        }

        ASSERT_EQ(Unlink(p.b), S_OK) << Why();
        const LONG copy = ConnectionOf(p.a);
        const LONG copiedSegment = HeldId(copy, u"PipeSegments");
        if (!row.segment) {
            EXPECT_EQ(copiedSegment, 0);
            continue; // nothing to mark, and no failure
        }
        ASSERT_NE(copiedSegment, 0);
        ASSERT_NE(copiedSegment, LONG(segment)) << "the copy has a segment of its own";
        EXPECT_EQ(Bag(copiedSegment, u"SplitPipe"), row.pipe ? 1 : -1);
        EXPECT_EQ(Bag(copiedSegment, u"PipeSegmentID"), row.pipe ? LONG(segment) : -1);
        EXPECT_EQ(Bag(segment, u"SplitPipe"), row.pipe ? 1 : -1);
        EXPECT_EQ(Bag(copiedSegment, u"NoNozzleSelection"), row.pipe ? -1 : 1);
        EXPECT_EQ(Bag(segment, u"NoNozzleSelection"), -1);
    }
}

TEST_F(UnlinkSheetConnectorsTest, ASubflowsheetPartnerLetsGoAndTheCopyEndsAtIt)
{
    for (bool lastOne : {true, false}) {
        SCOPED_TRACE(lastOne ? "its last sheet connector" : "another one left");
        Pair p = MakePair();
        objectdb::Builder build = Build();
        const ObjectId block = build.Create(u"Subflowsheet");
        build.Set(block, u"FlowsheetID", CComVariant(LONG(p.b.diagram)));
        build.SetObject(p.a.sheet, u"Subflowsheet", block);
        if (!lastOne) build.SetObject(build.Create(u"SheetConnector"), u"Subflowsheet", block);

        ASSERT_EQ(Unlink(p.b), S_OK) << Why();
        EXPECT_EQ(HeldId(p.a.sheet, u"Subflowsheet"), 0);
        if (lastOne) EXPECT_EQ(Value(block, u"FlowsheetID"), std::nullopt);
        else EXPECT_EQ(Value(block, u"FlowsheetID"), Text(LONG(p.b.diagram)));
        const LONG copy = ConnectionOf(p.a);
        EXPECT_EQ(HeldId(HeldId(copy, u"EndLink"), u"Item"), LONG(block)) << "the copy's end opposite the link end";
        EXPECT_EQ(HeldId(HeldId(copy, u"StartLink"), u"Item"), LONG(p.a.item));
    }
}

TEST_F(UnlinkSheetConnectorsTest, APartnerLinkedThroughAnotherDocumentIdIsUnlinkedToo)
{
    // The link request does not tie a sheet connector to its document id: the partner's link may
    // name a diagram other than this sheet connector's own, or this one may have none.
    for (bool ownDiagram : {false, true}) {
        SCOPED_TRACE(ownDiagram ? "another diagram named" : "no ThisDiagram");
        Pair p = MakePair();
        if (ownDiagram) {
            const ObjectId named = Build().Create(u"Diagram");
            Build().SetObject(p.a.drawing, u"LinkedDiagram", named).SetObject(p.a.sheet, u"OtherDiagram", named);
        } else {
            Unset(p.b.sheet, u"ThisDiagram");
        }
        ASSERT_EQ(Unlink(p.b), S_OK) << Why();
        ExpectUnlinked(p.a);
        ExpectUnlinked(p.b);
    }
}

TEST_F(UnlinkSheetConnectorsTest, DeletingALinkedDrawingConnectorOrItsDiagramUnlinksThePartner)
{
    for (bool wholeDiagram : {false, true}) {
        SCOPED_TRACE(wholeDiagram ? "the diagram" : "the drawing connector");
        Pair p = MakePair();
        RunAs([] { return S_OK; });

        ASSERT_EQ(RunAs([&] { return Obj(wholeDiagram ? p.b.diagram : p.b.drawing)->Delete(); }), S_OK);
        for (const lmhost::HostMessage& message : last.messages)
            EXPECT_NE(message.kind, lmhost::HostMessage::Kind::Error) << ToUtf8(message.text);
        EXPECT_EQ(Reports(), std::vector<std::u16string>{});
        EXPECT_FALSE(Exists(p.b.drawing));
        EXPECT_FALSE(Exists(p.b.sheet)) << "the sheet connector goes with its drawing";
        ExpectUnlinked(p.a);
        const LONG copy = ConnectionOf(p.a);
        EXPECT_NE(copy, LONG(p.connection));
        EXPECT_EQ(HeldId(p.a.sheet, u"Connection"), copy);
        EXPECT_EQ(Ids(p.a.item, u"ConnectionLinks"), IdList{HeldId(copy, u"StartLink")});
    }
}

TEST_F(UnlinkSheetConnectorsTest, TheRequestRefusesWhatItCannotUnlinkAndBadIdsFailLeavingThePlantAsItWas)
{
    Pair p = MakePair();
    objectdb::Builder build = Build();
    const ObjectId gone = build.Create(u"SheetConnector");
    host->Database().GetStore().MarkGone(gone);
    const ObjectId undrawn = build.Create(u"SheetConnector");
    const Side unlinked = MakeSide(u"Equipment", true);
    const ObjectId goneDiagram = build.Create(u"Diagram");
    host->Database().GetStore().MarkGone(goneDiagram);
    const std::u16string b = Text(LONG(p.b.diagram)), sheet = Text(LONG(p.b.sheet));
    struct Row {
        std::u16string request;
        HRESULT hr;
        const char16_t* message;
    };
    const Row rows[] = {
        {Request(b, Text(LONG(gone))), S_OK, u"The sheet connector selected to unlink no longer exists"},
        {Request(b, Text(LONG(p.b.item))), S_OK, u"The object selected to unlink is not a sheet connector"},
        {Request(b, Text(LONG(undrawn))), S_OK, u"This sheet connector does not have a graphic representation"},
        {Request(Text(LONG(goneDiagram)), sheet), S_OK, u"The current diagram no longer exists"},
        {Request(Text(LONG(unlinked.diagram)), Text(LONG(unlinked.sheet))), S_OK,
         u"The selected sheet connector is not currently linked"},
        // Named beside the partner's diagram, or a diagram of neither: the unlink would act on it.
        {Request(Text(LONG(p.a.diagram)), sheet), E_INVALIDARG, nullptr},
        {Request(Text(LONG(unlinked.diagram)), sheet), E_INVALIDARG, nullptr},
        {Request(b, u"0"), LM_E_NOOBJECT, nullptr},
        {Request(b, u"99999999999"), E_INVALIDARG, nullptr}, // no whole number: not the id it wraps onto
        {Request(u"0", sheet), LM_E_NOOBJECT, nullptr},
        {Request(Text(LONG(p.b.item)), sheet), E_INVALIDARG, nullptr},
        {u"<UnLinkSheetConnectors", E_FAIL, nullptr},
    };
    RunAs([] { return S_OK; });
    const std::string before = host->Database().GetStore().Dump();
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.request));
        lmhost::CallResult r = host->Call(u"RadAzuDiagram::UnLinkSheetConnectors", row.request);
        if (row.hr == E_FAIL) EXPECT_TRUE(FAILED(r.hr));
        else EXPECT_EQ(r.hr, row.hr) << ToUtf8(r.errorDescription);
        std::vector<std::u16string> reports;
        for (const lmhost::HostMessage& message : r.messages)
            if (message.kind == lmhost::HostMessage::Kind::Report) reports.push_back(message.text);
        EXPECT_EQ(reports, row.message ? std::vector<std::u16string>{row.message} : std::vector<std::u16string>{});
        EXPECT_TRUE(host->Database().GetStore().Dump() == before) << "the plant changed";
        EXPECT_EQ(main->m_pCurrentDiagram, nullptr) << "the current diagram is given back";
    }

    main->m_currentCase = -1;
    lmhost::CallResult r = host->Call(u"RadAzuDiagram::UnLinkSheetConnectors", Request(b, sheet));
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_NE(ConnectionOf(p.a), LONG(p.connection));
    ExpectUnlinked(p.a);
    ExpectUnlinked(p.b);
    EXPECT_EQ(main->m_pCurrentDiagram, nullptr);
    EXPECT_EQ(main->m_currentCase, 1) << "a request on a diagram before any case was chosen takes its DefaultCase";
}

} // namespace
