# The layering check on trees made here: it passes a tree whose includes run
# downward or stay in their library, and fails one with an upward include, an
# include of an unlisted folder, or a platform file that includes the runner.
#   cmake -DCHECK=<check_layers.cmake> -DWORK=<scratch folder> -P check_layers_test.cmake

function(write_tree root)
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/runner/layers.txt
       "# lowest first\nrunner_core core\nrunner_world script object\nrunner_engine engine\n")
  file(WRITE ${root}/runner/core/memory.h "#pragma once\n")
  file(WRITE ${root}/runner/script/value.h "#pragma once\n#include \"runner/core/memory.h\"\n#include \"runner/object/instance.h\"\n")
  file(WRITE ${root}/runner/object/instance.h "#pragma once\n#include \"runner/script/value.h\"\n")
  file(WRITE ${root}/runner/engine/main_loop.cpp "#include \"runner/object/instance.h\"\n#include \"runner/core/memory.h\"\n")
  file(WRITE ${root}/platform/window.h "#pragma once\n#include <cstdint>\n")
endfunction()

function(run_check root outcome message)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${CHECK} RESULT_VARIABLE result ERROR_VARIABLE error)
  if(outcome STREQUAL "pass")
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "expected the check to pass:\n${error}")
    endif()
  else()
    if(result EQUAL 0)
      message(FATAL_ERROR "expected the check to fail naming '${message}'")
    endif()
    string(FIND "${error}" "${message}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the check failed without naming '${message}':\n${error}")
    endif()
  endif()
endfunction()

# A tree of this run's own: two runs of the suite side by side must not
# write into each other's.
string(RANDOM LENGTH 12 run)
set(tree ${WORK}/layering_tree_${run})

write_tree(${tree})
run_check(${tree} pass "")

write_tree(${tree})
file(APPEND ${tree}/runner/core/memory.h "#include \"runner/engine/main_loop.h\"\n")
run_check(${tree} fail "runner/core/memory.h: runner_core includes runner/engine of runner_engine, which lies above it")

write_tree(${tree})
file(WRITE ${tree}/runner/object/event.cpp "#  include \"runner/engine/main_loop.h\"\n")
run_check(${tree} fail "runner/object/event.cpp: runner_world includes runner/engine")

write_tree(${tree})
file(WRITE ${tree}/runner/audio/mixer.cpp "#include \"runner/core/memory.h\"\n")
run_check(${tree} fail "the folder runner/audio is in no library")

write_tree(${tree})
file(APPEND ${tree}/platform/window.h "#include \"runner/core/memory.h\"\n")
run_check(${tree} fail "platform/window.h: the platform layer includes runner/core")

file(REMOVE_RECURSE ${tree})
