// The sheet connectors one may be linked to: which pairs of ends, directions and diagram kinds
// are compatible, how a candidate is described and ordered, the ring one linked pair ahead, and
// the request's answers, messages and failures.
#include <ios>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sheetconnectors/getavailablesheetconnectors.h"
#include "sheetconnectors/sheetconnectorqueriesfixture.h"

namespace {

using objectdb::ObjectId;

// Works at two levels: some tests call the compatibility, description, ordering and ring steps
// directly, others send the whole request and compare the answer. The helpers here build the
// request text and the expected text of one answer entry.
class GetAvailableSheetConnectorsTest : public SheetConnectorQueriesTest {
protected:
    // This name hides the base class's Request, so calls that send a request have to qualify it
    // with SheetConnectorQueriesTest.
    static std::u16string Request(LONG document, LONG sheetConnector)
    {
        return u"<GetAvailableSheetConnectors ThisDocumentId=\"" + N(document) + u"\" ThisSheetConnectorId=\"" +
               N(sheetConnector) + u"\"/>";
    }
    // Sends the diagram's id with the id of the sheet connector itself, not that of its drawing,
    // which is what the direct calls to Compatible and Circular take.
    lmhost::CallResult Available(const Sheet& on, const Side& side)
    {
        return SheetConnectorQueriesTest::Request(u"GetAvailableSheetConnectors", Request(on.diagram, side.sheet));
    }
    /// One SheetConnectorRef as the answer shows it.
    static std::u16string Ref(const char16_t* documentName, ObjectId document, ObjectId sheet, const std::u16string& name)
    {
        // The result is compared as one string, so the attribute order and the single spaces
        // between attributes are part of the expectation.
        return u"SheetConnectorRef DocumentName=" + std::u16string(documentName) + u" DocumentId=" + N(document) +
               u" OtherSheetConnectorId=" + N(sheet) + u" SheetConnectorName=" + name;
    }
};

TEST_F(GetAvailableSheetConnectorsTest, EndsAndDirectionsMeetHeadToTailInAnyLetterCase)
{
    struct Row {
        const char16_t *thisEnd, *thisDirection, *candidateEnd, *candidateDirection;
        bool compatible;
    };
    // When both ends are Start or End and both directions In or Out, exactly one of the two must
    // differ. End/Out with Start/Out fits, as the ends differ; End/Out with Start/In does not, as
    // both differ; Start/In with Start/In does not, as neither does. A direction of Both, empty or
    // null, or an end such as Middle, rules nothing out: Middle/In with Start/Out passes although
    // both values differ.
    const Row rows[] = {
        {u"Start", u"In", u"Start", u"In", false},
        {u"Start", u"In", u"End", u"In", true},
        {u"End", u"Out", u"Start", u"In", false},
        {u"End", u"Out", u"Start", u"Out", true},
        {u"End", u"In", u"End", u"Out", true},
        {u"End", u"Out", u"End", u"Out", false},
        {u"start", u"IN", u"START", u"in", false},
        {u"end", u"out", u"Start", u"IN", false},
        {u"Start", u"In", u"Start", u"Both", true},
        {u"Start", u"Both", u"Start", u"Out", true},
        {u"Start", u"In", u"Start", nullptr, true},
        {u"Start", nullptr, u"End", u"Out", true},
        {u"Start", u"In", u"Start", u"", true},
        {u"Middle", u"In", u"Start", u"Out", true},
    };
    const Sheet a = MakeSheet(), b = MakeSheet();
    // One drawn pair serves all rows, because Compatible takes ends and directions as arguments;
    // the ends drawn here are not what the rows test.
    Side here = MakeSide(a, u"S-1", u"End"), there = MakeSide(b, u"S-2", u"Start");
    AvailableSheetConHandler handler(main.Get());
    handler.ThisDocumentId = a.diagram;
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.thisEnd) + " " + (row.thisDirection ? ToUtf8(row.thisDirection) : "none") + " / " +
                     ToUtf8(row.candidateEnd) + " " + (row.candidateDirection ? ToUtf8(row.candidateDirection) : "none"));
        // Starts as the opposite of the expected answer, so a call that never assigns a result
        // fails the row.
        bool compatible = !row.compatible;
        ASSERT_EQ(Raised([&] {
                      compatible = LMDBPFDSvcs::Compatible(handler, Obj(here.drawing), row.thisEnd, row.thisDirection,
                                                           Obj(there.drawing), row.candidateEnd, row.candidateDirection);
                  }),
                  S_OK)
            << ToUtf8(raisedDesc);
        EXPECT_EQ(compatible, row.compatible);
    }
}

