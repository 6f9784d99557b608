// Plant data export end to end: lmqhost sessions export the sample's diagrams (equipment with
// their class views and positions, texts; on the piping diagram nozzles and pipes too), refuse
// a reference that names no diagram, and export what an import has just drawn.
#include <map>
#include <regex>
#include <string>
#include <vector>
#include "modifyfixture.h"
#include "plantsessionfixture.h"

namespace {

using namespace lmqhosttest;
using Lines = std::vector<std::string>;

// The tests post requests through the fixture's Session, take an answer's Diagram group with
// DiagramOf, then flatten the XML into lines with Outline or Items. Comparing whole lists of lines
// makes a missing, extra or reordered element or attribute fail the test, and a failure prints
// both lists. The helpers are static and keep no state, so a test can apply them to several
// answers in turn.
class ISOExportTest : public PlantSessionTest {
protected:
    // The reference goes into the attribute as it stands, without escaping, which lets a test send
    // a reference that is no number, such as "abc". The last argument is the place where a
    // client's name goes; these tests leave it empty.
    static std::string Export(const std::string& reference)
    {
        return Request("RadAzuDiagram::GetISOExportData", "<Export ServerReference=\"" + reference + "\"/>", "");
    }
    /// The Diagram group of an answer.
    static xmlNode* DiagramOf(xmlNode* answer)
    {
        // A null answer, or one with no Response or no Diagram in it, gives nullptr. Callers
        // therefore assert on the result first and dump the answer, so that an unexpected Failure
        // shows its text.
        xmlNode* response = answer ? Find(answer, "Response") : nullptr;
        return response ? Find(response, "Diagram") : nullptr;
    }
    /// An element and what it holds, one line each: its name and attributes in order ("Name a=1
    /// b=2"), nested lines led by ">" per level.
    static Lines Outline(xmlNode* element, const std::string& lead = "")
    {
        // A null element becomes one line that matches no expected outline, so the comparison
        // fails with a readable difference instead of a crash.
        if (!element) return {"<none>"};
        // The lead holds one ">" for each level above this element, so the nesting shows in the
        // text: a Connect inside a PipeSegment inside the outlined run starts with ">>Connect".
        std::string line = lead + Name(element);
        // This walks libxml2's linked list of attributes, which is in document order. The expected
        // lines therefore fix the order of the attributes as well as their values, and an empty
        // value leaves the line ending in "=", as in "Symbol=".
        for (xmlAttr* a = element->properties; a; a = a->next)
            line += " " + std::string(reinterpret_cast<const char*>(a->name)) + "=" +
                    Attribute(element, reinterpret_cast<const char*>(a->name));
        Lines lines{line};
        // The element's own line comes first and each child's whole outline follows before the
        // next sibling, so the lines read in document order.
        for (xmlNode* child : Elements(element))
            for (const std::string& nested : Outline(child, lead + ">"))
                lines.push_back(nested);
        return lines;
    }
    /// The children of an element, each as its name and ID (a Text: its ServerReference).
    static Lines Items(xmlNode* element)
    {
        Lines items;
        // An exported Text is identified by its ServerReference, the others here by a prefixed ID:
        // the list reads "Equipment XMP_4" but "Text 32". Document order is kept, which lets a
        // test use the positions in this list as indexes into Elements.
        for (xmlNode* child : Elements(element))
            items.push_back(Name(child) + " " + Attribute(child, Name(child) == "Text" ? "ServerReference" : "ID"));
        return items;
    }
};

TEST_F(ISOExportTest, TheSampleDiagramsAnswerTheirEquipmentWithClassViewsPositionsAndTexts)
{
    // One session serves the four exports and the answers are read by position: 0 is the flow
    // diagram, 1 the piping diagram, 2 the malformed reference and 3 the reference to a text.
    std::vector<xmlNode*> answers = Session(Export("2") + Export("37") + Export("abc") + Export("32"));
    ASSERT_EQ(answers.size(), 4u);
    xmlNode* pfd = DiagramOf(answers[0]);
    ASSERT_NE(pfd, nullptr) << Dump(answers[0]);
    EXPECT_EQ(Attribute(pfd, "ServerReference"), "2");
    // The list is exact, so an exported stream would make it fail. It also fixes the positions
    // used below: 0 is V-101 and 3 is the text.
    EXPECT_EQ(Items(pfd), (Lines{"Equipment XMP_4", "Equipment XMP_7", "Equipment XMP_10", "Text 32"}))
        << "the streams fit no rule";
    // V-101 has two nozzles, and the class view gives one Nozzles.Mark line for each of them, N1
    // and N2, under the same attribute name. These come from the plant data; a Nozzle element
    // would be a separate child of the equipment.
    EXPECT_EQ(Outline(Elements(pfd)[0]), (Lines{
                                             "Equipment Name=V-101 TagName=V-101 Type=ProcessVessel ID=XMP_4 ServerReference=4",
                                             ">GenericAttributes Set=EquipmentData",
                                             ">>GenericAttribute Name=ItemNumber Format=string Value=V-101",
                                             ">>GenericAttribute Name=Nozzles.Mark Format=string Value=N1",
                                             ">>GenericAttribute Name=Nozzles.Mark Format=string Value=N2",
                                             ">Position X=0.06 Y=0.12 Scale=1 Rotation=0 Symbol=",
                                         }))
        << "no Nozzle: none is connected to a pipe";
    EXPECT_EQ(Outline(Elements(pfd)[3]), Lines{"Text ServerReference=32 Width=0.12 Height=0.03"});

    xmlNode* pid = DiagramOf(answers[1]);
    ASSERT_NE(pid, nullptr) << Dump(answers[1]);
    // The drawn nozzles are plant items of their own; the pipes stand for their connections.
    EXPECT_EQ(Items(pid), (Lines{"Equipment XMP_4", "Equipment XMP_5", "Equipment XMP_6", "Equipment XMP_7",
                                 "Equipment XMP_8", "Equipment XMP_9", "Equipment XMP_10", "Equipment XMP_11",
                                 "Equipment XMP_12", "PipingNetworkSystem XMP_51", "PipingNetworkSystem XMP_57",
                                 "Text 63"}));
    // Position 1 is nozzle 5, the item after its vessel. As an item of its own it has its own set
    // with a single Mark, and its Parent names the owner as tag and id, "V-101{4}".
    EXPECT_EQ(Outline(Elements(pid)[1]), (Lines{
                                             "Equipment Name=V-101/N1 TagName=V-101/N1 Type=Nozzle ID=XMP_5 ServerReference=5",
                                             ">GenericAttributes Set=NozzleData",
                                             ">>GenericAttribute Name=Mark Format=string Value=N1",
                                             ">Position X=0.05 Y=0.12 Scale=1 Rotation=0 Symbol=",
                                             ">Parent Identifier=V-101{4}",
                                         }));
    // The single line also says that the system has no children: this sample pipe is exported
    // without runs, unlike the imported pipes in the later tests.
    EXPECT_EQ(Outline(Elements(pid)[9]),
              Lines{"PipingNetworkSystem Name=100-CW-001-2\" TagName=100-CW-001-2\" ID=XMP_51 ServerReference=51"});

    // The bad references do not stop the session: each gets its own Failure while the two exports
    // before them are answered in full. 0x80070057 is the Windows code E_INVALIDARG.
    EXPECT_EQ(Name(answers[2]), "Failure");
    EXPECT_EQ(Attribute(answers[2], "HRESULT"), "0x80070057"); // "abc" is no whole number
    EXPECT_NE(Dump(answers[2]).find("<Message Kind=\"error\">"), std::string::npos) << Dump(answers[2]);
    // Here the number is well formed and names an existing object, the Text listed on the flow
    // diagram above, so the refusal depends on what the object is and not on how the reference is
    // written.
    EXPECT_EQ(Name(answers[3]), "Failure") << "a text is no diagram";
    EXPECT_EQ(Attribute(answers[3], "HRESULT"), "0x80070057");
}

TEST_F(ISOExportTest, WhatAnImportDrewIsExportedWithItsIdentityItsSetsAndItsLoop)
{
    // Positions in the document are a thousand times those in the export: X 2500 and Y -1200 come
    // back as 2.5 and -1.2. The instrument sits in a loop that has no tag of its own, and the pump
    // has a set, Duty, that its class view does not supply.
    const std::string import = Request("RadAzuDiagram::ISOImport", R"(<PlantModel ServerReference="37" ImportGenericAttributes="1">
<Equipment ID="E-1" ComponentClass="CentrifugalPump" TagName="P-201" SymbolFile="Equipment\Pumps\Centrifugal.sym">
  <Position><Location X="2500" Y="-1200"/></Position>
  <GenericAttributes Set="Duty"><GenericAttribute Name="Flow" Value="12"/><GenericAttribute Name="Head" Value="30"/></GenericAttributes></Equipment>
<InstrumentLoop><ProcessInstrument ID="I-1" ComponentClass="Instrument" TagName="FI-201" SymbolFile="Instruments\Bubble.sym">
  <Position><Location X="0" Y="3000"/></Position></ProcessInstrument></InstrumentLoop>
</PlantModel>)", "");
    std::vector<xmlNode*> answers = Session(import + Export("37"));
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_EQ(Attribute(answers[0], "HRESULT"), "0x00000000") << Dump(answers[0]);
    xmlNode* pid = DiagramOf(answers[1]);
    ASSERT_NE(pid, nullptr) << Dump(answers[1]);
    std::vector<xmlNode*> items = Elements(pid);
    // The new items follow the sample's twelve, so the pump is at 12, the loop at 13 and the
    // instrument at 14. The check is fatal because the lines below index up to 14.
    ASSERT_EQ(items.size(), 15u) << Dump(pid) << " the sample's twelve, then the pump, the loop and its instrument";
    // The import assigns the ids, so they are read from the answer and not written into the test.
    // The loop's reference serves as the instrument's id too, since the two elements stand for the
    // same plant object.
    const std::string pump = Attribute(items[12], "ServerReference"), instrument = Attribute(items[13], "ServerReference");
    // Number=2 matches the two attributes of the imported set, Flow and Head. The class view's own
    // set, EquipmentData, follows with no number and no attributes.
    EXPECT_EQ(Outline(items[12]), (Lines{
                                      "Equipment OriginalNode=Equipment Name=P-201 TagName=P-201 Type=CentrifugalPump ID=XMP_" +
                                          pump + " ServerReference=" + pump,
                                      ">GenericAttributes Number=2 Set=Duty",
                                      ">>GenericAttribute Name=Flow Format=string Value=12",
                                      ">>GenericAttribute Name=Head Format=string Value=30",
                                      ">GenericAttributes Set=EquipmentData",
                                      ">Position X=2.5 Y=-1.2 Scale=1 Rotation=0 Symbol=Equipment\\Pumps\\Centrifugal.sym",
                                  }));
    // The loop takes its name and tag, FI-201, from the instrument, and OriginalNode keeps the
    // element name the instrument was imported under. The prefix INS_ keeps the loop's ID apart
    // from the instrument's XMP_ ID, though the number is the same.
    EXPECT_EQ(Outline(items[13]),
              Lines{"InstrumentLoop OriginalNode=ProcessInstrument Name=FI-201 TagName=FI-201 Type=Instrument ID=INS_" +
                    instrument + " ServerReference=" + instrument});
    // The Association leads back to the loop through its INS_ ID, so a reader can join the two
    // elements although they are siblings in the Diagram.
    EXPECT_EQ(Outline(items[14]), (Lines{
                                      "ProcessInstrument ID=XMP_" + instrument + " ComponentClass=Instrument TagName=FI-201",
                                      ">PersistentID Identifier=FI-201{" + instrument + "}",
                                      ">Association Type=is a part of ItemID=INS_" + instrument,
                                      ">Position X=0 Y=3 Scale=1 Rotation=0 Symbol=Instruments\\Bubble.sym",
                                  }));
}

TEST_F(ISOExportTest, AnImportedPipeIsExportedAsItsNetworkAndASignalLineInsideItsLoop)
{
    // L-301 lists S2 first: S1 runs from the tank's nozzle to valve V1, S2 on to the pump; a
    // dashed signal line joins FT-301 to FC-301 with one bend.
    const std::string import = Request("RadAzuDiagram::ISOImport", R"(<PlantModel ServerReference="37">
<Equipment ID="T-1" ComponentClass="Tank" TagName="T-301" SymbolFile="Equipment\Vessels\Tank.sym"><Position><Location X="0" Y="0"/></Position><Nozzle TagName="N1"/></Equipment>
<Equipment ID="P-1" ComponentClass="CentrifugalPump" TagName="P'301" SymbolFile="Equipment\Pumps\Centrifugal.sym"><Position><Location X="4000" Y="500"/></Position></Equipment>
<PipingNetworkSystem TagName="L-301">
  <PipingNetworkSegment TagName="S2"><Connection FromID="V1" ToID="P'301"/><NominalDiameter Value="100" Units="mm"/>
    <CenterLine ID="C2"><Coordinate X="1000" Y="0"/><Coordinate X="1000" Y="500"/><Coordinate X="4000" Y="500"/></CenterLine></PipingNetworkSegment>
  <PipingNetworkSegment TagName="S1"><Connection FromID="T-301-N1" ToID="V1"/>
    <CenterLine ID="C1"><Coordinate X="0" Y="0"/><Coordinate X="1000" Y="0"/></CenterLine>
    <PipingComponent ID="V1" ComponentClass="GlobeValve" SymbolFile="Valves\Globe.sym"><Position><Location X="1000" Y="0"/></Position></PipingComponent>
  </PipingNetworkSegment></PipingNetworkSystem>
<ProcessInstrument ID="I-1" ComponentClass="Instrument" TagName="FT-301" SymbolFile="Instruments\Bubble.sym"><Position><Location X="500" Y="3000"/></Position></ProcessInstrument>
<InstrumentLoop><ProcessInstrument ID="I-2" ComponentClass="Instrument" TagName="FC-301" SymbolFile="Instruments\Bubble.sym"><Position><Location X="2500" Y="4000"/></Position></ProcessInstrument>
  <SignalLine><Connection FromID="I-1" ToID="I-2"/><CenterLine><Presentation LineType="Dashed"/>
    <Coordinate X="500" Y="3000"/><Coordinate X="500" Y="4000"/><Coordinate X="2500" Y="4000"/></CenterLine></SignalLine></InstrumentLoop>
</PlantModel>)", "");
    std::vector<xmlNode*> answers = Session(import + Export("37"));
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_EQ(Attribute(answers[0], "HRESULT"), "0x00000000") << Dump(answers[0]);
    xmlNode* pid = DiagramOf(answers[1]);
    ASSERT_NE(pid, nullptr) << Dump(answers[1]);
    // The items are looked up by name because their ids are new. V1 has no TagName in the
    // document, so its ID serves as its name. The valve appears twice in the export: here as
    // Equipment with its position, and inside the run as a PipingComponent.
    xmlNode* tank = Find(pid, "Equipment", "Name", "T-301");
    xmlNode* pump = Find(pid, "Equipment", "Name", "P'301");
    xmlNode* valve = Find(pid, "Equipment", "Name", "V1");
    xmlNode* system = Find(pid, "PipingNetworkSystem", "Name", "L-301");
    ASSERT_TRUE(tank && pump && valve && system) << Dump(pid);
    const std::string nozzle = Attribute(Find(tank, "Nozzle"), "ServerReference");
    const std::string v = Attribute(valve, "ServerReference"), p = Attribute(pump, "ServerReference");
    const std::string t = Attribute(tank, "ServerReference");
    // The document's two segments become one run because V1 ends S1 and starts S2; the pipe is not
    // split at a component lying on it.
    ASSERT_EQ(Elements(system).size(), 1u) << "one run, through the valve: " << Dump(system);
    xmlNode* run = Elements(system)[0];
    // The run also holds its identity, its diameter, the valve and a Connection, so only the
    // PipeSegment children are collected, one for each centre line.
    std::vector<xmlNode*> segments;
    for (xmlNode* child : Elements(run))
        if (Name(child) == "PipeSegment") segments.push_back(child);
    ASSERT_EQ(segments.size(), 2u) << Dump(run);
    // The first segment must be C1 although the document lists S2 first: the run is ordered by
    // flow, from the nozzle to the pump. The outline below proves it, with Identifier=C1 ahead of
    // C2.
    const std::string c1 = Attribute(segments[0], "ServerReference"), c2 = Attribute(segments[1], "ServerReference");
    // The run takes its ID and tag from its first segment, S1, which gives no diameter, hence
    // Value=0. The Connection has the 100 mm of S2 as NominalBore=0.1 in metres. The first Connect
    // names the tank, while the Connection names the nozzle as "<F-id>". Of C2's three coordinates
    // the ends become Start and End, and the bend (1000, 500) becomes Point X=1 Y=0.5.
    EXPECT_EQ(Outline(run), (Lines{
                                "PipingNetworkSegment ID=XMP_" + c1 + " TagName=S1",
                                ">PersistentID Identifier=C1{" + c1 + "}",
                                ">NominalDiameter Value=0 Units=m",
                                ">PipeSegment Identifier=C1 ServerReference=" + c1,
                                ">>Connect From=" + t + " To=" + v,
                                ">>Start X=0 Y=0",
                                ">>End X=1 Y=0",
                                ">PipingComponent ID=XMP_" + v + " TagName=V1 ComponentClass=GlobeValve",
                                ">>PersistentID Identifier=V1{" + v + "}",
                                ">>GenericAttributes Set=EquipmentData",
                                ">PipeSegment Identifier=C2 ServerReference=" + c2,
                                ">>Connect From=" + v + " To=" + p,
                                ">>Start X=1 Y=0",
                                ">>Point X=1 Y=0.5",
                                ">>End X=4 Y=0.5",
                                ">Connection FromID=<F-" + nozzle + "> ToID=P'301{" + p + "} NominalBore=0.1 Unit=m",
                            }));

    xmlNode* loop = Find(pid, "InstrumentLoop");
    ASSERT_NE(loop, nullptr) << Dump(pid);
    // The loop has the id of FT-301, where the signal line starts, although the document puts
    // FT-301 outside the InstrumentLoop element and FC-301 inside it. The FromID expected below
    // confirms whose id it is.
    const std::string ft = Attribute(loop, "ServerReference");
    xmlNode* line = Find(loop, "SignalLine");
    ASSERT_NE(line, nullptr) << Dump(loop);
    xmlNode* fc = Find(pid, "ProcessInstrument", "TagName", "FC-301");
    ASSERT_NE(fc, nullptr);
    // Dropping the four characters of "XMP_" leaves the plain number, so "XMP_95" would give "95",
    // the form used between the braces of an identifier.
    const std::string fcId = Attribute(fc, "ID").substr(4);
    // The line's own ID is copied from the answer, so that entry only settles its place. The
    // identifier is empty because the document gives the signal line and its centre line no ID,
    // and the exact list shows that the dashed line type is not exported.
    EXPECT_EQ(Outline(line), (Lines{
                                 "SignalLine " + std::string("ID=") + Attribute(line, "ID"),
                                 ">PersistentID Identifier=",
                                 ">Connection FromID=FT-301{" + ft + "} ToID=FC-301{" + fcId + "}",
                                 ">Connector",
                                 ">>Start X=0.5 Y=3",
                                 ">>Point X=0.5 Y=4",
                                 ">>End X=2.5 Y=4",
                             }));
    EXPECT_EQ(Attribute(Find(fc, "Association"), "ItemID"), "INS_" + ft) << "the far instrument joins the loop";
}

TEST_F(ISOExportTest, ASheetConnectorLinkedToAnotherDiagramIsExportedWithItsPartnersDiagramAndTheSharedLabel)
{
    // A line leaves PFD-100 at OPC-41 and reaches PID-101 at OPC-42, which the second import links
    // to the first by their drawings and label; PID-101's part carries a flow arrow.
    const std::string first = Request("RadAzuDiagram::ISOImport", R"(<PlantModel ServerReference="2"><Drawing Name="PFD-100"/>
<Equipment ID="T-1" ComponentClass="Tank" TagName="T-401" SymbolFile="Equipment\Vessels\Tank.sym"><Position><Location X="0" Y="0"/></Position></Equipment>
<PipingNetworkSystem TagName="L-401"><PipingNetworkSegment TagName="S41"><Connection FromID="T-401"/>
  <CenterLine ID="C41"><Coordinate X="0" Y="0"/><Coordinate X="1000" Y="0"/></CenterLine>
  <PipeConnectorSymbol ID="OPC-41"><Position><Location X="1000" Y="0"/></Position><CrossPageConnection DrawingName="PID-101" LinkLabel="L7"/></PipeConnectorSymbol>
</PipingNetworkSegment></PipingNetworkSystem></PlantModel>)", "");
    // This part gives only ToID, so the start of its run has to come from the sheet connector,
    // which stands at the centre line's first point, X 3000.
    const std::string second = Request("RadAzuDiagram::ISOImport", R"(<PlantModel ServerReference="37"><Drawing Name="PID-101"/>
<Equipment ID="P-1" ComponentClass="CentrifugalPump" TagName="P-402" SymbolFile="Equipment\Pumps\Centrifugal.sym"><Position><Location X="4000" Y="0"/></Position></Equipment>
<PipingNetworkSystem TagName="L-401"><PipingNetworkSegment TagName="S42"><Connection ToID="P-402"/>
  <CenterLine ID="C42"><Coordinate X="3000" Y="0"/><Coordinate X="4000" Y="0"/></CenterLine>
  <PipeFlowArrow ID="FA-1"><Position><Location X="3500" Y="0"/></Position></PipeFlowArrow>
  <PipeConnectorSymbol ID="OPC-42"><Position><Location X="3000" Y="0"/></Position><CrossPageConnection DrawingName="PFD-100" LinkLabel="L7"/></PipeConnectorSymbol>
</PipingNetworkSegment></PipingNetworkSystem></PlantModel>)", "");
    // The order counts: PFD-100 must already hold OPC-41 when the second import looks for its
    // partner. Only PID-101, the side that made the link, is exported.
    std::vector<xmlNode*> answers = Session(first + second + Export("37"));
    ASSERT_EQ(answers.size(), 3u);
    xmlNode* pid = DiagramOf(answers[2]);
    ASSERT_NE(pid, nullptr) << Dump(answers[2]);
    // Find looks below the direct children, so it reaches the symbol inside its run. The run is
    // then taken as the symbol's parent, and its name is checked further down.
    xmlNode* symbol = Find(pid, "PipeConnectorSymbol");
    ASSERT_NE(symbol, nullptr) << Dump(pid);
    xmlNode* run = symbol->parent;
    // The id of the pipe's connection appears in three places: on the PipeSegment, in the run's ID
    // after XMP_, and in the link label after CN_.
    const std::string connection = Attribute(Find(run, "PipeSegment"), "ServerReference");
    EXPECT_EQ(Name(run), "PipingNetworkSegment");
    EXPECT_EQ(Attribute(run, "ID"), "XMP_" + connection);
    // The exported label is built from the connection's id and is not the document's L7: a
    // connection with id 120 would give CN_120. DrawingName is the diagram at the other end,
    // PFD-100.
    EXPECT_EQ(Outline(symbol), (Lines{"PipeConnectorSymbol ID=" + Attribute(symbol, "ID"), ">PersistentID Identifier=OPC-42",
                                      ">CrossPageConnection DrawingName=PFD-100 LinkLabel=CN_" + connection}))
        << "the connector of this diagram, with its partner's diagram";
    EXPECT_EQ(Attribute(Find(run, "Connection"), "FromID"), "OPC-42") << "the run starts at the sheet connector";
    xmlNode* arrow = Find(run, "PipeFlowArrow");
    ASSERT_NE(arrow, nullptr) << Dump(run);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix. The number after it is left open, as the import chose it; the document's own ID for
    // the arrow was FA-1.
    EXPECT_EQ(Attribute(arrow, "ID").rfind("XMP_", 0), 0u);
    EXPECT_NE(Find(arrow, "PersistentID"), nullptr);
}

TEST_F(ISOExportTest, ADocumentImportedIntoTwoDiagramsExportsTheSameFromBothAndAgreesWithTheDocument)
{
    // The diagrams are made in a session of their own because the import documents must contain
    // their references, which are known only from these answers.
    std::vector<xmlNode*> made = Session(
        Request("DwgManagement::CreateDiagram", R"(<Document Name="RT-1" DiagramClass="PIDDrawingTemplate"/>)", "") +
        Request("DwgManagement::CreateDiagram", R"(<Document Name="RT-2" DiagramClass="PIDDrawingTemplate"/>)", ""));
    ASSERT_EQ(made.size(), 2u);
    std::string diagrams[2];
    for (int i = 0; i < 2; ++i) {
        xmlNode* document = Find(made[i], "Document");
        ASSERT_NE(document, nullptr) << Dump(made[i]);
        diagrams[i] = Attribute(document, "ServerReference");
    }
    // The tank's nozzle N1 starts L-301, which runs through valve V1 and on to the pump P'301; S2
    // carries a flow arrow; FT-301 and FC-301 form a loop over a signal line.
    auto document = [](const std::string& diagram) {
        // The first raw literal ends with the quote that opens the attribute value and the next
        // one begins with the quote that closes it, so a reference of 120 gives
        // ServerReference="120". Only this value differs between the two documents.
        return R"(<PlantModel ServerReference=")" + diagram + R"(" ImportGenericAttributes="1">
<Equipment ID="T-1" ComponentClass="Tank" TagName="T-301" SymbolFile="Equipment\Vessels\Tank.sym"><Position><Location X="1500" Y="2000"/></Position><Nozzle TagName="N1"/>
  <GenericAttributes Set="Duty"><GenericAttribute Name="Volume" Value="40"/></GenericAttributes></Equipment>
<Equipment ID="P-1" ComponentClass="CentrifugalPump" TagName="P'301" SymbolFile="Equipment\Pumps\Centrifugal.sym"><Position><Location X="6000" Y="2500"/></Position></Equipment>
<PipingNetworkSystem TagName="L-301">
  <PipingNetworkSegment TagName="S1"><Connection FromID="T-301-N1" ToID="V1"/>
    <CenterLine ID="C1"><Coordinate X="1500" Y="2000"/><Coordinate X="3000" Y="2000"/></CenterLine>
    <PipingComponent ID="V1" ComponentClass="GlobeValve" SymbolFile="Valves\Globe.sym"><Position><Location X="3000" Y="2000"/></Position></PipingComponent></PipingNetworkSegment>
  <PipingNetworkSegment TagName="S2"><Connection FromID="V1" ToID="P'301"/><NominalDiameter Value="100" Units="mm"/>
    <CenterLine ID="C2"><Coordinate X="3000" Y="2000"/><Coordinate X="3000" Y="2500"/><Coordinate X="6000" Y="2500"/></CenterLine>
    <PipeFlowArrow><Position><Location X="4500" Y="2500"/></Position></PipeFlowArrow></PipingNetworkSegment>
</PipingNetworkSystem>
<ProcessInstrument ID="I-1" ComponentClass="Instrument" TagName="FT-301" SymbolFile="Instruments\Bubble.sym"><Position><Location X="500" Y="4000"/></Position></ProcessInstrument>
<InstrumentLoop><ProcessInstrument ID="I-2" ComponentClass="Instrument" TagName="FC-301" SymbolFile="Instruments\Bubble.sym"><Position><Location X="2500" Y="5000"/></Position></ProcessInstrument>
  <SignalLine><Connection FromID="I-1" ToID="I-2"/><CenterLine><Coordinate X="500" Y="4000"/><Coordinate X="500" Y="5000"/><Coordinate X="2500" Y="5000"/></CenterLine></SignalLine></InstrumentLoop>
</PlantModel>)";
    };
    // Both imports run before either export, so answers 0 and 1 are the imports, and 2 and 3 the
    // exports in the same order of diagrams.
    std::vector<xmlNode*> answers = Session(Request("RadAzuDiagram::ISOImport", document(diagrams[0]), "") +
                                            Request("RadAzuDiagram::ISOImport", document(diagrams[1]), "") + Export(diagrams[0]) +
                                            Export(diagrams[1]));
    ASSERT_EQ(answers.size(), 4u);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(Attribute(answers[i], "HRESULT"), "0x00000000") << Dump(answers[i]);
    xmlNode* exports[2] = {DiagramOf(answers[2]), DiagramOf(answers[3])};
    ASSERT_TRUE(exports[0] && exports[1]) << Dump(answers[2]) << Dump(answers[3]);

