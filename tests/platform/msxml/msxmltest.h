#pragma once
// Shared helpers of the XML layer's tests.

#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include "com/cocreate.h"
#include "com/errorinfo.h"
#include "com/variant.h"
#include "msxml/msxml.h"
#include "scratchpath.h"

namespace msxmltest {

inline ComPtr<IXMLDOMDocument2> NewDocument()
{
    ComPtr<IXMLDOMDocument2> doc;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&doc)));
    return doc;
}

/// A document loaded from text that must be well-formed.
inline ComPtr<IXMLDOMDocument2> Load(std::u16string_view text)
{
    ComPtr<IXMLDOMDocument2> doc = NewDocument();
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(S_OK, doc->loadXML(CComBSTR(text), &ok));
    EXPECT_EQ(VARIANT_TRUE, ok);
    return doc;
}

inline std::u16string Str(const CComBSTR& b) { return std::u16string(b.View()); }

inline std::u16string Xml(IXMLDOMNode* node)
{
    CComBSTR xml;
    EXPECT_EQ(S_OK, node->get_xml(&xml));
    return Str(xml);
}

inline std::u16string Name(IXMLDOMNode* node)
{
    CComBSTR name;
    EXPECT_EQ(S_OK, node->get_nodeName(&name));
    return Str(name);
}

inline std::u16string Text(IXMLDOMNode* node)
{
    CComBSTR text;
    EXPECT_EQ(S_OK, node->get_text(&text));
    return Str(text);
}

inline ComPtr<IXMLDOMElement> Root(IXMLDOMDocument* doc)
{
    ComPtr<IXMLDOMElement> root;
    EXPECT_EQ(S_OK, doc->get_documentElement(&root));
    return root;
}

inline ComPtr<IXMLDOMNode> Select(IXMLDOMNode* context, std::u16string_view xpath)
{
    ComPtr<IXMLDOMNode> node;
    EXPECT_EQ(S_OK, context->selectSingleNode(CComBSTR(xpath), &node)) << std::string(xpath.begin(), xpath.end());
    return node;
}

/// The names of a list's nodes joined by ',' (walked with length and nextNode, as the service does).
inline std::u16string Names(IXMLDOMNodeList* list)
{
    LONG length = 0;
    EXPECT_EQ(S_OK, list->get_length(&length));
    std::u16string names;
    for (LONG i = 0; i < length; ++i) {
        ComPtr<IXMLDOMNode> node;
        EXPECT_EQ(S_OK, list->nextNode(&node));
        if (!node) break;
        if (i) names += u',';
        names += Name(node);
    }
    return names;
}

/// The description of the thread's error object ("" when there is none); clears the slot.
inline std::u16string TakeErrorDescription()
{
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return u"";
    CComBSTR description;
    info->GetDescription(&description);
    return Str(description);
}

inline std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

/// A path in the temporary folder where no file is.
inline std::u16string MissingFilePath()
{
    const std::string path = ScratchPath("msxml_test_missing", ".xml").string();
    return std::u16string(path.begin(), path.end());
}

/// A file in the test's temporary folder, removed afterwards.
class TempFile {
public:
    explicit TempFile(const std::string& bytes)
    {
        static int made = 0; // a test may hold several at once
        path_ = ScratchPath("msxml_test_" + std::to_string(++made)).string();
        std::ofstream file(path_, std::ios::binary | std::ios::trunc);
        EXPECT_TRUE(file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())).flush()) << path_;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    inline std::u16string Path() const { return std::u16string(path_.begin(), path_.end()); }
    const std::string& Narrow() const { return path_; }

private:
    std::string path_;
};

/// A built chain of depth elements named e, each the only child of the one before; the
/// deepest goes into *deepest when asked.
inline ComPtr<IXMLDOMElement> Chain(IXMLDOMDocument* doc, int depth, IXMLDOMElement** deepest = nullptr)
{
    ComPtr<IXMLDOMElement> top;
    EXPECT_EQ(S_OK, doc->createElement(CComBSTR(u"e"), &top));
    if (deepest) top.CopyTo(deepest);
    for (int i = 1; i < depth; ++i) {
        ComPtr<IXMLDOMElement> parent;
        EXPECT_EQ(S_OK, doc->createElement(CComBSTR(u"e"), &parent));
        EXPECT_EQ(S_OK, parent->appendChild(top, nullptr));
        top = parent;
    }
    return top;
}

inline std::u16string Repeat(std::u16string_view s, int n)
{
    std::u16string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

/// Hostile inputs: each is refused as not well-formed, reads no file, prints nothing.
inline std::vector<std::u16string> Attacks(const std::u16string& secretPath)
{
    const char16_t lone[] = {u'<', u'a', u'>', 0xDC00, u'<', u'/', u'a', u'>', 0};
    return {
        u"<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secretPath + u"\">]><r>&x;</r>",
        u"<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + secretPath + u"\"> %p;]><r/>",
        u"<!DOCTYPE r SYSTEM \"file://" + secretPath + u"\"><r/>",
        u"<!DOCTYPE r SYSTEM \"http://127.0.0.1:1/x.dtd\"><r/>",
        u"<!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        u"<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
        u"<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]><lolz>&lol3;</lolz>",
        u"<r><xi:include xmlns:xi=\"http://www.w3.org/2001/XInclude\" href=\"file://" + secretPath + u"\"/>&x;</r>",
        Repeat(u"<a>", 10000) + Repeat(u"</a>", 10000),
        u"<a><b>truncated",
        lone,
        std::u16string(u"<a>\0</a>", 8),
    };
}

} // namespace msxmltest
