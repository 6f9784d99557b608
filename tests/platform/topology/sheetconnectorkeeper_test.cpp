// The relations of sheet connectors, kept by the connection services' keeper whatever moves,
// re-points or deletes what decides them, and undone with a rolled-back call: which stream a
// sheet connector stands on (a table of paths over one small drawing), and the link between two
// drawing connectors of two diagrams (a table of paths over a linked pair); which diagram a
// sheet connector names, and a call drawing one twice on current frames refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include "objectdb/builder.h"
#include "topologyimpl/topology.h"
#include "win/winutf.h"

using namespace lmhost;

namespace {

using objectdb::ObjectId;

class SheetConnectorKeeperTest : public ::testing::Test {
public: // the rows' paths take the drawing as their argument
    /// A stream k drawn by connector c whose End feature f stands on drawing d of sheet connector
    /// s; a second sheet connector s2 drawn by d2, on nothing; a second stream k2, undrawn; a
    /// third sheet connector s3, drawn nowhere.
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
        s3 = b.Create(u"SheetConnector");
        // What the builder wrote outside a call is settled by the next one.
        ASSERT_EQ(host->Run([] { return S_OK; }).hr, S_OK);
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

    /// The object values of an attribute, in order.
    std::vector<ObjectId> Listed(ObjectId id, const char16_t* name)
    {
        std::vector<ObjectId> ids;
        const objectdb::ObjectRecord* o = Store().Find(id);
        const objectdb::ValueList* list = o ? Store().ReadList(*o, o->cls->FindSlot(name), LM_CASE_BASE, 1) : nullptr;
        for (size_t i = 0; list && i < list->size(); ++i) ids.push_back((*list)[i].object);
        return ids;
    }
    /// A diagram made current on the frame.
    ObjectId DiagramOn(ObjectId frame)
    {
        const ObjectId made = Build().CreateIn(diagram.documentSet, u"SharedDocuments", u"Diagram");
        Build().SetObject(made, u"CurrentSchematic", frame);
        return made;
    }

