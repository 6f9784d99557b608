// Drawing templates end to end: lmqhost sessions list the templates of the sample with the
// conversion targets of the sample's template files, and hand out a template's file, never one
// outside the template folder.
#include "plantsessionfixture.h"

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "objectdb/database.h"
#include "objectdb/plantfile.h"
#include "savedplant.h"
#include "win/winutf.h"

namespace {

using namespace lmqhosttest;


class DrawingTemplatesTest : public PlantSessionTest {
protected:
    static std::string List() { return Request("RadAzuDiagram::ListDrawingTemplates", "<ListDrawingTemplates/>", ""); }
    static std::string Folders(const std::string& body)
    {
        return Request("RadAzuDiagram::GetDrawingTemplateFolders", body, "");
    }
    /// Each listed template as "Name BasedOn SheetSize [ConversionTargets]", with "-" for an
    /// attribute not written.
    static std::vector<std::string> Templates(xmlNode* answer)
    {
        std::vector<std::string> listed;
        for (xmlNode* response : Elements(answer))
            for (xmlNode* root : Elements(response))
                for (xmlNode* t : Elements(root)) {
                    std::string line;
                    for (const char* name : {"Name", "BasedOn", "SheetSize", "ConversionTargets"}) {
                        xmlChar* value = xmlGetProp(t, reinterpret_cast<const xmlChar*>(name));
                        line += (line.empty() ? "" : " ") + (value ? "[" + Attribute(t, name) + "]" : std::string("-"));
                        xmlFree(value);
                    }
                    listed.push_back(line);
                }
        return listed;
    }
    /// The paths of the files an answer attached.
    static std::vector<std::string> Attached(xmlNode* answer)
    {
        std::vector<std::string> paths;
        for (xmlNode* response : Elements(answer))
            for (xmlNode* file : Elements(response))
                if (std::string(reinterpret_cast<const char*>(file->name)) == "AttachedFile")
                    paths.push_back(Attribute(file, "Path"));
        return paths;
    }
};

TEST_F(DrawingTemplatesTest, TheSampleListsItsSixTemplatesWithTheTargetsOfTheirFiles)
{
    std::vector<xmlNode*> answers = Session(List(), {"--templates", kSampleTemplates});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(Attribute(answers[0], "HRESULT"), "0x00000000");
    EXPECT_EQ(Templates(answers[0]), (std::vector<std::string>{
                                         "[PFD] [PFD] - [PPID;Sim]",
                                         "[PPID] [PPID] - [PFD]",
                                         "[Sim] [Sim] - []",
                                         "[PIDDrawingTemplate] [PPID] [] [PFD]",
                                         "[PIDDrawingTemplateA0] [PPID] [A0] []",
                                         "[PFDDrawingTemplate] [PFD] [A1] []",
                                     }));
    // The listing made no instance to read the defaults: none is in the saved plant.
    std::unique_ptr<objectdb::Database> saved = lmqhosttest::TestDatabase();
    std::u16string problem;
    ASSERT_TRUE(objectdb::PlantFile::Load(plant.string(), saved->GetStore(), problem)) << ToUtf8(problem);
    EXPECT_TRUE(saved->GetStore().Instances(*saved->GetStore().Library().FindClass(u"DrawingTemplate")).empty());
}

TEST_F(DrawingTemplatesTest, AttachesTheFileOfANameInTheFolderAndRefusesAPath)
{
    struct Row {
        std::string body;
        std::string hresult;
        bool attached;
    };
    const Row rows[] = {
        {"<T Name=\"PPID\"/>", "0x00000000", true},
        {"<T Name=\"Sim\"/>", "0x00000000", false}, // no file: the host attaches nothing
        {"<T Name=\"ppid\"/>", "0x00000000", false},
        {"<T/>", "0x00000000", false},
        {"<T Name=\"../DrawingTemplates/PPID\"/>", "0x80070057", false},
        {"<T Name=\"a/b\"/>", "0x80070057", false},
        {"<T Name=\"..\\DrawingTemplates\\PPID\"/>", "0x80070057", false},
    };
    std::string steps;
    for (const Row& row : rows)
        steps += Folders(row.body);
    std::vector<xmlNode*> answers = Session(steps, {"--templates", kSampleTemplates});
    ASSERT_EQ(answers.size(), std::size(rows));
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(Attribute(answers[i], "HRESULT"), rows[i].hresult) << rows[i].body;
        std::vector<std::string> paths = Attached(answers[i]);
        EXPECT_EQ(paths.size(), rows[i].attached ? 1u : 0u) << rows[i].body;
        if (rows[i].attached) {
            EXPECT_EQ(paths[0], kSampleTemplates + "/DrawingTemplates/PPID.xml");
        }
    }
    EXPECT_NE(Text(answers[0]).find("SymbolMap Target=\"PFD\""), std::string::npos);
    EXPECT_NE(Text(answers[4]).find("../DrawingTemplates/PPID"), std::string::npos); // the name is told
}

