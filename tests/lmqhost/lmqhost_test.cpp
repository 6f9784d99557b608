// lmqhost end to end: the program is run with arguments, its standard output parsed as XML and
// its standard error and exit status read as the contract states them.
#include "lmqhostfixture.h"
#include "modifyfixture.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <unistd.h>
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "objectdb/builder.h"
#include "objectdb/database.h"
#include "objectdb/objectdb.h"
#include "objectdb/plantfile.h"
#include "objectdb/store.h"
#include "sampleplant.h"
#include "savedplant.h"
#include "win/winutf.h"

namespace {

using namespace lmqhosttest;

// A misspelt name's one line points to the list of names; no other failure's line does.
TEST_F(LmqhostTest, NamesTheMapDoesNotHoldFailWithHandlerNotFound)
{
    // Starts with a blank because it follows the description on the same line.
    const std::string hint = " (lmqhost --requests lists the names it answers)";
    // The last name is a valid one with a blank behind it: names are matched without trimming, so
    // it is not found either.
    for (const char* name : {"RadAzuDiagram::NoSuchThing", "", "RadAzuDiagram::OpenDiagram "}) {
        HostRun r = Lmqhost({name});
        EXPECT_EQ(r.status, 1) << "'" << name << "'";
        EXPECT_EQ(r.FailureHresult(), "0x80004005");
        // The whole of standard error equals its first line and one line break, so nothing else
        // was printed.
        EXPECT_EQ(r.err, r.FirstErrorLine() + "\n") << "one line";
        std::string description = r.FailureDescription();
        EXPECT_EQ(ErrorAttribute(description, "Desc"), std::string("Data service request handler not found: ") + name);
        EXPECT_EQ(ErrorAttribute(description, "HR"), "E_FAIL");
        // Tests that the description ends in the hint. The length is compared first because the
        // subtraction is unsigned and would wrap around for a shorter description.
        EXPECT_TRUE(description.size() > hint.size() && description.compare(description.size() - hint.size(), hint.size(), hint) == 0)
            << description;
        EXPECT_TRUE(r.out.empty());
    }
    // A request that is held and fails, its description quoting the text, gets none.
    HostRun held = Lmqhost({"RadAzuDiagram::GetISOExportData", "-"},
                           R"(<Export ServerReference="Data service request handler not found: x"/>)");
    // The request's own text holds the words "handler not found". The failure quotes that text, so
    // a hint chosen by searching the description for those words would wrongly appear here.
    EXPECT_EQ(held.status, 1);
    EXPECT_EQ(held.FailureHresult(), "0x80070057") << held.err; // the id is no whole number
    EXPECT_EQ(held.err.find("--requests"), std::string::npos) << held.err;
}

// Both spellings are compared with each other in status, output and errors. The last check is
// needed because two runs that both failed to find a handler would agree as well.
TEST_F(LmqhostTest, NamesAreRoutedWhateverTheirLetterCase)
{
    fs::path request = Write("open.xml", R"(<Document ServerReference="2" Status="1"/>)");
    HostRun exact = Lmqhost({"RadAzuDiagram::OpenDiagram", request.string()});
    HostRun folded = Lmqhost({"radazudiagram::OPENDIAGRAM", request.string()});
    EXPECT_EQ(folded.status, exact.status);
    EXPECT_EQ(folded.out, exact.out);
    EXPECT_EQ(folded.err, exact.err);
    EXPECT_EQ(exact.err.find("Data service request handler not found"), std::string::npos);
}

TEST_F(LmqhostTest, OnlyTheModifyRequestHasAnAbortHandling)
{
    // With --abort the first two names fail just as the unknown one does, although they are served
    // without it.
    for (const char* name : {"RadAzuDiagram::Open", "RadAzuDiagram::OpenDiagram", "RadAzuDiagram::NoSuchThing"}) {
        HostRun r = Lmqhost({"--abort", "stop", name, "-"}, "<Document/>");
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.FailureHresult(), "0x80004005") << name;
    }
    // An empty Modify is enough to reach the abort handling. The Src in its description names
    // where the answer came from.
    HostRun modify = Lmqhost({"--abort", "stop", "RadAzuDiagram::Modify", "-"}, "<Modify/>");
    std::string description = modify.FailureDescription();
    EXPECT_NE(ErrorAttribute(description, "Src"), "") << "the abort handler answered: " << modify.err;
}

TEST_F(LmqhostTest, ScriptsGiveATranscriptOfEveryRequestInOrder)
{
    // The three requests cover an unknown name from an undeclared client, a name in small letters
    // from a declared one, and an abort that has no handler.
    fs::path script = Write("session.xml", R"(<Session>
  <Client Id="bob" Privileges="View Drawing" Discipline="Process" ProjectLevel="2" AsBuilt="1"/>
  <Request Name="RadAzuDiagram::NoSuchThing" Client="alice"><Document ServerReference="2"/></Request>
  <Request Name="radazudiagram::opendiagram" Client="bob"><Document ServerReference="2" Status="1"/></Request>
  <Request Name="RadAzuDiagram::Close" Client="bob" Abort="stop"><Document ServerReference="2"/></Request>
</Session>)");
    HostRun r = Lmqhost({"--script", script.string()});
    ASSERT_EQ(r.status, 1) << "a session whose requests failed: " << r.err;
    XmlDoc doc = Parse(r.out);
    ASSERT_TRUE(doc) << r.out;
    xmlNode* root = xmlDocGetRootElement(doc.get());
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "Transcript");
    std::vector<xmlNode*> steps = Elements(root);
    // Three and not four: the Client element is a step of the script but leaves no entry in the
    // transcript.
    ASSERT_EQ(steps.size(), 3u);
    const char* names[] = {"RadAzuDiagram::NoSuchThing", "radazudiagram::opendiagram", "RadAzuDiagram::Close"};
    const char* clients[] = {"alice", "bob", "bob"};
    for (size_t i = 0; i < steps.size(); ++i) {
        // The name is given back as the script wrote it, small letters included, although it was
        // routed without regard to case.
        EXPECT_EQ(Attribute(steps[i], "Request"), names[i]);
        EXPECT_EQ(Attribute(steps[i], "Client"), clients[i]);
        // "0x" and eight hexadecimal digits make ten characters.
        EXPECT_EQ(Attribute(steps[i], "HRESULT").size(), 10u);
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(steps[0]->name), "Failure");
    EXPECT_EQ(Attribute(steps[0], "HRESULT"), "0x80004005");
    EXPECT_EQ(ErrorAttribute(Text(steps[0]), "Desc"), "Data service request handler not found: RadAzuDiagram::NoSuchThing");
    // The failure of the first request does not end the session; the second is served after it.
    EXPECT_EQ(Attribute(steps[1], "HRESULT"), "0x00000000");
    EXPECT_EQ(Attribute(steps[2], "HRESULT"), "0x80004005") << "Close has no abort handling";
}

