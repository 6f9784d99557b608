// Connectors and what is drawn on them, matched step by step: a connector's ends against the
// connection's links, a drawing connector's feature and sheet connector, leaders, the points of a
// connector, and the parents of fittings.
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "editing/editingfixture.h"
#include "topologyimpl/topology.h"
#include "win/winutf.h"

namespace {

using objectdb::ObjectId;

// Calls the editor's Match methods one at a time with small XML elements and compares the stored
// attributes, object lists and raised errors with what each element should cause. The objects an
// element refers to are built first, and their ids are written into its text. Connector() leaves
// the newest connection and its start feature in the members connection and start, and MatchStart
// passes that connection on, so it fits only the connector built last. Changes to a connection's
// links are seen through log, which records each link call and can make the next one fail.
class ConnectorEditingTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        log = topology::Install(*host);
    }
    /// A connector drawing a new connection of the class, with a terminator at each end.
    ObjectId Connector(const OLECHAR* connectionClass = u"MaterialPfdConnection")
    {
        // Overwrites the members connection and start on every call. A test that needs the ids of
        // an earlier connector has to save them before it builds the next one.
        connection = Build().Create(connectionClass);
        ObjectId connector = Build().CreateIn(schematic, u"DrawnElements", u"Connector");
        Build().SetObject(connector, u"Represents", connection);
        start = Build().CreateIn(connector, u"Start", u"ConnectorFeature");
        Build().CreateIn(connector, u"End", u"ConnectorFeature");
        return connector;
    }
    /// A symbol presenting a new item of the class.
    ObjectId SymbolOf(const OLECHAR* itemClass)
    {
        ObjectId symbol = Symbol();
        Build().SetObject(symbol, u"Represents", Build().Create(itemClass));
        return symbol;
    }
    /// The ids of an object list, in order.
    std::vector<LONG> Ids(ObjectId id, const OLECHAR* name)
    {
        PointerArray<LMObject> objects;
        GetObjectListAttribute(objects, Obj(id), name, true);
        std::vector<LONG> ids;
        for (LONG i = 0; i < objects.Count(); ++i)
            ids.push_back(Id(objects[i]));
        return ids;
    }
    // Matches the start of the connector built last: the connection handed over is the member, not
    // one looked up from the connector.
    void MatchStart(ObjectId connector, const std::u16string& xml)
    {
        ComPtr<IXMLDOMElement> end = Xml(xml);
        editor->MatchConnectorTerminator(end.Get(), Obj(connector).Get(), Obj(connection).Get(), u"Start");
    }

    std::shared_ptr<topology::TopologyLog> log;
    ObjectId connection = 0, start = 0;
};

// The start is given a symbol, an attach position and a definition beforehand, so that each value
// found unset afterwards was cleared by the match and not merely missing from the beginning.
TEST_F(ConnectorEditingTest, AnEndMovedFromASymbolToOpenSpaceLetsGoOfEverythingItWasAttachedTo)
{
    ObjectId connector = Connector();
    ObjectId symbol = SymbolOf(u"Pump");
    Build().SetObject(start, u"ObjectSymbol", symbol).Set(start, u"AttachIndex", CComVariant(2.0));
    Build().Set(start, u"AttachParameter", CComVariant(0.5)).SetText(start, u"Definition", u"Suction", kCase);
    // The element carries both a point and a reference. The point decides, so the id 1 is not
    // taken as the new end and the connector keeps its own start feature.
    MatchStart(connector, u"<ConnectorStart ConnectAngle='30'><Point2d x='5' y='6'/><ConnectorPointRef ServerReference='1'/></ConnectorStart>");
    for (const OLECHAR* cleared : {u"ObjectSymbol", u"AttachIndex", u"AttachParameter", u"Definition"})
        EXPECT_EQ(Value(start, cleared), u"<unset>");
    EXPECT_EQ(Value(start, u"X"), u"5");
    EXPECT_EQ(Value(start, u"ConnectAngle"), u"30");
    EXPECT_EQ(HeldId(connector, u"Start"), static_cast<LONG>(start)) << "the point wins over the reference";
    // Letting go is itself one link call, with no item, no attached symbol and an empty
    // definition. Without it the connection would still name the pump while its drawn end lies in
    // open space.
    ASSERT_EQ(log->calls.size(), 1u);
    EXPECT_EQ(log->calls[0].operation, u"UpdateStartLink");
    EXPECT_EQ(log->calls[0].item, 0);
    EXPECT_EQ(log->calls[0].attached, 0);
    EXPECT_EQ(log->calls[0].definition, u"");
}

