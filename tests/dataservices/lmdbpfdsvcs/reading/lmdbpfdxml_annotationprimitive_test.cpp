// Styles and colours, and the Primitive element of each kind of shape.
#include <string>
#include <vector>

#include "reading/lmdbpfdxml_annotationfixture.h"

namespace {

using objectdb::ObjectId;

// The tests build a drawn item, run one writer of LMDBPFDXML on it and compare the resulting tree
// in its compact form, so a change of names, order or number format shows up as a text difference.
// Most go through Filled, which hands the writer a bare "Probe" element and keeps its HRESULT in
// `hr`; that has to be checked before the next probe overwrites it. The last two tests take the
// longer way through MakeAnnotationXML inside a host call, which also shows where Primitive stands
// in the whole annotation.
class PrimitiveXmlTest : public AnnotationTest {
protected:
    // The base style lands on "Probe" itself as an attribute, while colour, line style and width
    // become its children.
    std::u16string Style(ObjectId item)
    {
        return Filled([&](LMDBPFDXML& xml, IXMLDOMDocument2* document, IXMLDOMElement* e) {
            return xml.MakeStyleXML(Obj(item), document, e);
        });
    }
    // The writer appends to "Probe" twice: the Style element first, where the item has one, then
    // the element for its shape.
    std::u16string Primitive(ObjectId item)
    {
        return Filled([&](LMDBPFDXML& xml, IXMLDOMDocument2* document, IXMLDOMElement* e) {
            return xml.MakePrimitiveXML(Obj(item), document, e);
        });
    }
};

TEST_F(PrimitiveXmlTest, StyleWithBaseStyleColourLineStyleAndWidth)
{
    ObjectId line = Build().Create(u"Line");
    // The line style is set before the colour here but comes after it in the expected text: the
    // order is the writer's, not that of the stored values.
    Build().SetText(line, u"BaseStyle", u"Thick").SetText(line, u"LineStyle", u"Dashed");
    SetLong(line, u"Colour", 255);
    SetReal(line, u"LineWidth", 0.35);
    EXPECT_EQ(Style(line), u"Probe(BaseStyle=Thick){Colour(Value=255) LineStyle(Name=Dashed) Width(Value=0.35)}");
    EXPECT_EQ(hr, S_OK);
}

TEST_F(PrimitiveXmlTest, StyleWithoutValuesForTheCurrentCase)
{
    // No base style: "Normal". A colour is the stored integer, sign and all. A width set only
    // for another case is no width for this one.
    ObjectId line = Build().Create(u"Line");
    // Stored for the base case, so cases 2 and 3 below both see it. Written as unsigned it would
    // read 4278190080.
    SetLong(line, u"Colour", -16777216);
    SetReal(line, u"LineWidth", 0.5, 3);
    // Filled makes a new LMDBPFDXML over the same Main for each call, so changing the case here is
    // enough to affect the next probe.
    main->m_currentCase = 2;
    EXPECT_EQ(Style(line), u"Probe(BaseStyle=Normal){Colour(Value=-16777216)}");
    main->m_currentCase = 3;
    EXPECT_EQ(Style(line), u"Probe(BaseStyle=Normal){Colour(Value=-16777216) Width(Value=0.5)}");
    // An object whose class has none of the attributes gets an empty style.
    EXPECT_EQ(Style(Build().Create(u"Folder")), u"Probe");
}

TEST_F(PrimitiveXmlTest, EachShapeWithItsAttributesInOrder)
{
    struct Value {
        const OLECHAR* attribute;
        double value;
    };
    struct Row {
        const OLECHAR* cls;
        std::vector<Value> values;
        const OLECHAR* shape;
    };
    // Shape attributes have their own names and order: CentreX becomes cx, FinishX becomes x2 or
    // ex, FinishAngle becomes EndAngle. The numbers also pin the format: whole values carry no
    // decimal point, 0.1 stays 0.1, and 2.5e-7 comes out with a two-digit exponent as 2.5e-07.
    const Row rows[] = {
        {u"Point", {{u"X", 1}, {u"Y", 2}}, u"Point2d(x=1 y=2)"},
        {u"ConnectorFeature", {{u"X", 10.5}, {u"Y", 20}}, u"Point2d(x=10.5 y=20)"},
        {u"Line", {{u"StartX", 1}, {u"StartY", 2}, {u"FinishX", 3}, {u"FinishY", 4}}, u"Line2d(x1=1 y1=2 x2=3 y2=4)"},
        {u"Rectangle",
         {{u"X", 1}, {u"Y", 2}, {u"Width", 30}, {u"Height", 40}, {u"Angle", 0.5}},
         u"Rectangle2d(x=1 y=2 Width=30 Height=40 Angle=0.5 Orientation=Clockwise)"},
        {u"Circle", {{u"Radius", 5}, {u"CentreX", 6}, {u"CentreY", 7}}, u"Circle2d(Radius=5 cx=6 cy=7)"},
        {u"Arc",
         {{u"StartX", 1}, {u"StartY", 2}, {u"CentreX", 3}, {u"CentreY", 4}, {u"FinishX", 5}, {u"FinishY", 6}},
         u"Arc2d(sx=1 sy=2 cx=3 cy=4 ex=5 ey=6 Orientation=Clockwise)"},
        {u"Ellipse",
         {{u"CentreX", 1}, {u"CentreY", 2}, {u"MajorAxisX", 3}, {u"MajorAxisY", 4}, {u"Ratio", 0.1}},
         u"Ellipse2d(cx=1 cy=2 mx=3 my=4 Ratio=0.1 Orientation=Clockwise)"},
        {u"EllipticalArc",
         {{u"CentreX", 1}, {u"CentreY", 2}, {u"MajorAxisX", 3}, {u"MajorAxisY", 4}, {u"Ratio", 2.5e-7},
          {u"StartAngle", 2.5}, {u"FinishAngle", 90}},
         u"EllipticArc2d(cx=1 cy=2 mx=3 my=4 Ratio=2.5e-07 StartAngle=2.5 EndAngle=90 Orientation=Clockwise)"},
    };
    for (const Row& row : rows) {
        ObjectId item = Build().Create(row.cls);
        for (const Value& v : row.values)
            SetReal(item, v.attribute, v.value);
        // Set for every row, also for points, lines and circles, whose expected shape has no
        // Orientation; this shows that those writers leave it out.
        Build().SetText(item, u"Orientation", u"Clockwise");
        EXPECT_EQ(Primitive(item), u"Probe{Style(BaseStyle=Normal) " + std::u16string(row.shape) + u"}");
        EXPECT_EQ(hr, S_OK);
    }
}

TEST_F(PrimitiveXmlTest, LabelHasNoStyleAndSymbolsGetASymbolInstance)
{
    ObjectId label = Build().Create(u"LabelSymbol");
    // Only the first 17 characters are compared, exactly the length of the expected prefix; a
    // Style element before the label would already break the match.
    EXPECT_EQ(Primitive(label).substr(0, 17), u"Probe{SmartLabel(");
    for (const OLECHAR* cls : {u"ObjectSymbol", u"Annotation", u"Arrow", u"Cloud", u"DrawingConnector"})
        EXPECT_EQ(Primitive(Build().Create(cls)).substr(0, 48), u"Probe{Style(BaseStyle=Normal) SymbolInstance(Sym");
}

TEST_F(PrimitiveXmlTest, UnrecognisedClassLeavesTheStyleAndFails)
{
    // Style is appended before the class is matched to a shape, and the failure does not take it
    // back, so the caller's element is left partly filled.
    EXPECT_EQ(Primitive(Build().Create(u"Leader")), u"Probe{Style(BaseStyle=Normal)}");
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(FirstDesc(TakeThreadDescription()), u"Unrecognised Annotation class");
}

TEST_F(PrimitiveXmlTest, MissingArgumentsAnswerEPointer)
{
    // A valid item, document and element are prepared so that the null argument is the one thing
    // wrong in each call.
    ObjectId line = Build().Create(u"Line");
    ComPtr<IXMLDOMDocument2> document;
    CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&document));
    ComPtr<IXMLDOMElement> element;
    CComBSTR name(u"Probe");
    document->createElement(name, &element);
    LMDBPFDXML xml(main.Get(), 1);
    // Hides the fixture's `text`. It must still be null at the end, which shows that the call
    // refused for its null item wrote no string.
    CComBSTR text;
    EXPECT_EQ(xml.MakeAnnotationXML(nullptr, VARIANT_TRUE, &text), E_POINTER);
    EXPECT_EQ(xml.MakeAnnotationXML(Obj(line), VARIANT_TRUE, nullptr), E_POINTER);
    EXPECT_EQ(xml.MakeLineXML(Obj(line), document.Get(), nullptr), E_POINTER);
    EXPECT_EQ(xml.MakeTextBoxXML(Obj(line), document.Get(), nullptr), E_POINTER);
    EXPECT_EQ(xml.MakeStyleXML(nullptr, document.Get(), element.Get()), E_POINTER);
    EXPECT_EQ(xml.MakePrimitiveXML(Obj(line), document.Get(), nullptr), E_POINTER);
    // ReleaseAndGetAddressOf drops the element made above, so this call has to stay after the ones
    // that pass element.Get().
    EXPECT_EQ(xml.MakeSymbolXML(nullptr, document.Get(), element.ReleaseAndGetAddressOf()), E_POINTER);
    EXPECT_TRUE(text.IsNull());
}