    // Equal once each id is numbered by its first appearance: both imports made the same
    // objects in the same order, and the export writes them in id order.
    auto mapped = [](xmlNode* diagram) {
        // Digits count as an id only after one of these prefixes. Tags such as T-301, coordinates
        // and attribute values stay as they are and are compared literally. A new form of
        // reference in the export needs its prefix added here, or the two diagrams will differ by
        // their raw ids.
        static const std::regex id(R"((XMP_|INS_|CN_|\{|<F-|ServerReference=|From=|To=|Subpipe=)(\d+))");
        // The map lasts for one whole diagram, so an id keeps its number from line to line and
        // references between elements are compared too. Each call starts again from 0.
        std::map<std::string, int> numbers;
        Lines lines;
        for (const std::string& line : Outline(diagram)) {
            std::string out;
            std::string::const_iterator at = line.begin();
            for (std::sregex_iterator m(line.begin(), line.end(), id), end; m != end; ++m) {
                // Match positions count from the start of the line, and "at" marks the end of the
                // previous match, so this copies the text between the two unchanged.
                out.append(at, line.begin() + m->position(0));
                // The size is read before the insertion, so the first id gets 0 and the next new
                // one 1; a known id keeps its number because emplace does not overwrite. "Connect
                // From=90 To=95" becomes "Connect From=#0 To=#1", and a later "{90" becomes "{#0".
                const auto [it, fresh] = numbers.emplace((*m)[2].str(), static_cast<int>(numbers.size()));
                out += (*m)[1].str() + "#" + std::to_string(it->second);
                at = line.begin() + m->position(0) + m->length(0);
            }
            // The rest after the last match is copied here; a line without ids passes through
            // whole.
            out.append(at, line.end());
            lines.push_back(out);
        }
        return lines;
    };
    const Lines first = mapped(exports[0]);
    // The raw outlines must differ, or the equality that follows would also hold if both requests
    // had exported the same diagram.
    EXPECT_NE(Outline(exports[0]), Outline(exports[1])) << "the two diagrams' objects are their own";
    EXPECT_EQ(first, mapped(exports[1]));
    // Two empty or nearly empty exports would be equal as well, so a minimum size shows that there
    // was something to compare.
    ASSERT_GT(first.size(), 40u) << "the tank, pump, valve, pipe and loop";

