// Flow arrows and sheet connectors of a piping segment: each PipeFlowArrow an Arrow on the
// Connector of its segment's connection, each PipeConnectorSymbol a SheetConnector on the
// connection drawn by a DrawingConnector at the Connector's nearer end.
#include <algorithm>
#include <cmath>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "main.h"
#include "plantdata/isoimport.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/valueoperations.h"
#include "rules/lmdbpfdutils.h"

namespace LMDBPFDSvcs {

namespace {

constexpr const OLECHAR* kArrowSymbol = u"Connections\\arrow.sym";
constexpr const OLECHAR* kSheetConnectorSymbol = u"Connections\\Sheet Connector.sym";
/// How near two points of a connector count as one.
constexpr double kTolerance = 1e-5;

bool Near(const LinePoint& a, const LinePoint& b)
{
    return std::fabs(a.x - b.x) <= kTolerance && std::fabs(a.y - b.y) <= kTolerance;
}

double SquaredDistance(const LinePoint& a, const LinePoint& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

ComPtr<LMObject> FirstValue(LMObject* object, const OLECHAR* name)
{
    ComPtr<LMAttribute> list;
    GetAttributeObject(object, name, list);
    if (!list || GetAttributeValueCount(list) < 1) return nullptr;
    return GetAttributeObjectAtPtr(list, 1);
}

/// The point of a connector end; false when the end or one of its coordinates is missing.
bool EndPoint(LMObject* feature, LinePoint& point)
{
    if (!feature) return false;
    bool hasX = false, hasY = false;
    point.x = GetRealAttribute(feature, u"X", -1, &hasX);
    point.y = GetRealAttribute(feature, u"Y", -1, &hasY);
    return hasX && hasY;
}

void PlaceArrow(ImportState& import, LMObject* connector, const LinePoint& at)
{
    ComPtr<LMObject> arrow = CreateObject(import, u"Arrow");
    AddToObjectAttribute(connector, u"Arrows", arrow);
    SetStringAttribute(arrow, u"Display", kArrowSymbol, -1);
    SetStringAttribute(arrow, u"BaseStyle", u"As Drawn", -1);
    SetStringAttribute(arrow, u"Category", u"Arrows", -1);
    SetRealAttribute(arrow, u"AttachIndex", -1, 1.0);
    SetRealAttribute(arrow, u"X", -1, FiniteReal(at.x, u"X"));
    SetRealAttribute(arrow, u"Y", -1, FiniteReal(at.y, u"Y"));
}

void PlaceSheetConnector(ImportState& import, IXMLDOMElement* symbol, LMObject* frame, LMObject* connection,
                         LMObject* connector, const LinePoint& start, const LinePoint& end, LinePoint at)
{
    LMTraceScope scope(u"LMDBPFDSvcs::PlaceSheetConnector", 2);
    at = SnapToConnectorEnd(at, start, end);
    const bool atStart = Near(at, start);
    const LinePoint neighbour = GetConnectorNeighbour(connector, at.x, at.y);

    ComPtr<LMObject> drawing = CreateDrawnElement(import, frame, u"DrawingConnector");
    AddToObjectAttribute(connector, u"DrawingConnector", drawing);
    SetStringAttribute(drawing, u"Display", kSheetConnectorSymbol, -1);
    SetStringAttribute(drawing, u"BaseStyle", u"As Drawn", -1);
    SetStringAttribute(drawing, u"Category", u"sheet connector", -1);
    SetRealAttribute(drawing, u"X", -1, FiniteReal(at.x, u"X"));
    SetRealAttribute(drawing, u"Y", -1, FiniteReal(at.y, u"Y"));

    ComPtr<LMObject> feature = CreateObject(import, u"ConnectorFeature");
    SetRealAttribute(feature, u"X", -1, at.x);
    SetRealAttribute(feature, u"Y", -1, at.y);
    SetRealAttribute(feature, u"AttachIndex", -1, 7.0);
    SetObjectAttribute(feature, u"DrawingConnector", drawing);
    SetRealAttribute(feature, u"ConnectAngle", -1, GetConnectAngle(at.x, at.y, neighbour.x, neighbour.y));
    // The end on the drawing connector: the object model has the drawing connector name the
    // feature and the connector, where the link of sheet connectors finds them.
    SetObjectAttribute(connector, atStart ? u"Start" : u"End", feature);

    ComPtr<LMObject> sheetConnector = CreateObject(import, u"SheetConnector");
    // Named by its key, as items are: the export takes an unnamed one for none.
    const std::u16string key = GetPersistentID(scope, symbol);
    if (!key.empty()) ThrowIfFailed(scope, sheetConnector->PutName(CComVariant(), CComBSTR(key)));
    SetStringAttribute(sheetConnector, u"DefaultSymbol", kSheetConnectorSymbol, -1);
    AddToObjectAttribute(connection, u"SheetConnectors", sheetConnector);
    SetObjectAttribute(drawing, u"Represents", sheetConnector);
    // The object model names the diagram whose frame draws it as the call ends; the page
    // connections of this import read it before then.
    SetObjectAttribute(sheetConnector, u"ThisDiagram", import.diagram);
    ParseGenericAttributes(import, symbol, sheetConnector.Get());

    if (ComPtr<IXMLDOMElement> crossPage = SelectChild(scope, symbol, u"CrossPageConnection")) {
        const LONG id = GetObjectId(sheetConnector);
        ThrowIfFailed(scope, crossPage->setAttribute(CComBSTR(u"OID"), CComVariant(id)));
        import.sheetConnectors.push_back({crossPage, id});
    }
}

} // namespace

LinePoint SnapToConnectorEnd(const LinePoint& at, const LinePoint& start, const LinePoint& end)
{
    if (Near(at, start) || Near(at, end)) return at;
    return SquaredDistance(at, start) < SquaredDistance(at, end) ? start : end;
}

LinePoint GetConnectorNeighbour(LMObject* connector, double x, double y)
{
    LMTraceScope scope(u"LMDBPFDSvcs::GetConnectorNeighbour", 2);
    ComPtr<LMAttribute> xs, ys;
    GetAttributeObject(connector, u"ConnectorPointX", xs);
    GetAttributeObject(connector, u"ConnectorPointY", ys);
    const LONG n = std::min(GetAttributeValueCount(xs), GetAttributeValueCount(ys));
    LinePoint start, end;
    if (!EndPoint(Held(connector, u"Start").Get(), start)) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
    if (Near({x, y}, start)) {
        if (n > 0) return {GetAttributeRealAt(xs, 1), GetAttributeRealAt(ys, 1)};
        if (!EndPoint(Held(connector, u"End").Get(), end)) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        return end;
    }
    if (n > 0) return {GetAttributeRealAt(xs, n), GetAttributeRealAt(ys, n)};
    return start;
}

void PlaceSegmentSymbols(ImportState& import, IXMLDOMElement* segmentElement, LMObject* frame,
                         const SegmentSymbolsOn& on)
{
    LMTraceScope scope(u"LMDBPFDSvcs::PlaceSegmentSymbols", 2);
    bool onFirst = false;
    LONG position = 0;
    ForEachChild(scope, segmentElement, [&](IXMLDOMNode* child, const CComBSTR& name) {
        ++position;
        const bool arrow = name == u"PipeFlowArrow", sheet = name == u"PipeConnectorSymbol";
        if (!arrow && !sheet) return;
        ComPtr<IXMLDOMElement> element;
        ThrowIfFailed(scope, ComPtr<IXMLDOMNode>(child).As(&element));
        // A connector symbol before the first centre line moves everything after it onto the
        // first segment's connection.
        if (sheet && on.connectorBeforeSegments) onFirst = true;
        LMObject* segment = onFirst ? on.first.Get() : on.last.Get();
        if (!segment) return; // no centre line: nothing to place on
        const std::u16string key = ReportKey(scope, element.Get(), position);
        auto skip = [&](const char16_t* reason) { import.skipped.Add(name.View(), reason, key); };
        Placement placement;
        if (!GetPosition(import, element.Get(), placement) || !placement.located)
            return skip(u"no Position Location with numeric X and Y");
        ComPtr<LMObject> connection = FirstValue(segment, u"Connections");
        ComPtr<LMObject> connector = connection ? FirstValue(connection.Get(), u"Representations") : nullptr;
        if (!connector) return skip(u"its segment's line is not drawn");
        LinePoint start, end;
        if (!EndPoint(Held(connector.Get(), u"Start").Get(), start) || !EndPoint(Held(connector.Get(), u"End").Get(), end))
            return skip(u"its segment's Connector lacks a Start or an End");
        const LinePoint at{placement.x, placement.y};
        if (arrow) return PlaceArrow(import, connector.Get(), at);
        PlaceSheetConnector(import, element.Get(), frame, connection.Get(), connector.Get(), start, end, at);
    });
}

} // namespace LMDBPFDSvcs
