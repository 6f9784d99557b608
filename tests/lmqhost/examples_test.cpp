// The scripted sessions of examples/ end to end: each runs through lmqhost on the read-only
// bundled sample, ends without a failure, and its transcript shows what the session is there to
// show. Positions are only those the sessions send themselves.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "modifyfixture.h"

namespace {

using namespace lmqhosttest;
using Texts = std::vector<std::string>;

// Each test plays one example script through Run and reads the transcript with the helpers below.
// Those helpers accept a null element, so a missing answer is reported once by AnswerTo and the
// remaining checks still run.
class ExamplesTest : public LmqhostTest {
protected:
    /// The transcript of examples/<name>.xml served on the bundled sample; null when it is not XML.
    /// The session must leave the plant whole (--check).
    xmlNode* Run(const std::string& name)
    {
        HostRun r = Lmqhost({"--check", "--script", std::string(LM_EXAMPLES_DIR) + "/" + name + ".xml"});
        EXPECT_EQ(r.status, 0) << "the example must end without a failure and leave the plant whole:\n" << r.out << r.err;
        ReportBrokenPlant(r);
        transcript = Parse(r.out);
        if (!transcript) ADD_FAILURE() << r.out << r.err;
        // The root belongs to the transcript member, so it and all nodes found below it are valid
        // only until the next Run or the end of the test.
        return transcript ? xmlDocGetRootElement(transcript.get()) : nullptr;
    }
    XmlDoc transcript{nullptr, xmlFreeDoc};
};

/// The nth answer (from 0) to the request of that name.
xmlNode* AnswerTo(xmlNode* transcript, const std::string& request, size_t nth = 0)
{
    // Counts only answers to the wanted request, since the name is compared before seen is raised.
    // For nth = 1 the first match compares 0 with 1 and is passed over, and the second compares 1
    // with 1 and is returned.
    size_t seen = 0;
    for (xmlNode* answer : Answers(transcript))
        if (Attribute(answer, "Request") == request && seen++ == nth) return answer;
    ADD_FAILURE() << "no answer " << nth << " to " << request;
    return nullptr;
}

/// The client's events right after a step.
std::vector<xmlNode*> EventsAfter(xmlNode* step, const std::string& client)
{
    std::vector<xmlNode*> events;
    // Events stand in the transcript as siblings right after the step that caused them, so walking
    // the next pointers finds them; a null step gives an empty list.
    for (xmlNode* n = step ? step->next : nullptr; n; n = n->next) {
        // Text nodes, such as line breaks between elements, must be passed over rather than end
        // the walk.
        if (n->type != XML_ELEMENT_NODE) continue;
        // The first element that is not an Event belongs to the next step, and later events are no
        // longer a result of this one.
        if (Name(n) != "Event") break;
        if (Attribute(n, "Client") == client) events.push_back(n);
    }
    return events;
}

/// What the client heard right after a step, one line per action: its name and the ClientId of
/// what it carries, else the ServerReference ("Construct drum symbol", "Delete 35").
Texts HeardAfter(xmlNode* step, const std::string& client)
{
    // The nesting is Event, then its documents, then the actions, then the items of each action.
    // One Construct with three items therefore gives three lines.
    Texts heard;
    for (xmlNode* event : EventsAfter(step, client))
        for (xmlNode* modifyDoc : Elements(event))
            for (xmlNode* action : Elements(modifyDoc))
                for (xmlNode* item : Elements(action)) {
                    // The ClientId goes first because the session chooses it, while the server's
                    // number for a new item is not known in advance.
                    const std::string id = Attribute(item, "ClientId");
                    heard.push_back(Name(action) + " " + (id.empty() ? Attribute(item, "ServerReference") : id));
                }
    return heard;
}

/// The attribute of every element of that name below node, in document order.
Texts Listed(xmlNode* node, const std::string& element, const char* attribute)
{
    Texts values;
    // A null node is turned into an empty list, which lets callers pass the result of a search
    // straight in.
    for (xmlNode* child : node ? Elements(node) : std::vector<xmlNode*>{}) {
        // The element's own value is added before those of its descendants, which keeps the list
        // in document order; node itself is not looked at.
        if (Name(child) == element) values.push_back(Attribute(child, attribute));
        for (std::string& value : Listed(child, element, attribute))
            values.push_back(std::move(value));
    }
    return values;
}

// Matches a whole entry, so "Modify 7" is not found in a list that has only "Modify 74".
bool Holds(const Texts& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST_F(ExamplesTest, EditingDrawsMovesConnectsAndDeletesForTheViewerAndAnAbortAnswersItsUndo)
{
    xmlNode* t = Run("editing");
    ASSERT_NE(t, nullptr);
    const char kModify[] = "RadAzuDiagram::Modify";
    // The message number counts the Modify requests of the session from 0 and is passed to
    // AnswerTo as nth. The lines heard must match exactly and in order, so a new Modify in the
    // example shifts the rows after it.
    const struct {
        size_t message;
        Texts heard;
    } messages[] = {
        {0, {"Construct drum symbol"}},
        {1, {"Modify drum symbol"}},
        {2, {"Construct stream start", "Construct stream end", "Construct stream connector"}},
        {3, {"Delete 35"}},
        {4, {}}, // the aborted message changed nothing
    };
    for (const auto& m : messages)
        EXPECT_EQ(HeardAfter(AnswerTo(t, kModify, m.message), "bob"), m.heard) << "message " << m.message;

    // The aborted message answers alice with a ModifyDoc of its own: first a Construct that
    // restores what she had removed on her side, then the reason for the abort.
    xmlNode* undo = Find(AnswerTo(t, kModify, 4), "ModifyDoc");
    ASSERT_NE(undo, nullptr);
    Texts actions;
    for (xmlNode* action : Elements(undo)) actions.push_back(Name(action));
    // Stops the test on a mismatch, because the next two checks index the first and second action.
    ASSERT_EQ(actions, (Texts{"Construct", "AbortError"})) << Dump(undo);
    EXPECT_EQ(Attribute(Elements(Elements(undo)[0]).at(0), "ServerReference"), "22") << "the deleted connector, whole";
    EXPECT_EQ(Text(Elements(undo)[1]), "Cancelled by alice");

    xmlNode* page = AnswerTo(t, "RadAzuDiagram::Open");
    // Found by the ClientId the session gave it, which the page still carries; its server number
    // is read from this element further down.
    xmlNode* drum = Find(page, "AnnotationElement", "ClientId", "drum symbol");
    ASSERT_NE(drum, nullptr) << "the new symbol is paged";
    xmlNode* at = Find(drum, "Transform");
    EXPECT_DOUBLE_EQ(std::stod(Attribute(at, "ShiftX")), 0.45) << "where it was dragged";
    EXPECT_DOUBLE_EQ(std::stod(Attribute(at, "ShiftY")), 0.2);
    EXPECT_EQ(Attribute(Find(drum, "PresentedObjectReference"), "Type"), "ProcessVessel");
    // The stream runs from a feature on the drum's symbol to one on P-101's.
    Texts ends;
    // Follows the connector to its ends in three hops: each ConnectorPointRef names a feature, the
    // feature's element holds an AssemblyReference, and that names the symbol it belongs to.
    for (const std::string& feature : Listed(Find(page, "AnnotationElement", "ClientId", "stream connector"),
                                             "ConnectorPointRef", "ServerReference"))
        ends.push_back(Attribute(Find(Find(page, "AnnotationElement", "ServerReference", feature), "AssemblyReference"),
                                 "ServerReference"));
    // The order counts: the first end must be on the drum's symbol and the second on symbol 15.
    EXPECT_EQ(ends, (Texts{Attribute(drum, "ServerReference"), "15"}));
    EXPECT_EQ(Find(page, "AnnotationElement", "ServerReference", "35"), nullptr) << "deleted";
    EXPECT_NE(Find(page, "AnnotationElement", "ServerReference", "22"), nullptr) << "the abort kept it";
}

TEST_F(ExamplesTest, ReviewTakesEachStepWithItsPrivilegeAndTheChangeSinceTheIssueIsShownAndCompared)
{
    xmlNode* t = Run("review");
    ASSERT_NE(t, nullptr);
    // One row for each of the first answers, in the order of the script. The refused check leaves
    // Status at 2 with ErrorCode 2, and carol's check then raises Status to 3.
    const struct {
        const char* request;
        const char* client;
        const char* status;
        const char* errorCode;
    } steps[] = {
        {"DwgManagement::SubmitDiagram", "alice", "2", "0"},
        {"DwgManagement::CheckDiagram", "alice", "2", "2"}, // without CheckDocument: refused, still submitted
        {"DwgManagement::CheckDiagram", "carol", "3", "0"},
        {"DwgManagement::IssueDiagram", "dave", "4", "0"},
    };
    std::vector<xmlNode*> answers = Answers(t);
    // The loop indexes answers by row, so a shorter transcript has to stop the test here.
    ASSERT_GE(answers.size(), std::size(steps));
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].request + std::string(" by ") + steps[i].client);
        EXPECT_EQ(Attribute(answers[i], "Request"), steps[i].request);
        EXPECT_EQ(Attribute(answers[i], "Client"), steps[i].client);
        xmlNode* leaf = DocumentRecord(answers[i]);
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(Attribute(leaf, "Status"), steps[i].status);
        EXPECT_EQ(Attribute(leaf, "ErrorCode"), steps[i].errorCode);
    }
    // V-101's symbol, turned after the issue, is what changed.
    EXPECT_EQ(Listed(AnswerTo(t, "RadAzuDiagram::ShowDiagramChanges"), "AnnotationRef", "ServerReference"), Texts{"13"});
    xmlNode* compared = AnswerTo(t, "RadAzuDiagram::CompareDiagrams");
    // Status 4 is the one IssueDiagram left in the steps above, so the comparison is made against
    // the issued state and lists just that one document.
    EXPECT_EQ(Listed(Find(compared, "CompareDoc"), "Document", "Status"), Texts{"4"});
    // Only asks that 13 is among the highlighted references; others may be highlighted with it.
    EXPECT_TRUE(Holds(Listed(Find(compared, "Highlight"), "AnnotationRef", "ServerReference"), "13")) << Dump(compared);
}

