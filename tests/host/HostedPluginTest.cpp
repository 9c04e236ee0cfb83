/*
 * Runs the built plug-in inside JUCE's VST3 and LV2 hosts through four parameterised suites: its
 * reported identity, which bus layouts it takes, bit-exact pass-through of a long noisy signal at
 * random block sizes, and a hundred instances going through prepare, process, release and
 * re-prepare at shifting rates. Each suite derives from HostedPluginTest, so one static PluginHost
 * is built before its tests, and every test asks that host for fresh instances. The audio checks
 * pair makeTestSignal with passesBitExactly and share one seeded juce::Random, so the signal and
 * the block lengths repeat from run to run.
 */
#include "PluginHost.h"

#include <array>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

// One layout request and its expected outcome; accepted is what checkBusesLayoutSupported and
// setBusesLayout must both return for it.
struct LayoutCase
{
    std::string name;
    PluginFormat format;
    int inputChannels, outputChannels;
    bool accepted;
};

struct PassThroughCase
{
    std::string name;
    PluginFormat format;
    int numChannels;
};

// GoogleTest finds this overload when it prints a parameter, so its messages show just the case
// name.
void PrintTo (const LayoutCase& layoutCase, std::ostream* stream)
{
    *stream << layoutCase.name;
}

void PrintTo (const PassThroughCase& passThroughCase, std::ostream* stream)
{
    *stream << passThroughCase.name;
}

// Builds a request with exactly one input bus and one output bus; canonicalChannelSet turns 1 into
// mono and 2 into stereo.
juce::AudioProcessor::BusesLayout layoutWithChannels (int inputChannels, int outputChannels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputChannels));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputChannels));
    return layout;
}
} // namespace

using HostedIdentityTest = HostedPluginTest<PluginFormat>;

TEST_P (HostedIdentityTest, ReportsNameNoParametersNoMidiAndNoTail)
{
    const auto format = GetParam();
    // 512 is only the block size passed at creation; this test processes no audio.
    const auto instance = host->createInstance (format, sampleRate, 512);
    ASSERT_NE (instance, nullptr);

    const auto& description = host->getDescription (format);
    EXPECT_EQ (description.name, "morvane");
    EXPECT_FALSE (description.isInstrument);

    EXPECT_EQ (instance->getName(), "morvane");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_FALSE (instance->isMidiEffect());
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);

    // Each wrapper adds a bypass control of its own; the plug-in itself has no parameters.
    auto parameters = instance->getParameters();
    // removeFirstMatchingValue leaves the array as it is when nothing matches, so a wrapper that
    // exposes no bypass parameter still passes.
    parameters.removeFirstMatchingValue (instance->getBypassParameter());
    EXPECT_TRUE (parameters.isEmpty());
}

// The name generator turns each format into "Vst3" or "Lv2", which becomes the test's name suffix.
INSTANTIATE_TEST_SUITE_P (Formats,
                          HostedIdentityTest,
                          testing::Values (PluginFormat::vst3, PluginFormat::lv2),
                          [] (const auto& paramInfo) { return toString (paramInfo.param); });

using HostedLayoutTest = HostedPluginTest<LayoutCase>;

TEST_P (HostedLayoutTest, AppliesOnlyEqualMonoOrStereoLayouts)
{
    const auto& layoutCase = GetParam();
    const auto instance = host->createInstance (layoutCase.format, sampleRate, 512);
    ASSERT_NE (instance, nullptr);

    const auto requested = layoutWithChannels (layoutCase.inputChannels, layoutCase.outputChannels);
    // The layout is queried first without changing anything and then applied, so the query and the
    // change must agree.
    EXPECT_EQ (instance->checkBusesLayoutSupported (requested), layoutCase.accepted);
    EXPECT_EQ (instance->setBusesLayout (requested), layoutCase.accepted);

    // A refused request must leave the layout as it was, and stereo in and stereo out is the
    // layout each instance is expected to start with.
    const auto expected = layoutCase.accepted ? requested : layoutWithChannels (2, 2);
    EXPECT_EQ (instance->getBusesLayout(), expected);
    // Channel totals must follow the layout actually in place, not the last one requested.
    EXPECT_EQ (instance->getTotalNumInputChannels(), expected.getMainInputChannels());
    EXPECT_EQ (instance->getTotalNumOutputChannels(), expected.getMainOutputChannels());
}

// Mono-to-mono and stereo-to-stereo are accepted; mismatched counts in either direction are
// refused.
INSTANTIATE_TEST_SUITE_P (Layouts,
                          HostedLayoutTest,
                          testing::Values (LayoutCase { "Vst3MonoToMono", PluginFormat::vst3, 1, 1, true },
                                           LayoutCase { "Vst3StereoToStereo", PluginFormat::vst3, 2, 2, true },
                                           LayoutCase { "Vst3MonoToStereo", PluginFormat::vst3, 1, 2, false },
                                           LayoutCase { "Vst3StereoToMono", PluginFormat::vst3, 2, 1, false },
                                           LayoutCase { "Lv2StereoToStereo", PluginFormat::lv2, 2, 2, true }),
                          [] (const auto& paramInfo) { return paramInfo.param.name; });

