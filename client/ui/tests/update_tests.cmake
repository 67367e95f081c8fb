# The update window and the update step of the start-up.
tallisk_window_test(tallisk_update_window_tests test_update_window.cpp)
target_include_directories(tallisk_update_window_tests PRIVATE ${PROJECT_SOURCE_DIR}/client/update/tests)
