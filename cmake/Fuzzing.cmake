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

add_executable(morvane_state_fuzzer tests/fuzz/StateFuzzer.cpp)
target_include_directories(morvane_state_fuzzer PRIVATE src $<TARGET_PROPERTY:morvane,INCLUDE_DIRECTORIES>)
target_compile_definitions(morvane_state_fuzzer PRIVATE $<TARGET_PROPERTY:morvane,COMPILE_DEFINITIONS>)
target_compile_options(morvane_state_fuzzer PRIVATE -fsanitize=fuzzer)
target_link_options(morvane_state_fuzzer PRIVATE -fsanitize=fuzzer)
target_link_libraries(morvane_state_fuzzer PRIVATE
    morvane
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)

# Replays the seed corpus without mutating it; scripts/test.sh does the time-bounded fuzzing.
add_test(NAME StateFuzzer.seedCorpus
    COMMAND morvane_state_fuzzer -runs=0 ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/corpus)
