/*
 * Implements the test host. The constructor finds the VST3 bundle by path and the LV2 plug-in by
 * URI and stores a description for each; createInstance builds instances from those descriptions
 * and reports through ADD_FAILURE when either step comes up empty. extractPluginChunk and
 * replacePluginChunk each pick a per-format opener that unpacks the wrapper's blob and locates the
 * plug-in's own chunk. If opening fails, the opener records a test failure, extraction yields an
 * empty block and replacement hands the blob back untouched. makeTestSignal and passesBitExactly
 * supply the audio and compare it bit for bit.
 */
#include "PluginHost.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iomanip>
#include <limits>
#include <optional>
#include <sstream>

namespace
{
// JUCE's VST3 wrapper appends to the plug-in's chunk: a zero int64, its private data, the size of
// that data as an int64 and this marker.
constexpr char jucePrivateDataMarker[] = "JUCEPrivateData";
// 15, the marker's characters without its terminating null.
constexpr size_t vst3MarkerLength = sizeof (jucePrivateDataMarker) - 1;

// 1.0e-39f lies below the smallest normal float, so it and the denorm_min pair exercise denormals;
// ±8 is beyond full scale, and the two zeros differ only in the sign bit.
constexpr std::array<float, 10> specialSamples {
    0.0f, -0.0f,
    std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
    1.0e-39f, -1.0e-39f,
    1.0f, -1.0f,
    8.0f, -8.0f
};

// The VST3 host's blob opened up: JUCE binary XML whose "IComponent" text is the component stream.
struct Vst3HostState
{
    // Owns the parsed tree; component points into it and is valid only while xml lives.
    std::unique_ptr<juce::XmlElement> xml;
    juce::XmlElement* component = nullptr;
    juce::MemoryBlock stream;
    // Number of leading bytes of stream that belong to the plug-in; the rest is the wrapper's
    // tail.
    size_t chunkLength = 0;
};

// Length of the plug-in's chunk at the start of the component stream, if the wrapper's tail is there.
std::optional<size_t> findVst3ChunkLength (const juce::MemoryBlock& stream)
{
    const auto size = stream.getSize();
    // The fixed part of the tail is two int64 values and the 15-byte marker, 31 bytes in all.
    const auto tailWithoutData = 2 * sizeof (juce::int64) + vst3MarkerLength;

    // A stream shorter than that, or one not ending in the marker, has no tail to measure.
    if (size < tailWithoutData || std::memcmp (stream.begin() + size - vst3MarkerLength, jucePrivateDataMarker, vst3MarkerLength) != 0)
        return {};

    // The int64 just before the marker holds the size of the private data, stored little-endian.
    const auto privateDataSize = juce::ByteOrder::littleEndianInt64 (stream.begin() + size - vst3MarkerLength - sizeof (juce::int64));

    // A size larger than the bytes left before the fixed tail cannot fit, so it is refused before
    // the subtraction below.
    if (privateDataSize > size - tailWithoutData)
        return {};

    // For example, a 100-byte stream with 20 bytes of private data leaves 100 - 31 - 20 = 49 bytes
    // of plug-in chunk.
    return size - tailWithoutData - (size_t) privateDataSize;
}

std::optional<Vst3HostState> openVst3HostState (const juce::MemoryBlock& hostState)
{
    Vst3HostState state;
    // Null when the blob is not JUCE binary XML, which the next check reports as no IComponent.
    state.xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    state.component = state.xml != nullptr ? state.xml->getChildByName ("IComponent") : nullptr;

    if (state.component == nullptr)
    {
        ADD_FAILURE() << "no IComponent state in the VST3 host blob";
        return {};
    }

    // The element's text is the component stream in JUCE's base64 form.
    state.stream.fromBase64Encoding (state.component->getAllSubText());
    const auto chunkLength = findVst3ChunkLength (state.stream);

    if (! chunkLength.has_value())
    {
        ADD_FAILURE() << "no JUCE private data tail in the VST3 component state";
        return {};
    }

    state.chunkLength = *chunkLength;
    return state;
}

juce::MemoryBlock extractVst3Chunk (const juce::MemoryBlock& hostState)
{
    const auto state = openVst3HostState (hostState);
    // Copies the chunk's bytes; an unopenable blob gives an empty block, which savedSettings then
    // reads as null.
    return state.has_value() ? juce::MemoryBlock (state->stream.getData(), state->chunkLength) : juce::MemoryBlock();
}

juce::MemoryBlock replaceVst3Chunk (const juce::MemoryBlock& hostState, const juce::MemoryBlock& pluginChunk)
{
    auto state = openVst3HostState (hostState);

    // The blob is returned as it was, after the opener has already recorded the failure.
    if (! state.has_value())
        return hostState;

    auto stream = pluginChunk;
    // The new chunk is followed by the wrapper's original tail of zero, private data, size and
    // marker, so the wrapper still finds its own data.
    stream.append (state->stream.begin() + state->chunkLength, state->stream.getSize() - state->chunkLength);
    // Replaces the old text rather than adding to it.
    state->component->deleteAllTextElements();
    state->component->addTextElement (stream.toBase64Encoding());

    juce::MemoryBlock result;
    // Re-encodes the whole tree as binary XML, the form the host blob had.
    juce::AudioProcessor::copyXmlToBinary (*state->xml, result);
    return result;
}

// The LV2 host's blob is Turtle text in which JUCE's LV2 wrapper keeps the chunk as JUCE base64,
// quoted, as the value of its "StateString" property.
struct Lv2HostState
{
    juce::String turtle;
    // Character positions of the base64 text between the quotes, quotes excluded, end exclusive.
    juce::Range<int> chunkText;
};

std::optional<Lv2HostState> openLv2HostState (const juce::MemoryBlock& hostState)
{
    // The property ends in the closing angle bracket of its full IRI, so a longer name sharing the
    // prefix does not match.
    const juce::String property (MORVANE_LV2_URI ":StateString>");
    const auto turtle = juce::String::fromUTF8 (static_cast<const char*> (hostState.getData()), (int) hostState.getSize());
    const auto propertyStart = turtle.indexOf (property);
    // The opening quote is looked for only after the property, and the closing one after that;
    // each -1 carries through, so the single check below covers all three misses.
    const auto opening = propertyStart < 0 ? -1 : turtle.indexOfChar (propertyStart + property.length(), '"');
    const auto closing = opening < 0 ? -1 : turtle.indexOfChar (opening + 1, '"');

    if (closing < 0)
    {
        ADD_FAILURE() << "no plug-in state property in the LV2 host blob:\n" << turtle;
        return {};
    }

    return Lv2HostState { turtle, { opening + 1, closing } };
}

juce::MemoryBlock extractLv2Chunk (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock chunk;

    // A failed open leaves the chunk empty.
    if (const auto state = openLv2HostState (hostState))
        chunk.fromBase64Encoding (state->turtle.substring (state->chunkText.getStart(), state->chunkText.getEnd()));

    return chunk;
}

juce::MemoryBlock replaceLv2Chunk (const juce::MemoryBlock& hostState, const juce::MemoryBlock& pluginChunk)
{
    const auto state = openLv2HostState (hostState);

    if (! state.has_value())
        return hostState;

    // Swaps only the text between the quotes and keeps the rest of the Turtle as the host wrote
    // it.
    const auto turtle = state->turtle.replaceSection (state->chunkText.getStart(), state->chunkText.getLength(), pluginChunk.toBase64Encoding());
    // getNumBytesAsUTF8 leaves out the terminating null, so the blob holds the text alone.
    return { turtle.toRawUTF8(), turtle.getNumBytesAsUTF8() };
}

// JUCE's LV2 host reads every bundle in its default folders when the format is created, and a search reads them all
// again, after which lilv leaks the plug-in classes it has met twice. So the build's bundle is found with no search:
// ctest gives these tests a HOME whose .lv2, the first default folder, links to it alone, and lilv keeps the first
// bundle that declares a URI, so no installed copy can stand in for it.
bool buildLv2BundleComesFirst (juce::LV2PluginFormat& format)
{
    const juce::File bundle (MORVANE_LV2_BUNDLE);
    // Resolves the entry named like the build bundle in the first default folder and requires it
    // to point at that bundle; anything else, a plain folder included, fails the check.
    return format.getDefaultLocationsToSearch()[0].getChildFile (bundle.getFileName()).getLinkedTarget() == bundle;
}

bool sameBits (float a, float b)
{
    // Compares bit patterns, since == would treat -0.0f as equal to 0.0f.
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

std::string describeSample (float value)
{
    uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    std::ostringstream text;
    // Nine significant digits tell any two floats apart, and the hex bits show the sign and
    // denormals exactly.
    text << std::setprecision (9) << value << " (0x" << std::hex << bits << ")";
    return text.str();
}
} // namespace

std::string toString (PluginFormat format)
{
    // Any format other than vst3 is named Lv2.
    return format == PluginFormat::vst3 ? "Vst3" : "Lv2";
}

void PrintTo (PluginFormat format, std::ostream* stream)
{
    *stream << toString (format);
}

PluginHost::PluginHost()
{
    juce::OwnedArray<juce::PluginDescription> found;
    // The VST3 bundle is scanned directly by its path.
    vst3Format.findAllTypesForFile (found, MORVANE_VST3_BUNDLE);

    // If nothing is found, the description stays empty, which createInstance reports.
    if (! found.isEmpty())
        vst3Description = *found.getFirst();

    found.clear();

    // The LV2 plug-in is looked up by URI only when the HOME link check passes, so the LV2 folders
    // are never searched.
    if (buildLv2BundleComesFirst (lv2Format))
        lv2Format.findAllTypesForFile (found, MORVANE_LV2_URI);

    if (! found.isEmpty())
        lv2Description = *found.getFirst();
}

const juce::PluginDescription& PluginHost::getDescription (PluginFormat format) const
{
    return format == PluginFormat::vst3 ? vst3Description : lv2Description;
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::createInstance (PluginFormat format, double sampleRate, int blockSize)
{
    const auto& description = getDescription (format);

    // An empty fileOrIdentifier means the constructor found nothing for this format.
    if (description.fileOrIdentifier.isEmpty())
    {
        ADD_FAILURE() << toString (format) << " plug-in not found "
                      << (format == PluginFormat::vst3 ? "in " MORVANE_VST3_BUNDLE
                                                       : "first on the LV2 path (ctest gives these tests a HOME whose .lv2 links to " MORVANE_LV2_BUNDLE ")");
        return {};
    }

    // The cast gives both branches of the conditional a common reference type.
    auto& pluginFormat = format == PluginFormat::vst3 ? static_cast<juce::AudioPluginFormat&> (vst3Format) : lv2Format;
    juce::String error;
    auto instance = pluginFormat.createInstanceFromDescription (description, sampleRate, blockSize, error);

    // Null is still returned after the failure is recorded, so the callers' ASSERT_NE stops the
    // test.
    if (instance == nullptr)
        ADD_FAILURE() << toString (format) << " instance not created: " << error;

    return instance;
}

juce::MemoryBlock extractPluginChunk (PluginFormat format, const juce::MemoryBlock& hostState)
{
    return format == PluginFormat::vst3 ? extractVst3Chunk (hostState) : extractLv2Chunk (hostState);
}

juce::MemoryBlock replacePluginChunk (PluginFormat format, const juce::MemoryBlock& hostState, const juce::MemoryBlock& pluginChunk)
{
    return format == PluginFormat::vst3 ? replaceVst3Chunk (hostState, pluginChunk) : replaceLv2Chunk (hostState, pluginChunk);
}

juce::AudioBuffer<float> makeTestSignal (int numChannels, int numSamples, juce::Random& random)
{
    juce::AudioBuffer<float> signal (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = signal.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
            samples[i] = random.nextInt (64) == 0 ? specialSamples[(size_t) random.nextInt ((int) specialSamples.size())]
                                                  : random.nextFloat() * 2.0f - 1.0f;
    }

    return signal;
}

testing::AssertionResult passesBitExactly (juce::AudioPluginInstance& instance,
                                           const juce::AudioBuffer<float>& signal,
                                           int maxBlockSize,
                                           juce::Random& random)
{
    const auto numChannels = signal.getNumChannels();
    const auto numSamples = signal.getNumSamples();
    // Allocated once at the largest block size; later setSize calls shrink it without
    // reallocating.
    juce::AudioBuffer<float> block (numChannels, maxBlockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples;)
    {
        // The Range {1, maxBlockSize + 1} has an exclusive end, so lengths run from 1 to
        // maxBlockSize, cut to what remains: with 2048 samples and 1900 already done, at most 148.
        const auto length = juce::jmin (random.nextInt ({ 1, maxBlockSize + 1 }), numSamples - start);
        // avoidReallocating keeps the maxBlockSize allocation; old contents are not kept, because
        // the copy below overwrites every sample.
        block.setSize (numChannels, length, false, false, true);

        for (int c = 0; c < numChannels; ++c)
            std::copy_n (signal.getReadPointer (c, start), length, block.getWritePointer (c));

        // processBlock works in place, so block holds the output afterwards; the MIDI buffer stays
        // empty.
        instance.processBlock (block, midi);

        for (int c = 0; c < numChannels; ++c)
        {
            const auto* in = signal.getReadPointer (c, start);
            const auto* out = block.getReadPointer (c);
            // sameBits is the predicate, so this finds the first sample whose bits differ.
            const auto* firstDifference = std::mismatch (in, in + length, out, sameBits).first;

            if (firstDifference != in + length)
            {
                // start + offset gives the sample's position in the whole signal.
                const auto offset = firstDifference - in;
                return testing::AssertionFailure() << "channel " << c << ", sample " << start + offset << " (in a block of " << length
                                                   << "): in " << describeSample (in[offset]) << ", out " << describeSample (out[offset]);
            }
        }

        start += length;
    }

    return testing::AssertionSuccess();
}
