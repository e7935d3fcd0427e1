#include <gtest/gtest.h>

#include <array>
#include <complex>

#include "support/Harness.h"
#include "support/SignalAnalysis.h"

using namespace Signals;

namespace
{
const double allRates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

/** Switches the mode and lets the 20 ms fade (and any refill) pass on silence. */
void useMode (Harness& h, bool lowLatency)
{
    h.setParameter ("lowLatency", lowLatency ? 1.0f : 0.0f);
    const int settle = (int) (0.05 * h.sampleRate) + (lowLatency ? 0 : h.processor->latencyOfMode (false));
    h.render ({ std::vector<float> ((size_t) settle, 0.0f), std::vector<float> ((size_t) settle, 0.0f) });
}

/** The lag (0..maxLag) of the largest cross-correlation of output with input, through FFTs. */
int measuredLatency (const std::vector<float>& output, const std::vector<float>& input, int maxLag)
{
    const int order = juce::roundToInt (std::ceil (std::log2 ((double) (output.size() + input.size()))));
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<std::complex<float>> a ((size_t) size), b ((size_t) size), spectrumA ((size_t) size),
        spectrumB ((size_t) size), c ((size_t) size);
    for (size_t i = 0; i < output.size(); ++i) a[i] = output[i];
    for (size_t i = 0; i < input.size(); ++i) b[i] = input[i];
    fft.perform (a.data(), spectrumA.data(), false);
    fft.perform (b.data(), spectrumB.data(), false);
    for (size_t i = 0; i < (size_t) size; ++i) spectrumA[i] *= std::conj (spectrumB[i]);
    fft.perform (spectrumA.data(), c.data(), true);

    int best = 0;
    for (int lag = 1; lag <= maxLag; ++lag)
        if (c[(size_t) lag].real() > c[(size_t) best].real())
            best = lag;
    return best;
}

/** A mono harness at Depth 12 dB, no enrichment, in the given mode. */
std::unique_ptr<Harness> dipHarness (double rate, bool lowLatency)
{
    auto h = std::make_unique<Harness> (rate, 512, 1);
    h->setParameter ("Depth", 12.0f);
    h->setParameter ("enrichment", 0.0f);
    useMode (*h, lowLatency);
    return h;
}

/** Renders through a fresh harness with the latency compensated, as a host plays it back. */
std::vector<float> renderAligned (double rate, bool lowLatency, const std::vector<float>& input)
{
    auto h = dipHarness (rate, lowLatency);
    auto padded = input;
    padded.resize (input.size() + (size_t) h->latency(), 0.0f);
    auto out = h->renderMono (padded);
    out.erase (out.begin(), out.begin() + h->latency());
    return out;
}

/** Where a mode puts its two dips once it has settled on the end of `input`, and their gain in dB. */
std::array<double, 3> settledDips (double rate, bool lowLatency, const std::vector<float>& input)
{
    auto h = dipHarness (rate, lowLatency);
    h->renderMono (input);
    const auto& bells = h->processor->getLowBand().getBells();
    return { bells.getDipFrequencyLow(), bells.getDipFrequencyHigh(), toDb (bells.getDepthAttenuationGain()) };
}

struct ModeRender
{
    bool lowLatency;
    const char* name;
};
const ModeRender bothModes[] = { { false, "linear phase" }, { true, "low latency" } };

/** What the saturator makes of a steady tone, relative to the tone at the output (dB). */
struct ToneSpectrum
{
    double fundamentalGainDb;      // the tone's own gain through the plug-in
    double second, third;          // harmonics
    double otherBelow1k, otherAbove1k; // everything that is neither the tone nor a harmonic of it, summed
};

/** Renders a tone (moved onto a bin of the transform, so it and its harmonics leak into their
    neighbours alone) at -10.5 dBFS through the whole processor and reads its spectrum once the
    plug-in has settled. Harmonics folded back from above half the rate count as other products:
    they are the aliasing. */
ToneSpectrum toneSpectrum (double rate, double nominalHz, float enrichment, bool lowLatency)
{
    const int order = rate < 50000.0 ? 16 : 17; // bins of 0.73 Hz
    const size_t size = (size_t) 1 << order;
    const double binHz = rate / (double) size;
    const int toneBin = juce::roundToInt (nominalHz / binHz);
    const float amplitude = 0.3f;

    Harness h (rate, 512, 1);
    h.setParameter ("enrichment", enrichment);
    useMode (h, lowLatency);
    const int settle = (int) (5.0 * rate);
    const auto out = h.renderMono (sine (toneBin * binHz, rate, settle + (int) size, amplitude));
    const auto power = SignalAnalysis::powerSpectrum (out, (size_t) settle, order);

    auto harmonic = [&] (int n) { return power[(size_t) (n * toneBin - 1)] + power[(size_t) (n * toneBin)] + power[(size_t) (n * toneBin + 1)]; };
    const double fundamental = harmonic (1);
    auto relativeDb = [&] (double p) { return 10.0 * std::log10 (std::max (p, 1e-30) / fundamental); };

    // A few bins either side of each harmonic hold its slow wander (make-up gain, tracker).
    double below = 0.0, above = 0.0;
    for (auto k = (size_t) std::ceil (20.0 / binHz); k < power.size(); ++k)
    {
        const int n = juce::roundToInt ((double) k / toneBin);
        if (n >= 1 && std::abs ((int) k - n * toneBin) <= 3)
            continue;
        ((double) k * binHz < 1000.0 ? below : above) += power[k];
    }

    return { 10.0 * std::log10 (fundamental / (0.5 * amplitude * amplitude)), relativeDb (harmonic (2)), relativeDb (harmonic (3)),
             relativeDb (below), relativeDb (above) };
}
} // namespace

