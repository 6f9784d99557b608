// Mark-up on a frame two diagrams share, end to end over saved copies of the sample plant read
// back by a second process, with the handlers' early checks on and with the judge alone.
// PFD-100B, made in Unit 100 by a client holding every privilege, shares PFD-100's frame and with
// it the frame's mark-up. mia holds "View Drawing" and what each grant gives her: where she may
// mark up or author every diagram showing the frame, a new mark-up circle, the move of circle 35
// and the delete of rectangle 36 change the plant exactly as a client holding every privilege
// changes it; where one of them refuses her, each is refused naming it and the plant is left as
// it was. What is not mark-up (the pump's symbol moved, alone or with mark-up) stays refused, and
// what one call admitted admits nothing in another client's next.
#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "savedplant.h"
#include "scriptsteps.h"

namespace lmqhosttest {
namespace sharedmarkup {

std::string ModifyPfd100(const std::string& actions)
{
    return Request("RadAzuDiagram::Modify", "<Modifications DocumentId=\"2\">" + actions + "</Modifications>");
}

const std::string kMoveCircle = "<Modify><AnnotationElement ServerReference=\"35\"><Primitive><Circle2d cx=\"0.2\" "
                                "cy=\"0.1\"/></Primitive></AnnotationElement></Modify>";
const std::string kDelete36 = "<Delete><AnnotationElement ServerReference=\"36\"/></Delete>";
const std::string kMoveSymbol =
    "<Modify><AnnotationElement ServerReference=\"15\"><SubClass><EquipmentAnnotation/></SubClass><PresentedObjectReference "
    "ServerReference=\"7\"/><Primitive><SymbolInstance SymbolReference=\"Equipment\\Pumps\\Centrifugal Pump.sym\"><Transform "
    "ShiftX=\"0.01\"/></SymbolInstance></Primitive></AnnotationElement></Modify>";

struct Action {
    const char* label;
    std::string steps;
    bool markUp; ///< writes mark-up alone
};

const Action kActions[] = {
    {"a new mark-up circle",
     ModifyPfd100("<Construct><AnnotationElement ClientId=\"ring\" MarkUp=\"True\" Category=\"Review\"><SubClass/><Primitive>"
                  "<Circle2d cx=\"0.4\" cy=\"0.4\" Radius=\"0.01\"/></Primitive></AnnotationElement></Construct>"),
     true},
    {"circle 35 moved", ModifyPfd100(kMoveCircle), true},
    {"rectangle 36 deleted", ModifyPfd100(kDelete36), true},
    {"the pump's symbol moved", ModifyPfd100(kMoveSymbol), false},
    // The editor runs a message's deletes before its modifies, each kind in the order given.
    {"the pump's symbol and circle 35 moved", ModifyPfd100(kMoveSymbol + kMoveCircle), false},
};

/// The diagram PFD-100B, whose id the setup's plant gives.
constexpr objectdb::ObjectId kPfd100B = 0;
const char16_t kMarkup[] = u"Markup Drawing";
const char16_t kAuthor[] = u"Author Drawing";

/// A diagram's own row on one privilege.
struct Row {
    objectdb::ObjectId diagram; ///< or kPfd100B
    const char16_t* privilege;
    bool granted;
};

struct Grant {
    const char* label;
    const char* privileges;      ///< mia's global privileges
    std::vector<Row> rows;
    const char* markUpRefusedOn; ///< the diagram a mark-up action is refused on; "" served
    const char* otherRefusedOn;  ///< the diagram the other actions are refused on
};

const Grant kGrants[] = {
    {"global Markup", "Markup Drawing;View Drawing", {}, "", "PFD-100"},
    {"Markup rows on both diagrams", "View Drawing", {{2, kMarkup, true}, {kPfd100B, kMarkup, true}}, "", "PFD-100"},
    {"a Markup row on PFD-100 alone", "View Drawing", {{2, kMarkup, true}}, "PFD-100B", "PFD-100"},
    {"global Markup, withdrawn by PFD-100B's row", "Markup Drawing;View Drawing", {{kPfd100B, kMarkup, false}}, "PFD-100B",
     "PFD-100"},
    {"a Markup row on PFD-100, an Author row on PFD-100B", "View Drawing", {{2, kMarkup, true}, {kPfd100B, kAuthor, true}}, "",
     "PFD-100"},
    {"an Author row on PFD-100, a Markup row on PFD-100B", "View Drawing", {{2, kAuthor, true}, {kPfd100B, kMarkup, true}}, "",
     "PFD-100B"},
};

/// The sample plant with PFD-100B made, saved as `original`.
class SharedSheetTest : public SampleCopyTest {
protected:
    void SetUp() override
    {
        LmqhostTest::SetUp();
        SaveSample();
        TakeSetup(Request("DwgManagement::CreateDiagram", "<Document Name=\"PFD-100B\" Parent=\"1\"/>").c_str());
        const std::vector<objectdb::ObjectId> diagrams = SavedPlant(original).Instances(u"Document");
        ASSERT_FALSE(diagrams.empty());
        pfd100B = *std::max_element(diagrams.begin(), diagrams.end());
        ASSERT_EQ(SavedPlant(original).Text(pfd100B, u"DocumentName"), "PFD-100B");
    }
    /// Gives the file the grant's rows; answers what it then holds beyond the ids issued.
    std::string WithRows(const fs::path& file, const Grant& grant) const
    {
        std::string contents = SetRows(file, {}, kMarkup, true);
        for (const Row& row : grant.rows)
            contents = SetRows(file, {row.diagram == kPfd100B ? pfd100B : row.diagram}, row.privilege, row.granted);
        return contents;
    }
    /// The steps by mia, on the copy `plant` of the setup's plant, saved; privileges null: every
    /// privilege. `more`: clients and steps of their own that follow.
    HostRun Run(const std::string& steps, const char* privileges, bool earlyChecks, const std::string& more = "")
    {
        std::string session = "<Session>";
        if (privileges) session += std::string("<Client Id=\"mia\" Privileges=\"") + privileges + "\"/>";
        session += AsClient(steps, "mia") + more + "</Session>";
        std::vector<std::string> args = {"--db", plant.string(), "--save", "--script", Write("mia.xml", session).string()};
        return Lmqhost(earlyChecks ? args : WithEarlyChecksOff(args));
    }

