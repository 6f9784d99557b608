// Diagram management end to end: sessions of lmqhost over a copy of the sample plant create
// diagrams and diagram sets, list them, and open what they made.
#include <string>
#include <vector>

#include "plantsessionfixture.h"

namespace {

using namespace lmqhosttest;

// Sends create, list and open requests through sessions and checks the XML elements that come
// back. Create and OpenAll build request texts that tests join into one session, and the answers
// are then read by position, so the order of the requests fixes every index. Record reaches the
// first element inside a response, and Listing flattens a whole listing into lines that compare as
// plain strings. Ids answered by one session are put into the requests of the next, so these tests
// rely on what a session creates still being in the plant when the next one starts.
class ManagementTest : public PlantSessionTest {
protected:
    // The attributes go into the element verbatim, so a caller passes complete name="value" pairs
    // that are already valid XML.
    static std::string Create(const std::string& attributes)
    {
        return Request("DwgManagement::CreateDiagram", "<Document " + attributes + "/>", "");
    }
    static std::string OpenAll(const std::string& id)
    {
        // Start 0 with Count 100 asks for one page from the beginning, which is what the page
        // comparisons below look at.
        return Request("RadAzuDiagram::Open", "<Document ServerReference=\"" + id + "\" Start=\"0\" Count=\"100\"/>", "");
    }
    /// The first element of the answer's Response.
    static xmlNode* Record(xmlNode* answer)
    {
        // Elements gives an empty list for a null node, so a null answer, an answer without
        // children and an empty first child all end as null here.
        std::vector<xmlNode*> response = Elements(answer);
        std::vector<xmlNode*> records = response.empty() ? response : Elements(response[0]);
        return records.empty() ? nullptr : records[0];
    }
    /// The tree of a ListDiagrams answer: "Set <name>", "  <name>" inside a set, "<name>" at the top.
    static std::vector<std::string> Listing(xmlNode* answer)
    {
        std::vector<std::string> lines;
        xmlNode* folder = Record(answer);
        for (xmlNode* element : Elements(folder)) {
            // A Document directly under the folder is a diagram outside any set; an element of any
            // other name is taken for a set and its children for the set's diagrams.
            if (std::string(reinterpret_cast<const char*>(element->name)) == "Document") {
                lines.push_back(Attribute(element, "Name"));
                continue;
            }
            lines.push_back("Set " + Attribute(element, "Name"));
            for (xmlNode* document : Elements(element))
                lines.push_back("  " + Attribute(document, "Name"));
        }
        return lines;
    }
};

TEST_F(ManagementTest, ACreatedDiagramSharesItsSetsFrameOrHasItsOwnAndAnswersItsRecord)
{
    std::vector<xmlNode*> answers =
        Session(Create(R"(Name="PFD-100 sheet 2" Parent="1")") +
                Create(R"(Name="P-300" SheetSizeOption="A3" SheetWidth="0.42" SheetHeight="0.297" Case="2")") +
                Create(R"(Name="P-301" DiagramClass="PIDDrawingTemplate")") + Create(R"(Name="P-302" Force="1")"));
    // Failures count as answers too, so the refused fourth request still has its place at index 3.
    ASSERT_EQ(answers.size(), 4u);
    xmlNode* shared = Record(answers[0]);
    ASSERT_NE(shared, nullptr) << Attribute(answers[0], "HRESULT");
    EXPECT_EQ(Attribute(shared, "Parent"), "1");
    EXPECT_EQ(Attribute(shared, "Name"), "PFD-100 sheet 2");
    xmlNode* own = Record(answers[1]);
    ASSERT_NE(own, nullptr) << Attribute(answers[1], "HRESULT");
    EXPECT_EQ(Attribute(own, "Case"), "2");
    // The request sent only the number 2, so the name shows that the case was looked up.
    EXPECT_EQ(Attribute(own, "CaseName"), "Turndown");
    EXPECT_EQ(Attribute(own, "SheetSizeOption"), "A3");
    EXPECT_EQ(Attribute(own, "SheetWidth"), "0.42");
    EXPECT_EQ(Attribute(own, "SheetHeight"), "0.297");
    EXPECT_EQ(Attribute(Record(answers[2]), "DiagramClass"), "PIDDrawingTemplate");
    EXPECT_EQ(Attribute(answers[3], "HRESULT"), "0x80070057") << "Force belongs to the review requests";

    // The diagram made in the set pages the items of the set's first diagram, PFD-100.
    std::vector<xmlNode*> opened = Session(OpenAll(Attribute(shared, "ServerReference")) + OpenAll("2"));
    ASSERT_EQ(opened.size(), 2u);
    // Two empty pages would compare equal, so this keeps the next check from passing on nothing.
    EXPECT_FALSE(PageItems(opened[1]).empty());
    EXPECT_EQ(PageItems(opened[0]), PageItems(opened[1]));
}

TEST_F(ManagementTest, TheListingShowsEverySetsDiagramsAndTheOthersToViewersOnly)
{
    // Both creations come before the two listings, so answers 2 and 3 describe the same plant and
    // differ only by the client asking. The guest is declared with no privileges.
    std::vector<xmlNode*> answers = Session("<Client Id=\"guest\" Privileges=\"\" Discipline=\"Process\"/>\n" +
                                            Create(R"(Name="P-300")") + Create(R"(Name="PFD-100 sheet 2" Parent="1")") +
                                            Request("DwgManagement::ListDiagrams", "<List/>", "alice") +
                                            Request("DwgManagement::ListDiagrams", "<List/>", "guest"));
    ASSERT_EQ(answers.size(), 4u);
    const std::vector<std::string> inSet = {"Set Unit 100", "  PFD-100", "  PID-101", "  PFD-100 sheet 2",
                                            "Set Unit 200", "  PFD-200", "  PFD-201", "  PID-200"};
    // P-300 was created without a Parent, so it stands after the sets with no indent, and only in
    // alice's listing.
    std::vector<std::string> everyone = inSet;
    everyone.push_back("P-300");
    EXPECT_EQ(Listing(answers[2]), everyone);
    EXPECT_EQ(Listing(answers[3]), inSet);
}

TEST_F(ManagementTest, ADiagramMadeInASetBasedOnPid101SharesItsFrame)
{
    std::vector<xmlNode*> made = Session(Request(
        "DwgManagement::CreateDiagramSet",
        R"(<DiagramSet Name="Unit 100 piping"><BasedOnDoc ServerReference="37" Name="PID-101 rev A"/></DiagramSet>)", ""));
    ASSERT_EQ(made.size(), 1u);
    xmlNode* set = Record(made[0]);
    ASSERT_NE(set, nullptr) << Attribute(made[0], "HRESULT");
    EXPECT_EQ(Attribute(set, "Name"), "Unit 100 piping");

    std::vector<xmlNode*> created = Session(Create("Name=\"PID-102\" Parent=\"" + Attribute(set, "ServerReference") + "\""));
    ASSERT_EQ(created.size(), 1u);
    xmlNode* diagram = Record(created[0]);
    ASSERT_NE(diagram, nullptr) << Attribute(created[0], "HRESULT");
    // The creation named no DiagramClass, so this value was not echoed from the request.
    EXPECT_EQ(Attribute(diagram, "DiagramClass"), "PPID");

    std::vector<xmlNode*> opened = Session(OpenAll(Attribute(diagram, "ServerReference")) + OpenAll("37"));
    ASSERT_EQ(opened.size(), 2u);
    // Confirms that id 37 is the diagram the set was based on, so the page comparison below is
    // made against the right one.
    EXPECT_EQ(Attribute(DocumentRecord(opened[1]), "Name"), "PID-101 rev A");
    EXPECT_FALSE(PageItems(opened[1]).empty());
    EXPECT_EQ(PageItems(opened[0]), PageItems(opened[1]));
}

} // namespace
