// Linking sheet connectors in process: turning a connection or its drawn connector end for end,
// the merge of two connections with its calls of the connection interface, pipe marks and
// sub-flowsheet record, the link of one connection, and the request's refusals and failures.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sheetconnectors/linksheetconnectors.h"
#include "topology/topologyfixture.h"

namespace {

using objectdb::ObjectId;
using IdList = std::vector<LONG>;

// Builds pairs of diagrams, each with a connection, its drawn connector and a sheet connector,
// then links or turns them and reads the resulting attributes back by id. The lower tests call the
// flip functions and LinkConnections directly inside RunAs, after setting the current case to 1 to
// agree with the diagrams' DefaultCase. The last two go through the host with a request text,
// which adds the lookups, refusals and reports. Merges are judged both by the objects left behind
// and by the connection interface calls recorded in the inherited log.
class LinkSheetConnectorsTest : public TopologyTest {
protected:
    /// One side of a link: a diagram (DefaultCase 1) and its frame, a connection drawn by a
    /// connector with two ends and direction "Out", and a sheet connector on that connection
    /// drawn by a drawing connector at one end of the connector.
    struct Side {
        // Plain ids, so a side can still be inspected after a merge; its connection may by then
        // name an object that was deleted.
        ObjectId diagram, frame, connection, connector, start, end, sheet, drawing;
    };

    Side MakeSide(const char16_t* connectionClass, const char16_t* sheetEnd, bool framed = true)
    {
        objectdb::Builder build = Build();
        Side s{};
        s.diagram = build.Create(u"Diagram");
        s.frame = build.Create(u"Schematic");
        build.SetObject(s.diagram, u"CurrentSchematic", s.frame).Set(s.diagram, u"DefaultCase", CComVariant(LONG{1}));
        s.connection = build.Create(connectionClass);
        s.connector = Draw(s.frame, s.connection);
        s.start = build.CreateIn(s.connector, u"Start", u"ConnectorFeature");
        s.end = build.CreateIn(s.connector, u"End", u"ConnectorFeature");
        build.SetText(s.connector, u"Direction", u"Out", 1);
        s.sheet = build.Create(u"SheetConnector");
        build.SetObject(s.sheet, u"Connection", s.connection);
        // Unframed, the drawing connector belongs to no drawn elements, yet it still represents
        // the sheet connector and points at an end. Merges treat such a side as a subflowsheet's.
        s.drawing = framed ? build.CreateIn(s.frame, u"DrawnElements", u"DrawingConnector") : build.Create(u"DrawingConnector");
        build.SetObject(s.drawing, u"Represents", s.sheet)
            .SetObject(s.drawing, u"ConnectorFeature", std::u16string_view(sheetEnd) == u"Start" ? s.start : s.end);
        // Only the exact text "Start" chooses the start feature; other text gives the end.
        return s;
    }

    /// The connection's link at that end ("StartLink", "EndLink"), with an item when asked.
    ObjectId Link(ObjectId connection, const char16_t* slot, const char16_t* itemClass = nullptr)
    {
        objectdb::Builder build = Build();
        ObjectId link = build.CreateIn(connection, slot, u"ConnectionLink");
        // The position N2 is given only along with an item. It comes back as the definition in the
        // recorded calls, which shows that a merge carries it over with the item.
        if (itemClass) build.SetObject(link, u"Item", build.Create(itemClass)).SetText(link, u"ConnectionPosition", u"N2");
        return link;
    }

    HRESULT Merge(const Side& a, const Side& b, bool keep)
    {
        // A fresh handler for each merge keeps the flag from leaking between rows. With keep set,
        // connection a survives and b's is merged into it; without it, b's survives and a's is
        // deleted.
        LinkHandler handler(main.Get());
        handler.KeepOriginalConnection = keep;
        main->m_currentCase = 1;
        return RunAs([&] {
            return LMDBPFDSvcs::LinkConnections(handler, Obj(a.sheet), Obj(a.drawing), Obj(b.sheet), Obj(b.drawing),
                                                Obj(a.diagram), Obj(b.diagram));
        });
    }

