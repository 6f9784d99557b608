// Plant files at 100,000 objects: a load takes well under a second, and a save after one change
// costs a few rows, far less than writing the whole plant.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include "objectdb/builder.h"
#include "objectdb/database.h"
#include "objectdb/plantfile.h"
#include "win/winutf.h"
#include "scratchpath.h"

namespace {

/// Symbols, each with the plant item it represents: 50,000 (100,000 objects), or half the first
/// size LM_BENCH_ITEMS names (the test command's brief run under the sanitizers asks for 1,000).
int Pairs()
{
    const char* items = std::getenv("LM_BENCH_ITEMS");
    const int asked = items ? std::atoi(items) / 2 : 0;
    return asked > 0 ? asked : 50000;
}

std::string TempPath(const char* name)
{
    return ScratchPath(name).string();
}

/// A file removed when the program ends.
struct ScratchFile {
    std::string path;
    ~ScratchFile() { std::remove(path.c_str()); }
};

/// A schematic listing Pairs() symbols, each with a position, a display text and the plant
/// item it represents (kept in step by the inverse), saved once per run.
const std::string& PlantPath()
{
    static const ScratchFile plant{[] {
        auto db = objectdb::Database::CreateDefault();
        objectdb::Builder build(db->GetStore());
        objectdb::ObjectId schematic = build.Create(u"Schematic");
        std::unique_ptr<objectdb::Store::HostCall> call;
        const int pairs = Pairs();
        for (int i = 0; i < pairs; ++i) {
            // Host calls of a thousand pairs each: ownerless items wait for their end to be announced.
            if (i % 1000 == 0) {
                call.reset();
                call = std::make_unique<objectdb::Store::HostCall>(db->GetStore());
            }
            objectdb::ObjectId symbol = build.CreateIn(schematic, u"DrawnElements", u"ObjectSymbol");
            build.Set(symbol, u"X", CComVariant(i * 0.5)).Set(symbol, u"Y", CComVariant(i * 0.25));
            build.SetText(symbol, u"Display", u"Visible");
            build.SetObject(symbol, u"Represents", build.Create(u"PlantItem"));
        }
        call.reset();
        std::string p = TempPath("plantfile_benchmark.db");
        std::u16string problem;
        if (!objectdb::PlantFile::SaveAll(p, db->GetStore(), problem)) throw std::runtime_error(ToUtf8(problem));
        return p;
    }()};
    return plant.path;
}

void LoadPlant(benchmark::State& state)
{
    const std::string& path = PlantPath();
    for (auto _ : state) {
        state.PauseTiming();
        auto db = objectdb::Database::CreateDefault();
        state.ResumeTiming();
        std::u16string problem;
        if (!objectdb::PlantFile::Load(path, db->GetStore(), problem)) state.SkipWithError(ToUtf8(problem).c_str());
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(LoadPlant)->Unit(benchmark::kMillisecond);

/// One symbol moved, then saved: the symbol's rows are rewritten, nothing else.
void SaveOneChange(benchmark::State& state)
{
    const std::string copy = TempPath("plantfile_benchmark_save.db");
    std::filesystem::copy_file(PlantPath(), copy, std::filesystem::copy_options::overwrite_existing);
    auto db = objectdb::Database::CreateDefault();
    std::u16string problem;
    auto file = objectdb::PlantFile::Open(copy, db->GetStore(), false, problem);
    if (!file) {
        state.SkipWithError(ToUtf8(problem).c_str());
        return;
    }
    objectdb::Builder build(db->GetStore());
    double x = 0;
    for (auto _ : state) {
        build.Set(Pairs(), u"X", CComVariant(x += 1));
        if (!file->SaveChanges(db->GetStore(), problem)) state.SkipWithError(ToUtf8(problem).c_str());
    }
    file.reset();
    std::remove(copy.c_str());
}
BENCHMARK(SaveOneChange)->Unit(benchmark::kMillisecond);

/// The whole plant written anew, for comparison.
void SaveAll(benchmark::State& state)
{
    auto db = objectdb::Database::CreateDefault();
    std::u16string problem;
    if (!objectdb::PlantFile::Load(PlantPath(), db->GetStore(), problem)) {
        state.SkipWithError(ToUtf8(problem).c_str());
        return;
    }
    const std::string copy = TempPath("plantfile_benchmark_all.db");
    for (auto _ : state)
        if (!objectdb::PlantFile::SaveAll(copy, db->GetStore(), problem)) state.SkipWithError(ToUtf8(problem).c_str());
    std::remove(copy.c_str());
}
BENCHMARK(SaveAll)->Unit(benchmark::kMillisecond);

} // namespace
