// Who may do what. A client can send any request it likes, so the service cannot leave it to
// the client to honour the ReadOnly and Privileges it reports: each handler asks for the need
// on exactly the objects it resolved, before it writes anything or any answer, and the
// request's frame fails a handler that succeeded without asking. The frame never reads the
// request's text: a second reading could be told other ids than the handler reads.
#include "requestprivileges.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "dataserviceutils.h"
#include "events/graphicsdocuments.h"
#include "main.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutils_review.h"
#include "win/wintext.h"

namespace LMDBPFDSvcs {

namespace {

using Need = PrivilegeNeed;

// Keep in step with the table of README.md.
constexpr RequestPrivilege kRequestPrivileges[] = {
    // ---- requests, in the order of the request map
    {u"RadAzuConfig::GetConfiguration", Need::None},
    {u"DwgManagement::ListDiagrams", Need::None}, // lists only the viewable
    {u"DwgManagement::ListDiagramsForObject", Need::None}, // likewise
    {u"DwgManagement::CreateDiagramSet", Need::Author},
    {u"DwgManagement::RenameDiagramSet", Need::None},
    {u"DwgManagement::DeleteDiagramSet", Need::Author},
    // global, and the first diagram of a set whose frame it shares
    {u"DwgManagement::CreateDiagram", Need::Author},
    {u"DwgManagement::RenameDiagram", Need::Author},
    {u"DwgManagement::DeleteDiagram", Need::Author},
    {u"DwgManagement::SubmitDiagram", Need::Author},
    {u"DwgManagement::CheckDiagram", Need::None},  // "CheckDocument", its own test
    {u"DwgManagement::IssueDiagram", Need::None},  // "IssueDocument", its own test
    {u"DwgManagement::WithdrawDiagram", Need::Author},
    {u"DwgManagement::ModifyDiagram", Need::Author},
    {u"RadAzuStockpile::ListOrganisations", Need::None},
    {u"RadAzuStockpile::ListViews", Need::None},
    {u"RadAzuStockpile::ListObjects", Need::View}, // "By Diagram" only
    {u"RadAzuStockpile::ListSymbols", Need::None},
    {u"RadAzuPipeBrowser::ListPipes", Need::None},
    {u"RadAzuPipeBrowser::LoadPipe", Need::None},
    {u"RadAzuPipeBrowser::HighlightPipe", Need::None},
    {u"RadAzuPipeBrowser::HighlightPipeItem", Need::None},
    {u"RadAzuPipeBrowser::AddPipe", Need::None},
    {u"RadAzuDiagram::Open", Need::View},
    {u"RadAzuDiagram::OpenDiagram", Need::View},
    {u"RadAzuDiagram::LoadDiagram", Need::View},
    {u"RadAzuDiagram::GetDiagramSize", Need::View},
    {u"RadAzuDiagram::Modify", Need::AuthorOrMarkup}, // mark-up alone: the editor's, per frame
    {u"RadAzuDiagram::Close", Need::None},
    {u"RadAzuDiagram::LinkSheetConnectors", Need::Author},
    {u"RadAzuDiagram::UnLinkSheetConnectors", Need::Author},
    {u"RadAzuDiagram::GetAvailableSheetConnectors", Need::View},
    {u"RadAzuDiagram::ShowDiagramChanges", Need::View},
    {u"RadAzuDiagram::SheetConnectorInfo", Need::View},
    {u"RadAzuDiagram::HideLabels", Need::Author}, // and every diagram that draws the label
    {u"RadAzuDiagram::ListHiddenLabels", Need::View},
    {u"RadAzuDiagram::ShowLabels", Need::Author}, // and every diagram that draws the label
    {u"RadAzuDiagram::HighlightSheetConnectors", Need::View},
    {u"RadAzuDiagram::DiagramUnitSet", Need::Author},
    {u"RadAzuDiagram::HoldInformation", Need::None},
    {u"RadAzuDiagram::GetConnectionFrames", Need::View}, // below 1: the plant, nothing
    {u"RadAzuDiagram::CopyLabelCase", Need::Author}, // and every diagram that draws the label
    {u"RadAzuDiagram::QueryFieldEnum", Need::View},
    {u"RadAzuDiagram::AddFitting", Need::Author},
    {u"RadAzuDiagram::CreateTemplate", Need::None},
    {u"RadAzuDiagram::DeleteTemplate", Need::None},
    {u"RadAzuDiagram::ListTemplateIdentifiers", Need::None},
    {u"RadAzuDiagram::ExpandTemplate", Need::Author},
    {u"RadAzuDiagram::SetFilteredCategories", Need::Author},
    {u"RadAzuDiagram::ListDrawingTemplates", Need::None},
    {u"RadAzuDiagram::GetDrawingTemplateFolders", Need::None},
    {u"RadAzuDiagram::GetISOExportData", Need::View},
    {u"RadAzuDiagram::MoveObjects", Need::Author},
    {u"RadAzuDiagram::CopyObjects", Need::Author},
    {u"RadAzuDiagram::ListUndrawnObjects", Need::None},
    {u"RadAzuDiagram::CompareDiagrams", Need::View},
    {u"RadAzuDiagram::UseExistingObjects", Need::View},
    {u"RadAzuDiagram::ReplaceObject", Need::Author},
    {u"RadAzuDiagram::ISOImport", Need::Author}, // without a diagram: global
    {u"RadAzuDiagram::DeleteFromDiagram", Need::Author}, // global: the text is the command's own
    // ---- automation methods: the places name their arguments
    {u"Main::CreateDiagram", Need::Author}, // as the request
    {u"Main::CreateDocumentSet", Need::Author},
    {u"Main::LinkFlowsheets", Need::Author}, // and every diagram that draws either sheet connector
    {u"Main::TransferDataOnTemplate", Need::Author}, // what it writes to
    {u"Main::ChangeDiagramDimensionSet", Need::Author}, // every diagram's labels
    {u"Main::ListDrawingTemplates", Need::None},
    {u"Main::UpdateDiagramsWithNewObject", Need::None}, // a host-side write's news
    {u"Main::UpdateDiagramsWithObject", Need::None},    // likewise
    {u"Main::PackageImport", Need::Author}, // the diagram it fills
    {u"LMDiagramServices::SubmitDiagram", Need::Author},
    {u"LMDiagramServices::CheckDiagram", Need::None}, // its own test
    {u"LMDiagramServices::IssueDiagram", Need::None}, // its own test
    {u"LMDiagramServices::RenameDiagram", Need::Author},
    {u"LMDiagramServices::DeleteDiagram", Need::Author},
    {u"LMDiagramServices::CreateLabelSymbol", Need::Author},
    {u"LMDiagramServices::DiagramObjects", Need::View},
    {u"LMDiagramServices::GetRealFieldsWithUOM", Need::View},
    {u"LMDocumentSetServices::RenameDocumentSet", Need::None},
    {u"LMDocumentSetServices::DeleteDocumentSet", Need::Author},
    {nullptr, Need::None},
};

/// The open's own refusal, which every refused read answers with.
constexpr OLECHAR kNoViewPrivilege[] = u"The current user does not have the view drawing privilege for this diagram";

using Objects = std::vector<ComPtr<LMObject>>;

/// Adds an object once, keeping the list in ascending id order so that a refusal names the
/// same diagram every time.
void AddOnce(Objects& objects, LMObject* object)
{
    if (!object) return;
    const LONG id = GetObjectId(object);
    auto at = std::lower_bound(objects.begin(), objects.end(), id,
                               [](const ComPtr<LMObject>& o, LONG key) { return GetObjectId(o.Get()) < key; });
    if (at == objects.end() || GetObjectId(at->Get()) != id) objects.insert(at, ComPtr<LMObject>(object));
}

/// The objects a multi-valued attribute holds, holes left out; none when the class lacks it.
Objects Listed(LMObject* object, const OLECHAR* name)
{
    Objects listed;
    ComPtr<LMAttribute> attribute = FindObjectAttribute(object, name, CComVariant());
    const LONG count = attribute ? GetAttributeValueCount(attribute) : 0;
    for (LONG i = 1; i <= count; ++i)
        if (IsAttributeValueSetAt(attribute, i)) AddOnce(listed, GetAttributeObjectAtPtr(attribute, i).Get());
    return listed;
}

/// The diagrams that draw an object: those of the frame it is drawn on, and for a plant object
/// those of each of its representations.
void AddDrawingDiagrams(Main& main, LMObject* object, Objects& diagrams)
{
    LMComException scope;
    ObjectPtrSet<LMObject> documents;
    SortedIdSet statuses;
    ThrowIfFailed(scope, RetrieveGraphicsDocument(main, object, documents, statuses));
    for (const ComPtr<LMObject>& representation : Listed(object, u"Representations"))
        ThrowIfFailed(scope, RetrieveGraphicsDocument(main, representation.Get(), documents, statuses));
    for (LONG i = 0; i < documents.Count(); ++i)
        AddOnce(diagrams, documents[i]);
}

/// The privileges a client holds on a diagram, or globally when there is none.
ULONG PrivilegesOn(Main& main, LMObject* diagram)
{
    if (diagram) return main.DocumentPrivileges(diagram);
    ULONG held = 0;
    for (auto [name, bit] : {std::pair{MainName::AuthorDrawing, PrivilegeAuthorDrawing},
                             {MainName::ViewDrawing, PrivilegeViewDrawing},
                             {MainName::MarkupDrawing, PrivilegeMarkupDrawing}})
        if (HasGlobalPrivilege(main, main.Name(name))) held |= bit;
    return held;
}

/// Whether there is a client to hold privileges: the host's own calls, outside any client's
/// request, are its business.
bool HasClient(Main& main)
{
    ComPtr<LMQClient> client;
    return main.m_pContext && SUCCEEDED(main.m_pContext->GetCurrentClient(&client)) && client;
}

/// Keeps the description of the refusal just recorded on the thread, so that the frames it
/// passes through tell it no second time.
void RememberToldRefusal(Main& main)
{
    ComPtr<IErrorInfo> info;
    main.m_toldRefusal.Empty();
    if (GetErrorInfo(0, &info) == S_OK && info) {
        info->GetDescription(&main.m_toldRefusal);
        SetErrorInfo(0, info.Get());
    }
}

/// The words of a need's privilege in a refusal.
const OLECHAR* NeedWords(PrivilegeNeed need)
{
    return need == Need::View ? u"view drawing" : u"author drawing";
}

/// E_ACCESSDENIED naming the privilege and the diagram (none: the client's global privilege).
/// The same words go to the host as they are, for the user to read; a refused read inside a
/// request is shown to the user as the open's refusal instead, and its request's frame answers
/// it with no answer. `told` says so to the caller.
[[noreturn]] void Refuse(LMComException& scope, Main& main, PrivilegeNeed need, LMObject* diagram, bool& told)
{
    CComBSTR name;
    if (diagram) main.DiagramName(name, diagram);
    OLECHAR text[320];
    if (diagram)
        FormatWide(text, 320, u"The current user does not have the %ls privilege for diagram %ls", NeedWords(need),
                   name ? static_cast<const OLECHAR*>(name) : u"");
    else
        FormatWide(text, 320, u"The current user does not have the %ls privilege", NeedWords(need));
    const bool readInRequest = need == Need::View && main.m_requestCheck.serving;
    if (main.m_pContext && readInRequest) main.m_pContext->ShowMessage(CComBSTR(kNoViewPrivilege));
    if (main.m_pContext && !readInRequest) main.m_pContext->ReportError(CComBSTR(text));
    told = true;
    main.m_requestCheck.refused = true;
    main.m_requestCheck.readRefused = readInRequest;
    SetErrorInfo(0, nullptr);
    scope.Record(LM_LOCATION, E_ACCESSDENIED, u"%ls", text);
    RememberToldRefusal(main);
    throw scope;
}

/// A failure of the check, told to the host as the service's other failures are unless the
/// refusal told it already; the caller still receives the description.
HRESULT Reported(Main& main, HRESULT hr, bool told)
{
    if (SUCCEEDED(hr) || told) return hr;
    ComPtr<IErrorInfo> info = lmdbpfdxml::ReportFailureToHost(main, hr);
    SetErrorInfo(0, info.Get());
    return hr;
}

} // namespace

const RequestPrivilege* RequestPrivileges() noexcept
{
    return kRequestPrivileges;
}

const RequestPrivilege* FindRequestPrivilege(const OLECHAR* name) noexcept
{
    for (const RequestPrivilege* line = kRequestPrivileges; line->name; ++line)
        if (name && _wcsicmp(line->name, name) == 0) return line;
    return nullptr;
}

} // namespace LMDBPFDSvcs

