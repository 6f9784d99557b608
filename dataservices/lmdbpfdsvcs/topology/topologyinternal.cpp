// What the topology operations share: list tests, deletes, and handing a pipe's segments over.
#include "topology/topologyinternal.h"

#include "attributeaccess.h"
#include "reading/valueoperations.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"
#include "topology/relationremoval.h"

namespace lmtopology {

bool HasFirstValue(LMObject* object, const OLECHAR* name)
{
    ComPtr<LMAttribute> attribute = FindObjectAttribute(object, name, CComVariant());
    return attribute && IsAttributeValueSetAt(attribute, 1);
}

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
    if (!object) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
    // The delete events of what went before may have taken it already: a connection takes its
    // drawings along.
    const HRESULT hr = object->Delete();
    if (hr == LM_E_NOOBJECT) {
        SetErrorInfo(0, nullptr);
        return;
    }
    ThrowIfFailed(scope, hr);
}

void CopyAttributeValue(LMComException& scope, LMObject* from, LMObject* to, const OLECHAR* name)
{
    ComPtr<LMAttribute> source, target;
    GetAttributeObject(from, name, -1, source);
    GetAttributeObject(to, name, -1, target);
    CComVariant value;
    ThrowIfFailed(scope, source->GetValue(CComVariant(), CComVariant(), &value));
    ThrowIfFailed(scope, target->PutValue(CComVariant(), CComVariant(), value));
}

namespace {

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
        if (required) lmdbpfdutils::Raise(scope, LM_LOCATION, E_POINTER);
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
void RehomeSegment(const PipeMove& move, LMObject* segment, bool skipKnown)
{
    RemoveFromObjectAttribute(segment, u"PipeReference", move.oldPipe);
    SetObjectAttribute(segment, u"PipeReference", move.newPipe);
    ComPtr<LMObject> ending = GetHeldObject(move.newPipe, move.terminator);
    PointerArray<LMObject> terminators;
    GetObjectListAttribute(terminators, segment, u"Terminators", true);
    for (LONG i = 0; i < terminators.Count(); ++i) {
        LMObject* terminator = terminators[i];
        if (IsSameObject(terminator, ending)) continue;
        if (skipKnown && ListHolds(move.newPipe, u"Fittings", terminator)) continue;
        RemoveFromObjectAttribute(move.oldPipe, u"Fittings", terminator);
        AddToObjectAttribute(move.newPipe, u"Fittings", terminator);
    }
}

} // namespace

void RehomePipe(LMComException& scope, const PipeMove& move, bool singleDrawingAnywhere)
{
    PointerArray<LMObject> segments;
    GetObjectListAttribute(segments, move.oldPipe, u"Segments", true);
    for (LONG i = 0; i < segments.Count(); ++i) {
        Drawings drawings = DrawingsOf(scope, segments[i], move.frame, false);
        if (drawings.count == 1 && drawings.firstPresent && (singleDrawingAnywhere || drawings.onFrame))
            RehomeSegment(move, segments[i], true);
        else if (drawings.count > 1 && drawings.onFrame)
            RehomeSegment(move, segments[i], false);
    }

    PointerArray<LMObject> subpipes;
    GetObjectListAttribute(subpipes, move.oldPipe, u"Subpipes", true);
    for (LONG i = 0; i < subpipes.Count(); ++i) {
        PointerArray<LMObject> subsegments;
        GetObjectListAttribute(subsegments, subpipes[i], u"Segments", true);
        for (LONG j = 0; j < subsegments.Count(); ++j) {
            if (!DrawingsOf(scope, subsegments[j], move.frame, true).onFrame) continue;
            RemoveFromObjectAttribute(subpipes[i], u"MainPipe", move.oldPipe);
            AddToObjectAttribute(subpipes[i], u"MainPipe", move.newPipe);
        }
    }
}


} // namespace lmtopology
