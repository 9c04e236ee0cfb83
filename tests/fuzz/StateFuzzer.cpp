#include "PluginProcessor.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <tuple>

namespace
{
using Processor = MorvaneAudioProcessor;

struct Settings
{
    int themeIndex = 0;
    uint32_t tileMask = 0;
    bool editPaneOpen = false;
    int editorWidth = 0;
    int editorHeight = 0;
    int layoutMode = 0;
    int readoutSpeedIndex = 0;
    std::array<uint32_t, Processor::numColourOverrides> colourOverrides {};

    auto tied() const
    {
        return std::tie (themeIndex, tileMask, editPaneOpen, editorWidth, editorHeight, layoutMode, readoutSpeedIndex, colourOverrides);
    }

    bool operator== (const Settings& other) const { return tied() == other.tied(); }
    bool operator!= (const Settings& other) const { return tied() != other.tied(); }
};

Settings readSettings (const Processor& processor)
{
    Settings settings;
    settings.themeIndex = processor.getThemeIndex();
    settings.tileMask = processor.getTileMask();
    settings.editPaneOpen = processor.getEditPaneOpen();
    settings.editorWidth = processor.getEditorWidth();
    settings.editorHeight = processor.getEditorHeight();
    settings.layoutMode = processor.getLayoutMode();
    settings.readoutSpeedIndex = processor.getReadoutSpeedIndex();

    for (int i = 0; i < Processor::numColourOverrides; ++i)
        settings.colourOverrides[(size_t) i] = processor.getThemeColourOverride (i / Processor::numColourSlots,
                                                                                 i % Processor::numColourSlots);

    return settings;
}

bool isWithinRange (const Settings& settings)
{
    return juce::isPositiveAndBelow (settings.themeIndex, Processor::numThemes)
           && settings.tileMask >= 1 && settings.tileMask <= Processor::allTilesMask
           && settings.editorWidth >= Processor::minEditorWidth && settings.editorWidth <= Processor::maxEditorWidth
           && settings.editorHeight >= Processor::minEditorHeight && settings.editorHeight <= Processor::maxEditorHeight
           && juce::isPositiveAndBelow (settings.layoutMode, Processor::numLayoutModes)
           && juce::isPositiveAndBelow (settings.readoutSpeedIndex, Processor::numReadoutSpeeds);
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

void require (bool condition)
{
    if (! condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto sizeInBytes = (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max());

    Processor processor;
    applyStartingSettings (processor);
    const auto before = readSettings (processor);

    processor.setStateInformation (nullptr, sizeInBytes);
    processor.setStateInformation (data, -1 - sizeInBytes);
    require (readSettings (processor) == before);

    processor.setStateInformation (data, sizeInBytes);
    const auto restored = readSettings (processor);
    require (isWithinRange (restored));

    // Only a document that JUCE can read may change anything. Parsing again is safe here: the processor parsed it.
    if (restored != before)
        require (juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes) != nullptr);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    Processor reloaded;
    reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
    require (readSettings (reloaded) == restored);

    return 0;
}
