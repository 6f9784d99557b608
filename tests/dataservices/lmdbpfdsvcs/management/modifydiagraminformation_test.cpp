// "DwgManagement::ModifyDiagram": a diagram's name and sheet written in the request's case, which
// becomes the diagram's default case and stays Main's; bad requests change nothing.
#include <string>

#include "management/managementfixture.h"

namespace {

// Exercises the request that rewrites a diagram's name and sheet for one case. Modify sends the
// request through Main's host, and the tests then read the stored values back with Value, naming
// the case for what the request wrote and leaving it out for the base value. Main keeps its
// current case between requests, so a second request in a test starts from the case the first one
// set.
class ModifyDiagramInformationTest : public ManagementTest {
protected:
    lmhost::CallResult Modify(objectdb::ObjectId id, const std::u16string& more)
    {
        return Request(u"DwgManagement::ModifyDiagram", id, more);
    }
};

TEST_F(ModifyDiagramInformationTest, TheValuesGoToTheRequestsCaseWhichStaysCurrentAndBecomesTheDefault)
{
    // Case 3 has to exist before the request names it; a number without a case, such as 9 in the
    // table below, is answered with LM_E_NOOBJECT.
    host->Database().GetStore().CaseNames()[3] = u"Three";
    const objectdb::ObjectId diagram = DiagramWithFrame(u"P-1");
    const objectdb::ObjectId frame = HeldId(diagram, u"CurrentSchematic");
    lmhost::CallResult r =
        Modify(diagram, u" Name=\"P-1 case 3\" SheetSizeOption=\"A4\" SheetHeight=\"210\" SheetWidth=\"297\" Case=\"3\"");
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    ParsedXml answer(r.document);
    ASSERT_EQ(answer.Select(u"/Response/Document").size(), 1u);
    EXPECT_EQ(ParsedXml::AttrOf(answer.Select(u"/Response/Document")[0], u"Name"), u"P-1 case 3");
    EXPECT_EQ(Value(diagram, u"DocumentName", 3), u"P-1 case 3");
    EXPECT_EQ(Value(frame, u"SheetHeight", 3), u"210");
    EXPECT_EQ(Value(frame, u"SheetHeight"), u"<unset>") << "the base value is not written";
    EXPECT_EQ(Value(diagram, u"DefaultCase"), u"3");
    // The next request gives no Case and relies on this 3 still being current.
    EXPECT_EQ(main->m_currentCase, 3);

    // Without Case the current case is used; what the request leaves out is emptied or cleared.
    ASSERT_EQ(Modify(diagram, u" Name=\"P-1 again\"").hr, S_OK);
    EXPECT_EQ(Value(diagram, u"DocumentName", 3), u"P-1 again");
    // The two left-out values end differently: the text SheetSize holds an empty string, while the
    // number SheetHeight holds no value at all.
    EXPECT_EQ(Value(frame, u"SheetSize", 3), u"");
    EXPECT_EQ(Value(frame, u"SheetHeight", 3), u"<unset>");
}

TEST_F(ModifyDiagramInformationTest, BadRequestsChangeNothing)
{
    const objectdb::ObjectId diagram = DiagramWithFrame(u"P-1");
    // Only frame 2 is made, not the 1 that DiagramWithFrame uses for a current frame, so the
    // request finds no schematic for the sheet.
    const objectdb::ObjectId noFrame = DiagramWithFrames({2});
    const objectdb::ObjectId pump = Build().Create(u"Pump");
    const struct {
        objectdb::ObjectId id;
        const char16_t* more;
        HRESULT hr;
        const char16_t* desc;
    } cases[] = {
        {diagram, u" Name=\"X\" SheetHeight=\"tall\"", E_INVALIDARG, u"The value 'tall' of SheetHeight is not a number"},
        {diagram, u" Name=\"X\" SheetWidth=\"INF\"", E_INVALIDARG, u"The value 'INF' of SheetWidth is not a number"},
        {diagram, u" Name=\"X\" SheetWidth=\"0.3x\"", E_INVALIDARG, u"The value '0.3x' of SheetWidth is not a number"},
        {diagram, u" Name=\"X\" Case=\"9\"", LM_E_NOOBJECT, nullptr}, // no such case
        {diagram, u" Name=\"X\" Case=\"0\"", LM_E_NOOBJECT, nullptr},
        {diagram, u" Name=\"X\" Case=\"-1\"", LM_E_NOOBJECT, nullptr},
        {diagram, u" Name=\"X\" Case=\"2x\"", E_INVALIDARG, u"The value '2x' of Case is not a whole number"},
        {noFrame, u" Name=\"X\"", E_FAIL, u"Schematic frame was not found"},
        {pump, u" Name=\"X\"", E_FAIL, nullptr},
        {0, u" Name=\"X\"", S_OK, nullptr},
    };
    // The rows share one set of objects, and the checks after the loop look at what all of them
    // together left.
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.more));
        lmhost::CallResult r = Modify(c.id, c.more);
        EXPECT_EQ(r.hr, c.hr);
        if (c.desc) {
            EXPECT_EQ(FirstDesc(r.errorDescription), c.desc);
        }
        // Id 0 is the one row that succeeds: it names no diagram, and the answer then has no
        // Document.
        if (c.hr == S_OK) {
            EXPECT_TRUE(ParsedXml(r.document).Select(u"/Response/Document").empty());
        }
    }
    EXPECT_EQ(Value(diagram, u"DocumentName"), u"P-1");
    EXPECT_EQ(Value(diagram, u"DefaultCase"), u"<unset>");
    EXPECT_EQ(Value(noFrame, u"DocumentName"), u"<unset>");
}

} // namespace
