// Ordinary work by a client who may author only some diagrams, end to end over saved copies of
// the sample plant. erin holds "View Drawing" alone; the diagrams' own rows grant her "Author
// Drawing" on the diagrams a flow changes: those that draw what it writes, as the table gives
// them ("Markup Drawing" for a flow that changes mark-up alone). With those rows the flow is served and the plant changes, the handlers' early checks on:
// no early check refuses more than the writes ask. A second process checks the table against
// what the diagrams show, independently of the service's judge: every diagram whose record, page
// or sheet connectors' links the served flow changed has a row. Without the rows, or without any
// one of them, the judge alone (the early checks off) refuses it and the plant is left as it was.
// A flow that leaves every value as it found it changes nothing and asks nothing of the judge.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "savedplant.h"
#include "scriptsteps.h"

namespace lmqhosttest {
namespace ordinarywork {

/// The diagrams of the sample plant a second process pages.
const std::vector<objectdb::ObjectId> kDiagrams = {2, 37, 91, 102, 121};
/// In a flow's rows, the diagram its setup made (the plant's newest), paged too.
constexpr objectdb::ObjectId kMadeDiagram = 0;

std::string Modify(const std::string& diagram, const std::string& actions)
{
    return Request("RadAzuDiagram::Modify", "<Modifications DocumentId=\"" + diagram + "\">" + actions + "</Modifications>");
}

std::string Link(const char* keepOriginal)
{
    return Request("RadAzuDiagram::LinkSheetConnectors",
                   std::string("<LinkSheetConnectors ThisDocumentId=\"91\" ThisSheetConnectorId=\"100\" OtherDocumentId=\"102\" "
                               "OtherSheetConnectorId=\"111\" KeepOriginalConnection=\"") +
                       keepOriginal + "\"/>");
}

const std::string kImport = "<Request Name=\"RadAzuDiagram::ISOImport\" Client=\"CLIENT\" File=\"" LM_EXAMPLES_DIR
                            "/plantdata/unit-400.xml\"/>";

std::string PackageImport(bool started)
{
    const std::string flag = started ? "-1" : "0";
    return Invoke("PackageImport", "",
                  "<Arg Type=\"BOOL\">" + flag + "</Arg><Arg Type=\"I4\">37</Arg><Arg Type=\"BOOL\">0</Arg><Arg Type=\"BOOL\">0</Arg>");
}

/// A Modify of a tag label on PFD-100 that carries its field (the item's tag) at the value given,
/// with the field's other attributes given, and moves the label or not.
std::string TagLabelEdit(const std::string& label, const std::string& tag, bool move, const std::string& field = "")
{
    const std::string transform = move ? "<Transform ShiftX=\"0.01\" ShiftY=\"-0.03\"/>" : "";
    return Modify("2", "<Modify><AnnotationElement ServerReference=\"" + label + "\"><SubClass><Label Case=\"1\"><Field Id=\"1\" Value=\"" +
                           tag + "\"" + field + "/></Label></SubClass><Primitive><SmartLabel SymbolReference=\"Labels\\Equipment Tag.sym\">" +
                           transform + "</SmartLabel></Primitive></AnnotationElement></Modify>");
}

/// A stream label drawn on PFD-200 for S-21 (its connector 95, in case 1).
const std::string kStreamLabelOnPfd200 =
    Invoke("CreateLabelSymbol", " Services=\"7\" Item=\"91\"",
           "<Arg Type=\"BSTR\">Labels\\Stream Data.sym</Arg><Arg Type=\"I4\">1</Arg><Arg Type=\"R8\">0.3</Arg><Arg Type=\"R8\">0.15</Arg>"
           "<Arg Type=\"Missing\"/><Arg Type=\"Missing\"/><Arg Type=\"Missing\"/><Arg Type=\"BSTR\">Stream</Arg>"
           "<Arg Type=\"Object\">95</Arg><Arg Type=\"R8\">0.33</Arg><Arg Type=\"R8\">0.11</Arg>");

/// The temperature in case 1 of the stream that label ("LABEL") shows, given through it.
const std::string kStreamTemperature =
    Modify("91", "<Modify><AnnotationElement ServerReference=\"LABEL\"><SubClass><Label Case=\"1\"><Field Id=\"2\" "
                 "Value=\"300\"/></Label></SubClass><Primitive><SmartLabel SymbolReference=\"Labels\\Stream Data.sym\"/>"
                 "</Primitive></AnnotationElement></Modify>");

/// CopyLabelCase of a label ("LABEL": the label connector 95 holds last) from case 1 to case 2.
std::string CopyLabelCase(const std::string& diagram, const std::string& label)
{
    return Request("RadAzuDiagram::CopyLabelCase",
                   "<CopyLabelCase DocumentId=\"" + diagram + "\" LabelSymbolId=\"" + label + "\" FromCaseId=\"1\" ToCaseId=\"2\"/>");
}

struct Flow {
    const char* label;
    std::string setup; ///< steps a client holding every privilege takes first; "" for none
    std::string steps; ///< the flow, one or more calls ("LABEL": the label connector 95 holds last)
    std::vector<objectdb::ObjectId> rows; ///< the diagrams it changes, granted by their rows
    const char16_t* granted = u"Author Drawing"; ///< the privilege the rows grant
    /// It leaves the plant as it found it: served with the rows its requests ask (by the
    /// diagrams they name), and by the judge alone without them, changing nothing.
    bool changesNothing = false;
};

/// PFD-100B, made in Unit 100 on PFD-100's frame, shares the frame's mark-up.
const std::string kSharedSheet = Request("DwgManagement::CreateDiagram", "<Document Name=\"PFD-100B\" Parent=\"1\"/>");

const Flow kFlows[] = {
    {"LinkSheetConnectorsAnew", "", Link("0"), {91, 102}},
    {"LinkSheetConnectorsKeepingTheOriginalConnection", "", Link("1"), {91, 102}},
    {"UnLinkSheetConnectors", Link("0"),
     Request("RadAzuDiagram::UnLinkSheetConnectors", "<UnLinkSheetConnectors ThisDocumentId=\"91\" ThisSheetConnectorId=\"100\"/>"),
     {91, 102}},
    {"LinkFlowsheets", "",
     Invoke("LinkFlowsheets", "", "<Arg Type=\"I4\">100</Arg><Arg Type=\"I4\">91</Arg><Arg Type=\"I4\">111</Arg><Arg Type=\"I4\">102</Arg>"),
     {91, 102}},
    {"ISOImport", "", kImport, {37}},
    {"ISOImportInAPackageImport", "", PackageImport(true) + kImport + PackageImport(false), {37}},
    {"AddFittingToAPipe", "", Request("RadAzuDiagram::AddFitting", "<AddFitting Parent=\"51\" Type=\"FittingNode\"/>"), {37}},
    {"AddFittingToAPumpDrawnTwice", "", Request("RadAzuDiagram::AddFitting", "<AddFitting Parent=\"7\" Type=\"FittingNode\"/>"), {2, 37}},
    {"DeleteAnImportedPipesConnector165", kImport,
     Modify("37", "<Delete><AnnotationElement ServerReference=\"165\"/></Delete>"), {37}},
    {"DeleteAnImportedPipesConnector173", kImport,
     Modify("37", "<Delete><AnnotationElement ServerReference=\"173\"/></Delete>"), {37}},
    {"DeleteAnImportedPipesConnector184", kImport,
     Modify("37", "<Delete><AnnotationElement ServerReference=\"184\"/></Delete>"), {37}},
    {"DeleteDiagramSetUnit200", "", Request("DwgManagement::DeleteDiagramSet", "<DocumentSet ServerReference=\"86\" Force=\"1\"/>"),
     {91, 102, 121}},
    {"DeleteDiagramSetUnit100", "", Request("DwgManagement::DeleteDiagramSet", "<DocumentSet ServerReference=\"1\" Force=\"1\"/>"),
     {2, 37}},
    {"DeleteDocumentSet", "", Invoke("DeleteDocumentSet", " Services=\"8\" Item=\"86\"", ""), {91, 102, 121}},
    {"DeleteDiagram", "", Request("DwgManagement::DeleteDiagram", "<Document ServerReference=\"37\" Status=\"1\" Force=\"1\"/>"), {37}},
    {"CopyASymbolUsingAPumpDrawnElsewhere", "",
     Request("RadAzuDiagram::CopyObjects",
             "<Copy DocumentId=\"91\" dX=\"0.1\" dY=\"0\" Clone=\"0\"><Object ServerId=\"93\" Use=\"7\"/></Copy>"),
     {91}},
    {"CopyObjects", "",
     Request("RadAzuDiagram::CopyObjects", "<Copy DocumentId=\"2\" dX=\"0.1\" dY=\"0\"><Object ServerId=\"15\"/></Copy>"), {2}},
    {"ModifyASymbolNamingItsPlantItem", "",
     Modify("2", "<Modify><AnnotationElement ServerReference=\"15\"><SubClass><EquipmentAnnotation/></SubClass>"
                 "<PresentedObjectReference ServerReference=\"7\"/><Primitive><SymbolInstance "
                 "SymbolReference=\"Equipment\\Pumps\\Centrifugal Pump.sym\"><Transform ShiftX=\"0.01\"/></SymbolInstance>"
                 "</Primitive></AnnotationElement></Modify>"),
     {2}},
    {"MoveObjects", "",
     Request("RadAzuDiagram::MoveObjects", "<Move DocumentId=\"2\" dX=\"0.01\" dY=\"0\"><Object ServerId=\"15\"/></Move>"), {2}},
    {"DeleteAStreamsConnector", "", Modify("2", "<Delete><AnnotationElement ServerReference=\"22\"/></Delete>"), {2}},
    {"HideATagLabel", "", Request("RadAzuDiagram::HideLabels", "<HideLabels DocumentId=\"2\"><Label ServerReference=\"16\"/></HideLabels>"),
     {2}},
    {"HideAStreamLabel", "", Request("RadAzuDiagram::HideLabels", "<HideLabels DocumentId=\"2\"><Label ServerReference=\"74\"/></HideLabels>"),
     {2}},
    {"DiagramUnitSet", "", Request("RadAzuDiagram::DiagramUnitSet", "<DiagramUnitSet DocumentId=\"2\" Name=\"Metric\"/>"), {2}},
    {"SetFilteredCategories", "",
     Request("RadAzuDiagram::SetFilteredCategories", "<FilteredCategories DiagramId=\"2\" Filtered=\"Pipes\"/>"), {2}},
    {"RenameDiagram", "", Request("DwgManagement::RenameDiagram", "<Document ServerReference=\"37\" Name=\"PID-101A\"/>"), {37}},
    {"ModifyDiagram", "", Request("DwgManagement::ModifyDiagram", "<Document ServerReference=\"2\" Name=\"PFD-100A\"/>"), {2}},
    {"SubmitDiagram", "", Request("DwgManagement::SubmitDiagram", "<Document ServerReference=\"2\" Force=\"1\"/>"), {2}},
    {"WithdrawDiagram", Request("DwgManagement::SubmitDiagram", "<Document ServerReference=\"37\" Force=\"1\"/>"),
     Request("DwgManagement::WithdrawDiagram", "<Document ServerReference=\"37\" Status=\"1\" Force=\"1\"/>"), {37}},
    {"ReplaceAPlantObjectDrawnOnTwoDiagrams", "", Request("RadAzuDiagram::ReplaceObject", "<Replace From=\"7\" To=\"4\"/>"), {2, 37}},
    // What the object model keeps as the call ends is the call's own write, judged as any other.
    {"ReplaceANozzleByAnotherOfItsItem", "", Request("RadAzuDiagram::ReplaceObject", "<Replace From=\"5\" To=\"6\"/>"), {2, 37}},
    {"RePresentALabelledSymbol", "",
     Modify("2", "<Modify><AnnotationElement ServerReference=\"13\"><PresentedObjectReference ServerReference=\"10\"/>"
                 "</AnnotationElement></Modify>"),
     {2}},
    {"DrawANewSheetConnectorWhereAnotherWas", "",
     Modify("102", "<Construct><PresentedObjectReference Type=\"SheetConnector\" ClientId=\"nsc\"/></Construct><Modify>"
                   "<AnnotationElement ServerReference=\"112\"><PresentedObjectReference ClientId=\"nsc\"/></AnnotationElement></Modify>"),
     {102}},

    {"CreateLabelSymbol", "",
     Invoke("CreateLabelSymbol", " Services=\"7\" Item=\"2\"",
            "<Arg Type=\"BSTR\">Labels\\Stream Data.sym</Arg><Arg Type=\"I4\">1</Arg><Arg Type=\"R8\">0.3</Arg><Arg Type=\"R8\">0.15</Arg>"
            "<Arg Type=\"Missing\"/><Arg Type=\"Missing\"/><Arg Type=\"Missing\"/><Arg Type=\"BSTR\">Stream</Arg>"
            "<Arg Type=\"Object\">28</Arg><Arg Type=\"R8\">0.33</Arg><Arg Type=\"R8\">0.11</Arg>"),
     {2}},
    {"MarkUpACircleOnASharedSheet", kSharedSheet,
     Modify("2", "<Construct><AnnotationElement ClientId=\"ring\" MarkUp=\"True\"><SubClass/><Primitive><Circle2d cx=\"0.4\" "
                 "cy=\"0.4\" Radius=\"0.01\"/></Primitive></AnnotationElement></Construct>"),
     {2, kMadeDiagram}, u"Markup Drawing"},
    {"MoveAMarkUpCircleOnASharedSheet", kSharedSheet,
     Modify("2", "<Modify><AnnotationElement ServerReference=\"35\"><Primitive><Circle2d cx=\"0.2\" cy=\"0.1\"/></Primitive>"
                 "</AnnotationElement></Modify>"),
     {2, kMadeDiagram}, u"Markup Drawing"},
    {"DeleteAMarkUpRectangleOnASharedSheet", kSharedSheet,
     Modify("2", "<Delete><AnnotationElement ServerReference=\"36\"/></Delete>"), {2, kMadeDiagram}, u"Markup Drawing"},
    {"MoveATagLabelCarryingItsItemsTag", "", TagLabelEdit("14", "V-101", true), {2}},
    {"MoveAnotherTagLabelCarryingItsItemsTag", "", TagLabelEdit("16", "P-101", true), {2}},
    {"CarryATagLabelsFieldAtItsItemsTag", "", TagLabelEdit("14", "V-101", false), {2}},
    {"CopyLabelCaseRewritingAMergedStreamsTag", kStreamLabelOnPfd200 + Link("0"), CopyLabelCase("91", "LABEL"), {91}, u"Author Drawing", true},
};

/// Paging and the steps' runs, on saved plant files.
class FlowTest : public SampleCopyTest {
protected:
    void SetUp() override
    {
        LmqhostTest::SetUp();
        SaveSample();
    }
    /// What each diagram shows, read by a process of its own that saves nothing: its record among
    /// the listed diagrams, its page read whole and its sheet connectors' links.
    std::map<objectdb::ObjectId, std::string> Shown(const fs::path& file, const std::vector<objectdb::ObjectId>& diagrams)
    {
        const char* const reads[] = {"<Request Name=\"RadAzuDiagram::Open\" Client=\"pager\"><Document ServerReference=\"ID\" "
                                     "Start=\"0\" Count=\"100000\"/></Request>",
                                     "<Request Name=\"RadAzuDiagram::HighlightSheetConnectors\" Client=\"pager\">"
                                     "<HighlightSheetConnectors DocumentId=\"ID\"/></Request>"};
        std::string session = "<Session>" + Request("DwgManagement::ListDiagrams", "<ListDiagrams/>", "pager");
        for (objectdb::ObjectId id : diagrams)
            for (std::string read : reads) session += read.replace(read.find("ID"), 2, std::to_string(id));
        HostRun r = Lmqhost({"--db", file.string(), "--script", Write("pages.xml", session + "</Session>").string()});
        XmlDoc doc = Parse(r.out);
        EXPECT_TRUE(doc) << r.out << r.err;
        const std::vector<xmlNode*> answers = doc ? Answers(xmlDocGetRootElement(doc.get())) : std::vector<xmlNode*>{};
        EXPECT_EQ(answers.size(), 1 + std::size(reads) * diagrams.size()) << r.out;
        std::map<objectdb::ObjectId, std::string> shown;
        for (size_t i = 0; i < diagrams.size(); ++i) {
            const std::string id = std::to_string(diagrams[i]);
            std::string& text = shown[diagrams[i]];
            text = Dump(doc, answers.empty() ? nullptr : FindBelow(answers[0], "Document", id));
            for (size_t read = 0; read < std::size(reads); ++read) {
                const size_t at = 1 + i * std::size(reads) + read;
                text += Dump(doc, at < answers.size() ? answers[at] : nullptr);
            }
        }
        return shown;
    }
    static std::string Dump(const XmlDoc& doc, xmlNode* node)
    {
        if (!node) return "<none/>";
        xmlBufferPtr buffer = xmlBufferCreate();
        xmlNodeDump(buffer, doc.get(), node, 0, 0);
        std::string text = reinterpret_cast<const char*>(xmlBufferContent(buffer));
        xmlBufferFree(buffer);
        return text;
    }
    /// The steps run on the file and saved, by erin holding the privileges (null: undeclared, so
    /// every privilege), with the handlers' early checks on or off.
    HostRun Run(const fs::path& file, const std::string& steps, const char* privileges, bool earlyChecks = true)
    {
        std::string session = "<Session>";
        if (privileges) session += std::string("<Client Id=\"erin\" Privileges=\"") + privileges + "\"/>";
        session += AsClient(steps, "erin") + "</Session>";
        std::vector<std::string> args = {"--db", file.string(), "--save", "--script", Write("flow.xml", session).string()};
        return Lmqhost(earlyChecks ? args : WithEarlyChecksOff(args));
    }
    static bool Succeeded(xmlNode* answer) { return Attribute(answer, "HRESULT").rfind("0x0000000", 0) == 0; }
    /// The steps with the label connector 95 holds last in the file in place of "LABEL".
    static std::string WithLabel(const fs::path& file, std::string steps)
    {
        if (const size_t at = steps.find("LABEL"); at != std::string::npos) {
            const std::vector<objectdb::ObjectId> labels = SavedPlant(file).Listed(95, u"LabelSymbols");
            steps.replace(at, 5, labels.empty() ? "none" : std::to_string(labels.back()));
        }
        return steps;
    }
};

class OrdinaryWorkTest : public FlowTest, public testing::WithParamInterface<Flow> {};

TEST_P(OrdinaryWorkTest, ServedWithRowsOnTheDiagramsItChangesAndRefusedWithout)
{
    const Flow& flow = GetParam();
    if (!flow.setup.empty()) {
        HostRun setup = Run(plant, flow.setup, nullptr);
        ASSERT_EQ(setup.status, 0) << setup.out << setup.err;
    }
    const fs::path prepared = dir / "prepared.plant";
    fs::copy_file(plant, prepared);
    std::vector<objectdb::ObjectId> diagrams = kDiagrams;
    std::vector<objectdb::ObjectId> flowRows = flow.rows;
    if (std::find(flowRows.begin(), flowRows.end(), kMadeDiagram) != flowRows.end()) {
        const std::vector<objectdb::ObjectId> made = SavedPlant(prepared).Instances(u"Document");
        ASSERT_FALSE(made.empty());
        const objectdb::ObjectId newest = *std::max_element(made.begin(), made.end());
        std::replace(flowRows.begin(), flowRows.end(), kMadeDiagram, newest);
        diagrams.push_back(newest);
    }
    const std::string steps = WithLabel(prepared, flow.steps);

    const std::map<objectdb::ObjectId, std::string> shownBefore = Shown(prepared, diagrams);

    /// The flow by erin, holding "View Drawing" and the rows given: served, or refused with the
    /// plant left as it was.
    auto expect = [&](const std::vector<objectdb::ObjectId>& rows, bool served, bool earlyChecks) {
        fs::copy_file(prepared, plant, fs::copy_options::overwrite_existing);
        const std::string granted = SetRows(plant, rows, flow.granted, true);
        HostRun r = Run(plant, steps, "View Drawing", earlyChecks);
        XmlDoc doc = Parse(r.out);
        ASSERT_TRUE(doc) << r.out << r.err;
        const std::vector<xmlNode*> answers = CallAnswers(doc);
        ASSERT_FALSE(answers.empty()) << r.out;
        if (served) {
            for (xmlNode* answer : answers) {
                EXPECT_TRUE(Succeeded(answer)) << "served: " << r.out;
            }
            EXPECT_EQ(SavedPlant(plant).ContentsBeyondIds() == granted, flow.changesNothing) << "what the flow changed";
            return;
        }
        bool denied = false;
        for (xmlNode* answer : answers) denied = denied || Attribute(answer, "HRESULT") == "0x80070005";
        EXPECT_TRUE(denied) << "refused: " << r.out;
        EXPECT_TRUE(SavedPlant(plant).ContentsBeyondIds() == granted) << "the plant changed";
    };
    // Served with the early checks on: none of them refuses what the rows allow (and so the
    // judge, which weighs the same writes with them off, serves it too).
    expect(flowRows, true, true);
    // Every diagram the served flow visibly changed has a row, as a second process sees it.
    const std::map<objectdb::ObjectId, std::string> shownAfter = Shown(plant, diagrams);
    for (objectdb::ObjectId id : diagrams) {
        const bool changed = shownBefore.at(id) != shownAfter.at(id);
        const bool granted = std::find(flowRows.begin(), flowRows.end(), id) != flowRows.end();
        EXPECT_TRUE(granted || !changed) << "diagram " << id << " changed";
    }
    // The judge alone refuses it without the rows, or without any one of them; the early
    // checks can only refuse sooner.
    SCOPED_TRACE("early checks off");
    expect({}, flow.changesNothing, false);
    if (flowRows.size() > 1)
        for (size_t left = 0; left < flowRows.size(); ++left) {
            SCOPED_TRACE("without the row of diagram " + std::to_string(flowRows[left]));
            std::vector<objectdb::ObjectId> rows = flowRows;
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(left));
            expect(rows, flow.changesNothing, false);
        }
}

void PrintTo(const Flow& flow, std::ostream* out)
{
    *out << flow.label;
}

INSTANTIATE_TEST_SUITE_P(Flows, OrdinaryWorkTest, testing::ValuesIn(kFlows),
                         [](const testing::TestParamInfo<Flow>& info) { return std::string(info.param.label); });

// What the rule keeps refused though the flow is ordinary: each writes a plant object drawn on a
// diagram the client has no row on, or the template, which no diagram shows. erin's rows grant
// "Author Drawing" on the diagrams given; the judge alone (the early checks off, which could
// only refuse sooner) refuses her where the write reaches, and the plant is left as it was.
TEST_F(FlowTest, WhatReachesAnotherDiagramOrNoneStaysRefused)
{
    const struct {
        const char* label;
        std::string steps;
        std::vector<objectdb::ObjectId> rows;
        const char* refusedOn; ///< null: the client's global privilege
    } cases[] = {
        {"V-101's tag, drawn on PID-101 too, edited through its label on PFD-100",
         Modify("2", "<Modify><AnnotationElement ServerReference=\"16\"><SubClass><Label Case=\"1\"><Field Id=\"1\" "
                     "Value=\"V-102\"/></Label></SubClass><Primitive><SmartLabel SymbolReference=\"Labels\\Equipment "
                     "Tag.sym\"/></Primitive></AnnotationElement></Modify>"),
         {2}, "PID-101"},
        {"P-101 replaced by V-101, both drawn on PID-101 too",
         Request("RadAzuDiagram::ReplaceObject", "<Replace From=\"7\" To=\"4\"/>"), {2}, "PID-101"},
        {"the pump's symbol given another symbol file, which P-101 takes",
         Modify("2", "<Modify><AnnotationElement ServerReference=\"15\"><SubClass><EquipmentAnnotation/></SubClass>"
                     "<PresentedObjectReference ServerReference=\"7\"/><Primitive><SymbolInstance "
                     "SymbolReference=\"Equipment\\Pumps\\Gear Pump.sym\"/></Primitive></AnnotationElement></Modify>"),
         {2}, "PID-101"},
        {"the template expanded onto the pump, writing the template object",
         Request("RadAzuDiagram::ExpandTemplate", "<ExpandTemplate Template=\"PumpSkid\" Target=\"15\"/>"), {2, 37}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::copy_file(original, plant, fs::copy_options::overwrite_existing);
        const std::string granted = SetAuthorRows(plant, c.rows, true);
        HostRun r = Run(plant, c.steps, "View Drawing", false);
        XmlDoc doc = Parse(r.out);
        ASSERT_TRUE(doc) << r.out << r.err;
        const std::vector<xmlNode*> answers = CallAnswers(doc);
        ASSERT_EQ(answers.size(), 1u) << r.out;
        EXPECT_EQ(Attribute(answers[0], "HRESULT"), "0x80070005") << r.out;
        const std::string refusal = std::string("The current user does not have the author drawing privilege") +
                                    (c.refusedOn ? std::string(" for diagram ") + c.refusedOn : "");
        EXPECT_EQ(ErrorAttribute(Text(answers[0]), "Desc"), refusal) << r.out;
        EXPECT_EQ(SavedPlant(plant).ContentsBeyondIds(), granted) << "the plant changed";
    }
}

// An item sent back to PID-101 as it is paged, whole with the nozzles among its parts (each naming
// the item's symbol it sits on) or a nozzle alone, changes only PID-101, although the pump and the
// vessel are drawn on PFD-100 too: a client who may author PID-101 alone is served, whether a row
// grants it PID-101 or withdraws PFD-100 alone. A symbol moved moves on PID-101's page; PFD-100
// shows what it showed.
TEST_F(FlowTest, AnItemSentBackAsPagedChangesOnlyItsDiagram)
{
    // One message each, in this order in one session: the nozzles as paged before their items move.
    const struct {
        const char* element; ///< the paged element sent back
        double shift;        ///< added to the ShiftX of every symbol it holds
    } items[] = {
        {"45", 0.0},   // P-101's suction nozzle alone, as paged
        {"41", 0.0},   // V-101's nozzle N1 alone, as paged
        {"43", 0.005}, // P-101's symbol whole with its nozzles, moved
        {"39", 0.005}, // V-101's symbol whole with its nozzles, moved
    };
    const struct {
        const char* label;
        const char* privileges;
        objectdb::ObjectId row;
        bool granted;
    } clients[] = {
        {"a row grants PID-101", "View Drawing", 37, true},
        {"a row withdraws PFD-100", "Author Drawing;View Drawing", 2, false},
    };
    const fs::path open = Write("open.xml", "<Document ServerReference=\"37\" Start=\"0\" Count=\"0\"/>");
    HostRun paged = Lmqhost({"--db", plant.string(), "RadAzuDiagram::Open", open.string()});
    XmlDoc page = Parse(paged.out);
    ASSERT_TRUE(page) << paged.out << paged.err;
    std::string steps;
    std::map<std::string, std::string> moved; ///< server id of each symbol moved, and its ShiftX sent
    for (const auto& item : items) {
        XmlDoc sent(xmlCopyDoc(page.get(), 1), xmlFreeDoc);
        xmlNode* copy = FindBelow(xmlDocGetRootElement(sent.get()), "AnnotationElement", item.element);
        ASSERT_NE(copy, nullptr) << paged.out;
        std::function<void(xmlNode*)> shift = [&](xmlNode* node) {
            for (xmlNode* child : Elements(node)) {
                xmlNode* transform = NameOf(child) == "SymbolInstance" ? FindBelow(child, "Transform") : nullptr;
                if (transform && item.shift != 0.0) {
                    const std::string shiftX = std::to_string(std::stod(Attribute(transform, "ShiftX")) + item.shift);
                    xmlSetProp(transform, BAD_CAST "ShiftX", BAD_CAST shiftX.c_str());
                    moved[Attribute(node->parent, "ServerReference")] = shiftX;
                }
                shift(child);
            }
        };
        shift(copy);
        steps += Modify("37", "<Modify>" + Dump(sent, copy) + "</Modify>");
    }
    ASSERT_EQ(moved.size(), 6u) << "two items and their four nozzles";
    for (const auto& client : clients) {
        SCOPED_TRACE(client.label);
        fs::copy_file(original, plant, fs::copy_options::overwrite_existing);
        SetAuthorRows(plant, {client.row}, client.granted);
        const std::map<objectdb::ObjectId, std::string> pfd100 = Shown(plant, {2});
        HostRun r = Run(plant, steps, client.privileges);
        XmlDoc doc = Parse(r.out);
        ASSERT_TRUE(doc) << r.out << r.err;
        const std::vector<xmlNode*> answers = CallAnswers(doc);
        ASSERT_EQ(answers.size(), std::size(items)) << r.out;
        for (xmlNode* answer : answers) {
            EXPECT_TRUE(Succeeded(answer)) << r.out;
        }
        EXPECT_EQ(Shown(plant, {2}), pfd100) << "PFD-100 changed";
        HostRun after = Lmqhost({"--db", plant.string(), "RadAzuDiagram::Open", open.string()});
        XmlDoc again = Parse(after.out);
        ASSERT_TRUE(again) << after.out << after.err;
        for (const auto& [id, shiftX] : moved) {
            xmlNode* transform = FindBelow(FindBelow(xmlDocGetRootElement(again.get()), "AnnotationElement", id), "Transform");
            ASSERT_NE(transform, nullptr) << after.out;
            EXPECT_NEAR(std::stod(Attribute(transform, "ShiftX")), std::stod(shiftX), 1e-9) << "symbol " << id;
        }
    }
}

// A write that leaves a value as the call found it asks nothing of the diagrams that show the
// value: a tag label moved on PFD-100 carrying its item's tag as it is, and a label's case copied
// where the copy rewrites a tag with the value it holds, are served by a client who may author the
// label's diagram alone, the early checks on and off, and leave the plant as a client holding every
// privilege leaves it. Changing the value, or copying a case that changes one, stays refused where
// the value is shown, and the plant is left as it was.
TEST_F(FlowTest, AValueLeftAsTheCallFoundItAsksNothingOfTheDiagramsShowingIt)
{
    const struct {
        const char* label;
        std::vector<std::string> setup; ///< calls a client holding every privilege makes first
        std::string steps; ///< "LABEL", here and in the setup, stands for the label connector 95 holds last
        const char* privileges;
        std::vector<objectdb::ObjectId> rows; ///< the diagrams' own rows on "Author Drawing"
        bool granted;                         ///< whether the rows grant or withdraw it
        const char* refusedOn;                ///< null: served
    } cases[] = {
        {"V-101's tag label moved, carrying its tag", {}, TagLabelEdit("14", "V-101", true), "View Drawing", {2}, true, nullptr},
        {"P-101's tag label moved, carrying its tag", {}, TagLabelEdit("16", "P-101", true), "View Drawing", {2}, true, nullptr},
        {"V-101's tag carried alone", {}, TagLabelEdit("14", "V-101", false), "View Drawing", {2}, true, nullptr},
        {"a merged stream's label copied to case 2, rewriting its tag", {kStreamLabelOnPfd200, Link("0")},
         CopyLabelCase("91", "LABEL"), "Author Drawing;View Drawing", {102}, false, nullptr},
        {"V-101's tag label moved, changing its tag", {}, TagLabelEdit("14", "V-102", true), "View Drawing", {2}, true, "PID-101"},
        {"V-101's tag carried as it is, made secure", {}, TagLabelEdit("14", "V-101", true, " Secure=\"True\""), "View Drawing",
         {2}, true, "PID-101"},
        {"a merged stream's label copied to case 2, copying its temperature",
         {kStreamLabelOnPfd200, Link("0"), kStreamTemperature}, CopyLabelCase("91", "LABEL"), "Author Drawing;View Drawing",
         {102}, false, "PFD-201"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::copy_file(original, plant, fs::copy_options::overwrite_existing);
        for (const std::string& call : c.setup) {
            HostRun setup = Run(plant, WithLabel(plant, call), nullptr);
            ASSERT_EQ(setup.status, 0) << setup.out << setup.err;
        }
        const std::string steps = WithLabel(plant, c.steps);
        // What a client holding every privilege leaves, the rows given after it (a row that
        // withdraws a privilege withdraws it from every client).
        const fs::path everyPrivilege = dir / "every.plant";
        fs::copy_file(plant, everyPrivilege, fs::copy_options::overwrite_existing);
        HostRun all = Run(everyPrivilege, steps, nullptr);
        ASSERT_EQ(all.status, 0) << all.out << all.err;
        const std::string left = SetAuthorRows(everyPrivilege, c.rows, c.granted);
        const fs::path prepared = dir / "prepared.plant";
        fs::copy_file(plant, prepared, fs::copy_options::overwrite_existing);
        const std::string before = SetAuthorRows(prepared, c.rows, c.granted);
        for (bool earlyChecks : {true, false}) {
            SCOPED_TRACE(earlyChecks ? "early checks on" : "early checks off");
            fs::copy_file(prepared, plant, fs::copy_options::overwrite_existing);
            HostRun r = Run(plant, steps, c.privileges, earlyChecks);
            XmlDoc doc = Parse(r.out);
            ASSERT_TRUE(doc) << r.out << r.err;
            const std::vector<xmlNode*> answers = CallAnswers(doc);
            ASSERT_EQ(answers.size(), 1u) << r.out;
            if (!c.refusedOn) {
                EXPECT_TRUE(Succeeded(answers[0])) << r.out;
                EXPECT_TRUE(SavedPlant(plant).ContentsBeyondIds() == left) << "left as every privilege leaves it";
                continue;
            }
            EXPECT_EQ(Attribute(answers[0], "HRESULT"), "0x80070005") << r.out;
            EXPECT_EQ(ErrorAttribute(Text(answers[0]), "Desc"),
                      std::string("The current user does not have the author drawing privilege for diagram ") + c.refusedOn)
                << r.out;
            EXPECT_TRUE(SavedPlant(plant).ContentsBeyondIds() == before) << "the plant changed";
        }
    }
}

} // namespace ordinarywork
} // namespace lmqhosttest
