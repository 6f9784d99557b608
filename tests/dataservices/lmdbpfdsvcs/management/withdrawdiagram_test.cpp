// "DwgManagement::WithdrawDiagram" and "DwgManagement::DeleteDiagram": a submitted or checked
// state withdrawn, a diagram deleted with the frame only it uses, the refusals and bad requests.
#include <functional>
#include <string>
#include <vector>

#include "management/managementfixture.h"

namespace {

// Sends withdraw and delete requests for diagrams drawn by the fixture, then checks both the
// answer and which objects are left in the database. A withdrawal takes back the latest state the
// diagram has reached, and with nothing submitted or checked it removes the diagram itself, as a
// delete with status 1 does. Most refusals come back as an answer in a successful call, while a
// direct call of main->WithdrawDiagram has to raise them as errors. Ids of objects expected to
// vanish are read before the request, since the links leading to them vanish too.
class WithdrawDiagramTest : public ManagementTest {
protected:
    lmhost::CallResult Withdraw(objectdb::ObjectId id) { return Request(u"DwgManagement::WithdrawDiagram", id); }
    lmhost::CallResult Delete(objectdb::ObjectId id, const std::u16string& more)
    {
        return Request(u"DwgManagement::DeleteDiagram", id, more);
    }
};

TEST_F(WithdrawDiagramTest, WithdrawingTakesBackTheSubmissionThenTheCheckThenTheDiagram)
{
    const Drawn d = DrawReviewedDiagram();
    std::vector<std::u16string> operations;
    WatchOperations(operations);
    // Both drawn element a and its submitted copy represent the pump, so its Representations show
    // whether the withdrawal also cleans up links from outside: two entries after the submit, one
    // after the withdrawal.
    const objectdb::ObjectId pump = Build().Create(u"Pump");
    Build().SetObject(d.a, u"Represents", pump);
    ASSERT_EQ(Submit(d.diagram).hr, S_OK);
    const objectdb::ObjectId submitted = HeldId(d.diagram, u"SubmittedSchematic");
    // Read while the submission still exists; afterwards its DrawnElements could no longer be
    // listed.
    const std::vector<LONG> copies = Values(submitted, u"DrawnElements");
    ASSERT_EQ(copies.size(), 2u);
    ASSERT_EQ(Values(pump, u"Representations").size(), 2u) << "a and its copy";
    // b is deleted after the submit: its copy names an element that is gone.
    host->Run([&] { return Obj(d.b)->Delete(); });

    lmhost::CallResult r = Withdraw(d.diagram);
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(Answer(r), u"5/0/");
    EXPECT_EQ(Texts(r, lmhost::HostMessage::Kind::Activity), std::vector<std::u16string>{u"Withdrew diagram P-1"});
    EXPECT_EQ(operations.back(), u"10");
    EXPECT_FALSE(Exists(submitted));
    // Both copies must go, including the one whose original b was deleted in the meantime.
    for (LONG copy : copies)
        EXPECT_FALSE(Exists(copy)) << copy;
    EXPECT_EQ(Values(pump, u"Representations"), std::vector<LONG>{LONG(d.a)});
    EXPECT_EQ(Values(d.a, u"Changed"), std::vector<LONG>{LONG(d.diagram)}) << "nothing is submitted any more";
    EXPECT_EQ(Value(d.diagram, u"Status"), u"2") << "the status is left as it was";
    EXPECT_TRUE(Exists(d.markUp)) << "the mark-up was shared, not the submission's own";

    // Withdrawing a check ends the submission it was.
    ASSERT_EQ(Submit(d.diagram).hr, S_OK);
    ASSERT_EQ(Request(u"DwgManagement::CheckDiagram", d.diagram, u" Force=\"1\"").hr, S_OK);
    // Taken before the withdrawal, because the diagram no longer leads to the checked state
    // afterwards.
    const objectdb::ObjectId checked = HeldId(d.diagram, u"CheckedSchematic");
    EXPECT_EQ(Answer(Withdraw(d.diagram)), u"5/0/");
    EXPECT_FALSE(Exists(checked));
    // One withdrawal undoes check and submission together instead of falling back to submitted.
    // Status 1 is what makes the next Withdraw remove the diagram.
    EXPECT_EQ(main->GetDiagramStatus(Obj(d.diagram)), 1);

    // Only current: the diagram itself goes, with its frame, and nothing is answered.
    r = Withdraw(d.diagram);
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_TRUE(ParsedXml(r.document).Select(u"/Response/*").empty()) << ToUtf8(r.document);
    EXPECT_FALSE(Exists(d.diagram));
    EXPECT_FALSE(Exists(d.frame));
}

TEST_F(WithdrawDiagramTest, ADiagramIsDeletedUnlessInUseOrConnectedAndItsFrameOnlyWhenUnshared)
{
    // One way a diagram can stand when its deletion is asked for; prepare brings the freshly drawn
    // diagram into that state.
    struct Case {
        const char* what;
        std::function<void(const Drawn&)> prepare;
        bool force;
        std::u16string answer; ///< empty: deleted
    };
    // Set by the shared frame case through its capture. A value other than 0 means that the frame
    // must outlive the diagram.
    objectdb::ObjectId sharer = 0;
    const Case cases[] = {
        {"a frame of its own", [](const Drawn&) {}, false, u""},
        {"a frame shared with another diagram",
         [&](const Drawn& d) {
             sharer = Build().Create(u"Diagram");
             Build().SetObject(sharer, u"CurrentSchematic", d.frame);
         },
         false, u""},
        // As the database's upkeep may do: the frame goes with the diagram, before it is deleted.
        {"a frame its diagram takes with it",
         [&](const Drawn& d) { Build().SetObject(d.diagram, u"SubmittedSchematic", d.frame); }, false, u""},
        {"in use", [&](const Drawn& d) { OpenElsewhere(d.diagram); }, false, u"1/0/"},
        {"in use, forced", [&](const Drawn& d) { OpenElsewhere(d.diagram); }, true, u"1/-1/"},
        {"connected", [&](const Drawn& d) { ConnectToAnotherDiagram(d.frame); }, false,
         u"1/1/Diagram P-1 has connections to other diagrams\nUnlink and delete anyway?"},
        {"connected, forced", [&](const Drawn& d) { ConnectToAnotherDiagram(d.frame); }, true, u""},
    };
    // Each case draws its own diagram, since a successful delete uses it up and a refused one
    // stays open elsewhere or connected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Drawn d = DrawReviewedDiagram();
        // Cleared before prepare runs. Otherwise the id left by the shared frame case would make
        // the next case expect its frame to survive.
        sharer = 0;
        c.prepare(d);
        lmhost::CallResult r = Delete(d.diagram, c.force ? u" Status=\"1\" Force=\"1\"" : u" Status=\"1\"");
        ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
        // A refusal is still S_OK, with the reason in the answer and nothing deleted. Force lifts
        // only the connection refusal: a diagram in use stays, and its answer merely changes from
        // 1/0/ to 1/-1/.
        if (!c.answer.empty()) {
            EXPECT_EQ(Answer(r), c.answer);
            EXPECT_TRUE(Exists(d.diagram));
            EXPECT_TRUE(Exists(d.frame));
            continue;
        }
        EXPECT_TRUE(ParsedXml(r.document).Select(u"/Response/*").empty()) << ToUtf8(r.document);
        EXPECT_FALSE(Exists(d.diagram));
        EXPECT_EQ(Exists(d.frame), sharer != 0);
        if (sharer) {
            // The deleted diagram must also be gone from the frame's list of documents, leaving
            // the sharer alone there.
            EXPECT_EQ(Values(d.frame, u"Documents"), std::vector<LONG>{LONG(sharer)});
        }
    }
}

