// Splitting a connector end to end: an lmqhost session over a copy of the sample plant splits a
// connector of PFD-100 while a second client views the diagram, and a later process pages both
// pieces from the saved plant.
#include <string>
#include <vector>
#include "modifyfixture.h"
#include "plantsessionfixture.h"

namespace {

using namespace lmqhosttest;

// Splits connector 22 at the point (0.06, 0.06) and checks the answer, the viewer's events and the
// pages. Split builds the action from two calls of Piece, Modify wraps it into alice's request,
// and Load pages the diagram. The successful case needs two runs in order, first the split and
// then Page, which starts another session to read what was saved. The refused cases stay within
// one session and compare the page before with the page after.
class ModifySplitTest : public PlantSessionTest {
protected:
    static std::string Modify(const std::string& actions)
    {
        return Request("RadAzuDiagram::Modify", "<Modifications DocumentId=\"2\">" + actions + "</Modifications>", "alice");
    }
    /// The diagram's lists sorted, then its one page.
    static std::string Load()
    {
        return Request("RadAzuDiagram::GetDiagramSize", R"(<Document ServerReference="2" Status="1"/>)", "alice") +
               Request("RadAzuDiagram::LoadDiagram", R"(<Document ServerReference="2" Status="1" Start="0" Count="200" Last="1"/>)",
                       "alice");
    }
    /// The page of PFD-100 read by a later process.
    xmlNode* Page()
    {
        std::vector<xmlNode*> answers = Session(Load());
        // Gives null when the session did not yield exactly the size and the page, so callers must
        // check it before searching.
        return answers.size() == 2 ? answers[1] : nullptr;
    }
};

/// A piece of connector 22 (from V-101 at terminator 23 to P-101 at terminator 24): one end at
/// its terminator, the other at the split point.
std::string Piece(const std::string& clientId, const std::string& start, const std::string& end)
{
    // An empty terminator id stands for the split point. Both pieces get the same coordinates from
    // here, so they meet exactly.
    auto at = [](const std::string& terminator) {
        return terminator.empty() ? std::string(R"(<Point2d x="0.06" y="0.06"/>)")
                                  : R"(<ConnectorPointRef ServerReference=")" + terminator + R"("/>)";
    };
    // The connection behind a piece gets the piece's client id with an "s" in front, so piece "a"
    // has the connection "sa".
    return R"(<AnnotationElement ClientId=")" + clientId + R"("><PresentedObjectReference ClientId="s)" + clientId +
           R"("/><SubClass><Connector FlowDirection="Normal"><ConnectorStart>)" + at(start) + "</ConnectorStart><ConnectorEnd>" +
           at(end) + "</ConnectorEnd></Connector></SubClass></AnnotationElement>";
}

// Piece "a" runs from terminator 23 to the split point and "b" from there to 24, whatever
// connector is named, which lets the refusal test reuse the same pieces with a wrong id.
std::string Split(const std::string& connector)
{
    return R"(<ConstructConnectorBySplit><AnnotationElement ServerReference=")" + connector + R"("/>)" + Piece("a", "23", "") +
           Piece("b", "", "24") + "</ConstructConnectorBySplit>";
}

