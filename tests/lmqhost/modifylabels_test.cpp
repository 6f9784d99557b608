// Labels drawn and edited end to end: a client of lmqhost draws a stream label on a connector of
// PFD-100, edits its units, a field, its leader and its attachment while another client views
// the diagram, and a later process pages the saved plant.
#include <memory>
#include <string>
#include <vector>
#include "modifyfixture.h"
#include "objectdb/database.h"
#include "objectdb/objectdb.h"
#include "objectdb/plantfile.h"
#include "plantsessionfixture.h"
#include "savedplant.h"
#include "win/winutf.h"

namespace {

using namespace lmqhosttest;

class ModifyLabelsTest : public PlantSessionTest {
protected:
    static std::string Modify(const std::string& actions)
    {
        return Request("RadAzuDiagram::Modify", "<Modifications DocumentId=\"2\">" + actions + "</Modifications>", "alice");
    }
    /// bob, a viewer, opens PFD-100.
    static std::string BobViews()
    {
        return std::string(R"(<Client Id="bob" Privileges="View Drawing" Discipline="Process"/>)") +
               Request("RadAzuDiagram::OpenDiagram", R"(<Document ServerReference="2" Status="1"/>)", "bob");
    }
    /// A diagram's page, PFD-100's unless named, read by a process of its own.
    xmlNode* Page(const std::string& diagram = kPfd100)
    {
        const std::string document =
            R"(<Document ServerReference=")" + diagram + R"(" Status="1" Start="0" Count="200" Last="1"/>)";
        std::vector<xmlNode*> answers = Session(Request("RadAzuDiagram::GetDiagramSize", document, "alice") +
                                                Request("RadAzuDiagram::LoadDiagram", document, "alice"));
        return answers.size() == 2 ? answers[1] : nullptr;
    }
    /// The label's element in the page, by its client id or its server id, and the drawn item
    /// whose Parts hold it ("" for none).
    static xmlNode* LabelIn(xmlNode* page, const char* attribute, const std::string& value, std::string& holder)
    {
        xmlNode* label = Find(page, "AnnotationElement", attribute, value);
        holder = label && label->parent && label->parent->parent ? Attribute(label->parent->parent, "ServerReference") : "";
        return label;
    }
    /// An attribute of each child element of a kind of the label ("Field", "UnitsField").
    static std::vector<std::string> Each(xmlNode* label, const char* kind, const char* attribute)
    {
        std::vector<std::string> values;
        for (xmlNode* child : Elements(label))
            if (Name(child) == kind) values.push_back(Attribute(child, attribute));
        return values;
    }
    /// The points of the label's leaders, "x,y" each, a leader per entry.
    static std::vector<std::string> Leaders(xmlNode* element)
    {
        std::vector<std::string> leaders;
        xmlNode* assembly = Find(element, "AssemblyReference");
        for (xmlNode* leader : assembly ? Elements(assembly) : std::vector<xmlNode*>{}) {
            if (Name(leader) != "Leader") continue;
            std::string points;
            for (xmlNode* point : Elements(leader)) points += Attribute(point, "x") + "," + Attribute(point, "y") + " ";
            leaders.push_back(points);
        }
        return leaders;
    }
    /// Each label of the page ("Label" under an element's SubClass) with the object its holder
    /// presents ("" for a label on no drawn item).
    static void LabelsIn(xmlNode* node, std::vector<std::pair<xmlNode*, std::string>>& labels)
    {
        if (Name(node) == "AnnotationElement")
            if (xmlNode* label = Find(Find(node, "SubClass"), "Label")) {
                std::string presented;
                if (node->parent && node->parent->parent)
                    for (xmlNode* child : Elements(node->parent->parent))
                        if (Name(child) == "PresentedObjectReference") presented = Attribute(child, "ServerReference");
                labels.push_back({label, presented});
            }
        for (xmlNode* child : Elements(node)) LabelsIn(child, labels);
    }
    /// How many elements of the page carry the server id.
    static int Count(xmlNode* node, const std::string& id)
    {
        int found = Name(node) == "AnnotationElement" && Attribute(node, "ServerReference") == id ? 1 : 0;
        for (xmlNode* child : Elements(node)) found += Count(child, id);
        return found;
    }
    /// The diagrams the saved label's definitions are for.
    std::vector<LONG> DefinitionDiagrams(LONG labelId)
    {
        std::unique_ptr<objectdb::Database> saved = lmqhosttest::TestDatabase();
        std::u16string problem;
        EXPECT_TRUE(objectdb::PlantFile::Load(plant.string(), saved->GetStore(), problem)) << ToUtf8(problem);
        std::vector<LONG> diagrams;
        ComPtr<LMObject> label = saved->GetStore().Handle(labelId);
        CComVariant labels;
        if (!label || FAILED(label->GetAttribute(CComBSTR(u"Labels"), CComVariant(), &labels))) return diagrams;
        ComPtr<LMAttribute> list = QueryTo<LMAttribute>(labels.pdispVal);
        LONG count = 0;
        list->GetValueCount(&count);
        for (LONG i = 1; i <= count; ++i) {
            CComVariant definition, attribute, id;
            list->GetValue(CComVariant(i), CComVariant(), &definition);
            QueryTo<LMObject>(definition.pdispVal)->GetAttribute(CComBSTR(u"DiagramId"), CComVariant(LONG{1}), &attribute);
            QueryTo<LMAttribute>(attribute.pdispVal)->GetValue(CComVariant(), CComVariant(), &id);
            diagrams.push_back(id.vt == VT_I4 ? id.lVal : 0);
        }
        return diagrams;
    }
};

/// A new "Stream Data" label on S-2's connector (25) with a two-point leader.
const char kConstruct[] = R"(<Construct><AnnotationElement ClientId="lbl1"><SubClass><Label/></SubClass>
  <Primitive><SmartLabel SymbolReference="Labels\Stream Data.sym"><Transform ShiftX="0.23" ShiftY="0.075" ScaleFactor="1" RotationAngle="0"/></SmartLabel></Primitive>
  <AssemblyReference ServerReference="25"><Attach x="0.22" y="0.08" PrimitiveIndex="1" Parameter="0.5"/>
    <Leader><Point2d x="0.23" y="0.075"/><Point2d x="0.22" y="0.08"/></Leader></AssemblyReference>
</AnnotationElement></Construct>)";

