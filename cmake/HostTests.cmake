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
        juce::juce_recommended_warning_flags)

# Debian's JUCE decodes images with the system's libpng and libjpeg; juce_add_plugin links them for the
# plug-in, a plain library has to ask. Upstream JUCE compiles its own copies and has no such target.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(morvane_host_juce PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

target_compile_definitions(morvane_host_juce
    PUBLIC
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
    INTERFACE
        $<TARGET_PROPERTY:morvane_host_juce,COMPILE_DEFINITIONS>)
target_include_directories(morvane_host_juce INTERFACE $<TARGET_PROPERTY:morvane_host_juce,INCLUDE_DIRECTORIES>)

add_executable(morvane_host_tests
    tests/TestMain.cpp
    tests/host/PluginHost.cpp
    tests/host/HostedPluginTest.cpp
    tests/host/HostedStateTest.cpp)
target_compile_definitions(morvane_host_tests PRIVATE
    MORVANE_VST3_BUNDLE="$<GENEX_EVAL:$<TARGET_PROPERTY:morvane_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
    MORVANE_LV2_BUNDLE="$<GENEX_EVAL:$<TARGET_PROPERTY:morvane_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>"
    MORVANE_LV2_URI="${morvaneLv2Uri}")
target_link_libraries(morvane_host_tests PRIVATE
    morvane_host_juce
    GTest::gtest
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)
add_dependencies(morvane_host_tests morvane_VST3 morvane_LV2)

# An empty HOME keeps bundles installed for the user from standing in for the ones in the build tree.
gtest_discover_tests(morvane_host_tests
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "HOME=${CMAKE_CURRENT_BINARY_DIR}/host-tests-home")