TEST_F(WithdrawDiagramTest, InUseReportsToTheHostAndWithoutAnAnswerARefusalFails)
{
    const Drawn d = DrawReviewedDiagram();
    OpenElsewhere(d.diagram);
    lmhost::CallResult r = Delete(d.diagram, u" Status=\"1\"");
    EXPECT_EQ(Texts(r, lmhost::HostMessage::Kind::Report), std::vector<std::u16string>{u"Diagram P-1 is currently in use"});

    // The automation road has no answer to carry a refusal: it fails, and the bracket closes.
    const Drawn connected = DrawReviewedDiagram();
    ConnectToAnotherDiagram(connected.frame);
    struct Case {
        objectdb::ObjectId diagram;
        LONG status;
        HRESULT hr;
        std::u16string desc;
    };
    // The first two rows are refused with the texts the request road reports or answers. The third
    // uses the same connected diagram, yet succeeds and deletes nothing: with no state 3 to
    // withdraw, the connections do not matter.
    const Case cases[] = {
        {d.diagram, 1, E_FAIL, u"Diagram P-1 is currently in use"},
        {connected.diagram, 1, E_FAIL, u"Diagram P-1 has connections to other diagrams\nUnlink and delete anyway?"},
        {connected.diagram, 3, S_OK, u""}, // a state it has not reached
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // A start value no row expects, so the check for 0 fails if the count is never read.
        long long open = 99;
        r = Run([&] {
            try {
                main->WithdrawDiagram(Obj(c.diagram), c.status, false);
            } catch (...) {
                // Read before the exception leaves the callback, so the count shows what
                // WithdrawDiagram closed itself and not what is tidied up further out. The rethrow
                // then lets the result carry the failure.
                open = static_cast<long long>(host->OpenOperations());
                throw;
            }
            open = static_cast<long long>(host->OpenOperations());
        });
        EXPECT_EQ(r.hr, c.hr);
        EXPECT_EQ(raisedDesc, c.desc);
        EXPECT_EQ(open, 0);
        EXPECT_TRUE(Exists(c.diagram));
    }
}

