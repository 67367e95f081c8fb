# The review windows' tests.
tallisk_window_test(tallisk_review_window_tests test_review.cpp)
