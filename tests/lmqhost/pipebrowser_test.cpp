// The pipe browser end to end: lmqhost over the browser plant lists its pipes and the piping
// systems that hold a part, adds one object to the client's list, loads a pipe's tree and a
// piping system's parts, highlights a pipe (from the pipe or a drawn connector of it) and single
// items on the diagrams that show them; bad requests fail with the code the host is told, and
// nothing is written to the plant.
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "lmqhostfixture.h"

namespace {

using namespace lmqhosttest;

fs::path BrowserPlant()
{
    return fs::path(LMQHOST).parent_path() / ".." / "share" / "browser.plant";
}

/// The answer's Response as text: each element's name and its attributes but Name, a group's
/// children in braces, siblings joined by "; ".
std::string Shape(xmlNode* parent)
{
    std::string text;
    for (xmlNode* element : Elements(parent)) {
        if (!text.empty()) text += "; ";
        text += reinterpret_cast<const char*>(element->name);
        for (xmlAttr* a = element->properties; a; a = a->next) {
            const std::string name = reinterpret_cast<const char*>(a->name);
            if (name != "Name") text += " " + name + "=" + Attribute(element, name.c_str());
        }
        if (!Elements(element).empty()) text += "{" + Shape(element) + "}";
    }
    return text;
}

std::string Response(xmlNode* answer)
{
    for (xmlNode* element : Elements(answer))
        if (std::string(reinterpret_cast<const char*>(element->name)) == "Response") return Shape(element);
    return "<no response>";
}

class PipeBrowserTest : public LmqhostTest {
protected:
    /// The answers of one session of the requests, each "Name:ServerReference" (no reference:
    /// no request text).
    std::vector<xmlNode*> Session(const std::vector<std::pair<std::string, std::string>>& requests,
                                  const fs::path& db, std::vector<std::string> options = {})
    {
        std::string session = "<Session>\n";
        for (const auto& [name, id] : requests)
            session += "<Request Name=\"RadAzuPipeBrowser::" + name + "\"><Object" +
                       (id.empty() ? "" : " ServerReference=\"" + id + "\"") + "/></Request>\n";
        options.insert(options.end(), {"--db", db.string(), "--script", Write("session.xml", session + "</Session>").string()});
        run = Lmqhost(options);
        EXPECT_EQ(run.status, ScriptStatus(run.out)) << run.err;
        transcript = Parse(run.out);
        if (!transcript) return {};
        std::vector<xmlNode*> answers = Answers(xmlDocGetRootElement(transcript.get()));
        EXPECT_EQ(answers.size(), requests.size()) << run.out;
        return answers;
    }

