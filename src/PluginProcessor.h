/*
 * Measures audio passing through unchanged and publishes the results for the editor, and stores
 * the editor's settings so the host can save and restore them. processBlock is the only writer of
 * the meter and host-position atomics; getMeterSnapshot reads them back with relaxed loads. Every
 * settings setter clamps its value into range before storing it. getStateInformation writes all
 * settings as XML attributes, and setStateInformation checks the raw text before parsing it, then
 * routes each value through the same setters.
 */
#pragma once

#include "LoudnessMeter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

class MorvaneAudioProcessor final : public juce::AudioProcessor
{
public:
    /* Each field is loaded separately with relaxed ordering, so one snapshot may mix values from
       different blocks. hasBpm and hasBarBeat tell whether bpm and bar/beat are current, since a
       block without them leaves the old numbers in place. */
    struct MeterSnapshot
    {
        float inputPeakDb = -std::numeric_limits<float>::infinity();
        float outputPeakDb = -std::numeric_limits<float>::infinity();
        float momentaryLufs = -std::numeric_limits<float>::infinity();
        float shortTermLufs = -std::numeric_limits<float>::infinity();
        float rmsDb = -std::numeric_limits<float>::infinity();
        float crestDb = 0.0f;
        float headroomDb = 0.0f;
        double bpm = 0.0;
        int32_t bar = 0;
        int32_t beat = 0;
        bool isPlaying = false;
        bool hasBpm = false;
        bool hasBarBeat = false;
    };

    static constexpr int numThemes = 5;
    static constexpr int numColourSlots = 6;
    /* Overrides are stored in one flat array indexed as theme * numColourSlots + slot; for
       example, theme 2, slot 3 is index 15 of 30. */
    static constexpr int numColourOverrides = numThemes * numColourSlots;
    /* setTileMask keeps only these nine bits and stores the full mask when none remain; for
       example, 0x200 becomes 0x1FF. */
    static constexpr uint32_t allTilesMask = 0x1FF;
    static constexpr int minEditorWidth = 220, maxEditorWidth = 760;
    static constexpr int minEditorHeight = 92, maxEditorHeight = 720;
    static constexpr int numLayoutModes = 4;
    static constexpr int numReadoutSpeeds = 5;

    MorvaneAudioProcessor();
    ~MorvaneAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    /* Leaves everything unchanged when the data is null, fails the size, UTF-8, nesting and entity
       checks, or does not parse. Missing attributes fall back to the default values, and every
       colour override is rewritten, with an absent override becoming 0. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    MeterSnapshot getMeterSnapshot() const noexcept;
    /* Returns negative infinity for a gain of zero or below; otherwise the result is floored at
       -100 dB. rmsToDb gives the same result. */
    static float peakToDb (float gain) noexcept;
    static float rmsToDb (float gain) noexcept;

    int getThemeIndex() const noexcept;
    void setThemeIndex (int index) noexcept;
    /* A value of 0 means the slot has no override. theme and slot are clamped, so out-of-range
       arguments read the nearest valid entry. */
    uint32_t getThemeColourOverride (int theme, int slot) const noexcept;
    void setThemeColourOverride (int theme, int slot, juce::Colour colour) noexcept;
    void clearThemeColourOverrides (int theme) noexcept;
    uint32_t getTileMask() const noexcept;
    void setTileMask (uint32_t mask) noexcept;
    bool getEditPaneOpen() const noexcept;
    void setEditPaneOpen (bool shouldBeOpen) noexcept;
    int getEditorWidth() const noexcept;
    int getEditorHeight() const noexcept;
    void setEditorSize (int width, int height) noexcept;
    int getLayoutMode() const noexcept;
    void setLayoutMode (int mode) noexcept;
    int getReadoutSpeedIndex() const noexcept;
    void setReadoutSpeedIndex (int index) noexcept;

private:
    /* Clears the BPM, bar/beat and playing flags first, then sets each one only when the host
       supplies a finite value. Bar and beat are stored counting from 1. */
    void updateHostPosition();

    LoudnessMeter loudnessMeter;

    std::atomic<float> inputPeakDb { -std::numeric_limits<float>::infinity() };
    std::atomic<float> outputPeakDb { -std::numeric_limits<float>::infinity() };
    std::atomic<float> momentaryLufs { -std::numeric_limits<float>::infinity() };
    std::atomic<float> shortTermLufs { -std::numeric_limits<float>::infinity() };
    std::atomic<float> rmsDb { -std::numeric_limits<float>::infinity() };
    std::atomic<float> crestDb { 0.0f };
    std::atomic<float> headroomDb { 0.0f };
    std::atomic<double> hostBpm { 0.0 };
    std::atomic<int32_t> hostBar { 0 };
    std::atomic<int32_t> hostBeat { 0 };
    std::atomic<bool> hostIsPlaying { false };
    std::atomic<bool> hostHasBpm { false };
    std::atomic<bool> hostHasBarBeat { false };

    std::atomic<int32_t> themeIndex { 0 };
    std::atomic<uint32_t> tileMask { allTilesMask };
    /* Zero-initialised, meaning no overrides; getStateInformation writes only the nonzero entries. */
    std::array<std::atomic<uint32_t>, numColourOverrides> themeColourOverrides {};
    std::atomic<bool> editPaneOpen { false };
    std::atomic<int32_t> editorWidth { 250 };
    std::atomic<int32_t> editorHeight { 178 };
    std::atomic<int32_t> layoutMode { 0 };
    std::atomic<int32_t> readoutSpeedIndex { 2 };

    /* Fails compilation unless every atomic here is lock-free, so the audio thread never takes a
       lock to publish a value. */
    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<double>::is_always_lock_free
                   && std::atomic<int32_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free
                   && std::atomic<bool>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneAudioProcessor)
};
