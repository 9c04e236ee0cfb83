/*
 * Tests the plug-in editor against its processor: the size and layout it opens at, the pin button,
 * themes with their colour overrides, the tile toggles, and the meter read-out. Each test builds a
 * processor, opens an editor through the fixture, and reaches the editor's controls and state
 * through the inspector. With no message loop running, controls are driven synchronously, with
 * sendNotificationSync or the click helper. Stored settings are compared as one whole snapshot
 * from settingsOf before and after an action, so any write the test does not expect fails it.
 * Read-out tests prepare the processor, attach a fake play head, process constant blocks, then
 * call refresh to step the editor's smoothed display.
 */
#include "EditorInspector.h"
#include "StoredSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace
{
using Editor = MorvaneAudioProcessorEditor;
using Inspector = detail::EditorInspector;

// The rate the read-out fixture passes to prepareToPlay; every block played lasts 4800 / 48000 =
// 0.1 s.
constexpr double sampleRate = 48000.0;
// One loudness block at this rate, so that every block processed publishes a new momentary loudness.
constexpr int blockLength = 4800;
// Non-finite inputs for the formatting and waveform-mapping checks, which must name or floor them
// rather than print them.
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<float>::infinity();

// Indexed by layout mode 0 to 3, as the layout box shows each mode.
constexpr std::array<const char*, 4> layoutNames { "Custom", "Top Strip", "Mini Tile", "Sidebar" };
// In toggle order: tile i is bit i of the processor's tile mask, so all nine shown is 0x1FF.
constexpr std::array<const char*, 9> tileNames { "Peak", "RMS", "LUFS", "Crest", "Headroom", "BPM", "Bar.Beat", "Status", "Waveform" };

// The six editable colours of a theme in slot order: background, panel, text, accent, secondary, waveform.
using Palette = std::array<juce::Colour, MorvaneAudioProcessor::numColourSlots>;
using Argb = std::array<juce::uint32, MorvaneAudioProcessor::numColourSlots>;

// Turns stored ARGB words into colours slot by slot, keeping each alpha byte.
Palette paletteOf (const Argb& argb)
{
    Palette colours;
    std::transform (argb.begin(), argb.end(), colours.begin(), [] (juce::uint32 value) { return juce::Colour (value); });
    return colours;
}

// The inverse of paletteOf, used to build the words expected in the processor's override table.
Argb argbOf (const Palette& colours)
{
    Argb argb;
    std::transform (colours.begin(), colours.end(), argb.begin(), [] (juce::Colour colour) { return colour.getARGB(); });
    return argb;
}

// Plain enumerators, so each one converts to the int slot index that the processor and inspector
// calls take and to the index into a Palette.
enum Slot
{
    background,
    panel,
    text,
    accent,
    secondary,
    waveform
};

// A theme's name, as the theme box shows it, together with the six ARGB words its sliders and
// controls must start from.
struct BuiltInTheme
{
    const char* name;
    Argb argb;

    Palette palette() const { return paletteOf (argb); }
};

// Lets googletest name a failing parameter by its theme name instead of dumping its bytes.
void PrintTo (const BuiltInTheme& c, std::ostream* os)
{
    *os << c.name;
}

// In theme box order: the theme at index i is selected with box id i + 1.
constexpr std::array<BuiltInTheme, MorvaneAudioProcessor::numThemes> builtInThemes { {
    { "Midnight", { 0xFF111317, 0xFF1B1F26, 0xFFEDF2FA, 0xFF7EA8FF, 0xFF8FD8C8, 0xFF85B9FF } },
    { "Warm", { 0xFFF7F2E9, 0xFFEFE6D6, 0xFF3F372F, 0xFFBC8B74, 0xFF9EB4A5, 0xFF90A99B } },
    { "Forest", { 0xFF0E1510, 0xFF172319, 0xFFE4EFDC, 0xFF98D984, 0xFFD4B86A, 0xFF7FB877 } },
    { "Sunset", { 0xFF1B1014, 0xFF2B1820, 0xFFFFEEE2, 0xFFFFA36B, 0xFFFFCF70, 0xFFFF7F6F } },
    { "Contrast", { 0xFF000000, 0xFF101010, 0xFFFFFFFF, 0xFF00E5FF, 0xFFFFFF00, 0xFFFFFFFF } },
} };

// Finds the theme's position by comparing names; a name missing from the table yields numThemes.
int themeIndexOf (const BuiltInTheme& theme)
{
    const auto found = std::find_if (builtInThemes.begin(), builtInThemes.end(),
                                     [&] (const BuiltInTheme& entry) { return std::string_view (entry.name) == theme.name; });
    return (int) std::distance (builtInThemes.begin(), found);
}

// What a mouse click on the button runs, without a message loop to deliver the click: a button that toggles its
// state flips it, then reports the click.
void click (juce::Button& button)
{
    // With sendNotificationSync the toggle change is reported to the button's listeners before
    // setToggleState returns, so its effects can be checked on the next line.
    if (button.getClickingTogglesState())
        button.setToggleState (! button.getToggleState(), juce::sendNotificationSync);
    else
        button.onClick();
}

// The colour with its red (0), green (1) or blue (2) byte replaced, as an RGB slider sets it.
juce::Colour withComponent (juce::Colour colour, int component, int value)
{
    // fromRGB builds an opaque colour, so the result has alpha 255 whatever the input had; for
    // example 0x7F040506 with blue set to 255 becomes 0xFF0405FF.
    std::array<juce::uint8, 3> rgb { colour.getRed(), colour.getGreen(), colour.getBlue() };
    rgb[(size_t) component] = (juce::uint8) value;
    return juce::Colour::fromRGB (rgb[0], rgb[1], rgb[2]);
}

// Reads the red, green and blue sliders of one slot; the sliders carry no alpha, so the colour
// built from them is always opaque.
juce::Colour shownColour (Editor& editor, int slot)
{
    const auto component = [&] (int index) { return (juce::uint8) Inspector::colourSlider (editor, slot, index).getValue(); };
    return juce::Colour::fromRGB (component (0), component (1), component (2));
}

void expectSlidersShow (Editor& editor, const Palette& colours)
{
    // The expected colour is forced opaque to match what the sliders can show: an override of
    // 0x80FF0000 is checked as 0xFFFF0000.
    for (int slot = 0; slot < MorvaneAudioProcessor::numColourSlots; ++slot)
        EXPECT_EQ (shownColour (editor, slot), colours[(size_t) slot].withAlpha ((juce::uint8) 255)) << "slot " << slot;
}

// Compares the raw stored words, alpha included, for all six slots of one theme.
void expectOverrides (const MorvaneAudioProcessor& processor, int theme, const Argb& argb)
{
    for (int slot = 0; slot < MorvaneAudioProcessor::numColourSlots; ++slot)
        EXPECT_EQ (processor.getThemeColourOverride (theme, slot), argb[(size_t) slot]) << "theme " << theme << ", slot " << slot;
}

// Checks at least one colour id per role on every kind of control against the colours of the effective theme.
void expectControlsColouredBy (Editor& editor, const Palette& colours)
{
    // The text colour at 62 % opacity; 0.62 × 255 = 158.1 gives alpha byte 158 (0x9E), and the
    // assert pins that byte for the checks that spell it out.
    const auto muted = colours[text].withAlpha (0.62f);
    ASSERT_EQ (muted.getAlpha(), 158);

    // One check: a control, a colour id on it, the colour expected there, and a label printed when
    // it fails.
    struct Expectation
    {
        juce::Component& control;
        int colourId;
        juce::Colour colour;
        const char* what;
    };

    // The last label, the blue slider of the waveform slot and the Waveform tile toggle stand for
    // their whole groups, so the last member of each group is reached.
    auto& pin = Inspector::pinButton (editor);
    auto& themeBox = Inspector::themeBox (editor);
    auto& speedBox = Inspector::readoutSpeedBox (editor);
    auto& reset = Inspector::resetColoursButton (editor);
    auto& label = Inspector::colourLabel (editor, waveform);
    auto& slider = Inspector::colourSlider (editor, waveform, 2);
    auto& toggle = Inspector::tileToggle (editor, 8);

    // Some roles use a colour scaled down in alpha (outline at 0.35, slider background at 0.7,
    // text box outline at 0.25), so the expected values carry those alphas too.
    const Expectation expectations[] {
        { pin, juce::TextButton::buttonColourId, colours[panel], "pin fill" },
        { pin, juce::TextButton::buttonOnColourId, colours[accent], "pin fill while on" },
        { pin, juce::TextButton::textColourOffId, colours[text], "pin text" },
        { pin, juce::TextButton::textColourOnId, colours[background], "pin text while on" },
        { Inspector::editButton (editor), juce::TextButton::buttonColourId, colours[panel], "edit fill" },
        { themeBox, juce::ComboBox::backgroundColourId, colours[panel], "theme box fill" },
        { themeBox, juce::ComboBox::outlineColourId, colours[accent].withAlpha (0.35f), "theme box outline" },
        { Inspector::layoutBox (editor), juce::ComboBox::arrowColourId, colours[accent], "layout box arrow" },
        { speedBox, juce::ComboBox::backgroundColourId, colours[background], "speed box fill" },
        { speedBox, juce::ComboBox::textColourId, colours[text], "speed box text" },
        { reset, juce::TextButton::buttonColourId, colours[background], "reset fill" },
        { Inspector::readoutSpeedLabel (editor), juce::Label::textColourId, colours[text], "speed label text" },
        { label, juce::Label::backgroundColourId, juce::Colours::transparentBlack, "colour label fill" },
        { slider, juce::Slider::trackColourId, colours[accent], "slider track" },
        { slider, juce::Slider::thumbColourId, colours[secondary], "slider thumb" },
        { slider, juce::Slider::backgroundColourId, colours[background].withAlpha (0.7f), "slider background" },
        { slider, juce::Slider::textBoxOutlineColourId, colours[accent].withAlpha (0.25f), "slider text box outline" },
        { toggle, juce::ToggleButton::textColourId, colours[text], "toggle text" },
        { toggle, juce::ToggleButton::tickColourId, colours[accent], "toggle tick" },
        { toggle, juce::ToggleButton::tickDisabledColourId, muted, "toggle disabled tick" },
    };

    // findColour falls back to the look-and-feel when the control has no colour of its own for the
    // id, so the check holds wherever the editor sets it.
    for (const auto& expectation : expectations)
        EXPECT_EQ (expectation.control.findColour (expectation.colourId), expectation.colour) << expectation.what;
}

// Owns a processor for each test and, once open is called, an editor built on it; the editor is
// declared after the processor so it is destroyed first.
class EditorTest : public testing::Test
{
protected:
    // The new editor is built before the assignment destroys any previous one, so two editors
    // briefly share the processor.
    Editor& open()
    {
        editor = std::make_unique<Editor> (processor);
        return *editor;
    }

    MorvaneAudioProcessor processor;
    std::unique_ptr<Editor> editor;
};
} // namespace

