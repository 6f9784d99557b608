// Where a sheet connector leads: the other diagram found through a connectivity record for this
// diagram, a shared document of the other diagram's set, or the sheet connector's own
// OtherDiagram; the connection drawn at a linked partner; and the answers with nothing to tell.
#include <string>
#include <utility>
#include <vector>

#include "sheetconnectors/sheetconnectorqueriesfixture.h"

namespace {

using objectdb::ObjectId;

// Each test asks from the diagram `here`. SetUp adds `b` and `c`, which share one document set,
// and `loose`, which is in none, so an expected answer shows by its name and DocumentSet which
// path found the diagram.
class SheetConnectorInfoTest : public SheetConnectorQueriesTest {
protected:
    void SetUp() override
    {
        SheetConnectorQueriesTest::SetUp();
        objectdb::Builder build = Build();
        here = MakeSheet(u"Diagram", u"PFD-A");
        set = build.Create(u"DocumentSet");
        for (auto [diagram, name] : {std::pair{&b, u"PFD-B"}, std::pair{&c, u"PFD-C"}}) {
            *diagram = build.CreateIn(set, u"SharedDocuments", u"Diagram");
            build.SetText(*diagram, u"DocumentName", name).SetText(*diagram, u"ParentAttribute", u"SharedDocuments");
        }
        // Only `c` has a display name, so the two names can be told apart: a lookup matches
        // DocumentName "PFD-C", while the answer shows "Tank farm".
        build.SetText(c, u"DocumentDisplayName", u"Tank farm");
        loose = build.Create(u"Diagram");
        build.SetText(loose, u"DocumentName", u"PFD-L");
    }

    /// A sheet connector drawn on this diagram, leading to `other` (0: none).
    ObjectId Drawn(ObjectId other)
    {
        // The side is drawn but linked to no partner, so rows built on it expect "UnKnown" as
        // OtherConnection.
        Side s = MakeSide(here, u"S-1", u"End");
        if (other) Build().SetObject(s.sheet, u"OtherDiagram", other);
        return s.sheet;
    }
    /// A connectivity record of the sheet connector from one diagram to another.
    void Record(ObjectId sheet, LONG from, LONG to)
    {
        objectdb::Builder build = Build();
        const ObjectId record = build.CreateIn(sheet, u"Connectivity", u"ConnectivityRecord");
        // Both ends are stored as plain LONG ids, not as object references, which is why a record
        // can still name a diagram that has been deleted.
        build.Set(record, u"ThisDocumentId", CComVariant(from)).Set(record, u"ToDocumentId", CComVariant(to));
    }
    lmhost::CallResult Info(LONG diagram, LONG sheet)
    {
        return Request(u"SheetConnectorInfo",
                       u"<SheetConnectorInfo DiagramId=\"" + N(diagram) + u"\" SheetConnectorId=\"" + N(sheet) + u"\"/>");
    }
    // The attribute line Shape gives for an answer. `inSet` is a flag, not the set's id: 1 for `b`
    // and `c`, 0 for a diagram in no set or for none found.
    static std::u16string Leaf(const std::u16string& diagram, const char16_t* connection, LONG id, LONG inSet)
    {
        return u"SheetConnectorInfo OtherDiagram=" + diagram + u" OtherConnection=" + connection +
               u" OtherDiagramId=" + N(id) + u" DocumentSet=" + N(inSet);
    }

