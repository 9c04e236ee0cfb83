#include "EditorInspector.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "RecordingGraphics.h"
#include "StoredSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>

namespace
{
using Inspector = detail::EditorInspector;
using Editor = MorvaneAudioProcessorEditor;

constexpr int customMode = 0, topStripMode = 1, miniTileMode = 2, sidebarMode = 3;
constexpr uint32_t allTiles = 0x1FF;
constexpr int minWidth = 220, maxWidth = 760, minHeight = 92, maxHeight = 720;

// Debug builds send JUCE's assertions through juce::Logger, so a test can see one fail without a debugger.
class AssertionCounter final : private juce::Logger
{
public:
    AssertionCounter() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~AssertionCounter() override { juce::Logger::setCurrentLogger (previous); }

    int count() const { return assertions.load(); }
    std::string first() const { return firstMessage; }

private:
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure") && assertions++ == 0)
            firstMessage = message.toStdString();
    }

    juce::Logger* previous;
    std::atomic<int> assertions { 0 };
    std::string firstMessage;
};

void processBlocks (MorvaneAudioProcessor& processor, int numBlocks, float level, std::mt19937& random)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    std::uniform_real_distribution<float> noise (-level, level);

    for (int block = 0; block < numBlocks; ++block)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, noise (random));

        processor.processBlock (buffer, midi);
    }
}

//==============================================================================
// The settings as the editor's controls and window show them, with the colour overrides that its slider moves wrote.
StoredSettings settingsShownBy (Editor& editor, const std::array<uint32_t, MorvaneAudioProcessor::numColourOverrides>& overridesWritten)
{
    StoredSettings s;
    s.theme = Inspector::themeBox (editor).getSelectedId() - 1;
    s.overrides = overridesWritten;

    uint32_t mask = 0;

    for (int tile = 0; tile < 9; ++tile)
        if (Inspector::tileToggle (editor, tile).getToggleState())
            mask |= 1u << tile;

    s.tileMask = mask != 0 ? mask : allTiles;
    s.editPaneOpen = Inspector::editPaneVisible (editor);
    s.width = juce::jlimit (minWidth, maxWidth, editor.getWidth());
    s.height = juce::jlimit (minHeight, maxHeight, editor.getHeight());
    s.layoutMode = Inspector::layoutBox (editor).getSelectedId() - 1;
    s.readoutSpeed = Inspector::readoutSpeedBox (editor).getSelectedId() - 1;
    return s;
}

bool drewText (const Recording& recording, const juce::String& text)
{
    return std::any_of (recording.begin(), recording.end(), [&] (const DrawOp& op) { return op.kind == DrawOp::Kind::text && op.text == text; });
}

bool drewShape (const Recording& recording, juce::Rectangle<float> area)
{
    return std::any_of (recording.begin(), recording.end(), [&] (const DrawOp& op)
                        { return op.kind == DrawOp::Kind::roundedFill && op.area == area; });
}

juce::Colour sliderColour (Editor& editor, int slot)
{
    const auto component = [&] (int index) { return (juce::uint8) Inspector::colourSlider (editor, slot, index).getValue(); };
    return juce::Colour::fromRGB (component (0), component (1), component (2));
}

