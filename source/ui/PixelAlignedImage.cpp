#include "ui/PixelAlignedImage.h"
#include "ui/WideLoop.h"

#include <cmath>
#include <cstring>
#include <type_traits>

DevicePlacement DevicePlacement::of (juce::Graphics& g, const juce::Component& component)
{
    DevicePlacement placement;
    placement.scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    const auto* top = component.getTopLevelComponent();
    const auto origin = top->getLocalPoint (&component, juce::Point<float>());
    const float unit = top->getLocalPoint (&component, juce::Point<float> (1.0f, 0.0f)).getDistanceFrom (origin);
    const auto device = origin * (placement.scale / juce::jmax (unit, 1.0e-6f));

    placement.fraction = { device.x - std::floor (device.x), device.y - std::floor (device.y) };
    return placement;
}

juce::Rectangle<int> DevicePlacement::deviceArea (juce::Rectangle<int> area) const
{
    const auto covered = area.toFloat().transformedBy (toDevice());
    return { juce::jmax (1, (int) std::ceil (covered.getRight())), juce::jmax (1, (int) std::ceil (covered.getBottom())) };
}

namespace
{
using SoftwareState = juce::RenderingHelpers::SoftwareRendererSavedState;
using ClipRegions = juce::RenderingHelpers::ClipRegions<SoftwareState>;

/** The software renderer's current state: the image it draws into, its clip and transform. */
struct SoftwareRendererAccess final : juce::LowLevelGraphicsSoftwareRenderer
{
    static SoftwareState* stateOf (juce::LowLevelGraphicsContext& context)
    {
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context);
        if (renderer == nullptr)
            return nullptr;

        const auto stackMember = &SoftwareRendererAccess::stack;
        return (renderer->*stackMember).operator->();
    }
};

using Bytes = juce::uint8 __attribute__ ((vector_size (16)));

/** Four RGB pixels' twelve bytes spread over sixteen, with a spare byte after each pixel.
    GCC and Clang spell a constant byte shuffle differently. */
inline Bytes spreadPixels (Bytes in) noexcept
{
   #if defined(__clang__)
    return __builtin_shufflevector (in, in, 0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0);
   #else
    constexpr Bytes spread { 0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0 };
    return __builtin_shuffle (in, spread);
   #endif
}

/** Whole rows of RGB pixels as opaque ARGB: what the framework's per-pixel blend of an opaque
    pixel gives. Four pixels at a time are one shuffle of the twelve bytes they hold, with the
    alpha bytes set: a byte-by-byte loop over the two strides is one the compiler cannot widen. */
SORVENDAL_WIDE_LOOP
void rgbToOpaqueArgb (juce::uint8* __restrict dest, const juce::uint8* __restrict src, int pixels)
{
    static_assert (juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1 && juce::PixelRGB::indexR == 2
                   && juce::PixelARGB::indexB == 0 && juce::PixelARGB::indexG == 1 && juce::PixelARGB::indexR == 2
                   && juce::PixelARGB::indexA == 3,
                   "the pixel layouts of a little-endian build");

    constexpr Bytes opaque { 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255 };

    // Each load takes sixteen bytes for the twelve it uses, so the last few pixels, whose
    // loads would reach past the row, are done one by one.
    int i = 0;
    for (; i + 6 <= pixels; i += 4)
    {
        Bytes in;
        std::memcpy (&in, src + 3 * i, sizeof (in));
        const Bytes out = spreadPixels (in) | opaque;
        std::memcpy (dest + 4 * i, &out, sizeof (out));
    }

    for (; i < pixels; ++i)
    {
        dest[4 * i] = src[3 * i];
        dest[4 * i + 1] = src[3 * i + 1];
        dest[4 * i + 2] = src[3 * i + 2];
        dest[4 * i + 3] = 255;
    }
}

/** Lays an opaque RGB image over the pixels an edge table covers, as the framework's own
    untransformed image fill does at full opacity, but copying whole rows as rows. */
template <typename DestPixel>
struct OpaqueRowCopy
{
    const juce::Image::BitmapData& dest;
    const juce::Image::BitmapData& src;
    int xOffset = 0, yOffset = 0;
    juce::uint8* line = nullptr;
    const juce::uint8* sourceLine = nullptr;

    void setEdgeTableYPos (int y) noexcept
    {
        line = dest.getLinePointer (y);
        sourceLine = src.getLinePointer (y - yOffset);
    }

    DestPixel* destPixel (int x) const noexcept { return reinterpret_cast<DestPixel*> (line + x * dest.pixelStride); }
    const juce::PixelRGB* sourcePixel (int x) const noexcept
    {
        return reinterpret_cast<const juce::PixelRGB*> (sourceLine + (x - xOffset) * src.pixelStride);
    }

