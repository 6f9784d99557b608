// Text boxes: every attribute and child present or absent, the text as CDATA, values read for
// the current case, and a page that carries a text holding "]]>".
#include <string>
#include <utility>

#include "reading/lmdbpfdxml_annotationfixture.h"
#include "reading/readingfixture.h"

namespace {

using objectdb::ObjectId;

// Text boxes are built with all, none or some of their values, written through MakeTextBoxXML or
// the whole annotation, and compared in compact form. The cases differ in what a missing value
// does: it may leave a default, an empty element or nothing at all, depending on the value and on
// whether the class has the attribute. Two tests also check the thread's error object, because a
// missing optional value must not leave an error behind a successful write. The last test goes
// through a full page request, so the text is read back from the answer the host gives.
class TextBoxXmlTest : public AnnotationTest {
protected:
    std::u16string TextBox(ObjectId item)
    {
        return Made([&](LMDBPFDXML& xml, IXMLDOMDocument2* document, IXMLDOMElement** e) {
            return xml.MakeTextBoxXML(Obj(item), document, e);
        });
    }
};

TEST_F(TextBoxXmlTest, EveryAttributeAndChildInOrder)
{
    ObjectId text = Build().Create(u"Text");
    objectdb::Builder build = Build();
    // The string holds characters that would need escaping in ordinary XML text; inside CDATA they
    // are expected back as they are. Bold, Italic and Underlined are texts here, passed on
    // unchanged.
    build.SetText(text, u"String", u"a < b & c")
        .SetText(text, u"Orientation", u"Across")
        .SetText(text, u"Font", u"Arial")
        .SetText(text, u"Bold", u"True")
        .SetText(text, u"Italic", u"False")
        .SetText(text, u"Underlined", u"False")
        .SetText(text, u"BorderLineStyle", u"Solid");
    // HeightLock and Shadow are 0 on purpose: a stored zero is still written.
    const std::pair<const OLECHAR*, double> reals[] = {
        {u"X", 1}, {u"Y", 2}, {u"Width", 30}, {u"WidthLock", 1}, {u"Height", 40}, {u"HeightLock", 0},
        {u"Angle", 0.5}, {u"Units", 1}, {u"Flow", 2}, {u"Shadow", 0}, {u"FontSize", 10}, {u"BorderWidth", 0.25},
        {u"JustificationVertical", 1}, {u"JustificationHorizontal", 2}, {u"AlignmentVertical", 3},
        {u"AlignmentHorizontal", 4}, {u"MarginTop", 5}, {u"MarginBottom", 6}, {u"MarginLeft", 7}, {u"MarginRight", 8}};
    for (const auto& [attribute, value] : reals)
        SetReal(text, attribute, value);
    // The three colours end up in different places: FillColour keeps its name, Colour becomes
    // FontColour, and BorderColour is the Value of BorderStyle.
    SetLong(text, u"FillColour", 16777215);
    SetLong(text, u"Colour", 255);
    SetLong(text, u"BorderColour", 65280);

    EXPECT_EQ(TextBox(text),
              u"TextBox(x=1 y=2 Width=30 WidthLock=1 Height=40 HeightLock=0 Angle=0.5 Units=1 Flow=2 Orientation=Across"
              u" Shadow=0 Font=Arial FontSize=10 Bold=True Italic=False Underlined=False)"
              u"{TextContent{<![CDATA[a < b & c]]>} FillColour(Value=16777215) FontColour(Value=255)"
              u" Justification(Vertical=1 Horizontal=2) BorderStyle(Value=65280 LineStyle=Solid Width=0.25)"
              u" Alignment(Vertical=3 Horizontal=4) Margins(Top=5 Bottom=6 Left=7 Right=8)}");
    EXPECT_EQ(hr, S_OK);
}

TEST_F(TextBoxXmlTest, WithoutTextAndColoursTheirChildrenAreEmptyOrAbsent)
{
    ObjectId text = Build().Create(u"Text");
    // Clears what an earlier call on this thread may have left, so that an error object found at
    // the end can only come from this write.
    SetErrorInfo(0, nullptr);
    // Numbers default to 0 and texts to empty, but a colour has no default: FillColour and
    // FontColour disappear, and BorderStyle stays without its Value. TextContent is kept, with no
    // CDATA section in it.
    EXPECT_EQ(TextBox(text),
              u"TextBox(x=0 y=0 Width=0 WidthLock=0 Height=0 HeightLock=0 Angle=0 Units=0 Flow=0 Orientation= Shadow=0"
              u" Font= FontSize=0 Bold= Italic= Underlined=){TextContent Justification(Vertical=0 Horizontal=0)"
              u" BorderStyle(LineStyle= Width=0) Alignment(Vertical=0 Horizontal=0)"
              u" Margins(Top=0 Bottom=0 Left=0 Right=0)}");
    EXPECT_EQ(hr, S_OK);
    // The missing fill colour is no failure of the box: no error object is left behind.
    ComPtr<IErrorInfo> left;
    // GetErrorInfo answers S_FALSE when the thread has no error object, so anything but S_OK is
    // the good outcome.
    EXPECT_NE(GetErrorInfo(0, &left), S_OK);
}

TEST_F(TextBoxXmlTest, ValuesAreReadForTheCurrentCase)
{
    ObjectId text = Build().Create(u"Text");
    Build().SetText(text, u"String", u"base").SetText(text, u"String", u"upset", 2);
    main->m_currentCase = 2;
    EXPECT_NE(TextBox(text).find(u"{TextContent{<![CDATA[upset]]>} "), std::u16string::npos);
    // Case 1 has no text of its own and falls back to the base value; the text of case 2 must not
    // leak into it.
    main->m_currentCase = 1;
    EXPECT_NE(TextBox(text).find(u"{TextContent{<![CDATA[base]]>} "), std::u16string::npos);
}

TEST_F(SparseAnnotationTest, TextBoxOfAClassWithOnlyAPosition)
{
    ObjectId text = Build().Create(u"Text");
    SetReal(text, u"X", 1.5);
    SetErrorInfo(0, nullptr);
    // Where the class lacks the attributes, the four grouping elements are still written but
    // empty. TextContent is gone entirely, unlike for a class that has String but no value for it.
    // Y is declared and unset, so it is 0.
    EXPECT_EQ(AnnotationShape(text, u"/AnnotationElement/Primitive/TextBox"),
              u"TextBox(x=1.5 y=0){Justification BorderStyle Alignment Margins}");
    ComPtr<IErrorInfo> left;
    EXPECT_NE(GetErrorInfo(0, &left), S_OK);
}

TEST_F(ReadingTest, TextHoldingTheEndOfACdataSectionOrAControlCharacterPagesAsWellFormedXml)
{
    // A character XML cannot hold (here a vertical tab) is the only thing left out.
    const std::u16string content = u"keep ]]> this & <that>";
    objectdb::Builder build = Build();
    // Created among the schematic's DrawnElements, so that opening the diagram brings it into the
    // page.
    ObjectId text = build.CreateIn(schematic, u"DrawnElements", u"Text");
    // The space after \x0B matters: a hex escape takes in every hex digit that follows it. With
    // the control character removed, this is exactly `content`.
    build.SetText(text, u"String", u"keep ]]> this\x0B & <that>");
    lmhost::CallResult r = Request(u"RadAzuDiagram::Open", u"Status=\"1\"");
    ASSERT_EQ(r.hr, S_OK) << std::string(r.errorDescription.begin(), r.errorDescription.end());
    ParsedText answer(r.document);
    // Parsing is a check of its own: a raw "]]>" ending the section early, or the control
    // character left in, would make the whole answer unreadable, not just this text.
    ASSERT_TRUE(answer.Loaded()) << std::string(r.document.begin(), r.document.end());
    EXPECT_EQ(answer.Text(u"/Response/Document/AnnotationElement/Primitive/TextBox/TextContent"), content);
    // Still CDATA and nothing else: the sections it is split into at "]]>" read back as one.
    EXPECT_EQ(answer.Shape(u"/Response/Document/AnnotationElement/Primitive/TextBox/TextContent"),
              u"TextContent{<![CDATA[" + content + u"]]>}");
}

} // namespace
