#pragma once
// Fixture of the editor's tests: a diagram with a current schematic made the modify request's
// current diagram, the editor over Main, and readers of the values it writes.

#include <memory>
#include <string>
#include <vector>
#include "com/cocreate.h"
#include "editing/modifydiagram.h"
#include "msxml/msxml.h"
#include "rules/diagramrulesfixture.h"

class EditingTest : public DiagramRulesTest {
protected:
    static constexpr LONG kCase = 1;

    void SetUp() override
    {
        DiagramRulesTest::SetUp();
        diagram = DiagramWithFrames({1});
        schematic = HeldId(diagram, u"CurrentSchematic");
        main->m_pCurrentDiagram = Obj(diagram);
        main->m_currentCase = kCase;
        editor = std::make_unique<ModifyDiagram>(*main);
    }
    void TearDown() override
    {
        editor.reset();
        documents.clear();
        DiagramRulesTest::TearDown();
    }
    /// The document element of the text.
    ComPtr<IXMLDOMElement> Xml(const std::u16string& text)
    {
        ComPtr<IXMLDOMDocument2> document;
        EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&document)), S_OK);
        VARIANT_BOOL loaded = VARIANT_FALSE;
        CComBSTR source(text.c_str());
        document->loadXML(source, &loaded);
        EXPECT_TRUE(loaded) << std::string(text.begin(), text.end());
        ComPtr<IXMLDOMElement> root;
        document->get_documentElement(&root);
        documents.push_back(document);
        return root;
    }
    objectdb::ObjectId Symbol() { return Build().CreateIn(schematic, u"DrawnElements", u"ObjectSymbol"); }
    /// A single value at the editor's case as XML text; "<unset>" when none is set.
    std::u16string Value(objectdb::ObjectId id, const OLECHAR* name)
    {
        ComPtr<LMAttribute> attribute;
        GetAttributeObject(Obj(id), name, kCase, attribute);
        return IsAttributeValueSet(attribute) ? std::u16string(GetAttributeXMLTextBSTR(attribute).View()) : u"<unset>";
    }
    /// The values of a many-valued attribute, "-" for a hole.
    std::vector<std::u16string> Values(objectdb::ObjectId id, const OLECHAR* name)
    {
        ComPtr<LMAttribute> attribute;
        GetAttributeObject(Obj(id), name, attribute);
        std::vector<std::u16string> values;
        for (LONG i = 1; i <= GetAttributeValueCount(attribute); ++i)
            values.push_back(IsAttributeValueSetAt(attribute, i) ? std::u16string(GetAttributeXMLTextAtBSTR(attribute, i).View())
                                                                 : u"-");
        return values;
    }
    std::u16string ClassOf(LMObject* object) { return std::u16string(GetClassName(GetObjectClass(object)).View()); }

    objectdb::ObjectId diagram = 0, schematic = 0;
    std::unique_ptr<ModifyDiagram> editor;
    std::vector<ComPtr<IXMLDOMDocument2>> documents;
};
