// Request text that asks for nothing a client could be told was done, end to end: text that is
// not well-formed XML, bytes that are not UTF-8, another request's root where a schema reads the
// text, a diagram or a set without a name. Each fails (or does nothing) and leaves the saved plant as it was.
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "lmqhostfixture.h"
#include "modifyfixture.h"
#include "plantsessionfixture.h"
#include "savedplant.h"

namespace {

using namespace lmqhosttest;

class RequestTextTest : public PlantSessionTest {
protected:
    /// A script step serving the text of a file written beside the script.
    std::string FileRequest(const std::string& name, const std::string& text, const std::string& attributes = "")
    {
        const std::string file = "request" + std::to_string(++files) + ".xml";
        Write(file, text);
        return "<Request Name=\"" + name + "\" Client=\"alice\" File=\"" + file + "\"" + attributes + "/>\n";
    }

    int files = 0;
};

/// Every diagram and set, then PFD-100's page: what a client sees of the plant.
const std::string kList = "<Request Name=\"DwgManagement::ListDiagrams\" Client=\"alice\"><List/></Request>\n";
const std::string kLook = kList + "<Request Name=\"RadAzuDiagram::Open\" Client=\"alice\"><Document ServerReference=\"2\" "
                                  "Start=\"0\" Count=\"100\"/></Request>\n";

TEST_F(RequestTextTest, TextThatIsNotWellFormedFailsWithTheReadersPlaceInEveryRequestReadAsADocument)
{
    // Each request the service loads into a DOM, its text cut short.
    const struct {
        const char* name;
        std::string text;
        std::string attributes = "";
    } rows[] = {
        {"RadAzuDiagram::Modify", R"(<Modifications DocumentId="2"><Modify>)"},
        {"RadAzuDiagram::Modify", R"(<Modifications DocumentId="2"><Delete>)", R"( Abort="Cancelled")"},
        {"RadAzuDiagram::MoveObjects", R"(<Move DocumentId="2" dX="1" dY="0"><Object ServerId="22"/>)"},
        {"RadAzuDiagram::CopyObjects", R"(<Copy DocumentId="2" dX="1" dY="0"><Object ServerId="22"/>)"},
        {"RadAzuDiagram::ListUndrawnObjects", R"(<Objects Class="ProcessVessel")"},
        {"RadAzuDiagram::UseExistingObjects", R"(<UseExisting ServerReference="2")"},
        {"RadAzuDiagram::ReplaceObject", R"(<Replace From="3" To="4")"},
        {"RadAzuStockpile::ListViews", R"(<Organisation Name="By Diagram">)"},
        {"RadAzuStockpile::ListObjects", R"(<View Name="By Diagram" FilterName="PFD-100" Parent="2">)"},
        {"DwgManagement::CreateDiagramSet", R"(<DiagramSet Name="Area 9"><BasedOnDoc ServerReference="2"/>)"},
        {"RadAzuDiagram::ISOImport", R"(<PlantModel ServerReference="37"><Drawing>)"},
        {"RadAzuDiagram::GetISOExportData", R"(<Export ServerReference="37">)"},
        {"RadAzuDiagram::GetDrawingTemplateFolders", R"(<DrawingTemplate Name="PFD">)"},
    };
    Session(kLook); // the first page makes the labels' data views
    const std::string before = SavedPlant(plant).Contents();
    std::string steps = kLook;
    for (const auto& row : rows)
        steps += FileRequest(row.name, row.text, row.attributes);
    std::vector<xmlNode*> answers = Session(steps + kLook);
    ASSERT_EQ(answers.size(), std::size(rows) + 4);
    for (size_t i = 0; i < std::size(rows); ++i) {
        xmlNode* failure = answers[2 + i];
        SCOPED_TRACE(rows[i].name + rows[i].attributes);
        EXPECT_EQ(NameOf(failure), "Failure");
        EXPECT_EQ(Attribute(failure, "HRESULT"), "0xC00CE5A1");
        const std::string description = Text(failure);
        EXPECT_EQ(ErrorAttribute(description, "Desc").rfind("MSXML Fatal error: ", 0), 0u) << description;
        EXPECT_NE(description.find("Activity=\"Parsing XML (Ln 1, Col "), std::string::npos) << description;
    }
    for (size_t i : {0, 1})
        EXPECT_EQ(Dump(answers[i]), Dump(answers[std::size(rows) + 2 + i]));
    EXPECT_TRUE(SavedPlant(plant).Contents() == before) << "the saved plant changed";
}

TEST_F(RequestTextTest, AnotherRequestsRootCreatesNothingAndADiagramOrSetWithoutANameIsRefused)
{
    const struct {
        const char* name;
        std::string text;
        std::string hresult;
        std::string description; ///< of the failure; none: an empty answer
    } rows[] = {
        // Read by a DOM, a root of any name is read: one without a Name is refused as DiagramSet's is.
        {"DwgManagement::CreateDiagramSet", "<Foo/>", "0x80070057", "The request has no Name"},
        {"DwgManagement::CreateDiagramSet", "<DiagramSet/>", "0x80070057", "The request has no Name"},
        {"DwgManagement::CreateDiagramSet", R"(<DocumentSet Name=""><BasedOnDoc ServerReference="37" Name="P-9"/></DocumentSet>)",
         "0x80070057", "The request has no Name"},
        // Read by a schema, another root is passed over: nothing is done and nothing answered.
        {"DwgManagement::CreateDiagram", R"(<Foo Name="P-9"/>)", "0x00000000", ""},
        {"DwgManagement::CreateDiagram", R"(<Document Parent="1"/>)", "0x80070057", "The request has no Name"},
        {"DwgManagement::CreateDiagram", R"(<Document Name=""/>)", "0x80070057", "The request has no Name"},
        {"RadAzuDiagram::CreateTemplate", R"(<Foo Name="Skid"><Object ID="89" Name="Pump" Core="1"/></Foo>)", "0x00000000", ""},
    };
    Session(kLook); // the first page makes the labels' data views
    const std::string before = SavedPlant(plant).Contents();
    std::string steps = kLook;
    for (const auto& row : rows)
        steps += Request(row.name, row.text, "alice");
    std::vector<xmlNode*> answers = Session(steps + kLook);
    ASSERT_EQ(answers.size(), std::size(rows) + 4);
    for (size_t i = 0; i < std::size(rows); ++i) {
        xmlNode* answer = answers[2 + i];
        SCOPED_TRACE(rows[i].name + (" " + rows[i].text));
        EXPECT_EQ(Attribute(answer, "HRESULT"), rows[i].hresult);
        if (rows[i].description.empty()) {
            std::vector<xmlNode*> response = Elements(answer);
            ASSERT_EQ(response.size(), 1u) << Dump(answer);
            EXPECT_TRUE(Elements(response[0]).empty()) << Dump(answer);
        } else {
            EXPECT_EQ(ErrorAttribute(Text(answer), "Desc"), rows[i].description) << Dump(answer);
        }
    }
    for (size_t i : {0, 1})
        EXPECT_EQ(Dump(answers[i]), Dump(answers[std::size(rows) + 2 + i]));
    EXPECT_TRUE(SavedPlant(plant).Contents() == before) << "the saved plant changed";
}

TEST_F(RequestTextTest, ASetOrLabelOfNoIdFailsWithTheStoresCodeAndNothingIsDeleted)
{
    // Each fetches what it names whatever the id: an empty answer would read as a set deleted or a
    // label with no options.
    const std::string rows[][2] = {
        {"DwgManagement::DeleteDiagramSet", R"(<DocumentSet ServerReference="0" Force="1"/>)"},
        {"DwgManagement::DeleteDiagramSet", R"(<DocumentSet ServerReference="-1" Force="1"/>)"},
        {"DwgManagement::DeleteDiagramSet", R"(<DocumentSet Force="1"/>)"},
        {"RadAzuDiagram::QueryFieldEnum", R"(<QueryFieldEnum DocumentId="2" Status="1" LabelId="0" FieldId="5"/>)"},
        {"RadAzuDiagram::QueryFieldEnum", R"(<QueryFieldEnum DocumentId="2" Status="1" LabelId="-1" FieldId="5"/>)"},
        {"RadAzuDiagram::QueryFieldEnum", R"(<QueryFieldEnum DocumentId="2" Status="1" FieldId="5"/>)"},
    };
    Session(kLook); // the first page makes the labels' data views
    const std::string before = ReadAll(plant);
    std::string steps = kLook;
    for (const auto& row : rows)
        steps += Request(row[0], row[1], "alice");
    std::vector<xmlNode*> answers = Session(steps + kLook);
    ASSERT_EQ(answers.size(), std::size(rows) + 4);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i][0] + (" " + rows[i][1]));
        EXPECT_EQ(NameOf(answers[2 + i]), "Failure");
        EXPECT_EQ(Attribute(answers[2 + i], "HRESULT"), "0x8004B001");
    }
    for (size_t i : {0, 1})
        EXPECT_EQ(Dump(answers[i]), Dump(answers[std::size(rows) + 2 + i]));
    EXPECT_TRUE(ReadAll(plant) == before) << "the plant file changed";
}

