// The link between two sheet connectors is one relation the object model keeps, end to end over
// the sample plant: OPC-1 of PFD-200 linked to OPC-2 of PFD-201, then one side's drawing
// connector, connector or end deleted or re-pointed, each step a saving session of its own with
// the plant checked after it. Afterwards the survivor is unlinked, and every read says so
// (SheetConnectorInfo, HighlightSheetConnectors, UnLinkSheetConnectors, the linkable list), and it
// links again; an unlink after a connector's delete undoes the link; "LinkedConnector" follows the
// connector re-drawn at the partner; and a second drawing of a sheet connector is refused with
// the plant unchanged.
#include <string>
#include <vector>
#include "modifyfixture.h"
#include "plantsessionfixture.h"
#include "savedplant.h"

// Named, not anonymous: the tests are built as one unit, whose other files name their own.
namespace sheetconnectorlink {

using namespace lmqhosttest;
using objectdb::ObjectId;

constexpr const char* kPfd200 = "91";
constexpr const char* kPfd201 = "102";
constexpr ObjectId kPfd200Id = 91, kPfd201Id = 102;
constexpr ObjectId kOpc1 = 100, kOpc2 = 111, kOpc3 = 119;
constexpr ObjectId kOpc1Drawing = 101, kOpc2Drawing = 112, kOpc3Drawing = 120;
constexpr ObjectId kS21Connector = 95, kS22Connector = 106;
constexpr ObjectId kS22 = 105; ///< the stream that survives the link: both connectors draw it

std::string Id(ObjectId id)
{
    return std::to_string(id);
}

std::string Modify(const char* diagram, const std::string& actions)
{
    return Request("RadAzuDiagram::Modify", std::string("<Modifications DocumentId=\"") + diagram + "\">" + actions + "</Modifications>",
                   "alice");
}

std::string Delete(ObjectId element)
{
    return "<Delete><AnnotationElement ServerReference=\"" + Id(element) + "\"/></Delete>";
}

/// The connector's end ("ConnectorStart" or "ConnectorEnd") moved to a point of its own.
std::string EndToAPoint(ObjectId connector, const char* end)
{
    return "<Modify><AnnotationElement ServerReference=\"" + Id(connector) + "\"><PresentedObjectReference ServerReference=\"" +
           Id(kS22) + "\"/><SubClass><Connector><" + end + "><Point2d x=\"0.45\" y=\"0.35\"/></" + end +
           "></Connector></SubClass></AnnotationElement></Modify>";
}

std::string Link(ObjectId sheet, const char* diagram, ObjectId other, const char* otherDiagram)
{
    return Request("RadAzuDiagram::LinkSheetConnectors", "<LinkSheetConnectors ThisDocumentId=\"" + std::string(diagram) +
                                                             "\" ThisSheetConnectorId=\"" + Id(sheet) + "\" OtherDocumentId=\"" +
                                                             otherDiagram + "\" OtherSheetConnectorId=\"" + Id(other) + "\"/>",
                   "alice");
}

std::string Unlink(ObjectId sheet, const char* diagram)
{
    return Request("RadAzuDiagram::UnLinkSheetConnectors", "<UnLinkSheetConnectors ThisDocumentId=\"" + std::string(diagram) +
                                                               "\" ThisSheetConnectorId=\"" + Id(sheet) + "\"/>",
                   "alice");
}

std::string Info(ObjectId sheet, const char* diagram)
{
    return Request("RadAzuDiagram::SheetConnectorInfo",
                   "<SheetConnectorInfo DiagramId=\"" + std::string(diagram) + "\" SheetConnectorId=\"" + Id(sheet) + "\"/>", "alice");
}

std::string Highlight(const char* diagram)
{
    return Request("RadAzuDiagram::HighlightSheetConnectors",
                   "<HighlightSheetConnectors DocumentId=\"" + std::string(diagram) + "\"/>", "alice");
}

std::string Available(ObjectId sheet, const char* diagram)
{
    return Request("RadAzuDiagram::GetAvailableSheetConnectors", "<GetAvailableSheetConnectors ThisDocumentId=\"" +
                                                                     std::string(diagram) + "\" ThisSheetConnectorId=\"" +
                                                                     Id(sheet) + "\"/>",
                   "alice");
}

/// A new stream on PFD-201 from OPC-2's drawing connector to T-201's symbol (104).
std::string StreamFromOpc2()
{
    auto feature = [](const std::string& id, ObjectId on) {
        return "<Construct><AnnotationElement ClientId=\"" + id + "\"><SubClass><ConnectorFeature Definition=\"\"/></SubClass>" +
               "<AssemblyReference ServerReference=\"" + Id(on) + "\"><Attach PrimitiveIndex=\"0\" Parameter=\"0\"/></AssemblyReference>" +
               "<Primitive><Point2d x=\"0.1\" y=\"0.2\"/></Primitive></AnnotationElement></Construct>";
    };
    return "<Construct><PresentedObjectReference Type=\"MaterialPfdConnection\" ClientId=\"x\"/></Construct>" +
           feature("q", kOpc2Drawing) + feature("e", 104) +
           "<Construct><AnnotationElement ClientId=\"c\"><PresentedObjectReference ClientId=\"x\"/><SubClass>"
           "<Connector FlowDirection=\"Normal\"><ConnectorStart><ConnectorPointRef ClientId=\"q\"/></ConnectorStart>"
           "<ConnectorEnd><ConnectorPointRef ClientId=\"e\"/></ConnectorEnd></Connector></SubClass></AnnotationElement></Construct>";
}

/// A new drawing connector 'd9' presenting the sheet connector, and a sheet connector symbol.
std::string DrawingOf(ObjectId sheet)
{
    return "<Construct><AnnotationElement ClientId=\"d9\"><SubClass><SheetConnector/></SubClass>"
           "<PresentedObjectReference ServerReference=\"" + Id(sheet) +
           "\"/><Primitive><SymbolInstance SymbolReference=\"Connections\\Off Page Connector.sym\">"
           "<Transform ShiftX=\"0.5\" ShiftY=\"0.3\" ScaleFactor=\"1\" RotationAngle=\"0\"/></SymbolInstance></Primitive>"
           "</AnnotationElement></Construct>";
}

/// The drawing connector re-presented as the sheet connector.
std::string Represent(ObjectId drawing, ObjectId sheet)
{
    return "<Modify><AnnotationElement ServerReference=\"" + Id(drawing) +
           "\"><SubClass><SheetConnector/></SubClass><PresentedObjectReference ServerReference=\"" + Id(sheet) +
           "\"/></AnnotationElement></Modify>";
}

class SheetConnectorLinkTest : public PlantSessionTest {
protected:
    void SetUp() override
    {
        PlantSessionTest::SetUp();
        std::vector<Step> linked = Run(Link(kOpc1, kPfd200, kOpc2, kPfd201));
        ASSERT_EQ(linked.size(), 1u);
        ASSERT_TRUE(Messages(linked[0].element).empty()) << Dump(linked[0].element);
        ASSERT_TRUE(Linked(kOpc1Drawing, kOpc2Drawing));
    }
    /// One saving session of the steps (the fixture checks the plant it leaves): its steps.
    std::vector<Step> Run(const std::string& steps)
    {
        xmlNode* transcript = Transcript(steps);
        return transcript ? Steps(transcript) : std::vector<Step>{};
    }
    /// Each step served as a session of its own, answered without failure.
    void Serve(const std::vector<std::string>& steps)
    {
        for (const std::string& step : steps) {
            std::vector<Step> served = Run(step);
            ASSERT_EQ(served.size(), 1u);
            ASSERT_EQ(NameOf(served[0].element), "Answer") << Dump(served[0].element);
        }
    }
    static ObjectId Held(const SavedPlant& saved, ObjectId id, const char16_t* name)
    {
        std::vector<ObjectId> held = saved.Listed(id, name);
        return held.size() == 1 ? held[0] : 0;
    }
    /// Whether the two drawing connectors are linked as the saved plant records it, each naming
    /// the other, the other's diagram, and its sheet connector the other's diagram.
    bool Linked(ObjectId a, ObjectId b)
    {
        SavedPlant saved(plant);
        for (auto [self, other] : {std::pair{a, b}, std::pair{b, a}}) {
            const ObjectId otherDiagram = other == kOpc1Drawing ? kPfd200Id : kPfd201Id;
            if (Held(saved, Held(saved, self, u"DrawingConnectorLink"), u"DrawingConnector") != other) return false;
            if (Held(saved, self, u"LinkedDiagram") != otherDiagram) return false;
            if (Held(saved, Held(saved, self, u"Represents"), u"OtherDiagram") != otherDiagram) return false;
        }
        return true;
    }
    /// The drawing connector and its sheet connector record no link.
    void ExpectUnlinked(ObjectId drawing, ObjectId sheet)
    {
        SavedPlant saved(plant);
        for (const char16_t* record : {u"DrawingConnectorLink", u"LinkedDiagram", u"LinkedConnector"})
            EXPECT_EQ(Held(saved, drawing, record), 0u) << ToUtf8(record);
        EXPECT_EQ(Held(saved, sheet, u"OtherDiagram"), 0u);
    }
    /// Every read of the survivor tells it unlinked: its information names no diagram, the
    /// highlight paints it unlinked, the unlink says it is not linked, and the linkable list does
    /// not call it linked.
    void ExpectReadsUnlinked(ObjectId sheet, ObjectId drawing, const char* diagram)
    {
        std::vector<Step> reads = Run(Info(sheet, diagram) + Highlight(diagram) + Unlink(sheet, diagram) + Available(sheet, diagram));
        ASSERT_EQ(reads.size(), 4u);
        EXPECT_EQ(Attribute(FindBelow(reads[0].element, "SheetConnectorInfo"), "OtherDiagram"), "UnKnown") << Dump(reads[0].element);
        std::string colour;
        for (xmlNode* highlight = FindBelow(reads[1].element, "Highlight"); highlight; highlight = highlight->next)
            if (NameOf(highlight) == "Highlight" && FindBelow(highlight, "AnnotationRef", Id(drawing)))
                colour = Attribute(FindBelow(highlight, "Colour"), "Value");
        EXPECT_EQ(colour, "255") << Dump(reads[1].element);
        EXPECT_EQ(Messages(reads[2].element), std::vector<std::string>{"note: The selected sheet connector is not currently linked"});
        for (const std::string& message : Messages(reads[3].element))
            EXPECT_EQ(message.find("already linked"), std::string::npos) << message;
    }
};

struct Path {
    const char* label;
    std::vector<std::string> steps;
    ObjectId survivor, survivorDrawing; ///< the sheet connector left, and its drawing connector
    const char* survivorDiagram;
    ObjectId gone; ///< the sheet connector that went with its drawing
};

void PrintTo(const Path& path, std::ostream* out)
{
    *out << path.label;
}

class PartnerGoneTest : public SheetConnectorLinkTest, public testing::WithParamInterface<Path> {};

const Path kPartnerGone[] = {
    {"S22StartMovedOffThenItsDrawingConnectorDeleted",
     {Modify(kPfd201, EndToAPoint(kS22Connector, "ConnectorStart")), Modify(kPfd201, Delete(kOpc2Drawing))}, kOpc1, kOpc1Drawing,
     kPfd200, kOpc2},
    {"S22ConnectorDeletedThenOpc2sDrawingConnectorDeleted",
     {Modify(kPfd201, Delete(kS22Connector)), Modify(kPfd201, Delete(kOpc2Drawing))}, kOpc1, kOpc1Drawing, kPfd200, kOpc2},
    {"S21EndMovedOffThenItsDrawingConnectorDeleted",
     {Modify(kPfd200, EndToAPoint(kS21Connector, "ConnectorEnd")), Modify(kPfd200, Delete(kOpc1Drawing))}, kOpc2, kOpc2Drawing,
     kPfd201, kOpc1},
    {"OPC2sDrawingConnectorDeletedWithS22StillOnIt", {Modify(kPfd201, Delete(kOpc2Drawing))}, kOpc1, kOpc1Drawing, kPfd200, kOpc2},
};

TEST_P(PartnerGoneTest, TheSurvivorIsUnlinkedEveryReadSaysSoAndItLinksAgain)
{
    const Path& path = GetParam();
    Serve(path.steps);
    if (HasFailure()) return;
    EXPECT_FALSE(SavedPlant(plant).Exists(path.gone)) << "the sheet connector goes with its one drawing";
    ExpectUnlinked(path.survivorDrawing, path.survivor);
    ExpectReadsUnlinked(path.survivor, path.survivorDrawing, path.survivorDiagram);
    if (path.survivor != kOpc1) return; // OPC-3 lies on OPC-2's own diagram
    std::vector<Step> linked = Run(Link(kOpc1, kPfd200, kOpc3, kPfd201));
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_TRUE(Messages(linked[0].element).empty()) << Dump(linked[0].element);
    EXPECT_TRUE(Linked(kOpc1Drawing, kOpc3Drawing));
}

INSTANTIATE_TEST_SUITE_P(Paths, PartnerGoneTest, testing::ValuesIn(kPartnerGone),
                         [](const testing::TestParamInfo<Path>& info) { return std::string(info.param.label); });

// S-21's connector deleted while linked: the link stays (both drawing connectors stand), OPC-1
// names the connector still ending on OPC-2's; then the unlink undoes it, though nothing on
// PFD-200 draws the stream any more, and says nothing.
TEST_F(SheetConnectorLinkTest, AnUnlinkAfterTheConnectorsDeleteUndoesTheLink)
{
    Serve({Modify(kPfd200, Delete(kS21Connector))});
    if (HasFailure()) return;
    EXPECT_TRUE(Linked(kOpc1Drawing, kOpc2Drawing));
    {
        SavedPlant saved(plant);
        EXPECT_EQ(Held(saved, kOpc1Drawing, u"LinkedConnector"), kS22Connector);
        EXPECT_EQ(Held(saved, kOpc2Drawing, u"LinkedConnector"), 0u) << "nothing ends on OPC-1's drawing connector";
    }
    std::vector<Step> unlinked = Run(Unlink(kOpc1, kPfd200));
    ASSERT_EQ(unlinked.size(), 1u);
    EXPECT_EQ(NameOf(unlinked[0].element), "Answer") << Dump(unlinked[0].element);
    EXPECT_TRUE(Messages(unlinked[0].element).empty()) << Dump(unlinked[0].element);
    ExpectUnlinked(kOpc1Drawing, kOpc1);
    ExpectUnlinked(kOpc2Drawing, kOpc2);
    SavedPlant saved(plant);
    EXPECT_EQ(Held(saved, kOpc1, u"Connection"), 0u) << "nothing ends on OPC-1";
    EXPECT_EQ(Held(saved, kOpc2, u"Connection"), Held(saved, kS22Connector, u"Represents"));
}

// S-22's start moved off OPC-2's drawing connector: OPC-1 names no connector beyond it; a new
// stream drawn from OPC-2's drawing connector is the one OPC-1 names; the unlink then undoes
// the link on both sides.
TEST_F(SheetConnectorLinkTest, TheLinkedConnectorIsTheOneEndingOnThePartnerNow)
{
    Serve({Modify(kPfd201, EndToAPoint(kS22Connector, "ConnectorStart"))});
    if (HasFailure()) return;
    EXPECT_EQ(Held(SavedPlant(plant), kOpc1Drawing, u"LinkedConnector"), 0u);
    std::vector<Step> drawn = Run(Modify(kPfd201, StreamFromOpc2()) +
                                  Request("RadAzuDiagram::Open", std::string("<Document ServerReference=\"") + kPfd201 +
                                                                     "\" Status=\"1\" Start=\"0\" Count=\"0\"/>",
                                          "alice"));
    ASSERT_EQ(drawn.size(), 2u);
    ASSERT_EQ(NameOf(drawn[0].element), "Answer") << Dump(drawn[0].element);
    const std::string connector = Attribute(Find(drawn[1].element, "AnnotationElement", "ClientId", "c"), "ServerReference");
    ASSERT_FALSE(connector.empty()) << Dump(drawn[1].element);
    EXPECT_TRUE(Linked(kOpc1Drawing, kOpc2Drawing));
    EXPECT_EQ(Id(Held(SavedPlant(plant), kOpc1Drawing, u"LinkedConnector")), connector);
    std::vector<Step> unlinked = Run(Unlink(kOpc1, kPfd200));
    ASSERT_EQ(unlinked.size(), 1u);
    EXPECT_TRUE(Messages(unlinked[0].element).empty()) << Dump(unlinked[0].element);
    ExpectUnlinked(kOpc1Drawing, kOpc1);
    ExpectUnlinked(kOpc2Drawing, kOpc2);
}

// A sheet connector is drawn once on the diagrams' current frames: a new drawing connector
// presenting OPC-1 (on either diagram), OPC-3's re-presented as OPC-1 (by a request or a host
// write), and a client's own re-presented as OPC-1 are refused, the plant as it was.
TEST_F(SheetConnectorLinkTest, ASecondDrawingOfASheetConnectorIsRefused)
{
    const std::string clientSheet =
        "<Construct><PresentedObjectReference Type=\"SheetConnector\" ClientId=\"s\"/></Construct>"
        "<Construct><AnnotationElement ClientId=\"d\"><SubClass><SheetConnector/></SubClass><PresentedObjectReference ClientId=\"s\"/>"
        "<Primitive><SymbolInstance SymbolReference=\"Connections\\Off Page Connector.sym\"><Transform ShiftX=\"0.5\" ShiftY=\"0.3\" "
        "ScaleFactor=\"1\" RotationAngle=\"0\"/></SymbolInstance></Primitive></AnnotationElement></Construct>";
    std::vector<Step> drawn = Run(Modify(kPfd200, clientSheet) +
                                  Request("RadAzuDiagram::Open", std::string("<Document ServerReference=\"") + kPfd200 +
                                                                     "\" Status=\"1\" Start=\"0\" Count=\"0\"/>",
                                          "alice"));
    ASSERT_EQ(drawn.size(), 2u);
    const std::string clientDrawing = Attribute(Find(drawn[1].element, "AnnotationElement", "ClientId", "d"), "ServerReference");
    ASSERT_FALSE(clientDrawing.empty()) << Dump(drawn[1].element);
    const struct {
        const char* what;
        std::string step;
    } refusals[] = {
        {"a new drawing connector on PFD-201", Modify(kPfd201, DrawingOf(kOpc1))},
        {"a new drawing connector on PFD-200", Modify(kPfd200, DrawingOf(kOpc1))},
        {"OPC-3's drawing connector re-presented", Modify(kPfd201, Represent(kOpc3Drawing, kOpc1))},
        {"the client's drawing connector re-presented", Modify(kPfd200, Represent(std::stoul(clientDrawing), kOpc1))},
        {"OPC-3's drawing connector re-presented by a host write",
         "<Write Client=\"alice\"><Set Object=\"" + Id(kOpc3Drawing) + "\" Attribute=\"Represents\" Ref=\"" + Id(kOpc1) + "\"/></Write>"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        const std::string before = SavedPlant(plant).ContentsBeyondIds();
        std::vector<Step> refused = Run(refusal.step);
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(Attribute(refused[0].element, "HRESULT"), "0x80070057") << Dump(refused[0].element);
        EXPECT_NE(Text(refused[0].element).find("draws it already"), std::string::npos) << Dump(refused[0].element);
        EXPECT_TRUE(SavedPlant(plant).ContentsBeyondIds() == before) << "a refused drawing changed the plant";
    }
    EXPECT_TRUE(Linked(kOpc1Drawing, kOpc2Drawing));
}

} // namespace sheetconnectorlink
