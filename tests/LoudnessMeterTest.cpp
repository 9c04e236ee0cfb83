/*
 * Tests LoudnessMeter on its own: block length derived from the sample rate, the mapping from
 * energy to LUFS and its silence floor, blocks that span small host buffers, and a burst entering
 * and leaving the 4- and 30-block windows. It also covers reset, empty buffers, use without
 * prepare, and how long a NaN or infinity stays visible. feed pushes a constant value in host
 * buffers of a chosen size, preparedMeter builds a prepared meter, and expectedLufs gives the
 * reading expected for a mean energy.
 */
#include "LoudnessMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr auto minusInfinity = -std::numeric_limits<float>::infinity();

// Feeds the meter `numSamples` frames of `value` on every channel, in host buffers of `bufferSize`.
void feed (LoudnessMeter& meter, int numSamples, float value, int numChannels = 2, int bufferSize = 512)
{
    // One buffer is reused; setSize with avoidReallocating shrinks it for a short final chunk.
    juce::AudioBuffer<float> buffer (numChannels, bufferSize);

    while (numSamples > 0)
    {
        const auto n = juce::jmin (numSamples, bufferSize);
        buffer.setSize (numChannels, n, false, false, true);

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, n);

        meter.processBlock (buffer);
        numSamples -= n;
    }
}

LoudnessMeter preparedMeter (double sampleRate)
{
    LoudnessMeter meter;
    meter.prepare (sampleRate);
    return meter;
}

float expectedLufs (double energy)
{
    // E.g. energy 0.25 gives −6.021 − 0.691 ≈ −6.712 LUFS.
    return (float) (10.0 * std::log10 (energy) - 0.691);
}

struct BlockLengthCase
{
    double sampleRate;
    int expectedBlockLength;
};

void PrintTo (const BlockLengthCase& testCase, std::ostream* os)
{
    *os << testCase.sampleRate << " Hz";
}
} // namespace

class LoudnessMeterBlockLength : public testing::TestWithParam<BlockLengthCase>
{
};

TEST_P (LoudnessMeterBlockLength, FirstValueAppearsExactlyOneBlockAfterPrepare)
{
    auto meter = preparedMeter (GetParam().sampleRate);
    const auto length = GetParam().expectedBlockLength;

    feed (meter, length - 1, 1.0f);
    EXPECT_EQ (meter.getMomentaryLufs(), minusInfinity);

    feed (meter, 1, 1.0f);
    // Full scale on both channels gives energy 1, so exactly −0.691.
    EXPECT_EQ (meter.getMomentaryLufs(), -0.691f);
    EXPECT_EQ (meter.getShortTermLufs(), -0.691f);
}

INSTANTIATE_TEST_SUITE_P (Rates,
                          LoudnessMeterBlockLength,
                          testing::Values (BlockLengthCase { 44100.0, 4410 },
                                           BlockLengthCase { 48000.0, 4800 },
                                           BlockLengthCase { 11025.0, 1103 },
                                           BlockLengthCase { 5.0, 1 },
                                           BlockLengthCase { 25.0, 3 },
                                           BlockLengthCase { 0.0, 1 },
                                           BlockLengthCase { -1.0, 1 },
                                           BlockLengthCase { std::nan (""), 1 }),
                          [] (const testing::TestParamInfo<BlockLengthCase>& paramInfo)
                          {
                              const auto rate = paramInfo.param.sampleRate;
                              // Test names may only use letters, digits and underscores, so the
                              // sign and NaN are spelled out, e.g. Minus1Hz.
                              return std::isnan (rate) ? std::string ("NaN")
                                                       : (rate < 0 ? "Minus" : "") + std::to_string ((int) std::abs (rate)) + "Hz";
                          });

