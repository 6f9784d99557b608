/*
 * Holds the request table as an X-macro and expands it once into function prototypes that share
 * one signature, so no row can lack a declaration. The table produces no code by itself: each use
 * passes in a macro of three arguments that decides what a row becomes, as LM_DECLARE_REQUEST does
 * here. A row's request string and its C++ names are independent, so the two may differ, and so
 * may the namespace from row to row. The abort entry is declared by hand outside the table because
 * it takes a third argument, the abort text.
 */
#pragma once
/// The request entries of the service: one free function per request, in the namespace of its
/// trace name, taking Main and the request text. Each request is built in its own file named
/// after it in lower case, in the folder of its subsystem.

#include "com/bstr.h"

// Declared at global scope on purpose: the entries live in three different namespaces, and each
// must name this same class. Declared inside one of them, Main would be a different type there and
// the definitions would not match. The entries take it by reference, so the incomplete type is
// enough and the header need not include the class.
class Main;

/// The sixty requests in map order: the request name, then the namespace and name of its entry,
/// which are also the entry's trace name. The map and its tests are made from this one list, so
/// a new request is a line here and a file of its own.
#define LM_DATASERVICE_REQUESTS(X) \
    X("RadAzuConfig::GetConfiguration", LMDBPFDSvcs, GetConfiguration)                        \
    X("DwgManagement::ListDiagrams", LMDBPFDSvcs, ListDiagrams)                               \
    X("DwgManagement::ListDiagramsForObject", LMDBPFDSvcs, ListDiagramsForObject)             \
    X("DwgManagement::CreateDiagramSet", LMDBPFDSvcs, CreateDiagramSet)                       \
    X("DwgManagement::RenameDiagramSet", LMDBPFDSvcs, RenameDiagramSet)                       \
    X("DwgManagement::DeleteDiagramSet", LMDBPFDSvcs, DeleteDiagramSet)                       \
    X("DwgManagement::CreateDiagram", LMDBPFDSvcs, CreateDiagram)                             \
    X("DwgManagement::RenameDiagram", LMDBPFDSvcs, RenameDiagram)                             \
    X("DwgManagement::DeleteDiagram", LMDBPFDSvcs, DeleteDiagram)                             \
    X("DwgManagement::SubmitDiagram", LMDBPFDSvcs, SubmitDiagram)                             \
    X("DwgManagement::CheckDiagram", LMDBPFDSvcs, CheckDiagram)                               \
    X("DwgManagement::IssueDiagram", LMDBPFDSvcs, IssueDiagram)                               \
    X("DwgManagement::WithdrawDiagram", LMDBPFDSvcs, WithdrawDiagram)                         \
    X("DwgManagement::ModifyDiagram", LMDBPFDSvcs, ModifyDiagramInformation)                  \
    X("RadAzuStockpile::ListOrganisations", LMDBPFDSvcs, ListOrganisations)                   \
    X("RadAzuStockpile::ListViews", LMDBPFDSvcs, ListViews)                                   \
    X("RadAzuStockpile::ListObjects", LMDBPFDSvcs, ListObjects)                               \
    X("RadAzuStockpile::ListSymbols", LMDBPFDSvcs, ListSymbols)                               \
    X("RadAzuPipeBrowser::ListPipes", LMDBPFDSvcs, ListPipes)                                 \
    X("RadAzuPipeBrowser::LoadPipe", LMDBPFDSvcs, LoadPipe)                                   \
    X("RadAzuPipeBrowser::HighlightPipe", LMDBPFDSvcs, HighlightPipe)                         \
    X("RadAzuPipeBrowser::HighlightPipeItem", LMDBPFDSvcs, HighlightPipeItem)                 \
    X("RadAzuPipeBrowser::AddPipe", LMDBPFDSvcs, AddPipe)                                     \
    X("RadAzuDiagram::Open", LMDBPFDSvcs, OpenDiagramOld)                                     \
    X("RadAzuDiagram::OpenDiagram", LMDBPFDSvcs, OpenDiagram)                                 \
    X("RadAzuDiagram::LoadDiagram", LMDBPFDSvcs, LoadDiagram)                                 \
    X("RadAzuDiagram::GetDiagramSize", LMDBPFDSvcs, GetDiagramSize)                           \
    X("RadAzuDiagram::Modify", LMDBPFDSvcs, ModifyDiagramGraphics)                            \
    X("RadAzuDiagram::Close", LMDBPFDSvcs, CloseDiagram)                                      \
    X("RadAzuDiagram::LinkSheetConnectors", LMDBPFDSvcs, LinkSheetConnectors)                 \
    X("RadAzuDiagram::UnLinkSheetConnectors", LMDBPFDSvcs, UnLinkSheetConnectors)             \
    X("RadAzuDiagram::GetAvailableSheetConnectors", LMDBPFDSvcs, GetAvailableSheetConnectors) \
    X("RadAzuDiagram::ShowDiagramChanges", LMDBPFDSvcs, ShowDiagramChanges)                   \
    X("RadAzuDiagram::SheetConnectorInfo", LMDBPFDSvcs, SheetConnectorInfo)                   \
    X("RadAzuDiagram::HideLabels", LMDBPFDSvcs, HideLabels)                                   \
    X("RadAzuDiagram::ListHiddenLabels", LMDBPFDSvcs, ListHiddenLabels)                       \
    X("RadAzuDiagram::ShowLabels", LMDBPFDSvcs, ShowLabels)                                   \
    X("RadAzuDiagram::HighlightSheetConnectors", LMDBPFDSvcs, HighlightSheetConnectors)       \
    X("RadAzuDiagram::DiagramUnitSet", LMDBPFDSvcs, DiagramUnitSet)                           \
    X("RadAzuDiagram::HoldInformation", LMDBPFDSvcs, HoldInformation)                         \
    X("RadAzuDiagram::GetConnectionFrames", LMDBPFDSvcs, GetConnectionFrames)                 \
    X("RadAzuDiagram::CopyLabelCase", LMDBPFDSvcs, CopyLabelCase)                             \
    X("RadAzuDiagram::QueryFieldEnum", RadAzuDiagram, QueryFieldEnum)                         \
    X("RadAzuDiagram::AddFitting", RadAzuDiagram, AddFitting)                                 \
    X("RadAzuDiagram::CreateTemplate", PFDSvcs, CreateTemplate)                               \
    X("RadAzuDiagram::DeleteTemplate", PFDSvcs, DeleteTemplate)                               \
    X("RadAzuDiagram::ListTemplateIdentifiers", PFDSvcs, ListTemplateIdentifiers)             \
    X("RadAzuDiagram::ExpandTemplate", PFDSvcs, ExpandTemplate)                               \
    X("RadAzuDiagram::SetFilteredCategories", PFDSvcs, SetFilteredCategories)                 \
    X("RadAzuDiagram::ListDrawingTemplates", LMDBPFDSvcs, ListDrawingTemplates)               \
    X("RadAzuDiagram::GetDrawingTemplateFolders", LMDBPFDSvcs, GetDrawingTemplateFolders)     \
    X("RadAzuDiagram::GetISOExportData", LMDBPFDSvcs, GetISOExportData)                       \
    X("RadAzuDiagram::MoveObjects", LMDBPFDSvcs, MoveObjects)                                 \
    X("RadAzuDiagram::CopyObjects", LMDBPFDSvcs, CopyObjects)                                 \
    X("RadAzuDiagram::ListUndrawnObjects", LMDBPFDSvcs, ListUndrawnObjects)                   \
    X("RadAzuDiagram::CompareDiagrams", LMDBPFDSvcs, CompareDiagrams)                         \
    X("RadAzuDiagram::UseExistingObjects", LMDBPFDSvcs, UseExistingObjects)                   \
    X("RadAzuDiagram::ReplaceObject", LMDBPFDSvcs, ReplaceObject)                             \
    X("RadAzuDiagram::ISOImport", LMDBPFDSvcs, ISOImport)                                     \
    X("RadAzuDiagram::DeleteFromDiagram", LMDBPFDSvcs, DeleteFromDiagram)

