// Removing a node and healing: at a tee whose third connection goes, the first connector takes
// over the second's points, far end and far item, and the node, the second connector and its
// connection go; connections that do not meet head to tail are left as they are, and at any
// other node only the piping systems named in the removed connection's number are updated.
#include <initializer_list>
#include <utility>
#include <tuple>
#include <vector>

#include "attributeaccess.h"
#include "editing/destroyannotation.h"
#include "topology/relationremoval.h"
#include "topologyfixture.h"

namespace {

using objectdb::ObjectId;
using IdList = std::vector<LONG>;

class RemoveNodeTest : public TopologyTest {
protected:
    struct Leg {
        ObjectId connection, connector, system, startFeature, endFeature;
    };
    /// A drawn flow connection from start to end (0: a link without an item), in a piping
    /// system of its own that ends at the node, with its points along y = 0.
    Leg MakeLeg(ObjectId start, ObjectId end, std::initializer_list<double> xs, double startX, double endX)
    {
        objectdb::Builder build = Build();
        Leg leg{};
        leg.connection = build.Create(u"PFDConnection");
        const std::pair<const char16_t*, ObjectId> links[] = {{u"StartLink", start}, {u"EndLink", end}};
        for (const auto& [name, item] : links) {
            ObjectId link = build.CreateIn(leg.connection, name, u"ConnectionLink");
            if (item) build.SetObject(link, u"Item", item);
        }
        leg.connector = build.CreateIn(schematic, u"DrawnElements", u"Connector");
        build.SetObject(leg.connector, u"Represents", leg.connection);
        leg.startFeature = build.CreateIn(leg.connector, u"Start", u"ConnectorFeature");
        leg.endFeature = build.CreateIn(leg.connector, u"End", u"ConnectorFeature");
        build.Set(leg.startFeature, u"X", CComVariant(startX)).Set(leg.endFeature, u"X", CComVariant(endX));
        build.Set(leg.startFeature, u"Y", CComVariant(0.0)).Set(leg.endFeature, u"Y", CComVariant(0.0));
        LONG i = 1;
        for (double x : xs) {
            build.Set(leg.connector, u"ConnectorPointX", CComVariant(x), i)
                .Set(leg.connector, u"ConnectorPointY", CComVariant(0.0), i)
                .Set(leg.connector, u"ConnectorPointStatus", CComVariant(LONG{1}), i);
            ++i;
        }
        leg.system = build.Create(u"PfdPipingSystem");
        build.Add(leg.system, u"ConnectionParts", leg.connection).Add(leg.system, u"Terminators", node);
        return leg;
    }
    /// Destroys the connector as a client's delete does: the healing runs inside it.
    HRESULT Destroy(ObjectId connector)
    {
        return RunAs([&] { return ModifyDiagram::DestroyAnnotation(*main, Obj(connector).Get()); });
    }
    std::vector<double> Reals(ObjectId id, const OLECHAR* attribute)
    {
        ComPtr<LMAttribute> list = FindObjectAttribute(Obj(id), attribute, CComVariant());
        std::vector<double> values;
        for (LONG i = 1; i <= GetAttributeValueCount(list); ++i) values.push_back(GetAttributeRealAt(list, i));
        return values;
    }