    /// The request's text for a pair.
    static std::u16string Request(LONG thisDoc, LONG thisSheet, LONG otherDoc, LONG otherSheet)
    {
        return u"<LinkSheetConnectors ThisDocumentId=\"" + ToU16(thisDoc) + u"\" ThisSheetConnectorId=\"" +
               ToU16(thisSheet) + u"\" OtherDocumentId=\"" + ToU16(otherDoc) + u"\" OtherSheetConnectorId=\"" +
               ToU16(otherSheet) + u"\"/>";
    }
    static std::u16string ToU16(LONG value)
    {
        std::string text = std::to_string(value);
        // Widening character by character is enough because a decimal number holds only digits and
        // perhaps a minus sign, which have the same codes in UTF-16.
        return std::u16string(text.begin(), text.end());
    }

    /// The real or integer values of a list attribute, in order.
    std::vector<double> Numbers(ObjectId id, const OLECHAR* attribute)
    {
        ComPtr<LMAttribute> held = FindObjectAttribute(Obj(id), attribute, CComVariant());
        std::vector<double> values;
        // Attribute values count from 1. A missing value is entered as 0 so that later values keep
        // their positions; the result cannot tell a gap from a stored zero.
        for (LONG i = 1; i <= GetAttributeValueCount(held); ++i) {
            bool present = false;
            const double value = GetAttributeRealAt(held, i, &present);
            values.push_back(present ? value : 0.0);
        }
        return values;
    }

    /// An integer of the object's property bag; -1 when absent.
    LONG Bag(ObjectId id, const OLECHAR* key)
    {
        ComPtr<LMPropertyBag> bag;
        CComVariant value;
        if (FAILED(Obj(id)->GetPropertyBag(&bag)) || !bag || bag->Read(CComVariant(key), &value) != S_OK) return -1;
        // A value of another type gives -2, not -1, so a check that a mark is absent also fails
        // when the mark was written with the wrong type.
        return value.vt == VT_I4 ? value.lVal : -2;
    }

