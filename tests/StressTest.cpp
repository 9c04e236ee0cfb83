/*
 * Runs one processor under four threads at once: an audio thread, a thread polling meters and
 * calling setters, a thread saving and restoring state, and the test's own message thread driving
 * and painting an editor. Each worker object owns a fixed-seed generator, its counters and its
 * Violations, so runs repeat their choices though not their timing. The threads meet at a spin
 * barrier, loop until Quotas has seen every minimum met, and are joined before anything is read.
 * The checks are value checks: audio must pass unchanged, published meter readings must be values
 * the audio could produce, and getters and saved state must stay in range.
 */
#include "EditorInspector.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
// What each thread does at least; every thread goes on until all four have done theirs.
constexpr int64_t minBlocks = 20000;
constexpr int64_t minSnapshots = 20000;
constexpr int64_t minStateCalls = 2000;
constexpr int64_t minPaints = 100;
// The largest block ever processed and the size given to prepareToPlay; both scratch buffers are
// allocated at this size.
constexpr int maxBlockSize = 4096;
constexpr int numChannels = 2;
constexpr double sampleRate = 48000.0;

constexpr auto inf = std::numeric_limits<float>::infinity();
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

// Every block that is not silent has exactly one of these as its sample peak, so any published
// peak that is not one of their levels (or a non-finite value from a hostile block) is torn or stale garbage.
constexpr float blockPeaks[] { 1.0e-6f, 0.001f, 0.125f, 0.5f, 1.0f, 4.0f };
// The highest peak any block reaches, used as the ceiling for the RMS reading.
const auto loudestDb = MorvaneAudioProcessor::peakToDb (4.0f);
// Loudness ceiling: 10·log10(16) − 0.691 ≈ 11.35, the loudness formula's offset applied to a mean
// square of 16, that is samples at the loudest peak of 4; the 1e-3 absorbs rounding.
const auto loudestLufs = (float) (10.0 * std::log10 (16.0) - 0.691) + 1.0e-3f;

// One host position for the fake play head, with the bar and beat the snapshot may report. For
// example, 90 BPM at ppq 17.5 in 4/4 is 4 whole bars plus 1.5 quarters, so bar 5, beat 2.
struct Transport
{
    double bpm;
    double ppq;
    int numerator, denominator;
    int32_t bar, beat;
};

// Includes a zero time signature, a negative position and ppq 4e9, whose bar 1000000001 (4e9 / 4 +
// 1) still fits an int32.
const Transport transports[] {
    { 120.0, 0.0, 4, 4, 1, 1 },
    { 90.0, 17.5, 4, 4, 5, 2 },
    { 140.0, 7.0, 3, 4, 3, 2 },
    { 60.0, 2.9, 6, 8, 1, 6 },
    { 174.0, 5.0, 0, 0, 2, 1 },
    { 100.0, -3.0, 4, 4, 1, 1 },
    { 128.5, 1234.25, 7, 8, 353, 5 },
    { 200.0, 4.0e9, 4, 4, 1000000001, 1 },
};

// A published reading is a value the audio thread computed, or the default, bit for bit: these compare exactly.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wfloat-equal")

bool isPublishedPeak (float db)
{
    // NaN and infinities pass because hostile blocks carry non-finite samples; any finite value
    // must equal one level's dB exactly.
    return std::isnan (db) || std::isinf (db)
           || std::any_of (std::begin (blockPeaks), std::end (blockPeaks),
                           [db] (float peak) { return MorvaneAudioProcessor::peakToDb (peak) == db; });
}

bool isPublishedHeadroom (float db)
{
    // Headroom is accepted only as zero or as the exact negation of one level's peak in dB.
    return db == 0.0f
           || std::any_of (std::begin (blockPeaks), std::end (blockPeaks),
                           [db] (float peak) { return -MorvaneAudioProcessor::peakToDb (peak) == db; });
}

// The bounds are inclusive and apply only to finite values.
bool isWithinOrNonFinite (float value, float lowest, float highest)
{
    return ! std::isfinite (value) || (value >= lowest && value <= highest);
}

