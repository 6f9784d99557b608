#pragma once
// What the end-to-end tests of the modify request look for in the answers: an element by name
// and attribute, a position in metres, and an element's markup to compare pages by.

#include <libxml/xmlsave.h>
#include <cmath>
#include <string>
#include <vector>
#include "lmqhostfixture.h"

namespace lmqhosttest {

inline std::string Name(xmlNode* node)
{
    return reinterpret_cast<const char*>(node->name);
}

/// The first element below node (itself included) of that name whose attribute has the value.
inline xmlNode* Find(xmlNode* node, const std::string& name, const char* attribute = nullptr, const std::string& value = "")
{
    if (!node) return nullptr;
    if (Name(node) == name && (!attribute || Attribute(node, attribute) == value)) return node;
    for (xmlNode* child : Elements(node))
        if (xmlNode* found = Find(child, name, attribute, value)) return found;
    return nullptr;
}

/// A length or position a page writes, in metres, to the nearest micrometre: a position moved by
/// a sum of decimal metres (0.7 + 0.04 is 0.7400000000000001) then equals its decimal (0.74).
inline double Metres(const std::string& text)
{
    return std::round(std::stod(text) * 1e6) / 1e6;
}

inline std::string Dump(xmlNode* node)
{
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlNodeDump(buffer, node->doc, node, 0, 0);
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)));
    xmlBufferFree(buffer);
    return text;
}

/// What the client heard of in the transcript: "Modify 22" for a changed item, "Construct a1"
/// for a new one (by its client id), once per event.
inline std::vector<std::string> Heard(xmlNode* transcript, const std::string& client)
{
    std::vector<std::string> heard;
    for (xmlNode* event : transcript ? Elements(transcript) : std::vector<xmlNode*>{})
        if (Name(event) == "Event" && Attribute(event, "Client") == client)
            for (xmlNode* modifyDoc : Elements(event))
                for (xmlNode* action : Elements(modifyDoc))
                    for (xmlNode* item : Elements(action))
                        heard.push_back(Name(action) + " " +
                                        Attribute(item, Name(action) == "Construct" ? "ClientId" : "ServerReference"));
    return heard;
}

} // namespace lmqhosttest
