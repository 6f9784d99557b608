// The request "RadAzuDiagram::Modify": the message's diagram made current, its actions run kind
// by kind, then the pipes and the diagram post-processed; the answer to the message aborted,
// which loads it the same way; and the annotation matcher every action ends in.
#include "editing/modifydiagram.h"
#include "editing/abortrequest.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <vector>
#include "attributeaccess.h"
#include "com/cocreate.h"
#include "dataservicemap.h"
#include "editing/editingrequest.h"
#include "main.h"
#include "reading/currentdiagramscope.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/postprocess.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"

namespace lmediting {

ComPtr<IXMLDOMElement> AsElement(IXMLDOMNode* node)
{
    ComPtr<IXMLDOMElement> element;
    if (node) node->QueryInterface(IID_PPV_ARGS(&element));
    return element;
}

ComPtr<IXMLDOMElement> ChildElement(IXMLDOMNode* parent, BSTR name)
{
    ComPtr<IXMLDOMNode> child;
    if (parent) parent->get_firstChild(&child);
    while (child) {
        ComPtr<IXMLDOMElement> element = AsElement(child.Get());
        CComBSTR childName;
        if (element && SUCCEEDED(element->get_nodeName(&childName)) && childName && _wcsicmp(childName, name) == 0)
            return element;
        ComPtr<IXMLDOMNode> next;
        child->get_nextSibling(&next);
        child = next;
    }
    return nullptr;
}

CComBSTR AttributeText(LMComException& scope, IXMLDOMElement* element, BSTR name)
{
    CComVariant value;
    ThrowIfFailed(scope, element->getAttribute(name, &value));
    CComBSTR text;
    if (value.vt == VT_BSTR) text = value.bstrVal ? value.bstrVal : u"";
    return text;
}

bool NodeNameIs(LMComException& scope, IXMLDOMNode* node, const OLECHAR* name)
{
    CComBSTR nodeName;
    ThrowIfFailed(scope, node->get_nodeName(&nodeName));
    return nodeName && _wcsicmp(nodeName, name) == 0;
}

ComPtr<IXMLDOMNode> ActionChild(LMComException& scope, IXMLDOMNode* action, CComBSTR& name)
{
    ComPtr<IXMLDOMNode> child;
    ThrowIfFailed(scope, action->get_firstChild(&child));
    if (!child) Fail(scope, LM_LOCATION, E_FAIL, u"Invalid XML");
    ThrowIfFailed(scope, child->get_nodeName(&name));
    if (!name || !*name) Fail(scope, LM_LOCATION, E_FAIL, u"Element node not found in the XML");
    return child;
}

double ReadReal(LMComException& scope, const OLECHAR* attributeName, const OLECHAR* text)
{
    double value = 0.0;
    // A text that does not begin with a finite number would store a value nobody sent.
    if (!text || swscanf(text, u"%lf", &value) != 1 || !std::isfinite(value)) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_INVALIDARG, u"The value '%ls' of %ls is not a number", text ? text : u"",
                    attributeName);
    }
    return value;
}

void Fail(LMComException& scope, const ErrorLocation& where, HRESULT hr, const OLECHAR* format, ...)
{
    SetErrorInfo(0, nullptr); // whatever the thread still holds belongs to an earlier call
    va_list args;
    va_start(args, format);
    scope.FormatV(&where, hr, format, args);
    va_end(args);
    throw scope;
}

EndOperationGuard::EndOperationGuard(LMQContext* context) : context_(context)
{
    if (context_) context_->BeginOperation();
}

EndOperationGuard::~EndOperationGuard()
{
    if (context_) context_->EndOperation();
}

} // namespace lmediting

using namespace lmediting;

ModifyDiagram::ModifyDiagram(Main& owner, Access mode) : main(owner), access(mode) {}

LMObject* ModifyDiagram::Diagram() const
{
    return main.m_pCurrentDiagram.Get();
}

void ModifyDiagram::SetLocalCaseID()
{
    LMTraceScope scope(u"ModifyDiagram::SetLocalCaseID");
    bool present = false;
    LONG caseId = GetIntegerAttribute(Diagram(), u"DefaultCase", main.m_currentCase, &present);
    if (present) main.m_currentCase = caseId;
}

