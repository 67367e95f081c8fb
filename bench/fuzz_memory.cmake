# bench-fuzz-memory: every fuzz target replays each input of its saved corpus
# and crash cases in a process of its own; the worst peak memory of one call
# per target is reported.
add_executable(bench-fuzz-memory fuzz_memory.cpp)
target_compile_definitions(bench-fuzz-memory PRIVATE
    FUZZ_CORPUS_ROOT="${PROJECT_SOURCE_DIR}/fuzz"
    FUZZ_BINARY_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
