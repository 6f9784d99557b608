// Piping segments of an import: each run of CenterLines of a PipingNetworkSegment becomes a
// BasicPipeSegment with one connection, ending at the next component or at the segment's To
// item; the pipe's segments, terminators and fittings follow the chain; a branch finds its
// main pipe; the segment gets its nominal bore.
#include <algorithm>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "plantdata/isoimport.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/valueoperations.h"

namespace LMDBPFDSvcs {

ComPtr<LMObject> Held(LMObject* object, const OLECHAR* name)
{
    ComPtr<LMObject> value;
    GetObjectAttribute(object, name, LM_CASE_BASE, value);
    return value;
}

namespace {

bool SameObject(LMObject* a, LMObject* b)
{
    return a && b && GetObjectId(a) == GetObjectId(b);
}

/// Whether the list holds the object.
bool Lists(LMObject* holder, const OLECHAR* name, LMObject* object)
{
    ComPtr<LMAttribute> list;
    GetAttributeObject(holder, name, list);
    for (LONG i = 1, n = GetAttributeValueCount(list); i <= n; ++i)
        if (SameObject(GetAttributeObjectAtPtr(list, i).Get(), object)) return true;
    return false;
}

/// Whether the list holds the object, looked for from its last value back.
bool ListsFromEnd(LMObject* holder, const OLECHAR* name, LMObject* object)
{
    ComPtr<LMAttribute> list;
    GetAttributeObject(holder, name, list);
    for (LONG i = GetAttributeValueCount(list); i >= 1; --i)
        if (SameObject(GetAttributeObjectAtPtr(list, i).Get(), object)) return true;
    return false;
}

/// The item of a connection's link, else a new PipeTerminator on that side.
ComPtr<LMObject> EndItem(ImportState& import, LMObject* connection, bool start)
{
    if (ComPtr<LMObject> link = Held(connection, start ? u"StartLink" : u"EndLink"))
        if (ComPtr<LMObject> item = Held(link.Get(), u"Item")) return item;
    ComPtr<LMObject> terminator = CreateObject(import, u"PipeTerminator");
    SetStringAttribute(terminator, u"Side", start ? u"Start" : u"End", -1);
    return terminator;
}

/// The item at the connection's end on that side, the segment's end there and one of its
/// Terminators.
ComPtr<LMObject> SegmentEnd(ImportState& import, LMObject* segment, LMObject* connection, bool start)
{
    ComPtr<LMObject> item = EndItem(import, connection, start);
    SetObjectAttribute(segment, start ? u"FromTerminator" : u"ToTerminator", item);
    AddToObjectAttribute(segment, u"Terminators", item);
    return item;
}

/// An end of the pipe that turns out to continue it: out of its Terminators, no longer that
/// end, a fitting.
void EndBecomesFitting(LMObject* pipe, LMObject* item, const OLECHAR* end)
{
    ComPtr<LMAttribute> terminators;
    GetAttributeObject(pipe, u"Terminators", terminators);
    PutAttributeValueObject(terminators, item);
    ComPtr<LMAttribute> held;
    GetAttributeObject(pipe, end, held);
    UnsetAttributeValue(held, 0);
    AddFitting(pipe, item);
}

/// What one segment element's import carries from child to child.
struct SegmentWalk {
    SegmentWalk(ImportState& state, IXMLDOMElement* element, LMObject* drawnOn, LMObject* into)
        : import(state), segmentElement(element), frame(drawnOn), pipe(into)
    {
    }
    ImportState& import;
    IXMLDOMElement* segmentElement;
    LMObject* frame;
    LMObject* pipe;
    CComBSTR tag;
    std::u16string fromReference;
    LinePoint start{-1.0, -1.0};
    ComPtr<LMObject> segment;      ///< the current BasicPipeSegment
    ComPtr<LMObject> firstSegment; ///< the first BasicPipeSegment of the element
    bool connectorBeforeSegments = false; ///< the last PipeConnectorSymbol came before any segment
    ComPtr<LMObject> connection;   ///< the last connection made
    ComPtr<LMObject> endFeature;   ///< its Connector's End (null when undrawn)
    bool componentLinked = false;  ///< its end is tied to a component already
    /// What every BasicPipeSegment of the element takes from it, read at the first: a segment
    /// of thousands of runs is not searched once per run.
    bool elementRead = false;
    std::u16string key;
    ComPtr<IXMLDOMElement> diameter;
    std::vector<ComPtr<IXMLDOMElement>> sets;
};

/// Reads, once, the element's key, its NominalDiameter and (with the option) its GenericAttributes.
void ReadSegmentElement(LMComException& scope, SegmentWalk& walk)
{
    if (walk.elementRead) return;
    walk.key = ReportKey(scope, walk.segmentElement, 0);
    walk.diameter = SelectChild(scope, walk.segmentElement, u"NominalDiameter");
    if (walk.import.importGenericAttributes)
        ForEachChild(scope, walk.segmentElement, [&](IXMLDOMNode* child, const CComBSTR& name) {
            if (name != u"GenericAttributes") return;
            ComPtr<IXMLDOMElement> set;
            ThrowIfFailed(scope, ComPtr<IXMLDOMNode>(child).As(&set));
            walk.sets.push_back(set);
        });
    walk.elementRead = true;
}

void MakeSegment(SegmentWalk& walk, IXMLDOMElement* centerLine)
{
    LMTraceScope scope(u"LMDBPFDSvcs::MakeSegment", 2);
    ImportState& import = walk.import;
    walk.segment = CreateObject(import, u"BasicPipeSegment");
    if (!walk.firstSegment) walk.firstSegment = walk.segment;
    SaveVNIInfo(import, walk.segment.Get(), walk.segmentElement, walk.tag.View(), u"");
    PutBagValue(scope, walk.segment.Get(), u"ImportInProgress", CComVariant(LONG{1}));
    import.RegisterId(GetObjectId(walk.segment));
    ReadSegmentElement(scope, walk);
    if (walk.diameter) SetNominalDiameter(import, walk.diameter.Get(), walk.segment.Get(), u"NominalBore", walk.key);
    for (const ComPtr<IXMLDOMElement>& set : walk.sets)
        ImportGenericAttributes(import, set.Get(), walk.segment.Get());
    ComPtr<LMObject> fromItem = FindReferencedItem(import, walk.segmentElement, walk.fromReference, walk.segment.Get(), true);
    NoteUnresolved(import, walk.fromReference, fromItem.Get());
    walk.connection = AddConnection(import, centerLine, walk.frame, fromItem.Get(), walk.segment.Get(), walk.start.x,
                                    walk.start.y, walk.endFeature);
    walk.fromReference.clear();
    walk.componentLinked = false;
}

void AddComponent(SegmentWalk& walk, IXMLDOMElement* componentElement)
{
    LMTraceScope scope(u"LMDBPFDSvcs::AddComponent", 2);
    ImportState& import = walk.import;
    const std::u16string key = GetPersistentID(scope, componentElement);
    ComPtr<LMObject> component = FindItemById(import, componentElement, key, false);
    NoteUnresolved(import, key, component.Get());
    if (walk.connection && !walk.componentLinked) {
        MakeConnectionLink(import, walk.endFeature.Get(), walk.connection.Get(), component.Get(), false);
        LinkSegmentTerminators(import, walk.endFeature.Get(), walk.connection.Get(), walk.pipe, true);
        walk.componentLinked = true;
    } else if (component) {
        AddFitting(walk.pipe, component.Get());
    }
    if (!component || !walk.fromReference.empty()) return;
    walk.fromReference = key;
    if (!walk.frame) return;
    // The next line starts where the component is drawn; one drawn nowhere gives no start.
    walk.start = {-1.0, -1.0};
    ComPtr<LMAttribute> representations;
    GetAttributeObject(component, u"Representations", representations);
    if (!representations || GetAttributeValueCount(representations) < 1) return;
    ComPtr<LMObject> symbol = GetAttributeObjectAtPtr(representations, 1);
    bool hasX = false, hasY = false;
    const double x = symbol ? GetRealAttribute(symbol, u"X", -1, &hasX) : 0.0;
    const double y = symbol ? GetRealAttribute(symbol, u"Y", -1, &hasY) : 0.0;
    if (hasX && hasY) walk.start = {x * import.coordinateDivisor, y * import.coordinateDivisor};
}

/// The branch's main pipe: a pipe of the same, not empty, VNITagName through which an item at
/// either end of the segment runs, when either end is a branch end.
void FindMainPipe(ImportState& import, IXMLDOMElement* segmentElement, LMObject* pipe, const CComBSTR& fromId,
                  LONG fromNode, const CComBSTR& toId, LONG toNode)
{
    LMTraceScope scope(u"LMDBPFDSvcs::FindMainPipe", 2);
    if (!IsBranchEnd(import, segmentElement, true, fromId.View(), fromNode) &&
        !IsBranchEnd(import, segmentElement, false, toId.View(), toNode))
        return;
    CComBSTR tag;
    GetNamedAttributeXMLText(pipe, u"VNITagName", -1, tag);
    // An empty tag names no system: untagged systems are each their own, never a branch of another.
    if (!tag.Length()) return;
    for (const bool isFrom : {true, false}) {
        ComPtr<LMObject> item = FindReferencedItem(import, segmentElement, (isFrom ? fromId : toId).View(), nullptr, isFrom);
        if (!item) continue;
        ComPtr<LMAttribute> pipes;
        GetAttributeObject(item, u"Pipes", pipes);
        if (!pipes) continue;
        for (LONG i = 1, n = GetAttributeValueCount(pipes); i <= n; ++i) {
            ComPtr<LMObject> other = GetAttributeObjectAtPtr(pipes, i);
            if (!other || SameObject(other.Get(), pipe)) continue;
            CComBSTR otherTag;
            GetNamedAttributeXMLText(other, u"VNITagName", -1, otherTag);
            if (otherTag.View() != tag.View()) continue;
            SetObjectAttribute(pipe, u"MainPipe", other);
            return;
        }
    }
}

} // namespace

void AddFitting(LMObject* pipe, LMObject* item)
{
    // Once: an in-line component ends one connection and starts the next. An item whose Pipes
    // leave the pipe out is in none of its lists; one they name was most likely made a fitting
    // by the connection before, so the Fittings are searched from their end: a pipe of many
    // in-line components is not walked once per component.
    if (!ObjectHasAttribute(item, u"Pipes") || Lists(item, u"Pipes", pipe)) {
        if (ListsFromEnd(pipe, u"Fittings", item)) return;
    }
    AddToObjectAttribute(pipe, u"Fittings", item);
}

void SetPipeEnd(LMObject* pipe, const OLECHAR* end, LMObject* item)
{
    SetObjectAttribute(pipe, end, item);
    AddToObjectAttribute(pipe, u"Terminators", item);
}

void LinkSegmentTerminators(ImportState& import, LMObject* endFeature, LMObject* connection, LMObject* pipe,
                            bool componentEnd)
{
    LMTraceScope scope(u"LMDBPFDSvcs::LinkSegmentTerminators", 2);
    ComPtr<LMObject> segment = Held(connection, u"PipeSegments");
    if (!segment) return;
    if (endFeature)
        if (ComPtr<LMObject> connector = GetObjectFrame(endFeature)) SetRealAttribute(connector, u"LineWidth", -1, 0.001);
    AddToObjectAttribute(pipe, u"Segments", segment);

    ComPtr<LMObject> first = SegmentEnd(import, segment.Get(), connection, true);
    if (!Held(pipe, u"FromTerminator")) {
        SetPipeEnd(pipe, u"FromTerminator", first.Get());
    } else if (SameObject(Held(pipe, u"ToTerminator").Get(), first.Get())) {
        // The item that ended the pipe so far starts this segment: the pipe runs on through it.
        EndBecomesFitting(pipe, first.Get(), u"ToTerminator");
    } else {
        AddFitting(pipe, first.Get());
    }

    ComPtr<LMObject> last = SegmentEnd(import, segment.Get(), connection, false);
    if (!componentEnd) {
        SetPipeEnd(pipe, u"ToTerminator", last.Get());
    } else if (SameObject(Held(pipe, u"FromTerminator").Get(), last.Get())) {
        EndBecomesFitting(pipe, last.Get(), u"FromTerminator");
    } else {
        AddFitting(pipe, last.Get());
    }
}

bool MergeCenterLines(LMComException& scope, IXMLDOMElement* first, IXMLDOMElement* next, const LinePoint& start)
{
    auto coordinates = [&](IXMLDOMElement* line) {
        std::vector<ComPtr<IXMLDOMElement>> found;
        ForEachChild(scope, line, [&](IXMLDOMNode* child, const CComBSTR& name) {
            ComPtr<IXMLDOMElement> element;
            if (name == u"Coordinate" && SUCCEEDED(ComPtr<IXMLDOMNode>(child).As(&element))) found.push_back(element);
        });
        return found;
    };
    std::vector<ComPtr<IXMLDOMElement>> a = coordinates(first), b = coordinates(next);
    if (a.empty()) return false;
    auto append = [&](IXMLDOMElement* line, const std::vector<ComPtr<IXMLDOMElement>>& moved, bool backwards) {
        for (size_t i = 0; i < moved.size(); ++i) {
            ComPtr<IXMLDOMNode> out;
            ThrowIfFailed(scope, line->appendChild(moved[backwards ? moved.size() - 1 - i : i].Get(), &out));
        }
    };
    LinePoint a0, an, b0, bn;
    // Ends without numbers cannot be compared: the lines join in document order, and the
    // connection that draws them is left undrawn.
    if (b.empty() || !GetCoordinate(scope, a.front().Get(), &a0.x, &a0.y) ||
        !GetCoordinate(scope, a.back().Get(), &an.x, &an.y) || !GetCoordinate(scope, b.front().Get(), &b0.x, &b0.y) ||
        !GetCoordinate(scope, b.back().Get(), &bn.x, &bn.y)) {
        append(first, b, false);
        return false;
    }
    auto d = [](const LinePoint& p, const LinePoint& q) { return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y); };
    if (d(a0, start) <= d(an, start)) {
        append(first, b, d(b0, an) > d(bn, an));
        return false;
    }
    if (d(bn, a0) <= d(b0, a0)) {
        append(next, a, false);
    } else {
        // B reads A backwards, then B.
        CComVariant before(static_cast<IDispatch*>(b.front().Get()));
        for (const ComPtr<IXMLDOMElement>& moved : a) {
            ComPtr<IXMLDOMNode> out;
            ThrowIfFailed(scope, next->insertBefore(moved.Get(), before, &out));
            before = CComVariant(static_cast<IDispatch*>(moved.Get()));
        }
    }
    return true;
}