TEST_F(GetAvailableSheetConnectorsTest, DiagramsOfOneKindOnlyAndNeverThisDiagram)
{
    struct Row {
        const char16_t *thisKind, *candidateKind;
        bool sameDiagram;
        bool compatible;
    };
    // Both sides must be of the same kind, and PPID with Diagram fails in either order. The last
    // row has equal kinds but a single diagram, so it is refused for that alone.
    const Row rows[] = {
        {u"Diagram", u"Diagram", false, true}, {u"PPID", u"PPID", false, true},  {u"Sim", u"Sim", false, true},
        {u"PPID", u"Diagram", false, false},   {u"Diagram", u"PPID", false, false}, {u"Sim", u"Diagram", false, false},
        {u"Diagram", u"Sim", false, false},    {u"Diagram", u"Diagram", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.thisKind) + " / " + ToUtf8(row.candidateKind) + (row.sameDiagram ? " same" : ""));
        const Sheet a = MakeSheet(row.thisKind);
        // Reusing a puts both lines on the diagram whose id goes into ThisDocumentId.
        const Sheet b = row.sameDiagram ? a : MakeSheet(row.candidateKind);
        Side here = MakeSide(a, u"S-1", u"End"), there = MakeSide(b, u"S-2", u"Start");
        AvailableSheetConHandler handler(main.Get());
        handler.ThisDocumentId = a.diagram;
        bool compatible = !row.compatible;
        ASSERT_EQ(Raised([&] {
                      // End/Out against Start/Out is a pair that fits by ends and directions, so a
                      // refusal here can only come from the diagrams.
                      compatible = LMDBPFDSvcs::Compatible(handler, Obj(here.drawing), u"End", u"Out",
                                                           Obj(there.drawing), u"Start", u"Out");
                  }),
                  S_OK)
            << ToUtf8(raisedDesc);
        EXPECT_EQ(compatible, row.compatible);
    }
}

TEST_F(GetAvailableSheetConnectorsTest, ADescriptionNamesTheDrawnItemAndTheSideTheFarEndLiesOn)
{
    struct Row {
        const char16_t* name;
        double x1, y1, x2, y2;
        const char16_t* end; ///< where the candidate sits
        const char16_t* description;
    };
    const Row rows[] = {
        {u"S-7", 0, 0, 0, 10, u"Start", u"S-7: Bottom Left"},
        {u"S-7", 10, 10, 0, 0, u"Start", u"S-7: Top Right"},
        {u"S-7", 5, 5, 5, 5, u"Start", u"S-7: Bottom Left"},
        {u"S-7", 0, 0, 0, 10, u"End", u"S-7: Top Left"},
        {u"S-7", 0, 0, 10, 0, u"end", u"S-7: Bottom Right"},
        {nullptr, 0, 0, 0, 10, u"Start", u": Bottom Left"},
    };
    const Sheet b = MakeSheet();
    AvailableSheetConHandler handler(main.Get());
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.description));
        Side there = MakeLine(b, row.name, row.x1, row.y1, row.x2, row.y2);
        // The drawing gets the exact spelling Start or End, while the description call below gets
        // row.end as written, so the "end" row tests letter case in that call alone.
        DrawSheetConnector(b, there, std::u16string_view(row.end) == u"Start" ? u"Start" : u"End");
        CComBSTR description;
        ASSERT_EQ(RunAs([&] { return LMDBPFDSvcs::DrawingConnectorDescription(handler, Obj(there.drawing), row.end, description); }),
                  S_OK)
            << Why();
        EXPECT_EQ(std::u16string(description.View()), row.description);
    }
}

