/*
 * A graphics context that records what a component paints as a list of DrawOp values instead of
 * drawing pixels, so tests can check shapes, colours and text. Each saved state holds a transform,
 * a clip kept as rectangles in outer coordinates, a fill, an opacity and a font. Each drawing call
 * maps its geometry through the transform and appends an op carrying the current fill and opacity.
 * Filled paths are recognised afterwards as rounded rectangles or rounded outlines by rebuilding
 * candidate paths and comparing them point by point. Glyph numbers are turned back into characters
 * through a table kept per font, and consecutive glyphs are merged into one text op until an op of
 * another kind is added, or the fill, opacity or saved state changes.
 */
#include "RecordingGraphics.h"

#include <cmath>
#include <map>
#include <optional>

namespace
{
// The largest coordinate difference, in transformed pixels, at which two points still count as the
// same.
constexpr float pathTolerance = 1.0e-3f;

// Walks both paths element by element. They match only with the same count and types of elements
// and every used coordinate within tolerance.
bool samePath (const juce::Path& a, const juce::Path& b)
{
    juce::Path::Iterator ia (a), ib (b);

    for (;;)
    {
        const auto moreA = ia.next();

        // Both iterators advance together, so one ending before the other means the lengths
        // differ.
        if (moreA != ib.next())
            return false;

        if (! moreA)
            return true;

        if (ia.elementType != ib.elementType)
            return false;

        // Only the coordinates an element uses are compared: 2 for a move or line, 4 for a
        // quadratic, 6 for a cubic and none for a close. Values left over from earlier elements
        // are ignored.
        const auto coordinates = [] (juce::Path::Iterator::PathElementType type)
        {
            switch (type)
            {
                case juce::Path::Iterator::startNewSubPath:
                case juce::Path::Iterator::lineTo:      return 2;
                case juce::Path::Iterator::quadraticTo: return 4;
                case juce::Path::Iterator::cubicTo:     return 6;
                case juce::Path::Iterator::closePath:   break;
            }

            return 0;
        };

        const float pointsA[] { ia.x1, ia.y1, ia.x2, ia.y2, ia.x3, ia.y3 };
        const float pointsB[] { ib.x1, ib.y1, ib.x2, ib.y2, ib.x3, ib.y3 };

        for (int i = 0; i < coordinates (ia.elementType); ++i)
            if (std::abs (pointsA[i] - pointsB[i]) > pathTolerance)
                return false;
    }
}

juce::Path roundedRectanglePath (juce::Rectangle<float> area, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (area, corner);
    return p;
}

// Rebuilds the stroke that PathStrokeType makes for a rounded rectangle, with an identity
// transform and extra accuracy of 1, so it can be compared with a recorded path.
juce::Path strokedRoundedRectanglePath (juce::Rectangle<float> area, float corner, float thickness)
{
    juce::Path stroke;
    juce::PathStrokeType (thickness).createStrokedPath (stroke, roundedRectanglePath (area, corner), {}, 1.0f);
    return stroke;
}

// juce::Path::addRoundedRectangle limits the corner to half the width across and half the height down, so a corner
// larger than both halves draws as the larger half.
float effectiveCorner (juce::Rectangle<float> area, float corner)
{
    // For example, in a 40 by 10 area a corner of 30 becomes 20, while a corner of 8 stays 8.
    return juce::jmin (corner, juce::jmax (area.getWidth(), area.getHeight()) * 0.5f);
}

// Starts a new piece at each startNewSubPath, copies the elements that follow into it, and drops
// close elements because they add no points.
std::vector<juce::Rectangle<float>> subPathBounds (const juce::Path& path)
{
    std::vector<juce::Path> subPaths;

    for (juce::Path::Iterator it (path); it.next();)
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: subPaths.emplace_back().startNewSubPath (it.x1, it.y1); break;
            case juce::Path::Iterator::lineTo:          subPaths.back().lineTo (it.x1, it.y1); break;
            case juce::Path::Iterator::quadraticTo:     subPaths.back().quadraticTo (it.x1, it.y1, it.x2, it.y2); break;
            case juce::Path::Iterator::cubicTo:         subPaths.back().cubicTo (it.x1, it.y1, it.x2, it.y2, it.x3, it.y3); break;
            case juce::Path::Iterator::closePath:       break;
        }
    }

    std::vector<juce::Rectangle<float>> bounds;

    for (const auto& subPath : subPaths)
        bounds.push_back (subPath.getBounds());

    return bounds;
}

