// Primitives, text boxes, copies and clones end to end: an lmqhost session over a copy of the
// sample plant sends one modify message per table and a second process pages PFD-100 from the
// saved plant; what was sent comes back, everything else as it was, a viewer hears of each change,
// and a refused message changes nothing.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "modifyfixture.h"
#include "plantsessionfixture.h"

namespace {

using namespace lmqhosttest;

// Scripts modify requests as XML text, runs them through Session and checks the answers, the
// events and the pages that come back. ModifyOf and ConstructOf build single actions, Modify wraps
// a run of them into one request by alice, and Load adds the two requests that page the diagram.
// Items turns a page into a map so that two pages can be compared, and Heard reads the first
// session's events from the fixture's documents. The tests pick answers by their place in the
// script, so a request added to a script shifts the indexes after it.
const char kAuthor[] =
    R"(<Client Id="alice" Privileges="Author Drawing;View Drawing;Markup Drawing;Print Drawing;Export Drawing" Discipline="Process"/>)"
    "\n";
// bob has the view privilege alone. His OpenDiagram request gets an answer of its own, so a script
// with kViewer in front has one answer more than its other requests account for.
const char kViewer[] =
    R"(<Client Id="bob" Privileges="View Drawing" Discipline="Process"/>)"
    "\n"
    R"(<Request Name="RadAzuDiagram::OpenDiagram" Client="bob"><Document ServerReference="2" Status="1"/></Request>)"
    "\n";

class ModifyPrimitivesTest : public PlantSessionTest {
protected:
    // Adds two answers to a session, the size and then the page, so the page is at index 1 when
    // Load comes first. The tests take this one page, from item 0 with a count of 200, as the
    // whole diagram.
    static std::string Load()
    {
        return Request("RadAzuDiagram::GetDiagramSize", R"(<Document ServerReference="2" Status="1"/>)", "alice") +
               Request("RadAzuDiagram::LoadDiagram", R"(<Document ServerReference="2" Status="1" Start="0" Count="200" Last="1"/>)",
                       "alice");
    }
    // Puts all the actions into a single message, which has one answer for the lot. The text is
    // pasted in unescaped, so it must already be well-formed markup.
    static std::string Modify(const std::string& actions)
    {
        return Request("RadAzuDiagram::Modify", "<Modifications DocumentId=\"2\">" + actions + "</Modifications>", "alice");
    }
    /// What the client was told of in the first session's events: "Modify 35" for a changed item,
    /// "Construct pt" for a new one (by its client id).
    std::set<std::string> Heard(const std::string& client)
    {
        // A set, so an item reported twice counts once, and the caller can erase each expected
        // entry and see what is left over.
        std::set<std::string> heard;
        // Reads documents.front(), the transcript of the first session, so later sessions of the
        // same test do not disturb the result. Below an Event come the document, the action and
        // then the item, one loop for each level.
        for (xmlNode* event : Elements(xmlDocGetRootElement(documents.front().get())))
            if (Name(event) == "Event" && Attribute(event, "Client") == client)
                for (xmlNode* modifyDoc : Elements(event))
                    for (xmlNode* action : Elements(modifyDoc))
                        for (xmlNode* item : Elements(action))
                            heard.insert(Name(action) + " " +
                                         (Name(action) == "Construct" ? Attribute(item, "ClientId") : Attribute(item, "ServerReference")));
        return heard;
    }
    /// The page's items by ServerReference, as markup.
    static std::map<std::string, std::string> Items(xmlNode* page)
    {
        // Only elements directly below a document become entries. An item nested in another, such
        // as a label among a connector's parts, is compared as part of the markup of the item
        // around it.
        std::map<std::string, std::string> items;
        for (xmlNode* response : Elements(page))
            for (xmlNode* document : Elements(response))
                for (xmlNode* item : Elements(document))
                    if (Name(item) == "AnnotationElement") items[Attribute(item, "ServerReference")] = Dump(item);
        return items;
    }
};

/// What one action drew, as the page shows it: "Element@attribute=value" of the item named by
/// its ServerReference or, for a new item, its ClientId.
struct Row {
    // The markup of one whole action, ready to be joined with others inside a message.
    std::string action;
    std::string item; // "33", or "client:pt"
    std::vector<std::string> shows;
};

// Names an existing item by its server id. What the primitive leaves out is meant to stay as it
// is, which the rows for 33, 35 and 36 rely on.
std::string ModifyOf(const std::string& id, const std::string& primitive)
{
    return "<Modify><AnnotationElement ServerReference=\"" + id + "\"><Primitive>" + primitive +
           "</Primitive></AnnotationElement></Modify>";
}

// A new item has no server id yet, so the client id is the handle by which the test finds it again
// in the page and in the events. The fixed MarkUp and Category values are checked once, by the
// "pt" row.
std::string ConstructOf(const std::string& clientId, const std::string& primitive)
{
    return "<Construct><AnnotationElement ClientId=\"" + clientId + "\" MarkUp=\"True\" Category=\"Review\"><SubClass/><Primitive>" +
           primitive + "</Primitive></AnnotationElement></Construct>";
}

// CDATA cannot contain "]]>", so the text is split: the first section ends with "]]" and the
// second starts with ">", which together read "a < b & c ]]> d". The colour values 11, 12 and 13
// and the four margins all differ, so a value stored in the wrong place shows up.
const char kTextBox[] =
    R"(<TextBox x="0.001" y="0.002" Width="0.03" WidthLock="1" Height="0.004" HeightLock="1" Angle="1.5707963" Units="2" Flow="1")"
    R"( Orientation="Down" Shadow="1" Font="Courier" FontSize="0.0035" Bold="1" Italic="True" Underlined="False">)"
    R"(<TextContent><![CDATA[a < b & c ]]]]><![CDATA[> d]]></TextContent><FillColour Value="11"/><FontColour Value="12"/>)"
    R"(<Justification Vertical="1" Horizontal="2"/><Alignment Vertical="3" Horizontal="4"/>)"
    R"(<BorderStyle LineStyle="Dash" Width="0.0005" Value="13"/><Margins Top="0.005" Bottom="0.006" Left="0.0075" Right="0.008"/></TextBox>)";

// Sends every row in one message, reads the saved page in a second session, then strikes off each
// expected item and event. What remains must be unchanged items, the new ones and no events.
TEST_F(ModifyPrimitivesTest, EveryShapeAndTextBoxComesBackAsSentAndNothingElseChanges)
{
    // Eight rows construct an item and five modify one; the size check at the end depends on these
    // two numbers. Row 33 sends its primitive as line2D and expects Line2d back, with the x1, y1
    // and y2 it did not send still in place.
    const Row rows[] = {
        {ConstructOf("pt", R"(<Style BaseStyle="Thin"><Colour Value="3"/></Style><Point2d x="0.01" y="0.02"/>)"), "client:pt",
         {"AnnotationElement@Category=Review", "AnnotationElement@MarkUp=True", "Style@BaseStyle=Thin", "Colour@Value=3",
          "Point2d@x=0.01", "Point2d@y=0.02"}},
        {ConstructOf("ln", R"(<Line2d x1="0.001" y1="0.002" x2="0.003" y2="0.0045"/>)"), "client:ln",
         {"Line2d@x1=0.001", "Line2d@y1=0.002", "Line2d@x2=0.003", "Line2d@y2=0.0045"}},
        {ConstructOf("rc", R"(<Rectangle2d x="0.001" y="0.002" Width="0.003" Height="0.004" Angle="0.5" Orientation="Up"/>)"),
         "client:rc",
         {"Rectangle2d@x=0.001", "Rectangle2d@y=0.002", "Rectangle2d@Width=0.003", "Rectangle2d@Height=0.004",
          "Rectangle2d@Angle=0.5", "Rectangle2d@Orientation=Up"}},
        {ConstructOf("ci", R"(<Circle2d cx="0.001" cy="0.002" Radius="0.003"/>)"), "client:ci",
         {"Circle2d@cx=0.001", "Circle2d@cy=0.002", "Circle2d@Radius=0.003"}},
        {ConstructOf("ar", R"(<Arc2d sx="0.001" sy="0.002" ex="0.003" ey="0.004" cx="0.005" cy="0.006" Orientation="CW"/>)"),
         "client:ar",
         {"Arc2d@sx=0.001", "Arc2d@sy=0.002", "Arc2d@ex=0.003", "Arc2d@ey=0.004", "Arc2d@cx=0.005", "Arc2d@cy=0.006",
          "Arc2d@Orientation=CW"}},
        {ConstructOf("el", R"(<Ellipse2d cx="0.001" cy="0.002" mx="0.003" my="0.004" Ratio="0.5" Orientation="CCW"/>)"),
         "client:el",
         {"Ellipse2d@cx=0.001", "Ellipse2d@cy=0.002", "Ellipse2d@mx=0.003", "Ellipse2d@my=0.004", "Ellipse2d@Ratio=0.5",
          "Ellipse2d@Orientation=CCW"}},
        {ConstructOf("ea", R"(<EllipticArc2d cx="0.001" cy="0.002" mx="0.003" my="0.004" Ratio="0.5" StartAngle="0.5")"
                           R"( EndAngle="1.5707963" Orientation="CW"/>)"),
         "client:ea",
         {"EllipticArc2d@cx=0.001", "EllipticArc2d@cy=0.002", "EllipticArc2d@mx=0.003", "EllipticArc2d@my=0.004",
          "EllipticArc2d@Ratio=0.5", "EllipticArc2d@StartAngle=0.5", "EllipticArc2d@EndAngle=1.5707963",
          "EllipticArc2d@Orientation=CW"}},
        {ConstructOf("tx", kTextBox), "client:tx",
         {"TextContent@=a < b & c ]]> d", "TextBox@x=0.001", "TextBox@y=0.002", "TextBox@Width=0.03", "TextBox@WidthLock=1",
          "TextBox@Height=0.004", "TextBox@HeightLock=1", "TextBox@Angle=1.5707963", "TextBox@Units=2", "TextBox@Flow=1",
          "TextBox@Orientation=Down", "TextBox@Shadow=1", "TextBox@Font=Courier", "TextBox@FontSize=0.0035", "TextBox@Bold=1",
          "TextBox@Italic=True", "TextBox@Underlined=False", "FillColour@Value=11", "FontColour@Value=12",
          "Justification@Vertical=1", "Justification@Horizontal=2", "Alignment@Vertical=3", "Alignment@Horizontal=4",
          "BorderStyle@LineStyle=Dash", "BorderStyle@Width=0.0005", "BorderStyle@Value=13", "Margins@Top=0.005",
          "Margins@Bottom=0.006", "Margins@Left=0.0075", "Margins@Right=0.008"}},
        // The sample's mark-up and title: some values sent, the others as they were.
        {ModifyOf("33", R"(<Style BaseStyle="Normal"><Colour Value="255"/></Style><line2D x2="0.2"/>)"), "33",
         {"Line2d@x1=0.14", "Line2d@y1=0.04", "Line2d@x2=0.2", "Line2d@y2=0.04", "Colour@Value=255"}},
        // Only a Style: the style changes (its colour left out is cleared) and the line stays.
        {ModifyOf("34", R"(<Style BaseStyle="Dotted"/>)"), "34",
         {"Style@BaseStyle=Dotted", "Colour@=<none>", "Line2d@x1=0.14", "Line2d@y2=0.08"}},
        {ModifyOf("35", R"(<Circle2d Radius="0.03"/>)"), "35", {"Circle2d@Radius=0.03", "Circle2d@cx=0.16", "Circle2d@cy=0.06"}},
        {ModifyOf("36", R"(<Rectangle2d Width="0.075" Orientation="Up"/>)"), "36",
         {"Rectangle2d@Width=0.075", "Rectangle2d@Orientation=Up", "Rectangle2d@x=0.25", "Rectangle2d@Height=0.04"}},
        {ModifyOf("32", R"(<TextBox Font="Courier"><TextContent><![CDATA[New ]]]]><![CDATA[> title]]></TextContent><FontColour Value="5"/></TextBox>)"),
         "32",
         {"TextContent@=New ]]> title", "TextBox@Font=Courier", "TextBox@x=0.7", "TextBox@Bold=True", "TextBox@FontSize=0.0035",
          "FontColour@Value=5", "FillColour@=<none>"}},
    };
    // Joined in row order into one request, so a single refused row fails the whole test at the
    // HRESULT check.
    std::string actions;
    for (const Row& row : rows)
        actions += row.action;
    // bob views the diagram while alice edits it; the page is read back by a second process.
    std::vector<xmlNode*> edit = Session(std::string(kAuthor) + kViewer + Load() + Modify(actions));
    // The answers are bob's OpenDiagram, alice's two from Load and the Modify, so index 2 is the
    // page before the change and index 3 the result.
    ASSERT_EQ(edit.size(), 4u);
    // 0x00000001 is S_FALSE, which COM counts as a success code, since its top bit is clear.
    ASSERT_EQ(Attribute(edit[3], "HRESULT"), "0x00000001") << Dump(edit[3]);
    std::vector<xmlNode*> read = Session(kAuthor + Load());
    ASSERT_EQ(read.size(), 2u);
    // The first page was requested ahead of the Modify in the same session, so it shows the state
    // before the change; the second comes from the later session.
    std::map<std::string, std::string> before = Items(edit[2]), after = Items(read[1]);
    std::set<std::string> heard = Heard("bob");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        // The prefix "client:" has 7 characters, so "client:pt" gives the client id "pt" below.
        bool made = row.item.starts_with("client:");
        xmlNode* item = made ? Find(read[1], "AnnotationElement", "ClientId", row.item.substr(7))
                             : Find(read[1], "AnnotationElement", "ServerReference", row.item);
        ASSERT_NE(item, nullptr);
        if (made) {
            // The server id of a new item must not be one that an item already had before the
            // message.
            EXPECT_EQ(before.count(Attribute(item, "ServerReference")), 0u);
            // erase returns 1 only if the entry was there, so this checks the event and strikes it
            // off in one go.
            EXPECT_EQ(heard.erase("Construct " + row.item.substr(7)), 1u);
        } else {
            // A modified item is taken out here because its markup is meant to differ. New items
            // stay in the map and are counted at the end.
            after.erase(row.item);
            EXPECT_EQ(heard.erase("Modify " + row.item), 1u);
        }
        for (const std::string& shown : row.shows) {
            // For "Point2d@x=0.01" the '@' is at 7 and the '=' at 9, so the element is "Point2d"
            // and the attribute the 9 - 7 - 1 = 1 character "x".
            std::string element = shown.substr(0, shown.find('@'));
            std::string attribute = shown.substr(shown.find('@') + 1, shown.find('=') - shown.find('@') - 1);
            xmlNode* node = Find(item, element);
            std::string value = !node ? "<none>" : attribute.empty() ? Text(node) : Attribute(node, attribute.c_str());
            // Rebuilds the whole string instead of cutting out the expected value, so a mismatch
            // prints the element and attribute along with both values.
            EXPECT_EQ(element + "@" + attribute + "=" + value, shown) << Dump(item);
        }
    }
    // Every item the message did not name is as it was.
    for (const auto& [id, markup] : after) {
        // New items have no earlier markup to compare with. The check also keeps before[id] from
        // inserting an empty entry, which would spoil the size comparison below.
        if (before.count(id)) {
            EXPECT_EQ(markup, before[id]);
        }
    }
    // The loop above sees only items that are still there, so a lost one is noticed here: the 5
    // modified items were erased from the map and the 8 constructed ones added.
    EXPECT_EQ(after.size(), before.size() - 5 + 8);
    EXPECT_EQ(heard, std::set<std::string>{}) << "events of nothing sent";
}