TEST_F(RequestTextTest, BytesThatAreNotUtf8AreRefusedAsMalformedXmlAndNothingIsStored)
{
    const std::string bad = "<Document Name=\"\xFF\xFE\xC3\"/>";
    const std::string before = SavedPlant(plant).Contents();
    // In a script the request served from a file fails; the session goes on and lists no new diagram.
    std::vector<xmlNode*> answers = Session(kList + FileRequest("DwgManagement::CreateDiagram", bad) + kList);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(NameOf(answers[1]), "Failure");
    EXPECT_EQ(Attribute(answers[1], "HRESULT"), "0xC00CE5A1");
    EXPECT_NE(Text(answers[1]).find("is not well-formed XML: it is not UTF-8 at byte offset 16 (0xFF)"), std::string::npos)
        << Text(answers[1]);
    EXPECT_EQ(Dump(answers[0]), Dump(answers[2]));
    // One request, from a file and from standard input.
    const std::string file = Write("bad.xml", bad).string();
    for (const auto& [source, input] : {std::pair{file, std::string()}, std::pair{std::string("-"), bad}}) {
        HostRun r = Lmqhost({"--db", plant.string(), "--save", "DwgManagement::CreateDiagram", source}, input);
        EXPECT_EQ(r.status, 1) << source;
        EXPECT_EQ(r.out, "") << source;
        EXPECT_EQ(r.FailureHresult(), "0xC00CE5A1") << source;
        EXPECT_NE(r.FailureDescription().find("not UTF-8 at byte offset 16 (0xFF)"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(SavedPlant(plant).Contents() == before) << "the saved plant changed";
}

} // namespace