    /// Expects the two link records of a link whose shared connection is k.
    void ExpectLinked(const Side& a, const Side& b, ObjectId k)
    {
        // Runs the same checks twice with the roles exchanged, because each side records the
        // other: its diagram, its connector and, through the link object, its drawing connector.
        // Both sheet connectors must name the one shared connection.
        for (const auto& [self, other] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
            EXPECT_EQ(HeldId(self->sheet, u"Connection"), k);
            EXPECT_EQ(HeldId(self->sheet, u"OtherDiagram"), other->diagram);
            EXPECT_EQ(HeldId(self->drawing, u"LinkedDiagram"), other->diagram);
            EXPECT_EQ(HeldId(self->drawing, u"LinkedConnector"), other->connector);
            EXPECT_EQ(HeldId(HeldId(self->drawing, u"DrawingConnectorLink"), u"DrawingConnector"), other->drawing);
        }
    }
};

TEST_F(LinkSheetConnectorsTest, TurningAConnectorOverReversesItsPointsEndsAndDirection)
{
    objectdb::Builder build = Build();
    Side s = MakeSide(u"PFDConnection", u"End");
    const double xs[] = {1, 2, 3}, ys[] = {10, 20, 30};
    for (LONG i = 1; i <= 3; ++i)
        build.Set(s.connector, u"ConnectorPointX", CComVariant(xs[i - 1]), i)
            .Set(s.connector, u"ConnectorPointY", CComVariant(ys[i - 1]), i);
    // Only the first and third points get a status. The gap in the middle must survive the
    // reversal, turning 2, none, 1 into 1, none, 2.
    build.Set(s.connector, u"ConnectorPointStatus", CComVariant(LONG{2}), 1)
        .Set(s.connector, u"ConnectorPointStatus", CComVariant(LONG{1}), 3);
    // Taken before the turn so that an end feature parked on the frame during the swap, or an
    // element dropped from it, would show up afterwards.
    const IdList drawn = Ids(s.frame, u"DrawnElements");
    LinkHandler handler(main.Get());
    main->m_currentCase = 1;

    ASSERT_EQ(RunAs([&] { return LMDBPFDSvcs::FlipConnectorOver(handler, Obj(s.connector)); }), S_OK) << Why();
    EXPECT_EQ(Numbers(s.connector, u"ConnectorPointX"), (std::vector<double>{3, 2, 1}));
    EXPECT_EQ(Numbers(s.connector, u"ConnectorPointY"), (std::vector<double>{30, 20, 10}));
    EXPECT_EQ(Numbers(s.connector, u"ConnectorPointStatus"), (std::vector<double>{1, 0, 2})) << "no status reads as 0";
    EXPECT_EQ(HeldId(s.connector, u"Start"), s.end);
    EXPECT_EQ(HeldId(s.connector, u"End"), s.start);
    EXPECT_EQ(Value(s.connector, u"Direction", 1), u"In");
    EXPECT_EQ(Ids(s.frame, u"DrawnElements"), drawn) << "no end is left among the drawn elements";
    // The drawing connector still points at the same feature as before. That feature now sits in
    // the Start slot, so the end it reports changes without the drawing connector being touched.
    EXPECT_EQ(std::u16string(LMDBPFDSvcs::GetDrawingConnectorEnd(Obj(s.drawing)).View()), u"Start");
}

TEST_F(LinkSheetConnectorsTest, AConnectorWithoutFrameKeepsItsEndsAndBothStaysBoth)
{
    objectdb::Builder build = Build();
    Side s = MakeSide(u"PFDConnection", u"End");
    build.SetText(s.connector, u"Direction", u"Both", 1);
    // Detaching takes the connector out of its frame. The turn must then still succeed but leave
    // both end slots as they are. "Both" has no opposite, so the direction stays too.
    ASSERT_EQ(RunAs([&] { return Obj(s.connector)->Detach(); }), S_OK);
    LinkHandler handler(main.Get());
    main->m_currentCase = 1;

    ASSERT_EQ(RunAs([&] { return LMDBPFDSvcs::FlipConnectorOver(handler, Obj(s.connector)); }), S_OK) << Why();
    EXPECT_EQ(HeldId(s.connector, u"Start"), s.start);
    EXPECT_EQ(HeldId(s.connector, u"End"), s.end);
    EXPECT_EQ(Value(s.connector, u"Direction", 1), u"Both");
}

TEST_F(LinkSheetConnectorsTest, TurningAConnectionOverSwapsItsLinksEachHeldOnce)
{
    struct Row {
        bool start, end;
    };
    // The three rows cover both links, only a start and only an end. A missing link is id 0
    // throughout, which is also what an empty slot reads as.
    for (const Row& row : {Row{true, true}, Row{true, false}, Row{false, true}}) {
        SCOPED_TRACE(std::to_string(row.start) + std::to_string(row.end));
        Side s = MakeSide(u"PFDConnection", u"End");
        const ObjectId a = row.start ? Link(s.connection, u"StartLink", u"Equipment") : 0;
        const ObjectId item = a ? HeldId(a, u"Item") : 0;
        const ObjectId b = row.end ? Link(s.connection, u"EndLink") : 0;
        LinkHandler handler(main.Get());
        main->m_currentCase = 1;

        ASSERT_EQ(RunAs([&] { return LMDBPFDSvcs::FlipConnectionOver(handler, Obj(s.connector)); }), S_OK) << Why();
        EXPECT_EQ(HeldId(s.connector, u"Start"), s.end) << "the drawn connector turns too";
        // Holds for all three rows: the former end link itself moves to the start, and where there
        // was none b is 0 and the start must end up empty.
        EXPECT_EQ(HeldId(s.connection, u"StartLink"), b);
        const LONG endLink = HeldId(s.connection, u"EndLink");
        if (row.start && row.end) {
            EXPECT_NE(endLink, a) << "the end is a copy of the former start";
            EXPECT_FALSE(Exists(a));
            EXPECT_EQ(HeldId(endLink, u"Item"), item);
            // The item must list the copy alone; an entry for the deleted start link would leave
            // it connected twice.
            EXPECT_EQ(Ids(item, u"ConnectionLinks"), IdList{endLink});
        } else {
            EXPECT_EQ(endLink, a) << "a single link moves itself";
        }
    }
}

TEST_F(LinkSheetConnectorsTest, OnlyLikeEndsAreTurnedAndAMissingEndFails)
{
    struct Row {
        const char16_t* partnerEnd;
        const char16_t* ownEnd;
        HRESULT hr;
        bool turned;
    };
    // A link joins a start to an end, so a connector is turned only when its own end equals its
    // partner's. The lower-case "end" in the first row shows that the comparison ignores case.
    // Without a partner end nothing can be compared, and the call fails before anything is turned.
    const Row rows[] = {
        {u"end", u"End", S_OK, true},
        {u"Start", u"Start", S_OK, true},
        {u"Start", u"End", S_OK, false},
        {nullptr, u"End", E_FAIL, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.ownEnd));
        Side s = MakeSide(u"PFDConnection", row.ownEnd);
        LinkHandler handler(main.Get());
        main->m_currentCase = 1;
        EXPECT_EQ(RunAs([&] { return LMDBPFDSvcs::FlipConnector(handler, Obj(s.drawing), Obj(s.connector), row.partnerEnd); }),
                  row.hr);
        // Tells the outcome by the Start slot alone: after a turn it holds the feature that used
        // to be the end.
        EXPECT_EQ(HeldId(s.connector, u"Start"), row.turned ? s.end : s.start);
    }
}

