#include "LoudnessMeter.h"

#include <cmath>
#include <numeric>

namespace
{
constexpr int momentaryBlocks = 4;
constexpr int shortTermBlocks = 30;
constexpr double silenceEnergy = 1.0e-12;
constexpr double lufsOffset = -0.691;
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

void LoudnessMeter::processBlock (const juce::AudioBuffer<float>& buffer)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numChannels == 0 || numSamples == 0)
        return;

    const auto* const* channels = buffer.getArrayOfReadPointers();

    for (int i = 0; i < numSamples; ++i)
    {
        double energy = 0.0;

        for (int c = 0; c < numChannels; ++c)
        {
            const auto x = (double) channels[c][i];
            energy += x * x;
        }

        energy /= (double) numChannels;

        momentaryBlockEnergy += energy;
        shortTermBlockEnergy += energy;
        ++momentaryBlockSamples;
        ++shortTermBlockSamples;

        if (--momentaryCountdown < 1)
        {
            momentaryWindow.push (momentaryBlockEnergy / juce::jmax (1, momentaryBlockSamples));
            momentaryLufs = energyToLufs (momentaryWindow.mean());
            momentaryBlockEnergy = 0.0;
            momentaryBlockSamples = 0;
            momentaryCountdown = blockLength();
        }

        if (--shortTermCountdown < 1)
        {
            shortTermWindow.push (shortTermBlockEnergy / juce::jmax (1, shortTermBlockSamples));
            shortTermLufs = energyToLufs (shortTermWindow.mean());
            shortTermBlockEnergy = 0.0;
            shortTermBlockSamples = 0;
            shortTermCountdown = blockLength();
        }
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
