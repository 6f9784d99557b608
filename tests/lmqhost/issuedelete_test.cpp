// The end of the review workflow and the end of a diagram, end to end: sessions of lmqhost over
// the sample plant issue PFD-100, withdraw and delete diagrams, rename and delete the set.
#include "plantsessionfixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace lmqhosttest;


// Builds scripts of workflow requests as strings, runs each script as one session, and checks the
// parsed answers by position. The request helpers return text that is concatenated in the order
// the steps must run, so a[n] is the answer to the n-th request and inserting a request shifts
// every later index. The answer helpers reduce XML to short strings or id lists that can be
// compared directly. Each test checks the number of answers before indexing them. State carries
// over from step to step within a script, and the first test also reads it back in a second
// session.
class IssueDeleteTest : public PlantSessionTest {
protected:
    // The text in more is pasted straight after the closing quote of the id, so it must begin with
    // a space, as in " Force=\"1\"".
    static std::string Document(const std::string& step, const std::string& id, const std::string& more = "",
                                const std::string& client = "")
    {
        return Request("DwgManagement::" + step, "<Document ServerReference=\"" + id + "\"" + more + "/>", client);
    }
    // Status picks which frame of the diagram is asked for: in these tests 1 is the current one, 2
    // the submitted, 3 the checked and 4 the issued. Start and Count are fixed, so item
    // comparisons cover what one such request returns.
    static std::string Open(const std::string& id, const std::string& status, const std::string& client = "")
    {
        return Request("RadAzuDiagram::Open",
                       "<Document ServerReference=\"" + id + "\" Status=\"" + status + "\" Start=\"0\" Count=\"100\"/>",
                       client);
    }
    static std::string Close(const std::string& id, const std::string& client)
    {
        return Request("RadAzuDiagram::Close", "<Document ServerReference=\"" + id + "\"/>", client);
    }
    static std::string DeleteSet(const std::string& more = "")
    {
        return Request("DwgManagement::DeleteDiagramSet",
                       std::string("<DocumentSet ServerReference=\"") + kUnit100 + "\"" + more + "/>", "");
    }
    /// "Status/ErrorCode/text" of a review answer, the failure's HRESULT, or "<none>" for an
    /// empty answer.
    static std::string Answer(xmlNode* answer, const char* element = "Document")
    {
        // A failed call is recognised by its element name, so a caller can compare the result with
        // either an HRESULT or a status string.
        if (std::string(reinterpret_cast<const char*>(answer->name)) != "Answer") return Attribute(answer, "HRESULT");
        // Records sit two levels down, under a response element, and the first one with the wanted
        // name decides. A Document with Status 4, ErrorCode 0 and no text gives "4/0/".
        for (xmlNode* response : Elements(answer))
            for (xmlNode* record : Elements(response))
                if (std::string(reinterpret_cast<const char*>(record->name)) == element)
                    return Attribute(record, "Status") + "/" + Attribute(record, "ErrorCode") + "/" + Text(record);
        return "<none>";
    }
    /// Whether an Open failed for want of its diagram.
    static bool Gone(xmlNode* answer)
    {
        // The code alone is not enough: opening a frame that is not there fails with the same
        // HRESULT while the diagram still exists, so the text must match too.
        return Answer(answer) == "0x80004005" && Text(answer).find("This diagram no longer exists") != std::string::npos;
    }
    /// The ids of the answer's items, those of mark-up apart.
    static std::vector<std::string> Items(xmlNode* answer, bool markUp)
    {
        std::vector<std::string> ids;
        // The comparison works as a switch: with markUp true an item is kept when its MarkUp
        // attribute is non-empty, with false when it is empty. Document order is kept, so
        // comparing two lists compares order as well.
        for (xmlNode* item : Elements(DocumentRecord(answer)))
            if (Attribute(item, "MarkUp").empty() != markUp) ids.push_back(Attribute(item, "ServerReference"));
        return ids;
    }
    /// The statuses ListDiagrams answers for a diagram.
    static std::vector<std::string> Listed(xmlNode* answer, const char* id)
    {
        std::vector<std::string> statuses;
        std::vector<xmlNode*> level = Elements(answer);
        // Walks the tree level by level, so a diagram is found however deeply folders or sets nest
        // it. One with a current and an issued frame yields two statuses; an empty result means it
        // is not listed.
        while (!level.empty()) {
            std::vector<xmlNode*> next;
            for (xmlNode* node : level) {
                if (std::string(reinterpret_cast<const char*>(node->name)) == "Document" &&
                    Attribute(node, "ServerReference") == id)
                    statuses.push_back(Attribute(node, "Status"));
                for (xmlNode* child : Elements(node))
                    next.push_back(child);
            }
            level = next;
        }
        return statuses;
    }
};

