# ctest's run of one fuzz target: every saved input of its corpus and crash
# folders once, as explicit files (cmake -P with PROGRAM, OPTIONS separated by
# commas, CORPUS and CRASHES). A libFuzzer program runs each file once and
# stops at the first failure; the plain replay program does the same.
file(GLOB inputs LIST_DIRECTORIES false "${CORPUS}/*" "${CRASHES}/*")
list(SORT inputs)
if(NOT inputs)
    message(STATUS "no saved inputs")
    return()
endif()
string(REPLACE "," ";" options "${OPTIONS}")
execute_process(COMMAND "${PROGRAM}" ${options} ${inputs} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} failed (${result}) on one of its saved inputs")
endif()
