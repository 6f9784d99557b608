// Linking sheet connectors end to end over the sample plant's set "Unit 200": a client links
// OPC-1 of PFD-200 to OPC-2 of PFD-201 while alice views the one and bob the other, and a script
// links OPC-1 to OPC-3 through LinkFlowsheets, which turns S-23 round first. The connectors of
// the linked stream are sent back as paged, in the linking process and a later one. Each session
// saves, and the plant file is read back.
#include <ostream>
#include <string>
#include <vector>

#include "modifyfixture.h"
#include "plantsessionfixture.h"
#include "savedplant.h"
#include "win/winutf.h"

namespace {

using namespace lmqhosttest;

constexpr const char* kPfd200 = "91";
constexpr const char* kPfd201 = "102";
constexpr const char* kOpc1 = "100";
constexpr const char* kOpc2 = "111";
constexpr const char* kOpc3 = "119";
constexpr const char* kPid200 = "121";
constexpr const char* kOpc4 = "132";
constexpr objectdb::ObjectId kPump = 89, kTank = 90;
constexpr objectdb::ObjectId kS21 = 94, kS22 = 105, kS23 = 113;
constexpr const char* kS21Connector = "95";
constexpr const char* kS22Connector = "106";
constexpr const char* kS23Connector = "114";

class LinkSheetConnectorsTest : public PlantSessionTest {
protected:
    static std::string Clients()
    {
        return "<Client Id=\"alice\" Privileges=\"Author Drawing;View Drawing\" Discipline=\"Process\"/>\n"
               "<Client Id=\"bob\" Privileges=\"View Drawing\" Discipline=\"Process\"/>\n";
    }
    static std::string Diagram(const std::string& request, const char* diagram, const std::string& client,
                               const std::string& extra = "")
    {
        return Request("RadAzuDiagram::" + request,
                       std::string("<Document ServerReference=\"") + diagram + "\" Status=\"1\"" + extra + "/>", client);
    }
    /// The client opens the diagram and asks its size, which readies its pages (two steps).
    static std::string View(const char* diagram, const std::string& client)
    {
        return Diagram("OpenDiagram", diagram, client) + Diagram("GetDiagramSize", diagram, client);
    }
    /// The size, then every item of the diagram in one page (two steps).
    static std::string Page(const char* diagram, const std::string& client)
    {
        return Diagram("GetDiagramSize", diagram, client) +
               Diagram("LoadDiagram", diagram, client, " Start=\"0\" Count=\"0\" Last=\"1\"");
    }
    /// A link by alice; with keepOriginal, its KeepOriginalConnection.
    static std::string Link(const char* thisDiagram, const char* thisSheet, const char* otherDiagram,
                            const char* otherSheet, const char* keepOriginal = nullptr)
    {
        const std::string keep = keepOriginal ? std::string(" KeepOriginalConnection=\"") + keepOriginal + "\"" : "";
        return Request("RadAzuDiagram::LinkSheetConnectors",
                       std::string("<LinkSheetConnectors ThisDocumentId=\"") + thisDiagram + "\" ThisSheetConnectorId=\"" +
                           thisSheet + "\" OtherDocumentId=\"" + otherDiagram + "\" OtherSheetConnectorId=\"" +
                           otherSheet + "\"" + keep + "/>",
                       "alice");
    }
    /// What alice is told of the sheet connector.
    static std::string Info(const char* diagram, const char* sheet)
    {
        return Request("RadAzuDiagram::SheetConnectorInfo",
                       std::string("<SheetConnectorInfo DiagramId=\"") + diagram + "\" SheetConnectorId=\"" + sheet + "\"/>",
                       "alice");
    }
    /// Expects the step served, without a message.
    static void ExpectServed(const Step& step)
    {
        EXPECT_NE(NameOf(step.element), "Failure") << Dump(step.element);
        EXPECT_TRUE(Messages(step.element).empty()) << Dump(step.element);
    }
    /// LinkFlowsheets called by a script with its four ids as arguments of the type.
    static std::string LinkFlowsheets(const std::string& type, const char* sheet1, const char* diagram1,
                                      const char* sheet2, const char* diagram2)
    {
        std::string invoke = "<Invoke Client=\"alice\" Method=\"LinkFlowsheets\">";
        for (const char* id : {sheet1, diagram1, sheet2, diagram2})
            invoke += "<Arg Type=\"" + type + "\">" + id + "</Arg>";
        return invoke + "</Invoke>\n";
    }
    /// The Item of a connection's link at one end ("StartLink", "EndLink"); 0 when none.
    static objectdb::ObjectId LinkedItem(const SavedPlant& saved, objectdb::ObjectId connection, const char16_t* slot)
    {
        std::vector<objectdb::ObjectId> link = saved.Listed(connection, slot);
        if (link.size() != 1 || !link[0]) return 0;
        std::vector<objectdb::ObjectId> item = saved.Listed(link[0], u"Item");
        return item.size() == 1 ? item[0] : 0;
    }
    /// The ServerReference of what a drawn item's element presents.
    static std::string Presented(xmlNode* element)
    {
        xmlNode* presented = element ? FindBelow(element, "PresentedObjectReference") : nullptr;
        return presented ? Attribute(presented, "ServerReference") : "<none>";
    }
    /// A Connector element as "<FlowDirection> <start ref> <end ref> (x,y) ...".
    static std::string Drawn(xmlNode* connector)
    {
        if (!connector) return "<none>";
        std::string text = Attribute(connector, "FlowDirection");
        for (const char* end : {"ConnectorStart", "ConnectorEnd"})
            text += " " + Attribute(FindBelow(FindBelow(connector, end), "ConnectorPointRef"), "ServerReference");
        for (xmlNode* point : Elements(FindBelow(connector, "IntermediatePoints")))
            text += " (" + Attribute(point, "x") + "," + Attribute(point, "y") + ")";
        return text;
    }
};

TEST_F(LinkSheetConnectorsTest, AClientLinksTwoStreamsIntoOneThatEachViewerSeesAndTheLinkIsNotMadeTwice)
{
    xmlNode* transcript =
        Transcript(Clients() + View(kPfd200, "alice") + View(kPfd201, "bob") + Link(kPfd200, kOpc1, kPfd201, kOpc2) +
                   Link(kPfd200, kOpc1, kPfd201, kOpc2) + LinkFlowsheets("BSTR", kOpc2, kPfd201, kOpc1, kPfd200) +
                   LinkFlowsheets("BSTR", "0", kPfd200, kOpc3, kPfd201));
    ASSERT_NE(transcript, nullptr);
    std::vector<Step> steps = Steps(transcript);
    ASSERT_EQ(steps.size(), 8u);

    const Step& link = steps[4];
    EXPECT_EQ(Attribute(link.element, "HRESULT"), "0x00000000");
    EXPECT_TRUE(Elements(FindBelow(link.element, "Response")).empty()) << "the link answers nothing";
    EXPECT_TRUE(Messages(link.element).empty());
    // Each viewer hears of its own diagram: its sheet connector and its connector, now both of S-22.
    EXPECT_EQ(link.events, (std::vector<std::string>{"alice Modify 101", "alice Modify 95", "bob Modify 112",
                                                     "bob Modify 106"}));
    const std::string s22 = std::to_string(kS22);
    EXPECT_EQ(Presented(FindBelow(transcript, "AnnotationElement", kS21Connector)), s22) << "PFD-200's connector";

    for (size_t again : {5u, 6u}) {
        SCOPED_TRACE(again);
        EXPECT_EQ(Attribute(steps[again].element, "HRESULT"), "0x00000000");
        EXPECT_EQ(Messages(steps[again].element),
                  std::vector<std::string>{"note: One of these sheet connectors is already linked"});
        EXPECT_TRUE(steps[again].events.empty());
    }
    EXPECT_EQ(NameOf(steps[7].element), "Failure") << "a sheet connector id of no object";
    EXPECT_EQ(Attribute(steps[7].element, "HRESULT"), "0x8004B001");

    SavedPlant saved(plant);
    EXPECT_FALSE(saved.Exists(kS21));
    EXPECT_EQ(saved.Named(u"S-21 Transfer"), 0);
    EXPECT_EQ(LinkedItem(saved, kS22, u"StartLink"), kPump) << "S-22 now starts at the pump";
    EXPECT_EQ(LinkedItem(saved, kS22, u"EndLink"), kTank);
    EXPECT_EQ(saved.Listed(kS22, u"Representations"), (std::vector<objectdb::ObjectId>{106, 95}));
    EXPECT_EQ(saved.Listed(saved.Named(u"OPC-1"), u"OtherDiagram"), std::vector<objectdb::ObjectId>{102});
    EXPECT_EQ(saved.Listed(saved.Named(u"OPC-2"), u"OtherDiagram"), std::vector<objectdb::ObjectId>{91});

    // Read back by a later session: PFD-200 still draws its three items, the connector as S-22.
    xmlNode* reread = Transcript(Clients() + Diagram("OpenDiagram", kPfd200, "alice") + Page(kPfd200, "alice"));
    ASSERT_NE(reread, nullptr);
    std::vector<xmlNode*> answers = Answers(reread);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(Attribute(DocumentRecord(answers[1]), "ObjectCount"), "3");
    EXPECT_EQ(PageItems(answers[2]), (std::vector<std::string>{"93", "101", "95"}));
    EXPECT_EQ(Presented(FindBelow(answers[2], "AnnotationElement", kS21Connector)), s22);
}

TEST_F(LinkSheetConnectorsTest, AScriptLinksOverflowToTransferAndTheOverflowIsTurnedToMeetItHeadToTail)
{
    // Sheet connector and diagram ids as texts or as numbers make the same request.
    for (const char* type : {"BSTR", "I4"}) {
        SCOPED_TRACE(type);
        fs::remove(plant);
        fs::copy_file(fs::path(LMQHOST).parent_path() / ".." / "share" / "sample.plant", plant);
        xmlNode* transcript = Transcript(Clients() + View(kPfd201, "alice") +
                                         LinkFlowsheets(type, kOpc1, kPfd200, kOpc3, kPfd201) + Page(kPfd201, "alice"));
        ASSERT_NE(transcript, nullptr);
        std::vector<Step> steps = Steps(transcript);
        ASSERT_EQ(steps.size(), 5u);
        EXPECT_EQ(NameOf(steps[2].element), "Invoked");
        EXPECT_EQ(Attribute(steps[2].element, "HRESULT"), "0x00000000");
        EXPECT_TRUE(Messages(steps[2].element).empty());
        EXPECT_EQ(steps[2].events, (std::vector<std::string>{"alice Modify 114", "alice Modify 120"}));

        // Both sheet connectors sat at the End of their streams: S-23 now runs from OPC-3 back to
        // the tank, its bends in the other order, against its drawing.
        EXPECT_EQ(Drawn(FindBelow(FindBelow(steps[4].element, "AnnotationElement", kS23Connector), "Connector")),
                  "Reverse 116 115 (0.3,0.06) (0.3,0.14)");
        EXPECT_EQ(Attribute(DocumentRecord(steps[3].element), "ObjectCount"),
                  Attribute(DocumentRecord(steps[1].element), "ObjectCount"))
            << "no connector end is left as an item of PFD-201";
        EXPECT_EQ(PageItems(steps[4].element), (std::vector<std::string>{"104", "112", "120", "106", "114"}));

        // The second connection survives: S-23 takes over S-21's start at the pump.
        SavedPlant saved(plant);
        EXPECT_FALSE(saved.Exists(kS21));
        EXPECT_EQ(LinkedItem(saved, kS23, u"StartLink"), kPump);
        EXPECT_EQ(LinkedItem(saved, kS23, u"EndLink"), kTank);
        EXPECT_EQ(saved.Listed(saved.Named(u"OPC-1"), u"Connection"), std::vector<objectdb::ObjectId>{kS23});
        EXPECT_EQ(saved.Listed(saved.Named(u"OPC-3"), u"Connection"), std::vector<objectdb::ObjectId>{kS23});
    }
}

// A pipe and a stream are no one connection: PID-200's OPC-4 (on the line 200-TW-001) linked to
// PFD-201's OPC-3 (on the stream S-23) is refused from either side, with the plant as it was.
TEST_F(LinkSheetConnectorsTest, APipeAndAStreamAreNotJoinedFromEitherSide)
{
    const std::string before = ReadAll(plant);
    for (const std::string& link : {Link(kPid200, kOpc4, kPfd201, kOpc3), Link(kPfd201, kOpc3, kPid200, kOpc4)}) {
        SCOPED_TRACE(link);
        const std::vector<xmlNode*> answers = Session(Clients() + link);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(Attribute(answers[0], "HRESULT"), "0x80070057");
        EXPECT_EQ(ErrorAttribute(Text(answers[0]), "Desc"),
                  "The connections at these sheet connectors cannot be joined: 126 is a pipe and 113 is not");
        EXPECT_TRUE(ReadAll(plant) == before) << "the plant changed";
    }
}

/// A copy of S-21's connector 95, whose end stands on OPC-1's drawing connector.
struct CopiedConnector {
    const char* label;
    const char* clone; ///< the copy request's Clone
    bool copied;       ///< a clone passes connectors over
};

void PrintTo(const CopiedConnector& copy, std::ostream* out)
{
    *out << copy.label;
}

class CopiedConnectorTest : public LinkSheetConnectorsTest, public testing::WithParamInterface<CopiedConnector> {};

// The copy's end stands on no drawing connector: deleted in a later process, it leaves OPC-1 on
// S-21, which a later process still links to OPC-2.
TEST_P(CopiedConnectorTest, ItsEndDeletedLeavesTheSourcesSheetConnectorOnItsStreamAndTheSourceStillLinks)
{
    xmlNode* copied = Transcript(Clients() +
                                 Request("RadAzuDiagram::CopyObjects",
                                         std::string("<Copy DocumentId=\"91\" dX=\"0.05\" Clone=\"") + GetParam().clone +
                                             "\"><Object ServerId=\"93\"/><Object ServerId=\"95\"/></Copy>",
                                         "alice") +
                                 Page(kPfd200, "alice"));
    ASSERT_NE(copied, nullptr);
    std::vector<std::string> streams; // the page holds the copies alone
    for (const std::string& id : PageItems(Answers(copied).back()))
        if (FindBelow(FindBelow(copied, "AnnotationElement", id), "Connector")) streams.push_back(id);
    ASSERT_EQ(streams.size(), GetParam().copied ? 1u : 0u) << "the copies of S-21's connector";
    if (GetParam().copied) {
        const objectdb::ObjectId copy = std::stoul(streams[0]);
        const std::vector<objectdb::ObjectId> end = SavedPlant(plant).Listed(copy, u"End");
        ASSERT_EQ(end.size(), 1u);
        EXPECT_TRUE(SavedPlant(plant).Listed(end[0], u"DrawingConnector").empty()) << "the copy's end stands on nothing";
        xmlNode* deleted = Transcript(Clients() + Request("RadAzuDiagram::Modify",
                                                          "<Modifications DocumentId=\"91\"><Delete><AnnotationElement ServerReference=\"" +
                                                              std::to_string(end[0]) + "\"/></Delete></Modifications>",
                                                          "alice"));
        ASSERT_NE(deleted, nullptr);
        EXPECT_NE(NameOf(Answers(deleted)[0]), "Failure") << Dump(Answers(deleted)[0]);
    }
    {
        SavedPlant saved(plant);
        EXPECT_EQ(saved.Listed(101, u"ConnectorFeature"), std::vector<objectdb::ObjectId>{97});
        EXPECT_EQ(saved.Listed(101, u"Connector"), std::vector<objectdb::ObjectId>{95});
        EXPECT_EQ(saved.Listed(std::stoul(kOpc1), u"Connection"), std::vector<objectdb::ObjectId>{kS21});
    }

    xmlNode* linked = Transcript(Clients() + Link(kPfd200, kOpc1, kPfd201, kOpc2) + Info(kPfd200, kOpc1));
    ASSERT_NE(linked, nullptr);
    const std::vector<Step> steps = Steps(linked);
    ASSERT_EQ(steps.size(), 2u);
    for (const Step& step : steps) ExpectServed(step);
    EXPECT_EQ(Attribute(FindBelow(steps[1].element, "SheetConnectorInfo"), "OtherDiagram"), "PFD-201");
    SavedPlant saved(plant);
    EXPECT_EQ(saved.Listed(std::stoul(kOpc1), u"Connection"), std::vector<objectdb::ObjectId>{kS22}) << "joined";
    EXPECT_EQ(saved.Listed(std::stoul(kS21Connector), u"Represents"), std::vector<objectdb::ObjectId>{kS22});
}

const CopiedConnector kCopies[] = {{"Copied", "FALSE", true}, {"Cloned", "TRUE", false}};

INSTANTIATE_TEST_SUITE_P(Copies, CopiedConnectorTest, testing::ValuesIn(kCopies),
                         [](const testing::TestParamInfo<CopiedConnector>& info) { return std::string(info.param.label); });

// A sheet connector copied by a Modify stands on no stream and on no diagram until it is drawn.
TEST_F(LinkSheetConnectorsTest, ACopyOfASheetConnectorClaimsNoStreamAndNoDiagram)
{
    xmlNode* copied = Transcript(Clients() + Request("RadAzuDiagram::Modify",
                                                     "<Modifications DocumentId=\"91\"><CopyConstructor><PresentedObjectReference "
                                                     "ServerReference=\"100\" ClientId=\"copy\"/></CopyConstructor></Modifications>",
                                                     "alice"));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(NameOf(Answers(copied)[0]), "Failure") << Dump(Answers(copied)[0]);
    SavedPlant saved(plant);
    std::vector<objectdb::ObjectId> sheets = saved.Instances(u"SheetConnector");
    std::erase_if(sheets, [&](objectdb::ObjectId id) { return saved.Text(id, u"ClientId") != "copy"; });
    ASSERT_EQ(sheets.size(), 1u);
    for (const char16_t* claim : {u"Connection", u"ThisDiagram", u"OtherDiagram", u"Subflowsheet"})
        EXPECT_TRUE(saved.Listed(sheets[0], claim).empty()) << ToUtf8(claim);
    EXPECT_EQ(saved.Listed(kS21, u"SheetConnectors"), std::vector<objectdb::ObjectId>{100});
}

/// A link of OPC-1 to OPC-2 made once, or made, unlinked and made again.
struct LinkedStream {
    const char* label;
    std::vector<const char*> keeps; ///< each link's KeepOriginalConnection, in order, an unlink between two
};

void PrintTo(const LinkedStream& linked, std::ostream* out)
{
    *out << linked.label;
}

// The connectors of a linked stream end at the linked drawing connectors, in the middle of the
// one connection the link made: sent back as paged they are served and change nothing, in the
// process that linked and in a later one; an angle changed at such an end changes that alone.
class LinkedStreamEndsTest : public LinkSheetConnectorsTest, public testing::WithParamInterface<LinkedStream> {
protected:
    /// The links (and unlinks) of the case.
    static std::string Links(const std::vector<const char*>& keeps)
    {
        std::string steps;
        for (const char* keep : keeps) {
            if (!steps.empty())
                steps += Request("RadAzuDiagram::UnLinkSheetConnectors",
                                 std::string("<UnLinkSheetConnectors ThisDocumentId=\"") + kPfd200 +
                                     "\" ThisSheetConnectorId=\"" + kOpc1 + "\"/>",
                                 "alice");
            steps += Link(kPfd200, kOpc1, kPfd201, kOpc2, keep);
        }
        return steps;
    }
    /// Both diagrams paged whole, then both sheet connectors' information (four steps).
    static std::string Reads()
    {
        const std::string page = "\" Status=\"1\" Start=\"0\" Count=\"0\"/>";
        return Request("RadAzuDiagram::Open", std::string("<Document ServerReference=\"") + kPfd200 + page, "alice") +
               Request("RadAzuDiagram::Open", std::string("<Document ServerReference=\"") + kPfd201 + page, "alice") +
               Info(kPfd200, kOpc1) + Info(kPfd201, kOpc2);
    }
    /// The paged element sent back in a Modify of its diagram.
    static std::string SendBack(const char* diagram, const std::string& element)
    {
        return Request("RadAzuDiagram::Modify",
                       std::string("<Modifications DocumentId=\"") + diagram + "\"><Modify>" + element + "</Modify></Modifications>",
                       "alice");
    }
    /// An item's element in the page an Open answered, as text.
    static std::string Paged(const Step& open, const char* item)
    {
        xmlNode* element = FindBelow(open.element, "AnnotationElement", item);
        return element ? Dump(element) : "<none>";
    }
    /// Expects the answers of two runs of Reads alike.
    static void ExpectReadsAlike(const Step* reads, const Step* expected)
    {
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(Dump(reads[i].element), Dump(expected[i].element)) << "read " << i;
    }
    /// One connection drawn by both connectors and through both sheet connectors, from the pump
    /// to the tank.
    void ExpectOneStreamFromPumpToTank(const SavedPlant& saved)
    {
        const std::vector<objectdb::ObjectId> drawn = saved.Listed(std::stoul(kS21Connector), u"Represents");
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(saved.Listed(std::stoul(kS22Connector), u"Represents"), drawn);
        EXPECT_EQ(LinkedItem(saved, drawn[0], u"StartLink"), kPump);
        EXPECT_EQ(LinkedItem(saved, drawn[0], u"EndLink"), kTank) << "S-22 still ends at T-201";
        for (const char16_t* sheet : {u"OPC-1", u"OPC-2"})
            EXPECT_EQ(saved.Listed(saved.Named(sheet), u"Connection"), drawn);
    }
};

TEST_P(LinkedStreamEndsTest, ConnectorsSentBackAsPagedChangeNothingAndAnAngleChangesAlone)
{
    const std::vector<const char*>& keeps = GetParam().keeps;
    const size_t links = 2 * keeps.size() - 1;
    const std::string angle = "0.7853982";

    // What the links leave, before and after another program turns 95's end at OPC-1.
    xmlNode* twin = Transcript(Clients() + Links(keeps) + Reads() +
                               "<Write Client=\"alice\"><Set Object=\"97\" Attribute=\"ConnectAngle\" Value=\"" + angle +
                               "\"/></Write>\n" + Reads());
    ASSERT_NE(twin, nullptr);
    const std::vector<Step> expected = Steps(twin);
    ASSERT_EQ(expected.size(), links + 9);
    const std::string paged95 = Paged(expected[links], kS21Connector);
    const std::string paged106 = Paged(expected[links + 1], kS22Connector);
    const std::string end = "<ConnectorEnd ConnectAngle=\"0\"";
    std::string angled95 = paged95;
    ASSERT_NE(angled95.find(end), std::string::npos) << paged95;
    angled95.replace(angled95.find(end), end.size(), "<ConnectorEnd ConnectAngle=\"" + angle + "\"");
    const std::string relations = SavedPlant(plant).Relations();

    // The same links in a fresh plant; then, in that process, 95 and 106 sent back as paged and 95
    // with its end's angle changed.
    fs::copy_file(fs::path(LMQHOST).parent_path() / ".." / "share" / "sample.plant", plant,
                  fs::copy_options::overwrite_existing);
    xmlNode* transcript = Transcript(Clients() + Links(keeps) + Reads() + SendBack(kPfd200, paged95) +
                                     SendBack(kPfd201, paged106) + SendBack(kPfd200, angled95) + Reads());
    ASSERT_NE(transcript, nullptr);
    const std::vector<Step> steps = Steps(transcript);
    ASSERT_EQ(steps.size(), links + 11);
    for (const Step& step : steps) ExpectServed(step);
    ExpectReadsAlike(&steps[links], &expected[links]);
    ExpectReadsAlike(&steps[links + 7], &expected[links + 5]);
    EXPECT_EQ(Paged(steps[links + 7], kS21Connector), angled95) << "the angle paged back";
    EXPECT_EQ(Attribute(FindBelow(steps[links + 9].element, "SheetConnectorInfo"), "OtherDiagram"), "PFD-201");
    EXPECT_EQ(Attribute(FindBelow(steps[links + 10].element, "SheetConnectorInfo"), "OtherDiagram"), "PFD-200");
    {
        SavedPlant saved(plant);
        EXPECT_TRUE(saved.Relations() == relations) << "an object or a relation changed";
        ExpectOneStreamFromPumpToTank(saved);
    }

    // A later process sends both back as it pages them, which changes nothing.
    const fs::path before = dir / "before.plant";
    fs::copy_file(plant, before);
    const Step* paged = &steps[links + 7];
    xmlNode* later = Transcript(Clients() + SendBack(kPfd200, Paged(paged[0], kS21Connector)) +
                                SendBack(kPfd201, Paged(paged[1], kS22Connector)) + Reads());
    ASSERT_NE(later, nullptr);
    const std::vector<Step> again = Steps(later);
    ASSERT_EQ(again.size(), 6u);
    for (const Step& step : again) ExpectServed(step);
    ExpectReadsAlike(&again[2], paged);
    EXPECT_TRUE(SavedPlant(plant).ContentsBeyondIds() == SavedPlant(before).ContentsBeyondIds()) << "the plant changed";
}

const LinkedStream kLinkedStreams[] = {
    {"S21MergedIntoS22", {"0"}},
    {"S22MergedIntoS21", {"1"}},
    {"UnlinkedAndLinkedAgain", {"0", "1"}},
};

INSTANTIATE_TEST_SUITE_P(Links, LinkedStreamEndsTest, testing::ValuesIn(kLinkedStreams),
                         [](const testing::TestParamInfo<LinkedStream>& info) { return std::string(info.param.label); });

} // namespace
