#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

enum class PluginFormat
{
    vst3,
    lv2
};

std::string toString (PluginFormat format);
void PrintTo (PluginFormat format, std::ostream* stream);

// Loads the bundles of the build tree through JUCE's own VST3 and LV2 hosting, as a DAW does.
class PluginHost
{
public:
    PluginHost();

    const juce::PluginDescription& getDescription (PluginFormat format) const;
    std::unique_ptr<juce::AudioPluginInstance> createInstance (PluginFormat format, double sampleRate, int blockSize);

private:
    juce::VST3PluginFormat vst3Format;
    juce::LV2PluginFormat lv2Format;
    juce::PluginDescription vst3Description, lv2Description;
};

// One host per suite scans for the bundles once and is gone before main shuts JUCE down.
template <typename Param>
class HostedPluginTest : public testing::TestWithParam<Param>
{
protected:
    static void SetUpTestSuite() { host = std::make_unique<PluginHost>(); }
    static void TearDownTestSuite() { host.reset(); }

    static inline std::unique_ptr<PluginHost> host;
};

// The plug-in's own chunk inside the blob that each wrapper hands the host, and the same blob
// with that chunk swapped while the wrapper's framing stays intact.
juce::MemoryBlock extractPluginChunk (PluginFormat format, const juce::MemoryBlock& hostState);
juce::MemoryBlock replacePluginChunk (PluginFormat format, const juce::MemoryBlock& hostState, const juce::MemoryBlock& pluginChunk);

// Uniform noise in [-1, 1) sprinkled with signed zeros, denormals and levels beyond full scale.
juce::AudioBuffer<float> makeTestSignal (int numChannels, int numSamples, juce::Random& random);

// Runs the signal through the instance in blocks of 1 to maxBlockSize samples, chosen at random,
// and compares every output sample with its input bit for bit.
testing::AssertionResult passesBitExactly (juce::AudioPluginInstance& instance,
                                           const juce::AudioBuffer<float>& signal,
                                           int maxBlockSize,
                                           juce::Random& random);