TEST_F(LinkSheetConnectorsTest, AMergeMovesTheFarEndThroughTheConnectionInterfaceOfEachConnection)
{
    // Keep, an item at the far end, the two sheet ends, the other side framed: the calls.
    struct Row {
        bool keep, item;
        const char16_t *e1, *e2;
        bool framed;
        std::vector<topology::TopologyCall> calls; ///< connection 1 or 2, item 1, attached 1, connector 1 or 2
    };
    using Call = topology::TopologyCall;
    // Each merge first clears the far link of the connection that goes, then sets it on the
    // survivor with item, position and symbol. In the first row b goes: UpdateEndLink clears
    // connection 2, then sets connection 1, both naming connector 2, whose far end it is. Without
    // an item only a clearing UpdateEndLink remains, even though the far end in both such rows is
    // the start. The unframed row expects the subflowsheet flag on both calls.
    const Row rows[] = {
        {true, true, u"End", u"Start", true,
         {Call{u"UpdateEndLink", 2, 0, u"", false, 0, 2}, Call{u"UpdateEndLink", 1, 1, u"N2", false, 1, 2}}},
        {false, true, u"End", u"Start", true,
         {Call{u"UpdateStartLink", 1, 0, u"", false, 0, 1}, Call{u"UpdateStartLink", 2, 1, u"N2", false, 1, 1}}},
        {false, true, u"Start", u"End", false,
         {Call{u"UpdateEndLink", 1, 0, u"", true, 0, 1}, Call{u"UpdateEndLink", 2, 1, u"N2", true, 1, 1}}},
        {true, false, u"Start", u"End", true, {Call{u"UpdateEndLink", 2, 0, u"", false, 0, 2}}},
        {false, false, u"End", u"Start", true, {Call{u"UpdateEndLink", 1, 0, u"", false, 0, 1}}},
        // Like ends: the other side is turned first, and the test reads its new end.
        {false, true, u"End", u"End", true,
         {Call{u"UpdateStartLink", 1, 0, u"", false, 0, 1}, Call{u"UpdateStartLink", 2, 1, u"N2", false, 1, 1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(&row - rows));
        objectdb::Builder build = Build();
        Side a = MakeSide(u"PFDConnection", row.e1);
        Side b = MakeSide(u"PFDConnection", row.e2, row.framed);
        // The far ends: this side's away from its sheet connector, the other side's likewise.
        Side* farSide = row.keep ? &b : &a;
        // Far ends are read before any turn only on this side: the table has no like ends kept.
        const bool farAtStart = std::u16string_view(row.keep ? row.e2 : row.e1) == u"End";
        ObjectId item = 0, symbol = 0;
        if (row.item) {
            const ObjectId link = Link(farSide->connection, farAtStart ? u"StartLink" : u"EndLink", u"Equipment");
            item = HeldId(link, u"Item");
            // Attaches the item's symbol to the far feature of the drawn connector. The second
            // recorded call is expected to name this symbol as attached.
            symbol = build.CreateIn(farSide->frame, u"DrawnElements", u"ObjectSymbol");
            build.SetObject(symbol, u"Represents", item)
                .SetObject(farAtStart ? farSide->start : farSide->end, u"ObjectSymbol", symbol);
        }
        // Drops whatever was recorded while building the row, so that only the merge's own calls
        // are counted.
        log->calls.clear();

        ASSERT_EQ(Merge(a, b, row.keep), S_OK) << Why();
        std::vector<Call> calls;
        for (const Call& call : log->calls) {
            if (call.operation != u"UpdateStartLink" && call.operation != u"UpdateEndLink") continue;
            Call seen = call;
            // Ids differ from row to row, so they are translated into the table's small role
            // numbers. An id that plays no expected role becomes -1, which no row contains, and so
            // fails the comparison.
            seen.connection = call.connection == LONG(a.connection) ? 1 : call.connection == LONG(b.connection) ? 2 : -1;
            seen.item = call.item == 0 ? 0 : call.item == LONG(item) ? 1 : -1;
            seen.attached = call.attached == 0 ? 0 : call.attached == LONG(symbol) ? 1 : -1;
            seen.connector = call.connector == LONG(a.connector) ? 1 : call.connector == LONG(b.connector) ? 2 : -1;
            calls.push_back(seen);
        }
        // Stops here on a different count, because the loop below indexes both lists together.
        ASSERT_EQ(calls.size(), row.calls.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].operation, row.calls[i].operation) << i;
            EXPECT_EQ(calls[i].connection, row.calls[i].connection) << i;
            EXPECT_EQ(calls[i].item, row.calls[i].item) << i;
            EXPECT_EQ(calls[i].definition, row.calls[i].definition) << i;
            EXPECT_EQ(calls[i].isSubflowsheet, row.calls[i].isSubflowsheet) << i;
            EXPECT_EQ(calls[i].attached, row.calls[i].attached) << i;
            EXPECT_EQ(calls[i].connector, row.calls[i].connector) << i;
        }
    }
}

