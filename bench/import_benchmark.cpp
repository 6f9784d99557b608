// The plant-information import of a large drawing: a plantgen document of N items (equipment
// with nozzles, pipes through valves with flow arrows, instruments joined by signal lines,
// labels, texts and primitives) sent as "RadAzuDiagram::ISOImport" through
// ILMQDataService::ProcessRequest of the module loaded by its ProgID, into the empty diagram of a
// fresh store each time. It prints the cost per imported item of the fastest import at each size
// and the ratio of the largest size's cost to the smallest's (exit status `bench::kTargetMissed` when it misses its
// target): an import that searched what it made, or the document, once per element would cost
// more per item the larger the drawing.
#include <dlfcn.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <benchmark/benchmark.h>
#include "benchsupport.h"
#include "countedpass.h"
#include "com/cocreate.h"
#include "hostimpl/host.h"
#include "topologyimpl/topology.h"
#include "objectdb/database.h"
#include "plantgen.h"
#include "win/winutf.h"

namespace {

/// The cost per item at the largest size may be at most this many times the smallest's.
constexpr double kTargetRatio = 1.5;

std::filesystem::path ProgramFolder()
{
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
}

/// Registers libLMDBPFDSvcs.so from ../lib beside this program, as lmqhost does.
bool RegisterModule(std::string& problem)
{
    static std::string failure = [] {
        auto module = ProgramFolder() / ".." / "lib" / "libLMDBPFDSvcs.so";
        void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return std::string("cannot load ") + module.string();
        auto registerServer = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
        if (!registerServer || FAILED(registerServer())) return std::string("cannot register ") + module.string();
        return std::string();
    }();
    problem = failure;
    return failure.empty();
}

/// Microseconds per imported item, by size, for the ratio printed at the end.
std::map<LONG, double>& CostPerItem()
{
    static std::map<LONG, double> costs;
    return costs;
}

/// A fresh store holding the generator's empty diagram, served by a host with the service loaded
/// and the sample's templates (the labels' "Equipment Tag").
struct EmptyDiagram {
    std::unique_ptr<lmhost::Host> host;
    objectdb::ObjectId diagram = 0;
    std::string problem;
};

EmptyDiagram Serve()
{
    EmptyDiagram served;
    if (!RegisterModule(served.problem)) return served;
    auto db = objectdb::Database::CreateDefault();
    served.diagram = plantgen::Generate(db->GetStore(), 0).diagram;
    lmhost::HostOptions options;
    options.templatesFolder = (ProgramFolder() / ".." / "share" / "templates").string();
    served.host = std::make_unique<lmhost::Host>(std::move(db), options);
    // The connection services and the pipe upkeep, as the host that serves clients installs them.
    topology::Install(*served.host);
    served.host->KeepPipes();
    served.host->VerifyRelations();
    if (FAILED(served.host->LoadService(u"LMDBPFDSvcs.Main"))) {
        served.problem = "the service does not start";
        served.host.reset();
    }
    return served;
}

void Import(benchmark::State& state)
{
    const LONG items = static_cast<LONG>(state.range(0));
    const std::string name = bench::PassName("ISOImport", state);
    plantgen::DocumentCounts counts;
    std::u16string document;
    double fastest = 0;
    for (auto _ : state) {
        EmptyDiagram served = Serve();
        if (!served.host) {
            state.SkipWithError(served.problem.c_str());
            return;
        }
        if (document.empty()) {
            const std::string text = plantgen::GenerateDocument(items, static_cast<LONG>(served.diagram), &counts);
            document.assign(text.begin(), text.end());
        }
        const auto start = std::chrono::steady_clock::now();
        lmhost::CallResult r;
        {
            const bench::CountedPass counted(name);
            r = served.host->Call(u"RadAzuDiagram::ISOImport", document);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (r.hr != S_OK) {
            state.SkipWithError(("the import fails: " + ToUtf8(r.errorDescription)).c_str());
            return;
        }
        // Every item is drawn: what the size request counts leaves out the labels drawn with their
        // symbols and the arrows of their connectors.
        const LONG listed = items - counts.labels - counts.arrows;
        lmhost::CallResult size = served.host->Call(
            u"RadAzuDiagram::GetDiagramSize", u"<Document ServerReference=\"" + bench::Decimal(static_cast<LONG>(served.diagram)) + u"\"/>");
        if (size.document.find(u"ObjectCount=\"" + bench::Decimal(listed) + u"\"") == std::u16string::npos) {
            state.SkipWithError("the import did not draw every item of the document");
            return;
        }
        state.SetIterationTime(seconds);
        if (fastest == 0 || seconds < fastest) fastest = seconds;
    }
    // The fastest import: the one the machine's other work disturbed least.
    const double perItem = fastest / static_cast<double>(items) * 1e6;
    state.counters["us_per_item"] = perItem;
    bench::ReportCost(state, fastest, static_cast<double>(items));
    CostPerItem()[items] = perItem;
}

} // namespace

int main(int argc, char** argv)
{
    for (LONG n : bench::DiagramSizes())
        benchmark::RegisterBenchmark("ISOImport", Import)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            // Each import is into a fresh store, so a count's passes are repetitions of one.
            ->Iterations(n >= 100000 || bench::Untimed() ? 1 : 3);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const std::map<LONG, double>& costs = CostPerItem();
    for (auto [n, cost] : costs)
        std::printf("%7ld items: %.2f us per imported item\n", static_cast<long>(n), cost);
    if (costs.size() < 2) return 0;
    const double ratio = costs.rbegin()->second / costs.begin()->second;
    std::printf("cost per imported item at %ld / at %ld: %.2f (target %.2f)\n", static_cast<long>(costs.rbegin()->first),
                static_cast<long>(costs.begin()->first), ratio, kTargetRatio);
    return ratio > kTargetRatio ? bench::kTargetMissed : 0;
}
