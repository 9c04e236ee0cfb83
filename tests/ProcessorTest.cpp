/*
 * Drives the processor through its host-facing API: fixed host answers, bus layouts, and the meter
 * snapshot it publishes after each processBlock. Helpers build constant-valued buffers and
 * play-head positions. The ProcessorTest fixture prepares at 48 kHz with 512-sample blocks and
 * attaches a FakePlayHead, whose position each test sets before processing. Expected levels are
 * worked out in decibels and LUFS from the constant input, and bar and beat expectations from the
 * quarter-note position and time signature. Snapshots are compared bit for bit wherever a value
 * must be carried over unchanged.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <vector>

namespace
{
// The value these tests expect for silent peaks and RMS, and for loudness before any loudness
// block has completed.
constexpr auto minusInfinity = -std::numeric_limits<float>::infinity();

// Returns whatever position the test last stored; an empty Optional stands for a host that reports
// no position.
struct FakePlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    juce::Optional<PositionInfo> position;
};

// Builds a playing position holding only the fields whose optionals are present, so a test can
// model a host that omits ppq, signature or tempo. The tempo defaults to 120 BPM.
juce::AudioPlayHead::PositionInfo positionAt (std::optional<double> ppq,
                                              std::optional<juce::AudioPlayHead::TimeSignature> signature = {},
                                              std::optional<double> bpm = 120.0)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (true);

    if (ppq)
        info.setPpqPosition (*ppq);
    if (signature)
        info.setTimeSignature (*signature);
    if (bpm)
        info.setBpm (*bpm);

    return info;
}

// Runs one block with an empty MIDI buffer; the processor neither accepts nor produces MIDI.
void process (MorvaneAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

// Every channel gets the same constant, so peak, RMS and loudness can be predicted exactly.
void processConstant (MorvaneAudioProcessor& processor, int numChannels, int numSamples, float value)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, numSamples);

    process (processor, buffer);
}

// Exact on purpose: a reading left alone keeps its very value, down to the sign of a zero.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wfloat-equal")

bool sameFloat (float a, float b)
{
    // Two NaNs match even though NaN never compares equal to itself. A plain == would treat 0.0f
    // and -0.0f as equal, so the sign bits are compared as well.
    return (std::isnan (a) && std::isnan (b)) || (a == b && std::signbit (a) == std::signbit (b));
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

void expectSnapshotsEqual (const MorvaneAudioProcessor::MeterSnapshot& a, const MorvaneAudioProcessor::MeterSnapshot& b)
{
    EXPECT_TRUE (sameFloat (a.inputPeakDb, b.inputPeakDb));
    EXPECT_TRUE (sameFloat (a.outputPeakDb, b.outputPeakDb));
    EXPECT_TRUE (sameFloat (a.momentaryLufs, b.momentaryLufs));
    EXPECT_TRUE (sameFloat (a.shortTermLufs, b.shortTermLufs));
    EXPECT_TRUE (sameFloat (a.rmsDb, b.rmsDb));
    EXPECT_TRUE (sameFloat (a.crestDb, b.crestDb));
    EXPECT_TRUE (sameFloat (a.headroomDb, b.headroomDb));
    EXPECT_EQ (a.bpm, b.bpm);
    EXPECT_EQ (a.bar, b.bar);
    EXPECT_EQ (a.beat, b.beat);
    EXPECT_EQ (a.isPlaying, b.isPlaying);
    EXPECT_EQ (a.hasBpm, b.hasBpm);
    EXPECT_EQ (a.hasBarBeat, b.hasBarBeat);
}

class ProcessorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The loudness tests depend on this rate: their expectations change exactly when 4800
        // samples have been processed since preparing.
        processor.prepareToPlay (48000.0, 512);
        processor.setPlayHead (&playHead);
    }

    MorvaneAudioProcessor processor;
    FakePlayHead playHead;
};
} // namespace

TEST (Processor, AnswersTheHostsFixedQuestions)
{
    MorvaneAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "morvane");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_TRUE (processor.getParameters().isEmpty());
    EXPECT_EQ (processor.getNumPrograms(), 1);

    // Only program 0 exists, so selecting program 3 and renaming program 0 must both leave the
    // current program at 0.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Indices that are negative, valid or far out of range must all return an empty name rather
    // than fail.
    for (const auto index : { -1, 0, 1, 100 })
        EXPECT_EQ (processor.getProgramName (index), juce::String());

    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (Processor, FreshProcessorPublishesDefaultsAndDefaultSettings)
{
    MorvaneAudioProcessor processor;
    expectSnapshotsEqual (processor.getMeterSnapshot(), MorvaneAudioProcessor::MeterSnapshot {});

    EXPECT_EQ (processor.getThemeIndex(), 0);
    // 0x1FF has the low nine bits set.
    EXPECT_EQ (processor.getTileMask(), 0x1FFu);
    EXPECT_FALSE (processor.getEditPaneOpen());
    EXPECT_EQ (processor.getEditorWidth(), 250);
    EXPECT_EQ (processor.getEditorHeight(), 178);
    EXPECT_EQ (processor.getLayoutMode(), 0);
    EXPECT_EQ (processor.getReadoutSpeedIndex(), 2);

    for (int theme = 0; theme < 5; ++theme)
        for (int slot = 0; slot < 6; ++slot)
            EXPECT_EQ (processor.getThemeColourOverride (theme, slot), 0u);
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set input, output;
        bool accepted;
    };

    // Only a matching mono or stereo pair is accepted. Mismatched, disabled and 5.1 sets are
    // rejected, and so are two discrete channels, even though they have as many channels as
    // stereo.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::discreteChannels (2), Set::discreteChannels (2), false },
    };

    MorvaneAudioProcessor processor;

    for (const auto& testCase : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (testCase.input);
        layout.outputBuses.add (testCase.output);
        // The streamed descriptions name the failing pair in the failure message.
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), testCase.accepted)
            << testCase.input.getDescription() << " -> " << testCase.output.getDescription();
    }
}

TEST_F (ProcessorTest, MeasuresEachBlockAndPassesTheAudioThrough)
{
    struct Case
    {
        const char* name;
        float left, right;
        float peakDb, rmsDb, crestDb, headroomDb;
    };

    // Converts a linear gain to decibels; for example, a gain of 0.5 gives about -6.02 dB.
    const auto gainDb = [] (double gain) { return (float) (20.0 * std::log10 (gain)); };

    // Worked cases. One-sided input, with left at 1 and right at 0, peaks at 0 dB but has a mean
    // square of 0.5 over both channels. Its RMS is therefore sqrt(0.5), about -3.01 dB, and its
    // crest, peak minus RMS, is about +3.01 dB. Headroom is minus the peak, so full scale expects
    // -0.0. Input at 1e-6 would be -120 dB but must read the -100 dB floor. Silence reads negative
    // infinity, with crest and headroom at 0.
    const Case cases[] = {
        { "silence", 0.0f, 0.0f, minusInfinity, minusInfinity, 0.0f, 0.0f },
        { "full scale", 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, -0.0f },
        { "one-sided", 1.0f, 0.0f, 0.0f, gainDb (std::sqrt (0.5)), -gainDb (std::sqrt (0.5)), -0.0f },
        { "half scale", 0.5f, -0.5f, gainDb (0.5), gainDb (0.5), 0.0f, -gainDb (0.5) },
        { "over full scale", 2.0f, 2.0f, gainDb (2.0), gainDb (2.0), 0.0f, -gainDb (2.0) },
        { "below the floor", 1.0e-6f, 1.0e-6f, -100.0f, -100.0f, 0.0f, 100.0f },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        juce::AudioBuffer<float> buffer (2, 480);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            buffer.setSample (0, i, testCase.left);
            buffer.setSample (1, i, testCase.right);
        }

        // The copy is taken before processing, so the memcmp below shows the processor left every
        // sample bit-identical.
        juce::AudioBuffer<float> original (buffer);
        process (processor, buffer);

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (buffer.getReadPointer (c), original.getReadPointer (c), 480 * sizeof (float)), 0);

        const auto snapshot = processor.getMeterSnapshot();
        EXPECT_FLOAT_EQ (snapshot.inputPeakDb, testCase.peakDb);
        EXPECT_FLOAT_EQ (snapshot.outputPeakDb, testCase.peakDb);
        EXPECT_FLOAT_EQ (snapshot.rmsDb, testCase.rmsDb);
        EXPECT_NEAR (snapshot.crestDb, testCase.crestDb, 1.0e-5f);
        EXPECT_NEAR (snapshot.headroomDb, testCase.headroomDb, 1.0e-5f);
        // EXPECT_NEAR cannot tell -0 from +0, so the sign of headroom is checked on its own; full
        // scale must give -0.0.
        EXPECT_EQ (std::signbit (snapshot.headroomDb), std::signbit (testCase.headroomDb));
    }
}

TEST_F (ProcessorTest, PublishesLoudnessOncePerCompletedBlockAndRepeatsItOtherwise)
{
    // 4799 samples at 48 kHz fall one short of the 4800 needed before momentary loudness is first
    // published, so it still reads negative infinity.
    processConstant (processor, 2, 4799, 0.1f);
    EXPECT_EQ (processor.getMeterSnapshot().momentaryLufs, minusInfinity);

    // The one extra sample completes 4800. A constant 0.1 on both channels is -20 dBFS, and the
    // expected -20.69 LUFS sits 0.69 below that, the same offset that full scale shows as -0.691
    // later in this file.
    processConstant (processor, 2, 1, 0.1f);
    const auto loud = processor.getMeterSnapshot();
    EXPECT_NEAR (loud.momentaryLufs, -20.69f, 0.01f);
    EXPECT_NEAR (loud.shortTermLufs, -20.69f, 0.01f);

    // 100 silent samples complete no new loudness block, so loudness repeats the earlier value
    // exactly while the per-block RMS drops to silence.
    processConstant (processor, 2, 100, 0.0f);
    EXPECT_EQ (processor.getMeterSnapshot().momentaryLufs, loud.momentaryLufs);
    EXPECT_EQ (processor.getMeterSnapshot().rmsDb, minusInfinity);
}

TEST_F (ProcessorTest, EmptyBlocksReadSilenceButStillReadTheHost)
{
    // Full scale for 4800 samples publishes a loudness value that the empty blocks below must
    // keep.
    processConstant (processor, 2, 4800, 1.0f);
    const auto before = processor.getMeterSnapshot();
    // With no time signature given, ppq 4 is expected to read as bar 2; the empty blocks must
    // still read this from the host.
    playHead.position = positionAt (4.0);

    // One block has channels but no samples, the other samples but no channels; both must read as
    // silence.
    for (const auto& [channels, samples] : { std::pair { 2, 0 }, std::pair { 0, 512 } })
    {
        SCOPED_TRACE (channels);
        juce::AudioBuffer<float> buffer (channels, samples);
        process (processor, buffer);

        const auto snapshot = processor.getMeterSnapshot();
        EXPECT_EQ (snapshot.inputPeakDb, minusInfinity);
        EXPECT_EQ (snapshot.outputPeakDb, minusInfinity);
        EXPECT_EQ (snapshot.rmsDb, minusInfinity);
        EXPECT_EQ (snapshot.crestDb, 0.0f);
        EXPECT_EQ (snapshot.headroomDb, 0.0f);
        EXPECT_EQ (snapshot.momentaryLufs, before.momentaryLufs);
        EXPECT_EQ (snapshot.shortTermLufs, before.shortTermLufs);
        EXPECT_TRUE (snapshot.hasBarBeat);
        EXPECT_EQ (snapshot.bar, 2);
    }
}

TEST_F (ProcessorTest, MonoLayoutMeasuresItsOneChannel)
{
    // Release, switch both buses to mono and prepare again, the order a host uses to change
    // layout.
    processor.releaseResources();
    ASSERT_TRUE (processor.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
    processor.prepareToPlay (48000.0, 512);

    // A constant 0.5 is -6.0206 dB, and momentary loudness again sits about 0.69 below it, at
    // -6.712 LUFS.
    processConstant (processor, 1, 4800, 0.5f);
    const auto snapshot = processor.getMeterSnapshot();
    EXPECT_FLOAT_EQ (snapshot.inputPeakDb, -6.0206f);
    EXPECT_FLOAT_EQ (snapshot.rmsDb, -6.0206f);
    EXPECT_NEAR (snapshot.momentaryLufs, -6.712f, 0.001f);
}

TEST_F (ProcessorTest, CountsBarsAndBeatsFromTheQuarterNotePosition)
{
    using Signature = juce::AudioPlayHead::TimeSignature;
    struct Case
    {
        std::optional<Signature> signature;
        double ppq;
        int bar, beat;
        bool isPlaying;
    };

    // Worked cases. In 4/4 a bar is 4 quarter notes, so ppq 17.5 is bar floor(17.5/4)+1 = 5 and
    // beat floor(1.5)+1 = 2. In 6/8 a beat is 0.5 quarter notes and a bar is 3, so ppq 2.9 is beat
    // floor(2.9/0.5)+1 = 6. In 7/8 a bar is 3.5, so ppq 1e9 is bar 285714286, with remainder 2.5
    // giving beat 6. A negative position reads as bar 1, beat 1, and isPlaying alternates to show
    // it is passed through.
    const Case cases[] = {
        { {}, 0.0, 1, 1, false },
        { Signature { 4, 4 }, 0.0, 1, 1, true },
        { Signature { 4, 4 }, 3.99, 1, 4, false },
        { Signature { 4, 4 }, 4.0, 2, 1, true },
        { Signature { 4, 4 }, 17.5, 5, 2, true },
        { Signature { 3, 4 }, 7.0, 3, 2, false },
        { Signature { 6, 8 }, 2.9, 1, 6, true },
        { Signature { 6, 8 }, 3.0, 2, 1, false },
        { Signature { 0, 0 }, 5.0, 2, 1, true },
        { Signature { 4, 4 }, -3.0, 1, 1, true },
        { Signature { 7, 8 }, 1.0e9, 285714286, 6, false },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.ppq);
        auto position = positionAt (testCase.ppq, testCase.signature);
        position.setIsPlaying (testCase.isPlaying);
        playHead.position = position;
        processConstant (processor, 2, 16, 0.0f);

        const auto snapshot = processor.getMeterSnapshot();
        EXPECT_TRUE (snapshot.hasBarBeat);
        EXPECT_EQ (snapshot.bar, testCase.bar);
        EXPECT_EQ (snapshot.beat, testCase.beat);
        EXPECT_TRUE (snapshot.hasBpm);
        // positionAt always supplies its default tempo of 120 here.
        EXPECT_EQ (snapshot.bpm, 120.0);
        EXPECT_EQ (snapshot.isPlaying, testCase.isPlaying);
    }
}

TEST_F (ProcessorTest, BarsAndBeatsEqualTheFloorAndFmodFormulaAtAwkwardPositions)
{
    using Signature = juce::AudioPlayHead::TimeSignature;
    // The last two signatures push bar lengths to extremes: one bar spans about two million
    // quarter notes, and the other is a tiny fraction of a quarter note, so its bar index leaves
    // the int range at modest positions.
    const Signature signatures[] = { { 4, 4 }, { 3, 4 }, { 6, 8 }, { 7, 8 }, { 5, 16 }, { 1, 1 }, { 9, 2 },
                                     { 3, 3 }, { 7, 12 }, { 5, 10 }, { (1 << 21) + 3, 4 }, { 3, 1 << 30 } };
    // The fixed seed gives the same random positions on every run.
    std::mt19937 random (2024);

    for (const auto& signature : signatures)
    {
        const auto quarterNotesPerBeat = 4.0 / signature.denominator;
        const auto quarterNotesPerBar = signature.numerator * quarterNotesPerBeat;
        std::vector<double> positions;

        // Whole bars and the doubles either side of them, where a rounded quotient and the exact remainder disagree.
        for (const auto bars : { 1.0, 3.0, 1000.0, 123457.0, 3.0e7, 2147483646.0, 2147483647.0 })
            for (const auto position : { bars * quarterNotesPerBar, bars * quarterNotesPerBeat })
                positions.insert (positions.end(), { position, std::nextafter (position, 0.0), std::nextafter (position, 1.0e300) });

        // Adds 300 positions: a mantissa in [0.5, 1) scaled by ldexp, covering roughly 2^-31 up to
        // 2^60.
        for (int i = 0; i < 300; ++i)
            positions.push_back (std::ldexp (std::uniform_real_distribution<double> (0.5, 1.0) (random),
                                             std::uniform_int_distribution<int> (-30, 60) (random)));

        for (const auto ppq : positions)
        {
            SCOPED_TRACE (testing::Message() << signature.numerator << "/" << signature.denominator << " at " << ppq);
            playHead.position = positionAt (ppq, signature);
            processConstant (processor, 2, 1, 0.0f);

            // The reference formula takes the bar from the floored quotient and the beat from the
            // exact fmod remainder, not from the fraction of the quotient.
            const auto barIndex = std::floor (ppq / quarterNotesPerBar);
            const auto beatIndex = std::floor (std::fmod (ppq, quarterNotesPerBar) / quarterNotesPerBeat);
            // Bar and beat are published as index plus one in an int32, so an index of 2147483647
            // or more must mean that no bar and beat are published.
            const auto fits = barIndex < 2147483647.0 && beatIndex < 2147483647.0;
            const auto snapshot = processor.getMeterSnapshot();
            ASSERT_EQ (snapshot.hasBarBeat, fits);

            if (fits)
            {
                ASSERT_EQ (snapshot.bar, (int32_t) barIndex + 1);
                ASSERT_EQ (snapshot.beat, (int32_t) beatIndex + 1);
            }
        }
    }
}

TEST_F (ProcessorTest, MissingHostInformationClearsOnlyTheFlags)
{
    // ppq 17.5 with the default signature gives bar 5, beat 2 at 120 BPM; each later step must
    // keep these values.
    playHead.position = positionAt (17.5);
    processConstant (processor, 2, 16, 0.0f);

    const auto expectKeptValues = [this] (bool hasBarBeat, bool hasBpm, bool isPlaying)
    {
        const auto snapshot = processor.getMeterSnapshot();
        EXPECT_EQ (snapshot.hasBarBeat, hasBarBeat);
        EXPECT_EQ (snapshot.hasBpm, hasBpm);
        EXPECT_EQ (snapshot.isPlaying, isPlaying);
        EXPECT_EQ (snapshot.bpm, 120.0);
        EXPECT_EQ (snapshot.bar, 5);
        EXPECT_EQ (snapshot.beat, 2);
    };

    // An empty position clears all three flags but leaves the last tempo, bar and beat in place.
    playHead.position = {};
    processConstant (processor, 2, 16, 0.0f);
    expectKeptValues (false, false, false);

    // Having no play head at all must behave like a play head that returns nothing.
    processor.setPlayHead (nullptr);
    processConstant (processor, 2, 16, 0.0f);
    expectKeptValues (false, false, false);
    processor.setPlayHead (&playHead);

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // Positions without a usable bar (none, not finite, or a bar beyond the int range) publish no bar and beat;
    // a tempo that is missing or not finite counts as no tempo.
    for (const auto& position : { positionAt ({}, {}, {}), positionAt (nan, {}, nan), positionAt (inf, {}, inf),
                                  positionAt (-inf, {}, -inf), positionAt (1.0e300), positionAt (8.6e9, juce::AudioPlayHead::TimeSignature { 1, 1 }) })
    {
        // In the last case a 1/1 bar spans 4 quarter notes, so ppq 8.6e9 is bar index 2.15e9, just
        // past 2147483647.
        playHead.position = position;
        processConstant (processor, 2, 16, 0.0f);
        // isPlaying stays true because positionAt always marks the position as playing; only a
        // finite tempo sets hasBpm.
        expectKeptValues (false, position.getBpm().hasValue() && std::isfinite (*position.getBpm()), true);
    }
}

TEST (Processor, PrepareAndReleaseKeepThePublishedValues)
{
    MorvaneAudioProcessor processor;
    // A release before any prepare, then two prepares at different rates, must leave a processor
    // that measures normally at 48 kHz.
    processor.releaseResources();
    processor.prepareToPlay (44100.0, 512);
    processor.prepareToPlay (48000.0, 512);
    processConstant (processor, 2, 4800, 1.0f);

    const auto measured = processor.getMeterSnapshot();
    // Full scale on both channels must read exactly -0.691 LUFS, since ASSERT_EQ compares the
    // float exactly.
    ASSERT_EQ (measured.momentaryLufs, -0.691f);

    // Releasing and preparing again must not reset the published snapshot.
    processor.releaseResources();
    processor.prepareToPlay (48000.0, 512);
    expectSnapshotsEqual (processor.getMeterSnapshot(), measured);

    // Re-preparing does restart loudness: 4799 samples afterwards publish negative infinity
    // instead of repeating the kept value.
    processConstant (processor, 2, 4799, 1.0f);
    EXPECT_EQ (processor.getMeterSnapshot().momentaryLufs, minusInfinity);
}
