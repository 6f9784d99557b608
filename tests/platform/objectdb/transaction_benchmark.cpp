// A rolled-back transaction costs what it changed, not what it touched: appending one value to a
// schematic's DrawnElements and rolling the transaction back takes as long on a list of 100,000
// values as on one of 1,000 (the undo log cuts the list back; it never copies it). The program
// times both, prints the ratio and exits non-zero when it reaches 1.5.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include "objectdb/builder.h"
#include "objectdb/database.h"

namespace {

constexpr double kTarget = 1.5;

/// A schematic listing `values` symbols and a symbol of no list, to be appended.
struct Plant {
    std::unique_ptr<objectdb::Database> db;
    objectdb::ObjectId schematic = 0;
    objectdb::ObjectId loose = 0;
    LONG slot = -1; ///< DrawnElements
};

Plant& PlantOf(LONG values)
{
    static std::map<LONG, std::unique_ptr<Plant>> plants;
    std::unique_ptr<Plant>& p = plants[values];
    if (p) return *p;
    p = std::make_unique<Plant>();
    p->db = objectdb::Database::CreateDefault();
    objectdb::Store& store = p->db->GetStore();
    objectdb::Builder build(store);
    {
        objectdb::Store::HostCall call(store);
        p->schematic = build.Create(u"Schematic");
        for (LONG i = 0; i < values; ++i) build.CreateIn(p->schematic, u"DrawnElements", u"ObjectSymbol");
        p->loose = build.Create(u"ObjectSymbol");
    }
    p->slot = store.Find(p->schematic)->cls->FindSlot(u"DrawnElements");
    store.MarkSaved();
    return *p;
}

/// One request's worth: a transaction appending the loose symbol, rolled back.
void AppendAndRollBack(Plant& p)
{
    objectdb::Store& store = p.db->GetStore();
    objectdb::Store::Savepoint mark = store.Mark();
    {
        objectdb::Store::HostCall call(store);
        store.AddObjectValue(p.schematic, p.slot, LM_CASE_BASE, p.loose);
    }
    store.RollbackTo(mark);
    store.Release(mark);
}

void RollBackAnAppend(benchmark::State& state)
{
    Plant& p = PlantOf(static_cast<LONG>(state.range(0)));
    for (auto _ : state) AppendAndRollBack(p);
    state.counters["values"] = static_cast<double>(state.range(0));
}
BENCHMARK(RollBackAnAppend)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

/// The best time of one append and rollback over several rounds, the two sizes interleaved so
/// that a busy machine weighs on both alike.
std::pair<double, double> BestTimes()
{
    using Clock = std::chrono::steady_clock;
    constexpr int kRounds = 15, kPerRound = 2000;
    Plant& small = PlantOf(1000);
    Plant& large = PlantOf(100000);
    double best[2] = {1e300, 1e300};
    for (int r = 0; r < kRounds; ++r) {
        Plant* plants[2] = {&small, &large};
        for (int k = 0; k < 2; ++k) {
            Plant& p = *plants[(r + k) % 2];
            auto start = Clock::now();
            for (int i = 0; i < kPerRound; ++i) AppendAndRollBack(p);
            double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kPerRound;
            double& b = best[&p == &small ? 0 : 1];
            b = std::min(b, ns);
        }
    }
    return {best[0], best[1]};
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The lists must be what they claim, and a rollback must leave them so.
    for (LONG n : {1000, 100000}) {
        Plant& p = PlantOf(n);
        const objectdb::ValueList& list = p.db->GetStore().Find(p.schematic)->Values(p.slot)->base;
        if (static_cast<LONG>(list.size()) != n || p.db->GetStore().Find(p.loose)->owner != 0) {
            std::fprintf(stderr, "the list of %ld values is not as it was after the rollbacks\n", static_cast<long>(n));
            return 1;
        }
    }
    auto [small, large] = BestTimes();
    const double ratio = large / small;
    std::printf("append one value and roll back: %.0f ns on 1,000 values, %.0f ns on 100,000 values\n", small, large);
    std::printf("ratio 100,000 / 1,000: %.2f (target < %.1f) %s\n", ratio, kTarget, ratio < kTarget ? "met" : "MISSED");
    return ratio < kTarget ? 0 : 1;
}
