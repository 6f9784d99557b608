// Expansion templates end to end: saving sessions of lmqhost over a copy of the sample plant
// create and delete templates and list the names a class view addresses; the saved file is
// read back.
#include <string>
#include <vector>

#include "plantsessionfixture.h"
#include "savedplant.h"

namespace {

using namespace lmqhosttest;
using objectdb::ObjectId;

/// The Desc of a failure's first "<LMError" element.
std::string Desc(xmlNode* failure)
{
    const std::string text = Text(failure);
    // Cutting the text at its first newline keeps the search on the first error line, so a Desc on
    // a later line is not picked up. Text without a newline is searched whole, since substr then
    // gets npos as its length.
    return ErrorAttribute(text.substr(0, text.find('\n')), "Desc");
}

// Finds the sample's items by name and builds request strings that tests join with + and send in
// one Session call. What a session saved is then checked through a SavedPlant constructed
// afterwards.
class TemplatesTest : public PlantSessionTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because the lookups below read the plant it provides.
        PlantSessionTest::SetUp();
        SavedPlant sample(plant);
        motor = sample.Named(u"PumpSkid motor");
        sealPot = sample.Named(u"PumpSkid seal pot");
        pumpSkid = sample.Named(u"PumpSkid");
    }
    static std::string Template(const std::string& request, const std::string& body)
    {
        return Request("RadAzuDiagram::" + request, body, "");
    }
    static std::string Object(ObjectId id, const std::string& more)
    {
        return "<Object ID=\"" + std::to_string(id) + "\" " + more + "/>";
    }
    std::string CreateSkid2() const
    {
        // The Core values differ on purpose: Motor has it empty, SealPot has "false" and the pump
        // has none. The first test expects SealPot as the core item, so the word "false" does not
        // stop an item from being the core. Object 7 is sent as well, yet the saved Items are
        // expected without it.
        return Template("CreateTemplate", "<CreateTemplate Name=\"Skid2\">" + Object(motor, R"(Name="Motor" Core="")") +
                                             Object(sealPot, R"(Name="SealPot" Core="false")") +
                                             Object(7, R"(Name="Pump")") +
                                             R"(<Port Name="Drive" Item="Motor" Side="Left"/>)"
                                             R"(<Port Name="Vent" Item="SealPot" Side="Top"/></CreateTemplate>)");
    }
    /// The templates of the saved plant other than PumpSkid.
    std::vector<ObjectId> NewTemplates(const SavedPlant& saved) const
    {
        // PumpSkid belongs to the sample and is there before any request, so leaving it out lets
        // tests count just what their own requests made.
        std::vector<ObjectId> made;
        for (ObjectId id : saved.Instances(u"ExpansionTemplate"))
            if (id != pumpSkid) made.push_back(id);
        return made;
    }

    ObjectId motor = 0, sealPot = 0, pumpSkid = 0;
};