TEST (LowLatency, ReportedLatencyIsTheMeasuredOneInBothModesAtEveryRate)
{
    for (double rate : allRates)
        for (const auto& mode : bothModes)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + mode.name);
            Harness h (rate, 512, 2);
            ASSERT_TRUE (h.primed);
            useMode (h, mode.lowLatency);

            const int reported = h.latency();
            EXPECT_EQ (reported, h.processor->latencyOfMode (mode.lowLatency));
            if (mode.lowLatency)
            {
                EXPECT_EQ (reported, 0);
            }

            const int length = reported + 16384;
            const std::vector<std::vector<float>> input { whiteNoise (length, 0.3f, 11), whiteNoise (length, 0.3f, 12) };
            const auto output = h.render (input);
            const int measured = measuredLatency (output[0], input[0], reported + 4096);
            EXPECT_EQ (measured, reported);
            std::printf ("latency %.1f kHz %-12s reported %6d measured %6d\n", rate / 1000.0, mode.name, reported, measured);
        }
}

TEST (LowLatency, FlatFrom20HzTo20kHzWithoutDepthOrEnrichment)
{
    const auto frequencies = SignalAnalysis::thirdOctaves();

    for (double rate : allRates)
    {
        SCOPED_TRACE (rate);
        Harness h (rate, 512, 2);
        ASSERT_TRUE (h.primed);
        h.setParameter ("Depth", 0.0f);
        h.setParameter ("enrichment", 0.0f);
        useMode (h, true);

        const int settle = (int) (1.0 * rate);
        const int window = (int) (2.0 * rate);
        const auto mix = SignalAnalysis::toneMix (frequencies, rate, settle + window);

        const auto out = h.render ({ mix, mix });
        double worst = 0.0;
        for (double f : frequencies)
        {
            const double gainDb = SignalAnalysis::gainDb (mix, (size_t) settle, out[0], (size_t) settle, (size_t) window, f, rate);
            EXPECT_NEAR (gainDb, 0.0, 0.1) << f << " Hz";
            worst = std::max (worst, std::abs (gainDb));
        }
        std::printf ("flatness %.1f kHz low latency: worst %.4f dB\n", rate / 1000.0, worst);
    }
}

TEST (LowLatency, BypassAndListenToChangeNullAgainstTheUndelayedInput)
{
    Harness h (48000.0, 512, 2);
    ASSERT_TRUE (h.primed);
    useMode (h, true);
    const int length = 48000;
    const std::vector<std::vector<float>> input { whiteNoise (length, 0.3f, 3), sine (55.0, 48000.0, length, 0.5f) };

    h.setParameter ("bypass", 1.0f);
    h.render (input);
    const auto bypassed = h.render (input);
    for (int c = 0; c < 2; ++c)
        EXPECT_LT (maxNullError (bypassed[(size_t) c], input[(size_t) c], 0), 1e-6);

    // Nothing to change: the change is silence.
    h.setParameter ("bypass", 0.0f);
    h.setParameter ("Depth", 0.0f);
    h.setParameter ("enrichment", 0.0f);
    h.setParameter ("delta", 1.0f);
    h.render (input);
    const auto change = h.render (input);
    for (int c = 0; c < 2; ++c)
        EXPECT_LT (toDb (rms (change[(size_t) c], 4800) / rms (input[(size_t) c], 4800)), -40.0) << c;
}

