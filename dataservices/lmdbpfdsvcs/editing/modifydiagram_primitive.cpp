// Graphic primitives: a drawn point, line, rectangle, circle, arc, ellipse, elliptic arc or text
// box brought in line with the client's Primitive: its style, then the shape's coordinates as
// sent (no unit or angle conversion, no check across values).
#include <iterator>
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "main.h"

using namespace lmediting;

namespace {

using Field = ModifyDiagram::Field;

// Each row names the client's XML attribute, the frame attribute that takes its value, and the
// kind it is written as: Point2dX goes to X as a real. MatchPoint uses this table directly and
// kShapes refers to it as well, so a change here reaches both.
const Field kPoint[] = {{MainName::Point2dX, u"X", kReal}, {MainName::Point2dY, u"Y", kReal}};
const Field kLine[] = {{MainName::X1, u"StartX", kReal},
                       {MainName::Y1, u"StartY", kReal},
                       {MainName::X2, u"FinishX", kReal},
                       {MainName::Y2, u"FinishY", kReal}};
// Orientation is the one text value among the reals, here and in the arc and ellipse tables.
const Field kRectangle[] = {{MainName::Rectangle2dX, u"X", kReal},         {MainName::Rectangle2dY, u"Y", kReal},
                            {MainName::Rectangle2dWidth, u"Width", kReal}, {MainName::Height, u"Height", kReal},
                            {MainName::Angle, u"Angle", kReal},            {MainName::Orientation, u"Orientation", kString}};
const Field kCircle[] = {{MainName::Cx, u"CentreX", kReal}, {MainName::Cy, u"CentreY", kReal}, {MainName::Radius, u"Radius", kReal}};
const Field kArc[] = {{MainName::Sx, u"StartX", kReal},       {MainName::Sy, u"StartY", kReal},
                      {MainName::Ex, u"FinishX", kReal},      {MainName::Ey, u"FinishY", kReal},
                      {MainName::Arc2dCx, u"CentreX", kReal}, {MainName::Arc2dCy, u"CentreY", kReal},
                      {MainName::Orientation, u"Orientation", kString}};
const Field kEllipse[] = {{MainName::Ellipse2dCx, u"CentreX", kReal}, {MainName::Ellipse2dCy, u"CentreY", kReal},
                          {MainName::Mx, u"MajorAxisX", kReal},       {MainName::My, u"MajorAxisY", kReal},
                          {MainName::Ratio, u"Ratio", kReal},         {MainName::Orientation, u"Orientation", kString}};
// The frame attributes are those of a full ellipse plus the two angles, but the client's names for
// centre, axis and ratio differ, so the rows cannot be shared with kEllipse.
const Field kEllipticArc[] = {{MainName::EllipticArc2dCx, u"CentreX", kReal},
                              {MainName::EllipticArc2dCy, u"CentreY", kReal},
                              {MainName::EllipticArc2dMx, u"MajorAxisX", kReal},
                              {MainName::EllipticArc2dMy, u"MajorAxisY", kReal},
                              {MainName::EllipticArc2dRatio, u"Ratio", kReal},
                              {MainName::StartAngle, u"StartAngle", kReal},
                              {MainName::EndAngle, u"FinishAngle", kReal},
                              {MainName::Orientation, u"Orientation", kString}};

/// The shapes in the order their names are tried; the text box has a matcher of its own.
const ModifyDiagram::ElementFields kShapes[] = {
    {MainName::Point2d, kPoint},         {MainName::Line2d, kLine},   {MainName::Rectangle2d, kRectangle},
    {MainName::Circle2d, kCircle},       {MainName::Arc2d, kArc},     {MainName::Ellipse2d, kEllipse},
    {MainName::EllipticArc2d, kEllipticArc},
};

} // namespace

// Unlike MatchPrimitive, this does not look at the element's name, so the caller must pass a node
// that carries the Point2d attributes itself.
void ModifyDiagram::MatchPoint(IXMLDOMNode* point, LMObject* frame)
{
    LMTraceScope scope(u"ModifyDiagram::MatchPoint");
    TransferFields(point, frame, kPoint);
}

// An element without a Primitive leaves the frame as it is. Otherwise the style is matched first,
// and then the shape's name decides which table or matcher takes over.
void ModifyDiagram::MatchPrimitive(IXMLDOMElement* element, LMObject* frame)
{
    LMTraceScope scope(u"ModifyDiagram::MatchPrimitive");
    ComPtr<IXMLDOMElement> primitive = ChildElement(element, main.Name(MainName::Primitive));
    if (!primitive) return;
    BSTR styleName = main.Name(MainName::Style);
    if (ComPtr<IXMLDOMElement> style = ChildElement(primitive.Get(), styleName)) MatchStyle(style.Get(), frame);
    ComPtr<IXMLDOMNode> shape = PrimitiveElement(scope, primitive.Get());
    // A Primitive of nothing but a Style changes the style alone.
    if (!shape || NodeNameIs(scope, shape.Get(), styleName)) return;
    // The first matching name ends the search: a Circle2d passes over three rows, matches the
    // fourth and has its centre and radius transferred. A new shape made only of plain values
    // needs a field table and a row in kShapes, and no code here.
    for (const ModifyDiagram::ElementFields& candidate : kShapes) {
        if (!NodeNameIs(scope, shape.Get(), main.Name(candidate.element))) continue;
        TransferFields(shape.Get(), frame, candidate.fields);
        return;
    }
    if (NodeNameIs(scope, shape.Get(), main.Name(MainName::TextBox))) {
        MatchTextBox(shape.Get(), frame);
        return;
    }
    // Reached when the shape is neither in kShapes nor a text box. It is refused, because ignoring
    // it would leave the frame showing its old coordinates as if the edit had been taken.
    Fail(scope, LM_LOCATION, E_FAIL, u"Unknown primitive type requested\n");
}
