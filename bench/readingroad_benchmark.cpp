// The reading road of a large diagram through the service, as a client walks it:
// "RadAzuDiagram::GetDiagramSize", then every "RadAzuDiagram::LoadDiagram" page of 200 items
// (the last one marked Last), each through ILMQDataService::ProcessRequest of the module loaded
// by its ProgID into the host. Reports items per second and the heap the road holds at its peak
// beside the plant's own size in memory.
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include "benchsupport.h"
#include "com/cocreate.h"
#include "hostimpl/host.h"

namespace {

constexpr LONG kPage = 200;

/// Registers libLMDBPFDSvcs.so from ../lib beside this program, as lmqhost does.
bool RegisterModule(std::string& problem)
{
    static std::string failure = [] {
        std::error_code ec;
        auto module = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / ".." / "lib" / "libLMDBPFDSvcs.so";
        void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return std::string("cannot load ") + module.string();
        auto registerServer = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
        if (!registerServer || FAILED(registerServer())) return std::string("cannot register ") + module.string();
        return std::string();
    }();
    problem = failure;
    return failure.empty();
}

std::u16string Number(LONG n)
{
    std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

size_t Count(const std::u16string& text, const std::u16string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

void ReadingRoad(benchmark::State& state)
{
    const LONG items = static_cast<LONG>(state.range(0));
    std::string problem;
    bench::LoadedPlant loaded = bench::LoadPlant(items, problem);
    if (!loaded.db || !RegisterModule(problem)) {
        state.SkipWithError(problem.c_str());
        return;
    }
    const plantgen::Plant plant = loaded.plant;
    lmhost::Host host(std::move(loaded.db), lmhost::HostOptions{});
    if (FAILED(host.LoadService(u"LMDBPFDSvcs.Main"))) {
        state.SkipWithError("the service does not start");
        return;
    }
    const std::u16string document = u"<Document ServerReference=\"" + Number(plant.diagram) + u"\"";
    size_t peak = 0;
    for (auto _ : state) {
        const size_t base = bench::LiveBytes();
        bench::ResetPeak();
        lmhost::CallResult size = host.Call(u"RadAzuDiagram::GetDiagramSize", document + u"/>");
        const std::u16string expected = u"ObjectCount=\"" + Number(plant.listedItems) + u"\"";
        if (FAILED(size.hr) || size.document.find(expected) == std::u16string::npos) {
            state.SkipWithError("GetDiagramSize does not count the diagram's items");
            return;
        }
        size_t written = 0;
        for (LONG start = 0; start < plant.listedItems; start += kPage) {
            const bool last = start + kPage >= plant.listedItems;
            lmhost::CallResult page = host.Call(u"RadAzuDiagram::LoadDiagram",
                                                document + u" Start=\"" + Number(start) + u"\" Count=\"" +
                                                    Number(kPage) + (last ? u"\" Last=\"true\"/>" : u"\"/>"));
            if (FAILED(page.hr)) {
                state.SkipWithError("a LoadDiagram page failed");
                return;
            }
            written += Count(page.document, u"<AnnotationElement ");
        }
        peak = std::max(peak, bench::PeakBytes() - base);
        // Every drawn item reaches the client once: the listed ones and the tags inside their symbols.
        if (written != static_cast<size_t>(plant.drawnItems)) {
            state.SkipWithError("the pages do not hold every drawn item once");
            return;
        }
    }
    bench::ReportCounters(state, items, loaded.bytes, peak);
}

} // namespace

int main(int argc, char** argv)
{
    bench::RegisterPerSize("ReadingRoad", ReadingRoad);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
