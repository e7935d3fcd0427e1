#include "pipeline/PeakTracker.h"

#include "dsp/SharedFloats.h"
PeakTracker::PeakTracker()
    : analysisRing ((size_t) 1 << transformOrder, 0.0f),
      powerSpectrum ((size_t) (maxFftSize / 2 + 1), 0.0f)
{
}

void PeakTracker::prepare (const juce::dsp::ProcessSpec& spec, int frameSamples)
{
    const double sampleRate = spec.sampleRate;
    jassert (sampleRate > 0.0);
    fftOrder = fftOrderFor (sampleRate);
    const int newDecimation = 1 << (fftOrder - transformOrder);
    if (newDecimation != decimation)
    {
        decimation = newDecimation;
        decimationPhase = 0;
        decimationSum = 0.0f;
    }
    inverseDecimation = 1.0f / (float) decimation;

    // Planning a transform is costly, so it is built in the first preparation, never on the
    // audio thread; every rate uses the same one.
    if (fft == nullptr)
        fft = std::make_unique<RealFft> (transformOrder, RealFft::Directions::forwardLowBins);
    fftSize = 1 << fftOrder;
    const int transformSize = 1 << transformOrder;
    analysisWindowLength = frameSamples > 0 ? std::min (frameSamples, fftSize) / decimation : transformSize;
    numBins = fftSize / 2 + 1;

    // Periodic Hann window over the frame; one point more so the table is symmetric about its centre.
    analysisWindow.resize ((size_t) analysisWindowLength + 1);
    for (int i = 0; i <= analysisWindowLength; ++i)
        analysisWindow[(size_t) i] = 0.5f - 0.5f * std::cos ((float) (2 * i) * (3.1415927f / (float) analysisWindowLength));

    const double binWidth = 0.5 * sampleRate / (numBins - 1);
    lowBinLimit = 0;
    for (int i = 0; i < numBins; ++i)
        if (i * binWidth < 200.0)
            lowBinLimit = i;

    binFrequencies.publish (binWidth, lowBinLimit);

    // A shorter frame than before may leave the write position past its end.
    if (analysisWritePos >= analysisWindowLength)
        analysisWritePos = 0;

    fftHopSamples = std::max (1, juce::roundToInt ((float) sampleRate * 0.02f));
    hopInterpolationStep = 1.0f / (float) fftHopSamples;
    filterSmoothingAlpha = juce::jlimit (0.0f, 1.0f, 1.0f - std::exp (-8.333334f / (float) sampleRate));
}

void PeakTracker::reset() noexcept
{
    std::fill (analysisRing.begin(), analysisRing.end(), 0.0f);

    for (auto& power : powerSpectrum)
        SharedFloats::store (power, 0.0f);

    analysisWritePos = 0;
    decimationPhase = 0;
    decimationSum = 0.0f;
    hopCounter = 0;
    peakBin = 0;
    peakPower = 0.0f;
    peakFrequency = 100.0f;
    targetLogFrequency = fastLogFrequency = trackedLogFrequency = 10.0f;
    trackedFrequency = 100.0f;
    exponentiatedLogFrequency = std::numeric_limits<float>::quiet_NaN();
    trackedExp.reset();
}

void PeakTracker::continueFrom (const PeakTracker& other) noexcept
{
    // The newest samples of the other ring, oldest first, end where this ring writes next.
    const int count = std::min (analysisWindowLength, other.analysisWindowLength);
    std::fill (analysisRing.begin(), analysisRing.begin() + analysisWindowLength, 0.0f);
    analysisWritePos = 0;
    for (int i = count; i > 0; --i)
    {
        const int from = (other.analysisWritePos - i + other.analysisWindowLength) % other.analysisWindowLength;
        analysisRing[(size_t) (analysisWindowLength - i)] = other.analysisRing[(size_t) from];
    }

    // The same rate on both sides, so the same grouping: the group under way carries on.
    decimationPhase = other.decimation == decimation ? other.decimationPhase : 0;
    decimationSum = other.decimation == decimation ? other.decimationSum : 0.0f;
    hopCounter = other.hopCounter;
    peakBin = other.peakBin;
    peakPower = other.peakPower;
    peakFrequency = other.peakFrequency;
    targetLogFrequency = other.targetLogFrequency;
    fastLogFrequency = other.fastLogFrequency;
    trackedLogFrequency = other.trackedLogFrequency;
    trackedFrequency = other.trackedFrequency;
    exponentiatedLogFrequency = other.exponentiatedLogFrequency;
    trackedExp = other.trackedExp;
}

void PeakTracker::analyseFrame() noexcept
{
    RealFft& transform = *fft;

    // Unwrap the ring, oldest sample first, and window it in the same pass.
    float* frame = transform.getInput();
    const int olderPart = analysisWindowLength - analysisWritePos;
    juce::FloatVectorOperations::multiply (frame, analysisRing.data() + analysisWritePos, analysisWindow.data(), olderPart);
    juce::FloatVectorOperations::multiply (frame + olderPart, analysisRing.data(), analysisWindow.data() + olderPart, analysisWritePos);
    std::fill (frame + analysisWindowLength, frame + transform.getSize(), 0.0f);

    // Only the bins up to just above 200 Hz are read, here and by the display.
    const int lastBin = std::min (lowBinLimit + 2, transform.getSize() / 2);
    transform.performLowBins (lastBin);
    const float* bins = transform.getOutput();

    // 16 / N^2 makes a Hann-windowed sinusoid of amplitude A on a bin centre read A^2 (N the frame).
    const float size = (float) analysisWindowLength;
    const float scale = 16.0f / (size * size);
    for (int k = 0; k <= lastBin; ++k)
    {
        const float re = bins[2 * k];
        const float im = bins[2 * k + 1];
        SharedFloats::store (powerSpectrum[(size_t) k], scale * (re * re + im * im));
    }

    peakBin = 0;
    peakPower = 0.0f;
    for (int k = 0; k <= lowBinLimit; ++k)
    {
        if (powerSpectrum[(size_t) k] > peakPower)
        {
            peakBin = k;
            peakPower = powerSpectrum[(size_t) k];
        }
    }

    const float binWidth = (float) binFrequencies[1];

    if (peakBin >= 1)
    {
        const float magnitudeLeft = std::sqrt (powerSpectrum[(size_t) peakBin - 1]);
        const float magnitudePeak = std::sqrt (powerSpectrum[(size_t) peakBin]);
        const float magnitudeRight = std::sqrt (powerSpectrum[(size_t) peakBin + 1]);
        const float curvature = 2.0f * (2.0f * magnitudePeak - magnitudeLeft - magnitudeRight);
        const float slope = magnitudeRight - magnitudeLeft;

        // A parabola through three bins only means something within half a bin of its middle
        // one. At the top of the search the bin above may be the larger (the peak is no local
        // maximum, the curvature flat or upside down) and the vertex would land anywhere:
        // the reading then stops at the edge of the bin, on the side of the larger neighbour.
        float offset = curvature > 0.0f ? juce::jlimit (-0.5f, 0.5f, slope / curvature)
                                        : (slope > 0.0f ? 0.5f : (slope < 0.0f ? -0.5f : 0.0f));

        // Overflowed magnitudes give no usable curvature: take the bin centre.
        if (! std::isfinite (offset))
            offset = 0.0f;

        peakFrequency = binWidth * ((float) peakBin + offset);
    }
    else
    {
        peakFrequency = binWidth;
    }

    targetLogFrequency = std::log (std::max (peakFrequency, 1.0f));
}
