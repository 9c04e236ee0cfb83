/*
 * Draws a small meter display from the processor's meter snapshot, with an optional edit pane
 * below it. A timer set to the chosen readout rate calls refreshValues, which smooths the snapshot
 * into strings in displayValues and scrolls the waveform history; paint only reads those strings.
 * Colours come from the fixed theme table, overlaid with per-theme overrides kept in the
 * processor. The edit pane's sliders and toggles write overrides and the tile mask to the
 * processor, and syncCustomizationControls copies them back without notifications. Preset layouts
 * fix the window size, and any other size switches the mode to Custom; the applyingLayout and
 * syncingControls flags keep these paths from feeding back into each other.
 */
#include "PluginEditor.h"

#include <cmath>
#include <limits>
#include <optional>

namespace
{
//==============================================================================
// Tables and themes

struct HudTheme
{
    // The name fills the theme combo box, where the theme at index i gets item id i + 1.
    const char* name;
    juce::Colour background;
    juce::Colour panel;
    juce::Colour text;
    juce::Colour mutedText;
    juce::Colour accent;
    juce::Colour secondary;
    // The waveform colour draws the history bars and their outline; in drawWaveform the newer bars
    // blend towards the secondary colour.
    juce::Colour waveform;
};

// The muted colour is always derived from the text colour, so the table leaves it empty.
const std::array<HudTheme, MorvaneAudioProcessor::numThemes> themes { {
    { "Midnight", juce::Colour (0xFF111317), juce::Colour (0xFF1B1F26), juce::Colour (0xFFEDF2FA), {},
      juce::Colour (0xFF7EA8FF), juce::Colour (0xFF8FD8C8), juce::Colour (0xFF85B9FF) },
    { "Warm", juce::Colour (0xFFF7F2E9), juce::Colour (0xFFEFE6D6), juce::Colour (0xFF3F372F), {},
      juce::Colour (0xFFBC8B74), juce::Colour (0xFF9EB4A5), juce::Colour (0xFF90A99B) },
    { "Forest", juce::Colour (0xFF0E1510), juce::Colour (0xFF172319), juce::Colour (0xFFE4EFDC), {},
      juce::Colour (0xFF98D984), juce::Colour (0xFFD4B86A), juce::Colour (0xFF7FB877) },
    { "Sunset", juce::Colour (0xFF1B1014), juce::Colour (0xFF2B1820), juce::Colour (0xFFFFEEE2), {},
      juce::Colour (0xFFFFA36B), juce::Colour (0xFFFFCF70), juce::Colour (0xFFFF7F6F) },
    { "Contrast", juce::Colour (0xFF000000), juce::Colour (0xFF101010), juce::Colour (0xFFFFFFFF), {},
      juce::Colour (0xFF00E5FF), juce::Colour (0xFFFFFF00), juce::Colour (0xFFFFFFFF) },
} };

// Replaces the theme colour on the peak tile outline and on the status box while the output peak
// is at or above the clip threshold.
const juce::Colour redAccent = juce::Colour::fromRGB (255, 98, 98);

// Each enumerator is a bit position in the processor's tile mask and an index into tileNames and
// tileToggles. For example, a mask of 0b101 shows peak and lufs. numTiles bounds both arrays.
enum Tile
{
    peak,
    rms,
    lufs,
    crest,
    headroom,
    bpm,
    barBeat,
    status,
    waveform,
    numTiles
};

// The order must follow Tile, because the toggles take their text from tileNames[tile] and their
// state from bit tile of the mask.
constexpr std::array<const char*, numTiles> tileNames { "Peak", "RMS", "LUFS", "Crest", "Headroom",
                                                        "BPM", "Bar.Beat", "Status", "Waveform" };

// The order matches the override slots 0 to 5 used in themeForProcessor and editableColoursOf. The
// muted text colour is not editable, so it has no slot.
constexpr std::array<const char*, MorvaneAudioProcessor::numColourSlots> colourNames { "Background", "Panel", "Text",
                                                                                      "Accent", "Secondary", "Waveform" };

// Index i here names the rate at readoutRates[i], so the two tables must stay the same length and
// order.
constexpr std::array<const char*, MorvaneAudioProcessor::numReadoutSpeeds> readoutSpeedNames { "1 Hz", "2 Hz", "4 Hz",
                                                                                              "8 Hz", "12 Hz" };
constexpr std::array<int, MorvaneAudioProcessor::numReadoutSpeeds> readoutRates { 1, 2, 4, 8, 12 };
// The smoothing factor applied on each tick at the matching rate, so slow rates move further per
// tick. At 1 Hz a jump from -20 to -10 shows -14 after one tick; at 12 Hz it shows -18.4.
constexpr std::array<float, MorvaneAudioProcessor::numReadoutSpeeds> readoutSmoothing { 0.6f, 0.45f, 0.3f, 0.2f, 0.16f };

// The combo box stores mode + 1 as the item id, so this order must follow LayoutMode.
constexpr std::array<const char*, MorvaneAudioProcessor::numLayoutModes> layoutNames { "Custom", "Top Strip", "Mini Tile",
                                                                                      "Sidebar" };

// The processor stores these values as the layout mode; they also index layoutNames.
enum LayoutMode
{
    customLayout,
    topStripLayout,
    miniTileLayout,
    sidebarLayout
};

// The height the edit pane adds below the HUD, both when the window grows and in the preset sizes.
constexpr int editPaneHeight = 320;
// paint uses the same radius to shrink its clip exclusion, so the background still reaches the
// pane's rounded corners.
constexpr float editPaneCornerSize = 10.0f;
// Below this width the header stacks the theme box over the layout box, and the header height
// grows from 24 to 50.
constexpr int compactHeaderBelowWidth = 420;
// An output peak at or above -0.1 dB counts as clipping.
constexpr float clipThresholdDb = -0.1f;
// The number of readout ticks the waveform shows; at 4 Hz that is the last 18 seconds.
constexpr size_t waveformHistoryLength = 72;

// Clamps the index to the table, so -1 gives the first theme and 7 gives the last.
const HudTheme& themeForIndex (int index)
{
    return themes[(size_t) juce::jlimit (0, (int) themes.size() - 1, index)];
}

// Returns a copy of the current theme with that theme's overrides applied; the table itself is
// never changed.
HudTheme themeForProcessor (const MorvaneAudioProcessor& processor)
{
    auto theme = themeForIndex (processor.getThemeIndex());

    const auto resolveColour = [&processor] (int slot, juce::Colour base)
    {
        // An ARGB value of zero means the slot has no override, so the table colour is used.
        // Colours from the sliders are built with fromRGB and are opaque, so they never store
        // zero.
        const auto argb = processor.getThemeColourOverride (processor.getThemeIndex(), slot);
        return argb != 0 ? juce::Colour (argb) : base;
    };

    theme.background = resolveColour (0, theme.background);
    theme.panel = resolveColour (1, theme.panel);
    theme.text = resolveColour (2, theme.text);
    // Derived after the text override, so the muted colour follows a customised text colour.
    theme.mutedText = theme.text.withAlpha (0.62f);
    theme.accent = resolveColour (3, theme.accent);
    theme.secondary = resolveColour (4, theme.secondary);
    theme.waveform = resolveColour (5, theme.waveform);
    return theme;
}

// Lists the colours in slot order 0 to 5, matching the slider rows and colourNames; mutedText is
// skipped.
std::array<juce::Colour, MorvaneAudioProcessor::numColourSlots> editableColoursOf (const HudTheme& theme)
{
    return { theme.background, theme.panel, theme.text, theme.accent, theme.secondary, theme.waveform };
}

// Out-of-range indices clamp to the nearest rate, so any stored index yields a valid timer
// frequency.
int readoutHzForIndex (int index)
{
    return readoutRates[(size_t) juce::jlimit (0, (int) readoutRates.size() - 1, index)];
}

// Clamped the same way as readoutHzForIndex, so the rate and the smoothing factor always come from
// the same entry.
float smoothingForReadoutIndex (int index)
{
    return readoutSmoothing[(size_t) juce::jlimit (0, (int) readoutSmoothing.size() - 1, index)];
}

// Rounds halves away from zero; nothing for a value whose whole number lies outside the int range, where the
// conversion would be undefined.
std::optional<int> wholeNumberOf (double value)
{
    // std::round takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
    const auto rounded = std::round (value);

    // Written as a negated test so that NaN, which fails both comparisons, is also rejected.
    if (! (rounded >= (double) std::numeric_limits<int>::min() && rounded <= (double) std::numeric_limits<int>::max()))
        return {};

    return (int) rounded;
}

// For example, -inf gives "-inf", 3.6 gives "4", and 1e10 gives the largest int as text.
juce::String wholeNumberText (float value)
{
    if (! std::isfinite (value))
        return "-inf";

    if (const auto number = wholeNumberOf (value))
        return juce::String (*number);

    // A finite value past the int range is shown as the int limit on its side rather than left
    // empty.
    return juce::String (value < 0.0f ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max());
}

// Only the standalone app and an undefined wrapper type count as not embedded; every plug-in
// format counts as embedded.
bool isEmbeddedByPluginWrapper (const juce::AudioProcessor& processor)
{
    return processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone
           && processor.wrapperType != juce::AudioProcessor::wrapperType_Undefined;
}

//==============================================================================
// Text: JUCE 8 makes fonts from FontOptions and fits text with GlyphArrangementOptions; JUCE 7 has neither.

juce::Font hudFont (float height, bool bold)
{
    const auto style = bold ? juce::Font::bold : juce::Font::plain;
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, style));
#else
    return juce::Font (height, style);
