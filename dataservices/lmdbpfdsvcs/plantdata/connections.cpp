// Connections and signal lines of an import: the connection objects, their Connector drawn from
// the document's Coordinates (end features, bends, connect angles, the line's direction), and
// the links of their ends to the items they join.
#include <cmath>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "plantdata/isoimport.h"
#include "reading/valueoperations.h"

namespace LMDBPFDSvcs {

namespace {

constexpr const OLECHAR* kPipingSymbol = u"PPID\\Pipelines and other connections\\Basic Piping Segment.sym";
constexpr const OLECHAR* kSignalSymbol = u"PPID\\Pipelines and other connections\\Signal Line.sym";
/// The colour of a piping connection the document gives none for: blue.
constexpr LONG kPipingColour = 0xFF0000;
/// Every bend point of an imported line.
constexpr LONG kBendStatus = 3;

// Left squared because the results are only compared with each other, and the nearer point is the
// same without the root.
double SquaredDistance(const LinePoint& a, double x, double y)
{
    return (a.x - x) * (a.x - x) + (a.y - y) * (a.y - y);
}

} // namespace

// Snaps the direction from the first point to the second to one of four angles in radians, by
// whichever axis has the larger difference. From (0,0) to (3,1) the x difference wins and gives
// 0.0; from (0,0) to (1,-3) the y difference wins and gives 4.71238905.
double GetConnectAngle(double x1, double y1, double x2, double y2)
{
    // The drawings' quarter turns, not the exact ones.
    if (std::fabs(x2 - x1) > std::fabs(y2 - y1)) return x2 > x1 ? 0.0 : 3.1415927;
    // Ties land here too: (0,0) to (2,2) gives 1.57079635, and two coincident points give
    // 4.71238905.
    return y2 > y1 ? 1.57079635 : 4.71238905;
}

// Collects the line's Coordinate children in document order. One that can't be read makes the
// result false but doesn't stop the walk, so points may then hold an incomplete line and the
// result has to be checked before they are used.
bool ReadLinePoints(ImportState&, IXMLDOMElement* line, std::vector<LinePoint>& points)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ReadLinePoints", 2);
    points.clear();
    bool numeric = true;
    ForEachChild(scope, line, [&](IXMLDOMNode* child, const CComBSTR& name) {
        if (name != u"Coordinate") return;
        ComPtr<IXMLDOMElement> coordinate;
        LinePoint point;
        if (FAILED(ComPtr<IXMLDOMNode>(child).As(&coordinate)) ||
            !GetCoordinate(scope, coordinate.Get(), &point.x, &point.y)) {
            numeric = false;
            // Leaves just this child; the walk goes on with the next one.
            return;
        }
        points.push_back(point);
    });
    return numeric;
}

// Both values are read into locals first, so x and y keep what the caller put there when either
// attribute fails.
bool GetCoordinate(LMComException& scope, IXMLDOMElement* coordinate, double* x, double* y)
{
    double rx = 0.0, ry = 0.0;
    if (!ReadAttributeReal(scope, coordinate, u"X", &rx) || !ReadAttributeReal(scope, coordinate, u"Y", &ry)) return false;
    *x = rx;
    *y = ry;
    return true;
}

// Tells whether the line was written from its far end: true when its last point lies nearer the
// reference than its first. For a line from (0,0) to (10,0) and a reference at (9,0), 81 > 1 gives
// true. Equal distances count as not reversed.
bool IsReversed(const std::vector<LinePoint>& points, double referenceX, double referenceY)
{
    // A negative X stands for "no reference", the value AddSignalLine starts from; the line then
    // keeps its document direction.
    if (referenceX < 0 || points.empty()) return false;
    return SquaredDistance(points.front(), referenceX, referenceY) > SquaredDistance(points.back(), referenceX, referenceY);
}

