// The answer to an aborted modify message: the inverse of each of its actions, written as one
// "ModifyDoc" with the XML string writer.
#include "editing/abortrequest.h"

#include "attributeaccess.h"
#include "main.h"
#include "reading/lmdbpfdxml.h"

using namespace lmediting;

AbortRequested::AbortRequested(const ModifyDiagram& editor) : editor_(editor)
{
    // Only the copy is switched; the caller's editor keeps its access mode.
    editor_.access = ModifyDiagram::Access::ReadOnly;
}

void AbortRequested::WriteDocumentStatus(ilmXMLStringWriter* writer)
{
    LMTraceScope scope(u"AbortRequested::WriteDocumentStatus");
    Main& main = editor_.main;
    // The context and client are looked up before the first write, so a failure in either leaves
    // the writer untouched.
    if (!main.m_pContext) Fail(scope, LM_LOCATION, E_UNEXPECTED, u"The data service has not been initialised");
    ComPtr<LMQClient> client;
    ThrowIfFailed(scope, main.m_pContext->GetCurrentClient(&client));
    CComBSTR clientId;
    if (client && FAILED(client->GetClientId(&clientId))) SetErrorInfo(0, nullptr); // the id stays empty
    ThrowIfFailed(scope, writer->StartElement(u"ModifyDoc"));
    ThrowIfFailed(scope, writer->WriteAttributeString(u"RequestorClientId", clientId));
    ThrowIfFailed(scope, writer->WriteAttributeLong(u"DocumentId", GetObjectId(main.m_pCurrentDiagram)));
    ThrowIfFailed(scope, writer->WriteAttributeLong(u"Status", 1));
    ThrowIfFailed(scope, writer->CloseStartTag());
}

void AbortRequested::AbortAction(ilmXMLStringWriter* writer, IXMLDOMNodeList* actions, MainName action)
{
    LMTraceScope scope(u"AbortRequested::AbortAction");
    // Anything but Delete and Modify falls through to "Delete", which is how the construct, copy
    // and clone kinds share one answer.
    const OLECHAR* inverse = action == MainName::Delete ? u"Construct" : action == MainName::Modify ? u"Modify" : u"Delete";
    LONG length = 0;
    ThrowIfFailed(scope, actions->get_length(&length));
    for (LONG i = 0; i < length; ++i) {
        ComPtr<IXMLDOMNode> node;
        // nextNode moves the list's own cursor, so the list must arrive at its start; a list
        // already walked gives null nodes, which are skipped.
        ThrowIfFailed(scope, actions->nextNode(&node));
        if (!node) continue;
        CComBSTR name;
        WriteAnnotationXML(writer, ActionChild(scope, node.Get(), name).Get(), inverse);
    }
}

void AbortRequested::AbortSplitAction(ilmXMLStringWriter* writer, IXMLDOMNodeList* actions)
{
    LMTraceScope scope(u"AbortRequested::AbortSplitAction");
    LONG length = 0;
    ThrowIfFailed(scope, actions->get_length(&length));
    for (LONG i = 0; i < length; ++i) {
        ComPtr<IXMLDOMNode> node, first, second, last;
        ThrowIfFailed(scope, actions->nextNode(&node));
        if (!node) continue;
        ThrowIfFailed(scope, node->get_firstChild(&first));
        if (first) ThrowIfFailed(scope, first->get_nextSibling(&second));
        ThrowIfFailed(scope, node->get_lastChild(&last));
        // Checked before anything is written for this split. For children A, B, C the answer is
        // Delete B, Delete C, Construct A.
        if (!first || !second || !last) Fail(scope, LM_LOCATION, E_FAIL, u"Invalid XML");
        WriteAnnotationXML(writer, second.Get(), u"Delete");
        WriteAnnotationXML(writer, last.Get(), u"Delete");
        WriteAnnotationXML(writer, first.Get(), u"Construct");
    }
}

CComBSTR AbortRequested::FrameState(IXMLDOMNode* node)
{
    LMTraceScope scope(u"AbortRequested::FrameState");
    Main& main = editor_.main;
    ComPtr<IXMLDOMElement> element = AsElement(node);
    CComBSTR text;
    // A node that is no element gives empty text, which the caller takes as nothing to write.
    if (!element) return text;
    // Either attribute is enough; the failure is raised only when both are absent.
    if (!AttributeText(scope, element.Get(), main.Name(MainName::ServerReference)) &&
        !AttributeText(scope, element.Get(), main.Name(MainName::ClientId)))
        Fail(scope, LM_LOCATION, E_FAIL, u"No client or server id specified by the element");
    // A client id that names nothing is an item the aborted message made itself: its Delete
    // inverse covers it, as a server id naming nothing gives none.
    ComPtr<LMObject> frame = editor_.GetReferencedFrame(node, false, false);
    if (!frame || writtenParts_.Contains(GetObjectId(frame))) return text;
    editor_.CheckDrawnOnDiagram(frame.Get());
    LMDBPFDXML xml(&main, 1);
    // The XML builder shares this set across all frames of the answer, so the check above sees
    // parts written by earlier actions. The order of the actions therefore decides which element
    // carries a part.
    xml.m_pWrittenParts = &writtenParts_;
    ThrowIfFailed(scope, xml.MakeAnnotationXML(frame.Get(), VARIANT_TRUE, &text));
    written_ = true;
    return text;
}

void AbortRequested::WriteAnnotationXML(ilmXMLStringWriter* writer, IXMLDOMNode* node, const OLECHAR* inverse)
{
    LMTraceScope scope(u"AbortRequested::WriteAnnotationXML");
    if (!NodeNameIs(scope, node, editor_.main.Name(MainName::AnnotationElement))) return;
    CComBSTR text;
    // The first letter is enough to tell the inverses apart: of "Delete", "Construct" and "Modify"
    // only the first starts with D. A new inverse starting with D would wrongly take this branch.
    if (inverse[0] == u'D') {
        ThrowIfFailed(scope, node->get_xml(&text));
        written_ = true;
    } else {
        text = FrameState(node);
    }
    // Leaves before StartElement, so an item without state gives no empty "Construct" or "Modify"
    // element.
    if (text.Length() == 0) return;
    ThrowIfFailed(scope, writer->StartElement(inverse));
    ThrowIfFailed(scope, writer->CloseStartTag());
    // The text is already markup and goes in as XML, after the start tag is closed: a Delete reads
    // as Delete around the sent AnnotationElement.
    ThrowIfFailed(scope, writer->AppendXML(text, text.Length()));
    ThrowIfFailed(scope, writer->EndElement(inverse));
}

void AbortRequested::WriteDocumentEnd(ilmXMLStringWriter* writer, BSTR abortText)
{
    LMTraceScope scope(u"AbortRequested::WriteDocumentEnd");
    // Must run after all the abort actions, since written_ is set by them; a null abort text is
    // written as an empty one.
    if (written_) ThrowIfFailed(scope, writer->WriteElementString(u"AbortError", abortText ? abortText : u""));
    // Closed also when nothing is undone: the client reads an empty answer, not a lone start tag.
    ThrowIfFailed(scope, writer->EndElement(u"ModifyDoc"));
}
