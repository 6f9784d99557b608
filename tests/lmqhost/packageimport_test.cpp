// Package imports end to end: an importer fills PFD-100 under alice and bob, who view it, and
// tells the service when it starts and ends.
#include <string>
#include <vector>

#include "plantsessionfixture.h"

namespace lmqhosttest {
namespace {

std::string Open(const std::string& client)
{
    return "<Request Name=\"RadAzuDiagram::OpenDiagram\" Client=\"" + client +
           "\"><Document ServerReference=\"2\" Status=\"1\"/></Request>\n";
}

/// PackageImport (started, diagram id, use existing, fast), the id passed as a two-byte integer.
std::string PackageImport(bool started, bool useExisting, bool fast)
{
    auto flag = [](bool on) { return std::string("<Arg Type=\"BOOL\">") + (on ? "-1" : "0") + "</Arg>"; };
    return "<Invoke Client=\"carol\" Method=\"PackageImport\">" + flag(started) + "<Arg Type=\"I2\">2</Arg>" +
           flag(useExisting) + flag(fast) + "</Invoke>\n";
}

/// A symbol drawn on PFD-100's frame by another program.
constexpr const char* kDrawSymbol = R"(<Write Client="carol">
  <Create Class="ObjectSymbol" Owner="3" Attribute="DrawnElements">
    <Set Attribute="X" Value="0.12"/><Set Attribute="Y" Value="0.06"/>
  </Create>
</Write>
)";

class PackageImportTest : public PlantSessionTest {};

TEST_F(PackageImportTest, AFastImportSendsEachViewerOneIncrementalEventAtItsEnd)
{
    // The symbol the import will draw: its id, as a session that saves nothing makes it.
    HostRun probe = Lmqhost(
        {"--db", plant.string(), "--script", Write("probe.xml", std::string("<Session>") + kDrawSymbol + "</Session>").string()});
    XmlDoc probed = Parse(probe.out);
    ASSERT_TRUE(probed) << probe.out;
    xmlNode* written = Elements(xmlDocGetRootElement(probed.get()))[0];
    ASSERT_EQ(Elements(written).size(), 1u) << probe.out;
    xmlNode* created = Elements(written)[0];
    EXPECT_EQ(NameOf(created), "Created");
    EXPECT_EQ(Attribute(created, "Class"), "ObjectSymbol");
    const std::string symbol = Attribute(created, "Id");

    xmlNode* transcript = Transcript(
        Open("alice") + Open("bob") + PackageImport(true, true, true) + kDrawSymbol +
        "<Invoke Client=\"carol\" Method=\"UpdateDiagramsWithNewObject\"><Arg Type=\"Object\">" + symbol +
        "</Arg></Invoke>\n" + PackageImport(false, false, false) +
        R"(<Request Name="RadAzuDiagram::GetDiagramSize" Client="alice"><Document ServerReference="2" Status="1"/></Request>)"
        R"(<Request Name="RadAzuDiagram::LoadDiagram" Client="alice"><Document ServerReference="2" Status="1" Start="0" Count="100"/></Request>)");
    ASSERT_NE(transcript, nullptr);
    std::vector<Step> steps = Steps(transcript);
    ASSERT_EQ(steps.size(), 8u);
    // While the import runs nobody hears of what it draws.
    for (size_t i = 2; i < 6; ++i) {
        EXPECT_EQ(Attribute(steps[i].element, "HRESULT"), "0x00000000") << i << " " << Text(steps[i].element);
        if (i < 5) {
            EXPECT_TRUE(steps[i].events.empty()) << i;
        }
    }
    ASSERT_EQ(Elements(steps[3].element).size(), 1u);
    EXPECT_EQ(Attribute(Elements(steps[3].element)[0], "Id"), symbol);

    // Its end: one Modify each, the diagram's Document marked incremental.
    EXPECT_EQ(steps[5].events, (std::vector<std::string>{"alice Modify 2", "bob Modify 2"}));
    std::vector<std::string> incremental;
    for (xmlNode* event : Elements(transcript))
        if (NameOf(event) == "Event")
            for (xmlNode* modifyDoc : Elements(event))
                for (xmlNode* modify : Elements(modifyDoc))
                    for (xmlNode* document : Elements(modify))
                        incremental.push_back(NameOf(modify) + " " + NameOf(document) + " " + Attribute(document, "Incremental"));
    EXPECT_EQ(incremental, (std::vector<std::string>{"Modify Document 1", "Modify Document 1"}));

    // The size request sizes what was drawn since the start: the new symbol, and the mark-up,
    // which is sized always.
    EXPECT_EQ(Attribute(DocumentRecord(steps[6].element), "ObjectCount"), "5");
    std::vector<std::string> page = PageItems(steps[7].element);
    ASSERT_EQ(page.size(), 5u);
    EXPECT_EQ(page.back(), symbol);
    for (xmlNode* item : Elements(DocumentRecord(steps[7].element)))
        if (Attribute(item, "ServerReference") != symbol) {
            EXPECT_EQ(Attribute(item, "MarkUp"), "True");
        }
}

/// PackageImport by carol (started, fast) of the diagram given by id.
std::string FastImport(const std::string& diagram, bool started)
{
    const std::string flag = started ? "-1" : "0";
    return "<Invoke Client=\"carol\" Method=\"PackageImport\"><Arg Type=\"BOOL\">" + flag + "</Arg><Arg Type=\"I4\">" + diagram +
           "</Arg><Arg Type=\"BOOL\">0</Arg><Arg Type=\"BOOL\">" + flag + "</Arg></Invoke>\n";
}

/// bob drags the pump's symbol on PFD-100, which alice views.
std::string MovePump(const char* dx)
{
    return std::string("<Request Name=\"RadAzuDiagram::MoveObjects\" Client=\"bob\"><Move DocumentId=\"2\" dX=\"") + dx +
           "\" dY=\"0\"><Object ServerId=\"15\"/></Move></Request>\n";
}

TEST_F(PackageImportTest, AFastImportHoldsBackOnlyTheEventsOfTheDiagramItFills)
{
    // carol imports into PID-200 and never ends: alice, viewing PFD-100, still hears bob's move;
    // ending an import of PFD-100 that never began ends nothing of PID-200's.
    std::vector<Step> steps =
        Steps(Transcript(Open("alice") + FastImport("121", true) + MovePump("0.01") + FastImport("2", false) + MovePump("0.01")));
    ASSERT_EQ(steps.size(), 5u);
    for (const Step& step : steps) EXPECT_EQ(Attribute(step.element, "HRESULT"), "0x00000000") << Text(step.element);
    EXPECT_EQ(steps[2].events, std::vector<std::string>{"alice Modify 15"});
    EXPECT_EQ(steps[4].events, std::vector<std::string>{"alice Modify 15"});
}

TEST_F(PackageImportTest, AnImportItsClientNeverEndsEndsWithItsSession)
{
    // carol fills PFD-100 and disconnects without ending: while her session lasts alice hears
    // nothing of PFD-100; once it is over the import ends as if carol had ended it (alice is
    // sent its incremental event) and bob's next move reaches alice again.
    std::vector<Step> steps = Steps(Transcript(Open("alice") + FastImport("2", true) + MovePump("0.01") +
                                               "<EndSession Client=\"carol\"/>\n" + MovePump("0.01") + MovePump("0.01")));
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps[2].events, std::vector<std::string>{});
    EXPECT_EQ(NameOf(steps[3].element), "SessionEnded");
    EXPECT_EQ(Attribute(steps[3].element, "Client"), "carol");
    EXPECT_EQ(steps[4].events, (std::vector<std::string>{"alice Modify 2", "alice Modify 15"}));
    EXPECT_EQ(steps[5].events, std::vector<std::string>{"alice Modify 15"});
}