    void copyRow (int x, int width) const noexcept
    {
        if constexpr (std::is_same_v<DestPixel, juce::PixelRGB>)
            std::memcpy (destPixel (x), sourcePixel (x), (size_t) width * sizeof (juce::PixelRGB));
        else
            rgbToOpaqueArgb (reinterpret_cast<juce::uint8*> (destPixel (x)), reinterpret_cast<const juce::uint8*> (sourcePixel (x)), width);
    }

    void handleEdgeTablePixel (int x, int alpha) const noexcept      { destPixel (x)->blend (*sourcePixel (x), (juce::uint32) alpha); }
    void handleEdgeTablePixelFull (int x) const noexcept              { destPixel (x)->blend (*sourcePixel (x), 256u); }
    void handleEdgeTableLineFull (int x, int width) const noexcept   { copyRow (x, width); }

    void handleEdgeTableLine (int x, int width, int alpha) const noexcept
    {
        if (alpha >= 0xfe)
        {
            copyRow (x, width);
            return;
        }

        for (int i = 0; i < width; ++i)
            handleEdgeTablePixel (x + i, alpha);
    }
};

/** Draws an opaque RGB image through a software renderer by copying rows straight into the
    image it renders to, where the framework would blend pixel by pixel. Returns false, having
    drawn nothing, when the context is another kind or the copy would not land on whole pixels. */
bool copyOpaqueImage (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& imageToComponent)
{
    auto* state = SoftwareRendererAccess::stateOf (g.getInternalContext());
    if (state == nullptr || image.getFormat() != juce::Image::RGB)
        return false;

    if (state->clip == nullptr || state->fillType.colour.isTransparent())
        return true;

    const auto targetFormat = state->image.getFormat();
    if (state->fillType.colour.getAlpha() != 255 || (targetFormat != juce::Image::ARGB && targetFormat != juce::Image::RGB))
        return false;

    // The same test and rounding as the framework's, so the pixels land where it would put them.
    const auto t = state->transform.getTransformWith (imageToComponent);
    constexpr float tolerance = 0.002f;
    if (! (std::abs (t.mat01) < tolerance && std::abs (t.mat10) < tolerance
           && std::abs (t.mat00 - 1.0f) < tolerance && std::abs (t.mat11 - 1.0f) < tolerance))
        return false;

    const int x = ((int) (t.getTranslationX() * 256.0f) + 128) >> 8;
    const int y = ((int) (t.getTranslationY() * 256.0f) + 128) >> 8;
    const auto area = juce::Rectangle<int> (x, y, image.getWidth(), image.getHeight()).getIntersection (state->image.getBounds());
    if (area.isEmpty())
        return true;

    const auto clipped = state->clip->applyClipTo (*new ClipRegions::EdgeTableRegion (area));
    if (clipped == nullptr)
        return true;

    const auto* region = dynamic_cast<const ClipRegions::EdgeTableRegion*> (clipped.get());
    if (region == nullptr)
        return false;

    juce::Image::BitmapData destData (state->image, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData srcData (image, juce::Image::BitmapData::readOnly);

    if (targetFormat == juce::Image::ARGB)
    {
        OpaqueRowCopy<juce::PixelARGB> copy { destData, srcData, x, y };
        region->edgeTable.iterate (copy);
    }
    else
    {
        OpaqueRowCopy<juce::PixelRGB> copy { destData, srcData, x, y };
        region->edgeTable.iterate (copy);
    }

    return true;
}
} // namespace

void DevicePlacement::drawAligned (juce::Graphics& g, const juce::Image& image) const
{
    const auto imageToComponent = juce::AffineTransform::translation (-fraction.x, -fraction.y).scaled (1.0f / scale);

    if (copyOpaqueImage (g, image, imageToComponent))
        return;

    juce::Graphics::ScopedSaveState state (g);
    // The copy lands on whole device pixels; the lowest quality only makes the framework
    // round its position instead of resampling for a rounding error.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (image, imageToComponent);
}

void PixelAlignedImage::draw (juce::Graphics& g, const juce::Component& component, const juce::Image& picture,
                              juce::Rectangle<int> area)
{
    if (! picture.isValid() || area.isEmpty())
        return;

    const auto placement = DevicePlacement::of (g, component);

    if (! cache.isValid() || cachedPicture != picture || cachedArea != area || cachedPlacement != placement)
    {
        const auto size = placement.deviceArea (area);
        cache = juce::Image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);

        juce::Graphics resampler (cache);
        resampler.addTransform (placement.toDevice());
        resampler.drawImage (picture, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                             0, 0, picture.getWidth(), picture.getHeight());

        cachedPicture = picture;
        cachedArea = area;
        cachedPlacement = placement;
    }

    placement.drawAligned (g, cache);
}
