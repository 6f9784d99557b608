// Requests judged on what they act on, end to end over a saved copy of the sample plant: sheet
// connectors must lie on the diagrams named beside them, the reads that name drawn items name
// none of a diagram the client may not view, mark-up alone changes only the frames that are
// mark-up, and a write is asked for on every diagram that draws what it changes, or of the
// client's own privilege when it names none. "dana" holds no privilege of her own; in the copy
// PFD-200 grants her "View Drawing" by a row of its own, so that it is the one diagram she may
// view, and she may author none.
#include <set>
#include <string>
#include <vector>
#include "savedplant.h"
#include "scriptsteps.h"

namespace lmqhosttest {
namespace {

constexpr objectdb::ObjectId kPfd200 = 91;

class ActedOnTest : public SampleCopyTest {
protected:
    void SetUp() override
    {
        LmqhostTest::SetUp();
        SaveSample([](objectdb::Store& store) {
            store.Find(kPfd200)->privileges = {{u"View Drawing", CComVariant(-1)}};
        });
    }

    /// The transcript of a saving session on the copy: dana declared, then the steps.
    HostRun Session(const std::string& steps)
    {
        fs::path script = Write("session.xml", "<Session><Client Id=\"dana\"/><Client Id=\"mark\" Privileges=\"Markup Drawing;View Drawing\"/>" +
                                                   steps + "</Session>");
        return Lmqhost({"--db", plant.string(), "--save", "--script", script.string()});
    }
    /// The one answer of a session of one step; the transcript is kept for the test's life.
    xmlNode* OnlyAnswer(const HostRun& r)
    {
        transcripts.push_back(Parse(r.out));
        if (!transcripts.back()) {
            ADD_FAILURE() << r.out << r.err;
            return nullptr;
        }
        std::vector<xmlNode*> answers = Answers(xmlDocGetRootElement(transcripts.back().get()));
        EXPECT_EQ(answers.size(), 1u) << r.out;
        return answers.empty() ? nullptr : answers[0];
    }
    /// A refused write: E_ACCESSDENIED with the words told to the host once, and nothing changed.
    void ExpectRefused(const HostRun& r, const std::string& refusal)
    {
        xmlNode* answer = OnlyAnswer(r);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(Attribute(answer, "HRESULT"), "0x80070005") << r.out;
        EXPECT_EQ(ErrorAttribute(Text(answer), "Desc"), refusal) << r.out;
        EXPECT_EQ(Messages(answer), std::vector<std::string>{"error: " + refusal}) << r.out;
        ExpectUnchanged(r);
    }
    /// The plant as the copy began (but for ids a call the judge refused issued), and nobody told
    /// of anything.
    void ExpectUnchanged(const HostRun& r)
    {
        EXPECT_EQ(r.out.find("<Event"), std::string::npos) << "no client hears anything: " << r.out;
        EXPECT_EQ(SavedPlant(plant).ContentsBeyondIds(), SavedPlant(original).ContentsBeyondIds()) << "the plant changed";
    }