//==============================================================================
// Opening

TEST_F (EditorTest, DefaultSettingsOpenTheDefaultWindowAndWriteNothing)
{
    // Snapshot taken before the editor exists; equality at the end shows that opening with default
    // settings writes nothing back.
    const auto before = settingsOf (processor);
    auto& e = open();

    // The default window is 250 × 178, the same size as the closed Mini Tile preset in the opening
    // cases, even though the default layout is Custom.
    EXPECT_EQ (e.getWidth(), 250);
    EXPECT_EQ (e.getHeight(), 178);
    EXPECT_EQ (Inspector::themeBox (e).getText(), "Midnight");
    EXPECT_EQ (Inspector::layoutBox (e).getText(), "Custom");
    EXPECT_EQ (Inspector::readoutSpeedBox (e).getText(), "4 Hz");
    EXPECT_EQ (Inspector::editButton (e).getButtonText(), "Edit");
    EXPECT_FALSE (Inspector::pinButton (e).getToggleState());
    EXPECT_TRUE (Inspector::pinButton (e).getClickingTogglesState());
    // 250 ms is the 4 Hz read-out speed shown in the speed box.
    EXPECT_EQ (Inspector::timerIntervalMs (e), 250);

    for (int tile = 0; tile < 9; ++tile)
    {
        EXPECT_TRUE (Inspector::tileToggle (e, tile).getToggleState()) << tileNames[(size_t) tile];
        EXPECT_EQ (Inspector::tileToggle (e, tile).getButtonText(), tileNames[(size_t) tile]);
    }

    EXPECT_EQ (settingsOf (processor), before);
}