TEST_F(ExamplesTest, LabelsAreHiddenListedAndShownAgainAndTheViewerSeesTheUnitSetSwitch)
{
    xmlNode* t = Run("labels");
    ASSERT_NE(t, nullptr);
    // Hiding reaches the viewer as a Delete and showing as a Construct of the same id, 74, so the
    // label keeps its identity while hidden.
    EXPECT_EQ(HeardAfter(AnswerTo(t, "RadAzuDiagram::HideLabels"), "bob"), Texts{"Delete 74"});
    EXPECT_EQ(Listed(AnswerTo(t, "RadAzuDiagram::ListHiddenLabels", 0), "AppearsOnDoc", "LabelSymbolId"), Texts{"74"});
    EXPECT_EQ(HeardAfter(AnswerTo(t, "RadAzuDiagram::ShowLabels"), "bob"), Texts{"Construct 74"});
    // The second listing comes after ShowLabels and must be empty, which shows that the label left
    // the hidden list again.
    EXPECT_EQ(Listed(AnswerTo(t, "RadAzuDiagram::ListHiddenLabels", 1), "AppearsOnDoc", "LabelSymbolId"), Texts{});

    // Each label reaches bob again: each stream label with its temperature in the Metric set's
    // unit (a tag label's one field has none).
    xmlNode* switched = AnswerTo(t, "RadAzuDiagram::DiagramUnitSet");
    // The switch sends more than these two labels, so each is looked up among the lines heard
    // instead of comparing the whole list.
    EXPECT_TRUE(Holds(HeardAfter(switched, "bob"), "Modify 74"));
    EXPECT_TRUE(Holds(HeardAfter(switched, "bob"), "Modify 16"));
    Texts temperatureUnits;
    // An event without a units field of Id 0 adds nothing, and one that has it adds a single
    // value. The list length is thus the number of label events that carry a temperature.
    for (xmlNode* event : EventsAfter(switched, "bob"))
        if (xmlNode* units = Find(event, "UnitsField", "Id", "0")) temperatureUnits.push_back(Attribute(units, "Value"));
    // The parentheses select the constructor that repeats a value: four entries, each "degC".
    EXPECT_EQ(temperatureUnits, Texts(4, "degC"));
}

