// What a call tells, end to end over saved copies of the sample plant, by what it claims: one
// that fails in its own work tells why (the notes it gave on the way, its error); one whose work
// the host rolls back once it was done (refused at the commit by the judge of what it wrote, with
// the early checks on and off, or not saved) tells its error alone; activity tells only of work
// committed; a call served reports as it always has. A declared client's call and a request sent
// with no client id are told alike.
#include <libxml/tree.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "savedplant.h"
#include "scriptsteps.h"

namespace lmqhosttest {
namespace {

const std::string kIssue = Request(
    "DwgManagement::IssueDiagram",
    R"(<Document ServerReference="2" RevisionLevel="A" MinorRevisionLevel="0" Reason="Issued for design"/>)");
const std::string kImport =
    R"(<Request Name="RadAzuDiagram::ISOImport" Client="CLIENT" File=")" LM_EXAMPLES_DIR R"(/plantdata/unit-400.xml"/>)";

/// dave holds IssueDocument, and "Author Drawing" only where a diagram's row grants it.
constexpr const char* kDave = R"(<Client Id="dave" Privileges="View Drawing;IssueDocument"/>)";
/// alice may author and view every diagram no row withdraws them on.
constexpr const char* kAlice = R"(<Client Id="alice" Privileges="Author Drawing;View Drawing"/>)";

class RolledBackTest : public SampleCopyTest {
protected:
    void SetUp() override
    {
        LmqhostTest::SetUp();
        SaveSample();
    }
    /// The steps taken by the declared client (its declaration and id), then sent with no client id.
    static std::string ByBoth(const char* declaration, const std::string& client, const std::string& steps)
    {
        return declaration + AsClient(steps, client) + WithoutClient(steps);
    }
    /// The answers of a saving session of the steps, with the arguments given first.
    std::vector<xmlNode*> Session(const std::string& steps, std::vector<std::string> args)
    {
        for (const std::string& arg : {std::string("--db"), plant.string(), std::string("--save"), std::string("--script"),
                                       Write("session.xml", "<Session>" + steps + "</Session>").string()})
            args.push_back(arg);
        const HostRun r = Lmqhost(args);
        transcripts.push_back(Parse(r.out));
        EXPECT_TRUE(transcripts.back()) << r.out << r.err;
        return CallAnswers(transcripts.back());
    }
    /// The one answer of a saving session of dave's steps, with the arguments given first.
    xmlNode* Answer(const std::string& steps, std::vector<std::string> args)
    {
        const std::vector<xmlNode*> answers = Session(kDave + AsClient(steps, "dave"), std::move(args));
        EXPECT_EQ(answers.size(), 1u);
        return answers.size() == 1 ? answers[0] : nullptr;
    }

    std::vector<XmlDoc> transcripts;
};

/// Each answer a refusal at the commit that tells its error alone, the declared client's and the
/// one sent without a client id.
void ExpectRefusedAlone(const std::vector<xmlNode*>& refused, const std::string& refusal)
{
    ASSERT_EQ(refused.size(), 2u);
    for (xmlNode* failure : refused) {
        SCOPED_TRACE(Attribute(failure, "Client"));
        ASSERT_EQ(NameOf(failure), "Failure");
        EXPECT_EQ(Attribute(failure, "HRESULT"), "0x80070005");
        EXPECT_EQ(ErrorAttribute(Text(failure), "Desc"), refusal);
        EXPECT_EQ(Messages(failure), std::vector<std::string>{"error: " + refusal}) << "nothing of the undone work told";
    }
}

/// A failure's own description: its text before the messages.
std::string Description(xmlNode* failure)
{
    xmlNode* text = failure->children;
    return text && text->type == XML_TEXT_NODE ? reinterpret_cast<const char*>(text->content) : "";
}

// A global author made PFD-100B on PFD-100's frame, so that it shares PFD-100's mark-up, and
// PFD-100 was submitted and checked. dave holds "Author Drawing" by PFD-100's row alone, and
// PFD-100B's row withdraws it from everyone: an issue destroys mark-up PFD-100B shows, and the
// judge refuses it, dave's and the request's without a client alike, once the review has told of
// the issue. The failure names PFD-100B, as an error, and nothing tells of an issue; the plant is
// as it was. With a row granting it on PFD-100B too, dave's issue is served and told.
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
        SetAuthorRows(plant, {2}, true);
        const std::string before = SetAuthorRows(plant, {shared}, false);
        const std::vector<xmlNode*> refused = Session(ByBoth(kDave, "dave", kIssue),
                                                      earlyChecks ? std::vector<std::string>{} : WithEarlyChecksOff({}));
        ExpectRefusedAlone(refused, refusal);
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
// of no submit, dave's and the request's without a client alike (the later one finds the save
// failed before); with room both are kept and told.
TEST_F(RolledBackTest, ASubmitWhoseSaveFailsTellsOfNoSubmit)
{
    const std::string submit = Request("DwgManagement::SubmitDiagram", R"(<Document ServerReference="2" Force="1"/>)");
    SetAuthorRows(plant, {2}, true);
    fs::copy_file(plant, original, fs::copy_options::overwrite_existing);
    const std::vector<xmlNode*> failed =
        Session(ByBoth(kDave, "dave", submit), {"--max-db-size", std::to_string(fs::file_size(plant))});
    ASSERT_EQ(failed.size(), 2u);
    for (xmlNode* failure : failed) {
        SCOPED_TRACE(Attribute(failure, "Client"));
        EXPECT_EQ(NameOf(failure), "Failure");
        EXPECT_EQ(Description(failure).rfind("Saving the plant database failed: ", 0), 0u) << Description(failure);
        EXPECT_EQ(Messages(failure), std::vector<std::string>{});
    }
    EXPECT_EQ(ReadAll(plant), ReadAll(original));

    const std::vector<xmlNode*> kept = Session(ByBoth(kDave, "dave", submit), {});
    ASSERT_EQ(kept.size(), 2u);
    for (xmlNode* answer : kept) {
        SCOPED_TRACE(Attribute(answer, "Client"));
        EXPECT_EQ(Attribute(answer, "HRESULT"), "0x00000000");
        EXPECT_EQ(Messages(answer), std::vector<std::string>{"activity: Submitted diagram PFD-100"});
    }
}

// Calls that fail in their own work tell the note that says why, as the user is to read it, with
// their error: a fitting on V-101's symbol (13), which has no slot for one; a stream label on that
// symbol, whose class the label's class view refuses; the skid expanded onto the pump's symbol
// (15) while its transfer template cannot be read. Each fails and changes nothing.
TEST_F(RolledBackTest, ACallThatFailsInItsOwnWorkTellsWhy)
{
    const fs::path templates = dir / "templates";
    fs::copy(LM_EXAMPLES_DIR "/templates", templates, fs::copy_options::recursive);
    Write("templates/PumpSkid.xml", R"(<Template Id="PumpSkid")");
    const struct {
        std::string step;
        const char* note;   ///< told on the way
        bool errorTold;     ///< the failure's own description is told too, as an error
    } rows[] = {
        {Request("RadAzuDiagram::AddFitting", R"(<AddFitting Parent="13" Type="FittingNode"/>)"),
         "Failed to find a slot to accept the fitting", true},
        {Request("RadAzuDiagram::Modify", R"(<Modifications DocumentId="2"><Construct><AnnotationElement ClientId="l1">
            <SubClass><Label/></SubClass><Primitive><SmartLabel SymbolReference="Labels\Stream Data.sym"/></Primitive>
            <AssemblyReference ServerReference="13"/></AnnotationElement></Construct></Modifications>)"),
         "This item does not have the correct class for this label", true},
        {Request("RadAzuDiagram::ExpandTemplate", R"(<ExpandTemplate Template="PumpSkid" Target="15"/>)"),
         "Unable to find the template PumpSkid", false},
    };
    std::string steps;
    for (const auto& row : rows) steps += row.step;
    const std::vector<xmlNode*> answers = Session(ByBoth(kAlice, "alice", steps), {"--templates", templates.string()});
    ASSERT_EQ(answers.size(), 2 * std::size(rows));
    for (size_t i = 0; i < answers.size(); ++i) {
        const auto& row = rows[i % std::size(rows)];
        xmlNode* failure = answers[i];
        SCOPED_TRACE(Attribute(failure, "Request") + " for \"" + Attribute(failure, "Client") + "\"");
        EXPECT_EQ(Attribute(failure, "Client"), i < std::size(rows) ? "alice" : "");
        ASSERT_EQ(NameOf(failure), "Failure");
        EXPECT_EQ(Attribute(failure, "HRESULT"), "0x80004005");
        std::vector<std::string> told{std::string("note: ") + row.note};
        if (row.errorTold) told.push_back("error: " + Description(failure));
        EXPECT_EQ(Messages(failure), told);
    }
    EXPECT_EQ(SavedPlant(plant).ContentsBeyondIds(), SavedPlant(original).ContentsBeyondIds());
}

// An import served tells what it made of the document, in notes; the same import refused at the
// commit (the early checks off, a row withdrawing "Author Drawing" on PID-101) did its work, but
// none of it happened: it tells its refusal alone, and the plant is as it was.
TEST_F(RolledBackTest, AnImportRefusedAtTheCommitTellsItsRefusalAlone)
{
    const std::vector<std::string> notes{
        "note: Drew 3 plant items with no symbol, as they name no SymbolFile: TK-1 (1), P-1 (1), V-1 (1)",
        "note: Left open 2 line ends and components whose reference names nothing imported: OPEN-1 (1), OPEN-2 (1)",
        "note: Nozzles made as plant items without name or symbol: no diagram shows them, and the export leaves out "
        "those no pipe ends at: T-401-N1 (1), P-401-N1 (1)"};
    const std::vector<xmlNode*> served = Session(ByBoth(kAlice, "alice", kImport), {});
    ASSERT_EQ(served.size(), 2u);
    for (xmlNode* answer : served) {
        SCOPED_TRACE(Attribute(answer, "Client"));
        EXPECT_EQ(Attribute(answer, "HRESULT"), "0x00000000");
        EXPECT_EQ(Messages(answer), notes);
    }

    fs::copy_file(original, plant, fs::copy_options::overwrite_existing);
    const std::string before = SetAuthorRows(plant, {37}, false);
    const std::string refusal = "The current user does not have the author drawing privilege for diagram PID-101";
    const std::vector<xmlNode*> refused = Session(ByBoth(kAlice, "alice", kImport), WithEarlyChecksOff({}));
    ExpectRefusedAlone(refused, refusal);
    EXPECT_EQ(SavedPlant(plant).ContentsBeyondIds(), before);
}

} // namespace
} // namespace lmqhosttest
