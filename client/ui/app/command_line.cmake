# The program's own arguments: --home, --version, --help and the exit codes.
target_sources(tallisk PRIVATE app/command_line.cpp)

add_executable(tallisk_command_line_tests app/tests/test_command_line.cpp app/command_line.cpp)
target_include_directories(tallisk_command_line_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tallisk_command_line_tests PRIVATE tallisk_test_support)
target_compile_definitions(tallisk_command_line_tests
                           PRIVATE TALLISK_PROGRAM_PATH="$<TARGET_FILE:tallisk>")
add_dependencies(tallisk_command_line_tests tallisk)
tallisk_discover_tests(tallisk_command_line_tests MODULE client)