namespace {

/// Runs every element of the action's name below the root, in document order.
void RunActions(LMComException& scope, ModifyDiagram& editor, IXMLDOMElement* root, MainName action)
{
    ComPtr<IXMLDOMNodeList> list;
    ThrowIfFailed(scope, root->getElementsByTagName(editor.main.Name(action), &list));
    LONG length = 0;
    ThrowIfFailed(scope, list->get_length(&length));
    for (LONG i = 0; i < length; ++i) {
        ComPtr<IXMLDOMNode> node;
        ThrowIfFailed(scope, list->nextNode(&node));
        if (!node) continue;
        switch (action) {
        case MainName::CopyConstructor:
            editor.CopyConstructor(node.Get(), ModifyDiagram::Duplicate::Copy);
            break;
        case MainName::CloneConstructor:
            editor.CopyConstructor(node.Get(), ModifyDiagram::Duplicate::Clone);
            break;
        case MainName::Delete:
            editor.Delete(node.Get());
            break;
        case MainName::Construct:
            editor.ConstructDrawingItem(node.Get());
            break;
        case MainName::ConstructConnectorBySplit:
            editor.ConstructConnectorBySplit(node.Get());
            break;
        default:
            editor.Modify(node.Get());
            break;
        }
    }
}

/// The action kinds in the order they run, and are undone.
constexpr MainName kActions[] = {MainName::CopyConstructor, MainName::CloneConstructor, MainName::Delete,
                                 MainName::Construct,       MainName::ConstructConnectorBySplit, MainName::Modify};

/// The element children of a node, in document order.
std::vector<ComPtr<IXMLDOMNode>> ChildElements(LMComException& scope, IXMLDOMNode* parent)
{
    std::vector<ComPtr<IXMLDOMNode>> elements;
    ComPtr<IXMLDOMNode> child;
    ThrowIfFailed(scope, parent->get_firstChild(&child));
    while (child) {
        if (AsElement(child.Get())) elements.push_back(child);
        ComPtr<IXMLDOMNode> next;
        ThrowIfFailed(scope, child->get_nextSibling(&next));
        child = next;
    }
    return elements;
}

bool IsAction(LMComException& scope, Main& main, IXMLDOMNode* element)
{
    CComBSTR name;
    ThrowIfFailed(scope, element->get_nodeName(&name));
    return name && std::any_of(std::begin(kActions), std::end(kActions),
                               [&](MainName action) { return wcscmp(name, main.Name(action)) == 0; });
}

/// Whether an action lies anywhere below the element.
bool HoldsAction(LMComException& scope, Main& main, IXMLDOMNode* element)
{
    for (const ComPtr<IXMLDOMNode>& child : ChildElements(scope, element))
        if (IsAction(scope, main, child.Get()) || HoldsAction(scope, main, child.Get())) return true;
    return false;
}

/// Refuses, naming it, an element outside the actions that leads to none: the actions are found
/// wherever they lie (a client may group them), but running those and answering success would
/// tell the client that an element no one knows was done as well.
void CheckActions(LMComException& scope, Main& main, IXMLDOMNode* parent)
{
    for (const ComPtr<IXMLDOMNode>& child : ChildElements(scope, parent)) {
        if (IsAction(scope, main, child.Get())) continue;
        if (!HoldsAction(scope, main, child.Get())) {
            CComBSTR name;
            ThrowIfFailed(scope, child->get_nodeName(&name));
            Fail(scope, LM_LOCATION, E_FAIL, u"Unknown node name, %ls was passed",
                 name ? static_cast<const OLECHAR*>(name) : u"");
        }
        CheckActions(scope, main, child.Get());
    }
}

/// The message's root, with the diagram it names stored as Main's current diagram; null when it
/// names an id below 1, which asks for nothing.
ComPtr<IXMLDOMElement> LoadMessage(LMComException& scope, Main& main, BSTR requestText)
{
    ComPtr<IXMLDOMElement> root = lmdbpfdxml::LoadRequestRoot(scope, requestText);
    CComBSTR idText = AttributeText(scope, root.Get(), main.Name(MainName::DocumentId));
    if (!idText) Fail(scope, LM_LOCATION, E_FAIL, u"A document reference was not sent in the XML message");
    const LONG id = MessageDocumentId(scope, idText);
    CheckActions(scope, main, root.Get());
    if (id < 1) return nullptr;
    main.m_pCurrentDiagram = MessageDiagram(scope, main, id);
    return root;
}

HRESULT ModifyMessage(LMComException& scope, Main& main, BSTR requestText)
{
    ComPtr<IXMLDOMElement> root = LoadMessage(scope, main, requestText);
    if (!root) return S_OK;
    CurrentDiagramScope current(main, main.m_pCurrentDiagram.Get());
    ModifyDiagram editor(main);
    editor.SetLocalCaseID();
    for (MainName action : kActions)
        RunActions(scope, editor, root.Get(), action);
    LMDBPFDSvcs::PostprocessPipes(main);
    return LMDBPFDSvcs::PostprocessDocument(main);
}

/// Undoes, when it ends, whatever the database was given since it began: the answer to an
/// aborted message must leave the plant as it found it, and the annotation writer it shares with
/// the page makes a label's data view and trigger on first use. A context without savepoints
/// leaves it to the lookups alone, which only read.
class UnchangedDatabase {
public:
    UnchangedDatabase(LMComException& scope, LMQContext* context)
    {
        if (!context || FAILED(context->QueryInterface(IID_PPV_ARGS(&savepoints_))) || !savepoints_) {
            SetErrorInfo(0, nullptr);
            savepoints_ = nullptr;
            return;
        }
        ThrowIfFailed(scope, savepoints_->MarkSavepoint(&mark_));
    }
    ~UnchangedDatabase()
    {
        if (!savepoints_) return;
        // A mark still open when the host call ends is released by the host, so a failure here
        // can only leave what the answer wrote, never more.
        if (FAILED(savepoints_->RollbackToSavepoint(mark_)) || FAILED(savepoints_->ReleaseSavepoint(mark_)))
            SetErrorInfo(0, nullptr);
    }
    UnchangedDatabase(const UnchangedDatabase&) = delete;
    UnchangedDatabase& operator=(const UnchangedDatabase&) = delete;

private:
    ComPtr<LMQSavepoints> savepoints_;
    LONG mark_ = 0;
};

/// The undo of the message as one "ModifyDoc" text, written to the answer in one piece once it
/// is whole: a failure answers nothing.
HRESULT AbortMessage(LMComException& scope, Main& main, BSTR requestText, BSTR abortText)
{
    ComPtr<IXMLDOMElement> root = LoadMessage(scope, main, requestText);
    if (!root) return S_OK;
    CurrentDiagramScope current(main, main.m_pCurrentDiagram.Get());
    UnchangedDatabase unchanged(scope, main.m_pContext.Get());
    ModifyDiagram editor(main, ModifyDiagram::Access::ReadOnly);
    AbortRequested abort(editor);
    ComPtr<ilmXMLStringWriter> writer;
    ThrowIfFailed(scope, CreateXMLStringWriter(IID_PPV_ARGS(&writer)));
    abort.WriteDocumentStatus(writer.Get());
    // Label values in the states written are those of the diagram's default case.
    editor.SetLocalCaseID();
    for (MainName action : kActions) {
        ComPtr<IXMLDOMNodeList> list;
        ThrowIfFailed(scope, root->getElementsByTagName(main.Name(action), &list));
        if (!list) continue;
        if (action == MainName::ConstructConnectorBySplit)
            abort.AbortSplitAction(writer.Get(), list.Get());
        else
            abort.AbortAction(writer.Get(), list.Get(), action);
    }
    abort.WriteDocumentEnd(writer.Get(), abortText);
    CComBSTR text;
    ThrowIfFailed(scope, writer->GetXML(&text));
    if (main.m_pWriter) main.m_pWriter->WriteText(text);
    return S_OK;
}

/// Runs a handler's work in its trace scope; a failure is reported to the host.
template <class Work>
HRESULT Serve(Main& main, const OLECHAR* traceName, Work work)
{
    HRESULT hr = [&]() -> HRESULT {
        LMTraceScope scope(traceName);
        try {
            scope.Assign(work(scope));
        }
        LM_CATCH_FRAME(scope)
    }();
    if (FAILED(hr)) {
        ComPtr<IErrorInfo> info = lmdbpfdxml::ReportFailureToHost(main, hr);
        SetErrorInfo(0, info.Get());
    }
    return hr;
}

} // namespace

