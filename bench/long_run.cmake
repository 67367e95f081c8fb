# A long run of the headless job (10 000 sheets by default) against platform-sim:
# pace, memory at 1 000 sheets and at the end, sheets not finished.
find_package(Qt6 REQUIRED COMPONENTS Sql)
add_executable(bench-long-run bench_long_run.cpp)
target_link_libraries(bench-long-run PRIVATE platform_sim_process sheetgen_core Qt6::Sql)
target_compile_definitions(bench-long-run PRIVATE TALLISK_CLI_PATH="$<TARGET_FILE:tallisk-cli>")
add_dependencies(bench-long-run tallisk-cli platform-sim)
