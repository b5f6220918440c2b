// Frames, cameras, viewports, captures, render targets, locks and the cursor
// surface of the rasterizer on a real device (an offscreen window with Mesa's
// software GL).
#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "platform/DebugPrint.h"
#include "platform/Window.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxSurfaceUtil.h"
#include "platform/gfx/GfxTexture.h"
#include "render/CustomTextureEntry.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"
#include "render/EnvironmentContext.h"
#include "render/FixedTextureCache.h"
#include "render/FogParams.h"
#include "render/RenderContext.h"
#include "render/TextureFormatCodes.h"
#include "tests/render/RasterizerFixture.h"
#include "tests/support/DisplayModeList.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>

namespace
{

std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RasterizerFrames : public testing_support::RasterizerFixture
{
protected:
    void TearDown() override
    {
        m_Rasterizer.reset();
        m_Modes.reset();
        RasterizerFixture::TearDown();
    }

    // 800 x 600 shown in a 1024 x 768 mode.
    void StartLetterboxed()
    {
        m_Modes = std::make_unique<testing_support::CDisplayModeList>();
        m_Modes->AddAdapter("Offscreen", {testing_support::Mode32(1024, 768)});
        m_Settings.m_RenderOptions.m_bFullScreen = 1;
        m_Settings.m_RenderOptions.m_Width = 800;
        m_Settings.m_RenderOptions.m_Height = 600;
        m_Settings.m_RenderOptions.m_ColorDepth = 32;
        m_Rasterizer = std::make_unique<CD3DRasterizer>();
        ASSERT_TRUE(
            m_Rasterizer->Init(&m_Window, &m_Settings.m_RenderOptions, false, true, nullptr));
        ASSERT_TRUE(m_Rasterizer->IsLetterboxed());
    }

    platform::CGfxSurface* BackBuffer()
    {
        return m_Rasterizer->GetDevice()->m_DefaultTarget.m_pColor;
    }
    platform::CGfxSurface* CurrentTarget()
    {
        return m_Rasterizer->GetDevice()->m_CurrentTarget.m_pColor;
    }

    // One pixel of a surface, as 0x00RRGGBB.
    static uint32_t Pixel(platform::CGfxSurface* surface, int32_t x, int32_t y)
    {
        uint32_t value = 0;
        const platform::GfxRect rect{x, y, x + 1, y + 1};
        EXPECT_TRUE(surface->ReadPixels(rect, reinterpret_cast<uint8_t*>(&value), 4));
        return value & 0x00FFFFFFu;
    }

    // Installed only by the letterboxed start; the others see the machine's.
    std::unique_ptr<testing_support::CDisplayModeList> m_Modes;
    testing_support::TempDir m_Dir;
};
} // namespace

TEST_F(RasterizerFrames, LetterboxedViewportsAndPoints)
{
    StartLetterboxed();
    m_Rasterizer->SetViewport(nullptr);
    const platform::GfxViewport& v = Device()->GetViewport();
    EXPECT_EQ(v.X, 112u);
    EXPECT_EQ(v.Y, 84u);
    EXPECT_EQ(v.Width, 800u);
    EXPECT_EQ(v.Height, 600u);
    CBox box;
    m_Rasterizer->GetDevice()->GetViewport(box);
    EXPECT_EQ(box.min.x, 112.0f);
    EXPECT_EQ(box.min.y, 84.0f);
    EXPECT_EQ(box.min.z, 0.0f);
    EXPECT_EQ(box.max.x, 912.0f);
    EXPECT_EQ(box.max.y, 684.0f);
    EXPECT_EQ(box.max.z, 1.0f);

    // A box inside the picture moves with it and keeps its extent.
    const CBox part = {{10.0f, 20.0f, 0.25f}, {110.0f, 220.0f, 0.75f}};
    const CBox* moved = m_Rasterizer->LetterboxViewport(&part);
    EXPECT_EQ(moved->min.x, 122.0f);
    EXPECT_EQ(moved->min.y, 104.0f);
    EXPECT_EQ(moved->max.x, 222.0f);
    EXPECT_EQ(moved->max.y, 304.0f);
    EXPECT_EQ(moved->max.z, 0.75f);

    const int32_t centre[2] = {512, 384};
    int32_t content[2] = {};
    m_Rasterizer->ScreenToViewport(content, centre, true);
    EXPECT_EQ(content[0], 400);
    EXPECT_EQ(content[1], 300);
}

