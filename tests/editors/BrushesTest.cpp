#include "editors/Brushes.h"
#include "core/InputEvent.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "terrain/BitmapLayers.h"
#include "terrain/LayerMergeOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int32_t kSide = 64;

// A 64 x 64 layer with the identity transform: one world unit spans the
// layer, so a radius r covers r x 63 texels.
struct TestLayer
{
    CBitmapLayerDescriptor layer{nullptr};
    explicit TestLayer(uint32_t fill = 0u)
    {
        std::vector<uint32_t> pixels(size_t(kSide) * kSide, fill);
        auto* texture = new CMaterial();
        texture->InitFromPixels(pixels.data(), 4, kSide, kSide, kArgbRed, kArgbGreen, kArgbBlue,
                                kArgbAlpha, 0, "Layer");
        layer.SetTexture(texture, true, false);
    }
    uint32_t* Pixels()
    {
        return reinterpret_cast<uint32_t*>(layer.GetTexture()->GetTextureBitmap()->GetLevelData(0));
    }
    uint32_t At(int32_t x, int32_t y) { return Pixels()[y * kSide + x]; }
};

CInputEvent LayerEvent(int32_t control, float x, float y, float value = 1.0f)
{
    CInputEvent event;
    event.m_Control = control;
    event.m_X = x;
    event.m_Y = y;
    event.m_Value = value;
    event.m_Flags = kInputFlagLayerCoords;
    return event;
}

// Records the segments instead of painting them.
class RecordingBrush : public CFlowingBrush
{
public:
    void DrawSegment(CBitmapLayerDescriptor*, const CVector2& from, const CVector2& to, float,
                     float) override
    {
        segments.push_back({from, to});
    }
    struct Segment
    {
        CVector2 from, to;
    };
    std::vector<Segment> segments;
};
} // namespace

