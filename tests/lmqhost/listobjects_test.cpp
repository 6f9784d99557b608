// The objects of a stockpile view end to end: lmqhost over the browser plant lists what a diagram
// shows, what a class view selects, drawn or not, and a plot area's plans; bad requests are
// answered with nothing, or fail with the code and text the host is told.
#include "lmqhostfixture.h"

#include <map>
#include <string>
#include <vector>

namespace {

using namespace lmqhosttest;

// The plant is found from the program's own path, in the share folder next to the folder that
// holds lmqhost, so the tests read the plant belonging to the build they run.
fs::path BrowserPlant()
{
    return fs::path(LMQHOST).parent_path() / ".." / "share" / "browser.plant";
}

/// The Desc of the first description of a failure's text (its lines end in "\n" once parsed).
std::string FirstDesc(const std::string& text)
{
    // Starts at the first '<', which skips a prefix such as the "error: " of a message. Text with
    // no '<' gives a marker that equals none of the expected Descs, so the comparison fails
    // readably.
    const size_t start = text.find('<');
    if (start == std::string::npos) return "<no description>";
    // Cuts at the first line break after that '<'. With no break, find gives npos and substr stops
    // at the end of the text. The Descs expected here hold no line break, so the cut falls after
    // the whole element.
    return ErrorAttribute(text.substr(start, text.find('\n', start) - start), "Desc");
}

/// A ListObjects request of the view.
std::string ListObjects(const std::string& attributes)
{
    // The attributes go in as they stand, so a caller passes them quoted and valid as XML.
    return "<Request Name=\"RadAzuStockpile::ListObjects\"><View " + attributes + "/></Request>\n";
}

/// The answers of a session over the browser plant that opens PID-101 first (the answer to the
/// open is left out); standard error in err.
class ListObjectsTest : public LmqhostTest {
protected:
    // Runs the requests in one process and gives back their answers, so that answer i belongs to
    // requests[i]. On a mismatch it records a failure and returns what it has; callers check the
    // size before they index.
    std::vector<xmlNode*> Session(const std::vector<std::string>& requests, std::vector<std::string> options = {})
    {
        std::string session = "<Session>\n<Request Name=\"RadAzuDiagram::OpenDiagram\"><Document "
                              "ServerReference=\"37\"/></Request>\n";
        for (const std::string& request : requests)
            session += request;
        // The caller's options stay in front, and the plant and the script are added behind them.
        options.insert(options.end(), {"--db", BrowserPlant().string(), "--script",
                                       Write("session.xml", session + "</Session>").string()});
        run = Lmqhost(options);
        // The status is held against the one the transcript itself calls for, so a test whose
        // requests are meant to fail needs no status of its own.
        EXPECT_EQ(run.status, ScriptStatus(run.out)) << run.err;
        transcript = Parse(run.out);
        if (!transcript) return {};
        std::vector<xmlNode*> answers = Elements(xmlDocGetRootElement(transcript.get()));
        // One more than was asked for, because the opening of diagram 37 is answered too. That
        // first answer is erased below.
        EXPECT_EQ(answers.size(), requests.size() + 1) << run.out;
        if (!answers.empty()) answers.erase(answers.begin());
        return answers;
    }

    /// The View group of an answer (null when it has none).
    static xmlNode* View(xmlNode* answer)
    {
        // The group lies two levels down, inside a response of the answer. The first one found is
        // taken.
        for (xmlNode* response : Elements(answer))
            for (xmlNode* group : Elements(response))
                if (std::string(reinterpret_cast<const char*>(group->name)) == "View") return group;
        return nullptr;
    }

    /// The ServerReferences of the View's leaves, in order.
    static std::vector<std::string> Listed(xmlNode* answer)
    {
        std::vector<std::string> ids;
        for (xmlNode* leaf : Elements(View(answer)))
            ids.push_back(Attribute(leaf, "ServerReference"));
        return ids;
    }

    /// The leaf of the object with that ServerReference (null when not listed).
    static xmlNode* Leaf(xmlNode* answer, const std::string& id)
    {
        for (xmlNode* leaf : Elements(View(answer)))
            if (Attribute(leaf, "ServerReference") == id) return leaf;
        return nullptr;
    }

