// The sheet connectors of a client's own drawing on "Unit 200", end to end: a client who may
// author PFD-200 and PFD-201 by their own rows draws a sheet connector on each with a stream to it
// (from the pump P-201 on PFD-200, on to the tank T-201 on PFD-201), links the two, sends them
// back as paged, unlinks and relinks them, draws a stream anew to a linked one, and takes a
// stream's end off its sheet connector. Each session saves; later sessions work on what earlier
// ones saved, and the plant file is read back.
#include <map>
#include <ostream>
#include <string>
#include <vector>
#include "modifyfixture.h"
#include "plantsessionfixture.h"
#include "savedplant.h"

namespace {

using namespace lmqhosttest;
using objectdb::ObjectId;

constexpr const char* kPfd200 = "91";
constexpr const char* kPfd201 = "102";
constexpr ObjectId kPump = 89, kTank = 90;

/// One diagram's part of the transfer: a sheet connector and a stream between it and a symbol.
/// Client ids end in the side's digit: sheet connector s, its drawing d, stream x, connector c,
/// the connector's feature e at the drawing connector and q at the symbol.
struct Side {
    const char* diagram;
    const char* digit;
    const char* symbol;   ///< the equipment's symbol the stream meets
    bool sheetAtEnd;      ///< the stream ends at the sheet connector (else starts there)
    const char* sheetEnd; ///< the connector's end that meets the sheet connector
};

const Side kFrom{kPfd200, "1", "93", true, "ConnectorEnd"}; // P-201 to a sheet connector
const Side kTo{kPfd201, "2", "104", false, "ConnectorStart"}; // a sheet connector to T-201

std::string Id(const char* kind, const Side& side)
{
    return std::string(kind) + side.digit;
}

class ClientSheetConnectorsTest : public PlantSessionTest {
protected:
    /// carol may view any diagram and author those whose own rows grant it.
    static std::string Clients()
    {
        return "<Client Id=\"carol\" Privileges=\"View Drawing\" Discipline=\"Process\"/>\n";
    }
    static std::string Modify(const char* diagram, const std::string& actions)
    {
        return Request("RadAzuDiagram::Modify",
                       std::string("<Modifications DocumentId=\"") + diagram + "\">" + actions + "</Modifications>",
                       "carol");
    }
    /// A feature (client id) attached to the referenced item at a point.
    static std::string Feature(const std::string& id, const std::string& reference, const char* x)
    {
        return "<Construct><AnnotationElement ClientId=\"" + id +
               "\"><SubClass><ConnectorFeature Definition=\"\"/></SubClass><AssemblyReference " + reference +
               "><Attach PrimitiveIndex=\"0\" Parameter=\"0\"/></AssemblyReference><Primitive><Point2d x=\"" + x +
               "\" y=\"0.3\"/></Primitive></AnnotationElement></Construct>";
    }
    /// The stream's connector from the symbol's feature to the sheet connector's (or back), on a
    /// new stream or on the one named.
    static std::string Connector(const Side& side, const std::string& clientId, const std::string& stream)
    {
        const std::string atSymbol = "<ConnectorPointRef ClientId=\"" + Id("q", side) + "\"/>";
        const std::string atSheet = "<ConnectorPointRef ClientId=\"" + Id("e", side) + "\"/>";
        return "<Construct><AnnotationElement ClientId=\"" + clientId + "\"><PresentedObjectReference " + stream +
               "/><SubClass><Connector FlowDirection=\"Normal\"><ConnectorStart>" + (side.sheetAtEnd ? atSymbol : atSheet) +
               "</ConnectorStart><ConnectorEnd>" + (side.sheetAtEnd ? atSheet : atSymbol) +
               "</ConnectorEnd></Connector></SubClass></AnnotationElement></Construct>";
    }
    /// The sheet connector, its drawing, the stream and its connector, drawn in one message.
    static std::string Draw(const Side& side)
    {
        return Modify(side.diagram,
                      "<Construct><PresentedObjectReference Type=\"SheetConnector\" ClientId=\"" + Id("s", side) +
                          "\"/></Construct><Construct><AnnotationElement ClientId=\"" + Id("d", side) +
                          "\"><SubClass><SheetConnector/></SubClass><PresentedObjectReference ClientId=\"" + Id("s", side) +
                          "\"/><Primitive><SymbolInstance SymbolReference=\"Connections\\Off Page Connector.sym\">"
                          "<Transform ShiftX=\"0.5\" ShiftY=\"0.3\" ScaleFactor=\"1\" RotationAngle=\"0\"/>"
                          "</SymbolInstance></Primitive></AnnotationElement></Construct>"
                          "<Construct><PresentedObjectReference Type=\"MaterialPfdConnection\" ClientId=\"" + Id("x", side) +
                          "\"/></Construct>" +
                          Feature(Id("q", side), std::string("ServerReference=\"") + side.symbol + "\"", "0.2") +
                          Feature(Id("e", side), "ClientId=\"" + Id("d", side) + "\"", "0.5") +
                          Connector(side, Id("c", side), "ClientId=\"" + Id("x", side) + "\""));
    }
    /// The stream's connector drawn anew: deleted, then drawn again with new features.
    std::string DrawAnew(const Side& side)
    {
        const std::string anew = std::string("new") + side.digit;
        return Modify(side.diagram, "<Delete><AnnotationElement ServerReference=\"" + ids[Id("c", side)] + "\"/></Delete>") +
               Modify(side.diagram,
                      "<Construct><PresentedObjectReference Type=\"MaterialPfdConnection\" ClientId=\"" + anew + "\"/></Construct>" +
                          Feature(Id("q", side), std::string("ServerReference=\"") + side.symbol + "\"", "0.2") +
                          Feature(Id("e", side), "ServerReference=\"" + ids[Id("d", side)] + "\"", "0.5") +
                          Connector(side, Id("c", side), "ClientId=\"" + anew + "\""));
    }
    static std::string Open(const char* diagram)
    {
        return Request("RadAzuDiagram::Open",
                       std::string("<Document ServerReference=\"") + diagram + "\" Status=\"1\" Start=\"0\" Count=\"0\"/>",
                       "carol");
    }
    std::string Link(const char* keep)
    {
        return Request("RadAzuDiagram::LinkSheetConnectors",
                       std::string("<LinkSheetConnectors ThisDocumentId=\"") + kPfd200 + "\" ThisSheetConnectorId=\"" +
                           ids["s1"] + "\" OtherDocumentId=\"" + kPfd201 + "\" OtherSheetConnectorId=\"" + ids["s2"] +
                           "\" KeepOriginalConnection=\"" + keep + "\"/>",
                       "carol");
    }
    std::string Unlink()
    {
        return Request("RadAzuDiagram::UnLinkSheetConnectors",
                       std::string("<UnLinkSheetConnectors ThisDocumentId=\"") + kPfd200 + "\" ThisSheetConnectorId=\"" +
                           ids["s1"] + "\"/>",
                       "carol");
    }
    /// The drawn item's element as the page shows it, sent back in a Modify of its diagram.
    static std::string SendBack(const char* diagram, xmlNode* page, const std::string& id)
    {
        xmlNode* element = FindBelow(page, "AnnotationElement", id);
        EXPECT_NE(element, nullptr) << id;
        return Modify(diagram, "<Modify>" + (element ? Dump(element) : std::string()) + "</Modify>");
    }

