#pragma once

#include <limits>
#include <memory>
#include <vector>

#include <juce_dsp/juce_dsp.h>

#include "dsp/NearbyExp.h"
#include "dsp/RealFft.h"
#include "pipeline/BinLayout.h"

/** Finds the strongest component of the low band below 200 Hz and follows it smoothly.

    One FFT frame of the last fftSize base-rate samples every 20 ms; the peak bin is
    refined by parabolic interpolation on magnitudes, then smoothed twice on the natural
    logarithm of the frequency (one hop, then 0.12 s), so the bells glide in octaves.
*/
class PeakTracker
{
public:
    static constexpr int maxFftOrder = 17;
    static constexpr int maxFftSize = 1 << maxFftOrder;

    PeakTracker();

    /** The frame length for a rate: 16384 up to 60 kHz, doubling above 60, 120 and 240 kHz
        (its span in base-rate samples: the transform itself is always 4096 points). */
    static int fftOrderFor (double sampleRate) noexcept
    {
        return 14 + (sampleRate > 60000.0 ? 1 : 0) + (sampleRate > 120000.0 ? 1 : 0) + (sampleRate > 240000.0 ? 1 : 0);
    }

    static int fftSizeFor (double sampleRate) noexcept { return 1 << fftOrderFor (sampleRate); }

    /** Sizes the analysis for a rate; keeps the history and the smoothed frequencies.

        `frameSamples` shorter than the transform analyses only the most recent samples,
        zero-padded to the full transform: the same bins, a wider peak, a shorter memory.
        0 takes the whole transform. */
    void prepare (const juce::dsp::ProcessSpec& spec, int frameSamples = 0);

    /** Carries on where another tracker left off (the other mode's): its smoothed
        frequencies and as much of its recent history as this frame holds. Real-time safe. */
    void continueFrom (const PeakTracker& other) noexcept;

    /** Forgets the history and the frequencies it followed: the next note is tracked as by a
        new instance, gliding down from above the audio band. */
    void reset() noexcept;

    /** Takes one base-rate sample of the low band: may run a frame, always runs one smoothing step. */
    void pushSample (float x) noexcept
    {
        // The frame is analysed at a quarter of the rate up to 60 kHz, an eighth up to 120 kHz
        // and so on, from the mean of each group of samples: a low band below 200 Hz needs no
        // more, the bins keep their width, and the mean's nulls fall on the bands that would
        // fold onto them. The transform then has 4096 points at every rate.
        const float clean = std::isfinite (x) ? x : 0.0f;
        if (++decimationPhase < decimation)
        {
            decimationSum += clean;
        }
        else
        {
            analysisRing[(size_t) analysisWritePos] = (decimationSum + clean) * inverseDecimation;
            analysisWritePos = analysisWritePos + 1 < analysisWindowLength ? analysisWritePos + 1 : 0;
            decimationSum = 0.0f;
            decimationPhase = 0;
        }

        if (++hopCounter >= fftHopSamples)
        {
            analyseFrame();
            hopCounter = 0;
        }

        smooth();
    }

    float getTrackedFrequency() const noexcept  { return trackedFrequency; }
    float getPeakFrequency() const noexcept     { return peakFrequency; }
    int getPeakBin() const noexcept             { return peakBin; }
    float getPeakPower() const noexcept         { return peakPower; }
    int getFftOrder() const noexcept            { return fftOrder; }
    int getFftSize() const noexcept             { return fftSize; }
    int getFrameSamples() const noexcept        { return analysisWindowLength * decimation; }
    int getDecimation() const noexcept          { return decimation; }
    int getNumBins() const noexcept             { return numBins; }
    int getLowBinLimit() const noexcept         { return lowBinLimit; }
    int getFftHopSamples() const noexcept       { return fftHopSamples; }
    float getFilterSmoothingAlpha() const noexcept { return filterSmoothingAlpha; }
    /** Safe to read from any thread while another prepares: see BinLayout. */
    const BinLayout& getBinFrequencies() const noexcept { return binFrequencies; }
    const float* getPowerSpectrum() const noexcept { return powerSpectrum.data(); }
    const std::vector<float>& getAnalysisWindow() const noexcept { return analysisWindow; }

private:
    void analyseFrame() noexcept;
    void smooth() noexcept
    {
        fastLogFrequency += (targetLogFrequency - fastLogFrequency) * hopInterpolationStep;
        trackedLogFrequency += (fastLogFrequency - trackedLogFrequency) * filterSmoothingAlpha;

        // Once a note has settled the smoothed logarithm stops moving in float, and so does
        // its exponential: it is taken again only when its argument changed. While it glides
        // it moves by tiny steps, which NearbyExp follows in double precision, far closer than
        // float resolves: the library's exponential costs more than the rest of the step.
        if (trackedLogFrequency != exponentiatedLogFrequency)
        {
            exponentiatedLogFrequency = trackedLogFrequency;
            trackedFrequency = (float) trackedExp.value ((double) trackedLogFrequency);
        }
    }

    std::unique_ptr<RealFft> fft; // planned when first prepared
    std::vector<float> analysisRing;  // analysed history: a frame never holds more than the transform
    std::vector<float> powerSpectrum; // one value per bin of the largest transform
    std::vector<float> analysisWindow;
    BinLayout binFrequencies;

    static constexpr int transformOrder = 12;

    int fftOrder = 11;
    int decimation = 1;          // base-rate samples per analysed sample
    int decimationPhase = 0;
    float inverseDecimation = 1.0f;
    float decimationSum = 0.0f;
    int fftSize = 8192;
    int analysisWindowLength = 8192;
    int numBins = 4097;
    int lowBinLimit = 2;
    int analysisWritePos = 0;
    int hopCounter = 0;
    int fftHopSamples = 1;
    float hopInterpolationStep = 0.1f;
    float filterSmoothingAlpha = 0.1f;

    int peakBin = 0;
    float peakPower = 0.0f;
    float peakFrequency = 100.0f;
    // The log states start at e^10 (22 kHz) so that a new instance glides down onto the
    // first detected peak from above the audio band.
    float targetLogFrequency = 10.0f;
    float fastLogFrequency = 10.0f;
    float trackedLogFrequency = 10.0f;
    float trackedFrequency = 100.0f;
    float exponentiatedLogFrequency = std::numeric_limits<float>::quiet_NaN(); // never equal: the first step computes
    NearbyExp trackedExp;
};
