/*
 * Checks the editor's painting and layout by recording the draw calls of one paint and comparing
 * them with the rectangles, fonts, corners and colours that each layout should produce. It also
 * renders real pixels to check outline and clip colours, and to check that a paint covers the
 * whole window. A Window stores the wanted size, layout, tile mask and pane flag in a fresh
 * processor, opens an editor and applies the layout again. Helpers search a Recording for a
 * matching DrawOp and, on failure, list what was drawn instead. Tests that need readings feed
 * audio first and call the inspector's refresh before recording.
 */
#include "EditorInspector.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "RecordingGraphics.h"
#include "SteadySignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

namespace juce
{
// GoogleTest looks PrintTo up through the argument's namespace, so these overloads must live in
// namespace juce for a failed EXPECT_EQ on rectangles and colours to print readable values.
template <typename T>
void PrintTo (const Rectangle<T>& r, std::ostream* os)
{
    *os << "(" << r.toString() << ")";
}

// toDisplayString (true) includes the alpha, so two colours that differ only in alpha still print
// differently.
inline void PrintTo (const Colour& c, std::ostream* os)
{
    *os << c.toDisplayString (true).toStdString();
}
} // namespace juce

namespace
{
using Inspector = detail::EditorInspector;
using Kind = DrawOp::Kind;

constexpr uint32_t peakTile = 1u << 0, rmsTile = 1u << 1, barTile = 1u << 6, statusTile = 1u << 7, waveformTile = 1u << 8;
// Bits 0 to 8 are all set, one for each of the nine tile toggles.
constexpr uint32_t allTiles = 0x1FF;

// Each mode is the layout box's item id less one; tests select a mode with setSelectedId (mode +
// 1).
constexpr int customMode = 0, topStripMode = 1, miniTileMode = 2, sidebarMode = 3;

// The default theme, "Midnight", and the clip colour.
const juce::Colour background { 0xFF111317 }, panel { 0xFF1B1F26 }, text { 0xFFEDF2FA }, accent { 0xFF7EA8FF },
    secondary { 0xFF8FD8C8 }, waveformColour { 0xFF85B9FF }, clipColour { 0xFFFF6262 };
// Captions and the status line's value are expected in the text colour at 62% alpha.
const juce::Colour mutedText = text.withAlpha (0.62f);

// Only the seven captioned read-out tiles are listed; the status line and the waveform are checked
// separately by their label and their gradient panel.
const juce::StringArray tileCaptions { "PEAK", "RMS", "LUFS", "CREST", "HEAD", "BPM", "BAR" };

// Each field defaults to the default window: 250 by 178, Custom, every tile and the pane closed.
// Aggregate initialisation fills fields in declaration order, so { 640, 92, topStripMode } keeps
// the mask and the pane flag at their defaults.
struct WindowSetup
{
    int width = 250, height = 178;
    int layoutMode = customMode;
    uint32_t tileMask = allTiles;
    bool paneOpen = false;
};

// Opens an editor on the stored settings, once the processor has done what beforeOpening asks. A layout mode whose
// preset differs from the size falls back to "Custom" when the window opens; it is then set again, as a host does
// when it restores its project into an open window.
struct Window
{
    // The settings are stored before the editor is constructed because the editor reads them while
    // opening. beforeOpening runs after them, so it can override any of them, or meter audio that
    // the editor's first refresh then shows.
    explicit Window (const WindowSetup& setup, const std::function<void (MorvaneAudioProcessor&)>& beforeOpening = {})
    {
        processor.setEditorSize (setup.width, setup.height);
        processor.setLayoutMode (setup.layoutMode);
        processor.setTileMask (setup.tileMask);
        processor.setEditPaneOpen (setup.paneOpen);

        if (beforeOpening)
            beforeOpening (processor);

        editor = std::make_unique<MorvaneAudioProcessorEditor> (processor);
        // In the "Top Strip 476 wide" case, for example, Top Strip's preset is 640 by 92, so the
        // editor opens in Custom at 476 by 92. This call restores Top Strip without resizing, and
        // the next paint lays out Top Strip at that width.
        processor.setLayoutMode (setup.layoutMode);
    }

    // The first recorded op is the background rectangle over the whole window, as the header test
    // checks.
    Recording record() { return recordPaint (*editor); }

    MorvaneAudioProcessor processor;
    std::unique_ptr<MorvaneAudioProcessorEditor> editor;
};

// The processor is prepared at 48 kHz with one 4800-sample block, a tenth of a second, and both
// channels hold a constant level, so the block's peak is that level. 1.0 makes the output clip in
// the tests below, and 0.1 does not.
void feedBlock (MorvaneAudioProcessor& processor, float level)
{
    processor.prepareToPlay (48000.0, 4800);
    juce::AudioBuffer<float> buffer (2, 4800);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), level, buffer.getNumSamples());

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

// Failure messages show a text by its content, first baseline, font and colour, and a shape by its
// kind, area, corner, thickness and either its solid colour or "gradient".
std::string describe (const DrawOp& op)
{
    std::ostringstream os;

    if (op.kind == Kind::text)
    {
        os << "\"" << op.text << "\" from (" << op.baselines.front().toString() << ") height " << op.fontHeight
           << (op.bold ? " bold " : " plain ") << op.colour().toDisplayString (true);
        return os.str();
    }

    // The array is indexed by the numeric value of op.kind, so its order has to follow the Kind
    // enumeration's.
    const char* names[] { "rect", "rounded fill", "rounded outline", "path", "text", "other" };
    os << names[(int) op.kind] << " (" << op.area.toString() << ")";

    if (op.kind == Kind::roundedFill || op.kind == Kind::roundedOutline)
        os << " corner " << op.corner;

    if (op.kind == Kind::roundedOutline)
        os << " thickness " << op.thickness;

    os << " " << (op.fill.isGradient() ? juce::String ("gradient") : op.colour().toDisplayString (true));
    return os.str();
}

// Gathers every op of one kind, each on its own indented line, to append to a failure message.
std::string describe (const Recording& recording, Kind kind)
{
    std::string all;

    for (const auto& op : recording)
        if (op.kind == kind)
            all += "\n  " + describe (op);

    return all;
}

// The absolute tolerance of 0.001 absorbs float layout arithmetic such as 30 × 0.42 = 12.6, yet
// still catches a shift of a whole or half pixel.
bool near (float a, float b)
{
    return std::abs (a - b) <= 1.0e-3f;
}

bool sameArea (juce::Rectangle<float> a, juce::Rectangle<float> b)
{
    return near (a.getX(), b.getX()) && near (a.getY(), b.getY()) && near (a.getWidth(), b.getWidth())
        && near (a.getHeight(), b.getHeight());
}

// Baselines must agree pairwise to within 0.01 pixel. A different count, from a different split
// into glyph runs, fails at once.
bool sameBaselines (const std::vector<juce::Point<float>>& a, const std::vector<juce::Point<float>>& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].getDistanceFrom (b[i]) > 0.01f)
            return false;

    return true;
}

// Recorded texts hold visible glyphs only, so the wanted string is compared with its spaces
// removed: "I/O PEAK" is found as "I/OPEAK".
std::vector<const DrawOp*> textsReading (const Recording& recording, const juce::String& wanted)
{
    std::vector<const DrawOp*> found;

    for (const auto& op : recording)
        if (op.kind == Kind::text && op.text == wanted.removeCharacters (" "))
            found.push_back (&op);

    return found;
}

