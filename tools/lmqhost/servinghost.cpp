#include "servinghost.h"

#include "hostimpl/connecttemplate.h"
#include "topologyimpl/topology.h"

namespace lmqhost {

std::unique_ptr<lmhost::Host> MakeServingHost(std::unique_ptr<objectdb::Database> db, lmhost::HostOptions options,
                                              std::shared_ptr<topology::TopologyLog>* log)
{
    auto host = std::make_unique<lmhost::Host>(std::move(db), std::move(options));
    // Constructing a connector that presents a connection fails without "TopologyServices";
    // the call log is for tests, the command line has no use for it.
    std::shared_ptr<topology::TopologyLog> calls = topology::Install(*host);
    if (log) *log = std::move(calls);
    // Expanding a template onto a drawn item draws the template's items beside it.
    lmhost::InstallConnectTemplate(*host);
    // Links, unlinks and replacements of P&ID lines leave their pipes to the host.
    host->KeepPipes();
    // Every call leaves every relation the class library declares whole, or is refused.
    host->VerifyRelations();
    return host;
}

} // namespace lmqhost
