// "DwgManagement::ListDiagramsForObject": the diagrams and states that show an object, a pipe
// through its first segment on a diagram or else its first terminator, a piping system through
// its parts; holes in the lists passed over; bad requests answered without a report.
#include <string>
#include <vector>

#include "management/managementfixture.h"

namespace {

class ListDiagramsForObjectTest : public ManagementTest {
protected:
    lmhost::CallResult List(objectdb::ObjectId id)
    {
        return host->Call(u"DwgManagement::ListDiagramsForObject",
                          u"<Object ServerReference=\"" + ToUtf16(std::to_string(id)) + u"\"/>");
    }
    /// "id:status" of each Document of the answer's Folder.
    static std::vector<std::u16string> Shown(const lmhost::CallResult& r)
    {
        std::vector<std::u16string> shown;
        for (const auto& document : ParsedXml(r.document).Select(u"/Response/Folder/Document"))
            shown.push_back(ParsedXml::AttrOf(document, u"ServerReference") + u":" +
                            ParsedXml::AttrOf(document, u"Status"));
        return shown;
    }
    static std::u16string Of(objectdb::ObjectId id, LONG status)
    {
        return ToUtf16(std::to_string(id)) + u":" + ToUtf16(std::to_string(status));
    }
    /// Draws the object on the diagram's current frame.
    void Draw(objectdb::ObjectId diagram, objectdb::ObjectId object, const OLECHAR* cls = u"ObjectSymbol")
    {
        Build().SetObject(Build().CreateIn(HeldId(diagram, u"CurrentSchematic"), u"DrawnElements", cls), u"Represents",
                          object);
    }
    /// Unsets the first value of the object's list, which leaves a hole there.
    void HoleAt(objectdb::ObjectId object, const OLECHAR* list)
    {
        ComPtr<LMAttribute> values;
        GetAttributeObject(Obj(object), list, values);
        ASSERT_EQ(values->UnsetValue(CComVariant(LONG(1))), S_OK);
        ASSERT_FALSE(IsAttributeValueSetAt(values, 1));
    }
    /// A pipe segment whose one connection is drawn on the diagram (none: not drawn).
    objectdb::ObjectId Segment(objectdb::ObjectId diagram)
    {
        objectdb::ObjectId segment = Build().Create(u"BasicPipeSegment");
        objectdb::ObjectId connection = Build().Create(u"BasicPPIDConnection");
        Build().SetObject(connection, u"PipeSegments", segment);
        if (diagram) Draw(diagram, connection, u"Connector");
        return segment;
    }
};

TEST_F(ListDiagramsForObjectTest, APipeShowsOnlyItsFirstSegmentOnADiagramElseItsFirstTerminator)
{
    const objectdb::ObjectId d1 = DiagramWithFrame(u"D-1");
    const objectdb::ObjectId d2 = DiagramWithFrame(u"D-2");
    const objectdb::ObjectId pipe = Build().Create(u"Pipe");
    // Segments: a hole, one drawn nowhere, one on D-1, one on D-2.
    for (objectdb::ObjectId segment : {Segment(0), Segment(0), Segment(d1), Segment(d2)})
        Build().Add(pipe, u"Segments", segment);
    HoleAt(pipe, u"Segments");
    const objectdb::ObjectId nozzle = Build().Create(u"Nozzle");
    Draw(d2, nozzle);
    Build().Add(pipe, u"Terminators", nozzle);
    lmhost::CallResult r = List(pipe);
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(Shown(r), std::vector<std::u16string>{Of(d1, 1)});

    const objectdb::ObjectId undrawn = Build().Create(u"Pipe");
    Build().SetObject(Segment(0), u"PipeReference", undrawn);
    Build().Add(undrawn, u"Terminators", nozzle);
    EXPECT_EQ(Shown(List(undrawn)), std::vector<std::u16string>{Of(d2, 1)}) << "the terminator's diagram";
}

TEST_F(ListDiagramsForObjectTest, EachRepresentationGivesItsDiagramsStatesAndAPipingSystemItsParts)
{
    const objectdb::ObjectId d1 = DiagramWithFrames({1, 2});
    const objectdb::ObjectId d2 = DiagramWithFrame(u"D-2");
    const objectdb::ObjectId pump = Build().Create(u"Pump");
    Draw(d1, pump);
    Draw(d1, pump);
    EXPECT_EQ(Shown(List(pump)), (std::vector<std::u16string>{Of(d1, 1), Of(d1, 2), Of(d1, 1), Of(d1, 2)}));

    const objectdb::ObjectId system = Build().Create(u"PipingSystem");
    const objectdb::ObjectId connection = Build().Create(u"BasicPPIDConnection");
    Draw(d2, connection, u"Connector");
    Build().Add(system, u"ConnectionParts", Build().Create(u"BasicPPIDConnection"));
    Build().Add(system, u"ConnectionParts", connection);
    HoleAt(system, u"ConnectionParts");
    EXPECT_EQ(Shown(List(system)), std::vector<std::u16string>{Of(d2, 1)});

    // Nothing drawn, and an object of no drawable kind: an empty Folder.
    for (objectdb::ObjectId nothing : {Build().Create(u"Pump"), Build().Create(u"DocumentSet")}) {
        lmhost::CallResult r = List(nothing);
        EXPECT_EQ(ParsedXml(r.document).Select(u"/Response/Folder").size(), 1u);
        EXPECT_TRUE(Shown(r).empty());
    }
}

TEST_F(ListDiagramsForObjectTest, BadRequestsAnswerNothingAndAreNotReported)
{
    const struct {
        const char16_t* text;
        HRESULT hr;
    } cases[] = {
        {u"<Object ServerReference=\"0\"/>", S_OK},
        {u"<Object ServerReference=\"-4\"/>", S_OK},
        {u"<Object ServerReference=\"99999999999\"/>", E_INVALIDARG},
        {u"<Object ServerReference=", E_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        lmhost::CallResult r = host->Call(u"DwgManagement::ListDiagramsForObject", c.text);
        EXPECT_EQ(FAILED(r.hr), FAILED(c.hr));
        if (c.hr != E_FAIL) {
            EXPECT_EQ(r.hr, c.hr);
        }
        EXPECT_TRUE(ParsedXml(r.document).Select(u"/Response/Folder").empty());
        EXPECT_TRUE(Errors(r).empty());
    }
}

} // namespace
