// Unlinking sheet connectors end to end over the sample plant's set "Unit 200": after OPC-1 of
// PFD-200 is linked to OPC-2 of PFD-201, a client unlinks OPC-2 while alice views the one and
// bob the other; then deleting OPC-1's drawing connector (by another program, or by a client's
// modify message) or the whole of PFD-200 unlinks OPC-2. Each session saves, and the plant file
// is read back.
#include <algorithm>
#include <string>
#include <vector>
#include "plantsessionfixture.h"
#include "savedplant.h"

namespace {

using namespace lmqhosttest;
using objectdb::ObjectId;

constexpr const char* kPfd200 = "91";
constexpr const char* kPfd201 = "102";
constexpr const char* kOpc1 = "100";
constexpr const char* kOpc2 = "111";
constexpr ObjectId kPump = 89, kTank = 90, kS22 = 105;
constexpr ObjectId kOpc1Drawing = 101, kOpc2Drawing = 112;
constexpr const char* kS21Connector = "95";
constexpr const char* kS22Connector = "106";

class UnlinkSheetConnectorsTest : public PlantSessionTest {
protected:
    static std::string Clients()
    {
        return "<Client Id=\"alice\" Privileges=\"Author Drawing;View Drawing\" Discipline=\"Process\"/>\n"
               "<Client Id=\"bob\" Privileges=\"Author Drawing;View Drawing\" Discipline=\"Process\"/>\n";
    }
    static std::string Diagram(const std::string& request, const char* diagram, const std::string& client,
                               const std::string& extra = "")
    {
        return Request("RadAzuDiagram::" + request,
                       std::string("<Document ServerReference=\"") + diagram + "\" Status=\"1\"" + extra + "/>", client);
    }
    /// The client opens the diagram and asks its size (two steps).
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
    /// alice links OPC-1 of PFD-200 to OPC-2 of PFD-201: S-22 then runs from the pump to the tank.
    static std::string Link()
    {
        return Request("RadAzuDiagram::LinkSheetConnectors",
                       std::string("<LinkSheetConnectors ThisDocumentId=\"") + kPfd200 + "\" ThisSheetConnectorId=\"" +
                           kOpc1 + "\" OtherDocumentId=\"" + kPfd201 + "\" OtherSheetConnectorId=\"" + kOpc2 + "\"/>",
                       "alice");
    }
    static std::string Unlink(const char* diagram, const char* sheet, const std::string& client)
    {
        return Request("RadAzuDiagram::UnLinkSheetConnectors",
                       std::string("<UnLinkSheetConnectors ThisDocumentId=\"") + diagram + "\" ThisSheetConnectorId=\"" +
                           sheet + "\"/>",
                       client);
    }
    /// Runs a saving session of the steps; its transcript, and standard error in err.
    xmlNode* Run(const std::string& steps, std::string& err)
    {
        const fs::path script = Write("session.xml", "<Session>\n" + Clients() + steps + "</Session>");
        HostRun r = Lmqhost({"--db", plant.string(), "--save", "--script", script.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        err = r.err;
        documents.push_back(Parse(r.out));
        return documents.back() ? xmlDocGetRootElement(documents.back().get()) : nullptr;
    }
    /// The object a single object attribute holds in the saved plant; 0 when none.
    static ObjectId Held(const SavedPlant& saved, ObjectId id, const char16_t* name)
    {
        std::vector<ObjectId> held = saved.Listed(id, name);
        return held.size() == 1 ? held[0] : 0;
    }
    /// The Item of a connection's link at one end ("StartLink", "EndLink"); 0 when none.
    static ObjectId LinkedItem(const SavedPlant& saved, ObjectId connection, const char16_t* slot)
    {
        const ObjectId link = Held(saved, connection, slot);
        return link ? Held(saved, link, u"Item") : 0;
    }
    /// The ServerReference and the Name of what a drawn item's element presents.
    static std::string Presented(xmlNode* element)
    {
        xmlNode* presented = element ? FindBelow(element, "PresentedObjectReference") : nullptr;
        return presented ? Attribute(presented, "ServerReference") + " " + Attribute(presented, "Name") : "<none>";
    }
    /// Expects that the saved drawing connector and its sheet connector keep nothing of a link.
    static void ExpectUnlinked(const SavedPlant& saved, ObjectId drawing)
    {
        for (const char16_t* name : {u"LinkedDiagram", u"LinkedConnector", u"DrawingConnectorLink"})
            EXPECT_EQ(Held(saved, drawing, name), 0) << ToUtf8(name);
        EXPECT_EQ(Held(saved, Held(saved, drawing, u"Represents"), u"OtherDiagram"), 0);
    }
};

TEST_F(UnlinkSheetConnectorsTest, AClientUnlinksAndEachDiagramKeepsAConnectionOfItsOwnUntilTheyAreLinkedAgain)
{
    std::string err;
    xmlNode* transcript =
        Run(View(kPfd200, "alice") + View(kPfd201, "bob") + Link() + Unlink(kPfd201, kOpc2, "bob") +
                Page(kPfd200, "alice") + Page(kPfd201, "bob") + Unlink(kPfd201, kOpc2, "bob"),
            err);
    ASSERT_NE(transcript, nullptr);
    std::vector<Step> steps = Steps(transcript);
    ASSERT_EQ(steps.size(), 11u);

    const Step& unlink = steps[5];
    EXPECT_EQ(NameOf(unlink.element), "Answer");
    EXPECT_EQ(Attribute(unlink.element, "HRESULT"), "0x00000000");
    EXPECT_TRUE(Elements(FindBelow(unlink.element, "Response")).empty()) << "the unlink answers nothing";
    EXPECT_TRUE(Messages(unlink.element).empty());
    // Each viewer hears of its own diagram: alice of the connector that draws the copy now and of
    // the unlinked drawing connector, bob of his.
    EXPECT_EQ(unlink.events, (std::vector<std::string>{"alice Modify 95", "alice Modify 101", "bob Modify 112"}));

    const std::string copy = Presented(FindBelow(steps[7].element, "AnnotationElement", kS21Connector));
    EXPECT_NE(copy.substr(0, copy.find(' ')), std::to_string(kS22)) << "PFD-200's connector presents a new connection";
    EXPECT_EQ(copy.substr(copy.find(' ') + 1), "S-22 Tank inlet");
    EXPECT_EQ(Presented(FindBelow(steps[9].element, "AnnotationElement", kS22Connector)),
              std::to_string(kS22) + " S-22 Tank inlet")
        << "PFD-201's still presents S-22";

    const Step& again = steps.back();
    EXPECT_EQ(Attribute(again.element, "HRESULT"), "0x00000000");
    EXPECT_EQ(Messages(again.element), std::vector<std::string>{"note: The selected sheet connector is not currently linked"});
    EXPECT_TRUE(again.events.empty());

    {
        // Read back: the copy starts at the pump and ends free at OPC-1; S-22 starts free at
        // OPC-2 and still ends at the tank; each item lists one link of one connection.
        SavedPlant saved(plant);
        const ObjectId newConnection = Held(saved, std::stoul(kS21Connector), u"Represents");
        ASSERT_NE(newConnection, 0u);
        ASSERT_NE(newConnection, kS22);
        EXPECT_EQ(saved.Text(newConnection, u"ItemNumber"), "S-22 Tank inlet");
        EXPECT_EQ(Held(saved, newConnection, u"PipingSystem"), saved.Named(u"TW-200")) << "S-22's piping system";
        EXPECT_EQ(LinkedItem(saved, newConnection, u"StartLink"), kPump);
        EXPECT_EQ(LinkedItem(saved, newConnection, u"EndLink"), 0u);
        EXPECT_EQ(LinkedItem(saved, kS22, u"StartLink"), 0u);
        EXPECT_EQ(LinkedItem(saved, kS22, u"EndLink"), kTank);
        EXPECT_EQ(saved.Listed(kPump, u"ConnectionLinks"), std::vector<ObjectId>{Held(saved, newConnection, u"StartLink")});
        const std::vector<ObjectId> tankLinks = saved.Listed(kTank, u"ConnectionLinks");
        EXPECT_EQ(std::count(tankLinks.begin(), tankLinks.end(), Held(saved, kS22, u"EndLink")), 1);
        EXPECT_EQ(std::count(tankLinks.begin(), tankLinks.end(), Held(saved, newConnection, u"EndLink")), 0);
        EXPECT_EQ(Held(saved, saved.Named(u"OPC-1"), u"Connection"), newConnection);
        EXPECT_EQ(Held(saved, saved.Named(u"OPC-2"), u"Connection"), kS22);
        ExpectUnlinked(saved, kOpc1Drawing);
        ExpectUnlinked(saved, kOpc2Drawing);
    }

    // A later session links the two again.
    transcript = Run(Link(), err);
    ASSERT_NE(transcript, nullptr);
    steps = Steps(transcript);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(Attribute(steps[0].element, "HRESULT"), "0x00000000");
    EXPECT_TRUE(Messages(steps[0].element).empty());
    SavedPlant saved(plant);
    EXPECT_EQ(Held(saved, std::stoul(kS21Connector), u"Represents"), kS22);
    EXPECT_EQ(LinkedItem(saved, kS22, u"StartLink"), kPump);
    EXPECT_EQ(LinkedItem(saved, kS22, u"EndLink"), kTank);
}

TEST_F(UnlinkSheetConnectorsTest, DeletingALinkedDrawingConnectorUnlinksItsPartner)
{
    // Another program deletes OPC-1's drawing connector, or alice's modify message does.
    const std::string deletes[] = {
        "<Write Client=\"alice\"><Delete Object=\"101\"/></Write>\n",
        Request("RadAzuDiagram::Modify",
                std::string("<Modifications DocumentId=\"") + kPfd200 +
                    "\"><Delete><AnnotationElement ServerReference=\"101\"/></Delete></Modifications>",
                "alice"),
    };
    for (const std::string& remove : deletes) {
        SCOPED_TRACE(remove);
        fs::remove(plant);
        fs::copy_file(fs::path(LMQHOST).parent_path() / ".." / "share" / "sample.plant", plant);
        std::string err;
        xmlNode* transcript = Run(View(kPfd200, "alice") + View(kPfd201, "bob") + Link() + remove, err);
        ASSERT_NE(transcript, nullptr);
        std::vector<Step> steps = Steps(transcript);
        ASSERT_EQ(steps.size(), 6u);
        const Step& deleted = steps[5];
        EXPECT_NE(NameOf(deleted.element), "Failure");
        EXPECT_TRUE(Messages(deleted.element).empty());
        EXPECT_EQ(err, "") << "nothing on standard error";
        // bob hears that his connector draws a connection of its own and his sheet connector is
        // no longer linked.
        std::vector<std::string> bobs;
        for (const std::string& event : deleted.events)
            if (event.rfind("bob ", 0) == 0) bobs.push_back(event);
        EXPECT_EQ(bobs, (std::vector<std::string>{"bob Modify 106", "bob Modify 112"}));

        SavedPlant saved(plant);
        EXPECT_FALSE(saved.Exists(kOpc1Drawing));
        EXPECT_EQ(saved.Named(u"OPC-1"), 0u) << "the sheet connector goes with its drawing";
        ExpectUnlinked(saved, kOpc2Drawing);
        const ObjectId kept = Held(saved, std::stoul(kS22Connector), u"Represents");
        EXPECT_EQ(Held(saved, saved.Named(u"OPC-2"), u"Connection"), kept);
        EXPECT_EQ(LinkedItem(saved, kept, u"StartLink"), 0u) << "PFD-201's connection starts free at OPC-2";
        EXPECT_EQ(LinkedItem(saved, kept, u"EndLink"), kTank);
    }
}

TEST_F(UnlinkSheetConnectorsTest, DeletingALinkedDiagramUnlinksItsPartnerAndTheOtherDiagramLoadsWhole)
{
    std::string err;
    xmlNode* transcript = Run(View(kPfd201, "bob") + Link() +
                                  "<Write Client=\"alice\"><Delete Object=\"" + kPfd200 + "\"/></Write>\n" +
                                  Page(kPfd201, "bob"),
                              err);
    ASSERT_NE(transcript, nullptr);
    std::vector<Step> steps = Steps(transcript);
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(NameOf(steps[3].element), "Written");
    EXPECT_EQ(Attribute(steps[3].element, "HRESULT"), "0x00000000");
    EXPECT_TRUE(Messages(steps[3].element).empty());
    EXPECT_EQ(err, "");
    EXPECT_EQ(steps[3].events, (std::vector<std::string>{"bob Modify 106", "bob Modify 112"}));

    EXPECT_EQ(Attribute(DocumentRecord(steps[4].element), "ObjectCount"), "5");
    EXPECT_EQ(PageItems(steps[5].element), (std::vector<std::string>{"104", "112", "120", "106", "114"}));
    const std::string presented = Presented(FindBelow(steps[5].element, "AnnotationElement", kS22Connector));
    EXPECT_EQ(presented.substr(presented.find(' ') + 1), "S-22 Tank inlet");

    SavedPlant saved(plant);
    EXPECT_FALSE(saved.Exists(std::stoul(kPfd200)));
    ExpectUnlinked(saved, kOpc2Drawing);
    const ObjectId kept = Held(saved, std::stoul(kS22Connector), u"Represents");
    EXPECT_EQ(Held(saved, saved.Named(u"OPC-2"), u"Connection"), kept);
    EXPECT_EQ(LinkedItem(saved, kept, u"EndLink"), kTank);
}

} // namespace