TEST (LoudnessMeter, SteadySignalsReadTheirLoudness)
{
    struct Case
    {
        const char* name;
        std::function<float (int channel, int index)> sample;
        float expected;
        float tolerance;
    };

    // A unit sine has mean square 0.5, giving −3.01 − 0.691 ≈ −3.70, as does stereo of 1 and 0;
    // 0.1 gives energy 0.01 and −20.69.
    const Case cases[] = {
        { "silence", [] (int, int) { return 0.0f; }, minusInfinity, 0.0f },
        { "full scale", [] (int, int) { return 1.0f; }, -0.691f, 0.0f },
        { "full-scale sine", [] (int, int i) { return (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0); }, -3.70f, 0.01f },
        { "one-sided stereo", [] (int c, int) { return c == 0 ? 1.0f : 0.0f; }, -3.70f, 0.01f },
        { "0.1", [] (int, int) { return 0.1f; }, -20.69f, 0.01f },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        auto meter = preparedMeter (48000.0);
        // 4800 frames at 48000 Hz make exactly one block, so both windows read it.
        juce::AudioBuffer<float> buffer (2, 4800);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4800; ++i)
                buffer.setSample (c, i, testCase.sample (c, i));

        meter.processBlock (buffer);

        for (const auto lufs : { meter.getMomentaryLufs(), meter.getShortTermLufs() })
        {
            if (std::isinf (testCase.expected))
                EXPECT_EQ (lufs, testCase.expected);
            else
                EXPECT_NEAR (lufs, testCase.expected, testCase.tolerance);
        }
    }
}

TEST (LoudnessMeter, EnergyAtOrBelowTheSilenceThresholdReadsMinusInfinity)
{
    // The floor is inclusive at 1e-12; the next double above reads about −120.691, and NaN passes
    // through.
    EXPECT_EQ (LoudnessMeter::energyToLufs (1.0e-12), minusInfinity);
    EXPECT_EQ (LoudnessMeter::energyToLufs (0.0), minusInfinity);
    EXPECT_EQ (LoudnessMeter::energyToLufs (-1.0e-15), minusInfinity);
    EXPECT_NEAR (LoudnessMeter::energyToLufs (std::nextafter (1.0e-12, 1.0)), -120.691f, 1.0e-3f);
    EXPECT_EQ (LoudnessMeter::energyToLufs (1.0), -0.691f);
    EXPECT_TRUE (std::isnan (LoudnessMeter::energyToLufs (std::nan (""))));
}

TEST (LoudnessMeter, BlocksRunAcrossSmallHostBuffers)
{
    auto meter = preparedMeter (44100.0);

    // 440 buffers of 10 frames make 4400, still 10 short of a 4410-frame block.
    for (int buffers = 1; buffers < 441; ++buffers)
    {
        feed (meter, 10, 0.5f, 2, 10);
        ASSERT_EQ (meter.getMomentaryLufs(), minusInfinity) << "after " << buffers << " buffers";
    }

    feed (meter, 10, 0.5f, 2, 10);
    EXPECT_EQ (meter.getMomentaryLufs(), expectedLufs (0.25));

    // Together with the next 10 frames, these 4400 complete a second block at energy 1, so
    // momentary averages the two blocks: (0.25 + 1) / 2.
    feed (meter, 4400, 1.0f, 2, 10);
    EXPECT_EQ (meter.getMomentaryLufs(), expectedLufs (0.25));
    feed (meter, 10, 1.0f, 2, 10);
    EXPECT_EQ (meter.getMomentaryLufs(), expectedLufs ((0.25 + 1.0) / 2.0));
}

TEST (LoudnessMeter, BurstOfOneBlockEntersAndLeavesBothWindows)
{
    constexpr int blockLength = 10; // 100 Hz
    auto meter = preparedMeter (100.0);

    // Four silent blocks, then one full-scale block: momentary averages its newest 4, giving 1/4,
    // and short-term averages every block so far, 1/5, growing to 1/30.
    feed (meter, 4 * blockLength, 0.0f);
    feed (meter, blockLength, 1.0f);

    for (int blockEnd = 0; blockEnd < 31; ++blockEnd)
    {
        SCOPED_TRACE (blockEnd);

        if (blockEnd < 4)
            EXPECT_FLOAT_EQ (meter.getMomentaryLufs(), expectedLufs (1.0 / 4.0));
        else
            EXPECT_EQ (meter.getMomentaryLufs(), minusInfinity);

        if (blockEnd < 30)
            EXPECT_FLOAT_EQ (meter.getShortTermLufs(), expectedLufs (1.0 / juce::jmin (30, 5 + blockEnd)));
        else
            EXPECT_EQ (meter.getShortTermLufs(), minusInfinity);

        feed (meter, blockLength, 0.0f);
    }
}

