// Moving drawn objects end to end: sessions of lmqhost over a saved copy of the sample plant in
// which alice drags items of PFD-100 while bob views it too. The answers, the events each client
// received and the pages after; moves beyond the range of a real refused.
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "modifyfixture.h"
#include "plantsessionfixture.h"

namespace {

using namespace lmqhosttest;

/// Where a page draws an item: a symbol's or label's shift, a text box's corner, a connector's
/// first point, in metres to the micrometre; the items drawn as its parts (a connector's label)
/// are not looked at.
std::pair<double, double> At(xmlNode* page, const std::string& id)
{
    xmlNode* item = Find(page, "AnnotationElement", "ServerReference", id);
    for (xmlNode* child : item ? Elements(item) : std::vector<xmlNode*>{}) {
        if (Name(child) == "Parts") continue;
        for (auto [element, x, y] : {std::tuple{"Transform", "ShiftX", "ShiftY"}, std::tuple{"TextBox", "x", "y"},
                                     std::tuple{"ConnectorPoint", "x", "y"}})
            if (xmlNode* found = Find(child, element))
                return {Metres(Attribute(found, x)), Metres(Attribute(found, y))};
    }
    ADD_FAILURE() << "no position of " << id;
    return {};
}

class MoveObjectsTest : public PlantSessionTest {
protected:
    static std::string Move(const std::string& body) { return Request("RadAzuDiagram::MoveObjects", body, "alice"); }
    /// alice's page of every item of PFD-100.
    const std::string kPage =
        Request("RadAzuDiagram::Open", R"(<Document ServerReference="2" Start="0" Count="100"/>)", "alice");
    /// The steps of a saving session in which alice and bob open PFD-100, then these steps.
    std::vector<Step> Viewed(const std::string& steps)
    {
        const std::string open = R"(<Document ServerReference="2" Status="1"/>)";
        xmlNode* transcript = Transcript(Request("RadAzuDiagram::OpenDiagram", open, "alice") +
                                         Request("RadAzuDiagram::OpenDiagram", open, "bob") + steps);
        std::vector<Step> all = transcript ? Steps(transcript) : std::vector<Step>{};
        EXPECT_GE(all.size(), 2u);
        return all.size() < 2 ? all : std::vector<Step>(all.begin() + 2, all.end());
    }
};

TEST_F(MoveObjectsTest, AnAnchoredMoveReachesTheOtherViewerAndItsAnswerUndoesIt)
{
    std::vector<Step> steps = Viewed(
        Move(R"(<Move DocumentId="2" dX="1" dY="1"><Object ServerId="15" X="0.2" Y="0.08"/><Object ServerId="32"/>)"
             R"(<Object ServerId="16"/></Move>)") +
        kPage + Move(R"(<Move DocumentId="2" dX="0.005"><Object ServerId="25" DiscardEvent=""/></Move>)") +
        Move(R"(<Move DocumentId="2" dX="0.005"><Object ServerId="25"/></Move>)") +
        // 39 is V-101's symbol on PID-101.
        Move(R"(<Move DocumentId="2" dX="0.003"><Object ServerId="15"/><Object ServerId="39"/></Move>)") + kPage);
    ASSERT_EQ(steps.size(), 6u);
    xmlNode* answer = Find(steps[0].element, "Move");
    ASSERT_NE(answer, nullptr) << Text(steps[0].element);
    EXPECT_EQ(Attribute(answer, "Undo"), "true");
    std::vector<xmlNode*> objects = Elements(answer);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(Attribute(objects[0], "X") + " " + Attribute(objects[0], "Y"), "0.16 0.06");
    // The mover drew its move already; the label listed after its symbol was left to follow it.
    EXPECT_EQ(steps[0].events, (std::vector<std::string>{"bob Modify 15", "bob Modify 32"}));
    EXPECT_EQ(At(steps[1].element, "15"), std::pair(0.2, 0.08));
    EXPECT_EQ(At(steps[1].element, "32"), std::pair(0.74, 0.04));
    // The tag keeps its offset from its symbol, so a client draws it under the moved pump.
    EXPECT_EQ(At(steps[1].element, "16"), std::pair(0.0, -0.02));
    // A connector whose events are discarded keeps its ends: nobody hears of its points.
    EXPECT_EQ(steps[2].events, std::vector<std::string>{});
    EXPECT_EQ(steps[3].events, std::vector<std::string>{"bob Modify 25"});
    // An item of another diagram refuses the whole request.
    EXPECT_EQ(Name(steps[4].element), "Failure");
    EXPECT_EQ(Attribute(steps[4].element, "HRESULT"), "0x80070057");
    EXPECT_EQ(steps[4].events, std::vector<std::string>{});
    EXPECT_EQ(At(steps[5].element, "15"), std::pair(0.2, 0.08));
    EXPECT_EQ(At(steps[5].element, "25"), std::pair(0.23, 0.06));

    // A later process pages the saved moves; the answer sent back undoes the first one, and the
    // mover hears of the undo too.
    std::vector<Step> undone = Viewed(kPage + Move(Dump(answer)) + kPage);
    ASSERT_EQ(undone.size(), 3u);
    EXPECT_EQ(At(undone[0].element, "15"), std::pair(0.2, 0.08));
    EXPECT_EQ(At(undone[0].element, "32"), std::pair(0.74, 0.04));
    EXPECT_EQ(At(undone[0].element, "25"), std::pair(0.23, 0.06));
    EXPECT_EQ(Attribute(undone[1].element, "HRESULT"), "0x00000000") << Text(undone[1].element);
    EXPECT_EQ(undone[1].events,
              (std::vector<std::string>{"alice Modify 15", "alice Modify 32", "bob Modify 15", "bob Modify 32"}));
    EXPECT_EQ(At(undone[2].element, "15"), std::pair(0.16, 0.06));
    EXPECT_EQ(At(undone[2].element, "32"), std::pair(0.7, 0.02));
    EXPECT_EQ(At(undone[2].element, "16"), std::pair(0.0, -0.02));
}

TEST_F(MoveObjectsTest, ALabelFollowsItsSymbolOrMovesInItsOwnTurnedReflectedAndScaledFrame)
{
    struct Row {
        bool labelFirst;
        const char* attachIndex;
        const char* rotation;
        const char* reflection;
        const char* scale;
        const char* displacement;
        std::pair<double, double> at; // label 16 is first put at (0.16, 0.04)
    };
    const Row rows[] = {
        {false, "0", "0", "False", "1", R"(dX="0.01" dY="0.005")", {0.16, 0.04}},
        {false, "2", "0", "False", "1", R"(dX="0.01" dY="0.005")", {0.17, 0.045}},
        {true, "0", "0", "False", "1", R"(dX="0.01" dY="0.005")", {0.17, 0.045}},
        {true, "0", "1.5707963267948966", "False", "1", R"(dX="0.01")", {0.16, 0.05}},
        {true, "0", "1.5707963267948966", "True", "1", R"(dY="0.01")", {0.17, 0.04}},
        {true, "0", "0", "False", "2", R"(dX="0.01" dY="0.005")", {0.18, 0.05}},
    };
    std::string steps;
    for (const Row& row : rows) {
        steps += std::string(R"(<Write Client="carol"><Set Object="16" Attribute="X" Value="0.16"/>)") +
                 R"(<Set Object="16" Attribute="Y" Value="0.04"/><Set Object="16" Attribute="AttachIndex" Value=")" +
                 row.attachIndex + R"("/><Set Object="16" Attribute="Rotation" Value=")" + row.rotation +
                 R"("/><Set Object="16" Attribute="Reflection" Value=")" + row.reflection +
                 R"("/><Set Object="16" Attribute="Scale" Value=")" + row.scale + R"("/></Write>)";
        const std::string symbol = R"(<Object ServerId="15"/>)", label = R"(<Object ServerId="16"/>)";
        steps += Move(std::string(R"(<Move DocumentId="2" )") + row.displacement + ">" +
                      (row.labelFirst ? label + symbol : symbol + label) + "</Move>") +
                 kPage;
    }
    std::vector<xmlNode*> answers = Session(steps);
    ASSERT_EQ(answers.size(), 3 * std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Attribute(answers[3 * i + 1], "HRESULT"), "0x00000000") << Text(answers[3 * i + 1]);
        const auto [x, y] = At(answers[3 * i + 2], "16");
        EXPECT_NEAR(x, rows[i].at.first, 1e-9);
        EXPECT_NEAR(y, rows[i].at.second, 1e-9);
    }
}

