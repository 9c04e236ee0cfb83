include(CTest)

if(NOT BUILD_TESTING)
    return()
endif()

find_package(GTest REQUIRED)
include(GoogleTest)

# Test programs compile against the plug-in's shared code and reuse its compiled JUCE modules.
function(morvane_add_test_executable name)
    add_executable(${name} ${ARGN})
    target_include_directories(${name} PRIVATE src $<TARGET_PROPERTY:morvane,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:morvane,COMPILE_DEFINITIONS>)
    target_link_libraries(${name} PRIVATE
        morvane
        GTest::gtest
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
endfunction()

morvane_add_test_executable(morvane_tests
    tests/TestMain.cpp
    tests/LoudnessMeterTest.cpp
    tests/ProcessorTest.cpp
    tests/StateTest.cpp)
gtest_discover_tests(morvane_tests DISCOVERY_TIMEOUT 60)
