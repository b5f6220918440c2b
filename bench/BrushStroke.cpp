// Brush strokes across a 512 x 512 layer. The smoothing brush (a Gaussian
// kernel of width 2, 13 x 13 texels) against a plain convolution of the
// same rectangles with the same kernel; the radial brush (soft falloff)
// against a plain loop writing the same texels with the same weights.
// "ratio" is the brush's time over the plain loop's.

#include "bench/BenchSupport.h"
#include "core/InputEvent.h"
#include "core/math/Geometry.h"
#include "editors/Brushes.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "terrain/BitmapLayers.h"
#include "terrain/LayerMergeOps.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int32_t kSide = 512;
constexpr int32_t kMoves = 24;
// A fraction of the layer's side, where 0..1 spans texels 0..511. Multiplying by 511 gives back 12
// texels.
constexpr float kRadius = 12.0f / float(kSide - 1);

std::vector<uint32_t> Heights()
{
    std::vector<uint32_t> pixels(size_t(kSide) * kSide);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            pixels[size_t(y) * kSide + size_t(x)] = EncodeFractionAsOpaqueColor(
                0.5f + 0.25f * std::sin(float(x) * 0.05f) * std::cos(float(y) * 0.07f));
    return pixels;
}

CMaterial* Image(const std::vector<uint32_t>& pixels)
{
    auto* texture = new CMaterial();
    texture->InitFromPixels(pixels.data(), 4, kSide, kSide, kArgbRed, kArgbGreen, kArgbBlue,
                            kArgbAlpha, 0, "Layer");
    return texture;
}

// The height across the layer is fixed at 0.5, so strokes run level. ForEachRect assumes the same
// 0.5 and must change with it.
CInputEvent Event(int32_t control, float x)
{
    CInputEvent event;
    event.m_Control = control;
    event.m_X = x;
    event.m_Y = 0.5f;
    event.m_Value = 1.0f;
    event.m_Flags = kInputFlagLayerCoords;
    return event;
}

// Runs from 0.1 at i = 0 to 0.9 at i = kMoves, about 17 texels a step. That is less than the
// brush's 24-texel diameter, so neighbouring rectangles overlap.
float PointAt(int32_t i)
{
    return 0.1f + 0.8f * float(i) / float(kMoves);
}

// Press, kMoves moves, then a release, marked by the negated control, at the last move's point.
// ForEachRect counts the press and the moves but gives the release no rectangle.
void Stroke(CBaseBrush& brush, CBitmapLayerDescriptor& layer)
{
    brush.HandleInput(&layer, Event(kBrushControlButton, PointAt(0)));
    for (int32_t i = 1; i <= kMoves; ++i)
        brush.HandleInput(&layer, Event(kBrushControlMove, PointAt(i)));
    brush.HandleInput(&layer, Event(-kBrushControlButton, PointAt(kMoves)));
}

// The rectangles the brush visits: one per segment, the dab first.
template <typename Visit>
void ForEachRect(float radiusTexels, Visit visit)
{
    const float s = float(kSide - 1);
    for (int32_t i = 0; i <= kMoves; ++i)
    {
        // For i = 0 both ends are PointAt(0), which gives the dab a segment of no length. Later
        // segments start where the previous one ended.
        const float a = PointAt(std::max(i - 1, 0)) * s, b = PointAt(i) * s, y = 0.5f * s;
        // The left edge comes from a and the right from b, which holds only while the stroke moves
        // right. Both bounds are inclusive: the dab at x 51.1, y 255.5 with radius 12 covers
        // columns 39..64 and rows 243..268, 676 texels.
        const int32_t x0 = std::max(0, int32_t(std::floor(a - radiusTexels)));
        const int32_t x1 = std::min(kSide - 1, int32_t(std::ceil(b + radiusTexels)));
        const int32_t y0 = std::max(0, int32_t(std::floor(y - radiusTexels)));
        const int32_t y1 = std::min(kSide - 1, int32_t(std::ceil(y + radiusTexels)));
        visit(a, b, y, x0, x1, y0, y1);
    }
}

