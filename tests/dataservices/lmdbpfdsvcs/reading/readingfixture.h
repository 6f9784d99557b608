#pragma once
// Fixture of the diagram reading tests: Main in a host over the repository's class library, a
// diagram built with every kind of drawn item the reading requests sort, and the answers parsed
// back into a DOM so tests compare elements and attributes, not text.

#include <string>
#include <vector>
#include "com/cocreate.h"
#include "msxml/msxml.h"
#include "rules/diagramrulesfixture.h"

/// An answer or XML text loaded into a DOM document.
class ParsedXml {
public:
    explicit ParsedXml(const std::u16string& text)
    {
        CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&doc_));
        VARIANT_BOOL ok = VARIANT_FALSE;
        CComBSTR source(text);
        if (doc_) doc_->loadXML(source, &ok);
        loaded_ = ok != VARIANT_FALSE;
    }
    bool Loaded() const { return loaded_; }
    /// The elements an XPath selects.
    std::vector<ComPtr<IXMLDOMElement>> Select(const std::u16string& xpath) const
    {
        std::vector<ComPtr<IXMLDOMElement>> elements;
        ComPtr<IXMLDOMNodeList> list;
        CComBSTR query(xpath);
        if (!doc_ || FAILED(doc_->selectNodes(query, &list)) || !list) return elements;
        LONG n = 0;
        list->get_length(&n);
        for (LONG i = 0; i < n; ++i) {
            ComPtr<IXMLDOMNode> node;
            list->get_item(i, &node);
            if (ComPtr<IXMLDOMElement> e = QueryTo<IXMLDOMElement>(node.Get())) elements.push_back(e);
        }
        return elements;
    }
    /// The attribute of the first element an XPath selects ("<none>" when absent).
    std::u16string Attr(const std::u16string& xpath, const std::u16string& name) const
    {
        auto elements = Select(xpath);
        return elements.empty() ? u"<no element>" : AttrOf(elements[0], name);
    }
    static std::u16string AttrOf(IXMLDOMElement* element, const std::u16string& name)
    {
        CComVariant value;
        CComBSTR attribute(name);
        if (element->getAttribute(attribute, &value) != S_OK || value.vt != VT_BSTR) return u"<none>";
        return std::u16string(value.bstrVal ? value.bstrVal : u"");
    }
    /// The names of an element's attributes, in order.
    static std::vector<std::u16string> AttrNames(IXMLDOMElement* element)
    {
        std::vector<std::u16string> names;
        ComPtr<IXMLDOMNamedNodeMap> map;
        element->get_attributes(&map);
        LONG n = 0;
        if (map) map->get_length(&n);
        for (LONG i = 0; i < n; ++i) {
            ComPtr<IXMLDOMNode> node;
            map->get_item(i, &node);
            CComBSTR name;
            node->get_nodeName(&name);
            names.emplace_back(name.View());
        }
        return names;
    }
    /// The answer below Response: each element's name and its attributes but `omitted`, a
    /// group's children in braces, siblings joined by "; ".
    static std::u16string ResponseShape(const std::u16string& answer, const std::u16string& omitted = u"")
    {
        auto responses = ParsedXml(answer).Select(u"/Response");
        return responses.empty() ? u"<no response>" : ChildrenShape(responses[0].Get(), omitted);
    }
    static std::u16string ChildrenShape(IXMLDOMElement* parent, const std::u16string& omitted)
    {
        std::u16string text;
        ComPtr<IXMLDOMNodeList> children;
        parent->get_childNodes(&children);
        LONG n = 0;
        if (children) children->get_length(&n);
        for (LONG i = 0; i < n; ++i) {
            ComPtr<IXMLDOMNode> node;
            children->get_item(i, &node);
            ComPtr<IXMLDOMElement> element = QueryTo<IXMLDOMElement>(node.Get());
            if (!element) continue;
            CComBSTR name;
            element->get_nodeName(&name);
            if (!text.empty()) text += u"; ";
            text += name.View();
            for (const std::u16string& attribute : AttrNames(element.Get()))
                if (attribute != omitted) text += u" " + attribute + u"=" + AttrOf(element, attribute);
            ComPtr<IXMLDOMNode> first;
            element->get_firstChild(&first);
            if (first) text += u"{" + ChildrenShape(element.Get(), omitted) + u"}";
        }
        return text;
    }
    /// The ServerReference of each element an XPath selects, in document order.
    std::vector<std::u16string> References(const std::u16string& xpath) const
    {
        std::vector<std::u16string> ids;
        for (auto& e : Select(xpath))
            ids.push_back(AttrOf(e, u"ServerReference"));
        return ids;
    }

private:
    ComPtr<IXMLDOMDocument2> doc_;
    bool loaded_ = false;
};