    /// Grants carol Author on the diagrams by their own rows.
    void Rows(const std::vector<ObjectId>& diagrams) { SetAuthorRows(plant, diagrams, true); }
    /// The steps of a session, each expected served without a message.
    std::vector<Step> Served(const std::string& steps)
    {
        xmlNode* transcript = Transcript(Clients() + steps);
        std::vector<Step> served = transcript ? Steps(transcript) : std::vector<Step>{};
        for (const Step& step : served) {
            EXPECT_EQ(NameOf(step.element), "Answer") << Dump(step.element);
            EXPECT_TRUE(Messages(step.element).empty()) << Dump(step.element);
        }
        return served;
    }
    /// Learns the server ids of a side's items from a page of its diagram.
    void Learn(xmlNode* page, const Side& side)
    {
        for (const char* kind : {"d", "e", "q", "c"})
            ids[Id(kind, side)] = Attribute(Find(page, "AnnotationElement", "ClientId", Id(kind, side)), "ServerReference");
        for (const char* kind : {"s", "x"})
            ids[Id(kind, side)] = Attribute(Find(page, "PresentedObjectReference", "ClientId", Id(kind, side)), "ServerReference");
    }
    ObjectId Of(const std::string& clientId) { return std::stoul(ids[clientId]); }

    /// The side's end at its sheet connector as paged: the connector names the feature, which the
    /// drawing connector shows as its part attached to it.
    void ExpectPagedAttached(xmlNode* page, const Side& side)
    {
        xmlNode* end = FindBelow(FindBelow(page, "AnnotationElement", ids[Id("c", side)]), side.sheetEnd);
        EXPECT_EQ(Attribute(FindBelow(end, "ConnectorPointRef"), "ServerReference"), ids[Id("e", side)]);
        EXPECT_EQ(FindBelow(end, "Point2d"), nullptr);
        xmlNode* part = FindBelow(FindBelow(FindBelow(page, "AnnotationElement", ids[Id("d", side)]), "Parts"),
                                  "AnnotationElement", ids[Id("e", side)]);
        EXPECT_EQ(Attribute(FindBelow(part, "AssemblyReference"), "ServerReference"), ids[Id("d", side)]);
    }
    /// The ties of the side's end at its sheet connector, as saved: the feature and the drawing
    /// connector name each other, the drawing connector its connector, the sheet connector the
    /// stream the connector draws.
    void ExpectTied(const SavedPlant& saved, const Side& side)
    {
        const ObjectId feature = Of(Id("e", side)), drawing = Of(Id("d", side)), connector = Of(Id("c", side));
        EXPECT_EQ(saved.Listed(feature, u"DrawingConnector"), std::vector<ObjectId>{drawing});
        EXPECT_EQ(saved.Listed(drawing, u"ConnectorFeature"), std::vector<ObjectId>{feature});
        EXPECT_EQ(saved.Listed(drawing, u"Connector"), std::vector<ObjectId>{connector});
        EXPECT_EQ(saved.Listed(Of(Id("s", side)), u"Connection"), saved.Listed(connector, u"Represents"));
    }
    /// The Item of a connection's link ("StartLink", "EndLink"); 0 when none.
    static ObjectId LinkedItem(const SavedPlant& saved, ObjectId connection, const char16_t* slot)
    {
        std::vector<ObjectId> link = saved.Listed(connection, slot);
        if (link.size() != 1 || !link[0]) return 0;
        std::vector<ObjectId> item = saved.Listed(link[0], u"Item");
        return item.size() == 1 ? item[0] : 0;
    }
    /// One stream from the pump to the tank drawn by both connectors, through both sheet
    /// connectors; the pump starts no stream more than the client drew (its own and S-21).
    void ExpectOneStream(const SavedPlant& saved)
    {
        const std::vector<ObjectId> stream = saved.Listed(Of("c1"), u"Represents");
        ASSERT_EQ(stream.size(), 1u);
        EXPECT_EQ(saved.Listed(Of("c2"), u"Represents"), stream);
        EXPECT_EQ(LinkedItem(saved, stream[0], u"StartLink"), kPump);
        EXPECT_EQ(LinkedItem(saved, stream[0], u"EndLink"), kTank);
        EXPECT_EQ(saved.Listed(Of("s1"), u"Connection"), stream);
        EXPECT_EQ(saved.Listed(Of("s2"), u"Connection"), stream);
        EXPECT_EQ(saved.Listed(kPump, u"ConnectionLinks").size(), pumpLinks) << "the pump starts another stream";
    }
    /// Draws both sides, learns their ids and expects them attached, paged and saved.
    void DrawBoth()
    {
        std::vector<Step> steps = Served(Draw(kFrom) + Draw(kTo) + Open(kPfd200) + Open(kPfd201));
        ASSERT_EQ(steps.size(), 4u);
        Learn(steps[2].element, kFrom);
        Learn(steps[3].element, kTo);
        ExpectPagedAttached(steps[2].element, kFrom);
        ExpectPagedAttached(steps[3].element, kTo);
        SavedPlant saved(plant);
        ExpectTied(saved, kFrom);
        ExpectTied(saved, kTo);
        EXPECT_EQ(LinkedItem(saved, Of("x1"), u"StartLink"), kPump);
        EXPECT_EQ(LinkedItem(saved, Of("x1"), u"EndLink"), 0u) << "the end at a sheet connector meets no item";
        pumpLinks = saved.Listed(kPump, u"ConnectionLinks").size();
    }