TEST_F(IssueDeleteTest, AnIssuedDiagramShowsItsCheckedCopiesWithoutTheMarkUpWhichLeavesTheDiagram)
{
    std::vector<xmlNode*> a = Session(
        Open(kPfd100, "1") + Document("SubmitDiagram", kPfd100) + Open(kPfd100, "2") +
        Document("CheckDiagram", kPfd100) +
        Document("IssueDiagram", kPfd100, " RevisionLevel=\"B\" MinorRevisionLevel=\"2\" Reason=\"Design\"") +
        Open(kPfd100, "1") + Open(kPfd100, "3") + Open(kPfd100, "4") + Request("DwgManagement::ListDiagrams", "<Document/>", "") +
        Document("SubmitDiagram", kPfd100, " Force=\"1\"") + Open(kPfd100, "2") +
        Document("CheckDiagram", kPfd100, " Force=\"1\"") + Document("IssueDiagram", kPfd100, " RevisionLevel=\"C\"") +
        Open(kPfd100, "4"));
    ASSERT_EQ(a.size(), 14u);
    const std::vector<std::string> markUp{"33", "34", "35", "36"};
    // Establishes that there is mark-up to lose; without it the later checks for empty lists would
    // prove nothing.
    ASSERT_EQ(Items(a[0], true), markUp);
    EXPECT_EQ(Answer(a[4]), "4/0/");
    EXPECT_EQ(Messages(a[4]), std::vector<std::string>{"activity: Issued diagram PFD-100"});

    // The mark-up has left the current diagram too; its other items stay as they were.
    EXPECT_TRUE(Items(a[5], true).empty());
    EXPECT_EQ(Items(a[5], false), Items(a[0], false));
    EXPECT_EQ(Answer(a[6]), "0x80004005") << "the checked frame is the issued one now";
    xmlNode* issued = DocumentRecord(a[7]);
    ASSERT_NE(issued, nullptr);
    EXPECT_EQ(Attribute(issued, "Status"), "4");
    EXPECT_EQ(Attribute(issued, "ReadOnly"), "True");
    // The revision joins the two levels of the request, "B" and "2"; the second issue gives no
    // minor level and reads plain "C".
    EXPECT_EQ(Attribute(issued, "RevisionLevel"), "B2");
    EXPECT_EQ(Items(a[7], false), Items(a[2], false)) << "the submitted copies";
    EXPECT_TRUE(Items(a[7], true).empty());
    EXPECT_EQ(Listed(a[8], kPfd100), (std::vector<std::string>{"1", "4"}));

    // A second issue replaces the first issued frame.
    EXPECT_EQ(Answer(a[12]), "4/0/");
    EXPECT_EQ(Attribute(DocumentRecord(a[13]), "RevisionLevel"), "C");
    EXPECT_EQ(Items(a[13], false), Items(a[10], false));
    const std::vector<std::string> second = Items(a[13], false);
    // No item id of the first issue may survive in the second, which shows that the old copies
    // were replaced and not added to.
    for (const std::string& id : Items(a[7], false))
        EXPECT_EQ(std::count(second.begin(), second.end(), id), 0) << id;

    // Saved: a second process pages the diagram as the first left it.
    std::vector<xmlNode*> b = Session(Open(kPfd100, "4") + Open(kPfd100, "1"));
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(Attribute(DocumentRecord(b[0]), "RevisionLevel"), "C");
    EXPECT_EQ(Items(b[0], false), second);
    EXPECT_TRUE(Items(b[1], true).empty());
    EXPECT_EQ(Items(b[1], false), Items(a[0], false));
}

