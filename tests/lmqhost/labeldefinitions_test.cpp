// Label definitions a client makes, end to end: a tag label a client draws on V-101's symbol of
// PFD-100 (by a modify message or by a script) is hidden, loses the definition of a deleted
// diagram and is paged in another case as the sample's own tag label on that symbol (14) is,
// whether the step comes in the process that drew it or in a later one reading the saved plant;
// and a note drawn as the sample's note is served, paged back and hidden.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>
#include "modifyfixture.h"
#include "plantsessionfixture.h"
#include "savedplant.h"
#include "scriptsteps.h"

namespace {

using namespace lmqhosttest;

/// The sample's tag label on V-101's symbol (13) of PFD-100.
constexpr objectdb::ObjectId kV101Tag = 14;

struct Drawing {
    const char* label;
    std::string steps;
};

/// A tag label on V-101's symbol, drawn each way a client draws one.
const Drawing kDrawings[] = {
    {"constructed by a modify message",
     Request("RadAzuDiagram::Modify",
             "<Modifications DocumentId=\"2\"><Construct><AnnotationElement ClientId=\"tag\"><SubClass><Label/></SubClass>"
             "<Primitive><SmartLabel SymbolReference=\"Labels\\Equipment Tag.sym\"><Transform ShiftX=\"0.07\" "
             "ShiftY=\"0.1\" ScaleFactor=\"1\" RotationAngle=\"0\"/></SmartLabel></Primitive>"
             "<AssemblyReference ServerReference=\"13\"/></AnnotationElement></Construct></Modifications>",
             "alice")},
    {"made by CreateLabelSymbol",
     Invoke("CreateLabelSymbol", " Services=\"7\" Item=\"2\"",
            "<Arg Type=\"BSTR\">Labels\\Equipment Tag.sym</Arg><Arg Type=\"I4\">1</Arg><Arg Type=\"R8\">0.07</Arg>"
            "<Arg Type=\"R8\">0.1</Arg><Arg Type=\"Missing\"/><Arg Type=\"Missing\"/><Arg Type=\"Missing\"/>"
            "<Arg Type=\"BSTR\">Tag</Arg><Arg Type=\"Object\">13</Arg><Arg Type=\"R8\">0.06</Arg><Arg Type=\"R8\">0.12</Arg>",
            "alice")},
};

/// A note for the reader of PFD-100, tied to no item, as the sample's note 31 is drawn.
const std::string kNote = Request(
    "RadAzuDiagram::Modify",
    "<Modifications DocumentId=\"2\"><Construct><AnnotationElement ClientId=\"note\"><SubClass><Label/></SubClass>"
    "<Primitive><SmartLabel SymbolReference=\"Labels\\Note.sym\"><Transform ShiftX=\"0.03\" ShiftY=\"0.03\" "
    "ScaleFactor=\"1\" RotationAngle=\"0\"/></SmartLabel></Primitive></AnnotationElement></Construct></Modifications>");

bool Succeeded(xmlNode* answer)
{
    return NameOf(answer) != "Failure" && Attribute(answer, "HRESULT").rfind("0x0000000", 0) == 0;
}

class LabelDefinitionsTest : public PlantSessionTest {
protected:
    void SetUp() override
    {
        PlantSessionTest::SetUp();
        sample = dir / "sample.plant";
        fs::copy_file(plant, sample);
        sampleLabels = LabelSymbols();
    }

    /// The label symbols of the saved plant.
    std::vector<objectdb::ObjectId> LabelSymbols() const { return SavedPlant(plant).Instances(u"LabelSymbol"); }

    /// Each step of the session on the plant succeeds.
    void Serve(const std::string& steps)
    {
        std::vector<xmlNode*> answers = Session(steps);
        ASSERT_FALSE(answers.empty());
        for (xmlNode* answer : answers) EXPECT_TRUE(Succeeded(answer)) << Dump(answer);
    }

