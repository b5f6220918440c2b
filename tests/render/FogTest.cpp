#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "render/FogParams.h"
#include "render/FogState.h"
#include "tests/render/RecordingRasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace
{
CFogParams Defaults()
{
    CFogParams p;
    p.SetDefaults();
    return p;
}

CFogParams Layered(float bottom, float top)
{
    CFogParams p = Defaults();
    p.m_FogDistance = 1000.0f;
    p.m_LayerDistance = 250.0f;
    p.m_UseLayeredFog = 1;
    p.m_LayerBottom = bottom;
    p.m_LayerTop = top;
    p.m_FogColor = {.b = 50, .g = 100, .r = 200, .a = 255};
    p.m_LayerInsideColor = {.b = 100, .g = 0, .r = 0, .a = 255};
    return p;
}

CCameraView CameraAt(const CVector3& position)
{
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    camera.m_XForm.position = position;
    return camera;
}

uint8_t RampAlpha(CFogState& fog, uint32_t x, uint32_t y)
{
    return fog.GetRampMaterial()->GetTextureBitmap()->GetTexel(x, y, 0).a;
}
} // namespace

TEST(FogParams, DefaultsAreTheRecordsDefaults)
{
    const CFogParams p = Defaults();
    EXPECT_EQ(p.m_FogDistance, 1000000.0f);
    EXPECT_EQ(p.m_FarClipPlane, 1000.0f);
    EXPECT_EQ(p.m_LODScalar, 1.0f);
    EXPECT_EQ(p.m_FogColor.GetWord(), 0xFFFFFFFFu);
    EXPECT_EQ(p.m_OffsetCoefficient, 0.0f);
    EXPECT_EQ(p.m_UseLayeredFog, 0u);
    EXPECT_EQ(p.m_LayerBottom, 0.0f);
    EXPECT_EQ(p.m_LayerTop, 0.0f);
    EXPECT_EQ(p.m_LayerDistance, 100000.0f);
    EXPECT_EQ(p.m_LayerInsideColor.GetWord(), 0xFFFFFFFFu);
}

TEST(FogParams, DistancesBlendHarmonicallyTheRestLinearly)
{
    struct Case
    {
        float a, b, expected;
    } cases[] = {
        {100.0f, 300.0f, 150.0f}, // not 200
        {0.0f, 100.0f, 200.0f},   // a non-positive side is infinitely far
        {-5.0f, 0.0f, 0.0f},      // both infinitely far stay so
    };
    for (const Case& c : cases)
    {
        CFogParams a = Defaults(), b = Defaults(), out;
        a.m_FogDistance = a.m_LayerDistance = a.m_FarClipPlane = c.a;
        b.m_FogDistance = b.m_LayerDistance = b.m_FarClipPlane = c.b;
        out.Lerp(a, b, 0.5f);
        EXPECT_FLOAT_EQ(out.m_FogDistance, c.expected) << c.a << " " << c.b;
        EXPECT_FLOAT_EQ(out.m_LayerDistance, c.expected);
        EXPECT_FLOAT_EQ(out.m_FarClipPlane, c.expected);
    }

    CFogParams a = Defaults(), b = Defaults();
    a.m_LODScalar = 0.0f;
    b.m_LODScalar = 1.0f;
    a.m_LayerTop = 10.0f;
    b.m_LayerTop = 30.0f;
    b.m_UseLayeredFog = 1;
    a.m_FogColor = {0, 0, 0, 0};
    b.m_FogColor = {.b = 100, .g = 200, .r = 255, .a = 255};
    CFogParams out;
    CFogParams::Blend(out, a, b, 0.25f);
    EXPECT_FLOAT_EQ(out.m_LODScalar, 0.25f);
    EXPECT_FLOAT_EQ(out.m_LayerTop, 15.0f);
    EXPECT_EQ(out.m_UseLayeredFog, 1u); // either side has it
    EXPECT_EQ(out.m_FogColor.b, 25);
    EXPECT_EQ(out.m_FogColor.g, 50);
    EXPECT_EQ(out.m_FogColor.r, 63);
    EXPECT_EQ(out.m_FogColor.a, 63);

    // The output may be one of the inputs.
    a.Lerp(a, b, 1.0f);
    EXPECT_EQ(a.m_FogColor.GetWord(), b.m_FogColor.GetWord());
}

