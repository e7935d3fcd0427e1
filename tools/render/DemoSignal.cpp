/*
 * A 20-second stereo test signal is synthesised sample by sample. Five voices, each driven from
 * the time index, are mixed into one cleared buffer: kick, bass line, gliding resonant note, pad
 * and hats. The voices share a four-chord progression that chordAt picks by bar. Kick and hats
 * draw from one seeded generator, so call order fixes the noise. The mix is then faded at both
 * ends and scaled to a fixed peak.
 */
#include "DemoSignal.h"

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double beatSeconds = 0.5;   // 120 BPM
constexpr double barSeconds = 4 * beatSeconds;

struct Chord
{
    double rootHz;                // the bass note, octave 1 or 2
    std::array<double, 3> padHz;  // the chord around middle C
};

// A minor, F major, C major, G major.
const std::array<Chord, 4> progression { {
    { 55.00, { 220.00, 261.63, 329.63 } },
    { 43.65, { 174.61, 220.00, 261.63 } },
    { 65.41, { 261.63, 329.63, 392.00 } },
    { 49.00, { 196.00, 246.94, 293.66 } },
} };

// With 2-second bars, t = 5.0 falls in bar 2, the third chord. The progression repeats every 8 s,
// so 20 s plays it two and a half times.
const Chord& chordAt (double t)
{
    return progression[(size_t) ((int) (t / barSeconds) % (int) progression.size())];
}

// A linear rise over attackSeconds is multiplied by an exponential decay measured from the onset.
// Before the onset the result is 0.
double attackDecay (double sinceStart, double attackSeconds, double decaySeconds)
{
    if (sinceStart < 0.0)
        return 0.0;

    const auto attack = juce::jmin (1.0, sinceStart / attackSeconds);
    return attack * std::exp (-sinceStart / decaySeconds);
}

void addKick (juce::AudioBuffer<float>& out, juce::Random& noise)
{
    const auto sr = DemoSignal::sampleRate;
    double phase = 0.0;

    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const auto t = i / sr;
        const auto sinceHit = std::fmod (t, beatSeconds);
        // The pitch falls from 120 Hz at the hit toward 45 Hz, with a 30 ms time constant.
        const auto frequency = 45.0 + 75.0 * std::exp (-sinceHit / 0.03);

        // The phase goes back to zero on the first sample of each beat, so every hit starts its
        // sine from the same point.
        phase = sinceHit < 1.0 / sr ? 0.0 : phase + twoPi * frequency / sr;

        const auto body = std::sin (phase) * attackDecay (sinceHit, 0.002, 0.12);
        const auto click = (noise.nextDouble() * 2.0 - 1.0) * attackDecay (sinceHit, 0.0005, 0.003);
        const auto value = (float) (0.5 * body + 0.15 * click);

        out.addSample (0, i, value);
        out.addSample (1, i, value);
    }
}

void addBassLine (juce::AudioBuffer<float>& out)
{
    const auto sr = DemoSignal::sampleRate;
    constexpr double eighth = beatSeconds / 2;
    // Root, octave and fifth, with passing notes a whole tone either side of the root:
    // the ones that crowd the ringing note.
    const double wholeTone = std::pow (2.0, 2.0 / 12.0);
    // Eight eighth notes of 0.25 s make one 2-second bar, so the pattern restarts with every
    // chord.
    const std::array<double, 8> pattern { 1.0, wholeTone, 2.0, 1.0, 1.0 / wholeTone, 1.0, 1.5, wholeTone };
    double phase = 0.0;

    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const auto t = i / sr;
        const auto step = (int) (t / eighth);
        const auto sinceNote = t - step * eighth;
        const auto frequency = chordAt (t).rootHz * pattern[(size_t) (step % (int) pattern.size())];

        // The phase is accumulated rather than computed from t, so the pitch changes between notes
        // do not make the wave jump.
        phase += twoPi * frequency / sr;

        const auto tone = std::sin (phase) + 0.3 * std::sin (2.0 * phase) + 0.15 * std::sin (3.0 * phase);
        const auto value = (float) (0.16 * tone * attackDecay (sinceNote, 0.005, 0.12));

        out.addSample (0, i, value);
        out.addSample (1, i, value);
    }
}

