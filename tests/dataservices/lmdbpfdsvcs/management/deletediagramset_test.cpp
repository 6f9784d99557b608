// "DwgManagement::DeleteDiagramSet": a set goes with all its diagrams and their frames, or, when
// one of them may not be deleted, nothing goes and the answer says why.
#include <string>
#include <vector>

#include "management/managementfixture.h"

namespace {

// Checks that deleting a diagram set removes the set, its diagrams and their frames together, or
// removes nothing when one diagram stands in the way. MakeSet builds three diagrams on two frames
// plus a second set that shares the first diagram. DeleteSet sends the request, Refusal flattens
// the refusal record into one line for comparison, and Everything lists the ids that must vanish
// or stay as a whole. MakeSet has to run before the other helpers have any ids to work with.
class DeleteDiagramSetTest : public ManagementTest {
protected:
    /// The set "Unit 1" sharing P-1 (a frame of its own, also shared into a second set), and P-2
    /// and P-3, which draw on one frame.
    void MakeSet()
    {
        objectdb::Builder build = Build();
        set = build.Create(u"DocumentSet");
        build.SetText(set, u"DocumentSetName", u"Unit 1");
        // One test calls MakeSet once per case. Without clearing, diagrams[1] and frames[0] would
        // still name the objects of the first round.
        diagrams.clear();
        frames.clear();
        for (const OLECHAR* name : {u"P-1", u"P-2", u"P-3"}) {
            objectdb::ObjectId diagram = build.CreateIn(set, u"SharedDocuments", u"Diagram");
            build.SetText(diagram, u"DocumentName", name);
            // The size is read before this diagram is added: 0 for P-1 and 1 for P-2 each make a
            // frame, while 2 for P-3 makes none, so frames.back() gives it the frame of P-2.
            if (diagrams.size() < 2) frames.push_back(build.Create(u"Schematic"));
            build.SetObject(diagram, u"CurrentSchematic", frames.back());
            diagrams.push_back(diagram);
        }
        otherSet = build.Create(u"DocumentSet");
        build.Add(otherSet, u"SharedDocuments", diagrams[0]);
    }
    // Extra attributes are placed right after the closing quote of the id, so they must begin with
    // a blank.
    lmhost::CallResult DeleteSet(objectdb::ObjectId id, const std::u16string& more = u"")
    {
        return host->Call(u"DwgManagement::DeleteDiagramSet",
                          u"<DocumentSet ServerReference=\"" + ToUtf16(std::to_string(id)) + u"\"" + more + u"/>");
    }
    /// "ServerReference/Name/ErrorCode/text" of the refusal record.
    static std::u16string Refusal(const lmhost::CallResult& r)
    {
        auto records = ParsedXml(r.document).Select(u"/Response/DocumentSet");
        // With no record, or more than one, the count is returned as text, so a failed comparison
        // shows what was found.
        if (records.size() != 1) return u"<" + ToUtf16(std::to_string(records.size())) + u" answers>";
        CComBSTR text;
        records[0]->get_text(&text);
        return ParsedXml::AttrOf(records[0], u"ServerReference") + u"/" + ParsedXml::AttrOf(records[0], u"Name") + u"/" +
               ParsedXml::AttrOf(records[0], u"ErrorCode") + u"/" + std::u16string(text.View());
    }
    std::vector<objectdb::ObjectId> Everything() const
    {
        // The second set is left out on purpose: it is not part of the deletion and must survive
        // it.
        std::vector<objectdb::ObjectId> all{set};
        all.insert(all.end(), diagrams.begin(), diagrams.end());
        all.insert(all.end(), frames.begin(), frames.end());
        return all;
    }

