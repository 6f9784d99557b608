// A drawing stays whole, end to end over saved copies of the sample plant: a connector a message
// would leave without a start or an end feature, or presenting no connection, and a new drawing
// connector presenting no sheet connector, are refused with their client ids and leave the plant
// as it was, and so is the delete of a pipe segment a line lies on;
// a later process then pages PFD-100 and lists PID-101's objects. Bodies that draw every end are
// served and read whole by a later process.
#include <string>
#include <vector>

#include "modifyfixture.h"
#include "samplesteps.h"

namespace {

using namespace lmqhosttest;

std::string ModifyOn(const char* diagram, const std::string& actions)
{
    return Request("RadAzuDiagram::Modify", std::string("<Modifications DocumentId=\"") + diagram + "\">" + actions + "</Modifications>",
                   "");
}

/// A new stream's connector on PFD-100 drawn with the start and end elements' contents given.
std::string NewStreamConnector(const std::string& ends)
{
    return R"(<Construct><PresentedObjectReference Type="MaterialPfdConnection" ClientId="s9"/></Construct>)"
           R"(<Construct><AnnotationElement ClientId="c9"><PresentedObjectReference ClientId="s9"/>)"
           R"(<SubClass><Connector FlowDirection="Normal">)" + ends + "</Connector></SubClass></AnnotationElement></Construct>";
}

/// A piece of connector 22 (from V-101 at terminator 23 to P-101 at terminator 24): each end at
/// a terminator, at the split point ("" ) or left out ("-"); without its presented connection
/// when `presents` is false.
std::string PieceOf22(const std::string& clientId, const std::string& start, const std::string& end, bool presents = true)
{
    auto at = [](const std::string& terminator) {
        if (terminator == "-") return std::string();
        return terminator.empty() ? std::string(R"(<Point2d x="0.06" y="0.06"/>)")
                                  : R"(<ConnectorPointRef ServerReference=")" + terminator + R"("/>)";
    };
    return R"(<AnnotationElement ClientId=")" + clientId + R"(">)" +
           (presents ? R"(<PresentedObjectReference ClientId="s)" + clientId + R"("/>)" : std::string()) +
           R"(<SubClass><Connector FlowDirection="Normal"><ConnectorStart>)" + at(start) + "</ConnectorStart><ConnectorEnd>" +
           at(end) + "</ConnectorEnd></Connector></SubClass></AnnotationElement>";
}

std::string Split22(const std::string& startPiece, const std::string& endPiece)
{
    return R"(<ConstructConnectorBySplit><AnnotationElement ServerReference="22"/>)" + startPiece + endPiece +
           "</ConstructConnectorBySplit>";
}

/// What a later process reads of both diagrams: PFD-100 paged whole, PID-101's objects listed.
std::string ReadsOfBothDiagrams()
{
    return Request("RadAzuDiagram::Open", R"(<Document ServerReference="2" Status="1" Start="0" Count="200"/>)", "") +
           Invoke("DiagramObjects", " Services=\"7\" Item=\"37\"", "", "");
}

/// A new drawing connector 'd9' whose PresentedObjectReference carries the attributes; an empty
/// text leaves the reference out.
std::string NewDrawingConnector(const std::string& presented)
{
    return "<Construct><AnnotationElement ClientId=\"d9\"><SubClass><SheetConnector/></SubClass>" +
           (presented.empty() ? std::string() : "<PresentedObjectReference" + presented + "/>") +
           R"(<Primitive><SymbolInstance SymbolReference="Connections\Off Page Connector.sym"/></Primitive></AnnotationElement></Construct>)";
}

class ConnectorEndsTest : public SampleStepTest {
protected:
    /// The reads of a later process, each served, PFD-100's page without a message.
    void ExpectReadsServed()
    {
        std::vector<xmlNode*> answers = Answers(ReadsOfBothDiagrams(), false);
        ASSERT_EQ(answers.size(), 2u) << last.out;
        EXPECT_EQ(Attribute(answers[0], "HRESULT"), "0x00000000") << last.out;
        EXPECT_TRUE(Messages(answers[0]).empty()) << last.out;
        EXPECT_EQ(Attribute(answers[1], "HRESULT"), "0x00000000") << last.out;
    }
};

TEST_F(ConnectorEndsTest, ABodyThatWouldLeaveAConnectorWithoutAnEndOrALineOnNoSegmentIsRefusedAndChangesNothing)
{
    struct Row {
        const char* name;
        const char* diagram;
        std::string actions;
        const char* description;
    };
    const Row rows[] = {
        {"a new connector starting at a bend point", "2",
         NewStreamConnector(R"(<ConnectorStart><ConnectorPoint x="0.1" y="0.1"/></ConnectorStart><ConnectorEnd><Point2d x="0.2" y="0.2"/></ConnectorEnd>)"),
         "The connector 'c9' draws no start: its ConnectorStart holds neither a Point2d nor a ConnectorPointRef naming a connector "
         "feature of this diagram"},
        {"a new connector without ends", "2", NewStreamConnector(""),
         "The connector 'c9' draws no start: its ConnectorStart holds neither a Point2d nor a ConnectorPointRef naming a connector "
         "feature of this diagram"},
        {"a new connector ending at a feature that is gone", "2",
         NewStreamConnector(R"(<ConnectorStart><Point2d x="0.1" y="0.1"/></ConnectorStart><ConnectorEnd><ConnectorPointRef ServerReference="999999"/></ConnectorEnd>)"),
         "The connector 'c9' draws no end: its ConnectorEnd holds neither a Point2d nor a ConnectorPointRef naming a connector "
         "feature of this diagram"},
        {"a symbol's construct drawing V-101 as a connector", "2",
         R"(<Construct><AnnotationElement ClientId="v9"><PresentedObjectReference ServerReference="4"/><SubClass><Connector/></SubClass>)"
         R"(<Primitive><SymbolInstance SymbolReference="Equipment\Vessels\Vertical Drum.sym"/></Primitive></AnnotationElement></Construct>)",
         "The connector 'v9' cannot present the ProcessVessel with id 4"},
        {"connector 22 re-presenting V-101", "2",
         R"(<Modify><AnnotationElement ServerReference="22"><PresentedObjectReference ServerReference="4"/><SubClass><Connector/></SubClass></AnnotationElement></Modify>)",
         "The connector '22' cannot present the ProcessVessel with id 4"},
        // The start piece would take the end's terminator 24 at its start, letting go of 23,
        // which the end piece names.
        {"a split whose pieces' ends are swapped", "2", Split22(PieceOf22("a", "24", ""), PieceOf22("b", "", "23")),
         "The pieces of the split connector 22 swap its ends: the piece 'a' names the terminator 24 of the connector's end "
         "at its start"},
        {"a split whose pieces present no connection", "2", Split22(PieceOf22("a", "23", "", false), PieceOf22("b", "", "24", false)),
         "The connector 'a' presents no connection, so its ends cannot be drawn"},
        {"a split whose pieces draw no ends", "2", Split22(PieceOf22("a", "-", "-"), PieceOf22("b", "-", "-")),
         "The connector 'a' draws no end: its ConnectorEnd holds neither a Point2d nor a ConnectorPointRef naming a connector "
         "feature of this diagram"},
        {"a split whose new piece draws no start", "2", Split22(PieceOf22("a", "23", ""), PieceOf22("b", "-", "24")),
         "The connector 'b' draws no start: its ConnectorStart holds neither a Point2d nor a ConnectorPointRef naming a connector "
         "feature of this diagram"},
        // As the answer to an aborted delete of a drawing connector draws it again: its sheet
        // connector went with it.
        {"a new drawing connector presenting an object that is gone", "2", NewDrawingConnector(R"( ServerReference="999999")"),
         "The drawing connector 'd9' presents no sheet connector"},
        {"a new drawing connector presenting nothing", "2", NewDrawingConnector(""),
         "The drawing connector 'd9' presents no sheet connector"},
        {"the delete of segment 52, which line 53 lies on", "37", R"(<Delete><PresentedObjectReference ServerReference="52"/></Delete>)",
         "The pipe segment with id 52 cannot be deleted: the line 100-CW-001-2' (id 53) lies on it; delete the line first"},
    };
    const std::string original = SavedPlant(plant).ContentsBeyondIds();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        xmlNode* failure = Served(ModifyOn(row.diagram, row.actions));
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(Attribute(failure, "HRESULT"), "0x80070057");
        const std::string text = Text(failure);
        EXPECT_EQ(ErrorAttribute(text.substr(0, text.find("/>") + 2), "Desc"), row.description);
        EXPECT_TRUE(SavedPlant(plant).ContentsBeyondIds() == original) << "the plant changed";
    }
    ExpectReadsServed();
}

