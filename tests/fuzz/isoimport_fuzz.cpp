// Sends the input as a "RadAzuDiagram::ISOImport" document to the service, then exports both
// diagrams (isoimportinput.h says what must hold). Every input is served from the same sample
// plant with a fresh service, and undone after it (servingsession.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include "isoimportinput.h"
#include "sanitizeroptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzsession::ServingSession session;
    std::u16string document(data, data + size); // bytes as Latin-1: markup stays markup
    session.Serve([&](fuzzsession::ServingSession& s) { fuzzsession::ServeImport(s, document); });
    return 0;
}
