// The `xml` property: our own writer over libxml2's tree, so the form is fixed exactly
// (double quotes, `<a/>` for empty elements, attributes in the order set, no added white
// space but the CR LF after each top-level node of a document).
#include <cstring>
#include "domtree.h"
#include "xmltext.h"

namespace msxml {

namespace {

enum class Escape { Text, Attribute };

bool IllegalInXml(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

/// The text without the characters XML 1.0 cannot hold (control characters but TAB, LF, CR):
/// one of them would make the whole output unreadable to any parser, so it is left out.
std::string_view LegalXmlText(std::string_view text, std::string& scratch)
{
    size_t i = 0;
    while (i < text.size() && !IllegalInXml(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size()) return text;
    scratch.assign(text.substr(0, i));
    for (; i < text.size(); ++i)
        if (!IllegalInXml(static_cast<unsigned char>(text[i]))) scratch += text[i];
    return scratch;
}

/// Appends UTF-8 text escaped: in text & < >; in attribute values also " CR LF TAB, so the
/// value reads back unchanged after attribute-value normalisation. Characters XML cannot hold
/// are left out (as LegalXmlText does). One pass: the runs between the bytes that need care
/// are copied whole, which is all of most values.
// The bytes below 64 that need care, one bit each: nothing from 64 up needs an entity, and every
// byte of a wider character is above it.
constexpr uint64_t kControls = (uint64_t{1} << 0x20) - 1 - (uint64_t{1} << '\t') - (uint64_t{1} << '\n') - (uint64_t{1} << '\r');
constexpr uint64_t kTextCare = kControls | uint64_t{1} << '&' | uint64_t{1} << '<' | uint64_t{1} << '>';
constexpr uint64_t kAttributeCare = kTextCare | uint64_t{1} << '"' | uint64_t{1} << '\t' | uint64_t{1} << '\n' | uint64_t{1} << '\r';

void AppendEscaped(std::string& out, std::string_view text, Escape mode)
{
    const uint64_t care = mode == Escape::Attribute ? kAttributeCare : kTextCare;
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 64 || ((care >> c) & 1) == 0) continue;
        out.append(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\r': out += "&#13;"; break;
        case '\n': out += "&#10;"; break;
        case '\t': out += "&#9;"; break;
        default: break; // a character XML cannot hold: left out
        }
    }
    out.append(text.substr(run));
}

void AppendName(std::string& out, const xmlNode* node)
{
    if (node->ns && node->ns->prefix) {
        out.append(View(node->ns->prefix));
        out += ':';
    }
    out.append(View(node->name));
}

/// Whether a value goes out as it is: no byte in it needs an entity or is left out.
bool IsPlainAttributeValue(std::string_view text)
{
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 64 && ((kAttributeCare >> c) & 1) != 0) return false;
    }
    return true;
}

void AppendAttribute(std::string& out, const xmlAttr* attr)
{
    // Nearly every attribute has no prefix and a value of one plain text node: written in one
    // piece, rather than by five appends that each check the room left.
    const xmlNode* value = attr->children;
    if (!(attr->ns && attr->ns->prefix) && value && !value->next && value->type == XML_TEXT_NODE) {
        const std::string_view name = View(attr->name), text = View(value->content);
        if (IsPlainAttributeValue(text)) {
            const size_t at = out.size();
            out.resize(at + name.size() + text.size() + 3);
            char* o = out.data() + at;
            std::memcpy(o, name.data(), name.size());
            o += name.size();
            *o++ = '=';
            *o++ = '"';
            std::memcpy(o, text.data(), text.size());
            o[text.size()] = '"';
            return;
        }
    }
    AppendName(out, reinterpret_cast<const xmlNode*>(attr));
    out += "=\"";
    const xmlNode* c = attr->children;
    if (c && !c->next && c->type == XML_TEXT_NODE)
        AppendEscaped(out, View(c->content), Escape::Attribute);
    else
        AppendEscaped(out, AttributeValue(attr), Escape::Attribute);
    out += '"';
}

