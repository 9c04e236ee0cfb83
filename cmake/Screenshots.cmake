# The program that renders the README's pictures of the window; built with the tests so that it keeps compiling
# whenever the editor changes. scripts/render-screenshots.sh runs it.
morvane_add_shared_code_program(morvane_render_screenshots tests/render/RenderScreenshots.cpp)
target_link_libraries(morvane_render_screenshots PRIVATE morvane_unoptimised)

# The Standalone app on a private X server, driven by real clicks: its window must show what the renderer draws.
if(TARGET morvane_Standalone)
    add_test(NAME Standalone.ShowsTheRenderedWindowInEveryLayoutAndQuits
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/standalone/drive-standalone.sh
                $<TARGET_FILE:morvane_Standalone>
                $<TARGET_FILE:morvane_render_screenshots>
                ${CMAKE_CURRENT_BINARY_DIR}/standalone-test)
endif()
