// The editor of one modify message: the DOM helpers its files share, the action Modify, and the
// annotation matcher every action ends in.
#include "editing/modifydiagram.h"

#include <cmath>
#include <cstdarg>
#include "attributeaccess.h"
#include "main.h"
#include "rules/lmdbpfdutils.h"

namespace lmediting {

ComPtr<IXMLDOMElement> AsElement(IXMLDOMNode* node)
{
    ComPtr<IXMLDOMElement> element;
    // The result of QueryInterface is dropped on purpose: a text or comment node refuses the
    // interface, element stays null, and that null is the answer callers test for.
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
        // A child whose name can't be read counts as no match and the walk goes on, so this helper
        // raises nothing. Only direct children are looked at, in document order, and the first
        // match wins.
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
    // For an absent attribute MSXML succeeds with VT_NULL, so text stays null. A present but empty
    // one arrives as a BSTR, whose pointer may be null, and is turned into an empty string;
    // callers can thus tell "not given" from "given as empty".
    if (value.vt == VT_BSTR) text = value.bstrVal ? value.bstrVal : u"";
    return text;
}

CComBSTR ElementName(LMComException& scope, Main& main, IXMLDOMElement* element)
{
    CComBSTR name = AttributeText(scope, element, main.Name(MainName::ClientId));
    // Length is 0 for an absent and for an empty client id alike, so both fall back to the server
    // id.
    if (name.Length() == 0) name = AttributeText(scope, element, main.Name(MainName::ServerReference));
    return name ? name : CComBSTR(u"");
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
    // An action without children makes get_firstChild succeed with a null node, which
    // ThrowIfFailed lets pass; hence the separate test.
    if (!child) Fail(scope, LM_LOCATION, E_FAIL, u"Invalid XML");
    ThrowIfFailed(scope, child->get_nodeName(&name));
    if (!name || !*name) Fail(scope, LM_LOCATION, E_FAIL, u"Element node not found in the XML");
    return child;
}

void Fail(LMComException& scope, const ErrorLocation& where, HRESULT hr, const OLECHAR* format, ...)
{
    SetErrorInfo(0, nullptr); // whatever the thread still holds belongs to an earlier call
    va_list args;
    va_start(args, format);
    scope.FormatV(&where, hr, format, args);
    va_end(args);
    // Throws a copy of the caller's scope, filled in just above. Control never comes back, so
    // callers need no return after Fail.
    throw scope;
}

EndOperationGuard::EndOperationGuard(LMQContext* context) : context_(context)
{
    // A null context makes both the constructor and the destructor do nothing. The guard's own
    // reference keeps the context alive until EndOperation has been called.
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
    // The present case is handed in as the fallback, and the present flag decides: a diagram
    // without DefaultCase leaves m_currentCase untouched.
    LONG caseId = GetIntegerAttribute(Diagram(), u"DefaultCase", main.m_currentCase, &present);
    if (present) main.m_currentCase = caseId;
}

void ModifyDiagram::Modify(IXMLDOMNode* action)
{
    LMTraceScope scope(u"ModifyDiagram::Modify");
    if (main.m_pResponse) main.m_pResponse->MarkActionStart(-1, CComVariant());
    // Stands before the first call that can raise, so that a refused action still ends its
    // operation while the exception unwinds.
    EndOperationGuard operation(main.m_pContext.Get());
    CComBSTR name;
    ComPtr<IXMLDOMNode> child = ActionChild(scope, action, name);
    if (_wcsicmp(name, main.Name(MainName::AnnotationElement)) != 0)
        Fail(scope, LM_LOCATION, E_FAIL, u"Unknown node name, %ls was passed", static_cast<const OLECHAR*>(name));
    ComPtr<LMObject> frame = GetReferencedFrame(child.Get(), true, false);
    if (!frame) return; // an item deleted since the client drew it
    // Must stay ahead of MatchAnnotation, which starts writing to the frame with its Category.
    CheckDrawnOnDiagram(frame.Get());
    MatchAnnotation(child.Get(), frame.Get(), false);
}

namespace {

/// The hold a cloud draws, refused when it is closed; null when the element names none.
bool OpenHold(LMComException& scope, ModifyDiagram& editor, IXMLDOMElement* element)
{
    ComPtr<IXMLDOMElement> reference = ChildElement(element, editor.main.Name(MainName::PresentedObjectReference));
    // False makes the caller skip MatchSymbol only: a cloud that names no hold, or one not found,
    // still gets its Category and its changed mark. A closed hold raises instead.
    if (!reference) return false;
    ComPtr<LMObject> hold = editor.GetReferencedFrame(reference.Get(), true, false);
    if (!hold) return false;
    ComPtr<LMAttribute> inactive = FindObjectAttribute(hold, u"InActive", CComVariant(LONG{-1}));
    // A hold for which no InActive attribute is found counts as open.
    if (inactive && GetAttributeBoolean(inactive))
        Fail(scope, LM_LOCATION, E_FAIL, u"This Hold has already been closed. Please refresh the stockpile");
    return true;
}

} // namespace

void ModifyDiagram::MatchAnnotation(IXMLDOMNode* node, LMObject* frame, bool construct)
{
    LMTraceScope scope(u"ModifyDiagram::MatchAnnotation");
    ComPtr<IXMLDOMElement> element = AsElement(node);
    // A node that is no element, such as a comment between parts, returns before anything is
    // written and without a changed mark.
    if (!element) return;
    TransferXMLAttribute(element.Get(), frame, main.Name(MainName::Category), u"Category", Kind::String);
    // The frame's own class picks the matcher, not the name of the XML element. At most one branch
    // runs, and a class not listed is taken for a primitive.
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
    // Comes last, so a matcher that raises leaves the frame unmarked by this call. It is reached
    // by every class, even when a cloud's symbol was not matched.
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
        // nextNode moves the list's own cursor, so i only bounds the number of steps: with three
        // children it is called three times, giving the first, second and third.
        ThrowIfFailed(scope, children->nextNode(&child));
        if (!child) continue;
        if (construct) {
            // ConstructAnnotation returns some failures as an HRESULT without raising them; the
            // check here turns those into an exception, so that one failed part stops the whole
            // list.
            ThrowIfFailed(scope, ConstructAnnotation(child.Get()));
            continue;
        }
        ComPtr<LMObject> frame = LookUpFrame(child.Get(), false);
        if (!frame) continue; // a part that names nothing findable is passed over
        // A part is edited as the action's own frame is: only when drawn on this diagram.
        CheckDrawnOnDiagram(frame.Get());
        // Passes false because only frames that already exist get this far; new parts took the
        // construct branch above.
        MatchAnnotation(child.Get(), frame.Get(), false);
    }
}
