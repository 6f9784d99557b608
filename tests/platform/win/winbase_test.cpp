#include "win/winbase.h"

#include <gtest/gtest.h>

TEST(WinBase, SleepWaitsAtLeastTheTimeAsked)
{
    DWORD before = GetTickCount();
    Sleep(5);
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - before), 4u);
}
