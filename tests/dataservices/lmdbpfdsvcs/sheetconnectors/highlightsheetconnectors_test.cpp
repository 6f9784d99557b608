// The highlight of a diagram's sheet connectors: linked ones green, unlinked ones red, each set
// ascending and once; the answers with nothing to show and the failures.
#include <initializer_list>
#include <string>

#include "sheetconnectors/sheetconnectorqueriesfixture.h"

namespace {

using objectdb::ObjectId;

class HighlightSheetConnectorsTest : public SheetConnectorQueriesTest {
protected:
    lmhost::CallResult Highlight(LONG document)
    {
        return Request(u"HighlightSheetConnectors", u"<HighlightSheetConnectors DocumentId=\"" + N(document) + u"\"/>");
    }
    /// One highlight set as the answer shows it.
    static std::u16string Set(LONG colour, std::initializer_list<ObjectId> ids)
    {
        std::u16string text = u"Highlight Mode=Add{Colour Value=" + N(colour);
        for (ObjectId id : ids) text += u"; AnnotationRef ServerReference=" + N(id);
        return text + u"}";
    }
    static std::u16string ModifyDoc(ObjectId document, const std::u16string& sets)
    {
        return u"ModifyDoc DocumentId=" + N(document) + u" Status=1{" + sets + u"}";
    }
};

TEST_F(HighlightSheetConnectorsTest, LinkedGreenFirstThenUnlinkedRedEachAscending)
{
    const Sheet a = MakeSheet(), b = MakeSheet();
    Side free1 = MakeSide(a, u"S-1", u"End");
    Side linked1 = MakeSide(a, u"S-2", u"Start");
    Side free2 = MakeSide(a, u"S-3", u"End");
    Side partner = MakeSide(b, u"S-4", u"Start");
    Link(linked1.drawing, partner.drawing, b, partner.line);
    Side linked2 = MakeSide(a, u"S-5", u"End");
    // Linked means LinkedDiagram holds a diagram, whether or not the partner is still there.
    Build().SetObject(linked2.drawing, u"LinkedDiagram", b.diagram);
    // A symbol of the diagram is no sheet connector.
    Build().CreateIn(a.frame, u"DrawnElements", u"ObjectSymbol");

    lmhost::CallResult r = Highlight(a.diagram);
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(Shape(r), ModifyDoc(a.diagram, Set(65280, {linked1.drawing, linked2.drawing}) + u"; " +
                                                 Set(255, {free1.drawing, free2.drawing})));
    EXPECT_EQ(Shape(Highlight(b.diagram)), ModifyDoc(b.diagram, Set(255, {partner.drawing})));

    const Sheet c = MakeSheet();
    Side only = MakeSide(c, u"S-6", u"End");
    Link(only.drawing, partner.drawing, b, partner.line);
    EXPECT_EQ(Shape(Highlight(c.diagram)), ModifyDoc(c.diagram, Set(65280, {only.drawing})));
}

TEST_F(HighlightSheetConnectorsTest, AValueWithoutObjectIsPassedOverAndNothingToShowAnswersNothing)
{
    const Sheet a = MakeSheet();
    // The first drawn value is set but holds no object: the rest still shows.
    CComVariant null;
    null.vt = VT_NULL;
    Build().Set(a.frame, u"DrawnElements", null, 1);
    Side kept = MakeSide(a, u"S-2", u"End");
    lmhost::CallResult r = Highlight(a.diagram);
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(Shape(r), ModifyDoc(a.diagram, Set(255, {kept.drawing})));

    const Sheet plain = MakeSheet();
    MakeLine(plain, u"S-3", 0, 0, 10, 0);
    const ObjectId frameless = Build().Create(u"Diagram");
    for (LONG document : {LONG(plain.diagram), LONG(frameless), LONG{0}, LONG{-1}}) {
        SCOPED_TRACE(document);
        r = Highlight(document);
        EXPECT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
        EXPECT_EQ(Shape(r), u"");
        EXPECT_TRUE(r.messages.empty());
    }
}

TEST_F(HighlightSheetConnectorsTest, AnIdOfNoObjectAndBadTextFailReported)
{
    for (const std::u16string& request : {std::u16string(u"<HighlightSheetConnectors DocumentId=\"999999\"/>"),
                                          std::u16string(u"<HighlightSheetConnectors DocumentId=\"4294967297\"/>"),
                                          std::u16string(u"<HighlightSheetConnectors")}) {
        SCOPED_TRACE(ToUtf8(request));
        lmhost::CallResult r = Request(u"HighlightSheetConnectors", request);
        EXPECT_TRUE(FAILED(r.hr));
        if (request.back() == u'>') {
            // beyond 32 bits: no whole number, never the id it wraps onto
            EXPECT_EQ(r.hr, request.find(u"4294967297") == std::u16string::npos ? LM_E_NOOBJECT : E_INVALIDARG);
        }
        const auto errors = Messages(r, lmhost::HostMessage::Kind::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(FirstDesc(errors[0]), FirstDesc(r.errorDescription));
    }
}

} // namespace
