// The root element's name, end to end: a request read with the DOM reads its root's attributes
// and children whatever the root is called, and does under another name what it does under the
// name tools/lmqhost/README.md gives: the same answer, the same page and the same saved plant.
#include <string>
#include <vector>

#include <libxml/tree.h>
#include "lmqhostfixture.h"
#include "modifyfixture.h"
#include "plantsessionfixture.h"
#include "savedplant.h"

namespace {

using namespace lmqhosttest;

/// One request, under the README's root and under another.
struct RootRow {
    const char* name;
    std::string text;     ///< under the root the README names
    std::string renamed;  ///< the same request under another root
    const char* diagram;  ///< paged after the request
    bool echoed = false;  ///< the answer is the request's root back, under the name it came with
    std::string attributes = ""; ///< of the script's Request step
};

/// The name of a text's root element, past a declaration and comments.
std::string RootName(const std::string& text)
{
    size_t open = text.find('<');
    while (open != std::string::npos && (text.compare(open, 2, "<?") == 0 || text.compare(open, 4, "<!--") == 0))
        open = text.find('<', text.find(text[open + 1] == '?' ? "?>" : "-->", open));
    if (open == std::string::npos) return "";
    return text.substr(open + 1, text.find_first_of(" \t\r\n/>", open) - open - 1);
}

/// Whether an answer's Response holds anything.
bool Answered(xmlNode* answer)
{
    std::vector<xmlNode*> response = Elements(answer);
    return !response.empty() && !Elements(response[0]).empty();
}

class RequestRootsTest : public PlantSessionTest {
protected:
    /// What a client sees after a step on a fresh copy of the sample plant: the step's answer,
    /// then the page of a diagram, and the plant as saved.
    struct Seen {
        xmlNode* answer = nullptr; ///< none without a step
        std::string page, plant;
    };

    Seen Serve(const char* diagram, const std::string& step = "")
    {
        fs::copy_file(fs::path(LMQHOST).parent_path() / ".." / "share" / "sample.plant", plant,
                      fs::copy_options::overwrite_existing);
        std::vector<xmlNode*> answers = Session(step + Request("RadAzuDiagram::Open",
                                                               std::string("<Document ServerReference=\"") + diagram +
                                                                   "\" Start=\"0\" Count=\"500\"/>",
                                                               "alice"));
        Seen seen;
        if (answers.size() != (step.empty() ? 1u : 2u)) {
            ADD_FAILURE() << "answers: " << answers.size();
            return seen;
        }
        if (!step.empty()) seen.answer = answers.front();
        seen.page = Dump(answers.back());
        seen.plant = SavedPlant(plant).Contents();
        return seen;
    }

    /// The script step serving a request of this text, from a file beside the script.
    std::string Step(const char* name, const std::string& text, const std::string& attributes = "")
    {
        const std::string file = "request" + std::to_string(++files) + ".xml";
        Write(file, text);
        return "<Request Name=\"" + std::string(name) + "\" Client=\"alice\" File=\"" + file + "\"" + attributes + "/>\n";
    }