// juce::Path::addRoundedRectangle starts at the left end of the top-left curve and curves up to the top edge, so
// its first two elements give the corner across and down; the larger of them is the corner asked for, unless both
// were limited. Rebuilding the path confirms it.
std::optional<float> roundedRectangleCorner (const juce::Path& path)
{
    const auto bounds = path.getBounds();
    juce::Path::Iterator it (path);

    if (! it.next() || it.elementType != juce::Path::Iterator::startNewSubPath)
        return {};

    // The path starts on the left edge, as far below the top as the vertical radius.
    const auto cornerDown = it.y1 - bounds.getY();

    if (! it.next() || it.elementType != juce::Path::Iterator::cubicTo)
        return {};

    // The cubic ends on the top edge, as far right of the left edge as the horizontal radius. For
    // example, a 100 by 10 rectangle asked for corner 8 has radii 8 and 5, so 8 is recovered.
    const auto corner = juce::jmax (cornerDown, it.x3 - bounds.getX());

    // Another shape whose first two elements happen to look the same fails this rebuilt
    // comparison.
    if (! samePath (path, roundedRectanglePath (bounds, corner)))
        return {};

    return corner;
}

// A stroke of a closed rounded rectangle is an outer and an inner outline, half the thickness either side of it.
// The corner size is estimated from where the outer outline reaches its top edge; isOutlineWithCorner checks an
// exact size by rebuilding the stroke.
std::optional<DrawOp> roundedOutlineOf (const juce::Path& path)
{
    const auto bounds = subPathBounds (path);

    // Exactly two sub-paths are needed, one for the outer outline and one for the inner.
    if (bounds.size() != 2)
        return {};

    // Whichever bounds contain the other belong to the outer outline.
    const auto outer = bounds[0].contains (bounds[1]) ? bounds[0] : bounds[1];
    const auto inner = bounds[0].contains (bounds[1]) ? bounds[1] : bounds[0];
    // The outer outline is one thickness wider than the rectangle and the inner one thickness
    // narrower, so half the difference is the thickness; for example, widths 104 and 96 give 4.
    const auto thickness = (outer.getWidth() - inner.getWidth()) * 0.5f;

    // The height must shrink by the same amount, or the shape is not an even stroke around a
    // rectangle.
    if (thickness <= 0.0f || std::abs ((outer.getHeight() - inner.getHeight()) * 0.5f - thickness) > pathTolerance)
        return {};

    DrawOp op;
    op.kind = DrawOp::Kind::roundedOutline;
    // The stroked rectangle's own edge lies half a thickness inside the outer outline.
    op.area = outer.reduced (thickness * 0.5f);
    op.thickness = thickness;
    op.path = path;

    auto topEdgeStart = outer.getCentreX();

    // The leftmost point on the outer top edge marks where the corner curve ends. If no point lies
    // there, the centre is used, which gives half the width.
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType != juce::Path::Iterator::closePath && std::abs (it.y1 - outer.getY()) <= pathTolerance)
            topEdgeStart = juce::jmin (topEdgeStart, it.x1);

    op.corner = topEdgeStart - op.area.getX();
    return op;
}

using GlyphMap = std::map<int, juce::juce_wchar>;