    HostRun run;
    XmlDoc transcript{nullptr, xmlFreeDoc};
};

TEST_F(PipeBrowserTest, ListsLoadsAndHighlightsTheBrowserPlantsPipes)
{
    const std::vector<std::pair<std::string, std::string>> requests = {
        {"ListPipes", ""},          {"AddPipe", "4"},           {"AddPipe", "51"},          {"AddPipe", "1011"},
        {"LoadPipe", "51"},         {"LoadPipe", "1011"},
        {"HighlightPipe", "51"},    {"HighlightPipe", "54"},
        {"HighlightPipe", "52"},    {"HighlightPipe", "1011"},
        {"HighlightPipeItem", "52"}, {"HighlightPipeItem", "6"},
        {"HighlightPipeItem", "4"}, {"HighlightPipeItem", "1016"},
        {"HighlightPipeItem", "1011"}, {"LoadPipe", "0"},
    };
    const std::string highlight51 = "HighlightPipe{Document OID=37; "
                                    "Terminator ServerReference=41 Document=37 Pipeline=Branch; "
                                    "Connection ServerReference=54 Document=37 Pipeline=Main; "
                                    "Terminator ServerReference=42 Document=37 Pipeline=Main; "
                                    "Terminator ServerReference=45 Document=37 Pipeline=Main}";
    const std::string expected[] = {
        "PipeCollection{Pipe ServerReference=51; Pipe ServerReference=57; Pipe ServerReference=1011; "
        "Pipe ServerReference=1013}",
        "PipeCollection{Pipe ServerReference=4}", // any object the client names is its entry, a vessel too
        "PipeCollection{Pipe ServerReference=51}",
        "PipeCollection{Pipe ServerReference=1011}",
        "PipeContents{Subpipe ServerReference=1013{Connection ServerReference=1015; Terminator ServerReference=5}; "
        "Connection ServerReference=53; Fitting ServerReference=1016; Terminator ServerReference=6; "
        "Terminator ServerReference=8}",
        "PipeContents{Connection ServerReference=1008}",
        highlight51,
        highlight51,
        "",
        "HighlightPipe{Connection}",
        "HighlightPipe{Connection ServerReference=54 Document=37}",
        "HighlightPipe{Connection ServerReference=42 Document=37}",
        "HighlightPipe{Connection ServerReference=13 Document=2; Connection ServerReference=39 Document=37}",
        "HighlightPipe",
        "HighlightPipe{Connection}",
        "",
    };
    std::vector<xmlNode*> answers = Session(requests, BrowserPlant());
    ASSERT_EQ(answers.size(), std::size(expected));
    EXPECT_EQ(Elements(xmlDocGetRootElement(transcript.get())).size(), answers.size()) << "no events";
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(requests[i].first + " " + requests[i].second);
        EXPECT_EQ(Attribute(answers[i], "HRESULT"), "0x00000000") << Text(answers[i]);
        EXPECT_EQ(Response(answers[i]), expected[i]);
        EXPECT_TRUE(Messages(answers[i]).empty());
    }
    // Names are the objects' own: the pipe list's and the sub-pipe's, and the vessel added.
    xmlNode* list = Elements(Elements(answers[0])[0])[0];
    EXPECT_EQ(Attribute(Elements(list)[0], "Name"), "100-CW-001-2\"");
    EXPECT_EQ(Attribute(Elements(list)[2], "Name"), "CW-100");
    EXPECT_EQ(Attribute(Elements(Elements(Elements(answers[1])[0])[0])[0], "Name"), "V-101");
}

TEST_F(PipeBrowserTest, BadRequestsFailWithTheirCodeReportedAndLeaveThePlantAsItWas)
{
    const fs::path db = dir / "browser.plant";
    fs::copy_file(BrowserPlant(), db);
    const std::string before = ReadAll(db);
    const struct {
        std::string name, id, hresult;
        size_t reports;
    } cases[] = {
        {"AddPipe", "99999", "0x8004B001", 1},
        {"AddPipe", "99999999999", "0x80070057", 1}, // beyond 32 bits: no whole number
        {"LoadPipe", "4", "0x80004003", 2},          // a vessel has no connection parts
        {"HighlightPipe", "4", "0x80004003", 2},
        {"HighlightPipe", "22", "0x80004003", 1},    // a connector of no pipe
        {"HighlightPipeItem", "99999", "0x8004B001", 1},
    };
    std::vector<std::pair<std::string, std::string>> requests;
    for (const auto& c : cases)
        requests.emplace_back(c.name, c.id);
    // Saved after each request: a failed one must have written nothing.
    std::vector<xmlNode*> answers = Session(requests, db, {"--save"});
    ASSERT_EQ(answers.size(), std::size(cases));
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(cases[i].name + " " + cases[i].id);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(answers[i]->name)), "Failure");
        EXPECT_EQ(Attribute(answers[i], "HRESULT"), cases[i].hresult);
        EXPECT_EQ(Messages(answers[i]).size(), cases[i].reports) << "the writer and the entry each report";
    }
    EXPECT_EQ(ReadAll(db), before);
}

TEST_F(PipeBrowserTest, ARootOfAnotherNameIsPassedOverAndTextThatIsNoXMLFails)
{
    HostRun other = Lmqhost({"--db", BrowserPlant().string(), "RadAzuPipeBrowser::LoadPipe", "-"},
                            "<Pipe ServerReference=\"51\"/>");
    EXPECT_EQ(other.status, 0) << other.err;
    XmlDoc answer = Parse(other.out);
    ASSERT_TRUE(answer);
    EXPECT_EQ(Shape(xmlDocGetRootElement(answer.get())), "");

    HostRun bad = Lmqhost({"--db", BrowserPlant().string(), "RadAzuPipeBrowser::LoadPipe", "-"}, "<Object");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.FailureHresult(), "0xC00CE5A1") << bad.err; // the parser's own failure
}

} // namespace
