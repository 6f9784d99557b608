// The `xml` property: round trips of loaded text, built documents, escaping and CDATA splitting.
#include "msxmltest.h"

using namespace msxmltest;

namespace {

// A text to load and the exact text the document must then write.
struct RoundTrip {
    const char16_t* input;
    const char16_t* xml;
};

TEST(Serialise, LoadedTextWritesBackInTheFixedForm)
{
    // Each node at the top level ends with CR LF. Text made only of white space between elements
    // is dropped, while " x " is kept whole. A double quote is escaped in attribute values but not
    // in text. CR, LF and tab in a value are written as numeric references, because a parser would
    // turn the bare characters into spaces. The declaration loses its encoding.
    const RoundTrip cases[] = {
        {u"<a x=\"1\"/>", u"<a x=\"1\"/>\r\n"},
        {u"<a></a>", u"<a/>\r\n"},
        {u"<a x='1' y=\"2\"><b>t</b><c/></a>", u"<a x=\"1\" y=\"2\"><b>t</b><c/></a>\r\n"},
        {u"<a>\n  <b/>\n  <c> x </c>\n</a>\n", u"<a><b/><c> x </c></a>\r\n"},
        {u"<a>&lt;&amp;&gt;\"'</a>", u"<a>&lt;&amp;&gt;\"'</a>\r\n"},
        {u"<a x='q\"' y=\"a&amp;b&lt;c&gt;\"/>", u"<a x=\"q&quot;\" y=\"a&amp;b&lt;c&gt;\"/>\r\n"},
        {u"<a x=\"&#13;&#10;&#9;\"/>", u"<a x=\"&#13;&#10;&#9;\"/>\r\n"},
        {u"<a><![CDATA[<x>&]]></a>", u"<a><![CDATA[<x>&]]></a>\r\n"},
        {u"<!--c--><?p d?><a/><!--e-->", u"<!--c-->\r\n<?p d?>\r\n<a/>\r\n<!--e-->\r\n"},
        {u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", u"<?xml version=\"1.0\"?>\r\n<a/>\r\n"},
        {u"<p:a xmlns:p=\"urn:x\" p:y=\"1\"><p:b/></p:a>", u"<p:a xmlns:p=\"urn:x\" p:y=\"1\"><p:b/></p:a>\r\n"},
        {u"<a x=\"\u00e9\">\U0001F600\u4e2d</a>", u"<a x=\"\u00e9\">\U0001F600\u4e2d</a>\r\n"},
    };
    for (const RoundTrip& c : cases) {
        auto doc = Load(c.input);
        EXPECT_EQ(c.xml, Xml(doc)) << Narrow(c.input);
        // What we write reads back to the same text.
        auto again = Load(Xml(doc));
        // The expected text is also its own result, so a second round must change nothing.
        EXPECT_EQ(c.xml, Xml(again)) << Narrow(c.input);
    }
}

TEST(Serialise, ElementXmlHasNoLineEnd)
{
    auto doc = Load(u"<a><b x=\"1\">t</b></a>");
    // The CR LF belongs to the document's output; a single element or attribute is written without
    // it.
    EXPECT_EQ(u"<b x=\"1\">t</b>", Xml(Select(doc, u"a/b")));
    EXPECT_EQ(u"x=\"1\"", Xml(Select(doc, u"a/b/@x")));
}

TEST(Serialise, BuiltDocumentKeepsAttributeOrderAndReplacesInPlace)
{
    auto doc = NewDocument();
    ComPtr<IXMLDOMElement> root, child;
    ASSERT_EQ(S_OK, doc->createElement(CComBSTR(u"Root"), &root));
    ASSERT_EQ(S_OK, doc->createElement(CComBSTR(u"c"), &child));
    ASSERT_EQ(S_OK, root->setAttribute(CComBSTR(u"b"), CComVariant(u"1")));
    ASSERT_EQ(S_OK, root->setAttribute(CComBSTR(u"a"), CComVariant(u"x<\"&\r\n\t>")));
    // Setting b a second time replaces its value but keeps its place before a. The number 2 is
    // stored as the text "2".
    ASSERT_EQ(S_OK, root->setAttribute(CComBSTR(u"b"), CComVariant(LONG(2))));
    ComPtr<IXMLDOMText> text;
    ASSERT_EQ(S_OK, doc->createTextNode(CComBSTR(u"t&<>\""), &text));
    ASSERT_EQ(S_OK, child->appendChild(text, nullptr));
    ASSERT_EQ(S_OK, root->appendChild(child, nullptr));
    ASSERT_EQ(S_OK, doc->appendChild(root, nullptr));
    EXPECT_EQ(u"<Root b=\"2\" a=\"x&lt;&quot;&amp;&#13;&#10;&#9;&gt;\"><c>t&amp;&lt;&gt;\"</c></Root>\r\n", Xml(doc));
    // The value comes back unchanged through a reload.
    auto again = Load(Xml(doc));
    CComVariant value;
    // The references for CR, LF and tab are what brings these characters back; written bare, they
    // would be read as spaces.
    ASSERT_EQ(S_OK, Root(again)->getAttribute(CComBSTR(u"a"), &value));
    EXPECT_EQ(u"x<\"&\r\n\t>", std::u16string(value.bstrVal));
}

TEST(Serialise, CDataHoldingItsEndIsSplitSoNoMarkupCanBeInjected)
{
    auto doc = NewDocument();
    ComPtr<IXMLDOMElement> root;
    ComPtr<IXMLDOMCDATASection> cdata;
    // Written as it stands, this text would close the section after "a", add an element and open a
    // new section for "b".
    const std::u16string payload = u"a]]><evil/><![CDATA[b";
    ASSERT_EQ(S_OK, doc->createElement(CComBSTR(u"r"), &root));
    ASSERT_EQ(S_OK, doc->createCDATASection(CComBSTR(payload), &cdata));
    ASSERT_EQ(S_OK, root->appendChild(cdata, nullptr));
    // The cut falls between "]]" and ">", so neither section holds the end mark: the first carries
    // "a]]" and the second starts with ">".
    EXPECT_EQ(u"<![CDATA[a]]]]><![CDATA[><evil/><![CDATA[b]]>", Xml(cdata));
    ASSERT_EQ(S_OK, doc->appendChild(root, nullptr));
    auto again = Load(Xml(doc));
    // The text of both sections, read one after the other, is the payload again.
    EXPECT_EQ(payload, Text(Root(again)));
    ComPtr<IXMLDOMNode> evil;
    // S_FALSE says that the search worked and found no such element.
    EXPECT_EQ(S_FALSE, again->selectSingleNode(CComBSTR(u"//evil"), &evil));
}

TEST(Serialise, CharactersXmlCannotHoldAreLeftOutSoTheOutputStaysReadable)
{
    auto doc = NewDocument();
    ComPtr<IXMLDOMElement> root;
    ASSERT_EQ(S_OK, doc->createElement(CComBSTR(u"Root"), &root));
    ASSERT_EQ(S_OK, root->setAttribute(CComBSTR(u"a"), CComVariant(u"x\u000by\u0001")));
    ComPtr<IXMLDOMText> text;
    ASSERT_EQ(S_OK, doc->createTextNode(CComBSTR(u"t\u0008u"), &text));
    ASSERT_EQ(S_OK, root->appendChild(text, nullptr));
    ComPtr<IXMLDOMCDATASection> cdata;
    ASSERT_EQ(S_OK, doc->createCDATASection(CComBSTR(u"]]\u0002>z"), &cdata)); // joins into "]]>" once dropped
    ASSERT_EQ(S_OK, root->appendChild(cdata, nullptr));
    ASSERT_EQ(S_OK, doc->appendChild(root, nullptr));
    EXPECT_EQ(u"<Root a=\"xy\">tu<![CDATA[]]]]><![CDATA[>z]]></Root>\r\n", Xml(doc));
    auto again = Load(Xml(doc));
    EXPECT_EQ(Xml(doc), Xml(again));
}

TEST(Serialise, DeepBuiltTreeNeedsNoRecursion)
{
    // A writer that called itself once per level could use up the stack on 100000 nested elements.
    auto doc = NewDocument();
    ComPtr<IXMLDOMElement> top;
    ASSERT_EQ(S_OK, doc->createElement(CComBSTR(u"e"), &top));
    const int depth = 100000;
    // Builds from the inside out, putting the tree so far into a new parent each time. Counting
    // starts at 1 because the innermost element already exists.
    for (int i = 1; i < depth; ++i) {
        ComPtr<IXMLDOMElement> parent;
        ASSERT_EQ(S_OK, doc->createElement(CComBSTR(u"e"), &parent));
        ASSERT_EQ(S_OK, parent->appendChild(top, nullptr));
        top = parent;
    }
    std::u16string xml = Xml(top);
    // Each of the 99999 outer elements writes 7 characters and the innermost writes 4, so the size
    // is 99999 * 7 + 4 = 699997.
    EXPECT_EQ(size_t(depth) * 7 - 3, xml.size());  // <e>...</e> around <e/>
    EXPECT_EQ(u"", Text(top));
}

} // namespace