namespace
{
// A stored layout mode, size and pane state, and the size and mode the editor must settle on when
// it opens with them.
struct OpeningCase
{
    const char* name;
    int layoutMode, width, height;
    bool paneOpen;
    int expectedWidth, expectedHeight, expectedLayoutMode;
};

void PrintTo (const OpeningCase& c, std::ostream* os)
{
    *os << c.name;
}

class EditorOpening : public EditorTest,
                      public testing::WithParamInterface<OpeningCase>
{
};
} // namespace

// Every other setting is away from its default, so that a write of any of them would show.
TEST_P (EditorOpening, TakesTheStoredSizeKeepsAFittingPresetAndWritesOnlySizeAndLayout)
{
    const auto& c = GetParam();
    processor.setLayoutMode (c.layoutMode);
    processor.setEditorSize (c.width, c.height);
    processor.setEditPaneOpen (c.paneOpen);
    // Mask 0x0A5 sets bits 0, 2, 5 and 7, so only Peak, LUFS, BPM and Status start ticked.
    processor.setThemeIndex (3);
    processor.setTileMask (0x0A5);
    processor.setReadoutSpeedIndex (4);
    processor.setThemeColourOverride (1, 2, juce::Colour (0xFF102030));
    processor.setThemeColourOverride (3, 5, juce::Colour (0xFF405060));

    // Only the size and layout mode may change when the editor opens; every other field must come
    // back as stored.
    auto expected = settingsOf (processor);
    expected.width = c.expectedWidth;
    expected.height = c.expectedHeight;
    expected.layoutMode = c.expectedLayoutMode;

    auto& e = open();

    EXPECT_EQ (e.getWidth(), c.expectedWidth);
    EXPECT_EQ (e.getHeight(), c.expectedHeight);
    EXPECT_EQ (Inspector::layoutBox (e).getText(), layoutNames[(size_t) c.expectedLayoutMode]);
    EXPECT_EQ (settingsOf (processor), expected);

    // The pane's controls are shown and hidden with the stored pane state, while the layout box is
    // always visible.
    EXPECT_EQ (Inspector::editPaneVisible (e), c.paneOpen);
    EXPECT_EQ (Inspector::editButton (e).getButtonText(), c.paneOpen ? "Done" : "Edit");
    EXPECT_EQ (Inspector::resetColoursButton (e).isVisible(), c.paneOpen);
    EXPECT_EQ (Inspector::colourSlider (e, waveform, 2).isVisible(), c.paneOpen);
    EXPECT_EQ (Inspector::tileToggle (e, 8).isVisible(), c.paneOpen);
    EXPECT_TRUE (Inspector::layoutBox (e).isVisible());

    for (int tile = 0; tile < 9; ++tile)
        EXPECT_EQ (Inspector::tileToggle (e, tile).getToggleState(), ((0x0A5 >> tile) & 1) != 0) << tileNames[(size_t) tile];
}