    objectdb::ObjectId pfd100B = 0;
};

class SharedMarkUpTest : public SharedSheetTest, public testing::WithParamInterface<Grant> {};

TEST_P(SharedMarkUpTest, ServedWhereMiaMayMarkUpEveryDiagramShowingTheFrame)
{
    const Grant& grant = GetParam();
    for (const Action& action : kActions) {
        SCOPED_TRACE(action.label);
        // What the action does for a client holding every privilege, with the grant's rows.
        fs::copy_file(original, plant, fs::copy_options::overwrite_existing);
        const HostRun reference = Run(action.steps, nullptr, true);
        ASSERT_EQ(reference.status, 0) << reference.out << reference.err;
        const std::string changed = WithRows(plant, grant);
        const char* refusedOn = action.markUp ? grant.markUpRefusedOn : grant.otherRefusedOn;
        for (const bool earlyChecks : {true, false}) {
            SCOPED_TRACE(earlyChecks ? "early checks on" : "the judge alone");
            fs::copy_file(original, plant, fs::copy_options::overwrite_existing);
            const std::string before = WithRows(plant, grant);
            const HostRun r = Run(action.steps, grant.privileges, earlyChecks);
            XmlDoc doc = Parse(r.out);
            ASSERT_TRUE(doc) << r.out << r.err;
            const std::vector<xmlNode*> answers = CallAnswers(doc);
            ASSERT_EQ(answers.size(), 1u) << r.out;
            const std::string after = SavedPlant(plant).ContentsBeyondIds();
            if (!*refusedOn) {
                EXPECT_EQ(Attribute(answers[0], "HRESULT").rfind("0x0000000", 0), 0u) << "served: " << r.out;
                EXPECT_NE(after, before) << "the plant changed";
                EXPECT_TRUE(after == changed) << "changed as a client holding every privilege changes it";
                continue;
            }
            EXPECT_EQ(Attribute(answers[0], "HRESULT"), "0x80070005") << r.out;
            EXPECT_EQ(ErrorAttribute(Text(answers[0]), "Desc"),
                      std::string("The current user does not have the author drawing privilege for diagram ") + refusedOn)
                << r.out;
            EXPECT_TRUE(after == before) << "every diagram as it was";
        }
    }
}

// What mia's mark-up admitted is hers and her call's: vera, who only views, is refused the same
// mark-up in the next call, on PFD-100 where she holds nothing, and leaves the plant as mia did.
TEST_F(SharedSheetTest, WhatOneCallAdmittedAdmitsNothingInTheNext)
{
    const std::string moveCircle = ModifyPfd100(kMoveCircle);
    fs::copy_file(original, plant, fs::copy_options::overwrite_existing);
    ASSERT_EQ(Run(moveCircle, "Markup Drawing;View Drawing", true).status, 0);
    const std::string served = SavedPlant(plant).ContentsBeyondIds();
    const std::string vera = "<Client Id=\"vera\" Privileges=\"View Drawing\"/>" +
                             AsClient(ModifyPfd100("<Delete><AnnotationElement ServerReference=\"35\"/></Delete>"), "vera");
    for (const bool earlyChecks : {true, false}) {
        SCOPED_TRACE(earlyChecks ? "early checks on" : "the judge alone");
        fs::copy_file(original, plant, fs::copy_options::overwrite_existing);
        const HostRun r = Run(moveCircle, "Markup Drawing;View Drawing", earlyChecks, vera);
        XmlDoc doc = Parse(r.out);
        ASSERT_TRUE(doc) << r.out << r.err;
        const std::vector<xmlNode*> answers = CallAnswers(doc);
        ASSERT_EQ(answers.size(), 2u) << r.out;
        EXPECT_EQ(Attribute(answers[0], "HRESULT").rfind("0x0000000", 0), 0u) << "mia served: " << r.out;
        EXPECT_EQ(Attribute(answers[1], "HRESULT"), "0x80070005") << r.out;
        EXPECT_EQ(ErrorAttribute(Text(answers[1]), "Desc"), "The current user does not have the author drawing privilege for diagram PFD-100")
            << r.out;
        EXPECT_TRUE(SavedPlant(plant).ContentsBeyondIds() == served) << "the plant as mia left it";
    }
}

void PrintTo(const Grant& grant, std::ostream* out)
{
    *out << grant.label;
}

INSTANTIATE_TEST_SUITE_P(Grants, SharedMarkUpTest, testing::ValuesIn(kGrants), [](const testing::TestParamInfo<Grant>& info) {
    std::string name;
    for (const char* at = info.param.label; *at; ++at)
        if (std::isalnum(static_cast<unsigned char>(*at))) name += *at;
    return name;
});

} // namespace sharedmarkup
} // namespace lmqhosttest