TEST_F(ConnectorEditingTest, AnEndAtASymbolLinksItsItemAndOnlyAUnitOperationsRefusalIsTolerated)
{
    struct Row {
        const OLECHAR* itemClass;
        const OLECHAR* connectionClass;
        // The failure planted in the next UpdateStartLink, S_OK for none, and beside it what the
        // match must raise. In the second row nothing is planted and nothing is raised; in the
        // last row a planted failure comes through although the item is a unit operation.
        HRESULT injected;
        HRESULT raised;
    };
    const Row rows[] = {
        {u"Pump", u"MaterialPfdConnection", S_OK, S_OK},
        {u"ProcessUnitOperation", u"MaterialPfdConnection", S_OK, S_OK},  // refused by the model, drawn all the same
        {u"Pump", u"MaterialPfdConnection", E_ACCESSDENIED, E_ACCESSDENIED},
        {u"ProcessUnitOperation", u"UOConnection", E_ACCESSDENIED, E_ACCESSDENIED},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(i);
        ObjectId connector = Connector(row.connectionClass);
        ObjectId symbol = SymbolOf(row.itemClass);
        // Drawn by itself and held by no connector yet. The reference in the element makes it the
        // connector's start in place of the feature that Connector() created.
        ObjectId feature = Build().CreateIn(schematic, u"DrawnElements", u"ConnectorFeature");
        Build().SetObject(feature, u"ObjectSymbol", symbol).SetText(feature, u"Definition", u"N1", kCase);
        log->calls.clear();
        // Has to be planted after the fixture is built and just before the match, because it
        // strikes the next call of that operation.
        if (row.injected != S_OK) log->failNext[u"UpdateStartLink"] = row.injected;
        std::u16string xml = u"<ConnectorStart><ConnectorPointRef ServerReference='" +
                             std::u16string(ToUtf16(std::to_string(feature))) + u"' x='1' y='2'/></ConnectorStart>";
        EXPECT_EQ(Raised([&] { MatchStart(connector, xml); }), row.raised);
        // These checks run for the failing rows too. Even when the link call raises, the call was
        // logged with the symbol's item, the feature has become the start, and its Y is 2.
        ASSERT_EQ(log->calls.size(), 1u);
        EXPECT_EQ(log->calls[0].item, HeldId(symbol, u"Represents"));
        EXPECT_EQ(log->calls[0].attached, static_cast<LONG>(symbol));
        EXPECT_EQ(log->calls[0].definition, u"N1");
        EXPECT_EQ(HeldId(connector, u"Start"), static_cast<LONG>(feature));
        EXPECT_EQ(Value(feature, u"Y"), u"2");
    }
}

TEST_F(ConnectorEditingTest, AReferenceToATerminatorOfAnotherConnectorIsRefused)
{
    ObjectId other = Connector();
    // The second Connector() call below replaces the member start, so the first connector's
    // feature is saved here.
    ObjectId taken = start;
    ObjectId connector = Connector();
    std::u16string xml = u"<ConnectorStart><ConnectorPointRef ServerReference='" + ToUtf16(std::to_string(taken)) +
                         u"'/></ConnectorStart>";
    EXPECT_EQ(Raised([&] { MatchStart(connector, xml); }), E_INVALIDARG);
    // The refusal must leave both connectors as they were: the feature is neither taken from its
    // owner nor shared, and the second connector still has its own start.
    EXPECT_EQ(HeldId(other, u"Start"), static_cast<LONG>(taken));
    EXPECT_EQ(HeldId(connector, u"Start"), static_cast<LONG>(start));
}

TEST_F(ConnectorEditingTest, TheFirstEndAtALinkedDrawingConnectorJoinsInsteadOfLinking)
{
    ObjectId connector = Connector();
    ObjectId drawingConnector = Build().CreateIn(schematic, u"DrawnElements", u"DrawingConnector");
    // Holding this link object is what makes the drawing connector a linked one. The connection
    // itself has no links at this point, which sets this case apart from the next test.
    Build().CreateIn(drawingConnector, u"DrawingConnectorLink", u"DrawingConnectorLink");
    Build().SetObject(start, u"DrawingConnector", drawingConnector);
    const std::u16string xml = u"<ConnectorStart><ConnectorPointRef ServerReference='" + ToUtf16(std::to_string(start)) +
                               u"'/></ConnectorStart>";
    // The first match joins: the drawing connector enters the connector's list and no link call is
    // made.
    ASSERT_EQ(Raised([&] { MatchStart(connector, xml); }), S_OK) << ToUtf8(raisedDesc);
    EXPECT_TRUE(log->calls.empty()) << "the join, not the link call";
    EXPECT_EQ(Ids(connector, u"DrawingConnector"), std::vector<LONG>{static_cast<LONG>(drawingConnector)});
    // The same element again takes the other path. The drawing connector is now listed, so the
    // match makes an ordinary link call with it as the attached object, and the list must not gain
    // a second entry.
    MatchStart(connector, xml);
    ASSERT_EQ(log->calls.size(), 1u);
    EXPECT_EQ(log->calls[0].attached, static_cast<LONG>(drawingConnector));
    EXPECT_EQ(Ids(connector, u"DrawingConnector").size(), 1u);
}