// Open sizes in these cases are the preset's closed height plus 320 (92 to 412, 178 to 498). A
// preset mode is kept only at its closed size or that size grown for the pane; a stored Mini Tile
// of 250 × 178 with the pane open grows to 250 × 498 and stays Mini Tile. Any other size, such as
// Top Strip at 500 × 300 or Mini Tile one pixel wider, falls back to Custom (0). Custom grows only
// as far as needed: 300 becomes 498, and 600 is kept.
INSTANTIATE_TEST_SUITE_P (StoredLayouts, EditorOpening,
                          testing::Values (OpeningCase { "TopStrip", 1, 640, 92, false, 640, 92, 1 },
                                           OpeningCase { "MiniTile", 2, 250, 178, false, 250, 178, 2 },
                                           OpeningCase { "Sidebar", 3, 220, 520, false, 220, 520, 3 },
                                           OpeningCase { "TopStripWithPane", 1, 640, 412, true, 640, 412, 1 },
                                           OpeningCase { "MiniTileWithPane", 2, 250, 498, true, 250, 498, 2 },
                                           OpeningCase { "CustomClosed", 0, 500, 300, false, 500, 300, 0 },
                                           OpeningCase { "CustomGrownForThePane", 0, 500, 300, true, 500, 498, 0 },
                                           OpeningCase { "CustomTallerThanNeededForThePane", 0, 300, 600, true, 300, 600, 0 },
                                           // 220 x 840 is above the resize limits, which bring it to 220 x 720 in Custom.
                                           OpeningCase { "SidebarWithPane", 3, 220, 720, true, 220, 720, 0 },
                                           OpeningCase { "SidebarWithPaneFromItsPresetHeight", 3, 220, 520, true, 220, 720, 0 },
                                           OpeningCase { "TopStripAtAnotherSize", 1, 500, 300, false, 500, 300, 0 },
                                           OpeningCase { "MiniTileWithPaneAtItsClosedSize", 2, 250, 178, true, 250, 498, 2 },
                                           OpeningCase { "MiniTileOnePixelWider", 2, 251, 178, false, 251, 178, 0 }),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

//==============================================================================
// Pin

namespace
{
// A window of its own on the desktop holding an editor, as the Standalone shows it.
struct EditorWindow
{
    // The window shows the editor without owning it and, with the second argument true, takes the
    // editor's size.
    explicit EditorWindow (MorvaneAudioProcessor& processor)
        : editor (processor)
    {
        window.setContentNonOwned (&editor, true);
        window.setVisible (true);
    }

    // Declared before the window so the window, which holds a pointer to the editor it does not
    // own, is destroyed first.
    Editor editor;
    juce::DocumentWindow window { "morvane", juce::Colours::black, juce::DocumentWindow::minimiseButton, true };
};
} // namespace

TEST_F (EditorTest, PinTwiceLeavesTheWindowNotOnTopAndAReopenedWindowStartsUnpinned)
{
    {
        // The first window lives only in this block, so it is destroyed while still pinned before
        // the reopened one is built.
        EditorWindow shown (processor);
        auto& pin = Inspector::pinButton (shown.editor);
        ASSERT_TRUE (shown.window.isOnDesktop());
        ASSERT_EQ (shown.editor.getTopLevelComponent(), &shown.window);
        EXPECT_FALSE (shown.window.isAlwaysOnTop());

        // Each click flips the pin state and with it the window's always-on-top flag: on, off,
        // then on again.
        click (pin);
        EXPECT_TRUE (pin.getToggleState());
        EXPECT_TRUE (shown.window.isAlwaysOnTop());

        click (pin);
        EXPECT_FALSE (pin.getToggleState());
        EXPECT_FALSE (shown.window.isAlwaysOnTop());

        click (pin);
        EXPECT_TRUE (shown.window.isAlwaysOnTop());
    }

    // Snapshot after the pinned window is gone; the reopened window starts unpinned and writes
    // nothing, so the pin state is not stored in the settings.
    const auto stored = settingsOf (processor);
    EditorWindow reopened (processor);
    EXPECT_FALSE (Inspector::pinButton (reopened.editor).getToggleState());
    EXPECT_FALSE (reopened.window.isAlwaysOnTop());
    EXPECT_EQ (settingsOf (processor), stored);
}

TEST_F (EditorTest, PinFollowsTheEditorIntoTheWindowThatHoldsIt)
{
    auto& e = open();
    // Pinned while the editor has no window yet; the window it is put into afterwards must take up
    // the always-on-top flag.
    click (Inspector::pinButton (e));

    juce::DocumentWindow window ("morvane", juce::Colours::black, juce::DocumentWindow::minimiseButton, true);
    EXPECT_FALSE (window.isAlwaysOnTop());

    window.setContentNonOwned (&e, true);
    EXPECT_TRUE (window.isAlwaysOnTop());

    // Detaches the fixture's editor before the window is destroyed, since the editor outlives this
    // local window.
    window.clearContentComponent();
}

// A plug-in wrapper on Linux puts the editor into a component of its own that it adds to the desktop inside
// the host's window. Pin must leave that window where the host put it.
TEST (EditorPin, LeavesAWindowThatAPluginWrapperEmbedsInTheHostWhereItIs)
{
    // Sets the wrapper type of the next processor built; it is reset straight after so processors
    // built later get the undefined type again.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    MorvaneAudioProcessor pluginProcessor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    juce::DocumentWindow hostWindow ("host", juce::Colours::black, 0, true);
    hostWindow.setBounds (100, 100, 400, 300);
    hostWindow.setVisible (true);

    Editor editor (pluginProcessor);
    juce::Component wrapper;
    wrapper.setSize (editor.getWidth(), editor.getHeight());
    wrapper.addAndMakeVisible (editor);
    // Passing the host window's native handle makes the wrapper's peer a child inside the host
    // window rather than a window of its own.
    wrapper.addToDesktop (0, hostWindow.getPeer()->getNativeHandle());
    wrapper.setVisible (true);
    // Recorded so the test can show that pinning did not replace the wrapper's peer.
    auto* const embeddedPeer = wrapper.getPeer();

    click (Inspector::pinButton (editor));

    EXPECT_TRUE (Inspector::pinButton (editor).getToggleState());
    EXPECT_EQ (wrapper.getPeer(), embeddedPeer);
    EXPECT_FALSE (wrapper.isAlwaysOnTop());

    // Takes the wrapper off the desktop and detaches the editor before the locals are destroyed.
    wrapper.removeFromDesktop();
    wrapper.removeChildComponent (&editor);
}

//==============================================================================
// Themes, colour overrides and tiles

namespace
{
class ThemeChoice : public EditorTest,
                    public testing::WithParamInterface<BuiltInTheme>
{
};
} // namespace

TEST_P (ThemeChoice, LoadsTheBuiltInColoursWithoutWritingOverrides)
{
    const auto& theme = GetParam();
    const auto index = themeIndexOf (theme);
    // Starts on the next theme, wrapping (Contrast, index 4, starts on 0), so that choosing the
    // parameter's theme is always a change.
    processor.setThemeIndex ((index + 1) % MorvaneAudioProcessor::numThemes);
    auto& e = open();
    // Snapshot after opening, so only what the theme choice writes is checked.
    const auto before = settingsOf (processor);

    // Box ids start at 1 because a ComboBox uses id 0 for no selection.
    Inspector::themeBox (e).setSelectedId (index + 1, juce::sendNotificationSync);

    auto expected = before;
    expected.theme = index;
    EXPECT_EQ (settingsOf (processor), expected);
    EXPECT_EQ (Inspector::themeBox (e).getText(), theme.name);
    expectSlidersShow (e, theme.palette());
    expectControlsColouredBy (e, theme.palette());
}

INSTANTIATE_TEST_SUITE_P (BuiltInThemes, ThemeChoice, testing::ValuesIn (builtInThemes),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

TEST_F (EditorTest, ThemeIndexOutsideTheTableIsClampedOnBothSides)
{
    // Index 9 is past the five themes, and the editor shows the last one, Contrast.
    processor.setThemeIndex (9);
    auto& e = open();
    EXPECT_EQ (Inspector::themeBox (e).getText(), "Contrast");
    expectSlidersShow (e, builtInThemes[4].palette());

    // An id that the box does not hold leaves nothing selected, which stands for the first theme.
    Inspector::themeBox (e).setSelectedId (42, juce::sendNotificationSync);
    // No selection reads as id 0, and the processor ends up on theme 0.
    EXPECT_EQ (processor.getThemeIndex(), 0);
    expectSlidersShow (e, builtInThemes[0].palette());
    expectControlsColouredBy (e, builtInThemes[0].palette());
}

TEST_F (EditorTest, OverridesLayOverTheCurrentThemeAlphaIncluded)
{
    // Three of Midnight's slots are overridden, one with a half-transparent accent, on top of its
    // built-in colours.
    auto expected = builtInThemes[0].palette();
    expected[background] = juce::Colour (0xFF000000);
    expected[text] = juce::Colour (0xFF102030);
    expected[accent] = juce::Colour (0x80FF0000);

    for (const auto slot : { background, text, accent })
        processor.setThemeColourOverride (0, slot, expected[(size_t) slot]);

    // An override on theme 1 must not reach the controls while theme 0 is current.
    processor.setThemeColourOverride (1, panel, juce::Colour (0xFF00FF00));
    const auto before = settingsOf (processor);

    auto& e = open();

    expectControlsColouredBy (e, expected);
    // The disabled tick is the overridden text colour 0x102030 at alpha 0x9E (158), showing the
    // muted colour is built from the override, not the built-in text colour.
    EXPECT_EQ (Inspector::tileToggle (e, 0).findColour (juce::ToggleButton::tickDisabledColourId).getARGB(), 0x9E102030u);
    expectSlidersShow (e, expected);
    // Opening with overrides only reads them; the snapshot is unchanged.
    EXPECT_EQ (settingsOf (processor), before);
}

namespace
{
// One slider movement: the colour slot, the RGB component (0 red, 1 green, 2 blue) and the value
// it is set to.
struct SliderMove
{
    const char* name;
    int slot, component, value;
};

void PrintTo (const SliderMove& c, std::ostream* os)
{
    *os << c.name;
}

class SliderMoveTest : public EditorTest,
                       public testing::WithParamInterface<SliderMove>
{
};

// Index of Forest in builtInThemes, and box id forest + 1.
constexpr int forest = 2;
} // namespace

TEST_P (SliderMoveTest, WritesAllSixColoursOfTheCurrentThemeOnly)
{
    const auto& move = GetParam();
    processor.setThemeIndex (forest);
    // Overrides on Midnight and Contrast must stay untouched by an edit to Forest.
    processor.setThemeColourOverride (0, accent, juce::Colour (0xFF010203));
    processor.setThemeColourOverride (4, waveform, juce::Colour (0x7F040506));
    auto& e = open();
    auto expectedSettings = settingsOf (processor);

    auto expected = builtInThemes[forest].palette();
    // The edited slot is made opaque by withComponent, the other five keep the built-in words.
    expected[(size_t) move.slot] = withComponent (expected[(size_t) move.slot], move.component, move.value);

    Inspector::colourSlider (e, move.slot, move.component).setValue (move.value, juce::sendNotificationSync);

    const auto written = argbOf (expected);
    // The override table is flat, theme × numColourSlots + slot, so Forest's six words are entries
    // 12 to 17; all six are written, not only the moved one.
    std::copy (written.begin(), written.end(), expectedSettings.overrides.begin() + forest * MorvaneAudioProcessor::numColourSlots);
    EXPECT_EQ (settingsOf (processor), expectedSettings);
    expectControlsColouredBy (e, expected);
}

INSTANTIATE_TEST_SUITE_P (Sliders, SliderMoveTest,
                          testing::Values (SliderMove { "BackgroundRedToZero", background, 0, 0 },
                                           SliderMove { "AccentGreenTo10", accent, 1, 10 },
                                           SliderMove { "WaveformBlueTo255", waveform, 2, 255 }),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

TEST_F (EditorTest, ThemeOverridesComeBackWithTheirThemeAndResetClearsOnlyTheCurrentOne)
{
    // Distinct words for Midnight, so a mix-up between themes or slots shows in the comparison.
    const Argb midnightOverrides { 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006 };

    for (int slot = 0; slot < MorvaneAudioProcessor::numColourSlots; ++slot)
        processor.setThemeColourOverride (0, slot, juce::Colour (midnightOverrides[(size_t) slot]));

    processor.setThemeIndex (forest);
    auto& e = open();
    auto& themeBox = Inspector::themeBox (e);

    // Editing Forest's accent green writes all six Forest slots, as in the slider cases.
    Inspector::colourSlider (e, accent, 1).setValue (10, juce::sendNotificationSync);
    auto forestEdited = builtInThemes[forest].palette();
    forestEdited[accent] = withComponent (forestEdited[accent], 1, 10);
    const auto forestOverrides = argbOf (forestEdited);
    expectOverrides (processor, forest, forestOverrides);

    // Switching to Midnight (id 1) must show Midnight's own stored overrides, not Forest's edit.
    themeBox.setSelectedId (1, juce::sendNotificationSync);
    expectSlidersShow (e, paletteOf (midnightOverrides));

    // Switching back brings Forest's edit back, and neither theme's overrides change on the way.
    themeBox.setSelectedId (forest + 1, juce::sendNotificationSync);
    expectSlidersShow (e, forestEdited);
    expectOverrides (processor, 0, midnightOverrides);
    expectOverrides (processor, forest, forestOverrides);

    // Reset acts on the current theme, Forest, only: Midnight keeps its six overrides and the
    // sliders and controls return to Forest's built-in colours.
    click (Inspector::resetColoursButton (e));

    expectOverrides (processor, forest, {});
    expectOverrides (processor, 0, midnightOverrides);
    expectSlidersShow (e, builtInThemes[forest].palette());
    expectControlsColouredBy (e, builtInThemes[forest].palette());
}

TEST_F (EditorTest, UntickingEveryTileToggleStoresAllTilesAndLeavesTheTogglesUnticked)
{
    auto& e = open();

    for (int tile = 0; tile < 9; ++tile)
    {
        SCOPED_TRACE (tileNames[(size_t) tile]);
        click (Inspector::tileToggle (e, tile));
        // The bits of tiles not yet unticked: (2u << tile) − 1 covers tiles 0 to tile, so after
        // tile 2 it is 0x1FF & ~0x7 = 0x1F8. After tile 8 it is 0, and the processor then stores
        // 0x1FF, all tiles.
        const auto stillShown = 0x1FFu & ~((2u << tile) - 1u);
        EXPECT_EQ (processor.getTileMask(), stillShown != 0 ? stillShown : 0x1FFu);
    }

    // Although all tiles are stored as shown, the toggles themselves stay as the user left them.
    for (int tile = 0; tile < 9; ++tile)
        EXPECT_FALSE (Inspector::tileToggle (e, tile).getToggleState()) << tileNames[(size_t) tile];
}

//==============================================================================
// Read-out

namespace
{
// Hands the processor whatever position the test stores; an empty Optional stands for a host that
// gives none.
struct FakePlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    juce::Optional<PositionInfo> position;
};

class ReadoutTest : public EditorTest
{
protected:
    // The processor is prepared before any block is played and before any editor opens.
    ReadoutTest()
    {
        processor.prepareToPlay (sampleRate, blockLength);
        processor.setPlayHead (&playHead);
    }

    ~ReadoutTest() override
    {
        // The play head is a member of this class and is destroyed before the processor held by
        // the base fixture, so the editor goes first and then the processor is detached from it.
        editor.reset();
        processor.setPlayHead (nullptr);
    }

    // One block in which every sample of both channels is the given value.
    void play (float sample)
    {
        // Two channels of one block, 0.1 s at the fixture's rate.
        juce::AudioBuffer<float> buffer (2, blockLength);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), sample, blockLength);

        juce::MidiBuffer midi;
        // Each processed block publishes the meter snapshot that the editor reads.
        processor.processBlock (buffer, midi);
    }

    const Editor::DisplayValues& refresh()
    {
        // Runs one step of the editor's periodic update without a timer firing, then returns the
        // values it left for display.
        Inspector::refresh (*editor);
        return Inspector::displayValues (*editor);
    }

    FakePlayHead playHead;
};

// The lowest gain whose peak reads at or above the level: the gain one float step below it reads under the level.
float lowestGainReadingAtLeast (float db)
{
    // Starts at the exact conversion and corrects for the rounding of peakToDb in float.
    auto gain = juce::Decibels::decibelsToGain (db);

    // Steps up one float at a time until the reading reaches the level.
    while (MorvaneAudioProcessor::peakToDb (gain) < db)
        gain = std::nextafter (gain, 2.0f);

    // Then steps down while the next smaller gain still reads at or above the level, leaving the
    // smallest such gain.
    while (MorvaneAudioProcessor::peakToDb (std::nextafter (gain, 0.0f)) >= db)
        gain = std::nextafter (gain, 0.0f);

    return gain;
}
} // namespace