    void SetUp() override
    {
        TopologyTest::SetUp();
        schematic = Build().Create(u"Schematic");
        node = Build().Create(u"Node");
    }
    /// pump -> node (A, one point), node -> vessel (B, two points), node -> drain (C, to delete).
    struct Tee {
        ObjectId pump, vessel, vesselSymbol;
        Leg a, b, c;
    };
    Tee MakeTee()
    {
        objectdb::Builder build = Build();
        Tee t{};
        t.pump = build.Create(u"Pump");
        t.vessel = build.Create(u"ProcessVessel");
        t.vesselSymbol = build.CreateIn(schematic, u"DrawnElements", u"ObjectSymbol");
        build.SetObject(t.vesselSymbol, u"Represents", t.vessel);
        t.a = MakeLeg(t.pump, node, {10}, 0, 20);
        t.b = MakeLeg(node, t.vessel, {30, 40}, 20, 50);
        t.c = MakeLeg(node, build.Create(u"ProcessVessel"), {}, 20, 20);
        build.SetObject(t.b.endFeature, u"ObjectSymbol", t.vesselSymbol);
        return t;
    }
    std::vector<LONG> Statuses(ObjectId connector)
    {
        std::vector<LONG> statuses;
        ComPtr<LMAttribute> list = FindObjectAttribute(Obj(connector), u"ConnectorPointStatus", CComVariant());
        for (LONG i = 1; i <= GetAttributeValueCount(list); ++i) statuses.push_back(GetAttributeIntegerAt(list, i));
        return statuses;
    }

