# rt_add_coarse_times_test(<name> LABEL <label> TARGET <test executable> [ARGS <arguments...>])
# Runs a test executable twice more where file times are coarse (see CoarseTimesRun.cpp): in clock
# ticks of a few milliseconds, as the CTest test coarse_times.<name>, and in whole seconds (an ext4
# image with 128-byte inodes), as whole_seconds.<name>. Each is skipped, with the reason, where the
# machine does not allow it.
add_executable(run_on_coarse_times ${CMAKE_CURRENT_LIST_DIR}/CoarseTimesRun.cpp)
set_target_properties(run_on_coarse_times PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

function(rt_add_coarse_times_test name)
  cmake_parse_arguments(C "" "LABEL;TARGET" "ARGS" ${ARGN})
  foreach(grain coarse_times whole_seconds)
    set(option)
    if(grain STREQUAL whole_seconds)
      set(option --whole-seconds)
    endif()
    add_test(NAME ${grain}.${name} COMMAND run_on_coarse_times ${option} $<TARGET_FILE:${C_TARGET}> ${C_ARGS}
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set_tests_properties(${grain}.${name} PROPERTIES LABELS ${C_LABEL} TIMEOUT 600 SKIP_RETURN_CODE 77
                         ENVIRONMENT "${RT_TEST_ENV}")
  endforeach()
endfunction()