TEST_F (ReadoutTest, SilenceReadsMinusSixtyAndZeroFromTheFirstRefreshOn)
{
    // Opening already fills the display, so the first pass checks it without a refresh; the second
    // checks after a silent block and one refresh.
    open();

    for (int refreshCount = 1; refreshCount <= 2; ++refreshCount)
    {
        SCOPED_TRACE (refreshCount);
        const auto& values = Inspector::displayValues (*editor);

        // −60 dB is the floor the texts show for silence, and crest and headroom read 0.
        EXPECT_EQ (values.inputPeakText, "-60");
        EXPECT_EQ (values.peakText, "-60");
        EXPECT_EQ (values.lufsText, "-60");
        EXPECT_EQ (values.rmsText, "-60");
        EXPECT_EQ (values.crestText, "0");
        EXPECT_EQ (values.headroomText, "0");
        EXPECT_EQ (values.bpmText, "--");
        // No play head position means no tempo and no bar.beat.
        EXPECT_EQ (values.barBeatText, "--.--");
        EXPECT_EQ (values.statusLabel, "I/O PEAK");
        EXPECT_EQ (values.statusText, "-60 / -60 dB");
        EXPECT_FALSE (values.outputClipping);
        EXPECT_EQ (Inspector::waveformHistory (*editor).back(), 0.0f);

        play (0.0f);
        refresh();
    }
}

