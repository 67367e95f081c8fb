# Helpers for the test folders.
#
# tallisk_discover_tests(<target> MODULE <module> [PROPERTIES <name> <value>...]
#                        [other gtest_discover_tests options...])
#   Registers the GoogleTest cases of <target> as "<module>.<suite>.<case>" with
#   the ctest label <module>, so that `ctest -L <module>` runs one module. The
#   modules are engine, answer, nets, client and tools.
#
# tallisk_add_c_header_test(MODULE <module> INCLUDE_DIRS <dirs>... HEADERS <headers>...)
#   Compiles every public C header as C99 and as C11, one C source per header
#   and standard, with -Werror -pedantic: a header that only a C++ compiler
#   accepts breaks the build. The program built from them runs as the test
#   "<module>.c_headers" and checks that every source was linked in.

function(tallisk_discover_tests target)
    cmake_parse_arguments(ARG "" "MODULE" "PROPERTIES" ${ARGN})
    if(NOT ARG_MODULE)
        message(FATAL_ERROR "tallisk_discover_tests(${target}): MODULE is missing")
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${ARG_MODULE}."
                         ${ARG_UNPARSED_ARGUMENTS}
                         PROPERTIES LABELS ${ARG_MODULE} ${ARG_PROPERTIES})
endfunction()

function(tallisk_add_c_header_test)
    cmake_parse_arguments(ARG "" "MODULE" "INCLUDE_DIRS;HEADERS" ${ARGN})
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/c_headers)
    set(sources)
    set(calls)
    set(declarations)
    foreach(header IN LISTS ARG_HEADERS)
        get_filename_component(name ${header} NAME_WE)
        foreach(standard 99 11)
            set(function c_header_${name}_c${standard})
            set(source ${dir}/${name}_c${standard}.c)
            # Included twice: the second time its guard must make it vanish.
            file(CONFIGURE OUTPUT ${source} CONTENT
"#include \"${header}\"
#include \"${header}\"

int ${function}(void);
int ${function}(void) { return 1; }
")
            set_source_files_properties(${source} PROPERTIES
                COMPILE_OPTIONS "-std=c${standard};-Wall;-Wextra;-Werror;-pedantic")
            list(APPEND sources ${source})
            string(APPEND declarations "int ${function}(void);\n")
            string(APPEND calls "    found += ${function}();\n")
        endforeach()
    endforeach()
    list(LENGTH sources count)
    set(main ${dir}/main.c)
    file(CONFIGURE OUTPUT ${main} CONTENT
"${declarations}
int main(void) {
    int found = 0;
${calls}    return found == ${count} ? 0 : 1;
}
")
    set_source_files_properties(${main} PROPERTIES
        COMPILE_OPTIONS "-std=c99;-Wall;-Wextra;-Werror;-pedantic")
    set(target ${ARG_MODULE}_c_headers)
    add_executable(${target} ${main} ${sources})
    target_include_directories(${target} PRIVATE ${ARG_INCLUDE_DIRS})
    set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
    add_test(NAME ${ARG_MODULE}.c_headers COMMAND ${target})
    set_tests_properties(${ARG_MODULE}.c_headers PROPERTIES LABELS ${ARG_MODULE})
endfunction()
