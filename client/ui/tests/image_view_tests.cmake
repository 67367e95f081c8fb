# The image view's tests.
tallisk_window_test(tallisk_image_view_tests test_image_view.cpp)