// Skid3 names a real item and a port before the unknown id 999999, so its failure comes with part
// of the request already valid. Skid4 has a port but no items: it answers success and still makes
// nothing.
TEST_F(TemplatesTest, TheSamplePlantsItemsMakeASecondTemplateAndFailedOrEmptyRequestsMakeNone)
{
    ASSERT_NE(motor, 0);
    ASSERT_NE(sealPot, 0);
    std::vector<xmlNode*> answers =
        Session(CreateSkid2() +
                Template("CreateTemplate", "<CreateTemplate Name=\"Skid3\">" + Object(motor, "Name=\"Motor\"") +
                                              "<Port Name=\"P\"/>" + Object(999999, "Name=\"Gone\"") + "</CreateTemplate>") +
                Template("CreateTemplate", R"(<CreateTemplate Name="Skid4"><Port Name="P"/></CreateTemplate>)"));
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(Attribute(answers[0], "HRESULT"), "0x00000000") << Text(answers[0]);
    EXPECT_EQ(Attribute(answers[1], "HRESULT"), "0x8004B001");
    EXPECT_EQ(Desc(answers[1]), "Could not find specified object");
    EXPECT_EQ(Attribute(answers[2], "HRESULT"), "0x00000000");

    SavedPlant saved(plant);
    std::vector<ObjectId> made = NewTemplates(saved);
    // A fatal check, because made[0] is read next.
    ASSERT_EQ(made.size(), 1u) << "neither the failed request nor the one of ports alone leaves a template";
    const ObjectId skid2 = made[0];
    EXPECT_EQ(saved.Text(skid2, u"TemplateName"), "Skid2");
    EXPECT_EQ(saved.Text(skid2, u"ItemNumber"), "Skid2");
    EXPECT_EQ(saved.Text(skid2, u"CoreItem"), "SealPot");
    // The vectors compare in order as well as content: motor, then seal pot, as the request listed
    // them.
    EXPECT_EQ(saved.Listed(skid2, u"Items"), (std::vector<ObjectId>{motor, sealPot}));
    // The name within the template is read from the item itself, not from the template.
    EXPECT_EQ(saved.Text(motor, u"TemplateItemName"), "Motor");
    EXPECT_EQ(saved.Text(sealPot, u"TemplateItemName"), "SealPot");
    std::vector<std::string> ports;
    for (ObjectId port : saved.Listed(skid2, u"Ports"))
        ports.push_back(saved.Port(port));
    EXPECT_EQ(ports, (std::vector<std::string>{"Drive/Motor/Left", "Vent/SealPot/Top"}));
    // The count covers the whole plant, 1 + 2 = 3, so a port P left behind by Skid3 or Skid4 would
    // show here.
    EXPECT_EQ(saved.Instances(u"ExpansionTemplatePort").size(), 3u) << "PumpSkid's port and Skid2's two";
}

TEST_F(TemplatesTest, AViewsRoutesNameTheTemplateItemsItNeeds)
{
    std::vector<xmlNode*> answers = Session(Template("ListTemplateIdentifiers", R"(<ListTemplateIdentifiers ClassView="PumpSkidData"/>)") +
                                            Template("ListTemplateIdentifiers", R"(<ListTemplateIdentifiers ClassView="NozzleData"/>)") +
                                            Template("ListTemplateIdentifiers", R"(<ListTemplateIdentifiers ClassView="NoSuchView"/>)") +
                                            Template("ListTemplateIdentifiers", R"(<ListTemplateIdentifiers ClassView="Connection"/>)"));
    ASSERT_EQ(answers.size(), 4u);
    std::vector<std::vector<std::string>> listed;
    for (int i = 0; i < 2; ++i) {
        std::vector<xmlNode*> response = Elements(answers[i]);
        // An empty response is passed on as an empty group list, so the size check fails with the
        // HRESULT shown instead of response[0] being read out of range.
        std::vector<xmlNode*> groups = response.empty() ? response : Elements(response[0]);
        ASSERT_EQ(groups.size(), 1u) << Attribute(answers[i], "HRESULT");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(groups[0]->name)), "Identifiers");
        // The list is added before its names are read, so NozzleData, which has none, still counts
        // as an empty entry in the comparison.
        listed.emplace_back();
        for (xmlNode* identifier : Elements(groups[0]))
            listed.back().push_back(Attribute(identifier, "Name"));
    }
    // SealPot is expected twice: repeated names are kept, not merged.
    EXPECT_EQ(listed, (std::vector<std::vector<std::string>>{{"Motor", "SealPot", "SealPot"}, {}}));
    // Connection is refused just as the made-up NoSuchView is.
    for (int i : {2, 3}) {
        EXPECT_EQ(Attribute(answers[i], "HRESULT"), "0x80070057");
        // rfind from position 0 can match only at the start, so this tests the prefix and leaves
        // the rest of the message free.
        EXPECT_EQ(Desc(answers[i]).rfind("There is no class view named ", 0), 0u) << Text(answers[i]);
    }
}