TEST_F(ExamplesTest, SheetConnectorsOfTwoDiagramsAreLinkedAndUnlinkedAndTheLinkLeadsToTheOtherDiagram)
{
    xmlNode* t = Run("sheetconnectors");
    ASSERT_NE(t, nullptr);
    xmlNode* available = AnswerTo(t, "RadAzuDiagram::GetAvailableSheetConnectors");
    EXPECT_EQ(Listed(available, "SheetConnectorRef", "OtherSheetConnectorId"), Texts{"111"});
    EXPECT_EQ(Listed(available, "SheetConnectorRef", "DocumentName"), Texts{"PFD-201"});
    // Where OPC-1 leads: nowhere, then PFD-201 once linked, nowhere once unlinked.
    const char* leads[] = {"UnKnown", "PFD-201", "UnKnown"};
    // The i-th SheetConnectorInfo answer belongs to the i-th state, before the link, while linked
    // and after the unlink, so the example must keep asking at those three points.
    for (size_t i = 0; i < std::size(leads); ++i)
        EXPECT_EQ(Listed(AnswerTo(t, "RadAzuDiagram::SheetConnectorInfo", i), "SheetConnectorInfo", "OtherDiagram"),
                  Texts{leads[i]})
            << i;
    // Only the middle answer, given while the link stands, is expected to name a diagram id.
    EXPECT_EQ(Listed(AnswerTo(t, "RadAzuDiagram::SheetConnectorInfo", 1), "SheetConnectorInfo", "OtherDiagramId"),
              Texts{"102"});
    // bob, on PFD-201, hears of OPC-2's drawing (112) at the link and the unlink.
    EXPECT_TRUE(Holds(HeardAfter(AnswerTo(t, "RadAzuDiagram::LinkSheetConnectors"), "bob"), "Modify 112"));
    EXPECT_TRUE(Holds(HeardAfter(AnswerTo(t, "RadAzuDiagram::UnLinkSheetConnectors"), "bob"), "Modify 112"));
}