HRESULT LMDBPFDSvcs::ModifyDiagramGraphics(Main& main, BSTR requestText)
{
    return Serve(main, u"LMDBPFDSvcs::ModifyDiagramGraphics",
                 [&](LMComException& scope) { return ModifyMessage(scope, main, requestText); });
}

HRESULT LMDBPFDSvcs::ModifyAbortDiagramGraphics(Main& main, BSTR requestText, BSTR abortText)
{
    return Serve(main, u"LMDBPFDSvcs::ModifyAbortDiagramGraphics",
                 [&](LMComException& scope) { return AbortMessage(scope, main, requestText, abortText); });
}

void ModifyDiagram::Modify(IXMLDOMNode* action)
{
    LMTraceScope scope(u"ModifyDiagram::Modify");
    if (main.m_pResponse) main.m_pResponse->MarkActionStart(-1, CComVariant());
    EndOperationGuard operation(main.m_pContext.Get());
    CComBSTR name;
    ComPtr<IXMLDOMNode> child = ActionChild(scope, action, name);
    if (_wcsicmp(name, main.Name(MainName::AnnotationElement)) != 0)
        Fail(scope, LM_LOCATION, E_FAIL, u"Unknown node name, %ls was passed", static_cast<const OLECHAR*>(name));
    ComPtr<LMObject> frame = GetReferencedFrame(child.Get(), true, false);
    if (!frame) return; // an item deleted since the client drew it
    CheckDrawnOnDiagram(frame.Get());
    MatchAnnotation(child.Get(), frame.Get(), false);
}

