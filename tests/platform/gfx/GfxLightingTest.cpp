/*
 * These tests check the platform graphics device by drawing small patches with known inputs and
 * comparing the pixels read back with colours worked out by hand. The fixture opens a scene and
 * sets a shared baseline of states, then a test adds lights or textures, draws patches and samples
 * the frame. Samples come from a cached copy of the back buffer, so a test that draws again after
 * sampling has to empty that copy first. Further tests cover light limits, display mode
 * enumeration, caps and gamma, refused device creation and cursor checks, mostly through return
 * values and error text.
 */
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxDisplayModeSource.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxTexture.h"
#include "tests/support/GfxTestContext.h"

#include <epoxy/gl.h>

#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace platform;
using testing_support::CGfxTestContext;
using testing_support::ColorDistance;

namespace
{
// Member order must match kLitFvf, position first and then normal, because the device reads these
// 24 bytes by that layout. The size of the struct is also the stride passed to the draw call.
struct LitVertex
{
    float x, y, z;
    float nx, ny, nz;
};
constexpr uint32_t kLitFvf = kGfxFvfXYZ | kGfxFvfNormal;

// Row-vector projection with near plane 1 and far plane 100. Depth becomes q * (z - 1) and w
// becomes z, so z = 1 maps to 0 and z = 100 maps to 100 / 100 = 1. x and y keep unit scale, which
// gives the 90-degree view that PixelAt relies on.
GfxMatrix Perspective()
{
    GfxMatrix m;
    const float q = 100.0f / 99.0f;
    const float values[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, q, 1, 0, 0, -q, 0};
    std::memcpy(m.m, values, sizeof(values));
    return m;
}

class GfxLightingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs against a missing
        // device.
        ASSERT_NE(m_Context.Device(), nullptr);
        m_Context->BeginScene();
        // With culling off, the winding order of the patch corners does not matter.
        m_Context->SetRenderState(GfxRenderState::CullMode, uint32_t(GfxCull::None));
        m_Context->SetTransform(GfxTransform::Projection, Perspective());
        m_Context->SetTextureStageState(0, GfxStageState::ColorOp,
                                        uint32_t(GfxTextureOp::SelectArg2));
        m_Context->Clear(0, nullptr, kGfxClearTarget | kGfxClearZBuffer, 0xFF000000, 1.0f, 0);
    }

    // A square facing the camera 10 units ahead, at a spot of the screen,
    // whose vertices share one normal.
    void Patch(float x, float y, const float normal[3])
    {
        // The square is 2 units wide at depth 10, or 0.2 of the clip range, so it covers about 6
        // of the 64 pixels. Patches whose centres are 5 units apart therefore do not overlap.
        const LitVertex v[4] = {{x - 1, y + 1, 10, normal[0], normal[1], normal[2]},
                                {x + 1, y + 1, 10, normal[0], normal[1], normal[2]},
                                {x + 1, y - 1, 10, normal[0], normal[1], normal[2]},
                                {x - 1, y - 1, 10, normal[0], normal[1], normal[2]}};
        m_Context->SetFVF(kLitFvf);
        // The assertion only leaves this helper. The calling test carries on and then fails on its
        // pixel checks as well.
        ASSERT_TRUE(
            m_Context->DrawPrimitiveUP(GfxPrimitiveType::TriangleFan, 2, v, sizeof(LitVertex)));
    }

    // Screen pixel of a point 10 units ahead (90-degree view, 64 pixels).
    uint32_t PixelAt(float x, float y)
    {
        // The frame is read once and reused for later samples. Patches drawn afterwards stay
        // unseen until m_Pixels is cleared.
        if (m_Pixels.empty())
            m_Pixels = m_Context.ReadBackBuffer();
        // The point (-5, 5) gives column (-0.5 + 1) * 32 = 16 and row (1 - 0.5) * 32 = 16. Rows
        // count downwards, hence the flipped sign of y.
        const int sx = int(std::lround((x / 10.0f + 1.0f) * 32.0f));
        const int sy = int(std::lround((1.0f - y / 10.0f) * 32.0f));
        return m_Pixels[size_t(sy) * 64 + size_t(sx)];
    }

    // Packs an opaque ARGB value. Channels are clamped first, so a sum of light terms above 1
    // saturates instead of spilling into the neighbouring channel.
    static uint32_t Color(float r, float g, float b)
    {
        auto byte = [](float v)
        { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        return 0xFF000000u | (byte(r) << 16) | (byte(g) << 8) | byte(b);
    }

    CGfxTestContext m_Context;
    std::vector<uint32_t> m_Pixels;
};

