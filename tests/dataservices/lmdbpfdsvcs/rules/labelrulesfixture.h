#pragma once
// Fixture of the label, datasheet and review rule tests: the diagram rules fixture with a host
// that has a template store (the templates below) and settings, rules run inside a host call
// for a client, and small readers of the node-to-object map.

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>
#include "rules/diagramrulesfixture.h"
#include "rules/lmdbdatasheetutils.h"
#include "rules/lmdbpfdutils_review.h"
#include "scratchpath.h"

/// Label template "Tag": an equipment node with a nozzle below it and an instrument below that,
/// and a pump node; template node 1 names the equipment and pump nodes and has three fields;
/// template node 2 only holds its place. The node's units fields are lengths, mass flows and
/// temperatures.
inline constexpr char kTagTemplate[] = R"(<Template Id="Tag" Name="Tag label" Kind="Label">
  <DatasheetNode Position="0" Class="Equipment" Name="Item">
    <DatasheetNode Position="1" Class="Nozzle" Name="Nozzles">
      <DatasheetNode Position="3" Class="Instrument" Name="Instruments"/>
    </DatasheetNode>
  </DatasheetNode>
  <DatasheetNode Position="2" Class="Pump" Name="Pump"/>
  <Node>
    <NodeRef Position="0"/>
    <NodeRef Position="2"/>
    <Field Name="Size" DataType="Real"><Units UnitSet="SI" Text="m"/><Units UnitSet="US" Text="ft"/></Field>
    <Field Name="Flow" DataType="Real"><Units UnitSet="SI" Text="kg/h"/><Units UnitSet="US" Text="lb/h"/></Field>
    <Field Name="Temperature" DataType="Real"><Units UnitSet="SI" Text="degC"/><Units UnitSet="US" Text="degF"/></Field>
    <UnitsField Family="Length"/>
    <UnitsField Family="MassFlow"/>
    <UnitsField Family="Temperature"/>
  </Node>
  <Node Absent="true"/>
</Template>)";

/// Data-view templates: one named as the mass-balance insert (in other letters), one not.
inline constexpr char kMassBalanceTemplate[] = R"(<Template Id="MB" Name="mass balance INSERT" Kind="Label">
  <DatasheetNode Position="0" Class="PlantItem" Name="Item"/>
  <Node><NodeRef Position="0"/></Node>
</Template>)";
inline constexpr char kBalanceTemplate[] = R"(<Template Id="Balance" Name="Mass Balance" Kind="Label">
  <DatasheetNode Position="0" Class="PlantItem" Name="Item"/>
  <Node><NodeRef Position="0"/></Node>
</Template>)";

/// Datasheet template "Sheet": equipment and pumps accepted; page P1 shows nodes 0 (equipment)
/// and 1 (nozzle), page P2 node 2 (pump).
inline constexpr char kSheetTemplate[] = R"(<Template Id="Sheet" Name="Equipment sheet" Kind="Datasheet">
  <ClassView Name="Equipment"><Class Name="Equipment"/><Class Name="NoSuchClass"/></ClassView>
  <DatasheetNode Position="0" Class="Equipment" Name="Item"/>
  <DatasheetNode Position="1" Class="Nozzle" Name="Nozzle"/>
  <DatasheetNode Position="2" Class="Pump" Name="Pump"/>
  <Page Id="1"><NodeRef Position="0"/><NodeRef Position="1"/></Page>
  <Page Id="2"><NodeRef Position="2"/></Page>
</Template>)";

class LabelRulesTest : public DiagramRulesTest {
protected:
    void SetUp() override
    {
        DiagramRulesTest::SetUp();
        folder = ScratchPath("h12_templates");
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Tag.xml") << kTagTemplate;
        std::ofstream(folder / "MB.xml") << kMassBalanceTemplate;
        std::ofstream(folder / "Balance.xml") << kBalanceTemplate;
        std::ofstream(folder / "Sheet.xml") << kSheetTemplate;
        Reload({});
    }
    void TearDown() override
    {
        DiagramRulesTest::TearDown();
        std::filesystem::remove_all(folder);
    }

