# add_recognition_library(<name> INTERNAL <static library> EXPORTS <version script>
#                         [EXPORT_SOURCES <sources or $<TARGET_OBJECTS:...>>...])
#
# Wraps an internal static library whole into a shared library that exports
# only the symbols the version script names. EXPORT_SOURCES are linked in beside
# it: the library's own export functions, for libraries that share one internal
# library but export different functions of the same name. cJSON is kept as a
# dependency even where nothing of ours calls it, so that its interface
# (cJSON_free above all) is reachable through the library's handle.
function(add_recognition_library name)
    cmake_parse_arguments(ARG "" "INTERNAL;EXPORTS" "EXPORT_SOURCES" ${ARGN})
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_library.cpp)
    file(WRITE ${stub} "// The library's code is linked in whole from ${ARG_INTERNAL}.\n")
    add_library(${name} SHARED ${stub} ${ARG_EXPORT_SOURCES})
    target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${ARG_INTERNAL}>"
                          PUBLIC cjson)
    target_link_options(${name} PRIVATE "LINKER:--no-as-needed"
                        "LINKER:--version-script=${ARG_EXPORTS}")
    set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION 0
                                             LINK_DEPENDS ${ARG_EXPORTS})
endfunction()
