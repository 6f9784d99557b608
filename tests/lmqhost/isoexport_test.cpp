// Plant data export end to end: lmqhost sessions export the sample's diagrams (equipment with
// their class views and positions, texts; on the piping diagram nozzles and pipes too), refuse
// a reference that names no diagram, and export what an import has just drawn.
#include <string>
#include <vector>
#include "modifyfixture.h"
#include "plantsessionfixture.h"

namespace {

using namespace lmqhosttest;
using Lines = std::vector<std::string>;

class ISOExportTest : public PlantSessionTest {
protected:
    static std::string Export(const std::string& reference)
    {
        return Request("RadAzuDiagram::GetISOExportData", "<Export ServerReference=\"" + reference + "\"/>");
    }
    /// The Diagram group of an answer.
    static xmlNode* DiagramOf(xmlNode* answer)
    {
        xmlNode* response = answer ? Find(answer, "Response") : nullptr;
        return response ? Find(response, "Diagram") : nullptr;
    }
    /// An element and what it holds, one line each: its name and attributes in order ("Name a=1
    /// b=2"), nested lines led by ">" per level.
    static Lines Outline(xmlNode* element, const std::string& lead = "")
    {
        if (!element) return {"<none>"};
        std::string line = lead + Name(element);
        for (xmlAttr* a = element->properties; a; a = a->next)
            line += " " + std::string(reinterpret_cast<const char*>(a->name)) + "=" +
                    Attribute(element, reinterpret_cast<const char*>(a->name));
        Lines lines{line};
        for (xmlNode* child : Elements(element))
            for (const std::string& nested : Outline(child, lead + ">"))
                lines.push_back(nested);
        return lines;
    }
    /// The children of an element, each as its name and ID (a Text: its ServerReference).
    static Lines Items(xmlNode* element)
    {
        Lines items;
        for (xmlNode* child : Elements(element))
            items.push_back(Name(child) + " " + Attribute(child, Name(child) == "Text" ? "ServerReference" : "ID"));
        return items;
    }
};

TEST_F(ISOExportTest, TheSampleDiagramsAnswerTheirEquipmentWithClassViewsPositionsAndTexts)
{
    std::vector<xmlNode*> answers = Session(Export("2") + Export("37") + Export("abc") + Export("32"));
    ASSERT_EQ(answers.size(), 4u);
    xmlNode* pfd = DiagramOf(answers[0]);
    ASSERT_NE(pfd, nullptr) << Dump(answers[0]);
    EXPECT_EQ(Attribute(pfd, "ServerReference"), "2");
    EXPECT_EQ(Items(pfd), (Lines{"Equipment XMP_4", "Equipment XMP_7", "Equipment XMP_10", "Text 32"}))
        << "the streams fit no rule";
    EXPECT_EQ(Outline(Elements(pfd)[0]), (Lines{
                                             "Equipment Name=V-101 TagName=V-101 Type=ProcessVessel ID=XMP_4 ServerReference=4",
                                             ">GenericAttributes Set=EquipmentData",
                                             ">>GenericAttribute Name=ItemNumber Format=string Value=V-101",
                                             ">>GenericAttribute Name=Nozzles.Mark Format=string Value=N1",
                                             ">>GenericAttribute Name=Nozzles.Mark Format=string Value=N2",
                                             ">Position X=60 Y=120 Scale=1 Rotation=0 Symbol=",
                                         }))
        << "no Nozzle: none is connected to a pipe";
    EXPECT_EQ(Outline(Elements(pfd)[3]), Lines{"Text ServerReference=32 Width=120 Height=30"});

    xmlNode* pid = DiagramOf(answers[1]);
    ASSERT_NE(pid, nullptr) << Dump(answers[1]);
    // The drawn nozzles are plant items of their own; the pipes stand for their connections.
    EXPECT_EQ(Items(pid), (Lines{"Equipment XMP_4", "Equipment XMP_5", "Equipment XMP_6", "Equipment XMP_7",
                                 "Equipment XMP_8", "Equipment XMP_9", "Equipment XMP_10", "Equipment XMP_11",
                                 "Equipment XMP_12", "PipingNetworkSystem XMP_51", "PipingNetworkSystem XMP_57",
                                 "Text 63"}));
    EXPECT_EQ(Outline(Elements(pid)[1]), (Lines{
                                             "Equipment Name=V-101/N1 TagName=V-101/N1 Type=Nozzle ID=XMP_5 ServerReference=5",
                                             ">GenericAttributes Set=NozzleData",
                                             ">>GenericAttribute Name=Mark Format=string Value=N1",
                                             ">Position X=50 Y=120 Scale=1 Rotation=0 Symbol=",
                                             ">Parent Identifier=V-101{4}",
                                         }));
    EXPECT_EQ(Outline(Elements(pid)[9]),
              Lines{"PipingNetworkSystem Name=100-CW-001-2\" TagName=100-CW-001-2\" ID=XMP_51 ServerReference=51"});

    EXPECT_EQ(Name(answers[2]), "Failure");
    EXPECT_EQ(Attribute(answers[2], "HRESULT"), "0x80004005");
    EXPECT_NE(Dump(answers[2]).find("<Message Kind=\"error\">"), std::string::npos) << Dump(answers[2]);
    EXPECT_EQ(Name(answers[3]), "Failure") << "a text is no diagram";
    EXPECT_EQ(Attribute(answers[3], "HRESULT"), "0x80070057");
}

TEST_F(ISOExportTest, WhatAnImportDrewIsExportedWithItsIdentityItsSetsAndItsLoop)
{
    const std::string import = Request("RadAzuDiagram::ISOImport", R"(<PlantModel ServerReference="37" ImportGenericAttributes="1">
<Equipment ID="E-1" ComponentClass="CentrifugalPump" TagName="P-201" SymbolFile="Equipment\Pumps\Centrifugal.sym">
  <Position><Location X="2500" Y="-1200"/></Position>
  <GenericAttributes Set="Duty"><GenericAttribute Name="Flow" Value="12"/><GenericAttribute Name="Head" Value="30"/></GenericAttributes></Equipment>
<InstrumentLoop><ProcessInstrument ID="I-1" ComponentClass="Instrument" TagName="FI-201" SymbolFile="Instruments\Bubble.sym">
  <Position><Location X="0" Y="3000"/></Position></ProcessInstrument></InstrumentLoop>
</PlantModel>)");
    std::vector<xmlNode*> answers = Session(import + Export("37"));
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_EQ(Attribute(answers[0], "HRESULT"), "0x00000000") << Dump(answers[0]);
    xmlNode* pid = DiagramOf(answers[1]);
    ASSERT_NE(pid, nullptr) << Dump(answers[1]);
    std::vector<xmlNode*> items = Elements(pid);
    ASSERT_EQ(items.size(), 15u) << Dump(pid) << " the sample's twelve, then the pump, the loop and its instrument";
    const std::string pump = Attribute(items[12], "ServerReference"), instrument = Attribute(items[13], "ServerReference");
    EXPECT_EQ(Outline(items[12]), (Lines{
                                      "Equipment OriginalNode=Equipment Name=P-201 TagName=P-201 Type=CentrifugalPump ID=XMP_" +
                                          pump + " ServerReference=" + pump,
                                      ">GenericAttributes Number=2 Set=Duty",
                                      ">>GenericAttribute Name=Flow Format=string Value=12",
                                      ">>GenericAttribute Name=Head Format=string Value=30",
                                      ">GenericAttributes Set=EquipmentData",
                                      ">Position X=2.5 Y=-1.2 Scale=1 Rotation=0 Symbol=Equipment\\Pumps\\Centrifugal.sym",
                                  }));
    EXPECT_EQ(Outline(items[13]),
              Lines{"InstrumentLoop OriginalNode=ProcessInstrument Name=FI-201 TagName=FI-201 Type=Instrument ID=INS_" +
                    instrument + " ServerReference=" + instrument});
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
</PlantModel>)");
    std::vector<xmlNode*> answers = Session(import + Export("37"));
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_EQ(Attribute(answers[0], "HRESULT"), "0x00000000") << Dump(answers[0]);
    xmlNode* pid = DiagramOf(answers[1]);
    ASSERT_NE(pid, nullptr) << Dump(answers[1]);
    xmlNode* tank = Find(pid, "Equipment", "Name", "T-301");
    xmlNode* pump = Find(pid, "Equipment", "Name", "P'301");
    xmlNode* valve = Find(pid, "Equipment", "Name", "V1");
    xmlNode* system = Find(pid, "PipingNetworkSystem", "Name", "L-301");
    ASSERT_TRUE(tank && pump && valve && system) << Dump(pid);
    const std::string nozzle = Attribute(Find(tank, "Nozzle"), "ServerReference");
    const std::string v = Attribute(valve, "ServerReference"), p = Attribute(pump, "ServerReference");
    const std::string t = Attribute(tank, "ServerReference");
    ASSERT_EQ(Elements(system).size(), 1u) << "one run, through the valve: " << Dump(system);
    xmlNode* run = Elements(system)[0];
    std::vector<xmlNode*> segments;
    for (xmlNode* child : Elements(run))
        if (Name(child) == "PipeSegment") segments.push_back(child);
    ASSERT_EQ(segments.size(), 2u) << Dump(run);
    const std::string c1 = Attribute(segments[0], "ServerReference"), c2 = Attribute(segments[1], "ServerReference");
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
    const std::string ft = Attribute(loop, "ServerReference");
    xmlNode* line = Find(loop, "SignalLine");
    ASSERT_NE(line, nullptr) << Dump(loop);
    xmlNode* fc = Find(pid, "ProcessInstrument", "TagName", "FC-301");
    ASSERT_NE(fc, nullptr);
    const std::string fcId = Attribute(fc, "ID").substr(4);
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

} // namespace
