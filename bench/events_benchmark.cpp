// The cost of queueing application events: one host call queues a modify event for each of N
// object symbols of a generated diagram, all for the same document and status, as a copy of N
// objects does. Main::QueueEvent asks its index of the queued modify events what the new one
// covers or is covered by, so the cost per event must not grow with N: the program prints the
// cost per event of the fastest call at each N and the ratio of the largest N to the smallest
// (exit status `bench::kTargetMissed` above its target, 1 when the queue is not what it should be).
// Only the queueing is timed: the call withdraws its events before it ends, so nothing is
// serialised or delivered.
#include <time.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <benchmark/benchmark.h>
#include "attributeaccess.h"
#include "benchstatus.h"
#include "countedpass.h"
#include "events/pfdmodifyevent.h"
#include "servedplant.h"

namespace {

const LONG kSymbols[] = {1000, 10000};
constexpr double kTargetRatio = 1.5;

/// A diagram with N object symbols, viewed at status 1 by one client, served by Main in a host.
struct Fixture : bench::ServedPlant {
    std::vector<ComPtr<LMObject>> symbols;
};

Fixture& FixtureFor(LONG symbols)
{
    static std::map<LONG, std::unique_ptr<Fixture>> fixtures;
    std::unique_ptr<Fixture>& f = fixtures[symbols];
    if (f) return *f;
    f = std::make_unique<Fixture>();
    // plantgen draws 8 object symbols in every 20 items.
    if (!bench::Serve(*f, symbols / 8 * 20)) return *f;
    LMQObjectStore* store = f->host->ObjectStore();
    for (objectdb::ObjectId id : f->host->Store().Instances(*f->host->Library().FindClass(u"ObjectSymbol"))) {
        ComPtr<LMObject> symbol;
        store->GetObject(id, &symbol);
        f->symbols.push_back(symbol);
    }
    if (f->symbols.size() != static_cast<size_t>(symbols)) f->problem = "the plant does not hold N object symbols";
    f->host->Run([&] { return f->main->AddDiagramUser(f->diagram.Get(), 1); }, u"alice");
    return *f;
}

/// Microseconds per event of the fastest call at each N, for the ratio printed at the end.
std::map<LONG, double>& CostPerEvent()
{
    static std::map<LONG, double> costs;
    return costs;
}

/// Microseconds of processor time per event of the call with the least, at each N: beside the
/// wall clock, what the machine's other work does not lengthen by preempting the call.
std::map<LONG, double>& ProcessorPerEvent()
{
    static std::map<LONG, double> costs;
    return costs;
}

/// The processor time this thread has used.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// Whether a run found the queue wrong.
bool& Failed()
{
    static bool failed = false;
    return failed;
}

/// Takes every event off the queue.
void WithdrawAll(lmhost::EventQueue& queue)
{
    SAFEARRAY* queued = nullptr;
    queue.Snapshot(&queued);
    for (LONG i = 0; queued && i < static_cast<LONG>(queued->rgsabound[0].cElements); ++i) {
        ComPtr<IDispatch> element;
        SafeArrayGetElement(queued, &i, element.ReleaseAndGetAddressOf());
        queue.Remove(QueryTo<ILMQApplicationEvent>(element.Get()).Get());
    }
    if (queued) SafeArrayDestroy(queued);
}

void QueueModifyEvents(benchmark::State& state)
{
    const LONG n = static_cast<LONG>(state.range(0));
    Fixture& f = FixtureFor(n);
    if (!f.problem.empty()) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    const LONG documentId = GetObjectId(f.diagram.Get());
    const std::string name = bench::PassName("QueueModifyEvents", state);
    std::string problem;
    double fastest = 0; // the call the machine's other work disturbed least
    double leastProcessor = 0;
    for (auto _ : state) {
        double seconds = 0, processor = 0;
        f.host->Run(
            [&] {
                const double processorStart = ThreadSeconds();
                const auto start = std::chrono::steady_clock::now();
                {
                    const bench::CountedPass counted(name);
                    for (const ComPtr<LMObject>& symbol : f.symbols) {
                        ComPtr<CComObject<PFDModifyEvent>> event;
                        CreateApplicationEvent(event);
                        event->Owner = f.main.Get();
                        event->ObjectId = GetObjectId(symbol.Get());
                        event->DocumentId = documentId;
                        event->Status = 1;
                        if (FAILED(f.main->QueueEvent(event.Get(), f.diagram.Get(), symbol.Get(), 1, false)))
                            problem = "an event could not be queued";
                    }
                }
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                processor = ThreadSeconds() - processorStart;
                if (f.host->Queue().Size() != f.symbols.size()) problem = "the queue does not hold an event per symbol";
                WithdrawAll(f.host->Queue()); // the call's end delivers nothing
                return S_OK;
            },
            u"dave");
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            Failed() = true;
            return;
        }
        state.SetIterationTime(seconds);
        if (fastest == 0 || seconds < fastest) fastest = seconds;
        if (leastProcessor == 0 || processor < leastProcessor) leastProcessor = processor;
    }
    const double perEvent = fastest / static_cast<double>(n) * 1e6;
    state.counters["us_per_event"] = perEvent;
    bench::ReportCost(state, fastest, static_cast<double>(n));
    CostPerEvent()[n] = perEvent;
    ProcessorPerEvent()[n] = leastProcessor / static_cast<double>(n) * 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    for (LONG n : kSymbols)
        benchmark::RegisterBenchmark("QueueModifyEvents", QueueModifyEvents)->Arg(n)->Unit(benchmark::kMillisecond)->UseManualTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& costs = CostPerEvent();
    for (auto [n, cost] : costs)
        std::printf("%6ld events: %.2f us per event (processor time %.2f us)\n", static_cast<long>(n), cost,
                    ProcessorPerEvent()[n]);
    if (Failed() || costs.empty()) return 1;
    if (costs.size() < 2) return 0;
    const double ratio = costs.rbegin()->second / costs.begin()->second;
    std::printf("cost per event at %ld / at %ld: %.2f (target <= %.1f) %s\n", static_cast<long>(costs.rbegin()->first),
                static_cast<long>(costs.begin()->first), ratio, kTargetRatio, ratio <= kTargetRatio ? "met" : "MISSED");
    return ratio <= kTargetRatio ? 0 : bench::kTargetMissed;
}
