// Which stream a sheet connector stands on, kept by the connection services' keeper whatever
// moves, re-points or deletes the end, connector, drawing or stream that decide it, and undone
// with a rolled-back call: a table of paths over one small drawing.
#include <gtest/gtest.h>

#include <functional>
#include "objectdb/builder.h"
#include "topologyimpl/topology.h"

using namespace lmhost;

namespace {

using objectdb::ObjectId;

class SheetConnectorKeeperTest : public ::testing::Test {
public: // the rows' paths take the drawing as their argument
    /// A stream k drawn by connector c whose End feature f stands on drawing d of sheet connector
    /// s; a second sheet connector s2 drawn by d2, on nothing; a second stream k2, undrawn.
    void SetUp() override
    {
        auto db = objectdb::Database::CreateDefault();
        objectdb::Builder build(db->GetStore());
        diagram = build.SmallDiagram();
        host = std::make_unique<Host>(std::move(db), HostOptions{});
        topology::Install(*host);
        objectdb::Builder b = Build();
        c = diagram.connector, f = diagram.end, k = diagram.connection;
        k2 = b.Create(u"PFDConnection");
        for (auto [sheet, drawing] : {std::pair{&s, &d}, std::pair{&s2, &d2}}) {
            *sheet = b.Create(u"SheetConnector");
            *drawing = b.CreateIn(diagram.schematic, u"DrawnElements", u"DrawingConnector");
            b.SetObject(*drawing, u"Represents", *sheet);
        }
        b.SetObject(f, u"DrawingConnector", d);
    }
    objectdb::Builder Build() { return objectdb::Builder(host->Store()); }
    objectdb::Store& Store() { return host->Store(); }
    /// The single object value of an attribute, 0 for none.
    ObjectId Held(ObjectId id, const char16_t* name)
    {
        const objectdb::ObjectRecord* o = Store().Find(id);
        const LONG slot = o ? o->cls->FindSlot(name) : -1;
        if (slot < 0) return 0;
        if (o->cls->slots[static_cast<size_t>(slot)]->ownerDerived) return Store().DerivedOwner(*o, *o->cls->slots[static_cast<size_t>(slot)]);
        const objectdb::ValueList* list = Store().ReadList(*o, slot, LM_CASE_BASE, 1);
        return list && !list->empty() && (*list)[0].state == objectdb::Slot::State::Object ? (*list)[0].object : 0;
    }
    HRESULT Unset(ObjectId id, const char16_t* name)
    {
        return Store().UnsetValue(id, Store().Find(id)->cls->FindSlot(name), LM_CASE_BASE, 1);
    }