TEST_F(RasterizerFrames, TheFirstClearAfterAPresentClearsTheBars)
{
    StartLetterboxed();
    m_Rasterizer->Present();
    m_Rasterizer->SetViewport(nullptr); // the picture
    m_Rasterizer->Clear(true, true, 0xFF112233);
    EXPECT_EQ(Pixel(BackBuffer(), 5, 5), 0x112233u);     // bar
    EXPECT_EQ(Pixel(BackBuffer(), 512, 384), 0x112233u); // picture
    EXPECT_EQ(Device()->GetViewport().X, 112u);          // restored
    m_Rasterizer->Clear(true, true, 0xFF445566);
    EXPECT_EQ(Pixel(BackBuffer(), 5, 5), 0x112233u); // the bars keep theirs
    EXPECT_EQ(Pixel(BackBuffer(), 512, 384), 0x445566u);

    // A depth-only first clear still clears the colour, bars and picture.
    m_Rasterizer->Present();
    m_Rasterizer->Clear(true, false, 0xFF000000);
    EXPECT_EQ(Pixel(BackBuffer(), 5, 5), 0u);
    EXPECT_EQ(Pixel(BackBuffer(), 512, 384), 0u);
    m_Rasterizer->Clear(true, false, 0xFF777777);
    EXPECT_EQ(Pixel(BackBuffer(), 512, 384), 0u);
}

TEST_F(RasterizerFrames, CaptureWritesTheFrameAsBmpOrDds)
{
    StartWindowed();
    const std::filesystem::path dds = m_Dir.Path() / "Shot.DDS";
    const std::filesystem::path bmp = m_Dir.Path() / "shot.bmp";
    const std::filesystem::path replaced = m_Dir.Path() / "never.bmp";

    // A known frame: blue, with a red rectangle at the top left.
    const CBox corner = {{0.0f, 0.0f, 0.0f}, {40.0f, 30.0f, 1.0f}};
    auto drawFrame = [&]
    {
        m_Rasterizer->SetViewport(nullptr);
        m_Rasterizer->Clear(true, true, 0xFF0000FF);
        m_Rasterizer->SetViewport(&corner);
        m_Rasterizer->Clear(false, true, 0xFFFF0000);
        m_Rasterizer->SetViewport(nullptr);
    };

    drawFrame();
    m_Rasterizer->SetCaptureFileName(dds.c_str());
    EXPECT_TRUE(m_Rasterizer->Present());
    EXPECT_TRUE(m_Rasterizer->GetCaptureFileName().empty());
    const std::vector<uint8_t> ddsBytes = ReadFile(dds);
    ASSERT_GE(ddsBytes.size(), 4u);
    EXPECT_EQ(std::memcmp(ddsBytes.data(), "DDS ", 4), 0);

    drawFrame();
    m_Rasterizer->SetCaptureFileName(replaced.c_str());
    m_Rasterizer->SetCaptureFileName(bmp.c_str()); // the second name replaces the first
    EXPECT_TRUE(m_Rasterizer->Present());
    EXPECT_FALSE(std::filesystem::exists(replaced));
    const std::vector<uint8_t> bmpBytes = ReadFile(bmp);
    ASSERT_GE(bmpBytes.size(), 2u);
    EXPECT_EQ(bmpBytes[0], 'B');
    EXPECT_EQ(bmpBytes[1], 'M');
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    ASSERT_TRUE(
        platform::GfxDecodeImageFile(bmpBytes.data(), bmpBytes.size(), width, height, argb));
    ASSERT_EQ(width, 320u);
    ASSERT_EQ(height, 200u);
    EXPECT_EQ(argb[5 * width + 5] & 0xFFFFFFu, 0xFF0000u);     // inside the rectangle
    EXPECT_EQ(argb[29 * width + 39] & 0xFFFFFFu, 0xFF0000u);   // its last pixel
    EXPECT_EQ(argb[30 * width + 40] & 0xFFFFFFu, 0x0000FFu);   // just outside
    EXPECT_EQ(argb[199 * width + 319] & 0xFFFFFFu, 0x0000FFu); // far corner

    // A name that cannot be written: the frame is still shown.
    m_Rasterizer->SetCaptureFileName((m_Dir.Path() / "missing" / "x.bmp").c_str());
    EXPECT_TRUE(m_Rasterizer->Present());
    EXPECT_TRUE(m_Log.Contains("could not save the frame"));
}