// The member pointer picks one column of the table; the value must equal the default, zero, or
// that column in any row, not necessarily the row fed with the current block.
template <typename Field>
bool isReportedTransportField (Field value, Field Transport::*field)
{
    return value == Field {}
           || std::any_of (std::begin (transports), std::end (transports),
                           [&] (const Transport& t) { return t.*field == value; });
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// Each thread keeps its own record, read only after the threads are joined.
struct Violations
{
    // Counts every failure but keeps the text of the first only; the post-increment makes count 0
    // the test for the first.
    void check (bool ok, const char* what, double value)
    {
        if (! ok && count++ == 0)
            first = std::string (what) + ": " + std::to_string (value);
    }

    // Both bounds are inclusive; the value becomes a double only for the message.
    void checkWithin (const char* what, int64_t value, int64_t lowest, int64_t highest)
    {
        check (value >= lowest && value <= highest, what, (double) value);
    }

    int count = 0;
    std::string first;
};

void expectNone (const Violations& violations, const char* thread)
{
    EXPECT_EQ (violations.count, 0) << thread << ": first violation: " << violations.first;
}

// Only the audio thread sets position, between blocks and on the same thread as processBlock, so
// the play head is never written while it is read. An empty Optional plays a host that gives no
// position.
class FakePlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    juce::Optional<PositionInfo> position;
};

// Half the draws are the type's own minimum or maximum and half are uniform in the inclusive
// range. With lowest −3 and highest 8, cases 0 and 1 give INT_MIN and INT_MAX, and cases 2 and 3
// give −3 through 8.
template <typename Int>
Int anyInt (std::mt19937& random, Int lowest, Int highest)
{
    switch (random() % 4)
    {
        case 0: return std::numeric_limits<Int>::min();
        case 1: return std::numeric_limits<Int>::max();
        default: return std::uniform_int_distribution<Int> (lowest, highest) (random);
    }
}

//==============================================================================
class AudioThread
{
public:
    explicit AudioThread (MorvaneAudioProcessor& p) : processor (p)
    {
        // Two blocks' worth of noise in [−1, 1), so each channel of any block can take a window of
        // it at a random offset.
        std::uniform_real_distribution<float> unit (-1.0f, 1.0f);

        for (auto& x : noise)
            x = unit (random);
    }

    // Builds one block, fills it, picks a host position, keeps a copy, processes, and requires
    // every sample to come back bit for bit unchanged.
    void processOneBlock()
    {
        const auto numSamples = pickBlockSize();
        // Wraps the preallocated storage at the chosen length instead of allocating a new buffer
        // for each block.
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), numChannels, numSamples);
        fillAudio (block);
        pickPosition();

        for (int c = 0; c < numChannels; ++c)
            std::memcpy (original.getWritePointer (c), block.getReadPointer (c), sizeof (float) * (size_t) numSamples);

        processor.processBlock (block, midi);

        for (int c = 0; c < numChannels; ++c)
            violations.check (std::memcmp (original.getReadPointer (c), block.getReadPointer (c), sizeof (float) * (size_t) numSamples) == 0,
                              "audio changed in a block of size", numSamples);

        ++blocks;

        // About one block in 500 restarts playback at another rate, half the time after
        // releaseResources, while the other threads keep running.
        if (random() % 500 == 0)
        {
            constexpr double rates[] { 44100.0, 48000.0, 96000.0 };

            if (random() % 2 == 0)
                processor.releaseResources();

            processor.prepareToPlay (rates[random() % std::size (rates)], maxBlockSize);
            ++restarts;
        }
    }

    Violations violations;
    int64_t blocks = 0;
    int64_t restarts = 0;