/// PackageImport by the client (started, use existing, fast) of the diagram given by id.
std::string ImportBy(const std::string& client, const std::string& diagram, bool started, bool useExisting, bool fast)
{
    auto flag = [](bool on) { return std::string("<Arg Type=\"BOOL\">") + (on ? "-1" : "0") + "</Arg>"; };
    return "<Invoke Client=\"" + client + "\" Method=\"PackageImport\">" + flag(started) + "<Arg Type=\"I4\">" + diagram +
           "</Arg>" + flag(useExisting) + flag(fast) + "</Invoke>\n";
}

/// The OIDs of the Object elements below the node, in document order.
std::vector<std::string> Oids(xmlNode* node)
{
    std::vector<std::string> oids;
    for (xmlNode* child : Elements(node)) {
        if (NameOf(child) == "Object") oids.push_back(Attribute(child, "OID"));
        for (const std::string& oid : Oids(child)) oids.push_back(oid);
    }
    return oids;
}

TEST_F(PackageImportTest, WhatAnotherClientDoesDuringAFastImportLeavesItsReusedObjectsWhole)
{
    // alice draws two symbols on PFD-100 in a fast import that reuses objects and tells the
    // service of each; between the two, bob works elsewhere. dave, viewing PFD-100, is then
    // told of both, and of nothing bob made.
    const std::string drawn = R"(<Write Client="alice">
  <Create Class="ObjectSymbol" Owner="3" Attribute="DrawnElements"/>
  <Create Class="ObjectSymbol" Owner="3" Attribute="DrawnElements"/>
</Write>
)";
    // The symbols' ids, as a session that saves nothing makes them.
    HostRun probe = Lmqhost({"--db", plant.string(), "--script", Write("probe.xml", "<Session>" + drawn + "</Session>").string()});
    XmlDoc probed = Parse(probe.out);
    ASSERT_TRUE(probed) << probe.out;
    std::vector<std::string> symbols;
    for (xmlNode* created : Elements(Elements(xmlDocGetRootElement(probed.get()))[0]))
        symbols.push_back(Attribute(created, "Id"));
    ASSERT_EQ(symbols.size(), 2u) << probe.out;
    auto told = [](const std::string& symbol) {
        return "<Invoke Client=\"alice\" Method=\"UpdateDiagramsWithNewObject\"><Arg Type=\"Object\">" + symbol +
               "</Arg></Invoke>\n";
    };
    const struct Row {
        const char* name;
        std::string bob;
    } rows[] = {
        {"an export of the diagram", Request("RadAzuDiagram::GetISOExportData", "<Export ServerReference=\"2\"/>", "bob")},
        {"an import of a document into PID-101",
         Request("RadAzuDiagram::ISOImport",
                 R"(<PlantModel ServerReference="37"><Equipment ID="T-9" ComponentClass="Tank" TagName="T-901"/></PlantModel>)",
                 "bob")},
        {"a package import of PID-101 that is not fast", ImportBy("bob", kPid101, false, false, false)},
        {"a fast package import of PID-101 that reuses objects", ImportBy("bob", kPid101, true, true, true)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(plant);
        fs::copy_file(fs::path(LMQHOST).parent_path() / ".." / "share" / "sample.plant", plant);
        xmlNode* transcript = Transcript(
            Open("dave") + ImportBy("alice", kPfd100, true, true, true) + drawn + told(symbols[0]) + row.bob +
            told(symbols[1]) + ImportBy("alice", kPfd100, false, true, false) +
            Request("RadAzuDiagram::UseExistingObjects", R"(<UseExisting ServerReference="2" Status="1"/>)", "dave") +
            ImportBy("alice", kPfd100, false, true, false));
        ASSERT_NE(transcript, nullptr);
        std::vector<Step> steps = Steps(transcript);
        ASSERT_EQ(steps.size(), 9u);
        for (const Step& step : steps) EXPECT_EQ(Attribute(step.element, "HRESULT"), "0x00000000") << Text(step.element);
        // The end sends the diagram, marked incremental, and leaves the reused objects on it.
        EXPECT_EQ(steps[6].events, std::vector<std::string>{"dave Modify 2"});
        EXPECT_EQ(Oids(steps[7].element), symbols);
        // An end that is not fast sends them as they stand.
        std::vector<std::string> sent;
        for (xmlNode* event : Elements(transcript))
            if (NameOf(event) == "Event" && Attribute(event, "Client") == "dave") sent = Oids(event);
        EXPECT_EQ(steps[8].events, std::vector<std::string>{"dave UseExisting "});
        EXPECT_EQ(sent, symbols);
    }
}