class ReadingTest : public DiagramRulesTest {
protected:
    /// The diagram "D-1" (DefaultCase 1, named "Base") in the set "Set A", with a current frame
    /// of sheet A1 594 x 841 that shows nothing yet.
    void SetUp() override
    {
        DiagramRulesTest::SetUp();
        host->Store().CaseNames()[1] = u"Base";
        host->Store().CaseNames()[2] = u"Upset";
        objectdb::Builder build = Build();
        documentSet = build.Create(u"DocumentSet");
        build.SetText(documentSet, u"DocumentSetName", u"Set A");
        diagram = build.CreateIn(documentSet, u"SharedDocuments", u"Diagram");
        build.SetText(diagram, u"DocumentName", u"D-1").Set(diagram, u"DefaultCase", CComVariant(LONG{1}));
        schematic = build.Create(u"Schematic");
        build.SetObject(diagram, u"CurrentSchematic", schematic);
        build.SetText(schematic, u"SheetSize", u"A1")
            .Set(schematic, u"SheetHeight", CComVariant(594.0))
            .Set(schematic, u"SheetWidth", CComVariant(841.0));
    }

    /// Fills the frame: connectors, free labels, a label drawn with a symbol, symbols, a symbol
    /// held by another, and markup lines in the frame's MarkUp.
    void DrawItems()
    {
        objectdb::Builder build = Build();
        for (int i = 0; i < 3; ++i) {
            objectdb::ObjectId connector = build.CreateIn(schematic, u"DrawnElements", u"Connector");
            for (const OLECHAR* end : {u"Start", u"End"}) {
                objectdb::ObjectId feature = build.CreateIn(connector, end, u"ConnectorFeature");
                build.Set(feature, u"X", CComVariant(10.0 * i)).Set(feature, u"Y", CComVariant(5.0));
            }
            connectors.push_back(connector);
        }
        for (int i = 0; i < 2; ++i)
            labels.push_back(build.CreateIn(schematic, u"DrawnElements", u"LabelSymbol"));
        for (int i = 0; i < 4; ++i)
            symbols.push_back(build.CreateIn(schematic, u"DrawnElements", u"ObjectSymbol"));
        objectdb::ObjectId held = build.CreateIn(schematic, u"DrawnElements", u"ObjectSymbol");
        build.SetObject(held, u"Symbol", symbols[0]);
        objectdb::ObjectId attached = build.CreateIn(symbols[0], u"LabelSymbols", u"LabelSymbol");
        build.Add(schematic, u"DrawnElements", attached);
        for (int i = 0; i < 2; ++i) {
            objectdb::ObjectId line = build.Create(u"Line");
            build.Set(line, u"MarkUp", CComVariant(true)).Add(schematic, u"MarkUp", line);
            markup.push_back(line);
        }
    }

    lmhost::CallResult Request(const std::u16string& name, const std::u16string& attributes,
                               const std::u16string& client = u"")
    {
        return host->Call(name, u"<Document ServerReference=\"" + ToU16(diagram) + u"\" " + attributes + u"/>", client);
    }

    /// The property bag entry of an object as text ("<none>" when absent).
    std::u16string BagEntry(objectdb::ObjectId id, const std::u16string& key)
    {
        ComPtr<LMPropertyBag> bag;
        Obj(id)->GetPropertyBag(&bag);
        CComVariant value;
        if (!bag || bag->Read(CComVariant(key.c_str()), &value) != S_OK) return u"<none>";
        CComBSTR text;
        VariantUtil::FormatForXML(&text, value);
        return std::u16string(text.View());
    }
    /// The user entries registered on the diagram.
    size_t UserCount()
    {
        SAFEARRAY* users = nullptr;
        Obj(diagram)->GetUsers(&users);
        if (!users) return 0;
        SafeArray2D rows;
        rows.Attach(users, true);
        return static_cast<size_t>(rows.UpperBound(2) - rows.LowerBound(2) + 1);
    }
    /// The ids of the objects an object attribute lists, in order.
    std::vector<LONG> ListedIds(objectdb::ObjectId id, const OLECHAR* attribute)
    {
        PointerArray<LMObject> objects;
        GetObjectListAttribute(objects, Obj(id), attribute, true);
        std::vector<LONG> ids;
        for (LONG i = 0; i < objects.Count(); ++i)
            ids.push_back(GetObjectId(objects[i]));
        return ids;
    }
    static std::vector<std::u16string> Ids(std::initializer_list<objectdb::ObjectId> ids)
    {
        std::vector<std::u16string> texts;
        for (auto id : ids)
            texts.push_back(ToU16(id));
        return texts;
    }
    /// The messages of a kind the host received in a call.
    static std::vector<std::u16string> Messages(const lmhost::CallResult& r, lmhost::HostMessage::Kind kind)
    {
        std::vector<std::u16string> texts;
        for (const auto& m : r.messages)
            if (m.kind == kind) texts.push_back(m.text);
        return texts;
    }

    objectdb::ObjectId documentSet = 0, diagram = 0, schematic = 0;
    std::vector<objectdb::ObjectId> connectors, labels, symbols, markup;
};