// Once linked, the connection runs through the linked drawing connector: an end there is a point
// in its middle, drawn alone, whether or not the connector already lists the drawing connector.
TEST_F(ConnectorEditingTest, AnEndAtALinkedDrawingConnectorOfItsOwnConnectionIsDrawnAlone)
{
    for (bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "listed" : "not listed");
        log->calls.clear();
        objectdb::Builder build = Build();
        ObjectId connector = Connector();
        ObjectId item = build.Create(u"Pump");
        // The connection already starts at a real item elsewhere. A link call for this end would
        // replace that item, which is what the check on StartLink below guards against.
        build.SetObject(build.CreateIn(connection, u"StartLink", u"ConnectionLink"), u"Item", item);
        ObjectId farConnector = build.CreateIn(schematic, u"DrawnElements", u"Connector");
        // The connector on the other side presents the same connection. Through LinkedConnector
        // the drawing connector therefore leads back to the connection whose end is being matched.
        build.SetObject(farConnector, u"Represents", connection);
        ObjectId drawingConnector = build.CreateIn(schematic, u"DrawnElements", u"DrawingConnector");
        build.SetObject(drawingConnector, u"LinkedConnector", farConnector).SetObject(start, u"DrawingConnector", drawingConnector);
        ObjectId link = build.CreateIn(drawingConnector, u"DrawingConnectorLink", u"DrawingConnectorLink");
        build.SetObject(link, u"DrawingConnector", build.CreateIn(schematic, u"DrawnElements", u"DrawingConnector"));
        if (listed) build.Add(connector, u"DrawingConnector", drawingConnector);
        // Taken just before the match, since the expected list is empty in one round and has one
        // entry in the other; in both it must come out unchanged.
        const std::vector<LONG> lists = Ids(connector, u"DrawingConnector");

        const std::u16string xml = u"<ConnectorStart ConnectAngle='45'><ConnectorPointRef ServerReference='" +
                                   ToUtf16(std::to_string(start)) + u"'/></ConnectorStart>";
        ASSERT_EQ(Raised([&] { MatchStart(connector, xml); }), S_OK) << ToUtf8(raisedDesc);
        // The angle shows that the end was really drawn, so the missing link call is a choice and
        // not a match that did nothing.
        EXPECT_EQ(Value(start, u"ConnectAngle"), u"45");
        EXPECT_TRUE(log->calls.empty()) << "no link call";
        EXPECT_EQ(Ids(connector, u"DrawingConnector"), lists);
        EXPECT_EQ(HeldId(connector, u"Represents"), static_cast<LONG>(connection));
        EXPECT_EQ(HeldId(HeldId(connection, u"StartLink"), u"Item"), static_cast<LONG>(item));
        EXPECT_EQ(HeldId(start, u"DrawingConnector"), static_cast<LONG>(drawingConnector));
    }
}

TEST_F(ConnectorEditingTest, ADrawingConnectorKeepsAFeatureWhoseConnectorStillAnswers)
{
    struct Row {
        // The drawing connector already holds a feature; that feature is the very one being
        // matched; the held feature is the end of a connector.
        bool current, same, connector;
        bool replaced;
    };
    const Row rows[] = {
        {false, false, false, true},
        {true, true, false, false},
        {true, false, false, true}, // a feature that ends no connector gives way
        {true, false, true, false},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(i);
        ObjectId drawingConnector = Build().CreateIn(schematic, u"DrawnElements", u"DrawingConnector");
        ObjectId feature = Build().CreateIn(schematic, u"DrawnElements", u"ConnectorFeature");
        // In the first row this second feature is created but never attached, so the drawing
        // connector starts without one and must take the new feature.
        ObjectId old = row.same ? feature : Build().CreateIn(schematic, u"DrawnElements", u"ConnectorFeature");
        if (row.current) Build().SetObject(drawingConnector, u"ConnectorFeature", old);
        // The drawing connector's connector is the one whose end its feature is.
        if (row.connector) Build().SetObject(Connector(), u"End", old);
        editor->MatchDrawingConnectorFrame(Obj(feature).Get(), Obj(drawingConnector).Get());
        // The new feature is expected if it replaces the old one or is the old one. Only the last
        // row keeps a different feature, because a connector still ends at it.
        EXPECT_EQ(HeldId(drawingConnector, u"ConnectorFeature"), static_cast<LONG>(row.replaced || row.same ? feature : old));
        // A feature that gives way is only let go, never deleted.
        EXPECT_TRUE(Exists(old));
    }
}