TEST_F(GetAvailableSheetConnectorsTest, APipeIsDescribedByItsPipeElseItsSegmentAndAPartialLineNotAtAll)
{
    objectdb::Builder build = Build();
    const Sheet b = MakeSheet(u"PPID");
    AvailableSheetConHandler handler(main.Get());
    auto describe = [&](const Side& side) {
        CComBSTR description(u"<untouched>");
        EXPECT_EQ(RunAs([&] { return LMDBPFDSvcs::DrawingConnectorDescription(handler, Obj(side.drawing), u"Start", description); }),
                  S_OK)
            << Why();
        return description.IsNull() ? std::u16string(u"<none>") : std::u16string(description.View());
    };
    Side piped = MakeLine(b, u"connection", 0, 0, 0, 10, u"Out", u"BasicPPIDConnection");
    DrawSheetConnector(b, piped, u"Start");
    // The segment points to a pipe, and the pipe's name wins over both the segment's and the
    // connection's.
    const ObjectId segment = build.Create(u"BasicPipeSegment"), pipe = build.Create(u"Pipe");
    build.Name(segment, u"segment").Name(pipe, u"100-P-1").SetObject(segment, u"PipeReference", pipe);
    build.SetObject(piped.connection, u"PipeSegments", segment);
    EXPECT_EQ(describe(piped), u"100-P-1: Bottom Left");
    Side bare = MakeLine(b, u"connection", 0, 0, 0, 10, u"Out", u"BasicPPIDConnection");
    DrawSheetConnector(b, bare, u"Start");
    // This segment has no PipeReference, so its own name is used; the connection's name is passed
    // over again.
    const ObjectId lone = build.Create(u"BasicPipeSegment");
    build.Name(lone, u"segment 2").SetObject(bare.connection, u"PipeSegments", lone);
    EXPECT_EQ(describe(bare), u"segment 2: Bottom Left");

    Side undrawn = MakeLine(b, u"S-8", 0, 0, 0, 10);
    DrawSheetConnector(b, undrawn, u"Start");
    // Without Represents there is no item to name, so the description is null and the call still
    // returns S_OK.
    ASSERT_EQ(Unset(undrawn.line, u"Represents"), S_OK);
    EXPECT_EQ(describe(undrawn), u"<none>") << "a line that draws nothing";
    Side open = MakeLine(b, u"S-9", 0, 0, 0, 10);
    DrawSheetConnector(b, open, u"Start");
    // The side words need both ends of the line. With the far one deleted the whole description is
    // dropped, not just the side.
    ASSERT_EQ(RunAs([&] { return Obj(open.end)->Delete(); }), S_OK);
    EXPECT_EQ(describe(open), u"<none>") << "a line without its far end";
}

TEST_F(GetAvailableSheetConnectorsTest, CandidatesRunByNameWithoutRegardToCaseTheLargerIdFirstEachOnce)
{
    // DocumentId is derived from the id, so the check at the end can tell whether a record kept
    // its own fields while it was moved into place.
    auto record = [](const char16_t* name, LONG id) {
        FieldRecord r;
        r.SheetConnectorName = name;
        r.OtherSheetConnectorId = id;
        r.DocumentId = id * 10;
        return r;
    };
    FieldRecordArray list;
    EXPECT_TRUE(list.InsertSorted(record(u"b-line: Top Left", 1)));
    EXPECT_TRUE(list.InsertSorted(record(u"A-line: Top Left", 2)));
    EXPECT_TRUE(list.InsertSorted(record(u"Same: Top Left", 7)));
    // Equal to the previous name apart from case, so the id decides: 9 goes ahead of 7 although it
    // was inserted later.
    EXPECT_TRUE(list.InsertSorted(record(u"same: top left", 9)));
    // Name without regard to case and id both match an entry, so InsertSorted returns false and
    // the entry keeps its earlier spelling.
    EXPECT_FALSE(list.InsertSorted(record(u"SAME: TOP LEFT", 9))) << "the same sheet connector again";
    EXPECT_TRUE(list.InsertSorted(record(nullptr, 4)));
    // The underscore is 0x5F, after 'Z' (0x5A) but before 'a' (0x61). It comes ahead of A-line
    // only if names are folded to lower case; folding to upper case would put it last.
    EXPECT_TRUE(list.InsertSorted(record(u"_x", 3))) << "'_' folds below letters";
    const std::vector<std::pair<std::u16string, LONG>> expected = {
        {u"<none>", 4}, {u"_x", 3}, {u"A-line: Top Left", 2}, {u"b-line: Top Left", 1},
        {u"same: top left", 9}, {u"Same: Top Left", 7},
    };
    ASSERT_EQ(list.Count(), LONG(expected.size()));
    for (LONG i = 0; i < list.Count(); ++i) {
        const FieldRecord& r = list[i];
        EXPECT_EQ(r.SheetConnectorName.IsNull() ? std::u16string(u"<none>") : std::u16string(r.SheetConnectorName.View()),
                  expected[size_t(i)].first)
            << i;
        EXPECT_EQ(r.OtherSheetConnectorId, expected[size_t(i)].second) << i;
        EXPECT_EQ(r.DocumentId, expected[size_t(i)].second * 10) << "the first record stays whole";
    }
}

