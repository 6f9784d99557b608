#include "main.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

#include "requests.h"
#include "servicefixture.h"
#include "win/wintext.h"
#include "win/winutf.h"

namespace {

/// A request of the map: its name, its handler, and the trace name its handler opens its scope
/// with (the handler is named after it).
struct Request {
    const char16_t* name;
    HRESULT (*handler)(Main&, BSTR);
    const char16_t* traceName;
};

#define REQUEST(name, space, function) {u"" name, &space::function, u"" #space "::" #function}

/// The sixty requests in map order.
const Request kRequests[] = {
    REQUEST("RadAzuConfig::GetConfiguration", LMDBPFDSvcs, GetConfiguration),
    REQUEST("DwgManagement::ListDiagrams", LMDBPFDSvcs, ListDiagrams),
    REQUEST("DwgManagement::ListDiagramsForObject", LMDBPFDSvcs, ListDiagramsForObject),
    REQUEST("DwgManagement::CreateDiagramSet", LMDBPFDSvcs, CreateDiagramSet),
    REQUEST("DwgManagement::RenameDiagramSet", LMDBPFDSvcs, RenameDiagramSet),
    REQUEST("DwgManagement::DeleteDiagramSet", LMDBPFDSvcs, DeleteDiagramSet),
    REQUEST("DwgManagement::CreateDiagram", LMDBPFDSvcs, CreateDiagram),
    REQUEST("DwgManagement::RenameDiagram", LMDBPFDSvcs, RenameDiagram),
    REQUEST("DwgManagement::DeleteDiagram", LMDBPFDSvcs, DeleteDiagram),
    REQUEST("DwgManagement::SubmitDiagram", LMDBPFDSvcs, SubmitDiagram),
    REQUEST("DwgManagement::CheckDiagram", LMDBPFDSvcs, CheckDiagram),
    REQUEST("DwgManagement::IssueDiagram", LMDBPFDSvcs, IssueDiagram),
    REQUEST("DwgManagement::WithdrawDiagram", LMDBPFDSvcs, WithdrawDiagram),
    REQUEST("DwgManagement::ModifyDiagram", LMDBPFDSvcs, ModifyDiagramInformation),
    REQUEST("RadAzuStockpile::ListOrganisations", LMDBPFDSvcs, ListOrganisations),
    REQUEST("RadAzuStockpile::ListViews", LMDBPFDSvcs, ListViews),
    REQUEST("RadAzuStockpile::ListObjects", LMDBPFDSvcs, ListObjects),
    REQUEST("RadAzuStockpile::ListSymbols", LMDBPFDSvcs, ListSymbols),
    REQUEST("RadAzuPipeBrowser::ListPipes", LMDBPFDSvcs, ListPipes),
    REQUEST("RadAzuPipeBrowser::LoadPipe", LMDBPFDSvcs, LoadPipe),
    REQUEST("RadAzuPipeBrowser::HighlightPipe", LMDBPFDSvcs, HighlightPipe),
    REQUEST("RadAzuPipeBrowser::HighlightPipeItem", LMDBPFDSvcs, HighlightPipeItem),
    REQUEST("RadAzuPipeBrowser::AddPipe", LMDBPFDSvcs, AddPipe),
    REQUEST("RadAzuDiagram::Open", LMDBPFDSvcs, OpenDiagramOld),
    REQUEST("RadAzuDiagram::OpenDiagram", LMDBPFDSvcs, OpenDiagram),
    REQUEST("RadAzuDiagram::LoadDiagram", LMDBPFDSvcs, LoadDiagram),
    REQUEST("RadAzuDiagram::GetDiagramSize", LMDBPFDSvcs, GetDiagramSize),
    REQUEST("RadAzuDiagram::Modify", LMDBPFDSvcs, ModifyDiagramGraphics),
    REQUEST("RadAzuDiagram::Close", LMDBPFDSvcs, CloseDiagram),
    REQUEST("RadAzuDiagram::LinkSheetConnectors", LMDBPFDSvcs, LinkSheetConnectors),
    REQUEST("RadAzuDiagram::UnLinkSheetConnectors", LMDBPFDSvcs, UnLinkSheetConnectors),
    REQUEST("RadAzuDiagram::GetAvailableSheetConnectors", LMDBPFDSvcs, GetAvailableSheetConnectors),
    REQUEST("RadAzuDiagram::ShowDiagramChanges", LMDBPFDSvcs, ShowDiagramChanges),
    REQUEST("RadAzuDiagram::SheetConnectorInfo", LMDBPFDSvcs, SheetConnectorInfo),
    REQUEST("RadAzuDiagram::HideLabels", LMDBPFDSvcs, HideLabels),
    REQUEST("RadAzuDiagram::ListHiddenLabels", LMDBPFDSvcs, ListHiddenLabels),
    REQUEST("RadAzuDiagram::ShowLabels", LMDBPFDSvcs, ShowLabels),
    REQUEST("RadAzuDiagram::HighlightSheetConnectors", LMDBPFDSvcs, HighlightSheetConnectors),
    REQUEST("RadAzuDiagram::DiagramUnitSet", LMDBPFDSvcs, DiagramUnitSet),
    REQUEST("RadAzuDiagram::HoldInformation", LMDBPFDSvcs, HoldInformation),
    REQUEST("RadAzuDiagram::GetConnectionFrames", LMDBPFDSvcs, GetConnectionFrames),
    REQUEST("RadAzuDiagram::CopyLabelCase", LMDBPFDSvcs, CopyLabelCase),
    REQUEST("RadAzuDiagram::QueryFieldEnum", RadAzuDiagram, QueryFieldEnum),
    REQUEST("RadAzuDiagram::AddFitting", RadAzuDiagram, AddFitting),
    REQUEST("RadAzuDiagram::CreateTemplate", PFDSvcs, CreateTemplate),
    REQUEST("RadAzuDiagram::DeleteTemplate", PFDSvcs, DeleteTemplate),
    REQUEST("RadAzuDiagram::ListTemplateIdentifiers", PFDSvcs, ListTemplateIdentifiers),
    REQUEST("RadAzuDiagram::ExpandTemplate", PFDSvcs, ExpandTemplate),
    REQUEST("RadAzuDiagram::SetFilteredCategories", PFDSvcs, SetFilteredCategories),
    REQUEST("RadAzuDiagram::ListDrawingTemplates", LMDBPFDSvcs, ListDrawingTemplates),
    REQUEST("RadAzuDiagram::GetDrawingTemplateFolders", LMDBPFDSvcs, GetDrawingTemplateFolders),
    REQUEST("RadAzuDiagram::GetISOExportData", LMDBPFDSvcs, GetISOExportData),
    REQUEST("RadAzuDiagram::MoveObjects", LMDBPFDSvcs, MoveObjects),
    REQUEST("RadAzuDiagram::CopyObjects", LMDBPFDSvcs, CopyObjects),
    REQUEST("RadAzuDiagram::ListUndrawnObjects", LMDBPFDSvcs, ListUndrawnObjects),
    REQUEST("RadAzuDiagram::CompareDiagrams", LMDBPFDSvcs, CompareDiagrams),
    REQUEST("RadAzuDiagram::UseExistingObjects", LMDBPFDSvcs, UseExistingObjects),
    REQUEST("RadAzuDiagram::ReplaceObject", LMDBPFDSvcs, ReplaceObject),
    REQUEST("RadAzuDiagram::ISOImport", LMDBPFDSvcs, ISOImport),
    REQUEST("RadAzuDiagram::DeleteFromDiagram", LMDBPFDSvcs, DeleteFromDiagram),
};

#undef REQUEST

TEST(RequestMap, TheSixtyRequestsInOrderEndedByAnEntryWithoutHandler)
{
    const DataServiceMapEntry<Main>* map = Main::GetDataServiceMap();
    ASSERT_EQ(std::size(kRequests), 60u);
    std::set<std::u16string> folded;
    size_t count = 0;
    for (; map[count].handler; ++count) {
        std::u16string name(map[count].name);
        if (count < std::size(kRequests)) {
            EXPECT_EQ(name, kRequests[count].name) << "entry " << count;
            EXPECT_EQ(map[count].handler, kRequests[count].handler) << "entry " << count;
        }
        for (auto& c : name)
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        EXPECT_TRUE(folded.insert(name).second) << "duplicate entry " << count;
        if (count == 27) {
            EXPECT_EQ(map[count].abortHandler, &LMDBPFDSvcs::ModifyAbortDiagramGraphics);
        } else {
            EXPECT_EQ(map[count].abortHandler, nullptr) << "entry " << count;
        }
    }
    EXPECT_EQ(count, 60u);
    EXPECT_EQ(map[count].name[0], u'\0');
}

/// Main loaded into a host over the test library, every trace line kept.
class RequestRouting : public TracedTest {
protected:
    void SetUp() override
    {
        TracedTest::SetUp();
        host = std::make_unique<lmhost::Host>(MakeTestDatabase(), lmhost::HostOptions{});
        main = MakeComObject<Main>();
        ASSERT_EQ(host->LoadService(ComPtr<ILMQDataService>(main.Get())), S_OK);
    }
    void TearDown() override
    {
        host.reset();
        main = nullptr;
        TracedTest::TearDown();
    }

    std::unique_ptr<lmhost::Host> host;
    ComPtr<CComObject<Main>> main;
};

TEST_F(RequestRouting, EachRequestIsServedUnderItsHandlersTraceName)
{
    for (const Request& request : kRequests) {
        trace.all.clear();
        host->Call(request.name, u"<Document/>");
        EXPECT_TRUE(Traced(u" >>>> Enter " + std::u16string(request.traceName) + u"()"))
            << ToUtf8(request.name);
    }
}

TEST(RequestMap, LookupIgnoresCaseButNotBlanks)
{
    const DataServiceMapEntry<Main>* map = Main::GetDataServiceMap();
    EXPECT_EQ(FindDataServiceRequest<Main>(u"radazudiagram::opendiagram"), &map[24]);
    EXPECT_EQ(FindDataServiceRequest<Main>(u"RadAzuDiagram::OpenDiagram ")->handler, nullptr);
    EXPECT_EQ(FindDataServiceRequest<Main>(nullptr)->handler, nullptr);
    EXPECT_EQ(FindDataServiceRequest<Main>(static_cast<const DataServiceMapEntry<Main>*>(nullptr), u"x"), nullptr);
}

} // namespace