// The diagram a sheet connector lies on is the object model's to name (as the call ends), on a
// construct as on a modify: the handler writes none.
TEST_F(ConnectorEditingTest, ADrawingConnectorPresentsItsSheetConnectorAndLeavesItsDiagramToTheModel)
{
    for (bool construct : {false, true}) {
        ObjectId drawingConnector = Build().CreateIn(schematic, u"DrawnElements", u"DrawingConnector");
        ObjectId sheetConnector = Build().Create(u"SheetConnector");
        ComPtr<IXMLDOMElement> element = Xml(u"<AnnotationElement><PresentedObjectReference ServerReference='" +
                                             ToUtf16(std::to_string(sheetConnector)) +
                                             u"'/><Primitive><SymbolInstance SymbolReference='Off.sym'/></Primitive></AnnotationElement>");
        editor->MatchDrawingConnectorSymbol(element.Get(), Obj(drawingConnector).Get(), construct);
        EXPECT_EQ(HeldId(sheetConnector, u"ThisDiagram"), 0) << construct;
        // The symbol named in the element is stored on the sheet connector as its default symbol,
        // not just used for drawing the frame.
        EXPECT_EQ(Value(sheetConnector, u"DefaultSymbol"), u"Off.sym");
        EXPECT_EQ(HeldId(drawingConnector, u"Represents"), static_cast<LONG>(sheetConnector));
    }
}

// Starts from two leaders of three points, all at 9, so that an old value left in place can be
// told from one that was sent.
TEST_F(ConnectorEditingTest, LeadersFollowTheElementsSentAndRemovedOnesAreDeleted)
{
    ObjectId symbol = Symbol();
    std::vector<ObjectId> stored;
    for (int i = 0; i < 2; ++i) {
        stored.push_back(Build().CreateIn(symbol, u"Leaders", u"Leader"));
        for (LONG j = 1; j <= 3; ++j)
            Build().Set(stored.back(), u"CoordinateX", CComVariant(9.0), j).Set(stored.back(), u"CoordinateY", CComVariant(9.0), j);
    }
    // One leader is sent for the two stored, with two points for the three stored, and the second
    // point has no y.
    ComPtr<IXMLDOMElement> shrink =
        Xml(u"<AssemblyReference><Attach x='1' y='2'/><Leader><Point2d x='3' y='4'/><Point2d x='5'/></Leader></AssemblyReference>");
    ASSERT_EQ(Raised([&] { editor->MatchLeaders(shrink.Get(), Obj(symbol).Get()); }), S_OK) << ToUtf8(raisedDesc);
    EXPECT_EQ(Value(symbol, u"AttachY"), u"2");
    EXPECT_EQ(Ids(symbol, u"Leaders"), std::vector<LONG>{static_cast<LONG>(stored[0])});
    EXPECT_FALSE(Exists(stored[1]));
    // The third point is cut off. The second was sent as x 5 without y, so neither coordinate is
    // written and the old pair 9, 9 stays: the X values are 3, 9 and the Y values 4, 9.
    EXPECT_EQ(Values(stored[0], u"CoordinateX"), (std::vector<std::u16string>{u"3", u"9"}));
    EXPECT_EQ(Values(stored[0], u"CoordinateY"), (std::vector<std::u16string>{u"4", u"9"}));
    // Three leaders now follow an Attach without attributes. The first is empty and loses its
    // points, the second is new and takes 7, 8, and the third is new and empty but still counts.
    ComPtr<IXMLDOMElement> grow = Xml(u"<AssemblyReference><Attach/><Leader/><Leader><Point2d x='7' y='8'/></Leader><Leader/></AssemblyReference>");
    editor->MatchLeaders(grow.Get(), Obj(symbol).Get());
    ASSERT_EQ(Ids(symbol, u"Leaders").size(), 3u);
    EXPECT_EQ(Values(stored[0], u"CoordinateX"), std::vector<std::u16string>{});
    EXPECT_EQ(Values(Ids(symbol, u"Leaders")[1], u"CoordinateY"), std::vector<std::u16string>{u"8"});
    // Without an Attach the leaders are not looked at.
    ComPtr<IXMLDOMElement> none = Xml(u"<AssemblyReference><Leader/></AssemblyReference>");
    // One leader is sent while three are stored. Had the list been followed, two would have been
    // deleted.
    editor->MatchLeaders(none.Get(), Obj(symbol).Get());
    EXPECT_EQ(Ids(symbol, u"Leaders").size(), 3u);
}