using namespace LMDBPFDSvcs;

namespace {

/// Whether the client holds the need on the diagram (null: its global privilege).
bool Holds(Main& main, PrivilegeNeed need, LMObject* diagram)
{
    const ULONG held = PrivilegesOn(main, diagram);
    return (held & (need == Need::View ? PrivilegeViewDrawing : PrivilegeAuthorDrawing)) != 0;
}

/// Whether a check has a client to ask: the host's own calls, outside any client's request,
/// pass. Marks the request being served as checked either way.
bool MarkChecked(Main& main, PrivilegeNeed need)
{
    main.m_requestCheck.checked = true;
    return need != Need::None && main.m_pObjectStore && HasClient(main);
}

/// Refuses the need on the first diagram (in the order given) the client lacks it on; a null
/// diagram stands for the client's global privilege.
void Require(Main& main, PrivilegeNeed need, const Objects& diagrams)
{
    for (const ComPtr<LMObject>& diagram : diagrams) {
        if (Holds(main, need, diagram.Get())) continue;
        LMTraceScope scope(u"Main::Authorise");
        bool told = false;
        Refuse(scope, main, need, diagram.Get(), told);
    }
}

/// Restores the check of the request a nested one interrupted.
class RequestCheckScope {
public:
    RequestCheckScope(Main& main, Main::RequestCheck check) : main_(main), outer_(std::exchange(main.m_requestCheck, check)) {}
    ~RequestCheckScope() { main_.m_requestCheck = outer_; }
    RequestCheckScope(const RequestCheckScope&) = delete;
    RequestCheckScope& operator=(const RequestCheckScope&) = delete;

private:
    Main& main_;
    Main::RequestCheck outer_;
};

/// E_FAIL for a handler that succeeded without honouring the need of its line (the format
/// names the request), told to the host as the service's other failures are.
HRESULT Unchecked(Main& main, const OLECHAR* format, const OLECHAR* requestName)
{
    LMTraceScope scope(u"Main::ServeAuthorised");
    SetErrorInfo(0, nullptr);
    scope.Record(LM_LOCATION, E_FAIL, format, requestName);
    HRESULT hr = scope.ReturnHRESULT();
    return Reported(main, hr, false);
}

} // namespace

