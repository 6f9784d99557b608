// Each drawn item presents a plant object of its own kind on every path that gives it one, end to
// end over saved copies of the sample plant: a copy's Use, a replacement and a copied or cloned
// object drawn in the same message. A connector presents a connection, a drawing connector a
// sheet connector: any other is refused, naming the ids, and leaves the plant as it was; the
// right kinds are served, and a later process pages the diagrams whole.
#include <string>
#include <vector>

#include "lmqhostfixture.h"
#include "samplesteps.h"

namespace {

using namespace lmqhosttest;

std::string Copy(const char* diagram, const char* serverId, const char* use)
{
    return Request("RadAzuDiagram::CopyObjects", std::string("<Copy DocumentId=\"") + diagram + "\" dX=\"0.1\"><Object ServerId=\"" +
                                                     serverId + "\" Use=\"" + use + "\"/></Copy>");
}

std::string Replace(const char* from, const char* to)
{
    return Request("RadAzuDiagram::ReplaceObject", std::string("<Replace From=\"") + from + "\" To=\"" + to + "\"/>");
}

/// A message on PFD-200 that copies (or clones) the object and draws the copy, known as "k", by
/// the construct given.
std::string DrawnDuplicate(const char* action, const char* source, const std::string& construct)
{
    return Request("RadAzuDiagram::Modify", std::string("<Modifications DocumentId=\"91\"><") + action +
                                                "><PresentedObjectReference ServerReference=\"" + source +
                                                "\" ClientId=\"k\"/></" + action + ">" + construct + "</Modifications>");
}

const std::string kSymbol =
    R"(<Construct><AnnotationElement ClientId="y"><SubClass><EquipmentAnnotation/></SubClass><PresentedObjectReference ClientId="k"/>)"
    R"(<Primitive><SymbolInstance SymbolReference="Equipment\Pumps\Centrifugal Pump.sym">)"
    R"(<Transform ShiftX="0.4" ShiftY="0.3" ScaleFactor="1" RotationAngle="0"/></SymbolInstance></Primitive></AnnotationElement></Construct>)";
const std::string kConnector =
    R"(<Construct><AnnotationElement ClientId="c"><PresentedObjectReference ClientId="k"/><SubClass><Connector FlowDirection="Normal">)"
    R"(<ConnectorStart><Point2d x="0.1" y="0.1"/></ConnectorStart><ConnectorEnd><Point2d x="0.2" y="0.2"/></ConnectorEnd>)"
    R"(</Connector></SubClass></AnnotationElement></Construct>)";
const std::string kDrawingConnector =
    R"(<Construct><AnnotationElement ClientId="d"><SubClass><SheetConnector/></SubClass><PresentedObjectReference ClientId="k"/>)"
    R"(<Primitive><SymbolInstance SymbolReference="Connections\Off Page Connector.sym">)"
    R"(<Transform ShiftX="0.5" ShiftY="0.3" ScaleFactor="1" RotationAngle="0"/></SymbolInstance></Primitive></AnnotationElement></Construct>)";

class PresentedKindsTest : public SampleStepTest {
protected:
    /// PFD-100 and PFD-200, each paged whole without a message by a later process.
    void ExpectPagedWhole()
    {
        std::string reads;
        for (const char* diagram : {"2", "91"})
            reads += Request("RadAzuDiagram::Open", std::string("<Document ServerReference=\"") + diagram + "\" Status=\"1\" Start=\"0\" Count=\"0\"/>");
        std::vector<xmlNode*> answers = Answers(reads, false);
        ASSERT_EQ(answers.size(), 2u) << last.out;
        for (xmlNode* answer : answers) {
            EXPECT_EQ(Attribute(answer, "HRESULT"), "0x00000000") << last.out;
            EXPECT_TRUE(Messages(answer).empty()) << last.out;
        }
    }
};

// PFD-100 (2): V-101 (4), P-101 (7) drawn by 15, S-1 (19) drawn by 22. PFD-200 (91): P-201 (89),
// S-21 (94) drawn by 95 to OPC-1 (100) drawn by 101; OPC-2 (111) lies on PFD-201.
TEST_F(PresentedKindsTest, ADrawnItemGivenAnObjectOfAnotherKindIsRefusedAndChangesNothing)
{
    struct Row {
        const char* name;
        std::string step;
        const char* description;
    };
    const Row rows[] = {
        {"a copy of connector 22 presenting V-101", Copy("2", "22", "4"),
         "The connector copied from 22 cannot present the ProcessVessel with id 4"},
        {"a copy of connector 22 presenting OPC-1", Copy("2", "22", "100"),
         "The connector copied from 22 cannot present the SheetConnector with id 100"},
        {"a copy of drawing connector 101 presenting P-201", Copy("91", "101", "89"),
         "The drawing connector copied from 101 cannot present the CentrifugalPump with id 89"},
        {"S-21 replaced by OPC-2", Replace("94", "111"),
         "The connector 95 drawing the object 94 cannot present the SheetConnector with id 111"},
        {"a copy of P-201 drawn by a drawing connector", DrawnDuplicate("CopyConstructor", "89", kDrawingConnector),
         "The drawing connector 'd' cannot present the CentrifugalPump with id "},
        {"a copy of OPC-1 drawn by a connector", DrawnDuplicate("CopyConstructor", "100", kConnector),
         "The connector 'c' cannot present the SheetConnector with id "},
    };
    const std::string original = SavedPlant(plant).ContentsBeyondIds();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        xmlNode* failure = Served(row.step);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(Attribute(failure, "HRESULT"), "0x80070057");
        const std::string text = Text(failure);
        const std::string description = ErrorAttribute(text.substr(0, text.find("/>") + 2), "Desc");
        EXPECT_EQ(description.substr(0, std::string(row.description).size()), row.description) << description;
        EXPECT_TRUE(SavedPlant(plant).ContentsBeyondIds() == original) << "the plant changed";
    }
    ExpectPagedWhole();
}

TEST_F(PresentedKindsTest, ADrawnItemGivenAnObjectOfItsKindIsServedAndPagedWhole)
{
    const std::string served[] = {
        Copy("2", "22", "19"),
        Copy("2", "15", "4"),
        Copy("91", "101", "111"), // a drawing connector is not copied; its Use is of its kind
        DrawnDuplicate("CopyConstructor", "89", kSymbol),
        DrawnDuplicate("CloneConstructor", "94", kConnector),
        DrawnDuplicate("CopyConstructor", "100", kDrawingConnector),
        Replace("94", "105"), // last: S-21 goes
    };
    for (const std::string& step : served) {
        SCOPED_TRACE(step);
        xmlNode* answer = Served(step);
        ASSERT_NE(answer, nullptr);
        const std::string hresult = Attribute(answer, "HRESULT");
        EXPECT_TRUE(hresult == "0x00000000" || hresult == "0x00000001") << Text(answer);
    }
    ExpectPagedWhole();
}

} // namespace