using HostedPassThroughTest = HostedPluginTest<PassThroughCase>;

TEST_P (HostedPassThroughTest, TenSecondsPassBitExactlyAtRandomBlockSizes)
{
    // 4096 is also the upper bound for the random block lengths, so the instance is created and
    // prepared for the largest block it will meet.
    constexpr int maxBlockSize = 4096;
    const auto& passThroughCase = GetParam();
    const auto instance = host->createInstance (passThroughCase.format, sampleRate, maxBlockSize);
    ASSERT_NE (instance, nullptr);
    // Stops the test before any processing if this channel count is refused, because the
    // comparison needs matching input and output channels.
    ASSERT_TRUE (instance->setBusesLayout (layoutWithChannels (passThroughCase.numChannels, passThroughCase.numChannels)));

    instance->prepareToPlay (sampleRate, maxBlockSize);
    // The seed fixes both the signal and the sequence of block lengths, so a failure reproduces
    // exactly.
    juce::Random random (0x6d6f7276);
    // Ten seconds at 48000 Hz is 480000 samples per channel.
    const auto signal = makeTestSignal (passThroughCase.numChannels, 10 * (int) sampleRate, random);
    EXPECT_TRUE (passesBitExactly (*instance, signal, maxBlockSize, random));
    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats,
                          HostedPassThroughTest,
                          testing::Values (PassThroughCase { "Vst3Stereo", PluginFormat::vst3, 2 },
                                           PassThroughCase { "Vst3Mono", PluginFormat::vst3, 1 },
                                           PassThroughCase { "Lv2Stereo", PluginFormat::lv2, 2 }),
                          [] (const auto& paramInfo) { return paramInfo.param.name; });

using HostedLifecycleTest = HostedPluginTest<PluginFormat>;

// All instances live at once, as in a large session, so that instances sharing the loaded module
// cannot disturb one another; they are destroyed while still prepared, as a host closing a project does.
TEST_P (HostedLifecycleTest, HundredInstancesSurvivePrepareRunReleaseCyclesAtChangingRates)
{
    constexpr int numInstances = 100;
    constexpr int blockSize = 512;
    constexpr std::array<double, 5> sampleRates { 44100.0, 48000.0, 96000.0, 22050.0, 192000.0 };
    // The five rates are used in cycle: instance 7 gets index 7 % 5 = 2, which is 96000 Hz.
    const auto rateFor = [&] (int index) { return sampleRates[(size_t) index % sampleRates.size()]; };

    const auto format = GetParam();
    juce::Random random (0x6c696665);
    // 2048 stereo samples; every instance gets the same input, while the shared random keeps
    // drawing new block lengths.
    const auto signal = makeTestSignal (2, 4 * blockSize, random);
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;

    for (int i = 0; i < numInstances; ++i)
    {
        // All hundred are created before any is prepared, so every later step runs with all
        // instances alive at once.
        instances.push_back (host->createInstance (format, rateFor (i), blockSize));
        // ASSERT stops the test at the first instance that cannot be created and tags it with its
        // index.
        ASSERT_NE (instances.back(), nullptr) << "instance " << i;
    }

    for (int i = 0; i < numInstances; ++i)
        instances[(size_t) i]->prepareToPlay (rateFor (i), blockSize);

    // ASSERT_TRUE ends the test at the first instance whose output differs and names its index.
    for (int i = 0; i < numInstances; ++i)
        ASSERT_TRUE (passesBitExactly (*instances[(size_t) i], signal, blockSize, random)) << "instance " << i;

    // Every instance is released before any is prepared again.
    for (auto& instance : instances)
        instance->releaseResources();

    // Re-preparing at rateFor(i + 2) moves each instance two places along the list: instance 0
    // goes from 44100 to 96000 Hz and instance 4 from 192000 to 48000 Hz. Because the shift is not
    // a multiple of five and the rates are distinct, no instance keeps its earlier rate.
    for (int i = 0; i < numInstances; ++i)
        instances[(size_t) i]->prepareToPlay (rateFor (i + 2), blockSize);

    for (int i = 0; i < numInstances; ++i)
        ASSERT_TRUE (passesBitExactly (*instances[(size_t) i], signal, blockSize, random)) << "instance " << i << " re-prepared";

    // Destroys the instances here, still prepared, with no releaseResources after the second
    // round.
    instances.clear();
}

INSTANTIATE_TEST_SUITE_P (Formats,
                          HostedLifecycleTest,
                          testing::Values (PluginFormat::vst3, PluginFormat::lv2),
                          [] (const auto& paramInfo) { return toString (paramInfo.param); });