TEST (LowLatency, SteadyToneDipsWithinOneDecibelOfTheDefaultMode)
{
    // A note and, 60 dB below it, probes at the middle of both dips (where each mode put
    // them: the dips are so narrow that a tenth of a percent off the middle reads dBs less);
    // what the probes add to the output is their own path through the dips.
    const double rate = 48000.0;
    const int length = (int) (4.0 * rate);
    for (double note : { 41.2, 55.0, 82.4, 110.0, 164.8 })
    {
        const auto tone = sine (note, rate, length, 0.4f);
        double dips[2][2] {};
        std::array<double, 3> settled[2] {};
        for (const auto& mode : bothModes)
        {
            const auto centres = settledDips (rate, mode.lowLatency, tone);
            settled[mode.lowLatency ? 1 : 0] = centres;
            auto withProbes = tone;
            for (double f : { centres[0], centres[1] })
            {
                const auto probe = sine (f, rate, length, 0.0004f);
                for (size_t i = 0; i < withProbes.size(); ++i)
                    withProbes[i] += probe[i];
            }

            const auto with = renderAligned (rate, mode.lowLatency, withProbes);
            const auto without = renderAligned (rate, mode.lowLatency, tone);
            std::vector<float> difference (with.size());
            for (size_t i = 0; i < with.size(); ++i)
                difference[i] = with[i] - without[i];

            const size_t from = (size_t) (2.0 * rate), window = (size_t) (1.5 * rate);
            for (size_t side = 0; side < 2; ++side)
                dips[mode.lowLatency ? 1 : 0][side] = toDb (toneAmplitude (difference, centres[side], rate, from, window) / 0.0004);
        }

        std::printf ("dips at %.1f Hz: designed %.2f / %.2f dB at %.3f / %.3f Hz and %.3f / %.3f Hz; heard: linear phase "
                     "%.2f / %.2f dB, low latency %.2f / %.2f dB\n",
                     note, settled[0][2], settled[1][2], settled[0][0], settled[1][0], settled[0][1], settled[1][1], dips[0][0],
                     dips[0][1], dips[1][0], dips[1][1]);

        // The dips' depth and place are the default mode's; heard at their middle, where a
        // hundredth of a percent of frequency is worth a dB, both are deep.
        EXPECT_NEAR (settled[1][2], settled[0][2], 1.0) << note;
        for (size_t side = 0; side < 2; ++side)
        {
            EXPECT_NEAR (settled[1][side] / settled[0][side], 1.0, 0.005) << note;
            EXPECT_LT (dips[0][side], -18.0) << note;
            EXPECT_LT (dips[1][side], -18.0) << note;
        }
    }
}

TEST (LowLatency, TracksSteadyTonesWithinOnePercent)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (double note : { 30.0, 41.0, 55.0, 73.4, 98.0, 130.8, 174.6, 200.0 })
        {
            Harness h (rate, 512, 1);
            useMode (h, true);
            const int settle = (int) (1.5 * rate), block = (int) (0.05 * rate);
            const auto tone = sine (note, rate, settle + 10 * block, 0.4f);
            h.renderMono ({ tone.begin(), tone.begin() + settle });

            // The bells follow the smoothed frequency; sample it over the next half second.
            double worst = 0.0;
            for (int i = 0; i < 10; ++i)
            {
                h.renderMono ({ tone.begin() + settle + i * block, tone.begin() + settle + (i + 1) * block });
                worst = std::max (worst, std::abs (h.processor->getTracker().getTrackedFrequency() / note - 1.0));
            }
            EXPECT_LT (worst, 0.01) << rate << " Hz, note " << note;
            if (note == 41.0 || note == 30.0)
                std::printf ("tracking %.1f kHz, %.0f Hz: worst error %.3f %%\n", rate / 1000.0, note, 100.0 * worst);
        }
}

