# Installation layout (GNUInstallDirs) and, through Packaging.cmake, the
# Debian package. Two components:
#   runtime      the programs, the recognition libraries, the sample settings,
#                the ticket layout, the desktop entry, the AppStream data, the
#                icons and the manual pages
#   development  the libraries' C headers, their link names and a pkg-config
#                file each, for other programs at a school (a marking tool)
#                that link the recognition libraries
# The test tools (sheetgen, omr, platform-sim, benchmarks, tests) are not
# installed.
include(GNUInstallDirs)

set(TALLISK_RECOGNITION_LIBRARIES corvex corvex_doubt fenvex bubblis lattor)
# The folder of the sample config.ini and the data files a new installation
# folder starts from (client/foundation/startup.cpp).
set(TALLISK_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/tallisk)
set(TALLISK_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/tallisk)

# The program finds its data folder relative to its own folder, so that an
# installation moved as a whole (or staged under DESTDIR) still finds it.
file(RELATIVE_PATH _tallisk_data_from_program ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/tallisk)
set_property(SOURCE ${PROJECT_SOURCE_DIR}/client/foundation/startup.cpp
             TARGET_DIRECTORY tallisk_core APPEND PROPERTY COMPILE_DEFINITIONS
             TALLISK_DATA_FROM_PROGRAM="${_tallisk_data_from_program}")

# The programs find the recognition libraries through the system's search
# path when they go to one of its folders (a /usr package), else through a
# run path relative to the program.
if(NOT CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
  file(RELATIVE_PATH _tallisk_lib_from_program ${CMAKE_INSTALL_FULL_BINDIR}
       ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(tallisk tallisk-cli PROPERTIES
                        INSTALL_RPATH "$ORIGIN/${_tallisk_lib_from_program}")
endif()

# ---------------------------------------------------------------- runtime

install(TARGETS tallisk tallisk-cli
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
# The roster import's workbook reader, run as a child by the programs.
install(TARGETS tallisk-xls-reader
        RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tallisk COMPONENT runtime)

install(TARGETS ${TALLISK_RECOGNITION_LIBRARIES}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
                NAMELINK_COMPONENT development)

install(FILES ${PROJECT_SOURCE_DIR}/client/config.sample.ini
        DESTINATION ${TALLISK_INSTALL_DATADIR} RENAME config.ini COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/client/tickets/Zkz.json
        DESTINATION ${TALLISK_INSTALL_DATADIR}/Report COMPONENT runtime)

# Translations built as files (rather than embedded in the program) are
# listed in the global property TALLISK_QM_FILES by whoever builds them.
get_property(_tallisk_qm_files GLOBAL PROPERTY TALLISK_QM_FILES)
if(_tallisk_qm_files)
  install(FILES ${_tallisk_qm_files}
          DESTINATION ${TALLISK_INSTALL_DATADIR}/translations COMPONENT runtime)
endif()

set(TALLISK_APP_ID org.tallisk.Tallisk)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${TALLISK_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${TALLISK_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/tallisk.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT runtime)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/${size}x${size}/tallisk.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          COMPONENT runtime)
endforeach()

# Manual pages, compressed as Debian wants them.
find_program(TALLISK_GZIP gzip)
foreach(page tallisk.1 tallisk-cli.1)
  set(_source ${PROJECT_SOURCE_DIR}/packaging/man/${page})
  set(_compressed ${CMAKE_BINARY_DIR}/packaging/man/${page}.gz)
  if(TALLISK_GZIP)
    add_custom_command(OUTPUT ${_compressed}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/man
                       COMMAND ${TALLISK_GZIP} -9 -n -c ${_source} > ${_compressed}
                       DEPENDS ${_source} VERBATIM)
    list(APPEND _tallisk_man_pages ${_compressed})
  else()
    list(APPEND _tallisk_man_pages ${_source})
  endif()
endforeach()
add_custom_target(tallisk_man_pages ALL DEPENDS ${_tallisk_man_pages})
install(FILES ${_tallisk_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)

# ---------------------------------------------------------------- development

install(FILES
        ${PROJECT_SOURCE_DIR}/engine/include/corvex.h
        ${PROJECT_SOURCE_DIR}/engine/include/corvex_paper.h
        ${PROJECT_SOURCE_DIR}/engine/include/corvex_paper_elements.h
        ${PROJECT_SOURCE_DIR}/engine/include/corvex_doubt.h
        ${PROJECT_SOURCE_DIR}/engine/include/fenvex.h
        ${PROJECT_SOURCE_DIR}/answer/include/bubblis.h
        ${PROJECT_SOURCE_DIR}/answer/include/bubblis_doubt.h
        ${PROJECT_SOURCE_DIR}/nets/include/lattor.h
        DESTINATION ${TALLISK_INSTALL_INCLUDEDIR} COMPONENT development)

# One pkg-config file per library. The returned texts are released with
# cJSON_free, so a program links cJSON too (Requires).
set(_tallisk_pc_description_corvex "Corvex, the answer sheet recognition engine")
set(_tallisk_pc_description_corvex_doubt
    "Corvex's sheet reading with the doubt of its items and admission columns")
set(_tallisk_pc_description_fenvex "Fenvex, the older build of the sheet recognition engine")
set(_tallisk_pc_description_bubblis "Bubblis, the answer recognition library")
set(_tallisk_pc_description_lattor "Lattor, the answer sheet template modelling library")
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(TALLISK_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(TALLISK_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
foreach(library IN LISTS TALLISK_RECOGNITION_LIBRARIES)
  set(TALLISK_PC_NAME ${library})
  set(TALLISK_PC_DESCRIPTION "${_tallisk_pc_description_${library}}")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/recognition_library.pc.in
                 ${CMAKE_BINARY_DIR}/packaging/pkgconfig/${library}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/pkgconfig/${library}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endforeach()

include(Packaging)

# Everything the installation takes, without the tests and tools
# (scripts/package.sh builds only this).
add_custom_target(tallisk_installed_parts)
add_dependencies(tallisk_installed_parts tallisk tallisk-cli ${TALLISK_RECOGNITION_LIBRARIES}
                 tallisk_man_pages)
if(TARGET tallisk_changelog)
  add_dependencies(tallisk_installed_parts tallisk_changelog)
endif()

# The installation's tests, and those of the start-up's seeding and the
# logging categories.
add_subdirectory(tests/install)
include(${PROJECT_SOURCE_DIR}/client/foundation/tests/log_categories_tests.cmake)
