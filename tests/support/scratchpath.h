#pragma once
// A scratch file or folder name of the running test's own, under the temporary folder: ctest runs
// the tests of one program in parallel processes, which must not share a path.
// A test file includes gtest before this header, so the running test's name goes into the path;
// a benchmark, which has no gtest, gets one named by its process alone.

#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

/// <temporary folder>/<stem>_<Suite.Test>_<process id><suffix>, or <stem>_<process id><suffix>
/// outside a test. Nothing is made there.
inline std::filesystem::path ScratchPath(std::string_view stem, std::string_view suffix = {})
{
    std::string name(stem);
#if defined(GOOGLETEST_INCLUDE_GTEST_GTEST_H_) || defined(GTEST_INCLUDE_GTEST_GTEST_H_)
    if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
        name += '_';
        name += test->test_suite_name();
        name += '.';
        name += test->name();
    }
#endif
    name += '_';
    name += std::to_string(::getpid());
    name += suffix;
    std::replace(name.begin(), name.end(), '/', '_'); // a parameterised test's name holds slashes
    return std::filesystem::temp_directory_path() / name;
}