TEST_F(LinkSheetConnectorsTest, AMergeHandsEveryDrawingToTheSurvivorAndDeletesTheOtherConnectionOnce)
{
    Side a = MakeSide(u"PFDConnection", u"End");
    Side b = MakeSide(u"PFDConnection", u"Start");
    // A second drawing of a's connection, without a sheet connector of its own. It must move to
    // the survivor as well, or it would represent a deleted object.
    const ObjectId second = Draw(a.frame, a.connection);
    // Side a is drawn "Out", so giving b "In" makes it visible whose direction the merged
    // connectors take.
    Build().SetText(b.connector, u"Direction", u"In", 1);
    // Streams carry no pipe marks: a stream without segments merges.

    ASSERT_EQ(Merge(a, b, false), S_OK) << Why();
    EXPECT_FALSE(Exists(a.connection));
    EXPECT_EQ(HeldId(a.connector, u"Represents"), b.connection);
    EXPECT_EQ(HeldId(second, u"Represents"), b.connection);
    EXPECT_EQ(Ids(b.connection, u"Representations"), (IdList{LONG(a.connector), LONG(b.connector), LONG(second)}));
    ExpectLinked(a, b, b.connection);
    EXPECT_EQ(Value(a.connector, u"Direction", 1), u"In") << "the survivor's direction is the merged one's";
    EXPECT_EQ(Value(b.connector, u"Direction", 1), u"In");
}

