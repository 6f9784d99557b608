// No privilege refusal is swallowed, end to end over saved copies of the sample plant: a refusal
// raised anywhere in a call, also in a step whose failure the call outlives (the expansion's own
// modify), fails the whole call with E_ACCESSDENIED and leaves the plant as it was, with the
// handlers' early checks on and off; a failure of such a step that is no refusal is still
// outlived. A client that may not view a diagram is refused whatever ids it names on it.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "objectdb/database.h"
#include "objectdb/plantfile.h"
#include "savedplant.h"
#include "scriptsteps.h"

namespace lmqhosttest {
namespace {

constexpr const char* kAuthorPfd100 = "The current user does not have the author drawing privilege for diagram PFD-100";
constexpr const char* kViewRefusal = "The current user does not have the view drawing privilege for this diagram";
constexpr const char* kGlobalAuthor = "Author Drawing;View Drawing";

/// Gives each diagram one row withdrawing each privilege, in place of the rows it had.
void Withdraw(const fs::path& file, const std::vector<objectdb::ObjectId>& diagrams,
              std::initializer_list<const char16_t*> privileges)
{
    auto db = lmqhosttest::TestDatabase();
    std::u16string problem;
    ASSERT_TRUE(objectdb::PlantFile::Load(file.string(), db->GetStore(), problem)) << ToUtf8(problem);
    std::vector<objectdb::PrivilegeRow> rows;
    for (const char16_t* privilege : privileges) rows.push_back({privilege, CComVariant(false)});
    for (objectdb::ObjectId diagram : diagrams) db->GetStore().Find(diagram)->privileges = rows;
    const fs::path rewritten = file.string() + ".new";
    ASSERT_TRUE(objectdb::PlantFile::SaveAll(rewritten.string(), db->GetStore(), problem)) << ToUtf8(problem);
    fs::rename(rewritten, file);
}

std::string Expand(const std::string& target, const std::string& client)
{
    return Request("RadAzuDiagram::ExpandTemplate", "<ExpandTemplate Template=\"PumpSkid\" Target=\"" + target + "\"/>", client);
}

class RefusalTest : public SampleCopyTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        LmqhostTest::SetUp();
        SaveSample();
    }
    /// lmqhost's arguments for a saving session of the steps, the early checks as the case has them.
    std::vector<std::string> Session(const std::string& clients, const std::string& steps)
    {
        std::vector<std::string> args = {"--db", plant.string(), "--save", "--script",
                                         Write("session.xml", "<Session>" + clients + steps + "</Session>").string()};
        return GetParam() ? args : WithEarlyChecksOff(args);
    }
    /// The one call's answer of a saving session.
    xmlNode* Answer(const std::string& clients, const std::string& steps)
    {
        run = Lmqhost(Session(clients, steps));
        doc = Parse(run.out);
        const std::vector<xmlNode*> answers = CallAnswers(doc);
        EXPECT_EQ(answers.size(), 1u) << run.out << run.err;
        return answers.empty() ? nullptr : answers.front();
    }

    HostRun run;
    XmlDoc doc{nullptr, &xmlFreeDoc};
};

