// Joining a connector's connection to the connection beyond a drawing connector.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "lmcomexception.h"
#include "main.h"
#include "reading/valueoperations.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"
#include "topology/connectorends.h"
#include "topology/drawingconnectorties.h"
#include "topology/topologyinternal.h"
#include "topology/relationremoval.h"

namespace {

using namespace lmtopology;
using lmdbpfdutils::Raise;

/// What a join works with, all found and checked before anything changes.
struct Join {
    ComPtr<LMObject> oldConnection; ///< what the connector draws now
    ComPtr<LMObject> newConnection; ///< what the connector beyond the drawing connector draws
    bool ppid = false;              ///< a piping join: segments and pipes, not piping systems
    ComPtr<LMObject> oldSegment, newSegment, oldPipe, newPipe;
    ComPtr<LMObject> mainPipe; ///< the old pipe's main pipe, when it is a branch
    ComPtr<LMObject> partner;  ///< the drawing connector on the far side; none without a link
    CComBSTR end;              ///< the partner's end, which names the connector's free end
    const ConnectorEndNames* names = &kFreeAtEnd;
    ComPtr<LMObject> freeEndLink; ///< the old connection's link at the free end
    ComPtr<LMObject> freeItem;    ///< the item that link reaches
    CComBSTR position;            ///< that link's ConnectionPosition
    ComPtr<LMObject> endSymbol;   ///< the symbol at the connector's end of that name
    ComPtr<LMObject> endItem;     ///< what that symbol draws
    ComPtr<LMObject> frame;       ///< the connector's frame
};

/// Whether a list attribute of the object holds any object.
bool HasObjects(LMObject* object, const OLECHAR* name)
{
    PointerArray<LMObject> values;
    GetObjectListAttribute(values, object, name, true);
    return values.Count() > 0;
}

/// The symbol and item at the connector's end named like the partner's end. The name is absent
/// without a drawing connector link, and the read then fails as the store answers it.
void ReadEnd(LMObject* connector, Join& join)
{
    ComPtr<LMObject> feature;
    GetObjectAttribute(connector, join.end, -1, feature);
    if (feature) join.endSymbol = GetHeldObject(feature, u"ObjectSymbol");
    if (join.endSymbol) join.endItem = GetHeldObject(join.endSymbol, u"Represents");
}

/// Reads everything a join needs; false when there is nothing to join.
bool ReadJoin(LMComException& scope, Main& main, LMObject* connector, LMObject* drawingConnector, Join& join)
{
    join.oldConnection = GetHeldObject(connector, u"Represents");
    if (ComPtr<LMObject> farConnector = GetHeldObject(drawingConnector, u"LinkedConnector"))
        join.newConnection = GetHeldObject(farConnector, u"Represents");
    if (!join.oldConnection || !join.newConnection) return false;
    // A connection joined with itself would merge into itself, then delete itself with what
    // draws it: the connector already draws the connection beyond.
    if (DrawsConnectionBeyond(connector, drawingConnector)) return false;

    join.ppid = main.ClassMember(join.newConnection, u"PPIDConnection");
    if (join.ppid) {
        join.oldSegment = GetHeldObject(join.oldConnection, u"PipeSegments");
        join.newSegment = GetHeldObject(join.newConnection, u"PipeSegments");
        if (join.oldSegment) {
            join.oldPipe = GetHeldObject(join.oldSegment, u"PipeReference");
            if (!join.newSegment) Raise(scope, LM_LOCATION, E_POINTER);
            join.newPipe = GetHeldObject(join.newSegment, u"PipeReference");
        }
    }
    if (ComPtr<LMObject> link = GetHeldObject(drawingConnector, u"DrawingConnectorLink")) {
        join.partner = GetHeldObject(link, u"DrawingConnector");
        if (!join.partner) return false;
        join.end = LMDBPFDSvcs::GetDrawingConnectorEnd(join.partner);
    }
    join.names = &EndNamesOf(join.end);
    join.freeEndLink = GetHeldObject(join.oldConnection, join.names->freeLink);
    if (!join.freeEndLink) return true;

    join.freeItem = GetHeldObject(join.freeEndLink, u"Item");
    if (join.freeItem)
        GetNamedAttributeXMLText(join.freeEndLink, u"ConnectionPosition", main.m_currentCase, join.position);
    if (join.ppid && join.oldPipe) join.mainPipe = GetHeldObject(join.oldPipe, u"MainPipe");
    if (join.freeItem || (join.mainPipe && HasObjects(join.mainPipe, u"Fittings"))) ReadEnd(connector, join);
    join.frame = GetObjectFrame(connector);
    return true;
}

// ---- Piping systems

/// The end item becomes a terminator of the far piping system, with those of its material
/// ports that terminated the old one.
void MovePipingSystemEnd(const Join& join)
{
    ComPtr<LMObject> oldSystem = GetHeldObject(join.oldConnection, u"PipingSystem");
    if (!oldSystem) return;
    ComPtr<LMObject> newSystem = GetHeldObject(join.newConnection, u"PipingSystem");
    AddToObjectAttribute(newSystem, u"Terminators", join.endItem);
    RemoveFromObjectAttribute(oldSystem, u"Terminators", join.endItem);
    if (!HasFirstValue(join.endItem, u"MaterialPorts")) return;
    PointerArray<LMObject> ports;
    GetObjectListAttribute(ports, join.endItem, u"MaterialPorts", true);
    for (LONG i = 0; i < ports.Count(); ++i) {
        if (!HasFirstValue(oldSystem, u"TerminatingPorts") || !ListHolds(oldSystem, u"TerminatingPorts", ports[i]))
            continue;
        AddToObjectAttribute(newSystem, u"TerminatingPorts", ports[i]);
        RemoveFromObjectAttribute(oldSystem, u"TerminatingPorts", ports[i]);
    }
}

// ---- Segments and pipes

/// Moves a terminator of the old pipe at the free end to the new pipe.
void MovePipeTerminator(const Join& join, LMObject* terminator)
{
    RemoveFromObjectAttribute(join.oldPipe, u"Terminators", terminator);
    RemoveFromObjectAttribute(join.oldPipe, join.names->terminator, terminator);
    AddToObjectAttribute(join.newPipe, u"Terminators", terminator);
    AddToObjectAttribute(join.newPipe, join.names->terminator, terminator);
}

/// The free end's item on the old pipe: a fitting moves to the new pipe with the old pipe's
/// terminator at that end; the old pipe's terminator itself moves as one.
void MovePipeEnd(const Join& join, LMObject* item)
{
    PointerArray<LMObject> fittings;
    GetObjectListAttribute(fittings, join.oldPipe, u"Fittings", true);
    for (LONG i = 0; i < fittings.Count(); ++i) {
        if (!IsSameObject(fittings[i], item)) continue;
        RemoveFromObjectAttribute(join.oldPipe, u"Fittings", item);
        AddToObjectAttribute(join.newPipe, u"Fittings", item);
        ComPtr<LMObject> ending = GetHeldObject(join.oldPipe, join.names->terminator);
        if (ending && !IsSameObject(ending, item)) MovePipeTerminator(join, ending);
        return;
    }
    if (IsSameObject(GetHeldObject(join.oldPipe, join.names->terminator), item)) MovePipeTerminator(join, item);
}

/// The far segment takes the free end: its own pipe terminator there goes, the free end's item
/// and the nozzles not at the attached end come over from the old segment.
void MoveSegmentEnd(LMComException& scope, Main& main, const Join& join)
{
    const ConnectorEndNames& names = *join.names;
    ComPtr<LMObject> ending = GetHeldObject(join.newSegment, names.terminator);
    if (ending && main.ClassMember(ending, u"PipeTerminator")) {
        RemoveFromObjectAttribute(ending, u"TerminatedPipeSegments", join.newSegment);
        RemoveFromObjectAttribute(ending, names.terminatedSegments, join.newSegment);
        if (join.newPipe) {
            RemoveFromObjectAttribute(ending, u"TerminatedPipes", join.newPipe);
            RemoveFromObjectAttribute(ending, names.terminatedPipes, join.newPipe);
        }
        DeleteObject(scope, ending);
    }

    PointerArray<LMObject> terminators;
    GetObjectListAttribute(terminators, join.oldSegment, u"Terminators", true);
    for (LONG i = 0; i < terminators.Count(); ++i) {
        LMObject* terminator = terminators[i];
        if (!IsSameObject(join.freeItem, terminator)) continue;
        RemoveFromObjectAttribute(join.oldSegment, u"Terminators", terminator);
        RemoveFromObjectAttribute(join.oldSegment, names.terminator, terminator);
        AddToObjectAttribute(join.newSegment, u"Terminators", terminator);
        AddToObjectAttribute(join.newSegment, names.terminator, terminator);
        if (join.oldPipe) MovePipeEnd(join, terminator);
    }

    PointerArray<LMObject> nozzles;
    GetObjectListAttribute(nozzles, join.oldSegment, u"TerminatingNozzles", true);
    for (LONG i = 0; i < nozzles.Count(); ++i) {
        CComBSTR side;
        GetNamedAttributeXMLText(nozzles[i], u"ConnectorSide", -1, side);
        if (!EqualNoCase(side, names.attachedEnd)) AddToObjectAttribute(nozzles[i], u"PipeSegments", join.newSegment);
    }
}

/// When the free end sits on a fitting of the old pipe's main pipe, the new pipe becomes the
/// branch there, its segment with the old segment's branch number and name.
void MoveBranch(LMComException& scope, const Join& join)
{
    if (!join.mainPipe || !join.endItem) return;
    if (!ListHolds(join.mainPipe, u"Fittings", join.endItem)) return;
    RemoveFromObjectAttribute(join.oldPipe, u"MainPipe", join.mainPipe);
    SetObjectAttribute(join.newPipe, u"MainPipe", join.mainPipe);
    ComPtr<LMAttribute> branch;
    GetAttributeObject(join.newSegment, u"Branch", -1, branch);
    PutAttributeValueBool(branch, true);
    CopyAttributeValue(scope, join.oldSegment, join.newSegment, u"BranchNumber");
    CopyAttributeValue(scope, join.oldSegment, join.newSegment, u"PipeSegmentNameText");
}

// ---- The connection interface and what is left over

/// Tells the object model's connection interface that the old connection's free end lets go.
/// The library's connection class finds the connection through the connector, which must still
/// draw the old connection.
void ReleaseFreeEnd(LMComException& scope, Main& main, const Join& join, LMObject* connector)
{
    ComPtr<LMConnectionClass> connection;
    GetConnectionClass(main.m_pClassLibrary.Get(), u"Connection", connection);
    CComBSTR definition(u"");
    CComVariant attached;
    CComVariant frame(static_cast<IDispatch*>(connector));
    ThrowIfFailed(scope, join.names->atStart
                             ? connection->UpdateStartLink(nullptr, definition, VARIANT_TRUE, attached, frame)
                             : connection->UpdateEndLink(nullptr, definition, VARIANT_TRUE, attached, frame));
}

/// The old connection goes with its free-end link once nothing draws it; a P&ID connection's
/// segment and pipe, merged into the far ones, go first. Kept, it would be a line on no segment.
void DeleteLeftovers(LMComException& scope, const Join& join)
{
    if (join.ppid && join.oldSegment) {
        RemoveFromObjectAttribute(join.oldConnection, u"PipeSegments", join.oldSegment);
        RemoveFromObjectAttribute(join.oldSegment, u"PipeReference", join.newPipe);
        DeleteObject(scope, join.oldSegment);
        if (join.oldPipe) DeleteObject(scope, join.oldPipe);
    }
    DeleteObject(scope, join.freeEndLink);
    DeleteObject(scope, join.oldConnection);
}

/// Fetches the free end's symbol again and puts it back at the connector's end, and at the new
/// connection's start link when the free end is the start. Answers the fetch's HRESULT; a
/// failed fetch writes nothing, so the end keeps what it holds.
HRESULT RestoreEndSymbol(LMComException& scope, Main& main, const Join& join, LMObject* connector)
{
    LONG id = join.freeItem ? GetObjectId(join.endSymbol) : 0;
    if (id == 0) return S_OK;
    ComPtr<LMObject> symbol;
    HRESULT hr = lmdbpfdutils::StoreOf(scope, main)->GetObject(id, &symbol);
    if (FAILED(hr) || !symbol) return hr;
    ComPtr<LMObject> feature;
    GetObjectAttribute(connector, join.end, -1, feature);
    SetObjectAttribute(feature, u"ObjectSymbol", symbol);
    if (!join.names->atStart) return hr;
    if (ComPtr<LMObject> link = GetHeldObject(join.newConnection, join.names->freeLink)) {
        SetObjectAttribute(link, u"Item", GetHeldObject(symbol, u"Represents"));
        SetStringAttribute(link, u"ConnectionPosition", join.position, -1);
    }
    return hr;
}

/// The attached end meets the drawing connector, and the connector links its partner.
void AttachEnd(const Join& join, LMObject* connector, LMObject* drawingConnector)
{
    ComPtr<LMObject> feature;
    GetObjectAttribute(connector, join.names->attachedEnd, -1, feature);
    // The object model ties the drawing connector to it and its connector.
    if (feature && !IsSameObject(GetHeldObject(feature, u"DrawingConnector", CComVariant(LONG{-1})).Get(), drawingConnector))
        SetObjectAttribute(feature, u"DrawingConnector", drawingConnector);
    if (join.partner) AddToObjectAttribute(connector, u"LinkedDrawingConnector", join.partner);
}

} // namespace

