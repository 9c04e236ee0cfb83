#include "PluginProcessor.h"

#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

const juce::Identifier stateTag { "MorvaneState" };
const juce::Identifier themeIndexAttribute { "themeIndex" };
const juce::Identifier tileMaskAttribute { "tileMask" };
const juce::Identifier editPaneOpenAttribute { "editPaneOpen" };
const juce::Identifier editorWidthAttribute { "editorWidth" };
const juce::Identifier editorHeightAttribute { "editorHeight" };
const juce::Identifier layoutModeAttribute { "layoutMode" };
const juce::Identifier readoutSpeedIndexAttribute { "readoutSpeedIndex" };

juce::String themeColourAttribute (int index)
{
    return "themeColour" + juce::String (index);
}

int overrideIndex (int theme, int slot) noexcept
{
    const auto index = juce::jlimit (0, MorvaneAudioProcessor::numThemes - 1, theme) * MorvaneAudioProcessor::numColourSlots
                       + juce::jlimit (0, MorvaneAudioProcessor::numColourSlots - 1, slot);
    return juce::jlimit (0, MorvaneAudioProcessor::numColourOverrides - 1, index);
}

uint32_t parseHex32 (const juce::String& text) noexcept
{
    return (uint32_t) (text.getHexValue64() & 0xFFFFFFFF);
}

// Bar and beat are published only when they fit the int fields; beyond that the conversion would be undefined.
bool fitsInInt (double value) noexcept
{
    return value >= (double) std::numeric_limits<int32_t>::min() && value < (double) std::numeric_limits<int32_t>::max();
}
} // namespace

MorvaneAudioProcessor::MorvaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

MorvaneAudioProcessor::~MorvaneAudioProcessor() = default;

const juce::String MorvaneAudioProcessor::getName() const
{
    return "morvane";
}

void MorvaneAudioProcessor::prepareToPlay (double sampleRate, int)
{
    loudnessMeter.prepare (sampleRate);
}

void MorvaneAudioProcessor::releaseResources()
{
    loudnessMeter.reset();
}

void MorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    const auto inputs = getTotalNumInputChannels();
    const auto outputs = getTotalNumOutputChannels();

    auto inputPeak = 0.0f;

    for (int c = 0; c < juce::jmin (inputs, numChannels); ++c)
        inputPeak = juce::jmax (inputPeak, buffer.getMagnitude (c, 0, numSamples));

    for (int c = inputs; c < juce::jmin (outputs, numChannels); ++c)
        buffer.clear (c, 0, numSamples);

    auto outputPeak = 0.0f;
    auto sumOfSquares = 0.0;
    int totalSamples = 0;

    for (int c = 0; c < juce::jmin (outputs, numChannels); ++c)
    {
        outputPeak = juce::jmax (outputPeak, buffer.getMagnitude (c, 0, numSamples));

        const auto* samples = buffer.getReadPointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = (double) samples[i];
            sumOfSquares = x * x + sumOfSquares;
        }

        totalSamples += numSamples;
    }

    loudnessMeter.processBlock (buffer);

    const auto outputPeakDb = peakToDb (outputPeak);
    const auto rms = totalSamples > 0 ? (float) std::sqrt (sumOfSquares / (double) totalSamples) : 0.0f;
    const auto rmsLevelDb = rmsToDb (rms);

    inputPeakDb.store (peakToDb (inputPeak), relaxed);
    this->outputPeakDb.store (outputPeakDb, relaxed);
    momentaryLufs.store (loudnessMeter.getMomentaryLufs(), relaxed);
    shortTermLufs.store (loudnessMeter.getShortTermLufs(), relaxed);
    rmsDb.store (rmsLevelDb, relaxed);
    crestDb.store (std::isfinite (outputPeakDb) && std::isfinite (rmsLevelDb) ? juce::jmax (0.0f, outputPeakDb - rmsLevelDb) : 0.0f,
                   relaxed);
    headroomDb.store (std::isfinite (outputPeakDb) ? -outputPeakDb : 0.0f, relaxed);

    updateHostPosition();
}

float MorvaneAudioProcessor::peakToDb (float gain) noexcept
{
    if (gain <= 0.0f)
        return -std::numeric_limits<float>::infinity();

    return juce::Decibels::gainToDecibels (gain, -100.0f);
}