    objectdb::Builder::Diagram diagram{};
    std::unique_ptr<Host> host;
    ObjectId c = 0, f = 0, k = 0, k2 = 0, s = 0, d = 0, s2 = 0, d2 = 0, s3 = 0;
    ObjectId other = 0; ///< a second diagram a row makes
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
        // Its own drawing deleted first: two drawings of one sheet connector are refused (below).
        {"the drawing presenting the other sheet connector",
         [](SheetConnectorKeeperTest& t) {
             t.Store().Delete(t.d2);
             t.Build().SetObject(t.d, u"Represents", t.s2);
         },
         false, true, false},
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

TEST_F(SheetConnectorKeeperTest, TheSheetConnectorNamesTheDiagramWhoseCurrentFrameDrawsIt)
{
    ASSERT_EQ(Held(s, u"ThisDiagram"), diagram.diagram);
    ASSERT_EQ(Held(s3, u"ThisDiagram"), 0u);
    // Each row takes one path from the drawing made afresh: the diagram s, s2 and s3 name.
    enum On { None, Its, Other };
    const struct {
        const char* path;
        std::function<void(SheetConnectorKeeperTest&)> take;
        On s, s2, s3;
    } rows[] = {
        {"another diagram named by hand",
         [](SheetConnectorKeeperTest& t) { t.Build().SetObject(t.s, u"ThisDiagram", t.other = t.DiagramOn(t.Build().Create(u"Schematic"))); },
         Its, Its, None},
        {"a diagram sharing the frame named by hand",
         [](SheetConnectorKeeperTest& t) { t.Build().SetObject(t.s, u"ThisDiagram", t.other = t.DiagramOn(t.diagram.schematic)); },
         Other, Its, None},
        {"the diagram deleted, another sharing its frame",
         [](SheetConnectorKeeperTest& t) {
             t.other = t.DiagramOn(t.diagram.schematic);
             t.Store().Delete(t.diagram.diagram);
         },
         Other, Other, None},
        {"the drawing presenting the undrawn sheet connector", [](SheetConnectorKeeperTest& t) { t.Build().SetObject(t.d, u"Represents", t.s3); },
         None, Its, Its},
        {"the drawing presenting nothing", [](SheetConnectorKeeperTest& t) { t.Unset(t.d, u"Represents"); }, None, Its, None},
        {"the drawing deleted", [](SheetConnectorKeeperTest& t) { t.Store().Delete(t.d); }, None, Its, None},
        {"the undrawn sheet connector named by hand", [](SheetConnectorKeeperTest& t) { t.Build().SetObject(t.s3, u"ThisDiagram", t.diagram.diagram); },
         Its, Its, None},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        SetUp();
        other = 0;
        ASSERT_EQ(host->Run([&] {
                      row.take(*this);
                      return S_OK;
                  }).hr,
                  S_OK);
        const auto named = [&](On on) { return on == Its ? diagram.diagram : on == Other ? other : 0; };
        EXPECT_EQ(Held(s, u"ThisDiagram"), named(row.s));
        EXPECT_EQ(Held(s2, u"ThisDiagram"), named(row.s2));
        EXPECT_EQ(Held(s3, u"ThisDiagram"), named(row.s3));
    }
}

TEST_F(SheetConnectorKeeperTest, ACallDrawingASheetConnectorTwiceOnCurrentFramesIsRefusedAndRolledBack)
{
    const std::u16string sheet = ToUtf16(std::to_string(s)), first = ToUtf16(std::to_string(d));
    // Each row draws s a second time: what the refusal says, or nothing where the second drawing
    // lies on a frame no diagram draws on (a review state's copy).
    const struct {
        const char* path;
        std::function<void(SheetConnectorKeeperTest&)> take;
        std::u16string refusal;
    } rows[] = {
        {"a new drawing of a client's on the current frame",
         [](SheetConnectorKeeperTest& t) {
             const ObjectId drawing = t.Build().CreateIn(t.diagram.schematic, u"DrawnElements", u"DrawingConnector");
             t.Build().SetText(drawing, u"ClientId", u"x9").SetObject(drawing, u"Represents", t.s);
         },
         u"The drawing connector 'x9' cannot draw the sheet connector " + sheet + u": the drawing connector " + first +
             u" draws it already"},
        {"the other drawing re-presented", [](SheetConnectorKeeperTest& t) { t.Build().SetObject(t.d2, u"Represents", t.s); },
         u"The drawing connector " + ToUtf16(std::to_string(d2)) + u" cannot draw the sheet connector " + sheet +
             u": the drawing connector " + first + u" draws it already"},
        {"a drawing on a frame no diagram draws on",
         [](SheetConnectorKeeperTest& t) {
             t.Build().SetObject(t.Build().CreateIn(t.Build().Create(u"Schematic"), u"DrawnElements", u"DrawingConnector"), u"Represents", t.s);
         },
         u""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        SetUp();
        const CallResult r = host->Run(
            [&] {
                row.take(*this);
                return S_OK;
            },
            u"", Host::OnFailure::RollBack);
        EXPECT_EQ(r.hr, row.refusal.empty() ? S_OK : E_INVALIDARG);
        EXPECT_EQ(r.errorDescription, row.refusal);
        EXPECT_EQ(Held(s, u"ThisDiagram"), diagram.diagram);
        if (row.refusal.empty()) continue;
        EXPECT_EQ(Listed(s, u"Representations"), std::vector<ObjectId>{d}) << "rolled back";
        EXPECT_EQ(Held(d2, u"Represents"), s2);
    }
}

/// Two diagrams A and B, each a small drawing whose connector ends on a drawing connector of a
/// sheet connector of its own (A at the connector's End, B at its Start), linked by one call.
class SheetConnectorLinkTest : public ::testing::Test {
public:
    struct Side {
        objectdb::Builder::Diagram diagram{};
        ObjectId sheet = 0, drawing = 0;
    };
    void SetUp() override
    {
        auto db = objectdb::Database::CreateDefault();
        objectdb::Builder build(db->GetStore());
        a.diagram = build.SmallDiagram();
        b.diagram = build.SmallDiagram();
        host = std::make_unique<Host>(std::move(db), HostOptions{});
        topology::Install(*host);
        objectdb::Builder b2 = Build();
        for (auto [side, end] : {std::pair{&a, a.diagram.end}, std::pair{&b, b.diagram.start}}) {
            side->sheet = b2.Create(u"SheetConnector");
            side->drawing = b2.CreateIn(side->diagram.schematic, u"DrawnElements", u"DrawingConnector");
            b2.SetObject(side->drawing, u"Represents", side->sheet).SetObject(end, u"DrawingConnector", side->drawing);
        }
        // As the link request writes it, in one call: each side's link object naming the other,
        // the other's diagram and connector.
        ASSERT_EQ(host->Run([&] {
                      for (auto [self, other] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
                          b2.SetObject(b2.CreateIn(self->drawing, u"DrawingConnectorLink", u"DrawingConnectorLink"),
                                       u"DrawingConnector", other->drawing)
                              .SetObject(self->drawing, u"LinkedDiagram", other->diagram.diagram)
                              .SetObject(self->drawing, u"LinkedConnector", other->diagram.connector)
                              .SetObject(self->sheet, u"OtherDiagram", other->diagram.diagram);
                      }
                      return S_OK;
                  }).hr,
                  S_OK);
    }
    objectdb::Builder Build() { return objectdb::Builder(host->Store()); }
    objectdb::Store& Store() { return host->Store(); }
    ObjectId Held(ObjectId id, const char16_t* name)
    {
        const objectdb::ObjectRecord* o = Store().Find(id);
        const LONG slot = o ? o->cls->FindSlot(name) : -1;
        if (slot < 0) return 0;
        const objectdb::ValueList* list = Store().ReadList(*o, slot, LM_CASE_BASE, 1);
        return list && !list->empty() && (*list)[0].state == objectdb::Slot::State::Object ? (*list)[0].object : 0;
    }
    HRESULT Unset(ObjectId id, const char16_t* name)
    {
        return Store().UnsetValue(id, Store().Find(id)->cls->FindSlot(name), LM_CASE_BASE, 1);
    }

    Side a, b;
    std::unique_ptr<Host> host;
};

TEST_F(SheetConnectorLinkTest, TwoDrawingConnectorsAreLinkedExactlyWhileTheLinkHoldsBothWays)
{
    // What each path leaves: whether A and B are linked, the connector A names at its partner
    // (B's, or none: 0), and the stream A's sheet connector stands on (A's own, B's or none).
    enum Stream { None, OfA, OfB };
    const struct {
        const char* path;
        std::function<void(SheetConnectorLinkTest&)> take;
        bool linked;
        bool aNamesB;
        Stream aOn, bOn;
    } rows[] = {
        {"nothing", [](SheetConnectorLinkTest&) {}, true, true, OfA, OfB},
        {"B's drawing deleted", [](SheetConnectorLinkTest& t) { t.Store().Delete(t.b.drawing); }, false, false, OfA, None},
        {"B's sheet connector deleted", [](SheetConnectorLinkTest& t) { t.Store().Delete(t.b.sheet); }, false, false, OfA, None},
        {"B's diagram deleted", [](SheetConnectorLinkTest& t) { t.Store().Delete(t.b.diagram.diagram); }, false, false, OfA, None},
        {"A's link object deleted",
         [](SheetConnectorLinkTest& t) { t.Store().Delete(t.Held(t.a.drawing, u"DrawingConnectorLink")); }, false, false, OfA, OfB},
        {"A's linked diagram unset", [](SheetConnectorLinkTest& t) { t.Unset(t.a.drawing, u"LinkedDiagram"); }, false, false, OfA, OfB},
        {"B's link naming another drawing",
         [](SheetConnectorLinkTest& t) {
             const ObjectId other = t.Build().CreateIn(t.b.diagram.schematic, u"DrawnElements", u"DrawingConnector");
             t.Build().SetObject(other, u"Represents", t.Build().Create(u"SheetConnector"));
             t.Build().SetObject(t.Held(t.b.drawing, u"DrawingConnectorLink"), u"DrawingConnector", other);
         },
         false, false, OfA, OfB},
        {"B's end off its drawing", [](SheetConnectorLinkTest& t) { t.Unset(t.b.diagram.start, u"DrawingConnector"); }, true, false, OfA,
         OfA},
        {"B's connector deleted", [](SheetConnectorLinkTest& t) { t.Store().Delete(t.b.diagram.connector); }, true, false, OfA, OfA},
        {"A's connector deleted", [](SheetConnectorLinkTest& t) { t.Store().Delete(t.a.diagram.connector); }, true, true, OfB, OfB},
        {"A's linked connector named by hand", [](SheetConnectorLinkTest& t) { t.Build().SetObject(t.a.drawing, u"LinkedConnector", t.a.diagram.connector); },
         true, true, OfA, OfB},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        SetUp();
        ASSERT_EQ(host->Run([&] {
                      row.take(*this);
                      return S_OK;
                  }).hr,
                  S_OK);
        const auto stream = [&](Stream s) { return s == OfA ? a.diagram.connection : s == OfB ? b.diagram.connection : 0; };
        EXPECT_EQ(Held(a.sheet, u"Connection"), stream(row.aOn));
        if (Store().Find(b.sheet)) EXPECT_EQ(Held(b.sheet, u"Connection"), stream(row.bOn));
        EXPECT_EQ(Held(a.drawing, u"LinkedConnector"), row.aNamesB ? b.diagram.connector : 0);
        for (const Side* side : {&a, &b}) {
            if (!Store().Find(side->drawing)) continue;
            const Side& other = side == &a ? b : a;
            EXPECT_EQ(Held(Held(side->drawing, u"DrawingConnectorLink"), u"DrawingConnector"), row.linked ? other.drawing : 0);
            EXPECT_EQ(Held(side->drawing, u"LinkedDiagram"), row.linked ? other.diagram.diagram : 0);
            if (Store().Find(side->sheet)) EXPECT_EQ(Held(side->sheet, u"OtherDiagram"), row.linked ? other.diagram.diagram : 0);
        }
        if (row.linked && Store().Find(b.diagram.connector) && Store().Find(a.diagram.connector))
            EXPECT_EQ(Held(b.drawing, u"LinkedConnector"), Held(a.drawing, u"ConnectorFeature") ? a.diagram.connector : 0);
    }
}

TEST_F(SheetConnectorLinkTest, ARolledBackCallLeavesTheLinkAsItWas)
{
    const CallResult r = host->Run(
        [&] {
            Store().Delete(b.drawing);
            return E_FAIL;
        },
        u"", Host::OnFailure::RollBack);
    ASSERT_EQ(r.hr, E_FAIL);
    EXPECT_EQ(Held(Held(a.drawing, u"DrawingConnectorLink"), u"DrawingConnector"), b.drawing);
    EXPECT_EQ(Held(a.drawing, u"LinkedConnector"), b.diagram.connector);
    EXPECT_EQ(Held(a.sheet, u"OtherDiagram"), b.diagram.diagram);
}

} // namespace
