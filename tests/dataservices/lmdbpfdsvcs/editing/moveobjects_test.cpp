// Moving drawn objects, served by the host over a diagram of the repository's class library:
// what each class moves, anchors, connector ends and points, an object listed twice, and requests
// refused with nothing moved and nothing answered, among them moves beyond the range of a real.
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>
#include "editing/editingfixture.h"
#include "reading/readingfixture.h"
#include "win/winutf.h"

namespace {

constexpr double kPi = std::numbers::pi;

class MoveObjectsTest : public EditingTest {
protected:
    /// A drawn item of the class on the frame, at (x, y).
    objectdb::ObjectId Drawn(const OLECHAR* cls, double x, double y)
    {
        objectdb::ObjectId id = Build().CreateIn(schematic, u"DrawnElements", cls);
        Build().Set(id, u"X", CComVariant(x)).Set(id, u"Y", CComVariant(y));
        return id;
    }
    /// A connector with free ends at (0, 0) and (100, 0), points at x 10 and 20, and y values 1
    /// and 3 at indexes 1 and 3 (a hole between them).
    objectdb::ObjectId Connector()
    {
        objectdb::ObjectId connector = Build().CreateIn(schematic, u"DrawnElements", u"Connector");
        for (auto [end, x] : {std::pair{u"Start", 0.0}, std::pair{u"End", 100.0}}) {
            objectdb::ObjectId feature = Build().CreateIn(connector, end, u"ConnectorFeature");
            Build().Set(feature, u"X", CComVariant(x)).Set(feature, u"Y", CComVariant(0.0));
        }
        Build().Set(connector, u"ConnectorPointX", CComVariant(10.0), 1).Set(connector, u"ConnectorPointX", CComVariant(20.0), 2);
        Build().Set(connector, u"ConnectorPointY", CComVariant(1.0), 1).Set(connector, u"ConnectorPointY", CComVariant(3.0), 3);
        return connector;
    }
    lmhost::CallResult Move(const std::u16string& root, const std::vector<std::u16string>& objects)
    {
        std::u16string text = u"<Move " + root + u">";
        for (const std::u16string& object : objects)
            text += u"<Object " + object + u"/>";
        return host->Call(u"RadAzuDiagram::MoveObjects", text + u"</Move>");
    }
    std::u16string Of(objectdb::ObjectId id) { return u"ServerId=\"" + ToU16(id) + u"\""; }
    std::u16string OnDiagram() { return u"DocumentId=\"" + ToU16(diagram) + u"\""; }
    double Real(objectdb::ObjectId id, const OLECHAR* name) { return GetRealAttribute(Obj(id), name, -1); }
    std::pair<double, double> At(objectdb::ObjectId id) { return {Real(id, u"X"), Real(id, u"Y")}; }
};

TEST_F(MoveObjectsTest, EachDrawnClassMovesByTheDisplacementAndTheAnswerIsTheRequestMarkedAsItsUndo)
{
    objectdb::ObjectId symbol = Drawn(u"ObjectSymbol", 10, 20);
    objectdb::ObjectId drawingConnector = Drawn(u"DrawingConnector", 30, 40);
    objectdb::ObjectId text = Drawn(u"Text", 50, 60);
    objectdb::ObjectId line = Build().CreateIn(schematic, u"DrawnElements", u"Line");
    Build().Set(line, u"StartX", CComVariant(1.0)).Set(line, u"StartY", CComVariant(2.0));
    Build().Set(line, u"FinishX", CComVariant(3.0)).Set(line, u"FinishY", CComVariant(4.0));
    objectdb::ObjectId connector = Connector();
    objectdb::ObjectId rectangle = Drawn(u"Rectangle", 70, 80);
    // Attached at index 2 to a symbol moved before it: it moves, in its own turned frame, and its
    // attach point by the plain displacement.
    objectdb::ObjectId label = Build().CreateIn(symbol, u"LabelSymbols", u"LabelSymbol");
    Build().Set(label, u"X", CComVariant(5.0)).Set(label, u"Y", CComVariant(5.0)).Set(label, u"Scale", CComVariant(2.0));
    Build().Set(label, u"Rotation", CComVariant(kPi / 2)).Set(label, u"AttachIndex", CComVariant(2.0));
    Build().Set(label, u"AttachX", CComVariant(0.0)).Set(label, u"AttachY", CComVariant(0.0));

    lmhost::CallResult r = Move(OnDiagram() + u" dX=\"10\" dY=\"-5\" Extra=\"kept\"",
                                {Of(symbol), Of(drawingConnector), Of(text), Of(line), Of(connector), Of(rectangle), Of(label)});
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(At(symbol), std::pair(20.0, 15.0));
    EXPECT_EQ(At(drawingConnector), std::pair(40.0, 35.0));
    EXPECT_EQ(At(text), std::pair(60.0, 55.0));
    EXPECT_EQ((std::vector{Real(line, u"StartX"), Real(line, u"StartY"), Real(line, u"FinishX"), Real(line, u"FinishY")}),
              (std::vector{11.0, -3.0, 13.0, -1.0}));
    EXPECT_EQ(At(HeldId(connector, u"Start")), std::pair(10.0, -5.0));
    EXPECT_EQ(At(HeldId(connector, u"End")), std::pair(110.0, -5.0));
    EXPECT_EQ(Values(connector, u"ConnectorPointX"), (std::vector<std::u16string>{u"20", u"30"}));
    EXPECT_EQ(Values(connector, u"ConnectorPointY"), (std::vector<std::u16string>{u"-4", u"-", u"-2"}));
    EXPECT_EQ(At(rectangle), std::pair(70.0, 80.0)) << "a class that does not move is passed over";
    EXPECT_NEAR(Real(label, u"X"), 5 + 2 * 5, 1e-9);  // S (dX cos - dY sin)
    EXPECT_NEAR(Real(label, u"Y"), 5 + 2 * 10, 1e-9); // S (dX sin + dY cos)
    EXPECT_EQ(std::pair(Real(label, u"AttachX"), Real(label, u"AttachY")), std::pair(10.0, -5.0));

    ParsedXml answer(r.document);
    ASSERT_TRUE(answer.Loaded()) << ToUtf8(r.document);
    EXPECT_EQ(answer.Attr(u"/Response/Move", u"Undo"), u"true");
    EXPECT_EQ(answer.Attr(u"/Response/Move", u"Extra"), u"kept");
    EXPECT_EQ(answer.Select(u"/Response/Move/Object").size(), 7u);
    EXPECT_TRUE(main->m_bsMoveAttribute.View().empty());
    EXPECT_EQ(main->m_suppressEvents, 0);
}

TEST_F(MoveObjectsTest, AnAnchorSetsTheDisplacementOfTheObjectsAfterItAndAnswersItsOldPosition)
{
    struct Row {
        std::u16string anchor; // attributes of the anchor's Object beside ServerId
        std::pair<double, double> anchorAt, textAt;
    };
    // The anchor is at (10, 20); a text before it moves by the root's (1, 2), one after it by the
    // anchor's displacement; a coordinate not sent keeps its place.
    const Row rows[] = {
        {u"X=\"40\" Y=\"25\"", {40, 25}, {130, 105}},
        {u"X=\"40\"", {40, 20}, {130, 100}},
        {u"Y=\"25\"", {10, 25}, {100, 105}},
        {u"", {11, 22}, {101, 102}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.anchor));
        objectdb::ObjectId before = Drawn(u"Text", 0, 0), anchor = Drawn(u"ObjectSymbol", 10, 20),
                           after = Drawn(u"Text", 100, 100);
        lmhost::CallResult r =
            Move(OnDiagram() + u" dX=\"1\" dY=\"2\"", {Of(before), Of(anchor) + u" " + row.anchor, Of(after)});
        ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
        EXPECT_EQ(At(before), std::pair(1.0, 2.0));
        EXPECT_EQ(At(anchor), row.anchorAt);
        EXPECT_EQ(At(after), row.textAt);
        ParsedXml answer(r.document);
        auto objects = answer.Select(u"/Response/Move/Object");
        ASSERT_EQ(objects.size(), 3u);
        const bool isAnchor = !row.anchor.empty();
        EXPECT_EQ(ParsedXml::AttrOf(objects[1], u"X"), isAnchor ? u"10" : u"<none>");
        EXPECT_EQ(ParsedXml::AttrOf(objects[1], u"Y"), isAnchor ? u"20" : u"<none>");
    }
}

