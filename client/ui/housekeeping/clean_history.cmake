# The history clean-up window and its deletion walk.
target_sources(tallisk_ui PRIVATE housekeeping/frm_clean_history.cpp)

find_package(Qt6 REQUIRED COMPONENTS Test)
add_executable(tallisk_clean_history_tests tests/test_clean_history.cpp
                                           tests/window_test_support.cpp)
target_link_libraries(tallisk_clean_history_tests PRIVATE tallisk_ui platform_sim_process
                      GTest::gtest Qt6::Test)
target_include_directories(tallisk_clean_history_tests
                           PRIVATE ${PROJECT_SOURCE_DIR}/client/foundation/tests)
tallisk_discover_tests(tallisk_clean_history_tests MODULE client)