TEST_F(TemplatesTest, ADeletedTemplateTakesItsPortsButNotItsItems)
{
    ASSERT_EQ(Attribute(Session(CreateSkid2())[0], "HRESULT"), "0x00000000");
    // Taken between the two sessions; the later check for 3 ports proves Skid2's two existed
    // before the deletion.
    const std::vector<ObjectId> before = SavedPlant(plant).Instances(u"ExpansionTemplatePort");

    std::vector<xmlNode*> answers = Session(Template("DeleteTemplate", R"(<DeleteTemplate Name="pumpskid"/>)") +
                                            Template("DeleteTemplate", R"(<DeleteTemplate Name="Skid2"/>)"));
    ASSERT_EQ(answers.size(), 2u);
    // The lower-case pumpskid matches no template but also answers success, so only the saved
    // plant shows what was deleted.
    for (xmlNode* answer : answers)
        EXPECT_EQ(Attribute(answer, "HRESULT"), "0x00000000") << Text(answer);
    SavedPlant saved(plant);
    EXPECT_EQ(saved.Instances(u"ExpansionTemplate"), std::vector<ObjectId>{pumpSkid}) << "names compare with case";
    // Equal lists mean PumpSkid kept its ports and no port of Skid2 stayed behind.
    EXPECT_EQ(saved.Instances(u"ExpansionTemplatePort"), saved.Listed(pumpSkid, u"Ports"));
    EXPECT_EQ(before.size(), 3u);
    EXPECT_TRUE(saved.Exists(motor));
    EXPECT_TRUE(saved.Exists(sealPot));
    EXPECT_TRUE(saved.Exists(7));
}

// The unnamed template: CreateTemplate without Name makes it with null names and its port;
// DeleteTemplate without Name deletes it and its port, and leaves its items and every named
// template (the sample's PumpSkid, Skid2).
TEST_F(TemplatesTest, TheUnnamedTemplateIsMadeAndDeletedWithoutName)
{
    const std::string unnamed = Template("CreateTemplate", "<CreateTemplate>" + Object(motor, R"(Name="Motor" Core="")") +
                                                             R"(<Port Name="Drive" Item="Motor"/></CreateTemplate>)");
    // Skid2 is made beside the unnamed template and shares its motor, so the later deletion could
    // wrongly reach a named template or a shared item.
    std::vector<xmlNode*> made = Session(CreateSkid2() + unnamed);
    ASSERT_EQ(made.size(), 2u);
    for (xmlNode* answer : made)
        ASSERT_EQ(Attribute(answer, "HRESULT"), "0x00000000") << Text(answer);
    ObjectId unnamedTemplate = 0, skid2 = 0;
    {
        SavedPlant saved(plant);
        // The conditional picks which variable receives the id, so the order of the saved
        // templates does not matter. A template that was not made leaves its variable 0, which the
        // checks below catch.
        for (ObjectId id : NewTemplates(saved))
            (saved.Text(id, u"ItemNumber") == "Skid2" ? skid2 : unnamedTemplate) = id;
        ASSERT_NE(unnamedTemplate, 0);
        ASSERT_NE(skid2, 0);
        EXPECT_EQ(saved.Text(unnamedTemplate, u"TemplateName"), "");
        EXPECT_EQ(saved.Text(unnamedTemplate, u"ItemNumber"), "");
        EXPECT_EQ(saved.Text(unnamedTemplate, u"CoreItem"), "Motor");
        EXPECT_EQ(saved.Listed(unnamedTemplate, u"Items"), std::vector<ObjectId>{motor});
        ASSERT_EQ(saved.Listed(unnamedTemplate, u"Ports").size(), 1u);
    }
    // The port's id must be read before the deletion, as the template that lists it is gone
    // afterwards.
    const ObjectId port = SavedPlant(plant).Listed(unnamedTemplate, u"Ports")[0];

    std::vector<xmlNode*> deleted = Session(Template("DeleteTemplate", "<DeleteTemplate/>"));
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(Attribute(deleted[0], "HRESULT"), "0x00000000") << Text(deleted[0]);
    SavedPlant saved(plant);
    EXPECT_FALSE(saved.Exists(unnamedTemplate));
    EXPECT_FALSE(saved.Exists(port));
    EXPECT_TRUE(saved.Exists(motor));
    EXPECT_EQ(saved.Instances(u"ExpansionTemplate"), (std::vector<ObjectId>{pumpSkid, skid2}));
}

} // namespace