TEST_F(GfxLightingTest, DirectionalAndPointLightsWithMaterial)
{
    GfxMaterial material;
    material.Diffuse = {0.8f, 0.6f, 0.4f, 1.0f};
    material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    m_Context->SetMaterial(material);
    m_Context->SetRenderState(GfxRenderState::Ambient, 0xFF202020);
    // The diffuse colour has to come from the material, since LitVertex carries no colour of its
    // own.
    m_Context->SetRenderState(GfxRenderState::DiffuseMaterialSource,
                              uint32_t(GfxMaterialSource::Material));
    GfxLight sun;
    sun.Type = GfxLightType::Directional;
    sun.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    sun.Direction[0] = 0.0f;
    sun.Direction[1] = 0.0f;
    sun.Direction[2] = 1.0f; // shining away from the camera
    ASSERT_TRUE(m_Context->SetLight(0, sun));
    ASSERT_TRUE(m_Context->LightEnable(0, true));
    const float facing[3] = {0, 0, -1};
    // A unit normal whose cosine against the reversed light direction is 0.8, so this patch gets
    // 80 percent of the diffuse term.
    const float tilted[3] = {0, 0.6f, -0.8f};
    const float away[3] = {0, 0, 1};
    Patch(-5, 5, facing);
    Patch(0, 5, tilted);
    Patch(5, 5, away);
    const float ambient = 32.0f / 255.0f;
    // Red is 0.8 * 255 + 32 = 236, green 185 and blue 134. The ambient term is added in full
    // because the material's ambient colour is white.
    EXPECT_LE(ColorDistance(PixelAt(-5, 5), Color(0.8f + ambient, 0.6f + ambient, 0.4f + ambient)),
              2);
    EXPECT_LE(ColorDistance(PixelAt(0, 5), Color(0.8f * 0.8f + ambient, 0.6f * 0.8f + ambient,
                                                 0.4f * 0.8f + ambient)),
              2);
    EXPECT_LE(ColorDistance(PixelAt(5, 5), Color(ambient, ambient, ambient)), 2);

    // A point light beside the patch, with attenuation 1 / (1 + 0.1 d).
    m_Context->LightEnable(0, false);
    GfxLight lamp;
    lamp.Type = GfxLightType::Point;
    lamp.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    lamp.Position[0] = 0.0f;
    lamp.Position[1] = -5.0f;
    lamp.Position[2] = 6.0f; // 4 units in front of the patch at (0, -5, 10)
    lamp.Range = 100.0f;
    lamp.Attenuation0 = 1.0f;
    lamp.Attenuation1 = 0.1f;
    m_Context->SetLight(1, lamp);
    m_Context->LightEnable(1, true);
    Patch(0, -5, facing);
    // Out of range: only the ambient term.
    lamp.Range = 2.0f;
    // The first lamp patch has already been drawn with range 100, so this change affects only the
    // next one. The nearest corner of that patch is sqrt(33), about 5.7 units, from the lamp and
    // so beyond the range of 2.
    m_Context->SetLight(1, lamp);
    Patch(5, -5, facing);
    // Lit per vertex: every corner is sqrt(18) from the lamp, 4 of it along the normal.
    const float distance = std::sqrt(18.0f);
    // Cosine 0.943 times falloff 0.702 gives about 0.662, so red is near 204 * 0.662 + 32 = 167.
    // Lighting the centre pixel itself, at distance 4, would give about 178, which the tolerance
    // of 3 tells apart.
    const float attenuation = (4.0f / distance) / (1.0f + 0.1f * distance);
    // The cached frame dates from the directional checks and does not contain the two lamp
    // patches.
    m_Pixels.clear();
    EXPECT_LE(ColorDistance(PixelAt(0, -5),
                            Color(0.8f * attenuation + ambient, 0.6f * attenuation + ambient,
                                  0.4f * attenuation + ambient)),
              3);
    EXPECT_LE(ColorDistance(PixelAt(5, -5), Color(ambient, ambient, ambient)), 2);
    EXPECT_FALSE(m_Context->GetLightEnable(0));
}

TEST_F(GfxLightingTest, AtMostEightLightsAreEnabled)
{
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_TRUE(m_Context->LightEnable(i, true));
    // The limit counts lights that are on, not their indices: index 8 is refused as a ninth light,
    // then accepted once light 3 has been switched off.
    EXPECT_FALSE(m_Context->LightEnable(8, true));
    EXPECT_TRUE(m_Context->LightEnable(3, false));
    EXPECT_TRUE(m_Context->LightEnable(8, true));
}