/// eve authors everything but PFD-100, whose row refuses her: expanding PumpSkid onto P-101's
/// symbol there draws the skid on PFD-100 through the expansion's own modify. Refused, the
/// template keeps its name and takes none of the pump's data, so a global author expands it later.
TEST_P(RefusalTest, AnExpansionWhoseDrawingIsRefusedFailsWholeAndChangesNothing)
{
    SavedPlant sample(plant);
    const objectdb::ObjectId pumpSkid = sample.Named(u"PumpSkid"), motor = sample.Named(u"PumpSkid motor");
    Withdraw(plant, {2}, {u"Author Drawing"});
    const std::string before = SavedPlant(plant).ContentsBeyondIds();

    xmlNode* refused = Answer("<Client Id=\"eve\" Privileges=\"Author Drawing;View Drawing\"/>", Expand("15", "eve"));
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(NameOf(refused), "Failure") << run.out;
    EXPECT_EQ(Attribute(refused, "HRESULT"), "0x80070005");
    EXPECT_EQ(ErrorAttribute(Text(refused), "Desc"), kAuthorPfd100) << run.out;
    EXPECT_EQ(Messages(refused), std::vector<std::string>{std::string("error: ") + kAuthorPfd100}) << "told once";
    EXPECT_EQ(run.out.find("<Event"), std::string::npos) << "no client hears anything";
    {
        SavedPlant saved(plant);
        EXPECT_EQ(saved.ContentsBeyondIds(), before) << "the plant changed";
        EXPECT_EQ(saved.Text(pumpSkid, u"ItemNumber"), "PumpSkid");
        EXPECT_EQ(saved.Text(motor, u"ItemNumber"), sample.Text(motor, u"ItemNumber")) << "P-101's data not transferred";
    }

    Withdraw(plant, {2}, {}); // PFD-100 as the sample has it
    xmlNode* served = Answer("<Client Id=\"ann\" Privileges=\"Author Drawing;View Drawing\"/>", Expand("15", "ann"));
    ASSERT_NE(served, nullptr);
    EXPECT_EQ(Attribute(served, "HRESULT"), "0x00000000") << run.out;
    SavedPlant saved(plant);
    EXPECT_EQ(saved.Text(pumpSkid, u"ItemNumber"), "PumpSkid0");
    EXPECT_EQ(saved.Text(pumpSkid, u"SourceObject"), "7");
    EXPECT_EQ(saved.Text(motor, u"ItemNumber"), "P-101");
    EXPECT_EQ(saved.Listed(motor, u"Representations").size(), 1u) << "the motor drawn beside the pump";
}