    /// The drawing made on a fresh copy of the sample, then the steps, with the id of the label it
    /// made in place of "LABEL": in the drawing's own process, or in a later one. Answers that id.
    std::string DrawThen(const Drawing& drawing, bool sameProcess, std::string steps)
    {
        fs::copy_file(sample, plant, fs::copy_options::overwrite_existing);
        Serve(drawing.steps);
        const std::vector<objectdb::ObjectId> labels = LabelSymbols();
        std::vector<objectdb::ObjectId> made;
        std::set_difference(labels.begin(), labels.end(), sampleLabels.begin(), sampleLabels.end(), std::back_inserter(made));
        EXPECT_EQ(made.size(), 1u);
        const std::string id = made.empty() ? "none" : std::to_string(made.front());
        for (size_t at = steps.find("LABEL"); at != std::string::npos; at = steps.find("LABEL", at))
            steps.replace(at, 5, id);
        if (sameProcess) {
            // Ids are issued in order: drawn again on a fresh copy, the label takes the same one.
            fs::copy_file(sample, plant, fs::copy_options::overwrite_existing);
            steps = drawing.steps + steps;
        }
        Serve(steps);
        return id;
    }

    /// The diagrams of the label's definitions, in order, as every case reads them (the base).
    std::vector<std::string> DefinitionDiagrams(objectdb::ObjectId label) const
    {
        SavedPlant saved(plant);
        std::vector<std::string> diagrams;
        for (objectdb::ObjectId definition : saved.Listed(label, u"Labels"))
            diagrams.push_back(saved.Text(definition, u"DiagramId"));
        return diagrams;
    }
    std::vector<std::string> DefinitionDiagrams(const std::string& label) const
    {
        return DefinitionDiagrams(static_cast<objectdb::ObjectId>(std::stol(label)));
    }

    /// PFD-100 read whole by a process of its own that saves nothing.
    xmlNode* Page()
    {
        const std::string document = R"(<Document ServerReference="2" Status="1" Start="0" Count="500" Last="1"/>)";
        const std::string session = "<Session>" + Request("RadAzuDiagram::GetDiagramSize", document, "pager") +
                                    Request("RadAzuDiagram::LoadDiagram", document, "pager") + "</Session>";
        HostRun r = Lmqhost({"--db", plant.string(), "--script", Write("page.xml", session).string()});
        documents.push_back(Parse(r.out));
        xmlNode* transcript = documents.back() ? xmlDocGetRootElement(documents.back().get()) : nullptr;
        std::vector<xmlNode*> answers = CallAnswers(transcript);
        EXPECT_EQ(answers.size(), 2u) << r.out << r.err;
        return answers.size() == 2 ? answers[1] : nullptr;
    }
    /// The Label of the page's element with that server id, as text ("" for none).
    static std::string LabelOf(xmlNode* page, const std::string& id)
    {
        xmlNode* label = Find(Find(page, "AnnotationElement", "ServerReference", id), "Label");
        return label ? Dump(label) : "";
    }

