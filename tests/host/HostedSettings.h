#pragma once

#include "PluginHost.h"

// The plug-in's settings document, and a way to hand it to a hosted instance inside the host's own state.
inline juce::XmlElement makeSettings (int themeIndex, const char* tileMask, int editPaneOpen, int width, int height, int layoutMode,
                                      int readoutSpeedIndex)
{
    juce::XmlElement settings ("MorvaneState");
    settings.setAttribute ("themeIndex", themeIndex);
    settings.setAttribute ("tileMask", tileMask);
    settings.setAttribute ("editPaneOpen", editPaneOpen);
    settings.setAttribute ("editorWidth", width);
    settings.setAttribute ("editorHeight", height);
    settings.setAttribute ("layoutMode", layoutMode);
    settings.setAttribute ("readoutSpeedIndex", readoutSpeedIndex);
    return settings;
}

inline juce::MemoryBlock toChunk (const juce::XmlElement& settings)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (settings, chunk);
    return chunk;
}

// The settings document the plug-in keeps inside the host's state, or null when there is none to read.
inline std::unique_ptr<juce::XmlElement> savedSettings (PluginFormat format, juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    const auto chunk = extractPluginChunk (format, hostState);
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
}

inline void restoreChunk (PluginFormat format, juce::AudioPluginInstance& instance, const juce::MemoryBlock& chunk)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    const auto restored = replacePluginChunk (format, hostState, chunk);
    instance.setStateInformation (restored.getData(), (int) restored.getSize());
}