    // The export agrees with the document: each item's class, tag, place and sets, the tank's
    // nozzle, the run's ends and the loop.
    xmlNode* e1 = exports[0];
    // The expected places are the document's coordinates divided by a thousand, written as the
    // export prints them: the tank's 1500 and 2000 are "1.5" and "2", without trailing zeros.
    struct Item {
        const char* tag;
        const char* type;
        const char* x;
        const char* y;
    } items[] = {{"T-301", "Tank", "1.5", "2"}, {"P'301", "CentrifugalPump", "6", "2.5"}, {"V1", "GlobeValve", "3", "2"}};
    for (const Item& item : items) {
        xmlNode* equipment = Find(e1, "Equipment", "TagName", item.tag);
        ASSERT_NE(equipment, nullptr) << item.tag;
        EXPECT_EQ(Attribute(equipment, "Type"), item.type) << item.tag;
        xmlNode* position = Find(equipment, "Position");
        ASSERT_NE(position, nullptr) << item.tag;
        EXPECT_EQ(Attribute(position, "X") + " " + Attribute(position, "Y"), std::string(item.x) + " " + item.y) << item.tag;
    }
    xmlNode* tank = Find(e1, "Equipment", "TagName", "T-301");
    // The set is picked by name, so other sets on the tank do not matter here.
    xmlNode* duty = Find(tank, "GenericAttributes", "Set", "Duty");
    ASSERT_NE(duty, nullptr) << Dump(tank);
    EXPECT_EQ(Outline(duty), (Lines{"GenericAttributes Number=1 Set=Duty", ">GenericAttribute Name=Volume Format=string Value=40"}));
    xmlNode* nozzle = Find(tank, "Nozzle");
    ASSERT_NE(nozzle, nullptr) << "the nozzle the pipe starts at: " << Dump(tank);
    // The nozzle refers to the pipe by the ID of the centre line that starts at it, C1 of segment
    // S1.
    EXPECT_EQ(Attribute(nozzle, "Connection"), "C1");
    xmlNode* system = Find(e1, "PipingNetworkSystem", "TagName", "L-301");
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(Elements(system).size(), 1u) << "one run through the valve: " << Dump(system);
    xmlNode* run = Elements(system)[0];
    const std::string pump = Attribute(Find(e1, "Equipment", "TagName", "P'301"), "ServerReference");
    // The run's start is compared with the nozzle's Name in the same export, so the two ends of
    // the reference must agree whatever id the import gave the nozzle.
    EXPECT_EQ(Attribute(Find(run, "Connection"), "FromID"), Attribute(nozzle, "Name")) << "S1's FromID, T-301-N1";
    EXPECT_EQ(Attribute(Find(run, "Connection"), "ToID"), "P'301{" + pump + "}") << "S2's ToID";
    EXPECT_EQ(Attribute(Find(run, "PipingComponent"), "TagName"), "V1");
    // The arrow was given in S2, yet it is found in the one run, so joining the segments does not
    // lose what the second one carried.
    EXPECT_NE(Find(run, "PipeFlowArrow"), nullptr);
    xmlNode* loop = Find(e1, "InstrumentLoop");
    ASSERT_NE(loop, nullptr);
    // As in the earlier test, the loop is tagged after the instrument its signal line starts from.
    EXPECT_EQ(Attribute(loop, "TagName"), "FT-301");
    xmlNode* line = Find(loop, "Connection");
    ASSERT_NE(line, nullptr) << Dump(loop);
    // Only the start is compared, since an id follows the brace. Including the brace makes the
    // whole tag count: FT-3011 would not pass.
    EXPECT_EQ(Attribute(line, "FromID").rfind("FT-301{", 0), 0u);
    EXPECT_EQ(Attribute(line, "ToID").rfind("FC-301{", 0), 0u);
}

} // namespace