private:
    int pickBlockSize()
    {
        constexpr int awkwardSizes[] { 1, 2, 3, 31, 480, 512, 4095, maxBlockSize };

        // A quarter of blocks take an awkward size, a quarter 1 to 64 samples, and half any size
        // up to maxBlockSize; none exceeds the prepared size.
        switch (random() % 4)
        {
            case 0: return awkwardSizes[random() % std::size (awkwardSizes)];
            case 1: return 1 + (int) (random() % 64);
            default: return 1 + (int) (random() % maxBlockSize);
        }
    }

    // 3 in 20 blocks are silent, 1 in 20 hostile, and the rest scaled noise; every block that is
    // not silent peaks at exactly one level from blockPeaks.
    void fillAudio (juce::AudioBuffer<float>& block)
    {
        const auto numSamples = block.getNumSamples();
        const auto kind = random() % 20;

        if (kind < 3)
        {
            block.clear();
            return;
        }

        const auto peak = blockPeaks[random() % std::size (blockPeaks)];

        if (kind == 3)
        {
            // Only ±peak and non-finite samples: a peak scan confused by NaN still lands on a level of the set.
            constexpr float hostile[] { nan, inf, -inf };

            // Alternating ±peak on both channels, after which three random samples, possibly the
            // same one, become NaN or an infinity.
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < numSamples; ++i)
                    block.setSample (c, i, (i % 2 == 0 ? peak : -peak));

            for (int n = 0; n < 3; ++n)
                block.setSample ((int) (random() % numChannels), (int) (random() % (unsigned) numSamples),
                                 hostile[random() % std::size (hostile)]);

            return;
        }

        for (int c = 0; c < numChannels; ++c)
        {
            // The window always fits: with 8192 noise samples, a block of 4096 takes an offset
            // from 0 to 4096.
            const auto offset = random() % (noise.size() - (size_t) numSamples + 1);
            juce::FloatVectorOperations::multiply (block.getWritePointer (c), noise.data() + offset, peak, numSamples);
        }

        // Noise times peak stays at or below peak, so this one sample at ±peak makes the block's
        // peak exactly peak.
        block.setSample ((int) (random() % numChannels), (int) (random() % (unsigned) numSamples),
                         random() % 2 == 0 ? peak : -peak);
    }

    void pickPosition()
    {
        const auto& transport = transports[random() % std::size (transports)];
        // Variant 9 removes the play head, 8 gives no position, 7 omits the tempo, 6 omits
        // position and time signature, and 0 to 5 give all of them.
        const auto variant = random() % 10;

        if (variant == 9)
        {
            processor.setPlayHead (nullptr);
            return;
        }

        processor.setPlayHead (&playHead);

        if (variant == 8)
        {
            playHead.position = {};
            return;
        }

        juce::AudioPlayHead::PositionInfo info;
        info.setIsPlaying (random() % 2 == 0);

        if (variant != 7)
            info.setBpm (transport.bpm);

        if (variant != 6)
        {
            info.setPpqPosition (transport.ppq);
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature { transport.numerator, transport.denominator });
        }

        playHead.position = info;
    }

    MorvaneAudioProcessor& processor;
    std::mt19937 random { 1 };
    std::vector<float> noise = std::vector<float> (2 * maxBlockSize);
    juce::AudioBuffer<float> storage { numChannels, maxBlockSize };
    juce::AudioBuffer<float> original { numChannels, maxBlockSize };
    juce::MidiBuffer midi;
    FakePlayHead playHead;
};

//==============================================================================
// Polls the snapshot and calls the setters with any value, as an editor does but far faster than a painting one.
class SettingsThread
{
public:
    explicit SettingsThread (MorvaneAudioProcessor& p) : processor (p) {}

    // One snapshot read, one setter call, then every getter must still be in range despite the
    // setters' extreme arguments.
    void pollAndEdit()
    {
        checkSnapshot (processor.getMeterSnapshot());
        ++snapshots;

        callOneSetter();
        ++setterCalls;
        checkSettings();
    }

