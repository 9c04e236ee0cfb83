/*
 * Captures every setting the processor exposes as one comparable value, so a test can check whole
 * states against each other, such as before and after a restore. settingsOf fills it through the
 * getters. tied lets == and != compare all fields in one tuple comparison. PrintTo is the hook
 * GoogleTest uses to print the value when an expectation on it fails.
 */
#pragma once

#include "PluginProcessor.h"

#include <array>
#include <ostream>
#include <tuple>

// Every setting the processor keeps, read through its getters, so that whole states can be compared.
struct StoredSettings
{
    int theme = 0;
    uint32_t tileMask = 0;
    bool editPaneOpen = false;
    int width = 0, height = 0;
    int layoutMode = 0;
    int readoutSpeed = 0;
    std::array<uint32_t, MorvaneAudioProcessor::numColourOverrides> overrides {};

    // A field left out of this tie is ignored by both comparisons, so a new setting must be added
    // here as well as above.
    auto tied() const { return std::tie (theme, tileMask, editPaneOpen, width, height, layoutMode, readoutSpeed, overrides); }
    bool operator== (const StoredSettings& other) const { return tied() == other.tied(); }
    bool operator!= (const StoredSettings& other) const { return tied() != other.tied(); }
};

inline StoredSettings settingsOf (const MorvaneAudioProcessor& processor)
{
    StoredSettings settings;
    settings.theme = processor.getThemeIndex();
    settings.tileMask = processor.getTileMask();
    settings.editPaneOpen = processor.getEditPaneOpen();
    settings.width = processor.getEditorWidth();
    settings.height = processor.getEditorHeight();
    settings.layoutMode = processor.getLayoutMode();
    settings.readoutSpeed = processor.getReadoutSpeedIndex();

    // The flat index runs theme by theme: with s slots per theme, i = 2s + 1 reads theme 2, slot
    // 1.
    for (int i = 0; i < MorvaneAudioProcessor::numColourOverrides; ++i)
        settings.overrides[(size_t) i] = processor.getThemeColourOverride (i / MorvaneAudioProcessor::numColourSlots,
                                                                           i % MorvaneAudioProcessor::numColourSlots);

    return settings;
}

inline void PrintTo (const StoredSettings& s, std::ostream* os)
{
    *os << "theme " << s.theme << ", tiles " << std::hex << s.tileMask << std::dec << ", pane " << s.editPaneOpen << ", "
        << s.width << "x" << s.height << ", layout " << s.layoutMode << ", speed " << s.readoutSpeed << ", overrides";

    for (const auto colour : s.overrides)
        *os << " " << std::hex << colour << std::dec;
}
