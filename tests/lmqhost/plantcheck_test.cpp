// The check of a whole plant (tools/lmqhost/plantcheck.h): the sample passes it, each invariant
// it states is told when one relation of the sample is broken by hand (the sheet connectors'
// relations as the connection services' rules state them), the replacement's own outcomes are
// not told, and `lmqhost --check` ends a session that leaves a broken plant with
// status 3, the broken invariants on standard error.
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lmqhostfixture.h"
#include "objectdb/builder.h"
#include "objectdb/database.h"
#include "plantcheck.h"
#include "sampleplant.h"
#include "savedplant.h"

namespace plantchecktest {

using namespace lmqhosttest;
using objectdb::Builder;
using objectdb::ObjectId;

/// The findings of the relations' check on the sample with one change made by hand.
std::vector<std::string> FindingsAfter(const std::function<void(objectdb::Store&, Builder&)>& change)
{
    auto db = lmqhosttest::TestDatabase();
    BuildSamplePlant(db->GetStore());
    Builder build(db->GetStore());
    change(db->GetStore(), build);
    return plantcheck::CheckRelations(db->GetStore());
}

/// Whether a finding tells the invariant (its text before the colon).
bool Tells(const std::vector<std::string>& findings, const std::string& invariant)
{
    for (const std::string& finding : findings)
        if (finding.rfind(invariant + ": ", 0) == 0) return true;
    return false;
}

TEST(PlantCheckTest, TheSamplesRelationsHold)
{
    EXPECT_EQ(FindingsAfter([](objectdb::Store&, Builder&) {}), std::vector<std::string>{});
}

/// OPC-1 (100, drawn by 101 on PFD-200) and OPC-2 (111, drawn by 112 on PFD-201) linked as the
/// link request records it: each drawing connector's link names the other, the other's diagram
/// and the connector ending there (S-22's 106 beyond 101, S-21's 95 beyond 112).
void LinkOpc1AndOpc2(Builder& b)
{
    b.SetObject(b.CreateIn(101, u"DrawingConnectorLink", u"DrawingConnectorLink"), u"DrawingConnector", 112)
        .SetObject(b.CreateIn(112, u"DrawingConnectorLink", u"DrawingConnectorLink"), u"DrawingConnector", 101)
        .SetObject(101, u"LinkedDiagram", 102)
        .SetObject(112, u"LinkedDiagram", 91)
        .SetObject(101, u"LinkedConnector", 106)
        .SetObject(112, u"LinkedConnector", 95)
        .SetObject(100, u"OtherDiagram", 102)
        .SetObject(111, u"OtherDiagram", 91);
}

/// A copy on a review state's frame of PFD-100 (2), naming the original by its id.
void ReviewCopy(Builder& b, const char16_t* state, LONG original)
{
    const ObjectId frame = b.CreateIn(2, state, u"Schematic");
    b.Set(b.CreateIn(frame, u"DrawnElements", u"ObjectSymbol"), u"PreviousId", CComVariant(original));
}

/// The tag label 16's definition for PFD-100 (2), the first of its two (PFD-100's, PID-101's).
ObjectId TagLabelDefinition(const objectdb::Store& s)
{
    const objectdb::ObjectRecord* label = s.Find(16);
    return label->Values(label->cls->FindSlot(u"Labels"))->base.front().object;
}

struct Broken {
    const char* what;
    std::function<void(objectdb::Store&, Builder&)> change;
    const char* invariant;
};

// Ids of the sample (examples/sampleplant.h): PFD-200 (91, frame 92) draws P-201's symbol 93 and
// S-21 (94) by the connector 95 from feature 96 to feature 97 on OPC-1's (100) drawing connector
// 101; PFD-201 (102) draws S-22 (105) by 106 and T-201's symbol 104; PID-101's pipe 100-CW-001
// (51) has the segment 52 of the line 53.
const Broken kBroken[] = {
    {"a diagram named other than its DocumentName", [](objectdb::Store&, Builder& b) { b.Name(2, u"PFD-X"); },
     "names follow tags"},
    {"a set named other than its DocumentSetName", [](objectdb::Store&, Builder& b) { b.Name(86, u"Unit X"); },
     "names follow tags"},
    // A feature and its drawing connector name each other through an inverse pair the store
    // keeps, so no write makes them disagree; the sheet connector's stream the connection
    // services keep as the bracket closes.
    {"a drawing connector under a feature that is no connector's end",
     [](objectdb::Store&, Builder& b) { b.SetObject(b.CreateIn(92, u"DrawnElements", u"ConnectorFeature"), u"DrawingConnector", 101); },
     "a drawing connector names the connector whose end stands on it"},
    {"a sheet connector on a stream that does not end on it",
     [](objectdb::Store&, Builder& b) { b.SetObject(100, u"Connection", 105); },
     "a sheet connector is on the stream that ends on its drawing connector"},
    {"a sheet connector on no stream while S-21 ends on it",
     [](objectdb::Store& s, Builder&) { s.UnsetValue(100, s.Find(100)->cls->FindSlot(u"Connection"), LM_CASE_BASE, 1); },
     "a sheet connector is on the stream that ends on its drawing connector"},
    {"a connector without its end",
     [](objectdb::Store&, Builder& b) {
         const ObjectId connector = b.CreateIn(92, u"DrawnElements", u"Connector");
         b.SetObject(connector, u"Represents", 94);
         b.CreateIn(connector, u"Start", u"ConnectorFeature");
     },
     "every connector has its start and end features"},
    {"a connector presenting a pump", [](objectdb::Store&, Builder& b) { b.SetObject(95, u"Represents", 89); },
     "every connector presents a connection"},
    {"a drawing connector presenting a pump", [](objectdb::Store&, Builder& b) { b.SetObject(101, u"Represents", 89); },
     "every drawing connector presents a sheet connector"},
    {"an end standing on a symbol of another diagram", [](objectdb::Store&, Builder& b) { b.SetObject(96, u"ObjectSymbol", 104); },
     "what a drawn element stands on lies on its frame"},
    {"a symbol on no frame",
     [](objectdb::Store&, Builder& b) { b.SetObject(b.Create(u"ObjectSymbol"), u"Represents", 89); },
     "every drawn element lies on one frame"},
    {"a symbol on two frames", [](objectdb::Store&, Builder& b) { b.Add(103, u"DrawnElements", 93); },
     "every drawn element lies on one frame"},
    // The store keeps both sides of a pair and an owner's list in step on every write; these two
    // are broken beneath it, as a file written by another tool may have them.
    {"a symbol its item does not list",
     [](objectdb::Store& s, Builder&) {
         objectdb::ObjectRecord& pump = *s.Find(89);
         for (objectdb::Slot& value : pump.ValuesFor(pump.cls->FindSlot(u"Representations")).base)
             if (value.object == 93) value = objectdb::Slot();
     },
     "inverse pairs hold both ways"},
    {"a symbol presenting a deleted object",
     [](objectdb::Store& s, Builder& b) {
         const ObjectId gone = b.Create(u"CentrifugalPump");
         s.Delete(gone);
         objectdb::ObjectRecord& symbol = *s.Find(93);
         for (objectdb::Slot& value : symbol.ValuesFor(symbol.cls->FindSlot(u"Represents")).base) value.object = gone;
     },
     "no reference to a deleted object"},
    {"an end feature owned through the other end",
     [](objectdb::Store& s, Builder&) { s.Find(96)->ownerSlot = s.Find(95)->cls->FindSlot(u"End"); },
     "an owner lists what it owns in an owning attribute"},
    {"a P&ID line whose segment is deleted", [](objectdb::Store& s, Builder&) { s.Delete(52); },
     "a P&ID connection lies on one segment of one pipe"},
    // PID-101 (37) draws V-101 (4, nozzles 5 and 6) by 39 with the nozzle symbols 41 and 42, and
    // P-101 (7, nozzles 8 and 9) by 43; PFD-100 (2, frame 3) draws P-101's tag label 16, the
    // mark-up line 33 and V-101's symbol 13.
    {"V-101's nozzle symbol presenting P-101's nozzle", [](objectdb::Store&, Builder& b) { b.SetObject(41, u"Represents", 8); },
     "a fitting presents a part of what its symbol presents"},
    {"a nozzle symbol placed on P-101's symbol", [](objectdb::Store&, Builder& b) { b.Add(43, u"Fittings", 41); },
     "a fitting presents a part of what its symbol presents"},
    {"a tag label on mark-up", [](objectdb::Store&, Builder& b) { b.SetObject(16, u"LabelledObject", 33); },
     "a label lies on the frame of the drawn item it labels"},
    {"a tag label on a label", [](objectdb::Store&, Builder& b) { b.SetObject(16, u"LabelledObject", 80); },
     "a label lies on the frame of the drawn item it labels"},
    {"a tag label's definition bound to V-101",
     [](objectdb::Store& s, Builder& b) { b.SetObject(TagLabelDefinition(s), u"NodeObjects", 4); },
     "a label shows what its labelled drawing presents"},
    {"a tag label's definition for PFD-100 deleted", [](objectdb::Store& s, Builder&) { s.Delete(TagLabelDefinition(s)); },
     "a label has a definition for each diagram that shows it"},
    {"a tag label's definition for PFD-100 named for another diagram in its default case",
     [](objectdb::Store& s, Builder& b) { b.Set(TagLabelDefinition(s), u"DiagramId", CComVariant(LONG{37}), 1, kDesign); },
     "a label has a definition for each diagram that shows it"},
    {"a second diagram made current on PFD-100's frame",
     [](objectdb::Store&, Builder& b) { b.SetObject(b.CreateIn(1, u"SharedDocuments", u"Diagram"), u"CurrentSchematic", 3); },
     "a label has a definition for each diagram that shows it"},
    // PFD-201 (frame 103) draws S-22 by 106 and S-23 by 114, which ends on OPC-3's drawing
    // connector 120.
    {"two connectors joined through one drawing connector",
     [](objectdb::Store&, Builder& b) { b.Add(106, u"DrawingConnector", 120).Add(114, u"DrawingConnector", 120); },
     "a tie is held by one object"},
    // A replacement of a pipe, a link and an unlink leave no segment on no pipe: the pipe's
    // segments go with it, and the host's pipe upkeep keeps the rest.
    {"a P&ID segment 52 on no pipe", [](objectdb::Store& s, Builder&) { s.Delete(51); },
     "a P&ID connection lies on one segment of one pipe"},
    {"a segment holding no connection",
     [](objectdb::Store&, Builder& b) { b.SetObject(b.Create(u"BasicPipeSegment"), u"PipeReference", 51); },
     "every pipe segment holds a connection"},
    {"a segment left by its line", [](objectdb::Store&, Builder& b) {
         const ObjectId segment = b.Create(u"BasicPipeSegment");
         b.SetObject(segment, u"PipeReference", 124).SetObject(126, u"PipeSegments", segment);
     },
     "every pipe segment holds a connection"},
    // A review copy's original is an element of PFD-100's current frame (3) or gone: not P-201's
    // symbol 93 on PFD-200, not the item V-101 (4), not an id the store never issued.
    {"a submitted copy naming another diagrams symbol", [](objectdb::Store&, Builder& b) { ReviewCopy(b, u"SubmittedSchematic", 93); },
     "a review copy names an element of its diagram's current frame, or one since deleted"},
    {"an issued copy naming a plant item", [](objectdb::Store&, Builder& b) { ReviewCopy(b, u"IssuedSchematic", 4); },
     "a review copy names an element of its diagram's current frame, or one since deleted"},
    {"a checked copy naming an id never issued", [](objectdb::Store& s, Builder& b) {
         ReviewCopy(b, u"CheckedSchematic", static_cast<LONG>(s.HighestId() + 1000));
     },
     "a review copy names an element of its diagram's current frame, or one since deleted"},
    // The link between two drawing connectors, kept by the connection services as the bracket
    // closes: each side broken alone.
    {"a drawing connector linked one way",
     [](objectdb::Store&, Builder& b) {
         b.SetObject(b.CreateIn(101, u"DrawingConnectorLink", u"DrawingConnectorLink"), u"DrawingConnector", 112)
             .SetObject(101, u"LinkedDiagram", 102);
     },
     "two drawing connectors are linked exactly when each names the other on the current frames they name"},
    {"a link whose partner lies on another diagram than the one it names",
     [](objectdb::Store&, Builder& b) {
         LinkOpc1AndOpc2(b);
         b.SetObject(101, u"LinkedDiagram", 2);
     },
     "two drawing connectors are linked exactly when each names the other on the current frames they name"},
    {"a linked drawing connector naming a connector that does not end on its partner",
     [](objectdb::Store&, Builder& b) {
         LinkOpc1AndOpc2(b);
         b.SetObject(101, u"LinkedConnector", 95);
     },
     "a linked drawing connector names the connector ending on its partner"},
    {"a linked sheet connector naming another diagram",
     [](objectdb::Store&, Builder& b) {
         LinkOpc1AndOpc2(b);
         b.SetObject(100, u"OtherDiagram", 2);
     },
     "a sheet connector names the diagram of its linked partner"},
    {"a linked sheet connector naming no diagram",
     [](objectdb::Store& s, Builder& b) {
         LinkOpc1AndOpc2(b);
         s.UnsetValue(111, s.Find(111)->cls->FindSlot(u"OtherDiagram"), LM_CASE_BASE, 1);
     },
     "a sheet connector names the diagram of its linked partner"},
    {"a sheet connector drawn by a second drawing connector",
     [](objectdb::Store&, Builder& b) { b.SetObject(b.CreateIn(103, u"DrawnElements", u"DrawingConnector"), u"Represents", 100); },
     "a sheet connector is drawn by one drawing connector on current frames"},
    {"a sheet connector naming a diagram that does not draw it", [](objectdb::Store&, Builder& b) { b.SetObject(100, u"ThisDiagram", 102); },
     "a sheet connector names the diagram whose current frame draws it"},
    {"a drawn sheet connector naming no diagram",
     [](objectdb::Store& s, Builder&) { s.UnsetValue(111, s.Find(111)->cls->FindSlot(u"ThisDiagram"), LM_CASE_BASE, 1); },
     "a sheet connector names the diagram whose current frame draws it"},
    {"a sheet connector drawn nowhere naming a diagram",
     [](objectdb::Store&, Builder& b) { b.SetObject(b.Create(u"SheetConnector"), u"ThisDiagram", 91); },
     "a sheet connector names the diagram whose current frame draws it"},
    {"a sheet connector on its own stream while its drawing connector's link leads on",
     [](objectdb::Store& s, Builder& b) {
         LinkOpc1AndOpc2(b);
         s.UnsetValue(107, s.Find(107)->cls->FindSlot(u"DrawingConnector"), LM_CASE_BASE, 1);
         s.UnsetValue(101, s.Find(101)->cls->FindSlot(u"LinkedConnector"), LM_CASE_BASE, 1);
     },
     "a sheet connector is on the stream that ends on its drawing connector"},
};

class BrokenTest : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenTest, IsTold)
{
    const std::vector<std::string> findings = FindingsAfter(GetParam().change);
    EXPECT_TRUE(Tells(findings, GetParam().invariant)) << ::testing::PrintToString(findings);
}