HRESULT Main::AttachConnectorToDConnector(LMObject* connector, LMObject* drawingConnector)
{
    LMTraceScope scope(u"Main::AttachConnectorToDConnector");
    try {
        Join join;
        if (!ReadJoin(scope, *this, connector, drawingConnector, join)) return S_OK;
        if (!join.freeEndLink) {
            // Nothing hangs at the free end: the connector only changes connection.
            SetObjectAttribute(connector, u"Represents", join.newConnection);
            DeleteObject(scope, join.oldConnection);
            AttachEnd(join, connector, drawingConnector);
            return S_OK;
        }
        if (join.freeItem && join.ppid) MoveSegmentEnd(scope, *this, join);
        if (join.freeItem && !join.ppid) MovePipingSystemEnd(join);
        if (join.ppid && join.oldPipe) {
            RehomePipe(scope, PipeMove{join.oldPipe.Get(), join.newPipe.Get(), join.names->terminator, join.frame.Get()}, true);
            MoveBranch(scope, join);
        }
        ReleaseFreeEnd(scope, *this, join, connector);
        SetObjectAttribute(connector, u"Represents", join.newConnection);
        DeleteLeftovers(scope, join);
        // A failed fetch is the answer, yet the attachment below is still made.
        HRESULT restored = RestoreEndSymbol(scope, *this, join, connector);
        if (FAILED(restored)) scope.Assign(restored);
        AttachEnd(join, connector, drawingConnector);
    }
    LM_CATCH_FRAME(scope)
}
