// Where an object belongs changes only with the privilege of where it was, end to end over saved
// copies of the sample plant, judged by the judge alone (every case's client may change the
// diagram its requests name, the one thing a request asks early). pat
// views everything and authors PFD-100 by its row; eve and dora author everything but where a
// row refuses them. Drawing the template's items, or hanging a new diagram on another diagram's
// frame, is refused and leaves the plant as it was; drawing a plant object of the plant, deleting
// an expansion's drawing, a submit whose mark-up keeps its diagrams and a diagram joining a set are
// served.
#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "savedplant.h"
#include "scriptsteps.h"

namespace lmqhosttest {
namespace placechange {

/// A vessel constructed with its symbol on PFD-100.
const std::string kDrawVessel = Request(
    "RadAzuDiagram::Modify",
    "<Modifications DocumentId=\"2\"><Construct><PresentedObjectReference Type=\"ProcessVessel\" ClientId=\"drum\" "
    "DefaultSymbol=\"Equipment\\Vessels\\Vertical Drum.sym\"/></Construct><Construct><AnnotationElement ClientId=\"drum "
    "symbol\"><SubClass><EquipmentAnnotation/></SubClass><PresentedObjectReference ClientId=\"drum\"/><Primitive>"
    "<SymbolInstance SymbolReference=\"Equipment\\Vessels\\Vertical Drum.sym\"><Transform ShiftX=\"0.5\" ShiftY=\"0.3\"/>"
    "</SymbolInstance></Primitive></AnnotationElement></Construct></Modifications>");

/// An item drawn on PFD-100 by a construct presenting the object: a symbol of the file, or a line.
std::string Presenting(const std::string& id, const std::string& symbol = "")
{
    const std::string primitive =
        symbol.empty() ? "<Line X1=\"0\" Y1=\"0\" X2=\"0.1\" Y2=\"0.1\"/>"
                       : "<SymbolInstance SymbolReference=\"" + symbol + "\"><Transform ShiftX=\"0.5\" ShiftY=\"0.3\"/></SymbolInstance>";
    return Request("RadAzuDiagram::Modify", "<Modifications DocumentId=\"2\"><Construct><AnnotationElement ClientId=\"n\"><SubClass>"
                                            "<EquipmentAnnotation/></SubClass><PresentedObjectReference ServerReference=\"" +
                                                id + "\"/><Primitive>" + primitive +
                                                "</Primitive></AnnotationElement></Construct></Modifications>");
}

/// A copy of P-101's symbol on PFD-100 drawing the object.
std::string CopyUsing(const std::string& id)
{
    return Request("RadAzuDiagram::CopyObjects",
                   "<Copy DocumentId=\"2\" dX=\"0.1\" dY=\"0\"><Object ServerId=\"15\" Use=\"" + id + "\"/></Copy>");
}

const std::string kPat = "View Drawing";
const std::string kAuthor = "Author Drawing;View Drawing";

struct Case {
    const char* label;
    std::string setup; ///< steps a client holding every privilege takes first; "" for none
    std::string steps; ///< by the case's client, each answered alike; VESSEL, MOTOR-SYMBOL and NEW-DIAGRAM name what the setup made
    std::string privileges;               ///< the client's global privileges
    std::vector<std::string> rows;        ///< the diagrams whose row grants (pat) or refuses (else) Author
    const char* refusedOn;                ///< "" served; null refused on the global privilege; else the diagram
};

const Case kCases[] = {
    {"the template's motor drawn by a copy's Use", "",
     Request("RadAzuDiagram::CopyObjects", "<Copy DocumentId=\"2\" dX=\"0.1\" dY=\"0\"><Object ServerId=\"15\" Use=\"68\"/></Copy>"),
     kPat, {"2"}, nullptr},
    {"the template's motor drawn by a construct", "",
     Request("RadAzuDiagram::Modify",
             "<Modifications DocumentId=\"2\"><Construct><AnnotationElement ClientId=\"motor symbol\"><SubClass>"
             "<EquipmentAnnotation/></SubClass><PresentedObjectReference ServerReference=\"68\"/><Primitive><SymbolInstance "
             "SymbolReference=\"Equipment\\Drivers\\Electric Motor.sym\"><Transform ShiftX=\"0.5\" ShiftY=\"0.3\"/>"
             "</SymbolInstance></Primitive></AnnotationElement></Construct></Modifications>"),
     kPat, {"2"}, nullptr},
    {"the template's motor taking the place of a vessel pat may author", kDrawVessel,
     Request("RadAzuDiagram::ReplaceObject", "<Replace From=\"VESSEL\" To=\"68\"/>"), kPat, {"2"}, nullptr},
    {"a diagram of Unit 200 sharing PFD-200's frame", "",
     Request("DwgManagement::CreateDiagram", "<Document Name=\"PFD-X\" Parent=\"86\"/>"), kAuthor, {"91"}, "PFD-200"},
    {"a diagram of Unit 100 sharing PID-101's frame, PFD-100 deleted",
     Request("DwgManagement::DeleteDiagram", "<Document ServerReference=\"2\" Status=\"1\" Force=\"1\"/>"),
     Request("DwgManagement::CreateDiagram", "<Document Name=\"PID-X\" Parent=\"1\"/>"), kAuthor, {"37"}, "PID-101"},
    {"a vessel pat drew replaced by V-101, drawn on PID-101 too", kDrawVessel,
     Request("RadAzuDiagram::ReplaceObject", "<Replace From=\"VESSEL\" To=\"4\"/>"), kPat, {"2"}, ""},
    {"a submit of PFD-100 whose mark-up PFD-100B shares",
     Request("DwgManagement::CreateDiagram", "<Document Name=\"PFD-100B\" Parent=\"1\"/>") +
         Request("RadAzuDiagram::MoveObjects", "<Move DocumentId=\"2\" dX=\"0.01\" dY=\"0\"><Object ServerId=\"15\"/></Move>"),
     Request("DwgManagement::SubmitDiagram", "<Document ServerReference=\"2\" Force=\"1\"/>"), kAuthor, {"NEW-DIAGRAM"}, ""},
    {"a diagram of Unit 100 by a client refused PID-101 alone", "",
     Request("DwgManagement::CreateDiagram", "<Document Name=\"PFD-102\" Parent=\"1\"/>"), kAuthor, {"37"}, ""},
    {"the symbol an expansion drew of the template's motor deleted on PFD-100",
     Request("RadAzuDiagram::ExpandTemplate", "<ExpandTemplate Template=\"PumpSkid\" Target=\"15\"/>"),
     Request("RadAzuDiagram::Modify",
             "<Modifications DocumentId=\"2\"><Delete><AnnotationElement ServerReference=\"MOTOR-SYMBOL\"/></Delete></Modifications>"),
     kPat, {"2"}, ""},
    // The seal pot (69) is the template's item; its nozzle (70) is its part, which draws it.
    {"the seal pot drawn through its nozzle by a construct, then given a symbol and replaced", "",
     Presenting("70") + Presenting("69", "Equipment\\Pumps\\Centrifugal Pump.sym") +
         Request("RadAzuDiagram::ReplaceObject", "<Replace From=\"69\" To=\"4\"/>"),
     kPat, {"2"}, nullptr},
    {"the seal pot drawn through its nozzle by a copy's Use, then itself", "", CopyUsing("70") + CopyUsing("69"), kPat, {"2"}, nullptr},
    {"the seal pot's nozzle taking the place of a vessel pat drew, then the seal pot presented", kDrawVessel,
     Request("RadAzuDiagram::ReplaceObject", "<Replace From=\"VESSEL\" To=\"70\"/>") +
         Presenting("69", "Equipment\\Pumps\\Centrifugal Pump.sym"),
     kPat, {"2"}, nullptr},
    {"the seal pot's nozzle named by other spellings of its id", "",
     CopyUsing("070") + CopyUsing("+70") + CopyUsing(" 70") + Presenting("0070"), kPat, {"2"}, nullptr},
    {"a global author's copy using the seal pot's nozzle", "", CopyUsing("70"), kAuthor, {}, ""},
    {"pat's copy using P-101 on PFD-100", "", CopyUsing("7"), kPat, {"2"}, ""},
    {"pat's copy using V-101 on PFD-100", "", CopyUsing("4"), kPat, {"2"}, ""},
};

class PlaceChangeTest : public SampleCopyTest, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        LmqhostTest::SetUp();
        SaveSample();
    }
    /// The text with what the setup made named by id.
    static std::string Named(std::string text, const SavedPlant& saved)
    {
        auto newest = [&](const char16_t* className) {
            const std::vector<objectdb::ObjectId> ids = saved.Instances(className);
            return ids.empty() ? std::string() : std::to_string(*std::max_element(ids.begin(), ids.end()));
        };
        const std::string vessel = newest(u"ProcessVessel");
        const std::vector<objectdb::ObjectId> motorDrawings = saved.Listed(68, u"Representations");
        const std::pair<std::string, std::string> names[] = {
            {"VESSEL", vessel},
            {"MOTOR-SYMBOL", motorDrawings.empty() ? "" : std::to_string(motorDrawings.front())},
            {"NEW-DIAGRAM", newest(u"Document")},
        };
        for (const auto& [name, id] : names)
            for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + id.size()))
                text.replace(at, name.size(), id);
        return text;
    }
};

