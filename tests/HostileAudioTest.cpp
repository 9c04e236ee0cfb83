/*
 * Drives the processor with hostile samples, degenerate buffer shapes and odd prepare sequences,
 * checking that the audio comes out bit for bit unchanged and that the meters recover.
 * HostileAudioFixture provides processUnchanged, which copies each buffer and compares bits after
 * processBlock, and feedSteady, which pushes a constant ±0.25 stereo signal in chunks of up to 512
 * frames. Its expectSteady checks a chosen loudness field against the value that signal should
 * read. Parameterised suites over sample generators, block shapes and prepare rates are built on
 * these helpers, and a final test processes audio before any prepare.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
// A tenth of the 48000 Hz rate.
constexpr int blockLength = 4800;
constexpr int momentaryBlocks = 4;
constexpr int shortTermBlocks = 30;
constexpr float steadyLevel = 0.25f;

// Each channel has energy 0.0625, so 10·log10(0.0625) − 0.691 ≈ −12.73 LUFS.
const auto steadyLufs = (float) (10.0 * std::log10 ((double) steadyLevel * steadyLevel) - 0.691);
// Pointers to members let expectSteady check either window with one helper.
constexpr auto momentary = &MorvaneAudioProcessor::MeterSnapshot::momentaryLufs;
constexpr auto shortTerm = &MorvaneAudioProcessor::MeterSnapshot::shortTermLufs;

constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();
constexpr auto denormal = std::numeric_limits<float>::denorm_min();
constexpr auto largest = std::numeric_limits<float>::max();

// Compares the bits, so that NaN payloads and the sign of zero count too.
bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    // memcmp, unlike ==, treats a NaN as equal to the same NaN and -0 as differing from +0.
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

class HostileAudioFixture : public ::testing::Test
{
protected:
    void processUnchanged (juce::AudioBuffer<float>& buffer)
    {
        // The copy is taken before processing so any in-place change shows.
        const juce::AudioBuffer<float> original (buffer);
        processor.processBlock (buffer, midi);
        EXPECT_TRUE (sameBits (original, buffer));
    }

    void feedSteady (int numSamples)
    {
        // Allocated once at 512 frames; setSize with avoidReallocating only shrinks it for the
        // final chunk, e.g. 4799 frames go as nine chunks of 512 and one of 191.
        juce::AudioBuffer<float> buffer (2, 512);

        for (int done = 0; done < numSamples; done += buffer.getNumSamples())
        {
            buffer.setSize (2, juce::jmin (512, numSamples - done), false, false, true);

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), c == 0 ? steadyLevel : -steadyLevel, buffer.getNumSamples());

            processUnchanged (buffer);
        }
    }

    void expectSteady (float MorvaneAudioProcessor::MeterSnapshot::*loudness)
    {
        EXPECT_NEAR (processor.getMeterSnapshot().*loudness, steadyLufs, 1.0e-4f);
    }

    MorvaneAudioProcessor processor;
    juce::MidiBuffer midi;
};

//==============================================================================
struct HostileSamples
{
    const char* name;
    // A plain function pointer; the captureless lambdas below convert to it.
    float (*sample) (int channel, int index);
};

// Lets gtest print the generator by name in failure messages.
void PrintTo (const HostileSamples& samples, std::ostream* os) { *os << samples.name; }

const HostileSamples hostileSamples[] {
    { "OneNaN", [] (int c, int i) { return c == 1 && i == 100 ? nan : steadyLevel; } },
    { "AllNaN", [] (int, int) { return nan; } },
    { "NegativeNaN", [] (int, int i) { return i % 3 == 0 ? -nan : steadyLevel; } },
    { "OnePositiveInfinity", [] (int c, int i) { return c == 0 && i == 2000 ? inf : steadyLevel; } },
    { "OneNegativeInfinity", [] (int c, int i) { return c == 0 && i == 2000 ? -inf : steadyLevel; } },
    { "InfinitiesOfBothSigns", [] (int c, int) { return c == 0 ? inf : -inf; } },
    { "Denormals", [] (int, int i) { return i % 2 == 0 ? denormal : -denormal * (float) (i % 7); } },
    { "PositiveHugeBurst", [] (int, int) { return 1.0e30f; } },
    { "NegativeHugeBurst", [] (int, int) { return -1.0e30f; } },
    { "LargestFloats", [] (int c, int) { return c == 0 ? largest : -largest; } },
    { "EverythingMixed", [] (int c, int i)
      {
          // Eight values cycled by i + c, so adjacent channels get different specials.
          constexpr float values[] { nan, inf, -inf, 1.0e30f, -1.0e30f, denormal, largest, -0.0f };
          return values[(size_t) (i + c) % std::size (values)];
      } },
};

class HostileBlock : public HostileAudioFixture,
                     public ::testing::WithParamInterface<HostileSamples>
{
};

TEST_P (HostileBlock, PassesUntouchedAndLeavesNoTraceOnceOutOfTheWindows)
{
    processor.prepareToPlay (sampleRate, 512);
    // 31 blocks fill the 30-block short-term window with steady blocks.
    feedSteady ((shortTermBlocks + 1) * blockLength);
    expectSteady (momentary);
    expectSteady (shortTerm);

    // Longer than one loudness block, so the hostile samples land in two of them.
    juce::AudioBuffer<float> hostile (2, blockLength + 1200);

    for (int c = 0; c < hostile.getNumChannels(); ++c)
        for (int i = 0; i < hostile.getNumSamples(); ++i)
            hostile.setSample (c, i, GetParam().sample (c, i));

    // The buffer starts on a block boundary, since 31·4800 frames came before it, so it fills one
    // block and 1200 frames of the next.
    processUnchanged (hostile);

    // 24000 frames first finish the tainted block with 3600 frames, then complete 4 steady blocks,
    // so the momentary window is clean.
    feedSteady ((momentaryBlocks + 1) * blockLength);
    expectSteady (momentary);

    // Another 124800 frames bring the count to 30 steady blocks after the tainted ones, pushing
    // both out of the short-term window.
    feedSteady ((shortTermBlocks - momentaryBlocks) * blockLength);
    expectSteady (momentary);
    expectSteady (shortTerm);

    const auto snapshot = processor.getMeterSnapshot();
    // The levels are those of the last, steady buffer; a constant signal has peak equal to RMS, so
    // the crest factor is exactly 0 dB.
    EXPECT_EQ (snapshot.inputPeakDb, MorvaneAudioProcessor::peakToDb (steadyLevel));
    EXPECT_EQ (snapshot.rmsDb, MorvaneAudioProcessor::rmsToDb (steadyLevel));
    EXPECT_EQ (snapshot.crestDb, 0.0f);
}

INSTANTIATE_TEST_SUITE_P (HostileAudio, HostileBlock, ::testing::ValuesIn (hostileSamples),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
struct BlockShape
{
    const char* name;
    int numChannels;
    int numSamples;
};

void PrintTo (const BlockShape& shape, std::ostream* os) { *os << shape.name; }

// FarLongerThanPrepared sends 131072 frames after a prepare for 512.
const BlockShape blockShapes[] {
    { "NoSamples", 2, 0 },
    { "NoChannels", 0, 512 },
    { "NoChannelsNoSamples", 0, 0 },
    { "OneSample", 2, 1 },
    { "FarLongerThanPrepared", 2, 1 << 17 },
    { "FewerChannelsThanLayout", 1, 512 },
    { "MoreChannelsThanLayout", 9, 512 },
};

class OddBlockShape : public HostileAudioFixture,
                      public ::testing::WithParamInterface<BlockShape>
{
};

TEST_P (OddBlockShape, PassesUntouchedAndTheMeterCarriesOn)
{
    const auto shape = GetParam();
    processor.prepareToPlay (sampleRate, 512);
    // Four blocks give the momentary window a value before the odd buffer arrives.
    feedSteady (momentaryBlocks * blockLength);
    const auto before = processor.getMeterSnapshot();

    juce::AudioBuffer<float> odd (shape.numChannels, shape.numSamples);
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int c = 0; c < odd.getNumChannels(); ++c)
        for (int i = 0; i < odd.getNumSamples(); ++i)
            odd.setSample (c, i, noise (random));

    processUnchanged (odd);

    // An empty buffer must reset the per-buffer levels to minus infinity but leave loudness as it
    // was.
    if (shape.numChannels == 0 || shape.numSamples == 0)
    {
        const auto after = processor.getMeterSnapshot();
        EXPECT_EQ (after.inputPeakDb, -inf);
        EXPECT_EQ (after.outputPeakDb, -inf);
        EXPECT_EQ (after.rmsDb, -inf);
        EXPECT_EQ (after.momentaryLufs, before.momentaryLufs);
        EXPECT_EQ (after.shortTermLufs, before.shortTermLufs);
    }

    // 31 steady blocks push any noise out of both windows.
    feedSteady ((shortTermBlocks + 1) * blockLength);
    expectSteady (momentary);
    expectSteady (shortTerm);
}

INSTANTIATE_TEST_SUITE_P (HostileAudio, OddBlockShape, ::testing::ValuesIn (blockShapes),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
struct Lifecycle
{
    const char* name;
    std::vector<double> preparedRates;
    int expectedBlockLength;
};

void PrintTo (const Lifecycle& lifecycle, std::ostream* os) { *os << lifecycle.name; }

// Zero, negative, NaN and 1 Hz rates expect a one-frame block; 1e7 Hz expects 1000000; preparing
// twice expects the block of the last rate, 48000 Hz.
const Lifecycle lifecycles[] {
    { "ZeroRate", { 0.0 }, 1 },
    { "NegativeRate", { -1.0 }, 1 },
    { "NaNRate", { std::numeric_limits<double>::quiet_NaN() }, 1 },
    { "OneHertz", { 1.0 }, 1 },
    { "TenMegahertz", { 1.0e7 }, 1000000 },
    { "PreparedTwiceWithoutRelease", { 44100.0, 48000.0 }, blockLength },
};

class OddLifecycle : public HostileAudioFixture,
                     public ::testing::WithParamInterface<Lifecycle>
{
};

TEST_P (OddLifecycle, FirstLoudnessAppearsAfterExactlyOneBlock)
{
    for (const auto rate : GetParam().preparedRates)
        processor.prepareToPlay (rate, 512);

    const auto length = GetParam().expectedBlockLength;
    // For a one-frame block this feeds nothing, so no block exists yet.
    feedSteady (length - 1);
    EXPECT_EQ (processor.getMeterSnapshot().momentaryLufs, -inf);
    EXPECT_EQ (processor.getMeterSnapshot().shortTermLufs, -inf);

    feedSteady (1);
    expectSteady (momentary);
    expectSteady (shortTerm);
}

INSTANTIATE_TEST_SUITE_P (HostileAudio, OddLifecycle, ::testing::ValuesIn (lifecycles),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (HostileAudioFixture, ProcessingBeforeAnyPrepareMeasuresNoLoudnessUntilPrepared)
{
    // releaseResources runs on a processor that was never prepared.
    processor.releaseResources();
    feedSteady ((shortTermBlocks + 1) * blockLength);
    EXPECT_EQ (processor.getMeterSnapshot().momentaryLufs, -inf);
    EXPECT_EQ (processor.getMeterSnapshot().shortTermLufs, -inf);
    // Peak is still measured unprepared, even though loudness is not.
    EXPECT_EQ (processor.getMeterSnapshot().inputPeakDb, MorvaneAudioProcessor::peakToDb (steadyLevel));

    processor.prepareToPlay (sampleRate, 512);
    // A single block after prepare is enough, so nothing counted towards a block before prepare.
    feedSteady (blockLength);
    expectSteady (momentary);
    expectSteady (shortTerm);
}
} // namespace