    Violations violations;
    int64_t snapshots = 0;
    int64_t setterCalls = 0;

private:
    void checkSettings()
    {
        // The tile mask must stay nonzero and within the nine low bits 0x1FF.
        violations.checkWithin ("theme index", processor.getThemeIndex(), 0, 4);
        violations.checkWithin ("tile mask", processor.getTileMask(), 1, 0x1FF);
        violations.checkWithin ("editor width", processor.getEditorWidth(), 220, 760);
        violations.checkWithin ("editor height", processor.getEditorHeight(), 92, 720);
        violations.checkWithin ("layout mode", processor.getLayoutMode(), 0, 3);
        violations.checkWithin ("readout speed", processor.getReadoutSpeedIndex(), 0, 4);
    }

    void checkSnapshot (const MorvaneAudioProcessor::MeterSnapshot& s)
    {
        violations.check (isPublishedPeak (s.inputPeakDb), "input peak", s.inputPeakDb);
        violations.check (isPublishedPeak (s.outputPeakDb), "output peak", s.outputPeakDb);
        violations.check (isPublishedHeadroom (s.headroomDb), "headroom", s.headroomDb);
        // Crest is the only reading that must always be finite, and it may not be negative.
        violations.check (std::isfinite (s.crestDb) && s.crestDb >= 0.0f, "crest", s.crestDb);
        violations.check (isWithinOrNonFinite (s.rmsDb, -100.0f, loudestDb), "rms", s.rmsDb);
        violations.check (isWithinOrNonFinite (s.momentaryLufs, -120.7f, loudestLufs), "momentary loudness", s.momentaryLufs);
        violations.check (isWithinOrNonFinite (s.shortTermLufs, -120.7f, loudestLufs), "short-term loudness", s.shortTermLufs);
        violations.check (isReportedTransportField (s.bpm, &Transport::bpm), "bpm", s.bpm);
        violations.check (isReportedTransportField (s.bar, &Transport::bar), "bar", s.bar);
        violations.check (isReportedTransportField (s.beat, &Transport::beat), "beat", s.beat);
    }

    void callOneSetter()
    {
        // Indices and sizes run past their ranges and hit the integer extremes; the default case
        // reads with the same bad indices.
        switch (random() % 9)
        {
            case 0: processor.setThemeIndex (anyInt (random, -3, 8)); break;
            case 1: processor.setThemeColourOverride (anyInt (random, -2, 7), anyInt (random, -2, 9), juce::Colour ((juce::uint32) random())); break;
            case 2: processor.clearThemeColourOverrides (anyInt (random, -2, 7)); break;
            case 3: processor.setTileMask (anyInt<uint32_t> (random, 0, 0x400)); break;
            case 4: processor.setEditPaneOpen (random() % 2 == 0); break;
            case 5: processor.setEditorSize (anyInt (random, -100, 1200), anyInt (random, -100, 1200)); break;
            case 6: processor.setLayoutMode (anyInt (random, -2, 6)); break;
            case 7: processor.setReadoutSpeedIndex (anyInt (random, -2, 7)); break;
            default: juce::ignoreUnused (processor.getThemeColourOverride (anyInt (random, -2, 7), anyInt (random, -2, 9)), processor.getEditPaneOpen()); break;
        }
    }

    MorvaneAudioProcessor& processor;
    std::mt19937 random { 2 };
};

//==============================================================================
// An open window on JUCE's message thread, refreshed and painted as fast as it goes while it changes what a user
// can change; now and then it is closed and opened again.
class EditorOnMessageThread
{
public:
    // Opens at once, so editor is never null when refreshPaintAndChange runs.
    explicit EditorOnMessageThread (MorvaneAudioProcessor& p) : processor (p) { open(); }