TEST (LoudnessMeter, UnpreparedMeterStaysSilent)
{
    LoudnessMeter meter;
    // 100000 full-scale frames without prepare give no loudness, and reset alone does not make the
    // meter measure.
    feed (meter, 100000, 1.0f);
    EXPECT_EQ (meter.getMomentaryLufs(), minusInfinity);
    EXPECT_EQ (meter.getShortTermLufs(), minusInfinity);

    meter.reset();
    feed (meter, 100000, 1.0f);
    EXPECT_EQ (meter.getMomentaryLufs(), minusInfinity);
}

TEST (LoudnessMeter, EmptyBuffersChangeNothing)
{
    auto meter = preparedMeter (44100.0);
    // One frame short of a 4410-frame block.
    feed (meter, 4409, 1.0f);

    juce::AudioBuffer<float> noSamples (2, 0);
    juce::AudioBuffer<float> noChannels (0, 512);
    meter.processBlock (noSamples);
    meter.processBlock (noChannels);
    // Empty buffers neither complete nor advance the block, since the single frame below completes
    // it.
    EXPECT_EQ (meter.getMomentaryLufs(), minusInfinity);

    feed (meter, 1, 1.0f);
    EXPECT_EQ (meter.getMomentaryLufs(), -0.691f);
}

TEST (LoudnessMeter, ResetRestartsTheBlocks)
{
    auto meter = preparedMeter (44100.0);
    // 8000 frames are one block plus 3590; after reset a full 4410 new frames are needed, so the
    // partial block was dropped.
    feed (meter, 8000, 1.0f);
    ASSERT_EQ (meter.getMomentaryLufs(), -0.691f);

    meter.reset();
    EXPECT_EQ (meter.getMomentaryLufs(), minusInfinity);
    EXPECT_EQ (meter.getShortTermLufs(), minusInfinity);

    feed (meter, 4409, 0.1f);
    EXPECT_EQ (meter.getMomentaryLufs(), minusInfinity);
    feed (meter, 1, 0.1f);
    EXPECT_NEAR (meter.getMomentaryLufs(), -20.69f, 0.01f);
}

TEST (LoudnessMeter, NonFiniteSampleOnlyAffectsTheWindowsWhileItsBlockIsInside)
{
    constexpr int blockLength = 10;

    for (const auto badSample : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (badSample);
        auto meter = preparedMeter (100.0);
        // Two steady blocks at 0.5, then one silent block with a single bad sample on channel 1.
        feed (meter, 2 * blockLength, 0.5f);

        juce::AudioBuffer<float> block (2, blockLength);
        block.clear();
        block.setSample (1, 3, badSample);
        meter.processBlock (block);

        for (int blockEnd = 0; blockEnd < 31; ++blockEnd)
        {
            SCOPED_TRACE (blockEnd);
            // The readings are non-finite while the bad block is among the newest 4 or 30 blocks,
            // for blockEnd 0–3 and 0–29.
            EXPECT_EQ (std::isfinite (meter.getMomentaryLufs()), blockEnd >= 4);
            EXPECT_EQ (std::isfinite (meter.getShortTermLufs()), blockEnd >= 30);
            feed (meter, blockLength, 0.5f);
        }

        // Exact equality with plain 0.5 blocks shows the bad sample left nothing behind in the
        // readings.
        EXPECT_EQ (meter.getMomentaryLufs(), expectedLufs (0.25));
        EXPECT_EQ (meter.getShortTermLufs(), expectedLufs (0.25));
    }
}
