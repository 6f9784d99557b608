#pragma once
// What the fuzz targets that send requests to the service share: the service in a host over the
// sample plant, as lmqhost serves it, living across inputs and made afresh now and then so that
// the plant stays small; the store's contents to compare; and the check that both diagrams still
// page.

#include <memory>
#include <string>
#include "hostimpl/host.h"
#include "main.h"
#include "objectdb/database.h"
#include "sampleplant.h"
#include "servinghost.h"

namespace fuzzsession {

inline void Require(bool condition)
{
    if (!condition) __builtin_trap();
}

class ServingSession {
public:
    /// Inputs served by one host before a fresh one takes over.
    explicit ServingSession(int inputsPerHost) : inputsPerHost_(inputsPerHost) {}

    /// The host to serve the next input, made afresh when it is due.
    lmhost::Host& Next()
    {
        if (!host_ || served_++ == inputsPerHost_) Start();
        return *host_;
    }
    /// The store's contents without its first line, which holds the highest id issued: ids issued
    /// stay issued when a request is rolled back.
    std::string Contents() const
    {
        std::string dump = host_->Store().Dump();
        return dump.substr(dump.find('\n') + 1);
    }
    /// Both diagrams of the sample plant still page.
    void RequireDiagramsPage()
    {
        for (const char16_t* diagram : {u"2", u"37"}) {
            lmhost::CallResult page = host_->Call(
                u"RadAzuDiagram::Open", u"<Document ServerReference=\"" + std::u16string(diagram) + u"\" Start=\"0\" Count=\"1000\"/>");
            Require(SUCCEEDED(page.hr));
        }
    }

private:
    void Start()
    {
        host_.reset();
        main_ = nullptr;
        auto db = objectdb::Database::CreateDefault();
        BuildSamplePlant(db->GetStore());
        host_ = lmqhost::MakeServingHost(std::move(db), lmhost::HostOptions{});
        main_ = MakeComObject<Main>();
        Require(host_->LoadService(ComPtr<ILMQDataService>(main_.Get())) == S_OK);
        served_ = 0;
    }

    int inputsPerHost_;
    std::unique_ptr<lmhost::Host> host_;
    ComPtr<CComObject<Main>> main_;
    int served_ = 0;
};

} // namespace fuzzsession
