/*
 * Exposes the editor's private state, helpers and child controls to tests through static
 * functions, each of which reads a member, returns a reference to a control, or calls a private
 * method of the editor passed in. It holds no state of its own, so a returned reference lives only
 * as long as that editor.
 */
#pragma once

#include "PluginEditor.h"

// The editor keeps its controls and read-out private; tests reach them through this friend.
namespace detail
{
struct EditorInspector
{
    using Editor = MorvaneAudioProcessorEditor;

    static const Editor::DisplayValues& displayValues (const Editor& editor) { return editor.displayValues; }
    static const std::vector<float>& waveformHistory (const Editor& editor) { return editor.waveformHistory; }
    static float smoothedOutputPeakDb (const Editor& editor) { return editor.smoothedOutputPeakDb; }
    static void refresh (Editor& editor) { editor.refreshValues(); }
    // Calling timerCallback directly stands in for the timer's message, so a test can step the
    // read-out without a running message loop.
    static void tick (Editor& editor) { editor.timerCallback(); }
    static int timerIntervalMs (const Editor& editor) { return editor.getTimerInterval(); }
    static int hudHeight (const Editor& editor) { return editor.getHudHeight(); }
    static bool editPaneVisible (const Editor& editor) { return editor.editPaneVisible; }

    static juce::TextButton& pinButton (Editor& editor) { return editor.pinButton; }
    static juce::TextButton& editButton (Editor& editor) { return editor.editButton; }
    static juce::ComboBox& themeBox (Editor& editor) { return editor.themeBox; }
    static juce::ComboBox& layoutBox (Editor& editor) { return editor.layoutBox; }
    static juce::Label& readoutSpeedLabel (Editor& editor) { return editor.readoutSpeedLabel; }
    static juce::ComboBox& readoutSpeedBox (Editor& editor) { return editor.readoutSpeedBox; }
    static juce::TextButton& resetColoursButton (Editor& editor) { return editor.resetColoursButton; }
    // Slot, component and tile are cast to size_t and used as indices with no range check, so
    // callers must keep slots within 0 to 5, components within 0 to 2 and tiles within 0 to 8.
    static juce::Label& colourLabel (Editor& editor, int slot) { return editor.colourLabels[(size_t) slot]; }
    static juce::Slider& colourSlider (Editor& editor, int slot, int component) { return editor.colourSliders[(size_t) slot][(size_t) component]; }
    static juce::ToggleButton& tileToggle (Editor& editor, int tile) { return editor.tileToggles[(size_t) tile]; }
};
} // namespace detail