//==============================================================================
// One processor, prepared and running, sees 200 windows open and close; each one is operated as a user would
// before the host deletes it. Closing must write nothing, and what stays behind is what the last window set.
TEST (EditorLifecycle, TwoHundredWindowsOnOneProcessorLeaveExactlyWhatTheLastOneWrote)
{
    constexpr int cycles = 200;

    MorvaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    std::mt19937 random (12);
    const auto pick = [&random] (int lowest, int highest) { return std::uniform_int_distribution<int> (lowest, highest) (random); };

    std::array<uint32_t, MorvaneAudioProcessor::numColourOverrides> overridesWritten {};
    juce::Component hostWindow;
    hostWindow.setSize (800, 900);
    AssertionCounter assertions;

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        SCOPED_TRACE ("cycle " + std::to_string (cycle));
        const auto before = settingsOf (processor);

        std::unique_ptr<juce::AudioProcessorEditor> base (processor.createEditorIfNeeded());
        ASSERT_NE (base, nullptr);
        ASSERT_EQ (processor.getActiveEditor(), base.get());
        auto& editor = dynamic_cast<Editor&> (*base);
        hostWindow.addAndMakeVisible (editor);

        // A new window opens on the stored settings.
        EXPECT_EQ (editor.getWidth(), before.width);
        EXPECT_EQ (Inspector::themeBox (editor).getSelectedId(), before.theme + 1);
        EXPECT_EQ (Inspector::readoutSpeedBox (editor).getSelectedId(), before.readoutSpeed + 1);
        EXPECT_EQ (Inspector::editPaneVisible (editor), before.editPaneOpen);
        EXPECT_FALSE (Inspector::pinButton (editor).getToggleState());
        EXPECT_GT (Inspector::timerIntervalMs (editor), 0);

        const std::function<void()> actions[] {
            [&] { Inspector::themeBox (editor).setSelectedId (pick (1, 5), juce::sendNotificationSync); },
            [&] { Inspector::layoutBox (editor).setSelectedId (pick (1, 4), juce::sendNotificationSync); },
            [&] { editor.setSize (pick (minWidth, maxWidth), pick (minHeight, maxHeight)); },
            [&] { Inspector::editButton (editor).onClick(); },
            [&]
            {
                const auto slot = pick (0, 5);
                Inspector::colourSlider (editor, slot, pick (0, 2)).setValue (pick (0, 255), juce::sendNotificationSync);
                const auto theme = processor.getThemeIndex();

                for (int s = 0; s < MorvaneAudioProcessor::numColourSlots; ++s)
                    overridesWritten[(size_t) (theme * MorvaneAudioProcessor::numColourSlots + s)] = sliderColour (editor, s).getARGB();
            },
            [&]
            {
                auto& toggle = Inspector::tileToggle (editor, pick (0, 8));
                toggle.setToggleState (! toggle.getToggleState(), juce::sendNotificationSync);
            },
        };

        // Each window changes three kinds of setting, in a new order, with audio and timer ticks in between.
        std::array<size_t, std::size (actions)> order;

        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;

        std::shuffle (order.begin(), order.end(), random);

        // A test cannot run JUCE's message loop for a while (that needs modal loops, which JUCE leaves off), so the
        // timer's callback is called here as its message would call it.
        for (size_t step = 0; step < 3; ++step)
        {
            actions[order[step]]();
            processBlocks (processor, 2, (float) pick (0, 100) / 100.0f, random);
            Inspector::tick (editor);
        }

        if (pick (0, 3) == 0)
        {
            Inspector::readoutSpeedBox (editor).setSelectedId (pick (1, 5), juce::sendNotificationSync);
            constexpr int ratesHz[] { 1, 2, 4, 8, 12 };
            EXPECT_EQ (Inspector::timerIntervalMs (editor), 1000 / ratesHz[processor.getReadoutSpeedIndex()]);
        }

        if (pick (0, 7) == 0)
        {
            Inspector::resetColoursButton (editor).onClick();
            const auto theme = processor.getThemeIndex();

            for (int s = 0; s < MorvaneAudioProcessor::numColourSlots; ++s)
                overridesWritten[(size_t) (theme * MorvaneAudioProcessor::numColourSlots + s)] = 0;
        }

        if (pick (0, 3) == 0)
            Inspector::pinButton (editor).setToggleState (true, juce::sendNotificationSync);

        if (cycle % 10 == 0)
        {
            juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
        }

        const auto written = settingsOf (processor);
        EXPECT_EQ (written, settingsShownBy (editor, overridesWritten));

        processor.editorBeingDeleted (base.get());
        base.reset();

        EXPECT_EQ (processor.getActiveEditor(), nullptr);
        ASSERT_EQ (settingsOf (processor), written) << "closing the window changed the settings";

        processBlocks (processor, 2, 0.5f, random);
    }

    EXPECT_EQ (assertions.count(), 0) << assertions.first();
}

