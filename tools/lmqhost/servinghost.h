#pragma once
/// The host lmqhost serves with: the host core over the plant database, with the host-side
/// services a service reaches through its context ("TopologyServices", "MappingServices" and
/// the "Connection" named objects) installed.

#include <memory>
#include "hostimpl/host.h"

namespace topology {
struct TopologyLog;
}

namespace lmqhost {

/// The host over db (required), its services installed; the data service is not loaded yet.
/// The topology services log every call they serve: a caller that serves many requests with one
/// host and has a use for the log, or must keep it from growing, asks for it with `log`.
std::unique_ptr<lmhost::Host> MakeServingHost(std::unique_ptr<objectdb::Database> db, lmhost::HostOptions options,
                                              std::shared_ptr<topology::TopologyLog>* log = nullptr);

} // namespace lmqhost
