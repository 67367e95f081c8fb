# The Debian packages, built by CPack from the install components
# (scripts/package.sh configures a build with CMAKE_INSTALL_PREFIX=/usr and
# runs it):
#   tallisk       the runtime component
#   tallisk-dev   the development component
# Included from Install.cmake.

set(TALLISK_PACKAGE_MAINTAINER "Tallisk maintainers <maintainers@tallisk.example>")

# Every Debian package carries its copyright file and its changelog in its
# own documentation folder.
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
               ${CMAKE_BINARY_DIR}/packaging/debian/changelog @ONLY)
set(_tallisk_changelog ${CMAKE_BINARY_DIR}/packaging/debian/changelog.gz)
find_program(TALLISK_GZIP gzip)
if(TALLISK_GZIP)
  add_custom_command(OUTPUT ${_tallisk_changelog}
                     COMMAND ${TALLISK_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/packaging/debian/changelog
                             > ${_tallisk_changelog}
                     DEPENDS ${CMAKE_BINARY_DIR}/packaging/debian/changelog VERBATIM)
  add_custom_target(tallisk_changelog ALL DEPENDS ${_tallisk_changelog})
  foreach(component runtime development)
    if(component STREQUAL "runtime")
      set(_package tallisk)
    else()
      set(_package tallisk-dev)
    endif()
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${_tallisk_changelog}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_package} COMPONENT ${component})
  endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallisk)
set(CPACK_PACKAGE_VENDOR "The Tallisk developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TALLISK_PACKAGE_MAINTAINER}")
# No package-wide summary: each component's description starts with its own.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/;/\\\\.git/")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TALLISK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds the shared libraries' packages; the libraries of this
# package are found in the package itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME tallisk)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION education)
# What the programs load at run time and dpkg-shlibdeps cannot see: Qt's
# SQLite driver and Tesseract's English data.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libqt6sql6-sqlite, tesseract-ocr-eng")
# Chinese text on screen and on tickets, Qt's own dialogs in the windows'
# language; a keyring to remember a password.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "fonts-wqy-microhei, qt6-translations-l10n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SUGGESTS "gnome-keyring")
# The library cache is refreshed by dpkg's ldconfig trigger; the maintainer
# scripts given here keep CPack from calling ldconfig itself.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "answer-sheet scanning workstation
Tallisk scans exam answer sheets on a duplex document scanner, reads them by
machine against the paper's template and hands the images and the readings
to the marking platform; sheets that did not read cleanly wait for an
operator in a review window.

This package holds the workstation program tallisk, its command-line front
tallisk-cli and the recognition libraries Corvex, Fenvex, Bubblis and
Lattor.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME tallisk-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "tallisk (= ${PROJECT_VERSION}), libcjson-dev")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "answer-sheet recognition libraries - development files
The C headers and pkg-config files of the recognition libraries of the
Tallisk answer-sheet scanning workstation (corvex, corvex_doubt, fenvex,
bubblis, lattor), for programs that read answer sheets with them.")

include(CPack)
