// The modify request end to end: sessions of lmqhost over a copy of the sample plant construct
// plant objects and symbols, change them, and page the diagram in a later process; bad messages
// fail and leave the plant as it was.
#include <iterator>
#include <string>
#include <vector>

#include "lmqhostfixture.h"
#include "modifyfixture.h"

namespace {

using namespace lmqhosttest;

const char kClient[] =
    R"(<Client Id="alice" Privileges="Author Drawing;View Drawing;Markup Drawing;Print Drawing;Export Drawing" Discipline="Process"/>)";

class ModifyTest : public LmqhostTest {
protected:
    void SetUp() override
    {
        LmqhostTest::SetUp();
        plant = dir / "plant.db";
        fs::copy_file(fs::path(LMQHOST).parent_path() / ".." / "share" / "sample.plant", plant);
        // The ids of the sample's items, as its diagrams show them.
        std::vector<xmlNode*> found = Session(Request("DwgManagement::ListDiagrams", "<Document/>") + OpenAll(), false);
        ASSERT_EQ(found.size(), 2u);
        pid = Attribute(Find(found[0], "Document", "Name", "PID-101"), "ServerReference");
        xmlNode* vessel = Find(found[1], "PresentedObjectReference", "Name", "V-101");
        ASSERT_NE(vessel, nullptr);
        vesselObject = Attribute(vessel, "ServerReference");
        vesselSymbol = Attribute(vessel->parent, "ServerReference");
        std::vector<xmlNode*> other = Session(
            Request("RadAzuDiagram::Open", "<Document ServerReference=\"" + pid + "\" Start=\"0\" Count=\"1\"/>"), false);
        ASSERT_EQ(other.size(), 1u);
        otherFrame = Attribute(Find(other[0], "AnnotationElement"), "ServerReference");
        ASSERT_NE(otherFrame, "");
    }
    /// A Modify action of the V-101 symbol with these children of its Primitive.
    std::string VesselAction(const std::string& primitive) const
    {
        return "<Modify><AnnotationElement ServerReference=\"" + vesselSymbol +
               "\"><PresentedObjectReference ServerReference=\"" + vesselObject + "\"/><Primitive>" + primitive +
               "</Primitive></AnnotationElement></Modify>";
    }
    std::string ModifyVessel(const std::string& primitive) const { return Modify("2", VesselAction(primitive)); }
    /// A Modify action of the V-101 symbol that makes it present the object with this id.
    std::string PresentingVessel(const std::string& id) const
    {
        return "<Modify><AnnotationElement ServerReference=\"" + vesselSymbol +
               "\"><PresentedObjectReference ServerReference=\"" + id + "\"/></AnnotationElement></Modify>";
    }
    /// The answers of a session of these steps over the plant (saving its changes when asked).
    std::vector<xmlNode*> Session(const std::string& steps, bool save)
    {
        std::vector<std::string> args{"--db", plant.string()};
        if (save) args.push_back("--save");
        args.push_back("--script");
        args.push_back(Write("session.xml", std::string("<Session>") + kClient + steps + "</Session>").string());
        HostRun r = Lmqhost(args);
        EXPECT_EQ(r.status, ScriptStatus(r.out)) << r.err;
        documents.push_back(Parse(r.out));
        if (!documents.back()) {
            ADD_FAILURE() << r.out;
            return {};
        }
        return Answers(xmlDocGetRootElement(documents.back().get()));
    }
    static std::string Request(const std::string& name, const std::string& body)
    {
        return "<Request Name=\"" + name + "\" Client=\"alice\">" + body + "</Request>\n";
    }
    static std::string Modify(const std::string& documentId, const std::string& actions)
    {
        return Request("RadAzuDiagram::Modify", "<Modifications DocumentId=\"" + documentId + "\">" + actions +
                                                    "</Modifications>");
    }
    static std::string OpenAll()
    {
        return Request("RadAzuDiagram::Open", R"(<Document ServerReference="2" Start="0" Count="100"/>)");
    }

