# The template adjustment's tests (added to tallisk_review_tests).