    std::map<std::string, std::string> ids; ///< server ids by client id
    size_t pumpLinks = 0;                   ///< the streams the pump starts once both sides are drawn
};

/// Which stream a first link keeps.
struct Keep {
    const char* label;
    const char* first, *second; ///< KeepOriginalConnection of the link and of the relink
};

void PrintTo(const Keep& keep, std::ostream* out)
{
    *out << keep.label;
}

class ClientSheetConnectorLifeTest : public ClientSheetConnectorsTest, public testing::WithParamInterface<Keep> {};

TEST_P(ClientSheetConnectorLifeTest, LinkedMergedSentBackUnlinkedRelinkedAndDrawnAnew)
{
    Rows({91, 102});
    DrawBoth();
    if (HasFatalFailure()) return;

    // Linked: one stream, the kept one; the other goes.
    std::vector<Step> linked = Served(Link(GetParam().first) + Open(kPfd200) + Open(kPfd201));
    ASSERT_EQ(linked.size(), 3u);
    ExpectPagedAttached(linked[1].element, kFrom);
    ExpectPagedAttached(linked[2].element, kTo);
    {
        SavedPlant saved(plant);
        ExpectOneStream(saved);
        const bool keepThis = std::string(GetParam().first) == "1";
        EXPECT_EQ(saved.Listed(Of("c1"), u"Represents"), std::vector<ObjectId>{Of(keepThis ? "x1" : "x2")});
        EXPECT_FALSE(saved.Exists(Of(keepThis ? "x2" : "x1")));
    }

    // A later session sends back what the link left, as paged: no object or relation changes.
    const std::string before = SavedPlant(plant).Relations();
    Served(SendBack(kPfd200, linked[1].element, ids["c1"]) + SendBack(kPfd200, linked[1].element, ids["d1"]) +
           SendBack(kPfd201, linked[2].element, ids["c2"]) + SendBack(kPfd201, linked[2].element, ids["d2"]));
    EXPECT_TRUE(SavedPlant(plant).Relations() == before) << "an object or a relation changed";

    // Unlinked: a stream on each side, each still at its sheet connector; relinked keeping the other.
    Served(Unlink());
    {
        SavedPlant saved(plant);
        ExpectTied(saved, kFrom);
        ExpectTied(saved, kTo);
        EXPECT_NE(saved.Listed(Of("c1"), u"Represents"), saved.Listed(Of("c2"), u"Represents"));
        EXPECT_EQ(saved.Listed(kPump, u"ConnectionLinks").size(), pumpLinks);
    }
    Served(Link(GetParam().second));
    ExpectOneStream(SavedPlant(plant));

    // PFD-200's connector drawn anew to the linked drawing connector joins the stream.
    std::vector<Step> anew = Served(DrawAnew(kFrom) + Open(kPfd200));
    ASSERT_EQ(anew.size(), 3u);
    ids["c1"] = Attribute(Find(anew[2].element, "AnnotationElement", "ClientId", "c1"), "ServerReference");
    ids["e1"] = Attribute(Find(anew[2].element, "AnnotationElement", "ClientId", "e1"), "ServerReference");
    ExpectPagedAttached(anew[2].element, kFrom);
    SavedPlant saved(plant);
    ExpectOneStream(saved);
    ExpectTied(saved, kFrom);
}

const Keep kKeeps[] = {{"KeepThisThenOther", "1", "0"}, {"KeepOtherThenThis", "0", "1"}};

INSTANTIATE_TEST_SUITE_P(Keeps, ClientSheetConnectorLifeTest, testing::ValuesIn(kKeeps),
                         [](const testing::TestParamInfo<Keep>& info) { return std::string(info.param.label); });

/// A way a stream's end leaves its sheet connector.
struct Leaving {
    const char* label;
    bool deleteFeature; ///< the feature deleted; else the end moved to a point of its own
};

void PrintTo(const Leaving& leaving, std::ostream* out)
{
    *out << leaving.label;
}

class ClientSheetConnectorLeftTest : public ClientSheetConnectorsTest, public testing::WithParamInterface<Leaving> {};

TEST_P(ClientSheetConnectorLeftTest, AnEndThatLeavesItsSheetConnectorIsUntied)
{
    Rows({91, 102});
    DrawBoth();
    if (HasFatalFailure()) return;
    const std::string leave =
        GetParam().deleteFeature
            ? "<Delete><AnnotationElement ServerReference=\"" + ids["e1"] + "\"/></Delete>"
            : "<Modify><AnnotationElement ServerReference=\"" + ids["c1"] + "\"><PresentedObjectReference ServerReference=\"" +
                  ids["x1"] + "\"/><SubClass><Connector><ConnectorEnd><Point2d x=\"0.45\" y=\"0.3\"/></ConnectorEnd>"
                              "</Connector></SubClass></AnnotationElement></Modify>";
    std::vector<Step> steps = Served(Modify(kPfd200, leave) + Open(kPfd200));
    ASSERT_EQ(steps.size(), 2u);

    xmlNode* end = FindBelow(FindBelow(steps[1].element, "AnnotationElement", ids["c1"]), "ConnectorEnd");
    EXPECT_EQ(FindBelow(end, "ConnectorPointRef"), nullptr) << "the end is free";
    EXPECT_EQ(FindBelow(FindBelow(steps[1].element, "AnnotationElement", ids["d1"]), "Parts"), nullptr);
    SavedPlant saved(plant);
    EXPECT_TRUE(saved.Listed(Of("e1"), u"DrawingConnector").empty() || saved.Listed(Of("e1"), u"DrawingConnector")[0] == 0);
    for (const char16_t* tie : {u"ConnectorFeature", u"Connector"}) {
        const std::vector<ObjectId> held = saved.Listed(Of("d1"), tie);
        EXPECT_TRUE(held.empty() || held[0] == 0) << ToUtf8(tie);
    }
    EXPECT_TRUE(saved.Listed(Of("x1"), u"SheetConnectors").empty()) << "the sheet connector is left";
    ExpectTied(saved, kTo);
}

const Leaving kLeavings[] = {{"FeatureDeleted", true}, {"EndMovedOff", false}};

INSTANTIATE_TEST_SUITE_P(Leavings, ClientSheetConnectorLeftTest, testing::ValuesIn(kLeavings),
                         [](const testing::TestParamInfo<Leaving>& info) { return std::string(info.param.label); });

TEST_F(ClientSheetConnectorsTest, TheSamplesStreamDrawnAnewToItsLinkedSheetConnectorJoinsTheLinkedStream)
{
    Rows({91, 102});
    ids = {{"c1", "95"}, {"d1", "101"}, {"s1", "100"}, {"s2", "111"}};
    Served(Link("0"));
    const std::vector<ObjectId> stream = SavedPlant(plant).Listed(106, u"Represents");
    pumpLinks = SavedPlant(plant).Listed(kPump, u"ConnectionLinks").size();

    std::vector<Step> steps = Served(DrawAnew(kFrom) + Open(kPfd200));
    ASSERT_EQ(steps.size(), 3u);
    ids["c1"] = Attribute(Find(steps[2].element, "AnnotationElement", "ClientId", "c1"), "ServerReference");
    ids["e1"] = Attribute(Find(steps[2].element, "AnnotationElement", "ClientId", "e1"), "ServerReference");
    ExpectPagedAttached(steps[2].element, kFrom);
    SavedPlant saved(plant);
    EXPECT_EQ(saved.Listed(Of("c1"), u"Represents"), stream) << "drawn as the linked stream";
    EXPECT_EQ(saved.Listed(kPump, u"ConnectionLinks").size(), pumpLinks) << "the pump starts another stream";
    EXPECT_EQ(LinkedItem(saved, stream[0], u"StartLink"), kPump);
    EXPECT_EQ(LinkedItem(saved, stream[0], u"EndLink"), kTank);
}

TEST_F(ClientSheetConnectorsTest, ALinkIsRefusedToAClientWhoMayAuthorOnlyOneOfTheTwoDiagrams)
{
    Rows({91, 102});
    DrawBoth();
    if (HasFatalFailure()) return;
    SetAuthorRows(plant, {102}, false);
    const std::string before = SavedPlant(plant).ContentsBeyondIds();
    xmlNode* transcript = Transcript(Clients() + Link("1"));
    ASSERT_NE(transcript, nullptr);
    std::vector<xmlNode*> answers = CallAnswers(transcript);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(Attribute(answers[0], "HRESULT"), "0x80070005");
    EXPECT_TRUE(SavedPlant(plant).ContentsBeyondIds() == before) << "the plant changed";
}

} // namespace
