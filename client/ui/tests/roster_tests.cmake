# The roster window; its tests write workbooks with the roster import tests'
# fixtures (libxlsxwriter, tests only).
find_package(PkgConfig REQUIRED)
pkg_check_modules(ROSTER_XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)

tallisk_window_test(tallisk_roster_window_tests test_student_list.cpp
                    ${PROJECT_SOURCE_DIR}/client/roster/tests/roster_fixtures.cpp)
target_include_directories(tallisk_roster_window_tests PRIVATE
                           ${PROJECT_SOURCE_DIR}/client/roster/tests)
target_link_libraries(tallisk_roster_window_tests PRIVATE PkgConfig::ROSTER_XLSXWRITER
                      PkgConfig::LIBZIP)
target_compile_definitions(tallisk_roster_window_tests PRIVATE
    TALLISK_ROSTER_FIXTURES="${PROJECT_SOURCE_DIR}/client/roster/tests/fixtures")