    Sheet here;
    ObjectId set = 0, b = 0, c = 0, loose = 0;
};

TEST_F(SheetConnectorInfoTest, TheOtherDiagramComesFromARecordASharedDocumentOrTheSheetConnector)
{
    objectdb::Builder build = Build();
    const ObjectId gone = build.Create(u"Diagram");
    host->Database().GetStore().MarkGone(gone);
    struct Row {
        const char* what;
        ObjectId sheet;
        LONG diagramId;
        std::u16string leaf;
    };
    std::vector<Row> rows;
    rows.push_back({"no diagram given: the sheet connector's own", Drawn(b), 0, Leaf(u"PFD-B", u"UnKnown", b, 1)});
    {
        // The record from `loose` must be skipped, and of the two from `here` the earlier one
        // wins. Taking the last would give PFD-L, and ignoring records would give PFD-B.
        const ObjectId s = Drawn(b);
        Record(s, LONG(loose), LONG(loose));
        Record(s, LONG(here.diagram), LONG(c));
        Record(s, LONG(here.diagram), LONG(loose));
        rows.push_back({"the first record for this diagram", s, LONG(here.diagram), Leaf(u"Tank farm", u"UnKnown", c, 1)});
        rows.push_back({"records ignored without a diagram", s, 0, Leaf(u"PFD-B", u"UnKnown", b, 1)});
    }
    {
        const ObjectId s = Drawn(b);
        Record(s, LONG(here.diagram), LONG(gone));
        // This second record also matches `here` and leads to a live diagram, yet PFD-B is
        // expected: when the first match leads nowhere, the answer falls back to OtherDiagram, not
        // to the next record.
        Record(s, LONG(here.diagram), LONG(c));
        rows.push_back({"a record leading to a diagram gone", s, LONG(here.diagram), Leaf(u"PFD-B", u"UnKnown", b, 1)});
    }
    // A record outlives the diagram it leads to: one deleted, an id never issued, or an object that
    // is no diagram leads nowhere, and the request is answered as without the record.
    const ObjectId deleted = build.Create(u"Diagram");
    ASSERT_EQ(host->Database().GetStore().Delete(deleted), S_OK);
    for (const auto& [what, to] : {std::pair<const char*, LONG>{"a record leading to a deleted diagram", LONG(deleted)},
                                   {"a record leading to an id never issued", LONG(host->Database().GetStore().HighestId() + 100)},
                                   {"a record leading to a frame, no diagram", LONG(here.frame)}}) {
        const ObjectId s = Drawn(b);
        Record(s, LONG(here.diagram), to);
        rows.push_back({what, s, LONG(here.diagram), Leaf(u"PFD-B", u"UnKnown", b, 1)});
    }
    {
        const ObjectId s = Drawn(b);
        // The name is written in case 1, the DefaultCase of `here`, and is found among the shared
        // documents of the set holding `b`, so it overrides OtherDiagram itself.
        build.SetText(s, u"OtherDiagramName", u"PFD-C", 1);
        rows.push_back({"a shared document by name", s, LONG(here.diagram), Leaf(u"Tank farm", u"UnKnown", c, 1)});
    }
    {
        const ObjectId s = Drawn(b);
        build.SetText(s, u"OtherDiagramName", u"pfd-c", 1);
        rows.push_back({"names compared exactly", s, LONG(here.diagram), Leaf(u"PFD-B", u"UnKnown", b, 1)});
    }
    {
        const ObjectId s = Drawn(b);
        // Case means the index a value is stored under, not letter case: the spelling is right,
        // but the name is in case 2 while the diagram works in case 1.
        build.SetText(s, u"OtherDiagramName", u"PFD-C", 2);
        rows.push_back({"the name in another case", s, LONG(here.diagram), Leaf(u"PFD-B", u"UnKnown", b, 1)});
    }
    {
        const ObjectId s = Drawn(loose);
        // `loose` belongs to no set, so there are no shared documents to search and the name has
        // no effect.
        build.SetText(s, u"OtherDiagramName", u"PFD-C", 1);
        rows.push_back({"a diagram in no set", s, LONG(here.diagram), Leaf(u"PFD-L", u"UnKnown", loose, 0)});
    }
    {
        const ObjectId s = Drawn(0);
        // The set is reached through OtherDiagram, so without one the name alone finds nothing,
        // although a PFD-C exists.
        build.SetText(s, u"OtherDiagramName", u"PFD-C", 1);
        rows.push_back({"a name but no other diagram", s, LONG(here.diagram), Leaf(u"UnKnown", u"UnKnown", 0, 0)});
    }
    rows.push_back({"no other diagram at all", Drawn(0), LONG(here.diagram), Leaf(u"UnKnown", u"UnKnown", 0, 0)});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        lmhost::CallResult r = Info(row.diagramId, row.sheet);
        ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
        EXPECT_EQ(Shape(r), row.leaf);
        EXPECT_TRUE(r.messages.empty());
    }
}