/// A Modify of the label with these children of its Label and this AssemblyReference.
std::string EditLabel(const std::string& label, const std::string& labelChildren, const std::string& assembly = "")
{
    return "<Modify><AnnotationElement ServerReference=\"" + label +
           "\"><SubClass><Label Case=\"1\">" + labelChildren +
           "</Label></SubClass><Primitive><SmartLabel SymbolReference=\"Labels\\Stream Data.sym\"/></Primitive>" + assembly +
           "</AnnotationElement></Modify>";
}

TEST_F(ModifyLabelsTest, ALabelDrawnOnAConnectorShowsItsStreamAndFollowsItsEdits)
{
    xmlNode* transcript = Transcript(BobViews() + Modify(kConstruct));
    ASSERT_NE(transcript, nullptr);
    xmlNode* answer = Find(transcript, "Answer", "Request", "RadAzuDiagram::Modify");
    ASSERT_NE(answer, nullptr) << Dump(transcript);
    EXPECT_EQ(Attribute(answer, "HRESULT"), "0x00000001") << Dump(answer); // the page post-processed
    EXPECT_EQ(Find(answer, "Message"), nullptr) << Dump(answer); // its leader is drawn with it, not on its own
    EXPECT_EQ(Heard(transcript, "bob"), (std::vector<std::string>{"Modify 25", "Construct lbl1"}));

    std::string holder;
    xmlNode* element = LabelIn(Page(), "ClientId", "lbl1", holder);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(holder, "25");
    const std::string id = Attribute(element, "ServerReference");
    xmlNode* label = Find(element, "Label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(Attribute(label, "Frame"), "20");
    EXPECT_EQ(Attribute(label, "Case"), "1");
    EXPECT_EQ(Each(label, "Field", "Value"), (std::vector<std::string>{"S-2 Pump discharge", "299.15", "450", "12.5", "Liquid"}));
    EXPECT_EQ(Each(label, "UnitsField", "Value"), (std::vector<std::string>{"K", "kPa"}));
    EXPECT_EQ(Leaders(element), (std::vector<std::string>{"0.23,0.075 0.22,0.08 "}));
    EXPECT_EQ(DefinitionDiagrams(std::stol(id)), (std::vector<LONG>{2, 37}));

    // Units, then a field in them, then back to kelvin; a one-point leader.
    std::vector<xmlNode*> edits = Session(
        Modify(EditLabel(id, R"(<UnitsField Id="0" Value="DEGC"/>)")) +
        Modify(EditLabel(id, R"(<Field Id="2" Value="40" Locked="True" Format="%.1f"/>)")));
    for (xmlNode* edit : edits) EXPECT_EQ(Attribute(edit, "HRESULT"), "0x00000001") << Dump(edit);
    label = Find(LabelIn(Page(), "ServerReference", id, holder), "Label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(Each(label, "UnitsField", "Value")[0], "degC");
    EXPECT_EQ(Each(label, "Field", "Value")[1], "40");
    EXPECT_EQ(Each(label, "Field", "Locked")[1], "True");
    EXPECT_EQ(Each(label, "Field", "Format")[1], "%.1f");

    const std::string onePoint = R"(<AssemblyReference ServerReference="25"><Attach x="0.22" y="0.08"/><Leader><Point2d x="0.225" y="0.0775"/></Leader></AssemblyReference>)";
    transcript = Transcript(BobViews() + Modify(EditLabel(id, R"(<UnitsField Id="0" Value="K"/>)", onePoint)));
    EXPECT_EQ(Attribute(Find(transcript, "Answer", "Request", "RadAzuDiagram::Modify"), "HRESULT"), "0x00000001");
    EXPECT_EQ(Heard(transcript, "bob"), (std::vector<std::string>{"Modify " + id})); // its leader is redrawn with it
    element = LabelIn(Page(), "ServerReference", id, holder);
    label = Find(element, "Label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(Each(label, "Field", "Value")[1], "313.15");
    EXPECT_EQ(Leaders(element), (std::vector<std::string>{"0.225,0.0775 "}));

    // Attached to S-3's connector: it leaves 25 for 28, both connectors redrawn, and is listed
    // under 28 alone.
    const std::string to28 = R"(<AssemblyReference ServerReference="28"><Attach x="0.33" y="0.11"/><Leader><Point2d x="0.33" y="0.11"/></Leader></AssemblyReference>)";
    transcript = Transcript(BobViews() + Modify(EditLabel(id, "", to28)));
    ASSERT_NE(transcript, nullptr);
    EXPECT_EQ(Heard(transcript, "bob"), (std::vector<std::string>{"Modify 25", "Modify 28"}));
    xmlNode* page = Page();
    element = LabelIn(page, "ServerReference", id, holder);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(holder, "28");
    EXPECT_EQ(Attribute(Find(element, "Label"), "Frame"), "21");
    EXPECT_EQ(Each(Find(element, "Label"), "Field", "Value")[0], "S-3 Cooled water");
    EXPECT_EQ(Count(page, id), 1);

    // Sent again, it changes nothing: no connector is redrawn (the label's refresh may redraw the
    // label alone) and the label is not listed twice.
    const std::string moved = Dump(page);
    transcript = Transcript(BobViews() + Modify(EditLabel(id, "", to28)));
    ASSERT_NE(transcript, nullptr);
    EXPECT_EQ(Attribute(Find(transcript, "Answer", "Request", "RadAzuDiagram::Modify"), "HRESULT"), "0x00000001");
    for (const std::string& heard : Heard(transcript, "bob")) EXPECT_EQ(heard, "Modify " + id);
    EXPECT_EQ(Dump(Page()), moved);
}

TEST_F(ModifyLabelsTest, AScriptDrawsALabelOnAConnectorWhereItsArgumentsPlaceIt)
{
    // CreateLabelSymbol(symbol, case, x, y, scale, rotation, reflection, category, labelled item,
    // attachX, attachY): a label on S-3's connector (28) in case 1; then one of a template the
    // store lacks, which fails and leaves nothing.
    auto invoke = [](const std::string& symbol) {
        std::string step = R"(<Invoke Client="alice" Method="CreateLabelSymbol" Services="7" Item="2">)";
        for (const std::string& arg : {"BSTR>" + symbol, std::string("I4>1"), std::string("R8>0.3"), std::string("R8>0.15"),
                                       std::string("Missing>"), std::string("Missing>"), std::string("Missing>"),
                                       std::string("BSTR>Stream"), std::string("Object>28"), std::string("R8>0.33"),
                                       std::string("R8>0.11")})
            step += "<Arg Type=\"" + arg.substr(0, arg.find('>')) + "\">" + arg.substr(arg.find('>') + 1) + "</Arg>";
        return step + "</Invoke>\n";
    };
    xmlNode* transcript = Transcript(invoke("Labels\\Stream Data.sym") + invoke("Labels\\Nothing.sym"));
    ASSERT_NE(transcript, nullptr);
    xmlNode* made = Find(transcript, "Invoked");
    ASSERT_NE(made, nullptr) << Dump(transcript);
    EXPECT_EQ(Attribute(made, "HRESULT"), "0x00000000") << Dump(made);
    xmlNode* refused = Find(transcript, "Failure");
    ASSERT_NE(refused, nullptr) << Dump(transcript);
    EXPECT_NE(Text(refused).find("Unable to retrieve a template for the name passed"), std::string::npos) << Text(refused);

    xmlNode* page = Page();
    xmlNode* connector = Find(page, "AnnotationElement", "ServerReference", "28");
    ASSERT_NE(connector, nullptr);
    std::vector<xmlNode*> drawn;
    for (xmlNode* part : Elements(Find(connector, "Parts")))
        if (Find(part, "SmartLabel", "SymbolReference", "Labels\\Stream Data.sym")) drawn.push_back(part);
    ASSERT_EQ(drawn.size(), 2u) << Dump(connector); // the sample's label and the script's
    xmlNode* label = Find(drawn[1], "Label");
    EXPECT_EQ(Attribute(label, "Frame"), "21");
    EXPECT_EQ(Attribute(label, "Case"), "1");
    EXPECT_EQ(Attribute(drawn[1], "Category"), "Stream");
    xmlNode* transform = Find(drawn[1], "Transform");
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(Attribute(transform, "ShiftX"), "0.3");
    EXPECT_EQ(Attribute(transform, "ShiftY"), "0.15");
    EXPECT_EQ(Attribute(Find(drawn[1], "Attach"), "x"), "0.33");
}

TEST_F(ModifyLabelsTest, RefusedLabelsLeaveThePageAsItWas)
{
    const std::string before = Dump(Page());
    const std::string existing = "80"; // S-2's label
    struct Row {
        std::string actions;
        std::string hresult;
        std::string desc;
    } rows[] = {
        {R"(<Construct><AnnotationElement ClientId="x1"><SubClass><Label/></SubClass><Primitive/></AnnotationElement></Construct>)",
         "0x80004005", "No SmartLabel element"},
        {R"(<Construct><AnnotationElement ClientId="x2"><SubClass><Label/></SubClass><Primitive><SmartLabel/></Primitive></AnnotationElement></Construct>)",
         "0x80004005", "No symbol name passed"},
        {R"(<Construct><AnnotationElement ClientId="x3"><SubClass><Label/></SubClass><Primitive><SmartLabel SymbolReference="Labels\Nothing.sym"/></Primitive></AnnotationElement></Construct>)",
         "0x80004005", "Failed to find label template Nothing"},
        // The stream label refuses a vessel's symbol (13 draws V-101).
        {R"(<Construct><AnnotationElement ClientId="x4"><SubClass><Label/></SubClass><Primitive><SmartLabel SymbolReference="Labels\Stream Data.sym"/></Primitive><AssemblyReference ServerReference="13"/></AnnotationElement></Construct>)",
         "0x80004005", "This item does not have the correct class for this label"},
        {R"(<Construct><AnnotationElement ClientId="x5"><SubClass><Label Frame="999999"/></SubClass><Primitive><SmartLabel SymbolReference="Labels\Stream Data.sym"/></Primitive></AnnotationElement></Construct>)",
         "0x8004B001", ""},
        {R"(<Construct><AnnotationElement ClientId="x6"><SubClass><Label/></SubClass><Primitive><SmartLabel SymbolReference="Labels\Stream Data.sym"/></Primitive><AssemblyReference ServerReference="999999"/></AnnotationElement></Construct>)",
         "0x8004B001", ""},
        {EditLabel(existing, R"(<Field Id="9" Value="1"/>)"), "0x80070057", "no field with Id '9'"},
        {"<Modify><AnnotationElement ServerReference=\"80\"><SubClass><Label Case=\"1x\"/></SubClass><Primitive><SmartLabel/></Primitive></AnnotationElement></Modify>",
         "0x80070057", "Case"},
        {"<Modify><AnnotationElement ServerReference=\"80\"><SubClass><Label Case=\"99999999999\"/></SubClass><Primitive><SmartLabel/></Primitive></AnnotationElement></Modify>",
         "0x80070057", "Case"},
        {EditLabel(existing, "", R"(<AssemblyReference ServerReference="25"><Attach x="0.001" y="0.001"/><Leader><Point2d x="nan" y="0.002"/></Leader></AssemblyReference>)"),
         "0x80070057", "nan"},
        {EditLabel(existing, "", R"(<AssemblyReference ServerReference="999999"/>)"), "0x80004005", "Labelled symbol doesn't exist"},
    };
    // One session: bob views the diagram, then every message is sent; each step carries the
    // events that followed it.
    std::string steps = BobViews();
    for (const Row& row : rows)
        steps += Modify(row.actions);
    xmlNode* transcript = Transcript(steps);
    ASSERT_NE(transcript, nullptr);
    std::vector<Step> answered = Steps(transcript);
    ASSERT_EQ(answered.size(), 1 + std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        xmlNode* failure = answered[1 + i].element;
        ASSERT_EQ(Name(failure), "Failure") << row.actions;
        EXPECT_EQ(Attribute(failure, "HRESULT"), row.hresult) << row.actions;
        EXPECT_NE(Dump(failure).find(row.desc), std::string::npos) << Dump(failure);
        for (const std::string& event : answered[1 + i].events)
            EXPECT_NE(event.rfind("bob ", 0), 0u) << row.actions << ": bob heard " << event;
    }
    // The class refusal tells the user why, in the note the refused call gave on the way, and
    // then its error.
    const std::vector<std::string> told = Messages(answered[1 + 3].element);
    ASSERT_EQ(told.size(), 2u) << Dump(answered[1 + 3].element);
    EXPECT_EQ(told[0], "note: This item does not have the correct class for this label");
    EXPECT_EQ(told[1].rfind("error: ", 0), 0u) << told[1];
    EXPECT_EQ(Dump(Page()), before);
}

// A label hangs on a drawn item of its diagram that presents a plant object. On PFD-100 one naming
// the mark-up line 33, the title text 32, P-101's tag label 16, the frame 3 or V-101's symbol 39
// on PID-101 is refused, new or moved there, and the plant is left as it was; one on V-101's
// symbol 13 is served, and a later process deletes it again.
TEST_F(ModifyLabelsTest, ALabelOnAnythingButADrawnPlantItemOfItsDiagramIsRefusedAndOneOnASymbolIsServed)
{
    auto construct = [](const std::string& clientId, const std::string& on) {
        return R"(<Construct><AnnotationElement ClientId=")" + clientId +
               R"("><SubClass><Label/></SubClass><Primitive><SmartLabel SymbolReference="Labels\Equipment Tag.sym"><Transform ShiftX="0.06" ShiftY="0.1" ScaleFactor="1" RotationAngle="0"/></SmartLabel></Primitive><AssemblyReference ServerReference=")" +
               on + R"("><Attach x="0.06" y="0.12"/></AssemblyReference></AnnotationElement></Construct>)";
    };
    const struct {
        std::string actions;
        const char* hresult;
        const char* says;
    } rows[] = {
        {construct("on markup", "33"), "0x80070057", "presents no plant object"},
        {construct("on text", "32"), "0x80070057", "presents no plant object"},
        {construct("on label", "16"), "0x80070057", "presents no plant object"},
        {construct("on frame", "3"), "0x80070057", "not drawn on this diagram"},
        {construct("on PID-101", "39"), "0x80070057", "not drawn on this diagram"},
        {EditLabel("80", "", R"(<AssemblyReference ServerReference="33"><Attach x="0.1" y="0.1"/></AssemblyReference>)"),
         "0x80004005", "There is no frame behind assembly 33"},
    };
    const std::string page = Dump(Page());
    const std::string before = SavedPlant(plant).ContentsBeyondIds();
    std::string steps;
    for (const auto& row : rows) steps += Modify(row.actions);
    std::vector<xmlNode*> answers = Session(steps);
    ASSERT_EQ(answers.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].actions);
        EXPECT_EQ(Name(answers[i]), "Failure");
        EXPECT_EQ(Attribute(answers[i], "HRESULT"), rows[i].hresult);
        EXPECT_NE(Dump(answers[i]).find(rows[i].says), std::string::npos) << Dump(answers[i]);
    }
    EXPECT_EQ(SavedPlant(plant).ContentsBeyondIds(), before);
    EXPECT_EQ(Dump(Page()), page);

    std::vector<xmlNode*> served = Session(Modify(construct("tag", "13")));
    ASSERT_EQ(served.size(), 1u);
    EXPECT_NE(Name(served[0]), "Failure") << Dump(served[0]);
    std::string holder;
    xmlNode* label = LabelIn(Page(), "ClientId", "tag", holder);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(holder, "13");
    std::vector<xmlNode*> deleted = Session(Modify("<Delete><AnnotationElement ServerReference=\"" +
                                                   Attribute(label, "ServerReference") + "\"/></Delete>"));
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_NE(Name(deleted[0]), "Failure") << Dump(deleted[0]);
    EXPECT_EQ(Dump(Page()), page);
}