TEST_F(MoveObjectsTest, ADiscardedConnectorKeepsItsEndsWhileItsPointsMove)
{
    objectdb::ObjectId connector = Connector();
    lmhost::CallResult r = Move(OnDiagram() + u" dX=\"5\"", {Of(connector) + u" DiscardEvent=\"false\""});
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(At(HeldId(connector, u"Start")), std::pair(0.0, 0.0));
    EXPECT_EQ(At(HeldId(connector, u"End")), std::pair(100.0, 0.0));
    EXPECT_EQ(Values(connector, u"ConnectorPointX"), (std::vector<std::u16string>{u"15", u"25"}));
    EXPECT_EQ(main->m_suppressEvents, 0);
    // Undo mode knows no discard: the ends move too.
    r = Move(OnDiagram() + u" dX=\"5\" Undo=\"false\"", {Of(connector) + u" DiscardEvent=\"\""});
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(At(HeldId(connector, u"Start")), std::pair(5.0, 0.0));
    EXPECT_EQ(Values(connector, u"ConnectorPointX"), (std::vector<std::u16string>{u"20", u"30"}));
}

TEST_F(MoveObjectsTest, ADocumentIdBelowOneAnswersTheRootAsReceived)
{
    objectdb::ObjectId text = Drawn(u"Text", 1, 1);
    for (const char16_t* id : {u"0", u"-3", u" 0 "}) {
        SCOPED_TRACE(ToUtf8(id));
        lmhost::CallResult r = Move(std::u16string(u"DocumentId=\"") + id + u"\" dX=\"zz\"", {Of(text)});
        ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
        ParsedXml answer(r.document);
        EXPECT_EQ(answer.Attr(u"/Response/Move", u"DocumentId"), id);
        EXPECT_EQ(answer.Attr(u"/Response/Move", u"Undo"), u"<none>");
        EXPECT_EQ(answer.Select(u"/Response/Move/Object").size(), 1u);
    }
    EXPECT_EQ(At(text), std::pair(1.0, 1.0));
}

