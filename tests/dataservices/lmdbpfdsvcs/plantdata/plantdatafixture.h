#pragma once
// Fixture of the plant import tests: Main in a host over the repository's class library, a
// diagram with a current frame, document elements loaded as the import loads them, and what a
// drawn element of the frame holds.

#include <string>
#include <string_view>
#include <vector>
#include "attributeaccess.h"
#include "plantdata/isoimport.h"
#include "reading/readingfixture.h"

class PlantDataTest : public DiagramRulesTest {
protected:
    /// The root element of the text (the document is kept for the test's life).
    ComPtr<IXMLDOMElement> Element(const std::u16string& xml)
    {
        documents.emplace_back(xml);
        std::vector<ComPtr<IXMLDOMElement>> roots = documents.back().Select(u"/*");
        EXPECT_EQ(roots.size(), 1u) << std::string(xml.begin(), xml.end());
        return roots.empty() ? nullptr : roots[0];
    }
    /// A diagram with a current frame.
    void MakeDiagram()
    {
        diagram = DiagramWithFrames({1});
        frame = HeldId(diagram, u"CurrentSchematic");
    }
    /// The classes of the frame's drawn elements, in order.
    std::vector<std::u16string> DrawnClasses()
    {
        std::vector<std::u16string> classes;
        for (LONG id : DrawnIds())
            classes.emplace_back(GetClassName(GetObjectClass(Obj(id))).View());
        return classes;
    }
    std::vector<LONG> DrawnIds()
    {
        ComPtr<LMAttribute> attribute;
        GetAttributeObject(Obj(frame), u"DrawnElements", LM_CASE_BASE, attribute);
        std::vector<LONG> ids;
        for (LONG i = 1; i <= GetAttributeValueCount(attribute); ++i)
            ids.push_back(GetObjectId(GetAttributeObjectAtPtr(attribute, i)));
        return ids;
    }
    /// A real attribute of an object ("unset" when it has no value).
    std::string Real(LONG id, const OLECHAR* name)
    {
        bool present = false;
        double value = GetRealAttribute(Obj(id), name, LM_CASE_BASE, &present);
        if (!present) return "unset";
        char text[40];
        snprintf(text, sizeof text, "%.6g", value);
        return text;
    }
    /// The request text of an import into the diagram.
    std::u16string ImportText(const std::u16string& rootAttributes, const std::u16string& content)
    {
        return u"<PlantModel ServerReference=\"" + ToU16(diagram) + u"\" " + rootAttributes + u">" + content +
               u"</PlantModel>";
    }

    /// Imports the content under a root with the attributes into the diagram; expects S_OK.
    lmhost::CallResult Import(const std::u16string& rootAttributes, const std::u16string& content)
    {
        last = host->Call(u"RadAzuDiagram::ISOImport", ImportText(rootAttributes, content), u"");
        EXPECT_EQ(last.hr, S_OK) << std::string(last.errorDescription.begin(), last.errorDescription.end());
        return last;
    }
    std::string Text(LONG id, const OLECHAR* name)
    {
        CComBSTR text;
        GetNamedAttributeXMLText(Obj(id), name, LM_CASE_BASE, text);
        return ToUtf8(text.View());
    }
    std::string Name(LONG id)
    {
        CComBSTR name = GetObjectName(Obj(id));
        return name.Length() ? ToUtf8(name.View()) : "(unnamed)";
    }
    std::string ClassOf(LONG id) { return ToUtf8(GetClassName(GetObjectClass(Obj(id))).View()); }
    std::vector<LONG> ListedIds(LONG id, const OLECHAR* attribute)
    {
        ComPtr<LMAttribute> list;
        GetAttributeObject(Obj(id), attribute, LM_CASE_BASE, list);
        std::vector<LONG> ids;
        for (LONG i = 1; i <= GetAttributeValueCount(list); ++i)
            ids.push_back(GetObjectId(GetAttributeObjectAtPtr(list, i)));
        return ids;
    }
    /// A property-bag entry as text ("<none>" when absent).
    std::string BagEntry(LONG id, const OLECHAR* key)
    {
        ComPtr<LMPropertyBag> bag;
        Obj(id)->GetPropertyBag(&bag);
        CComVariant value;
        if (!bag || bag->Read(CComVariant(key), &value) != S_OK || FAILED(value.ChangeType(VT_BSTR))) return "<none>";
        return ToUtf8(value.bstrVal);
    }
    /// The messages the last import told the user.
    std::vector<std::string> Told()
    {
        std::vector<std::string> told;
        for (const lmhost::HostMessage& m : last.messages)
            told.push_back(ToUtf8(m.text));
        return told;
    }
    static std::string ToUtf8(std::u16string_view text) { return std::string(text.begin(), text.end()); }

    lmhost::CallResult last;
    std::vector<ParsedXml> documents;
    LONG diagram = 0;
    LONG frame = 0;
};
