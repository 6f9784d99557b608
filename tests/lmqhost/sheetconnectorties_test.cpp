// The ties between a stream's end and the sheet connector it stands on, end to end, on every path
// a user takes to them: on the sample's OPC-1 (drawn at S-21's end on PFD-200) and on a sheet
// connector a client draws on PFD-200 with a stream from P-201 to it. A session takes one path
// (re-pointing the end, moving its feature, deleting the end, the connector, the drawing or the
// sheet connector, re-presenting the drawing, a path rolled back); a later session links the
// sheet connector to PFD-201's OPC-2, which joins exactly the stream still ending there or joins
// nothing and says why, the plant as it was. Each session saves; the plant file is read back.
#include <map>
#include <ostream>
#include <string>
#include <vector>
#include "modifyfixture.h"
#include "plantsessionfixture.h"
#include "savedplant.h"

// Named, not anonymous: the tests are built as one unit, whose other files name their own.
namespace sheetconnectorties {

using namespace lmqhosttest;
using objectdb::ObjectId;

constexpr const char* kPfd200 = "91";
constexpr const char* kPfd201 = "102";
constexpr const char* kPumpSymbol = "93";
constexpr const char* kOpc2 = "111";
constexpr ObjectId kPfd201Id = 102;

/// The sheet connector's end on PFD-200 by server id: connector c (whose "ConnectorEnd" stands
/// there), its feature e, the drawing d, the sheet connector s and the stream x.
using Ids = std::map<std::string, std::string>;
const Ids kSample{{"c", "95"}, {"e", "97"}, {"d", "101"}, {"s", "100"}, {"x", "94"}};

std::string Modify(const std::string& actions)
{
    return Request("RadAzuDiagram::Modify",
                   std::string("<Modifications DocumentId=\"") + kPfd200 + "\">" + actions + "</Modifications>", "alice");
}

/// A feature (client id) attached to the referenced item.
std::string Feature(const std::string& id, const std::string& reference)
{
    return "<Construct><AnnotationElement ClientId=\"" + id +
           "\"><SubClass><ConnectorFeature Definition=\"\"/></SubClass><AssemblyReference " + reference +
           "><Attach PrimitiveIndex=\"0\" Parameter=\"0\"/></AssemblyReference><Primitive><Point2d x=\"0.5\" "
           "y=\"0.3\"/></Primitive></AnnotationElement></Construct>";
}

/// A sheet connector (client id s) and its drawing (d), constructed.
std::string SheetConnector(const std::string& s, const std::string& d)
{
    return "<Construct><PresentedObjectReference Type=\"SheetConnector\" ClientId=\"" + s +
           "\"/></Construct><Construct><AnnotationElement ClientId=\"" + d +
           "\"><SubClass><SheetConnector/></SubClass><PresentedObjectReference ClientId=\"" + s +
           "\"/><Primitive><SymbolInstance SymbolReference=\"Connections\\Off Page Connector.sym\">"
           "<Transform ShiftX=\"0.5\" ShiftY=\"0.3\" ScaleFactor=\"1\" RotationAngle=\"0\"/>"
           "</SymbolInstance></Primitive></AnnotationElement></Construct>";
}

/// The client's drawing: a sheet connector and a stream from P-201 ending on its drawing.
std::string ClientDrawing()
{
    return Modify(SheetConnector("s", "d") +
                  "<Construct><PresentedObjectReference Type=\"MaterialPfdConnection\" ClientId=\"x\"/></Construct>" +
                  Feature("q", std::string("ServerReference=\"") + kPumpSymbol + "\"") +
                  Feature("e", "ClientId=\"d\"") +
                  "<Construct><AnnotationElement ClientId=\"c\"><PresentedObjectReference ClientId=\"x\"/><SubClass>"
                  "<Connector FlowDirection=\"Normal\"><ConnectorStart><ConnectorPointRef ClientId=\"q\"/></ConnectorStart>"
                  "<ConnectorEnd><ConnectorPointRef ClientId=\"e\"/></ConnectorEnd></Connector></SubClass>"
                  "</AnnotationElement></Construct>") +
           Request("RadAzuDiagram::Open",
                   std::string("<Document ServerReference=\"") + kPfd200 + "\" Status=\"1\" Start=\"0\" Count=\"0\"/>",
                   "alice");
}

/// A Modify of the connector's end at the sheet connector.
std::string ConnectorEnd(const Ids& ids, const std::string& end)
{
    return "<Modify><AnnotationElement ServerReference=\"" + ids.at("c") + "\"><PresentedObjectReference ServerReference=\"" +
           ids.at("x") + "\"/><SubClass><Connector><ConnectorEnd>" + end +
           "</ConnectorEnd></Connector></SubClass></AnnotationElement></Modify>";
}

/// A Modify of the feature's AssemblyReference.
std::string MoveFeature(const Ids& ids, const std::string& reference)
{
    return "<Modify><AnnotationElement ServerReference=\"" + ids.at("e") + "\"><AssemblyReference " + reference +
           "><Attach PrimitiveIndex=\"0\" Parameter=\"0\"/></AssemblyReference></AnnotationElement></Modify>";
}

/// A Modify of the drawing's presented object.
std::string Represent(const Ids& ids, const std::string& presented)
{
    return "<Modify><AnnotationElement ServerReference=\"" + ids.at("d") +
           "\"><SubClass><SheetConnector/></SubClass><PresentedObjectReference ServerReference=\"" + presented +
           "\"/></AnnotationElement></Modify>";
}

std::string Delete(const char* element, const std::string& id)
{
    return "<Delete><" + std::string(element) + " ServerReference=\"" + id + "\"/></Delete>";
}

/// One path, and what a later link of the sheet connector to OPC-2 does.
struct Path {
    const char* label;
    std::string (*actions)(const Ids&);
    const char* hr;    ///< the path's answer: "" served, else the failure's HRESULT (nothing changes)
    bool stillEnds;    ///< the stream still ends on the sheet connector: the link joins it
    const char* linkHr = ""; ///< the link's failure when the sheet connector went with its drawing
};

void PrintTo(const Path& path, std::ostream* out)
{
    *out << path.label;
}

const Path kPaths[] = {
    {"EndRepointedToAFeatureOnThePump",
     [](const Ids& ids) {
         return Feature("f", std::string("ServerReference=\"") + kPumpSymbol + "\"") +
                ConnectorEnd(ids, "<ConnectorPointRef ClientId=\"f\"/>");
     },
     "", false},
    {"EndRepointedToAPoint", [](const Ids& ids) { return ConnectorEnd(ids, "<Point2d x=\"0.45\" y=\"0.3\"/>"); }, "", false},
    {"FeatureMovedOntoThePump",
     [](const Ids& ids) { return MoveFeature(ids, std::string("ServerReference=\"") + kPumpSymbol + "\""); }, "", false},
    {"FeatureMovedOntoAnotherSheetConnector",
     [](const Ids& ids) { return SheetConnector("s9", "d9") + MoveFeature(ids, "ClientId=\"d9\""); }, "", false},
    {"FeatureMovedOntoItsOwnDrawingAgain",
     [](const Ids& ids) { return MoveFeature(ids, "ServerReference=\"" + ids.at("d") + "\""); }, "", true},
    {"FeatureDeleted", [](const Ids& ids) { return Delete("AnnotationElement", ids.at("e")); }, "", false},
    {"ConnectorDeleted", [](const Ids& ids) { return Delete("AnnotationElement", ids.at("c")); }, "", false},
    // The sheet connector goes with its one drawing: the link fails, naming no object.
    {"DrawingDeleted", [](const Ids& ids) { return Delete("AnnotationElement", ids.at("d")); }, "", false, "0x8004B001"},
    {"SheetConnectorDeleted", [](const Ids& ids) { return Delete("PresentedObjectReference", ids.at("s")); }, "", false,
     "0x8004B001"},
    // OPC-2 is drawn on PFD-201 already: a second drawing is refused.
    {"DrawingRepresentedToOpc2Refused", [](const Ids& ids) { return Represent(ids, kOpc2); }, "0x80070057", true},
    {"DrawingRepresentedToAPumpRefused", [](const Ids& ids) { return Represent(ids, "7"); }, "0x80070057", true},
    {"FeatureMovedThenRolledBack",
     [](const Ids& ids) {
         return MoveFeature(ids, std::string("ServerReference=\"") + kPumpSymbol + "\"") + Represent(ids, "7");
     },
     "0x80070057", true},
};

/// Whose sheet connector the path takes.
enum class Owner { Sample, Client };

struct Case {
    Owner owner;
    Path path;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << (c.owner == Owner::Sample ? "Sample" : "Client") << c.path.label;
}

class SheetConnectorTiesTest : public PlantSessionTest, public testing::WithParamInterface<Case> {
protected:
    static std::string Clients()
    {
        return "<Client Id=\"alice\" Privileges=\"Author Drawing;View Drawing\" Discipline=\"Process\"/>\n";
    }
    /// The steps of a saving session.
    std::vector<Step> Run(const std::string& steps)
    {
        xmlNode* transcript = Transcript(Clients() + steps);
        return transcript ? Steps(transcript) : std::vector<Step>{};
    }
    /// The client's drawing, made in a session of its own: its ids as the page shows them.
    Ids Draw()
    {
        std::vector<Step> steps = Run(ClientDrawing());
        EXPECT_EQ(steps.size(), 2u);
        Ids ids;
        if (steps.size() != 2u) return ids;
        for (const Step& step : steps) EXPECT_EQ(NameOf(step.element), "Answer") << Dump(step.element);
        for (const char* kind : {"c", "e", "d"})
            ids[kind] = Attribute(Find(steps[1].element, "AnnotationElement", "ClientId", kind), "ServerReference");
        for (const char* kind : {"s", "x"})
            ids[kind] = Attribute(Find(steps[1].element, "PresentedObjectReference", "ClientId", kind), "ServerReference");
        return ids;
    }
    static std::string Link(const std::string& sheet)
    {
        return Request("RadAzuDiagram::LinkSheetConnectors",
                       std::string("<LinkSheetConnectors ThisDocumentId=\"") + kPfd200 + "\" ThisSheetConnectorId=\"" +
                           sheet + "\" OtherDocumentId=\"" + kPfd201 + "\" OtherSheetConnectorId=\"" + kOpc2 + "\"/>",
                       "alice");
    }
    static std::string Info(const std::string& sheet)
    {
        return Request("RadAzuDiagram::SheetConnectorInfo",
                       std::string("<SheetConnectorInfo DiagramId=\"") + kPfd200 + "\" SheetConnectorId=\"" + sheet + "\"/>",
                       "alice");
    }
    /// The sheet connector joined the stream its connector draws, on through OPC-2: the saved
    /// ties and what SheetConnectorInfo (the step given) tells of it.
    void ExpectJoined(ObjectId sheet, ObjectId connector, const Step& info)
    {
        SavedPlant saved(plant);
        const std::vector<ObjectId> stream = saved.Listed(connector, u"Represents");
        ASSERT_EQ(stream.size(), 1u);
        EXPECT_EQ(saved.Listed(sheet, u"Connection"), stream);
        EXPECT_EQ(saved.Listed(std::stoul(kOpc2), u"Connection"), stream);
        EXPECT_EQ(saved.Listed(sheet, u"OtherDiagram"), std::vector<ObjectId>{kPfd201Id});
        EXPECT_EQ(Attribute(FindBelow(info.element, "SheetConnectorInfo"), "OtherDiagram"), "PFD-201") << Dump(info.element);
    }
    static ObjectId Of(const Ids& ids, const char* kind) { return std::stoul(ids.at(kind)); }
};

TEST_P(SheetConnectorTiesTest, ALaterLinkJoinsTheStreamStillEndingThereOrSaysWhyItJoinsNothing)
{
    const Path& path = GetParam().path;
    const Ids ids = GetParam().owner == Owner::Sample ? kSample : Draw();
    if (HasFailure()) return;
    const std::string drawn = SavedPlant(plant).ContentsBeyondIds();

    std::vector<Step> taken = Run(Modify(path.actions(ids)));
    ASSERT_EQ(taken.size(), 1u);
    if (*path.hr) {
        EXPECT_EQ(Attribute(taken[0].element, "HRESULT"), path.hr) << Dump(taken[0].element);
        EXPECT_TRUE(SavedPlant(plant).ContentsBeyondIds() == drawn) << "a refused path changed the plant";
    } else {
        EXPECT_EQ(NameOf(taken[0].element), "Answer") << Dump(taken[0].element);
    }

    const std::string before = SavedPlant(plant).ContentsBeyondIds();
    std::vector<Step> linked = Run(Link(ids.at("s")) + Info(ids.at("s")));
    ASSERT_EQ(linked.size(), 2u);
    SavedPlant saved(plant);
    if (*path.linkHr) {
        EXPECT_EQ(Attribute(linked[0].element, "HRESULT"), path.linkHr) << Dump(linked[0].element);
        EXPECT_TRUE(saved.ContentsBeyondIds() == before) << "a failed link changed the plant";
        return;
    }
    EXPECT_EQ(NameOf(linked[0].element), "Answer") << Dump(linked[0].element);
    const std::vector<std::string> notes = Messages(linked[0].element);
    if (!path.stillEnds) {
        EXPECT_EQ(notes.size(), 1u) << "a link that joins nothing says why";
        EXPECT_TRUE(saved.ContentsBeyondIds() == before) << "a link that joins nothing changed the plant";
        return;
    }
    EXPECT_TRUE(notes.empty()) << Dump(linked[0].element);
    ExpectJoined(Of(ids, "s"), Of(ids, "c"), linked[1]);
}

TEST_F(SheetConnectorTiesTest, TheEndMovedOntoAnotherSheetConnectorLinksThatOneAndNotOpc1)
{
    std::vector<Step> moved = Run(Modify(SheetConnector("s9", "d9") + MoveFeature(kSample, "ClientId=\"d9\"")) +
                                  Request("RadAzuDiagram::Open",
                                          std::string("<Document ServerReference=\"") + kPfd200 +
                                              "\" Status=\"1\" Start=\"0\" Count=\"0\"/>",
                                          "alice"));
    ASSERT_EQ(moved.size(), 2u);
    const std::string other = Attribute(Find(moved[1].element, "PresentedObjectReference", "ClientId", "s9"), "ServerReference");
    ASSERT_FALSE(other.empty()) << Dump(moved[1].element);
    // The drawing connector pages the feature as its part, at S-21's end.
    xmlNode* drawing = FindBelow(moved[1].element, "AnnotationElement",
                                 Attribute(Find(moved[1].element, "AnnotationElement", "ClientId", "d9"), "ServerReference"));
    EXPECT_NE(FindBelow(FindBelow(drawing, "Parts"), "AnnotationElement", kSample.at("e")), nullptr) << Dump(drawing);

    std::vector<Step> linked = Run(Link(kSample.at("s")) + Link(other) + Info(other));
    ASSERT_EQ(linked.size(), 3u);
    EXPECT_EQ(Messages(linked[0].element).size(), 1u) << "OPC-1 joins nothing and says why";
    EXPECT_TRUE(Messages(linked[1].element).empty()) << Dump(linked[1].element);
    ExpectJoined(std::stoul(other), Of(kSample, "c"), linked[2]);
    EXPECT_TRUE(SavedPlant(plant).Listed(Of(kSample, "s"), u"Connection").empty());
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    for (Owner owner : {Owner::Sample, Owner::Client})
        for (const Path& path : kPaths) cases.push_back({owner, path});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Paths, SheetConnectorTiesTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.owner == Owner::Sample ? "Sample" : "Client") +
                                    info.param.path.label;
                         });

