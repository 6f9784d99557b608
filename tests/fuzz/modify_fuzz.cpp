// Sends the input as a "RadAzuDiagram::Modify" message to the service, then asks for the answer
// to it aborted (modifyinput.h says what must hold). Every input is served from the same sample
// plant with a fresh service, and undone after it (servingsession.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include "modifyinput.h"
#include "sanitizeroptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzsession::ServingSession session;
    std::u16string message(data, data + size); // bytes as Latin-1: markup stays markup
    session.Serve([&](fuzzsession::ServingSession& s) { fuzzsession::ServeModify(s, message); });
    return 0;
}