    objectdb::ObjectId set = 0, otherSet = 0;
    std::vector<objectdb::ObjectId> diagrams, frames;
};

TEST_F(DeleteDiagramSetTest, TheSetGoesWithEveryDiagramAndFrameItShares)
{
    MakeSet();
    // The name does not match "Unit 1" and the set is still deleted, so the id alone decides.
    lmhost::CallResult r = DeleteSet(set, u" Name=\"ignored\"");
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_TRUE(ParsedXml(r.document).Select(u"/Response/*").empty()) << ToUtf8(r.document);
    for (objectdb::ObjectId id : Everything())
        EXPECT_FALSE(Exists(id)) << id;
    // The frame P-2 and P-3 shared goes with the last of them, and P-1 leaves the other set too.
    EXPECT_TRUE(Exists(otherSet));
    EXPECT_TRUE(Values(otherSet, u"SharedDocuments").empty());
}

TEST_F(DeleteDiagramSetTest, OneDiagramThatMayNotBeDeletedKeepsThemAll)
{
    // The refusal text leaves out the set's id, which differs in each round and is put in front
    // when it is compared.
    struct Case {
        const char* what;
        bool inUse, connected, force;
        std::u16string refusal; ///< empty: deleted
    };
    // Force overrides connections but not use: a connected set is first refused with code 1 and a
    // question, then deleted when forced. A set in use is refused both ways, with code 0 or, when
    // forced, -1.
    const Case cases[] = {
        {"in use", true, false, false, u"/Unit 1/0/"},
        {"in use, forced", true, false, true, u"/Unit 1/-1/"},
        {"connected", false, true, false,
         u"/Unit 1/1/Diagram P-1 has connections to other diagrams\nUnlink and delete anyway?"},
        {"connected, forced", false, true, true, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh set, as the last one deletes its objects and the earlier ones
        // leave theirs in use or connected.
        MakeSet();
        // P-2 is the middle one, so P-1 ahead of it must survive although nobody has it open.
        if (c.inUse) OpenElsewhere(diagrams[1]);
        // Frame 0 belongs to P-1 alone, which is why the question names P-1.
        if (c.connected) ConnectToAnotherDiagram(frames[0]);
        lmhost::CallResult r = DeleteSet(set, c.force ? u" Force=\"1\"" : u"");
        ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
        for (objectdb::ObjectId id : Everything())
            EXPECT_EQ(Exists(id), !c.refusal.empty()) << id;
        if (c.refusal.empty()) continue;
        EXPECT_EQ(Refusal(r), ToUtf16(std::to_string(set)) + c.refusal);
        // The reason for a set in use goes to the host as a report and the record's text stays
        // empty; for connections the text is in the record and nothing is reported.
        EXPECT_EQ(Texts(r, lmhost::HostMessage::Kind::Report),
                  c.inUse ? std::vector<std::u16string>{u"Diagram P-2 is currently in use"} : std::vector<std::u16string>{});
    }
}

TEST_F(DeleteDiagramSetTest, WithoutAnAnswerARefusalFailsAndBadRequestsDeleteNothing)
{
    MakeSet();
    OpenElsewhere(diagrams[2]);
    // Called directly, with no request to answer, the method raises the reason as an error where
    // the request would return S_OK with a refusal record.
    lmhost::CallResult r = Run([&] { main->DeleteDocumentSet(Obj(set), true); });
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_EQ(raisedDesc, u"Diagram P-3 is currently in use");
    for (objectdb::ObjectId id : Everything())
        EXPECT_TRUE(Exists(id)) << id;

    // An existing object of another class, so the fetch succeeds and the check of its kind has to
    // refuse it.
    const objectdb::ObjectId diagram = diagrams[0];
    struct Case {
        objectdb::ObjectId id;
        HRESULT hr;
        std::u16string desc;
    };
    const Case cases[] = {
        // The set is fetched whatever the id: none is the store's failure, not a deletion done.
        {0, HRESULT(0x8004B001), u""},
        {-3, HRESULT(0x8004B001), u""},
        {999999, HRESULT(0x8004B001), u""},
        {diagram, E_FAIL, u"Object " + ToUtf16(std::to_string(diagram)) + u" is not a diagram set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto made = Made();
        // Force is set in each row, which shows that it does not get past a wrong id.
        r = DeleteSet(c.id, u" Force=\"1\"");
        EXPECT_EQ(r.hr, c.hr);
        // An empty description means that only the code is compared.
        if (!c.desc.empty()) {
            EXPECT_EQ(FirstDesc(r.errorDescription), c.desc);
        }
        EXPECT_EQ(Made(), made);
        EXPECT_TRUE(ParsedXml(r.document).Select(u"/Response/*").empty()) << ToUtf8(r.document);
    }
}

} // namespace
