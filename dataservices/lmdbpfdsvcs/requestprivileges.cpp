// Who may do what, and the one check at the entry of every request and automation method.
// A client can send any request it likes, so the service cannot leave it to the client to
// honour the ReadOnly and Privileges it reports: it refuses what those rights do not allow
// before anything is read for the answer or written.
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

// Keep in step with the table of README.md.
constexpr RequestPrivilege kRequestPrivileges[] = {
    // ---- requests, in the order of the request map
    {u"RadAzuConfig::GetConfiguration", Need::None, From::None, {}},
    {u"DwgManagement::ListDiagrams", Need::None, From::None, {}}, // lists only the viewable
    {u"DwgManagement::ListDiagramsForObject", Need::None, From::None, {}}, // likewise
    {u"DwgManagement::CreateDiagramSet", Need::Author, From::Diagram, {u"BasedOnDoc@ServerReference"}},
    {u"DwgManagement::RenameDiagramSet", Need::None, From::None, {}},
    {u"DwgManagement::DeleteDiagramSet", Need::Author, From::SetOf, {u"ServerReference"}},
    {u"DwgManagement::CreateDiagram", Need::Author, From::Global, {}},
    {u"DwgManagement::RenameDiagram", Need::Author, From::Diagram, {u"ServerReference"}},
    {u"DwgManagement::DeleteDiagram", Need::Author, From::Diagram, {u"ServerReference"}},
    {u"DwgManagement::SubmitDiagram", Need::Author, From::Diagram, {u"ServerReference"}},
    {u"DwgManagement::CheckDiagram", Need::None, From::None, {}},  // "CheckDocument", its own test
    {u"DwgManagement::IssueDiagram", Need::None, From::None, {}},  // "IssueDocument", its own test
    {u"DwgManagement::WithdrawDiagram", Need::Author, From::Diagram, {u"ServerReference"}},
    {u"DwgManagement::ModifyDiagram", Need::Author, From::Diagram, {u"ServerReference"}},
    {u"RadAzuStockpile::ListOrganisations", Need::None, From::None, {}},
    {u"RadAzuStockpile::ListViews", Need::None, From::None, {}},
    {u"RadAzuStockpile::ListObjects", Need::View, From::ByDiagram, {u"FilterName"}},
    {u"RadAzuStockpile::ListSymbols", Need::None, From::None, {}},
    {u"RadAzuPipeBrowser::ListPipes", Need::None, From::None, {}},
    {u"RadAzuPipeBrowser::LoadPipe", Need::None, From::None, {}},
    {u"RadAzuPipeBrowser::HighlightPipe", Need::None, From::None, {}},
    {u"RadAzuPipeBrowser::HighlightPipeItem", Need::None, From::None, {}},
    {u"RadAzuPipeBrowser::AddPipe", Need::None, From::None, {}},
    {u"RadAzuDiagram::Open", Need::View, From::Diagram, {u"ServerReference"}},
    {u"RadAzuDiagram::OpenDiagram", Need::View, From::Diagram, {u"ServerReference"}},
    {u"RadAzuDiagram::LoadDiagram", Need::View, From::Diagram, {u"ServerReference"}},
    {u"RadAzuDiagram::GetDiagramSize", Need::View, From::Diagram, {u"ServerReference"}},
    {u"RadAzuDiagram::Modify", Need::AuthorOrMarkup, From::Diagram, {u"DocumentId"}},
    {u"RadAzuDiagram::Close", Need::None, From::None, {}},
    {u"RadAzuDiagram::LinkSheetConnectors", Need::Author, From::Diagram, {u"ThisDocumentId", u"OtherDocumentId"}},
    {u"RadAzuDiagram::UnLinkSheetConnectors", Need::Author, From::Diagram, {u"ThisDocumentId"}},
    {u"RadAzuDiagram::GetAvailableSheetConnectors", Need::View, From::Diagram, {u"ThisDocumentId"}},
    {u"RadAzuDiagram::ShowDiagramChanges", Need::View, From::Diagram, {u"DocumentId"}},
    {u"RadAzuDiagram::SheetConnectorInfo", Need::View, From::Diagram, {u"DiagramId"}},
    {u"RadAzuDiagram::HideLabels", Need::Author, From::Diagram, {u"DocumentId"}},
    {u"RadAzuDiagram::ListHiddenLabels", Need::View, From::Diagram, {u"DocumentId"}},
    {u"RadAzuDiagram::ShowLabels", Need::Author, From::Diagram, {u"DocumentId"}},
    {u"RadAzuDiagram::HighlightSheetConnectors", Need::View, From::Diagram, {u"DocumentId"}},
    {u"RadAzuDiagram::DiagramUnitSet", Need::Author, From::Diagram, {u"DocumentId"}},
    {u"RadAzuDiagram::HoldInformation", Need::None, From::None, {}},
    {u"RadAzuDiagram::GetConnectionFrames", Need::View, From::Diagram, {u"DocumentId"}}, // below 1: the plant
    {u"RadAzuDiagram::CopyLabelCase", Need::Author, From::Diagram, {u"DocumentId"}},
    {u"RadAzuDiagram::QueryFieldEnum", Need::View, From::Diagram, {u"DocumentId"}},
    {u"RadAzuDiagram::AddFitting", Need::Author, From::DrawingOf, {u"Parent"}},
    {u"RadAzuDiagram::CreateTemplate", Need::None, From::None, {}},
    {u"RadAzuDiagram::DeleteTemplate", Need::None, From::None, {}},
    {u"RadAzuDiagram::ListTemplateIdentifiers", Need::None, From::None, {}},
    {u"RadAzuDiagram::ExpandTemplate", Need::Author, From::DrawingOf, {u"Target"}},
    {u"RadAzuDiagram::SetFilteredCategories", Need::Author, From::Diagram, {u"DiagramId"}},
    {u"RadAzuDiagram::ListDrawingTemplates", Need::None, From::None, {}},
    {u"RadAzuDiagram::GetDrawingTemplateFolders", Need::None, From::None, {}},
    {u"RadAzuDiagram::GetISOExportData", Need::View, From::Diagram, {u"ServerReference"}},
    {u"RadAzuDiagram::MoveObjects", Need::Author, From::Diagram, {u"DocumentId"}},
    {u"RadAzuDiagram::CopyObjects", Need::Author, From::Diagram, {u"DocumentId"}},
    {u"RadAzuDiagram::ListUndrawnObjects", Need::None, From::None, {}},
    {u"RadAzuDiagram::CompareDiagrams", Need::View, From::Diagram, {u"Diagram1@DocumentId1", u"Diagram2@DocumentId2"}},
    {u"RadAzuDiagram::UseExistingObjects", Need::View, From::Diagram, {u"ServerReference"}},
    {u"RadAzuDiagram::ReplaceObject", Need::Author, From::DrawingOf, {u"From", u"To"}},
    {u"RadAzuDiagram::ISOImport", Need::Author, From::Diagram, {u"ServerReference"}},
    {u"RadAzuDiagram::DeleteFromDiagram", Need::Author, From::Global, {}}, // the text is the command's own
    // ---- automation methods: the places name their arguments
    {u"Main::CreateDiagram", Need::Author, From::Global, {}},
    {u"Main::CreateDocumentSet", Need::Author, From::Diagram, {u"vBasedOnId"}},
    {u"Main::LinkFlowsheets", Need::Author, From::Diagram, {u"vDiagram1Id", u"vDiagram2Id"}},
    {u"Main::TransferDataOnTemplate", Need::Author, From::DrawingOf, {u"vTemplateID"}},
    {u"Main::ChangeDiagramDimensionSet", Need::None, From::None, {}}, // the plant's unit set
    {u"Main::ListDrawingTemplates", Need::None, From::None, {}},
    {u"Main::UpdateDiagramsWithNewObject", Need::None, From::None, {}}, // a host-side write's news
    {u"Main::UpdateDiagramsWithObject", Need::None, From::None, {}},    // likewise
    {u"Main::PackageImport", Need::None, From::None, {}},               // likewise
    {u"LMDiagramServices::SubmitDiagram", Need::Author, From::Diagram, {u"item"}},
    {u"LMDiagramServices::CheckDiagram", Need::None, From::None, {}}, // its own test
    {u"LMDiagramServices::IssueDiagram", Need::None, From::None, {}}, // its own test
    {u"LMDiagramServices::RenameDiagram", Need::Author, From::Diagram, {u"item"}},
    {u"LMDiagramServices::DeleteDiagram", Need::Author, From::Diagram, {u"item"}},
    {u"LMDiagramServices::CreateLabelSymbol", Need::Author, From::Diagram, {u"item"}},
    {u"LMDiagramServices::DiagramObjects", Need::View, From::Diagram, {u"item"}},
    {u"LMDiagramServices::GetRealFieldsWithUOM", Need::View, From::Diagram, {u"item"}},
    {u"LMDocumentSetServices::RenameDocumentSet", Need::None, From::None, {}},
    {u"LMDocumentSetServices::DeleteDocumentSet", Need::Author, From::SetOf, {u"item"}},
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

/// The words of a need's privilege in a refusal.
const OLECHAR* NeedWords(PrivilegeNeed need)
{
    return need == Need::View ? u"view drawing" : u"author drawing";
}

/// E_ACCESSDENIED naming the privilege and the diagram (none: the client's global privilege). The
/// same words go to the host as they are, for the user to read; `told` says so to the caller.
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
    if (main.m_pContext) main.m_pContext->ReportError(CComBSTR(text));
    told = true;
    SetErrorInfo(0, nullptr);
    scope.Throw(LM_LOCATION, E_ACCESSDENIED, u"%ls", text);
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

HRESULT Main::AuthoriseRequest(const OLECHAR* requestName, BSTR requestText, bool aborted)
{
    const RequestPrivilege* line = FindRequestPrivilege(requestName);
    if (!line || line->need == Need::None) return S_OK;
    // An aborted request writes nothing: it answers what its diagram holds.
    const PrivilegeNeed need = aborted ? Need::View : line->need;
    LMTraceScope scope(u"Main::AuthoriseRequest");
    bool told = false;
    try {
        if (!m_pObjectStore || !HasClient(*this)) return S_OK;
        ComPtr<IXMLDOMElement> root = line->source == From::Global ? nullptr : RequestRoot(requestText);
        if (line->source != From::Global && !root) return S_OK;
        const Objects diagrams = root ? DiagramsOf(*this, line->source, ObjectsNamedByRequest(*this, *line, root.Get())) : Objects{};
        ComPtr<LMObject> refused;
        if (!Refused(*this, *line, need, diagrams, root.Get(), refused)) return S_OK;
        if (need == Need::View) {
            // A refused read answers as the open does: told to the user, with nothing written.
            if (m_pContext) m_pContext->ShowMessage(CComBSTR(kNoViewPrivilege));
            return S_FALSE;
        }
        Refuse(scope, *this, need, refused.Get(), told);
    }
    catch (const LMComException& caught) {
        HandleCaughtLMComException(scope, caught, LM_LOCATION);
    }
    catch (const _com_error& caught) {
        HandleCaughtComError(scope, caught, LM_LOCATION);
    }
    return Reported(*this, scope.ReturnHRESULT(), told);
}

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