TEST_F (ReadoutTest, FirstRefreshShowsTheSignalAtOnceAndLaterOnesEaseTowardsIt)
{
    // 0.5 is −6.02 dB, shown as −6 at once by the opening, with no easing.
    play (0.5f);
    open();
    EXPECT_EQ (Inspector::displayValues (*editor).peakText, "-6");

    // A fresh editor opened in silence starts its smoothing from −60.
    editor.reset();
    play (0.0f);
    open();
    // A full-scale block, 0 dB, then five refreshes without further blocks. At 4 Hz each refresh
    // covers 0.3 of the distance left: −60 to −42, then −29.4, −20.58, −14.41, −10.08, shown
    // rounded as the texts below.
    play (1.0f);

    for (const auto* expected : { "-42", "-29", "-21", "-14", "-10" })
    {
        SCOPED_TRACE (expected);
        const auto& values = refresh();
        EXPECT_EQ (values.peakText, expected);
        EXPECT_EQ (values.inputPeakText, expected);
        EXPECT_EQ (values.rmsText, expected);
        EXPECT_EQ (values.statusText, juce::String (expected) + " / " + expected + " dB");
    }
}

namespace
{
struct TransportCase
{
    const char* name;
    // Each field left empty is left unset in the position handed to the editor.
    std::optional<double> bpm, ppq;
    std::optional<juce::AudioPlayHead::TimeSignature> signature;
    const char* bpmText;
    const char* barBeatText;
};

void PrintTo (const TransportCase& c, std::ostream* os)
{
    *os << c.name;
}

class TransportReadout : public ReadoutTest,
                         public testing::WithParamInterface<TransportCase>
{
};

// The int limits as doubles, for tempos at the edge of the range the tempo text can show.
constexpr auto intMax = (double) std::numeric_limits<int>::max();
constexpr auto intMin = (double) std::numeric_limits<int>::min();
} // namespace

TEST_P (TransportReadout, ShowsTheTempoAndBarBeatOfTheHost)
{
    const auto& c = GetParam();
    juce::AudioPlayHead::PositionInfo info;
    // Only the fields present in the case are set on top of a playing position.
    info.setIsPlaying (true);

    if (c.bpm)
        info.setBpm (*c.bpm);
    if (c.ppq)
        info.setPpqPosition (*c.ppq);
    if (c.signature)
        info.setTimeSignature (*c.signature);

    playHead.position = info;

    // A block is played before opening so the opening display already shows the host position.
    play (0.0f);
    open();

    const auto& values = Inspector::displayValues (*editor);
    EXPECT_EQ (values.bpmText, c.bpmText);
    EXPECT_EQ (values.barBeatText, c.barBeatText);
}

