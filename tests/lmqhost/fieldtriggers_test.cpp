// Labels follow the plant values they show, end to end: another program writes a stream's
// temperature under alice and bob, who page PFD-100, and they see the label change; once a
// diagram was checked in the process, the checked copy follows too.
#include <string>
#include <vector>

#include "plantsessionfixture.h"

namespace lmqhosttest {
namespace {

/// S-1's stream: its connection, and the labels on its connector for case 1 and case 2.
constexpr const char* kS1 = "19";
constexpr const char* kS1Case1Label = "74";

/// The Label elements below a node, depth first.
void CollectLabels(xmlNode* node, std::vector<xmlNode*>& labels)
{
    for (xmlNode* child : Elements(node)) {
        if (NameOf(child) == "Label") labels.push_back(child);
        CollectLabels(child, labels);
    }
}

/// The Value of the n-th Field (from 1) of each stream label (a label with fields) below a node,
/// as "<Case>:<value>".
std::vector<std::string> FieldOfStreamLabels(xmlNode* node, size_t n)
{
    std::vector<xmlNode*> labels;
    CollectLabels(node, labels);
    std::vector<std::string> values;
    for (xmlNode* label : labels) {
        std::vector<xmlNode*> fields;
        for (xmlNode* child : Elements(label))
            if (NameOf(child) == "Field") fields.push_back(child);
        if (fields.size() >= n) values.push_back(Attribute(label, "Case") + ":" + Attribute(fields[n - 1], "Value"));
    }
    return values;
}

class FieldTriggersTest : public PlantSessionTest {
protected:
    /// The client's whole page of PFD-100 at the status: the size request makes the lists.
    static std::string Page(const std::string& client, const std::string& status)
    {
        const std::string document =
            std::string("<Document ServerReference=\"") + kPfd100 + "\" Status=\"" + status + "\" Start=\"0\" Count=\"200\"/>";
        return Request("RadAzuDiagram::GetDiagramSize", document, client) +
               Request("RadAzuDiagram::LoadDiagram", document, client);
    }
    static std::string WriteTemperature(const std::string& kelvin)
    {
        return std::string("<Write Client=\"carol\"><Set Object=\"") + kS1 +
               "\" Attribute=\"Temperature\" Case=\"1\" Value=\"" + kelvin + "\"/></Write>\n";
    }
    static std::string Review(const std::string& step)
    {
        return Request("DwgManagement::" + step, std::string("<Document ServerReference=\"") + kPfd100 + "\"/>", "alice");
    }
    /// The steps of a saving session, each with its events.
    std::vector<Step> Run(const std::string& steps)
    {
        xmlNode* transcript = Transcript(steps);
        return transcript ? Steps(transcript) : std::vector<Step>{};
    }
    /// Field 2 (the temperature) of the stream labels of a page's answer.
    static std::vector<std::string> Temperatures(const Step& step) { return FieldOfStreamLabels(step.element, 2); }
};

TEST_F(FieldTriggersTest, AViewerSeesTheLabelOfAChangedValueAndTheCheckedCopyFollowsOnceChecked)
{
    std::vector<Step> steps = Run(Page("alice", "1") + Page("bob", "1") + WriteTemperature("310.15") +
                                  Review("SubmitDiagram") + Review("CheckDiagram") + WriteTemperature("320.15") +
                                  Page("alice", "3"));
    ASSERT_EQ(steps.size(), 10u);
    EXPECT_EQ(Temperatures(steps[1]), (std::vector<std::string>{"1:298.15", "2:303.15", "1:299.15", "1:313.15"}));

    // Only the label of case 1 reads the value: one Modify each, showing the new value.
    const Step& written = steps[4];
    EXPECT_EQ(NameOf(written.element), "Written");
    EXPECT_EQ(Attribute(written.element, "HRESULT"), "0x00000000");
    EXPECT_EQ(written.events, (std::vector<std::string>{std::string("alice Modify ") + kS1Case1Label,
                                                        std::string("bob Modify ") + kS1Case1Label}));
    std::vector<xmlNode*> events;
    for (xmlNode* element : Elements(xmlDocGetRootElement(documents.back().get())))
        if (NameOf(element) == "Event") events.push_back(element);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(FieldOfStreamLabels(events[0], 2), std::vector<std::string>{"1:310.15"});

    for (size_t i : {5, 6}) EXPECT_EQ(Attribute(steps[i].element, "HRESULT"), "0x00000000") << Text(steps[i].element);
    EXPECT_EQ(steps[7].events.size(), 2u);
    // The checked copy shows the value written after the check; case 2 kept its own.
    EXPECT_EQ(Temperatures(steps[9]), (std::vector<std::string>{"1:320.15", "2:303.15", "1:299.15", "1:313.15"}));

    // Another process, which checked nothing: the checked copy keeps what it showed, the current
    // state shows the new value.
    std::vector<Step> later = Run(Page("alice", "1") + WriteTemperature("330.15") + Page("alice", "3") + Page("alice", "1"));
    ASSERT_EQ(later.size(), 7u);
    EXPECT_EQ(later[2].events, std::vector<std::string>{std::string("alice Modify ") + kS1Case1Label});
    EXPECT_EQ(Temperatures(later[4])[0], "1:320.15");
    EXPECT_EQ(Temperatures(later[6])[0], "1:330.15");
}

} // namespace
} // namespace lmqhosttest
