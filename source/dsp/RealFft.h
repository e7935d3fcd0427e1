#pragma once

#include <memory>

/** Forward real-to-complex FFT of one size, out of place, that never allocates once planned.

    The framework's FFTW binding plans its real transforms in place, and for such plans
    FFTW may allocate a work buffer on every transform, which the audio thread must never
    do. Here the plan is out of place, may destroy its input and is barred from buffering,
    so a transform only reads and writes the two arrays allocated with the plan.
*/
class RealFft
{
public:
    /** Plans a transform of 2^order points. Never call from the audio thread. */
    explicit RealFft (int order);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    int getSize() const noexcept        { return size; }

    /** The size points to transform; overwritten by perform(). */
    float* getInput() noexcept          { return input; }

    /** Bins 0 .. size / 2 as interleaved (re, im) pairs after perform(). */
    const float* getOutput() const noexcept { return output; }

    void perform() noexcept;

private:
    int size = 0;
    float* input = nullptr;
    float* output = nullptr;
    void* plan = nullptr;
};