    // Kept after Session returns, so that a failing check can print the program's output.
    HostRun run;
    // Owns the tree that the returned nodes point into. A second call of Session frees it, and the
    // nodes of the first call with it.
    XmlDoc transcript{nullptr, xmlFreeDoc};
};

// The lists are compared in order. The ids rise as numbers and not as text: "9" stands before "10"
// and "57" before "1013".
TEST_F(ListObjectsTest, DiagramsClassViewsAndThePlotAreaListTheirObjectsInIdOrder)
{
    struct Case {
        const char* view;
        std::vector<std::string> ids;
    } cases[] = {
        {R"(Name="PID-101" FilterName="37" Parent="By Diagram")",
         {"4", "5", "6", "7", "8", "9", "10", "11", "12", "51", "57", "1013"}},
        {R"(Name="PFD-100" FilterName="2" Parent="By Diagram")", {"4", "7", "10", "19", "20", "21"}},
        {R"(Name="PID-101" FilterName=" 37 " Parent="By Diagram")", // blanks around the number
         {"4", "5", "6", "7", "8", "9", "10", "11", "12", "51", "57", "1013"}},
        {R"(Name="Pumps" FilterName="Pumps" Parent="By Equipment Type")", {"7", "1002"}},
        {R"(Name="Pumps" FilterName="PUMPS" Parent="Equipment Items not shown on a Diagram")", {"1002"}},
        {R"(Name="Area 100" FilterName="1003" Parent="by plot area")", {"1004", "1005", "1006", "1007"}},
        {R"(Name="Area 100" FilterName="1003" Parent="By Plot Area" ActiveDocument="37")",
         {"1004", "1005", "1006", "1007"}},
        {R"(Name="P-101" FilterName="7" Parent="By Diagram")", {}},   // a pump is no diagram
        {R"(Name="P-101" FilterName="7" Parent="By Plot Area")", {}}, // nor a plot area
        {R"(Name="x" FilterName="Nonesuch" Parent="By Equipment Type")", {}},
        {R"(Name="x" FilterName="37" Parent="Nonesuch")", {}},
        {R"(Name="PID-101" FilterName="37" Parent="by diagram")", // listed, but named as sent
         {"4", "5", "6", "7", "8", "9", "10", "11", "12", "51", "57", "1013"}},
    };
    std::vector<std::string> requests;
    for (const Case& c : cases)
        requests.push_back(ListObjects(c.view));
    std::vector<xmlNode*> answers = Session(requests);
    // Must hold before the loop, which uses one index for both the answers and the cases.
    ASSERT_EQ(answers.size(), std::size(cases));
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(cases[i].view);
        EXPECT_EQ(Attribute(answers[i], "HRESULT"), "0x00000000");
        // A request that selects nothing is still answered with a View, an empty one. This sets it
        // apart from the bad requests of the last test, which get no View at all.
        ASSERT_NE(View(answers[i]), nullptr) << run.out;
        EXPECT_EQ(Listed(answers[i]), cases[i].ids);
        EXPECT_TRUE(Messages(answers[i]).empty());
    }