TEST_F(LmqhostTest, AScriptRequestMayTakeItsTextFromAFileBesideTheScript)
{
    // The File attribute is taken from the script's folder, not from the working directory:
    // "requests/size.xml" is written below dir, where the script lies too.
    fs::create_directories(dir / "requests");
    Write("requests/size.xml", R"(<Document ServerReference="2" Status="1"/>)");
    fs::path script = Write("session.xml", R"(<Session><Request Name="RadAzuDiagram::GetDiagramSize" File="requests/size.xml"/></Session>)");
    HostRun r = Lmqhost({"--script", script.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    XmlDoc doc = Parse(r.out);
    ASSERT_TRUE(doc) << r.out;
    // The name PFD-100 belongs to diagram 2, which is mentioned in the file alone, so finding it
    // shows that the file's text was served.
    xmlNode* record = DocumentRecord(Answers(xmlDocGetRootElement(doc.get())).at(0));
    ASSERT_NE(record, nullptr) << r.out;
    EXPECT_EQ(Attribute(record, "Name"), "PFD-100");
}

TEST_F(LmqhostTest, TheDemonstrationSessionReadsTheSampleDiagramsInPagesAndRefusesTheGuestAMove)
{
    HostRun r = Lmqhost({"--script", LM_EXAMPLES_DIR "/demo-session.xml"});
    ASSERT_EQ(r.status, 0) << "the guest's move is refused, as the script expects: " << r.err;
    XmlDoc doc = Parse(r.out);
    ASSERT_TRUE(doc) << r.out;
    std::vector<xmlNode*> answers = Elements(xmlDocGetRootElement(doc.get()));
    ASSERT_EQ(answers.size(), 12u) << "no client hears of the refused move";
    // Answers 0 to 10 succeed. Answer 11 is the guest's refused move and is checked at the end.
    for (size_t i = 0; i < 11; ++i)
        EXPECT_EQ(Attribute(answers[i], "HRESULT"), "0x00000000") << Attribute(answers[i], "Request");

    xmlNode* opened = DocumentRecord(answers[0]);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(Attribute(opened, "Name"), "PFD-100");
    EXPECT_EQ(Attribute(opened, "CaseName"), "Design");
    EXPECT_EQ(Attribute(DocumentRecord(answers[1]), "ObjectCount"), "12");
    // Pages of at most five items, none twice, the equipment symbols first.
    std::vector<std::string> all;
    // Answers 2 to 4 are the pages of the first diagram. Their items are gathered in the order
    // sent, since the next check looks at which come first.
    for (int page = 2; page <= 4; ++page) {
        std::vector<std::string> items = PageItems(answers[page]);
        EXPECT_LE(items.size(), 5u);
        EXPECT_EQ(Attribute(DocumentRecord(answers[page]), "Incremental"), "1");
        all.insert(all.end(), items.begin(), items.end());
    }
    // Guards the begin() + 3 below, which would run past the end of a shorter list.
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 3), (std::vector<std::string>{"13", "15", "17"}));
    // std::unique finds equal neighbours only, so a sorted copy is needed. If it returns the end,
    // no id came twice.
    std::vector<std::string> unique = all;
    std::sort(unique.begin(), unique.end());
    EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end()) << "an item came in two pages";
    EXPECT_EQ(Attribute(DocumentRecord(answers[4]), "Last"), "1");
    // The response element is there but holds no children.
    EXPECT_EQ(Elements(Elements(answers[5])[0]).size(), 0u) << "Close answers nothing";

    EXPECT_EQ(Attribute(DocumentRecord(answers[6]), "Name"), "PID-101");
    EXPECT_EQ(Attribute(DocumentRecord(answers[6]), "Privileges"), "10") << "bob may view and print";
    EXPECT_EQ(Attribute(DocumentRecord(answers[7]), "ObjectCount"), "10");
    // The guest's open counts as a success, HRESULT 0x00000000, and still carries no Document. The
    // reason reaches the guest as a message, so a check of the code alone would not notice the
    // refusal.
    EXPECT_EQ(DocumentRecord(answers[10]), nullptr) << "the guest may not view";
    EXPECT_EQ(Messages(answers[10]),
              std::vector<std::string>{"message: The current user does not have the view drawing privilege for this diagram"})
        << "the transcript shows why";
    EXPECT_TRUE(Messages(answers[6]).empty());
    EXPECT_NE(r.err.find("The current user does not have the view drawing privilege for this diagram"),
              std::string::npos);

    xmlNode* move = answers[11];
    const std::string refusal = "The current user does not have the author drawing privilege for diagram PFD-100";
    EXPECT_EQ(NameOf(move), "Failure");
    EXPECT_EQ(Attribute(move, "Client"), "guest");
    // 0x80070005 is E_ACCESSDENIED. The step expects this very code, which is why the session ends
    // with status 0 although a request failed.
    EXPECT_EQ(Attribute(move, "HRESULT"), "0x80070005");
    EXPECT_EQ(Attribute(move, "Expect"), "0x80070005");
    EXPECT_EQ(ErrorAttribute(Text(move), "Desc"), refusal);
    EXPECT_EQ(Messages(move), std::vector<std::string>{"error: " + refusal}) << "one readable message";
}

// A step's Expect decides whether its answer counts against the session's status: the failure it
// names does not, any other answer does, a success where a failure is expected included.
TEST_F(LmqhostTest, AStepThatExpectsItsAnswerLeavesTheStatusAlone)
{
    struct Case {
        const char* client;  ///< who moves symbol 15
        const char* expect;  ///< the step's Expect
        int status;
    };
    // Two clients against matching and differing codes. The guest is refused with 0x80070005, so
    // expecting that gives 0 and expecting 0x80004005 gives 1. The undeclared alice may move the
    // symbol, so expecting a refusal gives 1 and expecting 0x00000000 gives 0.
    const Case cases[] = {
        {"guest", "0x80070005", 0}, {"guest", "0x80004005", 1}, {"alice", "0x80070005", 1}, {"alice", "0x00000000", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.client) + " " + c.expect);
        fs::path script = Write("expect.xml", std::string(R"(<Session>
  <Client Id="guest" Privileges="View Drawing"/>
  <Request Name="RadAzuDiagram::MoveObjects" Client=")") + c.client + "\" Expect=\"" + c.expect + R"(">
    <Move DocumentId="2" dX="0.05" dY="0"><Object ServerId="15"/></Move>
  </Request>
</Session>)");
        HostRun r = Lmqhost({"--script", script.string()});
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        XmlDoc doc = Parse(r.out);
        ASSERT_TRUE(doc) << r.out;
        // The transcript repeats the Expect whether or not the answer met it.
        EXPECT_EQ(Attribute(Elements(xmlDocGetRootElement(doc.get())).at(0), "Expect"), c.expect);
    }
}

