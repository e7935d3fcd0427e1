#include "dsp/RealFft.h"

#include <fftw3.h>

#include <juce_core/juce_core.h>

namespace
{
// FFTW's planner is not thread-safe, and every instance in the process shares it.
juce::CriticalSection& plannerLock()
{
    static juce::CriticalSection lock;
    return lock;
}
} // namespace

RealFft::RealFft (int order) : size (1 << order)
{
    const juce::ScopedLock lock (plannerLock());

    input = fftwf_alloc_real ((size_t) size);
    output = reinterpret_cast<float*> (fftwf_alloc_complex ((size_t) size / 2 + 1));
    std::fill (input, input + size, 0.0f);

    auto* complexOutput = reinterpret_cast<fftwf_complex*> (output);
    plan = fftwf_plan_dft_r2c_1d (size, input, complexOutput, FFTW_ESTIMATE | FFTW_DESTROY_INPUT | FFTW_NO_BUFFERING);

    // Should FFTW ever refuse the unbuffered plan, an ordinary one still gives the right spectrum.
    if (plan == nullptr)
        plan = fftwf_plan_dft_r2c_1d (size, input, complexOutput, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
}

RealFft::~RealFft()
{
    const juce::ScopedLock lock (plannerLock());

    if (plan != nullptr)
        fftwf_destroy_plan (static_cast<fftwf_plan> (plan));

    fftwf_free (input);
    fftwf_free (output);
}

void RealFft::perform() noexcept
{
    fftwf_execute (static_cast<fftwf_plan> (plan));
}
