// Sends the input as a "RadAzuDiagram::ISOImport" document to the service in a host over the
// sample plant. Whatever the document holds, the service must answer without a crash, leak or
// undefined behaviour; a document it refuses (a failure, or S_FALSE for one it cannot read) must
// leave the store as it was, and both diagrams must still page afterwards. Then both diagrams
// are exported: whatever the import made of the document, the export answers or fails without
// a hang or crash and leaves the store as it was.

#include <cstddef>
#include <cstdint>
#include <string>
#include "servingsession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzsession::ServingSession session(200);
    lmhost::Host& host = session.Next();
    std::u16string document(data, data + size); // bytes as Latin-1: markup stays markup
    std::string before = session.Contents();
    lmhost::CallResult result = host.Call(u"RadAzuDiagram::ISOImport", document);
    if (result.hr != S_OK) fuzzsession::Require(session.Contents() == before);
    session.RequireDiagramsPage();
    for (const char16_t* diagram : {u"2", u"37"}) {
        before = session.Contents();
        host.Call(u"RadAzuDiagram::GetISOExportData", u"<Export ServerReference=\"" + std::u16string(diagram) + u"\"/>");
        fuzzsession::Require(session.Contents() == before);
    }
    return 0;
}
