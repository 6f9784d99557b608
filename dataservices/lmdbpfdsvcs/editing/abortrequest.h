#pragma once
/// AbortRequested: the answer to a "RadAzuDiagram::Modify" message the host aborted. It tells the
/// requesting client how to bring its drawing back to what the database holds: one "ModifyDoc"
/// with, for every action of the message, the inverse action and the annotation XML of the item
/// concerned. What the client made (by construct, copy, clone or split) is deleted again with
/// the client's own text; what it deleted or modified is constructed or modified again with the
/// state the database holds. Nothing is written to the database, not even by the lookups.
///
/// Every step raises LMComException; the request entry answers the HRESULT.

#include "containers.h"
#include "editing/modifydiagram.h"
#include "lmxmlutils.h"

class AbortRequested {
public:
    /// editor: the request's editor; the answer keeps a copy of it that only reads.
    explicit AbortRequested(const ModifyDiagram& editor);

    /// Starts "ModifyDoc" (RequestorClientId, DocumentId, Status 1) with its start tag closed.
    void WriteDocumentStatus(ilmXMLStringWriter* writer);
    /// The inverses of every element of the list, the action elements of one kind: a construct
    /// of any kind ("CopyConstructor", "CloneConstructor", "Construct") is answered by "Delete",
    /// "Delete" by "Construct", "Modify" by "Modify", each for the element's first child; E_FAIL
    /// "Invalid XML" for an element without one.
    void AbortAction(ilmXMLStringWriter* writer, IXMLDOMNodeList* actions, MainName action);
    /// The inverses of splits: "Delete" of both pieces (the second and the last child), then
    /// "Construct" of the connector the first child names; E_FAIL "Invalid XML" when one is missing.
    void AbortSplitAction(ilmXMLStringWriter* writer, IXMLDOMNodeList* actions);
    /// One inverse for an "AnnotationElement" (any other node gives none): "Delete" carries the
    /// node as the message sent it; "Construct" and "Modify" the state of the frame it names,
    /// unless it names none or the frame was written already as a part of another.
    void WriteAnnotationXML(ilmXMLStringWriter* writer, IXMLDOMNode* node, const OLECHAR* inverse);
    /// "AbortError" with the abort text when an inverse was written, then the end of "ModifyDoc".
    void WriteDocumentEnd(ilmXMLStringWriter* writer, BSTR abortText);

private:
    /// The state of the frame the element names as one "AnnotationElement"; empty when there is
    /// nothing to write.
    CComBSTR FrameState(IXMLDOMNode* node);

    ModifyDiagram editor_;
    bool written_ = false;
    SortedIdSet writtenParts_; ///< the ids of the parts written inside an element of the answer
};