TEST_F(LinkSheetConnectorsTest, APipeMergeMarksThePipesAndSegmentsAStreamMergeNone)
{
    // Streams may hold segments of a pipe too: only a piping connection's merge marks them.
    struct Row {
        const char16_t* connectionClass;
        bool keep, marked;
    };
    // The piping class is merged both ways, to show that the marks follow the surviving side and
    // not the order of the arguments. The stream row has the same pipes and segments but must get
    // no marks.
    const Row rows[] = {{u"BasicPPIDConnection", false, true},
                        {u"BasicPPIDConnection", true, true},
                        {u"PFDConnection", false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.connectionClass) + (row.keep ? " keep" : ""));
        objectdb::Builder build = Build();
        Side a = MakeSide(row.connectionClass, u"End");
        Side b = MakeSide(row.connectionClass, u"Start");
        ObjectId pipes[2], segments[2];
        for (int i = 0; i < 2; ++i) {
            pipes[i] = build.Create(u"Pipe");
            segments[i] = build.Create(u"PipeSegment");
            build.SetObject(segments[i], u"PipeReference", pipes[i])
                .SetObject(i ? b.connection : a.connection, u"PipeSegments", segments[i]);
        }
        ASSERT_EQ(Merge(a, b, row.keep), S_OK) << Why();
        // Index of the side whose connection is merged away. Without keep it is 0: pipes[0] gets
        // JoinPipe 1 and PipeID naming pipes[1], while NoNozzleSelection goes to the survivor's
        // segments[1]. Keeping reverses the two indices.
        const int goner = row.keep ? 1 : 0;
        // For an unmarked merge the expected value is -1, which is what Bag gives for an absent
        // entry, so the same checks serve both kinds of row.
        const LONG mark = row.marked ? 1 : -1;
        EXPECT_EQ(Bag(pipes[goner], u"JoinPipe"), mark);
        EXPECT_EQ(Bag(pipes[goner], u"PipeID"), row.marked ? LONG(pipes[1 - goner]) : -1);
        EXPECT_EQ(Bag(pipes[1 - goner], u"JoinPipe"), -1);
        EXPECT_EQ(Bag(segments[1 - goner], u"NoNozzleSelection"), mark);
        EXPECT_EQ(Bag(segments[goner], u"NoNozzleSelection"), -1);
        // Unlike the other marks, this one belongs on the segments of both sides.
        for (ObjectId segment : segments) EXPECT_EQ(Bag(segment, u"LinkSheetConnectors"), mark);
    }
    Side a = MakeSide(u"BasicPPIDConnection", u"End");
    Side b = MakeSide(u"BasicPPIDConnection", u"Start");
    EXPECT_EQ(Merge(a, b, false), E_POINTER) << "a pipe without segments";
}

TEST_F(LinkSheetConnectorsTest, AnUndrawnSubflowsheetAtTheFarEndRecordsTheLink)
{
    Side a = MakeSide(u"PFDConnection", u"End");
    // Side b has no frame for its drawing connector, and with keep off its connection survives, so
    // the subflowsheet stays on that connection's start link.
    Side b = MakeSide(u"PFDConnection", u"Start", false);
    const ObjectId item = HeldId(Link(b.connection, u"StartLink", u"Subflowsheet"), u"Item");

    ASSERT_EQ(Merge(a, b, false), S_OK) << Why();
    // The flowsheet id is held as text, hence the conversion of a's diagram id before comparing.
    EXPECT_EQ(Value(item, u"FlowsheetID"), ToU16(LONG(a.diagram)));
    EXPECT_EQ(Ids(item, u"SheetConnectors"), IdList{LONG(b.sheet)});
}

TEST_F(LinkSheetConnectorsTest, TwoSheetConnectorsOfOneConnectionAreLinkedTheOtherDrawingTurned)
{
    Side a = MakeSide(u"PFDConnection", u"End");
    Side b = MakeSide(u"PFDConnection", u"End");
    // Both connectors and both sheet connectors now share a's connection, so there is nothing to
    // merge; only the link records and the direction of the drawing remain to be settled.
    Build().SetObject(b.connector, u"Represents", a.connection).SetObject(b.sheet, u"Connection", a.connection);

    lmhost::CallResult r = host->Call(u"RadAzuDiagram::LinkSheetConnectors",
                                      Request(a.diagram, a.sheet, b.diagram, b.sheet));
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    // Both sheet connectors stand at an End, so one drawing has to turn. It is the other side's:
    // its ends change places and "Out" becomes "In", while this side keeps its start.
    EXPECT_EQ(HeldId(b.connector, u"Start"), b.end);
    EXPECT_EQ(Value(b.connector, u"Direction", 1), u"In");
    EXPECT_EQ(HeldId(a.connector, u"Start"), a.start);
    b.connection = a.connection;
    ExpectLinked(a, b, a.connection);
}

