// Which diagrams a session touched (tools/lmqhost/pagereach.h), and `lmqhost --check=touched`,
// which pages only those: it still tells a broken page of a diagram the session touched, in
// whatever way it touched it, and leaves the diagrams it did not touch to the whole check.
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "lmqhostfixture.h"
#include "objectdb/builder.h"
#include "objectdb/database.h"
#include "pagereach.h"
#include "sampleplant.h"
#include "savedplant.h"

namespace pagereachtest {

using namespace lmqhosttest;
using objectdb::ObjectId;

struct Reach {
    const char* what;
    std::set<ObjectId> changed;
    std::set<ObjectId> readers; ///< diagrams whose pages read what changed
    std::set<ObjectId> others;  ///< diagrams whose pages read none of it
};

// Ids of the sample (examples/sampleplant.h): Unit 100 draws PFD-100 (2) and PID-101 (37);
// Unit 200 draws PFD-200 (91, frame 92) with P-201's symbol 93 and S-21 (94) by the connector 95
// from feature 96 to feature 97 on OPC-1's (100) drawing connector 101; PFD-201 (102) and
// PID-200 (121, its pipe 124) both draw T-201 (90); P-201 is 89.
const Reach kReaches[] = {
    {"a diagram", {91}, {91}, {2, 37, 102, 121}},
    {"its frame", {92}, {91}, {2, 37, 102, 121}},
    {"a symbol on it", {93}, {91}, {2, 37, 102, 121}},
    {"a connector's end feature, a part of the connector", {96}, {91}, {2, 37}},
    {"the plant item a symbol on it represents", {89}, {91}, {2, 37}},
    {"the stream its connector draws", {94}, {91}, {2, 37}},
    {"the sheet connector its drawing connector draws", {100}, {91}, {2, 37}},
    {"a tank drawn on two diagrams", {90}, {102, 121}, {2, 37}},
    {"a pipe and a symbol on two diagrams", {124, 93}, {91, 121}, {2, 37}},
    {"an id the plant never held", {100000}, {}, {2, 37, 91, 102, 121}},
};

/// The diagrams among `wanted` that are (or, `in` false, are not) in `found`.
std::set<ObjectId> Among(const std::set<ObjectId>& found, const std::set<ObjectId>& wanted, bool in)
{
    std::set<ObjectId> among;
    for (ObjectId id : wanted)
        if (found.count(id) == (in ? 1u : 0u)) among.insert(id);
    return among;
}

class PageReachTest : public ::testing::TestWithParam<Reach> {};

TEST_P(PageReachTest, FindsTheDiagramsWhosePagesReadAnObject)
{
    auto db = lmqhosttest::TestDatabase();
    BuildSamplePlant(db->GetStore());
    std::set<ObjectId> diagrams;
    plantcheck::PageReach(db->GetStore()).AddReaders(GetParam().changed, diagrams);
    EXPECT_EQ(Among(diagrams, GetParam().readers, true), GetParam().readers);
    EXPECT_EQ(Among(diagrams, GetParam().others, false), GetParam().others);
}

INSTANTIATE_TEST_SUITE_P(Sample, PageReachTest, ::testing::ValuesIn(kReaches), [](const ::testing::TestParamInfo<Reach>& info) {
    std::string name;
    for (const char* c = info.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
});

TEST(PageReachBeforeTest, ADeletedObjectIsReadWhereItWasDrawn)
{
    // Taken before the deletion, the reach names the diagram the object was drawn on; taken
    // after, the object reads nowhere.
    auto db = lmqhosttest::TestDatabase();
    objectdb::Store& store = db->GetStore();
    BuildSamplePlant(store);
    const plantcheck::PageReach before(store);
    store.Delete(104); // T-201's symbol on PFD-201
    std::set<ObjectId> diagrams;
    plantcheck::PageReach(store).AddReaders({104}, diagrams);
    EXPECT_EQ(diagrams, std::set<ObjectId>{});
    before.AddReaders({104}, diagrams);
    EXPECT_EQ(diagrams.count(102), 1u);
}

/// Sessions on a copy of the sample whose PFD-200 no Open can page: a connector without ends
/// drawn there beneath the host, which refuses any call drawing one.
class TouchedCheckTest : public LmqhostTest {
protected:
    void SetUp() override
    {
        LmqhostTest::SetUp();
        plant = dir / "plant.db";
        fs::copy_file(fs::path(LMQHOST).parent_path() / ".." / "share" / "sample.plant", plant);
        // No call could draw it: the host refuses a connector without ends.
        BreakBeneath(plant, [](objectdb::Store& store) {
            objectdb::Builder build(store);
            build.SetObject(build.CreateIn(92, u"DrawnElements", u"Connector"), u"Represents", 94);
        });
    }
    /// The session's check of the plant it leaves: its standard error.
    std::string Checked(const std::string& check, const std::string& steps)
    {
        HostRun run = Spawn({"--db", plant.string(), "--save", check, "--script", Write("session.xml", "<Session>" + steps + "</Session>").string()});
        EXPECT_EQ(run.status, 3) << run.out << run.err; // the connector without ends is told by the relations either way
        return run.err;
    }
    static constexpr const char* kPfd200Broken =
        "lmqhost: check: every diagram pages whole without an error message: Diagram 91 \"PFD-200\" in status 1";
    fs::path plant;
};

struct Touch {
    const char* what;
    const char* steps;
    bool touchesPfd200;
};

const Touch kTouches[] = {
    {"a session that only reads", "<Request Name=\"DwgManagement::ListDiagrams\"><Document/></Request>", false},
    {"a write on PFD-100", "<Write Client=\"alice\"><Set Object=\"2\" Attribute=\"LastIssueReason\" Value=\"r\"/></Write>", false},
    {"a write on PFD-201", "<Write Client=\"alice\"><Set Object=\"104\" Attribute=\"X\" Value=\"0.25\"/></Write>", false},
    {"a symbol on PFD-200 moved", "<Write Client=\"alice\"><Set Object=\"93\" Attribute=\"X\" Value=\"0.25\"/></Write>", true},
    {"a stream PFD-200 draws written", "<Write Client=\"alice\"><Set Object=\"94\" Attribute=\"Phase\" Value=\"Gas\"/></Write>", true},
    {"PFD-200's frame written", "<Write Client=\"alice\"><Set Object=\"92\" Attribute=\"SheetSize\" Value=\"A2\"/></Write>", true},
    {"a symbol on PFD-200 deleted", "<Write Client=\"alice\"><Delete Object=\"93\"/></Write>", true},
};

class TouchedCheckCaseTest : public TouchedCheckTest, public ::testing::WithParamInterface<Touch> {};

TEST_P(TouchedCheckCaseTest, PagesTheDiagramsTheSessionTouched)
{
    const std::string err = Checked("--check=touched", GetParam().steps);
    EXPECT_EQ(err.find(kPfd200Broken) != std::string::npos, GetParam().touchesPfd200) << err;
    // The whole check pages every diagram whatever the session did.
    HostRun whole = Spawn({"--db", plant.string(), "--check", "DwgManagement::ListDiagrams"});
    EXPECT_NE(whole.err.find(kPfd200Broken), std::string::npos) << whole.err;
}

INSTANTIATE_TEST_SUITE_P(Sessions, TouchedCheckCaseTest, ::testing::ValuesIn(kTouches), [](const ::testing::TestParamInfo<Touch>& info) {
    std::string name;
    for (const char* c = info.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
});

} // namespace pagereachtest
