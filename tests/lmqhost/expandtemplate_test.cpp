// Expanding a template end to end: alice and bob view PFD-100 in one saving lmqhost session
// with the sample's template folder; alice expands "PumpSkid" onto the pump's symbol, both see
// the template's items drawn beside it, and the saved plant holds the transferred data; items
// that would stand beyond the range of a real are not drawn.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>
#include "plantsessionfixture.h"
#include "savedplant.h"

namespace {

using namespace lmqhosttest;
using objectdb::ObjectId;


std::string Name(xmlNode* node)
{
    return reinterpret_cast<const char*>(node->name);
}

/// The first element below node (itself included) of that name; null for none.
xmlNode* FirstNamed(xmlNode* node, const std::string& name)
{
    if (Name(node) == name) return node;
    for (xmlNode* child : Elements(node))
        if (xmlNode* found = FirstNamed(child, name)) return found;
    return nullptr;
}

class ExpandTemplateTest : public PlantSessionTest {
protected:
    /// alice's expansion request.
    static std::string Expand(const std::string& attributes)
    {
        return Request("RadAzuDiagram::ExpandTemplate", "<ExpandTemplate " + attributes + "/>", "alice");
    }
    /// Per transcript step (an answer or failure): the step, and each construct a client
    /// received after it as "<client> <presented object> <x> <y>", sorted.
    std::vector<std::pair<xmlNode*, std::vector<std::string>>> Steps(const std::string& steps)
    {
        Session(steps, {"--templates", kSampleTemplates});
        std::vector<std::pair<xmlNode*, std::vector<std::string>>> out;
        if (documents.empty() || !documents.back()) return out;
        for (xmlNode* element : Elements(xmlDocGetRootElement(documents.back().get()))) {
            if (Name(element) != "Event") {
                out.push_back({element, {}});
                continue;
            }
            xmlNode* construct = FirstNamed(element, "Construct");
            if (!construct || out.empty()) continue;
            xmlNode* transform = FirstNamed(construct, "Transform");
            out.back().second.push_back(Attribute(element, "Client") + " " +
                                        Attribute(FirstNamed(construct, "PresentedObjectReference"), "ServerReference") + " " +
                                        (transform ? Attribute(transform, "ShiftX") + " " + Attribute(transform, "ShiftY") : ""));
        }
        for (auto& step : out) std::sort(step.second.begin(), step.second.end());
        return out;
    }
};

TEST_F(ExpandTemplateTest, BothViewersSeeTheSkidDrawnBesideThePumpAndTheSkidTakesThePumpsData)
{
    SavedPlant sample(plant);
    const std::string motor = std::to_string(sample.Named(u"PumpSkid motor"));
    const std::string sealPot = std::to_string(sample.Named(u"PumpSkid seal pot"));
    const ObjectId pumpSkid = sample.Named(u"PumpSkid");
    const std::string open = R"(<Document ServerReference="2" Start="0" Count="1"/>)";
    const std::string secondSkid = "<CreateTemplate Name=\"PumpSkid\"><Object ID=\"" + motor + "\" Name=\"Motor\"/><Object ID=\"" +
                                   sealPot + "\" Name=\"SealPot\"/><Port Name=\"Drive\" Item=\"Motor\"/></CreateTemplate>";
    const std::string thirdSkid = "<CreateTemplate Name=\"Skid3\"><Object ID=\"" + motor +
                                  "\" Name=\"Motor\"/><Port Name=\"Drive\" Item=\"Motor\"/></CreateTemplate>";
    auto steps = Steps(Request("RadAzuDiagram::Open", open, "alice") + Request("RadAzuDiagram::Open", open, "bob") +
                       Expand(R"(Template="PumpSkid" Target="15")") +      // 2
                       Expand(R"(Template="PumpSkid" Target="43")") +      // 3: renamed, none left
                       Request("RadAzuDiagram::CreateTemplate", secondSkid, "alice") +
                       Expand(R"(Template="PumpSkid" Target="999999")") +  // 5
                       Expand(R"(Template="PumpSkid" Target="15")") +      // 6: items drawn already
                       Expand(R"(Template="NoSuch" Target="15")") +
                       Request("RadAzuDiagram::CreateTemplate", thirdSkid, "alice") +
                       Expand(R"(Template="Skid3")"));                     // 9
    ASSERT_EQ(steps.size(), 10u);
    const std::vector<std::string> hresults{"0x00000000", "0x00000000", "0x00000000", "0x00000000", "0x00000000",
                                            "0x8004B001", "0x00000000", "0x00000000", "0x00000000", "0x00000000"};
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(Attribute(steps[i].first, "HRESULT"), hresults[i]) << i << " " << Text(steps[i].first);
    // The host's "ConnectTemplate" draws the k-th item at the target's X + 0.04 k: beside the pump
    // at 0.16, 0.06, 40 and 80 mm along.
    EXPECT_EQ(steps[2].second, (std::vector<std::string>{"alice " + motor + " 0.2 0.06", "alice " + sealPot + " 0.24 0.06",
                                                         "bob " + motor + " 0.2 0.06", "bob " + sealPot + " 0.24 0.06"}));
    for (size_t i = 3; i < steps.size(); ++i)
        EXPECT_TRUE(steps[i].second.empty()) << i;
    EXPECT_EQ(Messages(steps[7].first), std::vector<std::string>{"note: Unable to find the template NoSuch"});

    SavedPlant saved(plant);
    EXPECT_EQ(saved.Text(pumpSkid, u"ItemNumber"), "PumpSkid0");
    EXPECT_EQ(saved.Text(pumpSkid, u"SourceObject"), "7");
    EXPECT_EQ(saved.Text(std::stoi(motor), u"ItemNumber"), "P-101");
    std::vector<std::string> marks;
    for (ObjectId nozzle : saved.Listed(std::stoi(sealPot), u"Nozzles"))
        marks.push_back(saved.Text(nozzle, u"NozzleMark"));
    EXPECT_EQ(marks, (std::vector<std::string>{"Suction", "Discharge"}));
    std::vector<std::string> names;
    for (ObjectId id : saved.Instances(u"ExpansionTemplate"))
        names.push_back(saved.Text(id, u"ItemNumber"));
    EXPECT_EQ(names, (std::vector<std::string>{"PumpSkid0", "PumpSkid0"})) << "the failed expansion kept the name; Skid3 is gone";
    EXPECT_EQ(saved.Instances(u"ExpansionTemplatePort").size(), 2u) << "Skid3 took its port along";
}

TEST_F(ExpandTemplateTest, ItemsThatWouldStandBeyondTheRangeOfARealAreNotDrawn)
{
    // The pump's symbol at the largest real: the items beside it would stand beyond it, which the
    // modify request that draws them refuses (the host's own call, rolled back alone); the
    // expansion itself stays.
    const ObjectId motor = SavedPlant(plant).Named(u"PumpSkid motor"); // the pump's tag names it once expanded
    const std::string open = R"(<Document ServerReference="2" Start="0" Count="1"/>)";
    auto steps = Steps(R"(<Write Client="carol"><Set Object="15" Attribute="X" Value="1.7976931348623157e308"/></Write>)" +
                       Request("RadAzuDiagram::Open", open, "bob") + Expand(R"(Template="PumpSkid" Target="15")"));
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(Attribute(steps[2].first, "HRESULT"), "0x00000000") << Text(steps[2].first);
    EXPECT_TRUE(steps[2].second.empty()) << "nobody hears of items not drawn";
    SavedPlant saved(plant);
    EXPECT_TRUE(saved.Listed(motor, u"Representations").empty());
    EXPECT_EQ(saved.Text(saved.Named(u"PumpSkid"), u"SourceObject"), "7");
}

} // namespace