#endif
}

// Draws at most one line, so text that does not fit the area is shortened rather than wrapped.
void drawTextLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification)
{
#if JUCE_MAJOR_VERSION >= 8
    g.drawFittedText (text, area, justification, 1, 0.0f, juce::GlyphArrangementOptions {});
#else
    g.drawFittedText (text, area, justification, 1, 0.0f);
#endif
}

// A tile and the status line share one look: a rounded panel, a thin outline, the label in a fixed column at the
// left and the value right-aligned in the rest.
struct ReadoutStyle
{
    // insetX and insetY shrink the box before the text is placed, and labelWidth is the fixed
    // pixel column the label takes from the left of what remains.
    juce::Colour outline;
    int insetX, insetY;
    juce::Colour labelColour;
    float labelHeight;
    bool labelBold;
    int labelWidth;
    juce::Colour valueColour;
    float valueHeight;
    bool valueBold;
};

// Fills the panel first, then the outline, the label and the value, so the text stays on top. The
// outline is inset by half a pixel so its 1 px stroke falls inside the area.
void drawReadoutBox (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour panel, const ReadoutStyle& style,
                     const juce::String& label, const juce::String& value)
{
    g.setColour (panel);
    g.fillRoundedRectangle (area.toFloat(), 6.0f);
    g.setColour (style.outline);
    g.drawRoundedRectangle (area.toFloat().reduced (0.5f), 6.0f, 1.0f);

    // The label column is cut from this inner area, and the value gets whatever width is left.
    auto inner = area.reduced (style.insetX, style.insetY);

    g.setColour (style.labelColour);
    g.setFont (hudFont (style.labelHeight, style.labelBold));
    drawTextLine (g, label, inner.removeFromLeft (style.labelWidth), juce::Justification::centredLeft);

    g.setColour (style.valueColour);
    g.setFont (hudFont (style.valueHeight, style.valueBold));
    drawTextLine (g, value, inner, juce::Justification::centredRight);
}

//==============================================================================
// Layout

bool usesCompactHeader (int width)
{
    return width < compactHeaderBelowWidth;
}

// Custom and any unknown mode fall back to the mini tile size.
juce::Rectangle<int> presetBoundsForLayout (int mode)
{
    switch (mode)
    {
        case topStripLayout: return { 0, 0, 640, 92 };
        case miniTileLayout: return { 0, 0, 250, 178 };
        case sidebarLayout:  return { 0, 0, 220, 520 };
        default:             return { 0, 0, 250, 178 };
    }
}

