// Who may do what. A client can send any request it likes, so the service cannot leave it to
// the client to honour the ReadOnly and Privileges it reports: each handler asks for the need
// on exactly the objects it resolved, before it writes anything or any answer, and the
// request's frame fails a handler that succeeded without asking. Lines whose handler does not
// ask yet keep the entry check, which reads the request's text at the line's places.
#include "requestprivileges.h"

#include <algorithm>
#include <set>
#include <string>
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
using From = DiagramSource;
using By = CheckedBy;

// Keep in step with the table of README.md.
constexpr RequestPrivilege kRequestPrivileges[] = {
    // ---- requests, in the order of the request map
    {u"RadAzuConfig::GetConfiguration", Need::None, From::None, {}},
    {u"DwgManagement::ListDiagrams", Need::None, From::None, {}}, // lists only the viewable
    {u"DwgManagement::ListDiagramsForObject", Need::None, From::None, {}}, // likewise
    {u"DwgManagement::CreateDiagramSet", Need::Author, From::None, {}, By::Handler},
    {u"DwgManagement::RenameDiagramSet", Need::None, From::None, {}},
    {u"DwgManagement::DeleteDiagramSet", Need::Author, From::None, {}, By::Handler},
    // global, and the first diagram of a set whose frame it shares
    {u"DwgManagement::CreateDiagram", Need::Author, From::None, {}, By::Handler},
    {u"DwgManagement::RenameDiagram", Need::Author, From::None, {}, By::Handler},
    {u"DwgManagement::DeleteDiagram", Need::Author, From::None, {}, By::Handler},
    {u"DwgManagement::SubmitDiagram", Need::Author, From::None, {}, By::Handler},
    {u"DwgManagement::CheckDiagram", Need::None, From::None, {}},  // "CheckDocument", its own test
    {u"DwgManagement::IssueDiagram", Need::None, From::None, {}},  // "IssueDocument", its own test
    {u"DwgManagement::WithdrawDiagram", Need::Author, From::None, {}, By::Handler},
    {u"DwgManagement::ModifyDiagram", Need::Author, From::None, {}, By::Handler},
    {u"RadAzuStockpile::ListOrganisations", Need::None, From::None, {}},
    {u"RadAzuStockpile::ListViews", Need::None, From::None, {}},
    {u"RadAzuStockpile::ListObjects", Need::View, From::None, {}, By::Handler}, // "By Diagram" only
    {u"RadAzuStockpile::ListSymbols", Need::None, From::None, {}},
    {u"RadAzuPipeBrowser::ListPipes", Need::None, From::None, {}},
    {u"RadAzuPipeBrowser::LoadPipe", Need::None, From::None, {}},
    {u"RadAzuPipeBrowser::HighlightPipe", Need::None, From::None, {}},
    {u"RadAzuPipeBrowser::HighlightPipeItem", Need::None, From::None, {}},
    {u"RadAzuPipeBrowser::AddPipe", Need::None, From::None, {}},
    {u"RadAzuDiagram::Open", Need::View, From::None, {}, By::Handler},
    {u"RadAzuDiagram::OpenDiagram", Need::View, From::None, {}, By::Handler},
    {u"RadAzuDiagram::LoadDiagram", Need::View, From::None, {}, By::Handler},
    {u"RadAzuDiagram::GetDiagramSize", Need::View, From::None, {}, By::Handler},
    {u"RadAzuDiagram::Modify", Need::AuthorOrMarkup, From::None, {}, By::Handler}, // mark-up alone: the editor's, per frame
    {u"RadAzuDiagram::Close", Need::None, From::None, {}},
    {u"RadAzuDiagram::LinkSheetConnectors", Need::Author, From::None, {}, By::Handler},
    {u"RadAzuDiagram::UnLinkSheetConnectors", Need::Author, From::None, {}, By::Handler},
    {u"RadAzuDiagram::GetAvailableSheetConnectors", Need::View, From::None, {}, By::Handler},
    {u"RadAzuDiagram::ShowDiagramChanges", Need::View, From::None, {}, By::Handler},
    {u"RadAzuDiagram::SheetConnectorInfo", Need::View, From::None, {}, By::Handler},
    {u"RadAzuDiagram::HideLabels", Need::Author, From::None, {}, By::Handler}, // and every diagram that draws the label
    {u"RadAzuDiagram::ListHiddenLabels", Need::View, From::None, {}, By::Handler},
    {u"RadAzuDiagram::ShowLabels", Need::Author, From::None, {}, By::Handler}, // and every diagram that draws the label
    {u"RadAzuDiagram::HighlightSheetConnectors", Need::View, From::None, {}, By::Handler},
    {u"RadAzuDiagram::DiagramUnitSet", Need::Author, From::None, {}, By::Handler},
    {u"RadAzuDiagram::HoldInformation", Need::None, From::None, {}},
    {u"RadAzuDiagram::GetConnectionFrames", Need::View, From::None, {}, By::Handler}, // below 1: the plant, nothing
    {u"RadAzuDiagram::CopyLabelCase", Need::Author, From::None, {}, By::Handler}, // and every diagram that draws the label
    {u"RadAzuDiagram::QueryFieldEnum", Need::View, From::None, {}, By::Handler},
    {u"RadAzuDiagram::AddFitting", Need::Author, From::None, {}, By::Handler},
    {u"RadAzuDiagram::CreateTemplate", Need::None, From::None, {}},
    {u"RadAzuDiagram::DeleteTemplate", Need::None, From::None, {}},
    {u"RadAzuDiagram::ListTemplateIdentifiers", Need::None, From::None, {}},
    {u"RadAzuDiagram::ExpandTemplate", Need::Author, From::None, {}, By::Handler},
    {u"RadAzuDiagram::SetFilteredCategories", Need::Author, From::None, {}, By::Handler},
    {u"RadAzuDiagram::ListDrawingTemplates", Need::None, From::None, {}},
    {u"RadAzuDiagram::GetDrawingTemplateFolders", Need::None, From::None, {}},
    {u"RadAzuDiagram::GetISOExportData", Need::View, From::None, {}, By::Handler},
    {u"RadAzuDiagram::MoveObjects", Need::Author, From::None, {}, By::Handler},
    {u"RadAzuDiagram::CopyObjects", Need::Author, From::None, {}, By::Handler},
    {u"RadAzuDiagram::ListUndrawnObjects", Need::None, From::None, {}},
    {u"RadAzuDiagram::CompareDiagrams", Need::View, From::None, {}, By::Handler},
    {u"RadAzuDiagram::UseExistingObjects", Need::View, From::None, {}, By::Handler},
    {u"RadAzuDiagram::ReplaceObject", Need::Author, From::None, {}, By::Handler},
    {u"RadAzuDiagram::ISOImport", Need::Author, From::None, {}, By::Handler}, // without a diagram: global
    {u"RadAzuDiagram::DeleteFromDiagram", Need::Author, From::None, {}, By::Handler}, // global: the text is the command's own
    // ---- automation methods: the places name their arguments
    {u"Main::CreateDiagram", Need::Author, From::None, {}, By::Handler}, // as the request
    {u"Main::CreateDocumentSet", Need::Author, From::None, {}, By::Handler},
    {u"Main::LinkFlowsheets", Need::Author, From::None, {}, By::Handler}, // and every diagram that draws either sheet connector
    {u"Main::TransferDataOnTemplate", Need::Author, From::None, {}, By::Handler}, // what it writes to
    {u"Main::ChangeDiagramDimensionSet", Need::Author, From::None, {}, By::Handler}, // every diagram's labels
    {u"Main::ListDrawingTemplates", Need::None, From::None, {}},
    {u"Main::UpdateDiagramsWithNewObject", Need::None, From::None, {}}, // a host-side write's news
    {u"Main::UpdateDiagramsWithObject", Need::None, From::None, {}},    // likewise
    {u"Main::PackageImport", Need::Author, From::None, {}, By::Handler}, // the diagram it fills
    {u"LMDiagramServices::SubmitDiagram", Need::Author, From::None, {}, By::Handler},
    {u"LMDiagramServices::CheckDiagram", Need::None, From::None, {}}, // its own test
    {u"LMDiagramServices::IssueDiagram", Need::None, From::None, {}}, // its own test
    {u"LMDiagramServices::RenameDiagram", Need::Author, From::None, {}, By::Handler},
    {u"LMDiagramServices::DeleteDiagram", Need::Author, From::None, {}, By::Handler},
    {u"LMDiagramServices::CreateLabelSymbol", Need::Author, From::None, {}, By::Handler},
    {u"LMDiagramServices::DiagramObjects", Need::View, From::None, {}, By::Handler},
    {u"LMDiagramServices::GetRealFieldsWithUOM", Need::View, From::None, {}, By::Handler},
    {u"LMDocumentSetServices::RenameDocumentSet", Need::None, From::None, {}},
    {u"LMDocumentSetServices::DeleteDocumentSet", Need::Author, From::None, {}, By::Handler},
    {nullptr, Need::None, From::None, {}},
};

