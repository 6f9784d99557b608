// The numbers a request writes in its attributes, end to end: a client holding every privilege
// that spells an id, a case or a coordinate in any form but a whole or finite decimal number is
// refused with E_INVALIDARG naming the attribute and the text, before anything is read or
// written: the saved plant keeps every byte and no viewer hears of anything.
#include <span>
#include <string>
#include <vector>
#include "lmqhostfixture.h"
#include "modifyfixture.h"
#include "plantsessionfixture.h"

namespace {

using namespace lmqhosttest;

/// A request with one number spelt by the test in place of "%".
struct NumberRow {
    const char* name;
    const char* body;
    const char* attribute; ///< as the refusal names it
    bool whole;            ///< a whole number, else a finite real
};

const NumberRow kNumberRequests[] = {
    // Read by the requests' schema reader.
    {"DwgManagement::RenameDiagram", R"(<Document ServerReference="%" Name="PID-101A"/>)", "ServerReference", true},
    {"DwgManagement::DeleteDiagram", R"(<Document ServerReference="%" Force="1"/>)", "ServerReference", true},
    {"DwgManagement::DeleteDiagramSet", R"(<DocumentSet ServerReference="%" Force="1"/>)", "ServerReference", true},
    {"DwgManagement::ModifyDiagram", R"(<Document ServerReference="2" Name="PFD-100A" Case="%"/>)", "Case", true},
    {"DwgManagement::ModifyDiagram", R"(<Document ServerReference="2" Name="PFD-100A" SheetHeight="%"/>)", "SheetHeight", false},
    {"DwgManagement::CreateDiagram", R"(<Document Name="RT-1" Parent="%"/>)", "Parent", true},
    {"DwgManagement::CreateDiagram", R"(<Document Name="RT-1" SheetWidth="%"/>)", "SheetWidth", false},
    {"RadAzuDiagram::HideLabels", R"(<HideLabels DocumentId="2"><Label ServerReference="%"/></HideLabels>)", "ServerReference", true},
    {"RadAzuDiagram::CopyLabelCase", R"(<CopyLabelCase DocumentId="2" LabelSymbolId="74" FromCaseId="1" ToCaseId="%"/>)",
     "ToCaseId", true},
    {"RadAzuDiagram::LinkSheetConnectors",
     R"(<LinkSheetConnectors ThisDocumentId="91" ThisSheetConnectorId="%" OtherDocumentId="102" OtherSheetConnectorId="111"/>)",
     "ThisSheetConnectorId", true},
    {"RadAzuDiagram::UnLinkSheetConnectors", R"(<UnLinkSheetConnectors ThisDocumentId="%" ThisSheetConnectorId="100"/>)",
     "ThisDocumentId", true},
    {"RadAzuDiagram::AddFitting", R"(<AddFitting Parent="%" Type="FittingNode"/>)", "Parent", true},
    // Read from the request's DOM.
    {"RadAzuDiagram::Modify",
     R"(<Modifications DocumentId="%"><Delete><AnnotationElement ServerReference="22"/></Delete></Modifications>)",
     "DocumentId", true},
    {"RadAzuDiagram::Modify",
     R"(<Modifications DocumentId="2"><Delete><AnnotationElement ServerReference="%"/></Delete></Modifications>)",
     "ServerReference", true},
    {"RadAzuDiagram::Modify", // V-101's symbol shifted
     R"(<Modifications DocumentId="2"><Modify><AnnotationElement ServerReference="13"><PresentedObjectReference ServerReference="4"/>)"
     R"(<Primitive><SymbolInstance><Transform ShiftX="%"/></SymbolInstance></Primitive></AnnotationElement></Modify></Modifications>)",
     "ShiftX", false},
    {"RadAzuDiagram::MoveObjects", R"(<Move DocumentId="2" dX="0.01" dY="0"><Object ServerId="%"/></Move>)", "ServerId", true},
    {"RadAzuDiagram::MoveObjects", R"(<Move DocumentId="2" dX="%" dY="0"><Object ServerId="15"/></Move>)", "dX", false},
    {"RadAzuDiagram::CopyObjects", R"(<Copy DocumentId="%" dX="0.1"><Object ServerId="15"/></Copy>)", "DocumentId", true},
    {"RadAzuDiagram::CopyObjects", R"(<Copy DocumentId="2" dX="0.1" dY="%"><Object ServerId="15"/></Copy>)", "dY", false},
    {"RadAzuDiagram::ReplaceObject", R"(<Replace From="%" To="4"/>)", "From", true},
    {"DwgManagement::CreateDiagramSet",
     R"(<DiagramSet Name="Unit 300"><BasedOnDoc ServerReference="%" Name="PID-301"/></DiagramSet>)", "ServerReference", true},
    {"RadAzuDiagram::ISOImport",
     R"(<PlantModel ServerReference="%"><Equipment ID="T-1" ComponentClass="Tank" TagName="T-9"><Position>)"
     R"(<Location X="0" Y="0"/></Position></Equipment></PlantModel>)",
     "ServerReference", true},
};

/// What a loose reading took for a number: the digits a text begins with, a fraction, an
/// exponent, a hex prefix, nothing at all, not a number, one beyond 32 bits.
const char* const kNotWhole[] = {"2x", "2.0", "2e0", "0x2", "", "NaN", "4294967298"};
/// And for a coordinate: trailing text, a decimal comma, a letter O for a nought, beyond a double,
/// hexadecimal, not a number, infinity.
const char* const kNotReal[] = {"0.1x", "0,3", "0.6O", "1e999", "0x1p3", "NaN", "inf"};

std::string SpeltNumber(const char* body, const std::string& spelling)
{
    std::string text = body;
    return text.replace(text.find('%'), 1, spelling);
}

class RequestNumbersTest : public PlantSessionTest {};

TEST_F(RequestNumbersTest, NumbersThatAreNotWholeOrFiniteAreRefusedNamingThemAndChangeNothing)
{
    // bob views the diagrams whose items the requests name; the first session makes the labels'
    // data views, which every later page reads.
    std::string views;
    for (const char* diagram : {kPfd100, kPid101, "91"})
        views += Request("RadAzuDiagram::OpenDiagram",
                         std::string("<Document ServerReference=\"") + diagram + "\" Status=\"1\"/>", "bob") +
                 Request("RadAzuDiagram::Open",
                         std::string("<Document ServerReference=\"") + diagram + "\" Start=\"0\" Count=\"100\"/>", "bob");
    Session(views);
    const std::string before = ReadAll(plant);

    struct Sent {
        const NumberRow* row;
        std::string spelling;
    };
    std::vector<Sent> sent;
    std::string steps = views;
    for (const NumberRow& row : kNumberRequests)
        for (const char* spelling : row.whole ? std::span<const char* const>(kNotWhole) : std::span<const char* const>(kNotReal)) {
            sent.push_back({&row, spelling});
            steps += Request(row.name, SpeltNumber(row.body, spelling), "alice");
        }
    xmlNode* transcript = Transcript(steps);
    ASSERT_NE(transcript, nullptr);
    std::vector<Step> all = Steps(transcript);
    ASSERT_EQ(all.size(), 6 + sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        const Step& step = all[6 + i];
        const std::string& spelling = sent[i].spelling;
        SCOPED_TRACE(std::string(sent[i].row->name) + " " + SpeltNumber(sent[i].row->body, spelling));
        EXPECT_EQ(NameOf(step.element), "Failure");
        EXPECT_EQ(Attribute(step.element, "HRESULT"), "0x80070057");
        EXPECT_EQ(ErrorAttribute(Text(step.element), "Desc"),
                  "The value '" + spelling + "' of " + sent[i].row->attribute + " is not " +
                      (sent[i].row->whole ? "a whole number" : "a number"));
        EXPECT_TRUE(step.events.empty()) << step.events.front();
    }
    EXPECT_TRUE(ReadAll(plant) == before) << "the saved plant changed";
}

TEST_F(RequestNumbersTest, ACaseThatNamesNoCaseIsRefusedBeforeAnythingIsWritten)
{
    const std::string before = ReadAll(plant);
    std::string steps;
    for (const std::string spelt : {"-1", "0", "99"})
        steps += Request("DwgManagement::ModifyDiagram",
                         R"(<Document ServerReference="2" Name="PFD-100A" Case=")" + spelt + "\"/>", "alice") +
                 Request("DwgManagement::CreateDiagram", R"(<Document Name="RT-1" Case=")" + spelt + "\"/>", "alice");
    std::vector<xmlNode*> answers = Session(steps + Request("DwgManagement::ListDiagrams", "<List/>", "alice"));
    ASSERT_EQ(answers.size(), 7u);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(NameOf(answers[i]), "Failure");
        EXPECT_EQ(Attribute(answers[i], "HRESULT"), "0x8004B001");
        EXPECT_EQ(ErrorAttribute(Text(answers[i]), "Desc"), "No case with this id");
    }
    EXPECT_NE(Find(answers[6], "Document", "Name", "PFD-100"), nullptr) << "the diagram keeps its name";
    EXPECT_EQ(Find(answers[6], "Document", "Name", "RT-1"), nullptr) << "no diagram is made";
    EXPECT_TRUE(ReadAll(plant) == before) << "the saved plant changed";
}

} // namespace
