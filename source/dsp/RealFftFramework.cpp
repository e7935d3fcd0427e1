// RealFft on the framework's FFT: the engine on Apple platforms, where that FFT is Accelerate's
// and allocates nothing. Elsewhere it is the framework's fallback FFT, built only into a second
// unit-test binary so this file is tested where FFTW serves the plug-in.
#include "dsp/RealFft.h"

#include <algorithm>

#include <juce_dsp/juce_dsp.h>

// The framework's real transforms work in place on 2 * size floats; its inverse already
// divides by the size.
RealFft::RealFft (int order, Directions)
    : size (1 << order),
      inPlaceFft (std::make_unique<juce::dsp::FFT> (order)),
      inPlaceStorage (std::make_unique<float[]> ((size_t) (2 * size)))
{
    input = output = inPlaceStorage.get();
    std::fill (input, input + 2 * size, 0.0f);
}

RealFft::~RealFft() = default;

void RealFft::perform() noexcept
{
    inPlaceFft->performRealOnlyForwardTransform (input, true);
}

void RealFft::performLowBins (int) noexcept
{
    perform();
}

void RealFft::performInverse() noexcept
{
    inPlaceFft->performRealOnlyInverseTransform (input);
}

float RealFft::getRoundTripGain() const noexcept
{
    return 1.0f;
}

bool RealFft::usesFftw() noexcept
{
    return false;
}