TEST_F(SparseAnnotationTest, ShapeAttributesTheClassLacksAreLeftOut)
{
    ObjectId line = Build().Create(u"Line");
    // The sparse Line class declares StartY and FinishX but not FinishY: the two unset ones are
    // written as 0, while y2 is missing altogether. Style has no BaseStyle either, since a class
    // without that attribute does not get the "Normal" default.
    SetReal(line, u"StartX", 1);
    EXPECT_EQ(AnnotationShape(line, u"/AnnotationElement/Primitive"), u"Primitive{Style Line2d(x1=1 y1=0 x2=0)}");
}

TEST_F(AnnotationTest, MarkupLineIsWrittenWithItsShape)
{
    ObjectId line = Build().Create(u"Line");
    Build().Set(line, u"MarkUp", CComVariant(true));
    // Only one end coordinate is set; the other three come out as 0. Category and ClientId are
    // likewise written with empty values rather than dropped, and SubClass stays as an empty
    // element.
    SetReal(line, u"FinishX", 8);
    EXPECT_EQ(AnnotationShape(line), u"AnnotationElement(Category= ClientId= ServerReference=" + Id16(line) +
                                         u" MarkUp=True IsRepresentedObjEditable=True IsRepresentedObjConnectable=False)"
                                         u"{Primitive{Style(BaseStyle=Normal) Line2d(x1=0 y1=0 x2=8 y2=0)} SubClass}");
}

} // namespace