TEST_F(MoveObjectsTest, BadInputIsRefusedWithNothingMovedAndNothingAnswered)
{
    objectdb::ObjectId text = Drawn(u"Text", 1, 1);
    objectdb::ObjectId elsewhere = Build().CreateIn(HeldId(DiagramWithFrames({1}), u"CurrentSchematic"), u"DrawnElements", u"Text");
    const std::u16string beyond32 = ToU16((1LL << 32) + text);
    struct Row {
        std::u16string root, object;
        HRESULT hr;
        std::u16string desc; // a part of the first Desc
    };
    const Row rows[] = {
        {u"dX=\"1\"", Of(text), E_FAIL, u"A document reference was not sent in the XML message"},
        {u"DocumentId=\"999999\"", Of(text), LM_E_NOOBJECT, u"Cannot complete action as diagram is not defined"},
        // Not a whole number: refused, never read as the id it begins with or wraps onto.
        {u"DocumentId=\"abc\"", Of(text), E_INVALIDARG, u"The value 'abc' of DocumentId is not a whole number"},
        {u"DocumentId=\"" + ToU16(diagram) + u"x\"", Of(text), E_INVALIDARG, u"of DocumentId is not a whole number"},
        {u"DocumentId=\"" + ToU16((1LL << 32) + diagram) + u"\"", Of(text), E_INVALIDARG, u"of DocumentId is not a whole number"},
        {u"DocumentId=\"" + ToU16(text) + u"\"", Of(text), E_INVALIDARG, u"is not a diagram"},
        {OnDiagram(), u"X=\"1\"", LM_E_NOOBJECT, u""},
        {OnDiagram(), u"ServerId=\"" + beyond32 + u"\"", E_INVALIDARG, u"of ServerId is not a whole number"},
        {OnDiagram() + u" dX=\"0.1x\"", Of(text), E_INVALIDARG, u"The value '0.1x' of dX is not a number"},
        {OnDiagram(), Of(elsewhere), E_INVALIDARG, u"is not drawn on this diagram"},
        {OnDiagram() + u" dX=\"abc\"", Of(text), E_INVALIDARG, u"dX"},
        {OnDiagram() + u" dY=\"nan\"", Of(text), E_INVALIDARG, u"dY"},
        {OnDiagram(), Of(text) + u" X=\"1e999\"", E_INVALIDARG, u"X"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ToUtf8(row.root + u" " + row.object));
        // The text listed first would move, were the request not refused before any write (the
        // host would roll the write back, but the database would have told the service of it).
        host->ClearDelivered();
        lmhost::CallResult r = Move(row.root, {Of(text), row.object});
        EXPECT_EQ(r.hr, row.hr);
        EXPECT_TRUE(host->Delivered().empty());
        EXPECT_NE(FirstDesc(r.errorDescription).find(row.desc), std::u16string::npos) << ToUtf8(r.errorDescription);
        EXPECT_TRUE(ParsedXml(r.document).Select(u"/Response/*").empty()) << ToUtf8(r.document);
        EXPECT_EQ(At(text), std::pair(1.0, 1.0));
    }
}

