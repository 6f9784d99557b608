# What a test or benchmark program's own code shares: the test support, and none of the libraries'
# fuzzer coverage or optimisation. The coverage serves only the libraries a fuzz target links (a
# program's own code compiles a fifth faster without it); the libraries are optimised for the fuzz
# targets' throughput, a program's own code compiles faster without.
function(lm_own_code_options NAME)
  target_include_directories(${NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  if(LM_BUILD_FUZZERS)
    target_compile_options(${NAME} PRIVATE -fno-sanitize-coverage=${LM_FUZZ_COVERAGE})
  endif()
  if(LM_OPTIMISED_LIBRARIES)
    target_compile_options(${NAME} PRIVATE -O0)
  endif()
endfunction()

# What every test program is compiled with: GoogleTest, the shared test support, and the options
# below.
function(lm_test_compile_options T_NAME)
  target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
  lm_own_code_options(${T_NAME})
  # g++ 12's optimiser reports overlapping or oversized copies inside libstdc++'s std::string
  # concatenation (false positives of that release), and test code concatenates strings
  # on every other line: the test programs alone leave those three out; they run under the
  # sanitizers, which catch a real overflow.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${T_NAME} PRIVATE -Wno-restrict -Wno-stringop-overflow -Wno-array-bounds)
  endif()
  if(LM_UNITY_TESTS)
    # Most of a test file's compile time is GoogleTest's headers and the code they generate: a
    # batch of files pays it once.
    set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
endfunction()

# GoogleTest's and the standard library's headers, which every test source parses, precompiled
# once for the test programs that have no headers of their own precompiled: with clang, whose
# precompiled header serves a source compiled with the same options and more macros defined.
if(LM_BUILD_TESTS AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(lm_test_headers EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/support/testheaders.cpp)
  lm_test_compile_options(lm_test_headers)
  target_precompile_headers(lm_test_headers PRIVATE <gtest/gtest.h> <gmock/gmock.h> <algorithm> <filesystem>
                            <fstream> <functional> <map> <memory> <set> <sstream> <string> <vector>)
endif()

# lm_add_test(NAME name SOURCES ... LIBS ... [OWN_HEADERS]): one GoogleTest program registered with
# CTest, one CTest test per case, or with LM_TEST_SHARDS=N as N CTest tests, each a share of its
# cases. OWN_HEADERS: the program precompiles headers of its own.
function(lm_add_test)
  cmake_parse_arguments(T "OWN_HEADERS" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS})
  lm_test_compile_options(${T_NAME})
  if(TARGET lm_test_headers AND NOT T_OWN_HEADERS)
    target_precompile_headers(${T_NAME} REUSE_FROM lm_test_headers)
  endif()
  if(LM_TEST_SHARDS GREATER 0)
    # A share of the cases in one process (GoogleTest's sharding picks every Nth case). The
    # programs with more sources start first: there is no time of a previous run in a fresh tree.
    list(LENGTH T_SOURCES weight)
    math(EXPR last "${LM_TEST_SHARDS} - 1")
    foreach(shard RANGE ${last})
      add_test(NAME ${T_NAME}.${shard} COMMAND ${T_NAME})
      set_tests_properties(${T_NAME}.${shard} PROPERTIES TIMEOUT 900 COST ${weight}
                           ENVIRONMENT "GTEST_TOTAL_SHARDS=${LM_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# lm_add_benchmark(NAME name SOURCES ... LIBS ...): a Google Benchmark program, built with
# LM_BUILD_BENCHMARKS. Its timings mean something in a Release tree; a sanitizer tree runs it for
# its results.
function(lm_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(LM_BUILD_BENCHMARKS)
    add_executable(${B_NAME} ${B_SOURCES})
    target_link_libraries(${B_NAME} PRIVATE ${B_LIBS})
    lm_benchmark_compile_options(${B_NAME})
    add_dependencies(benchmarks ${B_NAME})
  endif()
endfunction()

# What every benchmark program is compiled with: Google Benchmark, the shared test support, and
# the options below (one set, so that a precompiled header serves them all).
function(lm_benchmark_compile_options B_NAME)
  target_link_libraries(${B_NAME} PRIVATE benchmark::benchmark benchmark::benchmark_main)
  lm_own_code_options(${B_NAME})
endfunction()
