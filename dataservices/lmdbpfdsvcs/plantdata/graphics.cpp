// Graphic primitives: Line, PolyLine, Shape, Circle, TrimmedCurve and Text elements drawn as
// "Line", "Circle", "Arc", "EllipticalArc" and "Text" elements of the diagram's frame. Each
// drawer reads and checks everything first and creates only what it can complete.
#include <cmath>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "plantdata/isoimport.h"
#include "reading/valueoperations.h"
#include "rules/lmdbpfdutils.h"

namespace LMDBPFDSvcs {

namespace {

// A drawer returns one of these texts when it draws nothing, and null when it has drawn.
// SkipReport groups its messages by element name and reason, so a reason must stay the same text
// for every element it applies to; an id or value put into it would split one message into many.
constexpr SkipReason kTooFewCoordinates = u"fewer than two Coordinate children with numeric X and Y";
constexpr SkipReason kNoLocation = u"no Position Location with numeric X and Y";
constexpr SkipReason kNoRadius = u"no numeric Radius";

struct Point {
    double x;
    double y;
};

/// The Coordinate children with numeric X and Y, in order, in diagram units.
std::vector<Point> ReadCoordinates(LMComException& scope, ImportState& import, IXMLDOMElement* element)
{
    // A Coordinate without a usable X or Y is left out and its neighbours become adjacent. Of
    // three Coordinates with a bad second one, a PolyLine gets a single line from the first to the
    // third.
    std::vector<Point> points;
    ForEachChild(scope, element, [&](IXMLDOMNode* child, const CComBSTR& name) {
        if (name != u"Coordinate") return;
        ComPtr<IXMLDOMElement> coordinate;
        ThrowIfFailed(scope, ComPtr<IXMLDOMNode>(child).As(&coordinate));
        Point p{};
        if (ReadAttributeReal(scope, coordinate, u"X", &p.x) && ReadAttributeReal(scope, coordinate, u"Y", &p.y))
            points.push_back({p.x / import.coordinateDivisor, p.y / import.coordinateDivisor});
    });
    return points;
}

/// A length attribute in diagram units; false when it is absent or no finite number.
bool ReadLength(LMComException& scope, ImportState& import, IXMLDOMElement* element, const OLECHAR* name, double* value)
{
    // The division comes only after a successful read, so callers may use the value only when the
    // answer is true.
    if (!ReadAttributeReal(scope, element, name, value)) return false;
    *value /= import.coordinateDivisor;
    return true;
}

/// The colour of the element onto the drawn one, when the import takes colours and the element
/// has one.
void SetColour(ImportState& import, IXMLDOMElement* element, LMObject* drawn)
{
    if (!import.importColor) return;
    // GetColor answers a negative number for an element without a colour; the drawn object's
    // Colour is then left unset.
    LONG colour = GetColor(import, element);
    if (colour >= 0) SetIntegerAttribute(drawn, u"Colour", -1, colour);
}

// Each value passes through FiniteReal, with the attribute's name, before it is stored.
void SetReals(LMObject* object, std::initializer_list<std::pair<const OLECHAR*, double>> values)
{
    for (const auto& [name, value] : values)
        SetRealAttribute(object, name, -1, FiniteReal(value, name));
}

// The element serves only as the source of the colour, so all segments of one PolyLine or Shape
// come out alike.
void DrawLine(ImportState& import, IXMLDOMElement* element, LMObject* frame, Point from, Point to)
{
    ComPtr<LMObject> line = CreateDrawnElement(import, frame, u"Line");
    SetReals(line, {{u"StartX", from.x}, {u"StartY", from.y}, {u"FinishX", to.x}, {u"FinishY", to.y}});
    SetColour(import, element, line);
}

struct Justification {
    const OLECHAR* text;
    double horizontal;
    double vertical;
};

/// The justification values of a Justification text (exact case); the last row for any other.
Justification JustificationOf(const CComBSTR& text)
{
    static constexpr Justification kTable[] = {
        {u"CenterCenter", 1.0, 5.0}, {u"CenterTop", 1.0, 1.0}, {u"LeftCenter", 0.0, 5.0}, {u"LeftBottom", 0.0, 6.0}};
    for (const Justification& row : kTable)
        if (text == row.text) return row;
    // A missing or unlisted text, for instance "RightTop", ends here. An unknown justification
    // therefore does not stop a Text from being drawn.
    return {nullptr, 0.0, 1.0};
}

/// An angle attribute in radians; false when it is absent or no finite number.
bool ReadAngle(LMComException& scope, IXMLDOMElement* element, const OLECHAR* name, double* radians)
{
    // Reading into a local leaves the caller's angle untouched on failure. 90 in the document
    // becomes 90 * kPi / 180, a quarter turn of about 1.571.
    double degrees = 0.0;
    if (!ReadAttributeReal(scope, element, name, &degrees)) return false;
    *radians = degrees * kPi / 180.0;
    return true;
}

/// A Circle's Radius (in diagram units) and centre; why it cannot be drawn when either is missing.
SkipReason ReadCircle(ImportState& import, IXMLDOMElement* circle, double* r, Placement& centre)
{
    LMTraceScope scope(u"LMDBPFDSvcs::ReadCircle", 2);
    // The Radius is checked first, so a circle lacking both Radius and Location is reported under
    // kNoRadius alone.
    if (!ReadLength(scope, import, circle, u"Radius", r)) return kNoRadius;
    // Finding a Position is not enough: the centre counts only when the placement is also marked
    // as located.
    if (!GetPosition(import, circle, centre) || !centre.located) return kNoLocation;
    return nullptr;
}

// Draws the part of a circle between the angles s and e, both in radians as ReadAngle gives them.
// The arc is stored by its centre and two end points, so the angles and the radius are not kept
// themselves.
SkipReason AddCircleArc(ImportState& import, IXMLDOMElement* circle, LMObject* frame, double s, double e)
{
    double r = 0.0;
    Placement centre;
    if (SkipReason reason = ReadCircle(import, circle, &r, centre)) return reason;
    ComPtr<LMObject> arc = CreateDrawnElement(import, frame, u"Arc");
    // With centre 10, 5, radius 2, s = 0 and e a quarter turn, the arc starts at 12, 5 and
    // finishes at 10, 7.
    SetReals(arc, {{u"CentreX", centre.x},
                   {u"CentreY", centre.y},
                   {u"StartX", std::cos(s) * r + centre.x},
                   {u"StartY", std::sin(s) * r + centre.y},
                   {u"FinishX", std::cos(e) * r + centre.x},
                   {u"FinishY", std::sin(e) * r + centre.y}});
    // A centre and two end points fit two arcs, one each way round; the orientation decides which
    // of them is meant.
    SetStringAttribute(arc, u"Orientation", u"anticlockwise", -1);
    SetColour(import, circle, arc);
    return nullptr;
}

// Unlike the circle's arc, this one stores the two angles as they are, and describes the ellipse
// by a major axis vector and the ratio of its axes.
SkipReason AddEllipticalArc(ImportState& import, IXMLDOMElement* ellipse, LMObject* frame, double s, double e)
{
    LMTraceScope scope(u"LMDBPFDSvcs::AddArc", 2);
    double a = 0.0, b = 0.0;
    // The primary axis divides the Ratio.
    if (!ReadLength(scope, import, ellipse, u"PrimaryAxis", &a) || a == 0.0) return u"no numeric PrimaryAxis other than 0";
    // A SecondaryAxis of 0 passes, as it is only the numerator of the Ratio.
    if (!ReadLength(scope, import, ellipse, u"SecondaryAxis", &b)) return u"no numeric SecondaryAxis";
    Placement centre;
    if (!GetPosition(import, ellipse, centre) || !centre.located) return kNoLocation;
    // The placement's rotation is in degrees and turns the major axis. With a = 4, b = 2 and a
    // rotation of 90, the axis vector is about 0, 4 and the Ratio 0.5.
    const double t = (centre.rotation / 180.0) * kPi;
    ComPtr<LMObject> arc = CreateDrawnElement(import, frame, u"EllipticalArc");
    SetReals(arc, {{u"CentreX", centre.x},
                   {u"CentreY", centre.y},
                   {u"MajorAxisX", std::cos(t) * a},
                   {u"MajorAxisY", std::sin(t) * a},
                   {u"Ratio", b / a},
                   {u"StartAngle", s},
                   {u"FinishAngle", e}});
    SetStringAttribute(arc, u"Orientation", u"anticlockwise", -1);
    SetColour(import, ellipse, arc);
    return nullptr;
}

} // namespace

// The new object joins the frame's DrawnElements before it has any attributes. Callers must finish
// every check that can end in a skip reason before calling this, or an incomplete element would
// stay on the frame.
ComPtr<LMObject> CreateDrawnElement(ImportState& import, LMObject* frame, const OLECHAR* className)
{
    // CreateObject raises when it can make no object, so no null check is needed here. Neither
    // function registers the object in importedObjects.
    ComPtr<LMObject> object = CreateObject(import, className);
    AddToObjectAttribute(frame, u"DrawnElements", object);
    return object;
}

SkipReason AddLine(ImportState& import, IXMLDOMElement* line, LMObject* frame)
{
    LMTraceScope scope(u"LMDBPFDSvcs::AddLine", 2);
    std::vector<Point> points = ReadCoordinates(scope, import, line);
    if (points.size() < 2) return kTooFewCoordinates;
    // Coordinates after the second are ignored; only a PolyLine or Shape uses them all.
    DrawLine(import, line, frame, points[0], points[1]);
    return nullptr;
}

// Draws n points as n - 1 separate Line elements, or n when closed: a Shape with four corners
// becomes four lines, the last from the fourth corner back to the first.
SkipReason AddPolyline(ImportState& import, IXMLDOMElement* polyline, LMObject* frame, bool closed)
{
    LMTraceScope scope(u"LMDBPFDSvcs::AddPolyline", 2);
    std::vector<Point> points = ReadCoordinates(scope, import, polyline);
    if (points.size() < 2) return kTooFewCoordinates;
    for (size_t i = 1; i < points.size(); ++i)
        DrawLine(import, polyline, frame, points[i - 1], points[i]);
    if (closed) DrawLine(import, polyline, frame, points.back(), points.front());
    return nullptr;
}

SkipReason AddCircle(ImportState& import, IXMLDOMElement* circle, LMObject* frame)
{
    LMTraceScope scope(u"LMDBPFDSvcs::AddCircle", 2);
    double radius = 0.0;
    Placement centre;
    if (SkipReason reason = ReadCircle(import, circle, &radius, centre)) return reason;
    ComPtr<LMObject> drawn = CreateDrawnElement(import, frame, u"Circle");
    SetReals(drawn, {{u"CentreX", centre.x}, {u"CentreY", centre.y}, {u"Radius", radius}});
    SetColour(import, circle, drawn);
    return nullptr;
}

// The angles belong to the TrimmedCurve itself, while the size, position and colour are read from
// the curve in its first child.
SkipReason AddArc(ImportState& import, IXMLDOMElement* trimmedCurve, LMObject* frame)
{
    LMTraceScope scope(u"LMDBPFDSvcs::AddArc", 2);
    double s = 0.0, e = 0.0;
    if (!ReadAngle(scope, trimmedCurve, u"StartAngle", &s) || !ReadAngle(scope, trimmedCurve, u"EndAngle", &e))
        return u"no numeric StartAngle and EndAngle";
    // The first child node of any kind is taken, so a comment in front of the Circle also leads to
    // the skip reason below.
    ComPtr<IXMLDOMNode> first;
    ThrowIfFailed(scope, trimmedCurve->get_firstChild(&first));
    // Without a child the name stays empty and matches neither curve, so first is known not to be
    // null once the check below is passed.
    CComBSTR name;
    if (first) ThrowIfFailed(scope, first->get_nodeName(&name));
    const bool circle = name == u"Circle", ellipse = name == u"Ellipse";
    if (!circle && !ellipse) return u"its first child is neither a Circle nor an Ellipse";
    ComPtr<IXMLDOMElement> curve;
    ThrowIfFailed(scope, first.As(&curve));
    return circle ? AddCircleArc(import, curve, frame, s, e) : AddEllipticalArc(import, curve, frame, s, e);
}

SkipReason AddText(ImportState& import, IXMLDOMElement* text, LMObject* frame)
{
    LMTraceScope scope(u"LMDBPFDSvcs::AddText", 2);
    Placement point;
    if (!GetPosition(import, text, point) || !point.located) return kNoLocation;
    CComBSTR string = GetAttributeText(scope, text, u"String");
    Justification justification = JustificationOf(GetAttributeText(scope, text, u"Justification"));
    double width = 0.0, height = 0.0;
    // The flags keep an absent Width apart from one of 0, which is written.
    const bool hasWidth = ReadLength(scope, import, text, u"Width", &width);
    const bool hasHeight = ReadLength(scope, import, text, u"Height", &height);
    ComPtr<LMObject> drawn = CreateDrawnElement(import, frame, u"Text");
    // What the element does not give is left unset rather than written as 0.
    if (!string.IsNull()) SetStringAttribute(drawn, u"String", string, -1);
    SetReals(drawn, {{u"X", point.x}, {u"Y", point.y}});
    if (hasWidth) SetRealAttribute(drawn, u"Width", -1, width);
    if (hasHeight) SetRealAttribute(drawn, u"Height", -1, height);
    SetStringAttribute(drawn, u"BorderLineStyle", u"NONE", -1);
    SetReals(drawn, {{u"JustificationHorizontal", justification.horizontal},
                     {u"JustificationVertical", justification.vertical}});
    SetColour(import, text, drawn);
    return nullptr;
}

// Chooses the drawer by exact, case-sensitive element name; null means the element is no graphic
// primitive. The lambdas fix the closed argument so that AddPolyline fits the Drawer signature for
// both PolyLine and Shape.
Drawer DrawerOf(std::u16string_view elementName)
{
    if (elementName == u"Line") return AddLine;
    if (elementName == u"PolyLine")
        return [](ImportState& i, IXMLDOMElement* e, LMObject* f) { return AddPolyline(i, e, f, false); };
    if (elementName == u"Shape")
        return [](ImportState& i, IXMLDOMElement* e, LMObject* f) { return AddPolyline(i, e, f, true); };
    if (elementName == u"Text") return AddText;
    if (elementName == u"Circle") return AddCircle;
    if (elementName == u"TrimmedCurve") return AddArc;
    return nullptr;
}

void AddGraphics(ImportState& import, IXMLDOMElement* container, LMObject* frame)
{
    LMTraceScope scope(u"LMDBPFDSvcs::AddGraphics", 2);
    LONG position = 0;
    ForEachChild(scope, container, [&](IXMLDOMNode* child, const CComBSTR& name) {
        // Counted before the name is looked at, so the position handed to ReportKey is the place
        // among all the children visited: in Line, Extent, Circle the Circle is number 3.
        ++position;
        Drawer draw = DrawerOf(name.View());
        // Children with other names are passed over without an entry in the skip report.
        if (!draw) return;
        ComPtr<IXMLDOMElement> element;
        ThrowIfFailed(scope, ComPtr<IXMLDOMNode>(child).As(&element));
        // Only a returned reason is recorded here. An exception from a drawer is not caught and
        // leaves AddGraphics, so the remaining children are not drawn.
        if (SkipReason reason = draw(import, element, frame))
            import.skipped.Add(name.View(), reason, ReportKey(scope, element, position));
    });
}

} // namespace LMDBPFDSvcs
