// Connectors, arrows and symbols placed on symbols end to end: an lmqhost session over a copy of
// the sample plant draws them and a second process pages the saved plant.
#include <string>
#include <utility>
#include <vector>
#include "modifyfixture.h"
#include "plantsessionfixture.h"

namespace {

using namespace lmqhosttest;

// The helpers return request text, which tests join into one session and then read back by
// position: answers come in the order of the requests, so a Load takes two slots and a Modify
// takes one. Adding a request to either helper shifts the indexes used in the tests below.
class ModifyConnectorsTest : public PlantSessionTest {
protected:
    // Asks for the size and then the page, both as alice. Count is 200 from Start 0, with Last
    // set, so one request is expected to bring the whole diagram; a test that looks for an item
    // does not follow further pages.
    static std::string Load(const char* diagram)
    {
        return Request("RadAzuDiagram::GetDiagramSize", "<Document ServerReference=\"" + std::string(diagram) + "\" Status=\"1\"/>",
                       "alice") +
               Request("RadAzuDiagram::LoadDiagram",
                       "<Document ServerReference=\"" + std::string(diagram) + "\" Status=\"1\" Start=\"0\" Count=\"200\" Last=\"1\"/>",
                       "alice");
    }
    // Wraps the actions in one message, so the actions of a call share one answer and, as the
    // failure rows below rely on, succeed or are undone together. The actions are inserted as raw
    // XML and must already be well formed and escaped.
    static std::string Modify(const char* diagram, const std::string& actions, const char* client = "alice")
    {
        return Request("RadAzuDiagram::Modify", "<Modifications DocumentId=\"" + std::string(diagram) + "\">" + actions + "</Modifications>",
                       client);
    }
    /// The page of the diagram read by a later process.
    xmlNode* Page(const char* diagram)
    {
        // A Load gives the sorted lists first and the page second, hence index 1. Any other number
        // of answers yields null, which callers can assert on.
        std::vector<xmlNode*> answers = Session(Load(diagram));
        return answers.size() == 2 ? answers[1] : nullptr;
    }
    /// The values of one attribute of every element of that name below node, in document order.
    static std::vector<std::string> All(xmlNode* node, const std::string& name, const char* attribute)
    {
        // Walks the tree depth first, adding a node's own value before those of its children. An
        // element that lacks the attribute still adds an entry, so the length of the result counts
        // the elements of that name; the tests use this to prove that something is listed exactly
        // once.
        std::vector<std::string> values;
        // Lets a failed Find be passed straight in: the result is an empty list and the comparison
        // fails, rather than the walk reading a null node.
        if (!node) return values;
        if (Name(node) == name) values.push_back(Attribute(node, attribute));
        for (xmlNode* child : Elements(node))
            for (std::string& value : All(child, name, attribute))
                values.push_back(std::move(value));
        return values;
    }
};

/// A connector feature on a symbol of PFD-100, placed by its AssemblyReference.
std::string Feature(const std::string& clientId, const std::string& symbol, const std::string& definition)
{
    // The feature has two links: the AssemblyReference names the symbol that carries it by server
    // id, while its own ClientId is what a connector later in the same message uses to refer to
    // it. The point is the same for each feature made here, so tests tell them apart by id and not
    // by place.
    return "<Construct><AnnotationElement ClientId=\"" + clientId + "\"><SubClass><ConnectorFeature Definition=\"" + definition +
           "\"/></SubClass><AssemblyReference ServerReference=\"" + symbol +
           "\"><Attach PrimitiveIndex=\"2\" Parameter=\"0.5\"/></AssemblyReference><Primitive><Point2d x=\"0.06\" y=\"0.11\"/>"
           "</Primitive></AnnotationElement></Construct>";
}

TEST_F(ModifyConnectorsTest, ANewConnectorBetweenTwoSymbolsEndsAtItsFeaturesWithItsBendsAndGaps)
{
    // Order matters within the message: the connection s9 and the features f1 and f2 are
    // constructed before connector c9, which refers to all three by client id because they have no
    // server ids yet.
    const std::string actions =
        R"(<Construct><PresentedObjectReference Type="MaterialPfdConnection" ClientId="s9"/></Construct>)" +
        Feature("f1", "13", "Outlet") + Feature("f2", "15", "Suction") +
        R"(<Construct><AnnotationElement ClientId="c9"><PresentedObjectReference ClientId="s9"/><SubClass>)"
        R"(<Connector FlowDirection="Normal"><ConnectorStart ConnectAngle="0.7853982"><ConnectorPointRef ClientId="f1" x="0.06" y="0.11"/>)"
        R"(</ConnectorStart>)"
        R"(<ConnectorEnd Orthogonal="True"><ConnectorPointRef ClientId="f2" x="0.14" y="0.06"/></ConnectorEnd>)"
        R"(<IntermediatePoints><ConnectorPoint x="0.06" y="0.13" Status="1"/><ConnectorPoint x="0.14" y="0.1305" Status="2"/>)"
        R"(</IntermediatePoints>)"
        R"(<GappingStyle><Gap Start="0.25" Finish="0.5"/><Gap Start="0.75" Finish="0.8"/></GappingStyle><Style BaseStyle="Normal"/>)"
        R"(</Connector></SubClass></AnnotationElement></Construct>)";
    std::vector<xmlNode*> edit = Session(Modify("2", actions));
    ASSERT_EQ(edit.size(), 1u);
    // A modify that changed the plant answers 0x00000001, unlike the 0x00000000 of a request that
    // changed nothing, so the exact value is checked and not just success.
    ASSERT_EQ(Attribute(edit[0], "HRESULT"), "0x00000001") << Dump(edit[0]);
    xmlNode* page = Page("2");
    ASSERT_NE(page, nullptr);
    xmlNode* connector = Find(page, "AnnotationElement", "ClientId", "c9");
    ASSERT_NE(connector, nullptr);
    for (const char* feature : {"f1", "f2"}) {
        xmlNode* drawn = Find(page, "AnnotationElement", "ClientId", feature);
        ASSERT_NE(drawn, nullptr) << feature;
        // The start reference precedes the end reference in document order, so f1 is matched with
        // index 0 and f2 with index 1. Comparing server ids shows that the client ids sent were
        // resolved to the stored features. If a reference is missing, at() throws and the test
        // fails.
        EXPECT_EQ(All(connector, "ConnectorPointRef", "ServerReference").at(feature[1] == '1' ? 0 : 1),
                  Attribute(drawn, "ServerReference"));
    }
    // The feature was sent with Definition "Outlet" and no PartName; the page gives that name back
    // as the PartName of its Attach.
    EXPECT_EQ(Attribute(Find(Find(page, "AnnotationElement", "ClientId", "f1"), "Attach"), "PartName"), "Outlet");
    EXPECT_EQ(Attribute(Find(Find(page, "AnnotationElement", "ClientId", "f2"), "AssemblyReference"), "ServerReference"), "15");
    EXPECT_EQ(Attribute(Find(connector, "ConnectorStart"), "ConnectAngle"), "0.7853982");
    EXPECT_EQ(Attribute(Find(connector, "ConnectorEnd"), "Orthogonal"), "True");
    // Values are compared as text and in order, so a point that was rounded, snapped or swapped
    // shows up: 0.1305 must not come back as 0.13. The statuses and gaps below are checked the
    // same way.
    EXPECT_EQ(All(connector, "ConnectorPoint", "y"), (std::vector<std::string>{"0.13", "0.1305"}));
    EXPECT_EQ(All(connector, "ConnectorPoint", "Status"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(All(connector, "Gap", "Start"), (std::vector<std::string>{"0.25", "0.75"}));
    EXPECT_EQ(All(connector, "Gap", "Finish"), (std::vector<std::string>{"0.5", "0.8"}));
    EXPECT_EQ(Attribute(Find(connector, "PresentedObjectReference"), "ClientId"), "s9");
}

TEST_F(ModifyConnectorsTest, AnArrowFollowsTheConnectorsNewDirectionAndIsListedOnce)
{
    // The arrow is sent as Positive and is attached to connector 22, whose direction the next
    // action turns. Its stored orientation must therefore end up different from the one sent.
    const std::string arrow =
        R"(<Construct><AnnotationElement ClientId="a1"><SubClass><Arrow Orientation="Positive"/></SubClass>)"
        R"(<AssemblyReference ServerReference="22"><Attach PrimitiveIndex="1" Parameter="0.5"/></AssemblyReference>)"
        R"(<Primitive><SymbolInstance SymbolReference="Arrows\Flow.sym"/></Primitive></AnnotationElement></Construct>)";
    // The modify names connection 19 as the item presented by connector 22.
    const std::string reverse =
        R"(<Modify><AnnotationElement ServerReference="22"><PresentedObjectReference ServerReference="19"/>)"
        R"(<SubClass><Connector FlowDirection="Reverse"/></SubClass></AnnotationElement></Modify>)";
    // bob views the diagram and hears of both changes, once each.
    xmlNode* transcript = Transcript(
        R"(<Client Id="bob" Privileges="View Drawing" Discipline="Process"/>)"
        "\n" +
        Request("RadAzuDiagram::OpenDiagram", R"(<Document ServerReference="2" Status="1"/>)", "bob") + Modify("2", arrow + reverse));
    // The transcript also holds bob's answer to OpenDiagram, so the answer is picked by client and
    // not by position.
    xmlNode* answer = Find(transcript, "Answer", "Client", "alice");
    ASSERT_NE(answer, nullptr);
    ASSERT_EQ(Attribute(answer, "HRESULT"), "0x00000001") << Dump(answer);
    // The connector is told first although the arrow comes first in the message. The exact list
    // also proves that turning the arrow along with its connector brings no extra notice about the
    // arrow.
    EXPECT_EQ(Heard(transcript, "bob"), (std::vector<std::string>{"Modify 22", "Construct a1"}));
    xmlNode* page = Page("2");
    xmlNode* connector = Find(page, "AnnotationElement", "ServerReference", "22");
    ASSERT_NE(connector, nullptr);
    EXPECT_EQ(Attribute(Find(connector, "Connector"), "FlowDirection"), "Reverse");
    // One entry, Negative, covers two facts: the arrow turned from Positive with the connector's
    // Reverse direction, and it appears once below the connector.
    EXPECT_EQ(All(connector, "Arrow", "Orientation"), std::vector<std::string>{"Negative"});
    // The search starts at the connector, so an id is found only if the arrow is nested inside it.
    // The later message needs this server id to name the arrow.
    std::string id = Attribute(Find(connector, "AnnotationElement", "ClientId", "a1"), "ServerReference");
    ASSERT_FALSE(id.empty());
    // A second modify of the arrow leaves it listed once.
    const std::string again = "<Modify><AnnotationElement ServerReference=\"" + id +
                              R"("><SubClass><Arrow Orientation="Negative"/></SubClass><AssemblyReference ServerReference="22"/>)"
                              R"(<Primitive><SymbolInstance SymbolReference="Arrows\Open.sym"/></Primitive></AnnotationElement></Modify>)";
    // The message names connector 22 as the arrow's assembly again, which is the case that could
    // list the arrow twice.
    std::vector<xmlNode*> edit = Session(Modify("2", again));
    ASSERT_EQ(Attribute(edit.at(0), "HRESULT"), "0x00000001") << Dump(edit[0]);
    page = Page("2");
    connector = Find(page, "AnnotationElement", "ServerReference", "22");
    EXPECT_EQ(All(connector, "Arrow", "Orientation"), std::vector<std::string>{"Negative"});
    // The changed symbol proves that the second modify was applied, so the single arrow found
    // above is not just the old state. The doubled backslash here is the same text as the single
    // one in the raw strings.
    EXPECT_EQ(All(connector, "SymbolInstance", "SymbolReference"), std::vector<std::string>{"Arrows\\Open.sym"});
}

TEST_F(ModifyConnectorsTest, ANozzlePlacedOnAVesselSymbolIsAFittingOfTheVessel)
{
    // The nozzle item n9 is constructed first, then the symbol ns9 that presents it, placed on the
    // vessel symbol 39 through its AssemblyReference.
    const std::string nozzle =
        R"(<Construct><PresentedObjectReference Type="Nozzle" ClientId="n9"/></Construct>)"
        R"(<Construct><AnnotationElement ClientId="ns9"><SubClass><EquipmentAnnotation/></SubClass><PresentedObjectReference ClientId="n9"/>)"
        R"(<Primitive><SymbolInstance SymbolReference="Nozzles\Flanged Nozzle.sym"/></Primitive>)"
        R"(<AssemblyReference ServerReference="39"><Attach x="0.065" y="0.125" PrimitiveIndex="3" Parameter="0.5"/></AssemblyReference>)"
        R"(</AnnotationElement></Construct>)";
    std::vector<xmlNode*> edit = Session(Modify("37", nozzle));
    ASSERT_EQ(edit.size(), 1u);
    ASSERT_EQ(Attribute(edit[0], "HRESULT"), "0x00000001") << Dump(edit[0]);
    xmlNode* page = Page("37");
    xmlNode* vessel = Find(page, "AnnotationElement", "ServerReference", "39");
    xmlNode* placed = Find(vessel, "AnnotationElement", "ClientId", "ns9");
    ASSERT_NE(placed, nullptr) << "drawn among the vessel symbol's parts";
    EXPECT_EQ(Attribute(Find(placed, "AssemblyReference"), "ServerReference"), "39");
    EXPECT_EQ(Attribute(Find(placed, "Attach"), "x"), "0.065");
    // The nozzle belongs to the vessel now: placing it on the pump is refused.
    std::string symbol = Attribute(placed, "ServerReference");
    // The refused move must name the stored nozzle and its symbol by server id, so both are read
    // from the page: one is the item, the other its drawing.
    std::string item = Attribute(Find(placed, "PresentedObjectReference"), "ServerReference");
    const std::string onPump = "<Modify><AnnotationElement ServerReference=\"" + symbol +
                               "\"><PresentedObjectReference ServerReference=\"" + item +
                               R"("/><Primitive><SymbolInstance SymbolReference="Nozzles\Flanged Nozzle.sym"/></Primitive>)"
                               R"(<AssemblyReference ServerReference="43"/></AnnotationElement></Modify>)";
    edit = Session(Modify("37", onPump));
    ASSERT_EQ(edit.size(), 1u);
    EXPECT_EQ(Attribute(edit[0], "HRESULT"), "0x80004005");
    // The reason is looked for inside a longer error text, so only this part of the wording is
    // fixed by the test.
    EXPECT_NE(Text(edit[0]).find("This fitting is already part of V-101"), std::string::npos) << Dump(edit[0]);
    // Read again after the refusal: the nozzle must still hang below the vessel symbol, so the
    // failed move left the placement alone.
    EXPECT_NE(Find(Find(Page("37"), "AnnotationElement", "ServerReference", "39"), "AnnotationElement", "ClientId", "ns9"), nullptr);
}

TEST_F(ModifyConnectorsTest, AProjectThatHasNotClaimedTheConnectionCannotTurnItsDirection)
{
    // The Client line gives no answer of its own. The five answers are the two of the first Load,
    // carol's modify at index 2 and the two of the second Load. The loads run as alice; only the
    // modify runs with carol's privileges and project level.
    const std::string steps =
        R"(<Client Id="carol" Privileges="Author Drawing;View Drawing" ProjectLevel="2"/>)"
        "\n" +
        Load("2") +
        Modify("2",
               R"(<Modify><AnnotationElement ServerReference="22"><PresentedObjectReference ServerReference="19"/>)"
               R"(<SubClass><Connector FlowDirection="Reverse"/></SubClass></AnnotationElement></Modify>)",
               "carol") +
        Load("2");
    std::vector<xmlNode*> answers = Session(steps);
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_EQ(Attribute(answers[2], "HRESULT"), "0x80004005");
    EXPECT_NE(Text(answers[2]).find("Write access denied, connection S-1 Drum outlet is not claimed for the project"),
              std::string::npos);
    // Indexes 1 and 4 are the pages before and after the refusal. Comparing the whole connector
    // catches a partial write as well as a turned direction.
    EXPECT_EQ(Dump(Find(answers[1], "AnnotationElement", "ServerReference", "22")),
              Dump(Find(answers[4], "AnnotationElement", "ServerReference", "22")));
}

TEST_F(ModifyConnectorsTest, BadConnectorInputFailsWithItsReasonAndChangesNothing)
{
    struct Failure {
        std::string actions;
        const char* hresult;
        const char* description;  // null: the store's own
    };
    // Builds a modify of connector 25. The reference text is spliced into the open
    // PresentedObjectReference tag, so it must be attributes with a leading space, as in the
    // StartLink row, or empty; the body becomes the content of the Connector element.
    auto connector = [](const std::string& reference, const std::string& body) {
        return R"(<Modify><AnnotationElement ServerReference="25"><PresentedObjectReference ServerReference="20")" + reference +
               "/><SubClass><Connector>" + body + "</Connector></SubClass></AnnotationElement></Modify>";
    };
    // The rows run in one session against the same diagram, so anything a failed row left behind
    // could disturb the rows after it and would show in the final page comparison.
    const Failure rows[] = {
        {connector(R"( StartLink="7" Preceded="999999")", ""), "0x8004B001", nullptr},
        {connector("", R"(<ConnectorStart><ConnectorPointRef x="0.001" y="0.002"/></ConnectorStart>)"), "0x80004005",
         "No client or server id specified by the element"},
        // The point lists are emptied before the text is met: undone with the rest.
        {connector("", R"(<IntermediatePoints><ConnectorPoint x="0.001" y="0.002" Status="1"/>text</IntermediatePoints>)"), "0x80004002",
         "A connector's point or gap list holds a child that is no element"},
        {connector("", R"(<IntermediatePoints><ConnectorPoint x="nan" y="0.002" Status="1"/></IntermediatePoints>)"), "0x80070057",
         "The value 'nan' of x is not a number"},
        // A terminator and a symbol of PID-101.
        {connector("", R"(<ConnectorEnd><ConnectorPointRef ServerReference="55"/></ConnectorEnd>)"), "0x80070057",
         "The object with id 55 is not drawn on this diagram"},
        {R"(<Construct><AnnotationElement ClientId="a2"><SubClass><Arrow Orientation="Positive"/></SubClass>)"
         R"(<AssemblyReference ServerReference="39"/><Primitive><SymbolInstance SymbolReference="a.sym"/></Primitive>)"
         R"(</AnnotationElement></Construct>)",
         "0x80070057", "The object with id 39 is not drawn on this diagram"},
        {R"(<Modify><AnnotationElement ServerReference="22"><SubClass><Connector/></SubClass><Parts>)"
         R"(<AnnotationElement ServerReference="39"><Primitive><SymbolInstance SymbolReference="c.sym"/></Primitive></AnnotationElement>)"
         R"(</Parts></AnnotationElement></Modify>)",
         "0x80070057", "The object with id 39 is not drawn on this diagram"},
        {R"(<Modify><AnnotationElement ServerReference="13"><PresentedObjectReference ServerReference="4"/>)"
         R"(<Primitive><SymbolInstance SymbolReference="b.sym"/></Primitive><AssemblyReference ServerReference="39"/>)"
         R"(</AnnotationElement></Modify>)",
         "0x80070057", "The object with id 39 is not drawn on this diagram"},
    };
    std::string steps = Load("2");
    // One message per row keeps the failures apart: a bad action fails its own message and the
    // next row still gets its own answer.
    for (const Failure& row : rows)
        steps += Modify("2", row.actions);
    std::vector<xmlNode*> answers = Session(steps + Load("2"));
    // Two answers from each Load surround one per row: with 8 rows that makes 12, the rows at
    // indexes 2 to 9 and the last page at 11.
    ASSERT_EQ(answers.size(), std::size(rows) + 4);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].actions);
        xmlNode* failure = answers[i + 2];
        EXPECT_EQ(Attribute(failure, "HRESULT"), rows[i].hresult);
        if (rows[i].description) {
            // The answer's text begins with an error element that other text may follow. Cutting
            // just after the first "/>" leaves that element alone for ErrorAttribute to read; the
            // 2 keeps the closing characters.
            std::string text = Text(failure);
            EXPECT_EQ(ErrorAttribute(text.substr(0, text.find("/>") + 2), "Desc"), rows[i].description);
        }
    }
    // The whole Document is compared, not only the objects named in the rows, so a stray change
    // anywhere on the page fails the test.
    EXPECT_EQ(Dump(Find(answers[1], "Document")), Dump(Find(answers.back(), "Document")));
}

} // namespace
