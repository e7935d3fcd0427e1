// RealFft on FFTW: the engine on every platform but Apple's (RealFftFramework.cpp there).
#include "dsp/RealFft.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>

#include <fftw3.h>
#include <juce_dsp/juce_dsp.h> // the unused framework engine member still needs its destructor

namespace
{
// FFTW's planner is not thread-safe, and every instance in the process shares it.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

// Estimated plans, not measured ones: measured plans ran the convolvers about a quarter faster,
// but FFTW picks them by timing, so two processes could round differently, and renders must
// be identical from run to run.
fftwf_plan planForward (int size, float* input, float* output)
{
    auto* spectrum = reinterpret_cast<fftwf_complex*> (output);
    auto plan = fftwf_plan_dft_r2c_1d (size, input, spectrum, FFTW_ESTIMATE | FFTW_DESTROY_INPUT | FFTW_NO_BUFFERING);

    // Should FFTW ever refuse the unbuffered plan, an ordinary one still gives the right spectrum.
    return plan != nullptr ? plan : fftwf_plan_dft_r2c_1d (size, input, spectrum, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
}

// In place, barred from buffering: FFTW then allocates nothing while it transforms.
fftwf_plan planHalfSizeComplex (int size, float* data)
{
    auto* points = reinterpret_cast<fftwf_complex*> (data);
    return fftwf_plan_dft_1d (size, points, points, FFTW_FORWARD, FFTW_ESTIMATE | FFTW_DESTROY_INPUT | FFTW_NO_BUFFERING);
}

fftwf_plan planInverse (int size, float* output, float* input)
{
    auto* spectrum = reinterpret_cast<fftwf_complex*> (output);
    auto plan = fftwf_plan_dft_c2r_1d (size, spectrum, input, FFTW_ESTIMATE | FFTW_DESTROY_INPUT | FFTW_NO_BUFFERING);
    return plan != nullptr ? plan : fftwf_plan_dft_c2r_1d (size, spectrum, input, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
}
} // namespace

RealFft::RealFft (int order, Directions directions) : size (1 << order)
{
    const std::lock_guard<std::mutex> lock (plannerLock());

    input = fftwf_alloc_real ((size_t) size);
    output = reinterpret_cast<float*> (fftwf_alloc_complex ((size_t) size / 2 + 1));

    if (input != nullptr && output != nullptr)
    {
        forwardPlan = planForward (size, input, output);
        if (directions == Directions::forwardAndInverse)
            inversePlan = planInverse (size, output, input);
        if (directions == Directions::forwardLowBins && size >= 2)
            halfSizeComplexPlan = planHalfSizeComplex (size / 2, input);
    }

    // Without its arrays or a plan a transform would crash the first time it runs, on the
    // audio thread: fail here, where the host prepares, instead.
    if (input == nullptr || output == nullptr || forwardPlan == nullptr
        || (directions == Directions::forwardAndInverse && inversePlan == nullptr)
        || (directions == Directions::forwardLowBins && size >= 2 && halfSizeComplexPlan == nullptr))
    {
        release();
        throw std::runtime_error ("FFTW could not plan a transform of " + std::to_string (size) + " points");
    }

    if (directions == Directions::forwardLowBins)
    {
        lowBinTwiddles.resize ((size_t) (size + 2));
        for (int k = 0; k <= size / 2; ++k)
        {
            const double angle = -2.0 * 3.141592653589793 * k / size;
            lowBinTwiddles[(size_t) (2 * k)] = (float) std::cos (angle);
            lowBinTwiddles[(size_t) (2 * k + 1)] = (float) std::sin (angle);
        }
    }

    // Planning may scribble on the arrays.
    std::fill (input, input + size, 0.0f);
    std::fill (output, output + size + 2, 0.0f);
}

RealFft::~RealFft()
{
    const std::lock_guard<std::mutex> lock (plannerLock());
    release();
}

void RealFft::release() noexcept
{
    for (auto* plan : { forwardPlan, inversePlan, halfSizeComplexPlan })
        if (plan != nullptr)
            fftwf_destroy_plan (static_cast<fftwf_plan> (plan));

    fftwf_free (input);
    fftwf_free (output);
    forwardPlan = inversePlan = halfSizeComplexPlan = nullptr;
    input = output = nullptr;
}

void RealFft::perform() noexcept
{
    fftwf_execute (static_cast<fftwf_plan> (forwardPlan));
}

void RealFft::performLowBins (int lastBin) noexcept
{
    if (halfSizeComplexPlan == nullptr)
    {
        perform();
        return;
    }

    // z[m] = x[2m] + i x[2m + 1], transformed in place: Z = E + i O, where E and O are the
    // transforms of the even and the odd samples, and X[k] = E[k] + e^(-2 pi i k / size) O[k].
    fftwf_execute (static_cast<fftwf_plan> (halfSizeComplexPlan));

    const int half = size / 2;
    const float* z = input;
    const float* w = lowBinTwiddles.data();
    lastBin = std::min (lastBin, half);

    for (int k = 0; k <= lastBin; ++k)
    {
        const int a = k < half ? k : 0;          // Z[k], periodic in half
        const int b = k > 0 ? half - k : 0;      // Z[half - k]
        const float zr = z[2 * a], zi = z[2 * a + 1];
        const float cr = z[2 * b], ci = -z[2 * b + 1]; // its conjugate

        const float evenRe = 0.5f * (zr + cr), evenIm = 0.5f * (zi + ci);
        const float oddRe = 0.5f * (zi - ci), oddIm = -0.5f * (zr - cr); // (Z - conj) / 2i

        const float wr = w[2 * k], wi = w[2 * k + 1];
        output[2 * k] = evenRe + (wr * oddRe - wi * oddIm);
        output[2 * k + 1] = evenIm + (wr * oddIm + wi * oddRe);
    }
}

void RealFft::performInverse() noexcept
{
    fftwf_execute (static_cast<fftwf_plan> (inversePlan));
}

float RealFft::getRoundTripGain() const noexcept
{
    return (float) size;
}

bool RealFft::usesFftw() noexcept
{
    return true;
}