    void refreshPaintAndChange()
    {
        Inspector::tick (*editor);

        // Mostly the partial repaints a window system asks for, of a region the window uncovers; now and then the
        // whole window with its controls.
        {
            // The image is at least as large as the biggest editor size the settings checks allow,
            // 760 by 720.
            juce::Graphics g (image);
            const auto bounds = editor->getLocalBounds();

            // Every eighth paint covers the whole component; the rest paint a 64 by 64 region at a
            // random point, clipped to the bounds.
            if (paints % 8 == 0)
            {
                g.reduceClipRegion (bounds);
                editor->paintEntireComponent (g, true);
            }
            else
            {
                // jmax keeps the modulus at 1 or more, so an editor of zero width or height cannot
                // divide by zero.
                const auto x = (int) (random() % (unsigned) juce::jmax (1, bounds.getWidth()));
                const auto y = (int) (random() % (unsigned) juce::jmax (1, bounds.getHeight()));
                g.reduceClipRegion (juce::Rectangle<int> (x, y, 64, 64).getIntersection (bounds));
                editor->paint (g);
            }
        }

        ++paints;
        changeOneSetting();

        // About one round in 25 closes the editor and opens a new one.
        if (random() % 25 == 0)
            open();
    }

    int64_t paints = 0;
    int64_t windowsOpened = 0;

private:
    using Inspector = detail::EditorInspector;

    void open()
    {
        // The old editor is destroyed before the new one is built, so two never exist at once.
        editor.reset();
        editor = std::make_unique<MorvaneAudioProcessorEditor> (processor);
        ++windowsOpened;
    }

    // Synchronous notifications run each control's callback on this thread now, so the processor's
    // settings change from the message thread while the other threads change them too.
    void changeOneSetting()
    {
        auto& e = *editor;
        const auto pick = [this] (int lowest, int highest) { return std::uniform_int_distribution<int> (lowest, highest) (random); };

        switch (random() % 9)
        {
            case 0: Inspector::themeBox (e).setSelectedId (pick (1, 5), juce::sendNotificationSync); break;
            case 1: Inspector::layoutBox (e).setSelectedId (pick (1, 4), juce::sendNotificationSync); break;
            case 2:
            {
                auto& toggle = Inspector::tileToggle (e, pick (0, 8));
                toggle.setToggleState (! toggle.getToggleState(), juce::sendNotificationSync);
                break;
            }
            case 3: Inspector::colourSlider (e, pick (0, 5), pick (0, 2)).setValue (pick (0, 255), juce::sendNotificationSync); break;
            case 4: e.setSize (pick (220, 760), pick (92, 720)); break;
            // A size beyond the limits, for the editor's constraints to bring back in range.
            case 5: e.setBoundsConstrained ({ pick (-100, 2000), pick (-100, 2000) }); break;
            case 6: Inspector::editButton (e).onClick(); break;
            case 7: Inspector::readoutSpeedBox (e).setSelectedId (pick (1, 5), juce::sendNotificationSync); break;
            default: Inspector::resetColoursButton (e).onClick(); break;
        }
    }

    MorvaneAudioProcessor& processor;
    std::unique_ptr<MorvaneAudioProcessorEditor> editor;
    juce::Image image { juce::Image::ARGB, 760, 840, false };
    std::mt19937 random { 5 };
};

//==============================================================================
class StateThread
{
public:
    StateThread (MorvaneAudioProcessor& p, std::vector<juce::MemoryBlock> blobsToRestore)
        : processor (p), blobs (std::move (blobsToRestore))
    {
    }

    // A quarter of calls save and check, a quarter try a bad pointer or size, and half restore one
    // of the blobs.
    void saveOrRestore()
    {
        ++stateCalls;

        switch (random() % 4)
        {
            case 0: checkSavedState(); break;
            case 1: restoreEdgeCase(); break;
            default:
            {
                const auto& blob = blobs[random() % blobs.size()];
                processor.setStateInformation (blob.getData(), (int) blob.getSize());
                break;
            }
        }
    }

    Violations violations;
    int64_t stateCalls = 0;

private:
    void checkSavedState()
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        // A missing attribute reads as −1 and a missing tile mask as 0, so an absent field fails
        // its range as an out-of-range one does.
        violations.check (xml != nullptr && xml->hasTagName ("MorvaneState"), "unreadable saved state of size", (double) blob.getSize());

        if (xml == nullptr)
            return;