// Lists of points and gaps are stored by position. An incomplete entry leaves a hole, so the
// entries after it keep their numbers instead of moving up.
TEST_F(ConnectorEditingTest, PointsAndGapsKeepTheirPositionsAndAnAbsentListEmptiesThem)
{
    struct Row {
        std::u16string points;  // empty: no node
        std::vector<std::u16string> xs, statuses;
        HRESULT raised;
    };
    // In the first row the second point has no Status, so its x of 3 is not stored either, and the
    // third point stays at position 3. A Status beyond 32 bits or with trailing letters raises an
    // error after the point before it was stored. In the last row the very first point is bad and
    // the lists end up empty, so the old point was removed before the new ones were read.
    const Row rows[] = {
        {u"<IntermediatePoints><P x='1' y='2' Status='1'/><P x='3' y='4'/><P x='5' y='6' Status='2147483647'/></IntermediatePoints>",
         {u"1", u"-", u"5"}, {u"1", u"-", u"2147483647"}, S_OK},
        // A point's numbers are read whole before any of them is stored.
        {u"<IntermediatePoints><P x='1' y='2' Status='1'/><P x='5' y='6' Status='99999999999'/></IntermediatePoints>",
         {u"1"}, {u"1"}, E_INVALIDARG},
        {u"<IntermediatePoints><P x='1' y='2' Status='1'/><P x='5' y='6' Status='1x'/></IntermediatePoints>",
         {u"1"}, {u"1"}, E_INVALIDARG},
        {u"", {}, {}, S_OK},
        {u"<IntermediatePoints/>", {}, {}, S_OK},
        {u"<IntermediatePoints><P x='1' y='2' Status='1'/>text</IntermediatePoints>", {u"1"}, {u"1"}, E_NOINTERFACE},
        {u"<IntermediatePoints><P x='nan' y='2' Status='1'/></IntermediatePoints>", {}, {}, E_INVALIDARG},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.points.begin(), row.points.end()));
        ObjectId connector = Connector();
        // An old point at 8 that no row expects to find again; seeing it would mean the former
        // list was not emptied.
        Build().Set(connector, u"ConnectorPointX", CComVariant(8.0), 1).Set(connector, u"ConnectorPointStatus", CComVariant(LONG{1}), 1);
        // An empty text stands for a missing node and is passed as a null pointer. It must empty
        // the lists just as an element without children does.
        ComPtr<IXMLDOMElement> points = row.points.empty() ? nullptr : Xml(row.points);
        EXPECT_EQ(Raised([&] { editor->MatchInterpoints(points.Get(), Obj(connector).Get()); }), row.raised);
        EXPECT_EQ(Values(connector, u"ConnectorPointX"), row.xs);
        EXPECT_EQ(Values(connector, u"ConnectorPointStatus"), row.statuses);
    }
    ObjectId connector = Connector();
    // The first gap has no Start, so its Finish is dropped as well. The second gap is stored at
    // position 2, giving a hole and then 0.5 and 0.75.
    ComPtr<IXMLDOMElement> gaps = Xml(u"<GappingStyle><Gap Finish='1'/><Gap Start='0.5' Finish='0.75'/></GappingStyle>");
    editor->MatchGapping(gaps.Get(), Obj(connector).Get());
    EXPECT_EQ(Values(connector, u"GapStartParameter"), (std::vector<std::u16string>{u"-", u"0.5"}));
    EXPECT_EQ(Values(connector, u"GapFinishParameter"), (std::vector<std::u16string>{u"-", u"0.75"}));
}

// The fitting may hang on the parent directly or on a nozzle of the parent; both leave it where it
// is. One owned by an unrelated item is refused with the owner's name, and one without an owner is
// placed on the parent.
TEST_F(ConnectorEditingTest, AFittingStaysWithinItsParentsChainAndIsRefusedElsewhere)
{
    struct Row {
        const char* owner;  // "parent", "chain", "other", "none"
        const OLECHAR* fittingClass;
        HRESULT raised;
        std::u16string desc;
        // Whether the fitting still exists afterwards. One that finds no slot is deleted along
        // with the error, while one refused because of another owner stays.
        bool kept;
    };
    const Row rows[] = {
        {"parent", u"Nozzle", S_OK, u"", true},
        {"chain", u"Nozzle", S_OK, u"", true},
        {"other", u"Nozzle", E_FAIL, u"This fitting is already part of P-9", true},
        {"none", u"Nozzle", S_OK, u"", true},
        {"none", u"Pump", E_FAIL, u"Failed to find a slot to accept the fitting", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.owner);
        ObjectId parent = Build().Create(u"ProcessVessel");
        ObjectId fitting = 0;
        std::string owner = row.owner;
        if (owner == "parent") fitting = Build().CreateIn(parent, u"Nozzles", row.fittingClass);
        if (owner == "chain") fitting = Build().CreateIn(Build().CreateIn(parent, u"Nozzles", u"Nozzle"), u"Nozzles", row.fittingClass);
        if (owner == "other") {
            ObjectId pump = Build().Create(u"Pump");
            // The name is needed because the refusal quotes it.
            Build().Name(pump, u"P-9");
            fitting = Build().CreateIn(pump, u"Nozzles", row.fittingClass);
        }
        if (owner == "none") fitting = Build().Create(row.fittingClass);
        // The pump has no place on a nozzle.
        ObjectId target = row.fittingClass == std::u16string_view(u"Pump") ? Build().Create(u"Nozzle") : parent;
        EXPECT_EQ(Raised([&] { editor->MatchFittingParents(Obj(fitting).Get(), Obj(target).Get()); }), row.raised);
        EXPECT_EQ(raisedDesc, row.desc);
        EXPECT_EQ(Exists(fitting), row.kept);
        if (owner == "none" && row.kept) {
            // A fitting that had no owner must now answer the vessel as its frame, which shows
            // that it was really put into a slot.
            EXPECT_EQ(Id(GetObjectFrame(Obj(fitting))), static_cast<LONG>(parent));
        }
    }
}

