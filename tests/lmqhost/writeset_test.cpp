// What a request or method writes decides who may send it, end to end over saved copies of the
// sample plant. carol holds "Author Drawing" globally; in the copy a case refuses, the diagrams'
// own rows withdraw it where the case says. Each write reaches those diagrams through something
// no handler names: a piping system or segment drawn there, a frame shared with them, template
// items drawn there, the Dirty flag of the diagrams that draw a symbol. Refused, the plant holds
// what it held and nobody hears of it; on the copy without the rows the same step is served.
#include <string>
#include <vector>

#include "modifyfixture.h"
#include "savedplant.h"
#include "scriptsteps.h"

namespace lmqhosttest {
namespace writeset {

constexpr objectdb::ObjectId kPfd100 = 2, kPid101 = 37, kPfd200 = 91, kPfd201 = 102, kPid200 = 121;

/// The plant's content beyond the ids issued.
std::string Content(const fs::path& file)
{
    return SavedPlant(file).ContentsBeyondIds();
}

/// Withdraws "Author Drawing" on the diagrams by rows of their own, in the saved plant.
void WithdrawAuthor(const fs::path& file, const std::vector<objectdb::ObjectId>& diagrams)
{
    SetAuthorRows(file, diagrams, false);
}

/// A modify message of PFD-100 deleting a plant object by its server id.
std::string DeletePlantObject(const char* id)
{
    return Request("RadAzuDiagram::Modify", std::string("<Modifications DocumentId=\"2\"><Delete><PresentedObjectReference "
                                                        "ServerReference=\"") + id + "\"/></Delete></Modifications>",
                   "carol");
}

struct WriteCase {
    const char* label;
    std::string setup; ///< steps a client holding everything takes first, on every copy; "" for none
    std::string step;  ///< carol's step; NEW stands for the id of the diagram the setup made
    std::vector<objectdb::ObjectId> withdrawn;
    const char* refusedOn;
};

class WriteSetTest : public SampleCopyTest {
protected:
    void SetUp() override
    {
        LmqhostTest::SetUp();
        SaveSample();
    }
    /// A saving session on the copy: carol, who holds "Author Drawing" globally, and bob, who
    /// views PFD-100 and PID-101 to hear of any change, then the steps.
    HostRun Session(const std::string& steps)
    {
        const std::string session =
            "<Session><Client Id=\"carol\" Privileges=\"Author Drawing;View Drawing\"/><Client Id=\"bob\" Privileges=\"View "
            "Drawing\"/>" + Request("RadAzuDiagram::OpenDiagram", "<Document ServerReference=\"2\"/>", "bob") +
            Request("RadAzuDiagram::OpenDiagram", "<Document ServerReference=\"37\"/>", "bob") + steps + "</Session>";
        std::vector<std::string> args = {"--db", plant.string(), "--save", "--script", Write("session.xml", session).string()};
        return Lmqhost(args);
    }
    /// The copy as the case begins, its setup taken; the id of the diagram the setup made, if any.
    std::string Prepare(const WriteCase& c)
    {
        fs::copy_file(original, plant, fs::copy_options::overwrite_existing);
        if (c.setup.empty()) return "";
        HostRun r = Session(c.setup);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        XmlDoc doc = Parse(r.out);
        xmlNode* made = doc ? Find(Answers(xmlDocGetRootElement(doc.get())).back(), "Document") : nullptr;
        return made ? Attribute(made, "ServerReference") : "";
    }
    /// The step's answer (or an invoked method's), after bob's two opens.
    static xmlNode* StepAnswer(const XmlDoc& doc)
    {
        const std::vector<xmlNode*> answers = CallAnswers(doc);
        return answers.size() == 3 ? answers[2] : nullptr;
    }
    static std::string Step(const WriteCase& c, const std::string& made)
    {
        std::string step = c.step;
        if (size_t at = step.find("NEW"); at != std::string::npos) step.replace(at, 3, made);
        return step;
    }
};

TEST_F(WriteSetTest, AWriteIsRefusedOnEveryDiagramItReachesWhateverTheRequestAsked)
{
    const WriteCase cases[] = {
        {"the piping system TW-200, drawn on PFD-200 and PFD-201, deleted through PFD-100", "", DeletePlantObject("87"),
         {kPfd200, kPfd201}, "PFD-200"},
        {"the pipe of PID-101's line 53 deleted through PFD-100", "", DeletePlantObject("51"), {kPid101}, "PID-101"},
        {"the pipe of a line of PID-200 deleted through PFD-100", "", DeletePlantObject("124"), {kPid200}, "PID-200"},
        {"template items drawn on PFD-100 renamed by a new template",
         Request("RadAzuDiagram::ExpandTemplate", "<ExpandTemplate Template=\"PumpSkid\" Target=\"15\"/>", "root"),
         Request("RadAzuDiagram::CreateTemplate", "<CreateTemplate Name=\"Skid2\"><Object ID=\"68\" Name=\"M\" Core=\"1\"/>"
                                                  "<Object ID=\"69\" Name=\"S\"/></CreateTemplate>",
                 "carol"),
         {kPfd100}, "PFD-100"},
        {"the sheet of a diagram sharing PFD-100's frame",
         Request("DwgManagement::CreateDiagram", "<Document Name=\"PFD-102\" Parent=\"1\"/>", "root"),
         Request("DwgManagement::ModifyDiagram", "<Document ServerReference=\"NEW\" SheetSizeOption=\"A4\"/>", "carol"), {kPfd100},
         "PFD-100"},
        {"the diagrams that draw symbol 13 told of it",
         "", Invoke("UpdateDiagramsWithObject", "", "<Arg Type=\"I4\">13</Arg>", "carol"), {kPfd100},
         "PFD-100"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string made = Prepare(c);
        WithdrawAuthor(plant, c.withdrawn);
        const std::string before = Content(plant);
        // No step names a diagram the rows withdraw: the judge's verdict (or, after the commit,
        // the check of what no write set sees).
        {
            HostRun r = Session(Step(c, made));
            XmlDoc doc = Parse(r.out);
            ASSERT_TRUE(doc) << r.out << r.err;
            xmlNode* answer = StepAnswer(doc);
            ASSERT_NE(answer, nullptr) << r.out;
            const std::string refusal =
                std::string("The current user does not have the author drawing privilege for diagram ") + c.refusedOn;
            EXPECT_EQ(Attribute(answer, "HRESULT"), "0x80070005") << r.out;
            EXPECT_EQ(ErrorAttribute(Text(answer), "Desc"), refusal) << r.out;
            EXPECT_EQ(r.out.find("<Event"), std::string::npos) << "no client hears anything: " << r.out;
            EXPECT_EQ(Content(plant), before) << "the plant changed";
        }

        Prepare(c);
        HostRun served = Session(Step(c, made));
        XmlDoc servedDoc = Parse(served.out);
        ASSERT_TRUE(servedDoc) << served.out << served.err;
        xmlNode* servedAnswer = StepAnswer(servedDoc);
        ASSERT_NE(servedAnswer, nullptr) << served.out;
        EXPECT_EQ(Attribute(servedAnswer, "HRESULT").rfind("0x0000000", 0), 0u) << "served without the rows: " << served.out;
    }
}

// What one call admitted is its own: PFD-100's rows withdraw "Author Drawing", a check admits
// PFD-100 for what the review step writes, and the same client's next call, or another client's,
// that writes PFD-100 through template items drawn there (no handler asks about them) is refused
// as if nothing had been admitted.
TEST_F(WriteSetTest, WhatACallAdmittedEndsWithItForThatClientAndEveryOther)
{
    const std::string setup = Request("RadAzuDiagram::ExpandTemplate", "<ExpandTemplate Template=\"PumpSkid\" Target=\"15\"/>", "root") +
                              Request("DwgManagement::SubmitDiagram", "<Document ServerReference=\"2\" Force=\"1\"/>", "root");
    fs::copy_file(original, plant, fs::copy_options::overwrite_existing);
    ASSERT_EQ(Session(setup).status, 0);
    WithdrawAuthor(plant, {kPfd100});
    const std::string before = Content(plant);
    const std::string rename = "<CreateTemplate Name=\"Skid2\"><Object ID=\"68\" Name=\"M\" Core=\"1\"/></CreateTemplate>";
    const std::string session =
        "<Session><Client Id=\"carla\" Privileges=\"Author Drawing;View Drawing;CheckDocument\"/>"
        "<Client Id=\"dave\" Privileges=\"Author Drawing;View Drawing\"/>" +
        Request("DwgManagement::CheckDiagram", "<Document ServerReference=\"2\" Force=\"1\"/>", "carla") +
        Request("RadAzuDiagram::CreateTemplate", rename, "carla") + Request("RadAzuDiagram::CreateTemplate", rename, "dave") +
        "</Session>";
    HostRun r = Lmqhost({"--db", plant.string(), "--save", "--script", Write("admitted.xml", session).string()});
    XmlDoc doc = Parse(r.out);
    ASSERT_TRUE(doc) << r.out << r.err;
    std::vector<xmlNode*> answers = Answers(xmlDocGetRootElement(doc.get()));
    ASSERT_EQ(answers.size(), 3u) << r.out;
    EXPECT_EQ(Attribute(answers[0], "HRESULT"), "0x00000000") << "the check is served: " << r.out;
    for (xmlNode* refused : {answers[1], answers[2]}) {
        EXPECT_EQ(Attribute(refused, "HRESULT"), "0x80070005") << r.out;
        EXPECT_EQ(ErrorAttribute(Text(refused), "Desc"), "The current user does not have the author drawing privilege for diagram PFD-100");
    }
    EXPECT_NE(Content(plant), before) << "the check was kept";
    EXPECT_NE(SavedPlant(plant).Text(68, u"TemplateItemName"), "M") << "no rename was kept";
}

// Ordinary work is served where the client may write: erin holds no privilege of her own, and
// PFD-100's rows grant her "Author Drawing" there. The editing example's session, hers: a vessel
// and its symbol drawn, dragged, connected to the pump by a new stream, the revision cloud's
// circle deleted, a cancelled message and a page; then the pump's symbol moved and copied, its
// tag label hidden and shown again, and the diagram submitted.
TEST_F(WriteSetTest, OrdinaryWorkIsServedOnADiagramTheClientMayAuthorOnlyByItsRows)
{
    auto db = lmqhosttest::TestDatabase();
    std::u16string problem;
    ASSERT_TRUE(objectdb::PlantFile::Load(original.string(), db->GetStore(), problem)) << ToUtf8(problem);
    db->GetStore().Find(kPfd100)->privileges = {{u"Author Drawing", CComVariant(true)}, {u"View Drawing", CComVariant(true)}};
    fs::remove(plant);
    ASSERT_TRUE(objectdb::PlantFile::SaveAll(plant.string(), db->GetStore(), problem)) << ToUtf8(problem);

    std::string session = ReadAll(fs::path(LM_EXAMPLES_DIR) / "editing.xml");
    for (size_t at = session.find("\"alice\""); at != std::string::npos; at = session.find("\"alice\"", at))
        session.replace(at, 7, "\"erin\"");
    const std::string declared = "<Client Id=\"erin\" Privileges=\"\" Discipline=\"Process\"/>";
    session.replace(session.find("<Client Id=\"erin\""), session.find("/>", session.find("<Client Id=\"erin\"")) + 2 -
                                                          session.find("<Client Id=\"erin\""), declared);
    session.replace(session.find("</Session>"), 10,
                    Request("RadAzuDiagram::MoveObjects", "<Move DocumentId=\"2\" dX=\"0.01\" dY=\"0\"><Object ServerId=\"15\"/></Move>", "erin") +
                        Request("RadAzuDiagram::CopyObjects", "<Copy DocumentId=\"2\" dX=\"0.1\" dY=\"0\"><Object ServerId=\"15\"/></Copy>", "erin") +
                        Request("RadAzuDiagram::HideLabels", "<HideLabels DocumentId=\"2\"><Label ServerReference=\"16\"/></HideLabels>", "erin") +
                        Request("RadAzuDiagram::ShowLabels", "<ShowLabels DocumentId=\"2\"><Label ServerReference=\"16\"/></ShowLabels>", "erin") +
                        Request("DwgManagement::SubmitDiagram", "<Document ServerReference=\"2\" Force=\"1\"/>", "erin") + "</Session>");
    HostRun r = Lmqhost({"--db", plant.string(), "--save", "--script", Write("erin.xml", session).string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("<Failure"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("privilege"), std::string::npos) << r.out;
}

// A fitting hangs in a drawn plant item: a frame, a diagram, a segment takes none, whoever asks,
// and nothing is made for it.
TEST_F(WriteSetTest, AFittingOfOrOnWhatIsNoDrawingItemIsRefusedBeforeAnythingIsMade)
{
    for (const char* body : {"<AddFitting Parent=\"3\" Type=\"Text\"/>", "<AddFitting Parent=\"2\" Type=\"Schematic\"/>",
                             "<AddFitting Parent=\"38\" Type=\"Line\"/>", "<AddFitting Parent=\"52\" Type=\"FittingNode\"/>",
                             "<AddFitting Parent=\"15\" Type=\"Text\"/>"}) {
        SCOPED_TRACE(body);
        fs::copy_file(original, plant, fs::copy_options::overwrite_existing);
        HostRun r = Session(Request("RadAzuDiagram::AddFitting", body, "carol"));
        XmlDoc doc = Parse(r.out);
        ASSERT_TRUE(doc) << r.out << r.err;
        xmlNode* answer = StepAnswer(doc);
        ASSERT_NE(answer, nullptr) << r.out;
        EXPECT_EQ(Attribute(answer, "HRESULT"), "0x80070057") << r.out;
        EXPECT_EQ(ErrorAttribute(Text(answer), "Desc"), "Attempt to add a fitting to non graphical item") << r.out;
        EXPECT_EQ(r.out.find("<Event"), std::string::npos) << r.out;
        EXPECT_EQ(Content(plant), Content(original));
    }
}

} // namespace writeset
} // namespace lmqhosttest
