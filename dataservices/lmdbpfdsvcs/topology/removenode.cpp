// Removing a node and joining the connections that met there: the first connector takes over
// the second's points, far end and what its connection ended at, and the node, the second
// connector and its connection go.
#include <vector>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "lmcomexception.h"
#include "main.h"
#include "reading/valueoperations.h"
#include "rules/lmdbpfdutils.h"
#include "rules/lmdbpfdutilsinternal.h"
#include "topology/relationremoval.h"
#include "topology/topologyinternal.h"

namespace {

using namespace lmtopology;
using lmdbpfdutils::Raise;

/// The names of a join by the way the two connections meet at the node.
struct HealNames {
    const OLECHAR* link; ///< connection A's link at the node; connection B's far link has this name too
    const OLECHAR* endA; ///< connector A's end at the node; connector B's far end has this name too
    const OLECHAR* endB; ///< connector B's end at the node
};
constexpr HealNames kAStartsAtNode{u"StartLink", u"Start", u"End"};
constexpr HealNames kAEndsAtNode{u"EndLink", u"End", u"Start"};

struct Point {
    LONG status;
    double x, y;
};
using Points = std::vector<Point>;

/// What a join works with, read before anything changes.
struct NodeJoin {
    ComPtr<LMObject> node;
    ComPtr<LMObject> connectorA, connectorB; ///< A absorbs B
    ComPtr<LMObject> connectionA, connectionB;
    const HealNames* names = nullptr;
    ComPtr<LMObject> farLink, farItem; ///< connection B's link at its other end, and its item
    Points pointsA, pointsB;
    Point nodePoint{3, 0.0, 0.0}; ///< where connector B met the node
};

ComPtr<LMAttribute> RequiredAttribute(LMComException& scope, LMObject* object, const OLECHAR* name)
{
    ComPtr<LMAttribute> attribute = FindObjectAttribute(object, name, CComVariant());
    if (!attribute) Raise(scope, LM_LOCATION, E_POINTER);
    return attribute;
}

Points ReadPoints(LMComException& scope, LMObject* connector)
{
    ComPtr<LMAttribute> xs = RequiredAttribute(scope, connector, u"ConnectorPointX");
    ComPtr<LMAttribute> ys = RequiredAttribute(scope, connector, u"ConnectorPointY");
    ComPtr<LMAttribute> statuses = RequiredAttribute(scope, connector, u"ConnectorPointStatus");
    Points points;
    for (LONG i = 1, count = GetAttributeValueCount(xs); i <= count; ++i)
        points.push_back({GetAttributeIntegerAt(statuses, i), GetAttributeRealAt(xs, i), GetAttributeRealAt(ys, i)});
    return points;
}

/// Replaces the connector's points; the first and the last are ends (status 2) where the
/// connector has an end object there.
void WritePoints(LMComException& scope, LMObject* connector, Points points)
{
    if (!points.empty() && GetHeldObject(connector, u"Start")) points.front().status = 2;
    if (!points.empty() && GetHeldObject(connector, u"End")) points.back().status = 2;
    ComPtr<LMAttribute> lists[] = {RequiredAttribute(scope, connector, u"ConnectorPointStatus"),
                                   RequiredAttribute(scope, connector, u"ConnectorPointX"),
                                   RequiredAttribute(scope, connector, u"ConnectorPointY")};
    for (const ComPtr<LMAttribute>& list : lists) {
        LONG count = GetAttributeValueCount(list);
        if (count > 0) ThrowIfFailed(scope, list->RemoveValue(CComVariant(LONG{1}), count));
    }
    for (LONG i = 1; i <= static_cast<LONG>(points.size()); ++i) {
        const Point& point = points[i - 1];
        SetAttributeIntegerAt(lists[0], i, point.status);
        PutAttributeValueIndexedReal(lists[1], i, point.x);
        PutAttributeValueIndexedReal(lists[2], i, point.y);
    }
}

/// The item the connection's link of that name reaches; null without the link or an item.
ComPtr<LMObject> LinkItem(LMObject* connection, const OLECHAR* linkName)
{
    ComPtr<LMObject> link = connection ? GetHeldObject(connection, linkName) : nullptr;
    return link ? GetHeldObject(link, u"Item") : nullptr;
}

ComPtr<LMObject> FirstValue(LMObject* object, const OLECHAR* name)
{
    PointerArray<LMObject> values;
    GetObjectListAttribute(values, object, name, true);
    return values.Count() > 0 ? ComPtr<LMObject>(values[0]) : nullptr;
}

LONG ValueCount(LMObject* object, const OLECHAR* name)
{
    PointerArray<LMObject> values;
    GetObjectListAttribute(values, object, name, true);
    return values.Count();
}

LONG PointCount(LMObject* connector)
{
    ComPtr<LMAttribute> xs = FindObjectAttribute(connector, u"ConnectorPointX", CComVariant());
    return xs ? GetAttributeValueCount(xs) : 0;
}

/// The connector that draws the part at the node: its only drawing, or, for a part drawn
/// several times or across sheets, the one with an end at the node's drawing.
ComPtr<LMObject> ConnectorAtNode(LMObject* part, LMObject* nodeDrawing)
{
    PointerArray<LMObject> drawings;
    GetObjectListAttribute(drawings, part, u"Representations", true);
    if (drawings.Count() == 0) return nullptr;
    if (drawings.Count() == 1 && ValueCount(part, u"SheetConnectors") == 0) return drawings[0];
    for (LONG i = 0; nodeDrawing && i < drawings.Count(); ++i)
        for (const OLECHAR* end : {u"Start", u"End"}) {
            ComPtr<LMObject> feature = GetHeldObject(drawings[i], end);
            if (feature && IsSameObject(GetHeldObject(feature, u"ObjectSymbol"), nodeDrawing)) return drawings[i];
        }
    return drawings[0];
}

/// The two connectors that stay at a node where three connections meet and that no piping
/// system runs through; false unless both are found.
bool FindStayingConnectors(LMObject* node, LMObject* removedConnection, LMObject* removedSystem, NodeJoin& join)
{
    PointerArray<LMObject> links, systems;
    GetObjectListAttribute(links, node, u"ConnectionLinks", true);
    GetObjectListAttribute(systems, node, u"TerminatedPipingSystems", true);
    ComPtr<LMObject> nodeDrawing = FirstValue(node, u"Representations");
    std::vector<ComPtr<LMObject>> parts;
    for (LONG s = 0; s < systems.Count() && s < 3 && parts.size() < 2; ++s) {
        if (removedSystem && IsSameObject(systems[s], removedSystem)) continue;
        PointerArray<LMObject> systemParts;
        GetObjectListAttribute(systemParts, systems[s], u"ConnectionParts", true);
        for (LONG p = 0; p < systemParts.Count() && parts.size() < 2; ++p) {
            LMObject* part = systemParts[p];
            bool counted = IsSameObject(part, removedConnection);
            for (const ComPtr<LMObject>& known : parts) counted = counted || IsSameObject(known, part);
            bool atNode = false;
            for (LONG l = 0; l < links.Count(); ++l) atNode = atNode || IsSameObject(GetObjectFrame(links[l]), part);
            if (!counted && atNode) parts.emplace_back(part);
        }
    }
    if (parts.size() < 2) return false;
    join.connectorA = ConnectorAtNode(parts[0].Get(), nodeDrawing.Get());
    join.connectorB = ConnectorAtNode(parts[1].Get(), nodeDrawing.Get());
    if (!join.connectorA || !join.connectorB) return false;
    if (PointCount(join.connectorB.Get()) == 0 && PointCount(join.connectorA.Get()) > 0)
        std::swap(join.connectorA, join.connectorB);
    return true;
}

/// Whether the text holds the part, letter case and all; never when either is absent.
bool Contains(const CComBSTR& text, const CComBSTR& part)
{
    return text && part && text.View().find(part.View()) != std::u16string_view::npos;
}

/// Where nothing is joined, the node's piping systems named within the removed connection's
/// item number lose the ports of their node terminators, and those that no longer reach the
/// node end there instead of running through it.
void UpdatePipingSystems(LMObject* node, LMObject* removedConnection)
{
    CComBSTR removedNumber;
    if (removedConnection) GetNamedAttributeXMLText(removedConnection, u"ItemNumber", -1, removedNumber);
    ComPtr<LMAttribute> systems = FindObjectAttribute(node, u"PipingSystems", CComVariant());
    for (LONG i = 1; systems && i <= GetAttributeValueCount(systems); ++i) {
        ComPtr<LMObject> system = IsAttributeValueSetAt(systems, i) ? GetAttributeObjectAtPtr(systems, i) : nullptr;
        if (!system) continue;
        CComBSTR number;
        GetNamedAttributeXMLText(system, u"ItemNumber", -1, number);
        if (!Contains(removedNumber, number)) continue;

        PointerArray<LMObject> parts, terminators, ports;
        GetObjectListAttribute(parts, system, u"ConnectionParts", true);
        bool reachesNode = false;
        for (LONG p = 0; p < parts.Count(); ++p)
            for (const OLECHAR* link : {u"StartLink", u"EndLink"})
                reachesNode = reachesNode || IsSameObject(LinkItem(parts[p], link), node);

        GetObjectListAttribute(terminators, system, u"Terminators", true);
        std::vector<CComBSTR> nodeNumbers;
        for (LONG t = 0; t < terminators.Count(); ++t) {
            if (!IsObjectClassMember(terminators[t], u"Node")) continue;
            CComBSTR nodeNumber;
            GetNamedAttributeXMLText(terminators[t], u"ItemNumber", -1, nodeNumber);
            if (nodeNumber) nodeNumbers.push_back(nodeNumber);
        }
        GetObjectListAttribute(ports, system, u"TerminatingPorts", true);
        std::vector<ComPtr<LMObject>> collected;
        for (LONG p = 0; p < ports.Count(); ++p) {
            CComBSTR composite;
            GetNamedAttributeXMLText(ports[p], u"CompositeName", -1, composite);
            for (const CComBSTR& nodeNumber : nodeNumbers)
                if (Contains(composite, nodeNumber)) {
                    collected.emplace_back(ports[p]);
                    break;
                }
        }
        for (const ComPtr<LMObject>& port : collected) RemoveFromObjectAttribute(system, u"TerminatingPorts", port.Get());

        if (!reachesNode) {
            RemoveFromObjectAttribute(system, u"Fittings", node);
            AddToObjectAttribute(node, u"TerminatedPipingSystems", system);
        }
    }
}

/// Reads both connections, how they meet and their geometry; false when they do not meet head
/// to tail at the node.
bool ReadJoin(LMComException& scope, NodeJoin& join)
{
    join.connectionA = GetHeldObject(join.connectorA, u"Represents");
    join.connectionB = GetHeldObject(join.connectorB, u"Represents");
    if (!join.connectionA || !join.connectionB) return false;
    auto at = [&](LMObject* connection, const OLECHAR* link) {
        return IsSameObject(LinkItem(connection, link), join.node);
    };
    if (at(join.connectionA.Get(), u"StartLink") && at(join.connectionB.Get(), u"EndLink"))
        join.names = &kAStartsAtNode;
    else if (at(join.connectionA.Get(), u"EndLink") && at(join.connectionB.Get(), u"StartLink"))
        join.names = &kAEndsAtNode;
    else
        return false;
    join.farLink = GetHeldObject(join.connectionB, join.names->link);
    if (join.farLink) join.farItem = GetHeldObject(join.farLink, u"Item");
    join.pointsB = ReadPoints(scope, join.connectorB.Get());
    join.pointsA = ReadPoints(scope, join.connectorA.Get());
    if (ComPtr<LMObject> end = GetHeldObject(join.connectorB, join.names->endB))
        join.nodePoint = {3, GetRealAttribute(end, u"X", -1), GetRealAttribute(end, u"Y", -1)};
    return true;
}

/// Tells the object model that both connections let go of the node, each through its own
/// connector. A failure is kept as the answer and the join goes on.
void ReleaseNode(LMComException& scope, Main& main, const NodeJoin& join)
{
    ComPtr<LMConnectionClass> connectionClass;
    GetConnectionClass(main.m_pClassLibrary.Get(), u"Connection", connectionClass);
    CComBSTR definition(u"");
    bool aAtStart = EqualNoCase(join.names->link, u"StartLink");
    auto release = [&](LMObject* connector, bool atStart) {
        CComVariant frame(static_cast<IDispatch*>(connector));
        HRESULT hr = atStart ? connectionClass->UpdateStartLink(nullptr, definition, VARIANT_TRUE, CComVariant(), frame)
                             : connectionClass->UpdateEndLink(nullptr, definition, VARIANT_TRUE, CComVariant(), frame);
        if (FAILED(hr) && SUCCEEDED(scope.hr)) scope.Assign(hr);
    };
    release(join.connectorA.Get(), aAtStart);
    release(join.connectorB.Get(), !aAtStart);
}

void MoveValues(LMObject* from, LMObject* to, const OLECHAR* name)
{
    PointerArray<LMObject> values;
    GetObjectListAttribute(values, from, name, true);
    for (LONG i = 0; i < values.Count(); ++i) {
        RemoveFromObjectAttribute(from, name, values[i]);
        AddToObjectAttribute(to, name, values[i]);
    }
}

/// What B's piping system ends at beyond the node goes to A's: all of it behind a fitting
/// node, else the far item with the ports it ends the system at.
void MoveFarEnd(Main& main, const NodeJoin& join)
{
    ComPtr<LMObject> systemA = GetHeldObject(join.connectionA, u"PipingSystem");
    ComPtr<LMObject> systemB = GetHeldObject(join.connectionB, u"PipingSystem");
    if (systemA && systemB && !IsSameObject(systemA, systemB)) {
        if (main.ClassMember(join.farItem, u"FittingNode")) {
            for (const OLECHAR* name : {u"Terminators", u"Fittings", u"TerminatingPorts"})
                MoveValues(systemB.Get(), systemA.Get(), name);
            RemoveFromObjectAttribute(systemB, u"ConnectionParts", join.connectionB.Get());
            MoveValues(systemB.Get(), systemA.Get(), u"ConnectionParts");
        } else {
            if (ObjectHasAttribute(join.farItem, u"MaterialPorts")) {
                PointerArray<LMObject> ports;
                GetObjectListAttribute(ports, systemB, u"TerminatingPorts", true);
                for (LONG i = 0; i < ports.Count(); ++i) {
                    if (!ListHolds(join.farItem, u"MaterialPorts", ports[i])) continue;
                    RemoveFromObjectAttribute(systemB, u"TerminatingPorts", ports[i]);
                    AddToObjectAttribute(systemA, u"TerminatingPorts", ports[i]);
                }
            }
            if (ListHolds(systemB.Get(), u"Terminators", join.farItem.Get())) {
                RemoveFromObjectAttribute(systemB, u"Terminators", join.farItem.Get());
                AddToObjectAttribute(systemA, u"Terminators", join.farItem);
            }
        }
    }
    RemoveFromObjectAttribute(join.farLink, u"Item", join.farItem.Get());
}

/// Whatever named connector B or connection B beyond the node names A now: the sheet
/// connectors, the drawing connectors, the connection's other drawings. A drawing connector's
/// own "Connector" follows the far end A takes over, and its linked partner's "LinkedConnector"
/// follows that (the object model's).
void HandOverReferences(const NodeJoin& join)
{
    MoveValues(join.connectionB.Get(), join.connectionA.Get(), u"SheetConnectors");
    PointerArray<LMObject> drawings, drawingConnectors, linked;
    GetObjectListAttribute(drawings, join.connectionB, u"Representations", true);
    for (LONG i = 0; i < drawings.Count(); ++i)
        if (!IsSameObject(drawings[i], join.connectorB)) SetObjectAttribute(drawings[i], u"Represents", join.connectionA);
    GetObjectListAttribute(drawingConnectors, join.connectorB, u"DrawingConnector", true);
    for (LONG i = 0; i < drawingConnectors.Count(); ++i) AddToObjectAttribute(join.connectorA, u"DrawingConnector", drawingConnectors[i]);
    GetObjectListAttribute(linked, join.connectorB, u"LinkedDrawingConnector", true);
    for (LONG i = 0; i < linked.Count(); ++i) AddToObjectAttribute(join.connectorA, u"LinkedDrawingConnector", linked[i]);
}

/// Connector A absorbs connector B: its end at the node becomes B's far end, its points run
/// through the node on to B's, and the node, connector B and connection B go.
void JoinAtNode(LMComException& scope, Main& main, const NodeJoin& join)
{
    ReleaseNode(scope, main, join);
    DeleteObject(scope, join.node.Get());
    if (join.farItem) MoveFarEnd(main, join);
    HandOverReferences(join);
    // The far end is a part of connector B: A taking it keeps what is attached to it.
    if (ComPtr<LMObject> farEnd = GetHeldObject(join.connectorB, join.names->endA))
        SetObjectAttribute(join.connectorA, join.names->endA, farEnd);
    DeleteObject(scope, join.connectionB.Get());
    DeleteObject(scope, join.connectorB.Get());
    if (join.farItem) {
        ComPtr<LMObject> link = GetHeldObject(join.connectionA, join.names->link);
        if (!link) Raise(scope, LM_LOCATION, E_POINTER);
        SetObjectAttribute(link, u"Item", join.farItem);
    }
    bool aStartsAtNode = EqualNoCase(join.names->endA, u"Start");
    const Points& first = aStartsAtNode ? join.pointsB : join.pointsA;
    const Points& second = aStartsAtNode ? join.pointsA : join.pointsB;
    Points points(first);
    points.push_back(join.nodePoint);
    points.insert(points.end(), second.begin(), second.end());
    WritePoints(scope, join.connectorA.Get(), std::move(points));
}

void Heal(LMComException& scope, Main& main, LMObject* destroyed, LMObject* node)
{
    if (!node) Raise(scope, LM_LOCATION, E_POINTER);
    ComPtr<LMObject> removedConnection = destroyed ? GetHeldObject(destroyed, u"Represents") : nullptr;
    ComPtr<LMObject> removedSystem = removedConnection ? GetHeldObject(removedConnection, u"PipingSystem") : nullptr;
    if (ValueCount(node, u"ConnectionLinks") <= 0) return;
    NodeJoin join;
    join.node = node;
    bool tee = ValueCount(node, u"PipingSystems") == 0 && ValueCount(node, u"ConnectionLinks") == 3 &&
               ValueCount(node, u"TerminatedPipingSystems") > 0;
    if (!tee) {
        UpdatePipingSystems(node, removedConnection.Get());
        return;
    }
    if (!FindStayingConnectors(node, removedConnection.Get(), removedSystem.Get(), join)) return;
    if (!ReadJoin(scope, join)) return;
    JoinAtNode(scope, main, join);
}

} // namespace

HRESULT Main::RemoveNodeAndHealConnections(LMObject* destroyed, LMObject* node)
{
    LMTraceScope scope(u"Main::RemoveNodeAndHealConnections");
    try {
        Heal(scope, *this, destroyed, node);
    }
    LM_CATCH_FRAME(scope)
}
