/*
 * Blends the pixels of a brush image and a layer image into a third, the output image. Apply
 * checks the images, turns the rectangle into pixel bounds and calls the virtual Combine for the
 * pixels it covers, so an operation can change the arithmetic alone, as the foliage one does, or
 * the choice of pixels too, as the terrain one does. Apply writes only to the output, and pixels
 * it passes over keep what they held. PrepareOutput zeroes the output, so it belongs before the
 * painting and not after it.
 */
#include "terrain/LayerMergeOps.h"

#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The image's pixels as ARGB words, or null.
uint32_t* PixelsOf(CMaterial* image, uint32_t* width = nullptr, uint32_t* height = nullptr)
{
    if (!image)
        return nullptr;
    CTextureBitmap* bitmap = image->GetTextureBitmap();
    if (!bitmap || !bitmap->HasPixels() || bitmap->GetBitsPerPixel() != 32)
        return nullptr;
    if (width)
        *width = bitmap->GetWidth();
    if (height)
        *height = bitmap->GetHeight();
    return reinterpret_cast<uint32_t*>(bitmap->GetLevelData(0));
}

// Checks nothing itself: call it only for an image that GatherImages has accepted, since that
// proves the bitmap is there.
void MarkChanged(CMaterial* image)
{
    image->GetTextureBitmap()->SetFlags(CTextureBitmap::kPixelsChanged);
}

// The three images' pixels and the size all three share (the smallest, so
// a mismatched image is never read past its end).
bool GatherImages(CMaterial* brush, CMaterial* layer, CMaterial* output, uint32_t*& b, uint32_t*& l,
                  uint32_t*& o, int32_t& w, int32_t& h)
{
    uint32_t bw = 0, bh = 0, lw = 0, lh = 0, ow = 0, oh = 0;
    b = PixelsOf(brush, &bw, &bh);
    l = PixelsOf(layer, &lw, &lh);
    o = PixelsOf(output, &ow, &oh);
    if (!b || !l || !o)
        return false;
    // One index addresses all three images, so the widths must be equal. The layer and the output
    // may have more rows than the brush; the brush height then bounds the work.
    if (lw != bw || ow != bw || lh < bh || oh < bh)
        return false;
    w = int32_t(bw);
    h = int32_t(bh);
    return true;
}
} // namespace

uint32_t EncodeFractionAsOpaqueColor(float f)
{
    if (f < 0.0f)
        return 0xFF000000u;
    if (f > 1.0f)
        return 0xFFFFFFFFu;
    // The product is cut, not rounded: 0.5 gives 8388607.5, kept as 0x7FFFFF, so the result is
    // 0xFF7FFFFF.
    return 0xFF000000u | uint32_t(f * float(0xFFFFFF));
}

bool CTextureMergeOp::Apply(const CLayerRect& rect, CMaterial* brush, CMaterial* layer,
                            CMaterial* output, float strength)
{
    uint32_t *b, *l, *o;
    int32_t w, h;
    if (!GatherImages(brush, layer, output, b, l, o, w, h))
        return false;
    // Ordered and kept inside the images.
    const int32_t x0 = std::max(0, std::min(rect.x0, rect.x1));
    const int32_t x1 = std::min(w - 1, std::max(rect.x0, rect.x1));
    const int32_t y0 = std::max(0, std::min(rect.y0, rect.y1));
    const int32_t y1 = std::min(h - 1, std::max(rect.y0, rect.y1));
    // A rectangle wholly outside the images leaves a lower bound above its upper one; nothing is
    // drawn then, but the call still answers true.
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
        {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            o[i] = Combine(b[i], l[i], strength);
        }
    MarkChanged(output);
    return true;
}

uint32_t CTextureMergeOp::Combine(uint32_t brush, uint32_t, float)
{
    return brush;
}