    std::vector<XmlDoc> transcripts;
};

/// Every diagram id an answer names beside a drawn item or as a document.
std::set<std::string> DiagramsNamed(xmlNode* node)
{
    std::set<std::string> named;
    for (xmlNode* element : Elements(node)) {
        for (const char* name : {"Document", "OID", "DocumentId"})
            if (xmlHasProp(element, reinterpret_cast<const xmlChar*>(name))) named.insert(Attribute(element, name));
        named.merge(DiagramsNamed(element));
    }
    return named;
}

TEST_F(ActedOnTest, ALinkOrUnlinkOfASheetConnectorNamedBesideAnotherDiagramIsRefused)
{
    const struct {
        const char* label;
        const char* request;
    } cases[] = {
        // OPC-2 lies on PFD-201: "linked" to PID-101 the link would name a diagram holding neither.
        {"link to a diagram of neither", "<LinkSheetConnectors ThisDocumentId=\"91\" ThisSheetConnectorId=\"100\" "
                                         "OtherDocumentId=\"37\" OtherSheetConnectorId=\"111\"/>"},
        {"link from a diagram of neither", "<LinkSheetConnectors ThisDocumentId=\"2\" ThisSheetConnectorId=\"100\" "
                                           "OtherDocumentId=\"102\" OtherSheetConnectorId=\"111\"/>"},
        // The partner's diagram is no more OPC-1's than any other.
        {"unlink naming the partner's diagram", "<UnLinkSheetConnectors ThisDocumentId=\"102\" ThisSheetConnectorId=\"100\"/>"},
        {"unlink naming a diagram of another set", "<UnLinkSheetConnectors ThisDocumentId=\"2\" ThisSheetConnectorId=\"100\"/>"},
    };
    // OPC-1 of PFD-200 linked to OPC-2 of PFD-201 first, by a client who may: the copy to keep.
    HostRun linked = Session(Request("RadAzuDiagram::LinkSheetConnectors",
                                     "<LinkSheetConnectors ThisDocumentId=\"91\" ThisSheetConnectorId=\"100\" "
                                     "OtherDocumentId=\"102\" OtherSheetConnectorId=\"111\"/>",
                                     "root"));
    ASSERT_EQ(linked.status, 0) << linked.out;
    fs::copy_file(plant, original, fs::copy_options::overwrite_existing);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = c.request[1] == 'L' ? "RadAzuDiagram::LinkSheetConnectors" : "RadAzuDiagram::UnLinkSheetConnectors";
        HostRun r = Session(Request(name, c.request, "root"));
        xmlNode* answer = OnlyAnswer(r);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(NameOf(answer), "Failure");
        EXPECT_EQ(Attribute(answer, "HRESULT"), "0x80070057") << r.out;
        EXPECT_EQ(ErrorAttribute(Text(answer), "Desc"), "The sheet connector does not lie on the diagram named beside it");
        ExpectUnchanged(r);
    }
}

TEST_F(ActedOnTest, ReadsThatNameDrawnItemsNameNoneOfADiagramTheClientMayNotView)
{
    const struct {
        const char* label;
        const char* request;
        const char* body;
        const char* shown; ///< what only a client that may view the hidden diagram is told
    } cases[] = {
        {"the pipe drawn on PID-200", "RadAzuPipeBrowser::HighlightPipe", "<Object ServerReference=\"124\"/>", "Document=\"121\""},
        {"the piping system TW-200, drawn on PFD-200 and PFD-201", "RadAzuPipeBrowser::HighlightPipe",
         "<Object ServerReference=\"87\"/>", "ServerReference=\"106\""},
        {"the pipe's connection", "RadAzuPipeBrowser::HighlightPipeItem", "<Object ServerReference=\"126\"/>", "Document=\"121\""},
        {"the sheet connectors OPC-1 may be linked to", "RadAzuDiagram::GetAvailableSheetConnectors",
         "<GetAvailableSheetConnectors ThisDocumentId=\"91\" ThisSheetConnectorId=\"100\"/>", "DocumentId=\"102\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HostRun everybody = Session(Request(c.request, c.body, "root"));
        xmlNode* seen = OnlyAnswer(everybody);
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(Attribute(seen, "HRESULT"), "0x00000000") << everybody.out;
        EXPECT_NE(everybody.out.find(c.shown), std::string::npos) << "a client that may view it is told: " << everybody.out;

        HostRun r = Session(Request(c.request, c.body, "dana"));
        xmlNode* answer = OnlyAnswer(r);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(Attribute(answer, "HRESULT"), "0x00000000") << r.out;
        EXPECT_EQ(r.out.find(c.shown), std::string::npos) << r.out;
        for (const std::string& diagram : DiagramsNamed(answer)) EXPECT_EQ(diagram, std::to_string(kPfd200)) << r.out;
        ExpectUnchanged(r);
    }
}

constexpr const char* kNoAuthorPfd100 = "The current user does not have the author drawing privilege for diagram PFD-100";

/// A modify message of PFD-100 by the client.
std::string Modify(const std::string& actions, const std::string& client)
{
    return Request("RadAzuDiagram::Modify", "<Modifications DocumentId=\"2\">" + actions + "</Modifications>", client);
}

/// A mark-up circle of the client's id c.
constexpr const char* kMarkUpCircle = "<Construct><AnnotationElement ClientId=\"c\" MarkUp=\"True\"><SubClass/><Primitive>"
                                      "<Circle2d cx=\"0.4\" cy=\"0.4\" Radius=\"0.01\"/></Primitive></AnnotationElement></Construct>";

TEST_F(ActedOnTest, MarkUpAloneChangesOnlyTheFramesThatAreMarkUp)
{
    // The editor judges each frame it resolved, not the message's words: a construct that names
    // the title block changes the title block, and an id that reads as the pump's symbol is it.
    const struct {
        const char* label;
        std::string actions;
    } refused[] = {
        {"the title block rewritten as a mark-up construct",
         "<Construct><AnnotationElement ServerReference=\"32\" MarkUp=\"True\"><Primitive><TextBox x=\"0.4\" y=\"0.05\" "
         "Width=\"0.2\" Height=\"0.01\"><Text>FORGED</Text></TextBox></Primitive></AnnotationElement></Construct>"},
        {"the pump's symbol deleted as +15 beside a mark-up construct of its client id",
         std::string(kMarkUpCircle) + "<Delete><AnnotationElement ServerReference=\"+15\" ClientId=\"c\"/></Delete>"},
        {"a symbol presenting the pump",
         "<Construct><AnnotationElement ClientId=\"p\"><SubClass><EquipmentAnnotation/></SubClass>"
         "<PresentedObjectReference ServerReference=\"7\"/><Primitive><SymbolInstance SymbolReference=\"x.sym\"/></Primitive>"
         "</AnnotationElement></Construct>"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.label);
        ExpectRefused(Session(Modify(c.actions, "mark")), kNoAuthorPfd100);
    }
    // An id that is no whole number is refused as such before anything is resolved.
    HostRun respelt =
        Session(Modify(std::string(kMarkUpCircle) + "<Delete><AnnotationElement ServerReference=\"15x\" ClientId=\"c\"/></Delete>", "mark"));
    xmlNode* malformed = OnlyAnswer(respelt);
    ASSERT_NE(malformed, nullptr);
    EXPECT_EQ(Attribute(malformed, "HRESULT"), "0x80070057") << respelt.out;
    ExpectUnchanged(respelt);
    // Mark-up itself is still hers to draw and delete: the revision cloud's circle and a new one.
    HostRun served = Session(Modify("<Delete><AnnotationElement ServerReference=\"35\"/></Delete>" + std::string(kMarkUpCircle), "mark"));
    xmlNode* answer = OnlyAnswer(served);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(Attribute(answer, "HRESULT"), "0x00000001") << served.out;
    SavedPlant saved(plant);
    EXPECT_FALSE(saved.Exists(35));
}

TEST_F(ActedOnTest, AWriteIsAskedForOnEveryDiagramThatDrawsWhatItChangesOrOfTheClientWhenItNamesNone)
{
    const struct {
        const char* label;
        std::string step;
        const char* refusal;
    } cases[] = {
        // The pipe is drawn on PID-200 alone: no diagram is named, the parent's are asked.
        {"a fitting on a pipe of PID-200", Request("RadAzuDiagram::AddFitting", "<AddFitting Parent=\"124\" Type=\"FittingNode\"/>", "dana"),
         "The current user does not have the author drawing privilege for diagram PID-200"},
        // Plant objects and no drawing: the client's own privilege.
        {"an import that names no diagram",
         Request("RadAzuDiagram::ISOImport",
                 "<PlantModel><PlantInformation Units=\"mm\"/><Equipment ID=\"E-1\" ComponentClass=\"Tank\" TagName=\"T-9\">"
                 "<Position><Location X=\"0\" Y=\"0\"/></Position></Equipment></PlantModel>",
                 "dana"),
         "The current user does not have the author drawing privilege"},
        // The transfer writes the pump's values into the template object, which no diagram shows.
        {"a transfer into the template",
         "<Invoke Client=\"dana\" Method=\"TransferDataOnTemplate\"><Arg Type=\"BSTR\">PumpSkid</Arg><Arg Type=\"I4\">TRANSFER</Arg>"
         "<Arg Type=\"I4\">7</Arg></Invoke>",
         "The current user does not have the author drawing privilege"},
    };
    const std::string skid = std::to_string(SavedPlant(plant).Named(u"PumpSkid"));
    auto withSkid = [&](std::string step) {
        if (size_t at = step.find("TRANSFER"); at != std::string::npos) step.replace(at, 8, skid);
        return step;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HostRun r = Session(withSkid(c.step));
        transcripts.push_back(Parse(r.out));
        ASSERT_TRUE(transcripts.back()) << r.out;
        const std::vector<xmlNode*> steps = CallAnswers(transcripts.back());
        ASSERT_EQ(steps.size(), 1u) << r.out;
        EXPECT_EQ(Attribute(steps[0], "HRESULT"), "0x80070005") << r.out;
        EXPECT_NE(r.out.find(c.refusal), std::string::npos) << r.out;
        ExpectUnchanged(r);
    }
    // Once a client who may has expanded the skid onto the pump, the same transfer writes every
    // value as the template holds it already: it changes nothing and is served.
    HostRun expanded = Session(Request("RadAzuDiagram::ExpandTemplate", "<ExpandTemplate Template=\"PumpSkid\" Target=\"15\"/>", "root"));
    ASSERT_EQ(expanded.status, 0) << expanded.out;
    fs::copy_file(plant, original, fs::copy_options::overwrite_existing);
    HostRun again = Session(withSkid(cases[std::size(cases) - 1].step));
    transcripts.push_back(Parse(again.out));
    ASSERT_TRUE(transcripts.back()) << again.out;
    const std::vector<xmlNode*> steps = CallAnswers(transcripts.back());
    ASSERT_EQ(steps.size(), 1u) << again.out;
    EXPECT_EQ(Attribute(steps[0], "HRESULT"), "0x00000000") << again.out;
    ExpectUnchanged(again);
}

TEST_F(ActedOnTest, APackageImportInAClientsNameNeedsAuthorOnItsDiagram)
{
    ExpectRefused(Session("<Invoke Client=\"dana\" Method=\"PackageImport\"><Arg Type=\"BOOL\">-1</Arg><Arg Type=\"I4\">2</Arg>"
                          "<Arg Type=\"BOOL\">0</Arg><Arg Type=\"BOOL\">-1</Arg></Invoke>"),
                  kNoAuthorPfd100);
}

} // namespace
} // namespace lmqhosttest
