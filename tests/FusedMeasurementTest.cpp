/*
 * Checks the single-pass level and loudness measurement against a plain per-sample loop.
 * ReferenceMeter walks every frame. It keeps peak and sum of squares over the first
 * numLevelChannels channels, and closes blocks of channel-averaged energy, newest first, so that
 * lufs can average the newest N of them. The first two tests feed buffers of random length and
 * random gain to LoudnessMeter and to the processor. The third calls measureSamples for each
 * available instruction set, over many start offsets and lengths, on noise that includes NaN,
 * infinity, negative zero and a subnormal.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <numeric>
#include <random>
#include <vector>

namespace
{
// Measures sample by sample, the slow and obvious way, to check the single-pass measurement against.
class ReferenceMeter
{
public:
    // countdown starts at the full block length, so the first block closes exactly blockLength
    // frames after construction.
    explicit ReferenceMeter (int samplesPerBlock) : blockLength (samplesPerBlock), countdown (samplesPerBlock) {}

    void process (const juce::AudioBuffer<float>& buffer, int numLevelChannels)
    {
        // peak and sumOfSquares restart on every call to match the per-buffer levels, while
        // blockEnergy and countdown carry over, so blocks span buffer boundaries.
        peak = 0.0f;
        sumOfSquares = 0.0;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            auto energy = 0.0;

            for (int c = 0; c < buffer.getNumChannels(); ++c)
            {
                const auto x = buffer.getSample (c, i);
                // Energy takes every buffer channel, but the levels take only the first
                // numLevelChannels; with 0 level channels the peak stays 0 while loudness still
                // accumulates.
                energy += (double) x * (double) x;

                if (c < numLevelChannels)
                {
                    peak = std::max (peak, std::abs (x));
                    sumOfSquares += (double) x * (double) x;
                }
            }

            // Per-frame energy is the channel mean, e.g. stereo samples 1 and 0 give 0.5.
            blockEnergy += energy / buffer.getNumChannels();

            // Pre-decrement closes the block on its last frame: with blockLength 100 the 100th
            // frame pushes it.
            if (--countdown < 1)
            {
                // push_front keeps the newest block first, so lufs sums the most recent ones.
                blocks.push_front (blockEnergy / blockLength);
                blockEnergy = 0.0;
                countdown = blockLength;
            }
        }
    }

    float lufs (size_t windowBlocks) const
    {
        // No block completed yet reads minus infinity.
        if (blocks.empty())
            return -std::numeric_limits<float>::infinity();

        // With fewer blocks than the window, the mean is over those that exist, e.g. 2 blocks and
        // a window of 4 divide by 2.
        const auto count = std::min (windowBlocks, blocks.size());
        return LoudnessMeter::energyToLufs (std::accumulate (blocks.begin(), blocks.begin() + (std::ptrdiff_t) count, 0.0) / (double) count);
    }

    float peak = 0.0f;
    double sumOfSquares = 0.0;

private:
    int blockLength, countdown;
    double blockEnergy = 0.0;
    std::deque<double> blocks;
};

// Noise whose level jumps from buffer to buffer, so that a block boundary in the wrong place shows in the loudness.
void fillWithNoise (juce::AudioBuffer<float>& buffer, std::mt19937& random)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    // Gain is 10^u for u in [-3, 0.5], from 0.001 to about 3.16, so samples can go over full
    // scale.
    const auto gain = std::pow (10.0f, std::uniform_real_distribution<float> (-3.0f, 0.5f) (random));

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, gain * noise (random));
}

void expectSameLoudness (float measured, float expected)
{
    // Minus infinity, read before any block completes, is compared exactly.
    if (std::isinf (expected))
        EXPECT_EQ (measured, expected);
    else
        EXPECT_FLOAT_EQ (measured, expected);
}

struct MeterCase
{
    double sampleRate;
    int numChannels;
    int numLevelChannels;
    int maxBufferSize;
};
} // namespace

TEST (FusedMeasurement, LoudnessMeterMatchesASampleBySampleReference)
{
    // A maximum buffer of 7 at 1000 Hz makes each 100-frame block span many buffers; 3 or 5
    // channels with fewer level channels check that extra channels count for loudness only.
    const MeterCase cases[] = {
        { 1000.0, 1, 1, 7 },
        { 1000.0, 2, 2, 300 },
        { 1000.0, 3, 1, 250 },
        { 44100.0, 2, 2, 5000 },
        { 48000.0, 5, 2, 12000 },
        { 8000.0, 2, 0, 2000 },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testing::Message() << testCase.sampleRate << " Hz, " << testCase.numChannels << " channels");
        std::mt19937 random (1234);
        std::uniform_int_distribution<int> bufferSize (1, testCase.maxBufferSize);

        LoudnessMeter meter;
        meter.prepare (testCase.sampleRate);
        // The block is a tenth of the rate rounded, e.g. 44100 Hz gives 4410 frames.
        ReferenceMeter reference ((int) std::round (testCase.sampleRate / 10.0));

        for (int buffers = 0; buffers < 200; ++buffers)
        {
            juce::AudioBuffer<float> buffer (testCase.numChannels, bufferSize (random));
            fillWithNoise (buffer, random);

            const auto levels = meter.processBlock (buffer, testCase.numLevelChannels);
            reference.process (buffer, testCase.numLevelChannels);

            // Peak is compared exactly because a maximum does not depend on order; the sum only to
            // a relative 1e-12, since summation order may differ.
            ASSERT_EQ (levels.peak, reference.peak);
            ASSERT_NEAR (levels.sumOfSquares, reference.sumOfSquares, 1.0e-12 * reference.sumOfSquares);
            // 4 and 30 blocks of 100 ms make the 400 ms and 3 s windows.
            expectSameLoudness (meter.getMomentaryLufs(), reference.lufs (4));
            expectSameLoudness (meter.getShortTermLufs(), reference.lufs (30));
        }
    }
}

TEST (FusedMeasurement, ProcessorMatchesASampleBySampleReference)
{
    struct Case
    {
        juce::AudioChannelSet layout;
        int bufferChannels;
    };

    const Case cases[] = {
        { juce::AudioChannelSet::mono(), 1 },
        { juce::AudioChannelSet::stereo(), 2 },
        { juce::AudioChannelSet::mono(), 3 },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testing::Message() << testCase.layout.getDescription() << ", " << testCase.bufferChannels << " channels");
        std::mt19937 random (99);
        std::uniform_int_distribution<int> bufferSize (1, 2500);

        MorvaneAudioProcessor processor;
        // The last case pairs a mono layout with a 3-channel buffer, so only channel 0 feeds the
        // levels while all three feed loudness.
        ASSERT_TRUE (processor.setBusesLayout ({ { testCase.layout }, { testCase.layout } }));
        processor.prepareToPlay (44100.0, 2500);
        // 4410 frames is one block at the 44100 Hz prepared below.
        ReferenceMeter reference (4410);
        const auto layoutChannels = testCase.layout.size();
        juce::MidiBuffer midi;

        for (int buffers = 0; buffers < 100; ++buffers)
        {
            juce::AudioBuffer<float> buffer (testCase.bufferChannels, bufferSize (random));
            fillWithNoise (buffer, random);
            reference.process (buffer, layoutChannels);
            processor.processBlock (buffer, midi);

            const auto snapshot = processor.getMeterSnapshot();
            // RMS divides by layout channels times frames, not by buffer channels.
            const auto rms = (float) std::sqrt (reference.sumOfSquares / (layoutChannels * buffer.getNumSamples()));
            ASSERT_EQ (snapshot.inputPeakDb, MorvaneAudioProcessor::peakToDb (reference.peak));
            // Output peak is expected to equal input peak, which holds only if processBlock leaves
            // the samples as they were.
            ASSERT_EQ (snapshot.outputPeakDb, MorvaneAudioProcessor::peakToDb (reference.peak));
            EXPECT_FLOAT_EQ (snapshot.rmsDb, MorvaneAudioProcessor::rmsToDb (rms));
            expectSameLoudness (snapshot.momentaryLufs, reference.lufs (4));
            expectSameLoudness (snapshot.shortTermLufs, reference.lufs (30));
        }
    }
}

TEST (FusedMeasurement, EveryInstructionSetMeasuresLikeASampleBySampleLoop)
{
    using InstructionSet = LoudnessMeter::InstructionSet;
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    // 16 floats are 64 bytes, so the offsets cover every misalignment up to a 512-bit vector.
    constexpr int maxOffset = 16;

    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    // 4200 covers the largest offset plus the longest length: 15 + 4097.
    std::vector<float> plainNoise (4200);

    for (auto& x : plainNoise)
        x = noise (random);

    // Specials near the start, where the short runs and the partial steps see them too.
    auto withNaN = plainNoise;
    // Index 53 is reached by the short lengths; -0.0f and the subnormal 1e-40f sit even earlier.
    withNaN[maxOffset + 37] = nan;
    withNaN[maxOffset + 3] = -0.0f;
    withNaN[maxOffset + 11] = 1.0e-40f;
    // This second NaN is only reached by lengths of about 2000 and more.
    withNaN[maxOffset + 2000] = nan;

    auto withInfinity = plainNoise;
    withInfinity[maxOffset + 5] = -inf;

    std::vector<int> lengths;

    // Every length from 0 to 70 covers the empty run and every remainder after whole vectors.
    for (int length = 0; length <= 70; ++length)
        lengths.push_back (length);

    // These lengths sit on either side of the power-of-two sizes.
    lengths.insert (lengths.end(), { 127, 128, 129, 511, 512, 513, 4095, 4096, 4097 });

    for (const auto set : { InstructionSet::plain, InstructionSet::sse2, InstructionSet::avx2, InstructionSet::avx512 })
    {
        // Sets this CPU lacks are skipped rather than failed.
        if (! LoudnessMeter::hasInstructionSet (set))
            continue;

        for (const auto* signal : { &plainNoise, &withNaN, &withInfinity })
        {
            for (int offset = 0; offset < maxOffset; ++offset)
            {
                for (const auto length : lengths)
                {
                    SCOPED_TRACE (testing::Message() << "instruction set " << (int) set << ", offset " << offset << ", " << length << " samples");
                    const auto* samples = signal->data() + offset;
                    auto peak = 0.0f;
                    auto sumOfSquares = 0.0;

                    for (int i = 0; i < length; ++i)
                    {
                        // std::max returns peak when compared with NaN, so the reference skips NaN
                        // samples, while std::abs(-inf) makes the peak +inf.
                        peak = std::max (peak, std::abs (samples[i]));
                        // A NaN makes the sum NaN; -inf squared makes it +inf.
                        sumOfSquares += (double) samples[i] * (double) samples[i];
                    }

                    const auto levels = LoudnessMeter::measureSamples (samples, length, set);
                    ASSERT_EQ (levels.peak, peak);

                    // Finite sums allow rounding, any NaN is accepted whatever its payload, and
                    // infinity must match exactly.
                    if (std::isfinite (sumOfSquares))
                        ASSERT_NEAR (levels.sumOfSquares, sumOfSquares, 1.0e-12 * sumOfSquares);
                    else if (std::isnan (sumOfSquares))
                        ASSERT_TRUE (std::isnan (levels.sumOfSquares));
                    else
                        ASSERT_EQ (levels.sumOfSquares, sumOfSquares);
                }
            }
        }
    }
}
