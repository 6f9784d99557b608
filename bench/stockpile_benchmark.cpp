// The stockpile's object lists of a large plant: "RadAzuStockpile::ListObjects" of the view "By
// Diagram" of PID-200 (what its frame shows: the equipment of its symbols and its pipes) and of the
// class view "All Plant" (the instances of its classes), each through ILMQDataService::ProcessRequest
// of Main in a host over a plantgen plant. It prints the cost per listed object at each size and
// the ratio of the largest size's cost to the smallest's (exit status 1 when it misses its target
// on plants of 10,000 items and more): a list that grows by inserting each object in its place
// costs more per object the longer it gets.
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include "benchsupport.h"
#include "hostimpl/host.h"
#include "main.h"
#include "win/winutf.h"

namespace {

/// The cost per listed object at the largest size may be at most this many times the smallest's,
/// from plants of 10,000 items up (below that the cost of a request beside its objects shows).
constexpr double kTargetRatio = 1.5;
constexpr LONG kTargetFrom = 10000;

/// A generated plant of N items served by Main in a host, its diagram open; made once per N.
struct Fixture {
    bench::LoadedPlant loaded;
    std::unique_ptr<lmhost::Host> host;
    ComPtr<CComObject<Main>> main;
    std::string problem;
};

Fixture& FixtureFor(LONG items)
{
    static std::map<LONG, std::unique_ptr<Fixture>> fixtures;
    std::unique_ptr<Fixture>& f = fixtures[items];
    if (f) return *f;
    f = std::make_unique<Fixture>();
    f->loaded = bench::LoadPlant(items, f->problem);
    if (!f->loaded.db) return *f;
    f->host = std::make_unique<lmhost::Host>(std::move(f->loaded.db), lmhost::HostOptions{});
    f->main = MakeComObject<Main>();
    const std::u16string diagram = bench::Decimal(static_cast<LONG>(f->loaded.plant.diagram));
    if (FAILED(f->host->LoadService(ComPtr<ILMQDataService>(f->main.Get()))))
        f->problem = "the service does not start";
    else if (FAILED(f->host->Call(u"RadAzuDiagram::OpenDiagram", u"<Document ServerReference=\"" + diagram + u"\"/>").hr))
        f->problem = "the diagram does not open"; // it sets the case the symbols are read at
    if (!f->problem.empty()) f->host.reset();
    return *f;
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
    Fixture& f = FixtureFor(items);
    if (!f.host) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    std::u16string request = std::u16string(u"<View ") + view.attributes;
    if (view.byDiagram) request += u" FilterName=\"" + bench::Decimal(static_cast<LONG>(f.loaded.plant.diagram)) + u"\"";
    request += u"/>";
    size_t listed = 0;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        lmhost::CallResult r = f.host->Call(u"RadAzuStockpile::ListObjects", request);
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
        total += seconds;
    }
    const double perObject = total / static_cast<double>(state.iterations()) / static_cast<double>(listed) * 1e6;
    state.counters["listed"] = static_cast<double>(listed);
    state.counters["us_per_object"] = perObject;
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
        if (ratio > kTargetRatio && costs.begin()->first >= kTargetFrom) status = 1;
    }
    return status;
}
