// The plant data export of a large diagram: "RadAzuDiagram::GetISOExportData" of PID-200 of a
// plantgen plant (its equipment with their generic attributes, class views, positions and
// nozzles, its pipes and texts), through the host as a client sends it. It prints the cost per
// exported item of the fastest export at each size and the ratio of the largest size's cost to
// the smallest's (exit status `bench::kTargetMissed` when it misses its target on plants of 10,000 items and more):
// an export that looked items up by walking a list, or made a record per item, would cost more
// per item the larger the diagram.
// Then the export of what an import drew: a plantgen document of 1,000 and 10,000 items (pipes
// through valves with flow arrows, instruments joined by signal lines, equipment with nozzles)
// imported into two new diagrams of one store, the first exported: its cost per exported item at
// each size and their ratio (at most 1.5); and at each size the round trip, the two diagrams'
// exports equal once their ids are numbered by first appearance (exit status 1 when they differ).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>
#include <benchmark/benchmark.h>
#include "attributeaccess.h"
#include "benchsupport.h"
#include "countedpass.h"
#include "servedplant.h"
#include "plantgen.h"
#include "win/winutf.h"

namespace {

/// The cost per exported item at the largest size may be at most this many times the smallest's,
/// from plants of 10,000 items up (below that the cost of a request beside its items shows).
constexpr double kTargetRatio = 1.5;
constexpr LONG kTargetFrom = 10000;
/// The export of an imported drawing: its cost per item at 10,000 items may be at most this many
/// times its cost at 1,000, as for every benchmark.
constexpr double kImportedTargetRatio = 1.5;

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

/// A plantgen plant of N items served by Main; made once per N, so that every pass after the
/// first is a warm one.
bench::ServedPlant& PlantFor(LONG items)
{
    static std::map<LONG, std::unique_ptr<bench::ServedPlant>> plants;
    std::unique_ptr<bench::ServedPlant>& plant = plants[items];
    if (!plant) {
        plant = std::make_unique<bench::ServedPlant>();
        bench::Serve(*plant, items);
    }
    return *plant;
}

void Export(benchmark::State& state)
{
    const LONG items = static_cast<LONG>(state.range(0));
    bench::ServedPlant& f = PlantFor(items);
    if (!f.problem.empty()) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    const std::u16string request =
        u"<Export ServerReference=\"" + bench::Decimal(GetObjectId(f.diagram.Get())) + u"\"/>";
    const std::string name = bench::PassName("GetISOExportData", state);
    size_t exported = 0;
    double fastest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        lmhost::CallResult r;
        {
            const bench::CountedPass counted(name);
            r = f.host->Call(u"RadAzuDiagram::GetISOExportData", request);
        }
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
    bench::ReportCost(state, fastest, static_cast<double>(exported));
    CostPerItem()[items] = perItem;
}

/// Microseconds per item exported of an imported drawing, by size; the sizes whose two exports
/// differed once their ids were numbered alike.
std::map<LONG, double>& ImportedCostPerItem()
{
    static std::map<LONG, double> costs;
    return costs;
}
std::vector<LONG>& RoundTripsDiffering()
{
    static std::vector<LONG> sizes;
    return sizes;
}

/// The answer with every object id numbered by its first appearance ("XMP_#3"): two diagrams
/// the same document was imported into answer alike.
std::string NumberedAlike(const std::u16string& answer)
{
    static const std::regex id(R"((XMP_|INS_|CN_|\{|&lt;F-|ServerReference="|From="|To="|Subpipe=")(\d+))");
    const std::string text = ToUtf8(answer);
    std::map<std::string, size_t> numbers;
    std::string out;
    auto at = text.begin();
    for (std::sregex_iterator m(text.begin(), text.end(), id), end; m != end; ++m) {
        out.append(at, text.begin() + m->position(0));
        const auto found = numbers.emplace((*m)[2].str(), numbers.size()).first;
        out += (*m)[1].str() + "#" + std::to_string(found->second);
        at = text.begin() + m->position(0) + m->length(0);
    }
    out.append(at, text.end());
    return out;
}

/// A store with two new diagrams, the same plantgen document of N items imported into each, and
/// the export request of each; made once per N.
struct ImportedTwice {
    bench::ServedPlant served;
    std::u16string requests[2];
};

ImportedTwice& ImportedFor(LONG items)
{
    static std::map<LONG, std::unique_ptr<ImportedTwice>> made;
    std::unique_ptr<ImportedTwice>& twice = made[items];
    if (twice) return *twice;
    twice = std::make_unique<ImportedTwice>();
    bench::ServedPlant& f = twice->served;
    if (!bench::Serve(f, 0)) return *twice;
    for (int i = 0; i < 2; ++i) {
        lmhost::CallResult diagramMade = f.host->Call(u"DwgManagement::CreateDiagram", u"<Document Name=\"RT-" +
                                                          bench::Decimal(i + 1) + u"\" DiagramClass=\"PIDDrawingTemplate\"/>");
        const size_t at = diagramMade.document.find(u"ServerReference=\"");
        if (FAILED(diagramMade.hr) || at == std::u16string::npos) {
            f.problem = "a diagram cannot be made";
            return *twice;
        }
        const LONG diagram = static_cast<LONG>(std::stol(ToUtf8(diagramMade.document.substr(at + 17, 12))));
        const std::string text = plantgen::GenerateDocument(items, diagram);
        lmhost::CallResult imported = f.host->Call(u"RadAzuDiagram::ISOImport", std::u16string(text.begin(), text.end()));
        if (imported.hr != S_OK) {
            f.problem = "the import fails: " + ToUtf8(imported.errorDescription);
            return *twice;
        }
        twice->requests[i] = u"<Export ServerReference=\"" + bench::Decimal(diagram) + u"\"/>";
    }
    return *twice;
}

void ExportOfImport(benchmark::State& state)
{
    const LONG items = static_cast<LONG>(state.range(0));
    ImportedTwice& twice = ImportedFor(items);
    bench::ServedPlant& f = twice.served;
    if (!f.problem.empty()) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    const std::u16string(&requests)[2] = twice.requests;
    std::u16string exports[2];
    const std::string name = bench::PassName("GetISOExportDataOfImport", state);
    size_t exported = 0;
    double fastest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        lmhost::CallResult r;
        {
            const bench::CountedPass counted(name);
            r = f.host->Call(u"RadAzuDiagram::GetISOExportData", requests[0]);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (FAILED(r.hr)) {
            state.SkipWithError(("the export fails: " + ToUtf8(r.errorDescription)).c_str());
            return;
        }
        exports[0] = std::move(r.document);
        exported = CountItems(exports[0]);
        state.SetIterationTime(seconds);
        if (fastest == 0 || seconds < fastest) fastest = seconds;
    }
    exports[1] = f.host->Call(u"RadAzuDiagram::GetISOExportData", requests[1]).document;
    const bool alike = NumberedAlike(exports[0]) == NumberedAlike(exports[1]);
    if (!alike) RoundTripsDiffering().push_back(items);
    const double perItem = fastest / static_cast<double>(exported ? exported : 1) * 1e6;
    state.counters["exported"] = static_cast<double>(exported);
    state.counters["us_per_item"] = perItem;
    state.counters["round_trip_alike"] = alike ? 1 : 0;
    bench::ReportCost(state, fastest, static_cast<double>(exported));
    ImportedCostPerItem()[items] = perItem;
}

} // namespace