    xmlNode* pid = View(answers[0]);
    EXPECT_EQ(Attribute(pid, "Name") + "|" + Attribute(pid, "FilterName") + "|" + Attribute(pid, "Parent") + "|" +
                  Attribute(pid, "DiagramClass"),
              "PID-101|37|By Diagram|PPID");
    // Symbols are checked for a pipe, a branch and a nozzle of the first answer, which is PID-101
    // by diagram.
    const std::map<std::string, std::string> symbols = {{"51", "\\PPID\\Connections\\Pipe.sym"},
                                                        {"1013", "\\PPID\\Connections\\Branch.sym"},
                                                        {"5", "Nozzles\\Flanged Nozzle.sym"}};
    for (const auto& [id, symbol] : symbols)
        EXPECT_EQ(Attribute(Leaf(answers[0], id), "DefaultSymbol"), symbol) << id;
    EXPECT_EQ(Attribute(View(answers[3]), "DiagramClass"), "") << "only the diagram organisation names a class";
    // Case 7 asks for pump 7 as if it were a diagram. Nothing is listed, yet the View names the
    // class of the object that the number refers to.
    EXPECT_EQ(Attribute(View(answers[7]), "DiagramClass"), "Pump");
    // Case 11 sends "by diagram" in small letters. It lists the same ids as case 0, but its View
    // carries no DiagramClass and gives Parent back as it was sent.
    xmlNode* otherCase = View(answers[11]);
    // Asks whether the attribute is there at all, which a comparison with "" would leave open.
    EXPECT_EQ(xmlHasProp(otherCase, reinterpret_cast<const xmlChar*>("DiagramClass")), nullptr);
    EXPECT_EQ(Attribute(otherCase, "Parent"), "by diagram");
}

TEST_F(ListObjectsTest, AConnectionNotDrawnOnTheViewsDiagramShowsItsEndsWithTheDefaultAngles)
{
    std::vector<xmlNode*> answers =
        Session({ListObjects(R"(Name="Connections" FilterName="Connections" Parent="By Equipment Type")")});
    ASSERT_EQ(answers.size(), 1u);
    xmlNode* suction = Leaf(answers[0], "1008");
    ASSERT_NE(suction, nullptr) << run.out;
    // The fields are joined into one string, so a mismatch shows the whole connection at once.
    std::string ends;
    for (const char* field : {"StartLink", "StartAngle", "StartPosition", "EndLink", "EndAngle", "EndPosition",
                              "Connections", "MapReference"})
        ends += std::string(field) + "=" + Attribute(suction, field) + " ";
    // The default angles are 0 at the start and pi at the end, so the two ends point in opposite
    // directions.
    EXPECT_EQ(ends, "StartLink=1001 StartAngle=0 StartPosition=Outlet EndLink=1002 EndAngle=3.1415927 "
                    "EndPosition=Suction Connections= MapReference= ");
}

TEST_F(ListObjectsTest, ASiteViewListsEachObjectsListedConnectionsAndAnyClassButAnUnknownOne)
{
    // The site's views replace nothing in the plant: the file is handed over with --setting
    // StockpileViewTabs, and a request picks a view of it by FilterName.
    fs::path tabs = Write("tabs.xml", R"(<Tabs>
  <!-- the site's own views -->
  <DrawingItemView Name="ByObject">
    <View Name="Spares"><FilterClass Name="Pump"/><FilterClass Name="ProcessVessel"/>
      <FilterClass Name="PFDConnection"/></View>
    <View Name="Odd"><FilterClass Name="Pump"/><FilterClass Name="Nonesuch"/></View>
    <View Name="Sets"><FilterClass Name="DocumentSet"/></View>
  </DrawingItemView>
</Tabs>)");
    std::vector<xmlNode*> answers =
        Session({ListObjects(R"(Name="Spares" FilterName="Spares" Parent="By Equipment Type")"),
                 ListObjects(R"(Name="Odd" FilterName="Odd" Parent="By Equipment Type")"),
                 ListObjects(R"(Name="Sets" FilterName="Sets" Parent="By Equipment Type")")},
                {"--setting", "StockpileViewTabs=" + tabs.string()});
    ASSERT_EQ(answers.size(), 3u);
    // Connection 1008 joins these two objects and is listed itself, as the view holds
    // PFDConnection. Each id in the attribute is followed by a blank, hence "1008 ".
    for (const char* id : {"1001", "1002"})
        EXPECT_EQ(Attribute(Leaf(answers[0], id), "Connections"), "1008 ") << id;
    EXPECT_NE(Leaf(answers[0], "1008"), nullptr);
    EXPECT_EQ(Leaf(answers[0], "51"), nullptr) << "a pipe is no class of the view";

    EXPECT_EQ(Attribute(answers[1], "HRESULT"), "0x80004005");
    EXPECT_EQ(FirstDesc(Text(answers[1])), "Trying to retrieve data for unknown class Nonesuch");
    // The known class Pump stands before Nonesuch in this view, yet no partial list is answered.
    EXPECT_EQ(View(answers[1]), nullptr);

    // A class that is never drawn nor connected, and has no client id: listed as it is.
    ASSERT_EQ(Listed(answers[2]), std::vector<std::string>{"1"}) << run.out;
    xmlNode* set = Leaf(answers[2], "1");
    EXPECT_EQ(Attribute(set, "Name") + "|" + Attribute(set, "Type"), "Unit 100|DocumentSet");
    for (const char* absent : {"DefaultSymbol", "Connections", "MapSymbol"})
        EXPECT_EQ(xmlHasProp(set, reinterpret_cast<const xmlChar*>(absent)), nullptr) << absent;
}