TEST_F(MoveObjectsTest, ManyThousandsOfObjectsAreReadBeforeAnyMoves)
{
    objectdb::ObjectId text = Drawn(u"Text", 0, 0);
    std::vector<std::u16string> objects(3000, Of(text));
    lmhost::CallResult r = Move(OnDiagram() + u" dX=\"1\"", objects);
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(At(text), std::pair(1.0, 0.0)) << "listed 3000 times, it moves once";
    objects.push_back(u"ServerId=\"0\"");
    EXPECT_EQ(Move(OnDiagram() + u" dX=\"1\"", objects).hr, LM_E_NOOBJECT);
    EXPECT_EQ(At(text), std::pair(1.0, 0.0));
}

TEST_F(MoveObjectsTest, AnObjectListedAgainMovesOnceAsItsFirstListingSays)
{
    objectdb::ObjectId text = Drawn(u"Text", 0, 0), anchor = Drawn(u"ObjectSymbol", 10, 20);
    objectdb::ObjectId connector = Connector();
    lmhost::CallResult r = Move(OnDiagram() + u" dX=\"1\" dY=\"2\"",
                                {Of(text), Of(connector), Of(text), Of(anchor) + u" X=\"40\"", Of(connector),
                                 Of(anchor) + u" X=\"100\" Y=\"100\""});
    ASSERT_EQ(r.hr, S_OK) << ToUtf8(r.errorDescription);
    EXPECT_EQ(At(text), std::pair(1.0, 2.0));
    EXPECT_EQ(At(HeldId(connector, u"End")), std::pair(101.0, 2.0));
    EXPECT_EQ(Values(connector, u"ConnectorPointX"), (std::vector<std::u16string>{u"11", u"21"}));
    EXPECT_EQ(At(anchor), std::pair(40.0, 20.0));
    // The answer keeps every listing; the one that moved the anchor carries its old place.
    ParsedXml answer(r.document);
    auto objects = answer.Select(u"/Response/Move/Object");
    ASSERT_EQ(objects.size(), 6u);
    EXPECT_EQ(ParsedXml::AttrOf(objects[3], u"X"), u"10");
    EXPECT_EQ(ParsedXml::AttrOf(objects[5], u"X"), u"100");
}

