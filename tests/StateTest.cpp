/*
 * Tests the processor's stored settings. Setters clamp each value into its range.
 * getStateInformation writes one MorvaneState element whose attributes carry the settings, and
 * setStateInformation reads such a document back. The helpers save a processor, build a binary
 * block from XML or raw text, and feed a block back in. A readable document resets every setting
 * to its default before applying the attributes it holds. A block that can't be read, or text past
 * the limits tested below, leaves the current settings alone.
 */
#include "StoredSettings.h"

#include <gtest/gtest.h>

namespace
{
// Every value differs from its default, so a restore that fell back to defaults would show in the
// comparison. The overrides land at indexes 0, 8 and 29 (theme * 6 + slot), and the last one has
// zero alpha.
void applyNonDefaultSettings (MorvaneAudioProcessor& processor)
{
    processor.setThemeIndex (3);
    processor.setTileMask (0x0A5);
    processor.setEditPaneOpen (true);
    processor.setEditorSize (640, 412);
    processor.setLayoutMode (1);
    processor.setReadoutSpeedIndex (4);
    processor.setThemeColourOverride (0, 0, juce::Colour (0xff000001));
    processor.setThemeColourOverride (1, 2, juce::Colour (0xff102030));
    processor.setThemeColourOverride (4, 5, juce::Colour (0x000000ff));
}

juce::MemoryBlock stateOf (MorvaneAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Wraps XML text in the binary layout that copyXmlToBinary produces. The parse result is
// dereferenced, so only well-formed test text may pass through here.
juce::MemoryBlock blobOf (const juce::String& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
    return block;
}

void restore (MorvaneAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}
} // namespace

// The clamps give these ranges: theme 0 to 4, width 220 to 760, height 92 to 720, layout 0 to 3
// and readout speed 0 to 4. For example, (100, 1000) becomes 220 × 720.
TEST (Settings, SettersClampToTheirRanges)
{
    MorvaneAudioProcessor processor;

    processor.setThemeIndex (7);
    EXPECT_EQ (processor.getThemeIndex(), 4);
    processor.setThemeIndex (-1);
    EXPECT_EQ (processor.getThemeIndex(), 0);

    processor.setEditorSize (100, 1000);
    EXPECT_EQ (processor.getEditorWidth(), 220);
    EXPECT_EQ (processor.getEditorHeight(), 720);
    processor.setEditorSize (5000, -5);
    EXPECT_EQ (processor.getEditorWidth(), 760);
    EXPECT_EQ (processor.getEditorHeight(), 92);

    processor.setLayoutMode (9);
    EXPECT_EQ (processor.getLayoutMode(), 3);
    processor.setLayoutMode (-9);
    EXPECT_EQ (processor.getLayoutMode(), 0);

    processor.setReadoutSpeedIndex (5);
    EXPECT_EQ (processor.getReadoutSpeedIndex(), 4);
    processor.setReadoutSpeedIndex (-1);
    EXPECT_EQ (processor.getReadoutSpeedIndex(), 0);
}

TEST (Settings, TileMaskKeepsNineBitsAndNeverHidesEveryTile)
{
    MorvaneAudioProcessor processor;
    // Only the low nine bits are kept, and a mask that ends up zero becomes all nine tiles. So
    // 0x200 keeps nothing and turns into 0x1FF, while 0x201 keeps 0x001.
    const std::pair<uint32_t, uint32_t> cases[] = {
        { 0x000, 0x1FF }, { 0x3FF, 0x1FF }, { 0x200, 0x1FF }, { 0xFFFFFE00, 0x1FF }, { 0x155, 0x155 }, { 0x201, 0x001 },
    };

    // Each stored mask must also survive a save and a restore into a fresh processor.
    for (const auto& [argument, stored] : cases)
    {
        processor.setTileMask (argument);
        EXPECT_EQ (processor.getTileMask(), stored) << std::hex << argument;

        MorvaneAudioProcessor restored;
        restore (restored, stateOf (processor));
        EXPECT_EQ (restored.getTileMask(), stored) << std::hex << argument;
    }
}

TEST (Settings, ColourOverridesStayInsideTheirTheme)
{
    MorvaneAudioProcessor processor;

    // An out-of-range theme or slot is clamped, not rejected: slot 9 lands on slot 5, theme 9 on
    // theme 4, and (-3, -3) reads as (0, 0).
    processor.setThemeColourOverride (1, 9, juce::Colour (0xff00ff00));
    EXPECT_EQ (processor.getThemeColourOverride (1, 5), 0xff00ff00u);
    EXPECT_EQ (processor.getThemeColourOverride (2, 0), 0u);

    processor.setThemeColourOverride (9, 9, juce::Colour (0xff0000ff));
    EXPECT_EQ (processor.getThemeColourOverride (4, 5), 0xff0000ffu);
    EXPECT_EQ (processor.getThemeColourOverride (-3, -3), processor.getThemeColourOverride (0, 0));

    // Fully transparent black is stored as 0, which reads the same as having no override.
    processor.setThemeColourOverride (1, 5, juce::Colour (0x00000000));
    EXPECT_EQ (processor.getThemeColourOverride (1, 5), 0u);

    for (int slot = 0; slot < 6; ++slot)
    {
        processor.setThemeColourOverride (2, slot, juce::Colour (0xff123456));
        processor.setThemeColourOverride (3, slot, juce::Colour (0xff654321));
    }

    // Theme 12 clamps to 4 and clears the (4, 5) override set above. Theme 3 keeps all six of its
    // overrides.
    processor.clearThemeColourOverrides (12);
    processor.clearThemeColourOverrides (2);

    for (int slot = 0; slot < 6; ++slot)
    {
        EXPECT_EQ (processor.getThemeColourOverride (2, slot), 0u);
        EXPECT_EQ (processor.getThemeColourOverride (3, slot), 0xff654321u);
        EXPECT_EQ (processor.getThemeColourOverride (4, slot), 0u);
    }
}

TEST (State, DefaultSettingsSaveExactlyTheSevenAttributesInOrder)
{
    MorvaneAudioProcessor processor;
    const auto block = stateOf (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "MorvaneState");
    EXPECT_EQ (xml->getNumChildElements(), 0);

    // Zero overrides are not written, so the defaults produce just these seven attributes in this
    // order. The mask is lower-case hex with no leading zeros.
    const std::pair<const char*, const char*> expected[] = {
        { "themeIndex", "0" }, { "tileMask", "1ff" }, { "editPaneOpen", "0" }, { "editorWidth", "250" },
        { "editorHeight", "178" }, { "layoutMode", "0" }, { "readoutSpeedIndex", "2" },
    };

    ASSERT_EQ (xml->getNumAttributes(), (int) std::size (expected));

    for (int i = 0; i < xml->getNumAttributes(); ++i)
    {
        EXPECT_EQ (xml->getAttributeName (i), expected[i].first);
        EXPECT_EQ (xml->getAttributeValue (i), expected[i].second);
    }
}

TEST (State, ColourOverridesAreSavedAsLowerCaseHexByIndex)
{
    MorvaneAudioProcessor processor;
    applyNonDefaultSettings (processor);
    const auto block = stateOf (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    ASSERT_NE (xml, nullptr);
    // The three non-zero overrides add three attributes after the seven, named by index: (0, 0)
    // gives 0, (1, 2) gives 8 and (4, 5) gives 29. The value 0x000000ff is written as "ff".
    EXPECT_EQ (xml->getNumAttributes(), 10);
    EXPECT_EQ (xml->getAttributeName (7), "themeColour0");
    EXPECT_EQ (xml->getAttributeValue (7), "ff000001");
    EXPECT_EQ (xml->getAttributeName (8), "themeColour8");
    EXPECT_EQ (xml->getAttributeValue (8), "ff102030");
    EXPECT_EQ (xml->getAttributeName (9), "themeColour29");
    EXPECT_EQ (xml->getAttributeValue (9), "ff");
    EXPECT_EQ (xml->getStringAttribute ("tileMask"), "a5");
    EXPECT_EQ (xml->getStringAttribute ("editPaneOpen"), "1");
}

TEST (State, SaveAndRestoreRoundTripsEverySetting)
{
    MorvaneAudioProcessor source;
    applyNonDefaultSettings (source);

    MorvaneAudioProcessor restored;
    // This override must vanish because the source has none there; a restore replaces every
    // setting rather than merging into the current ones.
    restored.setThemeColourOverride (2, 2, juce::Colour (0xffabcdef));
    restore (restored, stateOf (source));

    EXPECT_EQ (settingsOf (restored), settingsOf (source));
    // The zero-alpha override survives, since only a stored value of 0 counts as absent.
    EXPECT_EQ (restored.getThemeColourOverride (4, 5), 0x000000ffu);

    // Every attribute written at its longest: the largest document the processor ever saves.
    MorvaneAudioProcessor largest;
    largest.setThemeIndex (4);
    largest.setEditPaneOpen (true);
    largest.setEditorSize (760, 720);
    largest.setLayoutMode (3);
    largest.setReadoutSpeedIndex (4);

    // i / 6 and i % 6 walk all 30 theme and slot pairs; for example, i = 29 gives (4, 5).
    for (int i = 0; i < 30; ++i)
        largest.setThemeColourOverride (i / 6, i % 6, juce::Colour (0xffffffff));

    restore (restored, stateOf (largest));
    EXPECT_EQ (settingsOf (restored), settingsOf (largest));
}

TEST (State, RestoreAppliesReadableDocumentsThroughTheClamps)
{
    const auto defaults = settingsOf (MorvaneAudioProcessor {});

    struct Case
    {
        const char* name;
        juce::String xml;
        std::function<void (StoredSettings&)> expectedChange;
    };

    // Each case expects the defaults plus the listed change, even after applyNonDefaultSettings.
    // Tile masks 0 and 200 keep no low-nine bit and fall back to 0x1FF, and 0x…abc keeps 0xbc.
    // "300px" reads as 300, "3.9" as 3 and "x3" leaves the default. Colour indexes outside 0 to 29
    // are ignored, and a 12-digit colour keeps its low 32 bits. Neither the tag name nor child
    // elements change the result.
    const Case cases[] = {
        { "another tag", "<Other themeIndex=\"2\" layoutMode=\"3\"/>", [] (StoredSettings& s) { s.theme = 2; s.layoutMode = 3; } },
        { "no attributes", "<MorvaneState/>", [] (StoredSettings&) {} },
        { "tile mask 0", "<MorvaneState tileMask=\"0\"/>", [] (StoredSettings&) {} },
        { "tile mask of 13 digits", "<MorvaneState tileMask=\"1234567890abc\"/>", [] (StoredSettings& s) { s.tileMask = 0xbc; } },
        { "tile mask 200", "<MorvaneState tileMask=\"200\"/>", [] (StoredSettings&) {} },
        { "width 5000", "<MorvaneState editorWidth=\"5000\" editorHeight=\"1\"/>", [] (StoredSettings& s) { s.width = 760; s.height = 92; } },
        { "malformed numbers", "<MorvaneState themeIndex=\"x3\" editorWidth=\"300px\" layoutMode=\"-\" readoutSpeedIndex=\"3.9\" editPaneOpen=\"yes\"/>",
          [] (StoredSettings& s) { s.editPaneOpen = true; s.width = 300; s.readoutSpeed = 3; } },
        { "huge numbers", "<MorvaneState themeIndex=\"99999999999999999999\" editorHeight=\"-99999999999\"/>",
          [] (StoredSettings& s)
          {
              // The expected values go through the same getIntValue conversion and clamp, so the
              // case holds whatever an overflowing string converts to.
              s.theme = juce::jlimit (0, 4, juce::String ("99999999999999999999").getIntValue());
              s.height = juce::jlimit (92, 720, juce::String ("-99999999999").getIntValue());
          } },
        { "31 and more colours", "<MorvaneState themeColour5=\"80ff0000\" themeColour30=\"ff00ff00\" themeColour31=\"ff0000ff\" themeColour-1=\"ff\"/>",
          [] (StoredSettings& s) { s.overrides[5] = 0x80ff0000; } },
        { "colour of 12 digits", "<MorvaneState themeColour3=\"123456789abc\"/>", [] (StoredSettings& s) { s.overrides[3] = 0x56789abc; } },
        { "child elements", "<MorvaneState themeIndex=\"1\"><themeIndex>3</themeIndex><x themeIndex=\"4\"/></MorvaneState>",
          [] (StoredSettings& s) { s.theme = 1; } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        MorvaneAudioProcessor processor;
        applyNonDefaultSettings (processor);
        restore (processor, blobOf (testCase.xml));

        auto expected = defaults;
        testCase.expectedChange (expected);
        EXPECT_EQ (settingsOf (processor), expected);
    }
}

TEST (State, VeryLongAttributeValuesAreReadLikeShortOnes)
{
    MorvaneAudioProcessor processor;
    // Five hundred leading zeros still read as 3. A hex value keeps its low 32 bits, so the colour
    // becomes 0xff102030 and the mask becomes 0x2030 & 0x1FF = 0x030.
    const auto longDigits = juce::String::repeatedString ("0", 500) + "3";
    const auto longHex = juce::String::repeatedString ("f", 500) + "ff102030";
    restore (processor, blobOf ("<MorvaneState themeIndex=\"" + longDigits + "\" themeColour7=\"" + longHex + "\" tileMask=\"" + longHex + "\"/>"));

    EXPECT_EQ (processor.getThemeIndex(), 3);
    EXPECT_EQ (processor.getThemeColourOverride (1, 1), 0xff102030u);
    EXPECT_EQ (processor.getTileMask(), 0x030u);
}

TEST (State, UnreadableBlocksChangeNothing)
{
    MorvaneAudioProcessor processor;
    applyNonDefaultSettings (processor);
    const auto expected = settingsOf (processor);

    // Unlike readable documents, none of these blocks may reset the non-default settings to
    // defaults.
    const auto valid = stateOf (processor);
    const juce::String notXml ("plain text, not a state");
    juce::MemoryBlock wrongMagic (valid);
    // Flipping bits of the first byte breaks the leading int that getXmlFromBinary checks.
    static_cast<char*> (wrongMagic.getData())[0] ^= 0x55;
    // The header and length are correct, but the text lacks its opening angle bracket, so it does
    // not parse as XML.
    juce::MemoryOutputStream malformedXml;
    {
        const juce::String text ("MorvaneState themeIndex=\"1\"");
        malformedXml.writeInt (0x21324356);
        malformedXml.writeInt ((int) text.getNumBytesAsUTF8() + 1);
        malformedXml.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    }

    // Null data, zero and negative sizes must all be refused. Sizes of 4 and 8 cut the block off
    // at or before the end of its header.
    const std::pair<const void*, int> blocks[] = {
        { nullptr, 0 },
        { nullptr, 100 },
        { valid.getData(), 0 },
        { valid.getData(), -1 },
        { valid.getData(), -100000 },
        { valid.getData(), 8 },
        { valid.getData(), 4 },
        { notXml.toRawUTF8(), (int) notXml.getNumBytesAsUTF8() },
        { wrongMagic.getData(), (int) wrongMagic.getSize() },
        { malformedXml.getData(), (int) malformedXml.getDataSize() },
    };

    for (const auto& [data, size] : blocks)
    {
        SCOPED_TRACE (size);
        processor.setStateInformation (data, size);
        EXPECT_EQ (settingsOf (processor), expected);
    }
}

namespace
{
// Writes the same header as copyXmlToBinary, but the length counts only the text and no
// terminating zero is written. The text need not be well-formed XML.
juce::MemoryBlock blobOfText (const std::string& text)
{
    juce::MemoryOutputStream blob;
    blob.writeInt (0x21324356);
    blob.writeInt ((int) text.size());
    blob.write (text.data(), text.size());
    return blob.getMemoryBlock();
}
} // namespace

TEST (State, TextBeyondJuceXmlParserLimitsChangesNothing)
{
    std::string deepNesting;

    for (int i = 0; i < 200000; ++i)
        deepNesting += "<a>";

    // Handed to JUCE's parser, the first six overflow the stack, read past the end of the text or never return, and
    // the million '&' keep it busy for minutes. The last two it reads, but the processor never writes such text.
    const std::pair<const char*, std::string> cases[] = {
        { "200000 nested elements", deepNesting },
        { "self-referencing entity", "<!DOCTYPE a [x y <!ENTITY e \"<a>&e;</a>\">]><a themeIndex=\"1\">&e;</a>" },
        { "character cut off at the end", "<MorvaneState themeIndex=\"1\">\xf1" },
        { "hexadecimal reference at the end", "<MorvaneState themeIndex=\"&#x" },
        { "reference at the end of an entity read as markup", "<MorvaneState>&<b c=\"&#x1;</MorvaneState>" },
        { "processing instruction inside an element", "<MorvaneState themeIndex=\"1\"><?pi?>text</MorvaneState>" },
        { "a million '&' that no ';' follows", "<MorvaneState themeIndex=\"3\">" + std::string (1 << 20, '&') + "\n</MorvaneState>" },
        { "an '&' that no ';' follows", "<MorvaneState themeIndex=\"1\" tileMask=\"&\"/>" },
        { "a document longer than 2 KB", "<MorvaneState themeIndex=\"1\" editorWidth=\"" + std::string (2048, '0') + "300\"/>" },
    };

    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        MorvaneAudioProcessor processor;
        applyNonDefaultSettings (processor);
        // The expected settings are the non-default ones, so any of these texts that got parsed
        // and applied would show up as values reset to their defaults.
        const auto expected = settingsOf (processor);

        restore (processor, blobOfText (text));
        EXPECT_EQ (settingsOf (processor), expected);
    }
}

TEST (State, DocumentsWithinJuceXmlParserLimitsStillApply)
{
    const auto nested = juce::String::repeatedString ("<c>", 200) + juce::String::repeatedString ("</c>", 200);
    // The prolog, a comment, a processing instruction before the root, character references, 200
    // levels of nesting and a CDATA section are all accepted. Here &#x33; is the digit 3, and
    // &#52;00 reads as 400.
    const auto text = "<?xml version=\"1.0\"?>\n<!-- saved --><?app x?>\n<Other themeIndex=\"&#x33;\" editorWidth=\"&#52;00\">"
                      + nested + "<![CDATA[&;]]></Other>";

    MorvaneAudioProcessor processor;
    applyNonDefaultSettings (processor);
    restore (processor, blobOfText (text.toStdString()));

    // Every other setting is back at its default, which shows the document was applied as a full
    // restore.
    auto expected = settingsOf (MorvaneAudioProcessor {});
    expected.theme = 3;
    expected.width = 400;
    EXPECT_EQ (settingsOf (processor), expected);
}
