# The template adjustment window's tests.
tallisk_window_test(tallisk_make_template_tests test_make_template.cpp)
