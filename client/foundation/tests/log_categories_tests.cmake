# The logging categories of the scanner, the platform client and the object
# store (included from cmake/Install.cmake).
find_package(Qt6 REQUIRED COMPONENTS HttpServer Network)
set(_foundation_tests ${PROJECT_SOURCE_DIR}/client/foundation/tests)
add_executable(tallisk_log_categories_tests
    ${_foundation_tests}/test_log_categories.cpp
    ${PROJECT_SOURCE_DIR}/client/objectstore/tests/store_sim.cpp
)
target_include_directories(tallisk_log_categories_tests PRIVATE
                           ${PROJECT_SOURCE_DIR}/client/objectstore/tests
                           ${PROJECT_SOURCE_DIR}/client/service/tests)
target_link_libraries(tallisk_log_categories_tests PRIVATE tallisk_service_test_support
                      tallisk_sane_test_backend platform_sim_core Qt6::HttpServer Qt6::Network
                      opencv_core opencv_imgcodecs)
tallisk_discover_tests(tallisk_log_categories_tests MODULE client)

# A new installation folder started from the installed sample.
add_executable(tallisk_install_folder_tests ${_foundation_tests}/test_install_folder.cpp)
target_link_libraries(tallisk_install_folder_tests PRIVATE tallisk_test_support)
tallisk_discover_tests(tallisk_install_folder_tests MODULE client)
