# bench_settings: reads and edits of a large settings file through the parsed copy in platform/rtl.
add_executable(bench_settings ${CMAKE_CURRENT_LIST_DIR}/bench_settings.cpp)
target_link_libraries(bench_settings PRIVATE platform_rtl benchmark::benchmark)