// The window size a preset layout asks for: the edit pane, when open, adds its height below the HUD.
juce::Rectangle<int> presetWindowBoundsForLayout (int mode, bool editPaneOpen)
{
    // For example, the sidebar layout with the pane open asks for 220 x 840.
    const auto preset = presetBoundsForLayout (mode);
    return preset.withHeight (preset.getHeight() + (editPaneOpen ? editPaneHeight : 0));
}
} // namespace

//==============================================================================
// Construction and controls

MorvaneAudioProcessorEditor::MorvaneAudioProcessorEditor (MorvaneAudioProcessor& processorToShow)
    : juce::AudioProcessorEditor (&processorToShow),
      meterProcessor (processorToShow)
{
    // Must be read before getHudHeight, whose result depends on whether the pane is open.
    editPaneVisible = meterProcessor.getEditPaneOpen();
    setResizable (true, true);

    // The stored size comes first: the resize limits act on the current bounds at once.
    const auto hudHeight = getHudHeight();
    // While the component still has zero height, getHudHeight returns the preset height. With the
    // mini tile layout and the pane open, a stored height below 178 + 320 = 498 is therefore
    // raised to 498.
    const auto minimumHeight = editPaneVisible ? hudHeight + editPaneHeight : hudHeight;
    setSize (meterProcessor.getEditorWidth(), juce::jmax (minimumHeight, meterProcessor.getEditorHeight()));
    setResizeLimits (MorvaneAudioProcessor::minEditorWidth, MorvaneAudioProcessor::minEditorHeight,
                     MorvaneAudioProcessor::maxEditorWidth, MorvaneAudioProcessor::maxEditorHeight);

    // Starts the waveform as a flat line; refreshValues keeps this length by dropping one point
    // for each point it adds.
    waveformHistory.assign (waveformHistoryLength, 0.0f);

    pinButton.setClickingTogglesState (true);
    // The pin takes effect on each click and is applied again by parentHierarchyChanged when the
    // editor moves to another window.
    pinButton.onClick = [this] { applyAlwaysOnTop(); };
    addAndMakeVisible (pinButton);

    // Ids start at 1 because a combo box treats id 0 as no selection; each handler subtracts 1
    // again.
    for (size_t i = 0; i < themes.size(); ++i)
        themeBox.addItem (themes[i].name, (int) i + 1);

    themeBox.setSelectedId (meterProcessor.getThemeIndex() + 1, juce::dontSendNotification);
    // The sliders are synced to the new theme's colours before the controls are recoloured, so
    // both use the same resolved theme.
    themeBox.onChange = [this]
    {
        meterProcessor.setThemeIndex (themeBox.getSelectedId() - 1);
        syncCustomizationControls();
        applyThemeToControls();
        repaint();
    };
    addAndMakeVisible (themeBox);

    for (size_t i = 0; i < layoutNames.size(); ++i)
        layoutBox.addItem (layoutNames[i], (int) i + 1);

    layoutBox.setSelectedId (meterProcessor.getLayoutMode() + 1, juce::dontSendNotification);
    layoutBox.onChange = [this] { applyLayoutMode (layoutBox.getSelectedId() - 1); };
    addAndMakeVisible (layoutBox);

    readoutSpeedLabel.setText ("Readout speed", juce::dontSendNotification);
    readoutSpeedLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (readoutSpeedLabel);

    for (size_t i = 0; i < readoutSpeedNames.size(); ++i)
        readoutSpeedBox.addItem (readoutSpeedNames[i], (int) i + 1);

    readoutSpeedBox.setSelectedId (meterProcessor.getReadoutSpeedIndex() + 1, juce::dontSendNotification);
    readoutSpeedBox.onChange = [this] { updateReadoutSpeed(); };
    addAndMakeVisible (readoutSpeedBox);

    editButton.onClick = [this] { showCustomizationEditor(); };
    addAndMakeVisible (editButton);

    // Clears only the current theme's overrides; the other themes keep theirs.
    resetColoursButton.onClick = [this]
    {
        meterProcessor.clearThemeColourOverrides (meterProcessor.getThemeIndex());
        syncCustomizationControls();
        applyThemeToControls();
        repaint();
    };
    addAndMakeVisible (resetColoursButton);

    for (size_t slot = 0; slot < colourLabels.size(); ++slot)
    {
        colourLabels[slot].setText (colourNames[slot], juce::dontSendNotification);
        colourLabels[slot].setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (colourLabels[slot]);

        // Each slot has three sliders for red, green and blue, in that order, as
        // syncCustomizationControls and updateThemeFromSliders expect.
        for (auto& slider : colourSliders[slot])
        {
            slider.setRange (0.0, 255.0, 1.0);
            slider.setSliderStyle (juce::Slider::LinearHorizontal);
            slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 42, 18);
            // Any slider change rewrites the overrides of all slots of the current theme.
            slider.onValueChange = [this] { updateThemeFromSliders(); };
            addAndMakeVisible (slider);
        }
    }

    const auto mask = meterProcessor.getTileMask();

    for (size_t tile = 0; tile < tileToggles.size(); ++tile)
    {
        tileToggles[tile].setButtonText (tileNames[tile]);
        // Bit tile of the mask sets the toggle's state.
        tileToggles[tile].setToggleState (((mask >> tile) & 1u) != 0, juce::dontSendNotification);
        tileToggles[tile].onClick = [this] { updateTileMaskFromToggles(); };
        addAndMakeVisible (tileToggles[tile]);
    }

    // Colours are set before the values are synced. setEditPaneVisible then lays out the controls
    // and may grow the window. refreshValues fills the display strings before the first paint, and
    // the timer starts last.
    applyThemeToControls();
    syncCustomizationControls();
    setEditPaneVisible (editPaneVisible);
    refreshValues();
    startTimerHz (readoutHzForIndex (meterProcessor.getReadoutSpeedIndex()));
}

