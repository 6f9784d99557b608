// Request text that asks for nothing a client could be told was done, end to end: bytes that
// are not UTF-8. Each fails and leaves the saved plant as it was.
#include "lmqhostfixture.h"
#include "modifyfixture.h"
#include "plantsessionfixture.h"
#include "savedplant.h"

namespace {

using namespace lmqhosttest;

class RequestTextTest : public PlantSessionTest {
protected:
    /// A script step serving the text of a file written beside the script.
    std::string FileRequest(const std::string& name, const std::string& text, const std::string& attributes = "")
    {
        const std::string file = "request" + std::to_string(++files) + ".xml";
        Write(file, text);
        return "<Request Name=\"" + name + "\" Client=\"alice\" File=\"" + file + "\"" + attributes + "/>\n";
    }

    int files = 0;
};

/// Every diagram and set: what a client sees of the plant.
const std::string kList = "<Request Name=\"DwgManagement::ListDiagrams\" Client=\"alice\"><List/></Request>\n";

TEST_F(RequestTextTest, BytesThatAreNotUtf8AreRefusedAsMalformedXmlAndNothingIsStored)
{
    const std::string bad = "<Document Name=\"\xFF\xFE\xC3\"/>";
    const std::string before = SavedPlant(plant).Contents();
    // In a script the request served from a file fails; the session goes on and lists no new diagram.
    std::vector<xmlNode*> answers = Session(kList + FileRequest("DwgManagement::CreateDiagram", bad) + kList);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(NameOf(answers[1]), "Failure");
    EXPECT_EQ(Attribute(answers[1], "HRESULT"), "0xC00CE5A1");
    EXPECT_NE(Text(answers[1]).find("is not well-formed XML: it is not UTF-8 at byte offset 16 (0xFF)"), std::string::npos)
        << Text(answers[1]);
    EXPECT_EQ(Dump(answers[0]), Dump(answers[2]));
    // One request, from a file and from standard input.
    const std::string file = Write("bad.xml", bad).string();
    for (const auto& [source, input] : {std::pair{file, std::string()}, std::pair{std::string("-"), bad}}) {
        HostRun r = Lmqhost({"--db", plant.string(), "--save", "DwgManagement::CreateDiagram", source}, input);
        EXPECT_EQ(r.status, 1) << source;
        EXPECT_EQ(r.out, "") << source;
        EXPECT_EQ(r.FailureHresult(), "0xC00CE5A1") << source;
        EXPECT_NE(r.FailureDescription().find("not UTF-8 at byte offset 16 (0xFF)"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(SavedPlant(plant).Contents() == before) << "the saved plant changed";
}

} // namespace