TEST_F(LmqhostTest, PagesBeyondTheEndAreEmptyAndCloseForgetsTheLists)
{
    // The diagram counts 12 items and Start counts from zero. Start 11 is therefore the last item
    // whatever Count asks for, and Start 12 is the first position past the end. The lists come
    // from GetDiagramSize, which has to run before a LoadDiagram can page.
    fs::path script = Write("session.xml", R"(<Session>
  <Request Name="RadAzuDiagram::GetDiagramSize"><Document ServerReference="2"/></Request>
  <Request Name="RadAzuDiagram::LoadDiagram"><Document ServerReference="2" Start="11" Count="100"/></Request>
  <Request Name="RadAzuDiagram::LoadDiagram"><Document ServerReference="2" Start="12" Count="5"/></Request>
  <Request Name="RadAzuDiagram::Close"><Document ServerReference="2"/></Request>
  <Request Name="RadAzuDiagram::LoadDiagram"><Document ServerReference="2" Start="0" Count="5"/></Request>
  <Request Name="RadAzuDiagram::Open"><Document ServerReference="2" Start="0" Count="2"/></Request>
</Session>)");
    HostRun r = Lmqhost({"--script", script.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    XmlDoc doc = Parse(r.out);
    ASSERT_TRUE(doc) << r.out;
    std::vector<xmlNode*> answers = Elements(xmlDocGetRootElement(doc.get()));
    ASSERT_EQ(answers.size(), 6u);
    EXPECT_LE(PageItems(answers[1]).size(), 1u) << "only the last item remains after 11";
    EXPECT_TRUE(PageItems(answers[2]).empty());
    EXPECT_TRUE(PageItems(answers[4]).empty()) << "after Close the lists are gone";
    // An empty page is still a proper answer with its Document, not a failure.
    EXPECT_NE(DocumentRecord(answers[4]), nullptr);
    // Open is sent after Close and with no new GetDiagramSize, and still finds the first two
    // items.
    EXPECT_EQ(PageItems(answers[5]), (std::vector<std::string>{"13", "15"})) << "the one-shot open walks afresh";
}

// Requests the reading road turns away: each fails with its own message, or is answered
// with nothing done. A root element in another letter case matches no element of the request's
// table, which the parser passes over: nothing is sized and nothing answered, and the page after
// it finds no lists.
TEST_F(LmqhostTest, ReadingRequestsForNoDiagramNoFrameNoPrivilegeOrAnotherRootAreTurnedAway)
{
    // One row for each request, all run in one session, so the order matters: the last LoadDiagram
    // finds no lists because the GetDiagramSize before it, with "document" in small letters, sized
    // nothing.
    struct Step {
        const char* name;
        const char* client;
        const char* document;
        const char* hresult;
        const char* desc; // "" for a request that succeeds
        // Whether the answer holds a Document. Two rows succeed without one: the guest's, refused
        // with a message, and the one with the unmatched root.
        bool record;
    } steps[] = {
        {"OpenDiagram", "", R"(<Document ServerReference="9999"/>)", "0x80004005",
         "This diagram no longer exists in the workspace.\nIt may have been deleted by another user.", false},
        {"OpenDiagram", "", R"(<Document ServerReference="2" Status="2"/>)", "0x80004005",
         "Schematic frame was not found", false},
        {"OpenDiagram", "guest", R"(<Document ServerReference="2"/>)", "0x00000000", "", false},
        {"OpenDiagram", "bob", R"(<Document ServerReference="2"/>)", "0x00000000", "", true},
        {"GetDiagramSize", "", R"(<document ServerReference="2"/>)", "0x00000000", "", false},
        {"LoadDiagram", "", R"(<Document ServerReference="2" Start="0" Count="5"/>)", "0x00000000", "", true},
    };
    // The guest is declared with empty Privileges and so may not view. The rows with an empty
    // client name act without such a limit.
    std::string session = R"(<Session>
  <Client Id="guest" Privileges="" Discipline="Process"/>
  <Client Id="bob" Privileges="View Drawing" Discipline="Process"/>
)";
    for (const Step& step : steps)
        session += std::string("  <Request Name=\"RadAzuDiagram::") + step.name + "\" Client=\"" + step.client +
                   "\">" + step.document + "</Request>\n";
    HostRun r = Lmqhost({"--script", Write("session.xml", session + "</Session>").string()});
    ASSERT_EQ(r.status, 1) << "its requests failed: " << r.err;
    XmlDoc doc = Parse(r.out);
    ASSERT_TRUE(doc) << r.out;
    std::vector<xmlNode*> answers = Elements(xmlDocGetRootElement(doc.get()));
    ASSERT_EQ(answers.size(), std::size(steps));
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(steps[i].document);
        EXPECT_EQ(Attribute(answers[i], "HRESULT"), steps[i].hresult);
        // Compares just the start of the failure's text, up to the closing quote of the Desc; the
        // attributes after it are free to vary.
        if (*steps[i].desc) {
            EXPECT_EQ(Text(answers[i]).rfind(std::string("<LMError Desc=\"") + steps[i].desc + "\"", 0), 0u)
                << Text(answers[i]);
        }
        EXPECT_EQ(DocumentRecord(answers[i]) != nullptr, steps[i].record);
        // Holds for each row: opening a diagram sends no items, and the final LoadDiagram has a
        // Document but no lists to page from.
        EXPECT_TRUE(PageItems(answers[i]).empty());
    }
    // A refused view is written to standard error as a message, and a failed request as an error.
    // The two prefixes tell them apart.
    EXPECT_NE(r.err.find("message: The current user does not have the view drawing privilege for this diagram"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("error: <LMError Desc=\"Schematic frame was not found\""), std::string::npos)
        << "failures reach the host's error report: " << r.err;
}

TEST_F(LmqhostTest, AMalformedReadingRequestFailsWithTheParsersMessage)
{
    // The tag is never closed, so the text ends inside the root element.
    fs::path request = Write("open.xml", R"(<Document ServerReference="2" Status="1")");
    for (const char* name : {"RadAzuDiagram::GetDiagramSize", "RadAzuDiagram::Close"}) {
        HostRun r = Lmqhost({name, request.string()});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_TRUE(r.out.empty()) << name;
        // The line starts with the parser's own code and description, not with a general failure
        // code.
        EXPECT_EQ(r.err.rfind("0xC00CE5A1 <LMError Desc=\"MSXML Fatal error", 0), 0u) << name << ": " << r.err;
        EXPECT_EQ(r.err, r.FirstErrorLine() + "\n") << name << ": one line, not the chain";
        // With --trace the whole chain shows, and the failure the service reported to the host.
        HostRun traced = Lmqhost({"--trace", name, request.string()});
        // The chain tells which activity was under way. It is looked for with --trace, the run
        // above having shown that one line is all there is without it.
        EXPECT_NE(traced.err.find("Activity=\"Parsing XML"), std::string::npos) << name;
        EXPECT_NE(traced.err.find("error: <LMError Desc=\"MSXML Fatal error"), std::string::npos) << name;
    }
}

TEST_F(LmqhostTest, BadUseExitsWithStatusTwoAndTouchesNothing)
{
    // Each file carries a single mistake, so that the case using it can be refused for one reason.
    // session.xml is the sound one, for the cases whose mistake is in the arguments.
    fs::path notSession = Write("notsession.xml", "<Requests/>");
    fs::path broken = Write("broken.xml", "<Session>");
    fs::path session = Write("session.xml", "<Session/>");
    fs::path notPlant = Write("notplant.db", "not a plant database");
    fs::path textRequest = Write("textrequest.xml", "<Session><Request Name=\"RadAzuDiagram::Open\">text</Request></Session>");
    fs::path wordLevel = Write("wordlevel.xml", "<Session><Client Id=\"p\" ProjectLevel=\"two\"/></Session>");
    // AsBuilt is present but empty, which is refused as a word in place of a number is.
    fs::path emptyAsBuilt = Write("emptyasbuilt.xml", "<Session><Client Id=\"p\" ProjectLevel=\"2\" AsBuilt=\"\"/></Session>");
    fs::path missingFile = Write("missingfile.xml", "<Session><Request Name=\"RadAzuDiagram::Open\" File=\"nowhere.xml\"/></Session>");
    // The named file exists, so the refusal is for giving both a File and a body.
    fs::path fileAndBody = Write("fileandbody.xml", "<Session><Request Name=\"RadAzuDiagram::Open\" File=\"session.xml\"><Document/></Request></Session>");
    fs::path wordExpect = Write("wordexpect.xml", "<Session><Request Name=\"RadAzuDiagram::Open\" Expect=\"denied\"><Document/></Request></Session>");
    // Besides broken scripts and missing files, the list holds options that do not go together:
    // --save without --db, and --max-db-size without --save. "64k" is refused because the size has
    // to be a plain number.
    const std::vector<std::vector<std::string>> cases = {
        {"--db", (dir / "missing.db").string(), "RadAzuDiagram::Open"},
        {"--db", dir.string(), "RadAzuDiagram::Open"},
        {"--db", notPlant.string(), "--save", "RadAzuDiagram::Open"},
        {"--bogus", "RadAzuDiagram::Open"},
        {"--script", (dir / "missing.xml").string()},
        {"--script", notSession.string()},
        {"--script", broken.string()},
        {"--script", dir.string()},
        {"--script", textRequest.string()},
        {"--script", wordLevel.string()},
        {"--script", emptyAsBuilt.string()},
        {"--script", missingFile.string()},
        {"--script", fileAndBody.string()},
        {"--script", wordExpect.string()},
        {"RadAzuDiagram::Open", (dir / "missing.xml").string()},
        {"--save", "--script", session.string()},
        {"--save", "RadAzuDiagram::Open"},
        {"--db", notPlant.string(), "--max-db-size", "65536", "RadAzuDiagram::Open"},
        {"--db", notPlant.string(), "--save", "--max-db-size", "64k", "RadAzuDiagram::Open"},
        {"--client"},
        {},
        {"RadAzuDiagram::OpenDiagram"}, // with text on standard input, below
    };
    for (const auto& args : cases) {
        // Text is piped in for this one case. Its arguments are valid by themselves; what makes it
        // bad use is text waiting on standard input that no "-" asks for.
        const bool piped = args.size() == 1 && args[0] == "RadAzuDiagram::OpenDiagram";
        HostRun r = Lmqhost(args, piped ? R"(<Document ServerReference="2" Status="1"/>)" : "");
        std::string shown = args.empty() ? "(none)" : args[0] + " " + (args.size() > 1 ? args[1] : "");
        // Status 2 stands for bad use, as against 1 for a request that was served and failed. A
        // script can tell a mistyped command from a failed request by it.
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.err.rfind("lmqhost: ", 0), 0u) << shown << ": " << r.err;
        EXPECT_NE(r.err.find("\nusage: lmqhost"), std::string::npos) << shown;
        EXPECT_TRUE(r.out.empty()) << shown;
        // The registry file would appear once the program starts its service, so its absence shows
        // that each mistake is found before that.
        EXPECT_FALSE(fs::exists(registry)) << shown << ": the registry was written";
    }
    // Several cases name this file, some of them with --save, so its bytes are compared after all
    // of them have run.
    EXPECT_EQ(ReadAll(notPlant), "not a plant database");
    // Asking for a plant that is not there must not create one.
    EXPECT_FALSE(fs::exists(dir / "missing.db"));
    // A plant that cannot be read says why.
    EXPECT_EQ(Lmqhost({"--db", (dir / "missing.db").string(), "RadAzuDiagram::Open"}).FirstErrorLine(),
              "lmqhost: cannot read " + (dir / "missing.db").string() + ": No such file or directory");
    EXPECT_EQ(Lmqhost({"--db", dir.string(), "RadAzuDiagram::Open"}).FirstErrorLine(),
              "lmqhost: cannot read " + dir.string() + ": it is a folder");
    // Text piped in without "-" is not dropped for an empty request: the file is missing.
    EXPECT_EQ(Lmqhost({"RadAzuDiagram::OpenDiagram"}, "<Document/>").FirstErrorLine(),
              "lmqhost: no REQUEST-FILE: give - to serve the text on standard input");
    // Without text waiting, a request that reads none is served as ever.
    EXPECT_EQ(Lmqhost({"DwgManagement::ListDiagrams"}).status, 0);
}

