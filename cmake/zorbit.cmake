# Our own code builds warning-free; third-party headers are included as system
# headers. Warnings fail the build only where ZB_WERROR asks (the test and CI
# builds), so a newer compiler's new warnings never stop a user's build.
function(zb_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${ZB_WERROR}>:-Werror>)
endfunction()

# The standard headers most of our files include: under C++20 their parsing is
# most of a small file's compile time. Each group of targets built with the
# same flags -- the libraries and programs, the tests (lightly optimised, see
# tests/CMakeLists.txt) -- parses them once, into a precompiled header that
# the others reuse. A target of its own makes it (zb_precompile_host, called
# where the group's flags are set), with the definitions every target of the
# group is given (SDL's _REENTRANT, GoogleTest's own): GCC takes a header only
# where the macros it reads are defined as they were when it was made.
# Clang takes none made with other definitions, so there each target makes
# its own.
set(ZB_PCH_CODE <algorithm> <array> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <map> <memory>
    <optional> <string> <string_view> <unordered_map> <utility> <vector>)
set(ZB_PCH_TESTS ${ZB_PCH_CODE} <chrono> <filesystem> <fstream> <sstream> <gtest/gtest.h>)
set(ZB_PCH_CODE_DEFINITIONS _REENTRANT)
set(ZB_PCH_TESTS_DEFINITIONS _REENTRANT GTEST_HAS_PTHREAD=1)
function(zb_precompile_host group)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_library(zb_pch_${group} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_host.cpp)
    zb_warnings(zb_pch_${group})
    target_compile_definitions(zb_pch_${group} PRIVATE ${ZB_PCH_${group}_DEFINITIONS})
    target_precompile_headers(zb_pch_${group} PRIVATE ${ZB_PCH_${group}})
  endif()
endfunction()
function(zb_precompile target group)
  target_compile_definitions(${target} PRIVATE ${ZB_PCH_${group}_DEFINITIONS})
  if(TARGET zb_pch_${group})
    target_precompile_headers(${target} REUSE_FROM zb_pch_${group})
  else()
    target_precompile_headers(${target} PRIVATE ${ZB_PCH_${group}})
  endif()
endfunction()

# A unity build: the target's files compile in batches of eight, each batch as
# one file, which parses their headers and compiles the inline code they share
# once for the eight. The files of such a target keep distinct names in their
# anonymous namespaces. TESTS: a test program, whose fixtures live in anonymous
# namespaces: GCC warns of a class with such a base when the class comes from an
# included file (as if from a header), which each file of a batch is.
function(zb_unity target)
  if(NOT TARGET ${target})
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  if(ARGV1 STREQUAL "TESTS")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# A library made of every .cpp in the calling folder. Sources are globbed so that
# adding a module is adding its file pair; CONFIGURE_DEPENDS re-globs on build.
function(zb_library target)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  zb_warnings(${target})
  zb_precompile(${target} CODE)
endfunction()

# One test program per folder of tests/, run case by case through CTest.
# BELOW_WORLD: the folder's code lies below the game's runtime (foundation,
# platform, graphics, tools), so its program resets no game state.
# SERIAL: the tests measure wall-clock time and run with nothing beside them.
# SERIAL_TESTS filter: only the tests the gtest filter names do.
# HEAVY_TESTS filter: the tests the gtest filter names draw whole rooms in
# software, each keeping about two cores busy (its thread and the software
# rasterizer's), so CTest counts two processors for each; a loaded
# machine may draw their frames several times slower than the game's rate, so
# each has up to fifteen minutes.
# TIMEOUT seconds: the folder's other tests' limit in place of the preset's
# (with HEAVY_TESTS), for tests that draw many frames in software, which a
# loaded machine slows several times over; the limit only ends a hung run.
# LONG_TESTS filter and LONG_TIMEOUT seconds (with HEAVY_TESTS): tests that
# play far longer than a heavy one (a whole game, in-process on the null
# device: one processor), out of both groups above, labelled "slow", with
# their own limit.
# LABELS (last, after the libraries): the CTest labels of its tests, "unit"
# when none are given: "unit" needs neither GL nor the runner executable,
# "gl" draws through a GL context, "app" runs the runner or the game as a
# process, "slow" takes long (ctest -L unit is the quick lane).
function(zb_test_folder target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "BELOW_WORLD;SERIAL" "SERIAL_TESTS;HEAVY_TESTS;TIMEOUT;LONG_TESTS;LONG_TIMEOUT" "LABELS")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  if(NOT arg_LABELS)
    set(arg_LABELS unit)
  endif()
  add_executable(${target} ${sources})
  if(arg_BELOW_WORLD)
    set(test_main test_main_base)
  else()
    set(test_main test_main_world)
  endif()
  target_link_libraries(${target} PRIVATE test_support ${test_main} ${arg_UNPARSED_ARGUMENTS} GTest::gtest GTest::gmock)
  zb_warnings(${target})
  zb_precompile(${target} TESTS)
  # The labels go on the folder, whose tests (found when ctest runs) all take them.
  set_property(DIRECTORY APPEND PROPERTY LABELS ${arg_LABELS})
  # The tests are listed when ctest first starts on a build, and a loaded
  # machine may take longer than the default five seconds over a program's
  # listing, so it has two minutes. Two ctest runs starting at once on a new
  # build would write the same lists together: scripts/run-tests.sh lists
  # first.
  # The test main pins the video, audio and GL drivers (a list given to
  # ENVIRONMENT here would reach the tests cut at its first ';').
  if(arg_SERIAL)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES RUN_SERIAL TRUE)
  elseif(arg_SERIAL_TESTS)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_FILTER "-${arg_SERIAL_TESTS}")
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_FILTER "${arg_SERIAL_TESTS}" PROPERTIES RUN_SERIAL TRUE)
  elseif(arg_HEAVY_TESTS)
    set(light "-${arg_HEAVY_TESTS}")
    set(heavy "${arg_HEAVY_TESTS}")
    if(arg_LONG_TESTS)
      string(APPEND light ":${arg_LONG_TESTS}")
      string(APPEND heavy "-${arg_LONG_TESTS}")
      gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_FILTER "${arg_LONG_TESTS}"
                           PROPERTIES TIMEOUT ${arg_LONG_TIMEOUT} LABELS slow)
    endif()
    if(arg_TIMEOUT)
      gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_FILTER "${light}"
                           PROPERTIES TIMEOUT ${arg_TIMEOUT})
    else()
      gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_FILTER "${light}")
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_FILTER "${heavy}"
                         PROPERTIES PROCESSORS 2 TIMEOUT 900)
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)
  endif()
endfunction()
