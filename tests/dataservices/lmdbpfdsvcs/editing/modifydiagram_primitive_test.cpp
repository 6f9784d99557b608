// Graphic primitives and text boxes matched step by step: each shape's attributes land where
// they belong with their kinds and nothing else moves, the style comes first, and a text box's
// parts are kept, cleared or rewritten as the client's element says.
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>
#include "editing/editingfixture.h"

namespace {

// Frame seeds known values, Match runs the editor, and Values reads the same attributes back. An
// attribute that still reads "7" or "old" was left alone, and one that reads "<unset>" was
// cleared.
class PrimitiveTest : public EditingTest {
protected:
    /// A drawn frame of the class with every named attribute holding 7 ("old" for a text).
    objectdb::ObjectId Frame(const OLECHAR* cls, const std::vector<const OLECHAR*>& attributes)
    {
        objectdb::ObjectId frame = Build().CreateIn(schematic, u"DrawnElements", cls);
        // These attributes are seeded as text; a name missing from this list is seeded with the
        // number 7.0. A new text attribute used by a row has to be added here, or its seed would
        // be of the wrong kind.
        const std::u16string_view texts[] = {u"String", u"Orientation", u"Font", u"Bold", u"Italic", u"Underlined",
                                             u"BorderLineStyle"};
        for (const OLECHAR* attribute : attributes) {
            if (std::find(std::begin(texts), std::end(texts), attribute) != std::end(texts))
                Build().SetText(frame, attribute, u"old", kCase);
            else
                Build().Set(frame, attribute, CComVariant(7.0), 0, kCase);
        }
        return frame;
    }
    // The values come back in the order of the names asked for, so a row's expected list must
    // follow the order of its attributes.
    std::vector<std::u16string> Values(objectdb::ObjectId frame, const std::vector<const OLECHAR*>& attributes)
    {
        std::vector<std::u16string> values;
        for (const OLECHAR* attribute : attributes)
            values.push_back(Value(frame, attribute));
        return values;
    }
    HRESULT Match(objectdb::ObjectId frame, const std::u16string& primitive)
    {
        // The shape is wrapped because MatchPrimitive is given the outer element and looks for the
        // Primitive inside it.
        ComPtr<IXMLDOMElement> element = Xml(u"<AnnotationElement><Primitive>" + primitive + u"</Primitive></AnnotationElement>");
        return Raised([&] { editor->MatchPrimitive(element.Get(), Obj(frame).Get()); });
    }
    // True when the Changed attribute holds at least one value in kCase; which values they are is
    // not looked at.
    bool NewlyChanged(objectdb::ObjectId frame)
    {
        ComPtr<LMAttribute> changed;
        return GetAttributeObjectWithCount(Obj(frame), u"Changed", kCase, changed) > 0;
    }
};

TEST_F(PrimitiveTest, EachShapeCarriesItsAttributesAsSentAndLeavesTheOthers)
{
    struct Row {
        const OLECHAR* cls;
        std::u16string primitive;
        std::vector<const OLECHAR*> attributes;
        std::vector<std::u16string> after;
    };
    // A shape writes the attributes its element names and no others. The second Arc sends only cx
    // and cy, so CentreX and CentreY become 5 and 6 while the four start and finish values stay 7
    // and the orientation stays "old". The Circle row puts an empty Style ahead of the shape and
    // sends a radius of -3, which is stored with its sign.
    const Row rows[] = {
        {u"Point", u"<Point2d x='1' y='2.5'/>", {u"X", u"Y"}, {u"1", u"2.5"}},
        {u"Line", u"<Line2d x1='1' y1='2' x2='3' y2='4'/>", {u"StartX", u"StartY", u"FinishX", u"FinishY"},
         {u"1", u"2", u"3", u"4"}},
        // The orientation is text, the angle a number, both as sent.
        {u"Rectangle", u"<Rectangle2d x='1' y='2' Width='3' Height='4' Angle='45' Orientation='Up'/>",
         {u"X", u"Y", u"Width", u"Height", u"Angle", u"Orientation"}, {u"1", u"2", u"3", u"4", u"45", u"Up"}},
        {u"Circle", u"<Style/><circle2D cx='1' cy='2' Radius='-3'/>", {u"CentreX", u"CentreY", u"Radius"}, {u"1", u"2", u"-3"}},
        {u"Arc", u"<Arc2d sx='1' sy='2' ex='3' ey='4' cx='5' cy='6' Orientation='CW'/>",
         {u"StartX", u"StartY", u"FinishX", u"FinishY", u"CentreX", u"CentreY", u"Orientation"},
         {u"1", u"2", u"3", u"4", u"5", u"6", u"CW"}},
        {u"Arc", u"<Arc2d cx='5' cy='6'/>",
         {u"StartX", u"StartY", u"FinishX", u"FinishY", u"CentreX", u"CentreY", u"Orientation"},
         {u"7", u"7", u"7", u"7", u"5", u"6", u"old"}},
        {u"Ellipse", u"<Ellipse2d cx='1' cy='2' mx='3' my='4' Ratio='0.5' Orientation='CCW'/>",
         {u"CentreX", u"CentreY", u"MajorAxisX", u"MajorAxisY", u"Ratio", u"Orientation"},
         {u"1", u"2", u"3", u"4", u"0.5", u"CCW"}},
        // No angle conversion: the end angle is stored as sent.
        {u"EllipticalArc", u"<EllipticArc2d cx='1' cy='2' mx='3' my='4' Ratio='0.5' StartAngle='30' EndAngle='90' Orientation='CW'/>",
         {u"CentreX", u"CentreY", u"MajorAxisX", u"MajorAxisY", u"Ratio", u"StartAngle", u"FinishAngle", u"Orientation"},
         {u"1", u"2", u"3", u"4", u"0.5", u"30", u"90", u"CW"}},
        // A shape element of another kind than the frame's writes only what it names.
        {u"Line", u"<Point2d x='1'/>", {u"X", u"Y", u"StartX"}, {u"1", u"7", u"7"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.primitive.begin(), row.primitive.end()));
        // A new frame for each row keeps the seeds intact, so a value written by one shape cannot
        // pass for one written by the next.
        objectdb::ObjectId frame = Frame(row.cls, row.attributes);
        EXPECT_EQ(Match(frame, row.primitive), S_OK) << std::string(raisedDesc.begin(), raisedDesc.end());
        EXPECT_EQ(Values(frame, row.attributes), row.after);
    }
}

TEST_F(PrimitiveTest, TheStyleComesFirstAndAnUnknownElementFailsAfterIt)
{
    struct Row {
        std::u16string primitive;
        HRESULT raised;
        std::u16string description;
        std::vector<std::u16string> after; // Colour, X
    };
    // The colour reads 9 even where the call fails, so a style already applied is not taken back
    // when the element after it is refused. A stray text node is refused like an unknown element,
    // while a second Style is accepted. 1e999 is beyond the range of a double and counts as no
    // number, which leaves X at 7.
    const Row rows[] = {
        {u"<Style><Colour Value='9'/></Style>", S_OK, u"", {u"9", u"7"}},
        {u"<Style><Colour Value='9'/></Style><Style/>", S_OK, u"", {u"9", u"7"}},
        {u"<Style><Colour Value='9'/></Style><Polygon2d x='1'/>", E_FAIL, u"Unknown primitive type requested\n", {u"9", u"7"}},
        {u"<Style><Colour Value='9'/></Style>text", E_FAIL, u"Unknown primitive type requested\n", {u"9", u"7"}},
        {u"<Point2d x='1e999'/>", E_INVALIDARG, u"The value '1e999' of x is not a number", {u"7", u"7"}},
        {u"", S_OK, u"", {u"7", u"7"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.primitive.begin(), row.primitive.end()));
        objectdb::ObjectId frame = Frame(u"Point", {u"X"});
        Build().Set(frame, u"Colour", CComVariant(LONG{7}));
        EXPECT_EQ(Match(frame, row.primitive), row.raised);
        // The last row follows three failing ones and expects an empty description, so the text of
        // an earlier failure must not linger.
        EXPECT_EQ(raisedDesc, row.description);
        EXPECT_EQ(Values(frame, {u"Colour", u"X"}), row.after);
    }
    // Without a Primitive nothing is matched.
    objectdb::ObjectId frame = Frame(u"Point", {u"X"});
    // The Point2d sits directly under the outer element here. It would set X to 1 if it were
    // matched, so the 7 read below shows that it was not.
    EXPECT_EQ(Raised([&] { editor->MatchPrimitive(Xml(u"<a><Point2d x='1'/></a>").Get(), Obj(frame).Get()); }), S_OK);
    EXPECT_EQ(Value(frame, u"X"), u"7");
}

// The order of these thirty names is the order of the expected values in the next test; adding,
// removing or moving a name means doing the same there.
const std::vector<const OLECHAR*> kTextAttributes = {
    u"String", u"X", u"Y", u"Width", u"WidthLock", u"Height", u"HeightLock", u"Angle", u"Units", u"Flow",
    u"Orientation", u"Shadow", u"Font", u"FontSize", u"Bold", u"Italic", u"Underlined", u"FillColour", u"Colour",
    u"JustificationVertical", u"JustificationHorizontal", u"AlignmentVertical", u"AlignmentHorizontal",
    u"BorderLineStyle", u"BorderWidth", u"BorderColour", u"MarginTop", u"MarginBottom", u"MarginLeft", u"MarginRight"};

TEST_F(PrimitiveTest, ATextBoxCarriesEveryPartWithItsKind)
{
    objectdb::ObjectId frame = Frame(u"Text", kTextAttributes);
    // A CDATA section cannot contain "]]>", so the text is split across two: the first ends with
    // "]]" and the second begins with ">". Joined, they must read as one string, "a <b> & ]]> c".
    ASSERT_EQ(Match(frame, u"<TextBox x='1' y='2' Width='3' WidthLock='1' Height='4' HeightLock='0' Angle='90' Units='2' "
                           u"Flow='1' Orientation='Down' Shadow='1' Font='Courier' FontSize='3.5' Bold='1' Italic='False' "
                           u"Underlined='True'><TextContent><![CDATA[a <b> & ]]]]><![CDATA[> c]]></TextContent>"
                           u"<FillColour Value='11'/><FontColour Value='12'/><Justification Vertical='1' Horizontal='2'/>"
                           u"<Alignment Vertical='3' Horizontal='4'/><BorderStyle LineStyle='Dash' Width='0.5' Value='13'/>"
                           u"<Margins Top='5' Bottom='6' Left='7.5' Right='8'/></TextBox>"),
              S_OK)
        << std::string(raisedDesc.begin(), raisedDesc.end());
    // Two names differ between the XML and the database: FontColour lands in Colour, and the Value
    // of BorderStyle in BorderColour. The flags keep the spelling they were sent with, so Bold
    // reads "1" while Italic reads "False".
    const std::vector<std::u16string> expected = {
        u"a <b> & ]]> c", u"1", u"2", u"3", u"1", u"4", u"0", u"90", u"2", u"1", u"Down", u"1", u"Courier", u"3.5",
        u"1", u"False", u"True", u"11", u"12", u"1", u"2", u"3", u"4", u"Dash", u"0.5", u"13", u"5", u"6", u"7.5", u"8"};
    EXPECT_EQ(Values(frame, kTextAttributes), expected);
    EXPECT_TRUE(NewlyChanged(frame));
}

// Leaving a part out means different things for different parts. A missing FillColour or
// FontColour clears its attribute, whereas missing text or a missing BorderStyle keeps what was
// there.
TEST_F(PrimitiveTest, ATextBoxKeepsTheTextAndBorderColourItLeavesOutAndClearsItsFillAndFontColours)
{
    struct Row {
        std::u16string textBox;
        std::vector<std::u16string> after; // String, FillColour, Colour, BorderColour, BorderWidth
        bool newlyChanged;
    };
    // A fill value of 0 is stored as a real colour, while a FontColour without a Value clears. An
    // empty TextContent counts as no text and keeps "old". A BorderStyle that is present but has
    // no Value clears the border colour: the third row sets the width to 2 and loses the 7.
    const Row rows[] = {
        {u"<TextBox/>", {u"old", u"<unset>", u"<unset>", u"7", u"7"}, false},
        {u"<TextBox><TextContent/><FillColour Value='0'/><FontColour/></TextBox>", {u"old", u"0", u"<unset>", u"7", u"7"}, false},
        // The same text is written again and marks the box for redrawing.
        {u"<TextBox><TextContent>old</TextContent><BorderStyle Width='2'/></TextBox>",
         {u"old", u"<unset>", u"<unset>", u"<unset>", u"2"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.textBox.begin(), row.textBox.end()));
        objectdb::ObjectId frame = Frame(u"Text", {u"String", u"BorderWidth"});
        // The colours are seeded here as LONG and not through Frame, which would store them as
        // doubles.
        for (const OLECHAR* colour : {u"FillColour", u"Colour", u"BorderColour"})
            Build().Set(frame, colour, CComVariant(LONG{7}), 0, kCase);
        EXPECT_EQ(Match(frame, row.textBox), S_OK);
        EXPECT_EQ(Values(frame, {u"String", u"FillColour", u"Colour", u"BorderColour", u"BorderWidth"}), row.after);
        // The first two rows clear colours and still expect no mark, so clearing a colour is not
        // enough to have the box marked.
        EXPECT_EQ(NewlyChanged(frame), row.newlyChanged);
    }
}

} // namespace