// Needs at least two points, since points[1] and points[n - 2] are read unchecked; both callers
// test the count first. The outer points become features and those between become bends. When
// reversed, the first point is made the connector's End and the last its Start.
ConnectorEnds DrawConnectorGeometry(ImportState& import, LMObject* connector, const std::vector<LinePoint>& points,
                                    bool reversed)
{
    LMTraceScope scope(u"LMDBPFDSvcs::DrawConnectorGeometry", 2);
    ConnectorEnds ends;
    const double divisor = import.coordinateDivisor;
    auto feature = [&](const LinePoint& at, const LinePoint& towards, bool becomesStart) {
        ComPtr<LMObject> made = CreateObject(import, u"ConnectorFeature");
        SetRealAttribute(made, u"X", -1, at.x / divisor);
        SetRealAttribute(made, u"Y", -1, at.y / divisor);
        // Each end faces its neighbouring point, so a straight line from (0,0) to (10,0) gets 0.0
        // at its first point and 3.1415927 at its last.
        SetRealAttribute(made, u"ConnectAngle", -1, GetConnectAngle(at.x, at.y, towards.x, towards.y));
        SetObjectAttribute(connector, becomesStart ? u"Start" : u"End", made);
        (becomesStart ? ends.start : ends.end) = made;
    };
    const size_t n = points.size();
    feature(points.front(), points[1], !reversed);
    if (n > 2) {
        ComPtr<LMAttribute> xs, ys, statuses;
        GetAttributeObject(connector, u"ConnectorPointX", xs);
        GetAttributeObject(connector, u"ConnectorPointY", ys);
        GetAttributeObject(connector, u"ConnectorPointStatus", statuses);
        // The bends keep document order whichever way the line runs.
        for (size_t i = 1; i + 1 < n; ++i) {
            // The first point is already an end feature, so point i goes to index i: four points
            // fill indexes 1 and 2.
            const LONG index = static_cast<LONG>(i);
            PutAttributeValueIndexedReal(xs, index, points[i].x / divisor);
            PutAttributeValueIndexedReal(ys, index, points[i].y / divisor);
            SetAttributeIntegerAt(statuses, index, kBendStatus);
        }
    }
    feature(points.back(), points[n - 2], reversed);
    return ends;
}

// Makes the link object for one end of a connection. The link is created even when item is null,
// so the connection still gets its StartLink or EndLink. A null feature means the end isn't drawn;
// the item is then joined through the link alone.
void MakeConnectionLink(ImportState& import, LMObject* feature, LMObject* connection, LMObject* item, bool isStart)
{
    LMTraceScope scope(u"LMDBPFDSvcs::MakeConnectionLink", 2);
    if (item && feature) {
        // An item drawn by no symbol leaves the end unattached: ObjectSymbol takes nothing else.
        ComPtr<LMAttribute> representations;
        GetAttributeObject(item, u"Representations", representations);
        ComPtr<LMObject> symbol =
            representations && GetAttributeValueCount(representations) ? GetAttributeObjectAtPtr(representations, 1) : nullptr;
        // Looks at the item's first representation only.
        if (symbol && IsObjectClassMember(symbol, u"ObjectSymbol")) SetObjectAttribute(feature, u"ObjectSymbol", symbol);
        SetStringAttribute(feature, u"Orthogonal", u"True", -1);
    }
    ComPtr<LMObject> link = CreateObject(import, u"ConnectionLink");
    SetObjectAttribute(connection, isStart ? u"StartLink" : u"EndLink", link);
    if (!item) return;
    SetObjectAttribute(link, u"Item", item);
    if (IsObjectClassMember(item, u"PointOfChange"))
        SetStringAttribute(link, u"ConnectionPosition", isStart ? u"RIGHT" : u"LEFT", -1);
}

// Makes the connection and links its start only. The end is left to the caller, who gets its
// feature in endFeature, or null when nothing was drawn.
ComPtr<LMObject> AddConnection(ImportState& import, IXMLDOMElement* line, LMObject* frame, LMObject* startItem,
                               LMObject* segment, double referenceX, double referenceY, ComPtr<LMObject>& endFeature)
{
    LMTraceScope scope(u"LMDBPFDSvcs::AddConnection", 2);
    endFeature.Reset();
    ComPtr<LMObject> connection = CreateObject(import, u"BasicPPIDConnection");
    CComBSTR id = GetAttributeText(scope, line, u"ID");
    if (!id.IsNull()) ThrowIfFailed(scope, connection->PutName(CComVariant(), id));
    import.RegisterObject(connection);
    SetStringAttribute(connection, u"DefaultSymbol", kPipingSymbol, -1);
    SetObjectAttribute(connection, u"PipeSegments", segment);

    std::vector<LinePoint> points;
    const bool numeric = ReadLinePoints(import, line, points);
    // Reported only when there is a frame to draw on. A line with no Coordinate at all is left
    // undrawn without a report.
    if (frame && (!numeric || points.size() == 1)) {
        const std::u16string key = GetPersistentID(scope, line);
        import.skipped.Add(u"CenterLine", u"it has a Coordinate without numeric X and Y, or only one; its connection is not drawn",
                           key.empty() ? u"(no ID)" : key);
    }
    // The connection outlives a line that can't be drawn: it keeps its segment and its start link,
    // just without a feature.
    if (!frame || !numeric || points.size() < 2) {
        MakeConnectionLink(import, nullptr, connection.Get(), startItem, true);
        return connection;
    }
    ComPtr<LMObject> connector = CreateDrawnElement(import, frame, u"Connector");
    SetObjectAttribute(connector, u"Represents", connection);
    // A negative colour means none was found; 0 is a real colour and is kept, which is why the
    // test below is >= 0.
    LONG colour = import.importColor ? GetColor(import, line) : -1;
    SetIntegerAttribute(connector, u"Colour", -1, colour >= 0 ? colour : kPipingColour);
    ConnectorEnds ends = DrawConnectorGeometry(import, connector.Get(), points, IsReversed(points, referenceX, referenceY));
    MakeConnectionLink(import, ends.start.Get(), connection.Get(), startItem, true);
    endFeature = ends.end;
    return connection;
}