TEST_F(GetAvailableSheetConnectorsTest, ARingOneLinkedPairAheadIsNoCandidateAndABrokenLineIsNoRing)
{
    // This diagram's line runs from its sheet connector T to O, linked to P on B, whose line runs
    // on to N: linking T to N would close a ring. Q on C is free.
    const Sheet a = MakeSheet(), b = MakeSheet(), c = MakeSheet();
    Side t = MakeSide(a, u"S-1", u"End");
    Side o;
    // O is the other end of T's line, so it shares the connection, line and end objects; its sheet
    // connector and drawing come from DrawSheetConnector.
    o.connection = t.connection, o.line = t.line, o.start = t.start, o.end = t.end;
    DrawSheetConnector(a, o, u"Start");
    Side p = MakeSide(b, u"S-2", u"End");
    // Copying P gives N the same line, and drawing at Start then gives N a sheet connector drawing
    // of its own.
    Side n = p;
    DrawSheetConnector(b, n, u"Start");
    Side q = MakeSide(c, u"S-3", u"Start");
    // A link is recorded from both sides, and each call names the partner's sheet and line.
    Link(o.drawing, p.drawing, b, p.line);
    Link(p.drawing, o.drawing, a, o.line);

    AvailableSheetConHandler handler(main.Get());
    handler.ThisDocumentId = a.diagram;
    auto circular = [&](ObjectId from, ObjectId candidate) {
        bool ring = false;
        EXPECT_EQ(Raised([&] { ring = GetAvailableSheetConnectors::Circular(handler, Obj(from), Obj(candidate)); }), S_OK)
            << ToUtf8(raisedDesc);
        return ring;
    };
    // The way ahead goes from T along its line to O, over the link to P and along P's line to N,
    // which is the candidate itself.
    EXPECT_TRUE(circular(t.drawing, n.drawing));
    EXPECT_FALSE(circular(t.drawing, q.drawing));
    EXPECT_FALSE(circular(q.drawing, n.drawing)) << "Q's line leads to no linked sheet connector";
    // O is on this diagram and linked, P is linked, and N would close the ring, so Q alone is left
    // in the answer.
    lmhost::CallResult r = Available(a, t);
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(Shape(r), u"GetAvailableSheetConnectors{" + Ref(u"D", c.diagram, q.sheet, u"S-3: Bottom Left") + u"}");

    // P loses its line: the way ahead breaks, which is no ring and no failure.
    ASSERT_EQ(Unset(p.drawing, u"ConnectorFeature"), S_OK);
    // P is not repaired afterwards, so the full request above has to run while the ring is still
    // whole.
    EXPECT_FALSE(circular(t.drawing, n.drawing));
    // T's line without its far end: likewise.
    ASSERT_EQ(RunAs([&] { return Obj(t.start)->Delete(); }), S_OK);
    EXPECT_FALSE(circular(t.drawing, q.drawing));
}

