#include "ui/SpectralMeter.h"

#include "dsp/SharedFloats.h"

#include "SorvendalBinaryData.h"
#include "ui/EmbeddedFonts.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int reservedBins = 80;

/** Compares a value the audio thread may be rewriting with the one last painted. */
bool sameAsShown (const float& live, float shown) noexcept
{
    return SharedFloats::load (live) == shown;
}
constexpr float minimumLevel = 1.0e-21f;

float spectrumY (float power, float h) noexcept
{
    // 0 dB power on the top line, 90 dB lower on the bottom line.
    const float v = juce::jlimit (0.0f, 1.0f, std::log10 (juce::jmax (power, minimumLevel)) * 0.11111111f + 1.0f);
    return (1.0f - v) * h + 2.0f;
}

float dipY (float response, float h) noexcept
{
    // +3 dB on the top line, -40 dB on the bottom line.
    return (std::log10 (juce::jmax (response, minimumLevel)) * -0.46511626f + 0.069767475f) * h + 2.0f;
}

juce::Colour bandColour (float alpha) noexcept
{
    return juce::Colour ((juce::uint8) 0x80, (juce::uint8) 0x00, (juce::uint8) 0x1f, alpha);
}
} // namespace

SpectralMeter::SpectralMeter()
    : monoTypeface (EmbeddedFonts::createMonoBold()),
      overlayImage (juce::ImageFileFormat::loadFrom (SorvendalBinaryData::overlay_png,
                                                     (size_t) SorvendalBinaryData::overlay_pngSize))
{
    for (auto* v : { &binPositions, &pointX, &pointY, &controlInX, &controlInY, &controlOutX, &controlOutY, &painted.power })
        v->reserve (reservedBins);

    // Every pixel is painted over black, so nothing behind the display needs painting first.
    setOpaque (true);

    // Kept at 40 % so that it only tints the black field.
    if (overlayImage.isValid())
        overlayImage.multiplyAllAlphas (0.4f);
}

void SpectralMeter::ensureBinCapacity (int numBinsNeeded)
{
    if ((int) binPositions.size() >= numBinsNeeded)
        return;

    for (auto* v : { &binPositions, &pointX, &pointY, &controlInX, &controlInY, &controlOutX, &controlOutY })
        v->resize ((size_t) numBinsNeeded);
}

float SpectralMeter::logPosition (float frequencyHz) noexcept
{
    return std::log10 (frequencyHz) * 1.0000001f - 1.3010302f;
}

void SpectralMeter::mouseDown (const juce::MouseEvent&)
{
    sendChangeMessage();
}

void SpectralMeter::paint (juce::Graphics& g)
{
    const int wi = getWidth();
    const int hi = getHeight();
    const float w = (float) wi;
    const float h = (float) hi;

    if (const float scale = g.getInternalContext().getPhysicalPixelScaleFactor(); scale != strokeScale)
    {
        strokeScale = scale;
        restrokeTrail();
    }

    g.setColour (juce::Colour (0xff000000));
    g.fillRect (0.0f, 0.0f, w, h);

    paintGrid (g, w, h);
    paintHarmonicBands (g, w, h);
    paintSpectrumTrail (g, w, h);
    paintDipCurve (g, w, h);

    if (bypassed)
        paintBypassVeil (g, wi, hi);

    paintGlassAndFrame (g, wi, hi);
    rememberPaintedState();
}

float SpectralMeter::bandStrength() const noexcept
{
    return (dynamicsGainDb * 0.07f + 0.6f) * std::sqrt (juce::jmax (enrichmentAmount, 0.000001f));
}

bool SpectralMeter::spectrumIsDrawable() const noexcept
{
    return powerSpectrum != nullptr && lowBinLimit >= 0 && (int) binPositions.size() >= lowBinLimit + 3;
}

bool SpectralMeter::hasNewContent() const
{
    if (contentChanged || bypassed != painted.bypassed || visibleTrackedFrequency() != painted.trackedFrequency)
        return true;

    if (painted.trackedFrequency > 0.0f && bandStrength() != painted.bandStrength)
        return true;

    const bool spectrum = spectrumIsDrawable();

    if (spectrum != painted.spectrumDrawn)
        return true;

    if (spectrum)
    {
        // A spectrum that stands still still moves the trail until every curve in it is the same.
        if (lowBinLimit != painted.lowBinLimit || unchangedTrailPaints < trailLength
            || ! std::equal (powerSpectrum, powerSpectrum + lowBinLimit + 3, painted.power.begin(), sameAsShown))
            return true;
    }

    const bool dip = dipCurve != nullptr && displayLogPositions != nullptr;

    if (dip != painted.dipDrawn)
        return true;

    // While the processor rewrites its curve the paint keeps its last copy, so only a complete curve counts.
    return dip && curvesReady != 0 && ! std::equal (dipCurve, dipCurve + numDisplayPoints, painted.dipCurve.begin(), sameAsShown);
}