TEST_F(ConnectorEditingTest, OnlyAPresentedConnectionTakesTheLinksAndTheEnds)
{
    struct Row {
        const OLECHAR* presentedClass;  // null: no SubClass > Connector
        std::vector<std::u16string> items, points;  // StartItem, EndItem; ConnectorPointX
        size_t linkCalls;
        HRESULT raised;
    };
    // The link values 0 and 2147483647 are the ends of the range of a non-negative LONG and must
    // be stored as they are. In the last row the Connector element has no intermediate points, so
    // the old point at 8 goes; in the other two it stays, as the ends and points are not reached.
    const Row rows[] = {
        {nullptr, {u"<unset>", u"<unset>"}, {u"8"}, 0, S_OK},
        // A connector re-presenting a pump would have no connection to end: refused, unchanged.
        {u"Pump", {u"<unset>", u"<unset>"}, {u"8"}, 0, E_INVALIDARG},
        {u"MaterialPfdConnection", {u"0", u"2147483647"}, {}, 1, S_OK},
    };
    for (const Row& row : rows) {
        // The trace number is 1 for the first two rows and 10 for the last.
        SCOPED_TRACE(row.linkCalls * 10 + row.points.size());
        ObjectId connector = Connector();
        Build().Set(connector, u"ConnectorPointX", CComVariant(8.0), 1);
        ObjectId presented = row.presentedClass ? Build().Create(row.presentedClass) : connection;
        std::u16string subClass = row.presentedClass ? u"<SubClass><Connector><ConnectorStart><Point2d x='1' y='2'/></ConnectorStart>"
                                                       u"</Connector></SubClass>"
                                                     : u"<SubClass/>";
        ComPtr<IXMLDOMElement> element =
            Xml(u"<AnnotationElement><PresentedObjectReference ServerReference='" + ToUtf16(std::to_string(presented)) +
                u"' StartLink='0' EndLink='2147483647'/>" + subClass + u"</AnnotationElement>");
        log->calls.clear();
        // The connector is matched as an existing one that holds both its ends, so sending only a
        // start is enough here.
        EXPECT_EQ(Raised([&] { editor->MatchConnector(element.Get(), Obj(connector).Get(), false); }), row.raised);
        if (row.presentedClass && std::u16string_view(row.presentedClass) == u"MaterialPfdConnection") {
            EXPECT_EQ((std::vector<std::u16string>{Value(presented, u"StartItem"), Value(presented, u"EndItem")}), row.items);
        }
        EXPECT_EQ(Values(connector, u"ConnectorPointX"), row.points);
        EXPECT_EQ(log->calls.size(), row.linkCalls);
        // The connector changes what it presents only when the match succeeds; after the refusal
        // it still presents the connection it was built with.
        EXPECT_EQ(HeldId(connector, u"Represents"),
                  static_cast<LONG>(row.presentedClass && row.raised == S_OK ? presented : connection));
    }
}

