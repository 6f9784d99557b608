// The request-sending fuzz targets serve every input from one state: each seed of their corpora,
// served twice in one process with all the others between, answers the same both times, and after
// each the store is exactly as it started, the highest id issued included. What the fuzzer finds
// thus replays, and one input cannot leave another the work of an earlier one. The second time,
// each seed follows a text the reader refuses (its first half), whose service it is served by.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "isoimportinput.h"
#include "modifyinput.h"

namespace {

struct Target {
    const char* name; ///< its corpus folder
    void (*serve)(fuzzsession::ServingSession&, const std::u16string&);
};

const Target kTargets[] = {{"modify", fuzzsession::ServeModify}, {"isoimport", fuzzsession::ServeImport}};

/// The seeds of a target's corpus by file name, each as the target reads its bytes (Latin-1).
std::vector<std::pair<std::string, std::u16string>> Seeds(const char* target)
{
    std::vector<std::pair<std::string, std::u16string>> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(LM_FUZZ_CORPUS) / target)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::u16string text;
        for (unsigned char byte : bytes) text.push_back(byte);
        seeds.emplace_back(entry.path().filename().string(), std::move(text));
    }
    std::sort(seeds.begin(), seeds.end());
    return seeds;
}

class ReplayTest : public ::testing::TestWithParam<Target> {};

TEST_P(ReplayTest, EverySeedAnswersTheSameWhenServedAgainAndLeavesTheStoreAsItStarted)
{
    const auto seeds = Seeds(GetParam().name);
    ASSERT_GE(seeds.size(), 5u);
    fuzzsession::ServingSession session;
    session.KeepTranscripts();
    const std::string start = session.Dump();
    const uint64_t startContents = session.Contents();
    std::vector<std::u16string> answers;
    int changedThePlant = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < seeds.size(); ++i) {
            SCOPED_TRACE(seeds[i].first + (pass == 0 ? " first" : " again"));
            if (pass == 1) {
                session.Serve([&](fuzzsession::ServingSession& s) {
                    GetParam().serve(s, seeds[i].second.substr(0, seeds[i].second.size() / 2));
                });
                ASSERT_EQ(session.Transcript().rfind(u"hr " + ToUtf16(std::to_string(XML_E_MALFORMED)) + u"\n", 0), 0u);
                EXPECT_EQ(session.Dump(), start);
            }
            session.Serve([&](fuzzsession::ServingSession& s) {
                GetParam().serve(s, seeds[i].second);
                if (pass == 0 && s.Contents() != startContents) ++changedThePlant;
            });
            EXPECT_EQ(session.Dump(), start);
            if (pass == 0) answers.push_back(session.Transcript());
            else EXPECT_EQ(session.Transcript(), answers[i]);
        }
    }
    // The seeds change the plant, so the rollback had something to undo.
    EXPECT_GE(changedThePlant, 3);
}

INSTANTIATE_TEST_SUITE_P(FuzzTargets, ReplayTest, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

} // namespace