/// The stockpile organisation whose views are diagrams.
constexpr OLECHAR kByDiagram[] = u"By Diagram";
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

/// The diagrams a request or method acts on, from the objects its places name.
Objects DiagramsOf(Main& main, DiagramSource source, const Objects& named)
{
    Objects diagrams;
    for (const ComPtr<LMObject>& object : named) {
        if (source == From::Diagram || source == From::ByDiagram) AddOnce(diagrams, object.Get());
        if (source == From::SetOf)
            for (const ComPtr<LMObject>& diagram : Listed(object.Get(), u"SharedDocuments"))
                AddOnce(diagrams, diagram.Get());
        if (source == From::DrawingOf) AddDrawingDiagrams(main, object.Get(), diagrams);
    }
    return diagrams;
}

/// The object with the id a text names; null for a text that is no whole number above 0 or an
/// id the store does not hold (the request's handler tells the client about those).
ComPtr<LMObject> ObjectNamedBy(Main& main, const VARIANT& text)
{
    CComVariant id;
    if (text.vt != VT_BSTR || FAILED(VariantChangeType(&id, &text, 0, VT_I4)) || id.lVal < 1) return nullptr;
    ComPtr<LMObject> object;
    const HRESULT hr = main.m_pObjectStore->GetObject(id.lVal, &object);
    if (hr == LM_E_NOOBJECT) return nullptr;
    LMComException scope;
    ThrowIfFailed(scope, hr);
    return object;
}

