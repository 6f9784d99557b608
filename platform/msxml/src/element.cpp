// IXMLDOMElement and IXMLDOMAttribute: attributes by qualified name, values as text.
#include <libxml/tree.h>
#include <libxml/parserInternals.h>
#include <libxml/valid.h>
#include <charconv>
#include <cstring>
#include "domtree.h"
#include "xmltext.h"

namespace msxml {

namespace {

xmlAttr* FindAttribute(xmlNode* element, std::string_view name)
{
    for (xmlAttr* a = element->properties; a; a = a->next)
        if (HasQualifiedName(reinterpret_cast<xmlNode*>(a), name)) return a;
    return nullptr;
}

/// The attribute named `name` (no prefix) among the element's, else null with its last attribute
/// in *last. The first byte is compared before the rest: nearly every attribute compared while
/// an element is written is another one.
xmlAttr* FindUnprefixed(xmlNode* element, std::string_view name, xmlAttr** last)
{
    *last = nullptr;
    for (xmlAttr* a = element->properties; a; a = a->next) {
        *last = a;
        if (a->ns && a->ns->prefix) continue;
        const char* n = reinterpret_cast<const char*>(a->name);
        if (n[0] == name[0] && std::strncmp(n, name.data(), name.size()) == 0 && n[name.size()] == '\0') return a;
    }
    return nullptr;
}

/// A text node of the document holding a copy of `text`. Text shorter than two pointers is kept
/// inside the node (in its properties and nsDef, which a text node does not use), as libxml2's
/// own compact parse keeps it and as its every reader and writer of text knows: most attribute
/// values written are numbers and flags that short, and a block of their own took an allocation
/// and a release each.
xmlNode* NewText(xmlDoc* doc, std::string_view text)
{
    if (text.size() >= 2 * sizeof(void*)) return xmlNewDocTextLen(doc, BAD_CAST text.data(), static_cast<int>(text.size()));
    auto* node = static_cast<xmlNode*>(xmlMalloc(sizeof(xmlNode)));
    if (!node) return nullptr;
    std::memset(node, 0, sizeof(xmlNode));
    node->type = XML_TEXT_NODE;
    node->name = xmlStringText;
    node->doc = doc;
    auto* inside = reinterpret_cast<xmlChar*>(&node->properties);
    std::memcpy(inside, text.data(), text.size());
    inside[text.size()] = '\0';
    node->content = inside;
    return node;
}

/// A new attribute without a prefix, made as xmlNewNsProp makes one and linked after `last`
/// (its last attribute), so attributes keep the order they were set in. Such a name is never an
/// ID here: a document of the layer has no DTD, and only xml:id is one without it.
bool AppendUnprefixed(xmlNode* element, xmlAttr* last, std::string_view name, std::string_view value)
{
    xmlDoc* doc = element->doc;
    auto* attr = static_cast<xmlAttr*>(xmlMalloc(sizeof(xmlAttr)));
    if (!attr) return false;
    std::memset(attr, 0, sizeof(xmlAttr));
    attr->type = XML_ATTRIBUTE_NODE;
    attr->parent = element;
    attr->doc = doc;
    const int length = static_cast<int>(name.size());
    attr->name = doc && doc->dict ? xmlDictLookup(doc->dict, BAD_CAST name.data(), length)
                                  : xmlStrndup(BAD_CAST name.data(), length);
    xmlNode* text = attr->name ? NewText(doc, value) : nullptr;
    if (!text) {
        xmlFreeProp(attr);
        return false;
    }
    text->parent = reinterpret_cast<xmlNode*>(attr);
    attr->children = attr->last = text;
    attr->prev = last;
    if (last)
        last->next = attr;
    else
        element->properties = attr;
    return true;
}

HRESULT NameArgument(BSTR name, Utf8Argument& utf8)
{
    HRESULT hr = utf8.Set(name);
    if (FAILED(hr)) return hr;
    if (!IsQualifiedName(utf8.Text()))
        return Fail(E_FAIL, u"The name is not a valid XML name: '" + std::u16string(View(name)) + u"'.");
    return S_OK;
}

} // namespace

std::string AttributeValue(const xmlAttr* attr)
{
    const xmlNode* c = attr->children;
    if (!c) return {};
    if (!c->next && c->type == XML_TEXT_NODE) return std::string(View(c->content));
    xmlChar* joined = xmlNodeListGetString(attr->doc, c, 1);
    std::string value(View(joined));
    xmlFree(joined);
    return value;
}

bool SetAttributeValue(xmlAttr* attr, std::string_view value)
{
    xmlNode* text = NewText(attr->doc, value);
    if (!text) return false;
    // An xml:id is indexed by its value: reindex it, or the index would keep a stale entry.
    const bool isId = attr->atype == XML_ATTRIBUTE_ID;
    if (isId) xmlRemoveID(attr->doc, attr);
    xmlFreeNodeList(attr->children);
    attr->children = attr->last = text;
    text->parent = reinterpret_cast<xmlNode*>(attr);
    if (isId) xmlAddID(nullptr, attr->doc, BAD_CAST std::string(value).c_str(), attr);
    return true;
}

std::vector<xmlNode*> ElementsByTagName(xmlNode* root, std::string_view name, bool includeRoot)
{
    std::vector<xmlNode*> found;
    const bool all = name == "*";
    for (xmlNode* cur = includeRoot ? root : NextInSubtree(root, root); cur; cur = NextInSubtree(root, cur))
        if (cur->type == XML_ELEMENT_NODE && (all || HasQualifiedName(cur, name))) found.push_back(cur);
    return found;
}

HRESULT AttributeText(const VARIANT& value, Utf8Argument& out)
{
    const VARIANT* v = &value;
    if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
    if (v->vt == VT_BSTR) return out.Set(v->bstrVal);
    if (v->vt == VT_I4) {
        // The commonest value after text, written in decimal as the conversion to text would,
        // without a BSTR made only to be converted again.
        out.SetInteger(v->lVal);
        return S_OK;
    }
    CComVariant text;
    HRESULT hr = VariantChangeType(&text, v, 0, VT_BSTR);
    if (FAILED(hr)) return Fail(hr, u"The value cannot be converted to text.");
    return out.Set(text.bstrVal);
}

HRESULT ElementNode::getAttribute(BSTR name, VARIANT* value)
{
    if (!value) return E_POINTER;
    VariantInit(value);
    std::string key;
    HRESULT hr = ArgumentUtf8(name, key);
    if (FAILED(hr)) return hr;
    xmlAttr* attr = FindAttribute(Node(), key);
    if (!attr) {
        value->vt = VT_NULL;
        return S_FALSE;
    }
    hr = ReturnBstr(AttributeValue(attr), &value->bstrVal);
    if (SUCCEEDED(hr)) value->vt = VT_BSTR;
    return hr;
}

HRESULT ElementNode::setAttribute(BSTR name, VARIANT value)
{
    Utf8Argument name8, text;
    HRESULT hr = NameArgument(name, name8);
    if (FAILED(hr)) return hr;
    const std::string_view key = name8.Text();
    // A declaration set as a value would change what the element's names mean behind the tree.
    if (key == "xmlns" || key.starts_with("xmlns:"))
        return Fail(E_FAIL, u"A namespace declaration cannot be set as an attribute: '" + std::u16string(View(name)) + u"'.");
    hr = AttributeText(value, text);
    if (FAILED(hr)) return hr;
    const size_t colon = key.find(':');
    if (colon == std::string::npos) {
        xmlAttr* last = nullptr;
        if (xmlAttr* attr = FindUnprefixed(Node(), key, &last))
            return SetAttributeValue(attr, text.Text()) ? S_OK : E_OUTOFMEMORY;
        return AppendUnprefixed(Node(), last, key, text.Text()) ? S_OK : E_OUTOFMEMORY;
    }
    if (xmlAttr* attr = FindAttribute(Node(), key)) return SetAttributeValue(attr, text.Text()) ? S_OK : E_OUTOFMEMORY;
    // A prefix must be declared where the attribute goes (xml always is): the text written
    // would not read back otherwise.
    xmlNs* ns = xmlSearchNs(Node()->doc, Node(), BAD_CAST std::string(key.substr(0, colon)).c_str());
    if (!ns) return Fail(E_FAIL, u"The prefix of the name is not declared: '" + std::u16string(View(name)) + u"'.");
    // A new attribute goes last, so attributes keep the order they were set in.
    return xmlNewNsProp(Node(), ns, BAD_CAST(name8.CStr() + colon + 1), BAD_CAST text.CStr()) ? S_OK : E_OUTOFMEMORY;
}

HRESULT ElementNode::removeAttribute(BSTR name)
{
    std::string key;
    HRESULT hr = ArgumentUtf8(name, key);
    if (FAILED(hr)) return hr;
    xmlAttr* attr = FindAttribute(Node(), key);
    if (!attr) return S_FALSE;
    Discard(reinterpret_cast<xmlNode*>(attr));
    return S_OK;
}

HRESULT ElementNode::getAttributeNode(BSTR name, IXMLDOMAttribute** attribute)
{
    if (!attribute) return E_POINTER;
    *attribute = nullptr;
    std::string key;
    HRESULT hr = ArgumentUtf8(name, key);
    if (FAILED(hr)) return hr;
    return ReturnNode(reinterpret_cast<xmlNode*>(FindAttribute(Node(), key)), attribute);
}

HRESULT ElementNode::getElementsByTagName(BSTR tagName, IXMLDOMNodeList** list)
{
    if (!list) return E_POINTER;
    *list = nullptr;
    std::string name;
    HRESULT hr = ArgumentUtf8(tagName, name);
    if (FAILED(hr)) return hr;
    return NewStaticList(ElementsByTagName(Node(), name, false), list);
}

HRESULT AttributeNode::put_value(VARIANT value)
{
    Utf8Argument text;
    HRESULT hr = AttributeText(value, text);
    if (FAILED(hr)) return hr;
    return SetAttributeValue(reinterpret_cast<xmlAttr*>(Node()), text.Text()) ? S_OK : E_OUTOFMEMORY;
}

} // namespace msxml