void SpectralMeter::rememberPaintedState()
{
    painted.bypassed = bypassed;
    painted.trackedFrequency = visibleTrackedFrequency();
    painted.bandStrength = bandStrength();
    painted.spectrumDrawn = spectrumIsDrawable();
    painted.lowBinLimit = painted.spectrumDrawn ? lowBinLimit : -1;
    painted.dipDrawn = dipCurve != nullptr && displayLogPositions != nullptr;

    for (size_t i = 0; i < (size_t) numDisplayPoints; ++i)
        painted.dipCurve[i] = (float) dipCurveCopy[i];

    contentChanged = false;
}

void SpectralMeter::restrokeTrail()
{
    const juce::PathStrokeType thin (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    for (auto& slot : spectrumPaths)
        thin.createStrokedPath (slot.outline, slot.curve, {}, strokeScale);

    dipOutlinesValid = false;
}

void SpectralMeter::paintGrid (juce::Graphics& g, float w, float h) const
{
    static constexpr float gridPositions[] = { 0.0f, 0.1760912f, 0.30103f, 0.39794f, 0.4771213f,
                                               0.5440681f, 0.60206f, 0.6532125f, 0.69897f, 0.8750613f };

    g.setColour (juce::Colour (0x26ffffff));

    for (auto xLog : gridPositions)
        g.fillRect (xLog * (w - 8.0f) - 0.8f, 4.0f, 1.6f, h - 5.0f);
}

void SpectralMeter::paintHarmonicBands (juce::Graphics& g, float w, float h) const
{
    if (! (trackedFrequency > 10.0f))
        return;

    for (int k = 2; k <= 5; ++k)
    {
        const float strength = (dynamicsGainDb * 0.07f + 0.6f) * std::sqrt (juce::jmax (enrichmentAmount, 0.000001f))
                               / (float) (k - 1);

        const float below = trackedFrequency / (float) k;

        if (below > 20.0f)
        {
            const float xLog = logPosition (below);
            // Bands fade out as they reach the display's left edge...
            const float fade = xLog < 0.1f ? juce::jmax (10.0f * xLog, 0.0f) : 1.0f;
            paintBand (g, xLog, strength, fade, w, h);
        }

        const float above = trackedFrequency * (float) k;

        if (above < 200.0f)
        {
            const float xLog = logPosition (above);
            // ...and its right edge.
            const float fade = xLog > 0.9f ? juce::jmax (10.0f - 10.0f * xLog, 0.0f) : 1.0f;
            paintBand (g, xLog, strength, fade, w, h);
        }
    }
}

void SpectralMeter::paintBand (juce::Graphics& g, float xLog, float strength, float fade, float w, float h) const
{
    g.setColour (bandColour (strength * 0.12f * fade));

    // Stacked translucent layers make a soft band that is densest at its centre.
    const float centre = xLog * w;

    for (int layer = 0; layer < 8; ++layer)
    {
        const float width = (0.06f - 0.0075f * (float) layer) * w;
        g.fillRect (centre - 0.5f * width, 2.0f, width, h - 4.0f);
    }
}

void SpectralMeter::paintSpectrumTrail (juce::Graphics& g, float w, float h)
{
    if (! spectrumIsDrawable())
        return;

    // The spectrum is taken once, so the curve and the record of what was drawn agree
    // even while the audio thread rewrites it.
    painted.power.resize ((size_t) lowBinLimit + 3);
    for (size_t j = 0; j < painted.power.size(); ++j)
        painted.power[j] = SharedFloats::load (powerSpectrum[j]);

    auto& newest = spectrumPaths[(size_t) newestPathIndex];
    const auto& previous = spectrumPaths[(size_t) ((newestPathIndex + trailLength - 1) % trailLength)];
    newest.curve.clear();

    for (int j = 1; j <= lowBinLimit + 2; ++j)
    {
        pointX[(size_t) j] = binPositions[(size_t) j] * (w - 8.0f) + 3.0f;
        pointY[(size_t) j] = spectrumY (painted.power[(size_t) j], h);
    }

    if (lowBinLimit > 0)
    {
        // Catmull-Rom-like tangents from the neighbours give a smooth curve through the bins.
        for (int n = 2; n <= lowBinLimit + 1; ++n)
        {
            const auto i = (size_t) n;
            const float slope = 0.25f * (pointY[i + 1] - pointY[i - 1]) / juce::jmax (pointX[i + 1] - pointX[i - 1], 0.0000001f);

            controlInX[i] = pointX[i] + 0.25f * (pointX[i - 1] - pointX[i]);
            controlInY[i] = pointY[i] + slope * (pointX[i - 1] - pointX[i]);
            controlOutX[i] = pointX[i] + 0.25f * (pointX[i + 1] - pointX[i]);
            controlOutY[i] = pointY[i] + slope * (pointX[i + 1] - pointX[i]);
        }

        newest.curve.startNewSubPath (pointX[2], pointY[2]);

        for (int k = 2; k <= lowBinLimit; ++k)
        {
            const auto i = (size_t) k;
            newest.curve.cubicTo (controlOutX[i], controlOutY[i], controlInX[i + 1], controlInY[i + 1], pointX[i + 1], pointY[i + 1]);
        }
    }

    unchangedTrailPaints = newest.curve == previous.curve ? unchangedTrailPaints + 1 : 0;

    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;
    const juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::rounded;

    // Each curve is stroked once, when it is new; older curves only change their colour.
    juce::PathStrokeType (3.0f, joint, cap).createStrokedPath (newest.outline, newest.curve, {}, strokeScale);

    for (int i = 0; i < trailLength; ++i)
    {
        const auto& slot = spectrumPaths[(size_t) ((newestPathIndex + i + 1) % trailLength)];
        float e = (float) i * 0.09090909f;
        e *= e;
        e *= e;

        if (i == trailLength - 1)
        {
            juce::PathStrokeType (7.0f, joint, cap).createStrokedPath (newestHalo, slot.curve, {}, strokeScale);
            g.setColour (juce::Colour ((juce::uint8) 0x33, (juce::uint8) 0x33, (juce::uint8) 0x33, e * 0.3f));
            g.fillPath (newestHalo);
            juce::PathStrokeType (5.0f, joint, cap).createStrokedPath (newestHalo, slot.curve, {}, strokeScale);
            g.setColour (juce::Colour ((juce::uint8) 0x59, (juce::uint8) 0x59, (juce::uint8) 0x59, e * 0.6f));
            g.fillPath (newestHalo);
        }

        // The oldest curves fade to a colour that rounds to full transparency: nothing to draw.
        const juce::Colour colour ((juce::uint8) 0x80, (juce::uint8) 0x80, (juce::uint8) 0x80, e);

        if (colour.getAlpha() != 0)
        {
            g.setColour (colour);
            g.fillPath (slot.outline);
        }
    }

    newestPathIndex = (newestPathIndex + 1) % trailLength;
}

void SpectralMeter::paintDipCurve (juce::Graphics& g, float w, float h)
{
    if (dipCurve == nullptr || displayLogPositions == nullptr)
        return;

    // While the processor rewrites its curve the last complete copy is drawn again.
    if (curvesReady != 0)
        for (int i = 0; i < numDisplayPoints; ++i)
            dipCurveCopy[(size_t) i] = (double) SharedFloats::load (dipCurve[i]);

    nextDipPath.clear();
    nextDipPath.startNewSubPath (displayLogPositions[0] * (w - 8.0f) + 3.0f, dipY ((float) dipCurveCopy[0], h));

    for (int i = 1; i < numDisplayPoints; ++i)
        nextDipPath.lineTo (displayLogPositions[i] * (w - 8.0f) + 3.0f, dipY ((float) dipCurveCopy[(size_t) i], h));

    // The curve stands still whenever the tracked note and the depth do: its strokes are kept.
    if (! dipOutlinesValid || nextDipPath != dipPath)
    {
        dipPath.swapWithPath (nextDipPath);

        const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::beveled;
        const juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::rounded;
        const float widths[] = { 9.0f, 6.0f, 3.0f };

        for (size_t i = 0; i < dipOutlines.size(); ++i)
            juce::PathStrokeType (widths[i], joint, cap).createStrokedPath (dipOutlines[i], dipPath, {}, strokeScale);

        dipOutlinesValid = true;
    }

    const juce::uint32 colours[] = { 0xcc000000, 0x99ffe600, 0xffffe600 };

    for (size_t i = 0; i < dipOutlines.size(); ++i)
    {
        g.setColour (juce::Colour (colours[i]));
        g.fillPath (dipOutlines[i]);
    }
}

void SpectralMeter::paintBypassVeil (juce::Graphics& g, int w, int h) const
{
    g.setColour (juce::Colour (0xd1000000));
    g.fillRect (0, 0, w, h);
    g.setFont (EmbeddedFonts::fontFrom (monoTypeface, 84.0f));
    g.setColour (juce::Colour (0x4cffffff));
    g.drawFittedText ("BYPASSED", 0, 0, w, h, juce::Justification::centred, 1);
}

void SpectralMeter::paintGlassAndFrame (juce::Graphics& g, int w, int h)
{
    const float wf = (float) w;
    const float hf = (float) h;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x26ffffff), 0.0f, 0.0f,
                                             juce::Colour (0x00ffffff), 0.24f * hf, 0.026f * wf, false));
    g.fillRect (3, 3, (int) (0.057f * wf), (int) (0.52f * hf));

    overlay.draw (g, *this, overlayImage, { w, h });

    g.setColour (juce::Colour (0xff000000));
    g.drawRect (0, 0, w, h, 2);
    g.setColour (juce::Colour (0xff4c4c4c));
    g.fillRect (0, 0, 2, h);
    g.setColour (juce::Colour (0xffa6a6a6));
    g.fillRect (w - 2, 0, 2, h);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xe6808080), 0.0f, 0.0f,
                                             juce::Colour (0x4c808080), wf, 0.0f, false));
    g.fillRect (2, 0, w - 5, 2);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x66808080), 0.0f, 0.0f,
                                             juce::Colour (0xb2808080), wf, 0.0f, false));
    g.fillRect (2, h - 2, w - 4, 2);
}