// Builds a reverse map from glyph number to character once for each typeface name, style and
// boldness. Printable ASCII and the ellipsis are shaped one character at a time, and a character
// is left out if it does not shape to exactly one glyph. The cache is a function-level static, so
// it lasts for the whole run.
const GlyphMap& glyphMapFor (const juce::Font& font)
{
    static std::map<juce::String, GlyphMap> maps;
    // The height is not part of the key, so fonts that differ only in size share one map.
    const auto key = font.getTypefaceName() + "/" + font.getTypefaceStyle() + (font.isBold() ? "/bold" : "");
    // emplace keeps the first character found for a glyph number, so where two characters share a
    // glyph the one shaped earlier, starting with the ellipsis, wins.
    auto [entry, isNew] = maps.try_emplace (key);

    if (isNew)
    {
        // Printable ASCII, and the ellipsis that JUCE 8 puts at the end of a text cut short.
        std::vector<juce::juce_wchar> characters { 0x2026 };

        for (juce::juce_wchar c = 32; c < 127; ++c)
            characters.push_back (c);

        for (const auto c : characters)
        {
#if JUCE_MAJOR_VERSION >= 8
            juce::GlyphArrangement arrangement;
            arrangement.addLineOfText (font, juce::String::charToString (c), 0.0f, 0.0f);

            if (arrangement.getNumGlyphs() == 1)
                entry->second.emplace (arrangement.getGlyph (0).getGlyphIndex(), c);
#else
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            font.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

            if (glyphs.size() == 1)
                entry->second.emplace (glyphs.getFirst(), c);
#endif
        }
    }

    return entry->second;
}

juce::juce_wchar characterOf (const juce::Font& font, int glyphNumber)
{
    const auto& glyphs = glyphMapFor (font);
    const auto found = glyphs.find (glyphNumber);
    // Glyphs that are not in the map read as '?', so unexpected characters show up as question
    // marks in recorded text.
    return found != glyphs.end() ? found->second : (juce::juce_wchar) '?';
}
} // namespace

bool DrawOp::isOutlineWithCorner (float cornerSize) const
{
    if (kind != Kind::roundedOutline)
        return false;

    // An op from drawRoundedRectangle has no path, so its stored corner is compared with the
    // limited corner asked for. An op recognised from a stroked path is checked by rebuilding the
    // stroke with that corner.
    if (path.isEmpty())
        return std::abs (corner - effectiveCorner (area, cornerSize)) <= pathTolerance;

    return samePath (path, strokedRoundedRectanglePath (area, cornerSize, thickness));
}

RecordingContext::RecordingContext (juce::Rectangle<int> bounds)
{
    // The base state has an identity transform, a clip of the given bounds, a black fill, full
    // opacity and a 14-pixel plain font; restoreState never removes it.
    states.push_back ({ {}, juce::RectangleList<int> (bounds), juce::FillType (juce::Colours::black), 1.0f,
                        makeFont (14.0f, false) });
}

void RecordingContext::setOrigin (juce::Point<int> origin)
{
    addTransform (juce::AffineTransform::translation ((float) origin.x, (float) origin.y));
}

void RecordingContext::addTransform (const juce::AffineTransform& t)
{
    // t applies before the existing transform, so inner coordinates map through t first and then
    // out to the outer space.
    current().transform = t.followedBy (current().transform);
}

// The clip is kept as rectangles in the outer coordinates; a path or image clip is taken as its bounds.
bool RecordingContext::clipToRectangle (const juce::Rectangle<int>& r)
{
    // The rectangle is mapped to outer coordinates and rounded outward, so under a rotation the
    // clip covers more than the rotated rectangle itself.
    current().clip.clipTo (r.toFloat().transformedBy (current().transform).getSmallestIntegerContainer());
    return ! isClipEmpty();
}

bool RecordingContext::clipToRectangleList (const juce::RectangleList<int>& list)
{
    juce::RectangleList<int> transformed;

    for (const auto& r : list)
        transformed.add (r.toFloat().transformedBy (current().transform).getSmallestIntegerContainer());

    current().clip.clipTo (transformed);
    return ! isClipEmpty();
}

void RecordingContext::excludeClipRectangle (const juce::Rectangle<int>& r)
{
    current().clip.subtract (r.toFloat().transformedBy (current().transform).getSmallestIntegerContainer());
}

void RecordingContext::clipToPath (const juce::Path& path, const juce::AffineTransform& t)
{
    current().clip.clipTo (path.getBoundsTransformed (t.followedBy (current().transform)).getSmallestIntegerContainer());
}

void RecordingContext::clipToImageAlpha (const juce::Image& image, const juce::AffineTransform& t)
{
    current().clip.clipTo (image.getBounds().toFloat().transformedBy (t.followedBy (current().transform)).getSmallestIntegerContainer());
}

