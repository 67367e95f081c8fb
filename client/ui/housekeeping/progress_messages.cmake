# The scan progress window and the message window.
target_sources(tallisk_ui PRIVATE
    housekeeping/frm_messages.cpp
    housekeeping/frm_scan_progress.cpp
    housekeeping/message_rows.cpp
    housekeeping/scan_progress_rows.cpp
)

# Their tests: offscreen, the progress window against platform-sim.
find_package(Qt6 REQUIRED COMPONENTS Test)
add_executable(tallisk_progress_messages_tests tests/test_progress_messages.cpp
                                               tests/window_test_support.cpp)
target_link_libraries(tallisk_progress_messages_tests PRIVATE tallisk_ui platform_sim_process
                      GTest::gtest Qt6::Test)
target_include_directories(tallisk_progress_messages_tests
                           PRIVATE ${PROJECT_SOURCE_DIR}/client/foundation/tests)
add_dependencies(tallisk_progress_messages_tests platform-sim)
tallisk_discover_tests(tallisk_progress_messages_tests MODULE client)
