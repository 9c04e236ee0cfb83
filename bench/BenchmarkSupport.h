#pragma once

#include "PluginProcessor.h"

#include <atomic>
#include <map>
#include <string>
#include <thread>

namespace bench
{
constexpr double sampleRate = 48000.0;

// CPU time per iteration of each case by name, the fastest run of its repetitions.
using FastestTimes = std::map<std::string, double>;

class FixedPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setPpqPosition (17.5);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (true);
        return info;
    }
};

inline void prepareProcessor (MorvaneAudioProcessor& processor, juce::AudioPlayHead& playHead,
                              const juce::AudioChannelSet& channels, int blockSize)
{
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (channels);
    buses.outputBuses.add (channels);
    processor.setBusesLayout (buses);
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

struct Window
{
    const char* name;
    int layoutMode; // as the processor stores it: 0 Custom, 1 Top Strip, 2 Mini Tile, 3 Sidebar
    int width, height;
    bool editPaneOpen;
};

// The window opens in these; the last is the largest there is, with the edit pane's controls.
inline constexpr Window windows[] = {
    { "default", 0, 250, 178, false },
    { "topStrip", 1, 640, 92, false },
    { "sidebar", 3, 220, 520, false },
    { "largest", 0, 760, 720, true },
};

inline constexpr const Window& largestWindow = windows[3];

// What a new editor reads from the processor to open in this window, and at the fastest readout rate.
inline void storeWindow (MorvaneAudioProcessor& processor, const Window& window)
{
    processor.setLayoutMode (window.layoutMode);
    processor.setEditorSize (window.width, window.height);
    processor.setEditPaneOpen (window.editPaneOpen);
    processor.setReadoutSpeedIndex (MorvaneAudioProcessor::numReadoutSpeeds - 1);
}

// An open editor as a host shows it: made on a thread of its own that is JUCE's message thread while it
// lives, refreshed and painted in full 12 times a second until destroyed. The constructor returns once the
// first frame is painted; the destructor hands the message thread back to the thread that destroys it.
class DisplayThread
{
public:
    explicit DisplayThread (MorvaneAudioProcessor&);
    ~DisplayThread();

    int getFramesPainted() const noexcept { return framesPainted.load (std::memory_order_relaxed); }

private:
    void run (MorvaneAudioProcessor&);

    juce::WaitableEvent firstFramePainted, stopRequested;
    std::atomic<int> framesPainted { 0 };
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (DisplayThread)
};

void registerEditorBenchmarks();
void printDisplayCostTable (const FastestTimes&);
} // namespace bench
