#include "PluginProcessor.h"

#include "PluginEditor.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string_view>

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

// JUCE's XML parser (the same in JUCE 7 and 8) cannot be given crafted text. It steps over malformed UTF-8 without
// looking, and over the character after a hexadecimal character reference that runs into the end of its text, past
// the end of its copy; an unknown entity reference such as "&<a>;" it parses as markup of its own, with an end of its
// own. It recurses once per nested element and once per expansion of an entity that a DTD declares, so deep nesting
// or a self-referencing entity exhausts the stack. A processing instruction followed by text inside an element sends
// it into an endless loop. Several of its paths take time that grows with the square of the text: it searches to the
// end of the text for the ';' of every '&' that none follows, copies an attribute value whole again for each
// reference in it, and inserts every new attribute name into one sorted array for the whole process. A state
// document is one element after an XML declaration, so text beyond these limits is refused before the parser sees it.
constexpr int maxElementOpenings = 256;

// The largest document that getStateInformation writes, every colour overridden, is 915 bytes. Refusing text
// longer than 2 KB, over twice that, bounds each quadratic path above by a constant, under a millisecond. While
// every '&' has a ';' after it, each search for a ';' ends where the parser carries on, so that path is linear.
constexpr size_t maxTextLength = 2048;

struct Utf8Lead
{
    uint8_t first, last;
    int length;
    uint8_t secondLow, secondHigh;
};

// The lead bytes of well-formed UTF-8 with the range of the byte after each, which rules out overlong forms,
// surrogates and code points beyond U+10FFFF.
constexpr Utf8Lead utf8Leads[] { { 0xc2, 0xdf, 2, 0x80, 0xbf }, { 0xe0, 0xe0, 3, 0xa0, 0xbf }, { 0xe1, 0xec, 3, 0x80, 0xbf },
                                 { 0xed, 0xed, 3, 0x80, 0x9f }, { 0xee, 0xef, 3, 0x80, 0xbf }, { 0xf0, 0xf0, 4, 0x90, 0xbf },
                                 { 0xf1, 0xf3, 4, 0x80, 0xbf }, { 0xf4, 0xf4, 4, 0x80, 0x8f } };

bool isWellFormedUtf8 (std::string_view text) noexcept
{
    for (size_t i = 0; i < text.size();)
    {
        const auto byte = (uint8_t) text[i];

        if (byte < 0x80)
        {
            ++i;
            continue;
        }

        const auto* lead = std::find_if (std::begin (utf8Leads), std::end (utf8Leads),
                                         [byte] (const Utf8Lead& l) { return byte >= l.first && byte <= l.last; });

        if (lead == std::end (utf8Leads) || text.size() - i < (size_t) lead->length)
            return false;

        if (const auto second = (uint8_t) text[i + 1]; second < lead->secondLow || second > lead->secondHigh)
            return false;

        for (auto k = i + 2; k < i + (size_t) lead->length; ++k)
            if (((uint8_t) text[k] & 0xc0) != 0x80)
                return false;

        i += (size_t) lead->length;
    }

    return true;
}

// The text that getXmlFromBinary hands to the parser; a null inside it does not stop the parser for certain.
std::string_view xmlTextOf (const void* data, int sizeInBytes) noexcept
{
    if (sizeInBytes <= 8)
        return {};

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    return { static_cast<const char*> (data) + 8, (size_t) juce::jlimit (0, sizeInBytes - 8, declaredLength) };
}

// Every element that the parser opens starts at a '<' of its own, so counting the '<' that do not close a tag
// bounds the nesting however the text is laid out.
bool isSafeForXmlParser (std::string_view text) noexcept
{
    constexpr auto npos = std::string_view::npos;

    if (text.size() > maxTextLength)
        return false;

    const auto lastAmpersand = text.rfind ('&');

    if (! isWellFormedUtf8 (text)
        || text.find ("<!DOCTYPE") != npos
        || text.find ("&<") != npos
        || (lastAmpersand != npos && text.find (';', lastAmpersand) == npos))
        return false;

    auto openings = 0;
    auto insideElement = false;

    for (auto i = text.find ('<'); i != npos; i = text.find ('<', i + 1))
    {
        const auto next = i + 1 < text.size() ? text[i + 1] : '\0';

        if (next == '/')
            continue;

        if (++openings > maxElementOpenings || (next == '?' && insideElement))
            return false;

        insideElement = insideElement || (next != '!' && next != '?');
    }

    return true;
}

struct BarAndBeat
{
    int32_t bar, beat;
};

