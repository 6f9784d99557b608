// Requests that only read write nothing: each, served by lmqhost with --save on a copy of the
// sample plant, leaves the file byte for byte as it was and issues no id.
#include "savedplant.h"

#include <string>

#include "objectdb/builder.h"
#include "objectdb/database.h"
#include "objectdb/plantfile.h"
#include "win/winutf.h"

namespace lmqhosttest {
namespace {

/// A hold for HoldInformation to read; the sample plant has none. Its id is the plant's highest.
constexpr const char* kHold = "146";

// Holds plain pointers to string literals, so the copies gtest makes of each row stay valid for
// the whole run.
struct ReadingRequest {
    // Becomes the last part of the gtest name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* label; ///< the test's name
    const char* name;  ///< the request, or "--script" for a session of examples/
    const char* body;  ///< the request's text, or the example's file name
};

// The ids in the bodies are literal ids of the sample plant, so a change to the sample that
// renumbers objects has to be followed here. HoldInformation's 146 must equal kHold. A new row
// must be a request that lmqhost finishes with status 0, as the test stops on any other.
const ReadingRequest kReadingRequests[] = {
    {"GetConfiguration", "RadAzuConfig::GetConfiguration", "<Configuration/>"},
    {"ListDiagrams", "DwgManagement::ListDiagrams", "<Folder/>"},
    {"ListDiagramsForObject", "DwgManagement::ListDiagramsForObject", "<Object ServerReference=\"4\"/>"},
    {"ListOrganisations", "RadAzuStockpile::ListOrganisations", "<Stockpile/>"},
    {"ListViews", "RadAzuStockpile::ListViews", "<Organisation Name=\"By Diagram\"/>"},
    {"ListObjects", "RadAzuStockpile::ListObjects", "<View Name=\"PFD-201\" FilterName=\"102\" Parent=\"By Diagram\"/>"},
    {"ListSymbols", "RadAzuStockpile::ListSymbols", "<Symbols/>"},
    {"ListPipes", "RadAzuPipeBrowser::ListPipes", "<Pipes/>"},
    {"LoadPipe", "RadAzuPipeBrowser::LoadPipe", "<Object ServerReference=\"87\"/>"},
    {"HighlightPipe", "RadAzuPipeBrowser::HighlightPipe", "<Object ServerReference=\"124\"/>"},
    {"HighlightPipeItem", "RadAzuPipeBrowser::HighlightPipeItem", "<Object ServerReference=\"125\"/>"},
    {"AddPipe", "RadAzuPipeBrowser::AddPipe", "<Object ServerReference=\"124\"/>"},
    {"Open", "RadAzuDiagram::Open", "<Document ServerReference=\"2\" Start=\"0\" Count=\"100\"/>"},
    {"OpenWithoutLabels", "RadAzuDiagram::Open", "<Document ServerReference=\"91\" Start=\"0\" Count=\"100\"/>"},
    {"GetDiagramSize", "RadAzuDiagram::GetDiagramSize", "<Document ServerReference=\"2\" Status=\"1\"/>"},
    {"LoadDiagram", "RadAzuDiagram::LoadDiagram", "<Document ServerReference=\"2\" Status=\"1\" Start=\"0\" Count=\"5\"/>"},
    {"GetAvailableSheetConnectors", "RadAzuDiagram::GetAvailableSheetConnectors",
     "<GetAvailableSheetConnectors ThisDocumentId=\"91\" ThisSheetConnectorId=\"100\"/>"},
    {"ShowDiagramChanges", "RadAzuDiagram::ShowDiagramChanges", "<ShowDiagramChanges DocumentId=\"2\" FromLastIssue=\"1\"/>"},
    {"SheetConnectorInfo", "RadAzuDiagram::SheetConnectorInfo", "<SheetConnectorInfo DiagramId=\"91\" SheetConnectorId=\"100\"/>"},
    {"ListHiddenLabels", "RadAzuDiagram::ListHiddenLabels", "<ListHiddenLabels DocumentId=\"2\"/>"},
    {"HighlightSheetConnectors", "RadAzuDiagram::HighlightSheetConnectors", "<HighlightSheetConnectors DocumentId=\"102\"/>"},
    {"HoldInformation", "RadAzuDiagram::HoldInformation", "<HoldInformation HoldId=\"146\"/>"},
    {"GetConnectionFrames", "RadAzuDiagram::GetConnectionFrames", "<GetConnectionFrames DocumentId=\"0\"/>"},
    {"QueryFieldEnum", "RadAzuDiagram::QueryFieldEnum",
     "<QueryFieldEnum DocumentId=\"2\" Status=\"1\" LabelId=\"74\" FieldId=\"5\"/>"},
    {"ListTemplateIdentifiers", "RadAzuDiagram::ListTemplateIdentifiers", "<ListTemplateIdentifiers ClassView=\"PumpSkidData\"/>"},
    {"ListDrawingTemplates", "RadAzuDiagram::ListDrawingTemplates", "<ListDrawingTemplates/>"},
    {"GetDrawingTemplateFolders", "RadAzuDiagram::GetDrawingTemplateFolders", "<DrawingTemplate Name=\"PPID\"/>"},
    {"GetISOExportData", "RadAzuDiagram::GetISOExportData", "<Export ServerReference=\"37\"/>"},
    {"ListUndrawnObjects", "RadAzuDiagram::ListUndrawnObjects", "<Objects Class=\"Pump\"/>"},
    {"CompareDiagrams", "RadAzuDiagram::CompareDiagrams",
     "<XMLMessage><CompareDiagrams><Diagram1 DocumentId1=\"2\" Status1=\"1\"/><Diagram2 DocumentId2=\"37\" "
     "Status2=\"1\"/></CompareDiagrams></XMLMessage>"},
    {"UseExistingObjects", "RadAzuDiagram::UseExistingObjects", "<UseExisting ServerReference=\"2\" Status=\"1\"/>"},
    {"BrowsingSession", "--script", "browsing.xml"},
};

/// The sample plant with a hold, saved once; each case serves its request on a fresh copy.
class ReadOnlyRequestTest : public SampleCopyTest, public testing::WithParamInterface<ReadingRequest> {
protected:
    void SetUp() override
    {
        // Names LmqhostTest, not the direct base SampleCopyTest; the sample is saved by the call
        // below, which adds the hold.
        LmqhostTest::SetUp();
        // The hold is put in through the callback and not by a request, so it counts as part of
        // the starting plant and not as a change.
        SaveSample([](objectdb::Store& store) {
            objectdb::Builder build(store);
            const objectdb::ObjectId hold = build.Create(u"Hold");
            build.SetText(hold, u"CreatedReason", u"Leak").SetText(hold, u"CreatedBy", u"alice");
            // Ties the id Create gave to the literal in the HoldInformation row: if the sample
            // gains an object, this fails instead of the request naming something else. ASSERT_EQ
            // returns from the lambda alone, not from SetUp.
            ASSERT_EQ(std::to_string(hold), kHold);
        });
    }
    // Loads the file into a database of its own, so the answer comes from what was saved. The load
    // is checked with EXPECT_TRUE because gtest's ASSERT macros need a function returning void;
    // after a failed load the returned id means nothing, but the test has already failed.
    static objectdb::ObjectId HighestId(const fs::path& path)
    {
        auto db = lmqhosttest::TestDatabase();
        std::u16string problem;
        EXPECT_TRUE(objectdb::PlantFile::Load(path.string(), db->GetStore(), problem)) << ToUtf8(problem);
        return db->GetStore().HighestId();
    }
};

// Runs the request once, then compares plant, the file lmqhost was given, with original, first by
// highest id and then by content.
TEST_P(ReadOnlyRequestTest, LeavesThePlantFileAsItWas)
{
    const ReadingRequest& request = GetParam();
    // The std::string makes this compare characters; two const char pointers would compare
    // addresses.
    const bool script = std::string(request.name) == "--script";
    // Both forms pass --save, without which an unchanged file would prove little. A script row
    // appends its body to the examples directory, giving browsing.xml there; any other row passes
    // its name and "-", with the body as Lmqhost's second argument.
    HostRun r = script ? Lmqhost({"--db", plant.string(), "--save", "--script", LM_EXAMPLES_DIR "/" + std::string(request.body)})
                       : Lmqhost({"--db", plant.string(), "--save", request.name, "-"}, request.body);
    // Stops here on failure, since a run that broke off early could leave the file untouched and
    // seem to pass.
    ASSERT_EQ(r.status, 0) << r.err;
    // Both sides should be 146, the hold's id; a difference points to an issued id, which the byte
    // comparison alone would not tell.
    EXPECT_EQ(HighestId(plant), HighestId(original));
    // Compares inside EXPECT_TRUE so that a failure prints the short message and not both files'
    // contents.
    EXPECT_TRUE(ReadAll(plant) == ReadAll(original)) << "the plant file changed";
}

// Names each case by its label, as in
// Requests/ReadOnlyRequestTest.LeavesThePlantFileAsItWas/ListPipes, so one request can be picked
// with a gtest filter.
INSTANTIATE_TEST_SUITE_P(Requests, ReadOnlyRequestTest, testing::ValuesIn(kReadingRequests),
                         [](const testing::TestParamInfo<ReadingRequest>& info) { return std::string(info.param.label); });

} // namespace
} // namespace lmqhosttest