namespace {

/// The hold a cloud draws, refused when it is closed; null when the element names none.
bool OpenHold(LMComException& scope, ModifyDiagram& editor, IXMLDOMElement* element)
{
    ComPtr<IXMLDOMElement> reference = ChildElement(element, editor.main.Name(MainName::PresentedObjectReference));
    if (!reference) return false;
    ComPtr<LMObject> hold = editor.GetReferencedFrame(reference.Get(), true, false);
    if (!hold) return false;
    ComPtr<LMAttribute> inactive = FindObjectAttribute(hold, u"InActive", CComVariant(LONG{-1}));
    if (inactive && GetAttributeBoolean(inactive))
        Fail(scope, LM_LOCATION, E_FAIL, u"This Hold has already been closed. Please refresh the stockpile");
    return true;
}

} // namespace

void ModifyDiagram::MatchAnnotation(IXMLDOMNode* node, LMObject* frame, bool construct)
{
    LMTraceScope scope(u"ModifyDiagram::MatchAnnotation");
    ComPtr<IXMLDOMElement> element = AsElement(node);
    if (!element) return;
    TransferXMLAttribute(element.Get(), frame, main.Name(MainName::Category), u"Category", Kind::String);
    Main::FrameClassName cls = main.GetFrameClass(frame);
    if (cls.Is(u"ObjectSymbol")) {
        MatchSymbol(element.Get(), frame, construct);
    } else if (cls.Is(u"Cloud")) {
        if (OpenHold(scope, *this, element.Get())) MatchSymbol(element.Get(), frame, construct);
    } else if (cls.Is(u"Annotation")) {
        MatchAnnotationSymbol(element.Get(), frame);
    } else if (cls.Is(u"Connector")) {
        MatchConnector(element.Get(), frame, construct);
    } else if (cls.Is(u"ConnectorFeature")) {
        MatchConnectorFeature(element.Get(), frame);
    } else if (cls.Is(u"Arrow")) {
        MatchArrowSymbol(element.Get(), frame);
    } else if (cls.Is(u"DrawingConnector")) {
        MatchDrawingConnectorSymbol(element.Get(), frame, construct);
    } else if (cls.Is(u"LabelSymbol")) {
        MatchLabelSymbol(element.Get(), frame, construct);
    } else {
        MatchPrimitive(element.Get(), frame);
    }
    ThrowIfFailed(scope, main.SetChanged(frame, GetObjectId(Diagram())));
}

void ModifyDiagram::ProcessXMLParts(IXMLDOMNode* parts, bool construct)
{
    LMTraceScope scope(u"ModifyDiagram::ProcessXMLParts");
    ComPtr<IXMLDOMNodeList> children;
    ThrowIfFailed(scope, parts->get_childNodes(&children));
    LONG count = 0;
    ThrowIfFailed(scope, children->get_length(&count));
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IXMLDOMNode> child;
        ThrowIfFailed(scope, children->nextNode(&child));
        if (!child) continue;
        if (construct) {
            ThrowIfFailed(scope, ConstructAnnotation(child.Get()));
            continue;
        }
        ComPtr<LMObject> frame;
        try {
            frame = GetReferencedFrame(child.Get(), false, false);
        } catch (const LMComException&) {
            continue; // a part that names nothing findable is passed over
        }
        if (!frame) continue;
        // A part is edited as the action's own frame is: only when drawn on this diagram.
        CheckDrawnOnDiagram(frame.Get());
        MatchAnnotation(child.Get(), frame.Get(), false);
    }
}
