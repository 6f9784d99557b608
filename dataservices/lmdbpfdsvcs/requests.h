#pragma once
/// The request entries of the service: one free function per request, in the namespace of its
/// trace name, taking Main and the request text. Each request is built in its own file named
/// after it in lower case; until then its entry answers E_NOTIMPL (requeststubs.cpp).

#include "com/bstr.h"

class Main;

namespace LMDBPFDSvcs {
HRESULT GetConfiguration(Main& main, BSTR requestText); ///< "RadAzuConfig::GetConfiguration"
HRESULT ListDiagrams(Main& main, BSTR requestText); ///< "DwgManagement::ListDiagrams"
HRESULT ListDiagramsForObject(Main& main, BSTR requestText); ///< "DwgManagement::ListDiagramsForObject"
HRESULT CreateDiagramSet(Main& main, BSTR requestText); ///< "DwgManagement::CreateDiagramSet"
HRESULT RenameDiagramSet(Main& main, BSTR requestText); ///< "DwgManagement::RenameDiagramSet"
HRESULT DeleteDiagramSet(Main& main, BSTR requestText); ///< "DwgManagement::DeleteDiagramSet"
HRESULT CreateDiagram(Main& main, BSTR requestText); ///< "DwgManagement::CreateDiagram"
HRESULT RenameDiagram(Main& main, BSTR requestText); ///< "DwgManagement::RenameDiagram"
HRESULT DeleteDiagram(Main& main, BSTR requestText); ///< "DwgManagement::DeleteDiagram"
HRESULT SubmitDiagram(Main& main, BSTR requestText); ///< "DwgManagement::SubmitDiagram"
HRESULT CheckDiagram(Main& main, BSTR requestText); ///< "DwgManagement::CheckDiagram"
HRESULT IssueDiagram(Main& main, BSTR requestText); ///< "DwgManagement::IssueDiagram"
HRESULT WithdrawDiagram(Main& main, BSTR requestText); ///< "DwgManagement::WithdrawDiagram"
HRESULT ModifyDiagramInformation(Main& main, BSTR requestText); ///< "DwgManagement::ModifyDiagram"
HRESULT ListOrganisations(Main& main, BSTR requestText); ///< "RadAzuStockpile::ListOrganisations"
HRESULT ListViews(Main& main, BSTR requestText); ///< "RadAzuStockpile::ListViews"
HRESULT ListObjects(Main& main, BSTR requestText); ///< "RadAzuStockpile::ListObjects"
HRESULT ListSymbols(Main& main, BSTR requestText); ///< "RadAzuStockpile::ListSymbols"
HRESULT ListPipes(Main& main, BSTR requestText); ///< "RadAzuPipeBrowser::ListPipes"
HRESULT LoadPipe(Main& main, BSTR requestText); ///< "RadAzuPipeBrowser::LoadPipe"
HRESULT HighlightPipe(Main& main, BSTR requestText); ///< "RadAzuPipeBrowser::HighlightPipe"
HRESULT HighlightPipeItem(Main& main, BSTR requestText); ///< "RadAzuPipeBrowser::HighlightPipeItem"
HRESULT AddPipe(Main& main, BSTR requestText); ///< "RadAzuPipeBrowser::AddPipe"
HRESULT OpenDiagramOld(Main& main, BSTR requestText); ///< "RadAzuDiagram::Open"
HRESULT OpenDiagram(Main& main, BSTR requestText); ///< "RadAzuDiagram::OpenDiagram"
HRESULT LoadDiagram(Main& main, BSTR requestText); ///< "RadAzuDiagram::LoadDiagram"
HRESULT GetDiagramSize(Main& main, BSTR requestText); ///< "RadAzuDiagram::GetDiagramSize"
HRESULT ModifyDiagramGraphics(Main& main, BSTR requestText); ///< "RadAzuDiagram::Modify"
/// The abort handler of "RadAzuDiagram::Modify": answers the undo of the request.
HRESULT ModifyAbortDiagramGraphics(Main& main, BSTR requestText, BSTR abortText);
HRESULT CloseDiagram(Main& main, BSTR requestText); ///< "RadAzuDiagram::Close"
HRESULT LinkSheetConnectors(Main& main, BSTR requestText); ///< "RadAzuDiagram::LinkSheetConnectors"
HRESULT UnLinkSheetConnectors(Main& main, BSTR requestText); ///< "RadAzuDiagram::UnLinkSheetConnectors"
HRESULT GetAvailableSheetConnectors(Main& main, BSTR requestText); ///< "RadAzuDiagram::GetAvailableSheetConnectors"
HRESULT ShowDiagramChanges(Main& main, BSTR requestText); ///< "RadAzuDiagram::ShowDiagramChanges"
HRESULT SheetConnectorInfo(Main& main, BSTR requestText); ///< "RadAzuDiagram::SheetConnectorInfo"
HRESULT HideLabels(Main& main, BSTR requestText); ///< "RadAzuDiagram::HideLabels"
HRESULT ListHiddenLabels(Main& main, BSTR requestText); ///< "RadAzuDiagram::ListHiddenLabels"
HRESULT ShowLabels(Main& main, BSTR requestText); ///< "RadAzuDiagram::ShowLabels"
HRESULT HighlightSheetConnectors(Main& main, BSTR requestText); ///< "RadAzuDiagram::HighlightSheetConnectors"
HRESULT DiagramUnitSet(Main& main, BSTR requestText); ///< "RadAzuDiagram::DiagramUnitSet"
HRESULT HoldInformation(Main& main, BSTR requestText); ///< "RadAzuDiagram::HoldInformation"
HRESULT GetConnectionFrames(Main& main, BSTR requestText); ///< "RadAzuDiagram::GetConnectionFrames"
HRESULT CopyLabelCase(Main& main, BSTR requestText); ///< "RadAzuDiagram::CopyLabelCase"
HRESULT ListDrawingTemplates(Main& main, BSTR requestText); ///< "RadAzuDiagram::ListDrawingTemplates"
HRESULT GetDrawingTemplateFolders(Main& main, BSTR requestText); ///< "RadAzuDiagram::GetDrawingTemplateFolders"
HRESULT GetISOExportData(Main& main, BSTR requestText); ///< "RadAzuDiagram::GetISOExportData"
HRESULT MoveObjects(Main& main, BSTR requestText); ///< "RadAzuDiagram::MoveObjects"
HRESULT CopyObjects(Main& main, BSTR requestText); ///< "RadAzuDiagram::CopyObjects"
HRESULT ListUndrawnObjects(Main& main, BSTR requestText); ///< "RadAzuDiagram::ListUndrawnObjects"
HRESULT CompareDiagrams(Main& main, BSTR requestText); ///< "RadAzuDiagram::CompareDiagrams"
HRESULT UseExistingObjects(Main& main, BSTR requestText); ///< "RadAzuDiagram::UseExistingObjects"
HRESULT ReplaceObject(Main& main, BSTR requestText); ///< "RadAzuDiagram::ReplaceObject"
HRESULT ISOImport(Main& main, BSTR requestText); ///< "RadAzuDiagram::ISOImport"
HRESULT DeleteFromDiagram(Main& main, BSTR requestText); ///< "RadAzuDiagram::DeleteFromDiagram"
} // namespace LMDBPFDSvcs

namespace RadAzuDiagram {
HRESULT QueryFieldEnum(Main& main, BSTR requestText); ///< "RadAzuDiagram::QueryFieldEnum"
HRESULT AddFitting(Main& main, BSTR requestText); ///< "RadAzuDiagram::AddFitting"
} // namespace RadAzuDiagram

namespace PFDSvcs {
HRESULT CreateTemplate(Main& main, BSTR requestText); ///< "RadAzuDiagram::CreateTemplate"
HRESULT DeleteTemplate(Main& main, BSTR requestText); ///< "RadAzuDiagram::DeleteTemplate"
HRESULT ListTemplateIdentifiers(Main& main, BSTR requestText); ///< "RadAzuDiagram::ListTemplateIdentifiers"
HRESULT ExpandTemplate(Main& main, BSTR requestText); ///< "RadAzuDiagram::ExpandTemplate"
HRESULT SetFilteredCategories(Main& main, BSTR requestText); ///< "RadAzuDiagram::SetFilteredCategories"
} // namespace PFDSvcs
