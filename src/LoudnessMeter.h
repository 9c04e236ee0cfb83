#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>
#include <vector>

// Momentary (400 ms) and short-term (3 s) loudness of unweighted energy, on the LUFS scale.
class LoudnessMeter
{
public:
    LoudnessMeter() = default;
    ~LoudnessMeter() = default;

    void prepare (double newSampleRate);
    void reset();
    void processBlock (const juce::AudioBuffer<float>& buffer);

    float getMomentaryLufs() const noexcept { return momentaryLufs; }
    float getShortTermLufs() const noexcept { return shortTermLufs; }

    static float energyToLufs (double meanEnergy) noexcept;

    // A ring of block energies with their running sum.
    struct Window
    {
        void prepare (int numBlocks);
        void reset() noexcept;
        void push (double blockEnergy) noexcept;
        double mean() const noexcept;

        std::vector<double> blocks;
        int writeIndex = 0;
        int filled = 0;
        double sum = 0.0;
    };

private:
    int blockLength() const noexcept;

    double sampleRate = 44100.0;
    int momentaryCountdown = 0;
    int shortTermCountdown = 0;
    double momentaryBlockEnergy = 0.0;
    double shortTermBlockEnergy = 0.0;
    int momentaryBlockSamples = 0;
    int shortTermBlockSamples = 0;
    float momentaryLufs = -std::numeric_limits<float>::infinity();
    float shortTermLufs = -std::numeric_limits<float>::infinity();
    Window momentaryWindow;
    Window shortTermWindow;

    JUCE_LEAK_DETECTOR (LoudnessMeter)
};
