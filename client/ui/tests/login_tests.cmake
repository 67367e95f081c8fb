# The sign-in window: the remembered password in the desktop keyring (each
# keyring test starts its own private session bus) and the web face (against
# a local https portal when the browser is built).
set(tallisk_login_test_sources test_keyring.cpp keyring_test_bus.cpp test_web_login.cpp)
if(TARGET Qt6::WebEngineWidgets AND TALLISK_WEB_LOGIN)
  list(APPEND tallisk_login_test_sources test_web_login_face.cpp)
endif()
tallisk_window_test(tallisk_login_tests ${tallisk_login_test_sources})
find_package(Qt6 REQUIRED COMPONENTS DBus)
target_link_libraries(tallisk_login_tests PRIVATE Qt6::DBus)
if(TARGET Qt6::WebEngineWidgets AND TALLISK_WEB_LOGIN)
  find_package(Qt6 REQUIRED COMPONENTS HttpServer)
  target_link_libraries(tallisk_login_tests PRIVATE Qt6::HttpServer)
endif()