TEST_F(ListObjectsTest, BadRequestsAreAnsweredWithNothingOrFailWithWhatTheHostIsTold)
{
    // Three outcomes are told apart: 0x00000001 (S_FALSE) when an attribute is left out, a failure
    // when the id cannot be used, and 0x80070057 (E_INVALIDARG) for text that is no number.
    // 4294967333 is 2^32 + 37, so cut to 32 bits it would become diagram 37.
    struct Case {
        std::string request;
        const char* hresult;
        const char* reported; // the Desc the host is told; "" for nothing
    } cases[] = {
        {ListObjects(R"(Name="PID-101" FilterName="37")"), "0x00000001", ""},
        {ListObjects(R"(Name="PID-101" Parent="By Diagram")"), "0x00000001", ""},
        {ListObjects(R"(FilterName="37" Parent="By Diagram")"), "0x00000001", ""},
        {ListObjects(R"(Name="x" FilterName="0" Parent="By Diagram")"), "0x80004005", "Unspecified error"},
        {ListObjects(R"(Name="x" FilterName="-37" Parent="By Diagram")"), "0x80004005", "Unspecified error"},
        {ListObjects(R"(Name="x" FilterName="9999" Parent="By Diagram")"), "0x8004B001", ""},
        // Not a whole number: refused, never read as the id it begins with or wraps onto.
        {ListObjects(R"(Name="x" FilterName="" Parent="by diagram")"), "0x80070057",
         "The value '' of FilterName is not a whole number"},
        {ListObjects(R"(Name="x" FilterName="Area" Parent="By Plot Area")"), "0x80070057",
         "The value 'Area' of FilterName is not a whole number"},
        {ListObjects(R"(Name="x" FilterName="37abc" Parent="By Diagram")"), "0x80070057",
         "The value '37abc' of FilterName is not a whole number"},
        {ListObjects(R"(Name="x" FilterName="4294967333" Parent="By Diagram")"), "0x80070057",
         "The value '4294967333' of FilterName is not a whole number"},
        {ListObjects(R"(Name="x" FilterName="1003" Parent="By Plot Area" ActiveDocument="PID")"), "0x80070057",
         "The value 'PID' of ActiveDocument is not a whole number"},
    };
    std::vector<std::string> requests;
    for (const Case& c : cases)
        requests.push_back(c.request);
    std::vector<xmlNode*> answers = Session(requests);
    ASSERT_EQ(answers.size(), std::size(cases));
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(cases[i].request);
        EXPECT_EQ(Attribute(answers[i], "HRESULT"), cases[i].hresult);
        EXPECT_EQ(View(answers[i]), nullptr);
        const std::vector<std::string> messages = Messages(answers[i]);
        // Failing HRESULTs have the top bit set, and those in the table begin with "0x8". A code
        // such as 0x00000001 counts as success, so no message may be there.
        if (std::string(cases[i].hresult).rfind("0x8", 0) != 0) {
            EXPECT_TRUE(messages.empty());
            continue;
        }
        ASSERT_EQ(messages.size(), 1u) << "a failure is reported to the host";
        // A failing row with "" still needs its one message, as the 9999 row does; just the
        // wording is left unchecked.
        if (*cases[i].reported) {
            EXPECT_EQ(FirstDesc(messages[0]), cases[i].reported);
        }
    }
}

} // namespace