//==============================================================================
// A host that loads another project restores its state into the open window's processor. Nothing tells the
// editor: the next paint follows the new settings, while the controls keep what they showed.
TEST (EditorRestore, RestoreWhileOpenReachesTheNextPaintAndTheProcessorButNotTheControls)
{
    const juce::Colour midnightBackground { 0xFF111317 }, midnightPanel { 0xFF1B1F26 }, restoredBackground { 0xFF203040 };
    constexpr int sunset = 3;
    constexpr uint32_t restoredTiles = 0x87;    // PEAK, RMS, LUFS and the status line

    MorvaneAudioProcessor donor;
    donor.setThemeIndex (sunset);
    donor.setThemeColourOverride (sunset, 0, restoredBackground);
    donor.setTileMask (restoredTiles);
    donor.setLayoutMode (miniTileMode);
    donor.setEditPaneOpen (true);
    donor.setEditorSize (640, 412);
    donor.setReadoutSpeedIndex (0);
    juce::MemoryBlock project;
    donor.getStateInformation (project);

    MorvaneAudioProcessor processor;
    Editor editor (processor);
    AssertionCounter assertions;

    const auto before = recordPaint (editor);
    ASSERT_FALSE (before.empty());
    EXPECT_EQ (before.front().colour(), midnightBackground);
    EXPECT_TRUE (drewText (before, "LUFS"));
    EXPECT_TRUE (drewText (before, "BPM"));

    processor.setStateInformation (project.getData(), (int) project.getSize());
    EXPECT_EQ (settingsOf (processor), settingsOf (donor));

    const auto after = recordPaint (editor);
    ASSERT_FALSE (after.empty());
    EXPECT_EQ (after.front().colour(), restoredBackground);
    EXPECT_TRUE (drewShape (after, { 8, 60, 114, 36 })) << "PEAK, as Mini Tile places it";
    EXPECT_TRUE (drewShape (after, { 128, 60, 114, 36 })) << "RMS";
    EXPECT_TRUE (drewShape (after, { 8, 102, 234, 38 })) << "the status line";
    EXPECT_TRUE (drewText (after, "PEAK"));
    EXPECT_FALSE (drewText (after, "LUFS")) << "Mini Tile shows PEAK and RMS only";
    EXPECT_FALSE (drewText (after, "BPM"));
    EXPECT_FALSE (drewText (after, "Editselectedtheme")) << "the restored pane flag does not open this window's pane";

    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (250, 178));
    EXPECT_FALSE (Inspector::editPaneVisible (editor));
    EXPECT_EQ (Inspector::editButton (editor).getButtonText(), "Edit");
    EXPECT_EQ (Inspector::themeBox (editor).getText(), "Midnight");
    EXPECT_EQ (Inspector::layoutBox (editor).getText(), "Custom");
    EXPECT_EQ (Inspector::readoutSpeedBox (editor).getText(), "4 Hz");
    EXPECT_EQ (Inspector::timerIntervalMs (editor), 250);
    EXPECT_EQ (sliderColour (editor, 0), midnightBackground);
    EXPECT_EQ (Inspector::pinButton (editor).findColour (juce::TextButton::buttonColourId), midnightPanel);

    for (int tile = 0; tile < 9; ++tile)
        EXPECT_TRUE (Inspector::tileToggle (editor, tile).getToggleState()) << "toggle " << tile;

    // Choosing a theme is one of the moments that loads the controls from the processor again.
    Inspector::themeBox (editor).setSelectedId (sunset + 1, juce::sendNotificationSync);
    EXPECT_EQ (sliderColour (editor, 0), restoredBackground);

    for (int tile = 0; tile < 9; ++tile)
        EXPECT_EQ (Inspector::tileToggle (editor, tile).getToggleState(), ((restoredTiles >> tile) & 1u) != 0) << "toggle " << tile;

    // A project whose state cannot be read leaves the settings and the window as they are.
    const auto settled = settingsOf (processor);

    for (const auto size : { 0, 1, 8, 9, 20 })
    {
        processor.setStateInformation (project.getData(), size);
        EXPECT_EQ (settingsOf (processor), settled) << "a restore of " << size << " bytes";
        EXPECT_FALSE (recordPaint (editor).empty());
    }

    EXPECT_EQ (assertions.count(), 0) << assertions.first();
}

//==============================================================================
// Hostile sizes. JUCE sets exactly the size a host or a caller asks for, negative sizes made 0, without looking
// at the editor's limits: only a resize through the editor's constrainer, as JUCE's LV2 wrapper and the
// standalone window make, and as its VST3 wrapper asks of the host in checkSizeConstraint, ends within them.
const juce::Point<int> hostileSizes[] {
    { 0, 0 }, { 1, 1 }, { -1, -1 }, { -100000, 50 }, { 50, -100000 }, { 100000, 1 }, { 1, 100000 },
    { 12, 300 }, { 20, 300 }, { 30, 300 }, { 300, 10 }, { 219, 91 }, { 220, 92 }, { 419, 500 }, { 420, 500 },
    { 760, 720 }, { 761, 721 }, { 100000, 100000 },
};