TEST_F(WithdrawDiagramTest, BadRequestsDeleteNothing)
{
    const Drawn d = DrawReviewedDiagram();
    const objectdb::ObjectId set = Build().Create(u"DocumentSet"), pump = Build().Create(u"Pump");
    auto notADiagram = [](objectdb::ObjectId id) { return u"Object " + ToUtf16(std::to_string(id)) + u" is not a diagram"; };
    // An empty desc means the description is not compared, which also covers the failing row with
    // the unknown id 999999.
    struct Case {
        const OLECHAR* request;
        objectdb::ObjectId id;
        const char16_t* status;
        HRESULT hr;
        std::u16string desc;
    };
    // Two kinds of bad request: an id of 0 or below, or a status the diagram is not in, succeeds
    // quietly with an empty answer; an unknown id or an object of another class fails.
    const Case cases[] = {
        {u"DwgManagement::DeleteDiagram", 0, u"1", S_OK, u""},
        {u"DwgManagement::DeleteDiagram", d.diagram, u"0", S_OK, u""},
        {u"DwgManagement::DeleteDiagram", d.diagram, u"7", S_OK, u""},
        {u"DwgManagement::DeleteDiagram", d.diagram, u"2", S_OK, u""}, // never submitted
        {u"DwgManagement::DeleteDiagram", 999999, u"1", HRESULT(0x8004B001), u""},
        {u"DwgManagement::DeleteDiagram", pump, u"1", E_FAIL, notADiagram(pump)},
        {u"DwgManagement::WithdrawDiagram", set, u"1", E_FAIL, notADiagram(set)},
        {u"DwgManagement::WithdrawDiagram", -4, u"1", S_OK, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.request) + " " + std::to_string(c.id) + " " + ToUtf8(c.status));
        const auto made = Made();
        // Force is sent with every row, so what holds the deletion back is the id or status and
        // not a missing confirmation.
        lmhost::CallResult r = Request(c.request, c.id, u" Status=\"" + std::u16string(c.status) + u"\" Force=\"1\"");
        EXPECT_EQ(r.hr, c.hr);
        if (!c.desc.empty()) {
            EXPECT_EQ(FirstDesc(r.errorDescription), c.desc);
        }
        if (c.hr == S_OK) {
            EXPECT_TRUE(ParsedXml(r.document).Select(u"/Response/*").empty()) << ToUtf8(r.document);
        }
        EXPECT_EQ(Made(), made);
        EXPECT_TRUE(Exists(pump));
    }
}

} // namespace
