// The stockpile's object lists of a large plant: "RadAzuStockpile::ListObjects" of the view "By
// Diagram" of PID-200 (what its frame shows: the equipment of its symbols and its pipes) and of the
// class view "All Plant" (the instances of its classes), each through ILMQDataService::ProcessRequest
// of Main in a host over a plantgen plant. It prints the cost per listed object of the fastest
// list at each size and the ratio of the largest size's cost to the smallest's (exit status `bench::kTargetMissed`
// when it misses its target on plants of 10,000 items and more): a list that grows by inserting
// each object in its place costs more per object the longer it gets.
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <benchmark/benchmark.h>
#include "attributeaccess.h"
#include "benchsupport.h"
#include "countedpass.h"
#include "servedplant.h"
#include "win/winutf.h"

namespace {

/// The cost per listed object at the largest size may be at most this many times the smallest's,
/// from plants of 10,000 items up (below that the cost of a request beside its objects shows).
constexpr double kTargetRatio = 1.5;
constexpr LONG kTargetFrom = 10000;

/// A generated plant of N items served by Main in a host, its diagram open; made once per N.
bench::ServedPlant& PlantFor(LONG items)
{
    static std::map<LONG, std::unique_ptr<bench::ServedPlant>> plants;
    std::unique_ptr<bench::ServedPlant>& plant = plants[items];
    if (plant) return *plant;
    plant = std::make_unique<bench::ServedPlant>();
    if (!bench::Serve(*plant, items)) return *plant;
    // Opening the diagram sets the case its symbols are read at, as a client's session does.
    const std::u16string open = u"<Document ServerReference=\"" + bench::Decimal(GetObjectId(plant->diagram.Get())) + u"\"/>";
    if (FAILED(plant->host->Call(u"RadAzuDiagram::OpenDiagram", open).hr)) plant->problem = "the diagram does not open";
    return *plant;
}

/// The views timed: the request's attributes but FilterName, and FilterName (the diagram's id for
/// the diagram view).
struct View {
    const char* name;
    const char16_t* attributes;
    bool byDiagram;
};
const View kViews[] = {
    {"ByDiagram", u"Name=\"PID-200\" Parent=\"By Diagram\"", true},
    {"AllPlant", u"Name=\"All Plant\" Parent=\"By Equipment Type\" FilterName=\"All Plant\"", false},
};

/// Microseconds per listed object, by view and size, for the ratios printed at the end.
std::map<std::string, std::map<LONG, double>>& CostPerObject()
{
    static std::map<std::string, std::map<LONG, double>> costs;
    return costs;
}

size_t CountLeaves(const std::u16string& answer)
{
    const std::u16string leaf = u"<PresentedObjectReference ";
    size_t n = 0;
    for (size_t at = answer.find(leaf); at != std::u16string::npos; at = answer.find(leaf, at + leaf.size()))
        ++n;
    return n;
}

void ListObjects(benchmark::State& state, const View& view)
{
    const LONG items = static_cast<LONG>(state.range(0));
    bench::ServedPlant& f = PlantFor(items);
    if (!f.problem.empty()) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    const LONG diagramId = GetObjectId(f.diagram.Get());
    std::u16string request = std::u16string(u"<View ") + view.attributes;
    if (view.byDiagram) request += u" FilterName=\"" + bench::Decimal(diagramId) + u"\"";
    request += u"/>";
    const std::string name = bench::PassName((std::string("ListObjects") + view.name).c_str(), state);
    size_t listed = 0;
    double fastest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        lmhost::CallResult r;
        {
            const bench::CountedPass counted(name);
            r = f.host->Call(u"RadAzuStockpile::ListObjects", request);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (FAILED(r.hr)) {
            state.SkipWithError(("the list fails: " + ToUtf8(r.errorDescription)).c_str());
            return;
        }
        listed = CountLeaves(r.document);
        // Both views list more than one item in five of a plantgen plant: its vessels, exchangers
        // and mechanical equipment.
        if (listed < static_cast<size_t>(items / 5)) {
            state.SkipWithError("the list does not hold the plant's equipment");
            return;
        }
        state.SetIterationTime(seconds);
        if (fastest == 0 || seconds < fastest) fastest = seconds;
    }
    // The fastest list: the one the machine's other work disturbed least.
    const double perObject = fastest / static_cast<double>(listed) * 1e6;
    state.counters["listed"] = static_cast<double>(listed);
    state.counters["us_per_object"] = perObject;
    bench::ReportCost(state, fastest, static_cast<double>(listed));
    CostPerObject()[view.name][items] = perObject;
}

} // namespace

int main(int argc, char** argv)
{
    for (const View& view : kViews)
        for (LONG n : bench::DiagramSizes())
            benchmark::RegisterBenchmark((std::string("ListObjects") + view.name).c_str(), ListObjects, view)
                ->Arg(n)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    int status = 0;
    for (const auto& [view, costs] : CostPerObject()) {
        for (auto [n, cost] : costs)
            std::printf("%-9s %7ld items: %.2f us per listed object\n", view.c_str(), static_cast<long>(n), cost);
        if (costs.size() < 2) continue;
        const double ratio = costs.rbegin()->second / costs.begin()->second;
        std::printf("%-9s cost per listed object at %ld / at %ld: %.2f (target %.1f)\n", view.c_str(),
                    static_cast<long>(costs.rbegin()->first), static_cast<long>(costs.begin()->first), ratio,
                    kTargetRatio);
        if (ratio > kTargetRatio && costs.begin()->first >= kTargetFrom) status = bench::kTargetMissed;
    }
    return status;
}