TEST_F(GfxLightingTest, CameraSpaceReflectionPicksCubeFaces)
{
    const uint32_t faceColors[6] = {0xFFFF0000, 0xFF00FFFF, 0xFF00FF00,
                                    0xFFFF00FF, 0xFF0000FF, 0xFFFFFF00};
    CGfxTexture* cube =
        m_Context->CreateCubeTexture(2, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed);
    for (uint32_t face = 0; face < 6; ++face)
    {
        GfxLockedRect locked;
        // Rows are found through the returned pitch in bytes, which need not equal the 8 bytes
        // that two texels take.
        ASSERT_TRUE(cube->LockCubeRect(GfxCubeFace(face), 0, locked, nullptr, 0));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.Bits) +
                                            y * locked.Pitch)[x] = faceColors[face];
        cube->UnlockCubeRect(GfxCubeFace(face), 0);
    }
    // Lighting is off and the stage selects the texture alone, so the pixel is exactly one face
    // colour and can be compared without a tolerance.
    m_Context->SetRenderState(GfxRenderState::Lighting, 0);
    m_Context->SetTexture(0, cube);
    m_Context->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg1));
    m_Context->SetTextureStageState(0, GfxStageState::TexCoordIndex,
                                    kGfxTexGenCameraSpaceReflection);
    m_Context->SetTextureStageState(0, GfxStageState::TextureTransformFlags,
                                    kGfxTexTransformCount3);
    // Looking straight at a patch that faces the camera: the view ray comes
    // back towards the camera (-Z face).
    const float facing[3] = {0, 0, -1};
    Patch(0, 0, facing);
    EXPECT_EQ(PixelAt(0, 0), faceColors[5]);
    // The texture matrix turns reflections: here z becomes x.
    GfxMatrix turn;
    // With row vectors this swaps x and z, so the reflection (0, 0, -1) becomes (-1, 0, 0).
    const float values[16] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    std::memcpy(turn.m, values, sizeof(values));
    m_Context->SetTransform(GfxTransform::Texture0, turn);
    Patch(0, 0, facing);
    // The second patch covers the first at equal depth, so the check needs both a fresh read and a
    // draw that replaces the earlier pixels.
    m_Pixels.clear();
    EXPECT_EQ(PixelAt(0, 0), faceColors[1]); // -X
    m_Context->SetTexture(0, nullptr);
    cube->Release();
}

// --- Display modes ---------------------------------------------------------------------

class FakeDisplays final : public IGfxDisplayModeSource
{
public:
    uint32_t GetAdapterCount() override { return 1; }
    std::string GetAdapterDescription(uint32_t adapter) override
    {
        return adapter == 0 ? "Test display" : "";
    }
    bool GetCurrentMode(uint32_t adapter, GfxDisplayMode& mode) override
    {
        // The mode is filled in even for an unknown adapter; only the return value tells whether
        // it applies.
        mode = {1024, 768, 60, GfxFormat::X8R8G8B8};
        return adapter == 0;
    }
    void GetModes(uint32_t adapter, std::vector<GfxDisplayMode>& modes) override
    {
        // Clearing first leaves an unknown adapter with an empty list rather than the caller's old
        // entries.
        modes.clear();
        if (adapter == 0)
            modes = {{640, 480, 60, GfxFormat::R5G6B5},
                     {800, 600, 60, GfxFormat::X8R8G8B8},
                     {1024, 768, 60, GfxFormat::X8R8G8B8},
                     {1024, 768, 75, GfxFormat::X8R8G8B8}};
    }
};

TEST(GfxDisplayModes, ATestSourceReplacesSdlAndModesFilterByFormat)
{
    FakeDisplays fake;
    SetGfxDisplayModeSource(&fake);
    EXPECT_EQ(GetGfxDisplayModeSource().GetAdapterDescription(0), "Test display");
    // Modes that differ only in refresh rate count separately, so 1024x768 contributes two of the
    // three. The match is exact: asking for A8R8G8B8 below does not return the X8R8G8B8 modes.
    EXPECT_EQ(GfxEnumerateModes(0, GfxFormat::X8R8G8B8).size(), 3u);
    EXPECT_EQ(GfxEnumerateModes(0, GfxFormat::R5G6B5).size(), 1u);
    EXPECT_TRUE(GfxEnumerateModes(0, GfxFormat::A8R8G8B8).empty());
    EXPECT_TRUE(GfxEnumerateModes(1, GfxFormat::X8R8G8B8).empty());
    // The fake lives on this stack frame, so it must be unregistered before the test returns. The
    // checks above are non-fatal, so this line is reached even when one fails.
    SetGfxDisplayModeSource(nullptr);
    EXPECT_NE(&GetGfxDisplayModeSource(), &fake);
}

