#include "LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

#if JUCE_USE_SSE_INTRINSICS
 #include <immintrin.h>
#endif

namespace
{
constexpr int momentaryBlocks = 4;
constexpr int shortTermBlocks = 30;
constexpr double silenceEnergy = 1.0e-12;
constexpr double lufsOffset = -0.691;

// Each measureSteps variant measures whole steps from the start of a run into levels and returns how many
// samples it took; measureWith finishes the rest sample by sample.
//
// The square of a float is exact in double, so the separate lanes differ from a sample-by-sample sum
// only in the rounding of the additions. NaN samples never become the peak: each max keeps its
// accumulator when the sample is NaN, in the vector lanes and in the scalar tail alike.
using Levels = LoudnessMeter::Levels;
using InstructionSet = LoudnessMeter::InstructionSet;

int measureStepsPlain (const float* samples, int numSamples, Levels& levels) noexcept
{
    constexpr int lanes = 8;
    int i = 0;

    if (numSamples < lanes)
        return i;

    float peaks[lanes] = {};
    double sums[lanes] = {};

    for (; i + lanes <= numSamples; i += lanes)
    {
        for (int lane = 0; lane < lanes; ++lane)
        {
            const auto x = samples[i + lane];
            peaks[lane] = juce::jmax (peaks[lane], std::abs (x));
            sums[lane] += (double) x * (double) x;
        }
    }

    for (int lane = 0; lane < lanes; ++lane)
    {
        levels.peak = juce::jmax (levels.peak, peaks[lane]);
        levels.sumOfSquares += sums[lane];
    }

    return i;
}

#if JUCE_USE_SSE_INTRINSICS
int measureStepsSse2 (const float* samples, int numSamples, Levels& levels) noexcept
{
    constexpr int samplesPerStep = 16;
    int i = 0;

    if (numSamples < samplesPerStep)
        return i;

    const auto absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 peaks[4] = { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };
    __m128d sums[4] = { _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd() };

    for (; i + samplesPerStep <= numSamples; i += samplesPerStep)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const auto x = _mm_loadu_ps (samples + i + 4 * lane);
            peaks[lane] = _mm_max_ps (_mm_and_ps (x, absMask), peaks[lane]);

            const auto low = _mm_cvtps_pd (x);
            const auto high = _mm_cvtps_pd (_mm_movehl_ps (x, x));
            sums[lane] = _mm_add_pd (sums[lane], _mm_add_pd (_mm_mul_pd (low, low), _mm_mul_pd (high, high)));
        }
    }

    alignas (16) float peakLanes[4];
    alignas (16) double sumLanes[2];
    _mm_store_ps (peakLanes, _mm_max_ps (_mm_max_ps (peaks[0], peaks[1]), _mm_max_ps (peaks[2], peaks[3])));
    _mm_store_pd (sumLanes, _mm_add_pd (_mm_add_pd (sums[0], sums[1]), _mm_add_pd (sums[2], sums[3])));
    levels.peak = juce::jmax (peakLanes[0], peakLanes[1], peakLanes[2], peakLanes[3]);
    levels.sumOfSquares = sumLanes[0] + sumLanes[1];
    return i;
}

 #if JUCE_GCC || JUCE_CLANG
  #define MORVANE_X86_DISPATCH 1