TEST_F(MoveObjectsTest, AValueBeyondTheRangeOfARealIsRefusedBeforeAnythingMoves)
{
    auto line = [&] {
        objectdb::ObjectId id = Build().CreateIn(schematic, u"DrawnElements", u"Line");
        Build().Set(id, u"StartX", CComVariant(0.0)).Set(id, u"FinishX", CComVariant(1e308));
        return id;
    };
    auto connector = [&] {
        objectdb::ObjectId id = Connector();
        Build().Set(id, u"ConnectorPointX", CComVariant(1e308), 2);
        return id;
    };
    auto label = [&] { // unattached, so it moves in its own frame, ten billion times enlarged
        objectdb::ObjectId id = Drawn(u"LabelSymbol", 0, 0);
        Build().Set(id, u"Scale", CComVariant(1e10));
        return id;
    };
    struct Row {
        const char* what;
        std::function<objectdb::ObjectId()> make;
        std::u16string root;      // the displacement
        std::u16string attrs;     // beside the moved object's ServerId
        std::u16string value;     // the value and attribute the Desc names, before the object's id
        std::vector<const OLECHAR*> kept; // the moved object's reals that must keep their values
        const OLECHAR* list = nullptr;    // and its list of reals
    };
    const Row rows[] = {
        // Moved by 1e308 before: a second move would store inf, which no reader takes back.
        {"moved again by 1e308", [&] { return Drawn(u"ObjectSymbol", 1e308, 0); }, u"dX=\"1e308\"", u"",
         u"inf of X", {u"X", u"Y"}},
        {"pulled back by an anchor", [&] { return Drawn(u"ObjectSymbol", 1.5e308, 0); }, u"", u"X=\"-1e308\"",
         u"-inf of X", {u"X", u"Y"}},
        {"a text moved down", [&] { return Drawn(u"Text", 0, -1e308); }, u"dY=\"-1e308\"", u"", u"-inf of Y", {u"X", u"Y"}},
        {"a line's end", line, u"dX=\"1.7e308\"", u"", u"inf of FinishX", {u"StartX", u"FinishX"}},
        {"a connector's point", connector, u"dX=\"1.7e308\"", u"", u"inf of ConnectorPointX", {}, u"ConnectorPointX"},
        {"a label's offset in its scale", label, u"dX=\"1e300\"", u"", u"inf of X", {u"X", u"Y"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        objectdb::ObjectId first = Drawn(u"Text", 1, 1), moved = row.make();
        std::vector<double> before;
        for (const OLECHAR* name : row.kept)
            before.push_back(Real(moved, name));
        const std::vector<std::u16string> list = row.list ? Values(moved, row.list) : std::vector<std::u16string>{};
        host->ClearDelivered();
        // The text listed first would move, were every value not checked before the first write.
        lmhost::CallResult r = Move(OnDiagram() + u" " + row.root, {Of(first), Of(moved) + u" " + row.attrs});
        EXPECT_EQ(r.hr, E_INVALIDARG);
        const std::u16string desc =
            u"The value " + row.value + u" of the object with id " + ToU16(moved) + u" is not a finite number";
        EXPECT_NE(FirstDesc(r.errorDescription).find(desc), std::u16string::npos) << ToUtf8(r.errorDescription);
        EXPECT_TRUE(host->Delivered().empty());
        EXPECT_TRUE(ParsedXml(r.document).Select(u"/Response/*").empty()) << ToUtf8(r.document);
        EXPECT_EQ(At(first), std::pair(1.0, 1.0));
        for (size_t i = 0; i < row.kept.size(); ++i)
            EXPECT_EQ(Real(moved, row.kept[i]), before[i]) << ToUtf8(row.kept[i]);
        if (row.list) {
            EXPECT_EQ(Values(moved, row.list), list);
        }
    }
}

} // namespace
