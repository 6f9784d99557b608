#pragma once
// The class library file's elements as its readers take them: one reading of an attribute and
// one test of an element's name.

#include <libxml/tree.h>
#include <string>

namespace objectdb {

/// The attribute's value (UTF-8); empty when absent.
inline std::string Prop(xmlNode* node, const char* name)
{
    // An attribute whose value is one text node is read where it lies, and one not there is
    // empty unless a DTD may default it: a reader asks an element for a dozen attributes, most
    // absent, and xmlGetProp looks each up twice and copies each one found. Anything else (a
    // value of several nodes, a document with a DTD) is xmlGetProp's.
    bool present = false;
    for (xmlAttr* a = node->type == XML_ELEMENT_NODE ? node->properties : nullptr; a && !present; a = a->next)
        if (xmlStrcmp(a->name, reinterpret_cast<const xmlChar*>(name)) == 0) {
            const xmlNode* text = a->children;
            if (text && !text->next && text->type == XML_TEXT_NODE && text->content)
                return reinterpret_cast<const char*>(text->content);
            present = true;
        }
    const bool declared = node->doc && (node->doc->intSubset || node->doc->extSubset);
    if (!present && !declared) return {};
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!v) return {};
    std::string s(reinterpret_cast<char*>(v));
    xmlFree(v);
    return s;
}

/// Whether the node is an element of that name.
inline bool IsElement(xmlNode* n, const char* name)
{
    return n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

} // namespace objectdb
