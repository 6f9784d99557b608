// Splitting a connector: which piece keeps the frame and the connection, the ends each piece
// takes, the refusals when neither end may be edited, and the topology service told around it.
#include <memory>
#include <string>
#include "editing/editingfixture.h"
#include "topologyimpl/topology.h"
#include "win/winutf.h"

namespace {

using objectdb::ObjectId;

// Writes an id in decimal, the form in which ServerReference attributes carry it in the XML below.
std::u16string Text(long long id)
{
    return ToUtf16(std::to_string(id));
}

// The tests share one connector with its connection, pumps and terminators. In both arrays index 0
// is the start and index 1 the end. Split sends piece "a" for the start half and "b" for the end
// half, so the client ids found afterwards tell which half the original connector kept.
class SplitEditingTest : public EditingTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below use the host and the schematic.
        EditingTest::SetUp();
        log = topology::Install(*host);
        MakeConnector();
    }
    /// A connector between two pump symbols, presenting a connection linked to both pumps.
    void MakeConnector()
    {
        // The members are overwritten, so a second call leaves the earlier connector in the
        // schematic and points the fixture at a new one. The refusal test relies on this to start
        // each row afresh.
        connection = Build().Create(u"MaterialPfdConnection");
        connector = Build().CreateIn(schematic, u"DrawnElements", u"Connector");
        Build().SetObject(connector, u"Represents", connection);
        // Each end is built twice: in the drawing, from connector through terminator and symbol to
        // the pump, and in the model, from connection through link to the same pump. A split has
        // to keep both in agreement.
        for (int end = 0; end < 2; ++end) {
            items[end] = Build().Create(u"Pump");
            ObjectId symbol = Symbol();
            Build().SetObject(symbol, u"Represents", items[end]);
            terminators[end] = Build().CreateIn(connector, end == 0 ? u"Start" : u"End", u"ConnectorFeature");
            Build().SetObject(terminators[end], u"ObjectSymbol", symbol);
            ObjectId link = Build().CreateIn(connection, end == 0 ? u"StartLink" : u"EndLink", u"ConnectionLink");
            Build().SetObject(link, u"Item", items[end]);
        }
    }
    /// A piece of the connector: from a terminator of the original to a new point, or back.
    std::u16string Piece(const char16_t* clientId, ObjectId startTerminator, ObjectId endTerminator)
    {
        // A terminator id of 0 stands for an open end, written as the point 50, 60; any other id
        // refers to an existing terminator.
        auto end = [](const char16_t* name, ObjectId terminator) {
            std::u16string inner = terminator ? u"<ConnectorPointRef ServerReference='" + Text(terminator) + u"'/>"
                                              : u"<Point2d x='50' y='60'/>";
            return u"<" + std::u16string(name) + u">" + inner + u"</" + name + u">";
        };
        // The presented object's client id is the piece's with an "s" in front. Piece "a"
        // therefore names its connection "sa", and the tests can follow frame and connection
        // separately.
        return u"<AnnotationElement ClientId='" + std::u16string(clientId) + u"'><PresentedObjectReference ClientId='s" +
               clientId + u"'/><SubClass><Connector>" + end(u"ConnectorStart", startTerminator) +
               end(u"ConnectorEnd", endTerminator) + u"</Connector></SubClass></AnnotationElement>";
    }
    HRESULT Split()
    {
        // The order of the children matters: first the connector to split, then the start piece,
        // then the end piece. Both pieces have their open end at the same point, where the cut is
        // made.
        ComPtr<IXMLDOMElement> action = Xml(u"<ConstructConnectorBySplit><AnnotationElement ServerReference='" +
                                            Text(connector) + u"'/>" + Piece(u"a", terminators[0], 0) +
                                            Piece(u"b", 0, terminators[1]) + u"</ConstructConnectorBySplit>");
        return Raised([&] { editor->ConstructConnectorBySplit(action.Get()); });
    }
    /// The connector the split drew: the last drawn element of the schematic.
    ObjectId NewFrame()
    {
        ComPtr<LMAttribute> drawn;
        GetAttributeObject(Obj(schematic), u"DrawnElements", drawn);
        // Positions count from 1, so the count itself is the position of the last element. If a
        // split drew nothing, this returns whichever frame was drawn last before it.
        return Id(GetAttributeObjectAtPtr(drawn, GetAttributeValueCount(drawn)));
    }
    // Changes the flag directly on the stored object, so that the item refuses edits without going
    // through the service.
    void NotEditable(ObjectId item) { host->Database().GetStore().Find(item)->editable = false; }

    std::shared_ptr<topology::TopologyLog> log;
    ObjectId connection = 0, connector = 0;
    ObjectId items[2] = {}, terminators[2] = {};
};

