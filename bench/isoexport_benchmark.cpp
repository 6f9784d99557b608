// The plant data export of a large diagram: "RadAzuDiagram::GetISOExportData" of PID-200 of a
// plantgen plant (its equipment with their generic attributes, class views, positions and
// nozzles, its pipes and texts), through the host as a client sends it. It prints the cost per
// exported item of the fastest export at each size and the ratio of the largest size's cost to
// the smallest's (exit status 1 when it misses its target on plants of 10,000 items and more):
// an export that looked items up by walking a list, or made a record per item, would cost more
// per item the larger the diagram.
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <benchmark/benchmark.h>
#include "attributeaccess.h"
#include "benchsupport.h"
#include "servedplant.h"
#include "win/winutf.h"

namespace {

/// The cost per exported item at the largest size may be at most this many times the smallest's,
/// from plants of 10,000 items up (below that the cost of a request beside its items shows).
constexpr double kTargetRatio = 1.5;
constexpr LONG kTargetFrom = 10000;

/// Microseconds per exported item, by size, for the ratio printed at the end.
std::map<LONG, double>& CostPerItem()
{
    static std::map<LONG, double> costs;
    return costs;
}

/// The items of the answer: the Diagram group's children and the instruments of its loops.
size_t CountItems(const std::u16string& answer)
{
    size_t n = 0;
    for (const char16_t* item : {u"<Equipment ", u"<PipingNetworkSystem ", u"<PipeSegment ", u"<PipeNode ",
                                 u"<Text ", u"<ProcessInstrument ", u"<InstrumentComponent "}) {
        const std::u16string tag(item);
        for (size_t at = answer.find(tag); at != std::u16string::npos; at = answer.find(tag, at + tag.size()))
            ++n;
    }
    return n;
}

void Export(benchmark::State& state)
{
    const LONG items = static_cast<LONG>(state.range(0));
    bench::ServedPlant f;
    if (!bench::Serve(f, items)) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    const std::u16string request =
        u"<Export ServerReference=\"" + bench::Decimal(GetObjectId(f.diagram.Get())) + u"\"/>";
    size_t exported = 0;
    double fastest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        lmhost::CallResult r = f.host->Call(u"RadAzuDiagram::GetISOExportData", request);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (FAILED(r.hr)) {
            state.SkipWithError(("the export fails: " + ToUtf8(r.errorDescription)).c_str());
            return;
        }
        exported = CountItems(r.document);
        if (exported < static_cast<size_t>(items / 5)) {
            state.SkipWithError("the export does not hold the diagram's equipment");
            return;
        }
        state.SetIterationTime(seconds);
        if (fastest == 0 || seconds < fastest) fastest = seconds;
    }
    // The fastest export: the one the machine's other work disturbed least.
    const double perItem = fastest / static_cast<double>(exported) * 1e6;
    state.counters["exported"] = static_cast<double>(exported);
    state.counters["us_per_item"] = perItem;
    CostPerItem()[items] = perItem;
}

} // namespace

int main(int argc, char** argv)
{
    for (LONG n : bench::DiagramSizes())
        benchmark::RegisterBenchmark("GetISOExportData", Export)->Arg(n)->Unit(benchmark::kMillisecond)->UseManualTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const std::map<LONG, double>& costs = CostPerItem();
    for (auto [n, cost] : costs)
        std::printf("%7ld items: %.2f us per exported item\n", static_cast<long>(n), cost);
    if (costs.size() < 2) return 0;
    const double ratio = costs.rbegin()->second / costs.begin()->second;
    std::printf("cost per exported item at %ld / at %ld: %.2f (target %.1f)\n", static_cast<long>(costs.rbegin()->first),
                static_cast<long>(costs.begin()->first), ratio, kTargetRatio);
    return ratio > kTargetRatio && costs.begin()->first >= kTargetFrom ? 1 : 0;
}