// Turns one row into one prototype. The parameters must stay in the row's order: request, space,
// function. The request string is accepted but not used, since a prototype has no place for it.
// The row for "DwgManagement::ModifyDiagram", for example, becomes namespace LMDBPFDSvcs { HRESULT
// ModifyDiagramInformation(Main& main, BSTR requestText); }. The namespace is reopened for every
// row, which C++ allows, so rows of different namespaces can stand in any order. The text ends in
// a closing brace, so the expansion needs no semicolon after it.
#define LM_DECLARE_REQUEST(request, space, function) \
    namespace space {                                \
    HRESULT function(Main& main, BSTR requestText);  \
    }
// This must stay at global scope: inside a namespace the expansion would nest, giving names such
// as LMDBPFDSvcs::LMDBPFDSvcs::ListPipes, and definitions written as space::function would no
// longer match. The helper macro is undefined straight after so that it does not leak into
// including files, while the table macro stays defined for further expansions.
LM_DATASERVICE_REQUESTS(LM_DECLARE_REQUEST)
#undef LM_DECLARE_REQUEST

namespace LMDBPFDSvcs {
/// The abort handler of "RadAzuDiagram::Modify", the one request that has one: answers the undo
/// of the request.
HRESULT ModifyAbortDiagramGraphics(Main& main, BSTR requestText, BSTR abortText);
} // namespace LMDBPFDSvcs