HRESULT Main::ServeAuthorised(const OLECHAR* requestName, BSTR /*requestText: the handler's alone to read*/, bool aborted,
                              const std::function<HRESULT()>& handler)
{
    const RequestPrivilege* line = FindRequestPrivilege(requestName);
    RequestCheckScope check(*this, RequestCheck{line, true, aborted});
    // A request's Case is taken as it is read, before its handler can ask; a refused request
    // leaves the case the later requests write in as it was.
    struct CaseKept {
        Main& main;
        const LONG before;
        ~CaseKept()
        {
            if (main.m_requestCheck.refused) main.m_currentCase = before;
        }
    } kept{*this, m_currentCase};
    const HRESULT hr = handler();
    if (FAILED(hr) && m_requestCheck.readRefused) {
        SetErrorInfo(0, nullptr); // the handler checked before it wrote anything or any answer
        return S_OK;
    }
    if (FAILED(hr)) return hr;
    // A refusal a handler went on after must not pass as served.
    if (m_requestCheck.refused)
        return Unchecked(*this, u"The request %ls went on after a refusal of the client's privileges", requestName);
    if (line && line->need != Need::None && !m_requestCheck.checked && m_pObjectStore && HasClient(*this))
        return Unchecked(*this, u"The request %ls acted without checking the client's privileges", requestName);
    return hr;
}

