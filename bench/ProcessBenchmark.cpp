/*
 * Builds and runs the benchmark program: processBlock for each channel layout and block size next
 * to a baseline that only reads each sample, processBlock with the largest window open on a
 * DisplayThread, the loudness level pass for each instruction set this CPU has, and the editor
 * cases. FastestRunReporter prints every run and keeps the fastest CPU time per case name. After
 * the runs, main prints ratio tables that find pairs of cases by the names caseName builds, then
 * the display cost table.
 */
#include "BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>

namespace
{
using namespace bench;

// Both registration and printRatioTable walk this array and `layouts`, so the table rows follow
// the registered cases.
constexpr int blockSizes[] = { 32, 512, 4096 };

struct Layout
{
    const char* name;
    juce::AudioChannelSet channels;
};

const Layout layouts[] = { { "stereo", juce::AudioChannelSet::stereo() }, { "mono", juce::AudioChannelSet::mono() } };

std::string caseName (const char* kind, const char* variant, int blockSize)
{
    // For example caseName ("process", "stereo", 512) gives "process/stereo/512"; the ratio tables
    // rebuild these names to find times, so both sides must agree.
    return std::string (kind) + "/" + variant + "/" + std::to_string (blockSize);
}

juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    // A fixed seed gives every case and run the same noise, each sample in [-0.5, 0.5).
    juce::Random random (0x6d6f72);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);

    return buffer;
}

void setFramesProcessed (benchmark::State& state, int blockSize)
{
    // For example 1,000,000 iterations of 512 frames count 512,000,000 frames.
    const auto frames = (int64_t) state.iterations() * blockSize;
    state.SetItemsProcessed (frames);
    // kIsRate divides the frame count by the run's time and kInvert flips it, giving seconds per
    // frame: 2 s over 512,000,000 frames is about 3.9 ns.
    state.counters["time/frame"] = benchmark::Counter ((double) frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void processBlockCase (benchmark::State& state, const Layout& layout, int blockSize)
{
    MorvaneAudioProcessor processor;
    FixedPlayHead playHead;
    prepareProcessor (processor, playHead, layout.channels, blockSize);

    auto buffer = makeNoise (layout.channels.size(), blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::ClobberMemory();
    }

    setFramesProcessed (state, blockSize);
}

// The same while the largest window is open on the message thread, reading the meters and painting 12 times a
// second: what the audio thread pays for a window, through the shared meter values and the shared caches.
void processBlockWithEditorCase (benchmark::State& state, const Layout& layout, int blockSize)
{
    MorvaneAudioProcessor processor;
    FixedPlayHead playHead;
    prepareProcessor (processor, playHead, layout.channels, blockSize);
    // Stored before DisplayThread is made, so its editor opens in the largest window with the edit
    // pane.
    storeWindow (processor, largestWindow);

    auto buffer = makeNoise (layout.channels.size(), blockSize);
    juce::MidiBuffer midi;
    // The constructor returns after the first paint, so the editor is already drawing when timing
    // starts; it stops when this function returns.
    DisplayThread display (processor);

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::ClobberMemory();
    }

    // Shows how many frames were painted alongside the audio timing.
    state.counters["frames painted"] = display.getFramesPainted();
    setFramesProcessed (state, blockSize);
}

// The cheapest thing a plug-in can do with a block: read every sample once.
float sumOfChannel (const float* samples, int numSamples) noexcept
{
    // Sixteen independent sums let the compiler vectorise the loop without reordering a single
    // sum; for 20 samples, one step of 16 runs and the last 4 go to lane 0.
    constexpr int lanes = 16;
    float lanesSum[lanes] = {};
    int i = 0;

    for (; i + lanes <= numSamples; i += lanes)
        for (int lane = 0; lane < lanes; ++lane)
            lanesSum[lane] += samples[i + lane];

    for (; i < numSamples; ++i)
        lanesSum[0] += samples[i];

    auto total = 0.0f;

    for (auto s : lanesSum)
        total += s;

    return total;
}

float sumOfSamples (const juce::AudioBuffer<float>& buffer) noexcept
{
    auto total = 0.0f;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        total += sumOfChannel (buffer.getReadPointer (c), buffer.getNumSamples());

    return total;
}

void baselineCase (benchmark::State& state, const Layout& layout, int blockSize)
{
    const auto buffer = makeNoise (layout.channels.size(), blockSize);

    for (auto _ : state)
    {
        auto sum = sumOfSamples (buffer);
        // Keeps the sum, and so the reads, from being dropped.
        benchmark::DoNotOptimize (sum);
        benchmark::ClobberMemory();
    }

    setFramesProcessed (state, blockSize);
}

// The level pass alone, one channel, with each instruction set that this CPU has.
void levelPassCase (benchmark::State& state, LoudnessMeter::InstructionSet set, int blockSize)
{
    const auto buffer = makeNoise (1, blockSize);

    for (auto _ : state)
    {
        // Uses the chosen instruction set directly, so each set is timed on its own.
        auto levels = LoudnessMeter::measureSamples (buffer.getReadPointer (0), blockSize, set);
        benchmark::DoNotOptimize (levels);
    }

    setFramesProcessed (state, blockSize);
}

// Passes every run on to the console and keeps the CPU time per iteration of each case for the tables.
class FastestRunReporter final : public benchmark::ConsoleReporter
{
public:
    // Tabular output puts counters such as time/frame in columns of their own.
    FastestRunReporter() : benchmark::ConsoleReporter (OO_Tabular) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            // Failed cases and aggregate rows such as mean or median are skipped, so only single
            // repetitions compete.
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;

            // The CPU time is in the run's time unit; for example 3.2 in microseconds gives 3.2 ×
            // 1e9 / 1e6 = 3200 ns.
            const auto nanoseconds = run.GetAdjustedCPUTime() * 1.0e9 / benchmark::GetTimeUnitMultiplier (run.time_unit);
            const auto name = run.run_name.function_name;

            // Repetitions keep their fastest run: the least disturbed by the rest of the machine.
            if (const auto found = fastestTimes.find (name); found == fastestTimes.end() || nanoseconds < found->second)
                fastestTimes[name] = nanoseconds;
        }
    }

    const FastestTimes& getFastestTimes() const noexcept { return fastestTimes; }

