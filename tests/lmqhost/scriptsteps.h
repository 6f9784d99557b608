#pragma once
// Script steps as the lmqhost end-to-end tests write them, the arguments that switch the
// handlers' early checks off, and a transcript's answers to its calls.

#include <libxml/tree.h>

#include <string>
#include <vector>

#include "lmqhostfixture.h"

namespace lmqhosttest {

/// The client a step is written for when the same steps are taken by several clients: AsClient
/// puts each one's id in its place.
inline constexpr const char* kAnyClient = "CLIENT";

/// A request step.
inline std::string Request(const std::string& name, const std::string& body, const std::string& client = kAnyClient)
{
    return "<Request Name=\"" + name + "\" Client=\"" + client + "\">" + body + "</Request>";
}

/// An automation call: `rest` is what follows the method among the attributes (" Services=\"7\"
/// Item=\"2\"", or "" for Main), `args` its <Arg> elements.
inline std::string Invoke(const std::string& method, const std::string& rest, const std::string& args,
                          const std::string& client = kAnyClient)
{
    return "<Invoke Client=\"" + client + "\" Method=\"" + method + "\"" + rest + ">" + args + "</Invoke>";
}

/// An import onto the sample's PID-101 of one piping network "L-2" whose two segments' page
/// connectors A-1 and B-1 name each other: the import links them into one line.
inline std::string SelfLinkedLineImport()
{
    return Request("RadAzuDiagram::ISOImport",
    R"(<PlantModel ServerReference="37"><Drawing Name="PID-101"/>)"
    R"(<PipingNetworkSystem TagName="L-2"><PipingNetworkSegment><Connection/><CenterLine><Coordinate X="0" Y="0"/>)"
    R"(<Coordinate X="1000" Y="0"/></CenterLine><PipeConnectorSymbol ID="A-1"><Position><Location X="1000" Y="0"/></Position>)"
    R"(<CrossPageConnection DrawingName="PID-101"/></PipeConnectorSymbol></PipingNetworkSegment><PipingNetworkSegment>)"
    R"(<Connection/><PipeConnectorSymbol ID="B-1"><Position><Location X="0" Y="500"/></Position><CrossPageConnection)"
    R"( DrawingName="PID-101"><LinkedPersistentID Identifier="A-1"/></CrossPageConnection></PipeConnectorSymbol><CenterLine>)"
    R"(<Coordinate X="0" Y="500"/><Coordinate X="1000" Y="500"/></CenterLine></PipingNetworkSegment></PipingNetworkSystem>)"
    R"(</PlantModel>)");
}

/// The steps with the client in place of every "CLIENT".
inline std::string AsClient(std::string steps, const std::string& client)
{
    const std::string placeholder = kAnyClient;
    for (size_t at = steps.find(placeholder); at != std::string::npos; at = steps.find(placeholder, at + client.size()))
        steps.replace(at, placeholder.size(), client);
    return steps;
}

/// The steps as sent with no client id: without their Client="CLIENT" (lmqhost serves them as the
/// one-shot requests are served, for the client with the empty id).
inline std::string WithoutClient(std::string steps)
{
    const std::string attribute = std::string(" Client=\"") + kAnyClient + "\"";
    for (size_t at = steps.find(attribute); at != std::string::npos; at = steps.find(attribute, at))
        steps.erase(at, attribute.size());
    return steps;
}

/// lmqhost's arguments with the handlers' early checks of writes switched off, so that the judge
/// of what a call writes alone decides.
inline std::vector<std::string> WithEarlyChecksOff(std::vector<std::string> args)
{
    args.insert(args.begin(), {"--setting", "Privileges::EarlyChecks=Off"});
    return args;
}

/// The transcript's answers to its calls, in order: every element but the <Event>s clients
/// received (so a <Written> counts too, where Answers leaves it out).
inline std::vector<xmlNode*> CallAnswers(xmlNode* transcript)
{
    std::vector<xmlNode*> answers;
    for (xmlNode* element : Elements(transcript))
        if (NameOf(element) != "Event") answers.push_back(element);
    return answers;
}

inline std::vector<xmlNode*> CallAnswers(const XmlDoc& doc)
{
    return CallAnswers(doc ? xmlDocGetRootElement(doc.get()) : nullptr);
}

} // namespace lmqhosttest
