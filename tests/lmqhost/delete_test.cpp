// Delete actions of the modify request end to end: a plant item deleted from one diagram goes
// from every diagram that draws it, the connector ends at its symbols come back free, and
// refusals and bad messages leave the plant as it was.
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "modifyfixture.h"
#include "plantsessionfixture.h"

namespace {

using namespace lmqhosttest;

class DeleteTest : public PlantSessionTest {
protected:
    static std::string Modify(const std::string& documentId, const std::string& actions)
    {
        return Request("RadAzuDiagram::Modify", "<Modifications DocumentId=\"" + documentId + "\">" + actions +
                                                    "</Modifications>", "");
    }
    static std::string Size(const char* diagram)
    {
        return Request("RadAzuDiagram::GetDiagramSize",
                       std::string("<Document ServerReference=\"") + diagram + "\" Status=\"1\"/>", "");
    }
    static std::string Open(const char* diagram)
    {
        return Request("RadAzuDiagram::Open",
                       std::string("<Document ServerReference=\"") + diagram + "\" Start=\"0\" Count=\"200\"/>", "");
    }
    static int Count(xmlNode* answer) { return std::stoi(Attribute(DocumentRecord(answer), "ObjectCount")); }
};

// PFD-100 (2) and PID-101 (37) both draw the pump P-101 (7): symbols 15 and 43.
TEST_F(DeleteTest, APlantItemGoesFromEveryDiagramAndTheConnectorEndsAtItsSymbolsComeBackFree)
{
    // The delete is saved by one process and the diagrams are paged by another.
    std::vector<xmlNode*> answers = Session(
        Size("2") + Size("37") + Modify("2", R"(<Delete><PresentedObjectReference ServerReference="7"/></Delete>)"));
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(Name(answers[2]), "Answer") << Dump(answers[2]);
    std::vector<xmlNode*> after = Session(Size("2") + Size("37") + Open("2") + Open("37"));
    ASSERT_EQ(after.size(), 4u);
    answers.insert(answers.end(), after.begin(), after.end());
    EXPECT_EQ(Count(answers[3]), Count(answers[0]) - 1);
    EXPECT_EQ(Count(answers[4]), Count(answers[1]) - 1);
    for (xmlNode* page : {answers[5], answers[6]}) {
        std::string text = Dump(page);
        EXPECT_EQ(text.find("P-101"), std::string::npos) << "the pump, its nozzles and their symbols are gone";
        for (const char* symbol : {"15", "16", "43", "45", "46"})
            EXPECT_EQ(Find(page, "AnnotationElement", "ServerReference", symbol), nullptr) << symbol;
    }
    // S-1 ended at the pump's symbol, S-2 started there: both ends are points now, where they were.
    const std::pair<const char*, const char*> ends[] = {{"22", "ConnectorEnd"}, {"25", "ConnectorStart"}};
    for (const auto& [connector, end] : ends) {
        xmlNode* drawn = Find(answers[5], "AnnotationElement", "ServerReference", connector);
        ASSERT_NE(drawn, nullptr) << connector;
        EXPECT_NE(Find(Find(drawn, end), "Point2d"), nullptr) << Dump(drawn);
    }
}

TEST_F(DeleteTest, RefusalsAndBadMessagesFailAndMessagesNamingNothingSucceedChangingNothing)
{
    struct Row {
        std::string actions;
        const char* hresult;  ///< null: the message succeeds
        std::string description;
    };
    const Row rows[] = {
        // The diagram's own schematic, and the pump's symbol on PID-101.
        {R"(<Delete><AnnotationElement ServerReference="3"/></Delete>)", "0x80070057",
         "The object with id 3 is not drawn on this diagram"},
        {R"(<Delete><AnnotationElement ServerReference="43"/></Delete>)", "0x80070057",
         "The object with id 43 is not drawn on this diagram"},
        {"<Delete/>", "0x80004005", "Invalid XML"},
        {"<Delete><Other/></Delete>", "0x80004005", "Unknown node name, Other was passed"},
        {"<Delete><PresentedObjectReference/></Delete>", "0x80004005", "No client or server id specified by the element"},
        {R"(<Delete><PresentedObjectReference ClientId="nobody"/></Delete>)", "0x80004005",
         "Cannot find referenced equipment frame with client ID nobody"},
        {R"(<Delete><PresentedObjectReference ServerReference="99999"/></Delete>)", "0x80004005",
         "Referenced frame could not be found"},
        // A failure after a delete that succeeded takes that delete back too.
        {R"(<Delete><AnnotationElement ServerReference="33"/></Delete><Delete/>)", "0x80004005", "Invalid XML"},
        {R"(<Delete><AnnotationElement ServerReference="99999"/></Delete>)", nullptr, ""},
        {R"(<Delete><AnnotationElement ClientId="nobody"/></Delete>)", nullptr, ""},
        // A schematic is no object with a client id.
        {R"(<Delete><PresentedObjectReference ServerReference="3"/></Delete>)", nullptr, ""},
    };
    // bob views PFD-100 while the messages are sent.
    std::string steps = Request("RadAzuDiagram::OpenDiagram", R"(<Document ServerReference="2" Status="1"/>)", "bob");
    steps += Open("2") + Open("37");
    for (const Row& row : rows)
        steps += Modify("2", row.actions);
    std::vector<xmlNode*> all = Session(steps + Open("2") + Open("37"));
    ASSERT_EQ(all.size(), std::size(rows) + 5);
    std::vector<xmlNode*> answers(all.begin() + 1, all.end());
    // The number of events clients received after each step of the transcript.
    std::vector<int> heard;
    for (xmlNode* element : Elements(xmlDocGetRootElement(documents.back().get()))) {
        if (Name(element) != "Event")
            heard.push_back(0);
        else if (!heard.empty())
            ++heard.back();
    }
    ASSERT_EQ(heard.size(), all.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].actions);
        EXPECT_EQ(heard[i + 3], 0) << "nothing changed, so nobody hears of it";
        xmlNode* answer = answers[i + 2];
        if (!rows[i].hresult) {
            EXPECT_EQ(Name(answer), "Answer") << Dump(answer);
            continue;
        }
        EXPECT_EQ(Attribute(answer, "HRESULT"), rows[i].hresult);
        std::string failure = Text(answer);
        EXPECT_EQ(ErrorAttribute(failure.substr(0, failure.find("/>") + 2), "Desc"), rows[i].description);
    }
    // The pages are the same (a host note given with the first page only aside).
    for (size_t i : {0, 1}) EXPECT_EQ(Dump(Elements(answers[i])[0]), Dump(Elements(answers[std::size(rows) + 2 + i])[0]));
}

// Connector 22 draws the stream S-1 (19) with its labels 74 and 77; line 33 is mark-up.
TEST_F(DeleteTest, DrawnItemsGoWithTheirPartsAndThePlantItemTheyPresentStays)
{
    std::vector<xmlNode*> answers = Session(
        Size("2") + Modify("2", R"(<Delete><AnnotationElement ServerReference="33"/></Delete>)"
                                R"(<Delete><AnnotationElement ServerReference="22"/></Delete>)"));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(Name(answers[1]), "Answer") << Dump(answers[1]);
    // A later process pages what was saved; the stream is still there to be deleted itself.
    std::vector<xmlNode*> after = Session(
        Size("2") + Open("2") + Modify("2", R"(<Delete><PresentedObjectReference ServerReference="19"/></Delete>)"));
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(Count(after[0]), Count(answers[0]) - 2);
    for (const char* item : {"33", "22", "74", "77"})
        EXPECT_EQ(Find(after[1], "AnnotationElement", "ServerReference", item), nullptr) << item;
    EXPECT_NE(Find(after[1], "AnnotationElement", "ServerReference", "25"), nullptr) << "S-2 is still drawn";
    EXPECT_EQ(Name(after[2]), "Answer") << Dump(after[2]);
}

} // namespace
