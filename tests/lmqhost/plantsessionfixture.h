#pragma once
// Sessions of lmqhost over a copy of the sample plant that is the test's own, saved after each
// request, so that a later session can name what an earlier one made.

#include <string>
#include <utility>
#include <vector>
#include "lmqhostfixture.h"
#include "scriptsteps.h"

namespace lmqhosttest {

/// The sample plant's unit and its two diagrams, by id.
inline constexpr const char* kUnit100 = "1";
inline constexpr const char* kPfd100 = "2";
inline constexpr const char* kPid101 = "37";
/// The drawing templates bundled with the examples.
inline const std::string kSampleTemplates = LM_EXAMPLES_DIR "/templates";

class PlantSessionTest : public LmqhostTest {
protected:
    void SetUp() override
    {
        LmqhostTest::SetUp();
        plant = dir / "plant.db";
        fs::copy_file(fs::path(LMQHOST).parent_path() / ".." / "share" / "sample.plant", plant);
    }
    /// The transcript of a saving session of these script steps, with the options given; null
    /// when it is not XML.
    xmlNode* Transcript(const std::string& steps, std::vector<std::string> options = {})
    {
        for (const char* option : {"--db", plant.c_str(), "--save", "--script"})
            options.emplace_back(option);
        options.push_back(Write("session.xml", "<Session>\n" + steps + "</Session>").string());
        HostRun r = Lmqhost(options);
        EXPECT_EQ(r.status, ScriptStatus(r.out)) << r.err;
        documents.push_back(Parse(r.out));
        if (!documents.back()) ADD_FAILURE() << r.out;
        return documents.back() ? xmlDocGetRootElement(documents.back().get()) : nullptr;
    }
    /// The answers (or failures) of a saving session, one per request: the events clients
    /// received are left out.
    std::vector<xmlNode*> Session(const std::string& steps, std::vector<std::string> options = {})
    {
        return CallAnswers(Transcript(steps, std::move(options)));
    }

    fs::path plant;
    std::vector<XmlDoc> documents; ///< the transcripts the answers live in
};

} // namespace lmqhosttest
