// "RadAzuDiagram::UnLinkSheetConnectors" and Main::DoUnlink: undoing the link of two sheet
// connectors. The connection the link made one is split again: the old connection stays with
// this diagram and ends free at its sheet connector, a copy of it goes with the other diagram's
// drawings and ends where the shared connection ended there. Both sides forget the link. The
// delete handlers unlink the same way when a linked drawing connector or its diagram goes.
#include "sheetconnectors/unlinksheetconnectors.h"

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "privileges/requestprivileges.h"
#include "reading/currentdiagramscope.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/rootparser.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"
#include "sheetconnectors/sheetconnectorsinternal.h"
#include "topology/relationremoval.h"

namespace {

using lmdbpfdutils::Raise;
using lmsheetconnectors::BoundConnectionClass;
using lmsheetconnectors::IsEnd;
using lmsheetconnectors::IsStart;
using lmsheetconnectors::LookUp;
using lmsheetconnectors::MarkBag;
using lmsheetconnectors::Report;

namespace UnLinkAttribute {
enum : ULONG { ThisDocumentId = 1, ThisSheetConnectorId = 2 };
}

const SAXSchemaRecord kUnLinkSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"UnLinkSheetConnectors", 0},
    {SAXRecordAttributeInteger, u"ThisDocumentId", UnLinkAttribute::ThisDocumentId},
    {SAXRecordAttributeInteger, u"ThisSheetConnectorId", UnLinkAttribute::ThisSheetConnectorId},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

class UnLinkSchema : public SAXSchemaParser {
public:
    const SAXSchemaRecord* GetSchemaTable() override { return kUnLinkSchema; }
};

using UnLinkParser = RootParser<UnLinkSchema, UnLinkHandler>;


/// One end of a connection through its bound interface: the start when atEnd is false.
void SetLink(LMComException& scope, LMConnectionClass* bound, bool atEnd, LMObject* item, const OLECHAR* position,
             LMObject* symbol, LMObject* connector)
{
    CComBSTR definition(position ? position : u"");
    CComVariant attached;
    if (symbol) attached = static_cast<IDispatch*>(symbol);
    CComVariant drawn(static_cast<IDispatch*>(connector));
    ThrowIfFailed(scope, atEnd ? bound->UpdateEndLink(item, definition, VARIANT_TRUE, attached, drawn)
                               : bound->UpdateStartLink(item, definition, VARIANT_TRUE, attached, drawn));
}

/// Whether any value of the attribute is set: the holes that deletion and inverse upkeep leave
/// in a list until the operation ends still count in its count.
bool HoldsSetValue(LMObject* object, const OLECHAR* name)
{
    ComPtr<LMAttribute> attribute = FindObjectAttribute(object, name, CComVariant());
    if (!attribute) return false;
    for (LONG i = GetAttributeValueCount(attribute); i >= 1; --i)
        if (IsAttributeValueSetAt(attribute, i)) return true;
    return false;
}

/// Unsets the object's single value of the attribute, when it has one.
void UnsetHeld(LMObject* object, const OLECHAR* name)
{
    ComPtr<LMAttribute> attribute = FindObjectAttribute(object, name, CComVariant(LONG{-1}));
    if (attribute && IsAttributeValueSet(attribute)) UnsetAttributeValue(attribute, 0);
}

/// Whether the line draws the connection (both there).
bool Draws(LMObject* line, LMObject* connection)
{
    return line && connection && IsSameObject(GetHeldObject(line, u"Represents").Get(), connection);
}

/// One side forgets its link as its records stand: the link object, the linked diagram and
/// connector, and its sheet connector's other diagram (the one its link recorded). The sheet
/// connector's stream is the object model's to settle.
void ForgetLink(LMObject* sheetConnector, LMObject* drawingConnector)
{
    ComPtr<LMObject> diagram = GetHeldObject(drawingConnector, u"LinkedDiagram");
    if (sheetConnector && diagram) RemoveFromObjectAttribute(sheetConnector, u"OtherDiagram", diagram);
    if (ComPtr<LMObject> link = GetHeldObject(drawingConnector, u"DrawingConnectorLink")) {
        link->Delete(); // the link is gone either way: a refusal leaves nothing to undo here
        SetErrorInfo(0, nullptr);
    }
    UnsetHeld(drawingConnector, u"LinkedDiagram");
    UnsetHeld(drawingConnector, u"LinkedConnector");
}