TEST_F(DrawingTemplatesTest, WithoutATemplateStoreNothingIsReadOrAttached)
{
    std::vector<xmlNode*> answers = Session(List() + Folders("<T Name=\"PPID\"/>"), {"--templates", ""});
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(Templates(answers[0])[1], "[PPID] [PPID] - []");
    EXPECT_EQ(Attribute(answers[1], "HRESULT"), "0x00000000");
    EXPECT_TRUE(Attached(answers[1]).empty());
}

TEST_F(DrawingTemplatesTest, ReadsOnlyTheRootsSymbolMapsOfAWellFormedFile)
{
    const fs::path folder = dir / "templates" / "DrawingTemplates";
    fs::create_directories(folder);
    Write("templates/DrawingTemplates/PFD.xml", "<Map><SymbolMap/><SymbolMap Target=\"PPID\"/></Map>");
    Write("templates/DrawingTemplates/PPID.xml", "<Map><SymbolMap Target=\"PFD\"/><G><SymbolMap Target=\"Sim\"/></G></Map>");
    Write("templates/DrawingTemplates/Sim.xml", "<Map><SymbolMap Target=\"PFD\"/>");
    const std::string templates = (dir / "templates").string();
    std::vector<xmlNode*> answers = Session(List(), {"--templates", templates});
    ASSERT_EQ(answers.size(), 1u);
    std::vector<std::string> listed = Templates(answers[0]);
    ASSERT_GE(listed.size(), 3u);
    EXPECT_EQ(listed[0], "[PFD] [PFD] - [;PPID]");
    EXPECT_EQ(listed[1], "[PPID] [PPID] - [PFD]");
    EXPECT_EQ(listed[2], "[Sim] [Sim] - []");
    // A request that is no XML for the DOM, a DOCTYPE included, fails with the reader's code and
    // attaches nothing.
    for (const char* request : {"<!DOCTYPE T><T Name=\"PPID\"/>", "not xml", ""}) {
        HostRun r = Lmqhost({"--templates", templates, "RadAzuDiagram::GetDrawingTemplateFolders",
                             Write("request.xml", request).string()});
        EXPECT_EQ(r.status, 1) << request << r.err;
        EXPECT_EQ(r.FailureHresult(), "0xC00CE5A1") << request << r.err;
        EXPECT_EQ(r.out.find("AttachedFile"), std::string::npos) << request;
    }
}

// A template saved as UTF-16 (as ListDrawingTemplates reads it) is handed out as its text, and
// one holding a control character fails by its name: the transcript stays XML either way, and
// the session goes on.
TEST_F(DrawingTemplatesTest, AFileInAnotherEncodingOrWithACharacterXmlCannotCarryKeepsTheTranscriptXml)
{
    fs::create_directories(dir / "templates" / "DrawingTemplates");
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?><Map><SymbolMap Target=\"PFD\"/></Map>"))
        utf16 += std::string{c, '\0'};
    Write("templates/DrawingTemplates/PPID.xml", utf16);
    Write("templates/DrawingTemplates/PFD.xml", "<Map>\x01</Map>");
    const std::string templates = (dir / "templates").string();
    std::vector<xmlNode*> answers =
        Session(Folders("<T Name=\"PPID\"/>") + Folders("<T Name=\"PFD\"/>") + List(), {"--templates", templates});
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(Attribute(answers[0], "HRESULT"), "0x00000000");
    ASSERT_EQ(Attached(answers[0]).size(), 1u);
    EXPECT_EQ(Text(answers[0]), "<?xml version=\"1.0\" encoding=\"UTF-16\"?><Map><SymbolMap Target=\"PFD\"/></Map>");
    EXPECT_EQ(NameOf(answers[1]), "Failure");
    EXPECT_EQ(Attribute(answers[1], "HRESULT"), "0x8007000D");
    EXPECT_NE(Text(answers[1]).find(templates + "/DrawingTemplates/PFD.xml"), std::string::npos) << Text(answers[1]);
    EXPECT_EQ(Templates(answers[2])[1], "[PPID] [PPID] - [PFD]"); // the same file, as the listing reads it
}

} // namespace