TEST_F(SplitEditingTest, WithTheEndEditableTheConnectorKeepsTheStartPieceAndTheCopyTakesTheEnd)
{
    ASSERT_EQ(Split(), S_OK) << ToUtf8(raisedDesc);
    ObjectId made = NewFrame();
    // Without a new frame, NewFrame would return the connector itself, and the comparisons below
    // would look at one object twice.
    ASSERT_NE(made, connector);
    EXPECT_EQ(Value(connector, u"ClientId"), u"a");
    EXPECT_EQ(Value(made, u"ClientId"), u"b");
    EXPECT_EQ(HeldId(connector, u"Represents"), static_cast<LONG>(connection));
    EXPECT_EQ(Value(connection, u"ClientId"), u"sa");
    // The second piece needs a connection of its own: a reference of 0 would mean none, and the
    // original's id would mean that both frames present the same one.
    LONG copy = HeldId(made, u"Represents");
    ASSERT_NE(copy, 0);
    ASSERT_NE(copy, static_cast<LONG>(connection));
    EXPECT_EQ(Value(copy, u"ClientId"), u"sb");
    // Each piece keeps one original end and gets a new terminator at the split point.
    EXPECT_EQ(HeldId(connector, u"Start"), static_cast<LONG>(terminators[0]));
    EXPECT_EQ(HeldId(made, u"End"), static_cast<LONG>(terminators[1]));
    ObjectId atPoint[] = {static_cast<ObjectId>(HeldId(connector, u"End")), static_cast<ObjectId>(HeldId(made, u"Start"))};
    for (ObjectId point : atPoint) {
        ASSERT_NE(point, 0u);
        EXPECT_EQ(Value(point, u"X"), u"50");
    }
    // The two halves meet at the same coordinates but must not share a terminator object.
    EXPECT_NE(atPoint[0], atPoint[1]);
    // The links follow the ends: the existing connection ends in open space, the copy at the pump.
    EXPECT_EQ(HeldId(HeldId(connection, u"EndLink"), u"Item"), 0);
    EXPECT_EQ(HeldId(HeldId(copy, u"EndLink"), u"Item"), static_cast<LONG>(items[1]));
    EXPECT_EQ(HeldId(HeldId(copy, u"StartLink"), u"Item"), 0);
    // The topology service hears of the split before the pieces are matched and after.
    ASSERT_GE(log->calls.size(), 2u);
    // Only the first and last calls are pinned down, so the service may be told of other changes
    // in between.
    EXPECT_EQ(log->calls.front().operation, u"PrepareSplit");
    EXPECT_EQ(log->calls.back().operation, u"NotifySplit");
    EXPECT_EQ(log->calls.back().connection, static_cast<LONG>(connection));
    EXPECT_EQ(log->calls.back().item, copy);
}

// The mirror image of the previous test. The pump at the end refuses edits, so the original
// connection has to stay linked to it, and the original connector therefore takes piece "b" while
// the new frame gets "a".
TEST_F(SplitEditingTest, WithOnlyTheStartEditableTheConnectorKeepsTheEndPiece)
{
    NotEditable(items[1]);
    ASSERT_EQ(Split(), S_OK) << ToUtf8(raisedDesc);
    ObjectId made = NewFrame();
    EXPECT_EQ(Value(connector, u"ClientId"), u"b");
    EXPECT_EQ(Value(made, u"ClientId"), u"a");
    EXPECT_EQ(Value(connection, u"ClientId"), u"sb");
    EXPECT_EQ(Value(HeldId(made, u"Represents"), u"ClientId"), u"sa");
    EXPECT_EQ(HeldId(connector, u"End"), static_cast<LONG>(terminators[1]));
    EXPECT_EQ(HeldId(made, u"Start"), static_cast<LONG>(terminators[0])) << "the detached start went to the new piece";
    EXPECT_EQ(HeldId(HeldId(connection, u"EndLink"), u"Item"), static_cast<LONG>(items[1]));
}

