// The pipe browser's list of a large plant: "RadAzuPipeBrowser::ListPipes" through
// ILMQDataService::ProcessRequest of Main in a host over a plant of N pipes and N piping systems
// (one connection part each), made alternately so that the two classes' ids interleave. It
// prints the cost per listed pipe of the fastest list at each N and the ratio of the largest N's
// cost to the smallest's (exit status `bench::kTargetMissed` above the target): a list that places each id of the
// second class among the first's one by one costs more per pipe the longer it gets.
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <benchmark/benchmark.h>
#include "benchstatus.h"
#include "countedpass.h"
#include "hostimpl/host.h"
#include "topologyimpl/topology.h"
#include "main.h"
#include "objectdb/builder.h"
#include "objectdb/database.h"
#include "win/winutf.h"

namespace {

constexpr double kTargetRatio = 1.5;
constexpr LONG kSizes[] = {5000, 50000};

/// A plant of N pipes and N piping systems served by Main in a host; made once per N.
struct PipePlant {
    std::unique_ptr<lmhost::Host> host;
    ComPtr<CComObject<Main>> main;
    std::string problem;
};

PipePlant& PlantFor(LONG pipes)
{
    static std::map<LONG, std::unique_ptr<PipePlant>> plants;
    std::unique_ptr<PipePlant>& plant = plants[pipes];
    if (plant) return *plant;
    plant = std::make_unique<PipePlant>();
    auto db = objectdb::Database::CreateDefault();
    objectdb::Builder build(db->GetStore());
    for (LONG i = 0; i < pipes; ++i) {
        const std::u16string number = ToUtf16(std::to_string(i));
        build.Name(build.Create(u"Pipe"), u"P-" + number);
        objectdb::ObjectId system = build.Create(u"PfdPipingSystem");
        build.Name(system, u"S-" + number).Add(system, u"ConnectionParts", build.Create(u"PFDConnection"));
    }
    plant->host = std::make_unique<lmhost::Host>(std::move(db), lmhost::HostOptions{});
    // The connection services, as the host that serves clients installs them.
    topology::Install(*plant->host);
    plant->main = MakeComObject<Main>();
    if (FAILED(plant->host->LoadService(ComPtr<ILMQDataService>(plant->main.Get()))))
        plant->problem = "the service does not start";
    return *plant;
}

/// Microseconds per listed pipe by N, for the ratio printed at the end.
std::map<LONG, double>& CostPerPipe()
{
    static std::map<LONG, double> costs;
    return costs;
}

size_t CountLeaves(const std::u16string& answer)
{
    const std::u16string leaf = u"<Pipe ";
    size_t n = 0;
    for (size_t at = answer.find(leaf); at != std::u16string::npos; at = answer.find(leaf, at + leaf.size()))
        ++n;
    return n;
}

void ListPipes(benchmark::State& state)
{
    const LONG pipes = static_cast<LONG>(state.range(0));
    PipePlant& plant = PlantFor(pipes);
    if (!plant.problem.empty()) {
        state.SkipWithError(plant.problem.c_str());
        return;
    }
    const std::string name = bench::PassName("ListPipes", state);
    size_t listed = 0;
    double fastest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        lmhost::CallResult r;
        {
            const bench::CountedPass counted(name);
            r = plant.host->Call(u"RadAzuPipeBrowser::ListPipes", u"<Object/>");
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (FAILED(r.hr)) {
            state.SkipWithError(("the list fails: " + ToUtf8(r.errorDescription)).c_str());
            return;
        }
        listed = CountLeaves(r.document);
        if (listed != static_cast<size_t>(2 * pipes)) {
            state.SkipWithError("the list does not hold every pipe and piping system");
            return;
        }
        state.SetIterationTime(seconds);
        if (fastest == 0 || seconds < fastest) fastest = seconds;
    }
    // The fastest list: the one the machine's other work disturbed least.
    const double perPipe = fastest / static_cast<double>(listed) * 1e6;
    state.counters["listed"] = static_cast<double>(listed);
    state.counters["us_per_pipe"] = perPipe;
    bench::ReportCost(state, fastest, static_cast<double>(listed));
    CostPerPipe()[pipes] = perPipe;
}

} // namespace

int main(int argc, char** argv)
{
    for (LONG n : kSizes)
        benchmark::RegisterBenchmark("ListPipes", ListPipes)->Arg(n)->Unit(benchmark::kMillisecond)->UseManualTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const std::map<LONG, double>& costs = CostPerPipe();
    for (auto [n, cost] : costs)
        std::printf("ListPipes %6ld pipes and piping systems each: %.3f us per listed pipe\n", static_cast<long>(n), cost);
    if (costs.empty()) return 1;
    if (costs.size() < 2) return 0;
    const double ratio = costs.rbegin()->second / costs.begin()->second;
    std::printf("ListPipes cost per listed pipe at %ld / at %ld: %.2f (target %.1f)\n",
                static_cast<long>(costs.rbegin()->first), static_cast<long>(costs.begin()->first), ratio, kTargetRatio);
    return ratio > kTargetRatio ? bench::kTargetMissed : 0;
}
