# bench_entry: click on a category's main button to the first presented frame of the category.
add_executable(bench_entry ${CMAKE_CURRENT_LIST_DIR}/bench_entry.cpp)
target_link_libraries(bench_entry PRIVATE rt7731)
target_compile_definitions(bench_entry PRIVATE RT_BIN_DIR="${RT_BIN_DIR}")
add_dependencies(bench_entry usb2 rt_assets)