TEST_F(RasterizerFrames, CameraSetsViewportAndTransforms)
{
    StartWindowed();
    CCameraView camera = CameraAlongX(1.2f, 1.0f, 500.0f);
    camera.m_XForm.position = {5.0f, 6.0f, 7.0f};
    const CBox half = {{0.0f, 0.0f, 0.0f}, {160.0f, 100.0f, 1.0f}};
    m_Rasterizer->SetCamera(&camera, &half);
    EXPECT_EQ(m_Rasterizer->GetCamera(), &camera);
    EXPECT_EQ(Device()->GetViewport().Width, 160u);

    const CMatrix4 projection = camera.GetProjectionMatrix();
    CMatrix4 view;
    camera.m_XForm.GetViewMatrix4(view);
    const platform::GfxMatrix& p = Device()->GetTransform(platform::GfxTransform::Projection);
    const platform::GfxMatrix& w = Device()->GetTransform(platform::GfxTransform::View);
    const platform::GfxMatrix& t = Device()->GetTransform(platform::GfxTransform::Texture1);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(p.m[r * 4 + c], projection.m[r][c]);
            EXPECT_EQ(w.m[r * 4 + c], view.m[r][c]);
            // The rotation of the view, transposed, without translation.
            const float expected =
                (r < 3 && c < 3) ? view.m[c][r] : (r == 3 && c == 3 ? view.m[3][3] : 0.0f);
            EXPECT_EQ(t.m[r * 4 + c], expected) << r << " " << c;
        }
    EXPECT_EQ(std::memcmp(&t, &Device()->GetTransform(platform::GfxTransform::Texture2), sizeof(t)),
              0);

    ASSERT_TRUE(m_Rasterizer->BeginFrame());
    m_Rasterizer->EndFrame();
    EXPECT_EQ(m_Rasterizer->GetCamera(), nullptr); // forgotten with the frame
}

TEST_F(RasterizerFrames, CubeMapTransformFollowsEveryNewView)
{
    StartWindowed();
    // Each camera in turn, the first one again last: the reflection
    // transform is the rotation of the view just set, never an earlier one.
    CCameraView cameras[3] = {CameraAlongX(1.2f, 1.0f, 500.0f), CameraAlongX(1.2f, 1.0f, 500.0f),
                              CameraAlongX(1.2f, 1.0f, 500.0f)};
    cameras[1].m_XForm.RotateAboutZ(0.7f);
    cameras[1].m_XForm.RotateAboutX(0.3f);
    cameras[2].m_XForm.RotateAboutY(-1.1f);
    cameras[2].m_XForm.position = {1.0f, 2.0f, 3.0f};
    const int order[] = {0, 1, 1, 2, 0};
    for (int which : order)
    {
        m_Rasterizer->SetCamera(&cameras[which], nullptr);
        CMatrix4 view;
        cameras[which].m_XForm.GetViewMatrix4(view);
        const platform::GfxMatrix& t = Device()->GetTransform(platform::GfxTransform::Texture1);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
            {
                const float expected =
                    (r < 3 && c < 3) ? view.m[c][r] : (r == 3 && c == 3 ? view.m[3][3] : 0.0f);
                EXPECT_EQ(t.m[r * 4 + c], expected) << which << ": " << r << " " << c;
            }
        EXPECT_EQ(
            std::memcmp(&t, &Device()->GetTransform(platform::GfxTransform::Texture2), sizeof(t)),
            0)
            << which;
    }
}

