# The host tests load the built VST3 and LV2 bundles the way a DAW does, so they link their own
# JUCE build with plug-in hosting and none of the plug-in's code.
if(NOT TARGET morvane_VST3 OR NOT TARGET morvane_LV2)
    return()
endif()

add_library(morvane_host_juce STATIC)
target_link_libraries(morvane_host_juce
    PRIVATE
        juce::juce_audio_processors
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags
        morvane_unoptimised)

# Debian's JUCE decodes images with the system's libpng and libjpeg; juce_add_plugin links them for the
# plug-in, a plain library has to ask. Upstream JUCE compiles its own copies and has no such target.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(morvane_host_juce PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

target_compile_definitions(morvane_host_juce
    PUBLIC
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        # The editor test runs the message loop for a while, as a host's main loop does between its own events.
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
    INTERFACE
        $<TARGET_PROPERTY:morvane_host_juce,COMPILE_DEFINITIONS>)
target_include_directories(morvane_host_juce INTERFACE $<TARGET_PROPERTY:morvane_host_juce,INCLUDE_DIRECTORIES>)

set(morvaneLv2Bundle "$<GENEX_EVAL:$<TARGET_PROPERTY:morvane_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>")

add_executable(morvane_host_tests
    tests/TestMain.cpp
    tests/host/PluginHost.cpp
    tests/host/HostedPluginTest.cpp
    tests/host/HostedStateTest.cpp
    tests/host/HostedEditorTest.cpp)
target_compile_definitions(morvane_host_tests PRIVATE
    MORVANE_VST3_BUNDLE="$<GENEX_EVAL:$<TARGET_PROPERTY:morvane_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
    MORVANE_LV2_BUNDLE="${morvaneLv2Bundle}"
    MORVANE_LV2_URI="${morvaneLv2Uri}")
target_link_libraries(morvane_host_tests PRIVATE
    morvane_host_juce
    GTest::gtest
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)
add_dependencies(morvane_host_tests morvane_VST3 morvane_LV2)

# The tests get a HOME of their own whose .lv2, the first folder JUCE's LV2 host reads, links to the build's bundle
# alone: that is how the host finds it ahead of any installed copy without a search of its own.
set(morvaneHostTestsHome "${CMAKE_CURRENT_BINARY_DIR}/host-tests-home")
add_custom_command(TARGET morvane_host_tests POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${morvaneHostTestsHome}/.lv2"
    COMMAND "${CMAKE_COMMAND}" -E create_symlink "${morvaneLv2Bundle}"
            "${morvaneHostTestsHome}/.lv2/$<TARGET_PROPERTY:morvane,JUCE_PRODUCT_NAME>.lv2"
    VERBATIM)
gtest_discover_tests(morvane_host_tests
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "HOME=${morvaneHostTestsHome}")

# Talks to the VST3 module through the SDK interfaces alone, so that it can call it exactly as a DAW
# does; JUCE's hosting would correct some of those calls first.
add_executable(morvane_raw_vst3_host_tests tests/host/RawVst3HostTest.cpp)
target_include_directories(morvane_raw_vst3_host_tests SYSTEM PRIVATE
    "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
target_compile_definitions(morvane_raw_vst3_host_tests PRIVATE
    MORVANE_VST3_MODULE="$<TARGET_FILE:morvane_VST3>")
target_link_libraries(morvane_raw_vst3_host_tests PRIVATE
    GTest::gtest_main
    ${CMAKE_DL_LIBS}
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags
    morvane_unoptimised)
add_dependencies(morvane_raw_vst3_host_tests morvane_VST3)
gtest_discover_tests(morvane_raw_vst3_host_tests DISCOVERY_TIMEOUT 60)