// Everything that must outlive the window is already in the processor, so closing writes nothing.
MorvaneAudioProcessorEditor::~MorvaneAudioProcessorEditor() = default;

// Runs when the editor joins or leaves a window, so the pin state is applied to the new top-level
// window.
void MorvaneAudioProcessorEditor::parentHierarchyChanged()
{
    applyAlwaysOnTop();
}

// Pin follows the editor into whatever window holds it. A plug-in wrapper embeds the editor in the host's window,
// whose level is the host's to decide; JUCE cannot change the level of such a window in place on Linux and would
// put it back on the desktop without the host's window as its parent, tearing the editor out of the host.
void MorvaneAudioProcessorEditor::applyAlwaysOnTop()
{
    if (isEmbeddedByPluginWrapper (meterProcessor))
        return;

    // There is no top-level component to pin until the editor is placed in a window.
    if (auto* topLevel = getTopLevelComponent())
        topLevel->setAlwaysOnTop (pinButton.getToggleState());
}

//==============================================================================
// Themes, colour overrides and tiles

void MorvaneAudioProcessorEditor::applyThemeToControls()
{
    const auto theme = themeForProcessor (meterProcessor);

    pinButton.setColour (juce::TextButton::buttonColourId, theme.panel);
    pinButton.setColour (juce::TextButton::buttonOnColourId, theme.accent);
    pinButton.setColour (juce::TextButton::textColourOffId, theme.text);
    pinButton.setColour (juce::TextButton::textColourOnId, theme.background);

    editButton.setColour (juce::TextButton::buttonColourId, theme.panel);
    editButton.setColour (juce::TextButton::textColourOffId, theme.text);

    // All three boxes share the text and accent colours; only the fill differs between header
    // boxes and pane boxes.
    const auto colourComboBox = [&theme] (juce::ComboBox& box, juce::Colour fill)
    {
        box.setColour (juce::ComboBox::backgroundColourId, fill);
        box.setColour (juce::ComboBox::textColourId, theme.text);
        box.setColour (juce::ComboBox::outlineColourId, theme.accent.withAlpha (0.35f));
        box.setColour (juce::ComboBox::arrowColourId, theme.accent);
    };

    const auto colourLabel = [&theme] (juce::Label& label)
    {
        label.setColour (juce::Label::textColourId, theme.text);
        label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    };

    colourComboBox (themeBox, theme.panel);
    colourComboBox (layoutBox, theme.panel);

    // The reset button and the readout speed box sit on the pane's panel colour, so they use the
    // background colour to stand out from it.
    resetColoursButton.setColour (juce::TextButton::buttonColourId, theme.background);
    resetColoursButton.setColour (juce::TextButton::textColourOffId, theme.text);

    colourLabel (readoutSpeedLabel);
    colourComboBox (readoutSpeedBox, theme.background);

    for (auto& label : colourLabels)
        colourLabel (label);

    for (auto& row : colourSliders)
    {
        for (auto& slider : row)
        {
            slider.setColour (juce::Slider::trackColourId, theme.accent);
            slider.setColour (juce::Slider::thumbColourId, theme.secondary);
            slider.setColour (juce::Slider::backgroundColourId, theme.background.withAlpha (0.7f));
            slider.setColour (juce::Slider::textBoxTextColourId, theme.text);
            slider.setColour (juce::Slider::textBoxBackgroundColourId, theme.background);
            slider.setColour (juce::Slider::textBoxOutlineColourId, theme.accent.withAlpha (0.25f));
        }
    }

    for (auto& toggle : tileToggles)
    {
        toggle.setColour (juce::ToggleButton::textColourId, theme.text);
        toggle.setColour (juce::ToggleButton::tickColourId, theme.accent);
        toggle.setColour (juce::ToggleButton::tickDisabledColourId, theme.mutedText);
    }
}

void MorvaneAudioProcessorEditor::syncCustomizationControls()
{
    // The flag stays raised while values are written here, and updateThemeFromSliders ignores
    // every call made in that time.
    syncingControls = true;

    const auto colours = editableColoursOf (themeForProcessor (meterProcessor));

    for (size_t slot = 0; slot < colourSliders.size(); ++slot)
    {
        const auto colour = colours[slot];
        // Column 0 is red, 1 is green and 2 is blue, matching the order updateThemeFromSliders
        // reads back.
        colourSliders[slot][0].setValue (colour.getRed(), juce::dontSendNotification);
        colourSliders[slot][1].setValue (colour.getGreen(), juce::dontSendNotification);
        colourSliders[slot][2].setValue (colour.getBlue(), juce::dontSendNotification);
    }

    const auto mask = meterProcessor.getTileMask();

    for (size_t tile = 0; tile < tileToggles.size(); ++tile)
        tileToggles[tile].setToggleState (((mask >> tile) & 1u) != 0, juce::dontSendNotification);

    syncingControls = false;
}

// Stores all six slots at once, so touching one slider also pins the current colours of the other
// slots as overrides.
void MorvaneAudioProcessorEditor::updateThemeFromSliders()
{
    if (syncingControls)
        return;

    // The sliders run from 0 to 255 in whole steps; the mask keeps the value in one byte in any
    // case.
    const auto componentOf = [] (const juce::Slider& slider) { return (juce::uint8) ((int) slider.getValue() & 0xff); };

    for (size_t slot = 0; slot < colourSliders.size(); ++slot)
    {
        const auto& row = colourSliders[slot];
        meterProcessor.setThemeColourOverride (meterProcessor.getThemeIndex(), (int) slot,
                                               juce::Colour::fromRGB (componentOf (row[0]), componentOf (row[1]), componentOf (row[2])));
    }

    applyThemeToControls();
    repaint();
}

void MorvaneAudioProcessorEditor::updateTileMaskFromToggles()
{
    // Rebuilds the whole mask from the toggles, so it replaces the stored mask rather than merging
    // with it.
    uint32_t mask = 0;

    for (size_t tile = 0; tile < tileToggles.size(); ++tile)
        if (tileToggles[tile].getToggleState())
            mask |= 1u << tile;

    meterProcessor.setTileMask (mask);
    repaint();
}

bool MorvaneAudioProcessorEditor::isTileVisible (int tile) const
{
    // Clamps the tile to the valid bit range before testing its bit.
    return ((meterProcessor.getTileMask() >> juce::jlimit (0, numTiles - 1, tile)) & 1u) != 0;
}

//==============================================================================
// Read-out

void MorvaneAudioProcessorEditor::refreshValues()
{
    const auto snapshot = meterProcessor.getMeterSnapshot();
    // Silence gives infinite dB readings, so non-finite levels show as -60 while crest and
    // headroom fall back to 0.
    const auto finiteOr = [] (float value, float fallback) { return std::isfinite (value) ? value : fallback; };

    const auto inputPeak = finiteOr (snapshot.inputPeakDb, -60.0f);
    const auto outputPeak = finiteOr (snapshot.outputPeakDb, -60.0f);
    const auto loudness = finiteOr (snapshot.momentaryLufs, -60.0f);
    const auto rmsLevel = finiteOr (snapshot.rmsDb, -60.0f);
    const auto crestFactor = finiteOr (snapshot.crestDb, 0.0f);
    const auto headroomLevel = finiteOr (snapshot.headroomDb, 0.0f);

    const auto alpha = smoothingForReadoutIndex (meterProcessor.getReadoutSpeedIndex());

    // On the first tick the readout jumps straight to the measured values instead of gliding up
    // from zero.
    if (! hasSmoothedValues)
    {
        smoothedInputPeakDb = inputPeak;
        smoothedOutputPeakDb = outputPeak;
        smoothedLufs = loudness;
        smoothedRmsDb = rmsLevel;
        smoothedCrestDb = crestFactor;
        smoothedHeadroomDb = headroomLevel;
        hasSmoothedValues = true;
    }
    else
    {
        smoothedInputPeakDb = smoothValue (smoothedInputPeakDb, inputPeak, alpha);
        smoothedOutputPeakDb = smoothValue (smoothedOutputPeakDb, outputPeak, alpha);
        smoothedLufs = smoothValue (smoothedLufs, loudness, alpha);
        smoothedRmsDb = smoothValue (smoothedRmsDb, rmsLevel, alpha);
        smoothedCrestDb = smoothValue (smoothedCrestDb, crestFactor, alpha);
        smoothedHeadroomDb = smoothValue (smoothedHeadroomDb, headroomLevel, alpha);
    }

    displayValues.inputPeakText = formatDb (smoothedInputPeakDb);
    displayValues.peakText = formatDb (smoothedOutputPeakDb);
    displayValues.lufsText = formatLufs (smoothedLufs);
    displayValues.rmsText = formatDb (smoothedRmsDb);
    displayValues.crestText = wholeNumberText (smoothedCrestDb);
    displayValues.headroomText = formatDb (smoothedHeadroomDb);

    // BPM shows only when the host gives a finite tempo that rounds inside the int range;
    // otherwise it shows "--".
    const auto tempo = snapshot.hasBpm && std::isfinite (snapshot.bpm) ? wholeNumberOf (snapshot.bpm) : std::nullopt;
    displayValues.bpmText = tempo.has_value() ? juce::String (*tempo) : juce::String ("--");
    // The beat is padded to two digits, so bar 12 beat 3 reads "12.03".
    displayValues.barBeatText = snapshot.hasBarBeat ? juce::String (snapshot.bar) + "." + juce::String (snapshot.beat).paddedLeft ('0', 2)
                                                    : juce::String ("--.--");

    // Tested on the unsmoothed peak, so the clip colour reacts on the same tick even though the
    // peak text is smoothed.
    displayValues.outputClipping = outputPeak >= clipThresholdDb;
    displayValues.statusLabel = "I/O PEAK";
    displayValues.statusText = displayValues.inputPeakText + " / " + displayValues.peakText + " dB";

    // Dropping the oldest point and appending the newest keeps index 0 the oldest point, as
    // drawWaveform assumes when it ages the colours.
    if (! waveformHistory.empty())
    {
        waveformHistory.erase (waveformHistory.begin());
        waveformHistory.push_back (normaliseDbForWaveform (outputPeak));
    }
}

void MorvaneAudioProcessorEditor::updateReadoutSpeed()
{
    meterProcessor.setReadoutSpeedIndex (readoutSpeedBox.getSelectedId() - 1);
    // Restarting the timer changes the rate at once. The index is read back from the processor, so
    // the rate always follows the stored index.
    startTimerHz (readoutHzForIndex (meterProcessor.getReadoutSpeedIndex()));
}

void MorvaneAudioProcessorEditor::timerCallback()
{
    refreshValues();
    repaint();
}

float MorvaneAudioProcessorEditor::smoothValue (float current, float target, float alpha) noexcept
{
    // With alpha 0.3, a current -20 and a target -10, the result is -17.
    return (target - current) * alpha + current;
}

juce::String MorvaneAudioProcessorEditor::formatDb (float value)
{
    return wholeNumberText (value);
}

juce::String MorvaneAudioProcessorEditor::formatLufs (float value)
{
    return wholeNumberText (value);
}

// Maps -48 dB to 0 and 0 dB to 1, so -24 dB gives 0.5. Values above 0 dB clamp to 1, and
// non-finite values give 0.
float MorvaneAudioProcessorEditor::normaliseDbForWaveform (float db) noexcept
{
    if (! std::isfinite (db))
        return 0.0f;

    return juce::jlimit (0.0f, 1.0f, (db + 48.0f) / 48.0f);
}

//==============================================================================
// Layout

int MorvaneAudioProcessorEditor::getHeaderHeight() const
{
    // The compact header is taller so that its two stacked rows of controls fit.
    return usesCompactHeader (getWidth()) ? 50 : 24;
}

