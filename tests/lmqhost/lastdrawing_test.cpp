// Taking a plant object's last drawing away, and drawing it again, over saved copies of the sample
// plant, each step a process of its own. S-21 (94, on PFD-200) and S-22 (105, on PFD-201) are the
// connections of the piping system TW-200: drawn nowhere, a stream belongs where TW-200 is drawn,
// on the other diagram, and so do the links it owns. Drawing it again, the way an editor draws a
// stream (its ends attached, which writes its links' values), moves it and its links out of that
// diagram without a write there, and is served to a client who may author the diagram the drawing
// is on alone; so is a pump drawn again with its nozzle's value changed in the same call. What
// writes the other diagram, or leaves the stream drawn nowhere with its values changed, stays
// refused. pat views everything and authors PFD-200 by its row; eve authors everything but
// PFD-200, whose row refuses her.
#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "savedplant.h"
#include "scriptsteps.h"

namespace lmqhosttest {
namespace lastdrawing {

std::string Modify(const std::string& diagram, const std::string& actions)
{
    return Request("RadAzuDiagram::Modify", "<Modifications DocumentId=\"" + diagram + "\">" + actions + "</Modifications>");
}

/// A symbol on the diagram presenting the object (a server id or a name of one in capitals, or a
/// client id of the message), which gives the object the symbol's file: a write of its values.
std::string Symbol(const std::string& clientId, const std::string& presents, const std::string& file,
                   const std::string& on = "")
{
    const bool serverId = presents.find_first_of("abcdefghijklmnopqrstuvwxyz ") == std::string::npos;
    const std::string assembly =
        on.empty() ? ""
                   : "<AssemblyReference ClientId=\"" + on + "\"><Attach PrimitiveIndex=\"0\" Parameter=\"0\"/></AssemblyReference>";
    return "<Construct><AnnotationElement ClientId=\"" + clientId + "\"><SubClass><EquipmentAnnotation/></SubClass>"
           "<PresentedObjectReference " + (serverId ? "ServerReference" : "ClientId") + "=\"" + presents +
           "\"/><Primitive><SymbolInstance SymbolReference=\"" + file +
           "\"><Transform ShiftX=\"0.5\" ShiftY=\"0.3\"/></SymbolInstance></Primitive>" + assembly +
           "</AnnotationElement></Construct>";
}

const std::string kDrum = "Equipment\\Vessels\\Vertical Drum.sym";

/// A connector feature on the drawn item (a server id).
std::string Feature(const std::string& clientId, const std::string& on)
{
    return "<Construct><AnnotationElement ClientId=\"" + clientId + "\"><SubClass><ConnectorFeature Definition=\"\"/></SubClass>"
           "<AssemblyReference ServerReference=\"" + on + "\"><Attach PrimitiveIndex=\"0\" Parameter=\"0\"/></AssemblyReference>"
           "<Primitive><Point2d x=\"0.2\" y=\"0.15\"/></Primitive></AnnotationElement></Construct>";
}

/// A connector presenting the stream, drawn as an editor draws one: each end at a new feature on
/// the drawn item given (a server id), or at a point where none is.
std::string Connector(const std::string& stream, const std::string& from, const std::string& to)
{
    auto end = [](const std::string& on, const char* feature, const char* x) {
        return on.empty() ? "<Point2d x=\"" + std::string(x) + "\" y=\"0.25\"/>"
                          : "<ConnectorPointRef ClientId=\"" + std::string(feature) + "\"/>";
    };
    return (from.empty() ? "" : Feature("start", from)) + (to.empty() ? "" : Feature("end", to)) +
           "<Construct><AnnotationElement ClientId=\"c\"><PresentedObjectReference ServerReference=\"" + stream +
           "\"/><SubClass><Connector FlowDirection=\"Normal\"><ConnectorStart>" + end(from, "start", "0.1") +
           "</ConnectorStart><ConnectorEnd>" + end(to, "end", "0.3") + "</ConnectorEnd></Connector></SubClass>"
           "</AnnotationElement></Construct>";
}

const std::string kDeleteS21 = Modify("91", "<Delete><AnnotationElement ServerReference=\"95\"/></Delete>");
const std::string kDeletePfd201 =
    Request("DwgManagement::DeleteDiagram", "<Document ServerReference=\"102\" Status=\"1\" Force=\"1\"/>");
/// A pump with its nozzle, each drawn by a symbol, on PFD-200; then both symbols deleted.
const std::string kDrawPump =
    Modify("91", "<Construct><PresentedObjectReference Type=\"CentrifugalPump\" ClientId=\"pump\"/></Construct>"
                 "<Construct><PresentedObjectReference Type=\"Nozzle\" ClientId=\"nozzle\"/></Construct>" +
                     Symbol("pump symbol", "pump", "Equipment\\Pumps\\Centrifugal Pump.sym") +
                     Symbol("nozzle symbol", "nozzle", "Nozzles\\Flanged Nozzle.sym", "pump symbol"));
const std::string kUndrawPump = Modify("91", "<Delete><AnnotationElement ServerReference=\"PUMP-SYMBOL\"/>"
                                             "<AnnotationElement ServerReference=\"NOZZLE-SYMBOL\"/></Delete>");

/// What a served call is seen to have written beside the drawing.
enum class Written {
    Drawing,      ///< the drawing
    Ends,         ///< a connector whose two ends are drawn (its start and end features)
    NozzleSymbol, ///< the pump's nozzle's symbol file
};

struct Case {
    const char* label;
    bool pat;                         ///< pat's call, else eve's
    std::vector<std::string> before;  ///< served first, each in a process of its own
    std::string step;                 ///< the call judged, in a later process
    const char* refusedOn;            ///< the diagram the refusal names; null: served
    objectdb::ObjectId redrawn = 0;   ///< drawn once when served, drawn nowhere before
    Written written = Written::Drawing;
};

const Case kCases[] = {
    {"S-21 drawn again from a feature on P-201 to a point", true, {kDeleteS21}, Modify("91", Connector("94", "93", "")), nullptr,
     94, Written::Ends},
    {"S-21 drawn again from P-201 to a feature on OPC-1's drawing connector", true, {kDeleteS21},
     Modify("91", Connector("94", "93", "101")), nullptr, 94, Written::Ends},
    {"S-21 drawn again from a point to OPC-1's drawing connector", true, {kDeleteS21}, Modify("91", Connector("94", "", "101")),
     nullptr, 94, Written::Ends},
    {"S-21 drawn again from a point to a point", true, {kDeleteS21}, Modify("91", Connector("94", "", "")), nullptr, 94,
     Written::Ends},
    {"S-21 drawn again by a copy using it", true, {kDeleteS21},
     Request("RadAzuDiagram::CopyObjects",
             "<Copy DocumentId=\"91\" dX=\"0.1\" dY=\"0\"><Object ServerId=\"93\" Use=\"94\"/></Copy>"),
     nullptr, 94},
    {"S-21 drawn again by a symbol presenting it", true, {kDeleteS21}, Modify("91", Symbol("s", "94", kDrum)), nullptr, 94},
    {"S-22 drawn on PID-200 by a connector after PFD-201 is deleted", false, {kDeletePfd201},
     Modify("121", Connector("105", "", "")), nullptr, 105, Written::Ends},
    {"S-22 drawn on PID-200 by a copy using it after PFD-201 is deleted", false, {kDeletePfd201},
     Request("RadAzuDiagram::CopyObjects",
             "<Copy DocumentId=\"121\" dX=\"0.1\" dY=\"0\"><Object ServerId=\"127\" Use=\"105\"/></Copy>"),
     nullptr, 105},
    {"a pump drawn again with its nozzle's symbol file changed", true, {kDrawPump, kUndrawPump},
     Modify("91", Symbol("pump symbol", "PUMP", "Equipment\\Pumps\\Centrifugal Pump.sym") +
                      Symbol("nozzle symbol", "NOZZLE", "Nozzles\\Plain Nozzle.sym", "pump symbol")),
     nullptr, 0, Written::NozzleSymbol},
    {"S-21 drawn again while S-22 is written", true, {kDeleteS21},
     Modify("91", Connector("94", "", "") + Symbol("s", "105", kDrum)), "PFD-201"},
    {"S-21 drawn and its drawing presenting P-201 in the same message, S-21's values changed", true, {kDeleteS21},
     Modify("91", Symbol("s", "94", kDrum) +
                      "<Modify><AnnotationElement ClientId=\"s\"><PresentedObjectReference ServerReference=\"89\"/>"
                      "</AnnotationElement></Modify>"),
     "PFD-201"},
    {"S-22 drawn on PFD-200 by eve after PFD-201 is deleted", false, {kDeletePfd201}, Modify("91", Connector("105", "", "")),
     "PFD-200"},
};

class LastDrawingTest : public SampleCopyTest, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        LmqhostTest::SetUp();
        SaveSample();
    }
    /// The steps by the case's client on the copy, saved; the transcript's answers.
    std::vector<std::string> Run(const std::string& steps, bool earlyChecks)
    {
        const std::string privileges = GetParam().pat ? "View Drawing" : "Author Drawing;View Drawing";
        const std::string session = "<Session><Client Id=\"client\" Privileges=\"" + privileges + "\"/>" +
                                    AsClient(Named(steps), "client") + "</Session>";
        std::vector<std::string> args = {"--db", plant.string(), "--save", "--script", Write("steps.xml", session).string()};
        HostRun r = Lmqhost(earlyChecks ? args : WithEarlyChecksOff(args));
        XmlDoc doc = Parse(r.out);
        EXPECT_TRUE(doc) << r.out << r.err;
        std::vector<std::string> results;
        for (xmlNode* answer : CallAnswers(doc))
            results.push_back(Attribute(answer, "HRESULT") + " " + ErrorAttribute(Text(answer), "Desc"));
        return results;
    }
    /// The steps with the pump the setup drew, its nozzle and their symbols named by id.
    std::string Named(std::string steps) const
    {
        if (steps.find("PUMP") == std::string::npos && steps.find("NOZZLE") == std::string::npos) return steps;
        const SavedPlant saved(plant);
        const std::vector<objectdb::ObjectId> pumps = saved.Instances(u"CentrifugalPump");
        const objectdb::ObjectId pump = *std::max_element(pumps.begin(), pumps.end());
        const std::vector<objectdb::ObjectId> nozzles = saved.Listed(pump, u"Nozzles");
        const objectdb::ObjectId nozzle = nozzles.empty() ? 0 : nozzles.front();
        const auto symbol = [&](objectdb::ObjectId id) {
            const std::vector<objectdb::ObjectId> drawn = saved.Listed(id, u"Representations");
            return drawn.empty() ? std::string() : std::to_string(drawn.front());
        };
        // Longer names first: NOZZLE-SYMBOL before NOZZLE.
        const std::pair<std::string, std::string> names[] = {{"PUMP-SYMBOL", symbol(pump)},
                                                             {"NOZZLE-SYMBOL", symbol(nozzle)},
                                                             {"PUMP", std::to_string(pump)},
                                                             {"NOZZLE", std::to_string(nozzle)}};
        for (const auto& [name, id] : names)
            for (size_t at = steps.find("\"" + name + "\""); at != std::string::npos; at = steps.find("\"" + name + "\"", at + 1))
                steps.replace(at + 1, name.size(), id);
        return steps;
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

/// A success of any code (a modify message answers S_FALSE), with no error.
bool Served(const std::vector<std::string>& results)
{
    return results.size() == 1 && results[0].rfind("0x0000000", 0) == 0 && results[0].find("privilege") == std::string::npos;
}

TEST_P(LastDrawingTest, JudgedByTheDrawingsTheCallLeaves)
{
    const Case& c = GetParam();
    // The diagram no step may change: the other diagram of Unit 200's flow diagrams.
    const objectdb::ObjectId untouched = c.pat ? 102 : 91;
    for (bool earlyChecks : {true, false}) {
        SCOPED_TRACE(earlyChecks ? "early checks on" : "early checks off");
        fs::copy_file(original, plant, fs::copy_options::overwrite_existing);
        SetAuthorRows(plant, {91}, c.pat);
        const std::string page = Page(untouched);
        for (const std::string& step : c.before) {
            const std::vector<std::string> results = Run(step, earlyChecks);
            ASSERT_TRUE(Served(results)) << testing::PrintToString(results);
        }
        if (c.redrawn) ASSERT_TRUE(SavedPlant(plant).Listed(c.redrawn, u"Representations").empty()) << "drawn nowhere";
        const std::string before = SavedPlant(plant).ContentsBeyondIds();
        const std::vector<std::string> results = Run(c.step, earlyChecks);
        if (c.refusedOn) {
            EXPECT_EQ(results, std::vector<std::string>{std::string("0x80070005 The current user does not have the author "
                                                                    "drawing privilege for diagram ") +
                                                        c.refusedOn});
            EXPECT_TRUE(SavedPlant(plant).ContentsBeyondIds() == before) << "rolled back";
            continue;
        }
        EXPECT_TRUE(Served(results)) << testing::PrintToString(results);
        EXPECT_FALSE(SavedPlant(plant).ContentsBeyondIds() == before) << "drawn";
        const SavedPlant saved(plant);
        if (c.redrawn) {
            const std::vector<objectdb::ObjectId> drawn = saved.Listed(c.redrawn, u"Representations");
            ASSERT_EQ(drawn.size(), 1u) << "drawn again";
            if (c.written == Written::Ends)
                for (const char16_t* end : {u"Start", u"End"})
                    EXPECT_EQ(saved.Listed(drawn[0], end).size(), 1u) << "an end drawn";
        }
        if (c.written == Written::NozzleSymbol) {
            const std::vector<objectdb::ObjectId> pumps = saved.Instances(u"CentrifugalPump");
            const std::vector<objectdb::ObjectId> nozzles = saved.Listed(*std::max_element(pumps.begin(), pumps.end()), u"Nozzles");
            ASSERT_EQ(nozzles.size(), 1u);
            // The nozzle's own record in the store's text, to the next object's.
            const std::string contents = saved.Contents();
            const size_t at = contents.find("\nobject " + std::to_string(nozzles[0]) + " ");
            ASSERT_NE(at, std::string::npos);
            const std::string nozzle = contents.substr(at, contents.find("\nobject ", at + 1) - at);
            EXPECT_NE(nozzle.find("Nozzles\\Plain Nozzle.sym"), std::string::npos) << nozzle;
        }
        EXPECT_EQ(Page(untouched), page) << "the other diagram as it was";
    }
}

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.label;
}

INSTANTIATE_TEST_SUITE_P(Cases, LastDrawingTest, testing::ValuesIn(kCases), [](const testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* at = info.param.label; *at; ++at)
        if (std::isalnum(static_cast<unsigned char>(*at))) name += *at;
    return name;
});

} // namespace lastdrawing
} // namespace lmqhosttest
