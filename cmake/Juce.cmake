# JUCE comes from Debian's juce-modules-source unless MORVANE_JUCE_DIR points at a JUCE checkout.
set(MORVANE_JUCE_DIR "" CACHE PATH "A JUCE source tree to build against instead of the installed JUCE")

if(MORVANE_JUCE_DIR)
    add_subdirectory("${MORVANE_JUCE_DIR}" "${CMAKE_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)
else()
    find_package(JUCE CONFIG REQUIRED)
endif()

# JUCE 7 shows a splash screen unless told not to, which its licence allows this GPL project; JUCE 8 has none
# and warns about the flag.
file(STRINGS "${JUCE_MODULES_DIR}/juce_core/system/juce_StandardHeader.h" morvaneJuceMajorVersion
    REGEX "#define JUCE_MAJOR_VERSION")
string(REGEX MATCH "[0-9]+" morvaneJuceMajorVersion "${morvaneJuceMajorVersion}")

if(morvaneJuceMajorVersion LESS 8)
    add_compile_definitions(JUCE_DISPLAY_SPLASH_SCREEN=0)
endif()

# gcc 12 flags code in JUCE's own modules that works as written: ListenerList keeps the address of an iterator on
# the stack while it calls listeners (-Wdangling-pointer), the bundled lilv (-Wformat-overflow), JUCE 8's VST3 wrapper
# (-Wclass-memaccess). They stay on for this project's files. A module compiles the C++ files at its root, no others.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    file(GLOB morvaneJuceModuleSources "${JUCE_MODULES_DIR}/*/*.cpp")
    set_property(SOURCE ${morvaneJuceModuleSources} APPEND PROPERTY COMPILE_OPTIONS
        -Wno-dangling-pointer -Wno-format-overflow -Wno-class-memaccess)
endif()
