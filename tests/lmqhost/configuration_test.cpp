// The configuration request end to end: the project kind, symbol folder, non-editable style and
// privileges each kind of client is told; and DeleteFromDiagram on a host that has no command of
// that name.
#include <string>
#include <vector>

#include "plantsessionfixture.h"

namespace {

using namespace lmqhosttest;

/// An element as one line: its name, its attributes in order, its children in brackets.
std::string Outline(xmlNode* element)
{
    // Builds the line depth first: a leaf ends after its attributes, and a parent wraps its
    // children's outlines in brackets. A Configuration holding one SymbolLibrary gives
    // "Configuration ProjectStatus=Project [ SymbolLibrary Path=/s; ]".
    std::string line = reinterpret_cast<const char*>(element->name);
    // The list is walked in document order, so a comparison of outlines also fails when attributes
    // merely change places.
    for (xmlAttr* a = element->properties; a; a = a->next) {
        const char* name = reinterpret_cast<const char*>(a->name);
        line += " " + std::string(name) + "=" + Attribute(element, name);
    }
    std::vector<xmlNode*> children = Elements(element);
    if (children.empty()) return line;
    line += " [";
    for (xmlNode* child : children) line += " " + Outline(child) + ";";
    return line + " ]";
}

class ConfigurationTest : public PlantSessionTest {
protected:
    static std::string Client(const std::string& id, const std::string& attributes)
    {
        // The attributes are pasted in as raw XML, so callers supply the quotes and any escaping
        // themselves.
        return "<Client Id=\"" + id + "\" " + attributes + "/>\n";
    }
    static std::string GetConfiguration(const std::string& client, const std::string& body = "<Configuration/>")
    {
        return Request("RadAzuConfig::GetConfiguration", body, client);
    }
    /// The outline of each answer's Response.
    static std::vector<std::string> Outlines(const std::vector<xmlNode*>& answers)
    {
        std::vector<std::string> outlines;
        for (xmlNode* answer : answers) {
            std::vector<xmlNode*> response = Elements(answer);
            // An answer without a child element still adds an entry, which keeps the outlines in
            // step with the requests.
            outlines.push_back(Attribute(answer, "HRESULT") + " " + (response.empty() ? "<none>" : Outline(response[0])));
        }
        return outlines;
    }
};

// Written in Outline's own format, each child followed by a semicolon. There is no space at either
// end, so the expectation below adds one on both sides.
constexpr char kEveryPrivilege[] =
    "Privilege Name=DRAWING_APPLICATION_AUTHOR; Privilege Name=DRAWING_APPLICATION_READER; "
    "Privilege Name=DRAWING_APPLICATION_MARKUP; Privilege Name=DRAWING_APPLICATION_EXPORT; "
    "Privilege Name=LockAttribute; Privilege Name=SecureAttribute; Privilege Name=IssueDocument; "
    "Privilege Name=CheckDocument;";

TEST_F(ConfigurationTest, EachClientIsToldItsProjectKindSymbolFolderStyleAndPrivileges)
{
    // Five clients are declared, then six requests follow; only the requests yield answers. The
    // first names no client, and the printer's carries an unrelated body that must not alter its
    // answer.
    const std::string steps =
        Client("reader", R"(Privileges="View Drawing;Print Drawing")") + Client("printer", R"(Privileges="Print Drawing")") +
        Client("sub", R"(Privileges="Print Drawing" ParentProject="2" AsBuilt="2")") +
        Client("asbuilt", R"(Privileges="Print Drawing" AsBuilt="2")") +
        Client("negative", R"(Privileges="Print Drawing" AsBuilt="-1")") + GetConfiguration("") +
        GetConfiguration("reader") + GetConfiguration("printer", "<Unexpected Junk=\"1\"/>") + GetConfiguration("sub") +
        GetConfiguration("asbuilt") + GetConfiguration("negative");
    const std::string style = R"(Colour="255" Weight="2")";
    // The angle brackets in the path check escaping: unescaped, they would break the answer's XML,
    // while a correct answer parses back to the same text.
    std::vector<xmlNode*> answers =
        Session(steps, {"--setting", "SymbolPath=/lib/sym<bols>", "--setting", "RadAzu::NonEditableStyle=" + style});
    const std::string head = "0x00000000 Response [ Configuration ProjectStatus=";
    const std::string library = " [ SymbolLibrary Path=/lib/sym<bols>; NonEditableStyle Colour=255 Weight=2;";
    // The request without a client gets the full list. "View Drawing" adds the reader privilege,
    // while "Print Drawing" adds none. The client with both ParentProject and AsBuilt is told
    // SubProject, so the parent wins. AsBuilt="2" alone gives AsBuilt; "-1" still gives Project,
    // yet both lose CreateObject.
    EXPECT_EQ(Outlines(answers),
              (std::vector<std::string>{
                  head + "Project" + library + " " + kEveryPrivilege + " Privilege Name=CreateObject; ]; ]",
                  head + "Project" + library + " Privilege Name=DRAWING_APPLICATION_READER; Privilege Name=CreateObject; ]; ]",
                  head + "Project" + library + " Privilege Name=CreateObject; ]; ]",
                  head + "SubProject" + library + " Privilege Name=CreateObject; ]; ]",
                  head + "AsBuilt" + library + " ]; ]",
                  head + "Project" + library + " ]; ]",
              }));
}

TEST_F(ConfigurationTest, TheStyleIsWrittenAsTheHostHoldsItAndLeftOutWhenTheHostHasNone)
{
    const std::string steps = Client("printer", R"(Privileges="Print Drawing")") + GetConfiguration("printer");
    // The rows separate a style that is not set, which leaves the element out, from one set to
    // empty text, which writes an element without attributes.
    struct Row {
        std::vector<std::string> settings;
        std::string answer; ///< the Response's inside, raw
    } rows[] = {
        {{"--setting", "SymbolPath=/s"},
         R"(<Configuration ProjectStatus="Project"><SymbolLibrary Path="/s"/><Privilege Name="CreateObject"/></Configuration>)"},
        {{"--setting", "SymbolPath=", "--setting", "RadAzu::NonEditableStyle="},
         R"(<Configuration ProjectStatus="Project"><SymbolLibrary Path=""/><NonEditableStyle/><Privilege Name="CreateObject"/></Configuration>)"},
        {{"--setting", "SymbolPath=/s", "--setting", "RadAzu::NonEditableStyle=Hatch=\"1\""},
         R"(<Configuration ProjectStatus="Project"><SymbolLibrary Path="/s"/><NonEditableStyle Hatch="1"/><Privilege Name="CreateObject"/></Configuration>)"},
    };
    for (const Row& row : rows) {
        std::vector<xmlNode*> answers = Session(steps, row.settings);
        ASSERT_EQ(answers.size(), 1u);
        std::vector<xmlNode*> response = Elements(answers[0]);
        ASSERT_FALSE(response.empty());
        xmlBufferPtr buffer = xmlBufferCreate();
        // The children are dumped as XML at level 0 without formatting, so no whitespace is added
        // and quoting and empty elements are compared exactly, which Outline would hide.
        for (xmlNode* child = response[0]->children; child; child = child->next)
            xmlNodeDump(buffer, documents.back()->doc, child, 0, 0);
        // The text is copied into a string before the buffer is freed, and a failed EXPECT does
        // not return, so the free below is still reached.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer))), row.answer)
            << (row.settings.empty() ? "no settings" : row.settings.back());
        xmlBufferFree(buffer);
    }
    HostRun malformed = Lmqhost(
        {"--setting", "SymbolPath=/s", "RadAzuConfig::GetConfiguration", Write("bad.xml", "not a request <").string()});
    EXPECT_EQ(malformed.status, 0) << malformed.err;
    // Only the beginning of the Configuration is matched; the privileges that follow are left open
    // here.
    EXPECT_NE(malformed.out.find(R"(<Configuration ProjectStatus="Project"><SymbolLibrary Path="/s"/>)"), std::string::npos)
        << "the request text is not read: " << malformed.out;
}

TEST_F(ConfigurationTest, DeleteFromDiagramWithoutAHostCommandAnswersNothingAndChangesNothing)
{
    const std::string open = Request("RadAzuDiagram::Open", R"(<Document ServerReference="2" Start="0" Count="100"/>)", "");
    // The same page is requested before and after the delete, so answers 0 and 2 can be compared
    // directly.
    std::vector<xmlNode*> answers =
        Session(open + Request("RadAzuDiagram::DeleteFromDiagram", R"(<Delete><Item ServerReference="5"/></Delete>)", "") + open);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(Attribute(answers[1], "HRESULT"), "0x00000000");
    // A bare "Response" means the element has neither attributes nor child elements.
    EXPECT_EQ(Outlines({answers[1]}), std::vector<std::string>{"0x00000000 Response"});
    EXPECT_TRUE(Messages(answers[1]).empty());
    // Without this check, two empty pages would pass the comparison that follows.
    EXPECT_FALSE(PageItems(answers[0]).empty());
    EXPECT_EQ(PageItems(answers[2]), PageItems(answers[0]));
}

} // namespace