    fs::path plant;
    std::vector<XmlDoc> documents;
    std::string pid, vesselObject, vesselSymbol, otherFrame;
};

/// A new vessel and a symbol presenting it, and a Modify of that symbol placed before both and
/// naming it by its client id in other letters: the Modify still runs last.
const char kConstructAndModify[] = R"(
  <Modify><AnnotationElement ClientId="SYM-new" Category="Equipment">
    <PresentedObjectReference ClientId="obj-new"/>
    <Primitive><Style BaseStyle="Heavy"><Width Value="0.0007"/><Colour Value="255"/></Style>
      <SymbolInstance SymbolReference="Equipment\Tank.sym">
        <Transform ShiftX="0.3" ShiftY="0.2005" ScaleFactor="2" RotationAngle="1.5707963" IsReflected="True"/>
        <SymbolParameter Name="Height" Value="0.0125"/><SymbolParameter Name="Width" Value="0.004"/>
      </SymbolInstance></Primitive>
  </AnnotationElement></Modify>
  <Group><Construct><PresentedObjectReference Type="ProcessVessel" ClientId="OBJ-NEW" DefaultSymbol="Equipment\Vessel.sym"/></Construct></Group>
  <Construct><AnnotationElement ClientId="sym-NEW">
    <SubClass><EquipmentAnnotation/></SubClass>
    <PresentedObjectReference ClientId="obj-new"/>
    <Primitive><SymbolInstance SymbolReference="Equipment\Vessel.sym"><Transform ShiftX="0.01" ShiftY="0.02" ScaleFactor="1" RotationAngle="0"/></SymbolInstance></Primitive>
  </AnnotationElement></Construct>)";

/// What the client sent, as the diagram writer hands it back.
void ExpectTheSymbolAsSent(xmlNode* answer)
{
    xmlNode* symbol = Find(answer, "AnnotationElement", "ClientId", "sym-NEW");
    ASSERT_NE(symbol, nullptr) << Dump(answer);
    EXPECT_EQ(Attribute(symbol, "Category"), "Equipment");
    xmlNode* presented = Find(symbol, "PresentedObjectReference");
    ASSERT_NE(presented, nullptr);
    EXPECT_EQ(Attribute(presented, "Type"), "ProcessVessel");
    EXPECT_EQ(Attribute(presented, "ClientId"), "OBJ-NEW");
    EXPECT_EQ(Attribute(presented, "DefaultSymbol"), "Equipment\\Tank.sym");
    xmlNode* instance = Find(symbol, "SymbolInstance");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(Attribute(instance, "SymbolReference"), "Equipment\\Tank.sym");
    xmlNode* transform = Find(instance, "Transform");
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(Attribute(transform, "ShiftX"), "0.3");
    EXPECT_EQ(Attribute(transform, "ShiftY"), "0.2005");
    EXPECT_EQ(Attribute(transform, "ScaleFactor"), "2");
    EXPECT_EQ(Attribute(transform, "RotationAngle"), "1.5707963");
    EXPECT_EQ(Attribute(transform, "IsReflected"), "True");
    std::vector<std::string> parameters;
    for (xmlNode* p : Elements(instance))
        if (Name(p) == "SymbolParameter") parameters.push_back(Attribute(p, "Name") + "=" + Attribute(p, "Value"));
    EXPECT_EQ(parameters, (std::vector<std::string>{"Height=0.0125", "Width=0.004"}));
    xmlNode* style = Find(symbol, "Style");
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(Attribute(style, "BaseStyle"), "Heavy");
    EXPECT_EQ(Attribute(Find(style, "Colour"), "Value"), "255");
    EXPECT_EQ(Attribute(Find(style, "Width"), "Value"), "0.0007");
}

TEST_F(ModifyTest, AConstructedSymbolAndItsPlantObjectCarryWhatWasSentAndASecondProcessPagesThem)
{
    const std::string size = Request("RadAzuDiagram::GetDiagramSize", R"(<Document ServerReference="2" Status="1"/>)");
    std::vector<xmlNode*> answers = Session(size + Modify("2", kConstructAndModify) + size + OpenAll(), true);
    ASSERT_EQ(answers.size(), 4u);
    // Success answers the document post-processing's result: S_FALSE with nothing deferred.
    EXPECT_EQ(Attribute(answers[1], "HRESULT"), "0x00000001") << Dump(answers[1]);
    int before = std::stoi(Attribute(Find(answers[0], "Document"), "ObjectCount"));
    EXPECT_EQ(std::stoi(Attribute(Find(answers[2], "Document"), "ObjectCount")), before + 1);
    ExpectTheSymbolAsSent(answers[3]);

    // The page lists are each process's own: the later one sizes before it pages.
    std::vector<xmlNode*> later =
        Session(size +
                    Request("RadAzuDiagram::LoadDiagram", R"(<Document ServerReference="2" Status="1" Start="0" Count="100" Last="1"/>)"),
                false);
    ASSERT_EQ(later.size(), 2u);
    ExpectTheSymbolAsSent(later[1]);
}

