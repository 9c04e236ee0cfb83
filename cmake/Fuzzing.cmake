# The state fuzzer needs clang's libFuzzer. Enabling it also instruments the plug-in's shared code for coverage,
# so one sanitizer build serves the plug-in, the tests and the fuzzer.
option(MORVANE_BUILD_FUZZER "Build the libFuzzer target for restoring the processor's state (clang only)" OFF)

if(NOT MORVANE_BUILD_FUZZER)
    return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "MORVANE_BUILD_FUZZER needs clang")
endif()

target_compile_options(morvane PRIVATE -fsanitize=fuzzer-no-link)

morvane_add_shared_code_program(morvane_state_fuzzer tests/fuzz/StateFuzzer.cpp)
target_compile_options(morvane_state_fuzzer PRIVATE -fsanitize=fuzzer)
target_link_options(morvane_state_fuzzer PRIVATE -fsanitize=fuzzer)

# Replays the seed corpus without mutating it; scripts/test.sh does the time-bounded fuzzing.
add_test(NAME StateFuzzer.seedCorpus
    COMMAND morvane_state_fuzzer -runs=0 ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/corpus)
