// The cost of comparing two diagrams per drawn item: "RadAzuDiagram::CompareDiagrams" pairs each
// symbol of one diagram with the symbol of the same plant object on another, both drawing the
// same N objects (every tenth moved on the second). Each request runs through the host as a
// client's does; only the request is timed. The program prints the cost per item of the fastest
// comparison at each size and exits non-zero when the ratio of 100,000 items to 1,000 exceeds
// 1.5: a comparison must cost what the diagrams hold, not its square.
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <benchmark/benchmark.h>
#include "attributeaccess.h"
#include "benchsupport.h"
#include "countedpass.h"
#include "hostimpl/host.h"
#include "topologyimpl/topology.h"
#include "main.h"
#include "objectdb/builder.h"
#include "objectdb/database.h"

namespace {

constexpr double kTargetRatio = 1.5;

struct Compared {
    std::unique_ptr<lmhost::Host> host;
    ComPtr<CComObject<Main>> main;
    std::u16string request;
    std::string problem;
};

std::u16string Decimal(LONG n)
{
    const std::string text = std::to_string(n);
    return std::u16string(text.begin(), text.end());
}

/// Two diagrams, each with a current frame drawing a symbol of each of N plant objects.
Compared& FixtureFor(LONG items)
{
    static std::map<LONG, std::unique_ptr<Compared>> fixtures;
    std::unique_ptr<Compared>& f = fixtures[items];
    if (f) return *f;
    f = std::make_unique<Compared>();
    auto db = objectdb::Database::CreateDefault();
    objectdb::Builder build(db->GetStore());
    objectdb::ObjectId diagrams[2], frames[2];
    for (int d = 0; d < 2; ++d) {
        diagrams[d] = build.Create(u"Diagram");
        frames[d] = build.Create(u"Schematic");
        build.SetObject(diagrams[d], u"CurrentSchematic", frames[d]);
    }
    for (LONG i = 0; i < items; ++i) {
        const objectdb::ObjectId item = build.Create(u"Equipment");
        for (int d = 0; d < 2; ++d) {
            const objectdb::ObjectId symbol = build.CreateIn(frames[d], u"DrawnElements", u"ObjectSymbol");
            build.SetObject(symbol, u"Represents", item);
            build.Set(symbol, u"X", CComVariant(d == 1 && i % 10 == 0 ? 1.0 : 0.0));
        }
    }
    f->request = u"<XMLMessage><CompareDiagrams><Diagram1 DocumentId1=\"" + Decimal(LONG(diagrams[0])) +
                 u"\" Status1=\"1\"/><Diagram2 DocumentId2=\"" + Decimal(LONG(diagrams[1])) +
                 u"\" Status2=\"1\"/></CompareDiagrams></XMLMessage>";
    f->host = std::make_unique<lmhost::Host>(std::move(db), lmhost::HostOptions{});
    // The connection services, as the host that serves clients installs them.
    topology::Install(*f->host);
    f->main = MakeComObject<Main>();
    if (FAILED(f->host->LoadService(ComPtr<ILMQDataService>(f->main.Get())))) f->problem = "the service does not start";
    return *f;
}

/// Microseconds per item of the fastest comparison at each N, for the ratio printed at the end.
std::map<LONG, double>& CostPerItem()
{
    static std::map<LONG, double> costs;
    return costs;
}

void CompareDiagrams(benchmark::State& state)
{
    const LONG n = static_cast<LONG>(state.range(0));
    Compared& f = FixtureFor(n);
    if (!f.problem.empty()) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    const std::string name = bench::PassName("CompareDiagrams", state);
    double best = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        lmhost::CallResult r;
        {
            const bench::CountedPass counted(name);
            r = f.host->Call(u"RadAzuDiagram::CompareDiagrams", f.request);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (FAILED(r.hr) || r.document.find(u"ComparedObjects") == std::u16string::npos) {
            state.SkipWithError("the comparison failed or found nothing moved");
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
    for (LONG n : bench::DiagramSizes())
        benchmark::RegisterBenchmark("CompareDiagrams", CompareDiagrams)->Arg(n)->Unit(benchmark::kMillisecond)->UseManualTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& costs = CostPerItem();
    for (const auto& cost : costs)
        std::printf("%7ld items: %.2f us per item compared\n", static_cast<long>(cost.first), cost.second);
    if (!costs.count(1000) || !costs.count(100000)) return 0;
    const double ratio = costs.at(100000) / costs.at(1000);
    std::printf("cost per item at 100000 / at 1000: %.2f (target <= %.1f)\n", ratio, kTargetRatio);
    return ratio <= kTargetRatio ? 0 : bench::kTargetMissed;
}
