#pragma once
// A generated diagram served in process: a plantgen plant in a host with Main loaded, as the
// tests link the service, for the benchmarks that call Main directly.

#include <memory>
#include <string>
#include "hostimpl/host.h"
#include "topologyimpl/topology.h"
#include "main.h"
#include "objectdb/database.h"
#include "plantgen.h"

namespace bench {

struct ServedPlant {
    std::unique_ptr<lmhost::Host> host;
    ComPtr<CComObject<Main>> main;
    ComPtr<LMObject> diagram;  ///< the plant's one diagram
    std::string problem;       ///< what could not be made, empty when all was
};

/// Fills served with a plant of N drawn items (the same N always gives the same plant); false
/// with the problem set when the service does not start or the diagram cannot be fetched.
inline bool Serve(ServedPlant& served, LONG items)
{
    auto db = objectdb::Database::CreateDefault();
    const plantgen::Plant plant = plantgen::Generate(db->GetStore(), items);
    served.host = std::make_unique<lmhost::Host>(std::move(db), lmhost::HostOptions{});
    // The connection services and the pipe upkeep, as the host that serves clients installs them.
    topology::Install(*served.host);
    served.host->KeepPipes();
    served.host->VerifyRelations();
    served.main = MakeComObject<Main>();
    if (FAILED(served.host->LoadService(ComPtr<ILMQDataService>(served.main.Get()))))
        served.problem = "the service does not start";
    else if (FAILED(served.host->ObjectStore()->GetObject(plant.diagram, &served.diagram)))
        served.problem = "the plant's diagram cannot be fetched";
    return served.problem.empty();
}

} // namespace bench
