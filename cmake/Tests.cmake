include(CTest)

if(NOT BUILD_TESTING)
    return()
endif()

# setup.sh installs only what building the plug-in needs; test.sh adds GoogleTest.
find_package(GTest)

if(NOT GTest_FOUND)
    message(STATUS "GoogleTest not found: building no tests (scripts/test.sh installs it)")
    return()
endif()

include(GoogleTest)

# Debug builds send JUCE's assertions through juce::Logger, where a test can count them; the output is the same.
target_compile_definitions(morvane PUBLIC $<$<CONFIG:Debug>:JUCE_LOG_ASSERTIONS=1>)

# Test programs, and the JUCE that the host tests build for themselves, skip optimisation in Release: that halves
# their build, while the plug-in code they check keeps the build type's flags. Linked after JUCE's recommended flags,
# whose -O3 it overrides.
add_library(morvane_unoptimised INTERFACE)
target_compile_options(morvane_unoptimised INTERFACE $<$<CONFIG:Release>:-O0>)

function(morvane_add_test_executable name)
    morvane_add_shared_code_program(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE GTest::gtest morvane_unoptimised)
endfunction()

morvane_add_test_executable(morvane_tests
    tests/TestMain.cpp
    tests/LoudnessMeterTest.cpp
    tests/ProcessorTest.cpp
    tests/StateTest.cpp
    tests/HostileAudioTest.cpp
    tests/EditorTest.cpp
    tests/EditorPaintTest.cpp
    tests/RecordingGraphics.cpp
    tests/FusedMeasurementTest.cpp
    tests/EditorLifecycleTest.cpp)
gtest_discover_tests(morvane_tests DISCOVERY_TIMEOUT 60)

# On its own so that a ThreadSanitizer build needs only this program and the shared code.
morvane_add_test_executable(morvane_stress_tests
    tests/TestMain.cpp
    tests/StressTest.cpp)
gtest_discover_tests(morvane_stress_tests DISCOVERY_TIMEOUT 60)

# On its own because it replaces the global allocation functions to catch any allocation while processing.
morvane_add_test_executable(morvane_realtime_tests
    tests/TestMain.cpp
    tests/RealtimeSafetyTest.cpp)
gtest_discover_tests(morvane_realtime_tests DISCOVERY_TIMEOUT 60)

include(cmake/HostTests.cmake)
include(cmake/Fuzzing.cmake)
include(cmake/Screenshots.cmake)
