// Taking a stream's last drawing away, and drawing it again, over saved copies of the sample
// plant. S-21 (on PFD-200) and S-22 (on PFD-201) are the connections of the piping system TW-200:
// a stream drawn nowhere belongs where TW-200 is drawn, on the other diagram. Taking its drawing
// away, or drawing it again, moves it into or out of that diagram without a write there, and is
// served to a client who may author the diagram the drawing is on alone; a write of the undrawn
// stream's values is one on the other diagram too, and stays refused. pat views everything and
// authors PFD-200 by its row; eve authors everything but PFD-200, whose row refuses her.
#include <string>
#include <vector>

#include "savedplant.h"
#include "scriptsteps.h"

namespace lmqhosttest {
namespace lastdrawing {

std::string Modify(const std::string& diagram, const std::string& actions)
{
    return Request("RadAzuDiagram::Modify", "<Modifications DocumentId=\"" + diagram + "\">" + actions + "</Modifications>");
}

/// A symbol on the diagram presenting the object, which gives the object its symbol file: a write
/// of its values.
std::string SymbolPresenting(const std::string& diagram, const std::string& object)
{
    return Modify(diagram, "<Construct><AnnotationElement ClientId=\"s\"><SubClass><EquipmentAnnotation/></SubClass>"
                           "<PresentedObjectReference ServerReference=\"" +
                               object +
                               "\"/><Primitive><SymbolInstance SymbolReference=\"Equipment\\Vessels\\Vertical Drum.sym\">"
                               "<Transform ShiftX=\"0.5\" ShiftY=\"0.3\"/></SymbolInstance></Primitive></AnnotationElement></Construct>");
}

struct Case {
    const char* label;
    std::string privileges;      ///< the client's global privileges
    bool grants;                 ///< PFD-200's row grants "Author Drawing" (else refuses it)
    std::string undraw;          ///< takes the stream's last drawing away: served
    objectdb::ObjectId stream;   ///< drawn nowhere after it
    objectdb::ObjectId other;    ///< the diagram TW-200 is drawn on then, whose page stays as it was
    const char* otherName;       ///< its name, in the refusal of a write of the stream's values
    std::string redraw;          ///< draws the stream again: served
};

const Case kCases[] = {
    {"pat deletes S-21's connector on PFD-200 and draws S-21 again there", "View Drawing", true,
     Modify("91", "<Delete><AnnotationElement ServerReference=\"95\"/></Delete>"), 94, 102, "PFD-201",
     Modify("91", "<Construct><AnnotationElement ClientId=\"c\"><PresentedObjectReference ServerReference=\"94\"/><SubClass>"
                  "<Connector><ConnectorStart><ConnectorPoint x=\"0.1\" y=\"0.1\"/></ConnectorStart>"
                  "<ConnectorEnd><ConnectorPoint x=\"0.2\" y=\"0.1\"/></ConnectorEnd></Connector></SubClass></AnnotationElement>"
                  "</Construct>")},
    {"eve deletes PFD-201 and draws S-22 on PID-200", "Author Drawing;View Drawing", false,
     Request("DwgManagement::DeleteDiagram", "<Document ServerReference=\"102\" Status=\"1\" Force=\"1\"/>"), 105, 91, "PFD-200",
     Request("RadAzuDiagram::CopyObjects",
             "<Copy DocumentId=\"121\" dX=\"0.1\" dY=\"0\"><Object ServerId=\"127\" Use=\"105\"/></Copy>")},
};

class LastDrawingTest : public SampleCopyTest, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        LmqhostTest::SetUp();
        SaveSample();
        SetAuthorRows(plant, {91}, GetParam().grants);
    }
    /// The steps by the case's client on the copy, saved; the transcript's answers.
    std::vector<std::string> Run(const std::string& steps, bool earlyChecks)
    {
        const std::string session = "<Session><Client Id=\"client\" Privileges=\"" + GetParam().privileges + "\"/>" +
                                    AsClient(steps, "client") + "</Session>";
        std::vector<std::string> args = {"--db", plant.string(), "--save", "--script", Write("steps.xml", session).string()};
        HostRun r = Lmqhost(earlyChecks ? args : WithEarlyChecksOff(args));
        XmlDoc doc = Parse(r.out);
        EXPECT_TRUE(doc) << r.out << r.err;
        std::vector<std::string> results;
        for (xmlNode* answer : CallAnswers(doc))
            results.push_back(Attribute(answer, "HRESULT") + " " + ErrorAttribute(Text(answer), "Desc"));
        return results;
    }
    /// The diagram's page read whole by a process of its own that saves nothing.
    std::string Page(objectdb::ObjectId diagram)
    {
        const std::string session = "<Session>" +
                                    Request("RadAzuDiagram::Open",
                                            "<Document ServerReference=\"" + std::to_string(diagram) + "\" Start=\"0\" Count=\"100000\"/>",
                                            "pager") +
                                    "</Session>";
        HostRun r = Lmqhost({"--db", plant.string(), "--script", Write("page.xml", session).string()});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return r.out;
    }
};

TEST_P(LastDrawingTest, MovesNothingIntoTheOtherDiagram)
{
    const Case& c = GetParam();
    // A success of any code (a modify message answers S_FALSE), with no error.
    const auto served = [](const std::vector<std::string>& results) {
        return results.size() == 1 && results[0].rfind("0x0000000", 0) == 0 && results[0].find("privilege") == std::string::npos;
    };
    for (bool earlyChecks : {true, false}) {
        SCOPED_TRACE(earlyChecks ? "early checks on" : "early checks off");
        fs::copy_file(original, plant, fs::copy_options::overwrite_existing);
        SetAuthorRows(plant, {91}, c.grants);
        const std::string otherPage = Page(c.other);
        std::vector<std::string> results = Run(c.undraw, earlyChecks);
        ASSERT_TRUE(served(results)) << testing::PrintToString(results);
        ASSERT_TRUE(SavedPlant(plant).Listed(c.stream, u"Representations").empty()) << "drawn nowhere";
        EXPECT_EQ(Page(c.other), otherPage) << "the other diagram as it was";

        // Drawn nowhere, the stream belongs where TW-200 is drawn: its values are the other
        // diagram's too.
        const std::string before = SavedPlant(plant).ContentsBeyondIds();
        const std::string refusal =
            std::string("0x80070005 The current user does not have the author drawing privilege for diagram ") + c.otherName;
        const std::string presenting = SymbolPresenting(c.other == 102 ? "91" : "121", std::to_string(c.stream));
        EXPECT_EQ(Run(presenting, earlyChecks), std::vector<std::string>{refusal});
        EXPECT_TRUE(SavedPlant(plant).ContentsBeyondIds() == before) << "rolled back";

        results = Run(c.redraw, earlyChecks);
        EXPECT_TRUE(served(results)) << testing::PrintToString(results);
        EXPECT_EQ(SavedPlant(plant).Listed(c.stream, u"Representations").size(), 1u) << "drawn again";
        EXPECT_EQ(Page(c.other), otherPage) << "the other diagram as it was";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LastDrawingTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.grants ? "pat" : "eve"; });

} // namespace lastdrawing
} // namespace lmqhosttest
