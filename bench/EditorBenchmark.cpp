/*
 * Registers the display's Google Benchmark cases: one full software-rendered paint for each window
 * in `windows`, and one refresh of the shown values. Both kinds first build a SteadyDisplay, which
 * feeds the processor a sine until its meters settle, stores the window and then refreshes the
 * editor until its waveform history is full. DisplayThread keeps an editor refreshing and painting
 * at displayRateHz on its own message thread while audio is timed elsewhere. printDisplayCostTable
 * joins the fastest paint and refresh times into the CPU share of one second of display.
 */
#include "BenchmarkSupport.h"
#include "EditorInspector.h"
#include "PluginEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace bench
{
namespace
{
// Used both as DisplayThread's frame rate and as the multiplier that turns per-frame times into
// one second's cost.
constexpr int displayRateHz = 12;

using Inspector = detail::EditorInspector;

// A steady sine at half scale for four seconds: every meter, the three-second loudness window too, settles.
void feedSteadySine (MorvaneAudioProcessor& processor, juce::AudioPlayHead& playHead)
{
    constexpr int blockSize = 512;
    prepareProcessor (processor, playHead, juce::AudioChannelSet::stereo(), blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto phaseStep = juce::MathConstants<double>::twoPi * 997.0 / sampleRate;
    auto phase = 0.0;

    // 4 * 48000 / 512 = 375 blocks, exactly 192000 samples, four seconds at the fixed rate.
    for (int block = 0; block < 4 * (int) sampleRate / blockSize; ++block)
    {
        for (int i = 0; i < blockSize; ++i, phase += phaseStep)
        {
            // The phase runs on across blocks, so the sine has no seam where one block meets the
            // next.
            const auto sample = 0.5f * (float) std::sin (phase);
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
        }

        processor.processBlock (buffer, midi);
    }
}

juce::Image imageFor (const juce::Component& component)
{
    // Sized once from the component, so the editor's size must be settled before this is called.
    return juce::Image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType());
}

// What one repaint of the window costs on Linux, where the peer draws with the software renderer: the editor
// and every child component.
void paintEntireEditor (MorvaneAudioProcessorEditor& editor, juce::Image& image)
{
    juce::Graphics g (image);
    editor.paintEntireComponent (g, true);
}

// A processor that has measured a steady signal under a playing host, and an editor open on it, shown long
// enough for a full waveform history and settled smoothing.
class SteadyDisplay
{
public:
    explicit SteadyDisplay (const Window& window)
    {
        // Order matters: the meters are fed first, and the window is stored before the editor
        // exists because a new editor reads it on construction.
        feedSteadySine (processor, playHead);
        storeWindow (processor, window);
        editor = std::make_unique<MorvaneAudioProcessorEditor> (processor);
        image = imageFor (*editor);

        // One refresh for each history entry fills the waveform history before anything is timed.
        for (size_t i = 0; i < Inspector::waveformHistory (*editor).size(); ++i)
            Inspector::refresh (*editor);
    }

    bool showsEveryValue() const
    {
        const auto& values = Inspector::displayValues (*editor);
        return values.bpmText != "--" && values.barBeatText != "--.--" && values.peakText != "-60";
    }

    MorvaneAudioProcessorEditor& getEditor() { return *editor; }
    juce::Image& getImage() { return image; }

private:
    FixedPlayHead playHead;
    MorvaneAudioProcessor processor;
    std::unique_ptr<MorvaneAudioProcessorEditor> editor;
    juce::Image image;
};

void paintCase (benchmark::State& state, const Window& window)
{
    SteadyDisplay display (window);

    // A display still showing a placeholder would draw less than it does in use, so the case fails
    // instead of timing it.
    if (! display.showsEveryValue())
    {
        state.SkipWithError ("the read-out misses a value");
        return;
    }

    for (auto _ : state)
    {
        paintEntireEditor (display.getEditor(), display.getImage());
        // Keeps the writes into the image from being dropped as unused.
        benchmark::ClobberMemory();
    }
}

void refreshCase (benchmark::State& state)
{
    // Only the default window is refreshed; the cost table adds this one time to every window's
    // paint time.
    SteadyDisplay display (windows[0]);

    for (auto _ : state)
    {
        Inspector::refresh (display.getEditor());
        benchmark::ClobberMemory();
    }
}

std::string paintCaseName (const Window& window)
{
    // For example "paint/largest"; printDisplayCostTable looks times up by this same name.
    return std::string ("paint/") + window.name;
}

constexpr const char* refreshCaseName = "refresh";
} // namespace

DisplayThread::DisplayThread (MorvaneAudioProcessor& processor)
    : thread ([this, &processor] { run (processor); })
{
    // Blocks until run has painted once, so a caller starts timing only with the editor already
    // drawing.
    firstFramePainted.wait();
}

DisplayThread::~DisplayThread()
{
    // Wakes run's wait at once; join waits until the editor has been destroyed on that thread
    // before the message thread is claimed back.
    stopRequested.signal();
    thread.join();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

void DisplayThread::run (MorvaneAudioProcessor& processor)
{
    using Clock = std::chrono::steady_clock;

    // Claimed before the editor is made, so it is built and painted on what JUCE treats as the
    // message thread.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    MorvaneAudioProcessorEditor editor (processor);
    auto image = imageFor (editor);
    // 1/12 s, about 83.3 ms, in clock ticks.
    const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (1.0 / displayRateHz));
    auto nextFrame = Clock::now();

    for (;;)
    {
        Inspector::tick (editor);
        paintEntireEditor (editor, image);

        // fetch_add returns the previous count, so only the first frame signals the constructor.
        if (framesPainted.fetch_add (1, std::memory_order_relaxed) == 0)
            firstFramePainted.signal();

        // Deadlines advance from the start by whole periods, so time spent painting doesn't push
        // later frames back.
        nextFrame += period;
        const auto untilNextFrame = std::chrono::duration_cast<std::chrono::milliseconds> (nextFrame - Clock::now());

        // When painting runs late the wait is clamped to 0 ms and only checks for a stop; a true
        // result means stop was signalled.
        if (stopRequested.wait (juce::jmax (0, (int) untilNextFrame.count())))
            return;
    }
}

void registerEditorBenchmarks()
{
    for (const auto& window : windows)
        benchmark::RegisterBenchmark (paintCaseName (window).c_str(), paintCase, window);

    benchmark::RegisterBenchmark (refreshCaseName, refreshCase);
}

void printDisplayCostTable (const FastestTimes& times)
{
    const auto refresh = times.find (refreshCaseName);

    // Every row includes the refresh time, so without it no table is printed.
    if (refresh == times.end())
        return;

    std::printf ("\nOne second of display at %d Hz: %d x (refreshValues + full paint), CPU time\n", displayRateHz, displayRateHz);
    std::printf ("%-9s %8s %9s %11s %14s\n", "window", "size", "paint ms", "refresh ms", "% of one core");

    for (const auto& window : windows)
    {
        const auto paint = times.find (paintCaseName (window));

        // A window whose paint case did not run, or failed, gets no row.
        if (paint == times.end())
            continue;

        const auto size = std::to_string (window.width) + "x" + std::to_string (window.height);
        // For example paint 2,000,000 ns and refresh 100,000 ns give 12 × 2,100,000 = 25,200,000
        // ns per second, printed as 2.000 and 0.1000 ms and 2.520 % of one core.
        const auto nanosecondsPerSecond = displayRateHz * (paint->second + refresh->second);

        std::printf ("%-9s %8s %9.4f %11.4f %14.3f\n",
                     window.name,
                     size.c_str(),
                     paint->second * 1.0e-6,
                     refresh->second * 1.0e-6,
                     nanosecondsPerSecond * 1.0e-9 * 100.0);
    }

    std::fflush (stdout);
}
} // namespace bench
