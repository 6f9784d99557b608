// What a replacement must carry of the old object's place, end to end over saved copies of the
// sample: a pipe's segments, and an expansion template's naming of its item. A new object that
// cannot carry them is refused before anything is written: its client hears why, bob viewing the
// diagram hears nothing, and a later process finds the plant as it was, the pipe browser answering
// for the pipe. A template item taking the skid's motor's place is named by the template, which a
// later expansion draws and fills through it.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "modifyfixture.h"
#include "plantsessionfixture.h"
#include "savedplant.h"
#include "scriptsteps.h"

namespace replacementplacetest {

using namespace lmqhosttest;
using objectdb::ObjectId;

constexpr ObjectId kPumpSkid = 72, kMotor = 68, kSealPot = 69;

std::string Replace(const std::string& from, const std::string& to)
{
    return Request("RadAzuDiagram::ReplaceObject", "<Replace From=\"" + from + "\" To=\"" + to + "\"/>", "alice");
}

std::string Browse(const char* request, const std::string& pipe)
{
    return Request(std::string("RadAzuPipeBrowser::") + request, "<Object ServerReference=\"" + pipe + "\"/>", "alice");
}

struct Refusal {
    const char* label;
    const char* from;
    const char* to;
    const char* viewed; ///< the diagram bob views: the one drawing the old object's lines, or PFD-100
    const char* description;
};

void PrintTo(const Refusal& r, std::ostream* out)
{
    *out << r.label;
}

class RefusedReplacementTest : public PlantSessionTest, public testing::WithParamInterface<Refusal> {
protected:
    /// Serves the replacement while bob views the diagram: refused with E_INVALIDARG and the
    /// row's description, nobody hearing of it, and the saved plant byte for byte as it was.
    void ExpectRefused()
    {
        const Refusal& r = GetParam();
        const std::string before = ReadAll(plant);
        xmlNode* transcript = Transcript(
            Request("RadAzuDiagram::OpenDiagram", std::string("<Document ServerReference=\"") + r.viewed + "\" Status=\"1\"/>", "bob") +
            Replace(r.from, r.to));
        ASSERT_NE(transcript, nullptr);
        const std::vector<Step> steps = Steps(transcript);
        ASSERT_EQ(steps.size(), 2u);
        EXPECT_EQ(Attribute(steps[1].element, "HRESULT"), "0x80070057") << Dump(steps[1].element);
        EXPECT_EQ(ErrorAttribute(Text(steps[1].element), "Desc"), r.description);
        EXPECT_EQ(steps[1].events, std::vector<std::string>{}) << "nobody hears of a refusal";
        EXPECT_TRUE(ReadAll(plant) == before) << "the plant changed";
    }
};

using RefusedPipeReplacementTest = RefusedReplacementTest;

const Refusal kPipes[] = {
    {"200-TW-001 by a label definition", "124", "134", "121",
     "The Label 134 cannot replace the Pipe 124 '200-TW-001': it is no pipe to hold the pipe's segments, and the lines "
     "on them would lie on none"},
    {"100-CW-002 by the sheet connector OPC-2", "57", "111", "37",
     "The SheetConnector 111 'OPC-2' cannot replace the Pipe 57 '100-CW-002-2'': it is no pipe to hold the pipe's "
     "segments, and the lines on them would lie on none"},
    {"100-CW-001 by a label symbol", "51", "31", "37",
     "The LabelSymbol 31 cannot replace the Pipe 51 '100-CW-001-2'': it is no pipe to hold the pipe's segments, and "
     "the lines on them would lie on none"},
};

// The fault these guard against left the pipe's segment on no pipe: the browser then lost a line
// still drawn, and loading or highlighting it failed.
TEST_P(RefusedPipeReplacementTest, LeavesThePipeWithItsLinesAsTheBrowserShowsThem)
{
    ExpectRefused();
    const std::string pipe = GetParam().from;
    std::vector<xmlNode*> later = Session(Request("RadAzuPipeBrowser::ListPipes", "<Object/>", "alice") +
                                          Browse("LoadPipe", pipe) + Browse("HighlightPipe", pipe));
    ASSERT_EQ(later.size(), 3u);
    for (xmlNode* answer : later) EXPECT_EQ(Attribute(answer, "HRESULT"), "0x00000000") << Dump(answer);
    EXPECT_NE(Find(later[0], "Pipe", "ServerReference", pipe), nullptr) << Dump(later[0]);
    EXPECT_NE(Find(later[1], "Connection"), nullptr) << Dump(later[1]);
    xmlNode* highlighted = Find(later[2], "Connection");
    ASSERT_NE(highlighted, nullptr) << Dump(later[2]);
    EXPECT_EQ(Attribute(highlighted, "Document"), GetParam().viewed);
}

INSTANTIATE_TEST_SUITE_P(Pipes, RefusedPipeReplacementTest, testing::ValuesIn(kPipes));

using RefusedTemplateItemReplacementTest = RefusedReplacementTest;

const Refusal kTemplateItems[] = {
    {"the motor by a label definition", "68", "134", "2",
     "The Label 134 cannot replace the ExpansionTemplateItem 68 'PumpSkid motor', an item of the expansion template 72 "
     "'PumpSkid': it is no template item"},
    {"the motor by a pump", "68", "89", "2",
     "The CentrifugalPump 89 'P-201' cannot replace the ExpansionTemplateItem 68 'PumpSkid motor', an item of the "
     "expansion template 72 'PumpSkid': it is no template item"},
    {"the motor by the skid's seal pot", "68", "69", "2",
     "The ExpansionTemplateItem 69 'PumpSkid seal pot' cannot replace the ExpansionTemplateItem 68 'PumpSkid motor', "
     "an item of the expansion template 72 'PumpSkid': it is an item of the expansion template 72 'PumpSkid' already"},
    // A part of an item, no item of the template itself: refused as any plant item would be.
    {"the seal pot's nozzle by a label definition", "70", "134", "2",
     "The Label 134 cannot replace the Nozzle 70 'PumpSkid seal pot/A': it is no plant item"},
};

// The template keeps naming the motor, under "Motor", which its core item and port name.
TEST_P(RefusedTemplateItemReplacementTest, LeavesTheTemplateNamingItsItems)
{
    ExpectRefused();
    const SavedPlant saved(plant);
    EXPECT_EQ(saved.Listed(kPumpSkid, u"Items"), (std::vector<ObjectId>{kMotor, kSealPot}));
    ASSERT_TRUE(saved.Exists(kMotor));
    EXPECT_EQ(saved.Text(kMotor, u"TemplateItemName"), "Motor");
}

INSTANTIATE_TEST_SUITE_P(TemplateItems, RefusedTemplateItemReplacementTest, testing::ValuesIn(kTemplateItems));

using TemplateItemReplacementTest = PlantSessionTest;

// A new template item takes the motor's place in PumpSkid, under its name; expanded onto P-101's
// symbol later, the template draws it beside the pump and gives it the pump's tag, as it gave the
// motor. Each saving session is checked whole by the fixture.
TEST_F(TemplateItemReplacementTest, TheTemplateNamesTheNewItemInTheMotorsPlace)
{
    std::vector<xmlNode*> made = Session(Request(
        "RadAzuDiagram::Modify",
        R"(<Modifications DocumentId="2"><Construct><PresentedObjectReference Type="ExpansionTemplateItem" ClientId="m2" )"
        R"(DefaultSymbol="Equipment\Drivers\Electric Motor.sym"/>)"
        R"(</Construct></Modifications>)",
        "alice"));
    ASSERT_EQ(made.size(), 1u);
    ASSERT_EQ(Attribute(made[0], "HRESULT"), "0x00000001") << Dump(made[0]);
    std::vector<ObjectId> items = SavedPlant(plant).Instances(u"ExpansionTemplateItem");
    const ObjectId item = *std::max_element(items.begin(), items.end());
    ASSERT_GT(item, kSealPot);

    std::vector<xmlNode*> replaced = Session(Replace(std::to_string(kMotor), std::to_string(item)));
    ASSERT_EQ(replaced.size(), 1u);
    ASSERT_EQ(Attribute(replaced[0], "HRESULT"), "0x00000000") << Dump(replaced[0]);
    {
        const SavedPlant saved(plant);
        EXPECT_FALSE(saved.Exists(kMotor));
        EXPECT_EQ(saved.Listed(kPumpSkid, u"Items"), (std::vector<ObjectId>{item, kSealPot}));
        EXPECT_EQ(saved.Text(item, u"TemplateItemName"), "Motor");
        EXPECT_EQ(saved.Text(kPumpSkid, u"CoreItem"), "Motor");
    }

    std::vector<xmlNode*> expanded = Session(
        Request("RadAzuDiagram::ExpandTemplate", R"(<ExpandTemplate Template="PumpSkid" Target="15"/>)", "alice"),
        {"--templates", kSampleTemplates});
    ASSERT_EQ(expanded.size(), 1u);
    ASSERT_EQ(Attribute(expanded[0], "HRESULT"), "0x00000000") << Dump(expanded[0]);
    const SavedPlant saved(plant);
    EXPECT_EQ(saved.Text(item, u"ItemNumber"), "P-101") << "the pump's tag, through Items[TemplateItemName=\"Motor\"]";
    EXPECT_EQ(saved.Listed(item, u"Representations").size(), 1u) << "drawn beside the pump";
}

using FittingReplacementTest = PlantSessionTest;

// An item replaced on a pipe takes its place among the pipe's fittings, in order: the pipe lists
// the new item where it listed the old one, and the new item lists the pipe (an item's Pipes are
// kept from the pipe's lists alone). The pipe browser, in a later process, lists the new fitting.
TEST_F(FittingReplacementTest, TheNewItemTakesTheOldOnesPlaceAmongThePipesFittings)
{
    constexpr ObjectId kPipe = 51, kPump = 7, kVessel = 4;
    std::vector<xmlNode*> filed = Session(
        R"(<Write Client="alice"><Set Object="51" Attribute="Fittings" Index="1" Ref="7"/><Set Object="51" Attribute="Fittings" Index="2" Ref="4"/></Write>)"
        + Request("RadAzuDiagram::Modify",
                  R"(<Modifications DocumentId="37"><Construct><PresentedObjectReference Type="CentrifugalPump" ClientId="p2"/>)"
                  R"(</Construct></Modifications>)",
                  "alice"));
    ASSERT_EQ(filed.size(), 2u);
    ASSERT_EQ(Attribute(filed[0], "HRESULT"), "0x00000000") << Dump(filed[0]);
    ASSERT_EQ(Attribute(filed[1], "HRESULT"), "0x00000001") << Dump(filed[1]);
    std::vector<ObjectId> pumps = SavedPlant(plant).Instances(u"CentrifugalPump");
    const ObjectId made = *std::max_element(pumps.begin(), pumps.end());

    std::vector<xmlNode*> replaced = Session(Replace(std::to_string(kPump), std::to_string(made)) + Browse("LoadPipe", "51"));
    ASSERT_EQ(replaced.size(), 2u);
    ASSERT_EQ(Attribute(replaced[0], "HRESULT"), "0x00000000") << Dump(replaced[0]);
    const SavedPlant saved(plant);
    EXPECT_FALSE(saved.Exists(kPump));
    EXPECT_EQ(saved.Listed(kPipe, u"Fittings"), (std::vector<ObjectId>{made, kVessel}));
    EXPECT_EQ(saved.Listed(made, u"Pipes"), std::vector<ObjectId>{kPipe});
    EXPECT_NE(Find(replaced[1], "Fitting", "ServerReference", std::to_string(made)), nullptr) << Dump(replaced[1]);
}

} // namespace replacementplacetest