// A label shows what its labelled drawing presents, whichever path changes that: on PFD-100 the
// tag label 14 of V-101's symbol 13, P-101's tag label 16 and S-2's stream label 80 on connector
// 25. Each row starts from the sample; the session is served with the plant check and a second
// process pages the label: who holds it, its Frame and the value of its first field, or that it
// is gone. A label whose template cannot show the new object goes with its drawing's change and
// is refused when the label itself is moved there.
TEST_F(ModifyLabelsTest, ALabelShowsWhatItsDrawingPresentsWhateverPathChangesThat)
{
    auto represent = [](const char* drawing, const char* object, const char* subClass) {
        return Modify(std::string("<Modify><AnnotationElement ServerReference=\"") + drawing +
                      "\"><PresentedObjectReference ServerReference=\"" + object + "\"/>" + subClass +
                      "</AnnotationElement></Modify>");
    };
    auto move = [](const char* label, const char* templ, const char* to) {
        return Modify(std::string("<Modify><AnnotationElement ServerReference=\"") + label +
                      "\"><SubClass><Label/></SubClass><Primitive><SmartLabel SymbolReference=\"Labels\\" + templ +
                      ".sym\"/></Primitive><AssemblyReference ServerReference=\"" + to +
                      "\"><Attach x=\"0.2\" y=\"0.1\"/></AssemblyReference></AnnotationElement></Modify>");
    };
    const struct {
        const char* path;
        std::string steps;
        const char* label;
        const char* refused; ///< what the refusal says; null when served
        const char* holder;  ///< null: the label is gone
        const char* frame;
        const char* value;
    } rows[] = {
        {"a symbol re-presented", represent("13", "10", ""), "14", nullptr, "13", "10", "E-101"},
        {"a connector re-presented", represent("25", "21", "<SubClass><Connector/></SubClass>"), "80", nullptr, "25", "21",
         "S-3 Cooled water"},
        {"a plant object replaced", Request("RadAzuDiagram::ReplaceObject", "<Replace From=\"7\" To=\"4\"/>", "alice"), "16",
         nullptr, "15", "4", "V-101"},
        {"a tag label moved to another symbol", move("14", "Equipment Tag", "17"), "14", nullptr, "17", "10", "E-101"},
        {"a symbol re-presented by a stream", represent("13", "20", ""), "14", nullptr, nullptr, "", ""},
        {"a stream label moved to a symbol", move("80", "Stream Data", "13"), "80", "cannot show the object 4", "25", "20",
         "S-2 Pump discharge"},
    };
    const fs::path sample = fs::path(LMQHOST).parent_path() / ".." / "share" / "sample.plant";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        fs::copy_file(sample, plant, fs::copy_options::overwrite_existing);
        std::vector<xmlNode*> answers = Session(row.steps);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(Name(answers[0]) == "Failure", row.refused != nullptr) << Dump(answers[0]);
        if (row.refused) {
            EXPECT_EQ(Attribute(answers[0], "HRESULT"), "0x80070057");
            EXPECT_NE(Dump(answers[0]).find(row.refused), std::string::npos) << Dump(answers[0]);
        }
        std::string holder;
        xmlNode* element = LabelIn(Page(), "ServerReference", row.label, holder);
        if (!row.holder) {
            EXPECT_EQ(element, nullptr);
            continue;
        }
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(holder, row.holder);
        xmlNode* label = Find(element, "Label");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(Attribute(label, "Frame"), row.frame);
        EXPECT_EQ(Each(label, "Field", "Value").at(0), row.value);
    }
}