void AppendStartTag(std::string& out, const xmlNode* element)
{
    out += '<';
    AppendName(out, element);
    for (const xmlNs* ns = element->nsDef; ns; ns = ns->next) {
        out += " xmlns";
        if (ns->prefix) {
            out += ':';
            out.append(View(ns->prefix));
        }
        out += "=\"";
        AppendEscaped(out, View(ns->href), Escape::Attribute);
        out += '"';
    }
    for (const xmlAttr* a = element->properties; a; a = a->next) {
        out += ' ';
        AppendAttribute(out, a);
    }
}

/// CDATA as written (less characters XML cannot hold); "]]>" inside would end the section
/// early, so the section is split there:
/// "a]]>b" becomes <![CDATA[a]]]]><![CDATA[>b]]>.
void AppendCData(std::string& out, std::string_view raw)
{
    std::string scratch;
    std::string_view text = LegalXmlText(raw, scratch); // before the split: a dropped character may join "]]" and ">"
    out += "<![CDATA[";
    for (size_t end; (end = text.find("]]>")) != std::string_view::npos; text.remove_prefix(end + 2)) {
        out.append(text.substr(0, end + 2));
        out += "]]><![CDATA[";
    }
    out.append(text);
    out += "]]>";
}

/// Everything but an element's end tag.
void AppendOpening(std::string& out, const xmlNode* node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE:
        AppendStartTag(out, node);
        out += node->children ? ">" : "/>";
        break;
    case XML_TEXT_NODE: AppendEscaped(out, View(node->content), Escape::Text); break;
    case XML_CDATA_SECTION_NODE: AppendCData(out, View(node->content)); break;
    case XML_COMMENT_NODE:
        out += "<!--";
        out.append(View(node->content));
        out += "-->";
        break;
    case XML_PI_NODE:
        out += "<?";
        out.append(View(node->name));
        if (node->content && *node->content) {
            out += ' ';
            out.append(View(node->content));
        }
        out += "?>";
        break;
    case XML_ATTRIBUTE_NODE: AppendAttribute(out, reinterpret_cast<const xmlAttr*>(node)); break;
    default: break;
    }
}

void AppendEndTag(std::string& out, const xmlNode* element)
{
    out += "</";
    AppendName(out, element);
    out += '>';
}

/// Writes a subtree without recursion: trees built by hand may be deeper than any stack.
void AppendSubtree(std::string& out, xmlNode* top)
{
    xmlNode* cur = top;
    for (;;) {
        AppendOpening(out, cur);
        if (cur->type == XML_ELEMENT_NODE && cur->children) {
            cur = cur->children;
            continue;
        }
        while (cur != top && !cur->next) {
            cur = cur->parent;
            AppendEndTag(out, cur);
        }
        if (cur == top) return;
        cur = cur->next;
    }
}

void AppendDocument(std::string& out, xmlDoc* doc)
{
    if (static_cast<XmlTree*>(doc->_private)->hasDeclaration) {
        // The text is UTF-16 now: the encoding it declared no longer holds, so it is left out.
        out += "<?xml version=\"";
        out.append(View(doc->version ? doc->version : BAD_CAST "1.0"));
        out += '"';
        if (doc->standalone == 1) out += " standalone=\"yes\"";
        if (doc->standalone == 0) out += " standalone=\"no\"";
        out += "?>\r\n";
    }
    for (xmlNode* c = doc->children; c; c = c->next) {
        AppendSubtree(out, c);
        out += "\r\n";
    }
}

} // namespace

void AppendXml(std::string& out, xmlNode* node)
{
    // Written in UTF-8, as libxml2 holds names and values, and widened once by the caller:
    // appending each name and value to UTF-16 as it came cost more than the rest of the writing.
    if (node->type == XML_DOCUMENT_NODE)
        AppendDocument(out, reinterpret_cast<xmlDoc*>(node));
    else
        AppendSubtree(out, node);
}

HRESULT NodeCore::Xml(BSTR* xml)
{
    if (!xml) return E_POINTER;
    *xml = nullptr;
    try {
        std::string out;
        out.reserve(4096); // one block for nearly every text asked for, not a doubling series
        AppendXml(out, Node());
        return ReturnBstr(std::string_view(out), xml);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace msxml