TEST_F(SplitEditingTest, AClaimedItemCountsAsEditableAndTheTopologyServicesFailureIsSwallowed)
{
    // The end pump is set up as in the previous test, where the connector ended as "b". Claim
    // status 1 is the only difference that bears on the choice of piece, and it turns the result
    // back to "a".
    NotEditable(items[1]);
    ASSERT_EQ(host->Store().SetClaimStatus(items[1], 1), S_OK);
    // Both notifications are made to fail, one before the pieces are matched and one after;
    // neither may stop the split or reach the caller.
    log->failNext[u"PrepareSplit"] = E_ACCESSDENIED;
    log->failNext[u"NotifySplit"] = E_ACCESSDENIED;
    ASSERT_EQ(Split(), S_OK) << ToUtf8(raisedDesc);
    EXPECT_EQ(Value(connector, u"ClientId"), u"a") << "case A: the end counted as editable";
}

TEST_F(SplitEditingTest, NeitherEndEditableRefusesWithItsReasonToldToTheUserAndSplitsNothing)
{
    struct Row {
        bool startEditable, endEditable;
        LONG startClaim, endClaim; // the item's claim status: only 1 makes a refusing item editable
        bool startElsewhere, endElsewhere;
        const char16_t* message;
    };
    const char16_t* const neither = u"Neither end of this connector is editable so the connector cannot be split (Start: "
                                    u"The object is not editable., End: The object is not editable.)";
    const char16_t* const startElsewhere = u"The connectivity for the start of this connector exists elsewhere, it cannot be "
                                           u"modified unless the other representations are removed";
    const char16_t* const endElsewhere = u"The connectivity for the end of this connector exists elsewhere, it cannot be "
                                         u"modified unless the other representations are removed";
    // Claim status 2 does not help, so the second row is refused like the first. In the third row
    // the claimed end would be editable, but its connectivity exists elsewhere, and that becomes
    // the reason. When both ends exist elsewhere, as in the fifth row, the start is the one named.
    const Row rows[] = {
        {false, false, 0, 0, false, false, neither},
        {false, false, 2, 0, false, false, neither},
        {false, false, 0, 1, false, true, endElsewhere},
        {true, false, 0, 0, true, false, startElsewhere},
        {true, true, 0, 0, true, true, startElsewhere},
        {false, true, 0, 0, false, true, endElsewhere},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.message));
        // Flags and claims are set on the pumps, so new pumps for each row keep one row's settings
        // from reaching the next.
        MakeConnector();
        if (!row.startEditable) NotEditable(items[0]);
        if (!row.endEditable) NotEditable(items[1]);
        ASSERT_EQ(host->Store().SetClaimStatus(items[0], row.startClaim), S_OK);
        ASSERT_EQ(host->Store().SetClaimStatus(items[1], row.endClaim), S_OK);
        // Another drawing of the connection whose ends sit on symbols.
        ObjectId other = Build().CreateIn(schematic, u"DrawnElements", u"Connector");
        Build().SetObject(other, u"Represents", connection);
        for (int end = 0; end < 2; ++end) {
            bool elsewhere = end == 0 ? row.startElsewhere : row.endElsewhere;
            ObjectId terminator = Build().CreateIn(other, end == 0 ? u"Start" : u"End", u"ConnectorFeature");
            if (elsewhere) Build().SetObject(terminator, u"ObjectSymbol", Symbol());
        }
        // Taken after the other drawing is added, so that an unchanged last frame afterwards means
        // the split drew nothing.
        ObjectId last = NewFrame();
        HRESULT hr = S_OK;
        // The split runs inside a host call to collect the messages shown to the user; its own
        // result is kept in hr for the checks that follow.
        lmhost::CallResult call = host->Run([&] { return hr = Split(); });
        EXPECT_EQ(hr, E_FAIL);
        EXPECT_EQ(raisedDesc, row.message);
        ASSERT_EQ(call.messages.size(), 1u);
        EXPECT_EQ(call.messages[0].text, row.message) << "the user is told first";
        EXPECT_EQ(NewFrame(), last);
        EXPECT_EQ(HeldId(connector, u"End"), static_cast<LONG>(terminators[1]));
        EXPECT_EQ(Value(connector, u"ClientId"), u"<unset>");
        // The log is installed once for the whole test, so it must stay empty through all rows: a
        // refused split does not even announce itself with PrepareSplit.
        EXPECT_TRUE(log->calls.empty());
    }
}

