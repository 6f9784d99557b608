// Plant objects apart from their drawings, end to end: the undrawn objects of a class, the
// objects an import reused for a diagram, a spare pump taking P-101's place on both diagrams,
// and a fitting added to a parent that has a slot for it and to one that has none.
#include "plantsessionfixture.h"

#include <set>
#include <string>
#include <vector>
#include "objectdb/builder.h"
#include "objectdb/database.h"
#include "objectdb/objectdb.h"
#include "objectdb/plantfile.h"
#include "sampleplant.h"
#include "savedplant.h"

namespace {

using namespace lmqhosttest;

constexpr const char* kP101 = "7";
constexpr const char* kS1 = "19"; // the stream S-1 Drum outlet: a connection, no plant item

/// The values of an attribute on every element of the name below the node.
void Collect(xmlNode* node, const std::string& element, const char* attribute, std::multiset<std::string>& values)
{
    for (xmlNode* child : Elements(node)) {
        if (NameOf(child) == element) values.insert(Attribute(child, attribute));
        Collect(child, element, attribute, values);
    }
}

/// What an answer lists: per leaf "Object" its "Name=OID".
std::vector<std::string> Listed(xmlNode* answer)
{
    std::vector<std::string> objects;
    for (xmlNode* response : Elements(answer))
        for (xmlNode* group : Elements(response))
            for (xmlNode* object : Elements(group))
                objects.push_back(Attribute(object, "Name") + "=" + Attribute(object, "OID"));
    return objects;
}

/// The groups of an answer's Response, by name.
std::vector<std::string> Groups(xmlNode* answer)
{
    std::vector<std::string> names;
    for (xmlNode* response : Elements(answer))
        for (xmlNode* group : Elements(response))
            names.push_back(NameOf(group));
    return names;
}

/// The HRESULT of an answer or failure.
std::string Result(xmlNode* step)
{
    return Attribute(step, "HRESULT");
}

/// The bare text of an answer's Response.
std::string ResponseText(xmlNode* answer)
{
    for (xmlNode* response : Elements(answer))
        if (NameOf(response) == "Response") return Text(response);
    return "";
}

class PlantObjectsTest : public PlantSessionTest {
protected:
    /// The sample plant with a spare pump "P-101B" and a hold (its id in `hold`); answers the spare's id.
    std::string BuildTestPlant()
    {
        auto db = lmqhosttest::TestDatabase();
        BuildSamplePlant(db->GetStore());
        objectdb::Builder build(db->GetStore());
        objectdb::ObjectId spare = build.Create(u"Pump");
        build.Name(spare, u"P-101B").SetText(spare, u"ItemNumber", u"P-101B");
        hold = build.Create(u"Hold");
        CComVariant created;
        created.vt = VT_DATE;
        created.date = 46000.5;
        build.SetText(hold, u"CreatedReason", u"Leak at <N1> & flange").SetText(hold, u"CreatedBy", u"alice");
        build.Set(hold, u"CreatedDate", created);
        fs::remove(plant);
        std::u16string problem;
        EXPECT_TRUE(objectdb::PlantFile::SaveAll(plant.string(), db->GetStore(), problem));
        return std::to_string(spare);
    }
    static std::string Undrawn(const std::string& attributes)
    {
        return Request("RadAzuDiagram::ListUndrawnObjects", "<Objects " + attributes + "/>", "");
    }
    static std::string Replace(const std::string& from, const std::string& to)
    {
        return Request("RadAzuDiagram::ReplaceObject", "<Replace From=\"" + from + "\" To=\"" + to + "\"/>", "");
    }
    static std::string Open(const char* diagram, const std::string& client = "")
    {
        return Request("RadAzuDiagram::Open",
                       std::string("<Document ServerReference=\"") + diagram + "\" Start=\"0\" Count=\"500\"/>", client);
    }
    /// Who heard what of the last session's request of that index: "<client> <action>" per
    /// action of each event received after it.
    std::vector<std::string> Heard(int request)
    {
        std::vector<std::string> heard;
        int index = -1;
        for (xmlNode* step : Elements(xmlDocGetRootElement(documents.back().get()))) {
            if (NameOf(step) != "Event") {
                ++index;
                continue;
            }
            if (index != request) continue;
            for (xmlNode* modifyDoc : Elements(step))
                for (xmlNode* action : Elements(modifyDoc))
                    heard.push_back(Attribute(step, "Client") + " " + NameOf(action));
        }
        return heard;
    }

