# fw_library(<target> [DEPS <targets>...] [PUBLIC_LIBS <libs>...] [BATCH <files>])
# Builds every .cpp of the calling directory into a static library. The directory's parent is on
# the include path, so code includes "rtl/Classes.h", "swf/SWFTools.h" and so on.
function(fw_library target)
  cmake_parse_arguments(FW "" "BATCH" "DEPS;PUBLIC_LIBS;PRIVATE_LIBS;SOURCES" ${ARGN})
  if(FW_SOURCES)
    set(sources ${FW_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
  target_link_libraries(${target} PUBLIC ${FW_DEPS} ${FW_PUBLIC_LIBS} PRIVATE ${FW_PRIVATE_LIBS})
  if(FW_UNITY_LIBRARIES)
    fw_unity_batches(${target} "${sources}" "${FW_BATCH}")
  endif()
endfunction()

# fw_tests(<target> [DEPS <targets>...] [SHARDS <count>] [COST <seconds>] [BATCH <files>])
# One GoogleTest executable from the directory's tests/*.cpp. Tests find their fixtures through
# FW_TEST_DATA (the tests/data folder beside them). CTest runs the executable as SHARDS processes
# (default FW_TEST_SHARDS) that split its test cases between them through gtest's
# GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX: starting a sanitized test binary and its leak check at
# exit cost more than most test cases, so one process per test case made the run several times
# slower. A failing shard's output (ctest --output-on-failure) names each failed test and, after a
# crash, the test that was running; run single tests with the executable's --gtest_filter.
# COST is about how long one shard runs: CTest starts the costliest shards first, so that a long one
# does not start last and run alone at the end (a fresh clone has no timings of an earlier run).
# BATCH is the number of files a batch takes (fw_unity_batches below).
set(FW_TEST_SHARDS 3 CACHE STRING "CTest processes per test executable, unless fw_tests names its own count")

# In the sanitizer build the test programs' own code is compiled with AddressSanitizer only: the
# libraries they test keep both sanitizers, and their reports fail the tests as before. The
# undefined-behaviour checks were about a quarter of each test file's compile (the GoogleTest
# macros expand to much checked code), and the test files are most of the test build.
set(FW_TEST_CODE_OPTIONS "")
if(FW_SANITIZE)
  set(FW_TEST_CODE_OPTIONS -fno-sanitize=undefined,float-cast-overflow)
endif()

# The precompiled header the test programs share. Its compile options are the test programs' own
# (GoogleTest's definitions, the global flags), which a shared precompiled header needs.
if(FW_TESTS)
  add_library(fw_test_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/TestPCH.cpp)
  target_link_libraries(fw_test_pch PRIVATE GTest::gtest)
  target_compile_options(fw_test_pch PRIVATE ${FW_TEST_CODE_OPTIONS})
  # Position-independent code as Qt's targets need it, so that the forms tests can use it too.
  target_compile_options(fw_test_pch PRIVATE -fPIC)
  target_precompile_headers(fw_test_pch PRIVATE
    <gtest/gtest.h> <algorithm> <cmath> <cstdint> <cstdlib> <cstring> <fstream> <functional> <map>
    <memory> <random> <set> <sstream> <string> <vector>)
endif()

# Sources compile in batches of eight, one translation unit each: the inline functions and
# templates they share (the standard library's, the directory's own headers) are then compiled and
# instrumented once a batch instead of once a file. In a sanitized debug build that code generation
# is most of a file's compile, so a batch costs about what two or three of its files did alone.
# The test programs always compile so; the libraries do in the test build (FW_UNITY_LIBRARIES),
# while the program's own release build keeps one object per file, which also shows that every
# file includes what it uses. A file whose local names clash with another file's, or that must
# stay an object of its own (UnityAlone.cmake says why), compiles alone.
include(${CMAKE_CURRENT_LIST_DIR}/UnityAlone.cmake)
option(FW_UNITY_LIBRARIES "Compile the libraries' sources in batches (the test build's default)" ${FW_TESTS})

# A directory whose files are costly to compile (many tests over heavy headers) names a smaller
# batch (BATCH), so that no translation unit takes much over a minute on one core: a long one
# would run alone at the end of a build on two cores.
function(fw_unity_batches target sources batch)
  if(NOT batch)
    set(batch 8)
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  foreach(source ${sources})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    get_filename_component(folder ${relative} DIRECTORY)
    if(relative IN_LIST FW_UNITY_ALONE OR "${folder}/" IN_LIST FW_UNITY_ALONE)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

function(fw_tests target)
  if(NOT FW_TESTS)
    return()
  endif()
  cmake_parse_arguments(FW "" "SHARDS;COST;BATCH" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${FW_DEPS} GTest::gtest GTest::gtest_main fw_testsupport)
  # Every test program reuses one precompiled header of GoogleTest and the standard headers
  # (fw_test_pch below): parsing them was a good part of each test file's compile.
  # A program whose options differ from the header's compiles without it, with a warning, not an
  # error.
  target_precompile_headers(${target} REUSE_FROM fw_test_pch)
  # The test files compile in batches (fw_unity_batches above), which took a third or more off
  # the test programs' build.
  fw_unity_batches(${target} "${sources}" "${FW_BATCH}")
  target_compile_options(${target} PRIVATE -fPIC -Wno-error=invalid-pch ${FW_TEST_CODE_OPTIONS})
  target_compile_definitions(${target} PRIVATE FW_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  if(NOT FW_SHARDS)
    set(FW_SHARDS ${FW_TEST_SHARDS})
  endif()
  math(EXPR lastShard "${FW_SHARDS} - 1")
  foreach(shard RANGE ${lastShard})
    math(EXPR number "${shard} + 1")
    set(name "${target}.${number}of${FW_SHARDS}")
    add_test(NAME ${name} COMMAND ${target} --gtest_color=no)
    # The leak checker of clang 14 can read a stale dynamic TLS entry of the main thread as a
    # huge range and crash while scanning it, depending on where the heap put things; dynamic TLS
    # blocks are heap blocks reachable from the thread's own data, so they are still scanned
    # without tracking them separately.
    set_tests_properties(${name} PROPERTIES LABELS ${target} ENVIRONMENT
      "GTEST_TOTAL_SHARDS=${FW_SHARDS};GTEST_SHARD_INDEX=${shard};ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0")
    if(FW_COST)
      set_tests_properties(${name} PROPERTIES COST ${FW_COST})
    endif()
  endforeach()
endfunction()
