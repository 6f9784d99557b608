// Package imports end to end: an importer fills PFD-100 under alice and bob, who view it, and
// tells the service when it starts and ends.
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

} // namespace
} // namespace lmqhosttest
