// Drives the built VST3 module through the bare SDK interfaces, so the test can make the calls a
// DAW makes even where JUCE's own hosting would never make them.

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Steinberg;

// Samples per block. It sets the maximum block size given to setupProcessing, the length of each
// process call, and the fixed length of every channel buffer.
constexpr int blockSize = 256;

// One parameterised case holds the input and output arrangement the test asks for and the result
// setBusArrangements must return. It also holds the arrangement both buses must report afterwards,
// which sets how many channels are processed.
struct ArrangementCase
{
    std::string name;
    Vst::SpeakerArrangement requestedInput, requestedOutput;
    tresult expectedResult;
    Vst::SpeakerArrangement keptArrangement;
};

// Lets googletest print a case by its name instead of dumping the struct's bytes.
void PrintTo (const ArrangementCase& arrangementCase, std::ostream* stream)
{
    *stream << arrangementCase.name;
}

template <typename Interface>
struct Releaser
{
    // Drops a reference with release() instead of delete, so a ComPtr gives reference-counted
    // plug-in objects back through their own interface.
    void operator() (Interface* object) const { object->release(); }
};

template <typename Interface>
using ComPtr = std::unique_ptr<Interface, Releaser<Interface>>;

// A fixed value in [-99/128, 99/128] that differs per channel, so audio copied from the wrong
// channel or index fails the comparison. For example, channel 1, index 2 gives (74 + 101) % 199 -
// 99 = 76, and 76 / 128 = 0.59375.
float testSample (int channel, int index)
{
    return (float) ((index * 37 + channel * 101) % 199 - 99) / 128.0f;
}

