/*
 * Checks RealFft's partial forward transform, performLowBins, against the full transform from the
 * same object for 16, 4096 and 16384 points. Several last-bin choices are tried, down to bin 0
 * alone. The output holds size/2 + 1 complex bins as interleaved real and imaginary floats, size +
 * 2 in all. Bins up to lastBin must match within rounding. Bins above it must keep a sentinel
 * value only when usesFftw is true; otherwise they must match the full transform as well.
 */
#include <gtest/gtest.h>

#include "dsp/RealFft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

// The low bins alone, untangled from a complex transform of half the size, against the whole
// real transform: the same bins to float rounding, and nothing written above the last one.
TEST (RealFft, LowBinsMatchTheWholeTransform)
{
    for (int order : { 4, 12, 14 })
    {
        const int size = 1 << order;
        for (int lastBin : { 0, 1, 70, size / 2 - 1, size / 2 })
        {
            if (lastBin > size / 2)
                continue;
            SCOPED_TRACE (testing::Message() << size << " points, bins 0 to " << lastBin);

            std::vector<float> signal ((size_t) size);
            for (int n = 0; n < size; ++n)
                signal[(size_t) n] = std::sin (0.0123f * (float) n * (float) n) + 0.3f * std::cos (1.7f * (float) n) + 0.05f;

            RealFft fft (order, RealFft::Directions::forwardLowBins);
            std::copy (signal.begin(), signal.end(), fft.getInput());
            fft.perform();
            // The full transform is copied out before the same object's buffers are reused.
            const std::vector<float> whole (fft.getOutput(), fft.getOutput() + size + 2);

            constexpr float untouched = 12345.0f;
            // The sentinel shows which bins the partial transform wrote.
            std::fill (fft.getSpectrum(), fft.getSpectrum() + size + 2, untouched);
            std::copy (signal.begin(), signal.end(), fft.getInput());
            fft.performLowBins (lastBin);

            // The tolerance scales with the largest bin magnitude: 2e-6 times it.
            float largest = 0.0f;
            for (int k = 0; k <= size / 2; ++k)
                largest = std::max (largest, std::abs (std::complex<float> (whole[(size_t) (2 * k)], whole[(size_t) (2 * k + 1)])));

            for (int k = 0; k <= size / 2; ++k)
                for (int part = 0; part < 2; ++part)
                {
                    const float low = fft.getOutput()[2 * k + part];
                    if (k <= lastBin || ! RealFft::usesFftw())
                        ASSERT_NEAR (low, whole[(size_t) (2 * k + part)], 2e-6f * largest) << "bin " << k;
                    else
                        ASSERT_EQ (low, untouched) << "bin " << k;
                }
        }
    }
}