TEST_F(PackageImportTest, WhatAClientsImportReusedEndsWithItsSession)
{
    // alice's import reuses her new symbol; once her session is over (bob's move, a call the
    // service serves meanwhile, lets it learn so) her next session begins with nothing reused.
    const std::string drawn = R"(<Write Client="alice"><Create Class="ObjectSymbol" Owner="3" Attribute="DrawnElements"/></Write>)";
    const std::string symbol = CreatedId(plant, drawn);
    ASSERT_FALSE(symbol.empty());
    const std::string tell =
        "<Invoke Client=\"alice\" Method=\"UpdateDiagramsWithNewObject\"><Arg Type=\"Object\">" + symbol + "</Arg></Invoke>\n";
    const std::string resend = ImportBy("alice", kPfd100, false, true, false);
    xmlNode* transcript = Transcript(Open("dave") + ImportBy("alice", kPfd100, true, true, true) + drawn + tell +
                                     ImportBy("alice", kPfd100, false, true, false) + resend +
                                     "<EndSession Client=\"alice\"/>\n" + MovePump("0.01") + resend);
    ASSERT_NE(transcript, nullptr);
    std::vector<std::vector<std::string>> sent;
    for (xmlNode* event : Elements(transcript))
        if (NameOf(event) == "Event" && Attribute(event, "Client") == "dave" && !Elements(event).empty() &&
            !Elements(Elements(event)[0]).empty() && NameOf(Elements(Elements(event)[0])[0]) == "UseExisting")
            sent.push_back(Oids(event));
    EXPECT_EQ(sent, (std::vector<std::vector<std::string>>{{symbol}, {}}));
}

} // namespace
} // namespace lmqhosttest