TEST(FogState, UnsetStateHasNoFog)
{
    CFogState fog;
    EXPECT_FALSE(fog.IsEnabled());
    EXPECT_EQ(fog.GetFogFactor({5000000.0f, 0.0f, 0.0f}), 1.0f);
    EXPECT_EQ(fog.GetLayeredFogFactor({0.0f, 0.0f, -100.0f}), 1.0f);
    EXPECT_EQ(fog.ComputeFogFactor(1.0f, 1.0e9f), 1.0f);
    EXPECT_EQ(fog.ComputeRawFogFactor(1.0f, 1.0e9f), 1.0f);
    EXPECT_EQ(fog.GetFogRange(), 0.0f);
    // Following a camera does nothing until parameters arrive.
    fog.SetCamera(CameraAt({1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(fog.GetFogFactor({5000000.0f, 0.0f, 0.0f}), 1.0f);
}

TEST(FogState, DistanceFogValues)
{
    CFogState fog;
    fog.SetParams(Defaults());
    fog.SetCamera(CameraAt({0.0f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(fog.GetFogFactor({500000.0f, 0.0f, 0.0f}), 0.5f);
    // Depth is measured along the view direction only.
    EXPECT_FLOAT_EQ(fog.GetFogFactor({500000.0f, 123456.0f, -2000.0f}), 0.5f);
    EXPECT_FLOAT_EQ(fog.GetFogFactor({3000000.0f, 0.0f, 0.0f}), 0.0f);
    EXPECT_FLOAT_EQ(fog.GetFogFactor({-10.0f, 0.0f, 0.0f}), 1.0f);

    // Least fog everywhere: the floor applies to the clamped factor only.
    CFogParams thick = Defaults();
    thick.m_OffsetCoefficient = 0.25f;
    fog.SetParams(thick);
    EXPECT_FLOAT_EQ(fog.ComputeFogFactor(1.0f, 0.0f), 0.75f);
    EXPECT_FLOAT_EQ(fog.ComputeRawFogFactor(1.0f, 0.0f), 1.0f);

    // A fog distance of 0 is far away, not a division by zero.
    CFogParams none = Defaults();
    none.m_FogDistance = 0.0f;
    none.m_LayerDistance = -1.0f;
    fog.SetParams(none);
    EXPECT_EQ(fog.GetFogRange(), 100000.0f);
    EXPECT_EQ(fog.GetInvFogRange(), 0.00001f);
    EXPECT_EQ(fog.GetLayerRange(), 100000.0f);
    EXPECT_EQ(fog.GetInvLayerRange(), 0.00001f);
}

TEST(FogState, DistancesScaleWithTheSettingsQualityAtLowDetail)
{
    CSettings settings;
    settings.m_RenderOptions.m_DistanceScale = 0.0f;
    CSettings* previous = CSettings::GetActive();
    CSettings::SetActive(&settings);
    CFogParams p = Defaults();
    p.m_LODScalar = 0.5f;
    CFogState fog;
    fog.SetParams(p);
    EXPECT_FLOAT_EQ(fog.GetFogRange(), 500000.0f);
    EXPECT_FLOAT_EQ(fog.GetLayerRange(), 50000.0f);
    EXPECT_FLOAT_EQ(fog.GetFarClip(), 500.0f);
    settings.m_RenderOptions.m_DistanceScale = 1.0f;
    fog.SetParams(p);
    EXPECT_FLOAT_EQ(fog.GetFogRange(), 1000000.0f);
    CSettings::SetActive(previous);
}

TEST(FogState, LayerFactorAndCameraInsideTheLayer)
{
    CFogState fog;
    fog.SetParams(Layered(0.0f, 100.0f));
    EXPECT_FLOAT_EQ(fog.GetInvLayerThickness(), 0.01f);
    EXPECT_FLOAT_EQ(fog.GetLayeredFogFactor({0.0f, 0.0f, 150.0f}), 0.0f);
    EXPECT_FLOAT_EQ(fog.GetLayeredFogFactor({0.0f, 0.0f, 75.0f}), 0.25f);
    EXPECT_FLOAT_EQ(fog.GetLayeredFogFactor({0.0f, 0.0f, -5.0f}), 1.0f);

    // Halfway down the layer: half the way to the inside colour, half the
    // least fog.
    CFogParams p = Layered(0.0f, 100.0f);
    p.m_OffsetCoefficient = 0.4f;
    fog.SetParams(p);
    fog.SetCamera(CameraAt({0.0f, 0.0f, 50.0f}));
    EXPECT_FLOAT_EQ(fog.GetCameraLayerFactor(), 0.5f);
    EXPECT_FLOAT_EQ(fog.GetMinFog(), 0.2f);
    const CColor c = fog.GetCurrentColor();
    EXPECT_EQ(c.r, 100); // 200 toward 0
    EXPECT_EQ(c.g, 50);  // 100 toward 0
    EXPECT_EQ(c.b, 75);  // 50 toward 100

    // A layer of no thickness: everything below its top is deep inside.
    fog.SetParams(Layered(0.0f, 0.0f));
    EXPECT_EQ(fog.GetInvLayerThickness(), 100000.0f);
    EXPECT_EQ(fog.GetLayeredFogFactor({0.0f, 0.0f, 0.5f}), 0.0f);
    EXPECT_EQ(fog.GetLayeredFogFactor({0.0f, 0.0f, -0.00001f}), 1.0f);

    // Without a ramp the layer blends the two inverse ranges.
    fog.SetParams(Layered(0.0f, 100.0f));
    EXPECT_FLOAT_EQ(fog.ComputeFogFactor(0.0f, 500.0f), 0.5f); // fog range 1000
    EXPECT_FLOAT_EQ(fog.ComputeFogFactor(1.0f, 125.0f), 0.5f); // layer range 250
}

TEST(FogState, RampTexelsFollowTheRangesAndColours)
{
    testing_support::CRecordingRasterizer rasterizer;
    CFogState fog;
    fog.SetParams(Layered(0.0f, 100.0f));
    fog.PrepareRamp(&rasterizer);

    CMaterial* ramp = fog.GetRampMaterial();
    ASSERT_NE(ramp, nullptr);
    EXPECT_STREQ(ramp->GetName(), "FogTexture");
    EXPECT_EQ(rasterizer.m_Formats, (std::vector<uint32_t>{29, 21, 26}));
    EXPECT_EQ(rasterizer.TakeLog(), (std::vector<std::string>{"CreateCustomTexture 128x128"}));
    EXPECT_EQ(ramp->m_MaterialFlags & 0xF0000u, 0x30000u); // clamped, not mirrored
    EXPECT_EQ(ramp->m_MaterialFlags & CMaterial::kBlendGroupMask, 0x100000u);
    CTextureBitmap* bitmap = ramp->GetTextureBitmap();
    EXPECT_TRUE(bitmap->GetFlags() & CTextureBitmap::kPixelsChanged);
    EXPECT_TRUE(bitmap->GetFlags() & CTextureBitmap::kPinnedStorage);

    // Row 0: distance fog in the fog colour, full at the far edge.
    const CColor top = bitmap->GetTexel(10, 0, 0);
    EXPECT_EQ(top.r, 200);
    EXPECT_EQ(top.g, 100);
    EXPECT_EQ(top.b, 50);
    EXPECT_EQ(RampAlpha(fog, 0, 0), 0);
    EXPECT_EQ(RampAlpha(fog, 64, 0), uint8_t(255.0f * std::pow(0.5f, 1.75f)));
    EXPECT_EQ(RampAlpha(fog, 127, 0), 255);
    // Last row: the inside colour, full at the layer range (a quarter of the
    // way) on a steep curve.
    const CColor bottom = bitmap->GetTexel(10, 127, 0);
    EXPECT_EQ(bottom.r, 0);
    EXPECT_EQ(bottom.b, 100);
    const float k = (250.0f + 0.0001f) / (1000.0f + 0.0001f);
    EXPECT_NEAR(RampAlpha(fog, 16, 127), 255.0f * std::pow(16.0f / (128.0f * k), 0.2f), 1.0f);
    EXPECT_EQ(RampAlpha(fog, 40, 127), 255);

    // Unchanged ranges and colours: nothing is rebuilt.
    bitmap->ClearFlags(CTextureBitmap::kPixelsChanged);
    bitmap->SetPixel(64, 0, {1, 2, 3, 4});
    fog.RebuildRamp(&rasterizer);
    EXPECT_FALSE(bitmap->GetFlags() & CTextureBitmap::kPixelsChanged);
    EXPECT_EQ(RampAlpha(fog, 64, 0), 4);
    EXPECT_TRUE(rasterizer.TakeLog().empty()); // the texture exists

    // Only the fog colour changes: every row is rebuilt.
    CFogParams p = Layered(0.0f, 100.0f);
    p.m_FogColor = {.b = 10, .g = 20, .r = 30, .a = 255};
    fog.SetParams(p);
    fog.RebuildRamp(&rasterizer);
    EXPECT_TRUE(bitmap->GetFlags() & CTextureBitmap::kPixelsChanged);
    EXPECT_EQ(RampAlpha(fog, 64, 0), uint8_t(255.0f * std::pow(0.5f, 1.75f)));
    EXPECT_EQ(bitmap->GetTexel(3, 0, 0).r, 30);
    EXPECT_EQ(bitmap->GetTexel(3, 127, 0).b, 100);
}

TEST(FogState, RampLookupStaysAVisibility)
{
    testing_support::CRecordingRasterizer rasterizer;
    CFogState fog;
    fog.SetParams(Layered(0.0f, 100.0f));
    fog.PrepareRamp(&rasterizer);
    // Above the layer at the camera: the ramp's first texel, no fog.
    EXPECT_FLOAT_EQ(fog.ComputeFogFactor(0.0f, 0.0f), 1.0f);
    // Row 0 halfway along (column 63 and the next): the distance curve.
    const float a63 = float(RampAlpha(fog, 63, 0)) / 255.0f;
    const float a64 = float(RampAlpha(fog, 64, 0)) / 255.0f;
    const float g = 63.3f / 127.0f;
    const float expected = 1.0f - (a63 + (a64 - a63) * (g * 128.0f - 63.0f));
    EXPECT_NEAR(fog.ComputeFogFactor(0.0f, g * 1000.0f), expected, 1e-5f);
    // Just short of the far edge the lookup's fraction reaches past the last
    // texel; the visibility is still clamped to 0 rather than going negative.
    const float nearEdge = 1000.0f * (126.5f / 127.0f);
    EXPECT_EQ(fog.ComputeFogFactor(0.0f, nearEdge), 0.0f);
    EXPECT_GE(fog.ComputeRawFogFactor(0.0f, nearEdge), 0.0f);

    // A failed texture: the ramp is still computed, and kept for later.
    testing_support::CRecordingRasterizer failing;
    failing.m_bFailTextures = true;
    CFogState other;
    other.SetParams(Layered(0.0f, 100.0f));
    other.PrepareRamp(&failing);
    EXPECT_EQ(other.GetRampMaterial()->GetTextureBitmap()->GetTextureLink(), nullptr);
    EXPECT_EQ(RampAlpha(other, 127, 0), 255);
    other.RebuildRamp(&failing);
    EXPECT_EQ(failing.TakeLog().size(), 2u); // asked again
}

// A level's weather may give any distance: a denormal one whose inverse
// overflows, a layer too far to see or distances that are not numbers. The
// ranges stay finite and every ramp row keeps its gradient, thickening away
// from the camera.
TEST(FogState, RampsOfExtremeDistancesKeepTheirGradient)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, float> cases[] = {
        {0.001f, 3e38f}, {1e-45f, 100000.0f}, {1000.0f, 1e-45f}, {inf, 250.0f},
        {1000.0f, inf},  {nan, 250.0f},       {1000.0f, nan},    {-5.0f, 0.0f},
    };
    testing_support::CRecordingRasterizer rasterizer;
    for (const auto& [fogDistance, layerDistance] : cases)
    {
        SCOPED_TRACE(testing::Message() << fogDistance << ", " << layerDistance);
        CFogParams p = Layered(0.0f, 5.0f);
        p.m_FogDistance = fogDistance;
        p.m_LayerDistance = layerDistance;
        CFogState fog;
        fog.SetParams(p);
        for (float v :
             {fog.GetFogRange(), fog.GetInvFogRange(), fog.GetLayerRange(), fog.GetInvLayerRange()})
            EXPECT_TRUE(std::isfinite(v) && v > 0.0f) << v;
        fog.PrepareRamp(&rasterizer);
        EXPECT_EQ(RampAlpha(fog, 0, 0), 0);
        EXPECT_EQ(RampAlpha(fog, 127, 0), 255);
        for (uint32_t y = 0; y < CFogState::kRampSize; ++y)
            for (uint32_t x = 1; x < CFogState::kRampSize; ++x)
                ASSERT_LE(RampAlpha(fog, x - 1, y), RampAlpha(fog, x, y)) << x << ", " << y;
        for (float depth : {0.0f, 1.0f, 1e6f})
        {
            const float visibility = fog.ComputeFogFactor(0.5f, depth);
            EXPECT_TRUE(visibility >= 0.0f && visibility <= 1.0f) << depth;
        }
    }
}