TEST_F(SheetConnectorTiesTest, ADeletedDiagramLeavesItsPartnersSheetConnectorOnTheStreamDrawnThere)
{
    std::vector<Step> linked = Run(Link(kSample.at("s")));
    ASSERT_EQ(linked.size(), 1u);
    ASSERT_TRUE(Messages(linked[0].element).empty()) << Dump(linked[0].element);
    std::vector<Step> deleted = Run(Request("DwgManagement::DeleteDiagram",
                                            std::string("<Document ServerReference=\"") + kPfd200 + "\" Status=\"1\" Force=\"1\"/>",
                                            "alice"));
    ASSERT_EQ(deleted.size(), 1u);
    ASSERT_EQ(NameOf(deleted[0].element), "Answer") << Dump(deleted[0].element);
    SavedPlant saved(plant);
    EXPECT_FALSE(saved.Exists(Of(kSample, "s"))) << "OPC-1 goes with its one drawing";
    // OPC-2 stands on the stream S-22's connector draws, linked to nothing.
    const ObjectId opc2 = std::stoul(kOpc2);
    const std::vector<ObjectId> drawings = saved.Listed(opc2, u"Representations");
    ASSERT_EQ(drawings.size(), 1u);
    const std::vector<ObjectId> connector = saved.Listed(drawings[0], u"Connector");
    ASSERT_EQ(connector.size(), 1u);
    EXPECT_EQ(saved.Listed(opc2, u"Connection"), saved.Listed(connector[0], u"Represents"));
    EXPECT_TRUE(saved.Listed(drawings[0], u"LinkedDiagram").empty());
}