TEST_P(PlaceChangeTest, JudgedWhereTheChangeLands)
{
    const Case& c = GetParam();
    if (!c.setup.empty()) TakeSetup(c.setup.c_str());
    const fs::path prepared = dir / "prepared.plant";
    fs::copy_file(plant, prepared);
    std::vector<objectdb::ObjectId> rows;
    std::string steps;
    {
        const SavedPlant saved(prepared);
        for (const std::string& row : c.rows) rows.push_back(std::stoi(Named(row, saved)));
        steps = Named(c.steps, saved);
    }
    const bool granting = c.privileges == kPat;
    {
        fs::copy_file(prepared, plant, fs::copy_options::overwrite_existing);
        const std::string before = SetAuthorRows(plant, rows, granting);
        const std::string session = "<Session><Client Id=\"client\" Privileges=\"" + c.privileges + "\"/>" +
                                    AsClient(steps, "client") + "</Session>";
        std::vector<std::string> args = {"--db", plant.string(), "--save", "--script", Write("case.xml", session).string()};
        HostRun r = Lmqhost(args);
        XmlDoc doc = Parse(r.out);
        ASSERT_TRUE(doc) << r.out << r.err;
        const std::vector<xmlNode*> answers = CallAnswers(doc);
        ASSERT_FALSE(answers.empty()) << r.out;
        const std::string after = SavedPlant(plant).ContentsBeyondIds();
        if (c.refusedOn && !*c.refusedOn) {
            for (xmlNode* answer : answers)
                EXPECT_EQ(Attribute(answer, "HRESULT").rfind("0x0000000", 0), 0u) << "a success: " << r.out;
            EXPECT_NE(after, before) << "served, the plant changed";
            return;
        }
        const std::string refusal = std::string("The current user does not have the author drawing privilege") +
                                    (c.refusedOn ? std::string(" for diagram ") + c.refusedOn : "");
        for (xmlNode* answer : answers) {
            EXPECT_EQ(Attribute(answer, "HRESULT"), "0x80070005") << r.out;
            EXPECT_EQ(ErrorAttribute(Text(answer), "Desc"), refusal) << r.out;
        }
        EXPECT_TRUE(after == before) << "the template and every diagram as they were";
    }
}

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.label;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaceChangeTest, testing::ValuesIn(kCases), [](const testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* at = info.param.label; *at; ++at)
        if (std::isalnum(static_cast<unsigned char>(*at))) name += *at;
    return name;
});

} // namespace placechange
} // namespace lmqhosttest