TEST_F(ExamplesTest, BrowsingListsTheStockpilesViewsAndObjectsAndThePipeBrowsersPipes)
{
    xmlNode* t = Run("browsing");
    ASSERT_NE(t, nullptr);
    // Each row asks whether one value appears in the nth answer to a request. ListObjects is used
    // twice in the session, so its rows differ in nth: 0 must list T-201, and 1 both pumps.
    const struct {
        const char* request;
        size_t nth;
        const char* element;
        const char* attribute;
        const char* value;
    } rows[] = {
        {"RadAzuStockpile::ListOrganisations", 0, "Organisation", "Name", "By Equipment Type"},
        {"RadAzuStockpile::ListViews", 0, "View", "Name", "PFD-201"},
        {"RadAzuStockpile::ListObjects", 0, "PresentedObjectReference", "Name", "T-201"},
        {"RadAzuStockpile::ListObjects", 1, "PresentedObjectReference", "Name", "P-101"},
        {"RadAzuStockpile::ListObjects", 1, "PresentedObjectReference", "Name", "P-201"},
        {"RadAzuPipeBrowser::ListPipes", 0, "Pipe", "Name", "TW-200"},
        {"RadAzuPipeBrowser::LoadPipe", 0, "Connection", "Name", "S-21 Transfer"},
        {"RadAzuPipeBrowser::HighlightPipe", 0, "Connection", "Document", "121"},
    };
    // Uses Holds, so further entries in a listing do not fail the test, and a failed row does not
    // stop the rows after it.
    for (const auto& row : rows)
        EXPECT_TRUE(Holds(Listed(AnswerTo(t, row.request, row.nth), row.element, row.attribute), row.value))
            << row.request << " " << row.nth << " lists no " << row.element << " " << row.attribute << "=" << row.value;
}

TEST_F(ExamplesTest, TemplatesExpandThePumpSkidWhoseItemsBothViewersHearOfAndThePageDraws)
{
    xmlNode* t = Run("templates");
    ASSERT_NE(t, nullptr);
    // Must be written in sorted order, because the names heard are sorted before the comparison;
    // "P-101" comes first since '-' sorts before 'u'.
    const Texts skid{"P-101", "PumpSkid seal pot"}; // the pump's tag, transferred, names the motor
    for (const char* client : {"alice", "bob"}) {
        Texts heard;
        for (xmlNode* event : EventsAfter(AnswerTo(t, "RadAzuDiagram::ExpandTemplate"), client))
            for (const std::string& name : Listed(Find(event, "Construct"), "PresentedObjectReference", "Name"))
                heard.push_back(name);
        // Removes the order in which the items were drawn, which this test does not fix; a name
        // heard twice would still fail, because sorting keeps repeats.
        std::sort(heard.begin(), heard.end());
        EXPECT_EQ(heard, skid) << client;
    }
    // The events show what the viewers were told, and the page loaded afterwards shows that the
    // items really stand on the diagram.
    const Texts drawn = Listed(AnswerTo(t, "RadAzuDiagram::LoadDiagram"), "PresentedObjectReference", "Name");
    for (const std::string& item : skid)
        EXPECT_TRUE(Holds(drawn, item)) << item;
}

TEST_F(ExamplesTest, PlantDataIsImportedIntoPID101ForItsViewerAndExportedAndPagedWithTheImportedItems)
{
    xmlNode* t = Run("plantdata");
    ASSERT_NE(t, nullptr);
    // The import reaches bob as one Modify of the document itself, not as a Construct for each
    // imported item.
    EXPECT_EQ(HeardAfter(AnswerTo(t, "RadAzuDiagram::ISOImport"), "bob"), Texts{"Modify 37"});
    const Texts exported = Listed(AnswerTo(t, "RadAzuDiagram::GetISOExportData"), "Equipment", "TagName");
    const Texts paged = Listed(AnswerTo(t, "RadAzuDiagram::LoadDiagram"), "PresentedObjectReference", "Name");
    // V-101 belongs to the sample plant already, so finding it beside the other tags shows that
    // the import added to the diagram and did not replace what was there.
    for (const char* tag : {"T-401", "P-401", "HV-401", "V-101"}) {
        EXPECT_TRUE(Holds(exported, tag)) << tag << " exported";
        EXPECT_TRUE(Holds(paged, tag)) << tag << " paged";
    }
}

} // namespace