// SSE2 widens only two floats to double per instruction; AVX2 widens four, and a fused multiply-add rounds
// just like the separate addition because the square is exact. Compiled for these by attribute alone, so
// the plug-in still runs on any x86-64 and takes this path only where the CPU has both. Every multiply-add
// feeds an accumulator of its own, so the loop waits on no addition's latency.
__attribute__ ((target ("avx2,fma"))) int measureStepsAvx2 (const float* samples, int numSamples, Levels& levels) noexcept
{
    constexpr int samplesPerStep = 32;
    int i = 0;

    if (numSamples < samplesPerStep)
        return i;

    const auto absMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    __m256 peaks[4] = { _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps() };
    __m256d sums[8] = { _mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(),
                        _mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd() };

    for (; i + samplesPerStep <= numSamples; i += samplesPerStep)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const auto* x = samples + i + 8 * lane;
            peaks[lane] = _mm256_max_ps (_mm256_and_ps (_mm256_loadu_ps (x), absMask), peaks[lane]);

            const auto low = _mm256_cvtps_pd (_mm_loadu_ps (x));
            const auto high = _mm256_cvtps_pd (_mm_loadu_ps (x + 4));
            sums[2 * lane] = _mm256_fmadd_pd (low, low, sums[2 * lane]);
            sums[2 * lane + 1] = _mm256_fmadd_pd (high, high, sums[2 * lane + 1]);
        }
    }

    for (int lane = 0; lane < 4; ++lane)
        sums[lane] = _mm256_add_pd (sums[lane], sums[lane + 4]);

    alignas (32) float peakLanes[8];
    alignas (32) double sumLanes[4];
    _mm256_store_ps (peakLanes, _mm256_max_ps (_mm256_max_ps (peaks[0], peaks[1]), _mm256_max_ps (peaks[2], peaks[3])));
    _mm256_store_pd (sumLanes, _mm256_add_pd (_mm256_add_pd (sums[0], sums[1]), _mm256_add_pd (sums[2], sums[3])));
    levels.peak = *std::max_element (std::begin (peakLanes), std::end (peakLanes));
    levels.sumOfSquares = (sumLanes[0] + sumLanes[1]) + (sumLanes[2] + sumLanes[3]);
    return i;
}

// GCC 12's AVX-512 header fills unused lanes from a variable initialised with itself, and warns about it.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wuninitialized")

__attribute__ ((target ("avx512f"))) inline void takeAvx512 (__m512 x, __m512d low, __m512d high, __m512& peak, __m512d& lowSum, __m512d& highSum) noexcept
{
    peak = _mm512_max_ps (_mm512_abs_ps (x), peak);
    lowSum = _mm512_fmadd_pd (low, low, lowSum);
    highSum = _mm512_fmadd_pd (high, high, highSum);
}

// AVX-512 widens eight floats per instruction, straight from memory. Its masked loads read the last partial
// step as zeros, which add nothing to either measure, so this variant takes every sample of the run.
__attribute__ ((target ("avx512f"))) int measureStepsAvx512 (const float* samples, int numSamples, Levels& levels) noexcept
{
    constexpr int samplesPerStep = 32;
    __m512 peaks[2] = { _mm512_setzero_ps(), _mm512_setzero_ps() };
    __m512d sums[4] = { _mm512_setzero_pd(), _mm512_setzero_pd(), _mm512_setzero_pd(), _mm512_setzero_pd() };
    int i = 0;

    for (; i + samplesPerStep <= numSamples; i += samplesPerStep)
    {
        for (int half = 0; half < 2; ++half)
        {
            const auto* x = samples + i + 16 * half;
            takeAvx512 (_mm512_loadu_ps (x), _mm512_cvtps_pd (_mm256_loadu_ps (x)), _mm512_cvtps_pd (_mm256_loadu_ps (x + 8)),
                        peaks[half], sums[2 * half], sums[2 * half + 1]);
        }
    }

    for (; i < numSamples; i += 16)
    {
        const auto remaining = numSamples - i;
        const auto x = _mm512_maskz_loadu_ps ((__mmask16) (remaining >= 16 ? 0xffffu : (1u << remaining) - 1u), samples + i);
        const auto high = _mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (x), 1));
        takeAvx512 (x, _mm512_cvtps_pd (_mm512_castps512_ps256 (x)), _mm512_cvtps_pd (high), peaks[0], sums[0], sums[1]);
    }

    levels.peak = _mm512_reduce_max_ps (_mm512_max_ps (peaks[0], peaks[1]));
    levels.sumOfSquares = _mm512_reduce_add_pd (_mm512_add_pd (_mm512_add_pd (sums[0], sums[1]), _mm512_add_pd (sums[2], sums[3])));
    return numSamples;
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
 #endif
