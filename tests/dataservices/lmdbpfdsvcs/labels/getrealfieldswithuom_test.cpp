// The real fields with units of a diagram's labels, over the sample plant and its stream labels,
// and a label of a nozzle held by its vessel: one Field per object level with the value in the
// label's unit; fields without a unit or value are left out, and a field that fails fails all.
#include <gtest/gtest.h>

#include <string>

#include "labels/sampleplantfixture.h"
#include "win/winutf.h"

namespace {

using objectdb::ObjectId;
using namespace sample;

/// A nozzle's size in the unit of the label's one units field.
constexpr char kNozzleSizeTemplate[] = R"(<Template Id="Nozzle Size" Kind="Label">
  <DatasheetNode Position="0" Class="Nozzle" Name="Nozzle"/>
  <Node>
    <NodeRef Position="0"/>
    <Field Name="Size" DataType="Real" Attribute="NominalSize" UnitIndex="0"/>
    <UnitsField Family="Length"/>
  </Node>
</Template>)";

class RealFieldsTest : public SamplePlantLabelsTest {
protected:
    void SetUp() override
    {
        SamplePlantLabelsTest::SetUp();
        WriteTemplate("Nozzle Size", kNozzleSizeTemplate);
    }
    /// A "Nozzle Size" label on PFD-100 bound to the nozzle, showing its size in mm.
    void LabelTheNozzle()
    {
        objectdb::Builder build = Build();
        build.Set(kNozzle, u"NominalSize", CComVariant(0.05));
        ObjectId frame = HeldId(kPfd100, u"CurrentSchematic");
        ObjectId symbol = build.Create(u"LabelSymbol");
        build.Add(frame, u"DrawnElements", symbol);
        ObjectId definition = build.CreateIn(symbol, u"Labels", u"Label");
        build.SetText(definition, u"TemplateId", u"Nozzle Size")
            .Set(definition, u"DiagramId", CComVariant(LONG(kPfd100)))
            .Set(definition, u"Cases", CComVariant(LONG{1}), 1)
            .Add(definition, u"NodeObjects", kNozzle)
            .Set(definition, u"NodeIndices", CComVariant(LONG{1}), 1)
            .Set(definition, u"Units", CComVariant(u"mm"), 1)
            .Set(definition, u"Fields", CComVariant(u"<Real FieldId=\"1\"/>"), 1);
    }
    /// The answer for PFD-100, in a host call; hr and description keep a failure.
    std::string RealFields()
    {
        CComBSTR xml;
        host->Run([&] {
            hr = LMDBPFDSvcs::GetRealFieldsWithUOM(*main.Get(), Obj(kPfd100).Get(), &xml);
            if (FAILED(hr)) description = FirstDesc(TakeThreadDescription());
            return S_OK;
        });
        return xml ? ToUtf8(std::u16string(xml.View())) : std::string();
    }

    HRESULT hr = E_UNEXPECTED;
    std::u16string description;
};

TEST_F(RealFieldsTest, EachRealFieldWithAUnitIsListedPerObjectLevelInTheLabelsUnit)
{
    LabelTheNozzle();
    EXPECT_EQ(RealFields(), "<Fields>"
                            // S-1 in case 1 and 2 (no pressure there), S-2, S-3; no mass flow: it has no units field
                            R"(<Field OID="19" Name="Temperature" Value="298.15 K"/>)"
                            R"(<Field OID="19" Name="Pressure" Value="250 kPa"/>)"
                            R"(<Field OID="19" Name="Temperature" Value="303.15 K"/>)"
                            R"(<Field OID="20" Name="Temperature" Value="299.15 K"/>)"
                            R"(<Field OID="20" Name="Pressure" Value="450 kPa"/>)"
                            R"(<Field OID="21" Name="Temperature" Value="313.15 K"/>)"
                            R"(<Field OID="21" Name="Pressure" Value="400 kPa"/>)"
                            // the nozzle, then its vessel, which holds it in Nozzles
                            R"(<Field OID="5" Name="NominalSize" Value="50 mm"/>)"
                            R"(<Field OID="4" Name="Nozzles.NominalSize" Value="50 mm"/>)"
                            "</Fields>");
    EXPECT_EQ(hr, S_OK) << ToUtf8(description);
}

TEST_F(RealFieldsTest, AFieldThatFailsFailsTheListThoughItIsNotTheLast)
{
    Build().Set(kS1Case1Definition, u"Fields", CComVariant(u"<Real FieldId="), 2);
    EXPECT_EQ(RealFields(), "");
    EXPECT_TRUE(FAILED(hr));
}

} // namespace