// fmod (p, quarterNotesPerBar) for p >= 0, given bar = floor (p / quarterNotesPerBar) of the rounded quotient.
// With a power-of-two denominator and a numerator below 2^21 a bar has at most 21 significant bits, so every
// whole number of bars up to the int limit is an exact double, and the quotient of a position below one of
// them never rounds up to it. Then bar is the true floor, bar * quarterNotesPerBar is exact, and so is the
// difference from p: fmod's result. Other signatures take the library's fmod.
double positionInBar (double p, int32_t bar, double quarterNotesPerBar, int numerator, int denominator) noexcept
{
    if (! juce::isPowerOfTwo (denominator) || numerator >= (1 << 21))
        return std::fmod (p, quarterNotesPerBar);

    return p - bar * quarterNotesPerBar;
}

// The bar, floor (p / quarterNotesPerBar), and the beat in it, floor (fmod (p, quarterNotesPerBar) / quarterNotesPerBeat),
// both counted from 0, for p >= 0; nothing when either is beyond the int fields, where the conversion would be
// undefined. For a non-negative x, floor (x) < INT_MAX exactly when x < INT_MAX, and truncation is the floor.
std::optional<BarAndBeat> barAndBeatAt (double p, int numerator, int denominator) noexcept
{
    constexpr auto intLimit = (double) std::numeric_limits<int32_t>::max();
    const auto quarterNotesPerBeat = 4.0 / denominator;
    const auto quarterNotesPerBar = numerator * quarterNotesPerBeat;
    const auto barPosition = p / quarterNotesPerBar;

    if (! (barPosition < intLimit))
        return {};

    const auto bar = (int32_t) barPosition;
    const auto beatPosition = positionInBar (p, bar, quarterNotesPerBar, numerator, denominator) / quarterNotesPerBeat;

    if (! (beatPosition < intLimit))
        return {};

    return BarAndBeat { bar, (int32_t) beatPosition };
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
    const auto inputChannels = juce::jmin (getTotalNumInputChannels(), numChannels);
    const auto outputChannels = juce::jmin (getTotalNumOutputChannels(), numChannels);

    for (int c = inputChannels; c < outputChannels; ++c)
        buffer.clear (c, 0, numSamples);

    // Input and output share their first channels; the other outputs were just cleared, so these shared
    // channels hold every sample that counts for the output peak and the output's sum of squares.
    const auto sharedChannels = juce::jmin (inputChannels, outputChannels);
    const auto shared = loudnessMeter.processBlock (buffer, sharedChannels);

    auto inputPeak = shared.peak;

    for (int c = sharedChannels; c < inputChannels; ++c)
        inputPeak = juce::jmax (inputPeak, buffer.getMagnitude (c, 0, numSamples));

    const auto totalSamples = outputChannels * numSamples;
    const auto rms = totalSamples > 0 ? (float) std::sqrt (shared.sumOfSquares / (double) totalSamples) : 0.0f;

    // Only input channels beyond the output's can raise the input peak; otherwise one logarithm serves both.
    const auto outputLevelDb = peakToDb (shared.peak);
    const auto inputLevelDb = inputPeak > shared.peak ? peakToDb (inputPeak) : outputLevelDb;
    const auto rmsLevelDb = rmsToDb (rms);

    inputPeakDb.store (inputLevelDb, relaxed);
    outputPeakDb.store (outputLevelDb, relaxed);
    momentaryLufs.store (loudnessMeter.getMomentaryLufs(), relaxed);
    shortTermLufs.store (loudnessMeter.getShortTermLufs(), relaxed);
    rmsDb.store (rmsLevelDb, relaxed);
    crestDb.store (std::isfinite (outputLevelDb) && std::isfinite (rmsLevelDb) ? juce::jmax (0.0f, outputLevelDb - rmsLevelDb) : 0.0f,
                   relaxed);
    headroomDb.store (std::isfinite (outputLevelDb) ? -outputLevelDb : 0.0f, relaxed);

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

    auto* hostPlayHead = getPlayHead();

    if (hostPlayHead == nullptr)
        return;

    const auto position = hostPlayHead->getPosition();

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

    auto numerator = 4;
    auto denominator = 4;

    if (const auto signature = position->getTimeSignature(); signature.hasValue())
    {
        numerator = juce::jmax (1, signature->numerator);
        denominator = juce::jmax (1, signature->denominator);
    }

    const auto barAndBeat = barAndBeatAt (juce::jmax (0.0, *ppq), numerator, denominator);

    if (! barAndBeat.has_value())
        return;

    hostBar.store (barAndBeat->bar + 1, relaxed);
    hostBeat.store (barAndBeat->beat + 1, relaxed);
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
    return new MorvaneAudioProcessorEditor (*this);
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
    if (data == nullptr || ! isSafeForXmlParser (xmlTextOf (data, sizeInBytes)))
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
