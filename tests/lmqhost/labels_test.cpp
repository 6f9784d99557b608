// Label fields end to end: the sample's stream labels on PFD-100 show the plant's stream data in
// their case and units, with options, units to choose from and the issued values.
#include "plantsessionfixture.h"

#include <set>
#include <string>
#include <vector>

namespace lmqhosttest {
namespace {

/// The definition for PFD-100 of the sample's first stream label (S-1, case 1; the label is 74).
constexpr const char* kS1LabelDefinition = "75";

class LabelFieldsTest : public PlantSessionTest {
protected:
    static std::string Open()
    {
        return Request("RadAzuDiagram::Open", std::string("<Document ServerReference=\"") + kPfd100 +
                                                  "\" Status=\"1\" Start=\"0\" Count=\"100\"/>", "");
    }
    /// The Label elements under a node, in document order.
    static void CollectLabels(xmlNode* node, std::vector<xmlNode*>& labels)
    {
        for (xmlNode* child : Elements(node)) {
            if (std::string(reinterpret_cast<const char*>(child->name)) == "Label") labels.push_back(child);
            CollectLabels(child, labels);
        }
    }
    /// The labels of an answer whose fields show one of the plant objects (their Frame), in
    /// document order.
    static std::vector<xmlNode*> LabelsOf(xmlNode* answer, const std::set<std::string>& objects)
    {
        std::vector<xmlNode*> labels, shown;
        CollectLabels(answer, labels);
        for (xmlNode* label : labels)
            if (objects.count(Attribute(label, "Frame"))) shown.push_back(label);
        return shown;
    }
    /// The stream labels of an answer: those of the streams S-1 to S-3.
    static std::vector<xmlNode*> StreamLabels(xmlNode* answer) { return LabelsOf(answer, {"19", "20", "21"}); }
    /// An attribute of each child element of a kind ("Field", "UnitsField"); "-" where it is absent.
    static std::vector<std::string> Each(xmlNode* label, const char* kind, const char* attribute)
    {
        std::vector<std::string> values;
        for (xmlNode* child : Elements(label))
            if (std::string(reinterpret_cast<const char*>(child->name)) == kind) {
                std::string value = Attribute(child, attribute);
                values.push_back(xmlHasProp(child, reinterpret_cast<const xmlChar*>(attribute)) ? value : "-");
            }
        return values;
    }
    static std::vector<std::string> Options(xmlNode* element)
    {
        std::vector<std::string> options;
        for (xmlNode* option : Elements(element)) options.push_back(Text(option));
        return options;
    }
    static xmlNode* Child(xmlNode* label, const char* kind, size_t i)
    {
        size_t seen = 0;
        for (xmlNode* child : Elements(label))
            if (std::string(reinterpret_cast<const char*>(child->name)) == kind && seen++ == i) return child;
        return nullptr;
    }
};

TEST_F(LabelFieldsTest, TheStreamLabelsShowTheStreamDataOfTheirCaseInTheirUnits)
{
    std::vector<xmlNode*> answers = Session(Open());
    ASSERT_EQ(answers.size(), 1u);
    std::vector<xmlNode*> labels = StreamLabels(answers[0]);
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(Attribute(labels[0], "Case"), "1");
    EXPECT_EQ(Each(labels[0], "Field", "Value"),
              (std::vector<std::string>{"S-1 Drum outlet", "298.15", "250", "12.5", "Liquid"}));
    EXPECT_EQ(Each(labels[0], "Field", "DataType"), (std::vector<std::string>{"String", "Real", "Real", "Real", "String"}));
    EXPECT_EQ(Each(labels[0], "Field", "Options"), (std::vector<std::string>{"False", "False", "False", "False", "True"}));
    EXPECT_EQ(Options(Child(labels[0], "Field", 4)), (std::vector<std::string>{"Liquid", "Vapour", "Mixed"}));
    EXPECT_EQ(Each(labels[0], "UnitsField", "Value"), (std::vector<std::string>{"K", "kPa"}));
    EXPECT_EQ(Options(Child(labels[0], "UnitsField", 0)), (std::vector<std::string>{"K", "degC", "degF"}));

    // The same stream in case 2 has a temperature and no pressure or flow.
    EXPECT_EQ(Attribute(labels[1], "Case"), "2");
    EXPECT_EQ(Each(labels[1], "Field", "Value"), (std::vector<std::string>{"S-1 Drum outlet", "303.15", "-", "-", "Liquid"}));
    EXPECT_EQ(Each(labels[2], "Field", "Value")[0], "S-2 Pump discharge");

    // Each tag label shows its item's number.
    std::vector<std::string> tags;
    for (xmlNode* tag : LabelsOf(answers[0], {"4", "7", "10"})) {
        const std::vector<std::string> values = Each(tag, "Field", "Value");
        tags.push_back(values.size() == 1 ? values[0] : "?");
    }
    EXPECT_EQ(tags, (std::vector<std::string>{"V-101", "P-101", "E-101"}));
}

TEST_F(LabelFieldsTest, AnotherProcessSeesTheChangedPlantValueBesideTheIssuedOneAndTheLabelsNewUnits)
{
    std::vector<xmlNode*> answers = Session(
        Request("DwgManagement::SubmitDiagram", std::string("<Document ServerReference=\"") + kPfd100 + "\"/>", "") +
        Request("DwgManagement::CheckDiagram", std::string("<Document ServerReference=\"") + kPfd100 + "\"/>", "") +
        Request("DwgManagement::IssueDiagram", std::string("<Document ServerReference=\"") + kPfd100 + "\"/>", "") +
        "<Write Client=\"alice\"><Set Object=\"19\" Attribute=\"Temperature\" Case=\"1\" Value=\"300.15\"/></Write>\n");
    ASSERT_EQ(answers.size(), 4u);
    for (xmlNode* answer : answers) EXPECT_EQ(Attribute(answer, "HRESULT"), "0x00000000");

    std::vector<xmlNode*> later = Session(Open());
    ASSERT_EQ(later.size(), 1u);
    std::vector<xmlNode*> labels = StreamLabels(later[0]);
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(Each(labels[0], "Field", "Value")[1], "300.15");
    EXPECT_EQ(Each(labels[0], "Field", "IssuedValue"),
              (std::vector<std::string>{"S-1 Drum outlet", "298.15", "250", "12.5", "Liquid"}));

    // In Metric, in degC and bar, the label shows the same stream in those units.
    std::string metric = std::string("<Write Client=\"alice\">") + "<Set Object=\"" + kS1LabelDefinition +
                         "\" Attribute=\"UnitSet\" Value=\"Metric\"/>" + "<Set Object=\"" + kS1LabelDefinition +
                         "\" Attribute=\"Units\" Index=\"1\" Value=\"degC\"/>" + "<Set Object=\"" +
                         kS1LabelDefinition + "\" Attribute=\"Units\" Index=\"2\" Value=\"bar\"/></Write>\n";
    std::vector<xmlNode*> converted = Session(metric + Open());
    ASSERT_EQ(converted.size(), 2u);
    labels = StreamLabels(converted[1]);
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(Each(labels[0], "Field", "Value"), (std::vector<std::string>{"S-1 Drum outlet", "27", "2.5", "45000", "Liquid"}));
    EXPECT_EQ(Each(labels[0], "UnitsField", "Value"), (std::vector<std::string>{"degC", "bar"}));
}

} // namespace
} // namespace lmqhosttest