TEST_F(RasterizerFrames, RenderTargetsTexturesAndCubeFaces)
{
    StartWindowed();
    CMaterial target;
    target.InitFromPixels(nullptr, 4, 64, 64, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "target");
    const int32_t index = m_Rasterizer->CreateCustomTexture(
        target.GetTextureBitmap(), kFormatA8R8G8B8, 64, 64, 1, true, false, true, false, false);
    ASSERT_GE(index, 0);
    EXPECT_EQ(m_Rasterizer->CreateCustomTexture(target.GetTextureBitmap(), kFormatA8R8G8B8, 64, 64,
                                                1, true, false, false, false, false),
              index); // the bitmap's own entry again
    EXPECT_EQ(m_Rasterizer->GetTextureState(target.GetTextureBitmap()), 1u); // not drawn yet
    CCustomTextureEntry* entry = m_Rasterizer->GetTextureCache()->GetCustomEntry(index);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_bLockable, 0); // render targets never are

    // Into the texture, with the shared depth surface of its size.
    ASSERT_TRUE(m_Rasterizer->SwitchRenderTarget(&target, -1, 0, true, nullptr));
    EXPECT_EQ(m_Rasterizer->GetLockedSurfaceInfo()->m_Width, 64u);
    EXPECT_NE(m_Rasterizer->GetDevice()->m_CurrentTarget.m_pDepth, nullptr);
    EXPECT_EQ(Device()->GetRenderState(platform::GfxRenderState::ZFunc),
              CD3DRasterizer::kCompareLessEqual);
    m_Rasterizer->Clear(true, true, 0xFF00FF00);
    EXPECT_EQ(m_Rasterizer->GetTextureState(target.GetTextureBitmap()), 0u);

    // Back: the back buffer is untouched and the texture holds the clear.
    EXPECT_TRUE(m_Rasterizer->SwitchRenderTarget(nullptr, -1, 0, false, nullptr));
    EXPECT_EQ(CurrentTarget(), BackBuffer());
    EXPECT_EQ(m_Rasterizer->GetLockedSurfaceInfo()->m_Width, 320u);
    platform::CGfxSurface* level = entry->m_pTexture->GetSurfaceLevel(0);
    EXPECT_EQ(Pixel(level, 10, 10), 0x00FF00u);
    level->Release();

    // A cube map: each face in turn, and face 6 is the back buffer again.
    const int32_t cube = m_Rasterizer->CreateCustomTexture(nullptr, kFormatA8R8G8B8, 32, 32, 1,
                                                           true, false, false, true, false);
    ASSERT_GE(cube, 0);
    ASSERT_TRUE(m_Rasterizer->SwitchRenderTarget(nullptr, cube, 2, false, nullptr));
    EXPECT_EQ(m_Rasterizer->GetLockedSurfaceInfo()->m_Width, 32u);
    EXPECT_EQ(CurrentTarget()->GetFace(), 2u);
    EXPECT_TRUE(m_Rasterizer->SwitchRenderTarget(nullptr, cube, 6, false, nullptr));
    EXPECT_EQ(CurrentTarget(), BackBuffer());
    // An index that is no cube, or no entry at all: refused, target kept.
    EXPECT_FALSE(m_Rasterizer->SwitchRenderTarget(nullptr, index, 1, false, nullptr));
    EXPECT_FALSE(m_Rasterizer->SwitchRenderTarget(nullptr, 99, 1, false, nullptr));
    EXPECT_EQ(CurrentTarget(), BackBuffer());
}

TEST_F(RasterizerFrames, TargetsThatAreNotRenderTargetsAreRefused)
{
    StartWindowed();
    ASSERT_TRUE(m_Rasterizer->SwitchRenderTarget(nullptr, -1, 0, false, nullptr));

    // A material whose bitmap never became a texture: no target, and the
    // back buffer stays current.
    CMaterial plain;
    plain.InitFromPixels(nullptr, 4, 16, 16, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "plain");
    m_Log.Clear();
    EXPECT_FALSE(m_Rasterizer->SwitchRenderTarget(&plain, -1, 0, false, nullptr));
    EXPECT_EQ(m_Log.Text(), "No D3D Texture!\n");
    CMaterial empty;
    EXPECT_FALSE(m_Rasterizer->SwitchRenderTarget(&empty, -1, 0, false, nullptr));
    EXPECT_EQ(CurrentTarget(), BackBuffer());

    // A texture that is not a render target.
    ASSERT_GE(m_Rasterizer->CreateCustomTexture(plain.GetTextureBitmap(), kFormatA8R8G8B8, 16, 16,
                                                1, false, false, false, false, true),
              0);
    m_Log.Clear();
    EXPECT_FALSE(m_Rasterizer->SwitchRenderTarget(&plain, -1, 0, false, nullptr));
    EXPECT_EQ(m_Log.Text(), "Not A Render Target!\n");
    EXPECT_EQ(CurrentTarget(), BackBuffer());
}

