# The windows in English: the language choice, the translation file against
# the sources (through scripts/update_translations.sh), the main and review
# windows in English; Qt's own dialogs and the locale in the windows'
# language, and the value labels screen readers hear.
tallisk_window_test(tallisk_translation_tests test_translations.cpp test_value_labels.cpp)
target_compile_definitions(tallisk_translation_tests PRIVATE
                           TALLISK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                           TALLISK_LUPDATE="$<TARGET_FILE:Qt6::lupdate>")
