// The service enforces the privileges it reports, end to end: every request and automation
// method that needs a privilege on a diagram is refused to a client without it, on a copy of the
// sample plant served with --save, and the copy is left as it was (byte for byte, and as a second
// process pages the diagram); the same step by a client holding the privilege is served.
#include "savedplant.h"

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
    const char* step;     ///< the script step, "CLIENT" standing for the client's id
    const char* lacking;  ///< the privileges of the client that is refused
    const char* holding;  ///< the privileges of the client that is served
    const char* diagram;  ///< the diagram a second process pages afterwards
    const char* refusal;  ///< the failure's description; null: a refused read, answered as the open's refusal
};

#define REQUEST(name, body) "<Request Name=\"" name "\" Client=\"CLIENT\">" body "</Request>"
#define INVOKE(method, services, item, args) \
    "<Invoke Client=\"CLIENT\" Method=\"" method "\"" services item ">" args "</Invoke>"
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
     REQUEST("DwgManagement::CreateDiagramSet", "<DiagramSet Name=\"Unit 300\"><BasedOnDoc ServerReference=\"37\" Name=\"PID-301\"/></DiagramSet>"),
     kAllButAuthor, kAuthor, "37", kAuthorPid101},
    {"DeleteDiagramSet", REQUEST("DwgManagement::DeleteDiagramSet", "<DocumentSet ServerReference=\"86\" Force=\"1\"/>"),
     kAllButAuthor, kAuthor, "91", kAuthorPfd200},
    {"CreateDiagram", REQUEST("DwgManagement::CreateDiagram", "<Document Name=\"RT-1\" DiagramClass=\"PIDDrawingTemplate\"/>"),
     kAllButAuthor, kAuthor, "2", kAuthorGlobal},
    {"RenameDiagram", REQUEST("DwgManagement::RenameDiagram", "<Document ServerReference=\"37\" Name=\"PID-101A\"/>"),
     kAllButAuthor, kAuthor, "37", kAuthorPid101},
    {"DeleteDiagram", REQUEST("DwgManagement::DeleteDiagram", "<Document ServerReference=\"37\" Force=\"1\"/>"),
     "Print Drawing", kAuthor, "37", kAuthorPid101},
    {"SubmitDiagram", REQUEST("DwgManagement::SubmitDiagram", "<Document ServerReference=\"2\" Force=\"1\"/>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"WithdrawDiagram", REQUEST("DwgManagement::WithdrawDiagram", "<Document ServerReference=\"37\" Force=\"1\"/>"),
     kAllButAuthor, kAuthor, "37", kAuthorPid101},
    {"ModifyDiagram", REQUEST("DwgManagement::ModifyDiagram", "<Document ServerReference=\"2\" Name=\"PFD-100A\"/>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"Modify",
     REQUEST("RadAzuDiagram::Modify",
             "<Modifications DocumentId=\"2\"><Delete><AnnotationElement ServerReference=\"22\"/></Delete></Modifications>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"LinkSheetConnectors",
     REQUEST("RadAzuDiagram::LinkSheetConnectors",
             "<LinkSheetConnectors ThisDocumentId=\"91\" ThisSheetConnectorId=\"100\" OtherDocumentId=\"102\" OtherSheetConnectorId=\"111\"/>"),
     kAllButAuthor, kAuthor, "91", kAuthorPfd200},
    {"UnLinkSheetConnectors",
     REQUEST("RadAzuDiagram::UnLinkSheetConnectors", "<UnLinkSheetConnectors ThisDocumentId=\"91\" ThisSheetConnectorId=\"100\"/>"),
     kAllButAuthor, kAuthor, "91", kAuthorPfd200},
    {"HideLabels", REQUEST("RadAzuDiagram::HideLabels", "<HideLabels DocumentId=\"2\"><Label ServerReference=\"74\"/></HideLabels>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"ShowLabels", REQUEST("RadAzuDiagram::ShowLabels", "<ShowLabels DocumentId=\"2\"><Label ServerReference=\"74\"/></ShowLabels>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"DiagramUnitSet", REQUEST("RadAzuDiagram::DiagramUnitSet", "<DiagramUnitSet DocumentId=\"2\" Name=\"Metric\"/>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"CopyLabelCase",
     REQUEST("RadAzuDiagram::CopyLabelCase", "<CopyLabelCase DocumentId=\"2\" LabelSymbolId=\"74\" FromCaseId=\"1\" ToCaseId=\"2\"/>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"AddFittingToADrawnObject", REQUEST("RadAzuDiagram::AddFitting", "<AddFitting Parent=\"7\" Type=\"FittingNode\"/>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"ExpandTemplate", REQUEST("RadAzuDiagram::ExpandTemplate", "<ExpandTemplate Template=\"PumpSkid\" Target=\"15\"/>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"SetFilteredCategories", REQUEST("RadAzuDiagram::SetFilteredCategories", "<FilteredCategories DiagramId=\"2\" Filtered=\"Pipes\"/>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"MoveObjects",
     REQUEST("RadAzuDiagram::MoveObjects", "<Move DocumentId=\"2\" dX=\"0.01\" dY=\"0\"><Object ServerId=\"15\"/></Move>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"CopyObjects", REQUEST("RadAzuDiagram::CopyObjects", "<Copy DocumentId=\"2\" dX=\"0.1\"><Object ServerId=\"15\"/></Copy>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"ReplaceAPlantObjectDrawnOnTwoDiagrams", REQUEST("RadAzuDiagram::ReplaceObject", "<Replace From=\"7\" To=\"4\"/>"),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"ISOImport", "<Request Name=\"RadAzuDiagram::ISOImport\" Client=\"CLIENT\" File=\"" LM_EXAMPLES_DIR "/plantdata/unit-400.xml\"/>",
     kAllButAuthor, kAuthor, "37", kAuthorPid101},
    {"DeleteFromDiagram", REQUEST("RadAzuDiagram::DeleteFromDiagram", "<Delete/>"), kAllButAuthor, kAuthor, "2", kAuthorGlobal},
    // ---- automation methods that write
    {"MainCreateDiagram",
     INVOKE("CreateDiagram", "", "", ARG("BSTR", "PFD-300") ARG("Empty", "") ARG("Empty", "") ARG("Empty", "") ARG("Empty", "") ARG("Object", "1")),
     kAllButAuthor, kAuthor, "2", kAuthorGlobal},
    {"MainCreateDocumentSet", INVOKE("CreateDocumentSet", "", "", ARG("BSTR", "Unit 300") ARG("I4", "37")), kAllButAuthor, kAuthor,
     "37", kAuthorPid101},
    {"MainLinkFlowsheets", INVOKE("LinkFlowsheets", "", "", ARG("I4", "100") ARG("I4", "91") ARG("I4", "111") ARG("I4", "102")),
     kAllButAuthor, kAuthor, "91", kAuthorPfd200},
    // The sample's template PumpSkid (72) takes the pump's tag into its motor, which no diagram draws.
    {"MainTransferDataOnTemplate",
     INVOKE("TransferDataOnTemplate", "", "", ARG("BSTR", "PumpSkid") ARG("I4", "72") ARG("I4", "7")), kAllButAuthor, kAuthor, "2",
     kAuthorGlobal},
    {"ServicesSubmitDiagram", INVOKE("SubmitDiagram", DIAGRAM_SERVICES, ITEM("2"), ""), kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"ServicesRenameDiagram", INVOKE("RenameDiagram", DIAGRAM_SERVICES, ITEM("2"), ARG("BSTR", "PFD-100A")), kAllButAuthor, kAuthor,
     "2", kAuthorPfd100},
    {"ServicesDeleteDiagram", INVOKE("DeleteDiagram", DIAGRAM_SERVICES, ITEM("37"), ""), kAllButAuthor, kAuthor, "37", kAuthorPid101},
    {"ServicesCreateLabelSymbol",
     INVOKE("CreateLabelSymbol", DIAGRAM_SERVICES, ITEM("2"),
            ARG("BSTR", "Labels\\Stream Data.sym") ARG("I4", "1") ARG("R8", "0.3") ARG("R8", "0.15") ARG("Missing", "") ARG("Missing", "")
                ARG("Missing", "") ARG("BSTR", "Stream") ARG("Object", "28") ARG("R8", "0.33") ARG("R8", "0.11")),
     kAllButAuthor, kAuthor, "2", kAuthorPfd100},
    {"ServicesDeleteDocumentSet", INVOKE("DeleteDocumentSet", SET_SERVICES, ITEM("86"), ""), kAllButAuthor, kAuthor, "91",
     kAuthorPfd200},
    // ---- reads: "View Drawing" on the diagram
    {"ListObjectsByDiagram",
     REQUEST("RadAzuStockpile::ListObjects", "<View Name=\"PFD-100\" FilterName=\"2\" Parent=\"By Diagram\"/>"), kAllButView, kView,
     "2", nullptr},
    {"Open", REQUEST("RadAzuDiagram::Open", "<Document ServerReference=\"2\" Start=\"0\" Count=\"5\"/>"), kAllButView, kView, "2",
     nullptr},
    {"GetDiagramSize", REQUEST("RadAzuDiagram::GetDiagramSize", "<Document ServerReference=\"2\" Status=\"1\"/>"), kAllButView, kView,
     "2", nullptr},
    {"ModifyAborted",
     "<Request Name=\"RadAzuDiagram::Modify\" Client=\"CLIENT\" Abort=\"Cancelled\"><Modifications DocumentId=\"2\"><Delete>"
     "<AnnotationElement ServerReference=\"22\"/></Delete></Modifications></Request>",
     kAllButView, kView, "2", nullptr},
    {"GetAvailableSheetConnectors",
     REQUEST("RadAzuDiagram::GetAvailableSheetConnectors", "<GetAvailableSheetConnectors ThisDocumentId=\"91\" ThisSheetConnectorId=\"100\"/>"),
     kAllButView, kView, "91", nullptr},
    {"ShowDiagramChanges", REQUEST("RadAzuDiagram::ShowDiagramChanges", "<ShowDiagramChanges DocumentId=\"2\" FromLastIssue=\"1\"/>"),
     kAllButView, kView, "2", nullptr},
    {"SheetConnectorInfo",
     REQUEST("RadAzuDiagram::SheetConnectorInfo", "<SheetConnectorInfo DiagramId=\"91\" SheetConnectorId=\"100\"/>"), kAllButView,
     kView, "91", nullptr},
    {"ListHiddenLabels", REQUEST("RadAzuDiagram::ListHiddenLabels", "<ListHiddenLabels DocumentId=\"2\"/>"), kAllButView, kView, "2",
     nullptr},
    {"HighlightSheetConnectors",
     REQUEST("RadAzuDiagram::HighlightSheetConnectors", "<HighlightSheetConnectors DocumentId=\"102\"/>"), kAllButView, kView, "102",
     nullptr},
    {"GetConnectionFramesOfADiagram", REQUEST("RadAzuDiagram::GetConnectionFrames", "<GetConnectionFrames DocumentId=\"91\"/>"),
     kAllButView, kView, "91", nullptr},
    {"QueryFieldEnum",
     REQUEST("RadAzuDiagram::QueryFieldEnum", "<QueryFieldEnum DocumentId=\"2\" Status=\"1\" LabelId=\"74\" FieldId=\"5\"/>"),
     kAllButView, kView, "2", nullptr},
    {"GetISOExportData", REQUEST("RadAzuDiagram::GetISOExportData", "<Export ServerReference=\"37\"/>"), kAllButView, kView, "37",
     nullptr},
    {"CompareDiagrams",
     REQUEST("RadAzuDiagram::CompareDiagrams",
             "<XMLMessage><CompareDiagrams><Diagram1 DocumentId1=\"2\" Status1=\"1\"/><Diagram2 DocumentId2=\"37\" Status2=\"1\"/>"
             "</CompareDiagrams></XMLMessage>"),
     kAllButView, kView, "2", nullptr},
    {"UseExistingObjects", REQUEST("RadAzuDiagram::UseExistingObjects", "<UseExisting ServerReference=\"2\" Status=\"1\"/>"),
     kAllButView, kView, "2", nullptr},
    // ---- automation methods that read: a method has no empty answer, so it fails
    {"ServicesDiagramObjects", INVOKE("DiagramObjects", DIAGRAM_SERVICES, ITEM("2"), ""), kAllButView, kView, "2", kViewPfd100},
    {"ServicesGetRealFieldsWithUOM", INVOKE("GetRealFieldsWithUOM", DIAGRAM_SERVICES, ITEM("2"), ""), kAllButView, kView, "2",
     kViewPfd100},
};

#undef REQUEST
#undef INVOKE
#undef DIAGRAM_SERVICES
#undef SET_SERVICES
#undef ITEM
#undef ARG

/// A copy of the sample plant as saved, once per case.
class PrivilegeTest : public SampleCopyTest, public testing::WithParamInterface<PrivilegeCase> {
protected:
    void SetUp() override
    {
        LmqhostTest::SetUp();
        SaveSample();
    }

    /// The case's step served for one client holding the privileges.
    fs::path Script(const char* privileges)
    {
        std::string step = GetParam().step;
        for (size_t at = step.find("CLIENT"); at != std::string::npos; at = step.find("CLIENT", at))
            step.replace(at, 6, "carol");
        return Write("session.xml", std::string("<Session><Client Id=\"carol\" Privileges=\"") + privileges + "\"/>" + step +
                                        "</Session>");
    }
    /// The step's answer in a transcript: the last element that is no event.
    static xmlNode* StepAnswer(xmlNode* transcript)
    {
        xmlNode* last = nullptr;
        for (xmlNode* element : Elements(transcript))
            if (NameOf(element) != "Event") last = element;
        return last;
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
    EXPECT_TRUE(ReadAll(plant) == ReadAll(original)) << "the plant file changed";
    EXPECT_EQ(Page(plant, c.diagram), Page(original, c.diagram));
}

TEST_P(PrivilegeTest, ServedToAClientHoldingThePrivilege)
{
    HostRun r = Lmqhost({"--script", Script(GetParam().holding).string()});
    XmlDoc doc = Parse(r.out);
    ASSERT_TRUE(doc) << r.out << r.err;
    xmlNode* answer = StepAnswer(xmlDocGetRootElement(doc.get()));
    ASSERT_NE(answer, nullptr) << r.out;
    EXPECT_NE(NameOf(answer), "Failure") << r.out;
    EXPECT_EQ(r.out.find("privilege"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Steps, PrivilegeTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PrivilegeCase>& info) { return std::string(info.param.label); });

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
         "<Modify><AnnotationElement ServerReference=\"15\"><Primitive><SymbolInstance><Transform ShiftX=\"0.2\"/>"
         "</SymbolInstance></Primitive></AnnotationElement></Modify>",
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
