#pragma once
/// The host lmqhost serves with: the host core over the plant database, with the host-side
/// services a service reaches through its context ("TopologyServices", "MappingServices" and
/// the "Connection" named objects) installed.

#include <memory>
#include "hostimpl/host.h"

namespace lmqhost {

/// The host over db (required), its services installed; the data service is not loaded yet.
std::unique_ptr<lmhost::Host> MakeServingHost(std::unique_ptr<objectdb::Database> db, lmhost::HostOptions options);

} // namespace lmqhost