TEST (LowLatency, DipsFollowANoteChangeSoonAfterTheDefaultMode)
{
    // 52 Hz for 2 s, then 82.4 Hz. Every 5 ms the dips' response at the new note's upper
    // bell (92.45 Hz) is read from the bells' current design, placed at the time the audio
    // it acts on leaves a host's latency compensation. (A probe tone cannot measure it in
    // the low-latency mode: the short frame hears even a probe 60 dB down beside the note,
    // and the note's own sidebands fill the probe's reading.)
    const double target = 82.4 * 1.122;
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const int stepAt = (int) (2.0 * rate);
        const int length = (int) (4.0 * rate);
        const int hop = (int) (0.005 * rate);
        std::vector<float> note ((size_t) length);
        double phase = 0.0;
        for (int i = 0; i < length; ++i)
        {
            phase += juce::MathConstants<double>::twoPi * (i < stepAt ? 52.0 : 82.4) / rate;
            note[(size_t) i] = 0.4f * (float) std::sin (phase);
        }

        double times[2][2] {};
        for (const auto& mode : bothModes)
        {
            auto h = dipHarness (rate, mode.lowLatency);
            std::vector<std::pair<double, double>> response; // (seconds after the step at the output, dB)
            for (int start = 0; start + hop <= length; start += hop)
            {
                h->renderMono ({ note.begin() + start, note.begin() + start + hop });
                const auto& bells = h->processor->getLowBand().getBells();
                const double x = target / bells.getDipFrequencyHigh();
                const double a = std::sqrt (bells.getDepthAttenuationGain()); // the bell's A: gain = A^2
                const double q = 67.0;
                // Peaking bell H(s) = (s^2 + s A / Q + 1) / (s^2 + s / (A Q) + 1) at s = j x.
                const std::complex<double> s (0.0, x);
                const double gain = std::abs ((s * s + s * a / q + 1.0) / (s * s + s / (a * q) + 1.0));
                response.emplace_back ((double) (start + hop - h->latency() - stepAt) / rate, toDb (gain));
            }

            double finalDb = 0.0;
            for (const auto& [t, db] : response)
                if (t <= 1.5)
                    finalDb = db;
            ASSERT_LT (finalDb, -12.0);

            for (int k = 0; k < 2; ++k)
            {
                const double share = k == 0 ? 0.5 : 0.9;
                for (const auto& [t, db] : response)
                    if (t >= 0.0 && db <= share * finalDb)
                    {
                        times[mode.lowLatency ? 1 : 0][k] = t;
                        break;
                    }
            }
            std::printf ("note change %.1f kHz %-12s final dip %.1f dB, 50 %% after %.3f s, 90 %% after %.3f s\n",
                         rate / 1000.0, mode.name, finalDb, times[mode.lowLatency ? 1 : 0][0], times[mode.lowLatency ? 1 : 0][1]);
        }

        for (int k = 0; k < 2; ++k)
        {
            // The goal is 60 ms; 100 ms is the most a player accepts.
            EXPECT_LE (times[1][k] - times[0][k], 0.100) << rate << (k == 0 ? " 50 %" : " 90 %");
            EXPECT_GE (times[1][k] - times[0][k], -0.010) << "the low-latency glide is no faster";
        }
    }
}

