// Client ids end to end: each client names its own new items on one diagram, so two clients may
// name theirs alike, and an item one client just drew passes as drawn on no other diagram.
#include <algorithm>
#include <string>
#include <vector>

#include "modifyfixture.h"
#include "plantsessionfixture.h"

namespace {

using namespace lmqhosttest;

const char kClients[] = R"(<Client Id="alice" Privileges="Author Drawing;View Drawing;Markup Drawing"/>
<Client Id="bob" Privileges="Author Drawing;View Drawing;Markup Drawing"/>
)";

class ClientIdsTest : public PlantSessionTest {
protected:
    static std::string Modify(const std::string& client, const std::string& documentId, const std::string& actions)
    {
        return Request("RadAzuDiagram::Modify", "<Modifications DocumentId=\"" + documentId + "\">" + actions + "</Modifications>",
                       client);
    }
    /// A text box of PFD-100 that the client calls "1", constructed or changed to show the text.
    static std::string TextBox(const std::string& client, const std::string& action, const std::string& text)
    {
        return Modify(client, kPfd100,
                      "<" + action + R"(><AnnotationElement ClientId="1" MarkUp="True" Category="Review"><SubClass/><Primitive>)"
                                     R"(<TextBox x="0.4" y="0.3" Width="0.05" Height="0.01"><TextContent>)" +
                          text + "</TextContent></TextBox></Primitive></AnnotationElement></" + action + ">");
    }
    static std::string Open(const std::string& client)
    {
        return Request("RadAzuDiagram::OpenDiagram", R"(<Document ServerReference="2" Status="1"/>)", client);
    }
    static std::string Page(const std::string& client)
    {
        return Request("RadAzuDiagram::Open", R"(<Document ServerReference="2" Start="0" Count="100"/>)", client);
    }
    /// The texts of the text boxes a page of PFD-100 shows beside the sample's title block.
    static std::vector<std::string> NewTexts(xmlNode* page)
    {
        std::vector<std::string> texts;
        Collect(page, texts);
        return texts;
    }
    static void Collect(xmlNode* node, std::vector<std::string>& texts)
    {
        for (xmlNode* child : Elements(node)) {
            if (Name(child) == "TextContent" && Text(child).find("Unit 100") == std::string::npos) texts.push_back(Text(child));
            Collect(child, texts);
        }
    }
    /// The server id of the text box a page shows with the text.
    static std::string IdOfText(xmlNode* page, const std::string& text)
    {
        for (xmlNode* element = Find(page, "AnnotationElement"); element; element = element->next)
            if (element->type == XML_ELEMENT_NODE) {
                xmlNode* content = Find(element, "TextContent");
                if (content && Text(content) == text) return Attribute(element, "ServerReference");
            }
        return "";
    }
};

TEST_F(ClientIdsTest, TwoViewersNamingTheirTextBoxesAlikeEachMakeAndEditTheirOwn)
{
    std::vector<xmlNode*> answers =
        Session(kClients + Open("alice") + Open("bob") + TextBox("alice", "Construct", "alice's note") +
                TextBox("bob", "Construct", "bob's note") + TextBox("alice", "Modify", "alice edited") +
                TextBox("bob", "Modify", "bob edited"));
    ASSERT_EQ(answers.size(), 6u);
    for (size_t i = 2; i < answers.size(); ++i)
        EXPECT_EQ(Name(answers[i]), "Answer") << Dump(answers[i]);
    // A later process pages both items, each with its own client's last text.
    answers = Session(kClients + Page("alice"));
    ASSERT_EQ(answers.size(), 1u);
    std::vector<std::string> texts = NewTexts(answers[0]);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"alice edited", "bob edited"})) << Dump(answers[0]);
}

TEST_F(ClientIdsTest, AClientIdNamesNothingOfAnotherClientAndANewItemIsDrawnOnlyOnItsDiagram)
{
    // Which id alice's new text box takes: a session on a copy of the plant learns it, and a
    // session on the same plant again gives it the same id.
    const fs::path sample = dir / "sample.plant";
    fs::copy_file(plant, sample);
    std::vector<xmlNode*> answers = Session(kClients + TextBox("alice", "Construct", "alice's note") + Page("alice"));
    ASSERT_EQ(answers.size(), 2u);
    const std::string id = IdOfText(answers[1], "alice's note");
    ASSERT_NE(id, "") << Dump(answers[1]);
    fs::copy_file(sample, plant, fs::copy_options::overwrite_existing);

    const std::string deleteOnPid = Modify("alice", kPid101, R"(<Delete><AnnotationElement ServerReference=")" + id + "\"/></Delete>");
    answers = Session(kClients + TextBox("alice", "Construct", "alice's note") + TextBox("bob", "Modify", "bob's change") +
                      deleteOnPid + Page("alice"));
    ASSERT_EQ(answers.size(), 4u);
    // bob never made a "1": his change names nothing of alice's.
    EXPECT_EQ(Name(answers[1]), "Failure") << Dump(answers[1]);
    EXPECT_NE(Text(answers[1]).find("Cannot find referenced equipment frame with client ID 1"), std::string::npos);
    // Alice's item is drawn on PFD-100: a message of PID-101 cannot delete it.
    EXPECT_EQ(Attribute(answers[2], "HRESULT"), "0x80070057") << Dump(answers[2]);
    EXPECT_NE(Text(answers[2]).find("The object with id " + id + " is not drawn on this diagram"), std::string::npos);
    EXPECT_EQ(NewTexts(answers[3]), std::vector<std::string>{"alice's note"});
    EXPECT_EQ(IdOfText(answers[3], "alice's note"), id);

    // A later process is a new session: the client id named what alice made in the last one,
    // which its server id names from now on.
    answers = Session(kClients + TextBox("alice", "Modify", "alice again") + Page("alice"));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(Name(answers[0]), "Failure") << Dump(answers[0]);
    EXPECT_NE(Text(answers[0]).find("Cannot find referenced equipment frame with client ID 1"), std::string::npos);
    EXPECT_EQ(NewTexts(answers[1]), std::vector<std::string>{"alice's note"});
}

} // namespace