TEST_F(ModifyTest, ResendingWhatIsStoredAndDroppingTheParametersAndStyleParts)
{
    // The sample's V-101 symbol sent back with a new angle, no parameters and a bare Style.
    std::vector<xmlNode*> answers = Session(
        ModifyVessel(R"(<Style BaseStyle="Thin"/><SymbolInstance><Transform RotationAngle="0.7853982"/></SymbolInstance>)") +
            OpenAll(),
        true);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(Attribute(answers[0], "HRESULT"), "0x00000001") << Dump(answers[0]);
    xmlNode* symbol = Find(answers[1], "AnnotationElement", "ServerReference", vesselSymbol);
    ASSERT_NE(symbol, nullptr);
    xmlNode* transform = Find(symbol, "Transform");
    EXPECT_EQ(Attribute(transform, "RotationAngle"), "0.7853982");
    EXPECT_NE(Attribute(transform, "ShiftX"), "") << "an absent attribute leaves its value";
    xmlNode* style = Find(symbol, "Style");
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(Attribute(style, "BaseStyle"), "Thin");
    EXPECT_EQ(Find(style, "Colour"), nullptr);
    EXPECT_EQ(Find(style, "Width"), nullptr);
}

TEST_F(ModifyTest, BadInputFailsWithItsMessageAndLeavesThePlantAsItWas)
{
    struct Row {
        std::string message;
        const char* hresult;
        std::string description;
    };
    const std::string valid = kConstructAndModify;
    const Row rows[] = {
        {Request("RadAzuDiagram::Modify", "<Modifications><Modify/></Modifications>"), "0x80004005",
         "A document reference was not sent in the XML message"},
        {Modify("999", valid), "0x8004B001", "Cannot complete action as diagram is not defined"},
        // An id that is no whole number is refused, never read as the number it begins with.
        {Modify("4294967298", valid), "0x80070057", "The value '4294967298' of DocumentId is not a whole number"},
        {Modify("abc", valid), "0x80070057", "The value 'abc' of DocumentId is not a whole number"},
        {Modify("2x", valid), "0x80070057", "The value '2x' of DocumentId is not a whole number"},
        {Modify("", valid), "0x80070057", "The value '' of DocumentId is not a whole number"},
        // An action no one knows, after ones that would succeed, or in a message that asks for nothing.
        {Modify("2", valid + "<Frobnicate/>"), "0x80004005", "Unknown node name, Frobnicate was passed"},
        {Modify("0", "<modify/>"), "0x80004005", "Unknown node name, modify was passed"},
        {Modify("2", "<Group><Group><Delete/></Group><Frobnicate><Foo/></Frobnicate></Group>"), "0x80004005",
         "Unknown node name, Frobnicate was passed"},
        {Modify(vesselObject, valid), "0x80070057", "The object with id " + vesselObject + " is not a diagram"},
        {Modify("2", "<Modify/>"), "0x80004005", "Invalid XML"},
        {Modify("2", "<Modify><PresentedObjectReference ServerReference=\"" + vesselObject + "\"/></Modify>"), "0x80004005",
         "Unknown node name, PresentedObjectReference was passed"},
        {Modify("2", "<Construct/>"), "0x80004005", "Invalid XML"},
        {Modify("2", "<Modify><AnnotationElement/></Modify>"), "0x80004005",
         "No client or server id specified by the element"},
        {Modify("2", R"(<Modify><AnnotationElement ClientId="nobody"/></Modify>)"), "0x80004005",
         "Cannot find referenced equipment frame with client ID nobody"},
        {Modify("2", R"(<Modify><AnnotationElement ClientId="h1"><PresentedObjectReference ClientId="h1" Type="Hold"/></AnnotationElement></Modify>)"),
         "0x80004005", "Cannot find referenced equipment frame with client ID h1"},
        // A frame of PID-101 and a plant object are no frames of PFD-100.
        {Modify("2", "<Modify><AnnotationElement ServerReference=\"" + otherFrame + "\"/></Modify>"), "0x80070057",
         "The object with id " + otherFrame + " is not drawn on this diagram"},
        {Modify("2", "<Modify><AnnotationElement ServerReference=\"" + vesselObject + "\"/></Modify>"), "0x80070057",
         "The object with id " + vesselObject + " is not drawn on this diagram"},
        {Modify("2", valid + "<Construct><AnnotationElement ServerReference=\"" + otherFrame +
                         "\"><SubClass><EquipmentAnnotation/></SubClass></AnnotationElement></Construct>"),
         "0x80070057", "The object with id " + otherFrame + " is not drawn on this diagram"},
        // A new arrow lies on a connector of the diagram: one naming none would lie on no frame.
        {Modify("2", R"(<Construct><AnnotationElement ClientId="a1"><SubClass><Arrow Orientation="Positive"/></SubClass>)"
                     R"(<AssemblyReference ServerReference="00"><Attach PrimitiveIndex="1" Parameter="0.5"/></AssemblyReference>)"
                     R"(<Primitive><SymbolInstance SymbolReference="Arrows\Flow.sym"/></Primitive></AnnotationElement></Construct>)"),
         "0x80070057", "The arrow 'a1' names no connector drawn on this diagram that it lies on"},
        {Modify("2", R"(<Construct><AnnotationElement ClientId="a2"><SubClass><Arrow/></SubClass></AnnotationElement></Construct>)"),
         "0x80070057", "The arrow 'a2' names no connector drawn on this diagram that it lies on"},
        // A drawn item named as a plant object to delete: S-3's end feature.
        {Modify("2", R"(<Delete><PresentedObjectReference ServerReference="30"/></Delete>)"), "0x80070057",
         "The object with id 30 is no plant object: a drawn item is deleted by its AnnotationElement"},
        // An annotation of PFD-100 annotating PID-101's line 53.
        {Modify("2", R"(<Construct><AnnotationElement ClientId="a"><SubClass><Symbol/></SubClass><Primitive>)"
                     R"(<SymbolInstance SymbolReference="n.sym"/></Primitive><AssemblyReference ServerReference=")" +
                         otherFrame + R"("/></AnnotationElement></Construct>)"),
         "0x80070057", "The object with id " + otherFrame + " is not drawn on this diagram"},
        {Modify("2", R"(<Construct><PresentedObjectReference Type="Schematic" ClientId="x"/></Construct>)"), "0x80004005",
         "Unable to find the class required for this objectsymbol - Schematic"},
        {Modify("2", R"(<Construct><PresentedObjectReference Type="NoSuchClass" ClientId="x"/></Construct>)"), "0x80004005",
         "Unable to find the class required for this objectsymbol - NoSuchClass"},
        // A drawn item presents a plant object: a connector, the diagram, its set or the frame
        // itself is refused, after actions that would succeed.
        {Modify("2", valid + PresentingVessel("22")), "0x80070057",
         "The object with id 22 is no plant object a drawn item can present"},
        {Modify("2", valid + PresentingVessel("2")), "0x80070057",
         "The object with id 2 is no plant object a drawn item can present"},
        {Modify("2", valid + PresentingVessel("1")), "0x80070057",
         "The object with id 1 is no plant object a drawn item can present"},
        {Modify("2", valid + PresentingVessel(vesselSymbol)), "0x80070057",
         "The object with id " + vesselSymbol + " is no plant object a drawn item can present"},
        {Modify("2", valid + PresentingVessel("3")), "0x80070057", // PFD-100's schematic
         "The object with id 3 is no plant object a drawn item can present"},
        {Modify("2", valid + PresentingVessel("52")), "0x80070057", // PID-101's pipe segment
         "The object with id 52 is no plant object a drawn item can present"},
        // The id respelt is the same connector.
        {Modify("2", valid + PresentingVessel(" +0022 ")), "0x80070057",
         "The object with id 22 is no plant object a drawn item can present"},
        // Many actions that succeed, and a failure in the last of them.
        {Modify("2", valid + VesselAction(R"(<SymbolInstance><Transform ShiftX="abc"/></SymbolInstance>)")),
         "0x80070057", "The value 'abc' of ShiftX is not a number"},
        {ModifyVessel(R"(<SymbolInstance><Transform ScaleFactor="1e999"/></SymbolInstance>)"), "0x80070057",
         "The value '1e999' of ScaleFactor is not a number"},
        {ModifyVessel(R"(<SymbolInstance><SymbolParameter Name="H" Value="nan"/></SymbolInstance>)"), "0x80070057",
         "The value 'nan' of Value is not a number"},
    };
    // One saving session sends every message, each followed by the diagram paged again; a later
    // process pages what was saved.
    std::string steps = OpenAll();
    for (const Row& row : rows)
        steps += row.message + OpenAll();
    std::vector<xmlNode*> answers = Session(steps, true);
    ASSERT_EQ(answers.size(), 1 + 2 * std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.message);
        xmlNode* failure = answers[1 + 2 * i];
        EXPECT_EQ(Attribute(failure, "HRESULT"), row.hresult);
        std::string text = Text(failure);
        EXPECT_EQ(ErrorAttribute(text.substr(0, text.find("/>") + 2), "Desc"), row.description);
        EXPECT_EQ(Dump(answers[0]), Dump(answers[2 + 2 * i]));
    }
    std::vector<xmlNode*> later = Session(OpenAll(), false);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(Dump(answers[0]), Dump(later[0])) << "the saved plant changed";
}