// The note the plug-in is for: one low tone that rings much louder than the rest of the
// bass and slides to the next chord's root, with a slow drift while it holds.
void addResonantNote (juce::AudioBuffer<float>& out)
{
    const auto sr = DemoSignal::sampleRate;
    constexpr double glideSeconds = 0.15;
    double phase = 0.0;
    double frequency = progression[0].rootHz;

    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const auto t = i / sr;
        const auto sinceBar = std::fmod (t, barSeconds);
        const auto target = chordAt (t).rootHz;

        // This one-pole glide covers about 63% of the distance to a new root in 0.15 s.
        frequency += (target - frequency) * (1.0 - std::exp (-1.0 / (glideSeconds * sr)));
        phase += twoPi * frequency / sr;

        // The swell rises from 0 to 1 over 100 ms, then decays toward 0.75 with a 0.4 s time
        // constant.
        const auto swell = juce::jmin (1.0, sinceBar / 0.1) * (0.75 + 0.25 * std::exp (-sinceBar / 0.4));
        const auto value = (float) (0.4 * swell * std::sin (phase));

        out.addSample (0, i, value);
        out.addSample (1, i, value);
    }
}

void addPad (juce::AudioBuffer<float>& out)
{
    const auto sr = DemoSignal::sampleRate;
    std::array<std::array<double, 2>, 3> phases {};

    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const auto t = i / sr;
        const auto sinceBar = std::fmod (t, barSeconds);
        // The envelope has 50 ms ramps at both ends of every bar, so the chord changes do not
        // click.
        const auto envelope = juce::jmin (1.0, sinceBar / 0.05) * juce::jmin (1.0, (barSeconds - sinceBar) / 0.05);
        const auto& chord = chordAt (t);

        for (size_t voice = 0; voice < chord.padHz.size(); ++voice)
        {
            for (int channel = 0; channel < 2; ++channel)
            {
                // Each side slightly detuned: a wide pad that lives partly in the side signal.
                auto& phase = phases[voice][(size_t) channel];
                phase += twoPi * chord.padHz[voice] * (channel == 0 ? 0.997 : 1.003) / sr;

                double tone = 0.0;
                // Harmonics 1 to 6 at amplitude 1/n give a band-limited sawtooth-like tone.
                for (int harmonic = 1; harmonic <= 6; ++harmonic)
                    tone += std::sin (harmonic * phase) / harmonic;

                out.addSample (channel, i, (float) (0.035 * envelope * tone));
            }
        }
    }
}

void addHats (juce::AudioBuffer<float>& out, juce::Random& noise)
{
    const auto sr = DemoSignal::sampleRate;
    double previous = 0.0;

    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const auto t = i / sr;
        // The half-beat offset puts each hit on the off-beat: at t = 0.25, sinceOffbeat is 0.
        const auto sinceOffbeat = std::fmod (t + beatSeconds / 2, beatSeconds);
        const auto white = noise.nextDouble() * 2.0 - 1.0;
        const auto bright = white - previous; // a first difference keeps only the top of the noise
        previous = white;

        const auto value = 0.05 * bright * attackDecay (sinceOffbeat, 0.001, 0.03);
        // The hats alternate each beat between 65% left and 65% right.
        const auto toLeft = ((int) (t / beatSeconds) % 2) == 0 ? 0.65 : 0.35;

        out.addSample (0, i, (float) (value * toLeft));
        out.addSample (1, i, (float) (value * (1.0 - toLeft)));
    }
}
} // namespace

juce::AudioBuffer<float> DemoSignal::generate()
{
    // 20 s at 48000 Hz gives 960000 samples.
    const auto numSamples = (int) (lengthSeconds * sampleRate);
    juce::AudioBuffer<float> out (numChannels, numSamples);
    out.clear();

    // The kick and the hats draw from this one generator. Swapping their calls would change the
    // noise each one gets.
    juce::Random noise (20240917);
    addKick (out, noise);
    addBassLine (out);
    addResonantNote (out);
    addPad (out);
    addHats (out, noise);

    // Short fades, so neither end clicks.
    const auto fadeIn = (int) (0.01 * sampleRate);
    // The fades last 480 samples at the start and 4800 at the end.
    const auto fadeOut = (int) (0.1 * sampleRate);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        out.applyGainRamp (channel, 0, fadeIn, 0.0f, 1.0f);
        out.applyGainRamp (channel, numSamples - fadeOut, fadeOut, 1.0f, 0.0f);
    }

    // The mix is scaled so its peak lands at -6 dB, a gain of about 0.501. The peak > 0 check
    // avoids dividing by zero on silence.
    const auto peak = out.getMagnitude (0, numSamples);
    if (peak > 0.0f)
        out.applyGain (juce::Decibels::decibelsToGain (-6.0f) / peak);

    return out;
}
