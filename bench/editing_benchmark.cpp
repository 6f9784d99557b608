// The cost of one edit on a large diagram: "RadAzuDiagram::Modify" through ProcessRequest of Main
// in a host over a plantgen plant whose diagram is open, with the pipe and document
// post-processing that ends every message. Timed, each at every size:
//   ConstructSymbol  a message making a vessel and a symbol presenting it (what it made is
//                    deleted afterwards, outside the timing, so every message makes the same);
//   MoveByServerId   a symbol's transform changed, the symbol named by its server id;
//   MoveByClientId   the same for a symbol the client made and names by its client id (the
//                    lookup asks the store's index of client ids, then the client's own new
//                    objects on the diagram);
//   SaveAfterMove    the plant file's SaveChanges after one such modify, and the objects it wrote;
//   MoveObjects      the same symbol dragged by "RadAzuDiagram::MoveObjects", named by its server id.
//   DeleteSymbol     a message deleting one symbol (made by a construct outside the timing).
// Moves alternate between two transforms (a drag between two displacements), so each message
// changes the symbol. The program prints the cost per request of the fastest run at each size
// and the ratio of 100,000 items to 1,000 (target 1.5 for every request; a save's time is its
// disk's), and the objects each save wrote (target: the edit's own, a handful); it exits non-zero
// when a target is missed.
#include <malloc.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <benchmark/benchmark.h>
#include "attributeaccess.h"
#include "benchsupport.h"
#include "countedpass.h"
#include "objectdb/plantfile.h"
#include "servedplant.h"
#include "win/winutf.h"

namespace {

constexpr double kTargetRatio = 1.5;
/// The most objects a save after moving one symbol may write: the symbol and what the message
/// touches besides (its diagram's bag), not every pipe of the plant.
constexpr size_t kMostObjectsWritten = 4;
constexpr char16_t kClientId[] = u"BENCH-SYMBOL";

/// A plant of N items served by Main, its diagram open, and the symbols the edits name.
struct EditedPlant {
    bench::ServedPlant served;
    LONG diagram = 0;
    LONG symbol = 0, item = 0;             ///< the first symbol and the plant item it presents
    LONG namedSymbol = 0, namedItem = 0;   ///< the symbol the client made, named by its client id
    std::unique_ptr<objectdb::PlantFile> file;
    std::string path;
    bool flip = false;