// Tempos round half away from zero (119.5 to 120) and any tempo that rounds outside int, or is not
// finite, reads "--". Bar.beat: 46 quarters in 4/4 is 11 full bars plus 2 quarters, bar 12 beat 3.
// In 12/8 a bar is 6 quarters, so 41.5 is 6 bars plus 5.5 quarters = 11 eighths, bar 7 beat 12.
// Beats pad to two digits but may grow to three, and with no signature, 4 quarters reads bar 2
// beat 1.
INSTANTIATE_TEST_SUITE_P (
    HostPositions, TransportReadout,
    testing::Values (TransportCase { "Tempo119Point5", 119.5, {}, {}, "120", "--.--" },
                     TransportCase { "Tempo120Point49", 120.49, {}, {}, "120", "--.--" },
                     TransportCase { "TempoAtTheTopOfTheIntRange", intMax + 0.49, {}, {}, "2147483647", "--.--" },
                     TransportCase { "TempoRoundingAboveTheIntRange", intMax + 0.5, {}, {}, "--", "--.--" },
                     TransportCase { "TempoAtTheBottomOfTheIntRange", intMin - 0.49, {}, {}, "-2147483648", "--.--" },
                     TransportCase { "TempoRoundingBelowTheIntRange", intMin - 0.5, {}, {}, "--", "--.--" },
                     TransportCase { "HugeTempo", 1.0e12, {}, {}, "--", "--.--" },
                     TransportCase { "NaNTempo", std::numeric_limits<double>::quiet_NaN(), {}, {}, "--", "--.--" },
                     TransportCase { "InfiniteTempo", std::numeric_limits<double>::infinity(), {}, {}, "--", "--.--" },
                     TransportCase { "Bar12Beat3", {}, 46.0, juce::AudioPlayHead::TimeSignature { 4, 4 }, "--", "12.03" },
                     TransportCase { "Bar1Beat1", {}, 0.0, {}, "--", "1.01" },
                     TransportCase { "Bar7Beat12", {}, 41.5, juce::AudioPlayHead::TimeSignature { 12, 8 }, "--", "7.12" },
                     TransportCase { "Beat100", {}, 99.0, juce::AudioPlayHead::TimeSignature { 100, 4 }, "--", "1.100" },
                     TransportCase { "TempoAndPosition", 90.0, 4.0, {}, "90", "2.01" }),
    [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

TEST (Readout, WholeNumberTextsRoundHalvesAwayFromZeroAndNameNonFiniteValues)
{
    // Both formatters round halves away from zero, print −0.0 as "0", and show every non-finite
    // value, +inf included, as "-inf".
    const struct
    {
        float value;
        const char* text;
    } cases[] {
        { -0.4f, "0" }, { -0.5f, "-1" }, { 2.5f, "3" }, { -2.5f, "-3" }, { 0.49f, "0" }, { -0.0f, "0" },
        { -60.0f, "-60" }, { 12.6f, "13" }, { infinity, "-inf" }, { -infinity, "-inf" }, { notANumber, "-inf" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (Editor::formatDb (c.value), c.text);
        EXPECT_EQ (Editor::formatLufs (c.value), c.text);
    }
}

TEST (Readout, WaveformHeightsMapMinus48To0DbOntoZeroToOne)
{
    // A straight line from −48 dB (height 0) to 0 dB (height 1): −24 gives 0.5 and −12 gives 0.75;
    // values outside are clamped and non-finite ones give 0.
    const struct
    {
        float db, height;
    } cases[] {
        { -60.0f, 0.0f }, { -48.0f, 0.0f }, { -24.0f, 0.5f }, { -12.0f, 0.75f }, { 0.0f, 1.0f }, { 6.0f, 1.0f },
        { notANumber, 0.0f }, { infinity, 0.0f }, { -infinity, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.db);
        EXPECT_EQ (Editor::normaliseDbForWaveform (c.db), c.height);
    }
}

namespace
{
// An output gain and whether its raw peak must raise the clip flag.
struct ClipCase
{
    const char* name;
    float gain;
    bool clipping;
};

void PrintTo (const ClipCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClipReadout : public ReadoutTest,
                    public testing::WithParamInterface<ClipCase>
{
};

// No float gain reads exactly -0.1 dB: the readings of neighbouring gains step over it by about 5e-7 dB. The two
// gains on either side of it are the closest that audio comes to the threshold.
const auto atThresholdGain = lowestGainReadingAtLeast (-0.1f);
} // namespace

TEST_P (ClipReadout, FlagsTheRawOutputPeakAtOrAboveMinusPointOneDb)
{
    const auto& c = GetParam();
    open();
    play (c.gain);
    // Pins the snapshot to the exact reading of the gain, so the flag is judged on that very
    // value.
    ASSERT_EQ (processor.getMeterSnapshot().outputPeakDb, MorvaneAudioProcessor::peakToDb (c.gain));

    const auto& values = refresh();
    EXPECT_EQ (values.outputClipping, c.clipping) << "output peak " << processor.getMeterSnapshot().outputPeakDb;
    // From silence one refresh moves the text 0.3 of the way: at +3 dB that is −60 + 63 × 0.3 =
    // −41.1, still below −40 while the flag is already set.
    EXPECT_LT (values.peakText.getIntValue(), -40) << "the text is smoothed from silence while the flag is not";
}

INSTANTIATE_TEST_SUITE_P (Thresholds, ClipReadout,
                          testing::Values (ClipCase { "Plus3Db", juce::Decibels::decibelsToGain (3.0f), true },
                                           ClipCase { "LowestGainAtMinusPoint1Db", atThresholdGain, true },
                                           ClipCase { "OneStepBelowMinusPoint1Db", std::nextafter (atThresholdGain, 0.0f), false },
                                           ClipCase { "MinusPoint11Db", juce::Decibels::decibelsToGain (-0.11f), false }),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

TEST_F (ReadoutTest, ClipFlagFollowsTheRawPeakOfEachRefresh)
{
    open();

    // The flag follows each block's raw peak: after +3 dB it drops at once at −0.11 dB, and 0 dB
    // sets it again.
    for (const auto& [db, clipping] : { std::pair { 3.0f, true }, std::pair { -0.11f, false }, std::pair { 0.0f, true }, std::pair { -60.0f, false } })
    {
        SCOPED_TRACE (db);
        play (juce::Decibels::decibelsToGain (db));
        EXPECT_EQ (refresh().outputClipping, clipping);
    }
}

// Not-a-number samples make the momentary loudness NaN for as long as they stay in its window.
TEST_F (ReadoutTest, NotANumberLoudnessReadsAsSilenceAndLeavesTheSmoothingIntact)
{
    // A block of NaN samples makes the published momentary loudness NaN.
    play (notANumber);
    ASSERT_TRUE (std::isnan (processor.getMeterSnapshot().momentaryLufs));

    open();
    // The NaN loudness reads as the −60 floor instead of a NaN text.
    EXPECT_EQ (Inspector::displayValues (*editor).lufsText, "-60");

    // Four blocks of 0.1 s fill the 0.4 s momentary window with finite samples.
    for (int block = 0; block < 4; ++block)
        play (0.1f);

    const auto loudness = processor.getMeterSnapshot().momentaryLufs;
    ASSERT_TRUE (std::isfinite (loudness));
    // One refresh eases from −60 by 0.3 of the way to the new loudness, so the smoothing state was
    // not made NaN by the earlier block.
    EXPECT_EQ (refresh().lufsText, juce::String (juce::roundToInt (-60.0 + (loudness + 60.0) * 0.3)));
}

TEST_F (ReadoutTest, HistoryHoldsTheRawOutputPeaksOfTheLast72Refreshes)
{
    open();
    std::vector<float> expected;

    for (int i = 0; i < 72; ++i)
    {
        // Levels from −47 dB up in 0.5 dB steps to −11.5 dB, all above −48, so every written
        // height is above 0 and tells apart from the opening's zero.
        play (juce::Decibels::decibelsToGain (-47.0f + 0.5f * (float) i));
        refresh();
        expected.push_back (Editor::normaliseDbForWaveform (processor.getMeterSnapshot().outputPeakDb));

        const auto& history = Inspector::waveformHistory (*editor);
        ASSERT_EQ (history.size(), 72u);
        EXPECT_EQ (history.back(), expected.back()) << "refresh " << i;

        // The opening refresh, in silence, wrote the last zero; it leaves with the 72nd refresh after it.
        if (i == 70)
        {
            EXPECT_EQ (history.front(), 0.0f);
            EXPECT_EQ (std::count (history.begin(), history.end(), 0.0f), 1);
        }
    }

    const auto& history = Inspector::waveformHistory (*editor);
    // After 72 refreshes the history holds exactly their heights, oldest first.
    EXPECT_EQ (std::count (history.begin(), history.end(), 0.0f), 0);
    EXPECT_EQ (history, expected);
}

namespace
{
// A stored speed index and the interval it gives, the box id then chosen, and the index, interval
// and smoothing fraction expected afterwards.
struct SpeedChange
{
    const char* name;
    int storedIndex, initialIntervalMs;
    int selectedId;
    int expectedIndex, intervalMs;
    float smoothing;
};

void PrintTo (const SpeedChange& c, std::ostream* os)
{
    *os << c.name;
}

class SpeedChangeReadout : public ReadoutTest,
                           public testing::WithParamInterface<SpeedChange>
{
};
} // namespace

TEST_P (SpeedChangeReadout, RestartsTheTimerAndSmoothsOnFromWhereItWas)
{
    const auto& c = GetParam();
    processor.setReadoutSpeedIndex (c.storedIndex);
    auto& e = open();
    EXPECT_EQ (Inspector::timerIntervalMs (e), c.initialIntervalMs);

    // One full-scale block and two refreshes leave the smoothed peak partway between −60 and 0.
    play (1.0f);
    refresh();
    refresh();

    const auto smoothedBefore = Inspector::smoothedOutputPeakDb (e);
    const auto valuesBefore = Inspector::displayValues (e);
    const auto historyBefore = Inspector::waveformHistory (e);

    // Changing the speed restarts the timer but takes no step: the smoothed value, texts and
    // history stay as they were.
    Inspector::readoutSpeedBox (e).setSelectedId (c.selectedId, juce::sendNotificationSync);

    EXPECT_EQ (processor.getReadoutSpeedIndex(), c.expectedIndex);
    EXPECT_EQ (Inspector::timerIntervalMs (e), c.intervalMs);
    EXPECT_EQ (Inspector::smoothedOutputPeakDb (e), smoothedBefore);
    EXPECT_EQ (Inspector::displayValues (e).peakText, valuesBefore.peakText);
    EXPECT_EQ (Inspector::waveformHistory (e), historyBefore);

    refresh();
    // The fraction of the remaining distance to 0 dB covered by one refresh at the new speed.
    const auto stepTaken = (Inspector::smoothedOutputPeakDb (e) - smoothedBefore) / (0.0f - smoothedBefore);
    EXPECT_NEAR (stepTaken, c.smoothing, 1.0e-5f);
}

// Indices 0 to 4 are 1, 2, 4, 8 and 12 Hz, with intervals of 1000 / rate ms (83 for 12 Hz) and
// smoothing 0.6, 0.45, 0.3, 0.2 and 0.16. A stored 7 opens at 12 Hz, and id 0, no selection, lands
// on index 0, 1 Hz.
INSTANTIATE_TEST_SUITE_P (Speeds, SpeedChangeReadout,
                          testing::Values (SpeedChange { "TwelveToOneHz", 4, 83, 1, 0, 1000, 0.6f },
                                           SpeedChange { "OneToTwoHz", 0, 1000, 2, 1, 500, 0.45f },
                                           SpeedChange { "OneToFourHz", 0, 1000, 3, 2, 250, 0.3f },
                                           SpeedChange { "OneToEightHz", 0, 1000, 4, 3, 125, 0.2f },
                                           SpeedChange { "StoredSevenIsTwelveThenOneHz", 7, 83, 1, 0, 1000, 0.6f },
                                           SpeedChange { "OneToTwelveHz", 0, 1000, 5, 4, 83, 0.16f },
                                           SpeedChange { "TwelveHzToNothingSelected", 4, 83, 0, 0, 1000, 0.6f }),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });
