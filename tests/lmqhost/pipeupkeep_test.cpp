// The pipes of P&ID lines end to end, each step an lmqhost process of its own over a saved copy of
// the sample (checked whole after each): an import whose page connectors name each other, a link
// and an unlink of P&ID sheet connectors, and replacements of a line and of a pipe leave every
// line on a segment of a pipe and no segment or pipe holding nothing, as the pipe browser shows.
#include <algorithm>
#include <string>
#include <vector>

#include "modifyfixture.h"
#include "plantsessionfixture.h"
#include "savedplant.h"
#include "scriptsteps.h"

namespace pipeupkeeptest {

using namespace lmqhosttest;
using objectdb::ObjectId;

constexpr const char* kPid200 = "121";
constexpr const char* kOpc4 = "132";
constexpr ObjectId kPid200Line = 126, kPid200Connector = 127, kPid200Segment = 125, kPid200Pipe = 124;
constexpr ObjectId kPid101Line = 53, kPid101Segment = 52, kPid101Pipe = 51;

const std::string kSelfLinked = SelfLinkedLineImport();

/// A line "L-3" on PID-101 that starts at the page connector C-1, which names PID-200 but no
/// sheet connector there: left unlinked, for a link request.
const std::string kUnlinked = Request(
    "RadAzuDiagram::ISOImport",
    R"(<PlantModel ServerReference="37"><Drawing Name="PID-101"/>)"
    R"(<PipingNetworkSystem TagName="L-3"><PipingNetworkSegment><Connection/><PipeConnectorSymbol ID="C-1"><Position>)"
    R"(<Location X="0" Y="700"/></Position><CrossPageConnection DrawingName="PID-200" LinkLabel="L-3"/></PipeConnectorSymbol>)"
    R"(<CenterLine><Coordinate X="0" Y="700"/><Coordinate X="1000" Y="700"/></CenterLine></PipingNetworkSegment>)"
    R"(</PipingNetworkSystem></PlantModel>)");

std::string Browse(const char* request, const std::string& object = "")
{
    return Request(std::string("RadAzuPipeBrowser::") + request,
                   "<Object" + (object.empty() ? "" : " ServerReference=\"" + object + "\"") + "/>");
}

class PipeUpkeepTest : public PlantSessionTest {
protected:
    /// One step in a process of its own, which must succeed.
    xmlNode* Served(const std::string& step)
    {
        std::vector<xmlNode*> answers = Session(step);
        if (answers.size() != 1) {
            ADD_FAILURE() << "no answer";
            return nullptr;
        }
        EXPECT_EQ(Attribute(answers[0], "HRESULT"), "0x00000000") << Dump(answers[0]);
        return answers[0];
    }
    /// The pipes that hold no segment, and the segments that hold no connection.
    static std::vector<ObjectId> HoldingNothing(const SavedPlant& saved)
    {
        std::vector<ObjectId> empty;
        for (ObjectId pipe : saved.Instances(u"Pipe"))
            if (saved.Listed(pipe, u"Segments").empty()) empty.push_back(pipe);
        for (ObjectId segment : saved.Instances(u"PipeSegment"))
            if (saved.Listed(segment, u"Connections").empty()) empty.push_back(segment);
        return empty;
    }
    /// The connection a drawn connector presents, its segment and the segment's pipe.
    static std::vector<ObjectId> LineOf(const SavedPlant& saved, ObjectId connector)
    {
        if (!saved.Exists(connector)) return {};
        const std::vector<ObjectId> connection = saved.Listed(connector, u"Represents");
        if (connection.size() != 1) return {};
        const std::vector<ObjectId> segment = saved.Listed(connection[0], u"PipeSegments");
        if (segment.size() != 1) return {connection[0]};
        const std::vector<ObjectId> pipe = saved.Listed(segment[0], u"PipeReference");
        return {connection[0], segment[0], pipe.size() == 1 ? pipe[0] : 0};
    }
    /// The connector drawn for the line whose page connector is the sheet connector of that name.
    static ObjectId ConnectorAt(const SavedPlant& saved, const char16_t* sheet)
    {
        const ObjectId named = saved.Named(sheet);
        const std::vector<ObjectId> drawings = named ? saved.Listed(named, u"Representations") : std::vector<ObjectId>{};
        if (drawings.size() != 1) return 0;
        const std::vector<ObjectId> connector = saved.Listed(drawings[0], u"Connector");
        return connector.size() == 1 ? connector[0] : 0;
    }
};

// The import of point 5: the two segments' lines are joined into one, which lies on the one pipe
// "L-2" the browser lists, and it highlights that pipe's line.
TEST_F(PipeUpkeepTest, ANetworkWhosePageConnectorsNameEachOtherLiesOnOnePipe)
{
    Served(kSelfLinked);
    EXPECT_EQ(HoldingNothing(SavedPlant(plant)), std::vector<ObjectId>{});

    std::vector<xmlNode*> listed = Session(Browse("ListPipes"));
    ASSERT_EQ(listed.size(), 1u);
    std::vector<std::string> l2;
    for (xmlNode* pipe : Elements(Find(listed[0], "PipeCollection")))
        if (Attribute(pipe, "Name") == "L-2") l2.push_back(Attribute(pipe, "ServerReference"));
    ASSERT_EQ(l2.size(), 1u) << Dump(listed[0]);

    std::vector<xmlNode*> answers = Session(Browse("HighlightPipe", l2[0]));
    ASSERT_EQ(answers.size(), 1u);
    xmlNode* connection = Find(answers[0], "Connection");
    ASSERT_NE(connection, nullptr) << Dump(answers[0]);
    EXPECT_EQ(Attribute(connection, "Document"), kPid101);
}

struct Link {
    const char* label;
    const char* keepOriginal; ///< the request's KeepOriginalConnection, or none
    bool importedSurvives;    ///< the imported line's connection and pipe survive, else PID-200's
};

void PrintTo(const Link& link, std::ostream* out)
{
    *out << link.label;
}

class PipeLinkTest : public PipeUpkeepTest, public testing::WithParamInterface<Link> {};

const Link kLinks[] = {
    {"the other side's line kept", nullptr, false},
    {"the original line kept", "True", true},
};

// L-3 on PID-101 linked to OPC-4 of PID-200 at the end of 200-TW-001: one connection drawn on both
// diagrams on one segment of the surviving pipe, the other pipe gone with its segment; unlinked,
// each diagram's line on a segment of its own of that pipe.
TEST_P(PipeLinkTest, LinkedLinesLieOnOnePipeAndUnlinkedEachOnASegmentOfIt)
{
    Served(kUnlinked);
    const SavedPlant imported(plant);
    const ObjectId sheet = imported.Named(u"C-1");
    const ObjectId connector = ConnectorAt(imported, u"C-1");
    ASSERT_TRUE(sheet && connector);
    const std::vector<ObjectId> line = LineOf(imported, connector);
    ASSERT_EQ(line.size(), 3u);
    const ObjectId importedPipe = line[2];

    const std::string keep = GetParam().keepOriginal ? std::string(" KeepOriginalConnection=\"") + GetParam().keepOriginal + "\"" : "";
    Served(Request("RadAzuDiagram::LinkSheetConnectors",
                   "<LinkSheetConnectors ThisDocumentId=\"37\" ThisSheetConnectorId=\"" + std::to_string(sheet) +
                       "\" OtherDocumentId=\"" + kPid200 + "\" OtherSheetConnectorId=\"" + kOpc4 + "\"" + keep + "/>"));
    const SavedPlant linked(plant);
    const std::vector<ObjectId> here = LineOf(linked, connector), there = LineOf(linked, kPid200Connector);
    ASSERT_EQ(here.size(), 3u);
    EXPECT_EQ(here, there) << "one connection on one segment of one pipe";
    const ObjectId kept = GetParam().importedSurvives ? importedPipe : kPid200Pipe;
    const ObjectId gone = GetParam().importedSurvives ? kPid200Pipe : importedPipe;
    EXPECT_EQ(here[2], kept);
    EXPECT_FALSE(linked.Exists(gone)) << "the pipe marked to join the other";
    EXPECT_FALSE(linked.Exists(GetParam().importedSurvives ? kPid200Segment : line[1]));
    EXPECT_EQ(HoldingNothing(linked), std::vector<ObjectId>{});

    Served(Request("RadAzuDiagram::UnLinkSheetConnectors",
                   "<UnLinkSheetConnectors ThisDocumentId=\"37\" ThisSheetConnectorId=\"" + std::to_string(sheet) + "\"/>"));
    const SavedPlant unlinked(plant);
    const std::vector<ObjectId> mine = LineOf(unlinked, connector), theirs = LineOf(unlinked, kPid200Connector);
    ASSERT_EQ(mine.size(), 3u);
    ASSERT_EQ(theirs.size(), 3u);
    EXPECT_NE(mine[0], theirs[0]) << "two connections again";
    EXPECT_NE(mine[1], theirs[1]) << "each on a segment of its own";
    EXPECT_EQ(mine[2], kept);
    EXPECT_EQ(theirs[2], kept);
    EXPECT_EQ(HoldingNothing(unlinked), std::vector<ObjectId>{});
}

INSTANTIATE_TEST_SUITE_P(Links, PipeLinkTest, testing::ValuesIn(kLinks));

struct Replacement {
    const char* label;
    ObjectId from, to;
    const char* hresult;
    std::vector<ObjectId> gone;                           ///< deleted by the replacement
    std::vector<std::pair<ObjectId, ObjectId>> segmentOn; ///< (segment, its pipe) after it
};

void PrintTo(const Replacement& r, std::ostream* out)
{
    *out << r.label;
}

class PipeReplacementTest : public PipeUpkeepTest, public testing::WithParamInterface<Replacement> {};

const Replacement kReplacements[] = {
    // The line 53's segment is dismissed, PID-200's line takes its place on 100-CW-001, and
    // 200-TW-001, which its segment left, holds nothing.
    {"a P&ID line by another", kPid101Line, kPid200Line, "0x00000000", {kPid101Line, kPid101Segment, kPid200Pipe},
     {{kPid200Segment, kPid101Pipe}}},
    {"a pipe by another", kPid200Pipe, kPid101Pipe, "0x00000000", {kPid200Pipe},
     {{kPid200Segment, kPid101Pipe}, {kPid101Segment, kPid101Pipe}}},
    // A pump cannot hold the pipe's segment: refused before anything moves.
    {"a pipe by a pump", kPid101Pipe, 89, "0x80004003", {}, {{kPid101Segment, kPid101Pipe}}},
};

TEST_P(PipeReplacementTest, LeavesEveryLineOnASegmentOfAPipeAndNothingEmpty)
{
    const Replacement& r = GetParam();
    const std::string before = ReadAll(plant);
    std::vector<xmlNode*> answers = Session(Request(
        "RadAzuDiagram::ReplaceObject", "<Replace From=\"" + std::to_string(r.from) + "\" To=\"" + std::to_string(r.to) + "\"/>"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(Attribute(answers[0], "HRESULT"), r.hresult) << Dump(answers[0]);
    const SavedPlant saved(plant);
    for (ObjectId gone : r.gone) EXPECT_FALSE(saved.Exists(gone)) << gone;
    for (const auto& [segment, pipe] : r.segmentOn) {
        ASSERT_TRUE(saved.Exists(segment)) << segment;
        EXPECT_EQ(saved.Listed(segment, u"PipeReference"), std::vector<ObjectId>{pipe});
    }
    EXPECT_EQ(HoldingNothing(saved), std::vector<ObjectId>{});
    if (std::string(r.hresult) != "0x00000000") EXPECT_TRUE(ReadAll(plant) == before) << "the plant changed";
}

INSTANTIATE_TEST_SUITE_P(Replacements, PipeReplacementTest, testing::ValuesIn(kReplacements));

} // namespace pipeupkeeptest
