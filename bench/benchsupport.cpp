/*
 * Keeps a running count of the process's heap bytes and their peak, and builds on it the plants
 * and counters that benchmarks report. In the plain build the replaced allocation functions feed
 * two atomics through Added and Removed; under the sanitizer its own count is sampled instead.
 * LoadPlant takes the difference of two LiveBytes readings as the plant's size. To measure the
 * peak of some work, call ResetPeak before it and PeakBytes after.
 */
#include "benchsupport.h"

#include <malloc.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include "com/sanitizer.h"
#include "objectdb/plantfile.h"
#include "scratchpath.h"
#include "win/winutf.h"


#ifdef LM_ADDRESS_SANITIZER
// The sanitizer owns malloc: it counts what is live, and its count stands in for ours (the
// figures of a sanitized run are not the plant's; bench/run's Release tree gives those).
#include <sanitizer/allocator_interface.h>

namespace {
std::atomic<size_t> g_peak{0};
}

namespace bench {

// Each call also raises the peak, so under the sanitizer a high point between two calls goes
// unseen.
size_t LiveBytes()
{
    const size_t now = __sanitizer_get_current_allocated_bytes();
    size_t peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return now;
}
size_t PeakBytes() { return std::max(LiveBytes(), g_peak.load(std::memory_order_relaxed)); }
void ResetPeak() { g_peak.store(LiveBytes(), std::memory_order_relaxed); }

} // namespace bench

#else
// ---- Counting allocator: glibc lets a program replace malloc; these forward to glibc's own and
// count usable sizes, so what the module, the DOM and libxml2 hold is counted too.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};

void Added(void* p)
{
    if (!p) return;
    const size_t size = malloc_usable_size(p);
    // fetch_add returns the old total, so size is added again to get the total this block brought
    // about.
    size_t now = g_live.fetch_add(size, std::memory_order_relaxed) + size;
    size_t peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this thread's total is stored or
    // another thread has stored one at least as high.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

// Must run before the block is freed, because the usable size is read from the block itself.
void Removed(void* p)
{
    if (p) g_live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
}

} // namespace

extern "C" {
void* malloc(size_t n)
{
    void* p = __libc_malloc(n);
    Added(p);
    return p;
}
void* calloc(size_t n, size_t size)
{
    void* p = __libc_calloc(n, size);
    Added(p);
    return p;
}
void* realloc(void* old, size_t n)
{
    // The old size can't be read after the call, so it is subtracted first. If growing a block
    // fails, the same size is added back and the total is unchanged.
    Removed(old);
    void* p = __libc_realloc(old, n);
    // A failed realloc keeps the old block.
    Added(p ? p : (n ? old : nullptr));
    return p;
}
void free(void* p)
{
    Removed(p);
    __libc_free(p);
}
void* memalign(size_t alignment, size_t n)
{
    void* p = __libc_memalign(alignment, n);
    Added(p);
    return p;
}
void* aligned_alloc(size_t alignment, size_t n)
{
    return memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n)
{
    void* p = memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(size_t n)
{
    return memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), n);
}
}

namespace bench {

size_t LiveBytes() { return g_live.load(std::memory_order_relaxed); }
size_t PeakBytes() { return g_peak.load(std::memory_order_relaxed); }
// The peak restarts at what is live now, not at zero, so later peaks include memory held before
// the reset.
void ResetPeak() { g_peak.store(LiveBytes(), std::memory_order_relaxed); }

} // namespace bench
#endif

namespace bench {

std::vector<LONG> DiagramSizes()
{
    std::vector<LONG> sizes;
    const char* env = std::getenv("LM_BENCH_ITEMS");
    std::stringstream list(env && *env ? env : "1000,10000");
    // Text that doesn't start with a positive number is skipped: "1000,,x,5000" gives 1000 and
    // 5000.
    for (std::string item; std::getline(list, item, ',');)
        if (long n = std::strtol(item.c_str(), nullptr, 10); n > 0) sizes.push_back(static_cast<LONG>(n));
    return sizes;
}

LoadedPlant LoadPlant(LONG items, std::string& problem, plantgen::TagFields fields)
{
    LoadedPlant loaded;
    std::string path = ScratchPath("plantgen-" + std::to_string(items), ".plant").string();
    std::u16string why;
    if (!plantgen::WritePlantFile(path, items, loaded.plant, why, fields)) {
        problem = ToUtf8(why);
        return loaded;
    }
    loaded.db = objectdb::Database::CreateDefault();
    // Read after the empty database exists, so its own memory is not counted as the plant's.
    size_t before = LiveBytes();
    if (!objectdb::PlantFile::Load(path, loaded.db->GetStore(), why)) {
        problem = ToUtf8(why);
        loaded.db.reset();
    }
    loaded.bytes = LiveBytes() - before;
    std::filesystem::remove(path);
    return loaded;
}

void ReportCounters(benchmark::State& state, LONG items, size_t plantBytes, size_t peakBytes)
{
    using benchmark::Counter;
    const double n = static_cast<double>(items);
    state.counters["items"] = n;
    state.counters["units"] = n; // what bench/run shares a pass's cost among
    state.counters["items_per_second"] = Counter(n, Counter::kIsIterationInvariantRate);
    // The rate is n * 1e-9 per second of one pass, and inverting it gives nanoseconds per item:
    // 1000 items in 2 ms is 0.0005, inverted 2000.
    state.counters["ns_per_item"] = Counter(n * 1e-9, Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["plant_bytes"] = static_cast<double>(plantBytes);
    state.counters["peak_bytes"] = static_cast<double>(peakBytes);
    state.counters["peak_per_plant"] = plantBytes ? static_cast<double>(peakBytes) / static_cast<double>(plantBytes) : 0.0;
}

std::u16string Decimal(LONG n)
{
    std::string digits = std::to_string(n);
    // Digits and a minus sign are ASCII, so widening each char gives valid UTF-16.
    return std::u16string(digits.begin(), digits.end());
}

} // namespace bench
