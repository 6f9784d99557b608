// The check of a whole plant (tools/lmqhost/plantcheck.h): the sample passes it, each invariant
// it states is told when one relation of the sample is broken by hand (the sheet connectors'
// relations as the connection services' rules state them), the replacement's own outcomes are
// not told, and `lmqhost --check` ends a session that leaves a broken plant with
// status 3, the broken invariants on standard error.
#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <string_view>
#include <set>
#include <string>
#include <vector>

#include "lmqhostfixture.h"
#include "objectdb/builder.h"
#include "objectdb/database.h"
#include "objectdb/drawnrules.h"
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

/// Clears the object from the holder's list in the record alone, past the store's upkeep of the
/// other side: a plant as a file another tool wrote may hold it.
void ClearBeneath(objectdb::Store& s, ObjectId holder, std::u16string_view attribute, ObjectId value)
{
    objectdb::ObjectRecord& o = *s.Find(holder);
    for (objectdb::Slot& held : o.ValuesFor(o.cls->FindSlot(attribute)).base)
        if (held.state == objectdb::Slot::State::Object && held.object == value) held = objectdb::Slot();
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
    std::vector<std::string> findings; ///< exactly what the check tells
};

// Ids of the sample (examples/sampleplant.h): PFD-200 (91, frame 92) draws P-201's symbol 93 and
// S-21 (94) by the connector 95 from feature 96 to feature 97 on OPC-1's (100) drawing connector
// 101; PFD-201 (102) draws S-22 (105) by 106 and T-201's symbol 104; PID-101's pipe 100-CW-001
// (51) has the segment 52 of the line 53.
const Broken kBroken[] = {
    {"a diagram named other than its DocumentName", [](objectdb::Store&, Builder& b) { b.Name(2, u"PFD-X"); },
     {"names follow tags: Diagram 2 \"PFD-X\" is named \"PFD-X\", not \"PFD-100\""}},
    {"a set named other than its DocumentSetName", [](objectdb::Store&, Builder& b) { b.Name(86, u"Unit X"); },
     {"names follow tags: DocumentSet 86 \"Unit X\" is named \"Unit X\", not \"Unit 200\""}},
    // PFD-100 (2, frame 3) in the set 1, PID-200 (121) in Unit 200's set (86).
    {"a diagram without its current frame",
     [](objectdb::Store& s, Builder&) { s.UnsetValue(2, s.Find(2)->cls->FindSlot(u"CurrentSchematic"), LM_CASE_BASE, 1); },
     // Two relations: the diagram holds no frame, and the frame no diagram holds.
     {"every object is held: Schematic 3 is held by nothing (an owner or a Diagram's CurrentSchematic)",
      "a diagram holds a current frame its set shares, no review state's: The diagram PFD-100 (2) has no current frame"}},
    {"a diagram of another set made current on PFD-100's frame",
     [](objectdb::Store&, Builder& b) { b.SetObject(b.CreateIn(86, u"SharedDocuments", u"Diagram"), u"CurrentSchematic", 3); },
     {"a diagram holds a current frame its set shares, no review state's: The diagram Diagram (146) shares its current frame Schematic (3) with PFD-100 (2), which its set does not list"}},
    {"a diagram made current on PFD-100's submitted frame",
     [](objectdb::Store&, Builder& b) {
         // Made in turn: two arguments of one call are made in whatever order the compiler picks.
         const ObjectId diagram = b.CreateIn(1, u"SharedDocuments", u"Diagram");
         const ObjectId submitted = b.CreateIn(2, u"SubmittedSchematic", u"Schematic");
         b.SetObject(diagram, u"CurrentSchematic", submitted);
     },
     {"a diagram holds a current frame its set shares, no review state's: The diagram Diagram (146) has as its current frame Schematic (147), a review state kept by PFD-100 (2)"}},
    {"PID-200 holding PFD-100's submitted frame as its own",
     [](objectdb::Store& s, Builder& b) {
         const ObjectId frame = b.CreateIn(2, u"SubmittedSchematic", u"Schematic");
         objectdb::ObjectRecord& pid = *s.Find(121);
         pid.ValuesFor(pid.cls->FindSlot(u"SubmittedSchematic")).base.push_back(objectdb::Slot::Object(frame));
     },
     {"an owning attribute lists only parts it owns: PPID 121 \"PID-200\" SubmittedSchematic lists Schematic 146, owned by Diagram 2 \"PFD-100\" through SubmittedSchematic"}},
    // A feature and its drawing connector name each other through an inverse pair the store
    // keeps, so no write makes them disagree; the sheet connector's stream the connection
    // services keep as the bracket closes.
    {"a drawing connector under a feature that is no connector's end",
     [](objectdb::Store&, Builder& b) { b.SetObject(b.CreateIn(92, u"DrawnElements", u"ConnectorFeature"), u"DrawingConnector", 101); },
     {"a drawing connector presents a sheet connector, a connector's end standing on it: The drawing connector 101 names the feature 146, which is no connector's end"}},
    {"a sheet connector on a stream that does not end on it",
     [](objectdb::Store&, Builder& b) { b.SetObject(100, u"Connection", 105); },
     {"a sheet connector is on the stream that ends on its drawing connector: SheetConnector 100 \"OPC-1\" is on MaterialPfdConnection 105 \"S-22 Tank inlet\", what ends on it draws MaterialPfdConnection 94 \"S-21 Transfer\""}},
    {"a sheet connector on no stream while S-21 ends on it",
     [](objectdb::Store& s, Builder&) { s.UnsetValue(100, s.Find(100)->cls->FindSlot(u"Connection"), LM_CASE_BASE, 1); },
     {"a sheet connector is on the stream that ends on its drawing connector: SheetConnector 100 \"OPC-1\" is on none, what ends on it draws MaterialPfdConnection 94 \"S-21 Transfer\""}},
    {"a connector without its end",
     [](objectdb::Store&, Builder& b) {
         const ObjectId connector = b.CreateIn(92, u"DrawnElements", u"Connector");
         b.SetObject(connector, u"Represents", 94);
         b.CreateIn(connector, u"Start", u"ConnectorFeature");
     },
     {"every connector has its ends and presents a connection: The connector 146 has no End feature"}},
    {"a connector presenting a pump", [](objectdb::Store&, Builder& b) { b.SetObject(95, u"Represents", 89); },
     {"every connector has its ends and presents a connection: The connector 95 presents P-201 (89), no connection"}},
    // Written beneath the keepers: OPC-1 is left drawn by nothing on S-21, which no served call
    // leaves (the sheet connectors' keeper takes it off the stream).
    {"a drawing connector presenting a pump", [](objectdb::Store&, Builder& b) { b.SetObject(101, u"Represents", 89); },
     {"a drawing connector presents a sheet connector, a connector's end standing on it: The drawing connector 101 presents P-201 (89), no sheet connector",
      "a sheet connector is on the stream that ends on its drawing connector: SheetConnector 100 \"OPC-1\" is on MaterialPfdConnection 94 \"S-21 Transfer\", what ends on it draws none"}},
    {"an end standing on a symbol of another diagram", [](objectdb::Store&, Builder& b) { b.SetObject(96, u"ObjectSymbol", 104); },
     {"what a drawn element stands on lies on its frame: ConnectorFeature 96 on frame 92 ObjectSymbol names ObjectSymbol 104 on frame 103"}},
    {"a symbol on no frame",
     [](objectdb::Store&, Builder& b) { b.SetObject(b.Create(u"ObjectSymbol"), u"Represents", 89); },
     {"every drawn element lies on one frame: ObjectSymbol 146 lies on no frame"}},
    {"a symbol on two frames", [](objectdb::Store&, Builder& b) { b.Add(103, u"DrawnElements", 93); },
     {"every drawn element lies on one frame: ObjectSymbol 93 lies on several frames"}},
    // The store keeps both sides of a pair and an owner's list in step on every write; these two
    // are broken beneath it, as a file written by another tool may have them.
    {"a symbol its item does not list",
     [](objectdb::Store& s, Builder&) { ClearBeneath(s, 89, u"Representations", 93); },
     {"inverse pairs hold both ways: ObjectSymbol 93 Represents names CentrifugalPump 89 \"P-201\", whose Representations does not name it"}},
    {"a symbol presenting a deleted object",
     [](objectdb::Store& s, Builder& b) {
         const ObjectId gone = b.Create(u"CentrifugalPump");
         s.Delete(gone);
         objectdb::ObjectRecord& symbol = *s.Find(93);
         for (objectdb::Slot& value : symbol.ValuesFor(symbol.cls->FindSlot(u"Represents")).base) value.object = gone;
     },
     {"no reference to a deleted object: ObjectSymbol 93 Represents names the deleted object 146"}},
    {"an end feature owned through the other end",
     [](objectdb::Store& s, Builder&) { s.Find(96)->ownerSlot = s.Find(95)->cls->FindSlot(u"End"); },
     {"an owner lists what it owns in an owning attribute: ConnectorFeature 96 is owned by Connector 95 through End, which does not list it"}},
    {"a P&ID line whose segment is deleted", [](objectdb::Store& s, Builder&) { s.Delete(52); },
     {"a P&ID connection lies on one segment of one pipe: BasicPPIDConnection 53 \"100-CW-001-2\"\" is drawn and lies on no segment"}},
    // PID-101 (37) draws V-101 (4, nozzles 5 and 6) by 39 with the nozzle symbols 41 and 42, and
    // P-101 (7, nozzles 8 and 9) by 43; PFD-100 (2, frame 3) draws P-101's tag label 16, the
    // mark-up line 33 and V-101's symbol 13.
    {"V-101's nozzle symbol presenting P-101's nozzle", [](objectdb::Store&, Builder& b) { b.SetObject(41, u"Represents", 8); },
     {"a fitting presents a part of what its symbol presents: The fitting 41 on the symbol 39 cannot present P-101/Suction (8): it is no part of V-101 (4), which the symbol presents"}},
    {"a nozzle symbol placed on P-101's symbol", [](objectdb::Store&, Builder& b) { b.Add(43, u"Fittings", 41); },
     {"a fitting presents a part of what its symbol presents: The fitting 41 on the symbol 43 cannot present V-101/N1 (5): it is no part of P-101 (7), which the symbol presents"}},
    {"a tag label on mark-up", [](objectdb::Store&, Builder& b) { b.SetObject(16, u"LabelledObject", 33); },
     {"a label lies on the frame of the drawn item it labels: LabelSymbol 16 labels Line 33, which presents no plant object"}},
    {"a tag label on a label", [](objectdb::Store&, Builder& b) { b.SetObject(16, u"LabelledObject", 80); },
     {"a label lies on the frame of the drawn item it labels: LabelSymbol 16 labels LabelSymbol 80, which presents no plant object"}},
    {"a tag label's definition bound to V-101",
     [](objectdb::Store& s, Builder& b) { b.SetObject(TagLabelDefinition(s), u"NodeObjects", 4); },
     {"a label shows what its labelled drawing presents: LabelSymbol 16's Label 136 shows ProcessVessel 4 \"V-101\", its drawing presents Pump 7 \"P-101\""}},
    {"a tag label's definition for PFD-100 deleted", [](objectdb::Store& s, Builder&) { s.Delete(TagLabelDefinition(s)); },
     {"a label has a definition for each diagram that shows it: LabelSymbol 16 shows on Diagram 2 \"PFD-100\" and has no definition for it"}},
    {"a tag label's definition for PFD-100 named for another diagram in its default case",
     [](objectdb::Store& s, Builder& b) { b.Set(TagLabelDefinition(s), u"DiagramId", CComVariant(LONG{37}), 1, kDesign); },
     {"a label has a definition for each diagram that shows it: LabelSymbol 16 shows on Diagram 2 \"PFD-100\" and has no definition for it"}},
    {"a second diagram made current on PFD-100's frame",
     [](objectdb::Store&, Builder& b) { b.SetObject(b.CreateIn(1, u"SharedDocuments", u"Diagram"), u"CurrentSchematic", 3); },
     {"a label has a definition for each diagram that shows it: LabelSymbol 14 shows on Diagram 146 and has no definition for it",
      "a label has a definition for each diagram that shows it: LabelSymbol 16 shows on Diagram 146 and has no definition for it",
      "a label has a definition for each diagram that shows it: LabelSymbol 18 shows on Diagram 146 and has no definition for it",
      "a label has a definition for each diagram that shows it: LabelSymbol 74 shows on Diagram 146 and has no definition for it",
      "a label has a definition for each diagram that shows it: LabelSymbol 77 shows on Diagram 146 and has no definition for it",
      "a label has a definition for each diagram that shows it: LabelSymbol 80 shows on Diagram 146 and has no definition for it",
      "a label has a definition for each diagram that shows it: LabelSymbol 83 shows on Diagram 146 and has no definition for it"}},
    {"a value stored in S-21's derived Terminators",
     [](objectdb::Store& s, Builder&) {
         objectdb::ObjectRecord& stream = *s.Find(94);
         stream.ValuesFor(stream.cls->FindSlot(u"Terminators")).base.push_back(objectdb::Slot::Object(90));
     },
     {"a derived attribute holds no value of its own: MaterialPfdConnection 94 \"S-21 Transfer\" Terminators holds 1 stored value(s)"}},
    // A pair is asked of every value of either side: a value of a class that holds no other side
    // is told as such.
    {"pipe 51 listing PFD-100 as a fitting", [](objectdb::Store&, Builder& b) { b.Add(51, u"Fittings", 2); },
     {"inverse pairs hold both ways: Pipe 51 \"100-CW-001-2\"\" Fittings names Diagram 2 \"PFD-100\", which holds no Pipes"}},
    {"pipe 51 listing V-101's symbol 13 as a terminator", [](objectdb::Store&, Builder& b) { b.Add(51, u"Terminators", 13); },
     {"inverse pairs hold both ways: Pipe 51 \"100-CW-001-2\"\" Terminators names ObjectSymbol 13, which holds no Pipes"}},
    // PID-101 (37) shares PFD-100's frame, as its set allows, and leaves its own (38) to nobody.
    {"PID-101 moved onto PFD-100's frame", [](objectdb::Store&, Builder& b) { b.SetObject(37, u"CurrentSchematic", 3); },
     {"every object is held: Schematic 38 is held by nothing (an owner or a Diagram's CurrentSchematic)"}},
    {"P-201's symbol 93 drawing the sheet connector OPC-1", [](objectdb::Store&, Builder& b) { b.SetObject(93, u"Represents", 100); },
     {"a drawing presents what its kind may: ObjectSymbol 93 presents SheetConnector 100 \"OPC-1\", which is no PlantItem or Connection"}},
    {"a label definition standing alone", [](objectdb::Store&, Builder& b) { b.Create(u"Label"); },
     {"every object is held: Label 146 is held by nothing (an owner)"}},
    // Two breaks apart, each told: symbol 13 left out of V-101's drawings, and label 18's
    // definition (label 18 labels E-101's symbol) bound to P-101.
    {"two breaks on PFD-100's frame",
     [](objectdb::Store& s, Builder& b) {
         ClearBeneath(s, 4, u"Representations", 13);
         const objectdb::ObjectRecord* label = s.Find(18);
         b.SetObject(label->Values(label->cls->FindSlot(u"Labels"))->base.front().object, u"NodeObjects", 7);
     },
     {"inverse pairs hold both ways: ObjectSymbol 13 Represents names ProcessVessel 4 \"V-101\", whose Representations does not name it",
      "a label shows what its labelled drawing presents: LabelSymbol 18's Label 138 shows Pump 7 \"P-101\", its drawing presents HeatTransferEquipment 10 \"E-101\""}},
    // PFD-201 (frame 103) draws S-22 by 106 and S-23 by 114, which ends on OPC-3's drawing
    // connector 120.
    {"two connectors joined through one drawing connector",
     [](objectdb::Store&, Builder& b) { b.Add(106, u"DrawingConnector", 120).Add(114, u"DrawingConnector", 120); },
     {"a tie is held by one object: Connector 106 and Connector 114 both hold DrawingConnector 120 in DrawingConnector"}},
    // A replacement of a pipe, a link and an unlink leave no segment on no pipe: the pipe's
    // segments go with it, and the host's pipe upkeep keeps the rest.
    {"a P&ID segment 52 on no pipe", [](objectdb::Store& s, Builder&) { s.Delete(51); },
     {"a P&ID connection lies on one segment of one pipe: BasicPPIDConnection 53 \"100-CW-001-2\"\" lies on BasicPipeSegment 52, which lies on no pipe"}},
    {"a segment holding no connection",
     [](objectdb::Store&, Builder& b) { b.SetObject(b.Create(u"BasicPipeSegment"), u"PipeReference", 51); },
     {"every pipe segment holds a connection: BasicPipeSegment 146 holds no connection"}},
    {"a segment left by its line", [](objectdb::Store&, Builder& b) {
         const ObjectId segment = b.Create(u"BasicPipeSegment");
         b.SetObject(segment, u"PipeReference", 124).SetObject(126, u"PipeSegments", segment);
     },
     {"every pipe segment holds a connection: BasicPipeSegment 125 holds no connection"}},
    // A review copy's original is an element of PFD-100's current frame (3) or gone: not P-201's
    // symbol 93 on PFD-200, not the item V-101 (4), not an id the store never issued.
    {"a submitted copy naming another diagrams symbol", [](objectdb::Store&, Builder& b) { ReviewCopy(b, u"SubmittedSchematic", 93); },
     {"a review copy names an element of its diagram's current frame, or one since deleted: ObjectSymbol 147 of Diagram 2 \"PFD-100\" names ObjectSymbol 93"}},
    {"an issued copy naming a plant item", [](objectdb::Store&, Builder& b) { ReviewCopy(b, u"IssuedSchematic", 4); },
     {"a review copy names an element of its diagram's current frame, or one since deleted: ObjectSymbol 147 of Diagram 2 \"PFD-100\" names ProcessVessel 4 \"V-101\""}},
    {"a checked copy naming an id never issued", [](objectdb::Store& s, Builder& b) {
         ReviewCopy(b, u"CheckedSchematic", static_cast<LONG>(s.HighestId() + 1000));
     },
     {"a review copy names an element of its diagram's current frame, or one since deleted: ObjectSymbol 147 of Diagram 2 \"PFD-100\" names the never issued id 1145"}},
    // The link between two drawing connectors, kept by the connection services as the bracket
    // closes: each side broken alone.
    {"a drawing connector linked one way",
     [](objectdb::Store&, Builder& b) {
         b.SetObject(b.CreateIn(101, u"DrawingConnectorLink", u"DrawingConnectorLink"), u"DrawingConnector", 112)
             .SetObject(101, u"LinkedDiagram", 102);
     },
     {"two drawing connectors are linked exactly when each names the other on the current frames they name: DrawingConnector 101 records a link to DrawingConnector 112 on Diagram 102 \"PFD-201\", which does not hold"}},
    {"a link whose partner lies on another diagram than the one it names",
     [](objectdb::Store&, Builder& b) {
         LinkOpc1AndOpc2(b);
         b.SetObject(101, u"LinkedDiagram", 2);
     },
     {"two drawing connectors are linked exactly when each names the other on the current frames they name: DrawingConnector 101 records a link to DrawingConnector 112 on Diagram 2 \"PFD-100\", which does not hold"}},
    {"a linked drawing connector naming a connector that does not end on its partner",
     [](objectdb::Store&, Builder& b) {
         LinkOpc1AndOpc2(b);
         b.SetObject(101, u"LinkedConnector", 95);
     },
     {"a linked drawing connector names the connector ending on its partner: DrawingConnector 101 linked to DrawingConnector 112 names Connector 95, what ends there is Connector 106"}},
    {"a linked sheet connector naming another diagram",
     [](objectdb::Store&, Builder& b) {
         LinkOpc1AndOpc2(b);
         b.SetObject(100, u"OtherDiagram", 2);
     },
     {"a sheet connector names the diagram of its linked partner: SheetConnector 100 \"OPC-1\" names Diagram 2 \"PFD-100\", its link records Diagram 102 \"PFD-201\""}},
    {"a linked sheet connector naming no diagram",
     [](objectdb::Store& s, Builder& b) {
         LinkOpc1AndOpc2(b);
         s.UnsetValue(111, s.Find(111)->cls->FindSlot(u"OtherDiagram"), LM_CASE_BASE, 1);
     },
     {"a sheet connector names the diagram of its linked partner: SheetConnector 111 \"OPC-2\" names none, its link records Diagram 91 \"PFD-200\""}},
    {"a sheet connector drawn by a second drawing connector",
     [](objectdb::Store&, Builder& b) { b.SetObject(b.CreateIn(103, u"DrawnElements", u"DrawingConnector"), u"Represents", 100); },
     {"a sheet connector is drawn by one drawing connector on current frames: SheetConnector 100 \"OPC-1\" is drawn by DrawingConnector 101, DrawingConnector 146"}},
    {"a sheet connector naming a diagram that does not draw it", [](objectdb::Store&, Builder& b) { b.SetObject(100, u"ThisDiagram", 102); },
     {"a sheet connector names the diagram whose current frame draws it: SheetConnector 100 \"OPC-1\" names Diagram 102 \"PFD-201\", it is drawn on Diagram 91 \"PFD-200\""}},
    {"a drawn sheet connector naming no diagram",
     [](objectdb::Store& s, Builder&) { s.UnsetValue(111, s.Find(111)->cls->FindSlot(u"ThisDiagram"), LM_CASE_BASE, 1); },
     {"a sheet connector names the diagram whose current frame draws it: SheetConnector 111 \"OPC-2\" names none, it is drawn on Diagram 102 \"PFD-201\""}},
    {"a sheet connector drawn nowhere naming a diagram",
     [](objectdb::Store&, Builder& b) { b.SetObject(b.Create(u"SheetConnector"), u"ThisDiagram", 91); },
     {"a sheet connector names the diagram whose current frame draws it: SheetConnector 146 names Diagram 91 \"PFD-200\", it is drawn on none"}},
    {"a sheet connector on its own stream while its drawing connector's link leads on",
     [](objectdb::Store& s, Builder& b) {
         LinkOpc1AndOpc2(b);
         s.UnsetValue(107, s.Find(107)->cls->FindSlot(u"DrawingConnector"), LM_CASE_BASE, 1);
         s.UnsetValue(101, s.Find(101)->cls->FindSlot(u"LinkedConnector"), LM_CASE_BASE, 1);
     },
     {"a sheet connector is on the stream that ends on its drawing connector: SheetConnector 111 \"OPC-2\" is on MaterialPfdConnection 105 \"S-22 Tank inlet\", what ends on it draws MaterialPfdConnection 94 \"S-21 Transfer\""}},
};

