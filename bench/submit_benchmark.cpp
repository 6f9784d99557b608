// The cost of submitting a diagram per drawn item: Main::SubmitDiagram copies every element of a
// generated diagram's current frame and re-points each copy's references to the copies of their
// targets. Each submit runs in a host call that is rolled back afterwards, so every iteration
// submits the same diagram; only the submit itself is timed. The program prints the cost per
// item of the fastest submit at each size and the ratio of the largest size to the smallest, and exits with
// `bench::kTargetMissed` when the ratio of 100,000 items to 1,000 exceeds 1.5: a submit must cost what the diagram holds.
#include <malloc.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <benchmark/benchmark.h>
#include "benchsupport.h"
#include "benchstatus.h"
#include "countedpass.h"
#include "lmcomexception.h"
#include "servedplant.h"

namespace {

constexpr double kTargetRatio = 1.5;

bench::ServedPlant& FixtureFor(LONG items)
{
    static std::map<LONG, std::unique_ptr<bench::ServedPlant>> fixtures;
    std::unique_ptr<bench::ServedPlant>& f = fixtures[items];
    if (!f) {
        f = std::make_unique<bench::ServedPlant>();
        bench::Serve(*f, items);
    }
    return *f;
}

/// Microseconds per item of the fastest submit at each N, for the ratio printed at the end.
std::map<LONG, double>& CostPerItem()
{
    static std::map<LONG, double> costs;
    return costs;
}

void SubmitDiagram(benchmark::State& state)
{
    const LONG n = static_cast<LONG>(state.range(0));
    bench::ServedPlant& f = FixtureFor(n);
    if (!f.problem.empty()) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    const std::string name = bench::PassName("SubmitDiagram", state);
    std::string problem;
    double best = 0; // the fastest submit: the one the machine's other work disturbed least
    for (auto _ : state) {
        double seconds = 0;
        f.host->Run(
            [&] {
                const auto start = std::chrono::steady_clock::now();
                try {
                    const bench::CountedPass counted(name);
                    f.main->SubmitDiagram(f.diagram.Get(), true);
                    // What a client's submit wrote is judged before it commits: part of its cost.
                    f.main->JudgeWrites();
                } catch (const LMComException&) {
                    problem = "the submit failed";
                }
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                return E_ABORT; // rolled back: the next iteration submits the same diagram
            },
            u"alice", lmhost::Host::OnFailure::RollBack);
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            return;
        }
        state.SetIterationTime(seconds);
        if (best == 0 || seconds < best) best = seconds;
    }
    const double perItem = best / static_cast<double>(n) * 1e6;
    state.counters["us_per_item"] = perItem;
    bench::ReportCost(state, best, static_cast<double>(n));
    CostPerItem()[n] = perItem;
}

} // namespace

int main(int argc, char** argv)
{
    // The rollback after each submit frees what it made; the heap keeps it for the next submit,
    // as a host's does between requests, instead of handing it back to the system to fault in again.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    for (LONG n : bench::DiagramSizes())
        benchmark::RegisterBenchmark("SubmitDiagram", SubmitDiagram)->Arg(n)->Unit(benchmark::kMillisecond)->UseManualTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& costs = CostPerItem();
    for (auto [n, cost] : costs) std::printf("%7ld items: %.2f us per item submitted\n", static_cast<long>(n), cost);
    if (costs.size() < 2) return 0;
    const double ratio = costs.rbegin()->second / costs.begin()->second;
    std::printf("cost per item at %ld / at %ld: %.2f (target <= %.1f at 100000 / 1000)\n",
                static_cast<long>(costs.rbegin()->first), static_cast<long>(costs.begin()->first), ratio,
                kTargetRatio);
    const bool targetSizes = costs.count(1000) && costs.count(100000);
    if (!targetSizes) return 0;
    const double target = costs.at(100000) / costs.at(1000);
    return target <= kTargetRatio ? 0 : bench::kTargetMissed;
}
