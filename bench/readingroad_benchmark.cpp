// The reading road of a large diagram through the service, as a client walks it:
// "RadAzuDiagram::GetDiagramSize", then every "RadAzuDiagram::LoadDiagram" page of 200 items
// (the last one marked Last), each through ILMQDataService::ProcessRequest of the module loaded
// by its ProgID into the host. Beside it the baseline: the same pages of annotation text built
// and serialised with libxml2's tree API straight from the store (checked to be the very text
// the service writes). Both report items per second and the heap they hold at their peak beside
// the plant's own size in memory. The service also pages the same diagram with bare tags, without
// label definitions: the difference is the cost of the tags' fields. Under callgrind each timed
// pass is also counted on its own: its instructions are dumped under the pass's name
// ("ReadingRoad/1000"), which bench/run reads to judge the ratio in instructions.
#include <dlfcn.h>
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include "benchsupport.h"
#include "countedpass.h"
#include "com/cocreate.h"
#include "hostimpl/host.h"
#include "topologyimpl/topology.h"
#include "libxmlbaseline.h"
#include "win/winutf.h"

namespace {

constexpr LONG kPage = 200;
constexpr LONG kDesignCase = 1; // the generated diagram's default case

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

/// A generated plant of N items served by a host with the service loaded; made once per N.
struct Fixture {
    bench::LoadedPlant loaded;
    std::unique_ptr<lmhost::Host> host;
    std::string problem;
    bool served = false; ///< a checked pass has shown every item reaches the client once
    bool baselineChecked = false;

