# MORVANE_SANITIZE takes a list for -fsanitize=, e.g. "address;undefined" or "thread".
set(MORVANE_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address;undefined or thread")

# JUCE links plug-in modules with --no-undefined, yet a sanitized module takes the sanitizer runtime from the
# sanitized program that loads it (a test host, JUCE's LV2 manifest helper), so -z undefs has to follow JUCE's flag.
function(morvane_leave_sanitizer_runtime_to_hosts)
    get_directory_property(targets BUILDSYSTEM_TARGETS)

    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)

        if(type STREQUAL "MODULE_LIBRARY")
            target_link_options(${target} PRIVATE -Wl,-z,undefs)
        endif()
    endforeach()
endfunction()

if(MORVANE_SANITIZE)
    list(JOIN MORVANE_SANITIZE "," morvaneSanitizers)
    add_compile_options(-fsanitize=${morvaneSanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${morvaneSanitizers})

    # The older spelling of -fsanitize-ignorelist is the one whose file contents ccache 4.7 hashes.
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        add_compile_options(-fsanitize-blacklist=${CMAKE_CURRENT_LIST_DIR}/SanitizerIgnorelist.txt)
    endif()

    cmake_language(DEFER CALL morvane_leave_sanitizer_runtime_to_hosts)
endif()