        // Each attribute is saved from a clamped field, so it must lie in range whatever the other threads wrote.
        const auto saved = [&xml] (const char* name) { return xml->getIntAttribute (name, -1); };
        violations.checkWithin ("saved theme index", saved ("themeIndex"), 0, 4);
        violations.checkWithin ("saved tile mask", (uint32_t) xml->getStringAttribute ("tileMask").getHexValue64(), 1, 0x1FF);
        violations.checkWithin ("saved pane flag", saved ("editPaneOpen"), 0, 1);
        violations.checkWithin ("saved width", saved ("editorWidth"), 220, 760);
        violations.checkWithin ("saved height", saved ("editorHeight"), 92, 720);
        violations.checkWithin ("saved layout mode", saved ("layoutMode"), 0, 3);
        violations.checkWithin ("saved readout speed", saved ("readoutSpeedIndex"), 0, 4);
    }

    // Null pointers with zero and positive sizes, and a valid pointer with sizes of zero, −1 and
    // INT_MIN; only the absence of a crash is tested here.
    void restoreEdgeCase()
    {
        const auto& valid = blobs.front();

        switch (random() % 5)
        {
            case 0: processor.setStateInformation (nullptr, 0); break;
            case 1: processor.setStateInformation (nullptr, 64); break;
            case 2: processor.setStateInformation (valid.getData(), 0); break;
            case 3: processor.setStateInformation (valid.getData(), -1); break;
            default: processor.setStateInformation (valid.getData(), std::numeric_limits<int>::min()); break;
        }
    }

    MorvaneAudioProcessor& processor;
    std::vector<juce::MemoryBlock> blobs;
    std::mt19937 random { 3 };
};

// Valid states from processors with random settings, then damaged and foreign blobs.
std::vector<juce::MemoryBlock> makeBlobsToRestore()
{
    std::mt19937 random (4);
    std::vector<juce::MemoryBlock> blobs;

    for (int donorIndex = 0; donorIndex < 8; ++donorIndex)
    {
        MorvaneAudioProcessor donor;
        donor.setThemeIndex ((int) (random() % 5));
        donor.setTileMask ((uint32_t) random());
        donor.setEditPaneOpen (random() % 2 == 0);
        donor.setEditorSize (200 + (int) (random() % 600), 80 + (int) (random() % 700));
        donor.setLayoutMode ((int) (random() % 4));
        donor.setReadoutSpeedIndex ((int) (random() % 5));

        for (int n = 0; n < donorIndex * 4; ++n)
            donor.setThemeColourOverride ((int) (random() % 5), (int) (random() % 6), juce::Colour ((juce::uint32) random()));

        blobs.emplace_back();
        donor.getStateInformation (blobs.back());
    }

    // A copy, not a reference: the emplace_back calls below may reallocate the vector, which would
    // leave a reference to its front dangling.
    const auto valid = blobs.front();

    for (const auto size : { (size_t) 1, (size_t) 7, (size_t) 8, (size_t) 9, (size_t) 20, valid.getSize() / 2, valid.getSize() - 1 })
        blobs.emplace_back (valid.getData(), size);

    for (int n = 0; n < 8; ++n)
    {
        // Between 1 and 300 bytes.
        juce::MemoryBlock garbage (1 + random() % 300);

        for (size_t i = 0; i < garbage.getSize(); ++i)
            garbage[i] = (char) random();

        // Half keep the binary XML header, so the parser sees a plausible length before garbage text.
        if (n % 2 == 0 && garbage.getSize() > 8)
            garbage.copyFrom (valid.getData(), 0, 8);

        blobs.push_back (garbage);
    }

    // A readable document with another root tag, values out of range and values that are not
    // numbers.
    juce::XmlElement foreign ("SomethingElse");
    foreign.setAttribute ("themeIndex", "99");
    foreign.setAttribute ("tileMask", "fffffffe00");
    foreign.setAttribute ("editPaneOpen", "maybe");
    foreign.setAttribute ("editorWidth", "-5000");
    foreign.setAttribute ("editorHeight", "99999999999");
    foreign.setAttribute ("layoutMode", "-3");
    foreign.setAttribute ("readoutSpeedIndex", "fast");
    foreign.setAttribute ("themeColour7", "not hex");
    blobs.emplace_back();
    juce::AudioProcessor::copyXmlToBinary (foreign, blobs.back());

    blobs.emplace_back();
    // The right root tag with no attributes at all.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("MorvaneState"), blobs.back());

    return blobs;
}

