// The Primitive element: a style, then the one shape the item draws. Geometric shapes are
// written here from tables; symbols, labels and text boxes by their own writers.
#include "attributeaccess.h"
#include "main.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxml_annotationinternal.h"
#include "reading/lmdbpfdxmlelements.h"
#include "reading/lmdbpfdxmlinternal.h"

namespace {

using lmdbpfdxml::AttributeCopy;
using lmdbpfdxml::kWriterTraceLevel;

/// Creates a shape element and copies its attributes; the element is handed out only when all
/// copies succeeded. Coordinates, sizes and angles go out in the database's own units.
void MakeShape(LMComException& scope, LMDBPFDXML& xml, LMObject* item, IXMLDOMDocument2* document,
               MainName elementName, std::initializer_list<AttributeCopy> copies, IXMLDOMElement** element)
{
    // This test has to come before the write through element on the next line. Clearing *element
    // at once means that any later failure leaves the caller with null and not with whatever the
    // pointer held before.
    CheckPointerArgument(element, scope.source, LM_LOCATION);
    *element = nullptr;
    if (!item) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
    // The smart pointer owns the new element until Detach hands its reference to the caller. If a
    // copy raises in between, unwinding releases the half-filled element and *element stays null.
    ComPtr<IXMLDOMElement> shape = lmdbpfdxml::CreateElement(scope, document, xml.m_pMain->Name(elementName));
    lmdbpfdxml::CopyAttributes(scope, xml, shape, item, copies);
    *element = shape.Detach();
}

using ShapeWriter = HRESULT (LMDBPFDXML::*)(LMObject*, IXMLDOMDocument2*, IXMLDOMElement**);

// Pairs a frame class with the member function that draws it. The writers share one signature so
// that MakePrimitiveXML can call whichever row it finds. Several classes may share a writer:
// ConnectorFeature and Point both become a Point2d, and Annotation, Arrow, Cloud and
// DrawingConnector go through the same symbol writer as ObjectSymbol.
struct ShapeRow {
    const OLECHAR* frameClass;
    ShapeWriter writer;
};

/// Tested in this order; the first frame class the item has decides.
constexpr ShapeRow kShapes[] = {
    {u"ObjectSymbol", &LMDBPFDXML::MakeSymbolXML},
    {u"LabelSymbol", &LMDBPFDXML::MakeSmartLabelXML},
    {u"ConnectorFeature", &LMDBPFDXML::MakePointXML},
    {u"Point", &LMDBPFDXML::MakePointXML},
    {u"Line", &LMDBPFDXML::MakeLineXML},
    {u"Rectangle", &LMDBPFDXML::MakeRectangleXML},
    {u"Circle", &LMDBPFDXML::MakeCircleXML},
    {u"Arc", &LMDBPFDXML::MakeArcXML},
    {u"Ellipse", &LMDBPFDXML::MakeEllipseXML},
    {u"EllipticalArc", &LMDBPFDXML::MakeEllipticArcXML},
    {u"Text", &LMDBPFDXML::MakeTextBoxXML},
    {u"Annotation", &LMDBPFDXML::MakeSymbolXML},
    {u"Arrow", &LMDBPFDXML::MakeSymbolXML},
    {u"Cloud", &LMDBPFDXML::MakeSymbolXML},
    {u"DrawingConnector", &LMDBPFDXML::MakeSymbolXML},
};

} // namespace

// Fills the caller's primitive in place, first with the style and then with the shape that the
// table selects. The style is attached before the table is searched, so an item of an unlisted
// class fails with the style already in primitive; the returned HRESULT, not the content, tells
// whether the element is complete.
HRESULT LMDBPFDXML::MakePrimitiveXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement* primitive)
{
    LMTraceScope scope(u"LMDBPFDXML::MakePrimitiveXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        if (!item || !primitive) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
        Main& main = *m_pMain;
        // A label takes its look from its label symbol, not from a style of its own.
        const Main::FrameClassName frameClass = main.GetFrameClass(item);
        // The frame class is fetched once and serves both this test and the table search below.
        if (!frameClass.Is(u"LabelSymbol")) {
            ComPtr<IXMLDOMElement> style = lmdbpfdxml::CreateElement(scope, document, main.Name(MainName::Style));
            // The writers report by HRESULT. ThrowIfFailed turns a failure back into an exception,
            // so every step here ends in the one handler at the bottom, and a style that failed is
            // not appended.
            ThrowIfFailed(scope, MakeStyleXML(item, document, style));
            lmdbpfdxml::AppendChild(scope, primitive, style.Get());
        }
        // Stays null when no row matches, which is how the search reports an unknown class after
        // the loop. The break keeps the first match, so moving a row can change the result for an
        // item that answers to more than one class.
        const ShapeRow* row = nullptr;
        for (const ShapeRow& candidate : kShapes) {
            if (frameClass.Is(candidate.frameClass)) {
                row = &candidate;
                break;
            }
        }
        // This has to precede the call below, which dereferences row.
        if (!row) lmdbpfdxml::Raise(scope, LM_LOCATION, E_FAIL, u"Unrecognised Annotation class");
        ComPtr<IXMLDOMElement> shape;
        // The parentheses are required because a call binds tighter than ->*. Inside them
        // row->writer is read first and is then bound to this object.
        ThrowIfFailed(scope, (this->*row->writer)(item, document, shape.ReleaseAndGetAddressOf()));
        // A writer that succeeds without handing out an element is not an error: the primitive
        // then has no shape.
        if (shape) lmdbpfdxml::AppendChild(scope, primitive, shape.Get());
    }
    // Nothing in the try block returns, so the macro has to supply the result of the success path
    // as well as the handler for what was raised. The shape writers below end in the same way.
    LM_WRITER_CATCH(scope)
}