float MorvaneAudioProcessor::rmsToDb (float gain) noexcept
{
    return peakToDb (gain);
}

void MorvaneAudioProcessor::updateHostPosition()
{
    hostHasBpm.store (false, relaxed);
    hostHasBarBeat.store (false, relaxed);
    hostIsPlaying.store (false, relaxed);

    auto* playHead = getPlayHead();

    if (playHead == nullptr)
        return;

    const auto position = playHead->getPosition();

    if (! position.hasValue())
        return;

    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm))
    {
        hostBpm.store (*bpm, relaxed);
        hostHasBpm.store (true, relaxed);
    }

    hostIsPlaying.store (position->getIsPlaying(), relaxed);

    const auto ppq = position->getPpqPosition();

    if (! ppq.hasValue() || ! std::isfinite (*ppq))
        return;

    auto quarterNotesPerBar = 4.0;
    auto quarterNotesPerBeat = 1.0;

    if (const auto signature = position->getTimeSignature(); signature.hasValue())
    {
        const auto numerator = juce::jmax (1, signature->numerator);
        const auto denominator = juce::jmax (1, signature->denominator);
        quarterNotesPerBeat = 4.0 / denominator;
        quarterNotesPerBar = numerator * quarterNotesPerBeat;
    }

    const auto p = juce::jmax (0.0, *ppq);
    const auto barIndex = std::floor (p / quarterNotesPerBar);
    const auto beatIndex = std::floor (std::fmod (p, quarterNotesPerBar) / quarterNotesPerBeat);

    if (! fitsInInt (barIndex) || ! fitsInInt (beatIndex))
        return;

    hostBar.store ((int32_t) barIndex + 1, relaxed);
    hostBeat.store ((int32_t) beatIndex + 1, relaxed);
    hostHasBarBeat.store (true, relaxed);
}

MorvaneAudioProcessor::MeterSnapshot MorvaneAudioProcessor::getMeterSnapshot() const noexcept
{
    MeterSnapshot snapshot;
    snapshot.inputPeakDb = inputPeakDb.load (relaxed);
    snapshot.outputPeakDb = outputPeakDb.load (relaxed);
    snapshot.momentaryLufs = momentaryLufs.load (relaxed);
    snapshot.shortTermLufs = shortTermLufs.load (relaxed);
    snapshot.rmsDb = rmsDb.load (relaxed);
    snapshot.crestDb = crestDb.load (relaxed);
    snapshot.headroomDb = headroomDb.load (relaxed);
    snapshot.bpm = hostBpm.load (relaxed);
    snapshot.bar = hostBar.load (relaxed);
    snapshot.beat = hostBeat.load (relaxed);
    snapshot.isPlaying = hostIsPlaying.load (relaxed);
    snapshot.hasBpm = hostHasBpm.load (relaxed);
    snapshot.hasBarBeat = hostHasBarBeat.load (relaxed);
    return snapshot;
}

double MorvaneAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool MorvaneAudioProcessor::acceptsMidi() const { return false; }
bool MorvaneAudioProcessor::producesMidi() const { return false; }
bool MorvaneAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* MorvaneAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool MorvaneAudioProcessor::hasEditor() const { return true; }

int MorvaneAudioProcessor::getNumPrograms() { return 1; }
int MorvaneAudioProcessor::getCurrentProgram() { return 0; }
void MorvaneAudioProcessor::setCurrentProgram (int) {}
const juce::String MorvaneAudioProcessor::getProgramName (int) { return {}; }
void MorvaneAudioProcessor::changeProgramName (int, const juce::String&) {}

bool MorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    if (input.isDisabled() || output.isDisabled())
        return false;

    return input == output && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}

int MorvaneAudioProcessor::getThemeIndex() const noexcept { return themeIndex.load (relaxed); }

void MorvaneAudioProcessor::setThemeIndex (int index) noexcept
{
    themeIndex.store (juce::jlimit (0, numThemes - 1, index), relaxed);
}

uint32_t MorvaneAudioProcessor::getThemeColourOverride (int theme, int slot) const noexcept
{
    return themeColourOverrides[(size_t) overrideIndex (theme, slot)].load (relaxed);
}