// Passes when the recording holds the text as drawFittedText fits it on one line into the box, in that font and
// colour. The glyph positions pin the box down: the left edge for left-justified text, the right edge for
// right-justified text, and the vertical centre.
testing::AssertionResult drewText (const Recording& recording, const juce::String& wanted, juce::Rectangle<int> box,
                                   juce::Justification justification, float height, bool bold, juce::Colour colour)
{
    // fitText lays the string out one line high in the box, as the editor's drawFittedText call
    // would, and gives the expected glyph text and baselines. Matching on those first singles out
    // the op drawn in this box; its font and colour are checked afterwards.
    const auto fitted = fitText (makeFont (height, bold), wanted, box, justification);

    for (const auto& op : recording)
    {
        if (op.kind != Kind::text || op.text != fitted.text || ! sameBaselines (op.baselines, fitted.baselines))
            continue;

        // A text at the right place with another height, weight or colour fails at once with its
        // description; the search does not go on to look for a second match.
        if (! near (op.fontHeight, height) || op.bold != bold || op.colour() != colour)
            return testing::AssertionFailure() << "\"" << wanted << "\" is drawn as " << describe (op);

        return testing::AssertionSuccess();
    }

    return testing::AssertionFailure() << "no \"" << wanted << "\" fitted into (" << box.toString() << ") as \""
                                       << fitted.text << "\" from (" << fitted.baselines.front().toString() << ") at height "
                                       << height << "; texts drawn:" << describe (recording, Kind::text);
}

// Returns the first op of that kind whose area matches within 0.001, or null if there is none. A
// later op at the same area is never reached.
const DrawOp* findShape (const Recording& recording, Kind kind, juce::Rectangle<float> area)
{
    for (const auto& op : recording)
        if (op.kind == kind && sameArea (op.area, area))
            return &op;

    return nullptr;
}

// Only a solid fill can match, so a gradient panel at the same area, such as the waveform's, fails
// here even though findShape found it.
testing::AssertionResult filledRounded (const Recording& recording, juce::Rectangle<float> area, float corner, juce::Colour colour)
{
    const auto* op = findShape (recording, Kind::roundedFill, area);

    if (op == nullptr)
        return testing::AssertionFailure() << "no rounded fill at (" << area.toString() << "); fills:"
                                           << describe (recording, Kind::roundedFill);

    if (! near (op->corner, corner) || ! op->fill.isColour() || op->colour() != colour)
        return testing::AssertionFailure() << "drawn as " << describe (*op);

    return testing::AssertionSuccess();
}

// Outlines run half a pixel inside their panel, so callers pass the panel reduced by 0.5. A cell
// at (8, 60, 114, 36), for example, is outlined at (8.5, 60.5, 113, 35).
testing::AssertionResult outlinedRounded (const Recording& recording, juce::Rectangle<float> area, float corner,
                                          float thickness, juce::Colour colour)
{
    const auto* op = findShape (recording, Kind::roundedOutline, area);

    if (op == nullptr)
        return testing::AssertionFailure() << "no rounded outline at (" << area.toString() << "); outlines:"
                                           << describe (recording, Kind::roundedOutline);

    if (! op->isOutlineWithCorner (corner) || ! near (op->thickness, thickness) || op->colour() != colour)
        return testing::AssertionFailure() << "drawn as " << describe (*op);

    return testing::AssertionSuccess();
}

// A rounded fill with a gradient is taken to be the waveform panel. Read-out boxes and the pane
// backdrop fill with a solid colour, so the number found tells whether the waveform was drawn.
std::vector<const DrawOp*> waveformPanels (const Recording& recording)
{
    std::vector<const DrawOp*> panels;

    for (const auto& op : recording)
        if (op.kind == Kind::roundedFill && op.fill.isGradient())
            panels.push_back (&op);

    return panels;
}

// The recording stores its ops contiguously, so a pointer's distance from data() is its index. The
// pointer must point into this same recording.
size_t indexOf (const Recording& recording, const DrawOp* op)
{
    return (size_t) (op - recording.data());
}

// The caption takes the leftmost 28 pixels of the cell inset by 7 across and 4 down. Cell (8, 60,
// 114, 36), for example, gives (15, 64, 28, 28), the PEAK label box in the draw-order test.
juce::Rectangle<int> tileLabelBox (juce::Rectangle<int> cell)
{
    return cell.reduced (7, 4).removeFromLeft (28);
}

// The label takes the leftmost 70 pixels of the strip inset by 8 and 3. Strip (8, 102, 234, 38),
// for example, gives (16, 102 + 3, 70, 32) = (16, 105, 70, 32).
juce::Rectangle<int> statusLabelBox (juce::Rectangle<int> strip)
{
    return strip.reduced (8, 3).removeFromLeft (70);
}

//==============================================================================
struct Cell
{
    const char* caption;
    juce::Rectangle<int> area;
};

// The expected layout of one window: which captions are drawn, and in which cell, and where the
// waveform panel and status strip go. An empty tile list or optional means that element must not
// be drawn at all.
struct HudCase
{
    const char* name;
    WindowSetup window;
    std::vector<Cell> tiles;
    std::optional<juce::Rectangle<int>> waveform;
    std::optional<juce::Rectangle<int>> status;
};

// Cells of the first one's size, each one step on from the one before.
std::vector<Cell> cells (juce::Rectangle<int> first, juce::Point<int> step, std::initializer_list<const char*> captions)
{
    // With first (8, 98, 74, 28) and step (80, 0), for example, the cells are PEAK at x 8, RMS at
    // 88 and LUFS at 168, each 74 by 28.
    std::vector<Cell> result;

    for (auto* caption : captions)
    {
        result.push_back ({ caption, first });
        first += step;
    }

    return result;
}