private:
    FastestTimes fastestTimes;
};

void printRatioTable (const FastestTimes& times, const char* title, const char* kind, const char* referenceKind)
{
    const auto column = std::string (kind) + " ns/frame";
    const auto referenceColumn = std::string (referenceKind) + " ns/frame";
    // The numeric columns are as wide as their headers.
    const auto width = (int) column.size(), referenceWidth = (int) referenceColumn.size();
    auto printedTitle = false;

    for (const auto& layout : layouts)
    {
        for (auto blockSize : blockSizes)
        {
            const auto measured = times.find (caseName (kind, layout.name, blockSize));
            const auto reference = times.find (caseName (referenceKind, layout.name, blockSize));

            // Pairs where either case did not run, was filtered out or failed get no row.
            if (measured == times.end() || reference == times.end())
                continue;

            // exchange returns the old flag, so the title prints once and only when a row follows.
            if (! std::exchange (printedTitle, true))
            {
                std::printf ("\n%s (CPU time per frame)\n", title);
                std::printf ("%-8s %6s %*s %*s %7s\n", "layout", "frames", width, column.c_str(), referenceWidth, referenceColumn.c_str(), "ratio");
            }

            // Time per iteration over the block size is time per frame; for example 51,200 ns
            // against 5,120 ns at 512 frames prints 100.0000, 10.0000 and a ratio of 10.00.
            std::printf ("%-8s %6d %*.4f %*.4f %7.2f\n",
                         layout.name,
                         blockSize,
                         width,
                         measured->second / blockSize,
                         referenceWidth,
                         reference->second / blockSize,
                         measured->second / reference->second);
        }
    }

    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    // Kept alive through main so the editors and MessageManager used by the display cases have
    // JUCE set up.
    juce::ScopedJuceInitialiser_GUI juce;

    for (const auto& layout : layouts)
    {
        for (auto blockSize : blockSizes)
        {
            benchmark::RegisterBenchmark (caseName ("process", layout.name, blockSize).c_str(), processBlockCase, layout, blockSize);
            benchmark::RegisterBenchmark (caseName ("baseline", layout.name, blockSize).c_str(), baselineCase, layout, blockSize);
        }
    }

    // Registered for stereo only, so the second ratio table has no mono rows.
    for (auto blockSize : blockSizes)
        benchmark::RegisterBenchmark (caseName ("processWithEditor", layouts[0].name, blockSize).c_str(),
                                      processBlockWithEditorCase, layouts[0], blockSize);

    const std::pair<const char*, LoudnessMeter::InstructionSet> instructionSets[] = {
        { "plain", LoudnessMeter::InstructionSet::plain },
        { "sse2", LoudnessMeter::InstructionSet::sse2 },
        { "avx2", LoudnessMeter::InstructionSet::avx2 },
        { "avx512", LoudnessMeter::InstructionSet::avx512 },
    };

    // Only sets this CPU reports are registered, so the levels cases vary from machine to machine.
    for (const auto& [name, set] : instructionSets)
        if (LoudnessMeter::hasInstructionSet (set))
            for (auto blockSize : blockSizes)
                benchmark::RegisterBenchmark (caseName ("levels", name, blockSize).c_str(), levelPassCase, set, blockSize);

    registerEditorBenchmarks();

    benchmark::Initialize (&argc, argv);

    // Stops with exit code 1 when flags that the library doesn't know are left over.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    // The tables are printed after every run, from the times the reporter kept.
    const auto& times = reporter.getFastestTimes();
    printRatioTable (times, "processBlock / baseline", "process", "baseline");
    printRatioTable (times, "processBlock with the largest window open / without", "processWithEditor", "process");
    printDisplayCostTable (times);
    return 0;
}