//==============================================================================
// Lets each thread run until every thread has done its minimum, so that the four overlap from start to end however
// fast or busy the machine is. A thread that never gets there is a hang, which the test runner's timeout reports.
class Quotas
{
public:
    explicit Quotas (int numThreadsToWaitFor) : numThreads (numThreadsToWaitFor) {}

    // Called by a thread after each round with its own count and its own flag; true while any thread is short.
    bool keepGoing (bool& metByThisThread, int64_t count, int64_t minimum)
    {
        if (! metByThisThread && count >= minimum)
        {
            metByThisThread = true;
            ++threadsDone;
        }

        return threadsDone.load() < numThreads;
    }

private:
    const int numThreads;
    std::atomic<int> threadsDone { 0 };
};

//==============================================================================
// The test's own thread is JUCE's message thread and keeps an editor open on the processor, while audio, setter
// and state calls run on three threads of their own.
TEST (ConcurrencyStress, AudioSettingsStateAndEditorThreadsOnOneProcessor)
{
    // The editor is created and painted on this thread, so it must be the message thread that JUCE
    // was initialised on.
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());

    MorvaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, maxBlockSize);
    processor.prepareToPlay (sampleRate, maxBlockSize);

    AudioThread audio (processor);
    SettingsThread settings (processor);
    StateThread state (processor, makeBlobsToRestore());
    EditorOnMessageThread window (processor);

    std::atomic<int> started { 0 };
    Quotas quotas (4);

    // A spin barrier: each of the four threads, the test's own included, adds itself and then
    // yields until all four have arrived, so no loop starts while others are still being launched.
    const auto waitForAll = [&started]
    {
        ++started;

        while (started.load() < 4)
            std::this_thread::yield();
    };

    std::thread audioThread ([&]
    {
        waitForAll();

        // met lives only for the loop, and the quota is checked before each round, so a thread
        // stops as soon as the last thread has been counted.
        for (bool met = false; quotas.keepGoing (met, audio.blocks, minBlocks);)
            audio.processOneBlock();
    });

    std::thread settingsThread ([&]
    {
        waitForAll();

        for (bool met = false; quotas.keepGoing (met, settings.snapshots, minSnapshots);)
            settings.pollAndEdit();
    });

    std::thread stateThread ([&]
    {
        waitForAll();

        for (bool met = false; quotas.keepGoing (met, state.stateCalls, minStateCalls);)
            state.saveOrRestore();
    });

    waitForAll();

    // The editor's loop runs on the test's own thread, which is the message thread.
    for (bool met = false; quotas.keepGoing (met, window.paints, minPaints);)
        window.refreshPaintAndChange();

    // The counters are plain integers, so they are read only after every thread has joined.
    audioThread.join();
    settingsThread.join();
    stateThread.join();

    std::printf ("stress: %lld blocks (%lld restarts), %lld snapshots, %lld setter calls, %lld state calls, "
                 "%lld paints in %lld windows\n",
                 (long long) audio.blocks, (long long) audio.restarts, (long long) settings.snapshots,
                 (long long) settings.setterCalls, (long long) state.stateCalls, (long long) window.paints,
                 (long long) window.windowsOpened);

    expectNone (audio.violations, "audio thread");
    expectNone (settings.violations, "settings thread");
    expectNone (state.violations, "state thread");

    EXPECT_GE (audio.blocks, minBlocks);
    EXPECT_GE (settings.snapshots, minSnapshots);
    EXPECT_GE (state.stateCalls, minStateCalls);
    EXPECT_GE (window.paints, minPaints);
}
} // namespace