// Runs each bad message as its own request in one session, between two loads of the page, so a
// change left behind by any of them shows in the last page.
TEST_F(ModifyPrimitivesTest, ARefusedMessageFailsWithItsReasonAndChangesNothing)
{
    struct Failure {
        std::string actions;
        const char* hresult;
        std::string description;
    };
    // A valid action put ahead of a bad one, so that the message fails after work that could have
    // succeeded by itself.
    const std::string copy = R"(<CopyConstructor><PresentedObjectReference ServerReference="7" ClientId="c"/></CopyConstructor>)";
    // The first row likewise has a valid Style before its unknown primitive, so the style of 36
    // must not stick. "nan" is refused although strtod would read it as a number.
    const Failure rows[] = {
        // (the message's line feed reads back as a space from the description's attribute)
        {ModifyOf("36", R"(<Style BaseStyle="Other"/><Polygon2d x="1"/>)"), "0x80004005", "Unknown primitive type requested "},
        {copy + ModifyOf("35", R"(<Circle2d Radius="nan"/>)"), "0x80070057", "The value 'nan' of Radius is not a number"},
        {ConstructOf("bad", R"(<TextBox x="1" y="abc"/>)"), "0x80070057", "The value 'abc' of y is not a number"},
        {"<CopyConstructor/>", "0x80004005", "Invalid XML"},
        {R"(<CloneConstructor><AnnotationElement ServerReference="7"/></CloneConstructor>)", "0x80004005",
         "Unknown node name, AnnotationElement was passed"},
        {R"(<CopyConstructor><PresentedObjectReference ServerReference="7"/>text</CopyConstructor>)", "0x80004002",
         "The last child of the action is no element"},
        {R"(<CloneConstructor><PresentedObjectReference ClientId="nobody"/></CloneConstructor>)", "0x80004005",
         "Cannot find referenced equipment frame with client ID nobody"},
        // A frame or a diagram copied would be an object no diagram shows.
        {R"(<CopyConstructor><PresentedObjectReference ServerReference="33" ClientId="c"/></CopyConstructor>)", "0x80070057",
         "The object with id 33 is not a plant object"},
        {R"(<CloneConstructor><PresentedObjectReference ServerReference="2" ClientId="c"/></CloneConstructor>)", "0x80070057",
         "The object with id 2 is not a plant object"},
    };
    std::string steps = kAuthor + Load();
    for (const Failure& row : rows)
        steps += Modify(row.actions);
    std::vector<xmlNode*> answers = Session(steps + Load());
    // One answer for each row, plus two from the Load before them and two from the Load after.
    ASSERT_EQ(answers.size(), std::size(rows) + 4);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].actions);
        // The first two answers belong to the opening Load, so row i is answered at i + 2.
        xmlNode* failure = answers[i + 2];
        EXPECT_EQ(Attribute(failure, "HRESULT"), rows[i].hresult);
        std::string text = Text(failure);
        // The failure's text is cut just behind its first "/>", so that ErrorAttribute is given a
        // single element to read Desc from.
        EXPECT_EQ(ErrorAttribute(text.substr(0, text.find("/>") + 2), "Desc"), rows[i].description);
    }
    // Compares ids and markup together, so an added, lost or altered item makes the maps differ.
    EXPECT_EQ(Items(answers[1]), Items(answers.back()));
}

