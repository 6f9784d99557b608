// Sends the input as a "RadAzuDiagram::ISOImport" document to the service in a host over the
// sample plant. Whatever the document holds, the service must answer without a crash, leak or
// undefined behaviour; a document it refuses (a failure, or S_FALSE for one it cannot read) must
// leave the store as it was, and both diagrams must still page afterwards. The host lives across
// inputs and starts afresh now and then, so that the diagrams stay small.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include "hostimpl/host.h"
#include "main.h"
#include "objectdb/database.h"
#include "sampleplant.h"
#include "servinghost.h"

namespace {

void Require(bool condition)
{
    if (!condition) __builtin_trap();
}

/// Inputs served by one host before a fresh one takes over.
constexpr int kInputsPerHost = 200;

struct Session {
    std::unique_ptr<lmhost::Host> host;
    ComPtr<CComObject<Main>> main;
    int served = 0;
};

void Start(Session& session)
{
    session.host.reset();
    session.main = nullptr;
    auto db = objectdb::Database::CreateDefault();
    BuildSamplePlant(db->GetStore());
    session.host = lmqhost::MakeServingHost(std::move(db), lmhost::HostOptions{});
    session.main = MakeComObject<Main>();
    Require(session.host->LoadService(ComPtr<ILMQDataService>(session.main.Get())) == S_OK);
    session.served = 0;
}

/// The store's contents without its first line, which holds the highest id issued: ids issued
/// stay issued when a request is rolled back.
std::string Contents(lmhost::Host& host)
{
    std::string dump = host.Store().Dump();
    return dump.substr(dump.find('\n') + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Session session;
    if (!session.host || session.served++ == kInputsPerHost) Start(session);
    std::u16string document(data, data + size); // bytes as Latin-1: markup stays markup
    std::string before = Contents(*session.host);
    lmhost::CallResult result = session.host->Call(u"RadAzuDiagram::ISOImport", document);
    if (result.hr != S_OK) Require(Contents(*session.host) == before);
    for (const char16_t* diagram : {u"2", u"37"}) {
        lmhost::CallResult page = session.host->Call(
            u"RadAzuDiagram::Open", u"<Document ServerReference=\"" + std::u16string(diagram) + u"\" Start=\"0\" Count=\"1000\"/>");
        Require(SUCCEEDED(page.hr));
    }
    return 0;
}