TEST_F(MoveObjectsTest, AMoveBeyondTheRangeOfARealIsRefusedAndThePageKeepsWhatWasThere)
{
    const std::string size = Request("RadAzuDiagram::GetDiagramSize", R"(<Document ServerReference="2" Status="1"/>)", "alice");
    const std::string load = Request(
        "RadAzuDiagram::LoadDiagram", R"(<Document ServerReference="2" Status="1" Start="0" Count="100" Last="1"/>)", "alice");
    // Symbol 15 is moved to 1e308 first; a second move by as much, or an anchor pulling it back
    // beyond -1e308, would store an infinite ShiftX, which no reader takes back.
    std::vector<Step> steps = Viewed(
        Move(R"(<Move DocumentId="2" dX="1e308"><Object ServerId="15"/></Move>)") +
        Move(R"(<Move DocumentId="2" dX="1e308"><Object ServerId="32"/><Object ServerId="15"/></Move>)") +
        Move(R"(<Move DocumentId="2"><Object ServerId="32"/><Object ServerId="15" X="-1e308"/></Move>)") + size + load);
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(Attribute(steps[0].element, "HRESULT"), "0x00000000") << Text(steps[0].element);
    for (const auto& [i, value] : {std::pair{1u, "inf"}, std::pair{2u, "-inf"}}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Name(steps[i].element), "Failure");
        EXPECT_EQ(Attribute(steps[i].element, "HRESULT"), "0x80070057");
        EXPECT_NE(Text(steps[i].element).find(std::string("The value ") + value +
                                              " of X of the object with id 15 is not a finite number"),
                  std::string::npos)
            << Text(steps[i].element);
        EXPECT_EQ(steps[i].events, std::vector<std::string>{});
    }
    // The page shows 15 where the first move put it and 32, listed before it, where it was.
    xmlNode* moved = Find(Find(steps[4].element, "AnnotationElement", "ServerReference", "15"), "Transform");
    ASSERT_NE(moved, nullptr) << Text(steps[4].element);
    EXPECT_EQ(std::stod(Attribute(moved, "ShiftX")), 1e308) << Attribute(moved, "ShiftX");
    EXPECT_EQ(Metres(Attribute(moved, "ShiftY")), 0.06);
    EXPECT_EQ(At(steps[4].element, "32"), std::pair(0.7, 0.02));
}

} // namespace
