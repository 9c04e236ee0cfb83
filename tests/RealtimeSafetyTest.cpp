/*
 * Checks that processBlock, and the getters an editor reads, do not allocate while one thread
 * processes audio and another reads at the same time. The allocation functions are replaced for
 * the whole program: operator new and delete always, and on glibc without a sanitizer also malloc,
 * calloc, realloc and free, which forward to glibc's __libc_ entry points. Each replacement counts
 * an allocation in a thread-local counter, but only while a MeasuredRegion is alive on the same
 * thread, so work done by GoogleTest or the other thread is not counted. The processor is prepared
 * for 4096-sample blocks, then fed every size from 1 to 4096 plus larger ones, in mono and in
 * stereo.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <thread>
#include <vector>

// Under a sanitizer the runtime owns malloc and friends, so there only operator new and delete are
// counted; elsewhere on glibc the C allocation functions are replaced as well.
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define MORVANE_SANITIZED 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer) || __has_feature (memory_sanitizer)
  #define MORVANE_SANITIZED 1
 #endif
#endif

#if defined (__GLIBC__) && ! defined (MORVANE_SANITIZED)
 // The replacements forward to glibc's __libc_malloc family, so they are compiled only where that
 // family exists.
 #define MORVANE_COUNT_MALLOC 1
#else
 #define MORVANE_COUNT_MALLOC 0
#endif

namespace
{
// Set by a thread around the calls it measures; each thread counts only its own allocations inside such a region.
thread_local bool measuring = false;
// A plain int is enough here, since each thread reads and writes only its own copy.
thread_local int allocationsWhileMeasuring = 0;

void noteAllocation() noexcept
{
    // Touches only thread-local state and never allocates, so it can be called from inside the
    // replaced malloc.
    if (measuring)
        ++allocationsWhileMeasuring;
}

// A scoped guard whose destructor clears the flag on any exit from the scope. Regions do not nest:
// an inner region ending clears the flag for the outer one too.
class MeasuredRegion
{
public:
    MeasuredRegion() noexcept { measuring = true; }
    ~MeasuredRegion() { measuring = false; }

    JUCE_DECLARE_NON_COPYABLE (MeasuredRegion)
};
} // namespace

#if MORVANE_COUNT_MALLOC
// C linkage, so these definitions take the place of the C library's own malloc family when the
// program is linked.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);

void* malloc (size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc (count, size);
}

// Every realloc counts as one event, whether it grows, shrinks or moves the block.
void* realloc (void* block, size_t size) noexcept
{
    noteAllocation();
    return __libc_realloc (block, size);
}

void free (void* block) noexcept
{
    // free(nullptr) does nothing and is not counted, so a malloc followed by its free counts
    // exactly 2.
    if (block != nullptr)
        noteAllocation();

    __libc_free (block);
}
}
#endif

// The array and nothrow forms call these by default, so these cover every new and delete.
void* operator new (std::size_t size)
{
    noteAllocation();

    // A zero-size request asks for one byte, so new still gets a real block. On glibc this malloc
    // is counted too, which is why the hook test expects at least 2 rather than exactly 2.
    if (auto* block = std::malloc (size == 0 ? 1 : size))
        return block;

    throw std::bad_alloc();
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    const auto align = (std::size_t) alignment;

    // aligned_alloc needs a size that is a multiple of the alignment, so the size is rounded up;
    // for example, 20 bytes at an alignment of 16 becomes 32.
    if (auto* block = std::aligned_alloc (align, (size + align - 1) / align * align))
        return block;

    throw std::bad_alloc();
}

void operator delete (void* block) noexcept
{
    if (block != nullptr)
        noteAllocation();

    // std::free releases blocks from both std::malloc and std::aligned_alloc, so both forms of
    // delete end here.
    std::free (block);
}

void operator delete (void* block, std::align_val_t) noexcept
{
    if (block != nullptr)
        noteAllocation();

    std::free (block);
}

// Declared here too because clang does not declare the sized forms unless sized deallocation is on, while
// GoogleTest, built by GCC, calls them; they must free what the replaced operator new allocated.
#if ! __cpp_sized_deallocation
void operator delete (void* block, std::size_t) noexcept;
void operator delete (void* block, std::size_t, std::align_val_t alignment) noexcept;
#endif

// The sized forms ignore the size and forward to the unsized ones, so they count and free in the
// same way.
void operator delete (void* block, std::size_t) noexcept
{
    ::operator delete (block);
}

void operator delete (void* block, std::size_t, std::align_val_t alignment) noexcept
{
    ::operator delete (block, alignment);
}

namespace
{
constexpr double sampleRate = 48000.0;
// Passed to prepareToPlay as the largest block to expect; some of the odd sizes go past it on
// purpose.
constexpr int maximumBlockSize = 4096;

// Beyond the prepared size, and long enough to cross many loudness blocks within one call.
constexpr int oddBlockSizes[] = { 4097, 4799, 4800, 4801, 9601, 48000 };

// Always reports a playing 7/8 position at 128 BPM, so every block takes the transport-reading
// path.
class PlayingPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (128.0);
        info.setPpqPosition (37.25);
        info.setTimeSignature (TimeSignature { 7, 8 });
        info.setIsPlaying (true);
        return info;
    }
};

// Every size from 1 to 4096, followed by the odd sizes: 4102 blocks in all.
std::vector<int> blockSizesToTry()
{
    std::vector<int> sizes;

    for (int size = 1; size <= maximumBlockSize; ++size)
        sizes.push_back (size);

    sizes.insert (sizes.end(), std::begin (oddBlockSizes), std::end (oddBlockSizes));
    return sizes;
}

// A channel count rather than a juce::AudioChannelSet: gtest keeps the parameters alive past JUCE's leak check.
struct Layout
{
    const char* name;
    int numChannels;
};

void PrintTo (const Layout& layout, std::ostream* os) { *os << layout.name; }

class RealtimeSafety : public testing::TestWithParam<Layout>
{
};
} // namespace

TEST (RealtimeSafetyHook, CountsAllocationsOnlyInsideAMeasuredRegion)
{
    // Writes go through a volatile sink so the paired new and delete are not optimised away.
    static void* volatile sink = nullptr;
    allocationsWhileMeasuring = 0;

    sink = ::operator new (16);
    ::operator delete (sink);
    // Outside a region nothing is counted.
    EXPECT_EQ (allocationsWhileMeasuring, 0);

    {
        MeasuredRegion region;
        sink = ::operator new (16);
        ::operator delete (sink);
    }

    // At least 2: on glibc the new and the delete each also reach the counted malloc and free.
    EXPECT_GE (allocationsWhileMeasuring, 2);

   #if MORVANE_COUNT_MALLOC
    allocationsWhileMeasuring = 0;

    {
        MeasuredRegion region;
        sink = std::malloc (16);
        std::free (sink);
    }

    // Exactly 2 here: one malloc and one non-null free.
    EXPECT_EQ (allocationsWhileMeasuring, 2);
   #endif
}

TEST_P (RealtimeSafety, ProcessingAndReadingTheMetersNeverAllocate)
{
    const auto channels = juce::AudioChannelSet::canonicalChannelSet (GetParam().numChannels);
    const auto sizes = blockSizesToTry();
    // The shared buffer is sized for the longest block, 48000 samples, and each block views its
    // start.
    const auto longest = *std::max_element (sizes.begin(), sizes.end());

    MorvaneAudioProcessor processor;
    PlayingPlayHead playHead;
    ASSERT_TRUE (processor.setBusesLayout ({ { channels }, { channels } }));
    processor.setPlayHead (&playHead);
    // Sets the rate and block size as a host would before calling prepareToPlay.
    processor.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    processor.prepareToPlay (sampleRate, maximumBlockSize);

    juce::AudioBuffer<float> audio (channels.size(), longest);
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    // The noise is generated outside any measured region, so allocating the buffer is never
    // counted.
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, noise (random));

    std::atomic<bool> audioDone { false };
    std::atomic<int> audioAllocations { 0 }, firstAllocatingSize { 0 }, readerAllocations { 0 }, snapshotsRead { 0 };

    std::thread audioThread ([&]
    {
        juce::MidiBuffer midi;

        // Start only once the reader is reading, so that the two overlap.
        while (snapshotsRead.load (std::memory_order_relaxed) == 0)
            std::this_thread::yield();

        for (const auto size : sizes)
        {
            // Built outside the measured region, so only processBlock itself is counted; it views
            // the first size samples of the noise buffer.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), size);

            {
                MeasuredRegion region;
                processor.processBlock (block, midi);
            }

            // The count only grows, so this records the first block size at which it became
            // non-zero, for the failure message.
            if (allocationsWhileMeasuring > 0 && firstAllocatingSize.load (std::memory_order_relaxed) == 0)
                firstAllocatingSize.store (size, std::memory_order_relaxed);
        }

        // The count is thread-local, so it has to be copied into an atomic before the thread ends;
        // the main thread has its own copy.
        audioAllocations.store (allocationsWhileMeasuring, std::memory_order_relaxed);
        audioDone.store (true, std::memory_order_relaxed);
    });

    std::thread readerThread ([&]
    {
        // Reads every setting, every override and the snapshot repeatedly until the audio thread
        // finishes, summing them so the calls are used.
        while (! audioDone.load (std::memory_order_relaxed))
        {
            {
                MeasuredRegion region;
                auto settings = processor.getThemeIndex() + processor.getLayoutMode() + processor.getReadoutSpeedIndex()
                                + processor.getEditorWidth() + processor.getEditorHeight() + (int) processor.getTileMask()
                                + (processor.getEditPaneOpen() ? 1 : 0);

                for (int theme = 0; theme < MorvaneAudioProcessor::numThemes; ++theme)
                    for (int slot = 0; slot < MorvaneAudioProcessor::numColourSlots; ++slot)
                        settings += (int) (processor.getThemeColourOverride (theme, slot) & 1);

                juce::ignoreUnused (processor.getMeterSnapshot(), settings);
            }

            // Incremented outside the region; the first increment releases the audio thread from
            // its wait.
            snapshotsRead.fetch_add (1, std::memory_order_relaxed);
        }

        readerAllocations.store (allocationsWhileMeasuring, std::memory_order_relaxed);
    });

    audioThread.join();
    readerThread.join();

    EXPECT_EQ (audioAllocations.load(), 0) << "first at a block of " << firstAllocatingSize.load() << " samples";
    EXPECT_EQ (readerAllocations.load(), 0);

    const auto snapshot = processor.getMeterSnapshot();
    // After the run the transport flags and loudness must be set, showing that the processor did
    // measure the blocks.
    EXPECT_TRUE (snapshot.hasBpm && snapshot.hasBarBeat && snapshot.isPlaying);
    EXPECT_TRUE (std::isfinite (snapshot.momentaryLufs));
}

// Runs the suite once per layout and names each instance after its layout.
INSTANTIATE_TEST_SUITE_P (Layouts,
                          RealtimeSafety,
                          testing::Values (Layout { "Mono", 1 }, Layout { "Stereo", 2 }),
                          [] (const testing::TestParamInfo<Layout>& layout) { return std::string (layout.param.name); });
