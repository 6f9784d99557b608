// The label requests end to end over the sample plant: alice and bob view PFD-100 while a label
// is hidden, listed and shown again; the labels switch unit sets, copy a case, offer a field's
// options; a diagram keeps its category filter; a script switches every diagram's unit set.
#include <iterator>
#include <string>
#include <vector>

#include "plantsessionfixture.h"

namespace {

using namespace lmqhosttest;

// Ids are held as text because they are spliced into request XML and compared with attributes and
// event lines such as "alice Delete 74".
constexpr const char* kS1Case1 = "74"; ///< the first stream label: S-1 in case 1
constexpr const char* kS1Case2 = "77"; ///< S-1 in case 2
// A label has a definition for each diagram that shows it, an object apart from the label symbol.
// This id names such a definition, so only a step that writes to the stored object can use it, not
// a label request.
constexpr const char* kS3Definition = "84";  ///< the S-3 label's definition for PFD-100
constexpr const char* kP101Tag = "16";       ///< the pump's tag label on PFD-100

// The request helpers only build text: a test joins their results into one string, runs it through
// Session or Transcript and reads the answers by position. Adding or removing a step therefore
// shifts each later index and the expected count. Transcript is used where the events sent to
// clients or the messages of a script step matter, Session where the answers are enough.
class LabelRequestsTest : public PlantSessionTest {
protected:
    // The extra text goes in right after Status="1", so it has to begin with a space and hold
    // whole attributes, as the Start and Count text of Page does.
    static std::string Diagram(const std::string& name, const std::string& client, const std::string& extra = "")
    {
        return Request("RadAzuDiagram::" + name,
                       std::string("<Document ServerReference=\"") + kPfd100 + "\" Status=\"1\"" + extra + "/>", client);
    }
    /// The client's whole page: the size request makes the lists LoadDiagram pages from (two steps).
    static std::string Page(const std::string& client)
    {
        // Both requests get the same window, and 100 is enough for the labels these tests look up
        // to come back in a single load.
        const std::string all = " Start=\"0\" Count=\"100\"";
        // This adds two answers to a session, and the labels are in the second. After one leading
        // step, for instance, the page to read is at index 2.
        return Diagram("GetDiagramSize", client, all) + Diagram("LoadDiagram", client, all);
    }
    // The request's name serves as method and as root element, so this fits only requests where
    // the two are the same, as HideLabels and ShowLabels. One label is named per request.
    static std::string Labels(const std::string& request, const char* label, const std::string& client = "alice")
    {
        return Request("RadAzuDiagram::" + request,
                       "<" + request + " DocumentId=\"" + kPfd100 + "\"><Label ServerReference=\"" + label + "\"/></" +
                           request + ">",
                       client);
    }
    // The client is passed as empty text, as in the other requests here where it makes no
    // difference who asks.
    static std::string UnitSet(const std::string& name)
    {
        return Request("RadAzuDiagram::DiagramUnitSet",
                       std::string("<DiagramUnitSet DocumentId=\"") + kPfd100 + "\" Name=\"" + name + "\"/>", "");
    }
    /// The first element of the name below the node, depth first, whose ServerReference is the
    /// id when one is given (null when none).
    static xmlNode* Find(xmlNode* node, const std::string& name, const std::string& id = "")
    {
        // The search starts with the children: the node passed in is never a match itself, so
        // FindLabel can look for a Label inside the element it has just found.
        for (xmlNode* child : Elements(node)) {
            // A child is tested before its own subtree, which gives document order. An empty id
            // switches the id test off and takes the first element of the name.
            if (NameOf(child) == name && (id.empty() || Attribute(child, "ServerReference") == id)) return child;
            if (xmlNode* found = Find(child, name, id)) return found;
        }
        return nullptr;
    }
    /// The Label of the answer's annotation element of the id (null when none).
    static xmlNode* FindLabel(xmlNode* answer, const std::string& id)
    {
        // The id belongs to the annotation element and not to the Label inside it, so the lookup
        // takes two searches, the second without an id.
        xmlNode* element = Find(answer, "AnnotationElement", id);
        return element ? Find(element, "Label") : nullptr;
    }
    /// The Values of a label's Field elements, "-" where one has none.
    static std::vector<std::string> FieldValues(xmlNode* label)
    {
        std::vector<std::string> values;
        // A null label gives an empty list, so comparing whole lists fails cleanly when the label
        // is not on the page. Indexing the result needs a label known to be there. An attribute
        // that is present but empty stays "", apart from the "-" of an absent one.
        for (xmlNode* field : label ? Elements(label) : std::vector<xmlNode*>{})
            if (NameOf(field) == "Field")
                values.push_back(xmlHasProp(field, reinterpret_cast<const xmlChar*>("Value")) ? Attribute(field, "Value")
                                                                                              : "-");
        return values;
    }
    /// The Desc of a failure's description.
    static std::string FailureDesc(xmlNode* failure)
    {
        // Only the first line of the description is read as the error element. With no line break,
        // find gives npos and substr keeps the whole text.
        const std::string description = Text(failure);
        return ErrorAttribute(description.substr(0, description.find('\n')), "Desc");
    }
};

TEST_F(LabelRequestsTest, AHiddenLabelLeavesBothViewersPagesIsListedWithTheDiagramThatShowsItAndComesBack)
{
    // The two opens make alice and bob viewers before anything changes. With each Page taking two
    // places, the first hide is step 2, bob's pages are read at 4 and 8, the list is 5, the shows
    // are 6 and 9 and the last hides are 10 and 11.
    xmlNode* transcript = Transcript(
        Diagram("OpenDiagram", "alice") + Diagram("OpenDiagram", "bob") + Labels("HideLabels", kS1Case1) + Page("bob") +
        Request("RadAzuDiagram::ListHiddenLabels", std::string("<ListHiddenLabels DocumentId=\"") + kPfd100 + "\"/>", "") +
        Labels("ShowLabels", kS1Case1) + Page("bob") + Labels("ShowLabels", kS1Case1) + Labels("HideLabels", kS1Case1) +
        Labels("HideLabels", kS1Case1));
    ASSERT_NE(transcript, nullptr);
    std::vector<Step> steps = Steps(transcript);
    ASSERT_EQ(steps.size(), 12u);
    // The client who asks is told as well as the other viewer, and the order is fixed: alice, who
    // opened the diagram first, comes first.
    const std::string hideEvents[] = {std::string("alice Delete ") + kS1Case1, std::string("bob Delete ") + kS1Case1};
    EXPECT_EQ(steps[2].events, std::vector<std::string>(std::begin(hideEvents), std::end(hideEvents)));
    EXPECT_EQ(FindLabel(steps[4].element, kS1Case1), nullptr);
    // The label of the same stream in the other case stays, so hiding works on one label symbol
    // and not on the stream it describes.
    EXPECT_NE(FindLabel(steps[4].element, kS1Case2), nullptr);

    // The answer's first element is the list itself, and below it stands one entry for each
    // diagram asked about, here one.
    std::vector<xmlNode*> lists = Elements(Elements(steps[5].element)[0]);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(Attribute(lists[0], "DocumentId"), kPfd100);
    std::vector<xmlNode*> appears = Elements(lists[0]);
    ASSERT_EQ(appears.size(), 1u);
    EXPECT_EQ(NameOf(appears[0]), "AppearsOnDoc");
    EXPECT_EQ(Attribute(appears[0], "TemplateName"), "Stream Data");
    // The entry is filed under PFD-100, where the label is hidden, but this name is the diagram
    // that still shows it. That remaining definition is what makes ShowLabels possible later.
    EXPECT_EQ(Attribute(appears[0], "Name"), "PID-101");
    EXPECT_EQ(Attribute(appears[0], "LabelSymbolId"), kS1Case1);
    EXPECT_EQ(Attribute(appears[0], "AttachedTo"), "S-1 Drum outlet");

    const std::string showEvents[] = {std::string("alice Construct ") + kS1Case1, std::string("bob Construct ") + kS1Case1};
    EXPECT_EQ(steps[6].events, std::vector<std::string>(std::begin(showEvents), std::end(showEvents)));
    // This has to stop the test when the label is missing, since the next line indexes the values
    // and FieldValues gives an empty list for null.
    ASSERT_NE(FindLabel(steps[8].element, kS1Case1), nullptr);
    EXPECT_EQ(FieldValues(FindLabel(steps[8].element, kS1Case1))[1], "298.15");
    // Shown already: nothing is made and nobody hears of it.
    EXPECT_EQ(NameOf(steps[9].element), "Answer");
    EXPECT_TRUE(steps[9].events.empty());
    // One definition for PFD-100 again: the first hide takes it, the second finds none.
    EXPECT_EQ(steps[10].events.size(), 2u);
    // The second hide is a failure and not a silent success, unlike the second show above, which
    // is answered normally and sends nothing.
    ASSERT_EQ(NameOf(steps[11].element), "Failure");
    EXPECT_EQ(FailureDesc(steps[11].element), "A label definition could not be found for this label");
    EXPECT_TRUE(steps[11].events.empty());
}

// A tag label has its definitions as a stream label has: every label request serves it.
TEST_F(LabelRequestsTest, ATagLabelIsHiddenListedWithItsItemShownAgainAndServedByTheOtherLabelRequests)
{
    // Only bob opens the diagram, while alice, the default client of Labels, does the hiding and
    // showing. The event lists below thus hold bob alone: events go to viewers, and asking does
    // not make a client one.
    xmlNode* transcript = Transcript(
        Diagram("OpenDiagram", "bob") + Labels("HideLabels", kP101Tag) +
        Request("RadAzuDiagram::ListHiddenLabels", std::string("<ListHiddenLabels DocumentId=\"") + kPfd100 + "\"/>", "") +
        Page("bob") + Labels("ShowLabels", kP101Tag) + Page("bob") +
        Request("RadAzuDiagram::CopyLabelCase", std::string("<CopyLabelCase DocumentId=\"") + kPfd100 +
                                                    "\" LabelSymbolId=\"" + kP101Tag + "\" FromCaseId=\"1\" ToCaseId=\"2\"/>", "") +
        Request("RadAzuDiagram::QueryFieldEnum", std::string("<QueryFieldEnum DocumentId=\"") + kPfd100 + "\" LabelId=\"" +
                                                     kP101Tag + "\" FieldId=\"1\"/>", ""));
    ASSERT_NE(transcript, nullptr);
    std::vector<Step> steps = Steps(transcript);
    ASSERT_EQ(steps.size(), 10u);
    // For CopyLabelCase, step 8, this is the only check: a tag label must be accepted, whatever
    // the copy changes.
    for (const Step& step : steps) EXPECT_EQ(NameOf(step.element), "Answer") << Text(step.element);
    EXPECT_EQ(steps[1].events, std::vector<std::string>{std::string("bob Delete ") + kP101Tag});
    std::vector<xmlNode*> lists = Elements(Elements(steps[2].element)[0]);
    ASSERT_EQ(lists.size(), 1u);
    std::vector<xmlNode*> appears = Elements(lists[0]);
    ASSERT_EQ(appears.size(), 1u);
    EXPECT_EQ(Attribute(appears[0], "TemplateName"), "Equipment Tag");
    EXPECT_EQ(Attribute(appears[0], "Name"), "PID-101");
    EXPECT_EQ(Attribute(appears[0], "LabelSymbolId"), kP101Tag);
    EXPECT_EQ(Attribute(appears[0], "AttachedTo"), "P-101");
    EXPECT_EQ(FindLabel(steps[4].element, kP101Tag), nullptr);
    EXPECT_EQ(steps[5].events, std::vector<std::string>{std::string("bob Construct ") + kP101Tag});
    EXPECT_EQ(FieldValues(FindLabel(steps[7].element, kP101Tag)), std::vector<std::string>{"P-101"});
    // The tag's one field is text: no options.
    std::vector<xmlNode*> groups = Elements(Elements(steps[9].element)[0]);
    // A field without options still gets its group element, only with nothing in it, so a client
    // can tell this from a failure.
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(NameOf(groups[0]), "QueryFieldEnum");
    EXPECT_TRUE(Elements(groups[0]).empty());
}

TEST_F(LabelRequestsTest, ALabelHiddenOnEveryDiagramGoesAndItsViewerHearsOfItOnce)
{
    // PID-101 comes first on purpose. Nobody views it, so that hide is silent, and the later hide
    // on PFD-100 takes the label's last definition while alice is watching.
    const std::string onPid101 = std::string("<HideLabels DocumentId=\"37\"><Label ServerReference=\"") + kS1Case1 +
                                 "\"/></HideLabels>";
    xmlNode* transcript = Transcript(
        Diagram("OpenDiagram", "alice") + Request("RadAzuDiagram::HideLabels", onPid101, "bob") +
        Labels("HideLabels", kS1Case1, "bob") + Labels("ShowLabels", kS1Case1));
    ASSERT_NE(transcript, nullptr);
    std::vector<Step> steps = Steps(transcript);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_TRUE(steps[1].events.empty()) << "nobody views PID-101";
    EXPECT_EQ(steps[2].events, std::vector<std::string>{std::string("alice Delete ") + kS1Case1});
    // In the first test the label could be shown again because PID-101 still had a definition.
    // Here none is left, the label symbol goes with the last one, and its id no longer finds
    // anything.
    EXPECT_EQ(Attribute(steps[3].element, "HRESULT"), "0x8004B001") << "the label is gone";
}

TEST_F(LabelRequestsTest, TheLabelsOfADiagramShowTheStreamsInTheUnitsOfTheSetItSwitchesTo)
{
    // Each switch is followed by a two-step page, so the loaded pages are answers 2, 5 and 8.
    std::vector<xmlNode*> answers = Session(UnitSet("Metric") + Page("") + UnitSet("Imperial") + Page("") +
                                            UnitSet("Nowhere") + Page(""));
    ASSERT_EQ(answers.size(), 9u);
    // This covers the switch to "Nowhere" too: an unknown set name is accepted and not refused.
    for (xmlNode* answer : answers) EXPECT_EQ(NameOf(answer), "Answer");
    // The figures follow from the stored ones in the last list: 298.15 - 273.15 = 25, 250000 /
    // 100000 = 2.5 and 12.5 * 3600 = 45000. Imperial then gives 25 * 1.8 + 32 = 77. The first and
    // last fields are text and stay the same in each set.
    EXPECT_EQ(FieldValues(FindLabel(answers[2], kS1Case1)),
              (std::vector<std::string>{"S-1 Drum outlet", "25", "2.5", "45000", "Liquid"}));
    EXPECT_EQ(FieldValues(FindLabel(answers[5], kS1Case1)),
              (std::vector<std::string>{"S-1 Drum outlet", "77", "36.2594344325523", "99208.01798319491", "Liquid"}));
    // A set no unit family knows: each unit is its family's stored one.
    EXPECT_EQ(FieldValues(FindLabel(answers[8], kS1Case1)),
              (std::vector<std::string>{"S-1 Drum outlet", "298.15", "250000", "12.5", "Liquid"}));
    // Saved: another process pages what the last set left.
    std::vector<xmlNode*> later = Session(UnitSet("Metric"));
    ASSERT_EQ(later.size(), 1u);
    later = Session(Page(""));
    ASSERT_EQ(later.size(), 2u);
    // Without the saved set this would not read 2.5: the session before the Metric switch had left
    // the diagram on "Nowhere", which shows 250000.
    EXPECT_EQ(FieldValues(FindLabel(later[1], kS1Case1))[2], "2.5");
}

TEST_F(LabelRequestsTest, ACaseIsCopiedOnlyWhenBothCasesAreNamed)
{
    // The case attributes are passed as text, each with a leading space, so that one of them can
    // be left out altogether.
    auto copy = [](const std::string& cases) {
        return Request("RadAzuDiagram::CopyLabelCase", std::string("<CopyLabelCase DocumentId=\"") + kPfd100 +
                                                           "\" LabelSymbolId=\"" + kS1Case2 + "\"" + cases + "/>", "");
    };
    std::vector<xmlNode*> answers =
        Session(copy(" FromCaseId=\"1\"") + Page("") + copy(" FromCaseId=\"1\" ToCaseId=\"2\"") + Page(""));
    ASSERT_EQ(answers.size(), 6u);
    ASSERT_EQ(NameOf(answers[0]), "Failure");
    EXPECT_EQ(FailureDesc(answers[0]),
              "Unable to copy the labels case information as some of the required information is missing");
    // Paging between the two copies shows that the refused one wrote nothing: the second case
    // keeps its own 303.15 and its two fields without a value.
    EXPECT_EQ(FieldValues(FindLabel(answers[2], kS1Case2)),
              (std::vector<std::string>{"S-1 Drum outlet", "303.15", "-", "-", "Liquid"}));
    EXPECT_EQ(NameOf(answers[3]), "Answer");
    // The copy overwrites 303.15 and fills both gaps from case 1. The third value reads 250 and
    // not 250000 because no unit set is switched here, so the diagram pages in the set it already
    // had.
    EXPECT_EQ(FieldValues(FindLabel(answers[5], kS1Case2)),
              (std::vector<std::string>{"S-1 Drum outlet", "298.15", "250", "12.5", "Liquid"}));
}

TEST_F(LabelRequestsTest, AnEnumeratedFieldOffersItsOptionsAndADiagramKeepsItsFilter)
{
    // Field 5 is the one whose value the stream label pages fifth, as "Liquid". The tag label's
    // text field in the test above gives an empty group for the same request.
    std::vector<xmlNode*> answers =
        Session(Request("RadAzuDiagram::QueryFieldEnum", std::string("<QueryFieldEnum DocumentId=\"") + kPfd100 +
                                                             "\" LabelId=\"" + kS1Case1 + "\" FieldId=\"5\"/>", "") +
                Request("RadAzuDiagram::SetFilteredCategories",
                        std::string("<FilteredCategories DiagramId=\"") + kPfd100 + "\" Filtered=\"Pipes; labels ;X\"/>", "") +
                Diagram("OpenDiagram", ""));
    ASSERT_EQ(answers.size(), 3u);
    std::vector<xmlNode*> groups = Elements(Elements(answers[0])[0]);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(NameOf(groups[0]), "QueryFieldEnum");
    std::vector<std::string> options;
    for (xmlNode* option : Elements(groups[0])) options.push_back(NameOf(option) + ":" + Text(option));
    // The list is compared whole, so the order of the options counts as well as their text.
    EXPECT_EQ(options, (std::vector<std::string>{"Option:Liquid", "Option:Vapour", "Option:Mixed"}));
    EXPECT_EQ(NameOf(answers[1]), "Answer");
    ASSERT_NE(DocumentRecord(answers[2]), nullptr);
    // The filter comes back exactly as sent, with its spaces and its lower case, so it is kept as
    // plain text and not split, trimmed or put in order. It is read from a later OpenDiagram, not
    // from the answer to the request that set it.
    EXPECT_EQ(Attribute(DocumentRecord(answers[2]), "Filtered"), "Pipes; labels ;X");
}

TEST_F(LabelRequestsTest, BadInputIsRefusedWithItsOwnFailureAndChangesNothing)
{
    std::vector<xmlNode*> answers =
        Session(Labels("HideLabels", kPfd100) + Labels("ShowLabels", "999999") +
                Request("RadAzuDiagram::SetFilteredCategories", "<FilteredCategories DiagramId=\"999999\"/>", "") +
                // A case beyond 32 bits is no whole number; a whole number may still name no case.
                Request("RadAzuDiagram::CopyLabelCase", std::string("<CopyLabelCase DocumentId=\"") + kPfd100 +
                                                            "\" LabelSymbolId=\"" + kS1Case1 +
                                                            "\" FromCaseId=\"1\" ToCaseId=\"4294967298\"/>", "") +
                Request("RadAzuDiagram::CopyLabelCase", std::string("<CopyLabelCase DocumentId=\"") + kPfd100 +
                                                            "\" LabelSymbolId=\"" + kS1Case1 +
                                                            "\" FromCaseId=\"1\" ToCaseId=\"99\"/>", "") +
                Page(""));
    ASSERT_EQ(answers.size(), 7u);
    // The id sent is that of the diagram itself: an object that exists but is no label fails as a
    // label without a definition does, while the unknown id 999999 gets a different failure.
    EXPECT_EQ(FailureDesc(answers[0]), "A label definition could not be found for this label");
    EXPECT_EQ(Attribute(answers[1], "HRESULT"), "0x8004B001");
    EXPECT_EQ(Attribute(answers[2], "HRESULT"), "0x8004B001");
    EXPECT_EQ(Attribute(answers[3], "HRESULT"), "0x80070057");
    // 4294967298 is 2^32 + 2. Cut down to 32 bits it would become 2, a real case, and the copy
    // would go ahead, so the number has to be refused while it is being read.
    EXPECT_EQ(FailureDesc(answers[3]), "The value '4294967298' of ToCaseId is not a whole number");
    EXPECT_EQ(Attribute(answers[4], "HRESULT"), "0x8004B001");
    // 99 passes as a number and fails only when the case is looked up, hence the not-found result
    // here and not the bad-argument one above.
    EXPECT_EQ(FailureDesc(answers[4]), "No case with this id");
    EXPECT_NE(FindLabel(answers[6], kS1Case1), nullptr);
}

TEST_F(LabelRequestsTest, AllDiagramsSwitchUnitSetsBesideOneThatFailsAndTheFailureIsToldOnce)
{
    // S-3's label names a template the store lacks: PFD-100 fails after its earlier labels.
    xmlNode* transcript = Transcript(
        std::string("<Write Client=\"alice\"><Set Object=\"") + kS3Definition + "\" Attribute=\"TemplateId\" Value=\"Missing\"/></Write>\n" +
        "<Invoke Client=\"alice\" Method=\"ChangeDiagramDimensionSet\"><Arg Type=\"BSTR\">Metric</Arg></Invoke>\n" + Page(""));
    // The Write step breaks the definition before the switch runs, in the same session. It and the
    // Invoke are one step each, which puts the loaded page at index 3.
    ASSERT_NE(transcript, nullptr);
    std::vector<Step> steps = Steps(transcript);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(NameOf(steps[1].element), "Invoked");
    // The call as a whole succeeds even though a diagram failed. The failure is told only in the
    // messages, so a script that looks at the result alone does not learn of it.
    EXPECT_EQ(Attribute(steps[1].element, "HRESULT"), "0x00000000");
    // The label's trigger, refreshed first, fails on the missing template and reports it; the
    // switch then tells which diagram failed.
    std::vector<std::string> messages = Messages(steps[1].element);
    ASSERT_EQ(messages.size(), 2u);
    // Searching backwards from position 0 makes this a test of how the message begins, leaving the
    // rest of the error element open.
    EXPECT_EQ(messages[0].rfind("error: <LMError Desc=\"No template named Missing in the template store\"", 0), 0u)
        << messages[0];
    // This one is compared in full, so a change to the program's wording has to be made here too.
    EXPECT_EQ(messages[1], "note: The following error(s) occured while changing the dimension set...\n\n"
                           "No template named Missing in the template store - PFD-100");
    ASSERT_NE(FindLabel(steps[3].element, kS1Case1), nullptr);
    // 25 is the Metric value: the labels refreshed before the failing one keep the new units, and
    // nothing is rolled back.
    EXPECT_EQ(FieldValues(FindLabel(steps[3].element, kS1Case1))[1], "25");
}

TEST_F(LabelRequestsTest, AScriptGetsTheRealFieldsOfADiagramThroughItsServices)
{
    xmlNode* transcript = Transcript(std::string("<Invoke Client=\"alice\" Method=\"GetRealFieldsWithUOM\" Services=\"7\" Item=\"") +
                                     kPfd100 + "\"/>\n");
    ASSERT_NE(transcript, nullptr);
    xmlNode* out = Find(transcript, "Out");
    ASSERT_NE(out, nullptr);
    const std::string fields = Text(out);
    // Only the first field is compared, up to and including its "/>", so later fields may change
    // freely. If there were no "/>", npos + 2 would wrap round to 1 and the comparison would fail
    // on a single character.
    EXPECT_EQ(fields.substr(0, fields.find("/>") + 2), R"(<Fields><Field OID="19" Name="Temperature" Value="298.15 K"/>)");
}

TEST_F(LabelRequestsTest, TextThatIsNotXmlIsReportedToTheHostExceptByTheFilterRequest)
{
    // The start tag is never closed, so parsing fails before the root element's name can matter,
    // and one file serves all three requests.
    const fs::path text = Write("bad.xml", "<HideLabels");
    const struct {
        const char* request;
        bool reported;
    } cases[] = {{"RadAzuDiagram::HideLabels", true},
                 {"RadAzuDiagram::DiagramUnitSet", true},
                 {"RadAzuDiagram::SetFilteredCategories", false}};
    for (const auto& c : cases) {
        HostRun r = Lmqhost({"--trace", c.request, text.string()});
        // The exit status is the same for each request. Only the extra error line on the error
        // stream sets the filter request apart.
        EXPECT_EQ(r.status, 1) << c.request;
        EXPECT_NE(r.err.find("\n0xC00CE5A1 <LMError"), std::string::npos) << c.request;
        // The leading line break ties the match to the start of a line, so the "<LMError" that
        // follows the result code above is not taken for a report. The comparison checks both
        // ways: the line must be there when expected and absent when not.
        EXPECT_EQ(r.err.find("\nerror: <LMError") != std::string::npos, c.reported) << c.request;
    }
}

} // namespace