TEST_F(ModifyPrimitivesTest, ACopyOrCloneIsANewItemThatALaterSymbolOfTheMessagePresents)
{
    struct Made {
        const char* action;
        const char* source;
        // Given to the new object by the Name element, and used with "s-" in front as the client
        // id of the symbol that presents it.
        const char* clientId;
        const char* type;
    };
    // Both actions are tried on both sources, and each result must have the type of its source.
    const Made rows[] = {
        {"CopyConstructor", "7", "pump-copy", "Pump"},
        {"CloneConstructor", "7", "pump-clone", "Pump"},
        {"CopyConstructor", "8", "nozzle-copy", "Nozzle"},
        {"CloneConstructor", "8", "nozzle-clone", "Nozzle"},
    };
    // The symbols come first in the message: the copies are made before any construct runs.
    std::string actions;
    for (const Made& row : rows)
        actions += R"(<Construct><AnnotationElement ClientId="s-)" + std::string(row.clientId) +
                   R"("><SubClass><EquipmentAnnotation/></SubClass><PresentedObjectReference ClientId=")" + row.clientId +
                   R"("/><Primitive><SymbolInstance SymbolReference="a.sym"/></Primitive></AnnotationElement></Construct>)";
    for (const Made& row : rows)
        actions += "<" + std::string(row.action) + R"(><PresentedObjectReference ServerReference=")" + row.source +
                   R"("/><Name ClientId=")" + row.clientId + R"("/></)" + row.action + ">";
    std::vector<xmlNode*> edit = Session(kAuthor + Modify(actions));
    ASSERT_EQ(edit.size(), 1u);
    ASSERT_EQ(Attribute(edit[0], "HRESULT"), "0x00000001") << Dump(edit[0]);
    std::vector<xmlNode*> answers = Session(kAuthor + Load());
    ASSERT_EQ(answers.size(), 2u);
    // Starts with the ids of the two sources, so a copy that merely refers to its source counts as
    // a duplicate too.
    std::vector<std::string> presented{"7", "8"};
    for (const Made& row : rows) {
        SCOPED_TRACE(row.clientId);
        xmlNode* symbol = Find(answers[1], "AnnotationElement", "ClientId", std::string("s-") + row.clientId);
        ASSERT_NE(symbol, nullptr);
        xmlNode* object = Find(symbol, "PresentedObjectReference");
        EXPECT_EQ(Attribute(object, "Type"), row.type);
        EXPECT_EQ(Attribute(object, "ClientId"), row.clientId);
        presented.push_back(Attribute(object, "ServerReference"));
    }
    // std::unique finds only neighbouring duplicates, hence the sort; it returns the end if all
    // six ids differ.
    std::sort(presented.begin(), presented.end());
    EXPECT_EQ(std::unique(presented.begin(), presented.end()), presented.end()) << "each a new object";
    // The source must still be found under its own name and id after being copied and cloned.
    xmlNode* pump = Find(answers[1], "PresentedObjectReference", "Name", "P-101");
    ASSERT_NE(pump, nullptr);
    EXPECT_EQ(Attribute(pump, "ServerReference"), "7");
}

} // namespace