/// Whether a node is an element of that name (any case).
bool IsElementNamed(IXMLDOMNode* node, const OLECHAR* name)
{
    DOMNodeType type = NODE_INVALID;
    CComBSTR nodeName;
    return node && SUCCEEDED(node->get_nodeType(&type)) && type == NODE_ELEMENT &&
           SUCCEEDED(node->get_nodeName(&nodeName)) && nodeName && _wcsicmp(nodeName, name) == 0;
}

/// The child elements of a node, in order.
std::vector<ComPtr<IXMLDOMElement>> ChildElements(IXMLDOMNode* parent)
{
    std::vector<ComPtr<IXMLDOMElement>> children;
    ComPtr<IXMLDOMNode> child;
    parent->get_firstChild(&child);
    while (child) {
        if (ComPtr<IXMLDOMElement> element = QueryTo<IXMLDOMElement>(child.Get())) children.push_back(element);
        ComPtr<IXMLDOMNode> next;
        child->get_nextSibling(&next);
        child = std::move(next);
    }
    return children;
}

/// The first element of the name at or below the node, depth first; null when there is none.
ComPtr<IXMLDOMElement> FindElement(IXMLDOMElement* node, const OLECHAR* name)
{
    if (IsElementNamed(node, name)) return ComPtr<IXMLDOMElement>(node);
    for (const ComPtr<IXMLDOMElement>& child : ChildElements(node))
        if (ComPtr<IXMLDOMElement> found = FindElement(child.Get(), name)) return found;
    return nullptr;
}

/// An attribute's text; VT_NULL when the element has none.
CComVariant AttributeOf(IXMLDOMElement* element, const OLECHAR* name)
{
    CComVariant value;
    element->getAttribute(CComBSTR(name), &value);
    return value;
}

