#pragma once
/// The topology services of a host: "TopologyServices", "MappingServices" and the "Connection"
/// named objects, with a record of every call for tests.

#include <map>
#include <memory>
#include <string>
#include <vector>
#include "hostimpl/host.h"
#include "topology/topology.h"

namespace topology {

/// One call to a topology, connection or mapping operation.
struct TopologyCall {
    std::u16string operation;   ///< "UpdateConnection", "PrepareSplit", "NotifySplit", "UpdateStartLink", ...
    LONG connection = 0;        ///< the connection's id (0: none)
    LONG item = 0;              ///< item, created connection or mapping source id
    std::u16string definition;  ///< definition text, or the mapping kind
    bool isSubflowsheet = false;
    LONG attached = 0;          ///< attached symbol id
    LONG connector = 0;         ///< connector frame id
    HRESULT hr = S_OK;
};

/// The calls made, and failures to inject: an operation named here fails once with its HRESULT.
struct TopologyLog {
    std::vector<TopologyCall> calls;
    std::map<std::u16string, HRESULT> failNext;
    /// The injected failure for the operation, consumed; S_OK when none.
    HRESULT TakeFailure(const std::u16string& operation);
};

/// Registers the services with the host and the "Connection" named objects with its class
/// library (one bound to each connection, one unbound from the library). Answers the log.
std::shared_ptr<TopologyLog> Install(lmhost::Host& host);

/// A connection class bound to connection (null: unbound, the connection comes from the
/// connector argument); a piping connection's new segment and pipe are made in the plant.
ComPtr<LMConnectionClass> MakeConnectionClass(LMObject* connection, std::weak_ptr<objectdb::Store> plant,
                                              std::shared_ptr<TopologyLog> log);

} // namespace topology
