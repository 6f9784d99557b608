#pragma once
// Fixture of the annotation writer tests: Main in a host over the repository's class library (or
// a test's own), the annotation text of an item written inside a host call, and XML compared as
// parsed trees written out in a compact form:
//     Name(attribute=value attribute=value){child child}      text as 'text', CDATA as <![CDATA[text]]>
// so a test states names, attribute order, child order and values in one line, and the raw
// text (quoting, line ends) plays no part. Text and CDATA are told apart: a writer that escapes
// what should be a CDATA section (or the reverse) changes the shape.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include "com/cocreate.h"
#include "msxml/msxml.h"
#include "reading/lmdbpfdxml.h"
#include "rules/diagramrulesfixture.h"

/// The compact form of a node and its subtree.
inline std::u16string XmlShape(IXMLDOMNode* node)
{
    if (!node) return u"<none>";
    DOMNodeType type = NODE_INVALID;
    node->get_nodeType(&type);
    if (type == NODE_TEXT || type == NODE_CDATA_SECTION) {
        CComBSTR text;
        node->get_text(&text);
        if (type == NODE_CDATA_SECTION) return u"<![CDATA[" + std::u16string(text.View()) + u"]]>";
        return u"'" + std::u16string(text.View()) + u"'";
    }
    CComBSTR name;
    node->get_nodeName(&name);
    std::u16string shape(name.View());
    ComPtr<IXMLDOMNamedNodeMap> attributes;
    LONG count = 0;
    if (node->get_attributes(&attributes) == S_OK && attributes) attributes->get_length(&count);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IXMLDOMNode> attribute;
        attributes->get_item(i, &attribute);
        CComBSTR attributeName, value;
        attribute->get_nodeName(&attributeName);
        attribute->get_text(&value);
        shape += i == 0 ? u'(' : u' ';
        shape.append(attributeName.View()).append(u"=").append(value.View());
    }
    if (count > 0) shape += u")";
    ComPtr<IXMLDOMNodeList> children;
    LONG childCount = 0;
    if (node->get_childNodes(&children) == S_OK && children) children->get_length(&childCount);
    for (LONG i = 0; i < childCount; ++i) {
        ComPtr<IXMLDOMNode> child;
        children->get_item(i, &child);
        shape += i == 0 ? u'{' : u' ';
        shape += XmlShape(child.Get());
    }
    if (childCount > 0) shape += u"}";
    return shape;
}

/// XML text parsed into a DOM document.
class ParsedText {
public:
    explicit ParsedText(const std::u16string& text)
    {
        CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&document_));
        VARIANT_BOOL loaded = VARIANT_FALSE;
        CComBSTR source(text);
        if (document_) document_->loadXML(source, &loaded);
        loaded_ = loaded != VARIANT_FALSE;
    }
    bool Loaded() const { return loaded_; }
    /// The first node an XPath selects (null when none).
    ComPtr<IXMLDOMNode> Node(const std::u16string& xpath) const
    {
        ComPtr<IXMLDOMNode> node;
        CComBSTR query(xpath);
        if (document_) document_->selectSingleNode(query, &node);
        return node;
    }
    /// The text of the first node an XPath selects, an attribute's value say ("<none>" when none).
    std::u16string Text(const std::u16string& xpath) const
    {
        ComPtr<IXMLDOMNode> node = Node(xpath);
        CComBSTR value;
        if (!node || FAILED(node->get_text(&value))) return u"<none>";
        return std::u16string(value.View());
    }
    /// The compact form of the first node an XPath selects ("<none>" when none).
    std::u16string Shape(const std::u16string& xpath) const { return XmlShape(Node(xpath).Get()); }

private:
    ComPtr<IXMLDOMDocument2> document_;
    bool loaded_ = false;
};