TEST_F(ConnectorEndsTest, ABodyThatDrawsEveryEndIsServedWholeAndALineGoesBeforeItsSegment)
{
    const std::string served[] = {
        // An end left out of an existing connector stays as it is.
        ModifyOn("2", R"(<Modify><AnnotationElement ServerReference="22"><PresentedObjectReference ServerReference="19"/>)"
                    R"(<SubClass><Connector FlowDirection="Normal"><ConnectorStart/></Connector></SubClass></AnnotationElement></Modify>)"),
        ModifyOn("2", NewStreamConnector(R"(<ConnectorStart><Point2d x="0.1" y="0.1"/></ConnectorStart><ConnectorEnd><Point2d x="0.2" y="0.2"/></ConnectorEnd>)")),
        ModifyOn("2", Split22(PieceOf22("a", "23", ""), PieceOf22("b", "", "24"))),
        ModifyOn("37", R"(<Delete><PresentedObjectReference ServerReference="53"/></Delete><Delete><PresentedObjectReference ServerReference="52"/></Delete>)"),
    };
    for (const std::string& step : served) {
        xmlNode* answer = Served(step);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(Attribute(answer, "HRESULT"), "0x00000001") << Text(answer);
    }
    SavedPlant saved(plant);
    EXPECT_FALSE(saved.Exists(52));
    EXPECT_FALSE(saved.Exists(53));
    ExpectReadsServed();
}

} // namespace
