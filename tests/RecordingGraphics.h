#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// One drawing call as it reached the graphics context, in the coordinates of the outermost juce::Graphics.
struct DrawOp
{
    enum class Kind
    {
        rect,              // fillRect, fillAll and the one-pixel lines of drawVerticalLine / drawHorizontalLine
        roundedFill,       // fillRoundedRectangle
        roundedOutline,    // drawRoundedRectangle
        path,              // any other filled path
        text,              // the visible glyphs of one text, whitespace left out
        other              // images and hairlines
    };

    Kind kind = Kind::other;
    juce::Rectangle<float> area;    // empty for a text, whose glyphs stand in baselines
    float corner = 0.0f;            // the corner size asked for; one above both half the width and half the height
                                    // draws, and is recorded, as the larger half
    float thickness = 0.0f;
    juce::FillType fill;
    float opacity = 1.0f;
    juce::Path path;                // the filled path, when the context only saw a path

    juce::String text;
    std::vector<juce::Point<float>> baselines;  // one per glyph of text
    float fontHeight = 0.0f;
    float horizontalScale = 1.0f;
    bool bold = false;

    juce::Colour colour() const { return fill.colour.withMultipliedAlpha (opacity); }
    bool isOutlineWithCorner (float cornerSize) const;
};

using Recording = std::vector<DrawOp>;

// A juce::LowLevelGraphicsContext that draws nothing and records what it is asked to draw.
//
// JUCE 8 hands rounded rectangles to the context as such; JUCE 7 hands over the path that juce::Graphics builds,
// filled or stroked, and this context recognises a rounded rectangle by rebuilding that path. Fitted text reaches
// the context as glyph numbers: one drawGlyph call per glyph on JUCE 7, runs of drawGlyphs on JUCE 8. Glyphs drawn
// one after another with no change of colour, no other drawing and no restoreState between them form one text.
class RecordingContext final : public juce::LowLevelGraphicsContext
{
public:
    explicit RecordingContext (juce::Rectangle<int> bounds);

    Recording takeRecording() { return std::move (ops); }

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int>) override;
    void addTransform (const juce::AffineTransform&) override;
#if JUCE_MAJOR_VERSION >= 8
    float getPhysicalPixelScaleFactor() const override { return 1.0f; }
#else
    float getPhysicalPixelScaleFactor() override { return 1.0f; }
#endif

    bool clipToRectangle (const juce::Rectangle<int>&) override;
    bool clipToRectangleList (const juce::RectangleList<int>&) override;
    void excludeClipRectangle (const juce::Rectangle<int>&) override;
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override;
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override;
    bool clipRegionIntersects (const juce::Rectangle<int>&) override;
    juce::Rectangle<int> getClipBounds() const override;
    bool isClipEmpty() const override;

    void saveState() override;
    void restoreState() override;
    void beginTransparencyLayer (float) override { saveState(); }
    void endTransparencyLayer() override { restoreState(); }

    void setFill (const juce::FillType&) override;
    void setOpacity (float) override;
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}

    void fillRect (const juce::Rectangle<int>&, bool) override;
    void fillRect (const juce::Rectangle<float>&) override;
    void fillRectList (const juce::RectangleList<float>&) override;
    void fillPath (const juce::Path&, const juce::AffineTransform&) override;
    void drawImage (const juce::Image&, const juce::AffineTransform&) override;
    void drawLine (const juce::Line<float>&) override;

    void setFont (const juce::Font&) override;
    const juce::Font& getFont() override { return current().font; }

#if JUCE_MAJOR_VERSION >= 8
    void drawGlyphs (juce::Span<const uint16_t>, juce::Span<const juce::Point<float>>, const juce::AffineTransform&) override;
    std::unique_ptr<juce::ImageType> getPreferredImageTypeForTemporaryImages() const override;
    uint64_t getFrameId() const override { return 0; }

    void fillRoundedRectangle (const juce::Rectangle<float>&, float cornerSize) override;
    void drawRoundedRectangle (const juce::Rectangle<float>&, float cornerSize, float lineThickness) override;
#else
    void drawGlyph (int glyphNumber, const juce::AffineTransform&) override;
#endif

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::RectangleList<int> clip;
        juce::FillType fill;
        float opacity = 1.0f;
        juce::Font font;
    };

    State& current() { return states.back(); }
    const State& current() const { return states.back(); }
    DrawOp& add (DrawOp::Kind, juce::Rectangle<float> area);
    void addGlyph (int glyphNumber, juce::Point<float> baseline);

    std::vector<State> states;
    Recording ops;
    bool textRunOpen = false;
};

// Paints a component's own paint() into a recorder, without its children.
Recording recordPaint (juce::Component&);

// The visible characters and glyph baselines of a one-line text as drawFittedText fits it into a box, in the form
// that a recorded text has.
struct FittedText
{
    juce::String text;
    std::vector<juce::Point<float>> baselines;
};

FittedText fitText (const juce::Font&, const juce::String& text, juce::Rectangle<int> box, juce::Justification);

juce::Font makeFont (float height, bool bold);
