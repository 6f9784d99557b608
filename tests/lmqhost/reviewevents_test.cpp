// What the viewers of each review state hear while the diagram moves through the review workflow:
// bob views PFD-100 as it is, carol a review state of it, and alice submits, checks, issues and
// withdraws.
#include "plantsessionfixture.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace lmqhosttest;

using Ids = std::set<std::string>;

/// The drawn items a page names, at any depth (labels on their symbols, connector ends), mark-up
/// left out; plant objects are not drawn items.
void CollectDrawn(xmlNode* node, Ids& ids)
{
    for (xmlNode* child : Elements(node)) {
        const std::string name = NameOf(child);
        if (name == "AnnotationElement" && !Attribute(child, "MarkUp").empty()) continue;
        if (name == "AnnotationElement" || name == "ConnectorPointRef") ids.insert(Attribute(child, "ServerReference"));
        CollectDrawn(child, ids);
    }
}

Ids Drawn(const Step& page)
{
    Ids ids;
    CollectDrawn(page.element, ids);
    return ids;
}

/// The mark-up items a page shows.
Ids MarkUp(const Step& page)
{
    Ids ids;
    for (const std::string& id : PageItems(page.element))
        if (xmlNode* item = FindBelow(page.element, "AnnotationElement", id); !Attribute(item, "MarkUp").empty())
            ids.insert(id);
    return ids;
}

/// The ids of the events of one action a client heard after a step.
Ids Heard(const Step& step, const std::string& client, const std::string& action)
{
    Ids ids;
    const std::string prefix = client + " " + action + " ";
    for (const std::string& line : step.events)
        if (line.rfind(prefix, 0) == 0) ids.insert(line.substr(prefix.size()));
    return ids;
}

/// The lines of the events heard after a step that do not start with the prefix.
std::vector<std::string> HeardBesides(const Step& step, const std::string& prefix)
{
    std::vector<std::string> lines;
    for (const std::string& line : step.events)
        if (line.rfind(prefix, 0) != 0) lines.push_back(line);
    return lines;
}

bool Disjoint(const Ids& a, const Ids& b)
{
    return std::none_of(a.begin(), a.end(), [&](const std::string& id) { return b.count(id) > 0; });
}

bool Includes(const Ids& all, const Ids& some)
{
    return std::includes(all.begin(), all.end(), some.begin(), some.end());
}

class ReviewEventsTest : public PlantSessionTest {
protected:
    static std::string Review(const std::string& step, const std::string& more = "")
    {
        return Request("DwgManagement::" + step, "<Document ServerReference=\"2\"" + more + "/>", "alice");
    }
    static std::string View(const std::string& client, const std::string& status)
    {
        return Request("RadAzuDiagram::OpenDiagram", "<Document ServerReference=\"2\" Status=\"" + status + "\"/>", client);
    }
    /// The client's whole page of PFD-100 at the status: the size request makes the lists it is
    /// paged from (two steps, the page last).
    static std::string Page(const std::string& client, const std::string& status)
    {
        const std::string document = "<Document ServerReference=\"2\" Status=\"" + status + "\"";
        return Request("RadAzuDiagram::GetDiagramSize", document + "/>", client) +
               Request("RadAzuDiagram::LoadDiagram", document + " Start=\"0\" Count=\"100\"/>", client);
    }
    /// The steps of a saving session with the events heard after each, every step a success.
    std::vector<Step> Run(const std::string& steps)
    {
        xmlNode* transcript = Transcript(steps);
        std::vector<Step> all = transcript ? Steps(transcript) : std::vector<Step>{};
        for (const Step& step : all)
            EXPECT_EQ(Attribute(step.element, "HRESULT"), "0x00000000") << NameOf(step.element);
        return all;
    }
};