int MorvaneAudioProcessorEditor::getHudHeight() const
{
    // With the pane closed, the HUD takes the whole window.
    if (! editPaneVisible)
        return getHeight();

    const auto presetHeight = presetBoundsForLayout (meterProcessor.getLayoutMode()).getHeight();
    // With the pane open, the HUD keeps the preset height of the layout, capped by the window
    // height. The zero height seen during construction yields the preset height.
    return getHeight() > 0 ? juce::jmin (getHeight(), presetHeight) : presetHeight;
}

void MorvaneAudioProcessorEditor::resized()
{
    auto header = getLocalBounds().removeFromTop (getHeaderHeight()).reduced (8, 4);

    if (usesCompactHeader (getWidth()))
    {
        auto row = header.removeFromTop (22);
        // The gap on the left leaves room for the title that paint draws: 38 px in the compact
        // header, and 52 px plus 42 px for the version otherwise.
        row.removeFromLeft (42);
        pinButton.setBounds (row.removeFromRight (34));
        row.removeFromRight (4);
        editButton.setBounds (row.removeFromRight (36));
        row.removeFromRight (4);
        themeBox.setBounds (row);
        header.removeFromTop (3);
        layoutBox.setBounds (header.removeFromTop (22));
    }
    else
    {
        auto row = header.removeFromTop (22);
        row.removeFromLeft (96);
        pinButton.setBounds (row.removeFromRight (38));
        row.removeFromRight (4);
        editButton.setBounds (row.removeFromRight (38));
        row.removeFromRight (4);
        layoutBox.setBounds (row.removeFromRight (92));
        row.removeFromRight (4);
        themeBox.setBounds (row.removeFromRight (104));
    }

    // Each resize stores the size in the processor for the next editor, then checks whether the
    // user has left the preset size.
    meterProcessor.setEditorSize (getWidth(), getHeight());
    updateLayoutModeFromResize();

    // The pane starts below the HUD; when it is closed or has no height, the pane controls are
    // left where they are, hidden.
    auto pane = getLocalBounds().withTrimmedTop (getHudHeight()).reduced (14, 8);

    if (! editPaneVisible || pane.getHeight() < 1)
        return;

    // Leaves room for the title row that drawEditPane draws at the top of the pane.
    pane.removeFromTop (24);

    auto speedRow = pane.removeFromTop (28);
    readoutSpeedLabel.setBounds (speedRow.removeFromLeft (112));
    readoutSpeedBox.setBounds (speedRow.removeFromLeft (92));
    pane.removeFromTop (8);

    for (size_t slot = 0; slot < colourSliders.size(); ++slot)
    {
        auto row = pane.removeFromTop (34);
        pane.removeFromTop (3);
        colourLabels[slot].setBounds (row.removeFromLeft (86));

        for (auto& slider : colourSliders[slot])
        {
            // Each slider takes a third of the width left, less the gap, but never less than 70
            // px.
            slider.setBounds (row.removeFromLeft (juce::jmax (70, row.getWidth() / 3 - 4)));
            row.removeFromLeft (4);
        }
    }

    pane.removeFromTop (8);

    // Toggles are laid out three per row, so their count must be a multiple of three for first +
    // column to stay in range.
    for (size_t first = 0; first < tileToggles.size(); first += 3)
    {
        auto row = pane.removeFromTop (24);

        for (int column = 0; column < 3; ++column)
        {
            // Dividing the remaining width by the columns left shares it evenly. For a 300 px row
            // the widths are 100, 98 and 94.
            tileToggles[first + (size_t) column].setBounds (row.removeFromLeft (juce::jmax (72, row.getWidth() / (3 - column))));
            row.removeFromLeft (4);
        }
    }

    pane.removeFromTop (8);
    // The reset button sits below the tile toggles in a 120 x 24 cell.
    resetColoursButton.setBounds (pane.removeFromLeft (120).removeFromTop (24));
}

void MorvaneAudioProcessorEditor::applyLayoutMode (int mode)
{
    // The mode is clamped, and the box is set without notification so its onChange does not call
    // this method again.
    const auto layout = juce::jlimit (0, (int) layoutNames.size() - 1, mode);
    meterProcessor.setLayoutMode (layout);
    layoutBox.setSelectedId (layout + 1, juce::dontSendNotification);

    if (layout != customLayout)
    {
        const auto preset = presetWindowBoundsForLayout (layout, editPaneVisible);
        // Raised around setSize so that the resize this preset causes does not switch the mode
        // back to Custom.
        applyingLayout = true;
        setSize (preset.getWidth(), preset.getHeight());
        applyingLayout = false;
    }

    // Called directly because setSize does not trigger resized when the size is already the preset
    // size, and the header still needs laying out.
    resized();
    repaint();
}

void MorvaneAudioProcessorEditor::updateLayoutModeFromResize()
{
    const auto mode = meterProcessor.getLayoutMode();

    // A custom layout has no size to keep, and a resize caused by applyLayoutMode is ignored.
    if (applyingLayout || mode == customLayout)
        return;

    // The preset size includes the pane's extra height, so opening or closing the pane in a preset
    // mode keeps the preset.
    if (getLocalBounds() == presetWindowBoundsForLayout (mode, editPaneVisible))
        return;

    // Any other size switches to Custom, and the box is updated silently to match.
    meterProcessor.setLayoutMode (customLayout);
    layoutBox.setSelectedId (customLayout + 1, juce::dontSendNotification);
}

void MorvaneAudioProcessorEditor::setEditPaneVisible (bool visible)
{
    editPaneVisible = visible;
    // Stored in the processor, so the next editor opens in the same state.
    meterProcessor.setEditPaneOpen (visible);
    editButton.setButtonText (visible ? "Done" : "Edit");

    for (size_t slot = 0; slot < colourLabels.size(); ++slot)
    {
        colourLabels[slot].setVisible (visible);

        for (auto& slider : colourSliders[slot])
            slider.setVisible (visible);
    }

    for (auto& toggle : tileToggles)
        toggle.setVisible (visible);

    readoutSpeedLabel.setVisible (visible);
    readoutSpeedBox.setVisible (visible);
    resetColoursButton.setVisible (visible);

    // Opening grows the window when it is too short, and that setSize triggers resized itself, so
    // the early return avoids a second layout. Closing the pane never shrinks the window.
    if (visible && getHeight() < getHudHeight() + editPaneHeight)
    {
        setSize (getWidth(), getHudHeight() + editPaneHeight);
        repaint();
        return;
    }

    resized();
    repaint();
}