/// A connector element that leaves a connector without an end, or presents no connection, is
/// refused before anything is written; an end an existing connector holds need not be sent.
TEST_F(ConnectorEditingTest, AConnectorIsRefusedUnlessItsEndsAreDrawnAndItPresentsAConnection)
{
    struct Row {
        const char* name;
        bool existing;          // the connector holds both ends (else a new one, holding none)
        std::u16string presented, ends;
        HRESULT raised;
    };
    const std::u16string point = u"<Point2d x='1' y='2'/>";
    // Only a point, or a reference that leads to an existing feature, counts as a drawn end. A
    // ConnectorPoint does not, nor does a reference with coordinates but without an id.
    const Row rows[] = {
        {"a new one drawn at two points", false, u"connection", u"<ConnectorStart>" + point + u"</ConnectorStart><ConnectorEnd>" + point + u"</ConnectorEnd>", S_OK},
        {"a new one without an end", false, u"connection", u"<ConnectorStart>" + point + u"</ConnectorStart>", E_INVALIDARG},
        {"a new one at a bend point", false, u"connection",
         u"<ConnectorStart><ConnectorPoint x='1' y='2'/></ConnectorStart><ConnectorEnd>" + point + u"</ConnectorEnd>", E_INVALIDARG},
        {"a new one at a feature nobody drew", false, u"connection",
         u"<ConnectorStart>" + point + u"</ConnectorStart><ConnectorEnd><ConnectorPointRef ServerReference='999999'/></ConnectorEnd>", E_INVALIDARG},
        {"a new one at a feature of a client id nobody gave", false, u"connection",
         u"<ConnectorStart>" + point + u"</ConnectorStart><ConnectorEnd><ConnectorPointRef ClientId='none'/></ConnectorEnd>", E_INVALIDARG},
        {"a new one at a reference naming no id", false, u"connection",
         u"<ConnectorStart><ConnectorPointRef x='1' y='2'/></ConnectorStart><ConnectorEnd>" + point + u"</ConnectorEnd>", E_INVALIDARG},
        {"a new one presenting nothing", false, u"", u"<ConnectorStart>" + point + u"</ConnectorStart><ConnectorEnd>" + point + u"</ConnectorEnd>", E_INVALIDARG},
        {"an existing one sent without ends", true, u"connection", u"", S_OK},
        {"an existing one re-presenting a pump", true, u"pump", u"", E_INVALIDARG},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new connector is made without Connector(), which would give it both features. Its ends
        // can then come only from the element.
        ObjectId connector = row.existing ? Connector() : Build().CreateIn(schematic, u"DrawnElements", u"Connector");
        // Connector() was not called in this case, so the member would still name the connection
        // of an earlier row, or none.
        if (!row.existing) connection = Build().Create(u"MaterialPfdConnection");
        const ObjectId presented = row.presented == u"pump" ? Build().Create(u"Pump") : connection;
        const std::u16string reference = row.presented.empty() ? u"" : u"<PresentedObjectReference ServerReference='" +
                                                                           ToUtf16(std::to_string(presented)) + u"'/>";
        ComPtr<IXMLDOMElement> element = Xml(u"<AnnotationElement ClientId='c1'>" + reference + u"<SubClass><Connector>" +
                                             row.ends + u"</Connector></SubClass></AnnotationElement>");
        // The whole store is taken as text once all objects of the row exist and before the match.
        // Comparing it afterwards finds a write to any object, not only to the connector.
        const std::string before = host->Database().GetStore().Dump();
        EXPECT_EQ(Raised([&] { editor->MatchConnector(element.Get(), Obj(connector).Get(), !row.existing); }), row.raised)
            << ToUtf8(raisedDesc);
        if (row.raised != S_OK) {
            // The message has to name the element by its client id, since a new element has no
            // server id in the request that could identify it.
            EXPECT_NE(raisedDesc.find(u"'c1'"), std::u16string::npos) << ToUtf8(raisedDesc);
            EXPECT_EQ(host->Database().GetStore().Dump(), before) << "nothing written";
        } else {
            // For the existing connector these are the ends it already had; for the new one they
            // were made from the two points.
            EXPECT_NE(HeldId(connector, u"Start"), 0);
            EXPECT_NE(HeldId(connector, u"End"), 0);
        }
    }
}

// A long list must arrive complete and in order. Point i has x equal to i, so the count together
// with the last value of 10000 shows that none was dropped or shifted at the end.
TEST_F(ConnectorEditingTest, TenThousandPointsAreStoredInOnePass)
{
    std::u16string xml = u"<IntermediatePoints>";
    for (int i = 1; i <= 10000; ++i)
        xml += u"<P x='" + ToUtf16(std::to_string(i)) + u"' y='1' Status='1'/>";
    ComPtr<IXMLDOMElement> points = Xml(xml + u"</IntermediatePoints>");
    ObjectId connector = Connector();
    editor->MatchInterpoints(points.Get(), Obj(connector).Get());
    std::vector<std::u16string> xs = Values(connector, u"ConnectorPointX");
    ASSERT_EQ(xs.size(), 10000u);
    EXPECT_EQ(xs.back(), u"10000");
}

