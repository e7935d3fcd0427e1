#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "dsp/RealFft.h"
#include "support/Harness.h"

// The default mode's sound is pinned: these renders must stay sample for sample what they
// are. A change here means every saved session sounds different, so it has to be a fix
// that is meant to be heard, or a change of rounding level measured against the previous
// render, never a side effect. Last taken: all three when the tracker came to analyse means
// of 4 samples at 44.1 and 48 kHz (8 at 96, 16 at 192) through one transform of 4096 points
// and to follow its exponential from a nearby one, the meters to sum their bins in double
// precision and second-order sections to add b1 x + s2 first: the peak the tracker reads
// moves by thousandths of a bin, which moves the bells by as little and the demo's render
// by -89 dB (rms, relative; -107 dBFS, peaks -87 dBFS) at 48 kHz, -101 dB at 44.1, -90 dB
// at 96 and 192 kHz; the meters and sections alone moved it by -138 and -150 dB. Before
// that all three when the tracker's transform came to compute only its low bins (the demo moved by -142 dB rms at 48 kHz, -141 dB at 96 and 192
// kHz, peaks -136.5 dBFS); before that the 192 kHz one when the bells' designs came to be
// interpolated over the same time at every rate (the demo at 96, 176.4 and 192 kHz moved by
// -139 to -142 dB rms, peaks -136.5 dBFS; 44.1 and 48 kHz unchanged); all three when the bells came to run as
// state-space updates (the demo's render moved by -145 dB rms, peaks -138 dBFS), before that
// when their designs came to be interpolated between exact ones; the 192 kHz one when the
// tracker came to analyse means of samples above 60 kHz.
namespace
{
std::uint64_t checksum (const std::vector<std::vector<float>>& channels)
{
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a over the bits of every sample
    for (const auto& channel : channels)
        for (const float x : channel)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &x, sizeof bits);
            for (int byte = 0; byte < 4; ++byte)
            {
                hash ^= (bits >> (8 * byte)) & 0xffu;
                hash *= 1099511628211ull;
            }
        }
    return hash;
}

/** A bass that changes note half way, over pink noise, with something different on the side. */
std::vector<std::vector<float>> bassOverNoise (double rate, double seconds)
{
    const int length = (int) (rate * seconds);
    auto left = Signals::pinkNoise (length, 0.1f, 7);
    auto right = Signals::pinkNoise (length, 0.1f, 8);
    const auto low = Signals::sine (55.0, rate, length / 2, 0.4f);
    const auto high = Signals::sine (82.4, rate, length - length / 2, 0.4f);
    for (int i = 0; i < length; ++i)
    {
        const float bass = i < length / 2 ? low[(size_t) i] : high[(size_t) (i - length / 2)];
        left[(size_t) i] += bass;
        right[(size_t) i] += 0.8f * bass;
    }
    return { left, right };
}

struct ReferenceCase
{
    double rate;
    int block;
    float depth, q, enrichment;
    std::uint64_t expected;
};
} // namespace

TEST (DefaultMode, RendersExactlyAsPinned)
{
    if (! RealFft::usesFftw())
        GTEST_SKIP() << "the checksums hold for FFTW's transforms; the framework's round differently";

    const ReferenceCase cases[] = {
        { 48000.0, 512, 2.8f, 67.0f, 42.0f, 0x40896bf6f371a097ull },
        { 44100.0, 333, 12.0f, 45.0f, 85.0f, 0x96c328782f647008ull },
        { 192000.0, 1024, 2.8f, 67.0f, 42.0f, 0xb706fcd862aa3419ull },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        Harness h (c.rate, c.block, 2);
        ASSERT_TRUE (h.primed);
        h.setParameter ("Depth", c.depth);
        h.setParameter ("PeakQ", c.q);
        h.setParameter ("enrichment", c.enrichment);

        const auto output = h.render (bassOverNoise (c.rate, c.rate > 100000.0 ? 1.0 : 2.5));
        EXPECT_EQ (checksum (output), c.expected) << std::hex << "0x" << checksum (output) << "ull";
    }
}
