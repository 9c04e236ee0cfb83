/*
 * Collects every display setting a processor exposes into one Settings value, so a test can
 * compare whole states with a single equality check and get a readable printout when they differ.
 * settingsOf reads each getter and fills the flat override array. GoogleTest calls PrintTo to
 * print a Settings in its failure messages.
 */
#pragma once

#include "PluginProcessor.h"

#include <array>
#include <ostream>
#include <tuple>

// Every display setting of a processor at one moment, to compare whole states in one expectation.
struct Settings
{
    int theme;
    uint32_t tileMask;
    bool editPaneOpen;
    int width, height, layoutMode, readoutSpeed;
    // One flat array of colour overrides: index i holds theme i / numColourSlots and slot i %
    // numColourSlots, in the order settingsOf fills it.
    std::array<uint32_t, MorvaneAudioProcessor::numColourOverrides> overrides;

    bool operator== (const Settings& other) const
    {
        // std::tie compares members in the listed order, so a new field must be added to both
        // lists or equality will ignore it.
        return std::tie (theme, tileMask, editPaneOpen, width, height, layoutMode, readoutSpeed, overrides)
               == std::tie (other.theme, other.tileMask, other.editPaneOpen, other.width, other.height, other.layoutMode, other.readoutSpeed, other.overrides);
    }
};

inline void PrintTo (const Settings& s, std::ostream* os)
{
    *os << "theme " << s.theme << ", tiles " << s.tileMask << ", pane " << s.editPaneOpen << ", " << s.width << "x" << s.height
        << ", layout " << s.layoutMode << ", speed " << s.readoutSpeed << ", overrides";
    // Each colour prints in hex, and std::dec after it puts the stream back into decimal for
    // whatever is printed next.
    for (const auto colour : s.overrides)
        *os << " " << std::hex << colour << std::dec;
}

inline Settings settingsOf (const MorvaneAudioProcessor& processor)
{
    Settings settings { processor.getThemeIndex(), processor.getTileMask(), processor.getEditPaneOpen(),
                        processor.getEditorWidth(), processor.getEditorHeight(), processor.getLayoutMode(),
                        processor.getReadoutSpeedIndex(), {} };

    // The flat index is split into theme and slot. For example, if numColourSlots were 6, index 7
    // would read theme 1, slot 1.
    for (int i = 0; i < MorvaneAudioProcessor::numColourOverrides; ++i)
        settings.overrides[(size_t) i] = processor.getThemeColourOverride (i / MorvaneAudioProcessor::numColourSlots,
                                                                          i % MorvaneAudioProcessor::numColourSlots);

    return settings;
}