#endif

using MeasureSteps = int (*) (const float*, int, Levels&) noexcept;

MeasureSteps measureStepsFor (InstructionSet set) noexcept
{
   #if MORVANE_X86_DISPATCH
    if (set == InstructionSet::avx512)
        return measureStepsAvx512;

    if (set == InstructionSet::avx2)
        return measureStepsAvx2;
   #endif
   #if JUCE_USE_SSE_INTRINSICS
    if (set == InstructionSet::sse2)
        return measureStepsSse2;
   #endif
    return measureStepsPlain;
}

bool cpuHas (InstructionSet set) noexcept
{
   #if MORVANE_X86_DISPATCH
    // Only with VBMI2 as well, the mark of Ice Lake and later and of AMD's Zen 4 and later: the Skylake-era
    // server chips before them lower the clock of the whole core for heavy 512-bit arithmetic, which
    // would slow every other plug-in in the session for a gain in this one.
    if (set == InstructionSet::avx512)
        return __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512vbmi2") != 0;

    if (set == InstructionSet::avx2)
        return __builtin_cpu_supports ("avx2") != 0 && __builtin_cpu_supports ("fma") != 0;
   #endif
   #if JUCE_USE_SSE_INTRINSICS
    if (set == InstructionSet::sse2)
        return true;
   #endif
    return set == InstructionSet::plain;
}

// Asked once when the plug-in loads, so the audio thread only calls through a constant.
const MeasureSteps widestMeasureSteps = []
{
   #if MORVANE_X86_DISPATCH
    __builtin_cpu_init();
   #endif

    for (auto set : { InstructionSet::avx512, InstructionSet::avx2, InstructionSet::sse2 })
        if (cpuHas (set))
            return measureStepsFor (set);

    return measureStepsFor (InstructionSet::plain);
}();

Levels measureWith (MeasureSteps measureSteps, const float* samples, int numSamples) noexcept
{
    Levels levels;

    for (auto i = measureSteps (samples, numSamples, levels); i < numSamples; ++i)
    {
        const auto x = samples[i];
        levels.peak = juce::jmax (levels.peak, std::abs (x));
        levels.sumOfSquares += (double) x * (double) x;
    }

    return levels;
}
} // namespace

int LoudnessMeter::blockLength() const noexcept
{
    // Bounded before the conversion: an absurd or infinite rate must not overflow the int.
    const auto samples = std::round (sampleRate / 10.0);
    return samples < (double) std::numeric_limits<int>::max() ? juce::jmax (1, (int) samples)
                                                              : std::numeric_limits<int>::max();
}

void LoudnessMeter::prepare (double newSampleRate)
{
    sampleRate = 1.0 < newSampleRate ? newSampleRate : 1.0;
    momentaryWindow.prepare (momentaryBlocks);
    shortTermWindow.prepare (shortTermBlocks);
    reset();
}

void LoudnessMeter::reset()
{
    momentaryCountdown = shortTermCountdown = blockLength();
    momentaryBlockEnergy = shortTermBlockEnergy = 0.0;
    momentaryBlockSamples = shortTermBlockSamples = 0;
    momentaryLufs = shortTermLufs = -std::numeric_limits<float>::infinity();
    momentaryWindow.reset();
    shortTermWindow.reset();
}

bool LoudnessMeter::hasInstructionSet (InstructionSet set) noexcept
{
   #if MORVANE_X86_DISPATCH
    __builtin_cpu_init();
   #endif
    return cpuHas (set);
}

LoudnessMeter::Levels LoudnessMeter::measureSamples (const float* samples, int numSamples, InstructionSet set) noexcept
{
    return measureWith (measureStepsFor (set), samples, numSamples);
}