TEST_F(GfxLightingTest, DeviceReportsItsModeCapsAndGamma)
{
    GfxDisplayMode mode;
    EXPECT_TRUE(m_Context->GetDisplayMode(mode));
    EXPECT_GT(mode.Width, 0u);
    const GfxCaps& caps = m_Context->GetCaps();
    EXPECT_GE(caps.GlVersion, 33u);
    EXPECT_EQ(caps.VertexShaderVersion & 0xFFFF, 0x0101u);
    EXPECT_GE(caps.MaxTextureWidth, 2048u);
    // Tests rasterize on the CPU, where anisotropic filtering is not offered:
    // its taps would multiply every frame's cost.
    EXPECT_EQ(caps.MaxAnisotropy, 1u);
    EXPECT_FALSE(caps.MinAnisotropic || caps.MagAnisotropic);
    EXPECT_EQ(m_Context->GetAvailableTextureMem() <= 256ull * 1024 * 1024, true);
    // A gamma ramp is applied when the frame is shown.
    GfxGammaRamp ramp;
    // Entries rise from 0 at i = 0 to 65535 at i = 255, with the midtones lifted: i = 128 gives
    // roughly 47900 rather than 32900.
    for (int i = 0; i < 256; ++i)
        ramp.Red[i] = ramp.Green[i] = ramp.Blue[i] =
            uint16_t(std::lround(65535.0 * std::pow(i / 255.0, 1.0 / 2.2)));
    EXPECT_TRUE(m_Context->SetGammaRamp(ramp));
    GfxGammaRamp back;
    m_Context->GetGammaRamp(back);
    EXPECT_EQ(std::memcmp(&back, &ramp, sizeof(ramp)), 0);
    // SetUp began the scene, so it is ended here before the frame is presented.
    m_Context->EndScene();
    EXPECT_TRUE(m_Context->Present());
    // No patch was drawn in this frame, and neither the clear nor showing it with a gamma ramp may
    // count as a draw call.
    EXPECT_EQ(m_Context->GetLastFrameCounters().DrawCalls, 0u);
}

TEST(GfxDeviceCreation, RefusesWindowsItCannotDrawIn)
{
    CGfxTestContext context; // keeps SDL's video up
    std::string error;
    EXPECT_EQ(CGfxDevice::Create(nullptr, GfxPresentParams{}, GfxDeviceOptions{}, &error), nullptr);
    EXPECT_EQ(error, "no window");
    SDL_Window* plain = SDL_CreateWindow("plain", 0, 0, 32, 32, SDL_WINDOW_HIDDEN);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(CGfxDevice::Create(plain, GfxPresentParams{}, GfxDeviceOptions{}, &error), nullptr);
    EXPECT_NE(error.find("SDL_WINDOW_OPENGL"), std::string::npos);
    SDL_DestroyWindow(plain);
    // A back-buffer format that cannot be drawn into.
    SDL_Window* window =
        SDL_CreateWindow("gl", 0, 0, 32, 32, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    // This window does have the OpenGL flag, so the format is the only thing left to refuse, and
    // the error has to name it.
    GfxPresentParams params;
    params.BackBufferFormat = GfxFormat::DXT1;
    EXPECT_EQ(CGfxDevice::Create(window, params, GfxDeviceOptions{}, &error), nullptr);
    EXPECT_NE(error.find("DXT1"), std::string::npos);
    SDL_DestroyWindow(window);
}

TEST_F(GfxLightingTest, CursorImagesAreCheckedBeforeTheSystemSeesThem)
{
    CGfxSurface* wrongFormat =
        m_Context->CreateOffscreenPlainSurface(16, 16, GfxFormat::R5G6B5, GfxPool::Scratch);
    CGfxSurface* image =
        m_Context->CreateOffscreenPlainSurface(16, 16, GfxFormat::A8R8G8B8, GfxPool::Scratch);
    // The hot spot is valid here, so only the format can cause the refusal. The next call swaps
    // this round: the format is accepted, but column 16 is one past the last column, 15.
    EXPECT_FALSE(m_Context->SetCursorProperties(0, 0, wrongFormat));
    EXPECT_FALSE(m_Context->SetCursorProperties(16, 0, image)); // hot spot outside
    // The offscreen driver has no cursors at all; the default one stays.
    EXPECT_TRUE(m_Context->SetCursorProperties(0, 0, nullptr));
    wrongFormat->Release();
    image->Release();
}

} // namespace
