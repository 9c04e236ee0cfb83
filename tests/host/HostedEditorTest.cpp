#include "HostedSettings.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int numOpenings = 50;
// Together longer than one period of the fastest readout timer, so that every window refreshes and paints.
constexpr int shownMilliseconds = 50;
constexpr int resizedMilliseconds = 25;
constexpr int minBlocksWhileShown = 4;

// Processes the same block over and over on a thread of its own, as a host's audio thread does, and checks that
// each one passes unchanged.
class AudioThread
{
public:
    AudioThread (juce::AudioPluginInstance& instanceToRun, const juce::AudioBuffer<float>& blockToProcess)
        : instance (instanceToRun),
          signal (blockToProcess)
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;

        if (thread.joinable())
            thread.join();
    }

    int getBlocksProcessed() const { return blocksProcessed.load(); }
    int getBlocksChanged() const { return blocksChanged.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> block (signal.getNumChannels(), signal.getNumSamples());
        juce::MidiBuffer midi;

        while (running)
        {
            block.makeCopyOf (signal, true);
            instance.processBlock (block, midi);

            for (int c = 0; c < block.getNumChannels(); ++c)
                if (std::memcmp (block.getReadPointer (c), signal.getReadPointer (c), sizeof (float) * (size_t) block.getNumSamples()) != 0)
                    ++blocksChanged;

            ++blocksProcessed;
        }
    }

    juce::AudioPluginInstance& instance;
    const juce::AudioBuffer<float>& signal;
    std::atomic<bool> running { true };
    std::atomic<int> blocksProcessed { 0 }, blocksChanged { 0 };
    std::thread thread { [this] { run(); } };
};

// Stored window states that the openings cycle through: every layout mode, the edit pane open and closed,
// every theme, and the fastest readout speed.
struct StoredWindow
{
    int layoutMode, width, height, editPaneOpen, themeIndex;
};

constexpr StoredWindow storedWindows[] {
    { 0, 250, 178, 0, 0 },
    { 1, 640, 92, 0, 1 },
    { 2, 250, 498, 1, 2 },
    { 3, 220, 520, 0, 3 },
    { 0, 500, 600, 1, 4 },
};

// Sizes a host gives the window at every opening, in this order: the three preset sizes, a free size, and one
// beyond the limits that the host has the plug-in bring back within them before it takes it.
struct HostResize
{
    int width, height, expectedWidth, expectedHeight;
};

constexpr HostResize hostResizes[] {
    { 640, 92, 640, 92 },
    { 250, 178, 250, 178 },
    { 220, 520, 220, 520 },
    { 500, 300, 500, 300 },
    { 900, 40, 760, 92 },
};

using HostedEditorTest = HostedPluginTest<PluginFormat>;
} // namespace

// Each window is shown as a DAW shows it: the host's editor in a window of its own on the desktop, resized by the
// host while the message loop runs, then closed by deleting the editor.
TEST_P (HostedEditorTest, OpensResizesAndClosesFiftyTimesWhileAudioRuns)
{
    const auto format = GetParam();
    const auto instance = host->createInstance (format, sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    instance->prepareToPlay (sampleRate, blockSize);
    juce::Random random (0x65646974);
    const auto signal = makeTestSignal (2, blockSize, random);

    for (int opening = 0; opening < numOpenings; ++opening)
    {
        SCOPED_TRACE ("opening " + std::to_string (opening));
        const auto& stored = storedWindows[(size_t) opening % std::size (storedWindows)];

        // As a host loading a project, each opening restores the settings first, then starts the audio.
        restoreChunk (format, *instance,
                      toChunk (makeSettings (stored.themeIndex, "1ff", stored.editPaneOpen, stored.width, stored.height, stored.layoutMode, 4)));
        AudioThread audio (*instance, signal);

        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        {
            juce::DocumentWindow window ("morvane", juce::Colours::black, juce::DocumentWindow::minimiseButton, true);
            window.setContentNonOwned (editor.get(), true);
            window.setVisible (true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (shownMilliseconds);

            EXPECT_TRUE (window.isOnDesktop());
            EXPECT_EQ (editor->getWidth(), stored.width);
            EXPECT_EQ (editor->getHeight(), stored.height);
            EXPECT_EQ (instance->getActiveEditor(), editor.get());

            // Every preset mode of the table opens at its preset size, which it keeps only until the first
            // resize to another size.
            auto expectedLayoutMode = stored.layoutMode;

            for (const auto& resize : hostResizes)
            {
                SCOPED_TRACE ("resized to " + std::to_string (resize.width) + "x" + std::to_string (resize.height));
                editor->setSize (resize.width, resize.height);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (resizedMilliseconds);

                if (resize.expectedWidth != stored.width || resize.expectedHeight != stored.height)
                    expectedLayoutMode = 0;

                EXPECT_EQ (editor->getWidth(), resize.expectedWidth);
                EXPECT_EQ (editor->getHeight(), resize.expectedHeight);

                const auto saved = savedSettings (format, *instance);
                ASSERT_NE (saved, nullptr);
                EXPECT_EQ (saved->getIntAttribute ("editorWidth"), resize.expectedWidth);
                EXPECT_EQ (saved->getIntAttribute ("editorHeight"), resize.expectedHeight);
                EXPECT_EQ (saved->getIntAttribute ("layoutMode"), expectedLayoutMode);
            }

            // However busy the machine, the window stays open until the audio thread has processed blocks under it.
            while (audio.getBlocksProcessed() < minBlocksWhileShown)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

            // Left at its last size for a while before it closes, as a user leaves it: JUCE's X11 embedding answers
            // each new size of the window it embeds with a message holding a raw pointer to itself (7.0.5 and 8.0.9
            // alike), which would reach a deleted editor if the window closed before it arrived.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (shownMilliseconds);
        }

        editor.reset();
        EXPECT_EQ (instance->getActiveEditor(), nullptr);

        audio.stop();
        EXPECT_GT (audio.getBlocksProcessed(), 0) << "no audio ran while the window was open";
        EXPECT_EQ (audio.getBlocksChanged(), 0) << "of " << audio.getBlocksProcessed() << " blocks";
    }

    instance->releaseResources();
}

// Not the LV2: JUCE's LV2 host (7.0.5 and 8.0.9) embeds the plug-in's view in a window of its own through that
// same embedding, whose new sizes its X11 event loop often handles only well after the resize, so on a loaded
// machine those messages still reach editors closed well after their last resize and the host crashes.
INSTANTIATE_TEST_SUITE_P (Formats,
                          HostedEditorTest,
                          testing::Values (PluginFormat::vst3),
                          [] (const auto& paramInfo) { return toString (paramInfo.param); });