TEST(Brushes, FalloffWeights)
{
    CPencilFalloffFunction pencil;
    CSoftFalloffFunction soft;
    CSoftFalloffFunction softInner;
    softInner.m_InnerFraction = 0.5f;
    CGausianFalloffFunction gauss;
    CPointFalloffFunction point;
    CPointFalloffFunction pointSquared;
    pointSquared.m_Exponent = 2.0f;
    struct Case
    {
        const char* name;
        const CFalloffFunction* f;
        float x, y, r, expected;
    } cases[] = {
        {"pencil inside", &pencil, 0.3f, 0.0f, 1.0f, 1.0f},
        {"pencil at rim", &pencil, 0.0f, 2.0f, 2.0f, 0.0f},
        {"soft centre", &soft, 0.0f, 0.0f, 1.0f, 1.0f},
        {"soft half radius", &soft, 0.5f, 0.0f, 1.0f, 0.75f},
        {"soft at rim", &soft, 0.0f, 1.0f, 1.0f, 0.0f},
        {"soft outside", &soft, 1.1f, 0.0f, 1.0f, 0.0f},
        {"soft inner plateau", &softInner, 0.3f, 0.4f, 1.0f, 1.0f},
        {"soft past inner", &softInner, 0.0f, 0.75f, 1.0f, 1.0f - (0.5625f - 0.25f) / 0.75f},
        {"gauss centre", &gauss, 0.0f, 0.0f, 3.0f, 0.98312f},
        {"gauss rim", &gauss, 3.0f, 0.0f, 3.0f, 0.0f},
        {"gauss outside", &gauss, 3.1f, 0.0f, 3.0f, 0.0f},
        {"point at rim", &point, 0.6f, 0.8f, 1.0f, 0.0f},
        {"point half", &point, 0.0f, 0.5f, 1.0f, 0.5f},
        {"point squared half", &pointSquared, 0.5f, 0.0f, 1.0f, 0.25f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.f->Weight(c.x, c.y, c.r), c.expected, 1e-4f) << c.name;
}

TEST(Brushes, QuadrantGridAndMortonCodes)
{
    EXPECT_EQ(MortonCode(3, 5), 39u);
    EXPECT_EQ(MortonCode(0, 0), 0u);
    EXPECT_EQ(MortonCode(0xFFFF, 0), 0x55555555u);

    CQuadrantGrid grid(-1.0f);
    grid.Set(2, 1, 5.0f);
    grid.Set(-1, -3, 7.0f);
    EXPECT_EQ(grid.Get(2, 1), 5.0f);
    EXPECT_EQ(grid.Get(-1, -3), 7.0f);
    // Growing to reach a cell fills the gap with the default; the four
    // quadrants are separate.
    EXPECT_EQ(grid.Get(1, 1), -1.0f);
    EXPECT_EQ(grid.Get(-2, 1), -1.0f);
    EXPECT_FALSE(grid.Has(-5, 4));
    EXPECT_EQ(grid.ExtentPositiveX(), 3);
    EXPECT_EQ(grid.ExtentNegativeX(), 2);
    EXPECT_EQ(grid.ExtentPositiveY(), 2);
    EXPECT_EQ(grid.ExtentNegativeY(), 3);
}

TEST(Brushes, FilterKernels)
{
    CBaseFilterBrush brush;
    EXPECT_FALSE(brush.SetKernelSize(0, 3));
    EXPECT_EQ(brush.GetKernelWidth(), 0);
    EXPECT_TRUE(brush.GetKernelWeights().empty());

    // Width 0.5 reaches floor(1.5) = 1 texel each way.
    brush.SetGaussianKernel(0.5f, 0.5f);
    ASSERT_EQ(brush.GetKernelWidth(), 3);
    ASSERT_EQ(brush.GetKernelHeight(), 3);
    const std::vector<float>& w = brush.GetKernelWeights();
    float sum = 0.0f;
    for (float v : w)
        sum += v;
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    EXPECT_GT(w[4], w[1]);
    EXPECT_NEAR(w[0], w[8], 1e-6f);
    EXPECT_NEAR(w[1], w[3], 1e-6f);
    EXPECT_NEAR(w[1] / w[4], std::exp(-2.0f), 1e-5f);

    // A grid of ones over -2..2 is a 5 x 5 box average.
    CQuadrantGrid ones;
    for (int32_t y = -2; y <= 2; ++y)
        for (int32_t x = -2; x <= 2; ++x)
            ones.Set(x, y, 1.0f);
    brush.SetKernelFromGrid(ones);
    ASSERT_EQ(brush.GetKernelWidth(), 5);
    for (float v : brush.GetKernelWeights())
        EXPECT_NEAR(v, 1.0f / 25.0f, 1e-6f);
}

TEST(Brushes, FlowingBrushInput)
{
    TestLayer t;
    RecordingBrush brush;
    // Outside the layer square: consumed, but no stroke.
    EXPECT_TRUE(brush.HandleInput(&t.layer, LayerEvent(kBrushControlButton, 1.2f, 0.5f)));
    EXPECT_EQ(brush.GetStrokeState(), 0);
    EXPECT_TRUE(brush.segments.empty());
    // A move without a stroke and any event in screen coordinates are left
    // for others.
    EXPECT_FALSE(brush.HandleInput(&t.layer, LayerEvent(kBrushControlMove, 0.5f, 0.5f)));
    CInputEvent screen = LayerEvent(kBrushControlButton, 0.5f, 0.5f);
    screen.m_Flags = 0;
    EXPECT_FALSE(brush.HandleInput(&t.layer, screen));

    // Press: a dab; move: a segment; release where the move ended: nothing.
    EXPECT_TRUE(brush.HandleInput(&t.layer, LayerEvent(kBrushControlButton, 0.25f, 0.25f)));
    EXPECT_EQ(brush.GetStrokeState(), 1);
    EXPECT_TRUE(brush.HandleInput(&t.layer, LayerEvent(-kBrushControlMove, 0.5f, 0.25f)));
    EXPECT_TRUE(brush.HandleInput(&t.layer, LayerEvent(-kBrushControlButton, 0.5f, 0.25f)));
    EXPECT_EQ(brush.GetStrokeState(), 0);
    ASSERT_EQ(brush.segments.size(), 2u);
    EXPECT_EQ(brush.segments[0].from.x, 0.25f);
    EXPECT_EQ(brush.segments[0].to.x, 0.25f);
    EXPECT_EQ(brush.segments[1].from.x, 0.25f);
    EXPECT_EQ(brush.segments[1].to.x, 0.5f);

    // A release away from the last point adds the last segment.
    brush.HandleInput(&t.layer, LayerEvent(kBrushControlButton, 0.1f, 0.1f));
    brush.HandleInput(&t.layer, LayerEvent(-kBrushControlButton, 0.2f, 0.1f));
    ASSERT_EQ(brush.segments.size(), 4u);
    EXPECT_EQ(brush.segments[3].to.x, 0.2f);
}

TEST(Brushes, RadialDabPaintsInsideTheRadiusOnly)
{
    TestLayer t(0x00000000u);
    CRadialBrush brush;
    ASSERT_TRUE(brush.AcceptsLayer(&t.layer));
    brush.SetFalloff(new CSoftFalloffFunction());
    brush.GetProperties()->m_Radius = 10.0f / 63.0f;
    brush.GetProperties()->SetColour(1.0f, 0.0f, 0.0f, 1.0f);
    const CVector2 centre = {32.0f / 63.0f, 32.0f / 63.0f};
    brush.DrawSegment(&t.layer, centre, centre, 1.0f, 1.0f);

    EXPECT_EQ(t.At(32, 32), 0xFFFF0000u);
    // Half the radius out: soft weight 0.75.
    EXPECT_EQ(t.At(37, 32), 0xBFFF0000u);
    EXPECT_EQ(t.At(32, 27) >> 24, 0xBFu);
    // At and past the rim: untouched.
    EXPECT_EQ(t.At(42, 32), 0u);
    EXPECT_EQ(t.At(32, 45), 0u);
    EXPECT_EQ(t.At(0, 0), 0u);
    EXPECT_TRUE(t.layer.GetTexture()->GetTextureBitmap()->GetFlags() &
                CTextureBitmap::kPixelsChanged);

    // A weaker dab never lowers the coverage already reached.
    brush.GetProperties()->SetColour(0.0f, 0.0f, 1.0f, 0.5f);
    brush.DrawSegment(&t.layer, centre, centre, 1.0f, 1.0f);
    EXPECT_EQ(t.At(32, 32), 0xFF0000FFu);
    EXPECT_EQ(t.At(37, 32), 0xBF0000FFu);

    // A dab at a layer corner stays inside the texture.
    brush.DrawSegment(&t.layer, {0.0f, 0.0f}, {0.0f, 0.0f}, 1.0f, 1.0f);
    EXPECT_EQ(t.At(0, 0) & 0xFFFFFFu, 0xFFu);
}

TEST(Brushes, StrokeAlongASegmentCoversItsLength)
{
    TestLayer t;
    CRadialBrush brush;
    brush.GetProperties()->m_Radius = 2.5f / 63.0f;
    brush.GetProperties()->SetColour(0.0f, 1.0f, 0.0f, 1.0f);
    brush.HandleInput(&t.layer, LayerEvent(kBrushControlButton, 10.0f / 63.0f, 20.0f / 63.0f));
    brush.HandleInput(&t.layer, LayerEvent(kBrushControlMove, 50.0f / 63.0f, 20.0f / 63.0f));
    brush.HandleInput(&t.layer, LayerEvent(-kBrushControlButton, 50.0f / 63.0f, 20.0f / 63.0f));
    for (int32_t x = 10; x <= 50; ++x)
        EXPECT_EQ(t.At(x, 22), 0xFF00FF00u) << x;
    EXPECT_EQ(t.At(30, 23), 0u);
    EXPECT_EQ(t.At(7, 20), 0u);
    // With the nearest-endpoint flag only the two ends are painted.
    TestLayer ends;
    brush.m_bNearestEndpoint = true;
    brush.DrawSegment(&ends.layer, {10.0f / 63.0f, 20.0f / 63.0f}, {50.0f / 63.0f, 20.0f / 63.0f},
                      1.0f, 1.0f);
    EXPECT_EQ(ends.At(10, 20), 0xFF00FF00u);
    EXPECT_EQ(ends.At(50, 20), 0xFF00FF00u);
    EXPECT_EQ(ends.At(30, 20), 0u);
}

TEST(Brushes, EraserClearsOnlyWhereTheFalloffReaches)
{
    TestLayer t(0xFF123456u);
    CEraserBrush eraser;
    eraser.SetFalloff(new CPointFalloffFunction());
    eraser.GetProperties()->m_Radius = 4.0f / 63.0f;
    eraser.GetProperties()->SetColour(0.0f, 0.0f, 0.0f, 0.0f);
    eraser.DrawSegment(&t.layer, {0.5f, 0.5f}, {0.5f, 0.5f}, 1.0f, 1.0f);
    // 31.5 texels: the four nearest texels lie inside the radius.
    EXPECT_EQ(t.At(31, 31), 0u);
    EXPECT_EQ(t.At(32, 32), 0u);
    // Exactly 4 texels from the centre: weight 0, unchanged.
    EXPECT_EQ(t.At(36, 28), 0xFF123456u);
    EXPECT_EQ(t.At(20, 20), 0xFF123456u);
}

TEST(Brushes, MergeBrushPaintsThroughTheStrokeTexture)
{
    TestLayer t(0xFF000000u);
    CRadialBrush brush;
    brush.SetMergeOp(new CTextureMergeOp());
    brush.GetProperties()->m_Radius = 3.0f / 63.0f;
    brush.GetProperties()->SetColour(1.0f, 1.0f, 1.0f, 1.0f);
    brush.HandleInput(&t.layer, LayerEvent(kBrushControlButton, 0.5f, 0.5f));
    ASSERT_NE(brush.GetStrokeTexture(), nullptr);
    ASSERT_NE(brush.GetStrokeStart(), nullptr);
    EXPECT_STREQ(brush.GetStrokeStart()->GetName(), "Stroke Start");
    // The plain merge copies the stroke texture into the layer.
    EXPECT_EQ(t.At(32, 32), 0xFFFFFFFFu);
    EXPECT_EQ(t.At(10, 10), 0xFF000000u);
    brush.HandleInput(&t.layer, LayerEvent(-kBrushControlButton, 0.5f, 0.5f));
    EXPECT_EQ(brush.GetStrokeTexture(), nullptr);
    EXPECT_EQ(brush.GetStrokeStart(), nullptr);
}

TEST(Brushes, FilterBrushSmoothsFromTheStrokeStart)
{
    // A single raised texel in a flat height layer, stroke on the merge
    // path so that the stroke-start copy exists.
    TestLayer t(EncodeFractionAsOpaqueColor(0.0f));
    t.Pixels()[32 * kSide + 32] = EncodeFractionAsOpaqueColor(0.9f);
    CTerrainFilterBrush brush;
    brush.SetMergeOp(new CTextureMergeOp());
    brush.SetKernelSize(3, 3);
    CQuadrantGrid ones;
    for (int32_t y = -1; y <= 1; ++y)
        for (int32_t x = -1; x <= 1; ++x)
            ones.Set(x, y, 1.0f);
    brush.SetKernelFromGrid(ones);
    brush.GetProperties()->m_Radius = 3.0f / 63.0f;
    brush.GetProperties()->SetColour(0.0f, 0.0f, 0.0f, 1.0f);
    brush.HandleInput(&t.layer, LayerEvent(kBrushControlButton, 32.0f / 63.0f, 32.0f / 63.0f));
    EXPECT_NEAR(TexelHeightFraction(t.At(32, 32)), 0.1f, 1e-4f);
    EXPECT_NEAR(TexelHeightFraction(t.At(33, 33)), 0.1f, 1e-4f);
    EXPECT_NEAR(TexelHeightFraction(t.At(34, 32)), 0.0f, 1e-6f);
    // A second pass over covered texels filters nothing again.
    brush.HandleInput(&t.layer, LayerEvent(kBrushControlMove, 33.0f / 63.0f, 32.0f / 63.0f));
    EXPECT_NEAR(TexelHeightFraction(t.At(32, 32)), 0.1f, 1e-4f);
    brush.HandleInput(&t.layer, LayerEvent(-kBrushControlButton, 33.0f / 63.0f, 32.0f / 63.0f));
}

TEST(Brushes, HeightBrushes)
{
    // Heights span 10 world units: a raise of depth 0.25 with radius 4
    // adds 1 unit, 0.1 of the range.
    TestLayer t(EncodeFractionAsOpaqueColor(0.2f));
    CXForm& toLayer = const_cast<CXForm&>(t.layer.GetWorldToLayer());
    toLayer.orientation.row[2] = {0.0f, 0.0f, 0.1f};
    CTerrainRadialBrush raise;
    raise.GetProperties()->m_Radius = 4.0f;
    raise.GetProperties()->SetColour(0.0f, 0.0f, 0.0f, 1.0f);
    raise.DrawSegment(&t.layer, {0.5f, 0.5f}, {0.5f, 0.5f}, 1.0f, 1.0f);
    EXPECT_NEAR(TexelHeightFraction(t.At(0, 0)), 0.3f, 1e-5f);

    // The flatten brush takes the mean under the brush at the anchor.
    TestLayer f(EncodeFractionAsOpaqueColor(0.0f));
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 32; x < kSide; ++x)
            f.Pixels()[y * kSide + x] = EncodeFractionAsOpaqueColor(0.5f);
    CTerrainFlattenBrush flatten;
    flatten.GetProperties()->m_Radius = 0.2f;
    // Anchor from the layer copy of the click, drag start from the plain one.
    EXPECT_TRUE(
        flatten.HandleInput(&f.layer, LayerEvent(kBrushControlButton, 31.5f / 63.0f, 0.5f)));
    EXPECT_EQ(flatten.GetStrokeState(), 0);
    CInputEvent plain = LayerEvent(kBrushControlButton, 100.0f, 100.0f);
    plain.m_Flags = 0;
    EXPECT_TRUE(flatten.HandleInput(&f.layer, plain));
    EXPECT_EQ(flatten.GetStrokeState(), 1);
    EXPECT_NEAR(flatten.m_TargetHeight, 0.25f, 1e-3f);
    plain.m_Control = kBrushControlMove;
    plain.m_Y = 100.0f - 100.0f; // dragged 100 pixels up: t = 1
    EXPECT_TRUE(flatten.HandleInput(&f.layer, plain));
    // The stroke paints the layer directly: near the anchor, at full weight,
    // both halves reach the mean.
    EXPECT_NEAR(TexelHeightFraction(f.At(31, 32)), 0.25f, 2e-3f);
    EXPECT_NEAR(TexelHeightFraction(f.At(32, 32)), 0.25f, 2e-3f);
    plain.m_Control = -kBrushControlButton;
    EXPECT_TRUE(flatten.HandleInput(&f.layer, plain));
    EXPECT_EQ(flatten.GetStrokeState(), 0);
}
