# The program that renders the README's pictures of the window; built with the tests so that it keeps compiling
# whenever the editor changes. scripts/render-screenshots.sh runs it.
add_executable(morvane_render_screenshots tests/render/RenderScreenshots.cpp)
target_include_directories(morvane_render_screenshots PRIVATE src tests $<TARGET_PROPERTY:morvane,INCLUDE_DIRECTORIES>)
target_compile_definitions(morvane_render_screenshots PRIVATE $<TARGET_PROPERTY:morvane,COMPILE_DEFINITIONS>)
target_link_libraries(morvane_render_screenshots PRIVATE
    morvane
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)