// A script's slips that would run without a word: each is warned of on standard error, naming
// what slipped and the step, and the session runs as it would without the warning.
TEST_F(LmqhostTest, AScriptsSlipsAreWarnedOfWithTheirStep)
{
    // The list of known privileges ends the warning about an unknown one. It is kept once here
    // because two of the expected texts need it.
    const std::string known = "it knows Author Drawing; View Drawing; Markup Drawing; Print Drawing; Export Drawing; "
                              "LockAttribute; SecureAttribute; CheckDocument; IssueDocument";
    const struct {
        const char* name;
        const char* script;
        int status;
        // The whole list is compared, in order. A client that is not declared is warned of once,
        // at its first use: "bobb" appears in steps 2 and 3 and gives a single warning. Unknown
        // privileges come in alphabetical order, "Author Drawings" before "Autor Drawing",
        // although the script has them the other way round.
        std::vector<std::string> warnings; ///< after "lmqhost: warning: SCRIPT, "
    } cases[] = {
        {"undeclared", R"(<Session>
  <Client Id="bob" Privileges="View Drawing"/>
  <Request Name="DwgManagement::ListDiagrams" Client="bobb"><Folder/></Request>
  <Request Name="DwgManagement::ListDiagrams" Client="bobb"><Folder/></Request>
  <Write Client="carol"/>
  <Request Name="DwgManagement::ListDiagrams" Client="bob"><Folder/></Request>
</Session>)",
         0,
         {"step 2 (line 3): the client \"bobb\" is not declared by a <Client> before this step: it holds every privilege",
          "step 4 (line 5): the client \"carol\" is not declared by a <Client> before this step: it holds every privilege"}},
        {"declared late", R"(<Session>
  <Request Name="DwgManagement::ListDiagrams" Client="bob"><Folder/></Request>
  <Client Id="bob" Privileges="View Drawing"/>
  <Request Name="DwgManagement::ListDiagrams" Client="bob"><Folder/></Request>
</Session>)",
         0,
         {"step 1 (line 2): the client \"bob\" is not declared by a <Client> before this step: it holds every privilege"}},
        {"unknown privilege", R"(<Session>
  <Client Id="alice" Privileges="Autor Drawing;view drawing;Author Drawings"/>
</Session>)",
         0,
         {"step 1 (line 2): the client \"alice\" declares the privilege \"Author Drawings\", which the service does not know: "
          "it grants nothing (" + known + ")",
          "step 1 (line 2): the client \"alice\" declares the privilege \"Autor Drawing\", which the service does not know: "
          "it grants nothing (" + known + ")"}},
        {"misspelt request", R"(<Session>
  <Client Id="alice" Privileges="View Drawing"/>
  <Request Name="DwgManagement::ListDiagram" Client="alice"><Folder/></Request>
</Session>)",
         1,
         {"step 2 (line 3): the service answers no request named \"DwgManagement::ListDiagram\" (lmqhost --requests lists "
          "the names it answers)"}},
        // A script that declares no client acts with every privilege on purpose; declared clients
        // with known privileges and names the service answers give no warning.
        {"no clients declared", R"(<Session><Request Name="DwgManagement::ListDiagrams" Client="alice"><Folder/></Request></Session>)",
         0, {}},
        {"sound", R"(<Session><Client Id="alice" Privileges="AUTHOR DRAWING;View Drawing"/>
  <Request Name="dwgmanagement::listdiagrams" Client="alice"><Folder/></Request></Session>)",
         0, {}},
    };
    for (const auto& c : cases) {
        fs::path script = Write("slip.xml", c.script);
        HostRun r = Lmqhost({"--script", script.string()});
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        // The warnings must not cut the session short: the transcript has to call for the same
        // status as the program returned.
        EXPECT_EQ(ScriptStatus(r.out), c.status) << c.name << ": the transcript is whole";
        std::vector<std::string> warnings;
        std::istringstream lines(r.err);
        const std::string prefix = "lmqhost: warning: " + script.string() + ", ";
        for (std::string line; std::getline(lines, line);) {
            // A line with the expected prefix is kept without it. Any other line that speaks of a
            // warning is an error, so one in another wording cannot slip through.
            if (line.rfind(prefix, 0) == 0) warnings.push_back(line.substr(prefix.size()));
            else EXPECT_EQ(line.find("warning"), std::string::npos) << c.name << ": " << line;
        }
        EXPECT_EQ(warnings, c.warnings) << c.name << ": " << r.err;
    }
}

