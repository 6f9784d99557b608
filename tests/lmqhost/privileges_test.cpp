// The service enforces the privileges it reports, end to end: every request and automation
// method that needs a privilege on a diagram is refused to a client without it, on a copy of the
// sample plant served with --save, and the copy is left as it was (byte for byte, and as a second
// process pages the diagram); the same step by a client holding the privilege is served. The
// tables run again with the handlers' early checks of writes switched off, where the judge of
// what a call writes alone decides: the verdicts are the same.
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "objectdb/builder.h"
#include "savedplant.h"
#include "scriptsteps.h"

namespace lmqhosttest {
namespace {

// The privileges of the two clients of a case: everything but the one the step needs, and that
// one with what reading the answer takes.
constexpr const char* kAllButAuthor = "View Drawing;Print Drawing;Export Drawing;CheckDocument;IssueDocument";
constexpr const char* kAuthor = "Author Drawing;View Drawing";
constexpr const char* kAllButView = "Author Drawing;Markup Drawing;Print Drawing;Export Drawing";
constexpr const char* kView = "View Drawing";

/// A refused read answers as the open's refusal does.
constexpr const char* kViewRefusal = "The current user does not have the view drawing privilege for this diagram";

struct PrivilegeCase {
    const char* label;    ///< the test's name
    std::string step;     ///< the script step, "CLIENT" standing for the client's id
    const char* lacking;  ///< the privileges of the client that is refused
    const char* holding;  ///< the privileges of the client that is served
    const char* diagram;  ///< the diagram a second process pages afterwards
    const char* refusal;  ///< the failure's description; null: a refused read, answered as the open's refusal
    const char* setup = nullptr; ///< steps a client holding every privilege takes first, saved into the copy
};

#define DIAGRAM_SERVICES " Services=\"7\""
#define SET_SERVICES " Services=\"8\""
#define ITEM(id) " Item=\"" id "\""
#define ARG(type, text) "<Arg Type=\"" type "\">" text "</Arg>"

constexpr const char* kAuthorPfd100 = "The current user does not have the author drawing privilege for diagram PFD-100";
constexpr const char* kAuthorPid101 = "The current user does not have the author drawing privilege for diagram PID-101";
constexpr const char* kAuthorPfd200 = "The current user does not have the author drawing privilege for diagram PFD-200";
constexpr const char* kAuthorGlobal = "The current user does not have the author drawing privilege";
constexpr const char* kViewPfd100 = "The current user does not have the view drawing privilege for diagram PFD-100";

const PrivilegeCase kCases[] = {
    // ---- writes: "Author Drawing" on the diagram
    {"CreateDiagramSetBasedOnADiagram",
     Request("DwgManagement::CreateDiagramSet", "<DiagramSet Name=\"Unit 300\"><BasedOnDoc ServerReference=\"37\" Name=\"PID-301\"/></DiagramSet>"),
     kAllButAuthor, kAuthor, "37", kAuthorPid101},
    {"CreateDiagramSetOfNoDiagram", Request("DwgManagement::CreateDiagramSet", "<DiagramSet Name=\"Unit 300\"/>"), kAllButAuthor, kAuthor,
     "2", kAuthorGlobal},
    {"DeleteDiagramSet", Request("DwgManagement::DeleteDiagramSet", "<DocumentSet ServerReference=\"86\" Force=\"1\"/>"),
     kAllButAuthor, kAuthor, "91", kAuthorPfd200},
    // A new diagram has no rows of its own: the judge refuses it by its name, on the global privilege.
    {"CreateDiagram", Request("DwgManagement::CreateDiagram", "<Document Name=\"RT-1\" DiagramClass=\"PIDDrawingTemplate\"/>"),
     kAllButAuthor, kAuthor, "2", "The current user does not have the author drawing privilege for diagram RT-1"},
    {"RenameDiagram", Request("DwgManagement::RenameDiagram", "<Document ServerReference=\"37\" Name=\"PID-101A\"/>"),
     kAllButAuthor, kAuthor, "37", kAuthorPid101},
    {"DeleteDiagram", Request("DwgManagement::DeleteDiagram", "<Document ServerReference=\"37\" Status=\"1\" Force=\"1\"/>"),
     "Print Drawing", kAuthor, "37", kAuthorPid101},
    {"SubmitDiagram", Request("DwgManagement::SubmitDiagram", "<Document ServerReference=\"2\" Force=\"1\"/>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"WithdrawDiagram", Request("DwgManagement::WithdrawDiagram", "<Document ServerReference=\"37\" Force=\"1\"/>"),
     kAllButAuthor, kAuthor, "37", kAuthorPid101},
    {"ModifyDiagram", Request("DwgManagement::ModifyDiagram", "<Document ServerReference=\"2\" Name=\"PFD-100A\"/>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"Modify",
     Request("RadAzuDiagram::Modify",
             "<Modifications DocumentId=\"2\"><Delete><AnnotationElement ServerReference=\"22\"/></Delete></Modifications>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"LinkSheetConnectors",
     Request("RadAzuDiagram::LinkSheetConnectors",
             "<LinkSheetConnectors ThisDocumentId=\"91\" ThisSheetConnectorId=\"100\" OtherDocumentId=\"102\" OtherSheetConnectorId=\"111\"/>"),
     kAllButAuthor, kAuthor, "91", kAuthorPfd200},
    {"UnLinkSheetConnectors",
     Request("RadAzuDiagram::UnLinkSheetConnectors", "<UnLinkSheetConnectors ThisDocumentId=\"91\" ThisSheetConnectorId=\"100\"/>"),
     kAllButAuthor, kAuthor, "91", kAuthorPfd200,
     "<Request Name=\"RadAzuDiagram::LinkSheetConnectors\" Client=\"root\"><LinkSheetConnectors ThisDocumentId=\"91\" "
     "ThisSheetConnectorId=\"100\" OtherDocumentId=\"102\" OtherSheetConnectorId=\"111\"/></Request>"},
    {"HideLabels", Request("RadAzuDiagram::HideLabels", "<HideLabels DocumentId=\"2\"><Label ServerReference=\"74\"/></HideLabels>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"ShowLabels", Request("RadAzuDiagram::ShowLabels", "<ShowLabels DocumentId=\"2\"><Label ServerReference=\"74\"/></ShowLabels>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100,
     "<Request Name=\"RadAzuDiagram::HideLabels\" Client=\"root\"><HideLabels DocumentId=\"2\"><Label ServerReference=\"74\"/>"
     "</HideLabels></Request>"},
    {"DiagramUnitSet", Request("RadAzuDiagram::DiagramUnitSet", "<DiagramUnitSet DocumentId=\"2\" Name=\"Metric\"/>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"CopyLabelCase",
     Request("RadAzuDiagram::CopyLabelCase", "<CopyLabelCase DocumentId=\"2\" LabelSymbolId=\"74\" FromCaseId=\"1\" ToCaseId=\"2\"/>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"AddFittingToADrawnObject", Request("RadAzuDiagram::AddFitting", "<AddFitting Parent=\"7\" Type=\"FittingNode\"/>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    // The expansion's own modify draws the skid's items on PFD-100 and is refused there: the
    // expansion, which outlives a modify that fails, fails with that refusal, told once.
    {"ExpandTemplate", Request("RadAzuDiagram::ExpandTemplate", "<ExpandTemplate Template=\"PumpSkid\" Target=\"15\"/>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"SetFilteredCategories", Request("RadAzuDiagram::SetFilteredCategories", "<FilteredCategories DiagramId=\"2\" Filtered=\"Pipes\"/>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"MoveObjects",
     Request("RadAzuDiagram::MoveObjects", "<Move DocumentId=\"2\" dX=\"0.01\" dY=\"0\"><Object ServerId=\"15\"/></Move>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"CopyObjects", Request("RadAzuDiagram::CopyObjects", "<Copy DocumentId=\"2\" dX=\"0.1\"><Object ServerId=\"15\"/></Copy>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"ReplaceAPlantObjectDrawnOnTwoDiagrams", Request("RadAzuDiagram::ReplaceObject", "<Replace From=\"7\" To=\"4\"/>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"ISOImport", "<Request Name=\"RadAzuDiagram::ISOImport\" Client=\"CLIENT\" File=\"" LM_EXAMPLES_DIR "/plantdata/unit-400.xml\"/>",
     kAllButAuthor, kAuthor, "37", kAuthorPid101},
    // ---- automation methods that write
    {"MainCreateDiagram",
     Invoke("CreateDiagram", "", ARG("BSTR", "PFD-300") ARG("Empty", "") ARG("Empty", "") ARG("Empty", "") ARG("Empty", "") ARG("Object", "1")),
     kAllButAuthor, kAuthor, "2", "The current user does not have the author drawing privilege for diagram PFD-300"},
    {"MainCreateDocumentSet", Invoke("CreateDocumentSet", "", ARG("BSTR", "Unit 300") ARG("I4", "37")), kAllButAuthor, kAuthor,
     "37", kAuthorPid101},
    {"MainLinkFlowsheets", Invoke("LinkFlowsheets", "", ARG("I4", "100") ARG("I4", "91") ARG("I4", "111") ARG("I4", "102")),
     kAllButAuthor, kAuthor, "91", kAuthorPfd200},
    // ids as text and as reals are resolved as the link then uses them
    {"MainLinkFlowsheetsByText",
     Invoke("LinkFlowsheets", "", ARG("BSTR", "100") ARG("BSTR", " 91") ARG("BSTR", "+111") ARG("BSTR", "102")), kAllButAuthor,
     kAuthor, "91", kAuthorPfd200},
    {"MainLinkFlowsheetsByReals", Invoke("LinkFlowsheets", "", ARG("R8", "100") ARG("R8", "91") ARG("R8", "111") ARG("R8", "102")),
     kAllButAuthor, kAuthor, "91", kAuthorPfd200},
    {"MainChangeDiagramDimensionSet", Invoke("ChangeDiagramDimensionSet", "", ARG("BSTR", "Metric")), kAllButAuthor, kAuthor, "2",
     kAuthorPfd100},
    // The sample's template PumpSkid (72) takes the pump's tag into its motor, which no diagram draws.
    {"MainTransferDataOnTemplate",
     Invoke("TransferDataOnTemplate", "", ARG("BSTR", "PumpSkid") ARG("I4", "72") ARG("I4", "7")), kAllButAuthor, kAuthor, "2",
     kAuthorGlobal},
    {"ServicesSubmitDiagram", Invoke("SubmitDiagram", DIAGRAM_SERVICES ITEM("2"), ""), kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"ServicesRenameDiagram", Invoke("RenameDiagram", DIAGRAM_SERVICES ITEM("2"), ARG("BSTR", "PFD-100A")), kAllButAuthor, kAuthor,
     "2", kAuthorPfd100},
    {"ServicesDeleteDiagram", Invoke("DeleteDiagram", DIAGRAM_SERVICES ITEM("37"), ""), kAllButAuthor, kAuthor, "37", kAuthorPid101},
    {"ServicesCreateLabelSymbol",
     Invoke("CreateLabelSymbol", DIAGRAM_SERVICES ITEM("2"),
            ARG("BSTR", "Labels\\Stream Data.sym") ARG("I4", "1") ARG("R8", "0.3") ARG("R8", "0.15") ARG("Missing", "") ARG("Missing", "")
                ARG("Missing", "") ARG("BSTR", "Stream") ARG("Object", "28") ARG("R8", "0.33") ARG("R8", "0.11")),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"ServicesDeleteDocumentSet", Invoke("DeleteDocumentSet", SET_SERVICES ITEM("86"), ""), kAllButAuthor, kAuthor, "91",
     kAuthorPfd200},
    // ---- reads: "View Drawing" on the diagram
    {"ListObjectsByDiagram",
     Request("RadAzuStockpile::ListObjects", "<View Name=\"PFD-100\" FilterName=\"2\" Parent=\"By Diagram\"/>"), kAllButView, kView,
     "2", nullptr},
    {"Open", Request("RadAzuDiagram::Open", "<Document ServerReference=\"2\" Start=\"0\" Count=\"5\"/>"), kAllButView, kView, "2",
     nullptr},
    {"GetDiagramSize", Request("RadAzuDiagram::GetDiagramSize", "<Document ServerReference=\"2\" Status=\"1\"/>"), kAllButView, kView,
     "2", nullptr},
    {"ModifyAborted",
     "<Request Name=\"RadAzuDiagram::Modify\" Client=\"CLIENT\" Abort=\"Cancelled\"><Modifications DocumentId=\"2\"><Delete>"
     "<AnnotationElement ServerReference=\"22\"/></Delete></Modifications></Request>",
     kAllButView, kView, "2", nullptr},
    {"GetAvailableSheetConnectors",
     Request("RadAzuDiagram::GetAvailableSheetConnectors", "<GetAvailableSheetConnectors ThisDocumentId=\"91\" ThisSheetConnectorId=\"100\"/>"),
     kAllButView, kView, "91", nullptr},
    {"ShowDiagramChanges", Request("RadAzuDiagram::ShowDiagramChanges", "<ShowDiagramChanges DocumentId=\"2\" FromLastIssue=\"1\"/>"),
     kAllButView, kView, "2", nullptr},
    {"SheetConnectorInfo",
     Request("RadAzuDiagram::SheetConnectorInfo", "<SheetConnectorInfo DiagramId=\"91\" SheetConnectorId=\"100\"/>"), kAllButView,
     kView, "91", nullptr},
    {"ListHiddenLabels", Request("RadAzuDiagram::ListHiddenLabels", "<ListHiddenLabels DocumentId=\"2\"/>"), kAllButView, kView, "2",
     nullptr},
    {"HighlightSheetConnectors",
     Request("RadAzuDiagram::HighlightSheetConnectors", "<HighlightSheetConnectors DocumentId=\"102\"/>"), kAllButView, kView, "102",
     nullptr},
    {"GetConnectionFramesOfADiagram", Request("RadAzuDiagram::GetConnectionFrames", "<GetConnectionFrames DocumentId=\"91\"/>"),
     kAllButView, kView, "91", nullptr},
    {"QueryFieldEnum",
     Request("RadAzuDiagram::QueryFieldEnum", "<QueryFieldEnum DocumentId=\"2\" Status=\"1\" LabelId=\"74\" FieldId=\"5\"/>"),
     kAllButView, kView, "2", nullptr},
    {"GetISOExportData", Request("RadAzuDiagram::GetISOExportData", "<Export ServerReference=\"37\"/>"), kAllButView, kView, "37",
     nullptr},
    {"CompareDiagrams",
     Request("RadAzuDiagram::CompareDiagrams",
             "<XMLMessage><CompareDiagrams><Diagram1 DocumentId1=\"2\" Status1=\"1\"/><Diagram2 DocumentId2=\"37\" Status2=\"1\"/>"
             "</CompareDiagrams></XMLMessage>"),
     kAllButView, kView, "2", nullptr},
    {"UseExistingObjects", Request("RadAzuDiagram::UseExistingObjects", "<UseExisting ServerReference=\"2\" Status=\"1\"/>"),
     kAllButView, kView, "2", nullptr},
    // ---- automation methods that read: a method has no empty answer, so it fails
    {"ServicesDiagramObjects", Invoke("DiagramObjects", DIAGRAM_SERVICES ITEM("2"), ""), kAllButView, kView, "2", kViewPfd100},
    {"ServicesGetRealFieldsWithUOM", Invoke("GetRealFieldsWithUOM", DIAGRAM_SERVICES ITEM("2"), ""), kAllButView, kView, "2",
     kViewPfd100},
};

#undef DIAGRAM_SERVICES
#undef SET_SERVICES
#undef ITEM
#undef ARG

/// A copy of the sample plant as saved, once per case, with the case's setup taken.
class PrivilegeTest : public SampleCopyTest, public testing::WithParamInterface<PrivilegeCase> {
protected:
    void SetUp() override
    {
        LmqhostTest::SetUp();
        SaveSample();
        TakeSetup(GetParam().setup);
    }

    /// The case's step served for one client holding the privileges.
    fs::path Script(const char* privileges)
    {
        return Write("session.xml", std::string("<Session><Client Id=\"carol\" Privileges=\"") + privileges + "\"/>" +
                                        AsClient(GetParam().step, "carol") + "</Session>");
    }
    /// The step's answer in a transcript: the last element that is no event.
    static xmlNode* StepAnswer(xmlNode* transcript)
    {
        const std::vector<xmlNode*> answers = CallAnswers(transcript);
        return answers.empty() ? nullptr : answers.back();
    }
    /// The whole diagram paged by another lmqhost process from a plant file.
    std::string Page(const fs::path& file, const char* diagram)
    {
        HostRun r = Lmqhost({"--db", file.string(), "RadAzuDiagram::Open", "-"},
                            std::string("<Document ServerReference=\"") + diagram + "\" Start=\"0\" Count=\"1000\"/>");
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
};

TEST_P(PrivilegeTest, RefusedWithoutThePrivilegeLeavingThePlantAsItWas)
{
    const PrivilegeCase& c = GetParam();
    HostRun r = Lmqhost({"--db", plant.string(), "--save", "--script", Script(c.lacking).string()});
    XmlDoc doc = Parse(r.out);
    ASSERT_TRUE(doc) << r.out << r.err;
    xmlNode* transcript = xmlDocGetRootElement(doc.get());
    xmlNode* answer = StepAnswer(transcript);
    ASSERT_NE(answer, nullptr) << r.out;
    if (c.refusal) {
        EXPECT_EQ(r.status, 1) << r.out;
        ASSERT_EQ(NameOf(answer), "Failure") << r.out;
        EXPECT_EQ(Attribute(answer, "HRESULT"), "0x80070005");
        EXPECT_EQ(ErrorAttribute(Text(answer), "Desc"), c.refusal) << r.out;
        EXPECT_EQ(Messages(answer), std::vector<std::string>{std::string("error: ") + c.refusal}) << "told to the host once";
    } else {
        EXPECT_EQ(r.status, 0) << r.out;
        ASSERT_EQ(NameOf(answer), "Answer") << r.out;
        EXPECT_EQ(Attribute(answer, "HRESULT"), "0x00000000");
        EXPECT_TRUE(Elements(Elements(answer).at(0)).empty()) << "nothing of the diagram is answered: " << r.out;
        EXPECT_EQ(Messages(answer), std::vector<std::string>{std::string("message: ") + kViewRefusal});
    }
    EXPECT_EQ(r.out.find("<Event"), std::string::npos) << "no client hears anything";
    // A call the judge refuses has done its work and issued ids before it was rolled back.
    EXPECT_EQ(SavedPlant(plant).ContentsBeyondIds(), SavedPlant(original).ContentsBeyondIds()) << "the plant changed";
    // Each paged by a process of its own, one after the other, not as two arguments of one call.
    const std::string paged = Page(plant, c.diagram);
    const std::string pagedOriginal = Page(original, c.diagram);
    EXPECT_EQ(paged, pagedOriginal);
    if (!c.refusal) return; // a read: the setting below leaves its check on

    // With the handlers' early checks of writes switched off, the judge of what the call writes
    // alone refuses the step all the same (in words of its own), and the plant holds what it
    // held but for ids issued: no early check refuses what the writes would not.
    const std::string before = SavedPlant(plant).ContentsBeyondIds();
    HostRun judged = Lmqhost(WithEarlyChecksOff({"--db", plant.string(), "--save", "--script", Script(c.lacking).string()}));
    XmlDoc judgedDoc = Parse(judged.out);
    ASSERT_TRUE(judgedDoc) << judged.out << judged.err;
    xmlNode* judgedAnswer = StepAnswer(xmlDocGetRootElement(judgedDoc.get()));
    ASSERT_NE(judgedAnswer, nullptr) << judged.out;
    EXPECT_EQ(Attribute(judgedAnswer, "HRESULT"), "0x80070005") << judged.out;
    EXPECT_EQ(judged.out.find("<Event"), std::string::npos) << "no client hears anything";
    EXPECT_EQ(SavedPlant(plant).ContentsBeyondIds(), before) << "the plant changed";
}

TEST_P(PrivilegeTest, ServedToAClientHoldingThePrivilege)
{
    HostRun r = Lmqhost({"--db", plant.string(), "--script", Script(GetParam().holding).string()});
    XmlDoc doc = Parse(r.out);
    ASSERT_TRUE(doc) << r.out << r.err;
    xmlNode* answer = StepAnswer(xmlDocGetRootElement(doc.get()));
    ASSERT_NE(answer, nullptr) << r.out;
    EXPECT_NE(NameOf(answer), "Failure") << r.out;
    EXPECT_EQ(r.out.find("privilege"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Steps, PrivilegeTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PrivilegeCase>& info) { return std::string(info.param.label); });

/// A request that changes nothing is refused nothing: showing a label shown already, unlinking a
/// sheet connector that is not linked, deleting a diagram at no status, and DeleteFromDiagram,
/// whose database command lmqhost's database lacks, are served with nothing written to a client
/// that may view the diagrams and author none, and each answers as it does for an author.
TEST_F(SampleCopyTest, ARequestThatChangesNothingIsRefusedNothing)
{
    SaveSample();
    const std::pair<const char*, const char*> steps[] = {
        {"RadAzuDiagram::ShowLabels", "<ShowLabels DocumentId=\"2\"><Label ServerReference=\"74\"/></ShowLabels>"},
        {"RadAzuDiagram::UnLinkSheetConnectors", "<UnLinkSheetConnectors ThisDocumentId=\"91\" ThisSheetConnectorId=\"100\"/>"},
        {"DwgManagement::DeleteDiagram", "<Document ServerReference=\"37\" Force=\"1\"/>"},
        {"RadAzuDiagram::DeleteFromDiagram", "<Delete/>"},
    };
    auto run = [&](const char* privileges) {
        std::string session = std::string("<Session><Client Id=\"carol\" Privileges=\"") + privileges + "\"/>";
        for (const auto& [name, body] : steps)
            session += Request(name, body, "carol");
        return Lmqhost({"--db", plant.string(), "--save", "--script", Write("session.xml", session + "</Session>").string()});
    };
    HostRun viewer = run(kAllButAuthor);
    EXPECT_EQ(viewer.status, 0) << viewer.out << viewer.err;
    EXPECT_EQ(viewer.out.find("privilege"), std::string::npos) << viewer.out;
    EXPECT_TRUE(ReadAll(plant) == ReadAll(original)) << "the plant file changed";
    HostRun author = run(kAuthor);
    EXPECT_EQ(author.out, viewer.out);
}

/// A request whose ids a client without the privilege spells every way a reader might read
/// apart from a check: each spelling is refused, or not served at all, and the plant is left as
/// it was with no event.
struct SpellingCase {
    const char* label;     ///< the test's name
    const char* name;      ///< the request
    const char* text;      ///< its text; "ID" stands for the id's attribute as spelt
    const char* attribute; ///< the attribute that carries the id
    const char* id;        ///< the diagram's id
    const char* lacking;   ///< the client's privileges
    const char* refusal;   ///< a refused write's description; null: a read, refused as the open's refusal
    bool namespacedRead;   ///< the request's reader matches local names, so a prefixed attribute names the diagram
    /// "0x.." reads as 0 (the reader stops at the letter): no diagram is named, and the request
    /// answers as it does for none (the plant's connections, an empty list of options)
    bool hexNamesNoDiagram;
    const char* setup = nullptr; ///< steps a client holding every privilege takes first, saved into the copy
};

const SpellingCase kSpellings[] = {
    {"CreateDiagramSet", "DwgManagement::CreateDiagramSet", "<DiagramSet Name=\"Unit 300\"><BasedOnDoc ID Name=\"PID-301\"/></DiagramSet>",
     "ServerReference", "37", kAllButAuthor, kAuthorPid101, false, false},
    {"DeleteDiagramSet", "DwgManagement::DeleteDiagramSet", "<DocumentSet ID Force=\"1\"/>", "ServerReference", "86", kAllButAuthor,
     kAuthorPfd200, true, false},
    {"RenameDiagram", "DwgManagement::RenameDiagram", "<Document ID Name=\"PID-101A\"/>", "ServerReference", "37", kAllButAuthor,
     kAuthorPid101, true, false},
    {"DeleteDiagram", "DwgManagement::DeleteDiagram", "<Document ID Status=\"1\" Force=\"1\"/>", "ServerReference", "37",
     kAllButAuthor, kAuthorPid101, true, false},
    {"SubmitDiagram", "DwgManagement::SubmitDiagram", "<Document ID Force=\"1\"/>", "ServerReference", "2", kAllButAuthor,
     kAuthorPfd100, true, false},
    {"WithdrawDiagram", "DwgManagement::WithdrawDiagram", "<Document ID Force=\"1\"/>", "ServerReference", "37", kAllButAuthor,
     kAuthorPid101, true, false},
    {"ModifyDiagram", "DwgManagement::ModifyDiagram", "<Document ID Name=\"PFD-100A\"/>", "ServerReference", "2", kAllButAuthor,
     kAuthorPfd100, true, false},
    {"HideLabels", "RadAzuDiagram::HideLabels", "<HideLabels ID><Label ServerReference=\"74\"/></HideLabels>", "DocumentId", "2",
     kAllButAuthor, kAuthorPfd100, true, false},
    {"ShowLabels", "RadAzuDiagram::ShowLabels", "<ShowLabels ID><Label ServerReference=\"74\"/></ShowLabels>", "DocumentId", "2",
     kAllButAuthor, kAuthorPfd100, true, false,
     "<Request Name=\"RadAzuDiagram::HideLabels\" Client=\"root\"><HideLabels DocumentId=\"2\"><Label ServerReference=\"74\"/>"
     "</HideLabels></Request>"},
    {"DiagramUnitSet", "RadAzuDiagram::DiagramUnitSet", "<DiagramUnitSet ID Name=\"Metric\"/>", "DocumentId", "2", kAllButAuthor,
     kAuthorPfd100, true, false},
    {"CopyLabelCase", "RadAzuDiagram::CopyLabelCase", "<CopyLabelCase ID LabelSymbolId=\"74\" FromCaseId=\"1\" ToCaseId=\"2\"/>",
     "DocumentId", "2", kAllButAuthor, kAuthorPfd100, true, false},
    {"SetFilteredCategories", "RadAzuDiagram::SetFilteredCategories", "<FilteredCategories ID Filtered=\"Pipes\"/>", "DiagramId",
     "2", kAllButAuthor, kAuthorPfd100, true, false},
    {"ListObjectsByDiagram", "RadAzuStockpile::ListObjects", "<View Name=\"PFD-100\" ID Parent=\"By Diagram\"/>", "FilterName", "2",
     kAllButView, nullptr, false, false},
    {"Open", "RadAzuDiagram::Open", "<Document ID Start=\"0\" Count=\"5\"/>", "ServerReference", "2", kAllButView, nullptr, true, false},
    {"OpenDiagram", "RadAzuDiagram::OpenDiagram", "<Document ID/>", "ServerReference", "2", kAllButView, nullptr, true, false},
    {"LoadDiagram", "RadAzuDiagram::LoadDiagram", "<Document ID Start=\"0\" Count=\"5\"/>", "ServerReference", "2", kAllButView,
     nullptr, true, false},
    {"GetDiagramSize", "RadAzuDiagram::GetDiagramSize", "<Document ID Status=\"1\"/>", "ServerReference", "2", kAllButView, nullptr,
     true, false},
    {"ShowDiagramChanges", "RadAzuDiagram::ShowDiagramChanges", "<ShowDiagramChanges ID FromLastIssue=\"1\"/>", "DocumentId", "2",
     kAllButView, nullptr, true, false},
    {"SheetConnectorInfo", "RadAzuDiagram::SheetConnectorInfo", "<SheetConnectorInfo ID SheetConnectorId=\"100\"/>", "DiagramId", "91",
     kAllButView, nullptr, true, false},
    {"ListHiddenLabels", "RadAzuDiagram::ListHiddenLabels", "<ListHiddenLabels ID/>", "DocumentId", "2", kAllButView, nullptr, true,
     false},
    {"HighlightSheetConnectors", "RadAzuDiagram::HighlightSheetConnectors", "<HighlightSheetConnectors ID/>", "DocumentId", "102",
     kAllButView, nullptr, true, false},
    {"GetConnectionFrames", "RadAzuDiagram::GetConnectionFrames", "<GetConnectionFrames ID/>", "DocumentId", "91", kAllButView,
     nullptr, true, true},
    {"QueryFieldEnum", "RadAzuDiagram::QueryFieldEnum", "<QueryFieldEnum ID Status=\"1\" LabelId=\"74\" FieldId=\"5\"/>",
     "DocumentId", "2", kAllButView, nullptr, true, true},
    {"GetISOExportData", "RadAzuDiagram::GetISOExportData", "<Export ID/>", "ServerReference", "37", kAllButView, nullptr, false,
     false},
    {"CompareDiagrams", "RadAzuDiagram::CompareDiagrams",
     "<XMLMessage><CompareDiagrams><Diagram1 ID Status1=\"1\"/><Diagram2 DocumentId2=\"37\" Status2=\"1\"/></CompareDiagrams>"
     "</XMLMessage>",
     "DocumentId1", "2", kAllButView, nullptr, true, false},
    {"UseExistingObjects", "RadAzuDiagram::UseExistingObjects", "<UseExisting ID Status=\"1\"/>", "ServerReference", "2",
     kAllButView, nullptr, false, false},
};

/// How an id is spelt, and whether that spelling is a whole number the request must then be
/// refused for (the others may also fail as no number at all).
struct Spelling {
    std::string attribute;
    bool whole;
};

std::vector<Spelling> SpellingsOf(const SpellingCase& c)
{
    const std::string name = c.attribute, id = c.id;
    std::vector<Spelling> spellings;
    for (const std::string& text : {id + "x", id + ".5", id + "e0", "0x" + id})
        if (!(c.hexNamesNoDiagram && text == "0x" + id)) spellings.push_back({name + "=\"" + text + "\"", false});
    for (const std::string& text : {"+" + id, "00" + id, " " + id + " "})
        spellings.push_back({name + "=\"" + text + "\"", true});
    spellings.push_back({"xmlns:q=\"urn:q\" q:" + name + "=\"" + id + "\"", c.namespacedRead});
    return spellings;
}

class SpellingTest : public SampleCopyTest, public testing::WithParamInterface<SpellingCase> {
protected:
    void SetUp() override
    {
        LmqhostTest::SetUp();
        SaveSample();
        TakeSetup(GetParam().setup);
    }
};

TEST_P(SpellingTest, EverySpellingOfTheIdIsRefusedAndThePlantIsLeftAsItWas)
{
    const SpellingCase& c = GetParam();
    const std::vector<Spelling> spellings = SpellingsOf(c);
    std::string session = std::string("<Session><Client Id=\"carol\" Privileges=\"") + c.lacking + "\"/>";
    for (const Spelling& spelling : spellings) {
        std::string text = c.text;
        text.replace(text.find("ID"), 2, spelling.attribute);
        session += Request(c.name, text, "carol");
    }
    // Then with the early checks of writes switched off: the judge alone refuses the same
    // spellings (in words of its own), and leaves the plant as it was but for ids issued.
    const std::string before = SavedPlant(plant).ContentsBeyondIds();
    for (bool earlyChecks : {true, false}) {
        SCOPED_TRACE(earlyChecks ? "early checks on" : "early checks off");
        std::vector<std::string> args = {"--db", plant.string(), "--save", "--script", Write("session.xml", session + "</Session>").string()};
        HostRun r = Lmqhost(earlyChecks ? args : WithEarlyChecksOff(args));
        XmlDoc doc = Parse(r.out);
        ASSERT_TRUE(doc) << r.out << r.err;
        const std::vector<xmlNode*> answers = Answers(xmlDocGetRootElement(doc.get()));
        ASSERT_EQ(answers.size(), spellings.size()) << r.out;
        for (size_t i = 0; i < spellings.size(); ++i) {
            SCOPED_TRACE(spellings[i].attribute);
            xmlNode* answer = answers[i];
            const bool failed = NameOf(answer) == "Failure";
            const bool empty = !failed && Elements(Elements(answer).at(0)).empty();
            EXPECT_TRUE(failed || empty) << "nothing is served: " << r.out;
            if (!spellings[i].whole) continue;
            if (c.refusal) {
                EXPECT_EQ(Attribute(answer, "HRESULT"), "0x80070005") << r.out;
                if (earlyChecks) {
                    EXPECT_EQ(ErrorAttribute(Text(answer), "Desc"), c.refusal) << r.out;
                }
            } else {
                EXPECT_EQ(Attribute(answer, "HRESULT"), "0x00000000") << r.out;
                EXPECT_EQ(Messages(answer), std::vector<std::string>{std::string("message: ") + kViewRefusal}) << r.out;
            }
        }
        EXPECT_EQ(r.out.find("<Event"), std::string::npos) << "no client hears anything";
        if (earlyChecks) {
            EXPECT_TRUE(ReadAll(plant) == ReadAll(original)) << "the plant file changed";
        }
        EXPECT_EQ(SavedPlant(plant).ContentsBeyondIds(), before) << "the plant changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, SpellingTest, testing::ValuesIn(kSpellings),
                         [](const testing::TestParamInfo<SpellingCase>& info) { return std::string(info.param.label); });

/// A decoy element of the request's own vocabulary before the real one: the check is asked on
/// what the handler acts on, not on the first element of the name found.
TEST_F(SampleCopyTest, ADecoyBeforeTheRealElementIsRefusedOnTheRealOne)
{
    SaveSample();
    const struct {
        const char* name;
        const char* text;
        const char* refusal;
    } steps[] = {
        {"DwgManagement::CreateDiagramSet",
         "<DiagramSet Name=\"Unit 300\"><Wrap><BasedOnDoc ServerReference=\"0\"/></Wrap>"
         "<BasedOnDoc ServerReference=\"2\" Name=\"Renamed\"/></DiagramSet>",
         kAuthorPfd100},
        {"RadAzuDiagram::HideLabels",
         "<HideLabels DocumentId=\"2\"><Label ServerReference=\"0\"/><Label ServerReference=\"74\"/></HideLabels>", kAuthorPfd100},
    };
    std::string session = "<Session><Client Id=\"carol\" Privileges=\"View Drawing\"/>";
    for (const auto& step : steps)
        session += Request(step.name, step.text, "carol");
    HostRun r = Lmqhost({"--db", plant.string(), "--save", "--script", Write("session.xml", session + "</Session>").string()});
    XmlDoc doc = Parse(r.out);
    ASSERT_TRUE(doc) << r.out << r.err;
    const std::vector<xmlNode*> answers = Answers(xmlDocGetRootElement(doc.get()));
    ASSERT_EQ(answers.size(), std::size(steps)) << r.out;
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(steps[i].name);
        EXPECT_EQ(Attribute(answers[i], "HRESULT"), "0x80070005") << r.out;
        EXPECT_EQ(ErrorAttribute(Text(answers[i]), "Desc"), steps[i].refusal) << r.out;
    }
    EXPECT_EQ(r.out.find("<Event"), std::string::npos);
    EXPECT_TRUE(ReadAll(plant) == ReadAll(original)) << "the plant file changed";
}

/// LinkFlowsheets builds the link request from the ids it resolved: one that is no whole number,
/// in whatever type, fails for a client holding every privilege, and nothing is linked.
TEST_F(SampleCopyTest, LinkFlowsheetsRefusesAnIdThatIsNoWholeNumber)
{
    SaveSample();
    const char* const ids[][4] = {
        {"100", "91x", "111", "102"}, {"100", "91", "111", "0x66"}, {"100", "9.1e1.5", "111", "102"}, {"100", "", "111", "102"}};
    std::string session = std::string("<Session><Client Id=\"carol\" Privileges=\"") + kAuthor + "\"/>";
    for (const auto& id : ids)
        session += std::string("<Invoke Client=\"carol\" Method=\"LinkFlowsheets\"><Arg Type=\"BSTR\">") + id[0] +
                   "</Arg><Arg Type=\"BSTR\">" + id[1] + "</Arg><Arg Type=\"BSTR\">" + id[2] + "</Arg><Arg Type=\"BSTR\">" + id[3] +
                   "</Arg></Invoke>";
    session += "<Invoke Client=\"carol\" Method=\"LinkFlowsheets\"><Arg Type=\"I4\">100</Arg><Arg Type=\"R8\">91.5</Arg>"
               "<Arg Type=\"I4\">111</Arg><Arg Type=\"I4\">102</Arg></Invoke>";
    HostRun r = Lmqhost({"--db", plant.string(), "--save", "--script", Write("session.xml", session + "</Session>").string()});
    XmlDoc doc = Parse(r.out);
    ASSERT_TRUE(doc) << r.out << r.err;
    const std::vector<xmlNode*> answers = Answers(xmlDocGetRootElement(doc.get()));
    ASSERT_EQ(answers.size(), std::size(ids) + 1) << r.out;
    for (xmlNode* answer : answers)
        EXPECT_EQ(Attribute(answer, "HRESULT"), "0x80070057") << r.out;
    EXPECT_EQ(r.out.find("<Event"), std::string::npos);
    EXPECT_TRUE(ReadAll(plant) == ReadAll(original)) << "the plant file changed";
}

/// Writes that reach PFD-100 through another diagram or name none, by a client holding
/// "Author Drawing" everywhere but on PFD-100 (whose own row withdraws it): a diagram made in
/// Unit 100 shares PFD-100's frame, PFD-100's label named on PID-101, every diagram's unit set.
/// Each is refused on PFD-100, and the plant file is left as it was; the same writes that do
/// not reach PFD-100 are served.
TEST_F(SampleCopyTest, WritesReachingPfd100ThroughAnotherDiagramAreRefusedThere)
{
    SaveSample([](objectdb::Store& store) {
        auto& rows = store.Find(2)->privileges;
        rows.clear();
        rows.push_back({u"Author Drawing", CComVariant(false)});
    });
    const char* const refused[] = {
        "<Request Name=\"DwgManagement::CreateDiagram\" Client=\"carol\"><Document Name=\"PFD-102\" Parent=\"1\"/></Request>",
        "<Invoke Client=\"carol\" Method=\"CreateDiagram\"><Arg Type=\"BSTR\">PFD-102</Arg><Arg Type=\"Empty\"/><Arg Type=\"Empty\"/>"
        "<Arg Type=\"Empty\"/><Arg Type=\"Empty\"/><Arg Type=\"I4\">1</Arg></Invoke>",
        "<Request Name=\"RadAzuDiagram::HideLabels\" Client=\"carol\"><HideLabels DocumentId=\"37\"><Label ServerReference=\"74\"/>"
        "</HideLabels></Request>",
        "<Request Name=\"RadAzuDiagram::CopyLabelCase\" Client=\"carol\"><CopyLabelCase DocumentId=\"37\" LabelSymbolId=\"74\" "
        "FromCaseId=\"1\" ToCaseId=\"2\"/></Request>",
        "<Invoke Client=\"carol\" Method=\"ChangeDiagramDimensionSet\"><Arg Type=\"BSTR\">Metric</Arg></Invoke>",
    };
    const std::string client = "<Client Id=\"carol\" Privileges=\"Author Drawing;View Drawing\"/>";
    std::string session = "<Session>" + client;
    for (const char* step : refused)
        session += step;
    HostRun r = Lmqhost({"--db", plant.string(), "--save", "--script", Write("session.xml", session + "</Session>").string()});
    XmlDoc doc = Parse(r.out);
    ASSERT_TRUE(doc) << r.out << r.err;
    const std::vector<xmlNode*> failures = CallAnswers(doc);
    ASSERT_EQ(failures.size(), std::size(refused)) << r.out;
    for (xmlNode* failure : failures) {
        EXPECT_EQ(Attribute(failure, "HRESULT"), "0x80070005") << r.out;
        EXPECT_EQ(ErrorAttribute(Text(failure), "Desc"), kAuthorPfd100) << r.out;
    }
    EXPECT_EQ(r.out.find("<Event"), std::string::npos) << "no client hears anything";
    EXPECT_EQ(SavedPlant(plant).ContentsBeyondIds(), SavedPlant(original).ContentsBeyondIds()) << "the plant changed";

    // Unit 200's first diagram is PFD-200, which the client may change.
    HostRun served = Lmqhost({"--db", plant.string(), "--script",
                              Write("served.xml", "<Session>" + client +
                                                      "<Request Name=\"DwgManagement::CreateDiagram\" Client=\"carol\"><Document "
                                                      "Name=\"PFD-202\" Parent=\"86\"/></Request></Session>")
                                  .string()});
    EXPECT_EQ(served.status, 0) << served.out << served.err;
}

/// A label's field edit writes a value of the plant item it shows: with the stream S-1 drawn on
/// PID-101 as well, where the client may not author, an edit of its stream label on PFD-100 is
/// refused on PID-101 and the plant file is left as it was; drawn on PFD-100 alone it is served.
TEST_F(SampleCopyTest, AFieldEditIsRefusedWhereItsPlantItemIsDrawnToo)
{
    const std::string requests[] = {
        "<Request Name=\"RadAzuDiagram::Modify\" Client=\"carol\"><Modifications DocumentId=\"2\"><Modify>"
        "<AnnotationElement ServerReference=\"74\"><SubClass><Label Case=\"1\"><Field Id=\"2\" Value=\"41\"/>"
        "</Label></SubClass><Primitive><SmartLabel SymbolReference=\"Labels\\Stream Data.sym\"/></Primitive>"
        "</AnnotationElement></Modify></Modifications></Request>",
        "<Request Name=\"RadAzuDiagram::CopyLabelCase\" Client=\"carol\"><CopyLabelCase DocumentId=\"2\" LabelSymbolId=\"74\" "
        "FromCaseId=\"1\" ToCaseId=\"2\"/></Request>",
    };
    for (const std::string& request : requests)
        for (bool drawnOnPid : {true, false}) {
            SCOPED_TRACE(request.substr(0, 50) + (drawnOnPid ? ": S-1 drawn on PID-101 too" : ": S-1 drawn on PFD-100 alone"));
            fs::remove(dir / "original.plant");
            fs::remove(dir / "plant.db");
            SaveSample([&](objectdb::Store& store) {
                auto& rows = store.Find(37)->privileges;
                rows.clear();
                rows.push_back({u"Author Drawing", CComVariant(false)});
                if (!drawnOnPid) return;
                // S-1 (19) is the connection label 74's fields read: drawn by a connector on PID-101 too.
                CComVariant attribute, frame;
                ASSERT_EQ(store.Handle(37)->GetAttribute(CComBSTR(u"CurrentSchematic"), CComVariant(), &attribute), S_OK);
                ASSERT_EQ(QueryTo<LMAttribute>(attribute.pdispVal)->GetValue(CComVariant(), CComVariant(), &frame), S_OK);
                LONG frameId = 0;
                QueryTo<LMObject>(frame.pdispVal)->GetId(&frameId);
                objectdb::Builder build(store);
                const objectdb::ObjectId connector = build.CreateIn(static_cast<objectdb::ObjectId>(frameId), u"DrawnElements", u"Connector");
                build.SetObject(connector, u"Represents", 19);
                // Drawn whole, with both ends, so that PID-101 still pages.
                for (const char16_t* end : {u"Start", u"End"}) build.CreateIn(connector, end, u"ConnectorFeature");
            });
            const std::string session = "<Session><Client Id=\"carol\" Privileges=\"Author Drawing;View Drawing\"/>" + request +
                                        "</Session>";
            HostRun r = Lmqhost({"--db", plant.string(), "--save", "--script", Write("session.xml", session).string()});
            XmlDoc doc = Parse(r.out);
            ASSERT_TRUE(doc) << r.out << r.err;
            xmlNode* answer = Answers(xmlDocGetRootElement(doc.get())).at(0);
            if (drawnOnPid) {
                EXPECT_EQ(Attribute(answer, "HRESULT"), "0x80070005") << r.out;
                EXPECT_EQ(ErrorAttribute(Text(answer), "Desc"), kAuthorPid101) << r.out;
                EXPECT_TRUE(ReadAll(plant) == ReadAll(original)) << "the plant file changed";
            } else {
                EXPECT_EQ(Attribute(answer, "HRESULT").rfind("0x0000000", 0), 0u) << r.out;
                EXPECT_FALSE(ReadAll(plant) == ReadAll(original)) << "the value was written";
            }
        }
}

/// A client holding "Markup Drawing" but not "Author Drawing" edits the mark-up of PFD-100 and
/// nothing else: a message is judged by what each of its actions writes.
TEST_F(LmqhostTest, MarkupAloneEditsOnlyMarkup)
{
    const struct {
        const char* label;
        const char* actions;
        bool served;
    } messages[] = {
        {"delete the revision cloud's circle", "<Delete><AnnotationElement ServerReference=\"35\"/></Delete>", true},
        {"draw a mark-up circle",
         "<Construct><AnnotationElement ClientId=\"c\" MarkUp=\"True\"><SubClass/><Primitive>"
         "<Circle2d cx=\"0.4\" cy=\"0.4\" Radius=\"0.01\"/></Primitive></AnnotationElement></Construct>",
         true},
        {"move the pump's symbol",
         "<Modify><AnnotationElement ServerReference=\"15\"><SubClass><EquipmentAnnotation/></SubClass>"
         "<PresentedObjectReference ServerReference=\"7\"/><Primitive><SymbolInstance "
         "SymbolReference=\"Equipment\\Pumps\\Centrifugal Pump.sym\"><Transform ShiftX=\"0.2\"/></SymbolInstance>"
         "</Primitive></AnnotationElement></Modify>",
         false},
        {"delete the circle and a stream's connector",
         "<Delete><AnnotationElement ServerReference=\"35\"/></Delete><Delete><AnnotationElement ServerReference=\"22\"/></Delete>",
         false},
        {"draw a circle not flagged as mark-up",
         "<Construct><AnnotationElement ClientId=\"c\"><SubClass/><Primitive><Circle2d cx=\"0.4\" cy=\"0.4\" Radius=\"0.01\"/>"
         "</Primitive></AnnotationElement></Construct>",
         false},
    };
    for (const auto& m : messages) {
        SCOPED_TRACE(m.label);
        fs::path script = Write("markup.xml", std::string("<Session><Client Id=\"mark\" Privileges=\"Markup Drawing;View Drawing\"/>"
                                                          "<Request Name=\"RadAzuDiagram::Modify\" Client=\"mark\"><Modifications DocumentId=\"2\">") +
                                                  m.actions + "</Modifications></Request></Session>");
        HostRun r = Lmqhost({"--script", script.string()});
        XmlDoc doc = Parse(r.out);
        ASSERT_TRUE(doc) << r.out << r.err;
        xmlNode* answer = Answers(xmlDocGetRootElement(doc.get())).at(0);
        if (m.served) {
            EXPECT_EQ(Attribute(answer, "HRESULT"), "0x00000001") << r.out;
        } else {
            EXPECT_EQ(Attribute(answer, "HRESULT"), "0x80070005") << r.out;
            EXPECT_EQ(ErrorAttribute(Text(answer), "Desc"), kAuthorPfd100);
        }
    }
}

} // namespace
} // namespace lmqhosttest