// The AssemblyReference decides whether the element is applied at all. Without one, the definition
// and the point that the element also carries are ignored.
TEST_F(ConnectorEditingTest, AFeatureAttachesOnlyToWhatItsAssemblyReferenceNames)
{
    struct Row {
        const OLECHAR* referencedClass;  // null: no AssemblyReference
        const OLECHAR* linkedBy;         // the attribute that links the two, null for none
        std::u16string definition;       // "<unset>": nothing applied
    };
    // The direction of the link depends on the class. The feature holds a symbol, but a drawing
    // connector holds the feature. A text takes no link, yet the definition, the place and the
    // attach values are still stored.
    const Row rows[] = {
        {nullptr, nullptr, u"<unset>"},
        {u"ObjectSymbol", u"ObjectSymbol", u"N1"},
        {u"DrawingConnector", u"ConnectorFeature", u"N1"},
        {u"Text", nullptr, u"N1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.referencedClass ? row.referencedClass : u"no reference"));
        ObjectId feature = Build().CreateIn(schematic, u"DrawnElements", u"ConnectorFeature");
        ObjectId referenced = row.referencedClass ? Build().CreateIn(schematic, u"DrawnElements", row.referencedClass) : 0;
        std::u16string assembly = row.referencedClass ? u"<AssemblyReference ServerReference='" + ToUtf16(std::to_string(referenced)) +
                                                            u"'><Attach PrimitiveIndex='3' Parameter='0.5'/></AssemblyReference>"
                                                      : u"";
        ComPtr<IXMLDOMElement> element = Xml(u"<AnnotationElement><SubClass><ConnectorFeature Definition='N1'/></SubClass>" + assembly +
                                             u"<Primitive><Point2d x='4' y='5'/></Primitive></AnnotationElement>");
        editor->MatchConnectorFeature(element.Get(), Obj(feature).Get());
        EXPECT_EQ(Value(feature, u"Definition"), row.definition);
        EXPECT_EQ(Value(feature, u"X"), row.referencedClass ? u"4" : u"<unset>");
        EXPECT_EQ(Value(feature, u"AttachIndex"), row.referencedClass ? u"3" : u"<unset>");
        if (row.linkedBy) {
            // Picks the side that holds the link, so that one check serves both directions.
            ObjectId holder = std::u16string_view(row.linkedBy) == u"ObjectSymbol" ? feature : referenced;
            ObjectId held = holder == feature ? referenced : feature;
            EXPECT_EQ(HeldId(holder, row.linkedBy), static_cast<LONG>(held));
        }
    }
}

// The Arrow SubClass is required even if the element names an owner: the second row has a valid
// owner and is still refused.
TEST_F(ConnectorEditingTest, AnArrowIsListedOnceByItsOwnerAndOnlyWithAnArrowSubClass)
{
    struct Row {
        std::u16string element;
        std::u16string display, orientation;
        size_t listed;
    };
    const std::u16string primitive = u"<Primitive><SymbolInstance SymbolReference='Flow.sym'/></Primitive>";
    // A free arrow matched without an Arrow SubClass names no connector: refused, nothing written.
    const Row rows[] = {
        {u"<AnnotationElement>" + primitive + u"</AnnotationElement>", u"<unset>", u"<unset>", 0},
        {u"<AnnotationElement><AssemblyReference ServerReference='OWNER'/>" + primitive + u"</AnnotationElement>", u"<unset>",
         u"<unset>", 0},
        {u"<AnnotationElement><SubClass><Arrow Orientation='Negative'/></SubClass><AssemblyReference ServerReference='OWNER'/>" +
             primitive + u"</AnnotationElement>",
         u"Flow.sym", u"Negative", 1},
    };
    for (const Row& row : rows) {
        // The trace number is 7 for the two refused rows, from the length of the unset mark, and
        // 18 for the accepted one.
        SCOPED_TRACE(row.listed * 10 + row.display.size());
        ObjectId owner = Connector();
        // Created outside any list, so an entry in the owner's Arrows can come only from the
        // match.
        ObjectId arrow = Build().Create(u"Arrow");
        std::u16string text = row.element;
        // The connector is made inside the loop and its id is not known when the table is written,
        // so the placeholder of five characters is replaced here.
        if (size_t at = text.find(u"OWNER"); at != std::u16string::npos) text.replace(at, 5, ToUtf16(std::to_string(owner)));
        ComPtr<IXMLDOMElement> element = Xml(text);
        // Matching twice is the point of the accepted row: the second pass finds the arrow already
        // listed and must not add it again. For the refused rows it shows that the first refusal
        // left nothing behind that would let the second succeed.
        for (int time = 0; time < 2; ++time) {
            if (row.listed)
                editor->MatchArrowSymbol(element.Get(), Obj(arrow).Get());
            else
                EXPECT_THROW(editor->MatchArrowSymbol(element.Get(), Obj(arrow).Get()), LMComException);
        }
        // For the refused rows the unset values show that the symbol in the Primitive was not
        // stored before the refusal.
        EXPECT_EQ(Value(arrow, u"Display"), row.display);
        EXPECT_EQ(Value(arrow, u"Orientation"), row.orientation);
        EXPECT_EQ(Ids(owner, u"Arrows").size(), row.listed) << "matched twice";
    }
}

} // namespace