// A feature drawn alone on OPC-1's drawing connector (S-21's connector deleted, so it stands
// free) ends no connector: it stays drawn, tied to nothing, and a stream drawn to the drawing
// connector afterwards, in a later message or later in the same one, ends there and takes OPC-1.
TEST_F(SheetConnectorTiesTest, AFeatureDrawnAloneOnADrawingConnectorLeavesItToTheStreamDrawnThere)
{
    const std::string loose = Feature("f", "ServerReference=\"" + kSample.at("d") + "\"");
    const std::string stream =
        "<Construct><PresentedObjectReference Type=\"MaterialPfdConnection\" ClientId=\"x\"/></Construct>" +
        Feature("q", std::string("ServerReference=\"") + kPumpSymbol + "\"") +
        Feature("e", "ServerReference=\"" + kSample.at("d") + "\"") +
        "<Construct><AnnotationElement ClientId=\"c\"><PresentedObjectReference ClientId=\"x\"/><SubClass>"
        "<Connector FlowDirection=\"Normal\"><ConnectorStart><ConnectorPointRef ClientId=\"q\"/></ConnectorStart>"
        "<ConnectorEnd><ConnectorPointRef ClientId=\"e\"/></ConnectorEnd></Connector></SubClass></AnnotationElement></Construct>";
    for (bool oneMessage : {false, true}) {
        SCOPED_TRACE(oneMessage ? "in one message" : "in two");
        fs::copy_file(fs::path(LMQHOST).parent_path() / ".." / "share" / "sample.plant", plant,
                      fs::copy_options::overwrite_existing);
        std::vector<Step> steps = Run(Modify(Delete("AnnotationElement", kSample.at("c"))) +
                                      (oneMessage ? Modify(loose + stream) : Modify(loose) + Modify(stream)));
        for (const Step& step : steps) EXPECT_EQ(NameOf(step.element), "Answer") << Dump(step.element);
        SavedPlant saved(plant);
        auto withClientId = [&](const char16_t* cls, const char* id) {
            std::vector<ObjectId> found = saved.Instances(cls);
            std::erase_if(found, [&](ObjectId o) { return saved.Text(o, u"ClientId") != id; });
            return found.size() == 1 ? found[0] : 0;
        };
        EXPECT_TRUE(saved.Listed(withClientId(u"ConnectorFeature", "f"), u"DrawingConnector").empty());
        EXPECT_EQ(saved.Listed(Of(kSample, "d"), u"ConnectorFeature"),
                  std::vector<ObjectId>{withClientId(u"ConnectorFeature", "e")});
        EXPECT_EQ(saved.Listed(Of(kSample, "s"), u"Connection"), std::vector<ObjectId>{withClientId(u"MaterialPfdConnection", "x")});
    }
}

} // namespace sheetconnectorties