class AnnotationTest : public DiagramRulesTest {
protected:
    /// Writes the annotation text of an item inside one host call; the call's result (its
    /// HRESULT and the messages the host was given) is answered and the text kept in `text`.
    lmhost::CallResult Annotate(objectdb::ObjectId item)
    {
        text.clear();
        return host->Run([&] {
            LMDBPFDXML xml(main.Get(), 1);
            CComBSTR written;
            HRESULT hr = xml.MakeAnnotationXML(Obj(item), VARIANT_TRUE, &written);
            text = written.View();
            return hr;
        });
    }
    /// The compact form of the element an XPath selects in the item's annotation text.
    std::u16string AnnotationShape(objectdb::ObjectId item, const std::u16string& xpath = u"/AnnotationElement")
    {
        lmhost::CallResult result = Annotate(item);
        EXPECT_EQ(result.hr, S_OK) << std::string(result.errorDescription.begin(), result.errorDescription.end());
        ParsedText parsed(text);
        EXPECT_TRUE(parsed.Loaded());
        return parsed.Shape(xpath);
    }

    /// Calls a writer that fills an element the caller made (named "Probe") in a fresh document,
    /// and answers the element's compact form; the writer's HRESULT goes to `hr`.
    using FillWriter = std::function<HRESULT(LMDBPFDXML&, IXMLDOMDocument2*, IXMLDOMElement*)>;
    std::u16string Filled(const FillWriter& writer)
    {
        ComPtr<IXMLDOMDocument2> document;
        CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&document));
        ComPtr<IXMLDOMElement> element;
        CComBSTR probe(u"Probe");
        document->createElement(probe, &element);
        LMDBPFDXML xml(main.Get(), 1);
        hr = writer(xml, document.Get(), element.Get());
        return XmlShape(element.Get());
    }
    /// Calls a writer that hands out the element it made, and answers its compact form.
    using MakeWriter = std::function<HRESULT(LMDBPFDXML&, IXMLDOMDocument2*, IXMLDOMElement**)>;
    std::u16string Made(const MakeWriter& writer)
    {
        ComPtr<IXMLDOMDocument2> document;
        CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&document));
        ComPtr<IXMLDOMElement> element;
        LMDBPFDXML xml(main.Get(), 1);
        hr = writer(xml, document.Get(), element.ReleaseAndGetAddressOf());
        return XmlShape(element.Get());
    }

    /// A real or text value at the current case (-1: base).
    void SetReal(objectdb::ObjectId id, const OLECHAR* attribute, double value, LONG caseId = LM_CASE_BASE)
    {
        Build().Set(id, attribute, CComVariant(value), 0, caseId);
    }
    void SetLong(objectdb::ObjectId id, const OLECHAR* attribute, LONG value, LONG caseId = LM_CASE_BASE)
    {
        Build().Set(id, attribute, CComVariant(value), 0, caseId);
    }
    std::u16string Id16(objectdb::ObjectId id) { return ToU16(id); }

    std::u16string text; ///< the last annotation text
    HRESULT hr = S_OK;   ///< the last probed writer's result
};

/// The annotation tests over a library of the drawn-item classes with few attributes or none,
/// so every optional XML attribute that follows a class attribute can be seen absent.
inline constexpr char kSparseClassLibrary[] = R"(<ClassLibrary>
  <Class Name="ObjectSymbol">
    <Attribute Name="Represents" Type="object"/>
    <Attribute Name="ParameterName" Type="text" Many="true"/>
  </Class>
  <Class Name="Arrow"/>
  <Class Name="Line">
    <Attribute Name="StartX" Type="real"/>
    <Attribute Name="StartY" Type="real"/>
    <Attribute Name="FinishX" Type="real"/>
  </Class>
  <Class Name="Text">
    <Attribute Name="X" Type="real"/>
    <Attribute Name="Y" Type="real"/>
  </Class>
  <Class Name="Widget"/>
</ClassLibrary>)";

class SparseAnnotationTest : public AnnotationTest {
protected:
    std::unique_ptr<objectdb::Database> MakeDatabase() override
    {
        std::unique_ptr<objectdb::ClassLibrary> library;
        std::u16string message;
        EXPECT_EQ(objectdb::ClassLibrary::LoadText(kSparseClassLibrary, library, message), S_OK);
        return std::make_unique<objectdb::Database>(std::shared_ptr<objectdb::ClassLibrary>(std::move(library)));
    }
};
