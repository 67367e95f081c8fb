# The main window's scan killed at several points, finished by the next start.
tallisk_window_test(tallisk_window_kill_tests test_window_kill.cpp)
