// What a client leaves in a diagram's property bag (the page lists of its size request, the
// copy marker that has its next size count only the copies) and its registration as a viewer
// are its own working state: sessions
// of lmqhost over a saved copy of the sample plant show that another client, a later process and
// a plant file an earlier build saved with such state are given the whole diagram.
#include <algorithm>
#include <string>
#include <vector>

#include "modifyfixture.h"
#include "objectdb/database.h"
#include "objectdb/plantfile.h"
#include "plantsessionfixture.h"
#include "sampleplant.h"
#include "savedplant.h"

namespace {

using namespace lmqhosttest;

/// PFD-100 (id 2) draws 12 items, the four mark-up items (33 to 36) among them.
constexpr size_t kDrawn = 12;

class SessionStateTest : public PlantSessionTest {
protected:
    static std::string Diagram(const char* name, const std::string& client, const std::string& extra = "")
    {
        return Request(std::string("RadAzuDiagram::") + name, R"(<Document ServerReference="2" Status="1")" + extra + "/>",
                       client);
    }
    static std::string Size(const std::string& client) { return Diagram("GetDiagramSize", client); }
    static std::string Page(const std::string& client)
    {
        return Diagram("LoadDiagram", client, R"( Start="0" Count="200" Last="1")");
    }
    static std::string Count(xmlNode* answer) { return Attribute(DocumentRecord(answer), "ObjectCount"); }
    /// alice copies P-101's symbol (15) and stream S-2's connector (25) beside them.
    static std::string CopyTwo()
    {
        return Request("RadAzuDiagram::CopyObjects",
                       R"(<Copy DocumentId="2" dX="0.1"><Object ServerId="15"/><Object ServerId="25"/></Copy>)", "alice");
    }
};

TEST_F(SessionStateTest, TheCopyMarkerServesTheCopierAloneAndEndsWithItsCloseOrSession)
{
    std::vector<xmlNode*> answers = Session(Diagram("OpenDiagram", "alice") + CopyTwo() + Size("bob") + Size("alice") +
                                            Page("bob") + Page("alice") + Diagram("Close", "alice") + Size("alice"));
    ASSERT_EQ(answers.size(), 8u);
    EXPECT_EQ(Attribute(answers[1], "HRESULT"), "0x00000000") << Text(answers[1]);
    // bob sizes the whole diagram, alice only the mark-up and her two copies; neither client's
    // lists replace the other's, though alice sized after bob.
    EXPECT_EQ(Count(answers[2]), std::to_string(kDrawn + 2));
    EXPECT_EQ(Count(answers[3]), "6");
    EXPECT_EQ(PageItems(answers[4]).size(), kDrawn + 2);
    const std::vector<std::string> copies = PageItems(answers[5]);
    ASSERT_EQ(copies.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(copies.begin(), copies.begin() + 4),
              (std::vector<std::string>{"33", "34", "35", "36"}));
    // Her Close took the marker: her next size counts everything.
    EXPECT_EQ(Count(answers[7]), std::to_string(kDrawn + 2));

    // A session that ends without a Close: the marker goes with it. A later process, alice's
    // included, sizes and pages the sources and the copies.
    answers = Session(Diagram("OpenDiagram", "alice") + CopyTwo());
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(Attribute(answers[1], "HRESULT"), "0x00000000") << Text(answers[1]);
    answers = Session(Size("carol") + Page("carol") + Size("alice"));
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(Count(answers[0]), std::to_string(kDrawn + 4));
    std::vector<std::string> paged = PageItems(answers[1]);
    EXPECT_EQ(paged.size(), kDrawn + 4);
    for (const char* source : {"15", "25", "33"})
        EXPECT_NE(std::find(paged.begin(), paged.end(), source), paged.end()) << source;
    for (const std::string& copy : std::vector<std::string>(copies.begin() + 4, copies.end()))
        EXPECT_NE(std::find(paged.begin(), paged.end(), copy), paged.end()) << copy;
    EXPECT_EQ(Count(answers[2]), std::to_string(kDrawn + 4));
}

// A copier that does not view the diagram keeps its marker to itself: bob, who sized the whole
// diagram before, sizes it whole again with the copies; alice sizes her copies and the mark-up.
TEST_F(SessionStateTest, ACopyByANonViewerLeavesTheViewersSizeWhole)
{
    std::vector<xmlNode*> answers = Session(Size("bob") + CopyTwo() + Size("bob") + Page("bob") + Size("alice"));
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_EQ(Count(answers[0]), std::to_string(kDrawn));
    EXPECT_EQ(Attribute(answers[1], "HRESULT"), "0x00000000") << Text(answers[1]);
    EXPECT_EQ(Count(answers[2]), std::to_string(kDrawn + 2));
    EXPECT_EQ(PageItems(answers[3]).size(), kDrawn + 2);
    EXPECT_EQ(Count(answers[4]), "6");
}

// Every process starts with no current case. Mark-up a Markup client drew is its to delete as
// the first request of the next process: the flag, kept at the diagram's case, is read there.
TEST_F(SessionStateTest, MarkupDrawnInOneProcessIsDeletedByItsMarkupClientAsTheNextOnesFirstRequest)
{
    const std::string client = R"(<Client Id="mark" Privileges="Markup Drawing;View Drawing"/>)" "\n";
    const auto modify = [&](const std::string& action) {
        return Request("RadAzuDiagram::Modify", R"(<Modifications DocumentId="2">)" + action + "</Modifications>", "mark");
    };
    const std::string open = Diagram("Open", "mark", R"( Start="0" Count="200")");
    std::vector<xmlNode*> drawn = Session(client +
                                          modify(R"(<Construct><AnnotationElement ClientId="c" MarkUp="True"><SubClass/>)"
                                                 R"(<Primitive><Circle2d cx="0.4" cy="0.4" Radius="0.01"/></Primitive>)"
                                                 "</AnnotationElement></Construct>") +
                                          open);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(Attribute(drawn[0], "HRESULT"), "0x00000001") << Text(drawn[0]);
    xmlNode* circle = Find(drawn[1], "Circle2d", "cx", "0.4");
    while (circle && Name(circle) != "AnnotationElement")
        circle = circle->parent;
    ASSERT_NE(circle, nullptr) << Dump(drawn[1]);
    const std::string id = Attribute(circle, "ServerReference");

    std::vector<xmlNode*> deleted =
        Session(client + modify(R"(<Delete><AnnotationElement ServerReference=")" + id + R"("/></Delete>)") + open);
    ASSERT_EQ(deleted.size(), 2u);
    EXPECT_EQ(Attribute(deleted[0], "HRESULT"), "0x00000001") << Text(deleted[0]);
    EXPECT_EQ(Find(deleted[1], "AnnotationElement", "ServerReference", id), nullptr);
}

// A diagram made without a Case is at the plant's default case ("Design", 1), whether it is its
// process's first request (no case yet) or another client's requests left another case current.
TEST_F(SessionStateTest, ADiagramMadeWithoutACaseIsAtThePlantsDefaultCase)
{
    const auto create = [](const std::string& name) {
        return Request("DwgManagement::CreateDiagram", "<Document Name=\"" + name + "\"/>", "alice");
    };
    std::vector<xmlNode*> alone = Session(create("PFD-300"));
    std::vector<xmlNode*> after = Session(
        Request("RadAzuDiagram::Open", R"(<Document ServerReference="91" Start="0" Count="100"/>)", "bob") +
        create("PFD-301") +
        Request("DwgManagement::ModifyDiagram", R"(<Document ServerReference="91" Name="PFD-200" Case="2"/>)", "bob") +
        create("PFD-302"));
    ASSERT_EQ(alone.size(), 1u);
    ASSERT_EQ(after.size(), 4u);
    for (xmlNode* made : {alone[0], after[1], after[3]}) {
        xmlNode* record = DocumentRecord(made);
        ASSERT_NE(record, nullptr) << Dump(made);
        EXPECT_EQ(Attribute(record, "Case"), "1") << Attribute(record, "Name");
        EXPECT_EQ(Attribute(record, "CaseName"), "Design") << Attribute(record, "Name");
    }
    EXPECT_EQ(Attribute(DocumentRecord(after[2]), "Case"), "2") << "bob's chosen case is his diagram's";
}

// A plant file from a build that kept the working state in the bag: a copy marker, a total and
// page lists naming one connector. Read as if it held none: nothing to page before a size, a
// size of the whole diagram, then its whole page.
TEST_F(SessionStateTest, APlantFileCarryingWorkingStateLoadsAsIfItHeldNone)
{
    {
        auto db = lmqhosttest::TestDatabase();
        BuildSamplePlant(db->GetStore());
        // Straight into the record, as the earlier build's bag kept it: a bag handle of a
        // diagram writes the client's working bag instead, which is never saved.
        objectdb::BagEntries& bag = db->GetStore().Find(2)->bag;
        bag[u"InitialCount"] = CComVariant(LONG{10});
        bag[u"TotalCount"] = CComVariant(LONG{1});
        bag[u"ConnectorIDs"] = CComVariant(u"25");
        bag[u"ObjectSymbolIDs"] = CComVariant(u"");
        bag[u"LabelIDs"] = CComVariant(u"");
        fs::remove(plant);
        std::u16string problem;
        ASSERT_TRUE(objectdb::PlantFile::SaveAll(plant.string(), db->GetStore(), problem));
    }
    std::vector<xmlNode*> answers = Session(Page("carol") + Size("carol") + Page("carol"));
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(PageItems(answers[0]), std::vector<std::string>{});
    EXPECT_EQ(Count(answers[1]), std::to_string(kDrawn));
    EXPECT_EQ(PageItems(answers[2]).size(), kDrawn);
}

// A viewer's registration is its process's: a session that opened PID-101 and ended without a
// Close leaves the diagram free for the next process, which deletes it; and the file holds no row.
TEST_F(SessionStateTest, AViewerRowStaysWithItsProcess)
{
    const std::string pid101 = R"(<Document ServerReference="37" Status="1")";
    std::vector<xmlNode*> answers = Session(Request("RadAzuDiagram::OpenDiagram", pid101 + "/>", "alice"));
    ASSERT_EQ(answers.size(), 1u);
    answers = Session(Request("DwgManagement::DeleteDiagram", pid101 + R"( Force="1"/>)", "bob") +
                      Request("RadAzuDiagram::OpenDiagram", pid101 + "/>", "bob"));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(Messages(answers[0]), std::vector<std::string>{}) << Text(answers[0]);
    EXPECT_NE(Text(answers[1]).find("This diagram no longer exists"), std::string::npos) << Text(answers[1]);
}

// A size, an edit, a page: the editor's lists and the other viewer's stay, and both page the
// whole diagram (the dragged symbol where it went).
TEST_F(SessionStateTest, AModifyBetweenSizeAndPageKeepsEveryClientsLists)
{
    const std::string drag = Request("RadAzuDiagram::Modify", R"(<Modifications DocumentId="2"><Modify>
      <AnnotationElement ServerReference="15"><PresentedObjectReference ServerReference="7"/>
        <Primitive><SymbolInstance><Transform ShiftX="0.2" ShiftY="0.06"/></SymbolInstance></Primitive>
      </AnnotationElement></Modify></Modifications>)", "alice");
    std::vector<xmlNode*> answers =
        Session(Size("alice") + Size("bob") + drag + Page("alice") + Page("bob") +
                Request("RadAzuDiagram::Open", R"(<Document ServerReference="2" Start="0" Count="200"/>)", "carol"));
    ASSERT_EQ(answers.size(), 6u);
    EXPECT_EQ(Attribute(answers[2], "HRESULT"), "0x00000001") << Text(answers[2]);
    const std::vector<std::string> whole = PageItems(answers[5]);
    ASSERT_EQ(whole.size(), kDrawn);
    for (size_t i : {3u, 4u}) EXPECT_EQ(PageItems(answers[i]), whole) << i;
    xmlNode* moved = Find(Find(answers[3], "AnnotationElement", "ServerReference", "15"), "Transform");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(Metres(Attribute(moved, "ShiftX")), 0.2);
}

} // namespace