std::u16string AddPipingSegment(ImportState& import, IXMLDOMElement* segmentElement, LMObject* frame, LMObject* pipe)
{
    LMTraceScope scope(u"LMDBPFDSvcs::AddPipingSegment", 2);
    ComPtr<IXMLDOMElement> connection = SelectChild(scope, segmentElement, u"Connection");
    if (!connection) lmdbpfdxml::Raise(scope, LM_LOCATION, E_INVALIDARG, u"The segment has no Connection");
    CComBSTR fromId = GetAttributeText(scope, connection.Get(), u"FromID");
    CComBSTR toId = GetAttributeText(scope, connection.Get(), u"ToID");
    const LONG fromNode = ReadNodeNumber(GetAttributeText(scope, connection.Get(), u"FromNode"));
    const LONG toNode = ReadNodeNumber(GetAttributeText(scope, connection.Get(), u"ToNode"));
    const LONG fromPoint = ReadPointIndex(GetAttributeText(scope, connection.Get(), u"FromNode"));

    SegmentWalk walk(import, segmentElement, frame, pipe);
    walk.tag = GetAttributeText(scope, segmentElement, u"TagName");
    if (walk.tag.IsNull()) walk.tag = u"";
    walk.fromReference = fromId.View();
    if (fromId.Length()) GetReferencePosition(import, segmentElement, fromId.View(), fromPoint, &walk.start.x, &walk.start.y);
    FindMainPipe(import, segmentElement, pipe, fromId, fromNode, toId, toNode);

    std::vector<std::pair<ComPtr<IXMLDOMElement>, CComBSTR>> children;
    ForEachChild(scope, segmentElement, [&](IXMLDOMNode* child, const CComBSTR& name) {
        ComPtr<IXMLDOMElement> element;
        if (SUCCEEDED(ComPtr<IXMLDOMNode>(child).As(&element))) children.emplace_back(element, name);
    });
    bool lineSeen = false;
    auto passOver = [&](const CComBSTR& name) {
        if (name == u"PipeConnectorSymbol") walk.connectorBeforeSegments = !lineSeen;
    };
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i].second == u"CenterLine") {
            lineSeen = true;
            ComPtr<IXMLDOMElement> line = children[i].first;
            // A run of lines goes on to the next component: a flow arrow or sheet connector drawn
            // between two lines does not end it, or the line before it would be a segment of no pipe.
            for (size_t j = i + 1; j < children.size() && children[j].second != u"PipingComponent"; ++j) {
                if (children[j].second != u"CenterLine") continue;
                for (size_t k = i + 1; k < j; ++k) passOver(children[k].second);
                if (MergeCenterLines(scope, line.Get(), children[j].first.Get(), walk.start)) line = children[j].first;
                i = j;
            }
            MakeSegment(walk, line.Get());
        } else if (children[i].second == u"PipingComponent") {
            AddComponent(walk, children[i].first.Get());
        } else {
            passOver(children[i].second);
        }
    }
    if (walk.connection && !walk.componentLinked) {
        ComPtr<LMObject> toItem = FindReferencedItem(import, segmentElement, toId.View(), walk.segment.Get(), false);
        NoteUnresolved(import, toId.View(), toItem.Get());
        MakeConnectionLink(import, walk.endFeature.Get(), walk.connection.Get(), toItem.Get(), false);
        LinkSegmentTerminators(import, walk.endFeature.Get(), walk.connection.Get(), pipe, false);
    }
    if (frame) PlaceSegmentSymbols(import, segmentElement, frame, {walk.firstSegment, walk.segment, walk.connectorBeforeSegments});
    return std::u16string(toId.View());
}

} // namespace LMDBPFDSvcs