    fs::path sample;                              ///< the sample as bundled
    std::vector<objectdb::ObjectId> sampleLabels; ///< its label symbols
};

// The sample's tag and the client's are hidden on PFD-100 by the first request of a process:
// each keeps its definition for PID-101 alone and PFD-100's page shows neither.
TEST_F(LabelDefinitionsTest, AClientsLabelIsHiddenAsTheSamplesIs)
{
    for (const Drawing& drawing : kDrawings)
        for (bool sameProcess : {false, true}) {
            SCOPED_TRACE(std::string(drawing.label) + (sameProcess ? ", hidden in its process" : ", hidden later"));
            const std::string id = DrawThen(drawing, sameProcess,
                                            Request("RadAzuDiagram::HideLabels", "<HideLabels DocumentId=\"2\"><Label "
                                                                                 "ServerReference=\"14\"/><Label "
                                                                                 "ServerReference=\"LABEL\"/></HideLabels>"));
            EXPECT_EQ(DefinitionDiagrams(kV101Tag), std::vector<std::string>{"37"});
            EXPECT_EQ(DefinitionDiagrams(id), std::vector<std::string>{"37"});
            xmlNode* page = Page();
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(Find(page, "AnnotationElement", "ServerReference", "14"), nullptr);
            EXPECT_EQ(Find(page, "AnnotationElement", "ServerReference", id), nullptr);
        }
}

// PFD-102, made in Unit 100 on PFD-100's frame, gives each label a definition of its own; when
// PFD-100 is deleted, the client's label loses its definition for PFD-100 as the sample's does.
TEST_F(LabelDefinitionsTest, ADeletedDiagramTakesTheClientsDefinitionAlongAsTheSamples)
{
    const std::string steps =
        Request("DwgManagement::CreateDiagram", "<Document Name=\"PFD-102\" Parent=\"1\"/>", "alice") +
        Request("DwgManagement::DeleteDiagram", "<Document ServerReference=\"2\" Status=\"1\" Force=\"1\"/>", "alice");
    for (const Drawing& drawing : kDrawings)
        for (bool sameProcess : {false, true}) {
            SCOPED_TRACE(std::string(drawing.label) + (sameProcess ? ", deleted in its process" : ", deleted later"));
            const std::string id = DrawThen(drawing, sameProcess, steps);
            // Unit 100 (1) then shows PID-101 and PFD-102.
            std::vector<std::string> left;
            for (objectdb::ObjectId diagram : SavedPlant(plant).Listed(1, u"SharedDocuments"))
                left.push_back(std::to_string(diagram));
            ASSERT_EQ(left.size(), 2u);
            EXPECT_EQ(left[0], "37");
            EXPECT_EQ(DefinitionDiagrams(kV101Tag), left);
            EXPECT_EQ(DefinitionDiagrams(id), left);
        }
}

// PFD-100 put at the case "Turndown" (2) pages the client's label as the sample's: its case and
// its field, the item's tag.
TEST_F(LabelDefinitionsTest, AClientsLabelPagesInAnotherCaseAsTheSamplesDoes)
{
    for (const Drawing& drawing : kDrawings)
        for (bool sameProcess : {false, true}) {
            SCOPED_TRACE(std::string(drawing.label) + (sameProcess ? ", case set in its process" : ", case set later"));
            const std::string id = DrawThen(
                drawing, sameProcess, Request("DwgManagement::ModifyDiagram", "<Document ServerReference=\"2\" Case=\"2\"/>", "alice"));
            xmlNode* page = Page();
            ASSERT_NE(page, nullptr);
            const std::string sample = LabelOf(page, "14");
            EXPECT_NE(sample.find("Case=\"2\""), std::string::npos) << sample;
            EXPECT_NE(sample.find("Value=\"V-101\""), std::string::npos) << sample;
            EXPECT_EQ(LabelOf(page, id), sample);
        }
}

// A note drawn on PFD-100 as the sample's note 31 is drawn: served to a client who may author
// PFD-100 (a row grants it) and refused to one who may only view it; paged back as sent, a label
// with no field as note 31 is, on both diagrams of the set; hidden on PFD-100 in a later process.
TEST_F(LabelDefinitionsTest, ANoteDrawnAsTheSamplesIsServedPagedBackAndHidden)
{
    const std::string viewer = "<Client Id=\"CLIENT\" Privileges=\"View Drawing\"/>";
    fs::copy_file(sample, plant, fs::copy_options::overwrite_existing);
    const std::string before = SetAuthorRows(plant, {}, true);
    std::vector<xmlNode*> refused = Session(AsClient(viewer + kNote, "guest"));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(Attribute(refused[0], "HRESULT"), "0x80070005") << Dump(refused[0]);
    EXPECT_EQ(SavedPlant(plant).ContentsBeyondIds(), before) << "the plant changed";

    SetAuthorRows(plant, {2}, true);
    Serve(AsClient(viewer + kNote, "pat"));
    xmlNode* page = Page();
    ASSERT_NE(page, nullptr);
    xmlNode* note = Find(page, "AnnotationElement", "ClientId", "note");
    ASSERT_NE(note, nullptr);
    const std::string id = Attribute(note, "ServerReference");
    xmlNode* smartLabel = Find(note, "SmartLabel");
    ASSERT_NE(smartLabel, nullptr);
    xmlNode* sampleNote = Find(Find(page, "AnnotationElement", "ServerReference", "31"), "SmartLabel");
    ASSERT_NE(sampleNote, nullptr);
    EXPECT_EQ(Attribute(smartLabel, "SymbolReference"), Attribute(sampleNote, "SymbolReference"));
    EXPECT_EQ(Attribute(Find(smartLabel, "Transform"), "ShiftX"), "0.03");
    xmlNode* label = Find(note, "Label");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(Elements(label).empty()) << Dump(label);
    EXPECT_EQ(Attribute(label, "Frame"), "");
    EXPECT_EQ(DefinitionDiagrams(id), (std::vector<std::string>{"2", "37"}));

    Serve(Request("RadAzuDiagram::HideLabels",
                  "<HideLabels DocumentId=\"2\"><Label ServerReference=\"" + id + "\"/></HideLabels>", "pat"));
    EXPECT_EQ(DefinitionDiagrams(id), std::vector<std::string>{"37"});
    EXPECT_EQ(Find(Page(), "AnnotationElement", "ServerReference", id), nullptr);
}

} // namespace
