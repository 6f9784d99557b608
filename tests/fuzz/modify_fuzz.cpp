// Sends the input as a "RadAzuDiagram::Modify" message to the service in a host over the sample
// plant, then asks for the answer to it aborted. Whatever the message holds, the service must
// answer both without a crash, leak or undefined behaviour; a message that fails must leave the
// store as it was (the host rolls the request back), the answer to an abort must leave it as it
// found it, and both diagrams must still page afterwards. The host lives across inputs, so that
// what earlier messages made (and the new-object set) is met by later ones.

#include <cstddef>
#include <cstdint>
#include <string>
#include "servingsession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzsession::ServingSession session(300);
    lmhost::Host& host = session.Next();
    std::u16string message(data, data + size); // bytes as Latin-1: markup stays markup
    std::string before = session.Contents();
    lmhost::CallResult result = host.Call(u"RadAzuDiagram::Modify", message);
    if (FAILED(result.hr)) fuzzsession::Require(session.Contents() == before);
    // The answer to the message aborted, over what the message left, changes nothing.
    std::string answered = session.Contents();
    host.CallAbort(u"RadAzuDiagram::Modify", message, u"Aborted");
    fuzzsession::Require(session.Contents() == answered);
    session.RequireDiagramsPage();
    return 0;
}