// Each client's id lists of a diagram are its own: one client's Close leaves the others' pages,
// and a client's Close takes its own away.
TEST_F(LmqhostTest, OneClientsCloseLeavesAnotherClientsPages)
{
    // Both clients size the same diagram, and bob closes it between alice's sizing and her first
    // page. If the lists were kept by diagram alone, his Close would empty that page.
    fs::path script = Write("session.xml", R"(<Session>
  <Request Name="RadAzuDiagram::GetDiagramSize" Client="alice"><Document ServerReference="2"/></Request>
  <Request Name="RadAzuDiagram::GetDiagramSize" Client="bob"><Document ServerReference="2"/></Request>
  <Request Name="RadAzuDiagram::Close" Client="bob"><Document ServerReference="2"/></Request>
  <Request Name="RadAzuDiagram::LoadDiagram" Client="alice"><Document ServerReference="2" Start="0" Count="5"/></Request>
  <Request Name="RadAzuDiagram::Close" Client="alice"><Document ServerReference="2"/></Request>
  <Request Name="RadAzuDiagram::LoadDiagram" Client="alice"><Document ServerReference="2" Start="0" Count="5"/></Request>
</Session>)");
    HostRun r = Lmqhost({"--script", script.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    XmlDoc doc = Parse(r.out);
    ASSERT_TRUE(doc) << r.out;
    std::vector<xmlNode*> answers = Elements(xmlDocGetRootElement(doc.get()));
    ASSERT_EQ(answers.size(), 6u);
    EXPECT_EQ(PageItems(answers[3]).size(), 5u) << "bob's Close left alice's pages";
    // Her own Close does empty it: the same LoadDiagram that gave five items before now gives
    // none.
    EXPECT_TRUE(PageItems(answers[5]).empty()) << "alice's Close took her lists away";
}

// While one session saves to a plant file, a second saving session is refused at start with one
// line and leaves the file alone; a reading session is served.
TEST_F(LmqhostTest, ASecondSavingSessionIsRefusedAndReadersAreServed)
{
    fs::path plant = dir / "plant.db";
    // The session works on a copy, since the shared sample must stay as it is for the other tests.
    fs::copy_file(fs::path(LMQHOST).parent_path() / ".." / "share" / "sample.plant", plant);
    auto db = lmqhosttest::TestDatabase();
    std::u16string problem;
    // The test itself plays the first saving session. As long as this object lives, the file is
    // held against other savers.
    auto first = objectdb::PlantFile::Open(plant.string(), db->GetStore(), false, problem);
    ASSERT_TRUE(first) << ToUtf8(problem);
    const std::string before = ReadAll(plant);
    fs::path script = Write("session.xml", R"(<Session>
  <Request Name="RadAzuDiagram::GetDiagramSize"><Document ServerReference="2"/></Request>
</Session>)");

    HostRun second = Lmqhost({"--db", plant.string(), "--save", "--script", script.string()});
    // Status 1 and not 2: the command is correct, but the file is taken.
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "lmqhost: " + plant.string() + " is in use by another session that saves to it\n");
    EXPECT_TRUE(second.out.empty());
    EXPECT_EQ(ReadAll(plant), before);

    // The same file and script without --save, run while the first session still holds the plant.
    HostRun reader = Lmqhost({"--db", plant.string(), "--script", script.string()});
    EXPECT_EQ(reader.status, 0) << reader.err;

    // Through a hard link, which no resolution of the path leads back to the plant, a session
    // that would rename PFD-100 is refused too. The first session's own save is refused while
    // the file has that second name, and its rename is the one saved once the name is gone.
    const fs::path hard = dir / "hard.db";
    // The link is a second name for the same file. Comparing paths would not reveal that, so the
    // refusal below has to come from the file itself being held.
    fs::create_hard_link(plant, hard);
    fs::path rename = Write("rename.xml", R"(<Session>
  <Request Name="DwgManagement::RenameDiagram"><Document ServerReference="2" Name="PFD-hard"/></Request>
</Session>)");
    // The line names the path that was given, hard.db, not the plant's first name.
    HostRun throughLink = Lmqhost({"--db", hard.string(), "--save", "--script", rename.string()});
    EXPECT_EQ(throughLink.status, 1);
    EXPECT_EQ(throughLink.err, "lmqhost: " + hard.string() + " is in use by another session that saves to it\n");
    EXPECT_EQ(ReadAll(plant), before);
    // Changes the first session's store in memory. Nothing reaches the file until SaveChanges
    // succeeds.
    objectdb::Builder(db->GetStore()).SetText(2, u"DocumentName", u"PFD-first");
    // The refused save must keep the change: after the link is removed, the same call without a
    // new SetText writes it.
    EXPECT_FALSE(first->SaveChanges(db->GetStore(), problem));
    EXPECT_EQ(ToUtf8(problem).rfind(plant.string() + " cannot be saved to: the file has 2 names (hard links)", 0), 0u)
        << ToUtf8(problem);
    EXPECT_EQ(ReadAll(plant), before);
    // Brings the file back to one name, which is what the next save needs.
    fs::remove(hard);
    ASSERT_TRUE(first->SaveChanges(db->GetStore(), problem)) << ToUtf8(problem);
    // Lets go of the file before it is read again to see what was saved.
    first.reset();
    EXPECT_EQ(SavedPlant(plant).Text(2, u"DocumentName"), "PFD-first");
}

// The refusal comes before the plant is read, which for a large plant takes seconds: a file held
// by another saver is refused as in use even when it would not read at all.
TEST_F(LmqhostTest, ASecondSavingSessionIsRefusedBeforeThePlantIsRead)
{
    fs::path plant = Write("held.db", "not a plant database");
    // A read-only descriptor is enough for flock. O_CLOEXEC keeps lmqhost from inheriting it, so
    // the lock stays with the test alone and closing the descriptor below releases it.
    const int lock = ::open(plant.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    // LOCK_NB makes the call fail at once instead of waiting, should something else hold the file.
    const int held = ::flock(lock, LOCK_EX | LOCK_NB); // another saver's hold
    ASSERT_EQ(held, 0);
    HostRun second = Lmqhost({"--db", plant.string(), "--save", "RadAzuDiagram::GetDiagramSize", "-"},
                             R"(<Document ServerReference="2"/>)");
    ::close(lock);
    // The content is no plant, and with --save alone that would be bad use with status 2. Getting
    // status 1 and the "in use" line shows that the lock is tried before the content is looked at.
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "lmqhost: " + plant.string() + " is in use by another session that saves to it\n");
}

/// lmqhost run as a user who may not write what the test made read-only: root may write any
/// file, so as root it runs as nobody; otherwise as the test's own user. Status 125: it could
/// not be run so.
HostRun LmqhostWithoutRootsRights(const fs::path& dir, const fs::path& registry, std::vector<std::string> args)
{
    // Arguments and environment are made ready before the fork, so that the child has little more
    // to do than system calls.
    const ChildCommand command(std::move(args), registry);
    const fs::path out = dir / "stdout", err = dir / "stderr";
    HostRun run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The output files are opened while the child still has its first rights. The descriptors
        // stay usable after the change of user, even where the new user could not have created the
        // files.
        const int in = ::open("/dev/null", O_RDONLY), o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                  e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // 126 means that the child's standard streams could not be set up; 127 below means that
        // the program could not be started.
        if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(126);
        const gid_t nobody = 65534;
        // The order counts: groups first, then the group id, the user id last. Once setuid has
        // given up root, the process may no longer change its groups. A test not run by root skips
        // this step and keeps its own user.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(125);
        // Checked after the change of user, so it answers for the user who will run the program.
        if (::access(LMQHOST, X_OK) != 0) ::_exit(125); // a build tree nobody may not enter
        ::execve(LMQHOST, command.argv.data(), command.envp.data());
        ::_exit(127);
    }
    int status = 0;
    // A child ended by a signal has no exit status and is given -1. If the fork failed, the run
    // keeps the status it was made with.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid) run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    return run;
}

