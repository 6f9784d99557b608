#pragma once
// Shared by the reading-road benchmarks: a counting allocator (every malloc of the process,
// the module's and libxml2's included, is counted in live bytes with a high-water mark), the
// diagram sizes to run, and a generated plant loaded from its file with its size in memory.

#include <benchmark/benchmark.h>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>
#include "objectdb/database.h"
#include "benchstatus.h"
#include "plantgen.h"

namespace bench {

/// Bytes allocated and not yet freed, by the whole process.
size_t LiveBytes();
/// The highest LiveBytes since the last ResetPeak.
size_t PeakBytes();
void ResetPeak();

/// The diagram sizes to run: LM_BENCH_ITEMS ("1000,10000,100000"), else 1,000 and 10,000 (the
/// 100,000 case takes a minute to generate and run, too long for the smoke run of the tests).
std::vector<LONG> DiagramSizes();

/// A plant of N drawn items, written by plantgen and read back from its file into a fresh
/// database, as a host holds it. `bytes` is the heap that reading it took: the plant in memory.
struct LoadedPlant {
    plantgen::Plant plant;
    std::unique_ptr<objectdb::Database> db;
    size_t bytes = 0;
};
/// Empty db and a message in `problem` when it cannot be made.
LoadedPlant LoadPlant(LONG items, std::string& problem, plantgen::TagFields fields = plantgen::TagFields::With);

/// The decimal text of a number, as requests carry ids.
std::u16string Decimal(LONG n);

/// The counters every benchmark reports: items/s, ns per item, plant bytes, peak bytes and their ratio.
void ReportCounters(benchmark::State& state, LONG items, size_t plantBytes, size_t peakBytes);

} // namespace bench
