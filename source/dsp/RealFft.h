#pragma once

#include <memory>
#include <vector>

namespace juce::dsp { class FFT; }

/** Real FFT of one size, forward and optionally inverse, that never allocates once planned.

    On FFTW the plans are out of place, may destroy their input and are barred from
    buffering, so a transform only reads and writes the arrays allocated with the plan.
    (The framework's FFTW binding plans in place, and such plans may allocate a work buffer
    on every transform.) Where FFTW is not used, on Apple platforms, the framework's FFT
    runs in place on one array, which there is Accelerate's and allocates nothing.

    The time-domain and spectrum arrays may therefore share storage: fill one, transform,
    read the other, and never expect the input of a transform to survive it.
*/
class RealFft
{
public:
    /** forwardLowBins: forward transforms of which only the lowest bins are read (performLowBins). */
    enum class Directions { forwardOnly, forwardAndInverse, forwardLowBins };

    /** Plans a transform of 2^order points. Never call from the audio thread. Throws
        std::runtime_error when the arrays or a plan cannot be made, so the failure shows
        where the host prepares rather than at the first transform. */
    explicit RealFft (int order, Directions directions = Directions::forwardOnly);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    /** Whether the transforms run on FFTW or on the framework's FFT (the two round differently). */
    static bool usesFftw() noexcept;

    int getSize() const noexcept        { return size; }

    /** The size time-domain points: the forward transform's input, the inverse's output. */
    float* getInput() noexcept          { return input; }

    /** Bins 0 .. size / 2 as interleaved (re, im) pairs: the forward transform's output,
        the inverse's input. */
    const float* getOutput() const noexcept { return output; }
    float* getSpectrum() noexcept       { return output; }

    /** Forward transform, getInput() to getOutput(). */
    void perform() noexcept;

    /** The forward transform's bins 0 .. lastBin only (at most size / 2), into getOutput();
        the other bins are left as they were. Needs Directions::forwardLowBins.

        On FFTW the samples are taken as size / 2 complex points, transformed in place, and
        only the bins asked for are untangled into the real transform's: a complex transform
        of half the size costs about 60 % of the real one (FFTW has no cheaper plan for the
        real transform that it picks without timing), and the bins below 200 Hz are 70 of
        8193. They differ from perform()'s by float rounding. On the framework's FFT this is
        perform(). */
    void performLowBins (int lastBin) noexcept;

    /** Inverse transform, getSpectrum() to getInput(), scaled by getRoundTripGain(). */
    void performInverse() noexcept;

    /** What a forward then an inverse transform multiplies a signal by: the size on FFTW,
        which leaves both directions unscaled, 1 on the framework's FFT. */
    float getRoundTripGain() const noexcept;

private:
    void release() noexcept;

    int size = 0;
    float* input = nullptr;
    float* output = nullptr;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
    void* halfSizeComplexPlan = nullptr;   // forwardLowBins: size / 2 complex points, in place
    std::vector<float> lowBinTwiddles;     // e^(-2 pi i k / size) for k = 0 .. size / 2, interleaved
    std::unique_ptr<juce::dsp::FFT> inPlaceFft;
    std::unique_ptr<float[]> inPlaceStorage;
};