TEST_F(SheetConnectorInfoTest, ALinkedSheetConnectorNamesTheConnectionDrawnAtItsPartner)
{
    Side mine = MakeSide(here, u"S-1", u"End");
    const Sheet there = MakeSheet(u"Diagram", u"PFD-T");
    // The partner's connection is named differently from "S-1", so an answer that read this side's
    // own connection would fail the test.
    Side partner = MakeSide(there, u"S-22 Tank inlet", u"Start");
    Link(mine.drawing, partner.drawing, there, partner.line);
    Link(partner.drawing, mine.drawing, here, mine.line);
    // Link writes only to the drawing connector and its link object, so the sheet connector's
    // OtherDiagram has to be set separately.
    Build().SetObject(mine.sheet, u"OtherDiagram", there.diagram);

    lmhost::CallResult r = Info(here.diagram, mine.sheet);
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(Shape(r), Leaf(u"PFD-T", u"S-22 Tank inlet", there.diagram, 0));

    // The link itself stays, so the diagram is still named and only the connection falls back to
    // "UnKnown".
    ASSERT_EQ(Unset(partner.line, u"Represents"), S_OK);
    EXPECT_EQ(Shape(Info(here.diagram, mine.sheet)), Leaf(u"PFD-T", u"UnKnown", there.diagram, 0))
        << "a partner line that draws nothing";
}

TEST_F(SheetConnectorInfoTest, NothingToTellAnswersNothingAndBadIdsFailReported)
{
    objectdb::Builder build = Build();
    // It has neither a drawing nor a diagram and gets an empty answer, unlike a drawn sheet
    // connector without another diagram, which is answered with "UnKnown" names.
    const ObjectId undrawn = build.Create(u"SheetConnector");
    const ObjectId gone = build.Create(u"SheetConnector");
    host->Database().GetStore().MarkGone(gone);
    const ObjectId drawn = Drawn(b);
    const ObjectId withHole = Drawn(b);
    Record(withHole, LONG(loose), LONG(c));
    // Empties the place of the only record in Connectivity. The request is then expected to fail
    // with E_POINTER, even though that record was not for `here`.
    ASSERT_EQ(RunAs([&] {
                  return FindObjectAttribute(Obj(withHole), u"Connectivity", CComVariant())->UnsetValue(CComVariant(LONG{1}));
              }),
              S_OK);
    struct Row {
        LONG diagram, sheet;
        HRESULT hr;
        std::vector<std::u16string> messages;
    };
    // An object marked gone is still recognised, so it gives S_OK with a report, whereas an id
    // that names no object fails with LM_E_NOOBJECT, be it the sheet connector's or the diagram's.
    const Row rows[] = {
        {LONG(here.diagram), LONG(undrawn), S_OK, {}},
        {LONG(here.diagram), LONG(gone), S_OK, {u"The selected sheet connector no longer exists"}},
        {LONG(here.diagram), 999999, LM_E_NOOBJECT, {}},
        {999999, LONG(drawn), LM_E_NOOBJECT, {}},
        {LONG(here.diagram), LONG(withHole), E_POINTER, {}},
    };
    RunAs([] { return S_OK; });
    // Taken after all the setup and compared after every row, so neither a quiet answer nor a
    // failure may write to the store.
    const std::string before = host->Database().GetStore().Dump();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.diagram) + " " + std::to_string(row.sheet));
        lmhost::CallResult r = Info(row.diagram, row.sheet);
        EXPECT_EQ(r.hr, row.hr) << ToUtf8(r.errorDescription);
        EXPECT_EQ(Messages(r), row.messages);
        EXPECT_EQ(Shape(r), u"");
        // Reports and errors are counted apart: the row for the gone sheet connector has one
        // report but must have no error.
        EXPECT_EQ(Messages(r, lmhost::HostMessage::Kind::Error).size(), FAILED(row.hr) ? 1u : 0u)
            << "a failure is reported to the host";
        EXPECT_TRUE(host->Database().GetStore().Dump() == before) << "the plant changed";
    }
    // The request text is cut off in the middle of an attribute. Only failure and a single error
    // message are checked, not a particular HRESULT.
    lmhost::CallResult r = Request(u"SheetConnectorInfo", u"<SheetConnectorInfo DiagramId=");
    EXPECT_TRUE(FAILED(r.hr));
    EXPECT_EQ(Messages(r, lmhost::HostMessage::Kind::Error).size(), 1u);
}

} // namespace
