// The sample plant as a drawing client draws it, end to end: every drawn item pages a scale a
// client can draw at, imported arrows and labels included, and each tag label pages as its
// offset from the symbol it labels, attached at that symbol.
#include <string>
#include <utility>
#include <vector>

#include "modifyfixture.h"
#include "plantsessionfixture.h"

namespace {

using namespace lmqhosttest;

/// Every element of that name below node, in document order.
void CollectAll(xmlNode* node, const std::string& name, std::vector<xmlNode*>& found)
{
    if (!node) return;
    if (Name(node) == name) found.push_back(node);
    for (xmlNode* child : Elements(node)) CollectAll(child, name, found);
}

std::pair<double, double> PlaceOf(xmlNode* transform)
{
    return {Metres(Attribute(transform, "ShiftX")), Metres(Attribute(transform, "ShiftY"))};
}

class SampleDrawingTest : public PlantSessionTest {
protected:
    /// A client's page of every item of the diagram.
    static std::string Page(const char* diagram)
    {
        return Request("RadAzuDiagram::Open",
                       std::string(R"(<Document ServerReference=")") + diagram + R"(" Start="0" Count="500"/>)", "alice");
    }
    /// The ids of the page's drawn items (parts included) whose Transform has no ScaleFactor
    /// above 0, each with what it has; and how many Transforms the page holds.
    static std::vector<std::string> Unscaled(xmlNode* page, size_t& transforms)
    {
        std::vector<xmlNode*> items;
        CollectAll(page, "AnnotationElement", items);
        std::vector<std::string> unscaled;
        transforms = 0;
        for (xmlNode* item : items) {
            xmlNode* primitive = Find(item, "Primitive");
            xmlNode* transform = primitive ? Find(primitive, "Transform") : nullptr;
            if (!transform) continue;
            ++transforms;
            const std::string scale = Attribute(transform, "ScaleFactor");
            if (scale.empty() || !(std::stod(scale) > 0))
                unscaled.push_back(Attribute(item, "ServerReference") + " ScaleFactor=\"" + scale + "\"");
        }
        return unscaled;
    }
};

TEST_F(SampleDrawingTest, EveryDrawnItemOfBothDiagramsPagesAScaleAboveZeroImportedArrowsAndLabelsIncluded)
{
    // P-501 with its tag and a line from it carrying a flow arrow: the import writes only the
    // arrow's and the label's place.
    const std::string import = Request("RadAzuDiagram::ISOImport", R"(<PlantModel ServerReference="37"><Drawing Name="PID-101"/>
<Equipment ID="P-1" ComponentClass="CentrifugalPump" TagName="P-501" SymbolFile="Equipment\Pumps\Centrifugal Pump.sym"><Position><Location X="100000" Y="50000"/></Position></Equipment>
<PipingNetworkSystem TagName="L-501"><PipingNetworkSegment ID="S-501"><Connection FromID="P-1"/>
  <CenterLine ID="C-501"><Coordinate X="100000" Y="50000"/><Coordinate X="150000" Y="50000"/></CenterLine>
  <PipeFlowArrow ID="A-501"><Position><Location X="120000" Y="50000"/></Position></PipeFlowArrow>
</PipingNetworkSegment></PipingNetworkSystem>
<Label ID="LB-1"><Position><Location X="102000" Y="55000"/></Position><Association ItemID="P-1"/><GenericAttributes>
  <GenericAttribute Name="LabelSymbol" Value="Labels\Equipment Tag.sym"/><GenericAttribute Name="Template" Value="Equipment Tag"/></GenericAttributes></Label>
</PlantModel>)", "alice");
    std::vector<xmlNode*> answers = Session(Page(kPfd100) + Page(kPid101) + import + Page(kPid101));
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(Attribute(answers[2], "HRESULT"), "0x00000000") << Dump(answers[2]);
    const std::pair<size_t, const char*> pages[] = {{0, "PFD-100"}, {1, "PID-101"}, {3, "PID-101 after the import"}};
    for (const auto& [i, what] : pages) {
        SCOPED_TRACE(what);
        size_t transforms = 0;
        EXPECT_EQ(Unscaled(answers[i], transforms), std::vector<std::string>{});
        EXPECT_GE(transforms, 6u) << "the symbols and their tags at least";
    }
    // The note drawn with no scale of its own is among them.
    xmlNode* note = Find(answers[0], "AnnotationElement", "ServerReference", "31");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(Attribute(Find(note, "Transform"), "ScaleFactor"), "1");
    // And so are the imported arrow and label, each drawn at scale 1.
    xmlNode* arrow = Find(answers[3], "AnnotationElement", "Category", "Arrows");
    xmlNode* label = Find(answers[3], "AnnotationElement", "Category", "Label");
    ASSERT_TRUE(arrow && label) << Dump(answers[3]);
    EXPECT_EQ(Attribute(Find(arrow, "Transform"), "ScaleFactor"), "1");
    EXPECT_EQ(Attribute(Find(label, "Transform"), "ScaleFactor"), "1");
}

TEST_F(SampleDrawingTest, EachTagLabelPagesAsItsSmallOffsetFromItsSymbolAttachedAtThatSymbol)
{
    std::vector<xmlNode*> answers = Session(Page(kPfd100) + Page(kPid101));
    ASSERT_EQ(answers.size(), 2u);
    for (xmlNode* page : answers) {
        std::vector<std::string> tagged;
        std::vector<xmlNode*> items;
        CollectAll(page, "AnnotationElement", items);
        for (xmlNode* item : items) {
            xmlNode* presented = Find(item, "PresentedObjectReference");
            xmlNode* parts = Find(item, "Parts");
            for (xmlNode* part : presented && parts ? Elements(parts) : std::vector<xmlNode*>{}) {
                xmlNode* tag = Find(part, "SmartLabel", "SymbolReference", "Labels\\Equipment Tag.sym");
                if (!tag) continue;
                const std::string name = Attribute(presented, "Name");
                SCOPED_TRACE(name);
                tagged.push_back(name);
                const std::pair<double, double> symbol = PlaceOf(Find(Find(item, "Primitive"), "Transform"));
                EXPECT_EQ(PlaceOf(Find(tag, "Transform")), std::pair(0.0, -0.02)) << "2 cm under the symbol, whatever its place";
                xmlNode* attach = Find(Find(part, "AssemblyReference"), "Attach");
                ASSERT_NE(attach, nullptr) << Dump(part);
                EXPECT_EQ(std::pair(Metres(Attribute(attach, "x")), Metres(Attribute(attach, "y"))), symbol);
            }
        }
        EXPECT_EQ(tagged, (std::vector<std::string>{"V-101", "P-101", "E-101"}));
    }
}

} // namespace
