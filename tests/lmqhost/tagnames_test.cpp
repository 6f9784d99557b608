// Names that follow tags, end to end: a client's pump drawn on PFD-100 and tagged through its tag
// label, and the sample's P-101 retagged, are named by their tags (their nozzles after them) in the
// stockpile, the export of PID-101 and a viewer's events, in the session that tags them and in a
// later process over the saved plant. A retag the judge refuses leaves name and tag as they were;
// one it serves asks no more than the tag does. A diagram or a set made or renamed by a request is
// named as the request names it, in the sheet connectors' lists and the review's refusals.
#include <string>
#include <vector>
#include "modifyfixture.h"
#include "plantsessionfixture.h"
#include "savedplant.h"

namespace {

using namespace lmqhosttest;
using Lines = std::vector<std::string>;

std::string Modify(const std::string& diagram, const std::string& actions)
{
    return Request("RadAzuDiagram::Modify", "<Modifications DocumentId=\"" + diagram + "\">" + actions + "</Modifications>");
}

/// The item's tag given through field 1 of its tag label on PFD-100, the item's symbol moved
/// beside it (so that a viewer hears of the symbol, which carries the item's name).
std::string Retag(const std::string& label, const std::string& tag, const std::string& symbol, const std::string& item)
{
    return Modify("2", "<Modify><AnnotationElement ServerReference=\"" + label + "\"><SubClass><Label Case=\"1\"><Field Id=\"1\" Value=\"" +
                           tag + "\"/></Label></SubClass><Primitive><SmartLabel SymbolReference=\"Labels\\Equipment Tag.sym\"/>"
                           "</Primitive></AnnotationElement></Modify><Modify><AnnotationElement ServerReference=\"" + symbol +
                           "\"><SubClass><EquipmentAnnotation/></SubClass><PresentedObjectReference ServerReference=\"" + item +
                           "\"/><Primitive><SymbolInstance SymbolReference=\"Equipment\\Pumps\\Centrifugal Pump.sym\"><Transform "
                           "ShiftX=\"0.01\"/></SymbolInstance></Primitive></AnnotationElement></Modify>");
}

/// The reads that show names: PFD-100's objects in the stockpile, then PID-101's export.
const std::string kReads =
    Request("RadAzuStockpile::ListObjects", "<View Name=\"PFD-100\" FilterName=\"2\" Parent=\"By Diagram\"/>") +
    Request("RadAzuDiagram::GetISOExportData", "<Export ServerReference=\"37\"/>");

/// bob, a viewer of PFD-100.
const std::string kBobViews = "<Client Id=\"bob\" Privileges=\"View Drawing\"/>" +
                              Request("RadAzuDiagram::OpenDiagram", "<Document ServerReference=\"2\" Status=\"1\"/>", "bob");

class TagNamesTest : public PlantSessionTest {
protected:
    /// What the reads' answers (the stockpile's, then the export's) show of the item and its
    /// nozzles: the item's name in each, and each nozzle's name and its Parent's Identifier.
    static Lines Shown(xmlNode* listed, xmlNode* exported, const std::string& item, const std::vector<objectdb::ObjectId>& nozzles)
    {
        Lines shown = {"listed " + Attribute(FindBelow(listed, "PresentedObjectReference", item), "Name"),
                       "exported " + Attribute(FindBelow(exported, "Equipment", item), "Name")};
        for (objectdb::ObjectId nozzle : nozzles) {
            xmlNode* element = FindBelow(exported, "Equipment", std::to_string(nozzle));
            shown.push_back("nozzle " + Attribute(element, "Name") + " in " + Attribute(FindBelow(element, "Parent"), "Identifier"));
        }
        return shown;
    }
    /// The same read by a later process over the saved plant, which saves nothing.
    Lines ShownLater(const std::string& item, const std::vector<objectdb::ObjectId>& nozzles)
    {
        HostRun r = Lmqhost({"--db", plant.string(), "--script", Write("reads.xml", "<Session>" + AsClient(kReads, "carol") + "</Session>").string()});
        XmlDoc doc = Parse(r.out);
        const std::vector<xmlNode*> answers = doc ? Answers(xmlDocGetRootElement(doc.get())) : std::vector<xmlNode*>{};
        EXPECT_EQ(answers.size(), 2u) << r.out << r.err;
        return answers.size() == 2 ? Shown(answers[0], answers[1], item, nozzles) : Lines{};
    }
    /// In a saving session, bob views PFD-100, the steps are taken as alice, and the reads follow:
    /// what the reads show, and the name bob heard the item's symbol present it by.
    Lines RetagSeen(const std::string& steps, const std::string& item, const std::vector<objectdb::ObjectId>& nozzles,
                    std::string& heard)
    {
        xmlNode* transcript = Transcript(kBobViews + AsClient(steps + kReads, "alice"));
        const std::vector<xmlNode*> answers = Answers(transcript);
        EXPECT_EQ(answers.size(), 4u) << (transcript ? Dump(transcript) : "");
        if (answers.size() != 4) return {};
        EXPECT_EQ(Attribute(answers[1], "HRESULT"), "0x00000001") << Dump(answers[1]);
        heard.clear();
        for (xmlNode* event = answers[1]->next; event && event != answers[2]; event = event->next)
            if (event->type == XML_ELEMENT_NODE && Attribute(event, "Client") == "bob")
                if (xmlNode* presented = FindBelow(event, "PresentedObjectReference", item)) heard = Attribute(presented, "Name");
        return Shown(answers[2], answers[3], item, nozzles);
    }
};

TEST_F(TagNamesTest, AClientsPumpTaggedThroughItsLabelIsNamedByItsTag)
{
    // alice draws a pump with its tag label on PFD-100; then the pump on PID-101, with a nozzle.
    std::vector<xmlNode*> drawn = Session(AsClient(
        Modify("2", "<Construct><PresentedObjectReference Type=\"Pump\" ClientId=\"pump\"/></Construct>"
                    "<Construct><AnnotationElement ClientId=\"sym\"><SubClass><EquipmentAnnotation/></SubClass>"
                    "<PresentedObjectReference ClientId=\"pump\"/><Primitive><SymbolInstance SymbolReference=\"Equipment\\Pumps\\"
                    "Centrifugal Pump.sym\"><Transform ShiftX=\"0.5\" ShiftY=\"0.3\"/></SymbolInstance></Primitive>"
                    "</AnnotationElement></Construct><Construct><AnnotationElement ClientId=\"tag\"><SubClass><Label/></SubClass>"
                    "<Primitive><SmartLabel SymbolReference=\"Labels\\Equipment Tag.sym\"><Transform ShiftX=\"0.5\" "
                    "ShiftY=\"0.28\"/></SmartLabel></Primitive><AssemblyReference ClientId=\"sym\"/></AnnotationElement></Construct>") +
            Request("RadAzuDiagram::Open", "<Document ServerReference=\"2\" Start=\"0\" Count=\"1000\"/>"),
        "alice"));
    ASSERT_EQ(drawn.size(), 2u);
    ASSERT_EQ(Attribute(drawn[0], "HRESULT"), "0x00000001") << Dump(drawn[0]);
    xmlNode* symbol = Find(drawn[1], "AnnotationElement", "ClientId", "sym");
    xmlNode* label = Find(drawn[1], "AnnotationElement", "ClientId", "tag");
    ASSERT_TRUE(symbol && label) << Dump(drawn[1]);
    const std::string pump = Attribute(Find(symbol, "PresentedObjectReference"), "ServerReference");
    std::vector<xmlNode*> onPid = Session(AsClient(
        Modify("37", "<Construct><AnnotationElement ClientId=\"psym\"><SubClass><EquipmentAnnotation/></SubClass>"
                     "<PresentedObjectReference ServerReference=\"" + pump + "\"/><Primitive><SymbolInstance SymbolReference=\""
                     "Equipment\\Pumps\\Centrifugal Pump.sym\"><Transform ShiftX=\"0.6\" ShiftY=\"0.4\"/></SymbolInstance>"
                     "</Primitive></AnnotationElement></Construct><Construct><PresentedObjectReference Type=\"Nozzle\" "
                     "ClientId=\"n1\"/></Construct><Construct><AnnotationElement ClientId=\"ns1\"><SubClass><EquipmentAnnotation/>"
                     "</SubClass><PresentedObjectReference ClientId=\"n1\"/><Primitive><SymbolInstance SymbolReference=\""
                     "Nozzles\\Flanged Nozzle.sym\"/></Primitive><AssemblyReference ClientId=\"psym\"><Attach x=\"0.59\" y=\"0.4\" "
                     "PrimitiveIndex=\"1\" Parameter=\"0.5\"/></AssemblyReference></AnnotationElement></Construct>"),
        "alice"));
    ASSERT_EQ(onPid.size(), 1u);
    ASSERT_EQ(Attribute(onPid[0], "HRESULT"), "0x00000001") << Dump(onPid[0]);
    const std::vector<objectdb::ObjectId> nozzles = SavedPlant(plant).Listed(std::stol(pump), u"Nozzles");
    ASSERT_EQ(nozzles.size(), 1u);
    // Drawn untagged, it has no name; its nozzle has none of its own (no mark), ever.
    const Lines untagged = {"listed ", "exported ", "nozzle  in {" + pump + "}"};
    EXPECT_EQ(ShownLater(pump, nozzles), untagged);

    std::string heard;
    const Lines tagged = {"listed P-900", "exported P-900", "nozzle  in P-900{" + pump + "}"};
    EXPECT_EQ(RetagSeen(Retag(Attribute(label, "ServerReference"), "P-900", Attribute(symbol, "ServerReference"), pump), pump,
                        nozzles, heard),
              tagged);
    EXPECT_EQ(heard, "P-900");
    EXPECT_EQ(ShownLater(pump, nozzles), tagged);
}

TEST_F(TagNamesTest, P101RetaggedIsNamedByItsNewTagAndItsNozzlesAfterIt)
{
    const std::vector<objectdb::ObjectId> nozzles = {8, 9}; // P-101's Suction and Discharge
    EXPECT_EQ(ShownLater("7", nozzles),
              (Lines{"listed P-101", "exported P-101", "nozzle P-101/Suction in P-101{7}", "nozzle P-101/Discharge in P-101{7}"}))
        << "the sample as it is";
    std::string heard;
    const Lines retagged = {"listed P-101X", "exported P-101X", "nozzle P-101X/Suction in P-101X{7}",
                            "nozzle P-101X/Discharge in P-101X{7}"};
    EXPECT_EQ(RetagSeen(Retag("16", "P-101X", "15", "7"), "7", nozzles, heard), retagged);
    EXPECT_EQ(heard, "P-101X");
    EXPECT_EQ(ShownLater("7", nozzles), retagged);
}

// erin may view every diagram; rows grant her "Author Drawing" on the diagrams given. P-101 is
// drawn on PFD-100 and PID-101, its nozzles on PID-101: the retag asks both, and the names that
// follow it (the pump's and its nozzles') ask nothing more.
TEST_F(TagNamesTest, ARetagIsServedWithTheTagsDiagramsAloneAndRefusedLeavesNameAndTag)
{
    const struct {
        std::vector<objectdb::ObjectId> rows;
        bool served;
        const char* tag; ///< P-101's tag and name after it
    } cases[] = {
        {{2}, false, "P-101"},
        {{2, 37}, true, "P-101X"},
    };
    const fs::path sample = dir / "sample.plant";
    fs::copy_file(plant, sample);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows.size() == 1 ? "PFD-100 alone" : "PFD-100 and PID-101");
        fs::copy_file(sample, plant, fs::copy_options::overwrite_existing);
        const std::string before = SetAuthorRows(plant, c.rows, true);
        std::vector<xmlNode*> answers = Session("<Client Id=\"erin\" Privileges=\"View Drawing\"/>" +
                                                AsClient(Modify("2", "<Modify><AnnotationElement ServerReference=\"16\"><SubClass>"
                                                                     "<Label Case=\"1\"><Field Id=\"1\" Value=\"P-101X\"/></Label>"
                                                                     "</SubClass><Primitive><SmartLabel SymbolReference=\"Labels\\"
                                                                     "Equipment Tag.sym\"/></Primitive></AnnotationElement></Modify>"),
                                                         "erin"));
        ASSERT_EQ(answers.size(), 1u);
        const std::string hresult = Attribute(answers[0], "HRESULT");
        EXPECT_TRUE(c.served ? hresult.rfind("0x0000000", 0) == 0 : hresult == "0x80070005") << Dump(answers[0]);
        const std::string tag = c.tag;
        EXPECT_EQ(ShownLater("7", {8, 9}),
                  (Lines{"listed " + tag, "exported " + tag, "nozzle " + tag + "/Suction in " + tag + "{7}",
                         "nozzle " + tag + "/Discharge in " + tag + "{7}"}));
        SavedPlant saved(plant);
        EXPECT_EQ(saved.Text(7, u"ItemNumber"), tag);
        if (!c.served) EXPECT_EQ(saved.ContentsBeyondIds(), before) << "the refused retag left the plant as it was";
    }
}