    ~EditedPlant()
    {
        file.reset();
        if (!path.empty()) std::filesystem::remove(path);
    }
};

/// The plant item a symbol presents; 0 for none.
LONG PresentedItem(const objectdb::ObjectRecord& o)
{
    const LONG represents = o.cls->FindSlot(u"Represents");
    return o.Values(represents) && !o.Values(represents)->base.empty() ? o.Values(represents)->base.front().object : 0;
}

/// The first object symbol of the plant that presents an item, with that item.
void FindSymbol(EditedPlant& p)
{
    objectdb::Store& store = p.served.host->Store();
    const objectdb::ClassDef& symbolClass = *store.Library().FindClass(u"ObjectSymbol");
    store.ForEachObject([&](const objectdb::ObjectRecord& o) {
        if (p.symbol || !o.cls->IsKindOf(symbolClass) || !PresentedItem(o)) return;
        p.symbol = o.id;
        p.item = PresentedItem(o);
    });
}

bool ConstructNamedSymbol(EditedPlant& p);

EditedPlant& PlantFor(LONG items)
{
    static std::map<LONG, std::unique_ptr<EditedPlant>> plants;
    std::unique_ptr<EditedPlant>& p = plants[items];
    if (p) return *p;
    p = std::make_unique<EditedPlant>();
    bench::ServedPlant& s = p->served;
    if (!bench::Serve(s, items)) return *p;
    p->diagram = GetObjectId(s.diagram.Get());
    FindSymbol(*p);
    if (!p->symbol) {
        s.problem = "the plant has no symbol";
        return *p;
    }
    const std::u16string open = u"<Document ServerReference=\"" + bench::Decimal(p->diagram) + u"\"/>";
    if (FAILED(s.host->Call(u"RadAzuDiagram::OpenDiagram", open).hr)) s.problem = "the diagram does not open";
    else if (!ConstructNamedSymbol(*p)) s.problem = "the symbol named by its client id is not made";
    return *p;
}

std::u16string Modifications(const EditedPlant& p, const std::u16string& actions)
{
    return u"<Modifications DocumentId=\"" + bench::Decimal(p.diagram) + u"\">" + actions + u"</Modifications>";
}

/// A symbol's transform changed, the symbol named by the reference attribute given.
std::u16string MoveAction(EditedPlant& p, const std::u16string& symbolReference, LONG item)
{
    p.flip = !p.flip;
    return u"<Modify><AnnotationElement " + symbolReference + u"><PresentedObjectReference ServerReference=\"" +
           bench::Decimal(item) + u"\"/><Primitive><SymbolInstance><Transform ShiftX=\"" +
           (p.flip ? u"0.1205" : u"0.08025") + u"\" ShiftY=\"0.06\" RotationAngle=\"" + (p.flip ? u"1.5707963" : u"0") +
           u"\"/></SymbolInstance></Primitive></AnnotationElement></Modify>";
}

std::u16string MoveByServerId(EditedPlant& p)
{
    return Modifications(p, MoveAction(p, u"ServerReference=\"" + bench::Decimal(p.symbol) + u"\"", p.item));
}

std::u16string MoveByClientId(EditedPlant& p)
{
    return Modifications(p, MoveAction(p, u"ClientId=\"" + std::u16string(kClientId) + u"\"", p.namedItem));
}

/// The symbol dragged 5 mm (0.005) to the right and back again.
std::u16string DragSymbol(EditedPlant& p)
{
    p.flip = !p.flip;
    return u"<Move DocumentId=\"" + bench::Decimal(p.diagram) + u"\" dX=\"" + (p.flip ? u"0.005" : u"-0.005") +
           u"\" dY=\"0\"><Object ServerId=\"" + bench::Decimal(p.symbol) + u"\"/></Move>";
}

std::u16string ConstructSymbol(EditedPlant& p)
{
    return Modifications(
        p, u"<Construct><PresentedObjectReference Type=\"ProcessVessel\" ClientId=\"OBJ-NEW\" "
           u"DefaultSymbol=\"Equipment\\Vessel.sym\"/></Construct>"
           u"<Construct><AnnotationElement ClientId=\"SYM-NEW\"><SubClass><EquipmentAnnotation/></SubClass>"
           u"<PresentedObjectReference ClientId=\"OBJ-NEW\"/><Primitive><SymbolInstance "
           u"SymbolReference=\"Equipment\\Vessel.sym\"><Transform ShiftX=\"0.01\" ShiftY=\"0.02\" ScaleFactor=\"1\" "
           u"RotationAngle=\"0\"/></SymbolInstance></Primitive></AnnotationElement></Construct>");
}

/// Microseconds per request of the fastest run, by benchmark and size; objects each save wrote.
std::map<std::string, std::map<LONG, double>>& Costs()
{
    static std::map<std::string, std::map<LONG, double>> costs;
    return costs;
}
std::map<LONG, size_t>& Written()
{
    static std::map<LONG, size_t> written;
    return written;
}

/// Deletes every object made since `before` (newest first; a part goes with its owner).
void DeleteMadeSince(EditedPlant& p, LONG before)
{
    objectdb::Store& store = p.served.host->Store();
    p.served.host->Run([&] {
        for (LONG id = store.HighestId(); id > before; --id)
            if (store.Find(id)) store.Delete(id);
        return S_OK;
    });
}

std::u16string DeleteSymbol(const EditedPlant& p, LONG symbol)
{
    return Modifications(p, u"<Delete><AnnotationElement ServerReference=\"" + bench::Decimal(symbol) +
                                u"\"/></Delete>");
}

/// The newest object symbol made since `before`, or 0.
LONG SymbolMadeSince(EditedPlant& p, LONG before)
{
    objectdb::Store& store = p.served.host->Store();
    const objectdb::ClassDef& symbolClass = *store.Library().FindClass(u"ObjectSymbol");
    for (LONG id = store.HighestId(); id > before; --id)
        if (const objectdb::ObjectRecord* o = store.Find(id); o && o->cls->IsKindOf(symbolClass)) return id;
    return 0;
}

/// The symbol (and its vessel) that the client makes and later names by its client id: made once,
/// outside the timing, and kept.
bool ConstructNamedSymbol(EditedPlant& p)
{
    objectdb::Store& store = p.served.host->Store();
    const LONG before = store.HighestId();
    const std::u16string construct = Modifications(
        p, u"<Construct><PresentedObjectReference Type=\"ProcessVessel\" ClientId=\"BENCH-VESSEL\"/></Construct>"
           u"<Construct><AnnotationElement ClientId=\"" + std::u16string(kClientId) +
               u"\"><SubClass><EquipmentAnnotation/></SubClass><PresentedObjectReference ClientId=\"BENCH-VESSEL\"/>"
               u"<Primitive><SymbolInstance SymbolReference=\"Equipment\\Vessel.sym\"><Transform ShiftX=\"0.08025\" "
               u"ShiftY=\"0.06\" ScaleFactor=\"1\" RotationAngle=\"0\"/></SymbolInstance></Primitive></AnnotationElement>"
               u"</Construct>");
    if (FAILED(p.served.host->Call(u"RadAzuDiagram::Modify", construct).hr)) return false;
    p.namedSymbol = SymbolMadeSince(p, before);
    const objectdb::ObjectRecord* symbol = p.namedSymbol ? store.Find(p.namedSymbol) : nullptr;
    p.namedItem = symbol ? PresentedItem(*symbol) : 0;
    return p.namedItem != 0;
}

enum class Kind { Construct, ServerId, ClientId, Save, Drag, Delete };

/// Whether a benchmark could not run or gave a wrong result: the program then ends with 1, so the
/// test command's brief run stops on it.
bool& AnySkipped()
{
    static bool skipped = false;
    return skipped;
}

void Skip(benchmark::State& state, const std::string& why)
{
    AnySkipped() = true;
    state.SkipWithError(why.c_str());
}

void Edit(benchmark::State& state, const char* name, Kind kind)
{
    const LONG items = static_cast<LONG>(state.range(0));
    EditedPlant& p = PlantFor(items);
    bench::ServedPlant& s = p.served;
    if (!s.problem.empty()) {
        Skip(state, s.problem);
        return;
    }
    std::u16string problem;
    if (kind == Kind::Save && !p.file) {
        p.path = (std::filesystem::temp_directory_path() / ("editing-" + std::to_string(getpid()) + "-" +
                                                           std::to_string(items) + ".plant"))
                     .string();
        p.file = objectdb::PlantFile::Create(p.path, s.host->Store(), problem);
        if (!p.file) {
            Skip(state, ("the plant file is not made: " + ToUtf8(problem)));
            return;
        }
    }
    const std::string passName = bench::PassName(name, state);
    double fastest = 0;
    size_t written = 0;
    for (auto _ : state) {
        const LONG before = s.host->Store().HighestId();
        LONG made = 0;
        if (kind == Kind::Delete) {
            s.host->Call(u"RadAzuDiagram::Modify", ConstructSymbol(p)); // not timed
            made = SymbolMadeSince(p, before);
            if (!made) {
                Skip(state, "the construct made no symbol to delete");
                return;
            }
        }
        const std::u16string request = kind == Kind::Construct  ? ConstructSymbol(p)
                                       : kind == Kind::ClientId ? MoveByClientId(p)
                                       : kind == Kind::Drag     ? DragSymbol(p)
                                       : kind == Kind::Delete   ? DeleteSymbol(p, made)
                                                                : MoveByServerId(p);
        auto start = std::chrono::steady_clock::now();
        lmhost::CallResult r;
        if (kind != Kind::Save) {
            const bench::CountedPass counted(passName);
            r = s.host->Call(kind == Kind::Drag ? u"RadAzuDiagram::MoveObjects" : u"RadAzuDiagram::Modify", request);
        } else {
            r = s.host->Call(u"RadAzuDiagram::Modify", request);
            written = s.host->Store().ChangedObjects().size();
            start = std::chrono::steady_clock::now(); // the save alone is timed
            bool saved = false;
            {
                const bench::CountedPass counted(passName);
                saved = p.file->SaveChanges(s.host->Store(), problem);
            }
            if (!saved) {
                Skip(state, ("the save fails: " + ToUtf8(problem)));
                return;
            }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (FAILED(r.hr)) {
            Skip(state, ("the request fails: " + ToUtf8(r.errorDescription)));
            return;
        }
        if (kind == Kind::Construct && s.host->Store().HighestId() == before) {
            Skip(state, "the construct made nothing");
            return;
        }
        if (kind == Kind::Delete && s.host->Store().Find(made)) {
            Skip(state, "the delete left the symbol");
            return;
        }
        if (kind == Kind::Construct || kind == Kind::Delete) DeleteMadeSince(p, before);
        state.SetIterationTime(seconds);
        if (fastest == 0 || seconds < fastest) fastest = seconds;
    }
    const double us = fastest * 1e6;
    state.counters["us_per_request"] = us;
    bench::ReportCost(state, fastest, 1);
    Costs()[name][items] = us;
    if (kind == Kind::Save) {
        state.counters["objects_written"] = static_cast<double>(written);
        Written()[items] = written;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // What a deleted construct frees stays with the heap for the next, as a host's does.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    const std::pair<const char*, Kind> kinds[] = {{"ConstructSymbol", Kind::Construct},
                                                  {"MoveByServerId", Kind::ServerId},
                                                  {"MoveByClientId", Kind::ClientId},
                                                  {"SaveAfterMove", Kind::Save},
                                                  {"MoveObjects", Kind::Drag},
                                                  {"DeleteSymbol", Kind::Delete}};
    for (const auto& [name, kind] : kinds)
        for (LONG n : bench::DiagramSizes())
            benchmark::RegisterBenchmark(name, Edit, name, kind)->Arg(n)->Unit(benchmark::kMicrosecond)->UseManualTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    int status = AnySkipped() ? 1 : 0;
    for (const auto& [name, costs] : Costs()) {
        for (auto [n, cost] : costs)
            std::printf("%-15s %7ld items: %.1f us per request\n", name.c_str(), static_cast<long>(n), cost);
        if (!costs.count(1000) || !costs.count(100000)) continue;
        const double ratio = costs.at(100000) / costs.at(1000);
        // A save's time is the disk's (its fsyncs): what it must not grow by is what it writes.
        const bool judged = name != "SaveAfterMove";
        std::printf("%-15s cost at 100000 / at 1000: %.2f (%s %.1f)\n", name.c_str(), ratio,
                    judged ? "target <=" : "for information; requests' target", kTargetRatio);
        if (judged && ratio > kTargetRatio && status == 0) status = bench::kTargetMissed;
    }
    for (auto [n, written] : Written()) {
        std::printf("SaveAfterMove   %7ld items: %zu objects written (target <= %zu)\n", static_cast<long>(n), written,
                    kMostObjectsWritten);
        if (written > kMostObjectsWritten) status = 1; // a count, not a timing
    }
    return status;
}
