#pragma once
// A file or folder name of the running test's own: ctest runs tests of one program in parallel
// processes, which must not share a scratch path.
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

inline std::string UniqueName(const std::string& stem)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return stem + "_" + (info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("none")) + "_" +
           std::to_string(::getpid());
}
