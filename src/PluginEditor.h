/*
 * Declares the plugin's meter window, which draws readouts and a waveform from the processor
 * passed to its constructor and lets the user change theme, layout, readout speed, tile
 * visibility, colours and pinning. It reacts to size and hierarchy changes, paints itself, and
 * runs its own timer through a private juce::Timer base. Per-colour sliders, tile toggles and a
 * set of formatted display strings are kept as members, with helpers that convert decibel and LUFS
 * values to text and waveform heights.
 */
#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

namespace detail
{
struct EditorInspector;
}

class MorvaneAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                          private juce::Timer
{
public:
    /* Holds each readout already formatted as text, plus a clipping flag, so painting needs no
       number formatting. */
    struct DisplayValues
    {
        juce::String inputPeakText;
        juce::String peakText;
        juce::String lufsText;
        juce::String rmsText;
        juce::String crestText;
        juce::String headroomText;
        juce::String statusLabel;
        juce::String statusText;
        juce::String bpmText;
        juce::String barBeatText;
        bool outputClipping = false;
    };

    explicit MorvaneAudioProcessorEditor (MorvaneAudioProcessor&);
    ~MorvaneAudioProcessorEditor() override;

    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    static float smoothValue (float current, float target, float alpha) noexcept;
    static juce::String formatDb (float value);
    static juce::String formatLufs (float value);
    static float normaliseDbForWaveform (float db) noexcept;

private:
    /* Gives detail::EditorInspector access to every private member listed below. */
    friend struct detail::EditorInspector;

    void timerCallback() override;
    void applyAlwaysOnTop();

    void applyThemeToControls();
    void syncCustomizationControls();
    void updateThemeFromSliders();
    void updateTileMaskFromToggles();
    bool isTileVisible (int tile) const;

    void refreshValues();
    void updateReadoutSpeed();

    int getHeaderHeight() const;
    int getHudHeight() const;
    void applyLayoutMode (int mode);
    void updateLayoutModeFromResize();
    void setEditPaneVisible (bool visible);
    void showCustomizationEditor();

    void drawMiniReadout (juce::Graphics&, juce::Rectangle<int> area, const juce::String& label,
                          const juce::String& value, juce::Colour outline) const;
    void drawStatusReadout (juce::Graphics&, juce::Rectangle<int> area) const;
    void drawWaveform (juce::Graphics&, juce::Rectangle<int> area) const;
    void drawEditPane (juce::Graphics&, juce::Rectangle<int> area) const;

    /* Held by reference: the processor's createEditor passes itself in, so the processor must
       outlive this editor. */
    MorvaneAudioProcessor& meterProcessor;

    juce::TextButton pinButton { "Pin" };
    juce::TextButton editButton { "Edit" };
    juce::ComboBox themeBox;
    juce::ComboBox layoutBox;
    juce::Label readoutSpeedLabel;
    juce::ComboBox readoutSpeedBox;
    juce::TextButton resetColoursButton { "Reset colors" };
    /* One label per colour slot and three sliders per slot, both sized from
       MorvaneAudioProcessor::numColourSlots, so the arrays follow any change to that count. */
    std::array<juce::Label, MorvaneAudioProcessor::numColourSlots> colourLabels;
    std::array<std::array<juce::Slider, 3>, MorvaneAudioProcessor::numColourSlots> colourSliders;
    /* Nine toggles, one per bit of MorvaneAudioProcessor::allTilesMask (0x1FF). */
    std::array<juce::ToggleButton, 9> tileToggles;

    DisplayValues displayValues;
    std::vector<float> waveformHistory;
    float smoothedInputPeakDb = -60.0f;
    float smoothedOutputPeakDb = -60.0f;
    float smoothedLufs = -60.0f;
    float smoothedRmsDb = -60.0f;
    float smoothedCrestDb = 0.0f;
    float smoothedHeadroomDb = 0.0f;
    bool hasSmoothedValues = false;

    bool editPaneVisible = false;
    bool syncingControls = false;
    bool applyingLayout = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneAudioProcessorEditor)
};
