// Every relation the class library declares is verified as a call commits, on every path that
// writes: a host-side write (another program's) or a request that would leave a rule of the object
// model broken is refused with E_INVALIDARG naming the rule and the objects, rolled back and saved
// nowhere; the plant a later process reads is the one before the call. Ids of the sample:
// examples/sampleplant.h.
#include <algorithm>
#include <iterator>
#include <string>

#include "lmqhostfixture.h"
#include "savedplant.h"
#include "topologyimpl/modelkeeper.h"

namespace verificationtest {

using namespace lmqhosttest;

struct Break {
    const char* what;
    const char* step;             ///< the script step that breaks it
    const char* refusal;          ///< what the refusal names
    const char* setup = nullptr;  ///< steps served and saved first, when the break needs them
};

/// PFD-100 submitted: its submitted frame 146 holds the copies 147 (of V-101's symbol 13), 148, ...
constexpr const char* kSubmitted =
    R"(<Request Name="DwgManagement::SubmitDiagram" Client="alice"><Document ServerReference="2" RevisionLevel="A" MinorRevisionLevel="0" Reason="r"/></Request>)";

// Label 18 (P-101's stream label on PFD-100) has its PFD-100 definition 138; PFD-100 (2) draws on
// frame 3; PID-101's line 53 lies on segment 52 of pipe 100-CW-001 (51); PFD-200's frame is 92 and
// S-21 is 94; P-201 is 89, drawn by 93; S-21's connector is 95.
const Break kBreaks[] = {
    {"a label's definition deleted", R"(<Write Client="alice"><Delete Object="138"/></Write>)",
     "rule LabelDefinitions: a label has a definition for each diagram that shows it: LabelSymbol 18 shows on Diagram 2 \"PFD-100\""},
    {"a label's definition made PID-101's", R"(<Write Client="alice"><Set Object="138" Attribute="DiagramId" Value="37"/></Write>)",
     "rule LabelDefinitions: a label has a definition for each diagram that shows it: LabelSymbol 18 shows on Diagram 2 \"PFD-100\""},
    {"a diagram's frame deleted", R"(<Write Client="alice"><Delete Object="3"/></Write>)",
     "rule DiagramFrames: a diagram holds a current frame its set shares, no review state's: The diagram PFD-100 (2) has no current frame"},
    {"a pipe deleted under its line", R"(<Write Client="alice"><Delete Object="51"/></Write>)",
     "rule PipePlace: a P&amp;ID connection lies on one segment of one pipe: BasicPPIDConnection 53"},
    {"a connector drawn without ends",
     R"(<Write Client="alice"><Create Class="Connector" Owner="92" Attribute="DrawnElements"><Set Attribute="Represents" Ref="94"/></Create></Write>)",
     "rule ConnectorEnds: every connector has its ends and presents a connection: The connector "},
    {"a connector presenting a pump", R"(<Write Client="alice"><Set Object="95" Attribute="Represents" Ref="89"/></Write>)",
     "rule ConnectorEnds: every connector has its ends and presents a connection: The connector 95 presents P-201 (89), no connection"},
    {"an end standing on a symbol of another diagram", R"(<Write Client="alice"><Set Object="96" Attribute="ObjectSymbol" Ref="104"/></Write>)",
     "rule DrawnFrame: what a drawn element stands on lies on its frame: ConnectorFeature 96 on frame 92 ObjectSymbol names "
     "ObjectSymbol 104 on frame 103"},
    {"a drawing connector presenting a pump", R"(<Write Client="alice"><Set Object="101" Attribute="Represents" Ref="89"/></Write>)",
     "rule DrawingConnectorEnd: a drawing connector presents a sheet connector, a connector's end standing on it: The drawing "
     "connector 101 presents P-201 (89), no sheet connector"},
    {"a symbol presenting a sheet connector", R"(<Write Client="alice"><Set Object="93" Attribute="Represents" Ref="100"/></Write>)",
     "rule PresentedKind: a drawing presents what its kind may: ObjectSymbol 93 presents SheetConnector 100 \"OPC-1\", which is no "
     "PlantItem or Connection"},
    {"a pipe segment holding no line", R"(<Write Client="alice"><Create Class="BasicPipeSegment" Owner="124" Attribute="Segments"/></Write>)",
     "rule SegmentConnection: every pipe segment holds a connection: BasicPipeSegment "},
    {"a review copy naming another diagram's symbol", R"(<Write Client="alice"><Set Object="147" Attribute="PreviousId" Value="93"/></Write>)",
     "rule ReviewCopyOriginal: a review copy names an element of its diagram's current frame, or one since deleted: ObjectSymbol 147 "
     "of Diagram 2 \"PFD-100\" names ObjectSymbol 93",
     kSubmitted},
    // Every pair both ways, every object held: a frame left by the diagram that moved onto another
    // frame, a pipe listing what holds no pipes, an item's Pipes written from its side (the pipe's
    // Fittings and Terminators keep them), a label definition no drawing holds.
    {"a diagram moved onto its set's other frame, leaving its own to nobody",
     R"(<Write Client="alice"><Set Object="37" Attribute="CurrentSchematic" Ref="3"/></Write>)",
     "relation the class library declares: every object is held: Schematic 38 is held by nothing"},
    {"a pipe listing a diagram as its fitting", R"(<Write Client="alice"><Set Object="51" Attribute="Fittings" Index="1" Ref="2"/></Write>)",
     "relation the class library declares: inverse pairs hold both ways: Pipe 51 \"100-CW-001-2\"\" Fittings names Diagram 2 "
     "\"PFD-100\", which holds no Pipes"},
    {"a pipe listing a drawn symbol as its terminator",
     R"(<Write Client="alice"><Set Object="51" Attribute="Terminators" Index="1" Ref="13"/></Write>)",
     "relation the class library declares: inverse pairs hold both ways: Pipe 51 \"100-CW-001-2\"\" Terminators names ObjectSymbol 13, "
     "which holds no Pipes"},
    {"an item's pipes written from the item", R"(<Write Client="alice"><Set Object="7" Attribute="Pipes" Index="1" Ref="51"/></Write>)",
     "relation the class library declares: inverse pairs hold both ways: Pump 7 \"P-101\" Pipes names Pipe 51 \"100-CW-001-2\"\", "
     "whose Fittings or Terminators does not name it"},
    {"a label definition no drawing holds", R"(<Write Client="alice"><Create Class="Label" Owner="51" Attribute="Fittings"/></Write>)",
     "relation the class library declares: every object is held: Label 146 is held by nothing (an owner)"},
    // The object model's keepers refuse these themselves, in their own words, on every path.
    {"a fitting presenting another item's nozzle", R"(<Write Client="alice"><Set Object="41" Attribute="Represents" Ref="8"/></Write>)",
     "The fitting 41 on the symbol 39 cannot present P-101/Suction (8)"},
    {"a label attached to mark-up", R"(<Write Client="alice"><Set Object="16" Attribute="LabelledObject" Ref="33"/></Write>)",
     "which presents no plant object a label can be attached to"},
    // A write that fails part way keeps what it wrote before, unless that breaks a relation: the
    // symbol it made before failing would lie on no frame, so nothing stays, and its own failure
    // is its answer.
    {"a failing write whose first object lies on no frame",
     R"(<Write Client="alice"><Create Class="ObjectSymbol" Owner="89" Attribute="DataViews"/></Write>)",
     "HRESULT=\"0x80020005\">object 89, attribute DataViews: object 146 is a ObjectSymbol, not a DataView"},
};

class VerificationTest : public SampleCopyTest, public ::testing::WithParamInterface<Break> {};

TEST_P(VerificationTest, IsRefusedAndTheSavedPlantIsAsBefore)
{
    SaveSample();
    TakeSetup(GetParam().setup);
    const std::string before = SavedPlant(plant).ContentsBeyondIds();
    HostRun run = Lmqhost({"--db", plant.string(), "--save", "--script",
                           Write("step.xml", std::string("<Session>") + GetParam().step + "</Session>").string()});
    EXPECT_NE(run.out.find(GetParam().refusal), std::string::npos) << run.out;
    if (std::string(GetParam().refusal).rfind("rule ", 0) == 0) {
        EXPECT_NE(run.out.find("HRESULT=\"0x80070057\">The change breaks the object model's "), std::string::npos) << run.out;
    }
    if (std::string(GetParam().refusal).rfind("relation ", 0) == 0) {
        EXPECT_NE(run.out.find("HRESULT=\"0x80070057\">The change breaks a "), std::string::npos) << run.out;
    }
    // Nothing of it reached the file: a later process reads the plant it began with.
    EXPECT_EQ(SavedPlant(plant).ContentsBeyondIds(), before);
}

// Every rule the class library declares is refused above when a write breaks it, unless the object
// model's keepers keep it (mending what a write changed, or refusing it in their own words): no
// declared rule is left that nothing shows refused or kept.
TEST(VerificationTable, EveryDeclaredRuleIsRefusedAboveOrKeptByAKeeper)
{
    auto db = TestDatabase();
    const std::vector<std::u16string> kept = topology::MakeModelKeeper(db->Library(), {})->Kept();
    for (const objectdb::BoundRule& rule : db->Library().Rules()) {
        const std::string name = ToUtf8(rule.code->Name());
        const bool refused = std::any_of(std::begin(kBreaks), std::end(kBreaks), [&](const Break& row) {
            return std::string(row.refusal).rfind("rule " + name + ":", 0) == 0;
        });
        const bool keeps = std::find(kept.begin(), kept.end(), rule.code->Name()) != kept.end();
        EXPECT_TRUE(refused || keeps) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, VerificationTest, ::testing::ValuesIn(kBreaks), [](const ::testing::TestParamInfo<Break>& info) {
    std::string name;
    for (const char* c = info.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
});

} // namespace verificationtest