void Main::Authorise(PrivilegeNeed need, std::initializer_list<LMObject*> diagrams)
{
    if (!MarkChecked(*this, need)) return;
    Objects given;
    for (LMObject* diagram : diagrams)
        if (diagram) given.emplace_back(diagram);
    Require(*this, need, given);
}

void Main::AdoptCaseOfDrawings(const Objects& objects)
{
    if (m_currentCase >= 0) return;
    for (const ComPtr<LMObject>& object : objects) {
        Objects diagrams;
        if (object) AddDrawingDiagrams(*this, object.Get(), diagrams);
        if (!diagrams.empty()) return AdoptDiagramCase(diagrams.front().Get());
    }
    if (m_pObjectStore) m_currentCase = PlantDefaultCase();
}

void Main::AuthoriseDrawingsOf(PrivilegeNeed need, const Objects& objects)
{
    // What a request acts on is known here, before it reads or writes a value per case.
    AdoptCaseOfDrawings(objects);
    if (!MarkChecked(*this, need)) return;
    for (const ComPtr<LMObject>& object : objects) {
        if (!object) continue;
        Objects diagrams;
        AddDrawingDiagrams(*this, object.Get(), diagrams);
        // Drawn on no diagram: the write names none, so the client's own privilege decides.
        if (diagrams.empty()) diagrams.emplace_back();
        Require(*this, need, diagrams);
    }
}

void Main::AuthoriseGlobal(PrivilegeNeed need)
{
    if (!MarkChecked(*this, need)) return;
    Require(*this, need, Objects{ComPtr<LMObject>()});
}

bool Main::HoldsMarkupOnly(LMObject* diagram)
{
    if (!MarkChecked(*this, Need::AuthorOrMarkup) || !diagram) return false;
    const ULONG held = PrivilegesOn(*this, diagram);
    return (held & PrivilegeMarkupDrawing) && !(held & PrivilegeAuthorDrawing);
}

bool Main::IsToldRefusal(const OLECHAR* description) const
{
    return m_toldRefusal.Length() != 0 && description &&
           std::u16string_view(description).find(m_toldRefusal.View()) != std::u16string_view::npos;
}
