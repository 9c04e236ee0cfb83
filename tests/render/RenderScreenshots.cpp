// Renders the editor to PNG files, offscreen, in every layout mode and theme and with the edit pane open, the way a
// host would show it: a steady sine and a host position go through the real processor between the editor's refreshes
// until the read-outs and the waveform history have settled.
//
// Usage: morvane_render_screenshots <output folder> [--silent]
// --silent feeds no audio and no host position: the Standalone app's state, whose input starts muted.

#include "EditorInspector.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "SteadySignal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <iostream>
#include <vector>

namespace
{
struct Shot
{
    juce::String name;
    int layout;
    int theme;
    int width;
    int height;
    bool editPaneOpen;
};

constexpr std::array<const char*, MorvaneAudioProcessor::numLayoutModes> layoutFileNames { "custom", "top-strip", "mini-tile",
                                                                                         "sidebar" };
constexpr std::array<const char*, MorvaneAudioProcessor::numThemes> themeFileNames { "midnight", "warm", "forest", "sunset",
                                                                                   "contrast" };
constexpr std::array<std::array<int, 2>, MorvaneAudioProcessor::numLayoutModes> windowSizes { { { 250, 178 },
                                                                                               { 640, 92 },
                                                                                               { 250, 178 },
                                                                                               { 220, 520 } } };
constexpr int customLayout = 0;
constexpr int midnightTheme = 0;
constexpr int warmTheme = 1;

std::vector<Shot> allShots()
{
    std::vector<Shot> shots;

    for (size_t layout = 0; layout < layoutFileNames.size(); ++layout)
        for (size_t theme = 0; theme < themeFileNames.size(); ++theme)
            shots.push_back ({ juce::String (layoutFileNames[layout]) + "-" + themeFileNames[theme], (int) layout, (int) theme,
                               windowSizes[layout][0], windowSizes[layout][1], false });

    // The size that "Edit" gives the default window, the smallest that shows every row, and the largest window.
    shots.push_back ({ "edit-pane-250x498-midnight", customLayout, midnightTheme, 250, 498, true });
    shots.push_back ({ "edit-pane-250x588-midnight", customLayout, midnightTheme, 250, 588, true });
    shots.push_back ({ "edit-pane-760x720-warm", customLayout, warmTheme, 760, 720, true });
    return shots;
}

// The peak of the sine that the pictures show.
constexpr float sinePeakDb = -12.0f;
// More than the 72 entries of the waveform history, and enough for the smoothing to settle at every readout speed.
constexpr int refreshes = 100;

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (! stream.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, stream);
}

// Returns what went wrong, or nothing when the picture was written.
juce::String render (const Shot& shot, const juce::File& folder, bool silent)
{
    MorvaneAudioProcessor processor;
    processor.setThemeIndex (shot.theme);
    processor.setLayoutMode (shot.layout);
    processor.setEditorSize (shot.width, shot.height);
    processor.setEditPaneOpen (shot.editPaneOpen);

    SteadyPlayHead playHead;
    SteadySignal signal;
    processor.prepareToPlay (SteadySignal::sampleRate, SteadySignal::blockSize);

    if (! silent)
    {
        processor.setPlayHead (&playHead);
        signal.process (processor, 1.0, sinePeakDb);
    }

    MorvaneAudioProcessorEditor editor (processor);

    if (editor.getWidth() != shot.width || editor.getHeight() != shot.height || processor.getLayoutMode() != shot.layout)
        return "the editor opened at " + juce::String (editor.getWidth()) + " x " + juce::String (editor.getHeight())
             + " in layout " + juce::String (processor.getLayoutMode());

    const auto secondsPerRefresh = detail::EditorInspector::timerIntervalMs (editor) / 1000.0;

    for (int i = 0; i < refreshes; ++i)
    {
        if (! silent)
            signal.process (processor, secondsPerRefresh, sinePeakDb);

        detail::EditorInspector::refresh (editor);
    }

    const auto file = folder.getChildFile (shot.name + ".png");

    if (! writePng (editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f), file))
        return "cannot write " + file.getFullPathName();

    return {};
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && juce::String (argv[2]) != "--silent"))
    {
        std::cerr << "Usage: " << argv[0] << " <output folder> [--silent]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto silent = argc == 3;

    if (! folder.createDirectory())
    {
        std::cerr << "Cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    for (const auto& shot : allShots())
    {
        if (const auto problem = render (shot, folder, silent); problem.isNotEmpty())
        {
            std::cerr << shot.name << ": " << problem << "\n";
            return 1;
        }

        std::cout << folder.getChildFile (shot.name + ".png").getFullPathName() << "\n";
    }

    return 0;
}
