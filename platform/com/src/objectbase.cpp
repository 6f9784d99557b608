#include "com/objectbase.h"

#include "com/sanitizer.h"
#include "keptblocks.h"

#if defined(LM_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#define LM_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define LM_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define LM_POISON(block, size) ((void)(block), (void)(size))
#define LM_UNPOISON(block, size) ((void)(block), (void)(size))
#endif

namespace {
/// Every live object and server lock of the process: libcom is one per process.
std::atomic<LONG>& LockCount()
{
    static std::atomic<LONG> count{0};
    return count;
}

/// Blocks of up to kLargest bytes, by size rounded up to kGrain; a few of each size are kept
/// per thread. Under AddressSanitizer a kept block stays poisoned, so a use after its release
/// is still reported, and a block handed out is addressable only up to the size asked for.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kLargest = 256;
constexpr std::size_t kSizes = kLargest / kGrain;
constexpr unsigned char kKept = 16;

/// Constant-initialised and trivially destructible, so that each use costs one look-up of the
/// thread's storage and no guard; the thread's exit returns the blocks (ReturnKeptBlocks).
struct KeptBlocks {
    void* blocks[kSizes][kKept];
    unsigned char count[kSizes];
    bool watched; ///< the thread's exit will return the blocks
    bool closed;  ///< they have been returned: later releases go to the heap
};
constinit thread_local KeptBlocks t_kept{};

void FreeKept(KeptBlocks& kept) noexcept
{
    for (std::size_t size = 0; size < kSizes; ++size) {
        for (unsigned i = 0; i < kept.count[size]; ++i) {
            LM_UNPOISON(kept.blocks[size][i], (size + 1) * kGrain);
            ::operator delete(kept.blocks[size][i]);
        }
        kept.count[size] = 0;
    }
}

struct ReturnKeptBlocks {
    ~ReturnKeptBlocks()
    {
        KeptBlocks& kept = t_kept;
        kept.closed = true;
        FreeKept(kept);
    }
};

void WatchThreadExit(KeptBlocks& kept)
{
    static thread_local ReturnKeptBlocks atExit;
    (void)atExit;
    kept.watched = true;
}

/// The size index of a block (kSizes for one that is not kept).
std::size_t SizeIndex(std::size_t size) { return size == 0 || size > kLargest ? kSizes : (size - 1) / kGrain; }

void* TakeKept(std::size_t index) noexcept
{
    if (index >= kSizes) return nullptr;
    KeptBlocks& kept = t_kept;
    if (kept.count[index] == 0) return nullptr;
    return kept.blocks[index][--kept.count[index]];
}

} // namespace

void ComModule::Lock() noexcept { ++LockCount(); }
void ComModule::Unlock() noexcept { --LockCount(); }
LONG ComModule::GetLockCount() noexcept { return LockCount().load(); }

namespace com_detail {

void* AllocateBlock(std::size_t size) noexcept
{
    const std::size_t index = SizeIndex(size);
    if (index >= kSizes) return ::operator new(size, std::nothrow);
    void* block = TakeKept(index);
    if (!block) block = ::operator new((index + 1) * kGrain, std::nothrow);
    if (block) {
        LM_POISON(block, (index + 1) * kGrain);
        LM_UNPOISON(block, size);
    }
    return block;
}

void FreeBlock(void* block, std::size_t size) noexcept
{
    if (!block) return;
    const std::size_t index = SizeIndex(size);
    if (index < kSizes) {
        KeptBlocks& kept = t_kept;
        if (!kept.closed && kept.count[index] < kKept) {
            if (!kept.watched) WatchThreadExit(kept);
            LM_POISON(block, (index + 1) * kGrain);
            kept.blocks[index][kept.count[index]++] = block;
            return;
        }
        LM_UNPOISON(block, (index + 1) * kGrain);
    }
    ::operator delete(block);
}

void ReturnKeptBlocks() noexcept
{
    FreeKept(t_kept);
}

void* AllocateObject(std::size_t size)
{
    if (void* block = AllocateBlock(size)) return block;
    throw std::bad_alloc();
}

void* AllocateObject(std::size_t size, const std::nothrow_t&) noexcept { return AllocateBlock(size); }

void FreeObject(void* block, std::size_t size) noexcept { FreeBlock(block, size); }

} // namespace com_detail
