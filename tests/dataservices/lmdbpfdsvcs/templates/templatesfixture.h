#pragma once
// Fixture of the template request tests: Main in a host over a small library of expansion
// templates, their items and ports, another plant item and a class view of test routes; and
// Main in a host with a scratch template store.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include "rules/diagramrulesfixture.h"
#include "scratchpath.h"
#include "win/winutf.h"

/// An identifier of n characters.
inline std::string LongIdentifier(size_t n)
{
    return std::string(n, 'x');
}

/// A class view whose routes address: "Pump" (lower-case prefix), 78 x's, 79 x's (too long to
/// be found), "Motor" twice, and nothing (a plain attribute).
inline std::string TemplateLibrary()
{
    return R"(<ClassLibrary>
  <Class Name="PlantItem">
    <Attribute Name="ItemNumber" Type="text"/>
  </Class>
  <Class Name="Pump" Super="PlantItem"/>
  <Class Name="ExpansionTemplateItem" Super="PlantItem">
    <Attribute Name="TemplateItemName" Type="text"/>
  </Class>
  <Class Name="ExpansionTemplatePort">
    <Attribute Name="Name" Type="text"/>
    <Attribute Name="ItemName" Type="text"/>
    <Attribute Name="Side" Type="text"/>
  </Class>
  <Class Name="ExpansionTemplate">
    <Attribute Name="TemplateName" Type="text"/>
    <Attribute Name="ItemNumber" Type="text"/>
    <Attribute Name="CoreItem" Type="text"/>
    <Attribute Name="Items" Type="object" Many="true" Class="ExpansionTemplateItem"/>
    <Attribute Name="Ports" Type="object" Many="true" Own="parts" Class="ExpansionTemplatePort"/>
  </Class>
  <View Name="ScanData" Class="ExpansionTemplate">
    <ViewAttribute Name="Lower" Route="items[templateitemname=&quot;Pump&quot;].ItemNumber"/>
    <ViewAttribute Name="Long78" Route="Items[TemplateItemName=&quot;)" + LongIdentifier(78) + R"(&quot;].ItemNumber"/>
    <ViewAttribute Name="Long79" Route="Items[TemplateItemName=&quot;)" + LongIdentifier(79) + R"(&quot;].ItemNumber"/>
    <ViewAttribute Name="MotorTag" Route="Items[TemplateItemName=&quot;Motor&quot;].ItemNumber"/>
    <ViewAttribute Name="Plain" Route="TemplateName"/>
    <ViewAttribute Name="MotorAgain" Route="Items[TemplateItemName=&quot;Motor&quot;].TemplateItemName"/>
  </View>
</ClassLibrary>)";
}

class TemplatesTest : public DiagramRulesTest {
protected:
    std::unique_ptr<objectdb::Database> MakeDatabase() override { return MakeTestDatabase(TemplateLibrary()); }

    /// A template item, or an object of another class.
    objectdb::ObjectId Item(const OLECHAR* cls = u"ExpansionTemplateItem") { return Build().Create(cls); }
    /// The ids of the instances of a class, ascending.
    std::vector<LONG> Instances(const OLECHAR* className)
    {
        SortedIdSet ids;
        main->GetAllInstanceIds(className, &ids);
        return std::vector<LONG>(ids.begin(), ids.end());
    }
    /// A single text value: "<unset>" when there is none, "<null>" for a null text.
    std::u16string Text(LONG id, const OLECHAR* name)
    {
        ComPtr<LMAttribute> attribute;
        GetAttributeObject(Obj(id), name, LM_CASE_BASE, attribute);
        CComVariant value;
        attribute->GetValue(CComVariant(), CComVariant(), &value);
        if (value.vt == VT_EMPTY) return u"<unset>";
        if (value.vt == VT_BSTR && !value.bstrVal) return u"<null>";
        return std::u16string(GetAttributeXMLTextBSTR(attribute).View());
    }
    /// The ids of the objects a many-valued attribute holds, in order.
    std::vector<LONG> Listed(LONG id, const OLECHAR* name)
    {
        ComPtr<LMAttribute> attribute;
        GetAttributeObject(Obj(id), name, LM_CASE_BASE, attribute);
        std::vector<LONG> ids;
        for (LONG i = 1; i <= GetAttributeValueCount(attribute); ++i)
            ids.push_back(GetObjectId(GetAttributeObjectAtPtr(attribute, i)));
        return ids;
    }
    /// A new Main in a new host over a new database, whose template store is that folder.
    void ServeWithTemplates(const std::filesystem::path& templates)
    {
        host.reset();
        main = MakeComObject<TriggerWatchingMain>();
        lmhost::HostOptions options;
        options.templatesFolder = templates.string();
        host = std::make_unique<lmhost::Host>(MakeDatabase(), options);
        ASSERT_EQ(host->LoadService(ComPtr<ILMQDataService>(main.Get())), S_OK);
    }
    /// The texts of a port: Name, ItemName and Side, joined by "/".
    std::u16string PortTexts(LONG port)
    {
        return Text(port, u"Name") + u"/" + Text(port, u"ItemName") + u"/" + Text(port, u"Side");
    }
};

/// Template requests served with a template store: a scratch folder of transfer templates.
class TemplateStoreTest : public TemplatesTest {
protected:
    void SetUp() override
    {
        TemplatesTest::SetUp();
        folder = ScratchPath("template_store");
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        TemplatesTest::TearDown();
        std::filesystem::remove_all(folder);
    }
    /// A new Main in a new host over a new database, whose template store is the folder.
    void NewHost() { ServeWithTemplates(folder); }
    void WriteTemplate(const std::string& id, const std::string& text) { std::ofstream(folder / (id + ".xml")) << text; }

    std::filesystem::path folder;
};