TEST_F(SplitEditingTest, ADrawingOfTheConnectionDeletedInTheSameOperationIsPassedOver)
{
    // The connection's drawings: the connector, one deleted below (a hole until the host call
    // ends), and one whose end sits on a symbol.
    ObjectId gone = Build().CreateIn(schematic, u"DrawnElements", u"Connector");
    Build().SetObject(gone, u"Represents", connection);
    ObjectId other = Build().CreateIn(schematic, u"DrawnElements", u"Connector");
    Build().SetObject(other, u"Represents", connection);
    ObjectId terminator = Build().CreateIn(other, u"End", u"ConnectorFeature");
    Build().SetObject(terminator, u"ObjectSymbol", Symbol());
    // With the start refused, the split depends on the end, and only the third drawing makes the
    // end count as existing elsewhere.
    NotEditable(items[0]);
    HRESULT hr = S_OK;
    LONG count = 0;
    bool hole = false;
    host->Run([&] {
        // The deletion and the split share one host call, because the hole would be gone once that
        // call ended.
        Obj(gone)->Delete();
        ComPtr<LMAttribute> representations;
        GetAttributeObject(Obj(connection), u"Representations", representations);
        count = GetAttributeValueCount(representations);
        hole = !IsAttributeValueSetAt(representations, 2);
        return hr = Split();
    });
    // These two checks confirm the set-up: three positions, with the deleted drawing's at 2. The
    // refusal below can then only come from the drawing at position 3, so the search went past the
    // hole instead of stopping or failing there.
    ASSERT_EQ(count, 3);
    EXPECT_TRUE(hole);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(raisedDesc, u"The connectivity for the end of this connector exists elsewhere, it cannot be modified unless "
                          u"the other representations are removed");
}

TEST_F(SplitEditingTest, AFailedSplitLeavesTheConnectorOutOfTheObjectsThisServiceMade)
{
    // The first piece is well formed and the second has a SubClass child that is no connector,
    // which makes the call as a whole fail.
    ComPtr<IXMLDOMElement> action = Xml(u"<ConstructConnectorBySplit><AnnotationElement ServerReference='" + Text(connector) +
                                        u"'/>" + Piece(u"a", terminators[0], 0) +
                                        u"<AnnotationElement ClientId='b'><SubClass><Nothing/></SubClass></AnnotationElement>"
                                        u"</ConstructConnectorBySplit>");
    EXPECT_TRUE(FAILED(Raised([&] { editor->ConstructConnectorBySplit(action.Get()); })));
    // Counted as made here, the connector would pass the check that a frame is drawn on the
    // message's diagram for any later message.
    EXPECT_FALSE(main->NewObjectIds(main->m_pCurrentDiagram.Get()).Contains(static_cast<LONG>(connector)));
    EXPECT_FALSE(main->NewObjectIds(main->m_pCurrentDiagram.Get()).Contains(static_cast<LONG>(connection)));
    // A split that succeeds counts both pieces' frames and connections.
    ASSERT_EQ(Split(), S_OK) << ToUtf8(raisedDesc);
    // The same connector is split again after the failure, so this also shows that the failed
    // attempt does not prevent a later one. The connector is now counted although it existed
    // before the split.
    EXPECT_TRUE(main->NewObjectIds(main->m_pCurrentDiagram.Get()).Contains(static_cast<LONG>(connector)));
    EXPECT_TRUE(main->NewObjectIds(main->m_pCurrentDiagram.Get()).Contains(HeldId(NewFrame(), u"Represents")));
}

TEST_F(SplitEditingTest, ASplitNamingAnythingButAConnectorOfThisDiagramIsRefused)
{
    ObjectId symbol = Symbol();
    // One candidate is a symbol and so of the wrong kind; the other is a real connector, but drawn
    // on a different schematic. Both must be refused in the same way.
    ObjectId elsewhere = Build().CreateIn(Build().Create(u"Schematic"), u"DrawnElements", u"Connector");
    for (ObjectId named : {symbol, elsewhere}) {
        // Both ends of both pieces are open points, so the refusal cannot be blamed on a
        // terminator that belongs to another connector.
        ComPtr<IXMLDOMElement> action = Xml(u"<ConstructConnectorBySplit><AnnotationElement ServerReference='" +
                                            Text(named) + u"'/>" + Piece(u"a", 0, 0) + Piece(u"b", 0, 0) +
                                            u"</ConstructConnectorBySplit>");
        EXPECT_EQ(Raised([&] { editor->ConstructConnectorBySplit(action.Get()); }), E_INVALIDARG) << named;
    }
    // Fewer than two children: nothing to split, and no failure.
    ComPtr<IXMLDOMElement> one =
        Xml(u"<ConstructConnectorBySplit><AnnotationElement ServerReference='" + Text(connector) + u"'/></ConstructConnectorBySplit>");
    EXPECT_EQ(Raised([&] { editor->ConstructConnectorBySplit(one.Get()); }), S_OK);
    // Covers the two refused splits as well as the one with nothing to split: the topology service
    // hears of none of them.
    EXPECT_TRUE(log->calls.empty());
}

} // namespace