/// The objects the request's text names at the line's places ("Attribute" of the root,
/// "Element@Attribute" of the first such element).
Objects ObjectsNamedByRequest(Main& main, const RequestPrivilege& line, IXMLDOMElement* root)
{
    if (line.source == From::ByDiagram) {
        const CComVariant parent = AttributeOf(root, u"Parent");
        if (parent.vt != VT_BSTR || !parent.bstrVal || _wcsicmp(parent.bstrVal, kByDiagram) != 0) return {};
    }
    Objects named;
    for (const OLECHAR* place : line.places) {
        if (!place) continue;
        const std::u16string_view text(place);
        const size_t at = text.find(u'@');
        ComPtr<IXMLDOMElement> element(root);
        if (at != std::u16string_view::npos) element = FindElement(root, std::u16string(text.substr(0, at)).c_str());
        if (!element) continue;
        const std::u16string attribute(at == std::u16string_view::npos ? text : text.substr(at + 1));
        AddOnce(named, ObjectNamedBy(main, AttributeOf(element.Get(), attribute.c_str())).Get());
    }
    return named;
}

/// Whether a text is a true boolean as the editor reads a MarkUp flag.
bool IsTrue(const CComVariant& text)
{
    CComVariant flag;
    return text.vt == VT_BSTR && SUCCEEDED(VariantChangeType(&flag, &text, 0, VT_BOOL)) && flag.boolVal;
}