void BM_SmoothingStrokeAgainstPlainConvolution(benchmark::State& state)
{
    const std::vector<uint32_t> source = Heights();
    // Serves only to supply the weights, so the plain loop uses the kernel that the timed brush is
    // given below.
    CTerrainFilterBrush kernelSource;
    kernelSource.SetGaussianKernel(2.0f, 2.0f);
    const std::vector<float> kernel = kernelSource.GetKernelWeights();
    // For a width of 13, half is 6 and the offsets run from -6 to 6. An even width would put the
    // kernel off centre.
    const int32_t kw = kernelSource.GetKernelWidth(), half = kw / 2;
    bench_support::RatioTimer timer;
    for (auto _ : state)
    {
        // Layer and brush are made anew outside the timed spans, so every stroke starts from the
        // unsmoothed heights and the setup stays out of the ratio.
        CBitmapLayerDescriptor layer(nullptr);
        layer.SetTexture(Image(source), true, false);
        CTerrainFilterBrush brush;
        brush.SetFalloff(new CGausianFalloffFunction());
        brush.SetMergeOp(new CTerrainMergeOp());
        brush.SetGaussianKernel(2.0f, 2.0f);
        brush.GetProperties()->m_Radius = kRadius;
        timer.TimeOurs([&] { Stroke(brush, layer); });

        // Copied before the plain span starts, so that side does not pay for it.
        std::vector<uint32_t> out = source;
        timer.TimePlain(
            [&]
            {
                ForEachRect(kRadius * float(kSide - 1),
                            [&](float, float, float, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
                            {
                                for (int32_t y = y0; y <= y1; ++y)
                                    for (int32_t x = x0; x <= x1; ++x)
                                    {
                                        float sum = 0.0f;
                                        for (int32_t ky = 0; ky < kw; ++ky)
                                        {
                                            // Repeats the border texel for reads past the edge: y
                                            // = 3 with ky = 0 gives -3, read as row 0. This stroke
                                            // stays clear of the border, but one nearer to it
                                            // would need the clamp.
                                            const int32_t sy =
                                                std::clamp(y + ky - half, 0, kSide - 1);
                                            for (int32_t kx = 0; kx < kw; ++kx)
                                            {
                                                const int32_t sx =
                                                    std::clamp(x + kx - half, 0, kSide - 1);
                                                // Reads from source and writes to out, so a texel
                                                // never sees smoothed neighbours, and overlapping
                                                // rectangles give the same result in whatever order.
                                                // Nothing divides by the weights' sum, so heights
                                                // keep their scale only if the kernel adds up to
                                                // one.
                                                sum += kernel[size_t(ky * kw + kx)] *
                                                       TexelHeightFraction(
                                                           source[size_t(sy) * kSide + size_t(sx)]);
                                            }
                                        }
                                        out[size_t(y) * kSide + size_t(x)] =
                                            EncodeFractionAsOpaqueColor(sum);
                                    }
                            });
            });
        benchmark::DoNotOptimize(out.data());
    }
    timer.Report(state);
}
BENCHMARK(BM_SmoothingStrokeAgainstPlainConvolution)->Unit(benchmark::kMillisecond);

void BM_RadialStrokeAgainstPlainLoop(benchmark::State& state)
{
    // Starts with zero alpha everywhere, so the first weight to reach a texel sets its alpha.
    const std::vector<uint32_t> source(size_t(kSide) * kSide, 0u);
    // The plain loop's own instance of the falloff class the brush gets, with the same radius, so
    // both sides share one weight formula.
    CSoftFalloffFunction falloff;
    bench_support::RatioTimer timer;
    for (auto _ : state)
    {
        CBitmapLayerDescriptor layer(nullptr);
        layer.SetTexture(Image(source), true, false);
        CRadialBrush brush;
        brush.SetFalloff(new CSoftFalloffFunction());
        brush.GetProperties()->m_Radius = kRadius;
        brush.GetProperties()->SetColour(1.0f, 0.5f, 0.25f, 1.0f);
        timer.TimeOurs([&] { Stroke(brush, layer); });

        std::vector<uint32_t> out = source;
        // Clears the top byte, leaving room for the alpha that is worked out per texel.
        const uint32_t colour = brush.GetProperties()->m_PackedColour & 0xFFFFFFu;
        const float s = float(kSide - 1);
        timer.TimePlain(
            [&]
            {
                ForEachRect(
                    std::max(kRadius * s, 0.5f),
                    [&](float a, float b, float cy, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
                    {
                        for (int32_t y = y0; y <= y1; ++y)
                            for (int32_t x = x0; x <= x1; ++x)
                            {
                                const CVector2 p = {float(x), float(y)};
                                // Measures from the nearest point of the segment, which gives the
                                // stroke round ends. The dab passes two equal end points, so the
                                // helper has to cope with a segment of no length.
                                const CVector2 c = ClosestPointOnSegment2D({a, cy}, {b, cy}, p);
                                // Dividing by s turns texel offsets into fractions of the side,
                                // the unit of kRadius: 6 texels become 0.0117, half the radius.
                                const float w =
                                    falloff.Weight((p.x - c.x) / s, (p.y - c.y) / s, kRadius);
                                // Leaves texels outside the falloff wholly untouched; without this
                                // they would still take the colour.
                                if (w <= 0.0f)
                                    continue;
                                uint32_t& texel = out[size_t(y) * kSide + size_t(x)];
                                // Keeps the stronger alpha, so overlapping segments neither add up
                                // nor fade earlier paint. A weight of 0.5 gives 127.5, cut to 127,
                                // and a texel already at 200 stays at 200.
                                const uint32_t alpha = std::max(
                                    texel >> 24, uint32_t(std::clamp(w * 255.0f, 0.0f, 255.0f)));
                                // The shift binds tighter than the or, so alpha lands in the top
                                // byte above the colour. A weight below 1/255 writes the colour
                                // with alpha 0 on a fresh texel.
                                texel = colour | alpha << 24;
                            }
                    });
            });
        benchmark::DoNotOptimize(out.data());
    }
    timer.Report(state);
}
BENCHMARK(BM_RadialStrokeAgainstPlainLoop)->Unit(benchmark::kMillisecond);
} // namespace