TEST_F(GetAvailableSheetConnectorsTest, TheListShowsEachSheetConnectorOnceInOrderWithItsDiagram)
{
    // The diagrams have different names so that the answer shows which one each entry was taken
    // from.
    const Sheet a = MakeSheet(u"Diagram", u"PFD-A"), b = MakeSheet(u"Diagram", u"PFD-B"), c = MakeSheet(u"Diagram", u"PFD-C");
    Side here = MakeSide(a, u"S-1", u"End");
    Side twice = MakeLine(b, u"b-stream", 0, 0, 10, 10);
    const ObjectId first = DrawSheetConnector(b, twice, u"Start");
    // Another drawing of the same sheet connector, at the line's other end: an end stands on one.
    // It lies on a frame no diagram draws on (a review state's copy): the object model refuses
    // a second drawing on current frames.
    const ObjectId second = AddDrawing(Sheet{0, Build().Create(u"Schematic")}, twice, u"End");
    // Pins the order of the two drawings. The list is expected to describe this connector as
    // Bottom Left, which is the Start drawing at (0,0); the one at the End, (10,10), would read
    // Top Right.
    ASSERT_LT(first, second);
    // Starts at (10,10) and runs to (0,0), so it reads Top Right. Its capital A also checks that
    // the order ignores case across diagrams.
    Side capital = MakeLine(c, u"A-stream", 10, 10, 0, 0);
    DrawSheetConnector(c, capital, u"Start");
    Side unnamed = MakeLine(b, nullptr, 0, 0, 10, 10);
    DrawSheetConnector(b, unnamed, u"Start");
    Side undescribed = MakeLine(c, u"S-8", 0, 0, 10, 10); // its line draws nothing: no description
    DrawSheetConnector(c, undescribed, u"Start");
    ASSERT_EQ(Unset(undescribed.line, u"Represents"), S_OK);
    Side own = MakeSide(a, u"S-4", u"Start");                      // on this diagram
    Side linked = MakeSide(c, u"S-5", u"Start");                   // linked already
    Link(linked.drawing, own.drawing, a, own.line);
    Link(own.drawing, linked.drawing, c, linked.line);
    // This diagram's connector is an End too, and with equal directions neither value differs, so
    // the pair does not fit.
    Side likeEnd = MakeSide(b, u"S-6", u"End");                    // End and End, both Out
    Side hidden = MakeLine(b, u"S-7", 0, 0, 10, 0);                // no feature
    DrawSheetConnector(b, hidden, u"Start");
    ASSERT_EQ(Unset(hidden.drawing, u"ConnectorFeature"), S_OK);

    lmhost::CallResult r = Available(a, here);
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    // The entry without a description comes first and shows an empty name, then the bare colon,
    // then A-stream before b-stream. PFD-C and PFD-B alternate, so the order follows the
    // description and not the diagram.
    EXPECT_EQ(Shape(r), u"GetAvailableSheetConnectors{" + Ref(u"PFD-C", c.diagram, undescribed.sheet, u"") + u"; " +
                            Ref(u"PFD-B", b.diagram, unnamed.sheet, u": Bottom Left") + u"; " +
                            Ref(u"PFD-C", c.diagram, capital.sheet, u"A-stream: Top Right") + u"; " +
                            Ref(u"PFD-B", b.diagram, twice.sheet, u"b-stream: Bottom Left") + u"}");
    EXPECT_TRUE(Messages(r).empty());
    (void)likeEnd;
}

TEST_F(GetAvailableSheetConnectorsTest, BeforeAnyCaseIsChosenEndsAndDirectionsAreReadInTheDiagramsDefaultCase)
{
    const Sheet a = MakeSheet(), b = MakeSheet();
    Side here = MakeSide(a, u"S-1", u"End", u"Out");
    // Had the ends or directions been left unread they would count as unknown, which fits
    // anything, and S-2 would be offered. The empty answer shows that they were read.
    MakeSide(b, u"S-2", u"End", u"Out"); // like ends, like directions: only in case 1
    // A precondition of the test: no case is chosen yet, so the request has to find one by itself.
    ASSERT_EQ(main->m_currentCase, -1);
    lmhost::CallResult r = Available(a, here);
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    // Finding no candidate is a success: the answer is the root element alone, and a message tells
    // the user.
    EXPECT_EQ(Shape(r), u"GetAvailableSheetConnectors");
    EXPECT_EQ(Messages(r), std::vector<std::u16string>{u"No linkable connectors found"});
    EXPECT_EQ(main->m_currentCase, -1) << "the case is given back";
}