TEST_F(RasterizerFrames, CustomTexturesComeAndGo)
{
    StartWindowed();
    // The first format the device takes is used.
    EXPECT_EQ(m_Rasterizer->CreateCustomTextureWithFormats(nullptr, {0xDEAD, kFormatA8R8G8B8}, 64,
                                                           64, 1, false, true, false, false, true),
              0);
    EXPECT_EQ(m_Rasterizer->CreateCustomTextureWithFormats(nullptr, {0xDEAD}, 64, 64, 1, false,
                                                           true, false, false, true),
              -1);
    EXPECT_EQ(m_Rasterizer->GetCustomTextureInfo(0), 1u);
    EXPECT_EQ(m_Rasterizer->GetCustomTextureInfo(1), 2u); // no such entry

    // A released entry's place goes to the next one.
    m_Rasterizer->ReleaseCustomTexture(-1); // ignored
    m_Rasterizer->ReleaseCustomTexture(0);
    EXPECT_EQ(m_Rasterizer->GetCustomTextureInfo(0), 2u);
    m_Log.Clear();
    EXPECT_EQ(m_Rasterizer->CreateCustomTexture(nullptr, kFormatA8R8G8B8, 32, 16, 1, false, false,
                                                false, false, true),
              0);
    EXPECT_EQ(m_Log.Text(),
              "CreateCustomTextureEntry: Replacing Released Entry (64x64) with new (32x16)\n");

    // A bitmap's pixels go up with it; a reset keeps the entry and uploads
    // them again. (Managed, so that the test can read the texture.)
    CMaterial material;
    const uint32_t pixels[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
    material.InitFromPixels(pixels, 4, 2, 2, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "pixels");
    const int32_t index = m_Rasterizer->CreateCustomTexture(
        material.GetTextureBitmap(), kFormatA8R8G8B8, 2, 2, 1, false, false, false, false, true);
    ASSERT_GE(index, 0);
    EXPECT_EQ(m_Rasterizer->GetTextureState(material.GetTextureBitmap()), 0u);
    m_Rasterizer->RecreateDeviceResources();
    EXPECT_EQ(m_Rasterizer->GetTextureState(material.GetTextureBitmap()), 0u);
    platform::CGfxSurface* level =
        m_Rasterizer->GetTextureCache()->GetCustomEntry(index)->m_pTexture->GetSurfaceLevel(0);
    EXPECT_EQ(Pixel(level, 1, 1), 0xA0B0C0u);
    level->Release();

    // The bitmap going first unlinks itself from its entry.
    material.ReleaseTextures();
    EXPECT_EQ(m_Rasterizer->GetCustomTextureInfo(index), 2u);
}

TEST_F(RasterizerFrames, BackBufferLocksReadBackAndWriteBack)
{
    StartWindowed();
    m_Rasterizer->Clear(true, true, 0xFF336699);
    CLockedSurfaceInfo* info = m_Rasterizer->LockBackBuffer();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(m_Rasterizer->LockBackBuffer(), nullptr); // one lock at a time
    EXPECT_EQ(info->m_Width, 320u);
    EXPECT_EQ(info->m_BytesPerPixel, 4u);
    ASSERT_GE(info->m_Pitch, 320u * 4);
    auto* row = static_cast<uint32_t*>(info->m_Bits);
    EXPECT_EQ(row[7] & 0xFFFFFFu, 0x336699u);
    auto* row3 =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(info->m_Bits) + 3 * info->m_Pitch);
    row3[4] = 0xFFABCDEF;
    m_Rasterizer->UnlockBackBuffer();
    EXPECT_EQ(m_Rasterizer->GetLockedSurfaceInfo()->m_Bits, nullptr);
    EXPECT_EQ(Pixel(BackBuffer(), 4, 3), 0xABCDEFu);
    EXPECT_EQ(Pixel(BackBuffer(), 5, 3), 0x336699u);
    m_Rasterizer->UnlockBackBuffer(); // nothing to unlock: harmless

    // The depth buffer locks too.
    CLockedSurfaceInfo* depth = m_Rasterizer->LockDepthBuffer();
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->m_Width, 320u);
    m_Rasterizer->UnlockDepthBuffer();
}