class RawVst3HostTest : public testing::TestWithParam<ArrangementCase>
{
protected:
    static void SetUpTestSuite()
    {
        // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than in the
        // middle of a test.
        module = dlopen (MORVANE_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (module, nullptr) << dlerror();

        using ModuleEntry = bool (*) (void*);
        using GetFactory = IPluginFactory* (PLUGIN_API*) ();

        const auto moduleEntry = reinterpret_cast<ModuleEntry> (dlsym (module, "ModuleEntry"));
        const auto getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
        ASSERT_NE (moduleEntry, nullptr);
        ASSERT_NE (getFactory, nullptr);
        // ModuleEntry receives the library handle and must succeed before the factory is
        // requested.
        ASSERT_TRUE (moduleEntry (module));

        factory = getFactory();
        ASSERT_NE (factory, nullptr);
    }

    // The factory is released before ModuleExit and dlclose, because its code lives in the module.
    // The null checks cover a SetUpTestSuite that stopped at a failed assertion.
    static void TearDownTestSuite()
    {
        if (factory != nullptr)
            factory->release();

        if (module != nullptr)
        {
            if (const auto moduleExit = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit")))
                moduleExit();

            dlclose (module);
        }

        factory = nullptr;
        module = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE (factory, nullptr);

        // Each audio effect class found replaces, and so releases, the instance created for the
        // previous match, so the last one is the one tested.
        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info {};

            if (factory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
                continue;

            void* object = nullptr;
            ASSERT_EQ (factory->createInstance (info.cid, Vst::IComponent_iid, &object), kResultOk);
            component.reset (static_cast<Vst::IComponent*> (object));
        }

        ASSERT_NE (component, nullptr);
        ASSERT_EQ (component->initialize (nullptr), kResultOk);

        void* object = nullptr;
        // The processor is the same object reached through a second interface and holds its own
        // reference.
        ASSERT_EQ (component->queryInterface (Vst::IAudioProcessor_iid, &object), kResultOk);
        processor.reset (static_cast<Vst::IAudioProcessor*> (object));
    }

    void TearDown() override
    {
        // The processor reference is dropped before terminate, and the component reference goes
        // last.
        processor.reset();

        if (component != nullptr)
            component->terminate();

        component.reset();
    }

    static inline void* module = nullptr;
    static inline IPluginFactory* factory = nullptr;

    ComPtr<Vst::IComponent> component;
    ComPtr<Vst::IAudioProcessor> processor;
};

// A host that ignores the answer keeps processing with the channel counts it had before asking,
// which are the ones the plug-in must still hold.
TEST_P (RawVst3HostTest, KeepsTheArrangementItProcessesWithAndPassesAudioUnchanged)
{
    const auto& param = GetParam();

    // Both buses are activated before the arrangement is requested, in the order a host uses.
    for (const auto direction : { Vst::kInput, Vst::kOutput })
        ASSERT_EQ (component->activateBus (Vst::kAudio, direction, 0, true), kResultOk);

    auto input = param.requestedInput;
    auto output = param.requestedOutput;
    // EXPECT rather than ASSERT, so the kept arrangement is still checked when the returned result
    // is wrong.
    EXPECT_EQ (processor->setBusArrangements (&input, 1, &output, 1), param.expectedResult);

    for (const auto direction : { Vst::kInput, Vst::kOutput })
    {
        Vst::SpeakerArrangement kept {};
        // After a refusal, both buses must still report the previous arrangement. For example, a
        // stereo input with mono output returns kResultFalse and both buses stay kStereo.
        ASSERT_EQ (processor->getBusArrangement (direction, 0, kept), kResultTrue);
        EXPECT_EQ (kept, param.keptArrangement);
    }

    // setupProcessing comes before setActive, and setProcessing comes after it.
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, 48000.0 };
    ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
    ASSERT_EQ (component->setActive (true), kResultOk);
    processor->setProcessing (true);

    // The channel count comes from the kept arrangement, so kStereo gives two buffers per bus, as
    // a host would use after ignoring a refusal.
    const auto numChannels = Vst::SpeakerArr::getChannelCount (param.keptArrangement);
    std::vector<std::array<float, blockSize>> inputChannels ((size_t) numChannels), outputChannels ((size_t) numChannels);
    std::vector<float*> inputPointers, outputPointers;

    for (int c = 0; c < numChannels; ++c)
    {
        for (int i = 0; i < blockSize; ++i)
            inputChannels[(size_t) c][(size_t) i] = testSample (c, i);

        inputPointers.push_back (inputChannels[(size_t) c].data());
        outputPointers.push_back (outputChannels[(size_t) c].data());
    }

    Vst::AudioBusBuffers inputBus {}, outputBus {};
    inputBus.numChannels = numChannels;
    inputBus.channelBuffers32 = inputPointers.data();
    outputBus.numChannels = numChannels;
    outputBus.channelBuffers32 = outputPointers.data();

    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = blockSize;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;

    // Output is refilled with 2.0 before each of three blocks. That value lies outside
    // testSample's range, so any sample the plug-in leaves unwritten fails the comparison.
    for (auto block = 0; block < 3; ++block)
    {
        for (auto& channel : outputChannels)
            channel.fill (2.0f);

        ASSERT_EQ (processor->process (data), kResultTrue);

        for (int c = 0; c < numChannels; ++c)
            EXPECT_EQ (outputChannels[(size_t) c], inputChannels[(size_t) c]) << "channel " << c << ", block " << block;
    }

    // Processing stops before deactivation, reversing the start-up order.
    processor->setProcessing (false);
    component->setActive (false);
}

using namespace Vst::SpeakerArr;

// The name lambda turns each case name into the test's suffix, so names must use only letters,
// digits and underscores. The last two cases expect a refusal that leaves both buses stereo.
INSTANTIATE_TEST_SUITE_P (Arrangements,
                          RawVst3HostTest,
                          testing::Values (ArrangementCase { "Mono", kMono, kMono, kResultTrue, kMono },
                                           ArrangementCase { "Stereo", kStereo, kStereo, kResultTrue, kStereo },
                                           ArrangementCase { "StereoInMonoOutAsArdourAsksOnAMonoTrack", kStereo, kMono, kResultFalse, kStereo },
                                           ArrangementCase { "MonoInStereoOut", kMono, kStereo, kResultFalse, kStereo }),
                          [] (const auto& testInfo) { return testInfo.param.name; });
} // namespace
