// Diagrams and sets through the services objects a script gets from the host, end to end:
// sessions of lmqhost over the sample plant, each read back by a later process.
#include "plantsessionfixture.h"

namespace {

using namespace lmqhosttest;

constexpr const char* kUnit100 = "1";
constexpr const char* kPfd100 = "2";
constexpr const char* kPid101 = "37";

class ObjectServicesTest : public PlantSessionTest {
protected:
    /// An automation call: a method of the services of the kind for the item ("" for none), or,
    /// with no kind, of Main; each argument "Type:text".
    static std::string Invoke(const std::string& method, const std::string& kind, const std::string& item,
                              const std::vector<std::string>& args = {}, const std::string& client = "")
    {
        std::string step = "<Invoke Client=\"" + client + "\" Method=\"" + method + "\"" +
                           (kind.empty() ? "" : " Services=\"" + kind + "\"") +
                           (item.empty() ? "" : " Item=\"" + item + "\"") + ">";
        for (const std::string& arg : args) {
            size_t colon = arg.find(':');
            step += "<Arg Type=\"" + arg.substr(0, colon) + "\">" + arg.substr(colon + 1) + "</Arg>";
        }
        return step + "</Invoke>\n";
    }
    static std::string Open(const std::string& id, const std::string& status, const std::string& client = "")
    {
        return Request("RadAzuDiagram::OpenDiagram",
                       "<Document ServerReference=\"" + id + "\" Status=\"" + status + "\"/>", client);
    }
    static std::string Page(const std::string& id, const std::string& status)
    {
        return Request("RadAzuDiagram::Open",
                       "<Document ServerReference=\"" + id + "\" Status=\"" + status + "\" Start=\"0\" Count=\"100\"/>");
    }
    /// "HRESULT out" of an <Invoked> or a <Failure>, with the failure's first description.
    static std::string Outcome(xmlNode* step)
    {
        std::string out = Attribute(step, "HRESULT");
        for (xmlNode* child : Elements(step))
            if (std::string(reinterpret_cast<const char*>(child->name)) == "Out") out += " " + Text(child);
        if (std::string(reinterpret_cast<const char*>(step->name)) == "Failure") {
            const std::string description = Text(step);
            out += " " + ErrorAttribute(description.substr(0, description.find('\n')), "Desc");
        }
        return out;
    }
};

TEST_F(ObjectServicesTest, AScriptReviewsRenamesAndDeletesThroughTheServicesAndADiagramInUseStays)
{
    std::vector<xmlNode*> a = Session(
        Invoke("SubmitDiagram", "7", kPfd100) + Invoke("CheckDiagram", "7", kPfd100) +
        Invoke("IssueDiagram", "7", kPfd100, {"BSTR:B", "BSTR:Design"}) + Invoke("SubmitDiagram", "7", "") +
        Invoke("RenameDiagram", "7", "", {"BSTR:X"}) + Invoke("RenameDiagram", "7", kPid101, {"BSTR:PID-101A"}) +
        Invoke("RenameDocumentSet", "8", kUnit100, {"BSTR:Unit 100A"}) + Open(kPid101, "1", "alice") +
        Invoke("DeleteDiagram", "7", kPid101) + Invoke("DeleteDocumentSet", "8", kUnit100) +
        Invoke("CheckDiagram", "7", kPid101) + Invoke("DeleteDiagram", "9", kPid101) +
        Invoke("CreateDiagram", "", "", {"BSTR:PFD-200", "Empty:", "Empty:", "Empty:", "Empty:", "Object:1"}) +
        Invoke("CreateDocumentSet", "", "", {"BSTR:Unit 200", "I4:0"}));
    ASSERT_EQ(a.size(), 14u);
    for (size_t i : {0, 1, 2, 3, 5, 6})
        EXPECT_EQ(Outcome(a[i]), "0x00000000") << i;
    EXPECT_EQ(Outcome(a[4]), "0x80004005 No diagram context specified");
    EXPECT_EQ(Outcome(a[8]), "0x80004005 Diagram PID-101A is currently in use");
    EXPECT_EQ(Outcome(a[9]), "0x80004005 Diagram PID-101A is currently in use");
    EXPECT_EQ(Outcome(a[10]), "0x80004005 There is currently no submitted state of this diagram to check");
    EXPECT_EQ(Attribute(a[11], "HRESULT"), "0x8000FFFF");
    const std::string made = Outcome(a[12]);
    EXPECT_EQ(made.substr(0, 11), "0x00000000 ");
    EXPECT_EQ(Outcome(a[13]).substr(0, 11), "0x00000000 ");

    // A later process: the issue with its texts, the names, nothing deleted, the new diagram.
    std::vector<xmlNode*> b = Session(Page(kPfd100, "4") + Open(kPid101, "1") + Open(made.substr(11), "1") +
                                      Request("DwgManagement::ListDiagrams", "<Document/>"));
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(Attribute(DocumentRecord(b[0]), "RevisionLevel"), "B");
    EXPECT_EQ(Attribute(DocumentRecord(b[1]), "Name"), "PID-101A");
    EXPECT_EQ(Attribute(DocumentRecord(b[2]), "Name"), "PFD-200");
    xmlNode* set = Elements(Elements(Elements(b[3])[0])[0])[0];
    EXPECT_EQ(Attribute(set, "Name"), "Unit 100A");
}

} // namespace