bool RecordingContext::clipRegionIntersects (const juce::Rectangle<int>& r)
{
    return current().clip.intersectsRectangle (r.toFloat().transformedBy (current().transform).getSmallestIntegerContainer());
}

juce::Rectangle<int> RecordingContext::getClipBounds() const
{
    // The clip is mapped back through the inverse transform so the answer is in the caller's
    // coordinates.
    return current().clip.getBounds().toFloat().transformedBy (current().transform.inverted()).getSmallestIntegerContainer();
}

bool RecordingContext::isClipEmpty() const
{
    return current().clip.isEmpty();
}

void RecordingContext::saveState()
{
    states.push_back (current());
}

void RecordingContext::restoreState()
{
    // Ending the text run here keeps glyphs drawn after a restore out of the previous text op.
    textRunOpen = false;

    // The base state is kept, so a restore with no matching save does nothing.
    if (states.size() > 1)
        states.pop_back();
}

void RecordingContext::setFill (const juce::FillType& fill)
{
    textRunOpen = false;
    current().fill = fill;
}

void RecordingContext::setOpacity (float opacity)
{
    textRunOpen = false;
    current().opacity = opacity;
}

DrawOp& RecordingContext::add (DrawOp::Kind kind, juce::Rectangle<float> area)
{
    // Only a text op leaves the run open; any other op ends it, and the next glyph starts a new
    // text op.
    textRunOpen = kind == DrawOp::Kind::text;

    DrawOp op;
    op.kind = kind;
    op.area = area;
    op.fill = current().fill;
    op.opacity = current().opacity;
    ops.push_back (std::move (op));
    // The returned reference points into ops and stays valid only until the next push_back.
    return ops.back();
}

void RecordingContext::fillRect (const juce::Rectangle<int>& r, bool)
{
    fillRect (r.toFloat());
}

void RecordingContext::fillRect (const juce::Rectangle<float>& r)
{
    add (DrawOp::Kind::rect, r.transformedBy (current().transform));
}

void RecordingContext::fillRectList (const juce::RectangleList<float>& list)
{
    for (const auto& r : list)
        fillRect (r);
}

void RecordingContext::fillPath (const juce::Path& path, const juce::AffineTransform& t)
{
    auto transformed = path;
    transformed.applyTransform (t.followedBy (current().transform));

    // Recognition goes in this order: a filled rounded rectangle, then a two-outline stroke, and
    // otherwise a plain path.
    if (const auto corner = roundedRectangleCorner (transformed))
    {
        add (DrawOp::Kind::roundedFill, transformed.getBounds()).corner = *corner;
        return;
    }

    if (auto outline = roundedOutlineOf (transformed))
    {
        auto& op = add (DrawOp::Kind::roundedOutline, outline->area);
        op.corner = outline->corner;
        op.thickness = outline->thickness;
        op.path = std::move (outline->path);
        return;
    }

    add (DrawOp::Kind::path, transformed.getBounds()).path = std::move (transformed);
}

void RecordingContext::drawImage (const juce::Image& image, const juce::AffineTransform& t)
{
    // Images and lines are recorded only by their bounds, as kind other.
    add (DrawOp::Kind::other, image.getBounds().toFloat().transformedBy (t.followedBy (current().transform)));
}

void RecordingContext::drawLine (const juce::Line<float>& line)
{
    const auto& t = current().transform;
    // The rectangle spans the two end points, so a horizontal line gives a rectangle of zero
    // height.
    add (DrawOp::Kind::other, juce::Rectangle<float> (line.getStart().transformedBy (t), line.getEnd().transformedBy (t)));
}

void RecordingContext::setFont (const juce::Font& font)
{
    current().font = font;
}