std::string describe (const DrawOp& op)
{
    std::ostringstream os;
    os << "kind " << (int) op.kind << " at (" << op.area.toString() << ")";

    if (op.kind == DrawOp::Kind::text)
        os << " \"" << op.text << "\" from (" << op.baselines.front().toString() << ")";

    return os.str();
}

bool isFinite (juce::Rectangle<float> r)
{
    return std::isfinite (r.getX()) && std::isfinite (r.getY()) && std::isfinite (r.getWidth()) && std::isfinite (r.getHeight());
}

// paint keeps an 8-pixel margin on every side of what it draws over the background, and its cuts never take more
// than is left, so nothing it draws starts left of or above that margin. An element whose area ran out to nothing
// can still leave a hairline (an outline or a waveform bar one pixel across) past the right or bottom edge, which
// the context clips; anything larger must end inside the window.
testing::AssertionResult drawsWithinItsBounds (const Recording& recording, juce::Rectangle<int> localBounds)
{
    const auto bounds = localBounds.toFloat();
    constexpr float margin = 8.0f, tolerance = 0.05f;

    for (const auto& op : recording)
    {
        if (op.kind == DrawOp::Kind::rect && op.area == bounds)
            continue;

        auto area = op.area;

        if (op.kind == DrawOp::Kind::text)
            for (const auto& baseline : op.baselines)
                area = area.isEmpty() ? juce::Rectangle<float> (baseline, baseline) : area.getUnion ({ baseline, baseline });

        if (! isFinite (area) || area.getWidth() < 0.0f || area.getHeight() < 0.0f)
            return testing::AssertionFailure() << "a shape that is not a rectangle: " << describe (op);

        if (op.kind != DrawOp::Kind::text && area.isEmpty())
            continue;

        if (area.getX() < margin - tolerance || area.getY() < margin - tolerance)
            return testing::AssertionFailure() << "drawn into the margin: " << describe (op);

        const auto isHairline = op.kind != DrawOp::Kind::text && (area.getWidth() <= 1.0f || area.getHeight() <= 1.0f);

        if (! isHairline && (area.getRight() > bounds.getRight() + tolerance || area.getBottom() > bounds.getBottom() + tolerance))
            return testing::AssertionFailure() << "drawn past the window's edge: " << describe (op);
    }

    return testing::AssertionSuccess();
}

// The editor's own paint into a recorder, and the whole window with its controls: into pixels where the window is
// small, else into a second recorder.
void paintEverything (Editor& editor)
{
    EXPECT_TRUE (drawsWithinItsBounds (recordPaint (editor), editor.getLocalBounds()));

    if (! editor.getLocalBounds().isEmpty() && (int64_t) editor.getWidth() * editor.getHeight() <= 300 * 300)
    {
        EXPECT_FALSE (editor.createComponentSnapshot (editor.getLocalBounds()).isNull());
        return;
    }

    RecordingContext context (editor.getLocalBounds());
    juce::Graphics g (context);
    editor.paintEntireComponent (g, false);
}

struct MeteringWindow
{
    MeteringWindow (int layoutMode, bool paneOpen)
    {
        processor.prepareToPlay (48000.0, 4800);
        juce::AudioBuffer<float> buffer (2, 4800);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        processor.setLayoutMode (layoutMode);
        processor.setEditPaneOpen (paneOpen);
        editor = std::make_unique<Editor> (processor);

        // Clipping, full-height waveform bars and every text filled.
        for (int tick = 0; tick < 80; ++tick)
            Inspector::refresh (*editor);
    }

    // Resizes as the host does; a raw resize drops a preset layout, which a host restoring its project can set
    // again, so every size is painted in the layout under test.
    void resizeAndPaint (int layoutMode, const std::function<void()>& resize)
    {
        resize();
        processor.setLayoutMode (layoutMode);
        paintEverything (*editor);

        EXPECT_GE (processor.getEditorWidth(), minWidth);
        EXPECT_LE (processor.getEditorWidth(), maxWidth);
        EXPECT_GE (processor.getEditorHeight(), minHeight);
        EXPECT_LE (processor.getEditorHeight(), maxHeight);
    }

    MorvaneAudioProcessor processor;
    std::unique_ptr<Editor> editor;
};

class EditorHostileSizes : public testing::TestWithParam<std::tuple<int, bool>>
{
};

