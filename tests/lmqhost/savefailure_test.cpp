// A save the disk has no room for, end to end: lmqhost --save with --max-db-size, the file not
// allowed to grow, so that small requests are kept and a large one is not.

#include <unistd.h>
#include <algorithm>
#include <string>
#include <vector>
#include "plantsessionfixture.h"

namespace lmqhosttest {
namespace {

class SaveFailureTest : public PlantSessionTest {
protected:
    void SetUp() override
    {
        PlantSessionTest::SetUp();
        // The file may not grow: a viewer's registration and a move fit in its pages, an
        // imported unit does not.
        limit = {"--max-db-size", std::to_string(fs::file_size(plant))};
    }

    static inline const std::string kImport =
        R"(<Request Name="RadAzuDiagram::ISOImport" Client="alice" File=")" LM_EXAMPLES_DIR R"(/plantdata/unit-400.xml"/>)";
    static std::string Move(const std::string& dx)
    {
        return Request("RadAzuDiagram::MoveObjects", R"(<Move DocumentId="2" dX=")" + dx + R"("><Object ServerId="15"/></Move>)",
                       "alice");
    }
    /// What a reading session (another process) pages of both diagrams the sessions edit.
    std::string Pages(const fs::path& file)
    {
        const fs::path script = Write("pages.xml", "<Session>\n" +
            Request("RadAzuDiagram::Open", R"(<Document ServerReference="2" Start="0" Count="1000"/>)", "") +
            Request("RadAzuDiagram::Open", R"(<Document ServerReference="37" Start="0" Count="1000"/>)", "") + "</Session>");
        HostRun r = Lmqhost({"--db", file.string(), "--script", script.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

    /// A failure's own description: its text before the messages.
    static std::string Description(xmlNode* failure)
    {
        xmlNode* text = failure->children;
        return text && text->type == XML_TEXT_NODE ? reinterpret_cast<const char*>(text->content) : "";
    }

    std::vector<std::string> limit;
};

// bob views both diagrams; alice's move is kept and bob hears of it. The import has no room: it
// fails naming the file and the reason, and bob hears nothing. A request that changes nothing
// is still answered; any later write fails with the same reason. Another process then pages what the move left.
TEST_F(SaveFailureTest, ARequestWhoseSaveFailsFailsAndLaterWritesFailWithTheSameReason)
{
    const fs::path reference = dir / "reference.db";
    fs::copy_file(plant, reference);
    const std::string kept = Request("RadAzuDiagram::OpenDiagram", R"(<Document ServerReference="2" Status="1"/>)", "bob") +
                             Request("RadAzuDiagram::OpenDiagram", R"(<Document ServerReference="37" Status="1"/>)", "bob") +
                             Move("0.01");
    xmlNode* transcript = Transcript(kept + kImport +
                                     Request("DwgManagement::ListDiagrams", "<Folder/>", "alice") +
                                     Move("0.02"), limit);
    ASSERT_NE(transcript, nullptr);
    std::vector<Step> steps = Steps(transcript);
    ASSERT_EQ(steps.size(), 6u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(NameOf(steps[i].element), "Answer") << i;
    EXPECT_EQ(steps[2].events, std::vector<std::string>{"bob Modify 15"});

    const std::string file = plant.string() + ": ";
    xmlNode* import = steps[3].element;
    EXPECT_EQ(NameOf(import), "Failure");
    EXPECT_EQ(Attribute(import, "HRESULT"), "0x80004005");
    const std::string why = Description(import);
    EXPECT_EQ(why.rfind("Saving the plant database failed: " + plant.string() + ": ", 0), 0u) << why;
    EXPECT_NE(why.find("database or disk is full"), std::string::npos) << why;
    EXPECT_TRUE(steps[3].events.empty());

    EXPECT_EQ(NameOf(steps[4].element), "Answer");
    EXPECT_NE(FindBelow(steps[4].element, "Document", "37"), nullptr);

    xmlNode* move = steps[5].element;
    EXPECT_EQ(NameOf(move), "Failure");
    const std::string first = why.substr(why.find(file) + file.size());
    EXPECT_EQ(Description(move), "Saving the plant database failed: " + file + "nothing more is saved after a failed save: " + first);
    EXPECT_TRUE(steps[5].events.empty());

    // The kept requests alone, saved to a copy of the plant: the file holds exactly what they left.
    const fs::path failed = plant;
    plant = reference;
    Transcript(kept);
    // Each paged by a process of its own, one after the other, not as two arguments of one call.
    const std::string failedPages = Pages(failed);
    const std::string referencePages = Pages(reference);
    EXPECT_EQ(failedPages, referencePages);
    EXPECT_NE(::access((failed.string() + "-journal").c_str(), F_OK), 0);
}

// One request alone: no answer, one line (the HRESULT, then the save's failure naming the file),
// exit status 1, and the file as it was.
TEST_F(SaveFailureTest, OneRequestWhoseSaveFailsPrintsOneLineAndNoAnswer)
{
    const std::string before = ReadAll(plant);
    std::vector<std::string> args{"--db", plant.string(), "--save"};
    args.insert(args.end(), limit.begin(), limit.end());
    args.insert(args.end(), {"RadAzuDiagram::ISOImport", LM_EXAMPLES_DIR "/plantdata/unit-400.xml"});
    HostRun r = Lmqhost(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.FailureHresult(), "0x80004005");
    EXPECT_EQ(r.FailureDescription().rfind("Saving the plant database failed: " + plant.string() + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.FailureDescription().find("database or disk is full"), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(plant), before);
}

} // namespace
} // namespace lmqhosttest
