# JUCE comes from Debian's juce-modules-source unless MORVANE_JUCE_DIR points at a JUCE checkout.
set(MORVANE_JUCE_DIR "" CACHE PATH "A JUCE source tree to build against instead of the installed JUCE")

if(MORVANE_JUCE_DIR)
    add_subdirectory("${MORVANE_JUCE_DIR}" "${CMAKE_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)
else()
    find_package(JUCE CONFIG REQUIRED)
endif()
