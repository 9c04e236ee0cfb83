#pragma once

#include "PluginProcessor.h"

#include <cmath>

// 120 BPM in 4/4, playing, at bar 12 beat 3.
class SteadyPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setPpqPosition (11 * 4 + 2);
        return info;
    }
};

// A 1 kHz sine on both channels, fed through the processor in blocks of 10 ms at 48 kHz. Every cycle has a sample on
// the crest, so the peak reads exactly the level asked for, and every block holds whole cycles.
class SteadySignal
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 480;

    // The sine at the given peak level for the given time, its phase going on from where the last call stopped.
    void process (MorvaneAudioProcessor& processor, double seconds, float peakDb)
    {
        const auto amplitude = juce::Decibels::decibelsToGain (peakDb);
        const auto numBlocks = juce::roundToInt (seconds * sampleRate / blockSize);

        for (int i = 0; i < numBlocks; ++i)
        {
            for (int sample = 0; sample < blockSize; ++sample)
            {
                const auto value = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * sineHz * (double) (position + sample) / sampleRate);

                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                    buffer.setSample (channel, sample, value);
            }

            position += blockSize;
            processor.processBlock (buffer, midi);
        }
    }

private:
    static constexpr double sineHz = 1000.0;

    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    juce::int64 position = 0;
};