    ObjectId schematic = 0, node = 0;
};

TEST_F(RemoveNodeTest, AtATeeTheFirstConnectorTakesOverTheSecondsPointsAndFarEndAndTheRestGoes)
{
    Tee t = MakeTee();
    const Leg &a = t.a, &b = t.b, &c = t.c;
    ObjectId vessel = t.vessel, pump = t.pump, vesselSymbol = t.vesselSymbol;
    ObjectId port = Build().CreateIn(vessel, u"MaterialPorts", u"Port");
    Build().Add(b.system, u"Terminators", vessel).Add(b.system, u"TerminatingPorts", port);

    ASSERT_EQ(Destroy(c.connector), S_OK) << Why();
    for (ObjectId id : {node, b.connection, b.connector, c.connector}) EXPECT_FALSE(Exists(id)) << id;
    EXPECT_TRUE(Exists(c.connection)) << "the deleted connector's connection is a plant item and stays";
    // A's end at the node is B's far end, at the vessel; A's end link reaches the vessel.
    EXPECT_EQ(HeldId(a.connector, u"End"), b.endFeature);
    EXPECT_EQ(HeldId(b.endFeature, u"ObjectSymbol"), vesselSymbol);
    EXPECT_EQ(HeldId(HeldId(a.connection, u"EndLink"), u"Item"), vessel);
    EXPECT_EQ(HeldId(HeldId(a.connection, u"StartLink"), u"Item"), pump);
    EXPECT_EQ(Ids(a.system, u"Terminators"), IdList{vessel});
    EXPECT_EQ(Ids(a.system, u"TerminatingPorts"), IdList{port});
    EXPECT_EQ(Ids(b.system, u"TerminatingPorts"), IdList{});
    // A's points, the node, B's points; its two ends are ends.
    EXPECT_EQ(Reals(a.connector, u"ConnectorPointX"), (std::vector<double>{10, 20, 30, 40}));
    EXPECT_EQ(Statuses(a.connector), (std::vector<LONG>{2, 3, 1, 2}));
    // Both connections were told, through their own connectors, A first, that the node lets go.
    ASSERT_EQ(log->calls.size(), 2u);
    EXPECT_EQ(log->calls[0].operation, u"UpdateEndLink");
    EXPECT_EQ(log->calls[0].connector, a.connector);
    EXPECT_EQ(log->calls[1].operation, u"UpdateStartLink");
    EXPECT_EQ(log->calls[1].connector, b.connector);
}

TEST_F(RemoveNodeTest, AConnectionRunningOnAcrossSheetConnectorsIsHandedOverWithThem)
{
    objectdb::Builder build = Build();
    Tee t = MakeTee();
    // B's far end is at a drawing connector linked to a partner on another diagram, and B's
    // connection carries the two sheet connectors and no far item.
    // Both frames are diagrams' current ones: a review state's drawing puts nothing on a stream.
    const ObjectId otherFrame = build.Create(u"Schematic");
    const ObjectId diagrams[] = {build.Create(u"Diagram"), build.Create(u"Diagram")};
    build.SetObject(diagrams[0], u"CurrentSchematic", schematic).SetObject(diagrams[1], u"CurrentSchematic", otherFrame);
    ObjectId drawingConnector = build.CreateIn(schematic, u"DrawnElements", u"DrawingConnector");
    ObjectId partner = build.CreateIn(otherFrame, u"DrawnElements", u"DrawingConnector");
    // On B's connection by their drawings: one at B's far end, its partner beyond it, linked
    // both ways as the link records it.
    ObjectId sheets[] = {build.Create(u"SheetConnector"), build.Create(u"SheetConnector")};
    build.SetObject(drawingConnector, u"Represents", sheets[0]).SetObject(partner, u"Represents", sheets[1]);
    for (auto [self, other, diagram] : {std::tuple{drawingConnector, partner, diagrams[1]}, std::tuple{partner, drawingConnector, diagrams[0]}})
        build.SetObject(build.CreateIn(self, u"DrawingConnectorLink", u"DrawingConnectorLink"), u"DrawingConnector", other)
            .SetObject(self, u"LinkedDiagram", diagram);
    build.Add(t.b.connector, u"DrawingConnector", drawingConnector);
    build.SetObject(t.b.endFeature, u"DrawingConnector", drawingConnector);
    ASSERT_EQ(RunAs([&] { return Obj(HeldId(t.b.connection, u"EndLink"))->Delete(); }), S_OK);
    build.CreateIn(t.b.connection, u"EndLink", u"ConnectionLink");
    RunAs([] { return S_OK; }); // the object model settles what the builder wrote
    ASSERT_EQ(Ids(t.b.connection, u"SheetConnectors"), (IdList{sheets[0], sheets[1]}));
    ASSERT_EQ(HeldId(partner, u"LinkedConnector"), t.b.connector);

    ASSERT_EQ(Destroy(t.c.connector), S_OK) << Why();
    for (ObjectId id : {node, t.b.connection, t.b.connector}) EXPECT_FALSE(Exists(id)) << id;
    EXPECT_EQ(HeldId(t.a.connector, u"End"), t.b.endFeature);
    EXPECT_EQ(HeldId(t.b.endFeature, u"DrawingConnector"), drawingConnector);
    EXPECT_EQ(HeldId(drawingConnector, u"Connector"), t.a.connector);
    EXPECT_EQ(HeldId(partner, u"LinkedConnector"), t.a.connector);
    EXPECT_EQ(Ids(t.a.connector, u"DrawingConnector"), IdList{drawingConnector});
    EXPECT_EQ(Ids(t.a.connection, u"SheetConnectors"), (IdList{sheets[0], sheets[1]}));
    EXPECT_EQ(HeldId(HeldId(t.a.connection, u"EndLink"), u"Item"), 0);
    EXPECT_EQ(Reals(t.a.connector, u"ConnectorPointX"), (std::vector<double>{10, 20, 30, 40}));
}

TEST_F(RemoveNodeTest, AFailedCallOfTheConnectionClassIsTheAnswerOnceTheJoinIsDoneAndTheBracketIsClosed)
{
    Tee t = MakeTee();
    log->failNext[u"UpdateStartLink"] = E_ACCESSDENIED;
    int open = -1;
    EXPECT_EQ(RunAs([&] {
                  HRESULT hr = ModifyDiagram::DestroyAnnotation(*main, Obj(t.c.connector).Get());
                  open = host->OpenOperations();
                  return hr;
              }),
              E_ACCESSDENIED);
    EXPECT_EQ(open, 0);
    // The join went on past the failed call (the request's transaction is what undoes it), and
    // the destroy stopped there, before its own delete.
    EXPECT_FALSE(Exists(node));
    EXPECT_EQ(Reals(t.a.connector, u"ConnectorPointX"), (std::vector<double>{10, 20, 30, 40}));
    EXPECT_TRUE(Exists(t.c.connector));
}

TEST_F(RemoveNodeTest, ConnectionsThatDoNotMeetHeadToTailAreNotJoined)
{
    struct Row {
        const char* what;
        bool bothStart;  ///< the two staying connections both start at the node
        bool noParts;    ///< their piping systems hold no connection
    };
    for (const Row& row : {Row{"both start at the node", true, false}, Row{"systems without connections", false, true}}) {
        SCOPED_TRACE(row.what);
        node = Build().Create(u"Node");
        ObjectId far = Build().Create(u"Pump");
        Leg a = row.bothStart ? MakeLeg(node, far, {10}, 20, 0) : MakeLeg(far, node, {10}, 0, 20);
        Leg b = MakeLeg(node, Build().Create(u"Pump"), {30}, 20, 40);
        Leg c = MakeLeg(node, 0, {}, 20, 20);
        for (const Leg& leg : {a, b}) {
            if (!row.noParts) continue;
            ASSERT_EQ(RunAs([&] {
                          RemoveFromObjectAttribute(Obj(leg.system), u"ConnectionParts", Obj(leg.connection).Get());
                          return S_OK;
                      }),
                      S_OK);
        }
        log->calls.clear();
        ASSERT_EQ(Destroy(c.connector), S_OK) << Why();
        for (ObjectId id : {node, a.connection, a.connector, b.connection, b.connector}) EXPECT_TRUE(Exists(id)) << id;
        EXPECT_FALSE(Exists(c.connector));
        EXPECT_EQ(Reals(a.connector, u"ConnectorPointX"), std::vector<double>{10});
        EXPECT_TRUE(log->calls.empty());
    }
}

TEST_F(RemoveNodeTest, ElsewhereOnlyThePipingSystemsNamedInTheRemovedConnectionsNumberAreUpdated)
{
    objectdb::Builder build = Build();
    // The node lies on two piping systems; the connection to delete starts there, numbered after
    // the first system.
    ObjectId named = build.Create(u"PfdPipingSystem"), other = build.Create(u"PfdPipingSystem");
    build.SetText(named, u"ItemNumber", u"L-1").SetText(other, u"ItemNumber", u"X-9");
    for (ObjectId system : {named, other}) build.Add(node, u"PipingSystems", system).Add(system, u"Fittings", node);
    Leg c = MakeLeg(node, 0, {}, 0, 10);
    build.SetText(c.connection, u"ItemNumber", u"L-1-A");
    // The named system runs elsewhere, ends at a node T-7 and at a vessel, with a port at each.
    ObjectId elsewhere = build.Create(u"PFDConnection");
    build.Add(named, u"ConnectionParts", elsewhere);
    ObjectId terminal = build.Create(u"Node"), vessel = build.Create(u"ProcessVessel");
    build.SetText(terminal, u"ItemNumber", u"T-7").Add(named, u"Terminators", terminal).Add(named, u"Terminators", vessel);
    ObjectId atNode = build.Create(u"Port"), atVessel = build.Create(u"Port");
    build.SetText(atNode, u"CompositeName", u"T-7/1").SetText(atVessel, u"CompositeName", u"V-101/2");
    build.Add(named, u"TerminatingPorts", atNode).Add(named, u"TerminatingPorts", atVessel);

    ASSERT_EQ(Destroy(c.connector), S_OK) << Why();
    EXPECT_FALSE(Exists(c.connector));
    EXPECT_TRUE(Exists(node));
    EXPECT_EQ(Ids(named, u"TerminatingPorts"), IdList{atVessel});
    EXPECT_EQ(Ids(named, u"Fittings"), IdList{}) << "no part of it reaches the node: it ends there";
    EXPECT_EQ(Ids(node, u"TerminatedPipingSystems"), (IdList{named, c.system}));
    EXPECT_EQ(Ids(other, u"Fittings"), IdList{node});
    EXPECT_TRUE(log->calls.empty());
}

} // namespace
