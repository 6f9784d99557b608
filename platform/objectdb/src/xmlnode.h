#pragma once
// The class library file's elements as its readers take them: one reading of an attribute and
// one test of an element's name.

#include <libxml/tree.h>
#include <string>

namespace objectdb {

/// The attribute's value (UTF-8); empty when absent.
inline std::string Prop(xmlNode* node, const char* name)
{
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
