/*
 * Checks that the plug-in's settings document travels intact through each host's saved state. A
 * fresh instance must save the defaults, a restored chunk must be saved back unchanged, and the
 * whole host blob must carry the settings into a second instance and through an LV2 re-prepare. A
 * second suite restores custom settings, then forces in each of five damaged chunks and requires
 * the custom settings to remain and audio to still pass bit for bit. restoreChunk swaps the
 * plug-in's chunk inside the host blob, savedSettings reads it back, and savesSettings compares
 * the result with an expected document.
 */
#include "HostedSettings.h"

#include <array>
#include <tuple>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::XmlElement defaultSettings()
{
    // The document a newly created instance must save before anything is restored into it.
    return makeSettings (0, "1ff", 0, 250, 178, 0, 2);
}

juce::XmlElement customSettings()
{
    // Differs from the defaults in every attribute and adds theme colour entries, so a reset to
    // defaults or a dropped colour would not match.
    auto settings = makeSettings (3, "15b", 1, 512, 300, 2, 4);
    settings.setAttribute ("themeColour0", "ff");
    settings.setAttribute ("themeColour8", "ff102030");
    settings.setAttribute ("themeColour29", "80abcdef");
    return settings;
}

juce::String toText (const juce::XmlElement& xml)
{
    // Single-line text without the XML header, so a failure message shows the saved and expected
    // documents one above the other.
    return xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

testing::AssertionResult savesSettings (PluginFormat format, juce::AudioPluginInstance& instance, const juce::XmlElement& expected)
{
    const auto saved = savedSettings (format, instance);

    if (saved == nullptr)
        return testing::AssertionFailure() << "no readable settings chunk in the host's state";

    // With ignoreOrderOfAttributes false, the saved attributes must also appear in the same order
    // as the expected ones.
    if (! saved->isEquivalentTo (&expected, false))
        return testing::AssertionFailure() << "saved    " << toText (*saved) << "\nexpected " << toText (expected);

    return testing::AssertionSuccess();
}

// Damaged chunks are cut from settings other than the ones in place, so reading any part of them would show.
juce::MemoryBlock otherSettingsChunk()
{
    // Every attribute here differs from customSettings; for example, themeIndex is 1 against 3 and
    // editorWidth is 700 against 512.
    return toChunk (makeSettings (1, "7", 0, 700, 600, 3, 0));
}

struct DamagedChunk
{
    std::string name;
    // A plain function pointer, so each captureless lambda below converts to it and builds its
    // chunk fresh for every test.
    juce::MemoryBlock (*make)();
};

void PrintTo (const DamagedChunk& damaged, std::ostream* stream)
{
    *stream << damaged.name;
}

const std::array<DamagedChunk, 5> damagedChunks { {
    { "Garbage",
      []
      {
          // A fixed seed gives the same 256 bytes on every run.
          juce::Random random (0x6761726d);
          juce::MemoryBlock garbage (256);

          for (auto& byte : garbage)
              byte = (char) random.nextInt (256);

          return garbage;
      } },
    { "NotXml",
      []
      {
          // A sound JUCE binary XML header around text that is not XML.
          const juce::String text ("themeIndex=\"1\" layoutMode=\"3\"");
          juce::MemoryOutputStream stream;
          stream.writeInt (0x21324356);
          stream.writeInt (text.length());
          stream << text;
          stream.writeByte (0);
          return stream.getMemoryBlock();
      } },
    { "Truncated",
      []
      {
          const auto chunk = otherSettingsChunk();
          // Half of a valid chunk: the framing is intact, but the text ends partway through.
          return juce::MemoryBlock (chunk.getData(), chunk.getSize() / 2);
      } },
    { "HeaderOnly",
      []
      {
          const auto chunk = otherSettingsChunk();
          // Only the leading 8 bytes, the two ints that getXmlFromBinary reads before the XML
          // text.
          return juce::MemoryBlock (chunk.getData(), 8);
      } },
    { "Empty", [] { return juce::MemoryBlock(); } },
} };
} // namespace

using HostedStateTest = HostedPluginTest<PluginFormat>;

TEST_P (HostedStateTest, SettingsRoundTripThroughTheHostIntoANewInstance)
{
    const auto format = GetParam();
    const auto first = host->createInstance (format, sampleRate, blockSize);
    ASSERT_NE (first, nullptr);
    // A fresh instance must save exactly the defaults.
    EXPECT_TRUE (savesSettings (format, *first, defaultSettings()));

    restoreChunk (format, *first, toChunk (customSettings()));
    // Reading back straight after restoring shows that the whole chunk was taken in.
    EXPECT_TRUE (savesSettings (format, *first, customSettings()));

    juce::MemoryBlock saved;
    // The whole host blob, wrapper framing included, is what a host would store in a project.
    first->getStateInformation (saved);
    // The second instance starts at a different rate, and the settings it loads must not depend on
    // that rate.
    const auto second = host->createInstance (format, 44100.0, blockSize);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (savesSettings (format, *second, customSettings()));

    // The LV2 host rebuilds its plug-in from saved state whenever it is prepared.
    second->prepareToPlay (96000.0, blockSize);
    EXPECT_TRUE (savesSettings (format, *second, customSettings()));
    second->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats,
                          HostedStateTest,
                          testing::Values (PluginFormat::vst3, PluginFormat::lv2),
                          [] (const auto& paramInfo) { return toString (paramInfo.param); });

using HostedDamagedStateTest = HostedPluginTest<std::tuple<PluginFormat, DamagedChunk>>;

TEST_P (HostedDamagedStateTest, DamagedChunkChangesNothingAndAudioStillPasses)
{
    const auto& [format, damaged] = GetParam();
    const auto instance = host->createInstance (format, sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);
    // Custom settings go in first, so a damaged chunk that reset to defaults or took any value
    // from otherSettingsChunk would show in the next check.
    restoreChunk (format, *instance, toChunk (customSettings()));

    restoreChunk (format, *instance, damaged.make());
    // Each damaged chunk must be ignored as a whole, leaving every custom setting in place.
    EXPECT_TRUE (savesSettings (format, *instance, customSettings()));

    instance->prepareToPlay (sampleRate, blockSize);
    juce::Random random (0x73746174);
    // One second of stereo audio.
    EXPECT_TRUE (passesBitExactly (*instance, makeTestSignal (2, (int) sampleRate, random), blockSize, random));
    // The settings are checked again after processing.
    EXPECT_TRUE (savesSettings (format, *instance, customSettings()));
    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Damage,
                          HostedDamagedStateTest,
                          testing::Combine (testing::Values (PluginFormat::vst3, PluginFormat::lv2),
                                            testing::ValuesIn (damagedChunks)),
                          [] (const auto& paramInfo)
                          {
                              // Joins the format and the damage into names such as Vst3Garbage or
                              // Lv2Empty.
                              return toString (std::get<0> (paramInfo.param)) + std::get<1> (paramInfo.param).name;
                          });
