// IXMLDOMElement: attributes read, written as text, removed; descendants by name.
#include <cmath>
#include <iterator>
#include "msxmltest.h"
#include "win/winlocale.h"

using namespace msxmltest;

namespace {

// Exercises attributes through the element interface: values go in as variants, are stored as text
// and come back as strings. Results are checked by reading the attribute again and by comparing
// the serialised XML, which also fixes attribute order and escaping. The tests on refusals check
// the error code and, where prefixes are concerned, that the thread's error slot holds a
// description. The last two tests cover the attribute map and the search for descendants by name.
TEST(Element, GetAttributeAnswersPresenceExactly)
{
    auto root = Root(Load(u"<r A=\"1\" e=\"\" amp=\"x&amp;y\"/>"));
    struct Case {
        const char16_t* name;
        HRESULT hr;
        VARTYPE vt;
        // Null marks a case that expects no string, so bstrVal is not read for it. An empty
        // attribute still expects a string, which keeps it apart from an absent one.
        const char16_t* value;
    };
    const Case cases[] = {
        {u"A", S_OK, VT_BSTR, u"1"},
        {u"e", S_OK, VT_BSTR, u""},
        {u"amp", S_OK, VT_BSTR, u"x&y"},
        {u"a", S_FALSE, VT_NULL, nullptr},  // names are case-sensitive
        {u"", S_FALSE, VT_NULL, nullptr},
    };
    for (const Case& c : cases) {
        CComVariant value;
        EXPECT_EQ(c.hr, root->getAttribute(CComBSTR(c.name), &value)) << Narrow(c.name);
        EXPECT_EQ(c.vt, value.vt) << Narrow(c.name);
        if (c.value) {
            EXPECT_EQ(c.value, std::u16string(value.bstrVal));
        }
    }
}

TEST(Element, SetAttributeWritesValuesAsText)
{
    struct Case {
        CComVariant value;
        const char16_t* text;
        bool commaLocale = false; ///< written while the user's decimal separator is ','
    };
    // A double is written with up to 15 significant digits, so a third ends after fifteen threes.
    // 2.5e20 takes an exponent while -0.000125 is written out. True becomes -1 because that is the
    // value of VARIANT_TRUE.
    const Case cases[] = {
        {CComVariant(u"as is"), u"as is"},
        {CComVariant(LONG(-42)), u"-42"},
        {CComVariant(0.1), u"0.1"},
        {CComVariant(1.0 / 3), u"0.333333333333333"},
        {CComVariant(2.5e20), u"2.5E+20"},
        {CComVariant(-0.000125), u"-0.000125"},
        {CComVariant(-1234.5), u"-1234.5", true}, // XML text never follows the user's locale
        {CComVariant(true), u"-1"},
        {CComVariant(false), u"0"},
    };
    auto doc = NewDocument();
    ComPtr<IXMLDOMElement> e;
    ASSERT_EQ(S_OK, doc->createElement(CComBSTR(u"e"), &e));
    for (const Case& c : cases) {
        if (c.commaLocale) SetUserNumberSeparators(u',', u'.');
        HRESULT set = e->setAttribute(CComBSTR(u"v"), c.value);
        // The separators go back before the result is asserted. A failed ASSERT leaves the
        // function at once and would otherwise leave the comma setting to later tests.
        SetUserNumberSeparators(u'.', u',');
        ASSERT_EQ(S_OK, set);
        CComVariant read;
        ASSERT_EQ(S_OK, e->getAttribute(CComBSTR(u"v"), &read));
        EXPECT_EQ(c.text, std::u16string(read.bstrVal));
    }
    CComVariant null;
    // A null variant has no text form, so it is refused and not written as an empty value.
    null.vt = VT_NULL;
    EXPECT_TRUE(FAILED(e->setAttribute(CComBSTR(u"v"), null)));
}

// With 8-byte pointers the border is 16 bytes. The digit strings of 14 and 15 characters lie below
// it, those of 16 and 17 at or above it. The values are written twice: under a name of their own,
// which tests a new attribute, and under r, which tests replacing one value by the next, from
// short to long and back.
TEST(Element, ValuesOfEveryLengthReadBackAfterEachReplacement)
{
    // Values shorter than two pointers live inside their text node, longer ones in a block of
    // their own: each length on either side of that border, set new and replacing another.
    const std::u16string values[] = {u"", u"1", u"0.25", u"12345678901234", u"123456789012345",
                                     u"1234567890123456", u"12345678901234567", u"x&y <\"z\"> \u00e9\u20ac",
                                     std::u16string(300, u'v'), u"True"};
    for (const bool loaded : {false, true}) { // a loaded document keeps its names in a dictionary
        auto doc = loaded ? Load(u"<e/>") : NewDocument();
        ComPtr<IXMLDOMElement> e;
        if (loaded)
            e = Root(doc);
        else
            ASSERT_EQ(S_OK, doc->createElement(CComBSTR(u"e"), &e));
        std::u16string expected = u"<e";
        for (size_t i = 0; i < std::size(values); ++i) {
            // Names run from a0 to a9. One digit is enough for the ten values; an eleventh would
            // produce the character after 9, which is not allowed in a name.
            const std::u16string name = u"a" + std::u16string(1, static_cast<char16_t>(u'0' + i));
            ASSERT_EQ(S_OK, e->setAttribute(CComBSTR(name), CComVariant(values[i].c_str())));
            ASSERT_EQ(S_OK, e->setAttribute(CComBSTR(u"r"), CComVariant(values[i].c_str()))); // replaced each time
            CComVariant read;
            ASSERT_EQ(S_OK, e->getAttribute(CComBSTR(name), &read));
            EXPECT_EQ(values[i], std::u16string(read.bstrVal));
            ComPtr<IXMLDOMAttribute> replaced;
            ASSERT_EQ(S_OK, e->getAttributeNode(CComBSTR(u"r"), &replaced));
            EXPECT_EQ(values[i], Text(replaced));
        }
        for (size_t i = 0; i < std::size(values); ++i) {
            std::u16string escaped;
            // Builds the escaped form by hand, so the serialiser is compared with something
            // independent of it. The character é and the euro sign are expected unescaped.
            for (char16_t c : values[i])
                escaped += c == u'&' ? u"&amp;" : c == u'<' ? u"&lt;" : c == u'>' ? u"&gt;" : c == u'"' ? u"&quot;" : std::u16string(1, c);
            expected += u" a" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u"=\"" + escaped + u"\"";
            // r was created right after a0 in the first round, and replacing its value must not
            // move it. It ends with the last value, True.
            if (i == 0) expected += u" r=\"True\""; // set second, it stays second
        }
        expected += u"/>";
        EXPECT_EQ(expected, Xml(e));
        ComPtr<IXMLDOMNode> clone;
        ASSERT_EQ(S_OK, e->cloneNode(VARIANT_TRUE, &clone));
        EXPECT_EQ(expected, Xml(clone));
        ComPtr<IXMLDOMAttribute> shortValue;
        // a2 holds the short 0.25. Giving it the 300 characters of values[8] moves it across the
        // border, and removing it afterwards checks that the held attribute keeps the long value.
        ASSERT_EQ(S_OK, e->getAttributeNode(CComBSTR(u"a2"), &shortValue));
        ASSERT_EQ(S_OK, shortValue->put_value(CComVariant(values[8].c_str())));
        ASSERT_EQ(S_OK, e->removeAttribute(CComBSTR(u"a2")));
        EXPECT_EQ(values[8], Text(shortValue)); // the removed attribute lives on while held
    }
}

TEST(Element, BadNamesAndTextAreRefused)
{
    auto doc = NewDocument();
    ComPtr<IXMLDOMElement> e;
    // The names are empty, hold a space, start with a digit, lack a local part after the colon, or
    // contain markup.
    for (const char16_t* name : {u"", u"a b", u"1a", u"a:", u"<a>"}) {
        EXPECT_EQ(E_FAIL, doc->createElement(CComBSTR(name), &e)) << Narrow(name);
        EXPECT_FALSE(e);
    }
    ASSERT_EQ(S_OK, doc->createElement(CComBSTR(u"e"), &e));
    EXPECT_EQ(E_FAIL, e->setAttribute(CComBSTR(u"a b"), CComVariant(u"1")));
    // D800 is a high surrogate and needs a low one after it. The letter y is not one, so the
    // string is not valid UTF-16.
    const char16_t lone[] = {u'x', 0xD800, u'y', 0};
    EXPECT_EQ(E_INVALIDARG, e->setAttribute(CComBSTR(u"a"), CComVariant(lone)));
    EXPECT_EQ(E_INVALIDARG, e->put_text(CComBSTR(lone)));
    // None of the refused calls may leave an attribute or text behind.
    EXPECT_EQ(u"<e/>", Xml(e));
}

TEST(Element, PrefixesMustBeDeclaredAndDeclarationsAreNotAttributes)
{
    auto doc = Load(u"<r xmlns:p=\"urn:p\"><a/></r>");
    ComPtr<IXMLDOMElement> a;
    ASSERT_EQ(S_OK, Select(Root(doc), u"a").As(&a));
    // q is declared nowhere. The xmlns names are refused even for p, which is in scope, because a
    // namespace declaration cannot be written as an attribute.
    for (const char16_t* name : {u"q:z", u"xmlns", u"xmlns:q", u"xmlns:p"}) {
        TakeErrorDescription();
        EXPECT_EQ(E_FAIL, a->setAttribute(CComBSTR(name), CComVariant(u"urn:q"))) << Narrow(name);
        EXPECT_NE(u"", TakeErrorDescription()) << Narrow(name);
    }
    for (const char16_t* name : {u"p:q", u"q:q", u"xmlns:q"}) {  // a new element is in no scope
        ComPtr<IXMLDOMElement> e;
        EXPECT_EQ(E_FAIL, doc->createElement(CComBSTR(name), &e)) << Narrow(name);
        EXPECT_FALSE(e);
        EXPECT_NE(u"", TakeErrorDescription()) << Narrow(name);
    }
    // A prefix declared in scope, or xml, is taken; what is written reads back.
    ASSERT_EQ(S_OK, a->setAttribute(CComBSTR(u"p:z"), CComVariant(u"1")));
    // The prefix xml is bound by the XML standard itself and needs no declaration.
    ASSERT_EQ(S_OK, a->setAttribute(CComBSTR(u"xml:lang"), CComVariant(u"en")));
    ASSERT_EQ(S_OK, a->setAttribute(CComBSTR(u"p:z"), CComVariant(u"2")));
    // p:z was written twice and keeps its first place with the second value. A document's xml ends
    // with a line break, which an element's does not.
    const std::u16string xml = u"<r xmlns:p=\"urn:p\"><a p:z=\"2\" xml:lang=\"en\"/></r>\r\n";
    EXPECT_EQ(xml, Xml(doc));
    EXPECT_EQ(xml, Xml(Load(xml)));
}

TEST(Element, RemoveAttributeAndTheAttributeMap)
{
    auto root = Root(Load(u"<r a=\"1\" b=\"2\" c=\"3\"/>"));
    ComPtr<IXMLDOMNamedNodeMap> map;
    // Taken before the removal on purpose: the length and index checked further down show that the
    // map follows the element. After b is gone, index 1 is c.
    ASSERT_EQ(S_OK, root->get_attributes(&map));
    ComPtr<IXMLDOMNode> b;
    ASSERT_EQ(S_OK, map->getNamedItem(CComBSTR(u"b"), &b));
    EXPECT_EQ(S_OK, root->removeAttribute(CComBSTR(u"b")));
    EXPECT_EQ(S_FALSE, root->removeAttribute(CComBSTR(u"b")));
    EXPECT_EQ(u"<r a=\"1\" c=\"3\"/>", Xml(root));
    EXPECT_EQ(u"2", Text(b));  // the removed attribute lives on while held
    LONG length = 0;
    ASSERT_EQ(S_OK, map->get_length(&length));
    EXPECT_EQ(2, length);
    ComPtr<IXMLDOMNode> item;
    ASSERT_EQ(S_OK, map->get_item(1, &item));
    EXPECT_EQ(u"c", Name(item));
    ComPtr<IXMLDOMAttribute> attribute;
    ASSERT_EQ(S_OK, root->getAttributeNode(CComBSTR(u"a"), &attribute));
    // Writing through the attribute object changes the element it belongs to, and the number 7 is
    // stored as text.
    ASSERT_EQ(S_OK, attribute->put_value(CComVariant(LONG(7))));
    EXPECT_EQ(u"<r a=\"7\" c=\"3\"/>", Xml(root));
}

TEST(Element, GetElementsByTagNameTakesDescendantsInDocumentOrder)
{
    auto doc = Load(u"<X><a><X id=\"1\"><X id=\"2\"/></X></a><X id=\"3\"/><x/></X>");
    ComPtr<IXMLDOMNodeList> list;
    // A search from an element leaves that element out, so the root X is not found, nor is the
    // lower-case x. Nested matches come before later siblings, giving ids 1, 2, 3. The same search
    // from the document includes the root and finds four.
    ASSERT_EQ(S_OK, Root(doc)->getElementsByTagName(CComBSTR(u"X"), &list));
    std::u16string ids;
    ComPtr<IXMLDOMNode> node;
    while (list->nextNode(&node) == S_OK) ids += Text(Select(node, u"@id"));
    EXPECT_EQ(u"123", ids);
    ASSERT_EQ(S_OK, doc->getElementsByTagName(CComBSTR(u"X"), &list));
    EXPECT_EQ(u"X,X,X,X", Names(list));
    ASSERT_EQ(S_OK, Root(doc)->getElementsByTagName(CComBSTR(u"*"), &list));
    EXPECT_EQ(u"a,X,X,X,x", Names(list));
}

} // namespace
