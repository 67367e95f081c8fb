# The template adjustment's tests (added to tallisk_review_tests).
target_sources(tallisk_review_tests PRIVATE
    test_template_moves.cpp
    test_template_adjust.cpp
    test_local_template_file.cpp
)
target_link_libraries(tallisk_review_tests PRIVATE sheetgen_core)