// Returns null when the line was imported, otherwise the reason it was skipped. Both refusals come
// before the first object is created, so a skipped line leaves nothing behind. Unlike
// AddConnection, unusable points refuse the whole line here, even without a frame.
SkipReason AddSignalLine(ImportState& import, IXMLDOMElement* element, LMObject* frame)
{
    LMTraceScope scope(u"LMDBPFDSvcs::AddSignalLine", 2);
    ComPtr<IXMLDOMElement> connectionElement = SelectChild(scope, element, u"Connection");
    ComPtr<IXMLDOMElement> centerLine = SelectChild(scope, element, u"CenterLine");
    if (!connectionElement || !centerLine) return u"it has no Connection or no CenterLine";
    std::vector<LinePoint> points;
    if (!ReadLinePoints(import, centerLine.Get(), points) || points.size() < 2)
        return u"its CenterLine has a Coordinate without numeric X and Y, or fewer than two";

    ComPtr<LMObject> signalLine = CreateObject(import, u"SignalLine");
    ComPtr<LMObject> connection = CreateObject(import, u"SignalConnection");
    import.RegisterObject(connection);
    SetStringAttribute(connection, u"DefaultSymbol", kSignalSymbol, -1);
    SetObjectAttribute(connection, u"PipingSystem", signalLine);
    ComPtr<LMObject> connector;
    if (frame) {
        connector = CreateDrawnElement(import, frame, u"Connector");
        SetObjectAttribute(connector, u"Represents", connection);
    }
    CComBSTR fromId = GetAttributeText(scope, connectionElement.Get(), u"FromID");
    CComBSTR toId = GetAttributeText(scope, connectionElement.Get(), u"ToID");
    const LONG fromPoint = ReadPointIndex(GetAttributeText(scope, connectionElement.Get(), u"FromNode"));
    ComPtr<LMObject> fromItem = FindReferencedItem(import, element, fromId.View(), signalLine.Get(), true);
    ComPtr<LMObject> toItem = FindReferencedItem(import, element, toId.View(), signalLine.Get(), false);
    NoteUnresolved(import, fromId.View(), fromItem.Get());
    NoteUnresolved(import, toId.View(), toItem.Get());
    // Stays negative when there is no FromID, which makes IsReversed answer false.
    double referenceX = -1.0, referenceY = -1.0;
    if (fromId.Length()) GetReferencePosition(import, element, fromId.View(), fromPoint, &referenceX, &referenceY);

    // Stays empty without a connector, so the links below are then made with null features.
    ConnectorEnds ends;
    // Worked out even when nothing is drawn, because it also decides the order of the two links.
    const bool reversed = IsReversed(points, referenceX, referenceY);
    if (connector) {
        ComPtr<IXMLDOMElement> presentation;
        if (GetPresentation(import, centerLine.Get(), presentation) &&
            GetAttributeText(scope, presentation.Get(), u"LineType") == u"Dashed")
            SetStringAttribute(connector, u"LineStyle", u"Dash", -1);
        ends = DrawConnectorGeometry(import, connector.Get(), points, reversed);
    }
    // Linked as the line is walked: its first point's end first. An end that names nothing is
    // linked to nothing and joins no terminator.
    auto link = [&](bool start) {
        LMObject* item = start ? fromItem.Get() : toItem.Get();
        MakeConnectionLink(import, (start ? ends.start : ends.end).Get(), connection.Get(), item, start);
        if (item) AddToObjectAttribute(signalLine, u"Terminators", item);
    };
    // Not reversed, this links the start and then the end; reversed, the first document point is
    // the End, so the end goes first. Terminators is filled in that same order.
    link(!reversed);
    link(reversed);
    return nullptr;
}

// Imports each SignalLine on its own, so a skipped one is recorded with its reason and the walk
// continues with the next.
void ParseInstrumentLoops(ImportState& import, IXMLDOMElement* root, LMObject* frame)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ParseInstrumentLoops");
    LONG place = 0; // signal lines stand anywhere: told by their place among them
    ForEachSelectedElement(scope, root, u"//SignalLine", [&](IXMLDOMElement* line, const CComBSTR&) {
        const std::u16string key = ReportKey(scope, line, ++place);
        // Set afresh for each line, and filled only if AddSignalLine returns a reason, so one
        // line's reason can't be reported against another.
        SkipReason reason = nullptr;
        import.RunElement(u"SignalLine", key, [&] { reason = AddSignalLine(import, line, frame); });
        if (reason) import.skipped.Add(u"SignalLine", reason, key);
    });
}

} // namespace LMDBPFDSvcs
