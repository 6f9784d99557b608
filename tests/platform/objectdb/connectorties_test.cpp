// The tie of a connector end and the drawing connector it stands on, as the class library states
// it: the feature's "DrawingConnector" and the drawing connector's "ConnectorFeature" a
// one-to-one inverse pair, the drawing connector's "Connector" derived from its feature's owner.
#include <algorithm>
#include "fixture.h"

namespace objectdb::test {
namespace {

class ConnectorTiesTest : public DatabaseTest {
protected:
    ObjectId Held(ObjectId id, const char16_t* name)
    {
        ComPtr<LMAttribute> a = Attr(id, name);
        if (!a || Count(a.Get()) == 0) return 0;
        CComVariant v = Value(a.Get());
        return v.vt == VT_DISPATCH ? static_cast<ObjectId>(Recorder::Id(QueryTo<LMObject>(v.pdispVal).Get())) : 0;
    }
    HRESULT Put(ObjectId id, const char16_t* name, ObjectId value)
    {
        return Attr(id, name)->PutValue(CComVariant(), CComVariant(), CComVariant(static_cast<IDispatch*>(Obj(value).Get())));
    }
    /// Each names the other exactly when the feature stands on the drawing connector.
    void ExpectPaired(std::initializer_list<ObjectId> features, std::initializer_list<ObjectId> drawings)
    {
        for (ObjectId f : features)
            for (ObjectId dc : drawings)
                EXPECT_EQ(Held(f, u"DrawingConnector") == dc, Held(dc, u"ConnectorFeature") == f) << f << " " << dc;
    }
    ObjectId Drawing() { return build.CreateIn(d.schematic, u"DrawnElements", u"DrawingConnector"); }
};

TEST_F(ConnectorTiesTest, EitherSideWrittenTheOtherFollowsAndAFormerPartnerLetsGo)
{
    const ObjectId d1 = Drawing(), d2 = Drawing();
    const ObjectId loose = build.CreateIn(d.schematic, u"DrawnElements", u"ConnectorFeature");
    ASSERT_EQ(Put(d.end, u"DrawingConnector", d1), S_OK);
    EXPECT_EQ(Held(d1, u"ConnectorFeature"), d.end);
    ASSERT_EQ(Put(d.end, u"DrawingConnector", d2), S_OK); // the feature moves on
    EXPECT_EQ(Held(d1, u"ConnectorFeature"), 0u);
    EXPECT_EQ(Held(d2, u"ConnectorFeature"), d.end);
    ASSERT_EQ(Put(d2, u"ConnectorFeature", loose), S_OK); // another feature takes its place
    EXPECT_EQ(Held(d.end, u"DrawingConnector"), 0u);
    EXPECT_EQ(Held(loose, u"DrawingConnector"), d2);
    ExpectPaired({d.end, loose}, {d1, d2});
    ASSERT_EQ(Obj(loose)->Delete(), S_OK);
    EXPECT_EQ(Held(d2, u"ConnectorFeature"), 0u) << "a deleted feature stands on nothing";
}

TEST_F(ConnectorTiesTest, TheDrawingConnectorsConnectorIsTheOneWhoseEndItsFeatureIs)
{
    const ObjectId dc = Drawing();
    EXPECT_EQ(Held(dc, u"Connector"), 0u);
    ASSERT_EQ(Put(d.end, u"DrawingConnector", dc), S_OK);
    EXPECT_EQ(Held(dc, u"Connector"), d.connector);
    EXPECT_EQ(Put(dc, u"Connector", d.connector), E_ACCESSDENIED) << "derived, not written";
    // The end replaced, the old feature stays drawn on the frame: no connector's end any more.
    build.Add(d.schematic, u"DrawnElements", d.end);
    build.CreateIn(d.connector, u"End", u"ConnectorFeature");
    EXPECT_EQ(Held(dc, u"ConnectorFeature"), d.end);
    EXPECT_EQ(Held(dc, u"Connector"), 0u);
    // Back at the end, then the connector deleted with its ends.
    build.SetObject(d.connector, u"End", d.end);
    EXPECT_EQ(Held(dc, u"Connector"), d.connector);
    ASSERT_EQ(Obj(d.connector)->Delete(), S_OK);
    EXPECT_EQ(Held(dc, u"ConnectorFeature"), 0u);
    EXPECT_EQ(Held(dc, u"Connector"), 0u);
}

TEST_F(ConnectorTiesTest, WhatATieLeavesHearsThatItChangedAndAListThatLosesADeletedValueDoesNot)
{
    const ObjectId dc = Drawing();
    const ObjectId loose = build.CreateIn(d.schematic, u"DrawnElements", u"ConnectorFeature");
    ASSERT_EQ(Put(d.end, u"DrawingConnector", dc), S_OK);
    const auto modified = [&] {
        std::vector<std::string> seen;
        for (const std::string& e : recorder.events)
            if (e.rfind("modified ", 0) == 0) seen.push_back(e);
        recorder.events.clear();
        std::sort(seen.begin(), seen.end());
        return seen;
    };
    modified();
    const std::string end = std::to_string(d.end), drawing = std::to_string(dc), other = std::to_string(loose);
    // Another feature stands on the drawing connector: the one it had lets go, and is told so.
    ASSERT_EQ(Put(loose, u"DrawingConnector", dc), S_OK);
    EXPECT_EQ(modified(), (std::vector<std::string>{"modified ConnectorFeature " + drawing, "modified DrawingConnector " + end,
                                                    "modified DrawingConnector " + other}));
    // Deleted, the feature empties the drawing connector's tie, told once it is gone; the frame's
    // list it leaves is not told.
    ASSERT_EQ(Obj(loose)->Delete(), S_OK);
    EXPECT_EQ(modified(), std::vector<std::string>{"modified ConnectorFeature " + drawing});
    // A symbol deleted under an end: the end stands on nothing; the item's drawings are a list.
    ASSERT_EQ(Obj(d.symbol2)->Delete(), S_OK);
    EXPECT_EQ(modified(), std::vector<std::string>{"modified ObjectSymbol " + end});
    // What goes with the deleted object hears nothing.
    ASSERT_EQ(Obj(d.connector)->Delete(), S_OK);
    EXPECT_EQ(modified(), std::vector<std::string>{});
}

TEST_F(ConnectorTiesTest, ACopyTakesNoOneToOnePartnerFromItsSource)
{
    const ObjectId dc = Drawing();
    ASSERT_EQ(Put(d.end, u"DrawingConnector", dc), S_OK);
    ComPtr<LMObject> copy;
    ASSERT_EQ(Obj(d.connector)->Copy(&copy), S_OK);
    const ObjectId copiedEnd = Held(static_cast<ObjectId>(Recorder::Id(copy.Get())), u"End");
    ASSERT_NE(copiedEnd, 0u);
    ASSERT_NE(copiedEnd, d.end);
    EXPECT_EQ(Held(copiedEnd, u"DrawingConnector"), 0u);
    EXPECT_EQ(Held(dc, u"ConnectorFeature"), d.end) << "the source keeps its drawing connector";
    EXPECT_EQ(Held(dc, u"Connector"), d.connector);
}

TEST_F(ConnectorTiesTest, ARollbackRestoresBothSides)
{
    const ObjectId dc = Drawing();
    ASSERT_EQ(Put(d.end, u"DrawingConnector", dc), S_OK);
    const Store::Savepoint mark = store().Mark();
    ASSERT_EQ(Obj(d.connector)->Delete(), S_OK);
    EXPECT_EQ(Held(dc, u"ConnectorFeature"), 0u);
    store().RollbackTo(mark);
    store().Release(mark);
    EXPECT_EQ(Held(dc, u"ConnectorFeature"), d.end);
    EXPECT_EQ(Held(d.end, u"DrawingConnector"), dc);
    EXPECT_EQ(Held(dc, u"Connector"), d.connector);
}

} // namespace
} // namespace objectdb::test
