#include "win/winbase.h"

#include <chrono>

#include <gtest/gtest.h>

TEST(WinBase, SleepWaitsAtLeastTheTimeAsked)
{
    // Measured with a clock finer than GetTickCount's milliseconds, so no rounding hides an
    // early return.
    const auto before = std::chrono::steady_clock::now();
    const DWORD ticksBefore = GetTickCount();
    Sleep(5);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(5));
    // Two tick counts 5 ms apart differ by at least 4 whole milliseconds.
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - ticksBefore), 4u);
}