class BrokenTest : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenTest, IsTold)
{
    EXPECT_EQ(FindingsAfter(GetParam().change), GetParam().findings);
}

INSTANTIATE_TEST_SUITE_P(Relations, BrokenTest, ::testing::ValuesIn(kBroken),
                         [](const ::testing::TestParamInfo<Broken>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

/// The objects a row's findings name by id ("ObjectSymbol 93", "P-201 (89)", "frame 92").
std::set<ObjectId> NamedIds(const std::vector<std::string>& findings)
{
    std::set<ObjectId> ids;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (const std::string& finding : findings)
        for (size_t at = 0; at < finding.size(); ++at) {
            // A number standing alone: after a space or "(", before a space, ",", ")", a quote or the end.
            if (!digit(finding[at]) || (at > 0 && finding[at - 1] != ' ' && finding[at - 1] != '(')) continue;
            size_t end = at;
            while (end < finding.size() && digit(finding[end])) ++end;
            if (end == finding.size() || std::string_view(" ,)'\"").find(finding[end]) != std::string_view::npos)
                ids.insert(std::stoi(finding.substr(at, end - at)));
            at = end;
        }
    return ids;
}

/// The frames the objects lie on or are drawn on, and the frames themselves: where a break is.
std::set<ObjectId> FramesOf(const objectdb::Store& store, const std::set<ObjectId>& ids)
{
    std::set<ObjectId> frames;
    const objectdb::DrawnRules& drawn = store.Drawn();
    for (ObjectId id : ids) {
        const objectdb::ObjectRecord* o = store.Find(id);
        if (!o) continue;
        if (drawn.IsFrame(id)) frames.insert(id);
        if (const ObjectId frame = drawn.FrameOf(id)) frames.insert(frame);
        for (const auto& [holder, slot] : o->referrers)
            if (const ObjectId frame = drawn.IsDrawn(holder) ? drawn.FrameOf(holder) : 0) frames.insert(frame);
    }
    return frames;
}

// Two breaks apart on one frame, one diagram or one stream are both told, each as it is told
// alone: no finding keeps back a break elsewhere. Apart: neither change touches an object the
// other's findings are about or were read through (a stream re-pointed under a sheet connector
// the other row re-points is one relation, not two).
TEST(PlantCheckTest, TwoBreaksApartOnOneFrameAreToldAsTwo)
{
    auto sample = lmqhosttest::TestDatabase();
    BuildSamplePlant(sample->GetStore());
    struct Single {
        const Broken* row;
        std::set<ObjectId> touched, about, frames;
    };
    std::vector<Single> singles;
    for (const Broken& row : kBroken) {
        auto db = lmqhosttest::TestDatabase();
        objectdb::Store& store = db->GetStore();
        BuildSamplePlant(store);
        const ObjectId highest = store.HighestId();
        Builder build(store);
        store.BeginTransaction();
        row.change(store, build);
        Single single{&row, std::set<ObjectId>(store.TransactionChanged().begin(), store.TransactionChanged().end()), NamedIds(row.findings), {}};
        store.Commit();
        // A row that makes an object names ids the other row's objects would take.
        if (store.HighestId() != highest) continue;
        for (const objectdb::Finding& finding : plantcheck::CheckRelationsByRule(store)) single.about.insert(finding.between.begin(), finding.between.end());
        single.touched.insert(single.about.begin(), single.about.end());
        single.frames = FramesOf(sample->GetStore(), single.about);
        singles.push_back(std::move(single));
    }
    auto meets = [](const std::set<ObjectId>& x, const std::set<ObjectId>& y) {
        return std::any_of(x.begin(), x.end(), [&](ObjectId id) { return id > 0 && y.count(id) > 0; });
    };
    size_t pairs = 0;
    for (size_t i = 0; i < singles.size(); ++i)
        for (size_t j = i + 1; j < singles.size(); ++j) {
            const Single &a = singles[i], &b = singles[j];
            if (meets(a.touched, b.about) || meets(b.touched, a.about) || !meets(a.frames, b.frames)) continue;
            ++pairs;
            SCOPED_TRACE(std::string(a.row->what) + " and " + b.row->what);
            std::vector<std::string> told = FindingsAfter([&](objectdb::Store& s, Builder& build) {
                a.row->change(s, build);
                b.row->change(s, build);
            });
            std::vector<std::string> each = a.row->findings;
            each.insert(each.end(), b.row->findings.begin(), b.row->findings.end());
            std::sort(told.begin(), told.end());
            std::sort(each.begin(), each.end());
            EXPECT_EQ(told, each);
        }
    EXPECT_GT(pairs, 0u);
}

// Every kind the attribute declarations state and every rule the library binds is broken by a
// row of the table above (pairs and owners each by the generated table below).
TEST(PlantCheckTest, TheTableBreaksEveryKindAndEveryBoundRule)
{
    std::set<std::u16string> rules;
    std::set<std::string> kinds;
    for (const Broken& row : kBroken) {
        auto db = lmqhosttest::TestDatabase();
        BuildSamplePlant(db->GetStore());
        Builder build(db->GetStore());
        row.change(db->GetStore(), build);
        for (const objectdb::Finding& finding : plantcheck::CheckRelationsByRule(db->GetStore())) {
            if (finding.rule.empty()) kinds.insert(finding.text.substr(0, finding.text.find(':')));
            else rules.insert(finding.rule);
        }
    }
    auto library = lmqhosttest::TestDatabase();
    for (const objectdb::BoundRule& rule : library->GetStore().Library().Rules())
        EXPECT_TRUE(rules.count(std::u16string(rule.code->Name()))) << ToUtf8(std::u16string(rule.code->Name())) << " is broken by no row";
    for (const char* kind : {"no reference to a deleted object", "an owning attribute lists only parts it owns",
                             "a derived attribute holds no value of its own", "names follow tags", "a tie is held by one object",
                             "every object is held", "inverse pairs hold both ways", "an owner lists what it owns in an owning attribute"})
        EXPECT_TRUE(kinds.count(kind)) << kind << " is broken by no row";
}

/// The class a value of the declared attribute is made of where the sample holds none: its Class,
/// else the class declaring its pair back, else its own class (a folder's subfolders).
const objectdb::ClassDef* ValueClassOf(const objectdb::ClassLibrary& library, const objectdb::AttributeDef& def)
{
    if (const objectdb::ClassDef* cls = library.FindClass(def.valueClass)) return cls;
    for (const auto& other : library.Attributes())
        for (const std::u16string& pair : def.inverses)
            if (other->name == pair && std::find(other->inverses.begin(), other->inverses.end(), def.name) != other->inverses.end())
                return other->declaringClass;
    return def.declaringClass;
}

/// "Class.Attribute", as the table below names a declaration.
std::string DeclarationName(const objectdb::AttributeDef& def) { return ToUtf8(def.declaringClass->name) + "." + ToUtf8(def.name); }

/// Where the plant holds a value of a declared pair or owning attribute: its holder and the value.
struct HeldValue {
    ObjectId holder = 0, value = 0;
};

/// The first value the plant holds of each pair or owning attribute the library declares, by
/// declaration; one is made through the store (which keeps the other side) where it holds none.
std::map<const objectdb::AttributeDef*, HeldValue> ValuesOfEachDeclaration(objectdb::Store& store)
{
    std::map<const objectdb::AttributeDef*, HeldValue> held;
    store.ForEachObject([&](const objectdb::ObjectRecord& o) {
        for (const auto& entry : o.values) {
            const objectdb::AttributeDef* def = o.cls->slots[entry.slot];
            if (held.count(def)) continue;
            for (const objectdb::Slot& value : entry.values.base)
                if (value.state == objectdb::Slot::State::Object && store.Find(value.object)) {
                    held[def] = {o.id, value.object};
                    break;
                }
        }
    });
    // The holder is an object of the sample where one may hold the attribute: one made for it
    // would stand where nothing else does, and break what the sample keeps (a connector on no frame).
    std::map<const objectdb::ClassDef*, ObjectId> sampleObjectOf;
    store.ForEachObject([&](const objectdb::ObjectRecord& o) {
        for (const auto& cls : store.Library().Classes())
            if (o.cls->IsKindOf(*cls) && !sampleObjectOf.count(cls.get())) sampleObjectOf[cls.get()] = o.id;
    });
    Builder build(store);
    for (const auto& def : store.Library().Attributes()) {
        if (!def->IsObject() || (def->inverses.empty() && !def->Owns()) || held.count(def.get())) continue;
        const auto sampled = sampleObjectOf.find(def->declaringClass);
        const ObjectId holder = sampled != sampleObjectOf.end() ? sampled->second : build.Create(def->declaringClass->name);
        const ObjectId value = build.Create(ValueClassOf(store.Library(), *def)->name);
        // A list paired with several is kept from theirs alone: the value lists the holder.
        if (def->inverses.size() > 1) build.Add(value, def->inverses.front(), holder);
        else if (def->many) build.Add(holder, def->name, value);
        else build.SetObject(holder, def->name, value);
        held[def.get()] = {holder, value};
    }
    return held;
}

/// Each pair and owning attribute the class library declares, and what the check tells once one
/// value of it is cleared from its holder's record alone (past the store's upkeep of the other
/// side): the other side names what no longer names it back, or a part its owner no longer lists.
/// Ids from 146 on are made where the sample holds no value, in the library's order (on an object of
/// the sample where one may hold the value).
const std::map<std::string, std::vector<std::string>> kDeclared = {
    {"Folder.SubFolders",
     {"an owner lists what it owns in an owning attribute: Folder 147 is owned by Folder 146 through SubFolders, which does not list it"}},
    {"DocumentSet.SharedDocuments",
     {"an owner lists what it owns in an owning attribute: Diagram 2 \"PFD-100\" is owned by DocumentSet 1 \"Unit 100\" through SharedDocuments, which does not list it"}},
    {"Document.GenericAttributes",
     {"an owner lists what it owns in an owning attribute: GenericAttributes 148 is owned by Diagram 2 \"PFD-100\" through GenericAttributes, which does not list it"}},
    {"Diagram.CurrentSchematic",
     {"inverse pairs hold both ways: Schematic 3 Documents names Diagram 2 \"PFD-100\", whose CurrentSchematic does not name it"}},
    {"Diagram.SubmittedSchematic",
     {"an owner lists what it owns in an owning attribute: Schematic 149 is owned by Diagram 2 \"PFD-100\" through SubmittedSchematic, which does not list it"}},
    {"Diagram.CheckedSchematic",
     {"an owner lists what it owns in an owning attribute: Schematic 150 is owned by Diagram 2 \"PFD-100\" through CheckedSchematic, which does not list it"}},
    {"Diagram.IssuedSchematic",
     {"an owner lists what it owns in an owning attribute: Schematic 151 is owned by Diagram 2 \"PFD-100\" through IssuedSchematic, which does not list it"}},
    {"Datasheet.CurrentPages",
     {"an owner lists what it owns in an owning attribute: Page 153 is owned by Datasheet 152 through CurrentPages, which does not list it"}},
    {"Datasheet.SubmittedPages",
     {"an owner lists what it owns in an owning attribute: Page 155 is owned by Datasheet 154 through SubmittedPages, which does not list it"}},
    {"Datasheet.CheckedPages",
     {"an owner lists what it owns in an owning attribute: Page 157 is owned by Datasheet 156 through CheckedPages, which does not list it"}},
    {"Datasheet.IssuedPages",
     {"an owner lists what it owns in an owning attribute: Datasheet 159 is owned by Datasheet 158 through IssuedPages, which does not list it"}},
    {"Schematic.DrawnElements",
     {"an owner lists what it owns in an owning attribute: ObjectSymbol 13 is owned by Schematic 3 through DrawnElements, which does not list it"}},
    {"Schematic.Documents",
     {"inverse pairs hold both ways: Diagram 2 \"PFD-100\" CurrentSchematic names Schematic 3, whose Documents does not name it"}},
    {"Schematic.MarkUp",
     {"inverse pairs hold both ways: Line 33 Schematics names Schematic 3, whose MarkUp does not name it"}},
    {"DrawnElement.Represents",
     {"inverse pairs hold both ways: ProcessVessel 4 \"V-101\" Representations names ObjectSymbol 13, whose Represents does not name it"}},
    {"DrawnElement.LabelSymbols",
     {"inverse pairs hold both ways: LabelSymbol 14 LabelledObject names ObjectSymbol 13, whose LabelSymbols does not name it"}},
    {"DrawnElement.Leaders",
     {"an owner lists what it owns in an owning attribute: Leader 160 is owned by ObjectSymbol 13 through Leaders, which does not list it"}},
    {"DrawingItem.Representations",
     {"inverse pairs hold both ways: ObjectSymbol 13 Represents names ProcessVessel 4 \"V-101\", whose Representations does not name it"}},
    {"DrawingItem.DataViews",
     {"an owner lists what it owns in an owning attribute: DataView 161 is owned by ProcessVessel 4 \"V-101\" through DataViews, which does not list it"}},
    {"ObjectSymbol.Symbol",
     {"inverse pairs hold both ways: ObjectSymbol 39 Fittings names ObjectSymbol 41, whose Symbol does not name it"}},
    {"ObjectSymbol.Fittings",
     {"inverse pairs hold both ways: ObjectSymbol 41 Symbol names ObjectSymbol 39, whose Fittings does not name it"}},
    {"LabelSymbol.LabelledObject",
     {"inverse pairs hold both ways: ObjectSymbol 13 LabelSymbols names LabelSymbol 14, whose LabelledObject does not name it"}},
    {"LabelSymbol.Labels",
     {"an owner lists what it owns in an owning attribute: Label 134 is owned by LabelSymbol 14 through Labels, which does not list it"}},
    {"Connector.Start",
     {"an owner lists what it owns in an owning attribute: ConnectorFeature 23 is owned by Connector 22 through Start, which does not list it"}},
    {"Connector.End",
     {"an owner lists what it owns in an owning attribute: ConnectorFeature 24 is owned by Connector 22 through End, which does not list it"}},
    {"Connector.Arrows",
     {"an owner lists what it owns in an owning attribute: Arrow 162 is owned by Connector 22 through Arrows, which does not list it"}},
    {"ConnectorFeature.DrawingConnector",
     {"inverse pairs hold both ways: DrawingConnector 101 ConnectorFeature names ConnectorFeature 97, whose DrawingConnector does not name it"}},
    {"DrawingConnector.DrawingConnectorLink",
     {"an owner lists what it owns in an owning attribute: DrawingConnectorLink 163 is owned by DrawingConnector 101 through DrawingConnectorLink, which does not list it"}},
    {"DrawingConnector.ConnectorFeature",
     {"inverse pairs hold both ways: ConnectorFeature 97 DrawingConnector names DrawingConnector 101, whose ConnectorFeature does not name it"}},
    {"Primitive.Schematics",
     {"inverse pairs hold both ways: Schematic 3 MarkUp names Line 33, whose Schematics does not name it"}},
    {"PlantObject.GenericAttributes",
     {"an owner lists what it owns in an owning attribute: GenericAttributes 164 is owned by ProcessVessel 4 \"V-101\" through GenericAttributes, which does not list it"}},
    {"PlantObject.ConnectionLinks",
     {"inverse pairs hold both ways: ConnectionLink 98 Item names CentrifugalPump 89 \"P-201\", whose ConnectionLinks does not name it"}},
    {"PlantItem.Nozzles",
     {"an owner lists what it owns in an owning attribute: Nozzle 5 \"V-101/N1\" is owned by ProcessVessel 4 \"V-101\" through Nozzles, which does not list it"}},
    {"PlantItem.MaterialPorts",
     {"an owner lists what it owns in an owning attribute: Port 165 is owned by ProcessVessel 4 \"V-101\" through MaterialPorts, which does not list it"}},
    {"PlantItem.Pipes",
     {"inverse pairs hold both ways: Pipe 166 Fittings names ProcessVessel 4 \"V-101\", whose Pipes does not name it"}},
    {"PlantItem.TerminatedPipeSegments",
     {"inverse pairs hold both ways: PipeSegment 167 Terminators names ProcessVessel 4 \"V-101\", whose TerminatedPipeSegments does not name it"}},
    {"PlantItem.TerminatedPipeSegments_From",
     {"inverse pairs hold both ways: PipeSegment 168 FromTerminator names ProcessVessel 4 \"V-101\", whose TerminatedPipeSegments_From does not name it"}},
    {"PlantItem.TerminatedPipeSegments_To",
     {"inverse pairs hold both ways: PipeSegment 169 ToTerminator names ProcessVessel 4 \"V-101\", whose TerminatedPipeSegments_To does not name it"}},
    {"PlantItem.TerminatedPipingSystems",
     {"inverse pairs hold both ways: PipingSystem 170 Terminators names ProcessVessel 4 \"V-101\", whose TerminatedPipingSystems does not name it"}},
    {"Subflowsheet.SheetConnectors",
     {"inverse pairs hold both ways: SheetConnector 172 Subflowsheet names Subflowsheet 171, whose SheetConnectors does not name it"}},
    {"Nozzle.PipeSegments",
     {"inverse pairs hold both ways: PipeSegment 173 TerminatingNozzles names Nozzle 5 \"V-101/N1\", whose PipeSegments does not name it"}},
    {"Pipe.Segments",
     {"inverse pairs hold both ways: BasicPipeSegment 52 PipeReference names Pipe 51 \"100-CW-001-2\"\", whose Segments does not name it"}},
    {"Pipe.Subpipes",
     {"inverse pairs hold both ways: Pipe 174 MainPipe names Pipe 51 \"100-CW-001-2\"\", whose Subpipes does not name it"}},
    {"Pipe.MainPipe",
     {"inverse pairs hold both ways: Pipe 175 Subpipes names Pipe 51 \"100-CW-001-2\"\", whose MainPipe does not name it"}},
    {"Pipe.Fittings",
     {"inverse pairs hold both ways: PlantItem 176 Pipes names Pipe 51 \"100-CW-001-2\"\", whose Fittings or Terminators does not name it"}},
    {"Pipe.Terminators",
     {"inverse pairs hold both ways: PlantItem 177 Pipes names Pipe 51 \"100-CW-001-2\"\", whose Fittings or Terminators does not name it"}},
    {"PipeSegment.PipeReference",
     {"inverse pairs hold both ways: Pipe 51 \"100-CW-001-2\"\" Segments names BasicPipeSegment 52, whose PipeReference does not name it"}},
    {"PipeSegment.Terminators",
     {"inverse pairs hold both ways: PlantItem 178 TerminatedPipeSegments names BasicPipeSegment 52, whose Terminators does not name it"}},
    {"PipeSegment.FromTerminator",
     {"inverse pairs hold both ways: PlantItem 179 TerminatedPipeSegments_From names BasicPipeSegment 52, whose FromTerminator does not name it"}},
    {"PipeSegment.ToTerminator",
     {"inverse pairs hold both ways: PlantItem 180 TerminatedPipeSegments_To names BasicPipeSegment 52, whose ToTerminator does not name it"}},
    {"PipeSegment.TerminatingNozzles",
     {"inverse pairs hold both ways: Nozzle 181 PipeSegments names BasicPipeSegment 52, whose TerminatingNozzles does not name it"}},
    {"PipeSegment.Connections",
     {"inverse pairs hold both ways: BasicPPIDConnection 53 \"100-CW-001-2\"\" PipeSegments names BasicPipeSegment 52, whose Connections does not name it"}},
    {"PipingSystem.ConnectionParts",
     {"inverse pairs hold both ways: MaterialPfdConnection 94 \"S-21 Transfer\" PipingSystem names PipingSystem 87 \"TW-200\", whose ConnectionParts does not name it"}},
    {"PipingSystem.Terminators",
     {"inverse pairs hold both ways: PlantItem 182 TerminatedPipingSystems names PipingSystem 87 \"TW-200\", whose Terminators does not name it"}},
    {"PipingSystem.TerminatingNozzles",
     {"inverse pairs hold both ways: Nozzle 183 PipeSegments names PipingSystem 87 \"TW-200\", whose TerminatingNozzles does not name it"}},
    {"Connection.StartLink",
     {"an owner lists what it owns in an owning attribute: ConnectionLink 98 is owned by MaterialPfdConnection 94 \"S-21 Transfer\" through StartLink, which does not list it"}},
    {"Connection.EndLink",
     {"an owner lists what it owns in an owning attribute: ConnectionLink 99 is owned by MaterialPfdConnection 94 \"S-21 Transfer\" through EndLink, which does not list it"}},
    {"Connection.PipingSystem",
     {"inverse pairs hold both ways: PipingSystem 87 \"TW-200\" ConnectionParts names MaterialPfdConnection 94 \"S-21 Transfer\", whose PipingSystem does not name it"}},
    {"Connection.PipeSegments",
     {"inverse pairs hold both ways: BasicPipeSegment 52 Connections names BasicPPIDConnection 53 \"100-CW-001-2\"\", whose PipeSegments does not name it"}},
    {"Connection.SheetConnectors",
     {"inverse pairs hold both ways: SheetConnector 100 \"OPC-1\" Connection names MaterialPfdConnection 94 \"S-21 Transfer\", whose SheetConnectors does not name it"}},
    {"Connection.Representations",
     {"inverse pairs hold both ways: Connector 22 Represents names MaterialPfdConnection 19 \"S-1 Drum outlet\", whose Representations does not name it"}},
    {"Connection.DataViews",
     {"an owner lists what it owns in an owning attribute: DataView 184 is owned by MaterialPfdConnection 19 \"S-1 Drum outlet\" through DataViews, which does not list it"}},
    {"ConnectionLink.Item",
     {"inverse pairs hold both ways: CentrifugalPump 89 \"P-201\" ConnectionLinks names ConnectionLink 98, whose Item does not name it"}},
    {"SheetConnector.Connection",
     {"inverse pairs hold both ways: MaterialPfdConnection 94 \"S-21 Transfer\" SheetConnectors names SheetConnector 100 \"OPC-1\", whose Connection does not name it"}},
    {"SheetConnector.Subflowsheet",
     {"inverse pairs hold both ways: Subflowsheet 185 SheetConnectors names SheetConnector 100 \"OPC-1\", whose Subflowsheet does not name it"}},
    {"SheetConnector.Connectivity",
     {"an owner lists what it owns in an owning attribute: ConnectivityRecord 186 is owned by SheetConnector 100 \"OPC-1\" through Connectivity, which does not list it"}},
    {"SheetConnector.Representations",
     {"inverse pairs hold both ways: DrawingConnector 101 Represents names SheetConnector 100 \"OPC-1\", whose Representations does not name it"}},
    {"ExpansionTemplate.Ports",
     {"an owner lists what it owns in an owning attribute: ExpansionTemplatePort 73 \"PumpSkid drive\" is owned by ExpansionTemplate 72 \"PumpSkid\" through Ports, which does not list it"}},
};

// Every pair and owning attribute the class library declares, broken once (where the sample holds
// no value of it, on a value made for it): the check tells exactly what the table says.
TEST(PlantCheckTest, EachDeclaredRelationBrokenOnceIsToldAsTheTableSays)
{
    auto plant = lmqhosttest::TestDatabase();
    objectdb::Store& store = plant->GetStore();
    BuildSamplePlant(store);
    const std::map<const objectdb::AttributeDef*, HeldValue> held = ValuesOfEachDeclaration(store);
    const std::vector<std::string> before = plantcheck::CheckRelations(store);
    std::set<std::string> declared;
    for (const auto& [def, value] : held) {
        if (!def->IsObject() || (def->inverses.empty() && !def->Owns())) continue;
        const std::string name = DeclarationName(*def);
        declared.insert(name);
        SCOPED_TRACE(name);
        objectdb::ObjectRecord& holder = *store.Find(value.holder);
        const LONG slot = holder.cls->FindSlot(def->name);
        const objectdb::ValueList kept = holder.Values(slot)->base;
        ClearBeneath(store, value.holder, def->name, value.value);
        std::vector<std::string> told = plantcheck::CheckRelations(store);
        holder.ValuesFor(slot).base = kept;
        told.erase(std::remove_if(told.begin(), told.end(),
                                  [&](const std::string& f) { return std::find(before.begin(), before.end(), f) != before.end(); }),
                   told.end());
        const auto row = kDeclared.find(name);
        if (row == kDeclared.end()) {
            ADD_FAILURE() << "no row for " << name << "; the check tells:\n  " << ::testing::PrintToString(told);
            continue;
        }
        EXPECT_EQ(told, row->second);
    }
    for (const auto& [name, findings] : kDeclared) EXPECT_TRUE(declared.count(name)) << name << " is no pair or owning attribute of the library";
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

// The rules the check calls are the class library's, bound to the object model's code: each
// declared name has its code, held by the classes declaring it.
TEST(PlantCheckTest, TheRulesTheCheckCallsAreTheClassLibrarysBoundToTheirCode)
{
    auto db = lmqhosttest::TestDatabase();
    const objectdb::ClassLibrary& library = db->GetStore().Library();
    std::set<std::u16string> declared, bound;
    for (const objectdb::RuleDeclaration& rule : library.RuleDeclarations()) {
        declared.insert(rule.name);
        auto code = std::find_if(library.Rules().begin(), library.Rules().end(),
                                 [&](const objectdb::BoundRule& b) { return b.code->Name() == rule.name; });
        ASSERT_NE(code, library.Rules().end()) << ToUtf8(rule.name);
        EXPECT_TRUE(code->IsHeldBy(*rule.cls)) << ToUtf8(rule.name);
    }
    for (const objectdb::BoundRule& rule : library.Rules()) bound.insert(std::u16string(rule.code->Name()));
    EXPECT_EQ(declared, bound);
    EXPECT_GE(declared.size(), 16u);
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

TEST_F(CheckOptionTest, AHostWriteBreakingARelationIsRefusedAndNothingIsSaved)
{
    // A host-side write has S-21's connector present a pump, and draws a connector on PFD-200
    // with no ends, which no Open of PFD-200 could page: refused as it commits, saved nowhere.
    const std::string before = lmqhosttest::SavedPlant(plant).ContentsBeyondIds();
    const fs::path script = Write("broken.xml", "<Session><Write Client=\"alice\">"
                                                "<Set Object=\"95\" Attribute=\"Represents\" Ref=\"89\"/>"
                                                "<Create Class=\"Connector\" Owner=\"92\" Attribute=\"DrawnElements\">"
                                                "<Set Attribute=\"Represents\" Ref=\"94\"/></Create></Write></Session>");
    HostRun run = Spawn({"--db", plant.string(), "--save", "--check", "--script", script.string()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("HRESULT=\"0x80070057\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("The change breaks the object model's rule ConnectorEnds: every connector has its ends and presents a connection: "
                           "The connector 95 presents P-201 (89), no connection"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err.find(kCheckLine), std::string::npos) << run.err;
    EXPECT_EQ(lmqhosttest::SavedPlant(plant).ContentsBeyondIds(), before);
}

TEST_F(CheckOptionTest, ABrokenPlantEndsTheSessionWithStatus3AndTellsWhatIsBroken)
{
    // The same breaks made beneath the host, as a file another tool wrote may hold them.
    lmqhosttest::BreakBeneath(plant, [](objectdb::Store& store) {
        Builder build(store);
        build.SetObject(95, u"Represents", 89);
        build.SetObject(build.CreateIn(92, u"DrawnElements", u"Connector"), u"Represents", 94);
    });
    HostRun run = Spawn({"--db", plant.string(), "--check", "DwgManagement::ListDiagrams"});
    EXPECT_EQ(run.status, 3) << run.out << run.err;
    for (const char* told : {"lmqhost: check: every connector has its ends and presents a connection: The connector 95 presents P-201 (89), no connection",
                             "lmqhost: check: every connector has its ends and presents a connection: The connector ",
                             "lmqhost: check: every diagram pages whole without an error message: Diagram 91 \"PFD-200\" in status 1"})
        EXPECT_NE(run.err.find(told), std::string::npos) << told << "\n" << run.err;
}

} // namespace plantchecktest