TEST (LowLatency, SwitchingFadesOutAndBackInWithoutAStepAndReportsTheLatency)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        Harness h (rate, 512, 2);
        ASSERT_TRUE (h.primed);
        // Whole periods of both tones, so rendering the block again continues them without a seam.
        const int length = (int) rate;
        const std::vector<std::vector<float>> input { sine (55.0, rate, length, 0.5f), sine (3000.0, rate, length, 0.3f) };

        auto largestStep = [] (const std::vector<float>& s)
        {
            double worst = 0;
            for (size_t i = 1; i < s.size(); ++i)
                worst = std::max (worst, (double) std::abs (s[i] - s[i - 1]));
            return worst;
        };

        // One continuous signal across the switches.
        h.render (input);
        for (bool lowLatency : { true, false, true })
        {
            h.setParameter ("lowLatency", lowLatency ? 1.0f : 0.0f);
            EXPECT_EQ (h.latency(), h.processor->latencyOfMode (lowLatency)) << "reported at once, from this (message) thread";

            const auto out = h.render (input);
            for (size_t c = 0; c < 2; ++c)
            {
                for (float x : out[c])
                    ASSERT_TRUE (std::isfinite (x));
                // No step: nothing steeper than the mode's own steady output by more than the
                // chain's start-up transient (the glide onto the note, up to 1.3 times); a
                // click from a seam would be a hundred times steeper.
                const std::vector<float> steady (out[c].end() - length / 2, out[c].end());
                EXPECT_LE (largestStep (out[c]), 1.5 * std::max (largestStep (input[c]), largestStep (steady))) << c;
            }

            // Silent within 20 ms of the switch; the new mode's first audio fades in over 20 ms.
            const int fade = juce::roundToInt (0.02 * rate);
            const int silentFrom = fade + 1, silentTo = fade + h.latency();
            for (int i = silentFrom; i < silentTo; ++i)
                ASSERT_EQ (out[0][(size_t) i], 0.0f) << i;
            EXPECT_EQ (h.processor->isLowLatencyRunning(), lowLatency);

            // After the fades the output is the new mode's, at full level.
            const int settled = silentTo + fade + (int) (0.05 * rate);
            const double level = rms (out[1], (size_t) settled, (size_t) length);
            EXPECT_NEAR (toDb (level / rms (input[1], (size_t) settled, (size_t) length)), 0.0, 0.2);
        }
    }
}

TEST (LowLatency, StateKeepsTheModeAndAPreparedProcessorStartsInIt)
{
    Harness h (48000.0, 512, 2);
    h.setParameter ("lowLatency", 1.0f);
    juce::MemoryBlock saved;
    h.processor->getStateInformation (saved);

    SorvendalAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    auto* parameter = restored.valueTreeState.getParameter ("lowLatency");
    EXPECT_EQ (parameter->getValue(), 1.0f);
    EXPECT_FALSE (parameter->isAutomatable());

    ASSERT_TRUE (layOutAndPrepare (restored, 48000.0, 512, 2));
    EXPECT_EQ (restored.getLatencySamples(), 0);
    EXPECT_TRUE (restored.isLowLatencyRunning());
}

TEST (LowLatency, SaturatorMakesTheDefaultModesHarmonicsAndNothingElse)
{
    // Tones across the tracked range, the highest near its top, at the default and at full
    // enrichment, at two rates the chain runs oversampled at. The low-latency mode must give
    // the same 2nd and 3rd harmonics, and neither mode anything that is not a harmonic (aliases,
    // products of the chain's own sampling), below 1 kHz, where the low band and its harmonics
    // live, or above it. The saturator's products fade out long before half the sample rate
    // (the 5th is 84 dB down), so no alias stands out of the floor: even with no oversampling
    // filter at all these figures hold. Both modes keep everything else 90 dB and more below
    // the tone.
    for (double rate : { 48000.0, 96000.0 })
        for (double note : { 41.0, 98.0, 190.0 })
            for (float enrichment : { 42.0f, 100.0f })
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, note " + juce::String (note) + ", enrichment " + juce::String (enrichment));
                ToneSpectrum spectra[2];
                for (const auto& mode : bothModes)
                {
                    const auto& s = spectra[mode.lowLatency ? 1 : 0] = toneSpectrum (rate, note, enrichment, mode.lowLatency);
                    std::printf ("saturator %.1f kHz %5.1f Hz %3.0f %% %-12s tone %+5.2f dB, H2 %6.2f H3 %6.2f dB, "
                                 "other products below 1 kHz %6.1f dB, above %6.1f dB\n",
                                 rate / 1000.0, note, (double) enrichment, mode.name, s.fundamentalGainDb, s.second, s.third,
                                 s.otherBelow1k, s.otherAbove1k);

                    EXPECT_LT (s.otherBelow1k, -85.0) << mode.name;
                    EXPECT_LT (s.otherAbove1k, -105.0) << mode.name;
                }

                const auto& linear = spectra[0];
                const auto& low = spectra[1];
                EXPECT_NEAR (low.fundamentalGainDb, linear.fundamentalGainDb, 1.0);
                EXPECT_NEAR (low.second, linear.second, 1.0);
                EXPECT_NEAR (low.third, linear.third, 1.0);
            }
}