// --save on a plant file that cannot be written, or in a folder that cannot be, is refused at
// start with one line naming the file and why, as a file in use is; the file is left alone and
// the registry untouched. Without --save the same file is served.
TEST_F(LmqhostTest, ASavingSessionOnAFileItMayNotWriteIsRefusedAtStart)
{
    const fs::path sample = fs::path(LMQHOST).parent_path() / ".." / "share" / "sample.plant";
    // A folder of its own, because the second row takes away the right to write in it while the
    // registry and the output files in dir must stay writable.
    const fs::path folder = dir / "plants";
    const fs::path plant = folder / "plant.db";
    // The first row locks the file and leaves the folder open, the second does the reverse. A file
    // that is writable itself is still refused when its folder is not.
    const struct {
        const char* what;
        fs::perms file, folder;
        std::string line; ///< the start of the refusal's line; the reason ends it
    } rows[] = {
        {"a read-only file", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, fs::perms::all,
         "lmqhost: " + plant.string() + " cannot be written: Permission denied"},
        {"a read-only folder", fs::perms::all, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                                   fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
         "lmqhost: " + plant.string() + " cannot be written: its folder " + folder.string() + ": Permission denied"},
    };
    fs::permissions(dir, fs::perms::all); // nobody keeps the registry here
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fs::create_directories(folder);
        // Opens the folder first, since files cannot be removed or copied in while it is
        // read-only.
        fs::permissions(folder, fs::perms::all);
        fs::remove(plant);
        fs::copy_file(sample, plant);
        fs::permissions(plant, row.file);
        // Comes after the copy, which a read-only folder would refuse to an ordinary user.
        fs::permissions(folder, row.folder);
        const std::string before = ReadAll(plant);
        HostRun saving = LmqhostWithoutRootsRights(dir, registry, {"--db", plant.string(), "--save", "RadAzuDiagram::MoveObjects", "-"});
        // 125 says that the run could not be made under a user without root's rights, for instance
        // because the build folder is closed to that user. The test is then skipped, as it has
        // shown nothing.
        if (saving.status == 125) GTEST_SKIP() << "lmqhost cannot be run as a user without root's rights here";
        EXPECT_EQ(saving.status, 1) << saving.err;
        // The start of the line names the file, and in the second row the folder too. Together
        // with the two checks below it fixes the whole shape: known start, reason at the end, a
        // single line.
        EXPECT_EQ(saving.err.rfind(row.line, 0), 0u) << saving.err;
        EXPECT_NE(saving.err.find("Permission denied\n"), std::string::npos) << saving.err;
        EXPECT_EQ(std::count(saving.err.begin(), saving.err.end(), '\n'), 1) << saving.err;
        EXPECT_TRUE(saving.out.empty());
        EXPECT_FALSE(fs::exists(registry)) << "refused before the module was registered";
        EXPECT_EQ(ReadAll(plant), before);
        // The same file with the same rights, and no --save: reading needs no right to write.
        HostRun reading = LmqhostWithoutRootsRights(dir, registry, {"--db", plant.string(), "DwgManagement::ListDiagrams"});
        EXPECT_EQ(reading.status, 0) << reading.err;
        // The reading run leaves a registry behind. It has to go, or the next row's check that
        // none was written would fail.
        fs::remove(registry);
        // Without this the folder would stay read-only after the last row, and its content could
        // not be removed by an ordinary user.
        fs::permissions(folder, fs::perms::all);
    }
}

