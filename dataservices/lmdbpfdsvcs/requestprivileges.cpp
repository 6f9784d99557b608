// Who may do what. A client can send any request it likes, so the service cannot leave it to
// the client to honour the ReadOnly and Privileges it reports. The last word is what a client's
// call wrote: the host hands the service the transaction's write set before it commits, and every
// diagram a written object belongs to must be one the client may write (JudgeWrites), whatever
// request or method wrote it and whatever its handler asked. Handlers still ask early, on what
// they resolved, for their precise messages and so that a refusal writes nothing.
#include "requestprivileges.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <string_view>
#include <vector>

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "dataserviceutils.h"
#include "events/graphicsdocuments.h"
#include "main.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutils_review.h"
#include "variantutil.h"
#include "win/wintext.h"
#include "writeplaces.h"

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
    {u"Main::UpdateDiagramsWithNewObject", Need::Author}, // the diagrams it marks changed
    {u"Main::UpdateDiagramsWithObject", Need::Author},    // likewise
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
[[noreturn]] void Refuse(LMComException& scope, Main& main, PrivilegeNeed need, LMObject* diagram, bool& told,
                         const OLECHAR* knownAs = nullptr)
{
    CComBSTR name(knownAs);
    if (diagram && !knownAs) main.DiagramName(name, diagram);
    OLECHAR text[320];
    if (diagram || knownAs)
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

/// Whether a check has a client to ask: the host's own calls, outside any client's request, pass.
bool HasClientToAsk(Main& main, PrivilegeNeed need)
{
    return need != Need::None && main.m_pObjectStore && HasClient(main);
}

/// Refuses the need on the first diagram (in the order given) the client lacks it on; a null
/// diagram stands for the client's global privilege.
void Require(Main& main, PrivilegeNeed need, const Objects& diagrams)
{
    for (const ComPtr<LMObject>& diagram : diagrams) {
        if (Holds(main, need, diagram.Get())) {
            // What the handler does on the diagram it asked about is its line's: a read's
            // upkeep of what it reads, say.
            if (diagram) main.m_callWrites.admitted.insert(GetObjectId(diagram.Get()));
            continue;
        }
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

} // namespace

HRESULT Main::ServeAuthorised(const std::function<HRESULT()>& handler)
{
    RequestCheckScope check(*this, RequestCheck{true});
    // A request's Case is taken as it is read, before its handler can ask; a refused request
    // leaves the case the later requests write in as it was (the judge of its writes puts back
    // the case of the call's first request).
    if (!m_callWrites.caseBefore) m_callWrites.caseBefore = m_currentCase;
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
    return hr;
}

void Main::Authorise(PrivilegeNeed need, std::initializer_list<LMObject*> diagrams)
{
    if (!HasClientToAsk(*this, need)) return;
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
    if (!HasClientToAsk(*this, need)) return;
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
    if (!HasClientToAsk(*this, need)) return;
    Require(*this, need, Objects{ComPtr<LMObject>()});
}

bool Main::HoldsMarkupOnly(LMObject* diagram)
{
    if (!HasClientToAsk(*this, Need::AuthorOrMarkup) || !diagram) return false;
    const ULONG held = PrivilegesOn(*this, diagram);
    const bool markUpOnly = (held & PrivilegeMarkupDrawing) && !(held & PrivilegeAuthorDrawing);
    // The editor admits mark-up alone, frame by frame, before it writes.
    if (markUpOnly) m_callWrites.admitted.insert(GetObjectId(diagram));
    return markUpOnly;
}

void Main::AuthoriseByReview(LMObject* diagram)
{
    if (diagram) m_callWrites.admitted.insert(GetObjectId(diagram));
}

bool Main::IsToldRefusal(const OLECHAR* description) const
{
    return m_toldRefusal.Length() != 0 && description &&
           std::u16string_view(description).find(m_toldRefusal.View()) != std::u16string_view::npos;
}

// ---- What a client's call wrote

namespace {

/// The attributes that only keep the other side of a relation in step with what was written
/// there: a write of them is judged with the objects it gained or lost.
bool KeepsOtherSideInStep(const CComBSTR& attribute)
{
    for (const OLECHAR* name : {u"Representations", u"ConnectionLinks", u"ConnectionParts", u"SharedDocuments"})
        if (_wcsicmp(attribute, name) == 0) return true;
    return false;
}

/// The ids of an array the host handed over (VT_I4 elements), which is let go.
std::vector<LONG> TakeIds(SAFEARRAY* array)
{
    std::vector<LONG> ids;
    if (!array) return ids;
    SafeArrayVector view;
    if (FAILED(view.Attach(array, true))) {
        SafeArrayDestroy(array);
        return ids;
    }
    for (ULONG i = 0; i < view.Count(); ++i) {
        CComVariant item;
        if (SUCCEEDED(view.GetItem(i, &item)) && item.vt == VT_I4) ids.push_back(item.lVal);
    }
    return ids;
}

/// The diagrams a call's writes need, in the order first needed.
class Needs {
public:
    void Add(const std::vector<LONG>& ids)
    {
        for (LONG id : ids)
            if (seen_.insert(id).second) order_.push_back(id);
    }
    const std::vector<LONG>& Order() const { return order_; }

private:
    std::set<LONG> seen_;
    std::vector<LONG> order_;
};

/// The ids in one sorted list and not the other: the change marks a write added or took away.
std::vector<LONG> MarksChanged(const std::vector<LONG>& before, const std::vector<LONG>& after)
{
    std::vector<LONG> changed;
    std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(changed));
    return changed;
}

/// Adds what one write needs. A write of the object itself needs where it belongs, as it was and
/// as it is; one that only kept the other side of a relation in step needs where the objects it
/// gained or lost belong; one of change marks alone needs the diagrams whose marks it changed.
void AddWriteNeeds(LMComException& scope, Main& main, LMQTransactionWrites* writes, LONG index, WritePlaces& places,
                   Needs& needs)
{
    LONG id = 0, kinds = 0, attributes = 0;
    ThrowIfFailed(scope, writes->GetWrite(index, &id, &kinds, &attributes));
    if ((kinds & LMQ_WRITE_CREATED) && (kinds & LMQ_WRITE_DELETED)) return; // made and gone again
    const auto before = main.m_callWrites.before.find(id);
    const Main::CallWrites::Before* was = before != main.m_callWrites.before.end() ? &before->second : nullptr;
    ComPtr<LMObject> object = kinds & LMQ_WRITE_DELETED ? nullptr : ObjectWithId(main, id);
    if (!object) {
        // Deleted: where it was. A part deleted with its owner has no note of its own: its
        // owner's deletion or the list that let it go is judged.
        if (was) needs.Add(was->place);
        return;
    }
    bool whole = (kinds & (LMQ_WRITE_CREATED | LMQ_WRITE_FIELDS)) != 0;
    bool marks = false;
    std::vector<LONG> others;
    for (LONG position = 0; position < attributes && !whole; ++position) {
        CComBSTR name;
        SAFEARRAY* objects = nullptr;
        ThrowIfFailed(scope, writes->GetWrittenAttribute(index, position, &name, &objects));
        const std::vector<LONG> ids = TakeIds(objects);
        if (KeepsOtherSideInStep(name)) {
            others.insert(others.end(), ids.begin(), ids.end());
        } else if (_wcsicmp(name, u"Changed") == 0) {
            marks = true;
        } else {
            whole = true;
        }
    }
    if (whole) {
        needs.Add(places.Of(object.Get()));
        if (was) needs.Add(was->place);
        return;
    }
    for (LONG other : others)
        // One deleted since is judged where it was, as a write of its own.
        if (ComPtr<LMObject> gainedOrLost = ObjectWithId(main, other)) needs.Add(places.Of(gainedOrLost.Get()));
    if (marks) {
        // Marks are kept per diagram of the object's frame: those a write changed are the
        // diagrams it needs, of those that show the frame; any other mark is the frame's.
        const WritePlace place = places.Of(object.Get());
        const std::vector<LONG> changed = MarksChanged(was ? was->marks : std::vector<LONG>{}, places.ChangeMarks(object.Get()));
        std::vector<LONG> shown;
        for (LONG mark : changed)
            if (std::binary_search(place.begin(), place.end(), mark)) shown.push_back(mark);
        if (!changed.empty()) needs.Add(shown.empty() ? place : shown);
    }
}

} // namespace

void Main::NoteWriteTarget(LMObject* object)
{
    if (!object || !m_pObjectStore || !HasClient(*this)) return;
    // The plant changes between writes: nothing found for one note is kept for the next.
    WritePlaces places(*this, m_writeClasses);
    const WritePlace place = places.Of(object);
    m_callWrites.before[GetObjectId(object)] = {place, places.ChangeMarks(object)};
    // The call may delete or rename these diagrams: what the client may do on each, and the name
    // its user knows it by, are kept as they are now.
    for (LONG id : place) {
        if (id == kNoDiagram || m_callWrites.diagrams.count(id)) continue;
        ComPtr<LMObject> diagram = ObjectWithId(*this, id);
        if (!diagram) continue;
        CComBSTR name;
        DiagramName(name, diagram.Get());
        m_callWrites.diagrams[id] = {std::u16string(name.View()), Holds(*this, Need::Author, diagram.Get())};
    }
}

void Main::JudgeWrites()
{
    if (!m_pContext || !m_pObjectStore || !HasClient(*this)) return;
    ComPtr<LMQTransactionWrites> writes = QueryTo<LMQTransactionWrites>(m_pContext.Get());
    if (!writes) return;
    LMTraceScope scope(u"Main::JudgeWrites");
    LONG count = 0;
    ThrowIfFailed(scope, writes->GetWriteCount(&count));
    WritePlaces places(*this, m_writeClasses);
    Needs needs;
    for (LONG i = 0; i < count; ++i) AddWriteNeeds(scope, *this, writes.Get(), i, places, needs);
    for (LONG id : needs.Order()) {
        if (m_callWrites.admitted.count(id)) continue;
        ComPtr<LMObject> diagram = ObjectWithId(*this, id);
        const auto noted = m_callWrites.diagrams.find(id);
        const bool known = noted != m_callWrites.diagrams.end();
        bool mayAuthor = false;
        if (diagram || id == kNoDiagram)
            mayAuthor = Holds(*this, Need::Author, diagram.Get());
        else if (known)
            mayAuthor = noted->second.mayAuthor; // deleted by the call: weighed as it was
        else
            continue; // made by the call and deleted again
        if (mayAuthor) continue;
        // A refused call leaves the case later requests write in as it was.
        if (m_callWrites.caseBefore) m_currentCase = *m_callWrites.caseBefore;
        bool told = false;
        // Named as its user knows it, before the call renamed or deleted it.
        Refuse(scope, *this, Need::Author, diagram.Get(), told, known ? noted->second.name.c_str() : nullptr);
    }
}

void Main::ForgetWrites()
{
    m_callWrites = CallWrites{};
    // Only a call changes the case: the next one begins at the case this one left.
    m_callWrites.caseBefore = m_currentCase;
}

