// What a call the host rolls back reports, end to end over saved copies of the sample plant:
// nothing it did reaches anyone as done (no activity, no note), its error does; a call served
// reports as it always has. The rollback comes after the service reported: from the judge of what
// the call wrote, with the early checks on and off, and from a save that fails.
#include <algorithm>
#include <string>
#include <vector>

#include "savedplant.h"
#include "scriptsteps.h"

namespace lmqhosttest {
namespace {

const std::string kIssue = Request(
    "DwgManagement::IssueDiagram",
    R"(<Document ServerReference="2" RevisionLevel="A" MinorRevisionLevel="0" Reason="Issued for design"/>)");

class RolledBackTest : public SampleCopyTest {
protected:
    void SetUp() override
    {
        LmqhostTest::SetUp();
        SaveSample();
    }
    /// The one answer of a saving session of dave's steps (he holds IssueDocument, and "Author
    /// Drawing" only where a diagram's row grants it), with the arguments given first.
    xmlNode* Answer(const std::string& steps, std::vector<std::string> args)
    {
        const std::string session = R"(<Session><Client Id="dave" Privileges="View Drawing;IssueDocument"/>)" +
                                    AsClient(steps, "dave") + "</Session>";
        for (const std::string& arg : {std::string("--db"), plant.string(), std::string("--save"), std::string("--script"),
                                       Write("session.xml", session).string()})
            args.push_back(arg);
        const HostRun r = Lmqhost(args);
        transcripts.push_back(Parse(r.out));
        EXPECT_TRUE(transcripts.back()) << r.out << r.err;
        const std::vector<xmlNode*> answers = CallAnswers(transcripts.back());
        EXPECT_EQ(answers.size(), 1u) << r.out;
        return answers.size() == 1 ? answers[0] : nullptr;
    }

    std::vector<XmlDoc> transcripts;
};

// A global author made PFD-100B on PFD-100's frame, so that it shares PFD-100's mark-up, and
// PFD-100 was submitted and checked. dave holds IssueDocument, and "Author Drawing" by PFD-100's
// row alone: his issue destroys mark-up PFD-100B shows, and the judge refuses it once the review
// has told of the issue. The failure names PFD-100B, as an error, and nothing tells of an issue;
// the plant is as it was. With a row on PFD-100B too, the issue is served and told.
TEST_F(RolledBackTest, AnIssueTheJudgeRefusesTellsItsRefusalAndNoIssue)
{
    TakeSetup(R"(<Request Name="DwgManagement::CreateDiagram" Client="admin"><Document Name="PFD-100B" Parent="1"/></Request>
        <Request Name="DwgManagement::SubmitDiagram" Client="admin"><Document ServerReference="2"/></Request>
        <Request Name="DwgManagement::CheckDiagram" Client="admin"><Document ServerReference="2"/></Request>)");
    objectdb::ObjectId shared = 0; // PFD-100B: the newest document
    for (objectdb::ObjectId document : SavedPlant(plant).Instances(u"Document")) shared = std::max(shared, document);
    ASSERT_GT(shared, 2) << "the setup made PFD-100B";
    const std::string refusal = "The current user does not have the author drawing privilege for diagram PFD-100B";
    for (const bool earlyChecks : {true, false}) {
        SCOPED_TRACE(earlyChecks ? "early checks on" : "the judge alone");
        fs::copy_file(original, plant, fs::copy_options::overwrite_existing);
        const std::string before = SetAuthorRows(plant, {2}, true);
        xmlNode* refused = Answer(kIssue, earlyChecks ? std::vector<std::string>{} : WithEarlyChecksOff({}));
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(NameOf(refused), "Failure");
        EXPECT_EQ(Attribute(refused, "HRESULT"), "0x80070005");
        EXPECT_EQ(ErrorAttribute(Text(refused), "Desc"), refusal);
        EXPECT_EQ(Messages(refused), std::vector<std::string>{"error: " + refusal}) << "no issue told, the refusal as before";
        EXPECT_EQ(SavedPlant(plant).ContentsBeyondIds(), before);

        fs::copy_file(original, plant, fs::copy_options::overwrite_existing);
        SetAuthorRows(plant, {2, shared}, true);
        xmlNode* served = Answer(kIssue, earlyChecks ? std::vector<std::string>{} : WithEarlyChecksOff({}));
        ASSERT_NE(served, nullptr);
        EXPECT_EQ(Attribute(served, "HRESULT"), "0x00000000");
        EXPECT_EQ(Messages(served), std::vector<std::string>{"activity: Issued diagram PFD-100"});
        xmlNode* issued = FindBelow(served, "Document", "2");
        ASSERT_NE(issued, nullptr);
        EXPECT_EQ(Attribute(issued, "Status"), "4");
    }
}

// A submit whose save has no room (the file may not grow) fails with the save's reason and tells
// of no submit; with room it is kept and told.
TEST_F(RolledBackTest, ASubmitWhoseSaveFailsTellsOfNoSubmit)
{
    const std::string submit = Request("DwgManagement::SubmitDiagram", R"(<Document ServerReference="2"/>)");
    SetAuthorRows(plant, {2}, true);
    fs::copy_file(plant, original, fs::copy_options::overwrite_existing);
    xmlNode* failed = Answer(submit, {"--max-db-size", std::to_string(fs::file_size(plant))});
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(NameOf(failed), "Failure");
    EXPECT_EQ(Text(failed).rfind("Saving the plant database failed: ", 0), 0u) << Text(failed);
    EXPECT_EQ(Messages(failed), std::vector<std::string>{});
    EXPECT_EQ(ReadAll(plant), ReadAll(original));

    xmlNode* kept = Answer(submit, {});
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(Attribute(kept, "HRESULT"), "0x00000000");
    EXPECT_EQ(Messages(kept), std::vector<std::string>{"activity: Submitted diagram PFD-100"});
}

} // namespace
} // namespace lmqhosttest