    /// A new host (fresh database) with the templates and these settings, Main loaded into it.
    void Reload(lmhost::SettingsMap settings)
    {
        host.reset();
        main = MakeComObject<TriggerWatchingMain>();
        lmhost::HostOptions options;
        options.templatesFolder = folder.string();
        options.settings = std::move(settings);
        host = std::make_unique<lmhost::Host>(MakeDatabase(), options);
        ASSERT_EQ(host->LoadService(ComPtr<ILMQDataService>(main.Get())), S_OK);
    }

    /// Runs a rule in a host call for the client; the result's hr is the HRESULT the rule raised
    /// (S_OK when none), and raisedDesc the Desc of its description.
    lmhost::CallResult RunFor(const std::u16string& client, const std::function<void()>& rule)
    {
        HRESULT raised = S_OK;
        lmhost::CallResult result = host->Run([&] {
            raised = Raised(rule);
            return S_OK;
        }, client);
        result.hr = raised;
        return result;
    }
    lmhost::CallResult Run(const std::function<void()>& rule) { return RunFor(u"", rule); }

    /// The texts of the messages of a kind.
    static std::vector<std::u16string> Texts(const lmhost::CallResult& result, lmhost::HostMessage::Kind kind)
    {
        std::vector<std::u16string> texts;
        for (const auto& m : result.messages)
            if (m.kind == kind) texts.push_back(m.text);
        return texts;
    }

    ComPtr<LMQTemplate> Template(const OLECHAR* id)
    {
        ComPtr<LMQTemplateStore> store;
        host->Context()->GetTemplateStore(&store);
        ComPtr<LMQTemplate> templ;
        EXPECT_EQ(store->GetTemplate(CComBSTR(id), CComVariant(), &templ), S_OK);
        return templ;
    }
    ComPtr<LMQTemplateNode> TemplateNode(const OLECHAR* id, LONG index)
    {
        ComPtr<LMQTemplateNode> node;
        Template(id)->GetNode(index, &node);
        return node;
    }
    /// The datasheet node of "Tag" at a position.
    ComPtr<LMDatasheetNode> Node(LONG position)
    {
        ComPtr<LMDatasheetNode> node;
        TemplateNode(u"Tag", 1)->GetNodeAt(position, &node);
        return node;
    }

    /// The values of a many-valued attribute: object ids for objects, integers otherwise, 0 for
    /// an unset value.
    std::vector<LONG> Values(objectdb::ObjectId id, const OLECHAR* name, LONG qualifier = LM_CASE_BASE)
    {
        ComPtr<LMAttribute> attribute;
        LONG count = GetAttributeObjectWithCount(Obj(id), name, qualifier, attribute);
        std::vector<LONG> values;
        for (LONG i = 1; i <= count; ++i) {
            CComVariant value;
            attribute->GetValue(CComVariant(i), CComVariant(), &value);
            if (value.vt == VT_DISPATCH)
                values.push_back(Id(QueryTo<LMObject>(value.pdispVal).Get()));
            else
                values.push_back(VariantUtil::HasValue(value) ? GetAttributeIntegerAt(attribute, i) : 0);
        }
        return values;
    }
    std::u16string Text(objectdb::ObjectId id, const OLECHAR* name, LONG index = 0)
    {
        ComPtr<LMAttribute> attribute;
        GetAttributeObject(Obj(id), name, attribute);
        return std::u16string((index ? GetAttributeXMLTextAtBSTR(attribute, index) : GetAttributeXMLTextBSTR(attribute)).View());
    }

    /// A label definition (class Label) of the template for the diagram id, bound through
    /// NodeIndices value position+1 to the object (0: unbound).
    objectdb::ObjectId Definition(const OLECHAR* templ, LONG diagramId, objectdb::ObjectId bound = 0, LONG position = 0)
    {
        objectdb::Builder build = Build();
        objectdb::ObjectId definition = build.Create(u"Label");
        if (templ) build.SetText(definition, u"TemplateId", templ);
        build.Set(definition, u"DiagramId", CComVariant(diagramId));
        if (bound) {
            build.Add(definition, u"NodeObjects", bound);
            build.Set(definition, u"NodeIndices", CComVariant(LONG(1)), position + 1);
        }
        return definition;
    }

    std::filesystem::path folder;
};
