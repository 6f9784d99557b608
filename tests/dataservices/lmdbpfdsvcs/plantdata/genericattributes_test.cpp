// Generic attributes: the sets kept as GenericAttributes objects and written through class views.
#include <memory>
#include <string>

#include "plantdata/plantdatafixture.h"

namespace {

using namespace LMDBPFDSvcs;

/// A vessel with a view of the vendor Acme, a view named "Anonymous", and an equipment class
/// with a view of its own.
constexpr char kLibrary[] = R"(<ClassLibrary>
  <Class Name="GenericAttributes">
    <Attribute Name="SetName" Type="text"/>
    <Attribute Name="Name" Type="text" Many="true"/>
    <Attribute Name="Value" Type="text" Many="true"/>
  </Class>
  <Class Name="Vessel">
    <Attribute Name="GenericAttributes" Type="object" Many="true" Own="parts" Class="GenericAttributes"/>
    <Attribute Name="Design_Pressure" Type="text"/>
    <Attribute Name="ItemNumber" Type="text"/>
  </Class>
  <Class Name="Equipment" Super="Vessel"/>
  <View Name="Acme_Process" Class="Vessel">
    <ViewAttribute Name="Design_Pressure"/>
  </View>
  <View Name="Anonymous" Class="Vessel">
    <ViewAttribute Name="ItemNumber"/>
  </View>
  <View Name="EquipmentData" Class="Equipment">
    <ViewAttribute Name="ItemNumber"/>
  </View>
</ClassLibrary>)";

class GenericAttributesTest : public PlantDataTest {
protected:
    std::unique_ptr<objectdb::Database> MakeDatabase() override { return MakeTestDatabase(kLibrary); }

    std::u16string Text(LMObject* object, const OLECHAR* name, LONG index = 0)
    {
        ComPtr<LMAttribute> attribute;
        GetAttributeObject(object, name, LM_CASE_BASE, attribute);
        return std::u16string((index ? GetAttributeXMLTextAtBSTR(attribute, index) : GetAttributeXMLTextBSTR(attribute)).View());
    }
    /// The target's sets, each as "SetName: name=value, ...", then its two view attributes.
    std::u16string Summary(LONG target)
    {
        std::u16string summary;
        ComPtr<LMAttribute> sets;
        GetAttributeObject(Obj(target), u"GenericAttributes", LM_CASE_BASE, sets);
        for (LONG s = 1; s <= GetAttributeValueCount(sets); ++s) {
            ComPtr<LMObject> set = GetAttributeObjectAtPtr(sets, s);
            ComPtr<LMAttribute> names;
            GetAttributeObject(set, u"Name", LM_CASE_BASE, names);
            summary += u"[" + Text(set, u"SetName") + u":";
            for (LONG i = 1; i <= GetAttributeValueCount(names); ++i)
                summary += u" " + Text(set, u"Name", i) + u"=" + Text(set, u"Value", i);
            summary += u"] ";
        }
        return summary + u"DP=" + Text(Obj(target), u"Design_Pressure") + u" IN=" + Text(Obj(target), u"ItemNumber");
    }
};

TEST_F(GenericAttributesTest, SetsAreKeptAndWrittenThroughTheirClassView)
{
    struct Case {
        const char16_t* vendor;
        const char16_t* targetClass;
        const char16_t* set;
        const char16_t* summary;
    };
    const Case cases[] = {
        // The vendor's view: the dotted name reaches Design_Pressure; the list keeps the dot.
        {u"Acme", u"Vessel",
         u"<GenericAttributes Set=\"Process\"><A Name=\"Design.Pressure\" Value=\"12 bar\"/><A Name=\"Colour\" Value=\"red\"/></GenericAttributes>",
         u"[Process: Design.Pressure=12 bar Colour=red] DP=12 bar IN="},
        // No Set: no SetName, and the view "Anonymous" (or the vendor's, which does not exist).
        {u"", u"Vessel", u"<GenericAttributes><A Name=\"ItemNumber\" Value=\"V-1\"/></GenericAttributes>",
         u"[: ItemNumber=V-1] DP= IN=V-1"},
        {u"Acme", u"Vessel", u"<GenericAttributes><A Name=\"ItemNumber\" Value=\"V-1\"/></GenericAttributes>",
         u"[: ItemNumber=V-1] DP= IN="},
        // Without a vendor the Set alone names the view; Process has none.
        {u"", u"Vessel", u"<GenericAttributes Set=\"Process\"><A Name=\"Design.Pressure\" Value=\"3\"/></GenericAttributes>",
         u"[Process: Design.Pressure=3] DP= IN="},
        // An equipment view: the values go into the item alone, no set object is made.
        {u"", u"Equipment", u"<GenericAttributes Set=\"EquipmentData\"><A Name=\"ItemNumber\" Value=\"P-7\"/></GenericAttributes>",
         u"DP= IN=P-7"},
        // With a vendor the same view is no equipment view.
        {u"Acme", u"Equipment", u"<GenericAttributes Set=\"EquipmentData\"><A Name=\"ItemNumber\" Value=\"P-7\"/></GenericAttributes>",
         u"[EquipmentData: ItemNumber=P-7] DP= IN="},
        // A child without Name leaves its index empty; the next keeps its own.
        {u"", u"Vessel", u"<GenericAttributes Set=\"S\"><A Value=\"x\"/><A Name=\"N\" Value=\"y\"/></GenericAttributes>",
         u"[S: =x N=y] DP= IN="},
    };
    for (const Case& c : cases) {
        LONG target = Build().Create(c.targetClass);
        ImportState import(*main, kMillimetreDivisor);
        import.vendorName = c.vendor;
        ImportGenericAttributes(import, Element(c.set), Obj(target));
        EXPECT_EQ(Summary(target), c.summary) << std::string(c.set, c.set + std::char_traits<char16_t>::length(c.set));
    }
}

TEST_F(GenericAttributesTest, VNIInfoHoldsTheValuesThatExistNumberedFromOne)
{
    LONG target = Build().Create(u"Vessel");
    ImportState import(*main, kMillimetreDivisor);
    SaveVNIInfo(import, Obj(target), Element(u"<Equipment Specification=\"S1\" StockNumber=\"\"/>"), u"", u"Tank");
    SaveVNIInfo(import, Obj(target), Element(u"<Equipment ComponentClass=\"Pump\"/>"), u"P-1", u"");
    EXPECT_EQ(Summary(target), u"[VNIInfo: OriginalNode=Tank Specification=S1 StockNumber=] "
                               u"[VNIInfo: ComponentClass=Pump TagName=P-1] DP= IN=");
}

TEST_F(GenericAttributesTest, ParseGenericAttributesTakesEverySetOfTheElement)
{
    LONG target = Build().Create(u"Vessel");
    ImportState import(*main, kMillimetreDivisor);
    ParseGenericAttributes(import,
                           Element(u"<Nozzle><GenericAttributes Set=\"A\"/><Other/><GenericAttributes Set=\"B\">"
                                   u"<A Name=\"n\" Value=\"v\"/></GenericAttributes></Nozzle>"),
                           Obj(target));
    EXPECT_EQ(Summary(target), u"[A:] [B: n=v] DP= IN=");
}

} // namespace
