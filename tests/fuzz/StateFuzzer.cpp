/*
 * Feeds arbitrary bytes to setStateInformation on a processor whose settings all differ from their
 * defaults, as a libFuzzer entry point. A null pointer or a negative size must change nothing. A
 * real restore must leave every setting in range, and may change anything only when JUCE can read
 * the bytes as XML. Saving the result and restoring it into a fresh processor must give back the
 * same settings. Each failed check traps, so the fuzzer records the input as a crash.
 */
#include "../StoredSettings.h"
#include "PluginProcessor.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace
{
using Processor = MorvaneAudioProcessor;

// Colour overrides and the pane flag have no range to keep, so only the other fields are checked.
bool isWithinRange (const StoredSettings& settings)
{
    return juce::isPositiveAndBelow (settings.theme, Processor::numThemes)
           && settings.tileMask >= 1 && settings.tileMask <= Processor::allTilesMask
           && settings.width >= Processor::minEditorWidth && settings.width <= Processor::maxEditorWidth
           && settings.height >= Processor::minEditorHeight && settings.height <= Processor::maxEditorHeight
           && juce::isPositiveAndBelow (settings.layoutMode, Processor::numLayoutModes)
           && juce::isPositiveAndBelow (settings.readoutSpeed, Processor::numReadoutSpeeds);
}

// Every setting away from its default, so that a restore which changes anything shows.
void applyStartingSettings (Processor& processor)
{
    processor.setThemeIndex (3);
    processor.setTileMask (0x0A5);
    processor.setEditPaneOpen (true);
    processor.setEditorSize (517, 301);
    processor.setLayoutMode (2);
    processor.setReadoutSpeedIndex (4);
    processor.setThemeColourOverride (0, 0, juce::Colour (0xff102030));
    processor.setThemeColourOverride (2, 3, juce::Colour (0x80abcdef));
    processor.setThemeColourOverride (4, 5, juce::Colour (0x000000ff));
}

// Traps instead of asserting, so the checks also run in builds without assertions.
void require (bool condition)
{
    if (! condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Clamped so the cast to int cannot turn a huge input size into a negative one.
    const auto sizeInBytes = (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max());

    Processor processor;
    applyStartingSettings (processor);
    const auto before = settingsOf (processor);

    processor.setStateInformation (nullptr, sizeInBytes);
    // −1 − sizeInBytes is negative for every clamped size, without overflow: 0 gives −1 and
    // INT_MAX gives INT_MIN.
    processor.setStateInformation (data, -1 - sizeInBytes);
    require (settingsOf (processor) == before);

    processor.setStateInformation (data, sizeInBytes);
    const auto restored = settingsOf (processor);
    require (isWithinRange (restored));

    // Only a document that JUCE can read may change anything. Parsing again is safe here: the processor parsed it.
    if (restored != before)
        require (juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes) != nullptr);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    // A fresh processor starts at its defaults, so the comparison shows whether the saved blob
    // alone carries every restored setting.
    Processor reloaded;
    reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
    require (settingsOf (reloaded) == restored);

    return 0;
}