void MorvaneAudioProcessorEditor::showCustomizationEditor()
{
    // The Edit button toggles the pane; its text reads "Done" while the pane is open.
    setEditPaneVisible (! editPaneVisible);
}

//==============================================================================
// Painting

void MorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Pairs each tile with the text and outline colour it is drawn with in this paint.
    struct TileView
    {
        Tile tile;
        const char* label;
        juce::String value;
        juce::Colour colour;
    };

    const auto theme = themeForProcessor (meterProcessor);
    const auto mode = meterProcessor.getLayoutMode();

    auto bounds = getLocalBounds();
    // With the pane open, the HUD strip is cut from the top and bounds keeps the rest for the
    // pane; with it closed, the HUD takes everything.
    const auto hudArea = editPaneVisible ? bounds.removeFromTop (juce::jmin (getHudHeight(), bounds.getHeight())) : bounds;
    const auto paneArea = bounds.reduced (8);

    {
        // Inside its rounded corners an opaque pane covers every pixel, so the background need not go there first.
        const juce::Graphics::ScopedSaveState backgroundClip (g);

        // The excluded area is shrunk by the corner radius, so the background still fills the
        // corners the rounding leaves open. A translucent panel gets no exclusion, so the
        // background shows through it.
        if (editPaneVisible && theme.panel.isOpaque())
            g.excludeClipRegion (paneArea.reduced ((int) editPaneCornerSize));

        g.fillAll (theme.background);
    }

    auto content = hudArea.reduced (8);

    // Uses the same header height as resized, so the title lines up with the controls placed
    // there.
    auto header = content.removeFromTop (getHeaderHeight());
    auto titleRow = header.removeFromTop (24);
    const auto compact = usesCompactHeader (getWidth());

    g.setColour (theme.text);
    g.setFont (hudFont (compact ? 16.0f : 18.0f, true));
    // The title widths fit inside the left gaps that resized keeps free of controls.
    drawTextLine (g, meterProcessor.getName(), titleRow.removeFromLeft (compact ? 38 : 52), juce::Justification::centredLeft);

    if (! compact)
    {
        g.setColour (theme.mutedText);
        g.setFont (hudFont (10.0f, false));
        drawTextLine (g, JucePlugin_VersionString, titleRow.removeFromLeft (42), juce::Justification::centredLeft);
    }

    content.removeFromTop (mode == miniTileLayout ? 2 : 4);

    // Status and waveform are not in this list; each layout draws them separately, where there is
    // room.
    const std::array<TileView, 7> tileViews { {
        { peak, "PEAK", displayValues.peakText, displayValues.outputClipping ? redAccent : theme.secondary },
        { rms, "RMS", displayValues.rmsText, theme.secondary },
        { lufs, "LUFS", displayValues.lufsText, theme.accent },
        { crest, "CREST", displayValues.crestText, theme.accent },
        { headroom, "HEAD", displayValues.headroomText, theme.accent },
        { bpm, "BPM", displayValues.bpmText, theme.accent },
        { barBeat, "BAR", displayValues.barBeatText, theme.accent },
    } };

    juce::Array<TileView> visibleTiles;

    // Keeps the order of tileViews and drops tiles whose mask bit is clear.
    for (const auto& view : tileViews)
        if (isTileVisible (view.tile))
            visibleTiles.add (view);

    // Draws rows from the top of content and uses that space up, so anything drawn later lands
    // below. Rows stop once less than a full row height is left, so tiles that do not fit are
    // dropped.
    const auto drawTileGrid = [&] (const juce::Array<TileView>& tiles, int columns, int rowHeight)
    {
        constexpr auto gap = 6;

        // A window narrower than the gaps leaves its cells empty: a negative width would cut cells reaching
        // back over the ones before them.
        const auto cellWidth = juce::jmax (0, (content.getWidth() - (columns - 1) * gap) / columns);

        for (int index = 0; index < tiles.size() && content.getHeight() >= rowHeight; index += columns)
        {
            auto row = content.removeFromTop (rowHeight);

            for (int column = 0; column < columns && index + column < tiles.size(); ++column)
            {
                const auto& view = tiles.getReference (index + column);
                drawMiniReadout (g, row.removeFromLeft (cellWidth), view.label, view.value, view.colour);

                if (column < columns - 1)
                    row.removeFromLeft (gap);
            }

            content.removeFromTop (gap);
        }
    };

    const auto waveformVisible = isTileVisible (waveform);
    const auto statusVisible = isTileVisible (status);

    switch (mode)
    {
        case topStripLayout:
        {
            // Keeps at most five tiles, all in one row; the waveform takes 150 px on the right
            // only when the strip is wider than 460 px.
            auto tiles = visibleTiles;

            if (tiles.size() > 5)
                tiles.resize (5);

            if (waveformVisible && content.getWidth() > 460)
            {
                drawWaveform (g, content.removeFromRight (150).reduced (0, 2));
                content.removeFromRight (6);
            }

            // jmax keeps at least one column when no tile is visible, so the cell width never
            // divides by zero.
            drawTileGrid (tiles, juce::jmax (1, tiles.size()), 34);
            break;
        }

        case miniTileLayout:
        {
            juce::Array<TileView> tiles;

            // Shows only peak and RMS, in that order, and only those of them that are visible.
            for (const auto wanted : { peak, rms })
                for (const auto& view : visibleTiles)
                    if (view.tile == wanted)
                        tiles.add (view);

            drawTileGrid (tiles, 2, 36);

            if (statusVisible && content.getHeight() >= 38)
                drawStatusReadout (g, content.removeFromTop (38));

            break;
        }

        case sidebarLayout:
        {
            // The waveform needs more than 96 px of height so that room remains for tiles below
            // it.
            if (waveformVisible && content.getHeight() > 96)
            {
                drawWaveform (g, content.removeFromTop (68));
                content.removeFromTop (8);
            }

            drawTileGrid (visibleTiles, 1, 36);

            if (statusVisible && content.getHeight() >= 44)
                drawStatusReadout (g, content.removeFromTop (44));

            break;
        }

        // Covers the Custom layout and any unknown mode: waveform on top, tiles three per row,
        // then the status line.
        default:
        {
            if (waveformVisible)
            {
                drawWaveform (g, content.removeFromTop (30));
                content.removeFromTop (6);
            }

            drawTileGrid (visibleTiles, 3, 28);

            if (statusVisible && content.getHeight() >= 20)
                drawStatusReadout (g, content.removeFromTop (22));

            break;
        }
    }

    // The pane is drawn last, over the area the background left free for it.
    if (editPaneVisible)
        drawEditPane (g, paneArea);
}