TEST_F(LinkSheetConnectorsTest, RefusalsAreReportedAndBadIdsFailLeavingThePlantAsItWas)
{
    Side a = MakeSide(u"PFDConnection", u"End");
    Side b = MakeSide(u"PFDConnection", u"Start");
    objectdb::Builder build = Build();
    const ObjectId lonely = build.Create(u"SheetConnector");
    const ObjectId undrawn = build.Create(u"SheetConnector");
    build.SetObject(undrawn, u"Connection", a.connection);
    const ObjectId gone = build.Create(u"SheetConnector");
    // The id stays known but its object counts as deleted, which is reported as no longer
    // existing; an id that was never used fails with LM_E_NOOBJECT instead. The same id also
    // serves as a diagram below, where it gives the deleted diagram message although it belonged
    // to a sheet connector.
    host->Database().GetStore().MarkGone(gone);
    // Linked to a partner of its own, both ways, as the link records it.
    const Side linkedSide = MakeSide(u"PFDConnection", u"Start");
    const Side partnerSide = MakeSide(u"PFDConnection", u"End");
    const ObjectId linkedSheet = linkedSide.sheet;
    // Gives both drawing connectors a link object and a linked diagram, so that the pair is
    // complete and the refusal does not depend on a one-sided record.
    for (auto [self, other] : {std::pair{&linkedSide, &partnerSide}, std::pair{&partnerSide, &linkedSide}})
        build.SetObject(build.CreateIn(self->drawing, u"DrawingConnectorLink", u"DrawingConnectorLink"), u"DrawingConnector",
                        other->drawing)
            .SetObject(self->drawing, u"LinkedDiagram", other->diagram);
    const ObjectId notDiagram = build.Create(u"Equipment");
    struct Row {
        std::u16string request;
        HRESULT hr;
        const char16_t* message;
    };
    // Refusals a user can run into return S_OK and carry their reason in a report. Requests that
    // are wrong in themselves fail with a code and no report: an unknown id, an object that is not
    // a diagram, a sheet connector outside the named diagram, or one paired with itself.
    const Row rows[] = {
        {Request(a.diagram, gone, b.diagram, b.sheet), S_OK, u"The selected sheet connector no longer exists"},
        {Request(a.diagram, lonely, b.diagram, b.sheet), S_OK,
         u"This sheet connector must be connected to a connection\n before it can be linked to another diagram"},
        // Put on a connection with nothing drawing it, it stands on none.
        {Request(a.diagram, undrawn, b.diagram, b.sheet), S_OK,
         u"This sheet connector must be connected to a connection\n before it can be linked to another diagram"},
        {Request(a.diagram, a.sheet, gone, b.sheet), S_OK, u"One of the selected diagrams no longer exists"},
        {Request(a.diagram, a.sheet, b.diagram, gone), S_OK, u"The selected sheet connector no longer exists"},
        {Request(a.diagram, a.sheet, b.diagram, lonely), S_OK,
         u"The selected sheet connector does not have a graphic representation"},
        {Request(a.diagram, a.sheet, linkedSide.diagram, linkedSheet), S_OK, u"One of these sheet connectors is already linked"},
        // Each sheet connector named beside the other's diagram: neither diagram holds its own.
        {Request(b.diagram, a.sheet, a.diagram, b.sheet), E_INVALIDARG, nullptr},
        {Request(a.diagram, a.sheet, linkedSide.diagram, b.sheet), E_INVALIDARG, nullptr},
        {Request(a.diagram, 0, b.diagram, b.sheet), LM_E_NOOBJECT, nullptr},
        {Request(a.diagram, a.sheet, 999999, b.sheet), LM_E_NOOBJECT, nullptr},
        {Request(notDiagram, a.sheet, b.diagram, b.sheet), E_INVALIDARG, nullptr},
        {Request(a.diagram, a.sheet, b.diagram, a.sheet), E_INVALIDARG, nullptr},
        {u"<LinkSheetConnectors", E_FAIL, nullptr},
    };
    RunAs([] { return S_OK; }); // the objects built wait for a host call to settle
    const std::string before = host->Database().GetStore().Dump();
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.request));
        lmhost::CallResult r = host->Call(u"RadAzuDiagram::LinkSheetConnectors", row.request);
        if (row.hr == E_FAIL) EXPECT_TRUE(FAILED(r.hr));
        else EXPECT_EQ(r.hr, row.hr) << ToUtf8(r.errorDescription);
        std::vector<std::u16string> reports;
        // Only reports are gathered; the error messages that accompany failing requests are not
        // part of this comparison.
        for (const lmhost::HostMessage& message : r.messages)
            if (message.kind == lmhost::HostMessage::Kind::Report) reports.push_back(message.text);
        // Compares whole lists, so a refusal must report exactly once and a failure must not
        // report at all.
        EXPECT_EQ(reports, row.message ? std::vector<std::u16string>{row.message} : std::vector<std::u16string>{});
        EXPECT_TRUE(host->Database().GetStore().Dump() == before) << "the plant changed";
    }
}

} // namespace
