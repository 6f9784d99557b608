#pragma once
// Fixture of the field tests: the label rules' host and templates with a stream label template,
// a connection with stream data in case 1, and a label on its connector whose definition for the
// diagram binds the connection, written by the diagram writer.

#include <fstream>
#include <memory>
#include <string>
#include "labels/datafields.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxml_annotationfixture.h"
#include "rules/labelrulesfixture.h"
#include "win/winutf.h"

/// "Stream": node 0 a connection; fields 1 ItemNumber (aligned 2), 2 Temperature and 3 Pressure
/// in the label's units of units fields 0 and 1, 4 MassFlow in the unit set's unit, 5 Phase with
/// options, 6 a field without a type.
inline constexpr char kStreamTemplate[] = R"(<Template Id="Stream" Name="Stream" Kind="Label">
  <DatasheetNode Position="0" Class="Connection" Name="Stream"/>
  <Node>
    <NodeRef Position="0"/>
    <Field Name="Number" DataType="String" Attribute="ItemNumber" Alignment="2"/>
    <Field Name="Temperature" DataType="Real" Attribute="Temperature" UnitIndex="0"/>
    <Field Name="Pressure" DataType="real" Attribute="Pressure" UnitIndex="1"/>
    <Field Name="Flow" DataType="Real" Attribute="MassFlow"/>
    <Field Name="Phase" DataType="String" Attribute="Phase" State="0x200"><Option>Liquid</Option><Option>Vapour</Option></Field>
    <Field Name="Note"/>
    <UnitsField Family="Temperature"/>
    <UnitsField Family="Pressure"/>
  </Node>
</Template>)";

class FieldsTest : public LabelRulesTest {
protected:
    void SetUp() override
    {
        LabelRulesTest::SetUp();
        std::ofstream(folder / "Stream.xml") << kStreamTemplate;
        objectdb::Builder build = Build();
        diagram = build.Create(u"Diagram");
        connection = build.Create(u"MaterialPfdConnection");
        build.SetText(connection, u"ItemNumber", u"S-1")
            .Set(connection, u"Temperature", CComVariant(298.15), 0, 1)
            .Set(connection, u"Pressure", CComVariant(250000.0), 0, 1)
            .Set(connection, u"MassFlow", CComVariant(12.5), 0, 1)
            .SetText(connection, u"Phase", u"Liquid");
        objectdb::ObjectId connector = build.Create(u"Connector");
        build.SetObject(connector, u"Represents", connection);
        label = build.CreateIn(connector, u"LabelSymbols", u"LabelSymbol");
        definition = Definition(u"Stream", static_cast<LONG>(diagram), connection);
        build.Set(definition, u"Cases", CComVariant(LONG(1)), 1).Add(label, u"Labels", definition);
        const char16_t* fields[] = {u"<String FieldId=\"1\"/>", u"<Real FieldId=\"2\"/>", u"<Real FieldId=\"3\"/>",
                                    u"<Real FieldId=\"4\"/>", u"<String FieldId=\"5\"/>", u""};
        LONG n = 1;
        for (const char16_t* text : fields) build.Set(definition, u"Fields", CComVariant(text), n++);
        SetUnits(u"SI", u"K", u"kPa");
        main->m_pCurrentDiagram = Obj(diagram);
        main->m_currentCase = 1;
    }

    void SetUnits(const char16_t* unitSet, const char16_t* temperature, const char16_t* pressure)
    {
        Build()
            .SetText(definition, u"UnitSet", unitSet)
            .Set(definition, u"Units", CComVariant(temperature), 1)
            .Set(definition, u"Units", CComVariant(pressure), 2);
    }

    /// Writes the label for a document of the status, inside a host call, into `document` (its
    /// root); `hr` and `description` keep the writer's answer.
    void WriteLabel(LONG status = 1)
    {
        host->Run([&] {
            document = nullptr;
            CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&document));
            ComPtr<IXMLDOMElement> element;
            document->createElement(CComBSTR(u"Label"), &element);
            ComPtr<IXMLDOMNode> root;
            document->appendChild(element.Get(), &root);
            LMDBPFDXML xml(main.Get(), status);
            hr = xml.MakeLabelXML(Obj(label), document, element);
            if (FAILED(hr)) description = TakeThreadDescription();
            return hr;
        });
    }
    /// What an XPath selects in the written label: its text ("<none>" when nothing), its shape.
    std::u16string Written(const std::u16string& xpath)
    {
        ComPtr<IXMLDOMNode> node;
        CComBSTR value;
        if (document->selectSingleNode(CComBSTR(xpath), &node) != S_OK || !node || FAILED(node->get_text(&value)))
            return u"<none>";
        return std::u16string(value.View());
    }
    std::u16string WrittenShape(const std::u16string& xpath)
    {
        ComPtr<IXMLDOMNode> node;
        document->selectSingleNode(CComBSTR(xpath), &node);
        return XmlShape(node.Get());
    }
    /// The Value of the label's Field n.
    std::u16string FieldValue(int n) { return Written(u"/Label/Field[" + ToU16(n) + u"]/@Value"); }

    /// An element of a client's modify message, parsed.
    ComPtr<IXMLDOMElement> ClientElement(const std::u16string& xml)
    {
        parsed = std::make_unique<ParsedText>(xml);
        ComPtr<IXMLDOMNode> root = parsed->Node(u"/*");
        return root ? QueryTo<IXMLDOMElement>(root.Get()) : nullptr;
    }

    ComPtr<LMQTemplateNode> StreamNode() { return TemplateNode(u"Stream", 1); }

    objectdb::ObjectId diagram = 0, connection = 0, label = 0, definition = 0;
    ComPtr<IXMLDOMDocument2> document;
    std::unique_ptr<ParsedText> parsed;
    HRESULT hr = S_OK;
    std::u16string description;
};