void LoudnessMeter::processBlock (const juce::AudioBuffer<float>& buffer)
{
    processBlock (buffer, 0);
}

LoudnessMeter::Levels LoudnessMeter::processBlock (const juce::AudioBuffer<float>& buffer, int numLevelChannels) noexcept
{
    Levels levels;
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numChannels == 0 || numSamples == 0)
        return levels;

    const auto* const* channels = buffer.getArrayOfReadPointers();
    const auto levelChannels = juce::jlimit (0, numChannels, numLevelChannels);

    // Runs end where a block completes, so each run belongs to one block. The mean energy over the
    // channels, summed over a run, is the sum of every channel's sum of squares divided by the channel count.
    for (int start = 0; start < numSamples;)
    {
        const auto runLength = juce::jmin (numSamples - start, juce::jmax (1, juce::jmin (momentaryCountdown, shortTermCountdown)));
        auto runSumOfSquares = 0.0;

        for (int c = 0; c < numChannels; ++c)
        {
            const auto run = measureWith (widestMeasureSteps, channels[c] + start, runLength);
            runSumOfSquares += run.sumOfSquares;

            if (c < levelChannels)
            {
                levels.peak = juce::jmax (levels.peak, run.peak);
                levels.sumOfSquares += run.sumOfSquares;
            }
        }

        addRun (runSumOfSquares / (double) numChannels, runLength);
        start += runLength;
    }

    return levels;
}

void LoudnessMeter::addRun (double runEnergy, int numSamples) noexcept
{
    momentaryBlockEnergy += runEnergy;
    shortTermBlockEnergy += runEnergy;
    momentaryBlockSamples += numSamples;
    shortTermBlockSamples += numSamples;
    momentaryCountdown -= numSamples;
    shortTermCountdown -= numSamples;

    if (momentaryCountdown < 1)
    {
        momentaryWindow.push (momentaryBlockEnergy / juce::jmax (1, momentaryBlockSamples));
        momentaryLufs = energyToLufs (momentaryWindow.mean());
        momentaryBlockEnergy = 0.0;
        momentaryBlockSamples = 0;
        momentaryCountdown = blockLength();
    }

    if (shortTermCountdown < 1)
    {
        shortTermWindow.push (shortTermBlockEnergy / juce::jmax (1, shortTermBlockSamples));
        shortTermLufs = energyToLufs (shortTermWindow.mean());
        shortTermBlockEnergy = 0.0;
        shortTermBlockSamples = 0;
        shortTermCountdown = blockLength();
    }
}

float LoudnessMeter::energyToLufs (double meanEnergy) noexcept
{
    if (meanEnergy <= silenceEnergy)
        return -std::numeric_limits<float>::infinity();

    return (float) (std::log10 (meanEnergy) * 10.0 + lufsOffset);
}

void LoudnessMeter::Window::prepare (int numBlocks)
{
    blocks.assign ((size_t) juce::jmax (1, numBlocks), 0.0);
    reset();
}

void LoudnessMeter::Window::reset() noexcept
{
    std::fill (blocks.begin(), blocks.end(), 0.0);
    writeIndex = 0;
    filled = 0;
    sum = 0.0;
}

void LoudnessMeter::Window::push (double blockEnergy) noexcept
{
    const auto size = (int) blocks.size();

    if (size == 0)
        return;

    blocks[(size_t) writeIndex] = blockEnergy;
    filled = juce::jmin (filled + 1, size);
    writeIndex = (writeIndex + 1) % size;

    // Summed afresh from the ring (at most 30 entries) rather than kept running: a non-finite or huge
    // block would otherwise leave NaN or a large rounding residue in the sum long after it left the window.
    sum = std::accumulate (blocks.begin(), blocks.end(), 0.0);
}

double LoudnessMeter::Window::mean() const noexcept
{
    return filled <= 0 ? 0.0 : sum / (double) filled;
}