/// A failure of the expansion's drawing that is no refusal is outlived as before: onto the copy
/// of P-101's symbol a submit made, on no current frame, the template is expanded and takes the
/// pump's data, and nothing is drawn.
TEST_P(RefusalTest, AnExpansionOutlivesADrawingThatFailsForAnotherReason)
{
    TakeSetup(Request("DwgManagement::SubmitDiagram", "<Document ServerReference=\"2\" Force=\"1\"/>", "root").c_str());
    SavedPlant sample(plant);
    const objectdb::ObjectId pumpSkid = sample.Named(u"PumpSkid"), motor = sample.Named(u"PumpSkid motor");
    const std::vector<objectdb::ObjectId> pumpSymbols = sample.Listed(7, u"Representations");
    ASSERT_EQ(pumpSymbols.size(), 3u) << "on PFD-100, PID-101 and PFD-100's submitted frame";
    const std::string submitted = std::to_string(*std::max_element(pumpSymbols.begin(), pumpSymbols.end()));

    xmlNode* answer = Answer("<Client Id=\"ann\" Privileges=\"" + std::string(kGlobalAuthor) + "\"/>", Expand(submitted, "ann"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(Attribute(answer, "HRESULT"), "0x00000000") << run.out;
    EXPECT_EQ(run.out.find("<Event"), std::string::npos) << "nothing drawn: " << run.out;
    SavedPlant saved(plant);
    EXPECT_EQ(saved.Text(pumpSkid, u"ItemNumber"), "PumpSkid0");
    EXPECT_EQ(saved.Text(pumpSkid, u"SourceObject"), "7");
    EXPECT_EQ(saved.Text(motor, u"ItemNumber"), "P-101");
    EXPECT_TRUE(saved.Listed(motor, u"Representations").empty());
}

/// An import onto PFD-100 whose cross-page link reaches PID-101, which refuses the client by its
/// row: the link is refused, and with it the whole import, whose other elements outlive a link
/// that fails for another reason.
TEST_P(RefusalTest, AnImportWhoseLinkIsRefusedFailsWholeAndChangesNothing)
{
    TakeSetup(Request("RadAzuDiagram::ISOImport", R"(<PlantModel ServerReference="37"><Drawing Name="PID-101"/>
<PipingNetworkSystem TagName="L-501"><PipingNetworkSegment ID="S-501"><Connection/>
  <CenterLine ID="C-501"><Coordinate X="100000" Y="50000"/><Coordinate X="150000" Y="80000"/></CenterLine>
  <PipeConnectorSymbol ID="SC-501"><Position><Location X="150000" Y="80000"/></Position><CrossPageConnection DrawingName="PFD-100" LinkLabel="L7"/></PipeConnectorSymbol>
</PipingNetworkSegment></PipingNetworkSystem></PlantModel>)",
                      "root")
                  .c_str());
    Withdraw(plant, {37}, {u"Author Drawing"});
    const std::string before = SavedPlant(plant).ContentsBeyondIds();
    const std::string refusal = "The current user does not have the author drawing privilege for diagram PID-101";

    xmlNode* answer = Answer("<Client Id=\"ann\" Privileges=\"" + std::string(kGlobalAuthor) + "\"/>",
                             Request("RadAzuDiagram::ISOImport", R"(<PlantModel ServerReference="2"><Drawing Name="PFD-100"/>
<PipingNetworkSystem TagName="L-502"><PipingNetworkSegment ID="S-502"><Connection/>
  <PipeConnectorSymbol ID="SC-502"><Position><Location X="20000" Y="300000"/></Position><CrossPageConnection DrawingName="PID-101" LinkLabel="L7"/></PipeConnectorSymbol>
  <CenterLine ID="C-502"><Coordinate X="20000" Y="300000"/><Coordinate X="60000" Y="300000"/></CenterLine>
</PipingNetworkSegment></PipingNetworkSystem></PlantModel>)",
                                     "ann"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(Attribute(answer, "HRESULT"), "0x80070005") << run.out;
    EXPECT_EQ(ErrorAttribute(Text(answer), "Desc"), refusal) << run.out;
    EXPECT_EQ(Messages(answer), std::vector<std::string>{"error: " + refusal}) << "told once";
    EXPECT_EQ(run.out.find("<Event"), std::string::npos) << "no client hears anything";
    EXPECT_EQ(SavedPlant(plant).ContentsBeyondIds(), before) << "nothing of PFD-100's line is imported";
}

INSTANTIATE_TEST_SUITE_P(EarlyChecks, RefusalTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

/// A request naming a diagram the client may not view, with one id of each kind: one drawn on it,
/// one drawn on another diagram, one deleted and one no object ever had.
struct NamedDiagramCase {
    const char* label;
    std::string step;                 ///< ID stands for each id in turn
    objectdb::ObjectId diagram;       ///< the diagram that refuses the client View and Author by its row
    std::vector<std::string> ids;     ///< drawn there, drawn elsewhere, deleted, unknown
    const char* refusal;              ///< the failure's description; null: a refused read, answered as the open's refusal
};

// The setup deletes PFD-100's circle (36) and hides the label 74 there.
const NamedDiagramCase kNamedDiagramCases[] = {
    {"MoveObjects",
     Request("RadAzuDiagram::MoveObjects", "<Move DocumentId=\"2\" dX=\"0.01\" dY=\"0\"><Object ServerId=\"ID\"/></Move>", "vic"), 2,
     {"15", "39", "36", "999999"}, kAuthorPfd100},
    {"CopyObjects", Request("RadAzuDiagram::CopyObjects", "<Copy DocumentId=\"2\" dX=\"0.1\"><Object ServerId=\"ID\"/></Copy>", "vic"),
     2, {"15", "39", "36", "999999"}, kAuthorPfd100},
    {"CopyObjectsUsing",
     Request("RadAzuDiagram::CopyObjects", "<Copy DocumentId=\"2\" dX=\"0.1\"><Object ServerId=\"15\" Use=\"ID\"/></Copy>", "vic"), 2,
     {"7", "39", "36", "999999"}, kAuthorPfd100},
    {"HideLabels", Request("RadAzuDiagram::HideLabels", "<HideLabels DocumentId=\"2\"><Label ServerReference=\"ID\"/></HideLabels>", "vic"),
     2, {"77", "39", "36", "999999"}, kAuthorPfd100},
    {"CopyLabelCase",
     Request("RadAzuDiagram::CopyLabelCase",
             "<CopyLabelCase DocumentId=\"2\" LabelSymbolId=\"ID\" FromCaseId=\"1\" ToCaseId=\"2\"/>", "vic"),
     2, {"77", "39", "36", "999999"}, kAuthorPfd100},
    {"ShowLabels", Request("RadAzuDiagram::ShowLabels", "<ShowLabels DocumentId=\"2\"><Label ServerReference=\"ID\"/></ShowLabels>", "vic"),
     2, {"74", "39", "36", "999999"}, nullptr},
    {"SheetConnectorInfo",
     Request("RadAzuDiagram::SheetConnectorInfo", "<SheetConnectorInfo DiagramId=\"91\" SheetConnectorId=\"ID\"/>", "vic"), 91,
     {"100", "111", "36", "999999"}, nullptr},
    // vic views PFD-200, which the link starts from; PFD-201, the other diagram, refuses her.
    {"LinkSheetConnectorsToADiagramNotViewed",
     Request("RadAzuDiagram::LinkSheetConnectors",
             "<LinkSheetConnectors ThisDocumentId=\"91\" ThisSheetConnectorId=\"100\" OtherDocumentId=\"102\" "
             "OtherSheetConnectorId=\"ID\"/>",
             "vic"),
     102, {"111", "100", "36", "999999"}, nullptr},
};

class NamedDiagramTest : public SampleCopyTest, public testing::WithParamInterface<NamedDiagramCase> {
protected:
    void SetUp() override
    {
        LmqhostTest::SetUp();
        SaveSample();
        TakeSetup((Request("RadAzuDiagram::Modify",
                           "<Modifications DocumentId=\"2\"><Delete><AnnotationElement ServerReference=\"36\"/></Delete></Modifications>",
                           "root") +
                   Request("RadAzuDiagram::HideLabels", "<HideLabels DocumentId=\"2\"><Label ServerReference=\"74\"/></HideLabels>",
                           "root"))
                      .c_str());
        Withdraw(plant, {GetParam().diagram}, {u"Author Drawing", u"View Drawing"});
    }
};

TEST_P(NamedDiagramTest, RefusedWhateverIdsItNames)
{
    const NamedDiagramCase& c = GetParam();
    std::string steps;
    for (const std::string& id : c.ids) {
        std::string step = c.step;
        step.replace(step.find("ID"), 2, id);
        steps += step;
    }
    const std::string before = SavedPlant(plant).ContentsBeyondIds();
    HostRun r = Lmqhost({"--db", plant.string(), "--save", "--script",
                         Write("session.xml", "<Session><Client Id=\"vic\" Privileges=\"" + std::string(kGlobalAuthor) + "\"/>" + steps +
                                                  "</Session>")
                             .string()});
    XmlDoc doc = Parse(r.out);
    ASSERT_TRUE(doc) << r.out << r.err;
    const std::vector<xmlNode*> answers = CallAnswers(doc);
    ASSERT_EQ(answers.size(), c.ids.size()) << r.out;
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE("id " + c.ids[i]);
        if (c.refusal) {
            EXPECT_EQ(Attribute(answers[i], "HRESULT"), "0x80070005") << r.out;
            EXPECT_EQ(ErrorAttribute(Text(answers[i]), "Desc"), c.refusal) << r.out;
        } else {
            EXPECT_EQ(Attribute(answers[i], "HRESULT"), "0x00000000") << r.out;
            EXPECT_EQ(Messages(answers[i]), std::vector<std::string>{std::string("message: ") + kViewRefusal}) << r.out;
        }
    }
    EXPECT_EQ(r.out.find("<Event"), std::string::npos) << "no client hears anything";
    EXPECT_EQ(SavedPlant(plant).ContentsBeyondIds(), before) << "the plant changed";
}

INSTANTIATE_TEST_SUITE_P(Requests, NamedDiagramTest, testing::ValuesIn(kNamedDiagramCases),
                         [](const testing::TestParamInfo<NamedDiagramCase>& info) { return std::string(info.param.label); });

} // namespace
} // namespace lmqhosttest