TEST_F(IssueDeleteTest, ASubmissionIsWithdrawnAndADiagramInUseIsDeletedOnlyOnceItIsClosed)
{
    std::vector<xmlNode*> a = Session(
        Document("SubmitDiagram", kPid101) + Document("DeleteDiagram", kPid101, " Status=\"2\"") +
        Open(kPid101, "2") + Open(kPid101, "1", "alice") + Document("DeleteDiagram", kPid101, " Status=\"1\" Force=\"1\"") +
        Close(kPid101, "alice") + Document("DeleteDiagram", kPid101, " Status=\"1\" Force=\"1\"") +
        Open(kPid101, "1") + Request("DwgManagement::ListDiagrams", "<Document/>", ""));
    ASSERT_EQ(a.size(), 9u);
    EXPECT_EQ(Answer(a[1]), "5/0/");
    EXPECT_EQ(Messages(a[1]), std::vector<std::string>{"activity: Withdrew diagram PID-101"});
    EXPECT_EQ(Answer(a[2]), "0x80004005") << "nothing is submitted any more";
    // Force does not override another client's open diagram: the answer keeps Status 1 with
    // ErrorCode -1, and the same request succeeds after alice closes it.
    EXPECT_EQ(Answer(a[4]), "1/-1/");
    EXPECT_EQ(Messages(a[4]), std::vector<std::string>{"note: Diagram PID-101 is currently in use"});
    // A completed deletion answers with no Document record, unlike the withdrawal above, which
    // returns one with Status 5.
    EXPECT_EQ(Answer(a[6]), "<none>");
    EXPECT_TRUE(Gone(a[7]));
    EXPECT_TRUE(Listed(a[8], kPid101).empty());
    EXPECT_EQ(Listed(a[8], kPfd100), std::vector<std::string>{"1"});
}

TEST_F(IssueDeleteTest, TheSetIsRenamedAndThenDeletedWithItsDiagramsOnceNoneIsInUse)
{
    std::vector<xmlNode*> a = Session(
        Document("RenameDiagram", kPfd100, " Name=\"PFD-100A\"") +
        Request("DwgManagement::RenameDiagramSet", "<DocumentSet ServerReference=\"1\" Name=\"Unit 100A\"/>", "") +
        Open(kPid101, "1", "alice") + DeleteSet() + DeleteSet(" Force=\"1\"") + Close(kPid101, "alice") +
        DeleteSet(" Force=\"1\"") + Request("DwgManagement::ListDiagrams", "<Document/>", "") + Open(kPfd100, "1"));
    ASSERT_EQ(a.size(), 9u);
    xmlNode* renamed = DocumentRecord(a[0]);
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(Attribute(renamed, "Name"), "PFD-100A");
    EXPECT_EQ(Attribute(renamed, "Status"), "1");
    std::vector<xmlNode*> set = Elements(Elements(a[1])[0]);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(Attribute(set[0], "ServerReference") + " " + Attribute(set[0], "Name"), "1 Unit 100A");

    EXPECT_EQ(Answer(a[3], "DocumentSet"), "/0/");
    EXPECT_EQ(Messages(a[3]), std::vector<std::string>{"note: Diagram PID-101 is currently in use"});
    EXPECT_EQ(Answer(a[4], "DocumentSet"), "/-1/");
    EXPECT_EQ(Answer(a[6], "DocumentSet"), "<none>");
    std::vector<std::string> left;
    for (xmlNode* set : Elements(Elements(Elements(a[7])[0])[0])) left.push_back(Attribute(set, "Name"));
    EXPECT_EQ(left, std::vector<std::string>{"Unit 200"}) << "the other set alone";
    EXPECT_TRUE(Gone(a[8]));
}

} // namespace
