#pragma once
// Cases that serve steps on a saved copy of the sample, each step a session of its own, and read
// the answers back.

#include <string>
#include <vector>
#include "savedplant.h"
#include "scriptsteps.h"

namespace lmqhosttest {

class SampleStepTest : public SampleCopyTest {
protected:
    void SetUp() override
    {
        LmqhostTest::SetUp();
        SaveSample();
    }
    /// The answers of one session of the steps on the copy, saved when asked (the fixture checks
    /// the plant a saving session leaves); the transcripts are kept for the answers' lifetime.
    std::vector<xmlNode*> Answers(const std::string& steps, bool save)
    {
        std::vector<std::string> args{"--db", plant.string()};
        if (save) args.emplace_back("--save");
        args.insert(args.end(), {"--script", Write("steps.xml", "<Session>" + steps + "</Session>").string()});
        last = Lmqhost(args);
        documents.push_back(Parse(last.out));
        return documents.back() ? CallAnswers(xmlDocGetRootElement(documents.back().get())) : std::vector<xmlNode*>{};
    }
    /// The one answer of a saving session of the step.
    xmlNode* Served(const std::string& step)
    {
        std::vector<xmlNode*> answers = Answers(step, true);
        EXPECT_EQ(answers.size(), 1u) << last.out << last.err;
        return answers.empty() ? nullptr : answers.front();
    }

    std::vector<XmlDoc> documents;
    HostRun last; ///< the latest session's run
};

} // namespace lmqhosttest