void MorvaneAudioProcessorEditor::drawMiniReadout (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label,
                                                   const juce::String& value, juce::Colour outline) const
{
    const auto theme = themeForProcessor (meterProcessor);
    // The label sits in a 28 px column in 8 px bold muted text, and the value in 14 px bold text.
    drawReadoutBox (g, area, theme.panel, { outline, 7, 4, theme.mutedText, 8.0f, true, 28, theme.text, 14.0f, true }, label, value);
}

void MorvaneAudioProcessorEditor::drawStatusReadout (juce::Graphics& g, juce::Rectangle<int> area) const
{
    const auto theme = themeForProcessor (meterProcessor);
    const auto clipping = displayValues.outputClipping;
    // While clipping, both the outline and the label turn red; the I/O peak text stays muted.
    drawReadoutBox (g, area, theme.panel,
                    { clipping ? redAccent : theme.accent, 8, 3, clipping ? redAccent : theme.text, 13.0f, true, 70, theme.mutedText, 10.0f, false },
                    displayValues.statusLabel, displayValues.statusText);
}

void MorvaneAudioProcessorEditor::drawWaveform (juce::Graphics& g, juce::Rectangle<int> area) const
{
    const auto theme = themeForProcessor (meterProcessor);
    const auto panelArea = area.toFloat();
    // The corner radius is at most 8 px, or 35 % of the height for short panels, so a 20 px panel
    // gets 7.
    const auto cornerSize = juce::jmin (8.0f, panelArea.getHeight() * 0.35f);

    g.setGradientFill (juce::ColourGradient (theme.panel.brighter (0.04f), panelArea.getX(), panelArea.getY(),
                                             theme.panel.darker (0.07f), panelArea.getX(), panelArea.getBottom(), false));
    g.fillRoundedRectangle (panelArea, cornerSize);

    g.setColour (theme.text.withAlpha (0.03f));
    // A faint highlight over the top 42 % of the panel, inset by 2 px.
    g.fillRoundedRectangle (panelArea.reduced (2.0f).withHeight (panelArea.getHeight() * 0.42f), cornerSize * 0.8f);

    g.setColour (theme.waveform.withAlpha (0.22f));
    g.drawRoundedRectangle (panelArea.reduced (0.5f), cornerSize, 0.9f);

    const auto count = waveformHistory.size();

    // At least two points are needed, because lastIndex is the divisor for both the spacing and
    // the age.
    if (count < 2)
        return;

    const auto plot = area.reduced (6, 5).toFloat();
    const auto lastIndex = (float) (count - 1);
    // Spacing the points over count - 1 gaps puts the first bar on the left edge and the last on
    // the right. 72 points on a 142 px plot are about 2 px apart.
    const auto step = plot.getWidth() / lastIndex;
    const auto centre = plot.getCentreY();

    for (size_t i = 0; i < count; ++i)
    {
        const auto x = plot.getX() + (float) i * step;
        // Each value from 0 to 1 sets a half-height of up to 46 % of the plot, mirrored about the
        // centre line.
        const auto half = waveformHistory[i] * plot.getHeight() * 0.46f;
        // The age runs from 0 for the oldest point to 1 for the newest, blending the newest bars
        // up to 45 % towards the secondary colour.
        const auto age = (float) i / lastIndex;

        g.setColour (theme.waveform.interpolatedWith (theme.secondary, 0.45f * age).withAlpha (0.92f));
        // The half-pixel extension at each end keeps a zero value visible as a 1 px line.
        g.drawVerticalLine (juce::roundToInt (x), centre - half - 0.5f, centre + half + 0.5f);
    }

    g.setColour (theme.waveform.withAlpha (0.16f));
    // A faint centre line drawn over the bars.
    g.drawHorizontalLine (juce::roundToInt (centre), plot.getX(), plot.getRight());
}

void MorvaneAudioProcessorEditor::drawEditPane (juce::Graphics& g, juce::Rectangle<int> area) const
{
    const auto theme = themeForProcessor (meterProcessor);

    g.setColour (theme.panel);
    g.fillRoundedRectangle (area.toFloat(), editPaneCornerSize);
    g.setColour (theme.accent.withAlpha (0.5f));
    g.drawRoundedRectangle (area.toFloat().reduced (0.5f), editPaneCornerSize, 1.0f);

    // The controls begin below this row, because resized skips the first 24 px of the pane.
    auto titleRow = area.reduced (10, 8).removeFromTop (22);

    g.setColour (theme.text);
    g.setFont (hudFont (13.0f, true));
    drawTextLine (g, "Edit selected theme", titleRow.removeFromLeft (150), juce::Justification::centredLeft);

    g.setColour (theme.mutedText);
    g.setFont (hudFont (10.0f, false));
    drawTextLine (g, "RGB sliders update live", titleRow, juce::Justification::centredRight);

    g.setColour (theme.text);
    g.setFont (hudFont (13.0f, true));
    // The fixed 262 px offset puts this heading in the gap above the tile toggles, so it must
    // change with the row heights resized uses above them.
    drawTextLine (g, "Tiles", area.withTrimmedTop (262).reduced (10, 0).removeFromTop (20), juce::Justification::centredLeft);
}