TEST_F(ModifySplitTest, BothPiecesArePagedWithTheirEndsAndClientIdsAndAViewerHearsOfThem)
{
    xmlNode* transcript =
        Transcript(R"(<Client Id="bob" Privileges="View Drawing" Discipline="Process"/>)"
                   "\n" +
                   Request("RadAzuDiagram::OpenDiagram", R"(<Document ServerReference="2" Status="1"/>)", "bob") + Modify(Split("22")));
    std::vector<Step> steps = Steps(transcript);
    // Step 0 is bob's OpenDiagram and step 1 the split.
    ASSERT_EQ(steps.size(), 2u);
    ASSERT_EQ(Attribute(steps[1].element, "HRESULT"), "0x00000001") << Dump(steps[1].element);
    // Exactly two events, both bob's: alice, who sent the split, is not told of it.
    ASSERT_EQ(steps[1].events.size(), 2u);
    EXPECT_EQ(steps[1].events[0], "bob Modify 22");
    // Only the start can be checked here, since the new connector's id is not known until the page
    // is read; the full text is compared further down.
    EXPECT_EQ(steps[1].events[1].rfind("bob Construct ", 0), 0u) << steps[1].events[1];

    xmlNode* page = Page();
    ASSERT_NE(page, nullptr);
    xmlNode* kept = Find(page, "AnnotationElement", "ClientId", "a");
    xmlNode* made = Find(page, "AnnotationElement", "ClientId", "b");
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Attribute(kept, "ServerReference"), "22") << "the end was editable: the connector keeps the start piece";
    EXPECT_EQ(steps[1].events[1], "bob Construct " + Attribute(made, "ServerReference"));
    xmlNode* keptConnection = Find(kept, "PresentedObjectReference");
    xmlNode* madeConnection = Find(made, "PresentedObjectReference");
    // The kept piece still has connection 19, now with the client id "sa", while the new piece
    // must have a connection of its own.
    EXPECT_EQ(Attribute(keptConnection, "ServerReference"), "19");
    EXPECT_EQ(Attribute(keptConnection, "ClientId"), "sa");
    EXPECT_EQ(Attribute(madeConnection, "ClientId"), "sb");
    EXPECT_NE(Attribute(madeConnection, "ServerReference"), "19");
    // Each end is searched inside its own ConnectorStart or ConnectorEnd, because both ends use
    // the same element names and a search of the whole item could match the wrong one.
    EXPECT_EQ(Attribute(Find(Find(kept, "ConnectorStart"), "ConnectorPointRef"), "ServerReference"), "23");
    EXPECT_EQ(Attribute(Find(Find(kept, "ConnectorEnd"), "Point2d"), "x"), "0.06");
    EXPECT_EQ(Attribute(Find(Find(made, "ConnectorStart"), "Point2d"), "y"), "0.06");
    EXPECT_EQ(Attribute(Find(Find(made, "ConnectorEnd"), "ConnectorPointRef"), "ServerReference"), "24");
    // The connector's labels stay with the piece that keeps it.
    EXPECT_NE(Find(kept, "AnnotationElement", "ServerReference", "74"), nullptr);
}

// Sends both bad splits between two loads in one session and expects the same document before and
// after.
TEST_F(ModifySplitTest, ASplitNamingNoConnectorOfTheDiagramIsRefusedAndChangesNothing)
{
    struct Failure {
        std::string connector;
        const char* description;
    };
    const Failure rows[] = {
        {"13", "The object with id 13 is not a connector"},                // V-101's symbol
        {"39", "The object with id 39 is not drawn on this diagram"},      // a symbol of PID-101
    };
    std::string steps = Load();
    for (const Failure& row : rows)
        steps += Modify(Split(row.connector));
    std::vector<xmlNode*> answers = Session(steps + Load());
    // Two rows and two loads of two answers each make 6, with the answer to row i at i + 2.
    ASSERT_EQ(answers.size(), std::size(rows) + 4);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].connector);
        EXPECT_EQ(Attribute(answers[i + 2], "HRESULT"), "0x80070057");
        std::string text = Text(answers[i + 2]);
        EXPECT_EQ(ErrorAttribute(text.substr(0, text.find("/>") + 2), "Desc"), rows[i].description);
    }
    // Makes sure the first page really shows the connector, so that the comparison below is not
    // between two pages lacking it.
    ASSERT_NE(Find(answers[1], "AnnotationElement", "ServerReference", "22"), nullptr);
    // Compares the markup of the whole document, so a change in order or in a nested part counts
    // as well.
    EXPECT_EQ(Dump(Find(answers[1], "Document")), Dump(Find(answers.back(), "Document")));
}

} // namespace