TEST_F(RasterizerFrames, LetterboxedLocksStartAtThePicture)
{
    StartLetterboxed();
    m_Rasterizer->Clear(true, true, 0xFF000000);
    CLockedSurfaceInfo* info = m_Rasterizer->LockBackBuffer();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_Width, 800u);
    EXPECT_EQ(info->m_Height, 600u);
    static_cast<uint32_t*>(info->m_Bits)[0] = 0xFF00FF00;
    m_Rasterizer->UnlockBackBuffer();
    EXPECT_EQ(Pixel(BackBuffer(), 112, 84), 0x00FF00u);
    EXPECT_EQ(Pixel(BackBuffer(), 111, 84), 0u);
}

TEST_F(RasterizerFrames, CursorSurfaceFollowsItsSizeAndGoesWithAReset)
{
    StartWindowed();
    EXPECT_TRUE(m_Rasterizer->HasNoCursorSurface());
    m_Rasterizer->RestoreCursor(); // no image: the device gets none
    CLockedSurfaceInfo record;
    ASSERT_TRUE(m_Rasterizer->LockCursorSurface(32, record));
    EXPECT_EQ(record.m_Width, 32u);
    EXPECT_EQ(record.m_Format, kFormatA8R8G8B8);
    std::memset(record.m_Bits, 0xFF, size_t(record.m_Pitch) * 32);
    m_Rasterizer->SetCursorHotSpot(3, 4);
    EXPECT_FALSE(m_Rasterizer->HasNoCursorSurface());
    m_Rasterizer->RestoreCursor();
    m_Rasterizer->SetCursorPosition(10, 10, true);

    // Another size makes a new surface.
    ASSERT_TRUE(m_Rasterizer->LockCursorSurface(64, record));
    EXPECT_EQ(record.m_Width, 64u);
    m_Rasterizer->SetCursorHotSpot(0, 0);

    m_Rasterizer->RecreateDeviceResources();
    EXPECT_TRUE(m_Rasterizer->HasNoCursorSurface());
}

TEST_F(RasterizerFrames, FogColourShowsAtTheFarPlane)
{
    StartWindowed();
    CRenderContext context;
    CEnvironmentContext environment;
    environment.CreateEnvironment(false);
    context.Init(m_Rasterizer.get(), &environment);
    CFogParams fog;
    fog.SetDefaults();
    fog.m_FogDistance = 100.0f;
    fog.m_FogColor = {.b = 0x40, .g = 0x80, .r = 0xC0, .a = 0xFF};
    context.SetFogParameters(fog);
    context.SetCameraAndViewport(CameraAlongX(std::numbers::pi_v<float> / 2.0f, 1.0f, 100.0f),
                                 nullptr);
    m_Rasterizer->SetCullMode(false);

    ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
    context.Clear(true, true, 0xFF000000);
    // A large white triangle at the far plane over the left half, and a
    // small one close by on the right.
    context.DrawTriangle({99.9f, 300.0f, 300.0f}, {99.9f, 300.0f, -300.0f}, {99.9f, 5.0f, 0.0f},
                         0xFFFFFFFF, nullptr);
    context.DrawTriangle({2.0f, -1.0f, 0.5f}, {2.0f, -1.0f, -0.5f}, {2.0f, -1.5f, 0.0f}, 0xFFFFFFFF,
                         nullptr);
    context.EndPass();

    // Far: all fog. Near: the triangle's own white (within rounding of the
    // lighting range).
    EXPECT_EQ(Pixel(BackBuffer(), 60, 100), 0xC08040u);
    const uint32_t near = Pixel(BackBuffer(), 250, 100);
    EXPECT_GE(near & 0xFF, 0xF0u);
    EXPECT_LT(near & 0xFF, 0x100u);
    EXPECT_EQ(Pixel(BackBuffer(), 318, 2), 0u); // cleared, nothing drawn
    EXPECT_EQ(m_Rasterizer->GetFrameStats()[0], 2u);
    context.SetEnvironmentContext(nullptr);
    context.DetachRasterizer();
}
