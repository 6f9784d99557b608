// What a replacement must carry of the old object's place, end to end over saved copies of the
// sample: a pipe's segments. A new object that cannot carry them is refused before anything is
// written: its client hears why, bob viewing the diagram hears nothing, and a later process finds
// the plant as it was, the pipe browser answering for the pipe.
#include <ostream>
#include <string>
#include <vector>

#include "modifyfixture.h"
#include "plantsessionfixture.h"
#include "savedplant.h"
#include "scriptsteps.h"

namespace replacementplacetest {

using namespace lmqhosttest;
using objectdb::ObjectId;

std::string Replace(const std::string& from, const std::string& to)
{
    return Request("RadAzuDiagram::ReplaceObject", "<Replace From=\"" + from + "\" To=\"" + to + "\"/>", "alice");
}

std::string Browse(const char* request, const std::string& pipe)
{
    return Request(std::string("RadAzuPipeBrowser::") + request, "<Object ServerReference=\"" + pipe + "\"/>", "alice");
}

struct Refusal {
    const char* label;
    const char* from;
    const char* to;
    const char* viewed; ///< the diagram bob views: the one drawing the old object's lines
    const char* description;
};

void PrintTo(const Refusal& r, std::ostream* out)
{
    *out << r.label;
}

class RefusedReplacementTest : public PlantSessionTest, public testing::WithParamInterface<Refusal> {
protected:
    /// Serves the replacement while bob views the diagram: refused with E_INVALIDARG and the
    /// row's description, nobody hearing of it, and the saved plant byte for byte as it was.
    void ExpectRefused()
    {
        const Refusal& r = GetParam();
        const std::string before = ReadAll(plant);
        xmlNode* transcript = Transcript(
            Request("RadAzuDiagram::OpenDiagram", std::string("<Document ServerReference=\"") + r.viewed + "\" Status=\"1\"/>", "bob") +
            Replace(r.from, r.to));
        ASSERT_NE(transcript, nullptr);
        const std::vector<Step> steps = Steps(transcript);
        ASSERT_EQ(steps.size(), 2u);
        EXPECT_EQ(Attribute(steps[1].element, "HRESULT"), "0x80070057") << Dump(steps[1].element);
        EXPECT_EQ(ErrorAttribute(Text(steps[1].element), "Desc"), r.description);
        EXPECT_EQ(steps[1].events, std::vector<std::string>{}) << "nobody hears of a refusal";
        EXPECT_TRUE(ReadAll(plant) == before) << "the plant changed";
    }
};

using RefusedPipeReplacementTest = RefusedReplacementTest;

const Refusal kPipes[] = {
    {"200-TW-001 by a label definition", "124", "134", "121",
     "The Label 134 cannot replace the Pipe 124 '200-TW-001': it is no pipe to hold the pipe's segments, and the lines "
     "on them would lie on none"},
    {"100-CW-002 by the sheet connector OPC-2", "57", "111", "37",
     "The SheetConnector 111 'OPC-2' cannot replace the Pipe 57 '100-CW-002-2'': it is no pipe to hold the pipe's "
     "segments, and the lines on them would lie on none"},
    {"100-CW-001 by a label symbol", "51", "31", "37",
     "The LabelSymbol 31 cannot replace the Pipe 51 '100-CW-001-2'': it is no pipe to hold the pipe's segments, and "
     "the lines on them would lie on none"},
};

// The fault these guard against left the pipe's segment on no pipe: the browser then lost a line
// still drawn, and loading or highlighting it failed.
TEST_P(RefusedPipeReplacementTest, LeavesThePipeWithItsLinesAsTheBrowserShowsThem)
{
    ExpectRefused();
    const std::string pipe = GetParam().from;
    std::vector<xmlNode*> later = Session(Request("RadAzuPipeBrowser::ListPipes", "<Object/>", "alice") +
                                          Browse("LoadPipe", pipe) + Browse("HighlightPipe", pipe));
    ASSERT_EQ(later.size(), 3u);
    for (xmlNode* answer : later) EXPECT_EQ(Attribute(answer, "HRESULT"), "0x00000000") << Dump(answer);
    EXPECT_NE(Find(later[0], "Pipe", "ServerReference", pipe), nullptr) << Dump(later[0]);
    EXPECT_NE(Find(later[1], "Connection"), nullptr) << Dump(later[1]);
    xmlNode* highlighted = Find(later[2], "Connection");
    ASSERT_NE(highlighted, nullptr) << Dump(later[2]);
    EXPECT_EQ(Attribute(highlighted, "Document"), GetParam().viewed);
}

INSTANTIATE_TEST_SUITE_P(Pipes, RefusedPipeReplacementTest, testing::ValuesIn(kPipes));

} // namespace replacementplacetest