/// What the request answered of the record it made or renamed: its ServerReference.
std::string MadeRecordId(xmlNode* answer)
{
    return Attribute(FindBelow(answer, "Document"), "ServerReference") + Attribute(FindBelow(answer, "DocumentSet"), "ServerReference");
}

/// A sheet connector on the diagram with a new stream's connector starting at it, as an editor
/// draws them (its end free at a point).
std::string DrawSheetConnector(const std::string& diagram)
{
    return Modify(diagram,
                  "<Construct><PresentedObjectReference Type=\"SheetConnector\" ClientId=\"s\"/></Construct>"
                  "<Construct><AnnotationElement ClientId=\"d\"><SubClass><SheetConnector/></SubClass><PresentedObjectReference "
                  "ClientId=\"s\"/><Primitive><SymbolInstance SymbolReference=\"Connections\\Off Page Connector.sym\"><Transform "
                  "ShiftX=\"0.5\" ShiftY=\"0.3\"/></SymbolInstance></Primitive></AnnotationElement></Construct>"
                  "<Construct><PresentedObjectReference Type=\"MaterialPfdConnection\" ClientId=\"x\"/></Construct>"
                  "<Construct><AnnotationElement ClientId=\"e\"><SubClass><ConnectorFeature Definition=\"\"/></SubClass>"
                  "<AssemblyReference ClientId=\"d\"><Attach PrimitiveIndex=\"0\" Parameter=\"0\"/></AssemblyReference><Primitive>"
                  "<Point2d x=\"0.5\" y=\"0.3\"/></Primitive></AnnotationElement></Construct>"
                  "<Construct><AnnotationElement ClientId=\"c\"><PresentedObjectReference ClientId=\"x\"/><SubClass><Connector "
                  "FlowDirection=\"Normal\"><ConnectorStart><ConnectorPointRef ClientId=\"e\"/></ConnectorStart><ConnectorEnd>"
                  "<Point2d x=\"0.7\" y=\"0.3\"/></ConnectorEnd></Connector></SubClass></AnnotationElement></Construct>");
}