/// Whether a modify message writes only mark-up: each action a Construct, Modify or Delete of
/// annotation elements carrying no plant object, a construct flagged MarkUp (as the editor
/// makes mark-up) and any other naming mark-up the plant holds (Main::IsMarkUp) or that the
/// message itself constructs.
bool WritesOnlyMarkUp(Main& main, IXMLDOMElement* message)
{
    std::set<std::u16string> constructed; // the ClientIds of the message's mark-up
    for (const ComPtr<IXMLDOMElement>& action : ChildElements(message)) {
        const bool construct = IsElementNamed(action.Get(), u"Construct");
        if (!construct && !IsElementNamed(action.Get(), u"Modify") && !IsElementNamed(action.Get(), u"Delete")) return false;
        for (const ComPtr<IXMLDOMElement>& element : ChildElements(action.Get())) {
            if (!IsElementNamed(element.Get(), u"AnnotationElement")) return false;
            if (FindElement(element.Get(), u"PresentedObjectReference")) return false;
            const CComVariant clientId = AttributeOf(element.Get(), u"ClientId");
            const std::u16string client(clientId.vt == VT_BSTR && clientId.bstrVal ? clientId.bstrVal : u"");
            if (construct) {
                if (!IsTrue(AttributeOf(element.Get(), u"MarkUp"))) return false;
                if (!client.empty()) constructed.insert(client);
                continue;
            }
            if (ComPtr<LMObject> object = ObjectNamedBy(main, AttributeOf(element.Get(), u"ServerReference"))) {
                if (!main.IsMarkUp(object)) return false;
            } else if (client.empty() || !constructed.contains(client)) {
                return false;
            }
        }
    }
    return true;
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

/// Whether the client lacks the need on one of the diagrams, which `refused` then holds (the
/// first by id); a need of the Global source is asked of the client's own privileges, and a
/// refusal then holds no diagram. The message is the modify message a mark-up need reads.
bool Refused(Main& main, const RequestPrivilege& line, PrivilegeNeed need, const Objects& diagrams,
             IXMLDOMElement* message, ComPtr<LMObject>& refused)
{
    const Objects global{ComPtr<LMObject>()};
    for (const ComPtr<LMObject>& diagram : line.source == From::Global ? global : diagrams) {
        const ULONG held = PrivilegesOn(main, diagram.Get());
        if (need == Need::View && (held & PrivilegeViewDrawing)) continue;
        if (need != Need::View && (held & PrivilegeAuthorDrawing)) continue;
        if (need == Need::AuthorOrMarkup && (held & PrivilegeMarkupDrawing) && message) {
            main.AdoptDiagramCase(diagram.Get()); // mark-up flags are kept at the diagram's case
            if (WritesOnlyMarkUp(main, message)) continue;
        }
        refused = diagram;
        return true;
    }
    return false;
}

/// The root of a request's text; null when it is no XML (its handler says why).
ComPtr<IXMLDOMElement> RequestRoot(BSTR requestText)
{
    try {
        LMComException scope;
        return lmdbpfdxml::LoadRequestRoot(scope, requestText);
    } catch (const LMComException&) {
        SetErrorInfo(0, nullptr);
        return nullptr;
    }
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

/// The entry check of a line whose handler does not check yet: the diagrams the request's text
/// names at the line's places. S_OK serves the request; S_FALSE ends it answered as it is (a
/// refused read, told to the user); a failure fails it.
HRESULT EntryCheck(Main& main, const RequestPrivilege* line, BSTR requestText, bool aborted)
{
    if (!line || line->need == Need::None) return S_OK;
    // An aborted request writes nothing: it answers what its diagram holds.
    const PrivilegeNeed need = aborted ? Need::View : line->need;
    LMTraceScope scope(u"Main::ServeAuthorised");
    bool told = false;
    try {
        if (!main.m_pObjectStore || !HasClient(main)) return S_OK;
        ComPtr<IXMLDOMElement> root = line->source == From::Global ? nullptr : RequestRoot(requestText);
        if (line->source != From::Global && !root) return S_OK;
        const Objects diagrams = root ? DiagramsOf(main, line->source, ObjectsNamedByRequest(main, *line, root.Get())) : Objects{};
        ComPtr<LMObject> refused;
        if (!Refused(main, *line, need, diagrams, root.Get(), refused)) return S_OK;
        Refuse(scope, main, need, refused.Get(), told);
    }
    catch (const LMComException& caught) {
        HandleCaughtLMComException(scope, caught, LM_LOCATION);
    }
    catch (const _com_error& caught) {
        HandleCaughtComError(scope, caught, LM_LOCATION);
    }
    return Reported(main, scope.ReturnHRESULT(), told);
}

} // namespace

void Main::AuthoriseMethod(const OLECHAR* method, std::initializer_list<VARIANT> arguments)
{
    const RequestPrivilege* line = FindRequestPrivilege(method);
    if (!line || line->need == Need::None) return;
    LMTraceScope scope(u"Main::AuthoriseMethod");
    bool told = false;
    HRESULT hr = [&]() -> HRESULT {
        try {
            if (!m_pObjectStore || !HasClient(*this)) return S_OK;
            Objects named;
            for (const VARIANT& argument : arguments) {
                ComPtr<LMObject> object;
                try {
                    CoerceToObject(object, argument, m_pObjectStore.Get());
                } catch (const LMComException&) {
                    SetErrorInfo(0, nullptr); // the method itself says what is wrong with it
                }
                AddOnce(named, object.Get());
            }
            ComPtr<LMObject> refused;
            if (Refused(*this, *line, line->need, DiagramsOf(*this, line->source, named), nullptr, refused))
                Refuse(scope, *this, line->need, refused.Get(), told);
        }
        LM_CATCH_FRAME(scope)
    }();
    LMComException frame; // no source: the description passes on unchanged
    ThrowIfFailed(frame, Reported(*this, hr, told));
}

void Main::AuthoriseMethod(const OLECHAR* method, LMObject* item)
{
    AuthoriseMethod(method, {CComVariant(static_cast<IDispatch*>(item))});
}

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

HRESULT Main::ServeAuthorised(const OLECHAR* requestName, BSTR requestText, bool aborted,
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
    const bool handlerChecks = line && line->checkedBy == CheckedBy::Handler;
    if (!handlerChecks) {
        const HRESULT entry = EntryCheck(*this, line, requestText, aborted);
        if (FAILED(entry) && m_requestCheck.readRefused) {
            SetErrorInfo(0, nullptr); // a refused read is answered as the open's: nothing more
            return S_OK;
        }
        if (FAILED(entry)) return entry;
        m_requestCheck.checked = true;
    }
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

void Main::AuthoriseDrawingsOf(PrivilegeNeed need, const Objects& objects)
{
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