TEST_F(GetAvailableSheetConnectorsTest, RefusalsAndQuietEndsAnswerNoListAndBadIdsFailReported)
{
    // Has to come before the first MakeSide, while the database holds no sheet connector. The
    // request then succeeds with a message even though both ids are 0.
    lmhost::CallResult r = SheetConnectorQueriesTest::Request(u"GetAvailableSheetConnectors", Request(0, 0));
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(Messages(r), std::vector<std::u16string>{u"There are no sheet connectors in the database"});

    objectdb::Builder build = Build();
    const Sheet a = MakeSheet(), b = MakeSheet();
    Side here = MakeSide(a, u"S-1", u"End");
    Side linked = MakeSide(a, u"S-2", u"End");
    Side partner = MakeSide(b, u"S-3", u"Start");
    // Linked to a mate of its own on a third diagram, both ways; partner stays free.
    const Sheet m = MakeSheet();
    Side mate = MakeSide(m, u"S-9", u"Start");
    // Linked both ways, so neither of the two may show up as a candidate when the request is made
    // for here.
    Link(linked.drawing, mate.drawing, m, mate.line);
    Link(mate.drawing, linked.drawing, a, linked.line);
    const ObjectId undrawn = build.Create(u"SheetConnector");
    const ObjectId gone = build.Create(u"SheetConnector");
    // An id that once existed and is gone ends quietly with S_OK, whereas 999999, which was never
    // created, fails with LM_E_NOOBJECT.
    host->Database().GetStore().MarkGone(gone);
    Side noFeature = MakeSide(a, u"S-4", u"End");
    ASSERT_EQ(Unset(noFeature.drawing, u"ConnectorFeature"), S_OK);
    const ObjectId record = build.Create(u"ConnectivityRecord"); // no sheet connector: no Representations
    struct Row {
        std::u16string request;
        HRESULT hr;
        std::vector<std::u16string> messages;
        std::u16string shape;
    };
    // The id 4294967297 is 2^32 + 1, which cut to 32 bits would become 1; E_INVALIDARG shows that
    // it is refused rather than wrapped. In the rows, E_FAIL stands for any failure, and an empty
    // shape on success means no answer element at all, unlike the bare root given when no
    // candidate fits.
    const Row rows[] = {
        {Request(a.diagram, linked.sheet), S_OK, {u"This sheet connector is already linked"}, u""},
        {Request(a.diagram, undrawn), S_OK, {}, u""},
        {Request(a.diagram, gone), S_OK, {}, u""},
        {Request(a.diagram, noFeature.sheet), S_OK, {}, u""},
        {Request(a.diagram, here.sheet), S_OK, {}, u"GetAvailableSheetConnectors{" + Ref(u"D", b.diagram, partner.sheet, u"S-3: Bottom Left") + u"}"},
        {Request(a.diagram, 999999), LM_E_NOOBJECT, {}, u""},
        {Request(999999, here.sheet), LM_E_NOOBJECT, {}, u""},
        {Request(a.diagram, record), E_FAIL, {}, u""},
        {u"<GetAvailableSheetConnectors ThisDocumentId=\"1\" ThisSheetConnectorId=\"4294967297\"/>", E_INVALIDARG, {}, u""},
        {u"<GetAvailableSheetConnectors", E_FAIL, {}, u""},
    };
    // An empty run goes first, so that anything running itself leaves in the store is already part
    // of the dump below.
    RunAs([] { return S_OK; });
    // Taken once for all rows, since no request, successful or failed, may change the store.
    const std::string before = host->Database().GetStore().Dump();
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.request));
        r = SheetConnectorQueriesTest::Request(u"GetAvailableSheetConnectors", row.request);
        if (row.hr == E_FAIL) {
            EXPECT_TRUE(FAILED(r.hr)) << std::hex << r.hr;
        } else {
            EXPECT_EQ(r.hr, row.hr) << ToUtf8(r.errorDescription);
        }
        EXPECT_EQ(Messages(r), row.messages);
        if (FAILED(r.hr)) {
            // Errors are a separate kind of host message, which is why the failing rows expect an
            // empty list above and exactly one entry here.
            const auto errors = Messages(r, lmhost::HostMessage::Kind::Error);
            ASSERT_EQ(errors.size(), 1u) << "a failure is reported to the host";
            // The host must be told the same reason as the caller, so the Desc texts of both are
            // compared.
            EXPECT_EQ(FirstDesc(errors[0]), FirstDesc(r.errorDescription));
        } else {
            EXPECT_EQ(Shape(r), row.shape);
        }
        // Comparing inside EXPECT_TRUE keeps gtest from printing two whole dumps when they differ.
        EXPECT_TRUE(host->Database().GetStore().Dump() == before) << "the plant changed";
    }
}

} // namespace