TEST_F(ReviewEventsTest, EachStatesViewersHearOnlyOfTheirOwnStateThroughSubmitCheckAndIssue)
{
    // V-101's tag is hidden on PFD-100 first, so the submitted copy of it is made and deleted.
    const std::vector<Step> steps = Run(
        View("bob", "1") +
        Request("RadAzuDiagram::HideLabels", R"(<HideLabels DocumentId="2"><Label ServerReference="74"/></HideLabels>)",
                "alice") +
        Page("bob", "1") + Review("SubmitDiagram") + View("carol", "2") + Page("carol", "2") +
        Review("SubmitDiagram", " Force=\"1\"") + Page("carol", "2") + Review("CheckDiagram") + View("carol", "3") +
        Review("IssueDiagram", " RevisionLevel=\"A\"") + Page("carol", "4") + Page("bob", "1"));
    ASSERT_EQ(steps.size(), 18u);
    const Step &bobBefore = steps[3], &submit = steps[4], &carolFirst = steps[7], &resubmit = steps[8],
               &carolSecond = steps[10], &check = steps[11], &issue = steps[13], &carolIssued = steps[15],
               &bobAfter = steps[17];
    EXPECT_EQ(steps[1].events, std::vector<std::string>{"bob Delete 74"}) << "the hidden label leaves bob's page";
    ASSERT_FALSE(Drawn(bobBefore).empty());
    ASSERT_FALSE(Drawn(carolFirst).empty());

    // A submit makes and removes nothing of the current state and changes none of its items.
    EXPECT_EQ(submit.events, std::vector<std::string>{}) << "nobody views a submitted state yet";
    // A resubmit replaces carol's frame: she hears each copy she shows go and each new one come;
    // bob hears nothing.
    EXPECT_EQ(HeardBesides(resubmit, "carol "), std::vector<std::string>{});
    EXPECT_EQ(Heard(resubmit, "carol", "Modify"), Ids{});
    const Ids deleted = Heard(resubmit, "carol", "Delete"), constructed = Heard(resubmit, "carol", "Construct");
    EXPECT_TRUE(Includes(deleted, Drawn(carolFirst)));
    EXPECT_TRUE(Disjoint(deleted, Drawn(bobBefore))) << "no current item is deleted";
    EXPECT_EQ(constructed, Drawn(carolSecond)) << "the new copies, each as her page then shows it";
    EXPECT_TRUE(Disjoint(constructed, Drawn(carolFirst)));
    EXPECT_TRUE(Disjoint(constructed, Drawn(bobBefore)));
    EXPECT_EQ(MarkUp(carolSecond), MarkUp(bobBefore)) << "both states show the same mark-up";

    // A check moves carol's frame on to the checked state: nothing of it is drawn anew.
    EXPECT_EQ(check.events, std::vector<std::string>{});
    // The issue destroys the mark-up, which the current and the checked state show: each of their
    // viewers hears of it once, carol through her view of the checked state.
    const Ids markUp = MarkUp(bobBefore);
    ASSERT_FALSE(markUp.empty());
    EXPECT_EQ(issue.events.size(), 2 * markUp.size());
    EXPECT_EQ(Heard(issue, "bob", "Delete"), markUp);
    EXPECT_EQ(Heard(issue, "carol", "Delete"), markUp);

    // Each page shows what its state holds: the current items as they were without the mark-up,
    // the issued frame as carol last saw it at status 2.
    EXPECT_EQ(Drawn(bobAfter), Drawn(bobBefore));
    EXPECT_EQ(MarkUp(bobAfter), Ids{});
    EXPECT_EQ(Drawn(carolIssued), Drawn(carolSecond));
    EXPECT_EQ(PageItems(carolIssued.element).size(), PageItems(carolSecond.element).size() - markUp.size());
}

TEST_F(ReviewEventsTest, AWithdrawalTellsOnlyTheViewersOfTheWithdrawnState)
{
    struct Case {
        const char* status; ///< the state carol views and alice withdraws
        bool checked;       ///< whether alice checks the submitted state first
    };
    const Case cases[] = {{"2", false}, {"3", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        fs::remove(plant);
        fs::copy_file(fs::path(LMQHOST).parent_path() / ".." / "share" / "sample.plant", plant);
        const std::vector<Step> steps =
            Run(View("bob", "1") + Page("bob", "1") + Review("SubmitDiagram") + (c.checked ? Review("CheckDiagram") : "") +
                View("carol", c.status) + Page("carol", c.status) + Review("WithdrawDiagram") + Page("bob", "1"));
        const size_t reached = c.checked ? 1 : 0;
        ASSERT_EQ(steps.size(), 10u + reached);
        const Step &bobBefore = steps[2], &carol = steps[6 + reached], &withdrawal = steps[7 + reached],
                   &bobAfter = steps[9 + reached];
        EXPECT_EQ(steps[3].events, std::vector<std::string>{});
        ASSERT_FALSE(Drawn(carol).empty());
        EXPECT_EQ(HeardBesides(withdrawal, "carol Delete "), std::vector<std::string>{});
        EXPECT_TRUE(Includes(Heard(withdrawal, "carol", "Delete"), Drawn(carol)));
        EXPECT_TRUE(Disjoint(Heard(withdrawal, "carol", "Delete"), Drawn(bobBefore)));
        EXPECT_EQ(PageItems(bobAfter.element), PageItems(bobBefore.element));
    }
}

} // namespace