void CTextureMergeOp::PrepareOutput(CMaterial* layer, CMaterial* output)
{
    if (!layer || !output || !layer->GetTextureBitmap())
        return;
    const CTextureBitmap& source = *layer->GetTextureBitmap();
    const std::vector<uint32_t> zeros(size_t(source.GetWidth()) * source.GetHeight(), 0u);
    output->InitFromPixels(zeros.data(), 4, source.GetWidth(), source.GetHeight(), kArgbRed,
                           kArgbGreen, kArgbBlue, kArgbAlpha, 0, "Ground Texture Map");
    if (CTextureBitmap* bitmap = output->GetTextureBitmap())
        bitmap->SetFlags(CTextureBitmap::kPinnedStorage);
}

uint32_t CFoliageMergeOp::Combine(uint32_t brush, uint32_t layer, float strength)
{
    const uint32_t colour = brush & 0xFFFFFFu;
    if (colour == 0)
        return layer;
    // With strength 0.5 the target is 127. A layer alpha of 27 then becomes 127 under a brush
    // alpha of 255 and stays 27 under a brush alpha of 0; the colour is the brush's in both cases.
    const float target = std::clamp(std::trunc(strength * 255.0f), 0.0f, 255.0f);
    const float layerAlpha = float(layer >> 24);
    const float brushAlpha = float(brush >> 24) / 255.0f;
    const float alpha = std::trunc((target - layerAlpha) * brushAlpha + layerAlpha);
    if (alpha < 0.0f)
        return colour;
    return colour | uint32_t(std::min(alpha, 255.0f)) << 24;
}

uint32_t CTerrainMergeOp::Combine(uint32_t brush, uint32_t layer, float strength)
{
    // The low 24 bits are one number here, not three channels. Brush 0xFFFFFFFF over a layer value
    // of 0 at strength 0.25 gives 0xFF3FFFFF; the layer's own alpha is dropped.
    const float t = float(brush >> 24) / 255.0f * strength;
    const float a = float(brush & 0xFFFFFFu) / 16777215.0f;
    const float b = float(layer & 0xFFFFFFu) / 16777215.0f;
    return EncodeFractionAsOpaqueColor(t * a + (1.0f - t) * b);
}

bool CTerrainMergeOp::Apply(const CLayerRect& rect, CMaterial* brush, CMaterial* layer,
                            CMaterial* output, float strength)
{
    uint32_t *b, *l, *o;
    int32_t w, h;
    if (!GatherImages(brush, layer, output, b, l, o, w, h))
        return false;
    // The last sample at or before the larger corner that lies inside the
    // image; the first at or before the smaller one.
    auto lastSample = [](int32_t hi, int32_t size)
    {
        // In an image 8 wide, 7 gives sample 6, and 9 falls back to 6. A negative corner rounds
        // down, -1 to -3, which the test for negative samples below relies on.
        int32_t s = hi < 0 ? -((-hi + 2) / 3) * 3 : hi / 3 * 3;
        if (s >= size)
            s = (size - 1) / 3 * 3;
        return s;
    };
    auto firstSample = [](int32_t lo) { return lo < 0 ? 0 : lo / 3 * 3; };
    const int32_t xs1 = lastSample(std::max(rect.x0, rect.x1), w);
    const int32_t ys1 = lastSample(std::max(rect.y0, rect.y1), h);
    if (xs1 < 0 || ys1 < 0)
        return false;
    const int32_t xs0 = firstSample(std::min(rect.x0, rect.x1));
    const int32_t ys0 = firstSample(std::min(rect.y0, rect.y1));
    for (int32_t y = ys0; y <= ys1; y += 3)
        for (int32_t x = xs0; x <= xs1; x += 3)
        {
            const uint32_t sample = b[size_t(y) * size_t(w) + size_t(x)];
            if (sample <= 0x00FFFFFFu)
                continue;
            // Samples lie 3 apart and a block reaches 1 pixel each way, so blocks meet without
            // overlapping. They may pass the rectangle: x from 4 to 7 has samples 3 and 6 and
            // paints 2 to 7.
            for (int32_t py = std::max(0, y - 1); py <= std::min(h - 1, y + 1); ++py)
                for (int32_t px = std::max(0, x - 1); px <= std::min(w - 1, x + 1); ++px)
                {
                    const size_t i = size_t(py) * size_t(w) + size_t(px);
                    o[i] = Combine(b[i], l[i], strength);
                }
        }
    MarkChanged(output);
    return true;
}