void MorvaneAudioProcessor::setThemeColourOverride (int theme, int slot, juce::Colour colour) noexcept
{
    themeColourOverrides[(size_t) overrideIndex (theme, slot)].store (colour.getARGB(), relaxed);
}

void MorvaneAudioProcessor::clearThemeColourOverrides (int theme) noexcept
{
    for (int slot = 0; slot < numColourSlots; ++slot)
        themeColourOverrides[(size_t) overrideIndex (theme, slot)].store (0, relaxed);
}

uint32_t MorvaneAudioProcessor::getTileMask() const noexcept { return tileMask.load (relaxed); }

void MorvaneAudioProcessor::setTileMask (uint32_t mask) noexcept
{
    const auto visible = mask & allTilesMask;
    tileMask.store (visible == 0 ? allTilesMask : visible, relaxed);
}

bool MorvaneAudioProcessor::getEditPaneOpen() const noexcept { return editPaneOpen.load (relaxed); }
void MorvaneAudioProcessor::setEditPaneOpen (bool shouldBeOpen) noexcept { editPaneOpen.store (shouldBeOpen, relaxed); }

int MorvaneAudioProcessor::getEditorWidth() const noexcept { return editorWidth.load (relaxed); }
int MorvaneAudioProcessor::getEditorHeight() const noexcept { return editorHeight.load (relaxed); }

void MorvaneAudioProcessor::setEditorSize (int width, int height) noexcept
{
    editorWidth.store (juce::jlimit (minEditorWidth, maxEditorWidth, width), relaxed);
    editorHeight.store (juce::jlimit (minEditorHeight, maxEditorHeight, height), relaxed);
}

int MorvaneAudioProcessor::getLayoutMode() const noexcept { return layoutMode.load (relaxed); }

void MorvaneAudioProcessor::setLayoutMode (int mode) noexcept
{
    layoutMode.store (juce::jlimit (0, numLayoutModes - 1, mode), relaxed);
}

int MorvaneAudioProcessor::getReadoutSpeedIndex() const noexcept { return readoutSpeedIndex.load (relaxed); }

void MorvaneAudioProcessor::setReadoutSpeedIndex (int index) noexcept
{
    readoutSpeedIndex.store (juce::jlimit (0, numReadoutSpeeds - 1, index), relaxed);
}

void MorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement state (stateTag);
    state.setAttribute (themeIndexAttribute, getThemeIndex());
    state.setAttribute (tileMaskAttribute, juce::String::toHexString (getTileMask()));
    state.setAttribute (editPaneOpenAttribute, getEditPaneOpen() ? 1 : 0);
    state.setAttribute (editorWidthAttribute, getEditorWidth());
    state.setAttribute (editorHeightAttribute, getEditorHeight());
    state.setAttribute (layoutModeAttribute, getLayoutMode());
    state.setAttribute (readoutSpeedIndexAttribute, getReadoutSpeedIndex());

    for (int i = 0; i < numColourOverrides; ++i)
        if (const auto colour = themeColourOverrides[(size_t) i].load (relaxed); colour != 0)
            state.setAttribute (themeColourAttribute (i), juce::String::toHexString (colour));

    copyXmlToBinary (state, destData);
}

void MorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr)
        return;

    const auto state = getXmlFromBinary (data, sizeInBytes);

    if (state == nullptr)
        return;

    setThemeIndex (state->getIntAttribute (themeIndexAttribute, 0));
    setTileMask (parseHex32 (state->getStringAttribute (tileMaskAttribute, "1ff")));
    setEditPaneOpen (state->getBoolAttribute (editPaneOpenAttribute, false));
    const auto width = state->getIntAttribute (editorWidthAttribute, 250);
    const auto height = state->getIntAttribute (editorHeightAttribute, 178);
    setEditorSize (width, height);
    setLayoutMode (state->getIntAttribute (layoutModeAttribute, 0));
    setReadoutSpeedIndex (state->getIntAttribute (readoutSpeedIndexAttribute, 2));

    for (int i = 0; i < numColourOverrides; ++i)
        themeColourOverrides[(size_t) i].store (parseHex32 (state->getStringAttribute (themeColourAttribute (i), "0")), relaxed);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorvaneAudioProcessor();
}
