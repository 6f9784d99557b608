// Taking a connector end off a drawing connector: the sheet connector leaves the connection, or
// the connection is split there and the linked connector draws the new piece.
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "lmcomexception.h"
#include "main.h"
#include "reading/valueoperations.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"
#include "topology/connectorends.h"
#include "topology/relationremoval.h"
#include "topology/topologyinternal.h"

namespace {

using namespace lmtopology;
using lmdbpfdutils::Raise;

/// The three pipe segment classes a split can make again.
const OLECHAR* const kSegmentClasses[] = {u"BasicPipeSegment", u"CoaxPipeSegment", u"TracePipeSegment"};

/// What a detach works with, read before anything changes.
struct Detach {
    ComPtr<LMObject> connector;       ///< the drawing connector's connector (CN)
    ComPtr<LMObject> linkedConnector; ///< the connector beyond it (LC)
    ComPtr<LMObject> sheetConnector;  ///< the drawing connector's sheet connector (SC)
    ComPtr<LMObject> link;            ///< its link to the partner drawing connector (L)
    ComPtr<LMObject> partner;         ///< the partner drawing connector (PD)
    ComPtr<LMObject> partnerSheet;    ///< the partner's sheet connector (PS)
    CComBSTR partnerEnd;              ///< the end of its connector that holds the partner
    ComPtr<LMObject> connection;      ///< the connection that is split or loses SC (K)
    // A split: the names at the cut are those of the connection's end beyond the drawing connector.
    const ConnectorEndNames* own = &kFreeAtStart;
    const ConnectorEndNames* other = &kFreeAtEnd;
    ComPtr<LMObject> system;          ///< a flow diagram's piping system (P); none for a piping connection
    ComPtr<LMObject> segment, pipe;   ///< a piping connection's segment (S) and pipe (R)
    ComPtr<LMClass> segmentClass;
    ComPtr<LMObject> cutLink, cutItem; ///< the connection's link beyond the cut (X) and its item
};

ComPtr<LMClass> ClassNamed(LMComException& scope, Main& main, const OLECHAR* name)
{
    CComBSTR className(name);
    ComPtr<LMClass> cls;
    if (!main.m_pClassLibrary) Raise(scope, LM_LOCATION, E_UNEXPECTED);
    ThrowIfFailed(scope, main.m_pClassLibrary->GetClass(className, &cls));
    if (!cls) Raise(scope, LM_LOCATION, E_POINTER);
    return cls;
}

ComPtr<LMObject> NewInstance(LMComException& scope, LMClass* cls)
{
    ComPtr<LMObject> object;
    ThrowIfFailed(scope, cls->CreateInstance(&object));
    if (!object) Raise(scope, LM_LOCATION, E_POINTER);
    return object;
}

ComPtr<LMObject> CopyOf(LMComException& scope, LMObject* object)
{
    ComPtr<LMObject> copy;
    ThrowIfFailed(scope, object->Copy(&copy));
    if (!copy) Raise(scope, LM_LOCATION, E_POINTER);
    return copy;
}

/// The class the split's new segment is made of: the old segment's own, one of three.
ComPtr<LMClass> SegmentClass(LMComException& scope, Main& main, LMObject* segment)
{
    for (const OLECHAR* name : kSegmentClasses)
        if (main.ClassMember(segment, name)) return ClassNamed(scope, main, name);
    CComBSTR name = GetClassName(GetObjectClass(segment));
    SetErrorInfo(0, nullptr);
    scope.Throw(LM_LOCATION, E_FAIL, u"A pipe segment of the class %ls cannot be split at a drawing connector",
                name ? static_cast<const OLECHAR*>(name) : u"");
}

/// Reads everything; false when there is nothing to detach.
bool ReadDetach(LMComException& scope, Main& main, LMObject* drawingConnector, Detach& d)
{
    if (!drawingConnector) Raise(scope, LM_LOCATION, E_POINTER);
    d.connector = GetHeldObject(drawingConnector, u"Connector");
    if (!d.connector) return false;
    d.linkedConnector = GetHeldObject(drawingConnector, u"LinkedConnector");
    d.sheetConnector = GetHeldObject(drawingConnector, u"Represents");
    if (!d.sheetConnector) return false;
    d.link = GetHeldObject(drawingConnector, u"DrawingConnectorLink");
    if (!d.linkedConnector) {
        d.connection = GetHeldObject(d.connector, u"Represents");
        if (!d.connection) Raise(scope, LM_LOCATION, E_POINTER);
        if (d.link) d.partner = GetHeldObject(d.link, u"DrawingConnector");
        if (d.partner) d.partnerSheet = GetHeldObject(d.partner, u"Represents");
        return true;
    }
    d.connection = GetHeldObject(d.linkedConnector, u"Represents");
    if (!d.connection) return false;
    if (d.link) {
        d.partner = GetHeldObject(d.link, u"DrawingConnector");
        if (!d.partner) Raise(scope, LM_LOCATION, E_POINTER);
        d.partnerSheet = GetHeldObject(d.partner, u"Represents");
        d.partnerEnd = LMDBPFDSvcs::GetDrawingConnectorEnd(d.partner);
    }
    // At the partner's Start the cut is the connection's end link, at any other end its start link.
    bool cutAtEnd = EqualNoCase(d.partnerEnd, u"Start");
    d.own = cutAtEnd ? &kFreeAtEnd : &kFreeAtStart;
    d.other = cutAtEnd ? &kFreeAtStart : &kFreeAtEnd;
    d.system = GetHeldObject(d.connection, u"PipingSystem");
    if (!d.system) {
        d.segment = GetHeldObject(d.connection, u"PipeSegments");
        if (!d.segment) Raise(scope, LM_LOCATION, E_POINTER);
        d.segmentClass = SegmentClass(scope, main, d.segment.Get());
        d.pipe = GetHeldObject(d.segment, u"PipeReference");
    }
    d.cutLink = GetHeldObject(d.connection, d.own->freeLink);
    if (d.cutLink) d.cutItem = GetHeldObject(d.cutLink, u"Item");
    return true;
}

// ---- Without a linked connector

/// The sheet connector leaves the connection; with its one partner the link between the two
/// goes too (their diagram references and link objects).
void Unlink(LMComException& scope, LMObject* drawingConnector, const Detach& d)
{
    PointerArray<LMObject> sheets;
    ComPtr<LMAttribute> sheetList = FindObjectAttribute(d.connection, u"SheetConnectors", CComVariant());
    LONG count = sheetList ? GetAttributeValueCount(sheetList) : 0;
    if (count == 2 && d.link) {
        if (d.partner) {
            // The partner's own diagram: its OtherDiagram is this one, and would leave this
            // side naming a diagram it is no longer linked to.
            ComPtr<LMObject> otherDiagram = d.partnerSheet ? GetHeldObject(d.partnerSheet, u"ThisDiagram") : nullptr;
            ComPtr<LMObject> thisDiagram = GetHeldObject(d.sheetConnector, u"ThisDiagram");
            if (thisDiagram) {
                RemoveFromObjectAttribute(d.partner, u"LinkedDiagram", thisDiagram.Get());
                if (d.partnerSheet) RemoveFromObjectAttribute(d.partnerSheet, u"OtherDiagram", thisDiagram.Get());
            }
            if (otherDiagram) {
                RemoveFromObjectAttribute(drawingConnector, u"LinkedDiagram", otherDiagram.Get());
                RemoveFromObjectAttribute(d.sheetConnector, u"OtherDiagram", otherDiagram.Get());
            }
            if (d.partnerSheet) RemoveFromObjectAttribute(d.connection, u"SheetConnectors", d.partnerSheet.Get());
            if (ComPtr<LMObject> partnerLink = GetHeldObject(d.partner, u"DrawingConnectorLink"))
                DeleteObject(scope, partnerLink.Get());
        }
        DeleteObject(scope, d.link.Get());
    }
    RemoveFromObjectAttribute(d.connection, u"SheetConnectors", d.sheetConnector.Get());
}

// ---- With a linked connector: the split

/// The flow diagram's side: the new connection gets a piping system of its own, and the item
/// beyond the cut moves to it with the ports it terminated the old one with.
void SplitPipingSystem(LMComException& scope, Main& main, const Detach& d, LMObject* newConnection)
{
    bool material = main.ClassMember(d.system, u"MaterialPipingSystem");
    ComPtr<LMObject> newSystem =
        NewInstance(scope, ClassNamed(scope, main, material ? u"MaterialPipingSystem" : u"PfdPipingSystem").Get());
    AddToObjectAttribute(newSystem, u"ConnectionParts", newConnection);
    if (!d.cutLink || !d.cutItem) return;
    SetObjectAttribute(newConnection, d.own->freeLink, d.cutLink);
    UnsetAttributeValue(FindObjectAttribute(newConnection, d.other->freeLink, CComVariant(LONG{-1})), 0);
    AddToObjectAttribute(newSystem, u"Terminators", d.cutItem);
    if (HasFirstValue(d.cutItem, u"MaterialPorts") && HasFirstValue(d.system, u"TerminatingPorts")) {
        PointerArray<LMObject> ports, terminating;
        GetObjectListAttribute(ports, d.cutItem, u"MaterialPorts", true);
        GetObjectListAttribute(terminating, d.system, u"TerminatingPorts", true);
        for (LONG i = 0; i < ports.Count(); ++i)
            for (LONG j = 0; j < terminating.Count(); ++j) {
                if (GetObjectId(ports[i]) != GetObjectId(terminating[j])) continue;
                RemoveFromObjectAttribute(d.system, u"TerminatingPorts", terminating[j]);
                AddToObjectAttribute(newSystem, u"TerminatingPorts", ports[i]);
                break;
            }
    }
    RemoveFromObjectAttribute(d.system, u"Terminators", d.cutItem);
}

/// Moves a terminator of the old pipe at the cut to the new pipe.
void MovePipeTerminator(const Detach& d, LMObject* newPipe, LMObject* terminator)
{
    RemoveFromObjectAttribute(d.pipe, u"Terminators", terminator);
    RemoveFromObjectAttribute(d.pipe, d.own->terminator, terminator);
    AddToObjectAttribute(newPipe, u"Terminators", terminator);
    AddToObjectAttribute(newPipe, d.own->terminator, terminator);
}

/// A new pipe terminator ending the segment (and the pipe) on the side of the names.
void TerminateAt(LMComException& scope, Main& main, LMObject* segment, LMObject* pipe, const ConnectorEndNames& names)
{
    ComPtr<LMObject> terminator = NewInstance(scope, ClassNamed(scope, main, u"PipeTerminator").Get());
    AddToObjectAttribute(terminator, u"TerminatedPipeSegments", segment);
    AddToObjectAttribute(terminator, names.terminatedSegments, segment);
    if (!pipe) return;
    AddToObjectAttribute(terminator, u"TerminatedPipes", pipe);
    AddToObjectAttribute(terminator, names.terminatedPipes, pipe);
}

/// The piping side: the item beyond the cut moves to the new segment (and its pipe), both
/// pieces get a pipe terminator at the cut, and the nozzles on the far side follow.
void SplitSegmentEnd(LMComException& scope, Main& main, const Detach& d, LMObject* newSegment, LMObject* newPipe)
{
    PointerArray<LMObject> terminators;
    GetObjectListAttribute(terminators, d.segment, u"Terminators", true);
    for (LONG i = 0; i < terminators.Count(); ++i) {
        LMObject* terminator = terminators[i];
        if (!d.cutItem || !IsSameObject(terminator, d.cutItem)) continue;
        RemoveFromObjectAttribute(d.segment, u"Terminators", terminator);
        RemoveFromObjectAttribute(d.segment, d.own->terminator, terminator);
        AddToObjectAttribute(newSegment, u"Terminators", terminator);
        AddToObjectAttribute(newSegment, d.own->terminator, terminator);
        if (!d.pipe) continue;
        if (ListHolds(d.pipe, u"Fittings", terminator)) {
            RemoveFromObjectAttribute(d.pipe, u"Fittings", terminator);
            AddToObjectAttribute(newPipe, u"Fittings", terminator);
            ComPtr<LMObject> ending = GetHeldObject(d.pipe, d.own->terminator);
            if (ending && !IsSameObject(ending, terminator)) MovePipeTerminator(d, newPipe, ending.Get());
        } else if (IsSameObject(GetHeldObject(d.pipe, d.own->terminator), terminator)) {
            MovePipeTerminator(d, newPipe, terminator);
        }
    }
    TerminateAt(scope, main, d.segment, d.pipe, *d.own);
    TerminateAt(scope, main, newSegment, newPipe, *d.other);
    PointerArray<LMObject> nozzles;
    GetObjectListAttribute(nozzles, d.segment, u"TerminatingNozzles", true);
    for (LONG i = 0; i < nozzles.Count(); ++i) {
        CComBSTR side;
        GetNamedAttributeXMLText(nozzles[i], u"ConnectorSide", -1, side);
        if (!EqualNoCase(side, d.partnerEnd)) AddToObjectAttribute(nozzles[i], u"PipeSegments", newSegment);
    }
}

/// When the old pipe is a branch off a fitting the linked connector ends at, the new pipe
/// becomes that branch, its segment with the old segment's branch number and name.
void MoveBranch(LMComException& scope, const Detach& d, LMObject* newSegment, LMObject* newPipe)
{
    ComPtr<LMObject> mainPipe = GetHeldObject(d.pipe, u"MainPipe");
    if (!mainPipe) return;
    ComPtr<LMObject> feature = GetHeldObject(d.linkedConnector, EqualNoCase(d.partnerEnd, u"Start") ? u"End" : u"Start");
    ComPtr<LMObject> symbol = feature ? GetHeldObject(feature, u"ObjectSymbol") : nullptr;
    ComPtr<LMObject> fitting = symbol ? GetHeldObject(symbol, u"Represents") : nullptr;
    if (!fitting || !ListHolds(mainPipe, u"Fittings", fitting.Get())) return;
    ComPtr<LMAttribute> branch;
    GetAttributeObject(d.segment, u"Branch", -1, branch);
    PutAttributeValueBool(branch, false);
    RemoveFromObjectAttribute(d.pipe, u"MainPipe", mainPipe.Get());
    SetObjectAttribute(newPipe, u"MainPipe", mainPipe);
    GetAttributeObject(newSegment, u"Branch", -1, branch);
    PutAttributeValueBool(branch, true);
    CopyAttributeValue(scope, d.segment, newSegment, u"BranchNumber");
    SetRealAttribute(d.segment, u"BranchNumber", -1, 0.0);
    CopyAttributeValue(scope, d.segment, newSegment, u"PipeSegmentNameText");
}

/// A copy of the pipe with its data but none of its places: the store's copy keeps the
/// references, and the new pipe would claim the old one's terminators, fittings and main pipe.
ComPtr<LMObject> NewPipe(LMComException& scope, LMObject* pipe)
{
    ComPtr<LMObject> copy = CopyOf(scope, pipe);
    for (const OLECHAR* name : {u"Terminators", u"FromTerminator", u"ToTerminator", u"Fittings", u"MainPipe"}) {
        ComPtr<LMAttribute> attribute = FindObjectAttribute(copy, name, CComVariant());
        LONG count = attribute ? GetAttributeValueCount(attribute) : 0;
        if (count > 0) ThrowIfFailed(scope, attribute->RemoveValue(CComVariant(LONG{1}), count));
    }
    return copy;
}

/// Splits the connection at the drawing connector: the linked connector draws a copy of it that
/// takes what lies beyond the cut.
void Split(LMComException& scope, Main& main, const Detach& d)
{
    ComPtr<LMObject> newConnection = CopyOf(scope, d.connection.Get());
    ComPtr<LMObject> newSegment, newPipe;
    if (d.system) {
        SplitPipingSystem(scope, main, d, newConnection.Get());
    } else {
        newSegment = NewInstance(scope, d.segmentClass.Get());
        if (d.pipe) newPipe = NewPipe(scope, d.pipe.Get());
        // The copy made its own segment; the new piece has the one just made.
        ComPtr<LMObject> copied = GetHeldObject(newConnection, u"PipeSegments");
        SetObjectAttribute(newConnection, u"PipeSegments", newSegment);
        if (copied && !IsSameObject(copied, d.segment)) DeleteObject(scope, copied.Get());
        if (newPipe) SetObjectAttribute(newSegment, u"PipeReference", newPipe);
        if (d.cutLink) {
            SplitSegmentEnd(scope, main, d, newSegment.Get(), newPipe.Get());
            SetObjectAttribute(newConnection, d.own->freeLink, d.cutLink);
            UnsetAttributeValue(FindObjectAttribute(newConnection, d.other->freeLink, CComVariant(LONG{-1})), 0);
        }
    }
    if (d.cutLink) UnsetAttributeValue(FindObjectAttribute(d.connection, d.own->freeLink, CComVariant(LONG{-1})), 0);
    if (d.partnerSheet) AddToObjectAttribute(newConnection, u"SheetConnectors", d.partnerSheet);
    AddToObjectAttribute(newConnection, u"SheetConnectors", d.sheetConnector);
    SetObjectAttribute(d.linkedConnector, u"Represents", newConnection);
    if (!newPipe) return;
    RehomePipe(scope, PipeMove{d.pipe.Get(), newPipe.Get(), d.own->terminator, GetObjectFrame(d.linkedConnector).Get()},
               false);
    MoveBranch(scope, d, newSegment.Get(), newPipe.Get());
}

/// The connector end held by endItem leaves the drawing connector.
void Unhook(LMObject* endItem, LMObject* drawingConnector, const Detach& d)
{
    bool heldEnd = false;
    for (const OLECHAR* end : {u"Start", u"End"})
        if (IsSameObject(GetHeldObject(d.connector, end), endItem)) heldEnd = true;
    if (!heldEnd) return;
    ComPtr<LMAttribute> linked = FindObjectAttribute(d.connector, u"LinkedDrawingConnector", CComVariant());
    if (linked && IsAttributeValueSetAt(linked, 1)) RemoveAttributeValueAt(linked, 1);
    // The feature leaves the drawing connector: the object model unties the drawing connector
    // from it and its connector.
    ComPtr<LMAttribute> standing = FindObjectAttribute(endItem, u"DrawingConnector", CComVariant(LONG{-1}));
    if (standing && IsSameObject(GetHeldObject(endItem, u"DrawingConnector", CComVariant(LONG{-1})).Get(), drawingConnector))
        UnsetAttributeValue(standing, 0);
}

} // namespace

HRESULT Main::DetachConnectorFromDConnector(LMObject* endItem, LMObject* drawingConnector)
{
    LMTraceScope scope(u"Main::DetachConnectorFromDConnector");
    try {
        Detach d;
        if (!ReadDetach(scope, *this, drawingConnector, d)) return S_OK;
        if (d.linkedConnector)
            Split(scope, *this, d);
        else
            Unlink(scope, drawingConnector, d);
        Unhook(endItem, drawingConnector, d);
    }
    LM_CATCH_FRAME(scope)
}