void RecordingContext::addGlyph (int glyphNumber, juce::Point<float> baseline)
{
    const auto& font = current().font;
    const auto character = characterOf (font, glyphNumber);

    // JUCE 8 passes the spaces of a text to the context, JUCE 7 does not.
    if (juce::CharacterFunctions::isWhitespace (character))
        return;

    // The last op is extended while a run is open, and the run stays open only while the last op
    // added is text.
    auto* op = textRunOpen && ! ops.empty() ? &ops.back() : nullptr;

    if (op == nullptr)
    {
        // Text ops have an empty area and carry their baselines instead.
        op = &add (DrawOp::Kind::text, {});
        // The font details are taken once, from the font current at the first glyph of the run.
        op->fontHeight = font.getHeight();
        op->horizontalScale = font.getHorizontalScale();
        op->bold = font.isBold();
    }

    op->text += juce::String::charToString (character);
    op->baselines.push_back (baseline);
}

#if JUCE_MAJOR_VERSION >= 8
void RecordingContext::drawGlyphs (juce::Span<const uint16_t> glyphs, juce::Span<const juce::Point<float>> positions,
                                   const juce::AffineTransform& t)
{
    const auto transform = t.followedBy (current().transform);

    // Glyphs and positions are read in step, so positions must have at least as many entries as
    // glyphs.
    for (size_t i = 0; i < glyphs.size(); ++i)
        addGlyph (glyphs[i], positions[i].transformedBy (transform));
}

std::unique_ptr<juce::ImageType> RecordingContext::getPreferredImageTypeForTemporaryImages() const
{
    return std::make_unique<juce::SoftwareImageType>();
}

void RecordingContext::fillRoundedRectangle (const juce::Rectangle<float>& r, float cornerSize)
{
    const auto area = r.transformedBy (current().transform);
    // The limited corner is recorded, so it matches the corner recovered from a filled path: the
    // larger of the two limited radii equals the corner limited by the larger half-side.
    add (DrawOp::Kind::roundedFill, area).corner = effectiveCorner (area, cornerSize);
}

void RecordingContext::drawRoundedRectangle (const juce::Rectangle<float>& r, float cornerSize, float lineThickness)
{
    const auto area = r.transformedBy (current().transform);
    auto& op = add (DrawOp::Kind::roundedOutline, area);
    op.corner = effectiveCorner (area, cornerSize);
    // No path is stored, so isOutlineWithCorner compares the corner value for this op.
    op.thickness = lineThickness;
}
#else
void RecordingContext::drawGlyph (int glyphNumber, const juce::AffineTransform& t)
{
    // JUCE 7 places each glyph through the transform, so the origin mapped through it is the
    // glyph's baseline point.
    addGlyph (glyphNumber, juce::Point<float>().transformedBy (t.followedBy (current().transform)));
}
#endif

Recording recordPaint (juce::Component& component)
{
    // Only the component's own paint runs, into a context whose clip is its local bounds; children
    // are not painted.
    RecordingContext context (component.getLocalBounds());
    juce::Graphics g (context);
    component.paint (g);
    return context.takeRecording();
}

// Lays out text in one line fitted to the box and returns its non-space characters and their
// baselines, in the same form as a recorded text op.
FittedText fitText (const juce::Font& font, const juce::String& text, juce::Rectangle<int> box, juce::Justification justification)
{
    juce::GlyphArrangement arrangement;
    arrangement.addFittedText (font, text, (float) box.getX(), (float) box.getY(), (float) box.getWidth(),
                               (float) box.getHeight(), justification, 1, 0.0f);

    FittedText fitted;

    for (int i = 0; i < arrangement.getNumGlyphs(); ++i)
    {
        const auto& glyph = arrangement.getGlyph (i);

        // JUCE 8 keeps the character of a glyph that an ellipsis replaced, JUCE 7 has no glyph number to offer.
#if JUCE_MAJOR_VERSION >= 8
        const auto character = characterOf (font, glyph.getGlyphIndex());
#else
        const auto character = glyph.getCharacter();
#endif

        if (! juce::CharacterFunctions::isWhitespace (character))
        {
            fitted.text += juce::String::charToString (character);
            fitted.baselines.push_back ({ glyph.getLeft(), glyph.getBaselineY() });
        }
    }

    return fitted;
}

// Builds a font the same way under JUCE 7 and JUCE 8, whose Font constructors differ.
juce::Font makeFont (float height, bool bold)
{
    const auto style = bold ? juce::Font::bold : juce::Font::plain;
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, style));
#else
    return juce::Font (height, style);
#endif
}