int main(int argc, char** argv)
{
    for (LONG n : bench::DiagramSizes())
        benchmark::RegisterBenchmark("GetISOExportData", Export)->Arg(n)->Unit(benchmark::kMillisecond)->UseManualTime();
    for (LONG n : bench::DiagramSizes())
        if (n <= 10000) {
            benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark("GetISOExportDataOfImport", ExportOfImport)
                                           ->Arg(n)
                                           ->Unit(benchmark::kMillisecond)
                                           ->UseManualTime();
            // A few exports of 10,000 items spread widely on a loaded machine; a count needs two.
            if (!bench::Untimed()) b->MinTime(4);
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    int status = 0;
    const std::map<LONG, double>& costs = CostPerItem();
    for (auto [n, cost] : costs)
        std::printf("%7ld items: %.2f us per exported item\n", static_cast<long>(n), cost);
    if (costs.size() >= 2) {
        const double ratio = costs.rbegin()->second / costs.begin()->second;
        std::printf("cost per exported item at %ld / at %ld: %.2f (target %.1f)\n", static_cast<long>(costs.rbegin()->first),
                    static_cast<long>(costs.begin()->first), ratio, kTargetRatio);
        if (ratio > kTargetRatio && costs.begin()->first >= kTargetFrom) status = bench::kTargetMissed;
    }
    const std::map<LONG, double>& imported = ImportedCostPerItem();
    for (auto [n, cost] : imported)
        std::printf("%7ld items imported: %.2f us per exported item, the round trip %s\n", static_cast<long>(n), cost,
                    std::count(RoundTripsDiffering().begin(), RoundTripsDiffering().end(), n) ? "DIFFERS" : "alike");
    if (!RoundTripsDiffering().empty()) status = 1;
    if (imported.size() >= 2) {
        const double ratio = imported.rbegin()->second / imported.begin()->second;
        std::printf("cost per exported item of an import at %ld / at %ld: %.2f (target %.2f)\n",
                    static_cast<long>(imported.rbegin()->first), static_cast<long>(imported.begin()->first), ratio,
                    kImportedTargetRatio);
        if (ratio > kImportedTargetRatio && status == 0) status = bench::kTargetMissed;
    }
    return status;
}