    std::u16string DocumentStart() const { return u"<Document ServerReference=\"" + bench::Decimal(loaded.plant.diagram) + u"\""; }
};

Fixture& FixtureFor(LONG items, plantgen::TagFields fields = plantgen::TagFields::With)
{
    static std::map<std::pair<LONG, plantgen::TagFields>, std::unique_ptr<Fixture>> fixtures;
    std::unique_ptr<Fixture>& f = fixtures[{items, fields}];
    if (f) return *f;
    f = std::make_unique<Fixture>();
    f->loaded = bench::LoadPlant(items, f->problem, fields);
    if (!f->loaded.db || !RegisterModule(f->problem)) return *f;
    // The host takes the database; the store stays where it is.
    // The sample's templates, built beside the programs, give the tags their fields.
    lmhost::HostOptions options;
    options.templatesFolder = (ProgramFolder() / ".." / "share" / "templates").string();
    f->host = std::make_unique<lmhost::Host>(std::move(f->loaded.db), options);
    // The connection services, as the host that serves clients installs them.
    topology::Install(*f->host);
    if (FAILED(f->host->LoadService(u"LMDBPFDSvcs.Main"))) {
        f->problem = "the service does not start";
        f->host.reset();
    }
    return *f;
}

/// The annotation text of an answer: what its Document element holds.
std::u16string PageText(const std::u16string& answer)
{
    size_t from = answer.find(u"<AnnotationElement");
    size_t to = answer.rfind(u"</Document>");
    return from == std::u16string::npos || to == std::u16string::npos || to < from ? std::u16string()
                                                                                    : answer.substr(from, to - from);
}

size_t Count(const std::u16string& text, const std::u16string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

/// GetDiagramSize and every page; the pages' texts go to `pages` when asked for, and then the
/// pages are checked to hold every drawn item once. False with a reason when an answer is not
/// what the plant holds. The timed passes ask for no pages: what they measure is the service's
/// road, not the benchmark's reading of its answers (a checked pass runs before them).
bool ServeDiagram(Fixture& f, std::vector<std::u16string>* pages, std::string& problem)
{
    const plantgen::Plant& plant = f.loaded.plant;
    lmhost::CallResult size = f.host->Call(u"RadAzuDiagram::GetDiagramSize", f.DocumentStart() + u"/>");
    if (FAILED(size.hr) || size.document.find(u"ObjectCount=\"" + bench::Decimal(plant.listedItems) + u"\"") == std::u16string::npos) {
        problem = "GetDiagramSize does not count the diagram's items";
        return false;
    }
    size_t written = 0;
    for (LONG start = 0; start < plant.listedItems; start += kPage) {
        const bool last = start + kPage >= plant.listedItems;
        lmhost::CallResult page = f.host->Call(u"RadAzuDiagram::LoadDiagram",
                                               f.DocumentStart() + u" Start=\"" + bench::Decimal(start) + u"\" Count=\"" +
                                                   bench::Decimal(kPage) + (last ? u"\" Last=\"true\"/>" : u"\"/>"));
        if (FAILED(page.hr)) {
            problem = "a LoadDiagram page failed: " + ToUtf8(page.errorDescription);
            return false;
        }
        if (!pages) continue;
        written += Count(page.document, u"<AnnotationElement ");
        pages->push_back(PageText(page.document));
    }
    // Every drawn item reaches the client once: the listed ones and the tags inside their symbols.
    if (pages && written != static_cast<size_t>(plant.drawnItems)) {
        problem = "the pages do not hold every drawn item once";
        return false;
    }
    return true;
}

void ReadingRoad(benchmark::State& state, plantgen::TagFields fields)
{
    Fixture& f = FixtureFor(static_cast<LONG>(state.range(0)), fields);
    if (!f.host) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    std::string problem;
    if (!f.served) {
        std::vector<std::u16string> pages;
        if (!ServeDiagram(f, &pages, problem)) {
            state.SkipWithError(problem.c_str());
            return;
        }
        f.served = true;
    }
    const std::string name = bench::PassName(fields == plantgen::TagFields::With ? "ReadingRoad" : "ReadingRoadBareTags", state);
    size_t peak = 0;
    for (auto _ : state) {
        const size_t base = bench::LiveBytes();
        bench::ResetPeak();
        bool served = false;
        {
            const bench::CountedPass counted(name);
            served = ServeDiagram(f, nullptr, problem);
        }
        if (!served) {
            state.SkipWithError(problem.c_str());
            return;
        }
        peak = std::max(peak, bench::PeakBytes() - base);
    }
    bench::ReportCounters(state, f.loaded.plant.drawnItems, f.loaded.bytes, peak);
    state.counters["tags"] = static_cast<double>(f.loaded.plant.tags);
}

/// The baseline's pages of the diagram, page by page into `page` (handed to `done` after each).
template <class Done>
void BaselinePages(bench::LibxmlBaseline& baseline, const std::vector<objectdb::ObjectId>& order, Done done)
{
    std::string page;
    for (size_t start = 0; start < order.size(); start += kPage) {
        page.clear();
        for (size_t i = start; i < order.size() && i < start + kPage; ++i)
            baseline.WriteItem(order[i], page);
        done(page);
    }
}

void LibxmlBaselineRoad(benchmark::State& state)
{
    Fixture& f = FixtureFor(static_cast<LONG>(state.range(0)));
    if (!f.host) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    objectdb::Store& store = f.host->Store();
    const objectdb::ObjectId schematic = f.loaded.plant.schematic;
    if (!f.baselineChecked) {
        // The baseline must write what the service writes, or the ratio means nothing.
        std::vector<std::u16string> served;
        std::string problem;
        if (!ServeDiagram(f, &served, problem)) {
            state.SkipWithError(problem.c_str());
            return;
        }
        bench::LibxmlBaseline baseline(store, kDesignCase);
        size_t n = 0;
        std::string difference;
        BaselinePages(baseline, baseline.PageOrder(schematic), [&](const std::string& page) {
            const std::u16string ours = ToUtf16(page);
            const std::u16string theirs = n < served.size() ? served[n] : std::u16string();
            if (difference.empty() && ours != theirs) {
                size_t at = std::mismatch(ours.begin(), ours.end(), theirs.begin(), theirs.end()).first - ours.begin();
                size_t from = at > 80 ? at - 80 : 0;
                difference = "the baseline does not write the service's text: page " + std::to_string(n) + ", baseline ..." +
                             ToUtf8(ours.substr(from, 160)) + " service ..." + ToUtf8(theirs.substr(from, 160));
            }
            ++n;
        });
        if (difference.empty() && n != served.size()) difference = "the baseline writes another number of pages";
        if (!difference.empty()) {
            state.SkipWithError(difference.c_str());
            return;
        }
        f.baselineChecked = true;
    }
    const std::string name = bench::PassName("LibxmlBaseline", state);
    size_t peak = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const size_t base = bench::LiveBytes();
        bench::ResetPeak();
        {
            const bench::CountedPass counted(name);
            bench::LibxmlBaseline baseline(store, kDesignCase);
            BaselinePages(baseline, baseline.PageOrder(schematic), [&](const std::string& page) { bytes += page.size(); });
        }
        peak = std::max(peak, bench::PeakBytes() - base);
    }
    benchmark::DoNotOptimize(bytes);
    bench::ReportCounters(state, f.loaded.plant.drawnItems, f.loaded.bytes, peak);
}

} // namespace

int main(int argc, char** argv)
{
    for (LONG n : bench::DiagramSizes()) {
        benchmark::RegisterBenchmark("ReadingRoad", ReadingRoad, plantgen::TagFields::With)
            ->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
        // The same diagram with bare tags: the difference is what the tags' fields cost.
        benchmark::RegisterBenchmark("ReadingRoadBareTags", ReadingRoad, plantgen::TagFields::Without)
            ->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark("LibxmlBaseline", LibxmlBaselineRoad)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
