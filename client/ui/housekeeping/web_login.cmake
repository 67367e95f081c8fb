# The web face of the sign-in window (edition 18). Its browser, Qt WebEngine,
# is an optional part of the build: without it the face says that it is
# missing. TALLISK_WEB_LOGIN=OFF leaves it out even where it is installed.
option(TALLISK_WEB_LOGIN "Build the web sign-in face on Qt WebEngine when it is found" ON)
target_sources(tallisk_ui PRIVATE housekeeping/web_login.cpp housekeeping/web_login_face.cpp)
if(TALLISK_WEB_LOGIN)
  find_package(Qt6 QUIET COMPONENTS WebEngineWidgets)
endif()
if(TALLISK_WEB_LOGIN AND TARGET Qt6::WebEngineWidgets)
  target_sources(tallisk_ui PRIVATE housekeeping/frm_web_login.cpp)
  target_link_libraries(tallisk_ui PUBLIC Qt6::WebEngineWidgets)
else()
  message(STATUS "Qt WebEngine not used: the web sign-in face is not part of this build")
  target_sources(tallisk_ui PRIVATE housekeeping/web_login_missing.cpp)
endif()
