// Joining a connector's connection to the connection beyond a drawing connector.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "lmcomexception.h"
#include "main.h"
#include "reading/valueoperations.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"
#include "topology/connectorends.h"
#include "topology/relationremoval.h"

namespace {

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

/// Whether a list attribute of the object has its first value.
bool HasFirstValue(LMObject* object, const OLECHAR* name)
{
    ComPtr<LMAttribute> attribute = FindObjectAttribute(object, name, CComVariant());
    return attribute && IsAttributeValueSetAt(attribute, 1);
}

/// Whether a list attribute of the object holds any object.
bool HasObjects(LMObject* object, const OLECHAR* name)
{
    PointerArray<LMObject> values;
    GetObjectListAttribute(values, object, name, true);
    return values.Count() > 0;
}

/// Whether a list attribute of the object holds the value.
bool ListHolds(LMObject* object, const OLECHAR* name, LMObject* value)
{
    PointerArray<LMObject> values;
    GetObjectListAttribute(values, object, name, true);
    for (LONG i = 0; i < values.Count(); ++i)
        if (IsSameObject(values[i], value)) return true;
    return false;
}

void DeleteObject(LMComException& scope, LMObject* object)
{
    if (!object) Raise(scope, LM_LOCATION, E_POINTER);
    ThrowIfFailed(scope, object->Delete());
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

/// How a segment's connection is drawn: the number of drawings, whether the first is there,
/// and whether one lies on the frame.
struct Drawings {
    LONG count = 0;
    bool firstPresent = false;
    bool onFrame = false;
};

/// The drawings of the segment's first connection. A connection without a Representations
/// attribute has none, or is E_POINTER where they are required.
Drawings DrawingsOf(LMComException& scope, LMObject* segment, LMObject* frame, bool required)
{
    Drawings drawings;
    ComPtr<LMObject> connection;
    if (ComPtr<LMAttribute> connections = FindObjectAttribute(segment, u"Connections", CComVariant()))
        GetAttributeObjectAt(connections, 1, connection);
    if (!connection) return drawings;
    ComPtr<LMAttribute> representations = FindObjectAttribute(connection, u"Representations", CComVariant());
    if (!representations) {
        if (required) Raise(scope, LM_LOCATION, E_POINTER);
        return drawings;
    }
    drawings.count = GetAttributeValueCount(representations);
    for (LONG i = 1; i <= drawings.count; ++i) {
        ComPtr<LMObject> drawing;
        GetAttributeObjectAt(representations, i, drawing);
        if (i == 1) drawings.firstPresent = drawing != nullptr;
        if (drawing && frame && IsSameObject(GetObjectFrame(drawing), frame)) drawings.onFrame = true;
    }
    return drawings;
}

/// A segment of the old pipe joins the new pipe, with the terminators it brings as fittings
/// (all but the new pipe's terminator at the free end; with skipKnown, not one it has already).
void RehomeSegment(const Join& join, LMObject* segment, bool skipKnown)
{
    RemoveFromObjectAttribute(segment, u"PipeReference", join.oldPipe);
    SetObjectAttribute(segment, u"PipeReference", join.newPipe);
    ComPtr<LMObject> ending = GetHeldObject(join.newPipe, join.names->terminator);
    PointerArray<LMObject> terminators;
    GetObjectListAttribute(terminators, segment, u"Terminators", true);
    for (LONG i = 0; i < terminators.Count(); ++i) {
        LMObject* terminator = terminators[i];
        if (IsSameObject(terminator, ending)) continue;
        if (skipKnown && ListHolds(join.newPipe, u"Fittings", terminator)) continue;
        RemoveFromObjectAttribute(join.oldPipe, u"Fittings", terminator);
        AddToObjectAttribute(join.newPipe, u"Fittings", terminator);
    }
}

/// The old pipe's segments, and its sub-pipes, go over to the new pipe: a segment drawn once
/// wherever it is drawn, one drawn several times only when a drawing lies on the connector's
/// frame, a sub-pipe when one of its segments is drawn there.
void RehomePipe(LMComException& scope, const Join& join)
{
    PointerArray<LMObject> segments;
    GetObjectListAttribute(segments, join.oldPipe, u"Segments", true);
    for (LONG i = 0; i < segments.Count(); ++i) {
        Drawings drawings = DrawingsOf(scope, segments[i], join.frame, false);
        if (drawings.count == 1 && drawings.firstPresent)
            RehomeSegment(join, segments[i], true);
        else if (drawings.count > 1 && drawings.onFrame)
            RehomeSegment(join, segments[i], false);
    }

    PointerArray<LMObject> subpipes;
    GetObjectListAttribute(subpipes, join.oldPipe, u"Subpipes", true);
    for (LONG i = 0; i < subpipes.Count(); ++i) {
        PointerArray<LMObject> subsegments;
        GetObjectListAttribute(subsegments, subpipes[i], u"Segments", true);
        for (LONG j = 0; j < subsegments.Count(); ++j) {
            if (!DrawingsOf(scope, subsegments[j], join.frame, true).onFrame) continue;
            RemoveFromObjectAttribute(subpipes[i], u"MainPipe", join.oldPipe);
            AddToObjectAttribute(subpipes[i], u"MainPipe", join.newPipe);
        }
    }
}

/// Copies one value (or its absence) of the attribute, as no case qualifies it.
void CopyAttributeValue(LMComException& scope, LMObject* from, LMObject* to, const OLECHAR* name)
{
    ComPtr<LMAttribute> source, target;
    GetAttributeObject(from, name, -1, source);
    GetAttributeObject(to, name, -1, target);
    CComVariant value;
    ThrowIfFailed(scope, source->GetValue(CComVariant(), CComVariant(), &value));
    ThrowIfFailed(scope, target->PutValue(CComVariant(), CComVariant(), value));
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

void DeleteLeftovers(LMComException& scope, const Join& join)
{
    if (!join.ppid) {
        DeleteObject(scope, join.freeEndLink);
        DeleteObject(scope, join.oldConnection);
        return;
    }
    // The old connection and its links stay; its segment and pipe are merged away.
    RemoveFromObjectAttribute(join.oldConnection, u"PipeSegments", join.oldSegment);
    RemoveFromObjectAttribute(join.oldSegment, u"PipeReference", join.newPipe);
    DeleteObject(scope, join.oldSegment);
    if (join.oldPipe) DeleteObject(scope, join.oldPipe);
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
            RehomePipe(scope, join);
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