    objectdb::ObjectId hold = 0;

    /// The plant objects the symbols of an opened diagram present.
    static std::multiset<std::string> Presented(xmlNode* answer)
    {
        std::multiset<std::string> ids;
        Collect(answer, "PresentedObjectReference", "ServerReference", ids);
        return ids;
    }
};

// The pipes of PID-101 and PID-200 are drawn by no diagram (connectors draw their connections);
// every item of equipment is drawn; an unknown class lists nothing; no Class answers nothing.
TEST_F(PlantObjectsTest, ListsTheObjectsOfAClassThatNoDiagramDraws)
{
    std::vector<xmlNode*> answers = Session(Undrawn("Class=\"Pipe\"") + Undrawn("Class=\"Equipment\"") +
                                            Undrawn("Class=\"NoSuchClass\"") + Undrawn(""));
    ASSERT_EQ(answers.size(), 4u);
    for (xmlNode* answer : answers)
        EXPECT_EQ(Result(answer), "0x00000000");
    EXPECT_EQ(Listed(answers[0]),
              (std::vector<std::string>{"100-CW-001-2\"=51", "100-CW-002-2\"=57", "200-TW-001=124"}));
    for (int i : {1, 2}) {
        EXPECT_EQ(Groups(answers[i]), std::vector<std::string>{"Objects"});
        EXPECT_EQ(Listed(answers[i]), std::vector<std::string>{});
    }
    EXPECT_EQ(Groups(answers[3]), std::vector<std::string>{});
}

// The spare pump takes P-101's drawings on both diagrams and P-101 goes; bob, who views PFD-100,
// hears of it; the same object on both sides is refused first and changes nothing. The diagrams
// are paged by a second process, from the saved plant.
TEST_F(PlantObjectsTest, ASparePumpTakesP101sPlaceOnBothDiagrams)
{
    const std::string spare = BuildTestPlant();
    std::vector<xmlNode*> answers = Session(Undrawn("Class=\"Pump\"") + Replace(kP101, kP101) + Open(kPfd100, "bob") +
                                            Replace(kP101, spare));
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(Listed(answers[0]), std::vector<std::string>{"P-101B=" + spare});
    EXPECT_EQ(Result(answers[1]), "0x80070057");
    EXPECT_EQ(Presented(answers[2]).count(kP101), 1u);
    EXPECT_EQ(Result(answers[3]), "0x00000000");
    EXPECT_EQ(Heard(1), std::vector<std::string>{});
    const std::vector<std::string> heard = Heard(3);
    EXPECT_FALSE(heard.empty());
    for (const std::string& event : heard)
        EXPECT_EQ(event, "bob Modify");

    answers = Session(Open(kPfd100) + Open(kPid101) + Undrawn("Class=\"Pump\"") + Replace(kP101, spare));
    ASSERT_EQ(answers.size(), 4u);
    for (int open : {0, 1}) {
        EXPECT_EQ(Presented(answers[open]).count(kP101), 0u) << open;
        EXPECT_EQ(Presented(answers[open]).count(spare), 1u) << open;
    }
    EXPECT_EQ(Listed(answers[2]), std::vector<std::string>{});
    EXPECT_EQ(Result(answers[3]), "0x8004B001") << "P-101 is gone";
}

// P-101 takes a fitting node; the stream S-1, no drawing item, is refused and keeps no fitting:
// the only fitting node left is the first.
TEST_F(PlantObjectsTest, AddsAFittingToAParentWithASlotAndToNoOther)
{
    auto add = [](const char* parent) {
        return Request("RadAzuDiagram::AddFitting", std::string("<AddFitting Parent=\"") + parent + "\" Type=\"FittingNode\"/>", "");
    };
    std::vector<xmlNode*> answers = Session(add(kP101) + add(kS1) + Undrawn("Class=\"FittingNode\""));
    ASSERT_EQ(answers.size(), 3u);
    ASSERT_EQ(Result(answers[0]), "0x00000000");
    const std::string fitting = ResponseText(answers[0]);
    EXPECT_GT(std::stol(fitting), 67);
    // The stream S-1 is drawn by connectors but is no drawing item: nothing is made for it.
    EXPECT_EQ(Result(answers[1]), "0x80070057");
    EXPECT_EQ(ErrorAttribute(Text(answers[1]), "Desc"), "Attempt to add a fitting to non graphical item");
    EXPECT_EQ(Listed(answers[2]), std::vector<std::string>{"=" + fitting});
}

// The text a fast import that reuses objects leaves goes into the answer unchanged; a diagram
// without one answers the group alone; a diagram that does not exist still gets its group and
// fails with the store's error. The import is a program that does not view PFD-100: its text is
// left for alice, who does.
TEST_F(PlantObjectsTest, AnswersTheObjectsAnImportReusedForADiagram)
{
    BuildTestPlant();
    auto use = [](const std::string& attributes) {
        return Request("RadAzuDiagram::UseExistingObjects", "<UseExisting " + attributes + "/>", "alice");
    };
    auto import = [](const char* started, const char* useExisting) {
        return std::string("<Invoke Client=\"carol\" Method=\"PackageImport\"><Arg Type=\"BOOL\">") + started +
               "</Arg><Arg Type=\"I4\">2</Arg><Arg Type=\"BOOL\">" + useExisting + "</Arg><Arg Type=\"BOOL\">" + started +
               "</Arg></Invoke>\n";
    };
    const std::string drawn = R"(<Write Client="carol"><Create Class="ObjectSymbol" Owner="3" Attribute="DrawnElements"/></Write>)";
    const std::string symbol = CreatedId(plant, drawn);
    ASSERT_FALSE(symbol.empty());
    std::vector<xmlNode*> answers = Session(
        Open(kPfd100, "alice") + import("-1", "-1") + drawn +
        "<Invoke Client=\"carol\" Method=\"UpdateDiagramsWithNewObject\"><Arg Type=\"Object\">" + symbol + "</Arg></Invoke>\n" +
        import("0", "0") + use("ServerReference=\"2\" Status=\"1\"") + use("ServerReference=\"37\"") +
        use("ServerReference=\"99999999999\"") + use("Status=\"1\""));
    ASSERT_EQ(answers.size(), 9u);
    answers.erase(answers.begin(), answers.begin() + 5);
    xmlNode* group = Elements(Elements(answers[0])[0])[0];
    EXPECT_EQ(NameOf(group), "UseExisting");
    EXPECT_EQ(Attribute(group, "RequestorClientId") + "/" + Attribute(group, "DocumentId") + "/" + Attribute(group, "Status"),
              "alice/2/1");
    std::multiset<std::string> reused;
    Collect(group, "Object", "OID", reused);
    EXPECT_EQ(reused, std::multiset<std::string>{symbol});
    xmlNode* bare = Elements(Elements(answers[1])[0])[0];
    EXPECT_EQ(Attribute(bare, "DocumentId") + "/" + Attribute(bare, "Status"), "37/");
    EXPECT_EQ(Elements(bare).size(), 0u);
    EXPECT_EQ(Result(answers[2]), "0x80070057"); // beyond 32 bits: no whole number
    EXPECT_EQ(Result(answers[3]), "0x80070057");
}

// Who created a hold, why and when, from the saved plant; markup in the reason travels escaped
// and comes back as written. A hold id beyond 32 bits is no whole number and is refused.
TEST_F(PlantObjectsTest, AnswersWhoCreatedAHoldWhyAndWhen)
{
    BuildTestPlant();
    auto ask = [](const std::string& id) {
        return Request("RadAzuDiagram::HoldInformation", "<HoldInformation HoldId=\"" + id + "\"/>", "");
    };
    std::vector<xmlNode*> answers = Session(ask(std::to_string(hold)) + ask("99999999999"));
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_EQ(Result(answers[0]), "0x00000000");
    xmlNode* leaf = Elements(Elements(answers[0])[0])[0];
    EXPECT_EQ(NameOf(leaf), "HoldInformation");
    EXPECT_EQ(Attribute(leaf, "CreatedReason") + "|" + Attribute(leaf, "CreatedBy") + "|" + Attribute(leaf, "CreatedDate"),
              "Leak at <N1> & flange|alice|46000.5");
    EXPECT_EQ(Result(answers[1]), "0x80070057");
}

} // namespace
