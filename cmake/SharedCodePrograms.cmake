# Programs beside the plug-in (tests, the fuzzer, benchmarks, the screenshot renderer) compile against its shared
# code and reuse its compiled JUCE modules.
function(morvane_add_shared_code_program name)
    add_executable(${name} ${ARGN})
    target_include_directories(${name} PRIVATE src tests $<TARGET_PROPERTY:morvane,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:morvane,COMPILE_DEFINITIONS>)
    target_link_libraries(${name} PRIVATE
        morvane
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
endfunction()
