#include "com/objectbase.h"

namespace {
/// Every live object and server lock of the process: libcom is one per process.
std::atomic<LONG>& LockCount()
{
    static std::atomic<LONG> count{0};
    return count;
}
} // namespace

void ComModule::Lock() noexcept { ++LockCount(); }
void ComModule::Unlock() noexcept { --LockCount(); }
LONG ComModule::GetLockCount() noexcept { return LockCount().load(); }