TEST_F(LmqhostTest, TheRequestsAreListedByNameAndEachIsServed)
{
    // --requests prints one name on each line, which the loop below reads back.
    HostRun listed = Lmqhost({"--requests"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::vector<std::string> names;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    // Has to be changed together with the requests the service offers, as do the two other counts
    // of 60 below.
    ASSERT_EQ(names.size(), 60u) << listed.out;
    EXPECT_EQ(names.front(), "RadAzuConfig::GetConfiguration");
    // A set drops repeated names, so 60 left over means that none was listed twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 60u) << "each once";
    // Every name listed reaches a handler of its own: none is answered "not found".
    std::string session = "<Session>\n";
    // <Nothing/> is no sensible body for a request, so many may fail. The status is therefore not
    // checked; what counts is that a handler was found.
    for (const std::string& name : names)
        session += "<Request Name=\"" + name + "\"><Nothing/></Request>\n";
    HostRun served = Lmqhost({"--script", Write("session.xml", session + "</Session>").string()});
    EXPECT_EQ(served.out.find("handler not found"), std::string::npos) << served.out;
    XmlDoc transcript = Parse(served.out);
    ASSERT_TRUE(transcript) << served.out;
    // Each name gives one entry in the transcript, so a request that ended the session early would
    // show as a smaller count.
    EXPECT_EQ(Answers(xmlDocGetRootElement(transcript.get())).size(), 60u) << "an answer or failure each";
}

// A failure shows its description once: the failure itself on one line, its own line breaks
// kept in the text; the chain of locations, a line each, only with --trace.
TEST_F(LmqhostTest, AFailureShowsItsOwnDescriptionWholeAndItsChainOnlyWhenTraced)
{
    const std::string request = R"(<Document ServerReference="99999" Status="1"/>)";
    // Just the first sentence. The second follows after a line break in the transcript and after a
    // blank on standard error, so each check adds it in its own way.
    const std::string gone = "This diagram no longer exists in the workspace.";
    HostRun once = Lmqhost({"RadAzuDiagram::OpenDiagram", "-"}, request);
    EXPECT_EQ(once.status, 1);
    // Standard error puts a blank in place of the description's line break, which keeps the
    // failure on one line.
    EXPECT_EQ(once.err, "0x80004005 <LMError Desc=\"" + gone + " It may have been deleted by another user.\" HR=\"E_FAIL\" />\n");
    HostRun traced = Lmqhost({"--trace", "RadAzuDiagram::OpenDiagram", "-"}, request);
    // The last "0x80004005 " starts the failure itself. Searching from the end passes over what
    // the trace printed before it, such as the report made to the host.
    const std::string failure = traced.err.substr(traced.err.rfind("0x80004005 "));
    EXPECT_EQ(std::count(failure.begin(), failure.end(), '\n'), 3) << "three locations: " << failure;
    EXPECT_NE(failure.find("Src=\"OpenDiagramHandler::OnElementEnd\""), std::string::npos) << failure;

    fs::path script = Write("session.xml", "<Session><Request Name=\"RadAzuDiagram::OpenDiagram\">" + request +
                                               "</Request></Session>");
    // The same script with and without --trace. What differs is whether Src, the place of the
    // failure, is shown.
    for (const bool trace : {false, true}) {
        std::vector<std::string> args{"--script", script.string()};
        // The option goes in front of --script.
        if (trace) args.insert(args.begin(), "--trace");
        HostRun r = Lmqhost(args);
        EXPECT_EQ(r.status, 1) << "its request failed";
        XmlDoc doc = Parse(r.out);
        ASSERT_TRUE(doc) << r.out;
        xmlNode* step = Elements(xmlDocGetRootElement(doc.get())).at(0);
        std::string own; ///< the Failure's text before its messages
        // Walks the text nodes at the start of the Failure and stops at the first element. The
        // messages come as elements after the text and repeat the description, so they must not be
        // counted in.
        for (xmlNode* n = step->children; n && n->type == XML_TEXT_NODE; n = n->next)
            own += reinterpret_cast<const char*>(n->content);
        // Unlike standard error, the transcript keeps the line break inside the Desc.
        EXPECT_EQ(own.rfind("<LMError Desc=\"" + gone + "\nIt may have been deleted by another user.\"", 0), 0u) << own;
        // Compares two truth values: Src must be there when traced and must be missing when not.
        EXPECT_EQ(own.find("Src=") != std::string::npos, trace) << own;
        const std::vector<std::string> messages = Messages(step);
        ASSERT_EQ(messages.size(), 1u) << "the failure as the host was told it";
        EXPECT_EQ(messages[0].find("Src=") != std::string::npos, trace) << messages[0];
    }
}

TEST_F(LmqhostTest, APlantFileIsServedAndSavedAfterEachRequest)
{
    fs::path plant = dir / "plant.db";
    fs::copy_file(fs::path(LMQHOST).parent_path() / ".." / "share" / "sample.plant", plant);
    fs::path script = Write("session.xml", R"(<Session>
  <Request Name="RadAzuDiagram::OpenDiagram" Client="alice"><Document ServerReference="2" Status="1"/></Request>
  <Request Name="RadAzuDiagram::Close" Client="alice"><Document ServerReference="2" Status="1"/></Request>
</Session>)");
    // The second round opens the file that the first one saved, so it fails if a saved plant
    // cannot be loaded and served again.
    for (int round = 0; round < 2; ++round) {
        HostRun r = Lmqhost({"--db", plant.string(), "--save", "--script", script.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        XmlDoc doc = Parse(r.out);
        ASSERT_TRUE(doc) << r.out;
        EXPECT_EQ(Elements(xmlDocGetRootElement(doc.get())).size(), 2u);
    }
}

/// The store a plant file loads into, as its dump prints it.
std::string PlantDump(const fs::path& plant)
{
    // Loads into a fresh store of its own, so two dumps can be compared without one load touching
    // the other.
    auto db = lmqhosttest::TestDatabase();
    std::u16string problem;
    // EXPECT and not ASSERT, because the function returns a value. A failed load still gives a
    // dump, and the test is marked as failed.
    EXPECT_TRUE(objectdb::PlantFile::Load(plant.string(), db->GetStore(), problem)) << ToUtf8(problem);
    return db->GetStore().Dump();
}

// A drag changes the plant, a size only the sizing client's working state: with --save the drag
// reaches the file and the size does not; a later process pages nothing until it sizes, then the
// diagram as the file holds it.
TEST_F(LmqhostTest, WithSaveTheChangesOfARequestReachTheFileAndWithoutItTheFileIsUntouched)
{
    fs::path plant = dir / "plant.db";
    fs::copy_file(fs::path(LMQHOST).parent_path() / ".." / "share" / "sample.plant", plant);
    // The raw bytes, for the runs without --save, which must not touch the file at all. Runs with
    // --save may rewrite it, so those are compared by their dumps.
    const std::string original = ReadAll(plant);
    auto script = [&](const std::string& name, const std::string& requests) {
        return Write(name, "<Session>\n" + requests + "</Session>").string();
    };
    // The two requests are used alone and together, because the lists made by the sizing do not
    // outlive the process: loading in a process of its own pages nothing.
    const std::string sizeRequest = R"(<Request Name="RadAzuDiagram::GetDiagramSize"><Document ServerReference="2"/></Request>)";
    const std::string loadRequest =
        R"(<Request Name="RadAzuDiagram::LoadDiagram"><Document ServerReference="2" Start="0" Count="5"/></Request>)";
    const std::string size = script("size.xml", sizeRequest);
    const std::string load = script("load.xml", loadRequest);
    const std::string sizeAndLoad = script("both.xml", sizeRequest + "\n" + loadRequest);
    // P-101's symbol (15) dragged.
    const std::string drag = script("drag.xml", R"(<Request Name="RadAzuDiagram::Modify"><Modifications DocumentId="2"><Modify>
      <AnnotationElement ServerReference="15"><PresentedObjectReference ServerReference="7"/>
        <Primitive><SymbolInstance><Transform ShiftX="0.2" ShiftY="0.06"/></SymbolInstance></Primitive>
      </AnnotationElement></Modify></Modifications></Request>)");
    // The last answer of one process: its transcript is kept, for the page's elements.
    std::vector<XmlDoc> transcripts;
    // The node returned points into the parsed document, so the document is put into transcripts,
    // which outlives the lambda. Growing that vector moves the owning pointers, not the trees, and
    // earlier nodes stay valid.
    auto lastAnswer = [&](std::vector<std::string> args) -> xmlNode* {
        HostRun r = Lmqhost(args);
        EXPECT_EQ(r.status, 0) << r.err;
        transcripts.push_back(Parse(r.out));
        if (!transcripts.back()) return nullptr;
        std::vector<xmlNode*> answers = Elements(xmlDocGetRootElement(transcripts.back().get()));
        return answers.empty() ? nullptr : answers.back();
    };
    // A missing answer gives a marker and not an empty list, since some checks below expect an
    // empty page and would otherwise pass on a broken run.
    auto firstPage = [&](std::vector<std::string> args) {
        xmlNode* answer = lastAnswer(std::move(args));
        return answer ? PageItems(answer) : std::vector<std::string>{"<no answer>"};
    };
    // The first page before anything has changed, against which the later pages are compared.
    const std::vector<std::string> sized = firstPage({"--db", plant.string(), "--script", sizeAndLoad});
    ASSERT_EQ(sized.size(), 5u);

    // Both scripts first run without --save, and the file must keep its exact bytes even though
    // the drag succeeds.
    for (const std::string& request : {size, drag}) {
        EXPECT_EQ(Lmqhost({"--db", plant.string(), "--script", request}).status, 0);
        EXPECT_EQ(ReadAll(plant), original) << "without --save the file is not written";
    }
    // The sizing client is registered as a viewer while its session lasts, a row the file is
    // still written with and rid of (ReadOnlyRequestTest); what the file holds is as it was.
    const std::string originalPlant = PlantDump(plant);
    EXPECT_EQ(Lmqhost({"--db", plant.string(), "--save", "--script", size}).status, 0);
    EXPECT_EQ(PlantDump(plant), originalPlant) << "the size is the sizing client's, not the plant's";
    EXPECT_TRUE(firstPage({"--db", plant.string(), "--script", load}).empty()) << "a later process has sized nothing";
    // Sizing afresh after the saved session gives the same five items as at the start.
    EXPECT_EQ(firstPage({"--db", plant.string(), "--script", sizeAndLoad}), sized);

    EXPECT_EQ(Lmqhost({"--db", plant.string(), "--save", "--script", drag}).status, 0);
    // The counterpart to the check of the size: here the dump has to differ.
    EXPECT_NE(PlantDump(plant), originalPlant) << "with --save the drag reaches the file";
    EXPECT_TRUE(firstPage({"--db", plant.string(), "--script", load}).empty());
    xmlNode* page = lastAnswer({"--db", plant.string(), "--script", sizeAndLoad});
    ASSERT_NE(page, nullptr);
    // The drag moves a symbol but neither adds nor reorders items, so the page lists the same ids
    // as before.
    EXPECT_EQ(PageItems(page), sized);
    // Looks for the Transform inside element 15 and not on the whole page, where the other symbols
    // may have one of their own.
    xmlNode* moved = Find(Find(page, "AnnotationElement", "ServerReference", "15"), "Transform");
    ASSERT_NE(moved, nullptr) << "P-101's symbol is on the first page";
    // ShiftX is back at the 0.2 that was sent. It was read from the file by a new process, so the
    // drag was really saved.
    EXPECT_EQ(Metres(Attribute(moved, "ShiftX")), 0.2);
}

/// The ServerReference of every AnnotationElement of an answer's Document group, parts included.
void CollectItems(xmlNode* element, std::vector<std::string>& ids)
{
    // Goes down through all children, whatever their name, and notes the annotation elements on
    // the way. Ids that come twice are kept twice, which the test comparing the lists relies on.
    for (xmlNode* child : Elements(element)) {
        if (std::string(reinterpret_cast<const char*>(child->name)) == "AnnotationElement")
            ids.push_back(Attribute(child, "ServerReference"));
        CollectItems(child, ids);
    }
}

/// The ids of the objects a many-valued object attribute holds.
void AppendHeldIds(LMObject* object, const char16_t* name, std::vector<std::string>& ids)
{
    CComVariant held;
    CComBSTR attributeName(name);
    // ASSERT leaves just this helper. The caller goes on with the ids it has, while the test is
    // already marked as failed.
    ASSERT_EQ(object->GetAttribute(attributeName, CComVariant(), &held), S_OK);
    ComPtr<LMAttribute> attribute = QueryTo<LMAttribute>(held.pdispVal);
    LONG count = 0;
    attribute->GetValueCount(&count);
    // The values are counted from 1, so the last index is count itself.
    for (LONG i = 1; i <= count; ++i) {
        CComVariant value;
        attribute->GetValue(CComVariant(i), CComVariant(), &value);
        // Starts at 0 so that a value which is no object, or an object that gives no id, is passed
        // over by the check below.
        LONG id = 0;
        if (value.vt == VT_DISPATCH) QueryTo<LMObject>(value.pdispVal)->GetId(&id);
        if (id > 0) ids.push_back(std::to_string(id));
    }
}

/// What a sample diagram draws: the elements of its current frame and its markup, by id.
std::vector<std::string> SampleDrawnItems(LONG diagramId)
{
    // Builds the sample plant in memory and asks it directly, without lmqhost. This gives the test
    // a second account of the diagram that does not depend on the code that pages it.
    auto db = lmqhosttest::TestDatabase();
    BuildSamplePlant(db->GetStore());
    std::vector<std::string> ids;
    ComPtr<LMObject> diagram = db->GetStore().Handle(diagramId);
    CComVariant frameAttribute;
    CComBSTR currentSchematic(u"CurrentSchematic");
    diagram->GetAttribute(currentSchematic, CComVariant(), &frameAttribute);
    CComVariant frame;
    // CurrentSchematic holds one object, so its value is read with an empty index, unlike the
    // counted values in AppendHeldIds.
    QueryTo<LMAttribute>(frameAttribute.pdispVal)->GetValue(CComVariant(), CComVariant(), &frame);
    ComPtr<LMObject> schematic = QueryTo<LMObject>(frame.pdispVal);
    // Drawn elements and markup are two attributes of the frame. Both are needed, as the pages
    // carry both.
    AppendHeldIds(schematic.Get(), u"DrawnElements", ids);
    AppendHeldIds(schematic.Get(), u"MarkUp", ids);
    return ids;
}

TEST_F(LmqhostTest, EveryDrawnItemOfEachSampleDiagramReachesTheClientOnceAcrossPages)
{
    // Pages of four: labels, nozzles and features come inside the items they belong to.
    for (LONG diagram : {2, 37}) {
        // Shared by the requests below, which differ in name and in the paging attributes alone.
        const std::string id = std::to_string(diagram);
        auto request = [&](const std::string& name, const std::string& attributes) {
            return "  <Request Name=\"RadAzuDiagram::" + name + "\"><Document ServerReference=\"" + id +
                   "\" Status=\"1\"" + attributes + "/></Request>\n";
        };
        // A run of its own that just finds the count, because the number of pages has to be known
        // before the paging session can be written.
        HostRun sized = Lmqhost({"--script", Write("size.xml", "<Session>\n" + request("GetDiagramSize", "") +
                                                                  "</Session>").string()});
        XmlDoc sizeDoc = Parse(sized.out);
        ASSERT_TRUE(sizeDoc) << sized.out;
        const int count = std::stoi(Attribute(DocumentRecord(Elements(xmlDocGetRootElement(sizeDoc.get()))[0]), "ObjectCount"));
        // With a count of 0 the loop below would ask for no page.
        ASSERT_GT(count, 0);

        std::string session = "<Session>\n" + request("OpenDiagram", "") + request("GetDiagramSize", "");
        size_t pages = 0;
        // With a count of 10 the starts are 0, 4 and 8, which makes three pages. The last carries
        // Last="1", as 8 + 4 reaches the count; the others do not.
        for (int start = 0; start < count; start += 4, ++pages)
            session += request("LoadDiagram", " Start=\"" + std::to_string(start) + "\" Count=\"4\"" +
                                                  (start + 4 >= count ? " Last=\"1\"" : ""));
        HostRun r = Lmqhost({"--script", Write("session.xml", session + "</Session>").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        // An item that could not be written is reported as an error while the request still
        // succeeds, so the status alone would not show it.
        EXPECT_EQ(r.err.find("error: "), std::string::npos) << "an item of " << id << " was reported: " << r.err;
        XmlDoc doc = Parse(r.out);
        ASSERT_TRUE(doc) << r.out;
        std::vector<xmlNode*> answers = Elements(xmlDocGetRootElement(doc.get()));
        // The answers to OpenDiagram and GetDiagramSize come before the pages, so the pages start
        // at index 2.
        ASSERT_EQ(answers.size(), 2 + pages);
        std::vector<std::string> written;
        for (size_t page = 2; page < answers.size(); ++page) {
            EXPECT_EQ(Attribute(answers[page], "HRESULT"), "0x00000000");
            CollectItems(DocumentRecord(answers[page]), written);
        }
        std::vector<std::string> drawn = SampleDrawnItems(diagram);
        // If the sample gave nothing, two empty lists would agree and the test would prove
        // nothing.
        ASSERT_FALSE(drawn.empty());
        // Both lists are sorted because pages and store have different orders. They stay vectors,
        // so an item sent twice makes the lists differ as surely as a missing one does.
        std::sort(written.begin(), written.end());
        std::sort(drawn.begin(), drawn.end());
        EXPECT_EQ(written, drawn) << "diagram " << id;
    }
}

TEST_F(LmqhostTest, HelpShowsTheUsage)
{
    // Help that was asked for goes to standard output with status 0. The same usage after a
    // mistake goes to standard error with status 2.
    HostRun r = Lmqhost({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: lmqhost", 0), 0u);
}

} // namespace