// PFD-201 (102) renamed PFD-2X, a diagram PFD-300 made with a sheet connector drawn on it, the
// set "Unit 200" (86) renamed, a set made on PID-101's drawing: each is named as the request named
// it in the plant file, in the sheet connectors OPC-1 (100) of PFD-200 (91) may be linked to, and
// in the review's refusal by a row that denies the check on the diagram or its set.
TEST_F(TagNamesTest, ADiagramOrSetMadeOrRenamedIsNamedAsTheRequestNamesIt)
{
    std::vector<xmlNode*> made = Session(
        Request("DwgManagement::RenameDiagram", "<Document ServerReference=\"102\" Name=\"PFD-2X\"/>", "") +
        Request("DwgManagement::CreateDiagram", "<Document Name=\"PFD-300\"/>", "") +
        Request("DwgManagement::RenameDiagramSet", "<DocumentSet ServerReference=\"86\" Name=\"Unit 2X\"/>", "") +
        Request("DwgManagement::CreateDiagramSet",
                "<DiagramSet Name=\"Unit 300\"><BasedOnDoc ServerReference=\"37\" Name=\"PID-301\"/></DiagramSet>", ""));
    ASSERT_EQ(made.size(), 4u);
    const std::string pfd300 = MadeRecordId(made[1]), unit300 = MadeRecordId(made[3]);
    ASSERT_FALSE(pfd300.empty() || unit300.empty()) << Dump(made[1]) << Dump(made[3]);
    std::vector<xmlNode*> drawn = Session(
        DrawSheetConnector(pfd300) +
        Request("DwgManagement::SubmitDiagram", "<Document ServerReference=\"" + pfd300 + "\"/>", "") +
        Request("DwgManagement::SubmitDiagram", "<Document ServerReference=\"102\"/>", "") +
        Request("DwgManagement::SubmitDiagram", "<Document ServerReference=\"91\"/>", ""));
    ASSERT_EQ(drawn.size(), 4u);
    for (xmlNode* answer : drawn) EXPECT_EQ(Attribute(answer, "HRESULT").rfind("0x0000000", 0), 0u) << Dump(answer);
    {
        SavedPlant saved(plant);
        const struct {
            const char16_t* name;
            std::string id;
        } names[] = {{u"PFD-2X", "102"}, {u"PFD-201", "0"}, {u"PFD-300", pfd300}, {u"Unit 2X", "86"}, {u"Unit 200", "0"},
                     {u"Unit 300", unit300}};
        for (const auto& n : names) EXPECT_EQ(std::to_string(saved.Named(n.name)), n.id) << ToUtf8(n.name);
        EXPECT_NE(saved.Named(u"PID-301"), 0);
    }
    SetRows(plant, {static_cast<objectdb::ObjectId>(std::stoul(pfd300)), 102, 86}, u"CheckDocument", false);
    auto check = [](const std::string& diagram) {
        return Request("DwgManagement::CheckDiagram", "<Document ServerReference=\"" + diagram + "\"/>", "");
    };
    HostRun later = Lmqhost({"--db", plant.string(), "--script",
                             Write("later.xml", "<Session>" +
                                                    Request("RadAzuDiagram::GetAvailableSheetConnectors",
                                                            "<GetAvailableSheetConnectors ThisDocumentId=\"91\" ThisSheetConnectorId=\"100\"/>", "") +
                                                    check(pfd300) + check("102") + check("91") + "</Session>")
                                 .string()});
    XmlDoc doc = Parse(later.out);
    const std::vector<xmlNode*> answers = doc ? Answers(xmlDocGetRootElement(doc.get())) : std::vector<xmlNode*>{};
    ASSERT_EQ(answers.size(), 4u) << later.out << later.err;
    Lines listed;
    for (xmlNode* record : Elements(FindBelow(answers[0], "GetAvailableSheetConnectors")))
        listed.push_back(Attribute(record, "DocumentId") + " " + Attribute(record, "DocumentName"));
    EXPECT_EQ(listed, (Lines{pfd300 + " PFD-300", "102 PFD-2X"})) << Dump(answers[0]);
    const std::string refusals[] = {"Cannot check 'PFD-300' due to DENY privilege defined on 'PFD-300'.",
                                    "Cannot check 'PFD-2X' due to DENY privilege defined on 'PFD-2X'.",
                                    "Cannot check 'PFD-200' due to DENY privilege defined on 'Unit 2X'."};
    for (size_t i = 0; i < std::size(refusals); ++i)
        EXPECT_NE(Dump(answers[i + 1]).find(refusals[i]), std::string::npos) << Dump(answers[i + 1]);
}

} // namespace
