# The windows' English beside the designed Chinese: the language code and the
# translation built by lrelease from tallisk_en.ts, embedded in tallisk_ui as
# :/i18n/tallisk_en.qm (Qt's own dialogs through Qt's translations, Debian's
# qt6-translations-l10n); the value labels screen readers hear in the same
# language. scripts/update_translations.sh refreshes the .ts.
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)

target_sources(tallisk_ui PRIVATE
    common/ui_language.cpp
    common/paper_state_text.cpp
    common/value_labels.cpp
)
qt_add_translations(tallisk_ui
    TS_FILES ${CMAKE_CURRENT_SOURCE_DIR}/translations/tallisk_en.ts
    RESOURCE_PREFIX /i18n
    LRELEASE_OPTIONS -nounfinished -removeidentical
)