// Serves both the Point and the ConnectorFeature rows of the table, so both kinds of item need X
// and Y under these names. If X is copied and Y is refused, the caller gets null and not a point
// with one coordinate.
HRESULT LMDBPFDXML::MakePointXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement** element)
{
    LMTraceScope scope(u"LMDBPFDXML::MakePointXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        MakeShape(scope, *this, item, document, MainName::Point2d,
                  {{u"X", MainName::Point2dX}, {u"Y", MainName::Point2dY}}, element);
    }
    LM_WRITER_CATCH(scope)
}

// The start point goes to X1 and Y1 and the finish point to X2 and Y2. Keep the pairs together,
// since exchanging them would reverse the direction of the line.
HRESULT LMDBPFDXML::MakeLineXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement** element)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeLineXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        MakeShape(scope, *this, item, document, MainName::Line2d,
                  {{u"StartX", MainName::X1},
                   {u"StartY", MainName::Y1},
                   {u"FinishX", MainName::X2},
                   {u"FinishY", MainName::Y2}},
                  element);
    }
    LM_WRITER_CATCH(scope)
}

// The width goes through Rectangle2dWidth because the table's plain Width entry is the one the
// style writer uses for its line width element. X and Y have entries of their own here too, apart
// from those of a point or a text box.
HRESULT LMDBPFDXML::MakeRectangleXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement** element)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeRectangleXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        MakeShape(scope, *this, item, document, MainName::Rectangle2d,
                  {{u"X", MainName::Rectangle2dX},
                   {u"Y", MainName::Rectangle2dY},
                   {u"Width", MainName::Rectangle2dWidth},
                   {u"Height", MainName::Height},
                   {u"Angle", MainName::Angle},
                   {u"Orientation", MainName::Orientation}},
                  element);
    }
    LM_WRITER_CATCH(scope)
}

// The centre uses the entries Cx and Cy, while arcs and ellipses have their own prefixed ones.
// Choose the entry that belongs to the element when a row is copied from one shape to another.
HRESULT LMDBPFDXML::MakeCircleXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement** element)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeCircleXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        MakeShape(scope, *this, item, document, MainName::Circle2d,
                  {{u"Radius", MainName::Radius}, {u"CentreX", MainName::Cx}, {u"CentreY", MainName::Cy}},
                  element);
    }
    LM_WRITER_CATCH(scope)
}

// The arc is given by three points and an orientation, with no radius written. A reader has to
// derive it from the distance between centre and start: with the centre at (0, 0) and the start at
// (3, 4) it is 5.
HRESULT LMDBPFDXML::MakeArcXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement** element)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeArcXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        MakeShape(scope, *this, item, document, MainName::Arc2d,
                  {{u"StartX", MainName::Sx},
                   {u"StartY", MainName::Sy},
                   {u"CentreX", MainName::Arc2dCx},
                   {u"CentreY", MainName::Arc2dCy},
                   {u"FinishX", MainName::Ex},
                   {u"FinishY", MainName::Ey},
                   {u"Orientation", MainName::Orientation}},
                  element);
    }
    LM_WRITER_CATCH(scope)
}

// The major axis goes out as an X and a Y component. No minor axis is written, only the Ratio that
// accompanies the major one.
HRESULT LMDBPFDXML::MakeEllipseXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement** element)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeEllipseXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        MakeShape(scope, *this, item, document, MainName::Ellipse2d,
                  {{u"CentreX", MainName::Ellipse2dCx},
                   {u"CentreY", MainName::Ellipse2dCy},
                   {u"MajorAxisX", MainName::Mx},
                   {u"MajorAxisY", MainName::My},
                   {u"Ratio", MainName::Ratio},
                   {u"Orientation", MainName::Orientation}},
                  element);
    }
    LM_WRITER_CATCH(scope)
}

// Writes the same values as the ellipse plus a start and a finish angle, but through separate name
// entries for all of the shared ones except Orientation. A change to the ellipse's names therefore
// does not carry over to this element.
HRESULT LMDBPFDXML::MakeEllipticArcXML(LMObject* item, IXMLDOMDocument2* document, IXMLDOMElement** element)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeEllipticArcXML", kWriterTraceLevel, LMCE_MARK_INFO);
    try {
        MakeShape(scope, *this, item, document, MainName::EllipticArc2d,
                  {{u"CentreX", MainName::EllipticArc2dCx},
                   {u"CentreY", MainName::EllipticArc2dCy},
                   {u"MajorAxisX", MainName::EllipticArc2dMx},
                   {u"MajorAxisY", MainName::EllipticArc2dMy},
                   {u"Ratio", MainName::EllipticArc2dRatio},
                   {u"StartAngle", MainName::StartAngle},
                   {u"FinishAngle", MainName::EndAngle},
                   {u"Orientation", MainName::Orientation}},
                  element);
    }
    LM_WRITER_CATCH(scope)
}