// A labelled drawing copied, cloned, expanded from a template, or imported with its labels: each
// served with the plant check, and a second process paging the diagram finds every label there
// showing its fields for the diagram and the object its drawing presents.
TEST_F(ModifyLabelsTest, LabelsOfCopiedExpandedOrImportedDrawingsShowTheirDrawingsObjects)
{
    auto copy = [](const char* clone) {
        return Request("RadAzuDiagram::CopyObjects",
                       std::string(R"(<Copy DocumentId="2" dX="0.1" Clone=")") + clone + R"("><Object ServerId="15"/></Copy>)",
                       "alice");
    };
    const struct {
        const char* path;
        std::string steps;
        const char* diagram;
        size_t labels; ///< on the diagram's page afterwards
    } rows[] = {
        {"none", "", kPfd100, 8},
        {"P-101's symbol copied", copy("FALSE"), kPfd100, 9},
        {"P-101's symbol cloned", copy("TRUE"), kPfd100, 9},
        {"a pump skid expanded onto P-101's symbol",
         Request("RadAzuDiagram::ExpandTemplate", R"(<ExpandTemplate Template="PumpSkid" Target="15"/>)", "alice"), kPfd100, 8},
        {"none on PID-101", "", kPid101, 3},
        {"tagged items imported into PID-101",
         "<Request Name=\"RadAzuDiagram::ISOImport\" Client=\"alice\" File=\"" LM_EXAMPLES_DIR "/plantdata/unit-400.xml\"/>",
         kPid101, 5},
    };
    const fs::path sample = fs::path(LMQHOST).parent_path() / ".." / "share" / "sample.plant";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        fs::copy_file(sample, plant, fs::copy_options::overwrite_existing);
        if (!row.steps.empty()) {
            std::vector<xmlNode*> answers = Session(row.steps, {"--templates", kSampleTemplates});
            ASSERT_EQ(answers.size(), 1u);
            ASSERT_NE(Name(answers[0]), "Failure") << Dump(answers[0]);
        }
        std::vector<std::pair<xmlNode*, std::string>> labels;
        xmlNode* page = Page(row.diagram);
        ASSERT_NE(page, nullptr);
        LabelsIn(page, labels);
        EXPECT_EQ(labels.size(), row.labels);
        for (const auto& [label, presented] : labels) {
            SCOPED_TRACE(Dump(label));
            EXPECT_EQ(Attribute(label, "Frame"), presented);
            if (!presented.empty()) EXPECT_FALSE(Each(label, "Field", "Value").empty()) << "no definition for the diagram";
        }
    }
}

// A new label naming both a Frame (E-101, 10) and a drawn item (V-101's symbol 13): it hangs on the
// item and its definition shows what the item presents, not the Frame's object.
TEST_F(ModifyLabelsTest, ALabelGivenAFrameAndAnItemShowsWhatTheItemPresents)
{
    std::vector<xmlNode*> answers = Session(Modify(
        R"(<Construct><AnnotationElement ClientId="both"><SubClass><Label Frame="10"/></SubClass><Primitive><SmartLabel SymbolReference="Labels\Equipment Tag.sym"/></Primitive><AssemblyReference ServerReference="13"><Attach x="0.06" y="0.12"/></AssemblyReference></AnnotationElement></Construct>)"));
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_NE(Name(answers[0]), "Failure") << Dump(answers[0]);
    std::string holder;
    xmlNode* element = LabelIn(Page(), "ClientId", "both", holder);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(holder, "13");
    xmlNode* label = Find(element, "Label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(Attribute(label, "Frame"), "4");
    EXPECT_EQ(Each(label, "Field", "Value"), std::vector<std::string>{"V-101"});
}

} // namespace
