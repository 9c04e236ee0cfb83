#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>
#include <vector>

// Momentary (400 ms) and short-term (3 s) loudness of unweighted energy, on the LUFS scale.
class LoudnessMeter
{
public:
    LoudnessMeter() = default;

    void prepare (double newSampleRate);
    void reset();
    void processBlock (const juce::AudioBuffer<float>& buffer);

    // The sample peak and the sum of squares of some channels.
    struct Levels
    {
        float peak = 0.0f;
        double sumOfSquares = 0.0;
    };

    // Takes the buffer into both paths as processBlock does and, in the same pass over the samples,
    // measures the levels of its first numLevelChannels channels.
    Levels processBlock (const juce::AudioBuffer<float>& buffer, int numLevelChannels) noexcept;

    // The vector instruction sets that the level pass is written for; it uses the widest that it may use here.
    enum class InstructionSet
    {
        plain,
        sse2,
        avx2,
        avx512
    };

    // Whether the level pass may use the instruction set on this CPU.
    static bool hasInstructionSet (InstructionSet set) noexcept;

    // The levels of some samples, measured with the given instruction set, which must be one that hasInstructionSet allows.
    static Levels measureSamples (const float* samples, int numSamples, InstructionSet set) noexcept;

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
    void addRun (double runEnergy, int numSamples) noexcept;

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
