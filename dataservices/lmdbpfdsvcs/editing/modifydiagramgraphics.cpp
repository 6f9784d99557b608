// The request "RadAzuDiagram::Modify": the message's diagram made current, its actions run kind
// by kind, then the pipes and the diagram post-processed; and the answer to the message aborted,
// which loads it the same way.
#include "editing/abortrequest.h"
#include "editing/modifydiagram.h"

#include <algorithm>
#include <vector>
#include "com/cocreate.h"
#include "dataservicemap.h"
#include "editing/editingrequest.h"
#include "main.h"
#include "reading/currentdiagramscope.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/postprocess.h"
#include "requests.h"
#include "privileges/requestprivileges.h"

using namespace lmediting;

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

/// The message's root, whatever its name, with the diagram it names stored as Main's current
/// diagram; null when it names an id below 1, which asks for nothing.
ComPtr<IXMLDOMElement> LoadMessage(LMComException& scope, Main& main, BSTR requestText)
{
    ComPtr<IXMLDOMElement> root = lmdbpfdxml::LoadRequestRoot(scope, requestText);
    CComBSTR idText = AttributeText(scope, root.Get(), main.Name(MainName::DocumentId));
    if (!idText) Fail(scope, LM_LOCATION, E_FAIL, u"A document reference was not sent in the XML message");
    const LONG id = WholeNumberAttribute(scope, main.Name(MainName::DocumentId), idText);
    CheckActions(scope, main, root.Get());
    if (id < 1) return nullptr;
    main.m_pCurrentDiagram = MessageDiagram(scope, main, id);
    return root;
}

HRESULT ModifyMessage(LMComException& scope, Main& main, BSTR requestText)
{
    ComPtr<IXMLDOMElement> root = LoadMessage(scope, main, requestText);
    if (!root) return S_OK; // it names no diagram and changes nothing
    CurrentDiagramScope current(main, main.m_pCurrentDiagram.Get());
    ModifyDiagram editor(main);
    editor.AuthoriseMessage();
    editor.SetLocalCaseID();
    for (MainName action : kActions)
        RunActions(scope, editor, root.Get(), action);
    editor.UntieLooseFeatures();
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
    // An aborted message writes nothing: it answers what its diagram holds.
    main.Authorise(LMDBPFDSvcs::PrivilegeNeed::View, {root ? main.m_pCurrentDiagram.Get() : nullptr});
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

} // namespace

HRESULT LMDBPFDSvcs::ModifyDiagramGraphics(Main& main, BSTR requestText)
{
    return ServeRequest(main, u"LMDBPFDSvcs::ModifyDiagramGraphics",
                        [&](LMComException& scope) { return ModifyMessage(scope, main, requestText); });
}

HRESULT LMDBPFDSvcs::ModifyAbortDiagramGraphics(Main& main, BSTR requestText, BSTR abortText)
{
    return ServeRequest(main, u"LMDBPFDSvcs::ModifyAbortDiagramGraphics",
                        [&](LMComException& scope) { return AbortMessage(scope, main, requestText, abortText); });
}