// Joins rows so the case tables can add cells() calls together; the left vector is taken by value
// and extended.
std::vector<Cell> operator+ (std::vector<Cell> a, const std::vector<Cell>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// In the default Custom window the waveform takes y 62 to 92, and two rows of three tiles follow
// at 98 and 132; BAR and the status line are not drawn.
const std::vector<Cell> customRowsBelowWaveform = cells ({ 8, 98, 74, 28 }, { 80, 0 }, { "PEAK", "RMS", "LUFS" })
                                                + cells ({ 8, 132, 74, 28 }, { 80, 0 }, { "CREST", "HEAD", "BPM" });
// Without the waveform the rows move up to 62 and 96, and a third row holds BAR alone at 130.
const std::vector<Cell> customRowsWithoutWaveform = cells ({ 8, 62, 74, 28 }, { 80, 0 }, { "PEAK", "RMS", "LUFS" })
                                                  + cells ({ 8, 96, 74, 28 }, { 80, 0 }, { "CREST", "HEAD", "BPM" })
                                                  + cells ({ 8, 130, 74, 28 }, { 80, 0 }, { "BAR" });
// At 640 wide, Top Strip fits five tiles 88 wide, 94 apart, and leaves x 482 on for the waveform;
// BPM and BAR are not drawn.
const std::vector<Cell> topStripFirstFive = cells ({ 8, 36, 88, 34 }, { 94, 0 }, { "PEAK", "RMS", "LUFS", "CREST", "HEAD" });

// The cases sit on the thresholds. With the waveform hidden, the status strip starts at 164 and
// ends 8 above the bottom: 191 high leaves 19 rows and no strip, 192 and 193 squeeze it to 20 and
// 21, and 194 gives the full 22. Top Strip at 476 wide has wider tiles and no waveform, while at
// 477 the tiles narrow to 56 and the waveform fits. Sidebar at 166 high shows PEAK and RMS from y
// 62 with no waveform; at 167 it shows the waveform and no tiles.
const HudCase hudCases[] {
    { "default window", {}, customRowsBelowWaveform, juce::Rectangle<int> (8, 62, 234, 30), {} },
    { "waveform hidden", { 250, 178, customMode, allTiles & ~waveformTile }, customRowsWithoutWaveform, {}, {} },
    { "status line one row short", { 250, 191, customMode, allTiles & ~waveformTile }, customRowsWithoutWaveform, {}, {} },
    { "status line squeezed to 20", { 250, 192, customMode, allTiles & ~waveformTile }, customRowsWithoutWaveform, {},
      juce::Rectangle<int> (8, 164, 234, 20) },
    { "status line squeezed to 21", { 250, 193, customMode, allTiles & ~waveformTile }, customRowsWithoutWaveform, {},
      juce::Rectangle<int> (8, 164, 234, 21) },
    { "status line whole", { 250, 194, customMode, allTiles & ~waveformTile }, customRowsWithoutWaveform, {},
      juce::Rectangle<int> (8, 164, 234, 22) },
    { "smallest window", { 220, 92 }, {}, juce::Rectangle<int> (8, 62, 204, 22), {} },
    { "only the status line", { 250, 178, customMode, statusTile }, {}, {}, juce::Rectangle<int> (8, 62, 234, 22) },
    { "Top Strip", { 640, 92, topStripMode }, topStripFirstFive, juce::Rectangle<int> (482, 38, 150, 44), {} },
    { "Top Strip without PEAK", { 640, 92, topStripMode, allTiles & ~peakTile },
      cells ({ 8, 36, 88, 34 }, { 94, 0 }, { "RMS", "LUFS", "CREST", "HEAD", "BPM" }), juce::Rectangle<int> (482, 38, 150, 44), {} },
    { "Top Strip with BAR and the waveform", { 640, 92, topStripMode, barTile | waveformTile },
      { { "BAR", { 8, 36, 468, 34 } } }, juce::Rectangle<int> (482, 38, 150, 44), {} },
    { "Top Strip with BAR alone", { 640, 92, topStripMode, barTile }, { { "BAR", { 8, 36, 624, 34 } } }, {}, {} },
    { "Top Strip 476 wide", { 476, 92, topStripMode }, cells ({ 8, 36, 87, 34 }, { 93, 0 }, { "PEAK", "RMS", "LUFS", "CREST", "HEAD" }), {}, {} },
    { "Top Strip 477 wide", { 477, 92, topStripMode }, cells ({ 8, 36, 56, 34 }, { 62, 0 }, { "PEAK", "RMS", "LUFS", "CREST", "HEAD" }),
      juce::Rectangle<int> (319, 38, 150, 44), {} },
    { "Mini Tile", { 250, 178, miniTileMode }, cells ({ 8, 60, 114, 36 }, { 120, 0 }, { "PEAK", "RMS" }), {},
      juce::Rectangle<int> (8, 102, 234, 38) },
    { "Mini Tile without PEAK", { 250, 178, miniTileMode, allTiles & ~peakTile }, { { "RMS", { 8, 60, 114, 36 } } }, {},
      juce::Rectangle<int> (8, 102, 234, 38) },
    { "Mini Tile without RMS", { 250, 178, miniTileMode, allTiles & ~rmsTile }, { { "PEAK", { 8, 60, 114, 36 } } }, {},
      juce::Rectangle<int> (8, 102, 234, 38) },
    { "Mini Tile without PEAK and RMS", { 250, 178, miniTileMode, allTiles & ~(peakTile | rmsTile) }, {}, {},
      juce::Rectangle<int> (8, 60, 234, 38) },
    { "Sidebar", { 220, 520, sidebarMode }, cells ({ 8, 138, 204, 36 }, { 0, 42 }, { "PEAK", "RMS", "LUFS", "CREST", "HEAD", "BPM", "BAR" }),
      juce::Rectangle<int> (8, 62, 204, 68), juce::Rectangle<int> (8, 432, 204, 44) },
    { "Sidebar 166 high", { 220, 166, sidebarMode }, cells ({ 8, 62, 204, 36 }, { 0, 42 }, { "PEAK", "RMS" }), {}, {} },
    { "Sidebar 167 high", { 220, 167, sidebarMode }, {}, juce::Rectangle<int> (8, 62, 204, 68), {} },
};

// For every case, each listed caption must appear exactly once, in a panel-coloured fill with
// corner 6 at its cell, labelled in 8-pixel bold muted text, and any caption not listed must not
// appear at all.
TEST (EditorPaint, EachLayoutPlacesItsTilesWaveformAndStatusLineAndLeavesOutWhatDoesNotFit)
{
    for (const auto& hudCase : hudCases)
    {
        SCOPED_TRACE (hudCase.name);
        Window window (hudCase.window);
        const auto recording = window.record();

        for (const auto& caption : tileCaptions)
        {
            const auto expected = std::find_if (hudCase.tiles.begin(), hudCase.tiles.end(),
                                                [&] (const Cell& c) { return caption == c.caption; });
            const auto drawn = textsReading (recording, caption);

            if (expected == hudCase.tiles.end())
            {
                EXPECT_TRUE (drawn.empty()) << caption << " is drawn";
                continue;
            }

            EXPECT_EQ (drawn.size(), 1u) << caption;
            EXPECT_TRUE (filledRounded (recording, expected->area.toFloat(), 6.0f, panel)) << caption;
            EXPECT_TRUE (drewText (recording, caption, tileLabelBox (expected->area), juce::Justification::centredLeft,
                                   8.0f, true, mutedText));
        }

        const auto panels = waveformPanels (recording);
        // An ASSERT ends the whole test, not just this case, so later cases are skipped once a
        // panel count is wrong; the front() read below relies on it.
        ASSERT_EQ (panels.size(), hudCase.waveform ? 1u : 0u);

        if (hudCase.waveform)
        {
            EXPECT_EQ (panels.front()->area, hudCase.waveform->toFloat());
        }

        // The status strip is found by its label, which must appear once exactly when the case
        // expects a strip.
        EXPECT_EQ (textsReading (recording, "I/O PEAK").size(), hudCase.status ? 1u : 0u);

        if (hudCase.status)
        {
            EXPECT_TRUE (filledRounded (recording, hudCase.status->toFloat(), 6.0f, panel));
            EXPECT_TRUE (drewText (recording, "I/O PEAK", statusLabelBox (*hudCase.status), juce::Justification::centredLeft,
                                   13.0f, true, text));
        }

        // Solid corner-6 fills are the read-out boxes, one for each listed tile plus the status
        // strip, so an extra or missing box shows even when every caption check passed. The
        // gradient waveform panel and the pane backdrop, with corner 10, are not counted.
        const auto readoutBoxes = std::count_if (recording.begin(), recording.end(), [] (const DrawOp& op)
                                                 { return op.kind == Kind::roundedFill && op.fill.isColour() && near (op.corner, 6.0f); });
        EXPECT_EQ ((size_t) readoutBoxes, hudCase.tiles.size() + (hudCase.status ? 1u : 0u));
    }
}

//==============================================================================
// Passes when the read-out box that holds the caption draws the value as its very next text, inside that box: each
// value is found by its own box, wherever the layout puts it.
testing::AssertionResult boxReads (const Recording& recording, const juce::String& caption, const juce::String& value)
{
    // Every glyph baseline of the text must lie inside the box, not just the first.
    const auto inside = [] (const DrawOp& box, const DrawOp& textOp)
    {
        return std::all_of (textOp.baselines.begin(), textOp.baselines.end(), [&] (auto p) { return box.area.contains (p); });
    };

    const auto captions = textsReading (recording, caption);

    if (captions.size() != 1)
        return testing::AssertionFailure() << "\"" << caption << "\" is drawn " << captions.size() << " times";

    // The reverse iterator rbegin() + (size − at) refers to recording[at − 1], so the search walks
    // backwards from just before the caption and finds the latest rounded fill that contains it,
    // which is that caption's own box.
    const auto at = indexOf (recording, captions.front());
    const auto box = std::find_if (recording.rbegin() + (long) (recording.size() - at), recording.rend(), [&] (const DrawOp& op)
                                   { return op.kind == Kind::roundedFill && inside (op, *captions.front()); });

    if (box == recording.rend())
        return testing::AssertionFailure() << "\"" << caption << "\" is drawn in no box";

    // The value must be the very next op after the caption. A value drawn elsewhere, or a box
    // holding only its caption, fails here.
    if (at + 1 == recording.size() || recording[at + 1].kind != Kind::text || ! inside (*box, recording[at + 1]))
        return testing::AssertionFailure() << "no value follows \"" << caption << "\" in its box (" << box->area.toString() << ")";

    // A recorded text holds the visible glyphs only.
    const auto expected = value.removeCharacters (" ");

    if (recording[at + 1].text != expected)
        return testing::AssertionFailure() << caption << " reads \"" << recording[at + 1].text << "\", expected \"" << expected << "\"";

    return testing::AssertionSuccess();
}

// What a steady sine reads, worked out from its peak: the RMS of a sine lies 3.01 dB below its peak; the loudness,
// the mean energy of the samples in dB less 0.691 with no frequency weighting, lies 0.691 dB below the RMS; the crest
// is the peak less the RMS and the headroom the peak with its sign flipped. The host plays 120 BPM at bar 12 beat 3.
std::vector<std::pair<juce::String, juce::String>> sineReadings (float peakDb)
{
    // 10 × log10 (2) ≈ 3.01 dB is a sine's peak-to-RMS ratio. A −12 dB peak, for example, gives
    // −15.01 RMS and −15.70 loudness, which the tiles show as −15 and −16.
    const auto rmsDb = peakDb - 10.0f * std::log10 (2.0f);
    // Values are rounded to whole dB with lround, halves away from zero, and printed without
    // decimals.
    const auto whole = [] (float value) { return juce::String ((int) std::lround (value)); };

    // The status line expects the same whole-dB peak for input and output, and BAR shows bar 12
    // beat 3 as "12.03".
    return { { "PEAK", whole (peakDb) },
             { "RMS", whole (rmsDb) },
             { "LUFS", whole (rmsDb - 0.691f) },
             { "CREST", whole (peakDb - rmsDb) },
             { "HEAD", whole (-peakDb) },
             { "BPM", "120" },
             { "BAR", "12.03" },
             { "I/O PEAK", whole (peakDb) + " / " + whole (peakDb) + " dB" } };
}

TEST (EditorPaint, EachTileAndTheStatusLineDrawTheirOwnReading)
{
    // A stretch of sine at one peak level lasting the given seconds; a case's passages play back
    // to back.
    struct Passage
    {
        float peakDb;
        double seconds;
    };

    struct ReadingCase
    {
        const char* name;
        std::vector<Passage> signal;
    };

    const ReadingCase cases[] {
        // PEAK -12, RMS -15 (-15.05), LUFS -16 (-15.74), CREST 3, HEAD 12: the momentary window holds only the sine.
        { "steady sine", { { -12.0f, 1.0 } } },
        // PEAK -24, RMS -27 (-27.01), LUFS -28 (-27.70), CREST 3, HEAD 24: the momentary window holds only the quieter
        // level, while the short-term one still holds mostly the louder and reads -10.
        { "level step", { { -6.0f, 3.2 }, { -24.0f, 0.5 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The play head is attached only while the signal plays and is detached before the editor
        // opens, so BPM and BAR must show what the processor kept from processing.
        SteadyPlayHead playHead;
        SteadySignal signal;

        // Measured before the window opens, so that its first refresh shows the readings as they are, not eased.
        Window window ({ 220, 520, sidebarMode }, [&] (MorvaneAudioProcessor& processor)
                       {
                           processor.prepareToPlay (SteadySignal::sampleRate, SteadySignal::blockSize);
                           processor.setPlayHead (&playHead);

                           for (const auto& passage : c.signal)
                               signal.process (processor, passage.seconds, passage.peakDb);

                           processor.setPlayHead (nullptr);
                       });

        // The expectations follow the last passage only, which is all the momentary window holds
        // in both cases.
        const auto readings = sineReadings (c.signal.back().peakDb);
        std::set<juce::String> texts;

        for (const auto& reading : readings)
            texts.insert (reading.second);

        ASSERT_EQ (texts.size(), readings.size()) << "two read-outs show the same text, so a swap would go unseen";

        // After a step, LUFS shows which of the two loudness windows it follows.
        if (c.signal.size() > 1)
        {
            const auto snapshot = window.processor.getMeterSnapshot();
            // If both windows rounded to the same whole number, a LUFS tile that followed the
            // wrong window would still pass, and this case would prove nothing.
            ASSERT_NE (std::lround (snapshot.momentaryLufs), std::lround (snapshot.shortTermLufs));
        }

        // Sidebar at 220 by 520 is used because it shows all seven tiles and the status line, as
        // its hudCases entry lists.
        const auto recording = window.record();

        for (const auto& [caption, value] : readings)
            EXPECT_TRUE (boxReads (recording, caption, value));
    }
}

// Below 420 wide, the title is 16-pixel text in a box 38 wide, no version is drawn, and the header
// controls take a second row, so the first element starts at 62. From 420, the title grows to 18
// pixels in a box 52 wide, the version follows it, and the first element moves up to 36, or to 38
// for Top Strip's waveform.
TEST (EditorPaint, TitleAndVersionFollowTheHeaderWidth)
{
    struct HeaderCase
    {
        WindowSetup window;
        juce::Rectangle<int> title;
        float titleHeight;
        bool version;
        juce::Rectangle<int> waveform;   // the first thing below the header's gap
    };

    const HeaderCase cases[] {
        { { 250, 178 }, { 8, 8, 38, 24 }, 16.0f, false, { 8, 62, 234, 30 } },
        { { 419, 178 }, { 8, 8, 38, 24 }, 16.0f, false, { 8, 62, 403, 30 } },
        { { 420, 178 }, { 8, 8, 52, 24 }, 18.0f, true, { 8, 36, 404, 30 } },
        { { 640, 92, topStripMode }, { 8, 8, 52, 24 }, 18.0f, true, { 482, 38, 150, 44 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.window.width);
        Window window (c.window);
        const auto recording = window.record();

        // The first op is a rect over the whole window in the theme's background, so every later
        // op draws over it.
        EXPECT_EQ (recording.front().kind, Kind::rect);
        EXPECT_EQ (recording.front().area, window.editor->getLocalBounds().toFloat());
        EXPECT_EQ (recording.front().colour(), background);

        EXPECT_TRUE (drewText (recording, "morvane", c.title, juce::Justification::centredLeft, c.titleHeight, true, text));

        if (c.version)
        {
            // The version box starts at x 60, where the 52-wide title box that starts at 8 ends.
            EXPECT_TRUE (drewText (recording, "1.0.0", { 60, 8, 42, 24 }, juce::Justification::centredLeft, 10.0f, false, mutedText));
        }
        else
        {
            EXPECT_TRUE (textsReading (recording, "1.0.0").empty());
        }

        const auto panels = waveformPanels (recording);
        ASSERT_EQ (panels.size(), 1u);
        EXPECT_EQ (panels.front()->area, c.waveform.toFloat());
    }
}

// No audio is fed, so the readings show −60. The value box (43, 64, 72, 28) follows the 28-wide
// label box at 15 and ends at 115, 7 inside the cell's right edge at 122.
TEST (EditorPaint, TileAndStatusLineDrawPanelOutlineLabelAndValueInThatOrder)
{
    Window window ({ 250, 178, miniTileMode });
    const auto recording = window.record();

    const juce::Rectangle<int> peakCell { 8, 60, 114, 36 };
    EXPECT_TRUE (filledRounded (recording, peakCell.toFloat(), 6.0f, panel));
    EXPECT_TRUE (outlinedRounded (recording, peakCell.toFloat().reduced (0.5f), 6.0f, 1.0f, secondary));
    EXPECT_TRUE (drewText (recording, "PEAK", { 15, 64, 28, 28 }, juce::Justification::centredLeft, 8.0f, true, mutedText));
    EXPECT_TRUE (drewText (recording, "-60", { 43, 64, 72, 28 }, juce::Justification::centredRight, 14.0f, true, text));

    const juce::Rectangle<int> strip { 8, 102, 234, 38 };
    EXPECT_TRUE (filledRounded (recording, strip.toFloat(), 6.0f, panel));
    EXPECT_TRUE (outlinedRounded (recording, strip.toFloat().reduced (0.5f), 6.0f, 1.0f, accent));
    EXPECT_TRUE (drewText (recording, "I/O PEAK", { 16, 105, 70, 32 }, juce::Justification::centredLeft, 13.0f, true, text));
    // The value box takes the rest of the inset strip, from 16 + 70 = 86 to 242 − 8 = 234.
    EXPECT_TRUE (drewText (recording, "-60 / -60 dB", { 86, 105, 148, 32 }, juce::Justification::centredRight, 10.0f, false, mutedText));

    struct Box
    {
        juce::Rectangle<int> area;
        juce::String label, value;
    };

    // Each box must be drawn as four consecutive ops: its fill, its outline, its label and then
    // its value.
    for (const auto& box : { Box { peakCell, "PEAK", "-60" }, Box { strip, "I/O PEAK", "-60 / -60 dB" } })
    {
        const auto* fill = findShape (recording, Kind::roundedFill, box.area.toFloat());
        ASSERT_NE (fill, nullptr);
        const auto first = indexOf (recording, fill);
        // This keeps the reads up to first + 3 inside the recording.
        ASSERT_LT (first + 3, recording.size());
        EXPECT_EQ (recording[first + 1].kind, Kind::roundedOutline) << box.label;
        EXPECT_EQ (recording[first + 2].text, box.label.removeCharacters (" "));
        EXPECT_EQ (recording[first + 3].text, box.value.removeCharacters (" "));
    }
}

// After one full-scale block and one refresh, PEAK's outline and the status line's outline and
// label take the clip colour, while RMS and the status value keep theirs. A block at 0.1 followed
// by one more refresh brings back secondary, accent and the text colour.
TEST (EditorPaint, ClippingOutputTurnsThePeakTileAndTheStatusLineRedUntilItStops)
{
    Window window ({ 250, 178, miniTileMode });
    // Each outline is its cell or strip reduced by 0.5, for example (8, 60, 114, 36) to (8.5,
    // 60.5, 113, 35).
    const juce::Rectangle<float> peakOutline { 8.5f, 60.5f, 113.0f, 35.0f }, rmsOutline { 128.5f, 60.5f, 113.0f, 35.0f },
        statusOutline { 8.5f, 102.5f, 233.0f, 37.0f };

    feedBlock (window.processor, 1.0f);
    Inspector::refresh (*window.editor);
    auto recording = window.record();

    EXPECT_TRUE (outlinedRounded (recording, peakOutline, 6.0f, 1.0f, clipColour));
    EXPECT_TRUE (outlinedRounded (recording, rmsOutline, 6.0f, 1.0f, secondary));
    EXPECT_TRUE (outlinedRounded (recording, statusOutline, 6.0f, 1.0f, clipColour));
    EXPECT_TRUE (drewText (recording, "I/O PEAK", { 16, 105, 70, 32 }, juce::Justification::centredLeft, 13.0f, true, clipColour));
    EXPECT_TRUE (drewText (recording, "-42 / -42 dB", { 86, 105, 148, 32 }, juce::Justification::centredRight, 10.0f, false, mutedText));

    feedBlock (window.processor, 0.1f);
    Inspector::refresh (*window.editor);
    recording = window.record();

    EXPECT_TRUE (outlinedRounded (recording, peakOutline, 6.0f, 1.0f, secondary));
    EXPECT_TRUE (outlinedRounded (recording, statusOutline, 6.0f, 1.0f, accent));
    EXPECT_EQ (textsReading (recording, "I/O PEAK").front()->colour(), text);
}

// In the default Custom window only PEAK turns to the clip colour; RMS keeps secondary and the
// other four tiles keep accent.
TEST (EditorPaint, ClippingChangesNoOtherTileInTheDefaultWindow)
{
    Window window ({});
    feedBlock (window.processor, 1.0f);
    Inspector::refresh (*window.editor);
    const auto recording = window.record();

    const std::pair<juce::Rectangle<float>, juce::Colour> outlines[] {
        { { 8, 98, 74, 28 }, clipColour }, { { 88, 98, 74, 28 }, secondary }, { { 168, 98, 74, 28 }, accent },
        { { 8, 132, 74, 28 }, accent },    { { 88, 132, 74, 28 }, accent },   { { 168, 132, 74, 28 }, accent },
    };

    for (const auto& [cell, colour] : outlines)
        EXPECT_TRUE (outlinedRounded (recording, cell.reduced (0.5f), 6.0f, 1.0f, colour));
}

//==============================================================================
TEST (EditorPaint, WaveformPanelIsAShadedRoundedPanelWithSeventyTwoMirroredBarsAndACentreLine)
{
    // A full-scale block is fed so the newest waveform bar reaches its full height while the older
    // bars stay at one pixel.
    Window window ({});
    feedBlock (window.processor, 1.0f);
    Inspector::refresh (*window.editor);
    const auto recording = window.record();

    const auto panels = waveformPanels (recording);
    ASSERT_EQ (panels.size(), 1u);
    const auto& shade = *panels.front();
    EXPECT_EQ (shade.area, juce::Rectangle<float> (8, 62, 234, 30));
    EXPECT_FLOAT_EQ (shade.corner, 8.0f);

    // The shade runs vertically from the panel's top at y 62 to its bottom at 92, from the panel
    // colour slightly brightened to slightly darkened.
    const auto& gradient = *shade.fill.gradient;
    EXPECT_FALSE (gradient.isRadial);
    EXPECT_EQ (gradient.point1, juce::Point<float> (8, 62));
    EXPECT_EQ (gradient.point2, juce::Point<float> (8, 92));
    EXPECT_EQ (gradient.getColour (0), panel.brighter (0.04f));
    EXPECT_EQ (gradient.getColour (1), panel.darker (0.07f));

    const auto first = indexOf (recording, &shade);
    // After the panel come the gloss and the outline, then 72 bars at first + 3 to first + 74,
    // then the centre line at first + 75, so the recording must reach that index.
    ASSERT_GT (recording.size(), first + 75);

    const auto& gloss = recording[first + 1];
    EXPECT_EQ (gloss.kind, Kind::roundedFill);
    // The gloss is the panel inset by 2 on each side, 0.42 of its height high (30 × 0.42 = 12.6),
    // with 0.8 of its corner (8 × 0.8 = 6.4).
    EXPECT_TRUE (sameArea (gloss.area, { 10.0f, 64.0f, 230.0f, 12.6f })) << describe (gloss);
    EXPECT_NEAR (gloss.corner, 6.4f, 1.0e-3f);
    EXPECT_EQ (gloss.colour(), text.withAlpha (0.03f));

    const auto& outline = recording[first + 2];
    EXPECT_TRUE (outlinedRounded ({ outline }, { 8.5f, 62.5f, 233.0f, 29.0f }, 8.0f, 0.9f, waveformColour.withAlpha (0.22f)));

    // The plot is (14, 67, 222, 20): centre row 77, the oldest bar on column 14 and the newest on column 236.
    std::vector<DrawOp> bars (recording.begin() + (long) first + 3, recording.begin() + (long) first + 75);

    for (const auto& bar : bars)
    {
        // Bars are one-pixel-wide rects, and the loop below checks that their x rises strictly
        // from oldest to newest.
        EXPECT_EQ (bar.kind, Kind::rect);
        EXPECT_EQ (bar.area.getWidth(), 1.0f);
    }

    // A silent bar is one pixel high and centred on row 77, so it starts at 76.5.
    EXPECT_EQ (bars.front().area, juce::Rectangle<float> (14.0f, 76.5f, 1.0f, 1.0f));
    EXPECT_EQ (bars.front().colour(), waveformColour.withAlpha (0.92f));
    // Only the newest bar holds the fed block; the one two before it is still silent.
    EXPECT_EQ (bars[70].area.getHeight(), 1.0f);

    EXPECT_EQ (bars.back().area.getX(), 236.0f);
    // A full-scale bar is 0.92 × 20 + 1 = 19.4 pixels high, centred on 77, so it starts at 77 −
    // 9.2 − 0.5 = 67.3.
    EXPECT_NEAR (bars.back().area.getY(), 77.0f - 9.2f - 0.5f, 1.0e-4f);
    EXPECT_NEAR (bars.back().area.getHeight(), 0.92f * 20.0f + 1.0f, 1.0e-4f);
    // The two ends differ in colour: the oldest bar is plain waveformColour, while the newest is
    // 45% of the way to secondary, both at 0.92 alpha.
    EXPECT_EQ (bars.back().colour(), waveformColour.interpolatedWith (secondary, 0.45f).withAlpha (0.92f));

    for (size_t i = 1; i < bars.size(); ++i)
        EXPECT_GT (bars[i].area.getX(), bars[i - 1].area.getX());

    const auto& centreLine = recording[first + 75];
    EXPECT_EQ (centreLine.kind, Kind::rect);
    // The centre line spans the plot's full 222 columns on row 77, drawn after the bars.
    EXPECT_EQ (centreLine.area, juce::Rectangle<float> (14.0f, 77.0f, 222.0f, 1.0f));
    EXPECT_EQ (centreLine.colour(), waveformColour.withAlpha (0.16f));
}

// The expected values fit a corner of 0.35 × height capped at 8: a 22-high panel gets 7.7, while
// panels 30 and 68 high get 8. The gloss corner is 0.8 of the panel's in each case, for example
// 0.8 × 7.7 = 6.16.
TEST (EditorPaint, WaveformCornerFollowsThePanelHeight)
{
    struct CornerCase
    {
        WindowSetup window;
        juce::Rectangle<float> panel;
        float corner, glossCorner;
    };

    const CornerCase cases[] {
        { { 220, 92 }, { 8, 62, 204, 22 }, 7.7f, 6.16f },
        { {}, { 8, 62, 234, 30 }, 8.0f, 6.4f },
        { { 220, 520, sidebarMode }, { 8, 62, 204, 68 }, 8.0f, 6.4f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.panel.toString());
        Window window (c.window);
        const auto recording = window.record();

        const auto panels = waveformPanels (recording);
        ASSERT_EQ (panels.size(), 1u);
        EXPECT_EQ (panels.front()->area, c.panel);
        EXPECT_NEAR (panels.front()->corner, c.corner, 1.0e-4f);

        const auto& gloss = recording[indexOf (recording, panels.front()) + 1];
        // The gloss area follows the panel: inset 2 at the left, top and right, and 0.42 of the
        // panel's height high.
        EXPECT_TRUE (sameArea (gloss.area, { c.panel.getX() + 2, c.panel.getY() + 2, c.panel.getWidth() - 4, c.panel.getHeight() * 0.42f }))
            << describe (gloss);
        EXPECT_NEAR (gloss.corner, c.glossCorner, 1.0e-4f);
    }
}

//==============================================================================
struct PaneCase
{
    WindowSetup window;
    // The height the window is set to after opening, which can cut the pane short.
    int resizedHeight;
    juce::Rectangle<int> backdrop;
    juce::Rectangle<int> hint;
    // Empty when the shortened pane leaves no room for the Tiles heading, which must then not be
    // drawn.
    std::optional<juce::Rectangle<int>> tilesHeading;
};

// The backdrop starts 8 below the HUD and ends 8 above the window's bottom: Top Strip's 92-high
// HUD puts it at 100 to 404 in a 412-high window, and 178 puts it at 186 to 490. Cut to 440, it
// ends at 432 and the heading is gone. The hint runs from x 168 to 10 inside the backdrop's right
// edge, for example 168 + 454 = 622.
TEST (EditorPaint, EditPaneDrawsItsBackdropTitleHintAndTilesHeadingBelowTheHud)
{
    const PaneCase cases[] {
        { { 640, 412, topStripMode, allTiles, true }, 412, { 8, 100, 624, 304 }, { 168, 108, 454, 22 }, juce::Rectangle<int> (18, 362, 604, 20) },
        { { 250, 498, customMode, allTiles, true }, 498, { 8, 186, 234, 304 }, { 168, 194, 64, 22 }, juce::Rectangle<int> (18, 448, 214, 20) },
        { { 220, 498, customMode, allTiles, true }, 498, { 8, 186, 204, 304 }, { 168, 194, 34, 22 }, juce::Rectangle<int> (18, 448, 184, 20) },
        { { 250, 498, customMode, allTiles, true }, 440, { 8, 186, 234, 246 }, { 168, 194, 64, 22 }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.backdrop.toString());
        Window window (c.window);
        window.editor->setSize (c.window.width, c.resizedHeight);
        const auto recording = window.record();

        const auto* backdrop = findShape (recording, Kind::roundedFill, c.backdrop.toFloat());
        ASSERT_NE (backdrop, nullptr) << describe (recording, Kind::roundedFill);
        EXPECT_TRUE (filledRounded (recording, c.backdrop.toFloat(), 10.0f, panel));
        EXPECT_TRUE (outlinedRounded (recording, c.backdrop.toFloat().reduced (0.5f), 10.0f, 1.0f, accent.withAlpha (0.5f)));

        EXPECT_TRUE (drewText (recording, "Edit selected theme", { 18, c.backdrop.getY() + 8, 150, 22 },
                               juce::Justification::centredLeft, 13.0f, true, text));
        // The hint starts at x 168, where the title box that starts at 18 and is 150 wide ends.
        EXPECT_TRUE (drewText (recording, "RGB sliders update live", c.hint, juce::Justification::centredRight, 10.0f, false, mutedText));

        if (c.tilesHeading)
        {
            EXPECT_TRUE (drewText (recording, "Tiles", *c.tilesHeading, juce::Justification::centredLeft, 13.0f, true, text));
        }
        else
        {
            EXPECT_TRUE (textsReading (recording, "Tiles").empty());
        }

        // The pane is drawn last, over nothing of the HUD.
        const auto paneOps = recording.size() - indexOf (recording, backdrop);
        // The pane draws its backdrop fill and outline, its title, its hint and, when it fits, the
        // Tiles heading, and nothing after them.
        EXPECT_EQ (paneOps, c.tilesHeading ? 5u : 4u) << describe (recording, Kind::text);
    }
}

// Compares every recorded field, with positions, corner, thickness and opacity allowed 0.001 of
// slack and the fill required to be equal.
bool sameOp (const DrawOp& a, const DrawOp& b)
{
    return a.kind == b.kind && sameArea (a.area, b.area) && near (a.corner, b.corner) && near (a.thickness, b.thickness)
        && a.fill == b.fill && near (a.opacity, b.opacity) && a.text == b.text && sameBaselines (a.baselines, b.baselines);
}

// Opening the pane adds 320 rows to the window (92 to 412, 178 to 498), and the HUD above it must
// be drawn identically.
TEST (EditorPaint, OpenPaneLeavesTheHudAsTheClosedWindowDrawsIt)
{
    const std::pair<WindowSetup, WindowSetup> pairs[] {
        { { 640, 92, topStripMode }, { 640, 412, topStripMode, allTiles, true } },
        { { 250, 178 }, { 250, 498, customMode, allTiles, true } },
    };

    for (const auto& [closedSetup, openSetup] : pairs)
    {
        SCOPED_TRACE (openSetup.height);
        Window closed (closedSetup), open (openSetup);

        const auto closedOps = closed.record();
        const auto openOps = open.record();

        // Both start with the background over the whole window; the open one ends with the five pane drawings.
        ASSERT_EQ (openOps.size(), closedOps.size() + 5);

        // Index 0 is skipped because the background rect covers each window's own, different
        // height.
        for (size_t i = 1; i < closedOps.size(); ++i)
            EXPECT_TRUE (sameOp (closedOps[i], openOps[i])) << describe (closedOps[i]) << " against " << describe (openOps[i]);
    }
}

//==============================================================================
struct ControlBounds
{
    juce::Rectangle<int> theme, edit, pin, layout;
};

// Below 420, the theme box, Edit and Pin share a 22-high row at y 4, with 4-pixel gaps and Pin
// ending 8 from the right edge (178 + 34 = 212), and the layout box takes a second row at 29. From
// 420 wide, all four share one 16-high row, ending at 374 + 38 = 412.
TEST (EditorLayout, HeaderControlsSitInOneRowFromAWidthOf420AndInTwoBelow)
{
    const std::pair<WindowSetup, ControlBounds> cases[] {
        { { 220, 92 }, { { 50, 4, 84, 22 }, { 138, 4, 36, 22 }, { 178, 4, 34, 22 }, { 8, 29, 204, 17 } } },
        { { 419, 178 }, { { 50, 4, 283, 22 }, { 337, 4, 36, 22 }, { 377, 4, 34, 22 }, { 8, 29, 403, 17 } } },
        { { 420, 178 }, { { 128, 4, 104, 16 }, { 332, 4, 38, 16 }, { 374, 4, 38, 16 }, { 236, 4, 92, 16 } } },
    };

    for (const auto& [setup, expected] : cases)
    {
        SCOPED_TRACE (setup.width);
        Window window (setup);
        auto& editor = *window.editor;

        EXPECT_EQ (Inspector::themeBox (editor).getBounds(), expected.theme);
        EXPECT_EQ (Inspector::editButton (editor).getBounds(), expected.edit);
        EXPECT_EQ (Inspector::pinButton (editor).getBounds(), expected.pin);
        EXPECT_EQ (Inspector::layoutBox (editor).getBounds(), expected.layout);
    }
}

// Edit grows 250 by 178 to 250 by 498. The backdrop then ends at 490, so the first toggle row at
// 476 is squeezed to 14 pixels, and the later toggle rows and the reset button get no height.
// Colour rows are 34 high, 37 apart from 246, so slot 5 ends at 465.
TEST (EditorLayout, PaneRowsStackFromTheSpeedRowDownAndShortWindowsCutTheLastOnes)
{
    Window shortPane ({ 250, 178 });
    auto& editor = *shortPane.editor;
    Inspector::editButton (editor).onClick();
    ASSERT_EQ (editor.getBounds(), juce::Rectangle<int> (250, 498));

    EXPECT_EQ (Inspector::readoutSpeedLabel (editor).getBounds(), juce::Rectangle<int> (14, 210, 112, 28));
    EXPECT_EQ (Inspector::readoutSpeedBox (editor).getBounds(), juce::Rectangle<int> (126, 210, 92, 28));

    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ (Inspector::colourLabel (editor, slot).getBounds(), juce::Rectangle<int> (14, 246 + 37 * slot, 86, 34)) << slot;

    EXPECT_EQ (Inspector::tileToggle (editor, 0).getBounds(), juce::Rectangle<int> (14, 476, 74, 14));
    EXPECT_EQ (Inspector::tileToggle (editor, 2).getBounds(), juce::Rectangle<int> (168, 476, 68, 14));

    for (int tile = 3; tile < 9; ++tile)
        EXPECT_EQ (Inspector::tileToggle (editor, tile).getHeight(), 0) << tile;

    EXPECT_EQ (Inspector::resetColoursButton (editor).getHeight(), 0);

    // At 588 high, the toggle rows are 24 high at 476, 500 and 524, and the reset button fits at
    // 556, ending at 580, 8 above the bottom.
    Window tallPane ({ 250, 588, customMode, allTiles, true });
    auto& tall = *tallPane.editor;
    ASSERT_EQ (tall.getBounds(), juce::Rectangle<int> (250, 588));

    for (int tile = 0; tile < 9; ++tile)
    {
        EXPECT_EQ (Inspector::tileToggle (tall, tile).getY(), 476 + 24 * (tile / 3)) << tile;
        EXPECT_EQ (Inspector::tileToggle (tall, tile).getHeight(), 24) << tile;
    }

    EXPECT_EQ (Inspector::resetColoursButton (tall).getBounds(), juce::Rectangle<int> (14, 556, 120, 24));
}

// Across a row, each slider is narrower than the one to its left, and the rightmost one can shrink
// to nothing: at 250 and 220 wide the blue slider gets no width. At 760 they start at 100, 315 and
// 458, each 4 after the one before ends.
TEST (EditorLayout, SlidersNarrowFromLeftToRightAndTogglesShareTheirRow)
{
    struct WidthCase
    {
        int width;
        std::array<int, 3> sliders, toggles;
    };

    const WidthCase cases[] {
        { 760, { 211, 139, 92 }, { 244, 242, 238 } },
        { 640, { 171, 113, 74 }, { 204, 202, 198 } },
        { 250, { 70, 62, 0 }, { 74, 72, 68 } },
        { 220, { 70, 32, 0 }, { 72, 72, 40 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        Window window ({ c.width, 588, customMode, allTiles, true });
        auto& editor = *window.editor;

        for (int slot = 0; slot < 6; ++slot)
            for (int component = 0; component < 3; ++component)
                EXPECT_EQ (Inspector::colourSlider (editor, slot, component).getWidth(), c.sliders[(size_t) component]);

        for (int tile = 0; tile < 9; ++tile)
            EXPECT_EQ (Inspector::tileToggle (editor, tile).getWidth(), c.toggles[(size_t) (tile % 3)]);
    }

    Window widest ({ 760, 588, customMode, allTiles, true });
    EXPECT_EQ (Inspector::colourSlider (*widest.editor, 0, 0).getX(), 100);
    EXPECT_EQ (Inspector::colourSlider (*widest.editor, 0, 1).getX(), 315);
    EXPECT_EQ (Inspector::colourSlider (*widest.editor, 0, 2).getX(), 458);
}

//==============================================================================
TEST (EditorLayout, EditAndDoneInTopStripGrowTheWindowThenDropThePreset)
{
    // Edit grows Top Strip's 640 by 92 to 640 by 412 and keeps the mode. Done leaves that size,
    // which is not Top Strip's preset, and the mode becomes Custom in both the processor and the
    // layout box.
    Window window ({ 640, 92, topStripMode });
    auto& editor = *window.editor;
    auto& editButton = Inspector::editButton (editor);

    editButton.onClick();
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (640, 412));
    EXPECT_EQ (editButton.getButtonText(), "Done");
    EXPECT_EQ (window.processor.getLayoutMode(), topStripMode);
    EXPECT_EQ (Inspector::layoutBox (editor).getText(), "Top Strip");

    editButton.onClick();
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (640, 412));
    EXPECT_EQ (editButton.getButtonText(), "Edit");
    EXPECT_EQ (window.processor.getLayoutMode(), customMode);
    EXPECT_EQ (Inspector::layoutBox (editor).getText(), "Custom");
}

// The preset is dropped as soon as the size leaves it, and going back to the exact preset size
// later does not bring the mode back.
TEST (EditorLayout, APixelOffThePresetSizeDropsToCustomForGood)
{
    const std::pair<int, juce::Rectangle<int>> presets[] { { miniTileMode, { 250, 178 } },
                                                           { topStripMode, { 640, 92 } },
                                                           { sidebarMode, { 220, 520 } } };

    for (const auto& [mode, preset] : presets)
    {
        SCOPED_TRACE (mode);
        Window window ({});
        auto& editor = *window.editor;
        auto& layoutBox = Inspector::layoutBox (editor);

        layoutBox.setSelectedId (mode + 1, juce::sendNotificationSync);
        ASSERT_EQ (editor.getBounds(), preset);
        ASSERT_EQ (window.processor.getLayoutMode(), mode);

        editor.setSize (preset.getWidth(), preset.getHeight() + 1);
        EXPECT_EQ (window.processor.getLayoutMode(), customMode);
        EXPECT_EQ (layoutBox.getText(), "Custom");

        editor.setSize (preset.getWidth(), preset.getHeight());
        EXPECT_EQ (window.processor.getLayoutMode(), customMode);
    }
}

// With the pane open, Sidebar asks for 520 + 320 = 840 rows. The window takes that, but the
// processor stores 720, the height limit, so a new window opens at 220 by 720, which is not
// Sidebar's preset, and falls back to Custom.
TEST (EditorLayout, SidebarWithThePaneOpenOutgrowsTheLimitsAndReopensClampedInCustom)
{
    MorvaneAudioProcessor processor;

    {
        // The inner scope destroys this editor before the second one opens on the same processor.
        MorvaneAudioProcessorEditor editor (processor);
        Inspector::editButton (editor).onClick();
        Inspector::layoutBox (editor).setSelectedId (sidebarMode + 1, juce::sendNotificationSync);

        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (220, 840));
        EXPECT_EQ (processor.getLayoutMode(), sidebarMode);
        EXPECT_EQ (processor.getEditorWidth(), 220);
        EXPECT_EQ (processor.getEditorHeight(), 720);
    }

    MorvaneAudioProcessorEditor reopened (processor);
    EXPECT_EQ (reopened.getBounds(), juce::Rectangle<int> (220, 720));
    EXPECT_EQ (processor.getLayoutMode(), customMode);
    EXPECT_EQ (Inspector::layoutBox (reopened).getText(), "Custom");
}

//==============================================================================
// Rendered pixels: where an opaque one-pixel outline runs along a straight edge it covers its pixel column fully.
void expectPixel (const juce::Image& image, int x, int y, juce::Colour expected)
{
    // Each colour channel may differ by 1 from the expected value, but alpha must be fully opaque.
    const auto actual = image.getPixelAt (x, y);
    const auto close = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 1; };

    EXPECT_TRUE (close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen())
                 && close (actual.getBlue(), expected.getBlue()) && actual.getAlpha() == 255)
        << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true) << ", expected "
        << expected.toDisplayString (true);
}

juce::Image render (MorvaneAudioProcessorEditor& editor)
{
    // The snapshot is clipped to the component and taken at scale 1, so image pixels share the
    // component's coordinates.
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}

TEST (EditorRender, DefaultWindowShowsTileFillsOutlinesAndTheClipColour)
{
    Window window ({});
    auto image = render (*window.editor);

    // (3, 100) lies in the 8-pixel margin. (45, 100) is two rows inside PEAK's cell (8, 98, 74,
    // 28), above its label box, which starts at 102. Column 8 and row 98 are fully covered by the
    // outline drawn at 8.5 and 98.5.
    expectPixel (image, 3, 100, background);
    expectPixel (image, 85, 112, background);    // the gap between PEAK and RMS
    expectPixel (image, 45, 100, panel);         // PEAK, above its texts
    expectPixel (image, 8, 112, secondary);      // PEAK's left outline
    expectPixel (image, 88, 112, secondary);     // RMS
    expectPixel (image, 168, 112, accent);       // LUFS
    expectPixel (image, 45, 98, secondary);      // PEAK's top outline

    feedBlock (window.processor, 1.0f);
    Inspector::refresh (*window.editor);
    image = render (*window.editor);

    expectPixel (image, 8, 112, clipColour);
    expectPixel (image, 45, 98, clipColour);
    expectPixel (image, 88, 112, secondary);
    expectPixel (image, 45, 100, panel);
}

TEST (EditorRender, StatusLineLabelTurnsRedWhileTheOutputClips)
{
    Window window ({ 250, 178, miniTileMode });
    const juce::Rectangle<int> label { 16, 105, 70, 32 }, value { 86, 105, 148, 32 };

    // Only exact matches count, so anti-aliased glyph edges are ignored and the counts see fully
    // covered glyph pixels only.
    const auto countPixels = [] (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += image.getPixelAt (x, y) == colour ? 1 : 0;

        return count;
    };

    auto image = render (*window.editor);
    expectPixel (image, 8, 121, accent);
    EXPECT_GT (countPixels (image, label, text), 0);
    EXPECT_EQ (countPixels (image, label, clipColour), 0);

    feedBlock (window.processor, 1.0f);
    Inspector::refresh (*window.editor);
    image = render (*window.editor);

    // Column 8 is the left outline of both the strip (8, 102, 234, 38) and Mini Tile's PEAK cell
    // (8, 60, 114, 36), and column 128 is RMS's.
    expectPixel (image, 8, 121, clipColour);
    expectPixel (image, 8, 78, clipColour);      // PEAK
    expectPixel (image, 128, 78, secondary);     // RMS
    EXPECT_GT (countPixels (image, label, clipColour), 0);
    EXPECT_EQ (countPixels (image, label, text), 0);
    EXPECT_EQ (countPixels (image, value, clipColour), 0);
}

// Whatever the window's pixels held before, one paint leaves the same picture: the background may skip what the
// pane covers, never more.
TEST (EditorRender, APaintCoversEveryPixelWhateverWasThereBefore)
{
    struct CoverCase
    {
        WindowSetup window;
        int theme;
        std::optional<juce::Colour> panelOverride;
        float scale = 1.0f;   // above 1 as on a high-density display, where the pane's edges fall between pixels
    };

    // Scales above 1 and the panel colour overrides in slot 1 test that coverage holds when edges
    // fall between pixels and when the panel colour differs from the theme's.
    std::vector<CoverCase> cases {
        { { 250, 178 }, 0, {} },
        { { 250, 498, customMode, allTiles, true }, 0, {} },
        { { 250, 498, customMode, allTiles, true }, 0, {}, 1.5f },
        { { 640, 412, topStripMode, allTiles, true }, 3, {}, 1.25f },
        { { 250, 498, customMode, allTiles, true }, 0, juce::Colour (0x80FF2020) },
        { { 220, 500, customMode, allTiles, true }, 4, juce::Colour (0xFE102030) },
        { { 760, 720, customMode, allTiles, true }, 1, {}, 1.5f },
    };

    // Every one of the five themes is checked at the largest size with the pane open.
    for (int theme = 0; theme < 5; ++theme)
        cases.push_back ({ { 760, 720, customMode, allTiles, true }, theme, {} });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.window.width) + "x" + juce::String (c.window.height) + ", theme " + juce::String (c.theme)
                      + ", scale " + juce::String (c.scale));
        Window window (c.window);
        window.processor.setThemeIndex (c.theme);

        if (c.panelOverride)
            window.processor.setThemeColourOverride (c.theme, 1, *c.panelOverride);

        const auto paintOver = [&] (juce::Colour underneath)
        {
            // The image is created uncleared and then filled with the underneath colour, so any
            // pixel the paint leaves uncovered, or covers only partly, still shows magenta in one
            // image and lime in the other.
            juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) window.editor->getWidth() * c.scale),
                               juce::roundToInt ((float) window.editor->getHeight() * c.scale), false, juce::SoftwareImageType());
            image.clear (image.getBounds(), underneath);
            juce::Graphics g (image);
            // The image is roundToInt (size × scale) pixels across, and the transform maps the
            // editor's coordinates onto it.
            g.addTransform (juce::AffineTransform::scale (c.scale));
            window.editor->paintEntireComponent (g, true);
            return image;
        };

        const auto overMagenta = paintOver (juce::Colours::magenta);
        const auto overGreen = paintOver (juce::Colours::lime);
        const juce::Image::BitmapData a (overMagenta, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (overGreen, juce::Image::BitmapData::readOnly);
        int differing = 0;

        // Whole pixels are compared byte for byte, pixelStride bytes each, so even a one-level
        // difference counts.
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                differing += std::memcmp (a.getPixelPointer (x, y), b.getPixelPointer (x, y), (size_t) a.pixelStride) != 0 ? 1 : 0;

        EXPECT_EQ (differing, 0);
    }
}

TEST (EditorRender, EditPaneOutlineIsTheAccentAtHalfAlphaOverThePanel)
{
    Window window ({ 250, 498, customMode, allTiles, true });
    const auto image = render (*window.editor);

    // The backdrop (8, 186, 234, 304) is outlined at 8.5, so column 8 shows the half-alpha accent
    // over the panel fill. Column 11 lies inside the outline and shows the panel only, and column
    // 4 lies in the margin.
    expectPixel (image, 8, 300, panel.overlaidWith (accent.withAlpha (0.5f)));
    expectPixel (image, 11, 300, panel);
    expectPixel (image, 4, 300, background);
}
} // namespace
