#pragma once
// What every benchmark program shares with bench/run: a pass counted on its own under callgrind,
// and the figures bench/run reads from the program's JSON output (the counters "units", what a
// pass is shared among, and "us_per_unit", the wall-clock cost of one).

#include <string>
#include <utility>
#include <benchmark/benchmark.h>
#include "com/sanitizer.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#define RUNNING_ON_VALGRIND 0
#endif

namespace bench {

/// Counts the instructions of one pass when the program runs under callgrind (started with
/// --instr-atstart=no, so what comes before, the plant's generation above all, runs at speed):
/// they are dumped under the pass's name, "<Benchmark>/<items>". Outside callgrind it does nothing.
class CountedPass {
public:
    explicit CountedPass(std::string name) : name_(std::move(name))
    {
        CALLGRIND_START_INSTRUMENTATION;
        CALLGRIND_ZERO_STATS;
    }
    ~CountedPass()
    {
        CALLGRIND_DUMP_STATS_AT(name_.c_str());
        CALLGRIND_STOP_INSTRUMENTATION;
    }
    CountedPass(const CountedPass&) = delete;
    CountedPass& operator=(const CountedPass&) = delete;

private:
    std::string name_;
};

/// The name a pass is counted under: the benchmark's and its size ("ReadingRoad/1000").
inline std::string PassName(const char* benchmark, const benchmark::State& state)
{
    return std::string(benchmark) + "/" + std::to_string(state.range(0));
}

/// Whether the program's passes are not timed: under valgrind, a count needs two passes, and
/// under the sanitizers (the test command's brief runs) a pass shows only that the benchmark runs
/// and gives right results; neither needs seconds of them.
inline bool Untimed()
{
#ifdef LM_ADDRESS_SANITIZER
    return true;
#else
    return RUNNING_ON_VALGRIND != 0;
#endif
}

/// The figures bench/run tabulates: the pass is shared among `units` (items, events, requests),
/// and the fastest pass took `fastestSeconds` of wall clock.
inline void ReportCost(benchmark::State& state, double fastestSeconds, double units)
{
    state.counters["units"] = units;
    state.counters["us_per_unit"] = units > 0 ? fastestSeconds / units * 1e6 : 0.0;
}

} // namespace bench