    objectdb::Builder::Diagram diagram{};
    std::unique_ptr<Host> host;
    ObjectId c = 0, f = 0, k = 0, k2 = 0, s = 0, d = 0, s2 = 0, d2 = 0;
};

TEST_F(SheetConnectorKeeperTest, TheSheetConnectorStandsOnTheStreamOfTheConnectorEndingOnItsDrawing)
{
    ASSERT_EQ(Held(d, u"ConnectorFeature"), f) << "the feature and the drawing name each other";
    ASSERT_EQ(Held(d, u"Connector"), c);
    ASSERT_EQ(Held(s, u"Connection"), k);
    // Each row takes one path from the drawing made afresh: where s and s2 stand afterwards.
    const struct {
        const char* path;
        std::function<void(SheetConnectorKeeperTest&)> take;
        bool sOnK, s2OnK, sOnK2;
    } rows[] = {
        {"the feature moved onto the other drawing", [](SheetConnectorKeeperTest& t) { t.Build().SetObject(t.f, u"DrawingConnector", t.d2); },
         false, true, false},
        {"the other drawing given the feature", [](SheetConnectorKeeperTest& t) { t.Build().SetObject(t.d2, u"ConnectorFeature", t.f); },
         false, true, false},
        {"the feature off the drawing", [](SheetConnectorKeeperTest& t) { t.Unset(t.f, u"DrawingConnector"); }, false, false, false},
        {"the feature deleted", [](SheetConnectorKeeperTest& t) { t.Store().Delete(t.f); }, false, false, false},
        {"the connector deleted", [](SheetConnectorKeeperTest& t) { t.Store().Delete(t.c); }, false, false, false},
        {"the drawing deleted", [](SheetConnectorKeeperTest& t) { t.Store().Delete(t.d); }, false, false, false},
        {"the stream deleted", [](SheetConnectorKeeperTest& t) { t.Store().Delete(t.k); }, false, false, false},
        {"the end replaced by a feature of its own",
         [](SheetConnectorKeeperTest& t) {
             // The frame lists the old end, which survives as a loose drawn element.
             t.Build().Add(t.diagram.schematic, u"DrawnElements", t.f);
             t.Build().CreateIn(t.c, u"End", u"ConnectorFeature");
         },
         false, false, false},
        {"the connector drawing the other stream", [](SheetConnectorKeeperTest& t) { t.Build().SetObject(t.c, u"Represents", t.k2); },
         false, false, true},
        {"the drawing presenting the other sheet connector",
         [](SheetConnectorKeeperTest& t) { t.Build().SetObject(t.d, u"Represents", t.s2); }, false, true, false},
        {"the sheet connector put on another stream by hand",
         [](SheetConnectorKeeperTest& t) { t.Build().SetObject(t.s, u"Connection", t.k2); }, true, false, false},
        {"the other sheet connector put on the stream by hand",
         [](SheetConnectorKeeperTest& t) { t.Build().Add(t.k, u"SheetConnectors", t.s2); }, true, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        SetUp();
        ASSERT_EQ(host->Run([&] {
                      row.take(*this);
                      return S_OK;
                  }).hr,
                  S_OK);
        EXPECT_EQ(Held(s, u"Connection"), row.sOnK ? k : row.sOnK2 ? k2 : 0);
        EXPECT_EQ(Held(s2, u"Connection"), row.s2OnK ? k : 0);
        // The feature and the drawing connectors name each other exactly when it stands on one.
        for (ObjectId drawing : {d, d2})
            if (Store().Find(drawing) && Store().Find(f))
                EXPECT_EQ(Held(drawing, u"ConnectorFeature") == f, Held(f, u"DrawingConnector") == drawing) << drawing;
    }
}

TEST_F(SheetConnectorKeeperTest, ARolledBackCallLeavesTheStreamAsItWas)
{
    const CallResult r = host->Run(
        [&] {
            Store().Delete(c);
            return E_FAIL;
        },
        u"", Host::OnFailure::RollBack);
    ASSERT_EQ(r.hr, E_FAIL);
    EXPECT_EQ(Held(s, u"Connection"), k);
    EXPECT_EQ(Held(d, u"Connector"), c);
    EXPECT_EQ(Held(d, u"ConnectorFeature"), f);
}

TEST_F(SheetConnectorKeeperTest, ALinkedDrawingWithoutItsEndStandsOnTheStreamDrawnBeyondIt)
{
    objectdb::Builder b = Build();
    // d2 is d's partner on another diagram; the connector ending on it draws k2.
    const ObjectId beyond = b.CreateIn(diagram.schematic, u"DrawnElements", u"Connector");
    b.SetObject(beyond, u"Represents", k2);
    b.SetObject(b.CreateIn(beyond, u"Start", u"ConnectorFeature"), u"DrawingConnector", d2);
    b.SetObject(b.CreateIn(d, u"DrawingConnectorLink", u"DrawingConnectorLink"), u"DrawingConnector", d2);
    ASSERT_EQ(host->Run([&] { return S_OK; }).hr, S_OK);
    EXPECT_EQ(Held(s, u"Connection"), k) << "its own end first";
    ASSERT_EQ(host->Run([&] { return Store().Delete(c); }).hr, S_OK);
    EXPECT_EQ(Held(s, u"Connection"), k2) << "then the partner's";
    ASSERT_EQ(host->Run([&] { return Store().Delete(beyond); }).hr, S_OK);
    EXPECT_EQ(Held(s, u"Connection"), 0u);
    EXPECT_EQ(Held(s2, u"Connection"), 0u);
}

} // namespace
