#pragma once

/** Element access for the float arrays that the audio thread rewrites in place while the
    editor reads them for display (the spectrum, the dip curve). Relaxed atomic loads and
    stores, plain moves on every target this builds for: a reader may see a mix of old and new
    values, which only disturbs one displayed frame, but the program has no data race. */
namespace SharedFloats
{
inline void store (float& destination, float value) noexcept
{
    __atomic_store (&destination, &value, __ATOMIC_RELAXED);
}

inline float load (const float& source) noexcept
{
    float value;
    __atomic_load (&source, &value, __ATOMIC_RELAXED);
    return value;
}
} // namespace SharedFloats