    int files = 0;
};

TEST_F(RequestRootsTest, ARequestReadWithTheDomIsServedAsUnderItsOwnRootWhateverTheRootIsCalled)
{
    std::string exchange = ReadAll(LM_EXAMPLES_DIR "/plantdata/unit-400.xml");
    ASSERT_NE(exchange.find("<PlantModel "), std::string::npos);
    std::string other = exchange;
    other.replace(other.find("<PlantModel "), 12, "<PlantData ");
    other.replace(other.rfind("</PlantModel>"), 13, "</PlantData>");
    const std::string remove = R"(<Delete><AnnotationElement ServerReference="15"/></Delete>)";
    const RootRow rows[] = {
        {"RadAzuDiagram::Modify", R"(<Modifications DocumentId="2">)" + remove + "</Modifications>",
         R"(<Msg DocumentId="2">)" + remove + "</Msg>", kPfd100},
        {"RadAzuDiagram::Modify", R"(<Modifications DocumentId="2">)" + remove + "</Modifications>",
         R"(<ModifyDoc DocumentId="2">)" + remove + "</ModifyDoc>", kPfd100},
        {"RadAzuDiagram::Modify", R"(<Modifications DocumentId="2">)" + remove + "</Modifications>",
         R"(<Msg DocumentId="2">)" + remove + "</Msg>", kPfd100, false, R"( Abort="Cancelled")"},
        {"RadAzuDiagram::MoveObjects", R"(<Move DocumentId="2" dX="0.1" dY="0"><Object ServerId="15"/></Move>)",
         R"(<Msg DocumentId="2" dX="0.1" dY="0"><Object ServerId="15"/></Msg>)", kPfd100, true},
        {"RadAzuDiagram::CopyObjects", R"(<Copy DocumentId="2" dX="0.1"><Object ServerId="15"/></Copy>)",
         R"(<Foo DocumentId="2" dX="0.1"><Object ServerId="15"/></Foo>)", kPfd100},
        {"RadAzuDiagram::ReplaceObject", R"(<Replace From="7" To="4"/>)", R"(<Foo From="7" To="4"/>)", kPfd100},
        {"RadAzuDiagram::ISOImport", exchange, other, kPid101},
        {"DwgManagement::CreateDiagramSet", R"(<DiagramSet Name="Area 9"><BasedOnDoc ServerReference="37" Name="PID-301"/></DiagramSet>)",
         R"(<Document Name="Area 9"><BasedOnDoc ServerReference="37" Name="PID-301"/></Document>)", kPid101},
        {"DwgManagement::CreateDiagramSet", R"(<DiagramSet Name="Area 9"/>)", R"(<Msg Name="Area 9"/>)", kPfd100},
        {"RadAzuDiagram::UseExistingObjects", R"(<UseExisting ServerReference="2" Status="1"/>)",
         R"(<Msg ServerReference="2" Status="1"/>)", kPfd100},
        {"RadAzuDiagram::ListUndrawnObjects", R"(<Objects Class="PlantItem"/>)", R"(<Foo Class="PlantItem"/>)", kPfd100},
        {"RadAzuDiagram::GetISOExportData", R"(<Export ServerReference="37"/>)", R"(<Foo ServerReference="37"/>)", kPid101},
    };
    const Seen untouched[] = {Serve(kPfd100), Serve(kPid101)};
    for (const RootRow& row : rows) {
        SCOPED_TRACE(row.name + (" under " + RootName(row.renamed)) + row.attributes);
        const Seen own = Serve(row.diagram, Step(row.name, row.text, row.attributes));
        const Seen renamed = Serve(row.diagram, Step(row.name, row.renamed, row.attributes));
        ASSERT_TRUE(own.answer && renamed.answer);
        if (row.echoed) { // the request's root comes back under the name it was sent with
            ASSERT_TRUE(Answered(renamed.answer));
            xmlNode* echo = Elements(Elements(renamed.answer)[0])[0];
            EXPECT_EQ(NameOf(echo), RootName(row.renamed));
            xmlNodeSetName(echo, reinterpret_cast<const xmlChar*>(RootName(row.text).c_str()));
        }
        // Under its own root it answers something or changes the plant, and the same under another.
        const Seen& before = untouched[row.diagram == kPfd100 ? 0 : 1];
        EXPECT_TRUE(Answered(own.answer) || own.plant != before.plant) << Dump(own.answer);
        EXPECT_EQ(Dump(renamed.answer), Dump(own.answer));
        EXPECT_EQ(renamed.page, own.page);
        EXPECT_TRUE(renamed.plant == own.plant) << "the saved plants differ";
    }
}

TEST_F(RequestRootsTest, ARequestReadByASchemaPassesOverARootItDoesNotKnow)
{
    // The schema names the root: another, or the right one in another letter case, reaches no
    // handler and asks for nothing.
    const std::string rows[][2] = {
        {"RadAzuDiagram::OpenDiagram", R"(<document ServerReference="2"/>)"},
        {"DwgManagement::RenameDiagram", R"(<Doc ServerReference="2" Name="PFD-100A"/>)"},
        {"RadAzuDiagram::HideLabels", R"(<Hide DocumentId="2"><Label ServerReference="74"/></Hide>)"},
    };
    const Seen untouched = Serve(kPfd100);
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0] + (" " + row[1]));
        const Seen seen = Serve(kPfd100, Step(row[0].c_str(), row[1]));
        ASSERT_NE(seen.answer, nullptr);
        EXPECT_EQ(NameOf(seen.answer), "Answer");
        EXPECT_EQ(Attribute(seen.answer, "HRESULT"), "0x00000000");
        EXPECT_FALSE(Answered(seen.answer)) << Dump(seen.answer);
        EXPECT_EQ(seen.page, untouched.page);
        EXPECT_TRUE(seen.plant == untouched.plant) << "the saved plant changed";
    }
}

} // namespace