// A presented object named by a client id is checked as the lookup resolves it: the symbol this
// message made is a frame, not a plant object, whichever id names it.
TEST_F(ModifyTest, AFrameNamedByItsClientIdIsNoPresentedObject)
{
    const std::string byClientId = "<Modify><AnnotationElement ServerReference=\"" + vesselSymbol +
                                   "\"><PresentedObjectReference ClientId=\"sym-NEW\"/></AnnotationElement></Modify>";
    std::vector<xmlNode*> answers = Session(OpenAll() + Modify("2", kConstructAndModify + byClientId) + OpenAll(), true);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(Attribute(answers[1], "HRESULT"), "0x80070057");
    const std::string text = Text(answers[1]);
    const std::string desc = ErrorAttribute(text.substr(0, text.find("/>") + 2), "Desc");
    EXPECT_EQ(desc.rfind("The object with id ", 0), 0u) << desc;
    EXPECT_NE(desc.find(" is no plant object a drawn item can present"), std::string::npos) << desc;
    EXPECT_EQ(Dump(answers[0]), Dump(answers[2])) << "nothing of the message stays";
}

TEST_F(ModifyTest, MessagesThatAskForNothingSucceedAndChangeNothing)
{
    const std::string rows[] = {
        R"(<Modifications DocumentId="0"><Modify/></Modifications>)",
        R"(<Modifications DocumentId=" -4 "><Modify/></Modifications>)",
        // an item deleted since the client drew it changes nothing
        R"(<Modifications DocumentId="2"><Modify><AnnotationElement ServerReference="99999"/></Modify></Modifications>)",
    };
    // One saving session sends them all, each followed by the diagram paged again.
    std::string steps = OpenAll();
    for (const std::string& row : rows)
        steps += Request("RadAzuDiagram::Modify", row) + OpenAll();
    std::vector<xmlNode*> answers = Session(steps, true);
    ASSERT_EQ(answers.size(), 1 + 2 * std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i]);
        EXPECT_EQ(Name(answers[1 + 2 * i]), "Answer") << Dump(answers[1 + 2 * i]);
        EXPECT_EQ(Dump(answers[0]), Dump(answers[2 + 2 * i]));
    }
}

} // namespace