/// The marks of a split pipe for the host's pipe upkeep. A connection or copy without a segment
/// has nothing to mark.
void MarkSplitPipe(LMObject* oldConnection, LMObject* newConnection)
{
    ComPtr<LMObject> newSegment = GetHeldObject(newConnection, u"PipeSegments");
    ComPtr<LMObject> oldSegment = GetHeldObject(oldConnection, u"PipeSegments");
    if (!newSegment || !oldSegment) return;
    if (GetHeldObject(oldSegment, u"PipeReference")) {
        MarkBag(newSegment, u"SplitPipe", 1);
        MarkBag(newSegment, u"PipeSegmentID", GetObjectId(oldSegment));
        MarkBag(oldSegment, u"SplitPipe", 1);
    } else {
        MarkBag(newSegment, u"NoNozzleSelection", 1);
    }
}

} // namespace

// ---- Unlinking a pair

HRESULT UnlinkSheetConnectors::SheetConnectorUnlink(Main&, LMObject* sheetConnector, LMObject* drawingConnector,
                                                    LMObject*, LMObject* partnerConnector, LMObject* partnerDiagram,
                                                    LMObject* keptConnection)
{
    LMTraceScope scope(u"UnlinkSheetConnectors::SheetConnectorUnlink");
    try {
        if (!sheetConnector || !drawingConnector) Raise(scope, LM_LOCATION, E_POINTER);
        if (partnerDiagram) RemoveFromObjectAttribute(sheetConnector, u"OtherDiagram", partnerDiagram);
        SetObjectAttribute(sheetConnector, u"Connection", keptConnection);
        if (ComPtr<LMObject> link = GetHeldObject(drawingConnector, u"DrawingConnectorLink")) {
            link->Delete(); // the link is gone either way: a refusal leaves nothing to undo here
            SetErrorInfo(0, nullptr);
        }
        if (partnerDiagram) RemoveFromObjectAttribute(drawingConnector, u"LinkedDiagram", partnerDiagram);
        if (partnerConnector) RemoveFromObjectAttribute(drawingConnector, u"LinkedConnector", partnerConnector);
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}

HRESULT UnlinkSheetConnectors::TransferConnectorsToOtherDiagram(Main& main, LMObject* oldConnection,
                                                                LMObject* newConnection, LMObject* otherDiagram)
{
    LMTraceScope scope(u"UnlinkSheetConnectors::TransferConnectorsToOtherDiagram");
    try {
        ComPtr<LMObject> frame;
        main.DiagramSchematic(frame, otherDiagram, SchematicCurrent);
        if (!frame) {
            SetErrorInfo(0, nullptr);
            return E_FAIL;
        }
        // Read once: each drawing handed over leaves the list as its Represents changes.
        PointerArray<LMObject> drawings;
        GetObjectListAttribute(drawings, oldConnection, u"Representations", true);
        for (LONG i = 0; i < drawings.Count(); ++i) {
            if (!IsSameObject(lmdbpfdxml::SchematicOwner(main, drawings[i]).Get(), frame.Get())) continue;
            SetObjectAttribute(drawings[i], u"Represents", newConnection);
            ThrowIfFailed(scope, main.SetNewChanged(drawings[i]));
        }
        ThrowIfFailed(scope, main.UpdateLabels(oldConnection));
        ThrowIfFailed(scope, main.UpdateLabels(newConnection));
        ThrowIfFailed(scope, main.UpdateMassBalanceTableLabels(newConnection, oldConnection, otherDiagram));
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}

HRESULT Main::DoUnlink(LMObject*, LMObject* sheetConnector, LMObject* drawingConnector)
{
    LMTraceScope scope(u"Main::DoUnlink");
    try {
        if (!sheetConnector || !drawingConnector) Raise(scope, LM_LOCATION, E_POINTER);
        // Everything is read and checked before the first write: the delete handlers unlink
        // inside a deletion that goes on when the unlink fails, and must not keep half of it.
        ComPtr<LMObject> connection = GetHeldObject(sheetConnector, u"Connection");
        ComPtr<LMObject> thisLine = GetHeldObject(drawingConnector, u"Connector");
        ComPtr<LMObject> link = GetHeldObject(drawingConnector, u"DrawingConnectorLink");
        ComPtr<LMObject> partner = link ? GetHeldObject(link, u"DrawingConnector") : nullptr;
        ComPtr<LMObject> partnerSheet = partner ? GetHeldObject(partner, u"Represents") : nullptr;
        ComPtr<LMObject> partnerLine = partner ? GetHeldObject(partner, u"Connector") : nullptr;
        ComPtr<LMObject> otherDiagram = GetHeldObject(drawingConnector, u"LinkedDiagram");
        // One connection runs through the link only while a line on each side draws it: with a
        // side that draws nothing (its line deleted or moved off), or lines drawing connections
        // of their own, there is nothing to split, and the link alone is undone. A success that
        // left the link would leave no request able to undo it.
        if (!Draws(thisLine.Get(), connection.Get()) || !Draws(partnerLine.Get(), connection.Get()) || !partnerSheet ||
            !otherDiagram) {
            ForgetLink(sheetConnector, drawingConnector);
            if (partner) ForgetLink(partnerSheet.Get(), partner.Get());
            return S_OK;
        }
        ComPtr<LMObject> otherFrame;
        DiagramSchematic(otherFrame, otherDiagram, SchematicCurrent);
        if (!otherFrame)
            Raise(scope, LM_LOCATION, E_FAIL, u"The diagram this sheet connector is linked to has no current schematic");
        const CComBSTR end = LMDBPFDSvcs::GetDrawingConnectorEnd(drawingConnector);
        if (!IsStart(end) && !IsEnd(end))
            Raise(scope, LM_LOCATION, E_FAIL, u"This linked sheet connector is not at an end of its connector");
        const bool atEnd = IsEnd(end);
        // The position belongs to the far end, drawn on the other diagram: read in its case
        // while no request has chosen one.
        lmsheetconnectors::DiagramCaseScope positionCase(*this, otherDiagram);

        ComPtr<LMObject> farEnd = GetHeldObject(partnerLine, atEnd ? u"End" : u"Start");
        ComPtr<LMObject> endLink = GetHeldObject(connection, atEnd ? u"EndLink" : u"StartLink");
        ComPtr<LMObject> farSymbol = farEnd ? GetHeldObject(farEnd, u"ObjectSymbol") : nullptr;
        ComPtr<LMObject> farItem = farSymbol ? GetHeldObject(farSymbol, u"Represents") : nullptr;
        CComBSTR position;
        if (endLink) GetNamedAttributeXMLText(endLink, u"ConnectionPosition", m_currentCase, position);
        // The partner's side loses the diagram its link recorded, which is this sheet
        // connector's own when the link was made from it.
        ComPtr<LMObject> thisDiagram = GetHeldObject(partner, u"LinkedDiagram");
        if (!thisDiagram) thisDiagram = GetHeldObject(sheetConnector, u"ThisDiagram");
        ComPtr<LMObject> subflowsheet = GetHeldObject(partnerSheet, u"Subflowsheet");
        ComPtr<IUnknown> service;
        CComBSTR serviceName(u"TopologyServices");
        ThrowIfFailed(scope, lmdbpfdutils::ContextOf(scope, *this)->GetService(serviceName, &service));
        ComPtr<LMTopologyServices> topology;
        if (!service || FAILED(service.As(&topology)) || !topology) Raise(scope, LM_LOCATION, E_NOINTERFACE);

        ComPtr<LMConnectionClass> oldBound = BoundConnectionClass(scope, connection);

        ComPtr<LMObject> newConnection;
        ThrowIfFailed(scope, connection->Copy(newConnection.ReleaseAndGetAddressOf()));
        if (!newConnection) Raise(scope, LM_LOCATION, E_POINTER);
        ComPtr<LMConnectionClass> newBound = BoundConnectionClass(scope, newConnection);
        // The copy's far link still names the item this side keeps, which would then list two
        // links of one end; the copy ends free at the partner's drawing connector instead.
        if (ComPtr<LMObject> opposite = GetHeldObject(newConnection, atEnd ? u"StartLink" : u"EndLink"))
            UnsetHeld(opposite, u"Item");

        SetLink(scope, oldBound.Get(), atEnd, nullptr, u"", nullptr, thisLine);
        SetLink(scope, newBound.Get(), atEnd, farItem, position, farSymbol, partnerLine);
        topology->UpdateConnection(newConnection); // the host's upkeep: its answer never stops the unlink
        SetErrorInfo(0, nullptr);
        if (ClassMember(connection, u"PPIDConnection")) MarkSplitPipe(connection, newConnection);

        ThrowIfFailed(scope, UnlinkSheetConnectors::TransferConnectorsToOtherDiagram(*this, connection, newConnection,
                                                                                     otherDiagram));
        ThrowIfFailed(scope, SetNewChanged(thisLine));
        ThrowIfFailed(scope, UnlinkSheetConnectors::SheetConnectorUnlink(*this, sheetConnector, drawingConnector, partner,
                                                                         partnerLine, otherDiagram, connection));
        ThrowIfFailed(scope, UnlinkSheetConnectors::SheetConnectorUnlink(*this, partnerSheet, partner, drawingConnector,
                                                                         thisLine, thisDiagram, newConnection));
        if (subflowsheet) {
            UnsetHeld(partnerSheet, u"Subflowsheet");
            if (!HoldsSetValue(subflowsheet, u"SheetConnectors")) UnsetHeld(subflowsheet, u"FlowsheetID");
            if (ComPtr<LMObject> opposite = GetHeldObject(newConnection, atEnd ? u"StartLink" : u"EndLink"))
                SetObjectAttribute(opposite, u"Item", subflowsheet);
        }
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}

// ---- The request

HRESULT UnLinkHandler::OnElementStart(ULONG)
{
    ThisDocumentId = ThisSheetConnectorId = 0;
    return S_OK;
}

HRESULT UnLinkHandler::SetAttribute(ULONG attributeId, const SAXSchemaValue& value)
{
    switch (attributeId) {
    case UnLinkAttribute::ThisDocumentId: ThisDocumentId = value.integer; break;
    case UnLinkAttribute::ThisSheetConnectorId: ThisSheetConnectorId = value.integer; break;
    default: return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT UnLinkHandler::OnElementEnd(ULONG)
{
    LMTraceScope scope(u"LMDBPFDSvcs::UnlinkSheetConnectors");
    try {
        LMQContext* context = lmdbpfdutils::ContextOf(scope, m_main);
        // The client unlinks on this diagram: it must view it to be told even of a refusal (what
        // the unlink writes is asked for where it is about to be written).
        m_main.Authorise(LMDBPFDSvcs::PrivilegeNeed::View, {LookUp(scope, m_main, ThisDocumentId).Get()});
        ThrowIfFailed(scope, context->BeginOperation());
        ComPtr<LMObject> sheetConnector = LookUp(scope, m_main, ThisSheetConnectorId);
        if (!sheetConnector) {
            Report(scope, m_main, u"The sheet connector selected to unlink no longer exists");
            return S_OK;
        }
        // Any object could be named: only a sheet connector has a link to undo.
        if (!m_main.ClassMember(sheetConnector, u"SheetConnector")) {
            Report(scope, m_main, u"The object selected to unlink is not a sheet connector");
            return S_OK;
        }
        ComPtr<LMObject> drawingConnector = m_main.GetDrawingConnector(sheetConnector);
        if (!drawingConnector) {
            Report(scope, m_main, u"This sheet connector does not have a graphic representation");
            return S_OK;
        }
        ComPtr<LMObject> diagram = LookUp(scope, m_main, ThisDocumentId);
        // The diagram becomes the host's current one: an object of another kind must not.
        if (diagram && !m_main.ClassMember(diagram, u"Diagram"))
            Raise(scope, LM_LOCATION, E_INVALIDARG, u"The document of a sheet connector to unlink is not a diagram");
        CurrentDiagramScope current(m_main, diagram);
        lmsheetconnectors::DiagramCaseScope diagramCase(m_main, diagram);
        if (!diagram) {
            Report(scope, m_main, u"The current diagram no longer exists");
            return S_OK;
        }
        // The unlink changes the diagram the sheet connector lies on, which must be the one named.
        lmsheetconnectors::CheckLiesOn(scope, m_main, drawingConnector, diagram);
        if (!m_main.IsDrawingConnectorLinked(drawingConnector)) {
            Report(scope, m_main, u"The selected sheet connector is not currently linked");
            return S_OK;
        }
        // The split changes the diagram named: asked once a link is to be undone.
        m_main.Authorise(LMDBPFDSvcs::PrivilegeNeed::Author, {diagram.Get()});
        const HRESULT hr = m_main.DoUnlink(diagram, sheetConnector, drawingConnector);
        ThrowIfFailed(scope, hr);
        ThrowIfFailed(scope, context->EndOperation());
        return hr;
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDSvcs::UnLinkSheetConnectors(Main& main, BSTR requestText)
{
    LMTraceScope scope(u"LMDBPFDSvcs::UnLinkSheetConnectors");
    try {
        UnLinkParser parser(&main);
        ThrowIfFailed(scope, parser.Parse(requestText));
        return S_OK;
    }
    LM_CATCH_FRAME(scope)
}
