# rt_add_coarse_times_test(<name> LABEL <label> TARGET <test executable> [ARGS <arguments...>])
# Runs a test executable once more where file times move in clock ticks (see CoarseTimesRun.cpp),
# as the CTest test coarse_times.<name>: skipped, with the reason, where the machine does not allow it.
add_executable(run_on_coarse_times ${CMAKE_CURRENT_LIST_DIR}/CoarseTimesRun.cpp)
set_target_properties(run_on_coarse_times PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

function(rt_add_coarse_times_test name)
  cmake_parse_arguments(C "" "LABEL;TARGET" "ARGS" ${ARGN})
  add_test(NAME coarse_times.${name} COMMAND run_on_coarse_times $<TARGET_FILE:${C_TARGET}> ${C_ARGS}
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set_tests_properties(coarse_times.${name} PROPERTIES LABELS ${C_LABEL} TIMEOUT 600 SKIP_RETURN_CODE 77
                       ENVIRONMENT "${RT_TEST_ENV}")
endfunction()