INSTANTIATE_TEST_SUITE_P(Relations, BrokenTest, ::testing::ValuesIn(kBroken),
                         [](const ::testing::TestParamInfo<Broken>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

/// An object as a finding names it: its class, id and name.
std::string Described(const objectdb::Store& store, ObjectId id)
{
    const objectdb::ObjectRecord* o = store.Find(id);
    const std::string text = ToUtf8(o->cls->name) + " " + std::to_string(id);
    return o->name.empty() ? text : text + " \"" + ToUtf8(o->name) + "\"";
}

/// One value of the sample held by an attribute the class library declares a pair or an owner,
/// with the findings that clearing it in the holder's record alone (past the store's upkeep of
/// the other side) makes, as the declaration states them.
struct DeclaredBreak {
    ObjectId holder;
    LONG slot;
    ObjectId value;
    std::vector<std::string> findings;
};

/// The first such value of each declaring attribute the sample holds.
std::vector<DeclaredBreak> DeclaredBreaks(const objectdb::Store& store)
{
    std::vector<DeclaredBreak> breaks;
    std::set<const objectdb::AttributeDef*> seen;
    store.ForEachObject([&](const objectdb::ObjectRecord& o) {
        for (const auto& entry : o.values) {
            const objectdb::AttributeDef* def = o.cls->slots[entry.slot];
            if (!def->IsObject() || (def->inverse.empty() && !def->Owns()) || seen.count(def)) continue;
            for (const objectdb::Slot& held : entry.values.base) {
                const objectdb::ObjectRecord* value = held.state == objectdb::Slot::State::Object ? store.Find(held.object) : nullptr;
                if (!value) continue;
                DeclaredBreak row{o.id, static_cast<LONG>(entry.slot), value->id, {}};
                const LONG back = def->inverse.empty() ? -1 : value->cls->FindSlot(def->inverse);
                if (back >= 0 && value->cls->slots[static_cast<size_t>(back)]->inverse == def->name)
                    row.findings.push_back("inverse pairs hold both ways: " + Described(store, value->id) + " " + ToUtf8(def->inverse) +
                                           " names " + Described(store, o.id) + ", whose " + ToUtf8(def->name) + " does not name it");
                if (def->Owns() && value->owner == o.id && value->ownerSlot == row.slot)
                    row.findings.push_back("an owner lists what it owns in an owning attribute: " + Described(store, value->id) +
                                           " is owned by " + Described(store, o.id) + " through " + ToUtf8(def->name) +
                                           ", which does not list it");
                if (row.findings.empty()) continue;
                seen.insert(def);
                breaks.push_back(std::move(row));
                break;
            }
        }
    });
    return breaks;
}

/// The consequences other rules still tell of a declared relation broken on the sample, by the
/// holder's class and attribute: the invariants of those findings.
const std::map<std::string, std::vector<std::string>> kAlsoTold = {
    {"ObjectSymbol.Represents", {"a label lies on the frame of the drawn item it labels"}},
    {"Connector.Start", {"every connector has its start and end features"}},
    {"Connector.End", {"every connector has its start and end features"}},
    {"BasicPipeSegment.PipeReference", {"a P&ID connection lies on one segment of one pipe"}},
    {"BasicPipeSegment.Connections", {"every pipe segment holds a connection"}},
    {"BasicPPIDConnection.PipeSegments", {"a P&ID connection lies on one segment of one pipe"}},
    {"SheetConnector.Connection", {"a sheet connector is on the stream that ends on its drawing connector"}},
    {"SheetConnector.Representations",
     {"a sheet connector is on the stream that ends on its drawing connector", "a sheet connector names the diagram whose current frame draws it"}},
    {"DrawingConnector.ConnectorFeature", {"a sheet connector is on the stream that ends on its drawing connector"}},
    {"LabelSymbol.Labels", {"a label has a definition for each diagram that shows it"}},
};

// Every pair and owning attribute the class library declares, broken once where the sample holds
// a value of it: the check tells exactly the finding its declaration states, and nothing else.
TEST(PlantCheckTest, EachDeclaredRelationBrokenOnceIsToldByItsDeclarationAlone)
{
    auto sample = lmqhosttest::TestDatabase();
    BuildSamplePlant(sample->GetStore());
    const std::vector<DeclaredBreak> breaks = DeclaredBreaks(sample->GetStore());
    EXPECT_GE(breaks.size(), 15u) << "the sample holds values of most declared relations";
    for (const DeclaredBreak& row : breaks) {
        const objectdb::ObjectRecord& holder = *sample->GetStore().Find(row.holder);
        SCOPED_TRACE(Described(sample->GetStore(), row.holder) + " " + ToUtf8(holder.cls->slots[static_cast<size_t>(row.slot)]->name) +
                     " without " + Described(sample->GetStore(), row.value));
        std::vector<std::string> findings = FindingsAfter([&](objectdb::Store& s, Builder&) {
            for (objectdb::Slot& held : s.Find(row.holder)->Values(row.slot)->base)
                if (held.state == objectdb::Slot::State::Object && held.object == row.value) held = objectdb::Slot{};
        });
        // Rules of the model that read one side of a pair still tell their own consequence of
        // the same break; each listed one must be told, so the list shrinks as they go.
        const auto also = kAlsoTold.find(ToUtf8(holder.cls->name) + "." + ToUtf8(holder.cls->slots[static_cast<size_t>(row.slot)]->name));
        if (also != kAlsoTold.end())
            for (const std::string& invariant : also->second) {
                EXPECT_TRUE(Tells(findings, invariant)) << invariant;
                std::erase_if(findings, [&](const std::string& f) { return f.rfind(invariant + ": ", 0) == 0; });
            }
        EXPECT_EQ(findings, row.findings);
    }
}

// From the owner's side: an owning list that names another's part, or an ownerless object, is
// told once, whoever the value is; one part listed twice by its own owner is one part.
TEST(PlantCheckTest, AnOwningListNamingWhatItDoesNotOwnIsToldOnce)
{
    struct Row {
        ObjectId listed;
        const char* finding;
    };
    const Row rows[] = {
        {96, "an owning attribute lists only parts it owns: CentrifugalPump 89 \"P-201\" DataViews lists ConnectorFeature 96, "
             "owned by Connector 95 through Start"},
        {90, "an owning attribute lists only parts it owns: CentrifugalPump 89 \"P-201\" DataViews lists Tank 90 \"T-201\", "
             "owned by nothing"},
    };
    for (const Row& row : rows) {
        const std::vector<std::string> findings = FindingsAfter([&](objectdb::Store& s, Builder&) {
            objectdb::ObjectRecord& pump = *s.Find(89);
            auto& list = pump.ValuesFor(pump.cls->FindSlot(u"DataViews")).base;
            list.push_back(objectdb::Slot::Object(row.listed));
            list.push_back(objectdb::Slot::Object(row.listed));
        });
        EXPECT_EQ(findings, std::vector<std::string>{row.finding});
    }
}

// Every rule the class library names is one the check calls.
TEST(PlantCheckTest, EveryRuleTheClassLibraryNamesIsOneTheCheckCalls)
{
    auto db = lmqhosttest::TestDatabase();
    std::set<std::u16string> named;
    for (const auto& def : db->GetStore().Library().Attributes())
        if (!def->rule.empty()) named.insert(def->rule);
    EXPECT_GE(named.size(), 4u);
    for (const std::u16string& rule : named) EXPECT_TRUE(plantcheck::KnowsRule(rule)) << ToUtf8(rule);
    EXPECT_FALSE(plantcheck::KnowsRule(u"NoSuchRule"));
}

TEST(PlantCheckTest, ALinkedSheetConnectorStandsOnTheStreamEndingOnItsPartnerNow)
{
    // OPC-1 (drawn by 101) linked to OPC-2 (112); S-22's end then left OPC-2's drawing connector,
    // and S-21 (94) still ends on OPC-1's: OPC-2 stands on S-21, the stream drawn beyond it now,
    // and OPC-1 names no connector beyond it.
    EXPECT_EQ(FindingsAfter([](objectdb::Store& s, Builder& b) {
                  LinkOpc1AndOpc2(b);
                  b.SetObject(111, u"Connection", 94);
                  s.UnsetValue(107, s.Find(107)->cls->FindSlot(u"DrawingConnector"), LM_CASE_BASE, 1);
                  s.UnsetValue(101, s.Find(101)->cls->FindSlot(u"LinkedConnector"), LM_CASE_BASE, 1);
              }),
              std::vector<std::string>{});
}

TEST(PlantCheckTest, AReviewCopyMayNameItsDiagramsCurrentElementOrOneSinceDeleted)
{
    // V-101's symbol 13 on PFD-100's current frame, and an element deleted since.
    EXPECT_EQ(FindingsAfter([](objectdb::Store& s, Builder& b) {
                  ReviewCopy(b, u"SubmittedSchematic", 13);
                  const ObjectId gone = b.CreateIn(3, u"DrawnElements", u"ObjectSymbol");
                  s.Delete(gone);
                  ReviewCopy(b, u"IssuedSchematic", static_cast<LONG>(gone));
              }),
              std::vector<std::string>{});
}

// A connection constructed and not drawn yet lies on no segment; the first connector drawing it
// puts it on one.
TEST(PlantCheckTest, AnUndrawnPidConnectionOnNoSegmentHolds)
{
    EXPECT_EQ(FindingsAfter([](objectdb::Store&, Builder& b) { b.Create(u"BasicPPIDConnection"); }), std::vector<std::string>{});
}

TEST(PlantCheckTest, AWholeLinkHolds)
{
    EXPECT_EQ(FindingsAfter([](objectdb::Store&, Builder& b) { LinkOpc1AndOpc2(b); }), std::vector<std::string>{});
}

class CheckOptionTest : public LmqhostTest {
protected:
    void SetUp() override
    {
        LmqhostTest::SetUp();
        plant = dir / "plant.db";
        fs::copy_file(fs::path(LMQHOST).parent_path() / ".." / "share" / "sample.plant", plant);
    }
    /// One request on the plant, saved and checked.
    HostRun Checked(const std::string& request, const std::string& body)
    {
        return Spawn({"--db", plant.string(), "--save", "--check", request, Write("request.xml", body).string()});
    }
    fs::path plant;
};

TEST_F(CheckOptionTest, TheSampleIsWholeInEveryDiagramsEveryState)
{
    // PFD-100 submitted, checked and issued, and submitted again: four states of one diagram
    // paged, its mark-up shared by its current, submitted and checked frames.
    for (const char* step : {"DwgManagement::SubmitDiagram", "DwgManagement::CheckDiagram", "DwgManagement::IssueDiagram",
                             "DwgManagement::SubmitDiagram"}) {
        HostRun run = Checked(step, "<Document ServerReference=\"2\" RevisionLevel=\"A\" MinorRevisionLevel=\"0\" Reason=\"r\"/>");
        EXPECT_EQ(run.status, 0) << step << "\n" << run.err;
        EXPECT_EQ(run.err.find(kCheckLine), std::string::npos) << run.err;
    }
}

TEST_F(CheckOptionTest, TheReplacementsOwnOutcomesAreNotTold)
{
    // A pipe by another, whose segments go with it; S-21 by S-22, drawn on PFD-201 (the object
    // model puts OPC-1 on S-22, which the connector ending on it draws now): nothing to tell.
    for (const char* replace : {"<Replace From=\"124\" To=\"51\"/>", "<Replace From=\"94\" To=\"105\"/>"}) {
        fs::copy_file(fs::path(LMQHOST).parent_path() / ".." / "share" / "sample.plant", plant, fs::copy_options::overwrite_existing);
        HostRun run = Checked("RadAzuDiagram::ReplaceObject", replace);
        EXPECT_EQ(run.status, 0) << replace << "\n" << run.err;
    }
}

TEST_F(CheckOptionTest, ABrokenPlantEndsTheSessionWithStatus3AndTellsWhatIsBroken)
{
    // A host-side write has S-21's connector present a pump, and draws a connector on PFD-200
    // with no ends, which no Open of PFD-200 can page.
    const fs::path script = Write("broken.xml", "<Session><Write Client=\"alice\">"
                                                "<Set Object=\"95\" Attribute=\"Represents\" Ref=\"89\"/>"
                                                "<Create Class=\"Connector\" Owner=\"92\" Attribute=\"DrawnElements\">"
                                                "<Set Attribute=\"Represents\" Ref=\"94\"/></Create></Write></Session>");
    HostRun run = Spawn({"--db", plant.string(), "--save", "--check", "--script", script.string()});
    EXPECT_EQ(run.status, 3) << run.out << run.err;
    for (const char* told : {"lmqhost: check: every connector presents a connection: Connector 95",
                             "lmqhost: check: every connector has its start and end features: Connector ",
                             "lmqhost: check: every diagram pages whole without an error message: Diagram 91 \"PFD-200\" in status 1"})
        EXPECT_NE(run.err.find(told), std::string::npos) << told << "\n" << run.err;
    // The session's own work is saved as ever: the check changes nothing and saves nothing.
    HostRun again = Spawn({"--db", plant.string(), "--check", "DwgManagement::ListDiagrams"});
    ASSERT_EQ(again.status, 3) << again.err;
    ASSERT_NE(run.err.find(kCheckLine), std::string::npos);
    EXPECT_EQ(again.err.substr(again.err.find(kCheckLine)), run.err.substr(run.err.find(kCheckLine)));
}

} // namespace plantchecktest