namespace {

TEST_F(ModifyTest, AnObjectMadeByAFailedMessageIsNotFoundByItsClientIdLater)
{
    const std::string vessel = R"(<Construct><PresentedObjectReference Type="ProcessVessel" ClientId="tmp"/></Construct>)";
    const std::string symbol = R"(<Construct><AnnotationElement ClientId="tmp-symbol"><SubClass><EquipmentAnnotation/></SubClass>
        <PresentedObjectReference ClientId="TMP"/><Primitive><SymbolInstance SymbolReference="a.sym"/></Primitive></AnnotationElement></Construct>)";
    std::vector<xmlNode*> answers =
        Session(Modify("2", vessel + VesselAction(R"(<SymbolInstance><Transform ShiftX="abc"/></SymbolInstance>)")) +
                    Modify("2", symbol) + Modify("2", vessel + symbol) + OpenAll(),
                true);
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(Attribute(answers[0], "HRESULT"), "0x80070057");
    // The vessel of the failed message was rolled back: its client id names nothing now.
    std::string failure = Text(answers[1]);
    EXPECT_EQ(ErrorAttribute(failure.substr(0, failure.find("/>") + 2), "Desc"),
              "Cannot find referenced equipment frame with client ID TMP");
    EXPECT_EQ(Attribute(answers[2], "HRESULT"), "0x00000001") << Dump(answers[2]);
    xmlNode* drawn = Find(answers[3], "AnnotationElement", "ClientId", "tmp-symbol");
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(Attribute(Find(drawn, "PresentedObjectReference"), "ClientId"), "tmp");
}

} // namespace