TEST_P (EditorHostileSizes, RawResizesTakeTheSizeAsGivenAndPaintSafely)
{
    const auto [layoutMode, paneOpen] = GetParam();
    MeteringWindow window (layoutMode, paneOpen);
    auto& editor = *window.editor;
    AssertionCounter assertions;

    for (const auto size : hostileSizes)
    {
        SCOPED_TRACE ("setSize (" + std::to_string (size.x) + ", " + std::to_string (size.y) + ")");
        const juce::Rectangle<int> asGiven { juce::jmax (0, size.x), juce::jmax (0, size.y) };

        editor.setBounds (-size.x, size.y / 2, size.x, size.y);
        EXPECT_EQ (editor.getLocalBounds(), asGiven);

        window.resizeAndPaint (layoutMode, [&] { editor.setSize (size.x, size.y); });
        EXPECT_EQ (editor.getLocalBounds(), asGiven);
    }

    // The size stored from the last of them brings the next window up within the limits.
    Editor reopened (window.processor);
    EXPECT_GE (reopened.getWidth(), minWidth);
    EXPECT_LE (reopened.getWidth(), maxWidth);
    EXPECT_GE (reopened.getHeight(), minHeight);
    EXPECT_LE (reopened.getHeight(), maxHeight);

    EXPECT_EQ (assertions.count(), 0) << assertions.first();
}

TEST_P (EditorHostileSizes, ConstrainedResizesEndWithinTheLimits)
{
    const auto [layoutMode, paneOpen] = GetParam();
    MeteringWindow window (layoutMode, paneOpen);
    auto& editor = *window.editor;
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    AssertionCounter assertions;

    for (const auto size : hostileSizes)
    {
        SCOPED_TRACE ("host asks for " + std::to_string (size.x) + " x " + std::to_string (size.y));
        const juce::Rectangle<int> limited { juce::jlimit (minWidth, maxWidth, size.x), juce::jlimit (minHeight, maxHeight, size.y) };

        editor.setSize (300, 300);
        constrainer->setBoundsForComponent (&editor, { size.x, size.y }, false, false, true, true);
        EXPECT_EQ (editor.getBounds(), limited) << "the corner resizer";

        editor.setSize (300, 300);
        editor.setSize (juce::jlimit (constrainer->getMinimumWidth(), constrainer->getMaximumWidth(), size.x),
                        juce::jlimit (constrainer->getMinimumHeight(), constrainer->getMaximumHeight(), size.y));
        EXPECT_EQ (editor.getBounds(), limited) << "VST3, after checkSizeConstraint";

        editor.setSize (300, 300);
        window.resizeAndPaint (layoutMode, [&] { editor.setBoundsConstrained ({ size.x, size.y }); });
        EXPECT_EQ (editor.getBounds(), limited) << "LV2 and standalone";
    }

    EXPECT_EQ (assertions.count(), 0) << assertions.first();
}

INSTANTIATE_TEST_SUITE_P (EveryLayoutWithThePaneClosedAndOpen, EditorHostileSizes,
                          testing::Combine (testing::Values (customMode, topStripMode, miniTileMode, sidebarMode), testing::Bool()));

// Sizes a user or host can reach through the limits, around the thresholds of the header and the layouts, in
// every layout, draw only inside the window.
TEST (EditorSizesWithinLimits, EveryLayoutDrawsInsideTheWindow)
{
    AssertionCounter assertions;

    for (const auto paneOpen : { false, true })
    {
        for (const auto layoutMode : { customMode, topStripMode, miniTileMode, sidebarMode })
        {
            MeteringWindow window (layoutMode, paneOpen);

            for (const auto width : { minWidth, 419, 420, 477, 640, maxWidth })
            {
                for (const auto height : { minHeight, 167, 178, 412, 520, maxHeight })
                {
                    SCOPED_TRACE (std::to_string (width) + " x " + std::to_string (height) + ", layout " + std::to_string (layoutMode)
                                  + (paneOpen ? ", pane open" : ""));
                    window.editor->setSize (width, height);
                    window.processor.setLayoutMode (layoutMode);
                    ASSERT_TRUE (drawsWithinItsBounds (recordPaint (*window.editor), window.editor->getLocalBounds()));
                }
            }
        }
    }

    EXPECT_EQ (assertions.count(), 0) << assertions.first();
}
} // namespace
