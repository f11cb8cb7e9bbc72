# Our own code builds warning-free; third-party headers are included as system headers.
function(zb_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# A library made of every .cpp in the calling folder. Sources are globbed so that
# adding a module is adding its file pair; CONFIGURE_DEPENDS re-globs on build.
function(zb_library target)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  zb_warnings(${target})
endfunction()

# One test program per folder of tests/, run case by case through CTest.
function(zb_test_folder target)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE test_support ${ARGN} GTest::gtest GTest::gmock)
  zb_warnings(${target})
  # The test main pins the video, audio and GL drivers (a list given to
  # ENVIRONMENT here would reach the tests cut at its first ';').
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST)
endfunction()
