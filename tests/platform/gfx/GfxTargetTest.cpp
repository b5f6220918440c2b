// ctest-labels: threads
#include "platform/gfx/GfxBuffer.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxSurfaceUtil.h"
#include "platform/gfx/GfxTexture.h"
#include "tests/support/GfxTestContext.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

using namespace platform;
using testing_support::CGfxTestContext;
using testing_support::ColorDistance;
using testing_support::kTlFvf;
using testing_support::TlVertex;

namespace
{
// These tests drive a graphics device through render targets, cube maps, a reset, resource
// creation on another thread and image conversion, and check exact pixel values. The shared
// fixture opens a scene with depth off. A test then selects what stage 0 outputs, draws
// pixel-aligned squares and copies the back buffer or a surface into 32-bit ARGB words to compare.
// Stage, texture and vertex format settings persist between draws, so a test must set them again
// after a reset. Surfaces, textures and buffers are released by hand, and textures are unbound
// first where they were bound for drawing.
struct CubeVertex
{
    float x, y, z, rhw;
    float direction[3];
};
// Must describe CubeVertex in member order: a pre-transformed position of four floats, then
// texture coordinate set 0 with three floats instead of the usual two. A change to either one
// needs the same change in the other, because the draws pass sizeof(CubeVertex) as the stride.
constexpr uint32_t kCubeFvf = kGfxFvfXYZRHW | GfxFvfTexCount(1) | GfxFvfTexSize(0, 3);

class GfxTargetTest : public ::testing::Test
{
protected:
    // Leaves the scene open for the test body, so a test that resets or presents has to end it
    // first. Depth testing is off so that later squares overwrite earlier ones whatever their
    // depth.
    void SetUp() override
    {
        ASSERT_NE(m_Context.Device(), nullptr);
        m_Context->BeginScene();
        m_Context->SetRenderState(GfxRenderState::ZEnable, 0);
    }

    // Corners lie half a pixel before whole coordinates because pixel centres sit on integers:
    // -0.5 to 15.5 covers exactly pixels 0 to 15. The ASSERT leaves only this helper on failure,
    // and the calling test goes on.
    void Quad(float x0, float y0, float x1, float y1, uint32_t color)
    {
        ASSERT_TRUE(m_Context.DrawQuad(x0, y0, x1, y1, color));
    }

    // Stage 0 passes on its second argument, so the colour given to Quad is what lands in the
    // target. The choice stays in force until TextureOnly replaces it or the device is reset.
    void ColorOnly() { m_Context.SelectStage0(GfxTextureOp::SelectArg2); }
    void TextureOnly() { m_Context.SelectStage0(GfxTextureOp::SelectArg1); }

    // Returns the rows tightly packed, so pixel (x, y) is at y * width + x whatever pitch the
    // surface itself uses. It checks with EXPECT because a gtest ASSERT cannot be used in a
    // function that returns a value.
    std::vector<uint32_t> ReadSurface(CGfxSurface* surface)
    {
        std::vector<uint32_t> argb(size_t(surface->GetWidth()) * surface->GetHeight());
        EXPECT_TRUE(surface->ReadPixels(
            GfxRect{0, 0, int32_t(surface->GetWidth()), int32_t(surface->GetHeight())},
            reinterpret_cast<uint8_t*>(argb.data()), surface->GetWidth() * 4));
        return argb;
    }

    CGfxTestContext m_Context;
};

// Checks one render target three ways: copied to system memory, locked directly, and sampled as a
// texture. The coloured band sits off-centre in the top-left corner, so a vertical or horizontal
// flip on any of these paths would move it and fail the test.
TEST_F(GfxTargetTest, RenderTargetIsDrawnReadBackAndSampled)
{
    CGfxTexture* target = m_Context->CreateTexture(32, 32, 1, kGfxUsageRenderTarget,
                                                   GfxFormat::A8R8G8B8, GfxPool::Default);
    ASSERT_NE(target, nullptr);
    CGfxSurface* surface = target->GetSurfaceLevel(0);
    // Kept so that the original target can be put back before the texture is sampled.
    CGfxSurface* back = m_Context->GetRenderTarget(0);
    ASSERT_TRUE(m_Context->SetRenderTarget(0, surface));
    EXPECT_EQ(m_Context->GetViewport().Width, 32u); // the viewport follows the target
    m_Context->Clear(0, nullptr, kGfxClearTarget, 0xFFFF0000, 1.0f, 0);
    ColorOnly();
    // Covers columns 0 to 15 and rows 0 to 7. The checks below therefore take the band's first and
    // last pixels, (0, 0) and (15, 7), and the nearest red neighbours, (0, 8) and (16, 0).
    Quad(-0.5f, -0.5f, 15.5f, 7.5f, 0xFF00FF00); // top-left band

    // Read back into memory: the top rows come first.
    CGfxSurface* copy =
        m_Context->CreateOffscreenPlainSurface(32, 32, GfxFormat::A8R8G8B8, GfxPool::SystemMem);
    ASSERT_TRUE(m_Context->GetRenderTargetData(surface, copy));
    const std::vector<uint32_t> pixels = ReadSurface(copy);
    EXPECT_EQ(pixels[0], 0xFF00FF00u);
    EXPECT_EQ(pixels[7 * 32 + 15], 0xFF00FF00u);
    EXPECT_EQ(pixels[8 * 32 + 0], 0xFFFF0000u);
    EXPECT_EQ(pixels[16], 0xFFFF0000u);
    // A lock of the target reads the same.
    GfxLockedRect locked;
    ASSERT_TRUE(surface->LockRect(locked, nullptr, kGfxLockReadOnly));
    EXPECT_EQ(*static_cast<uint32_t*>(locked.Bits), 0xFF00FF00u);
    surface->UnlockRect();

    // Drawn as a texture onto the back buffer it keeps its orientation.
    ASSERT_TRUE(m_Context->SetRenderTarget(0, back));
    // Black appears nowhere in the texture, so pixel (32, 32) staying black shows that the square
    // ended at 31.
    m_Context->Clear(0, nullptr, kGfxClearTarget, 0xFF000000, 1.0f, 0);
    TextureOnly();
    m_Context->SetTexture(0, target);
    // 32 texels over 32 pixels gives one texel per pixel, so the band's edges fall on the same
    // coordinates as before. Only the row length changes, from 32 to the back buffer's 64.
    Quad(-0.5f, -0.5f, 31.5f, 31.5f, 0xFFFFFFFF);
    m_Context->SetTexture(0, nullptr);
    const std::vector<uint32_t> screen = m_Context.ReadBackBuffer();
    EXPECT_EQ(screen[0], 0xFF00FF00u);
    EXPECT_EQ(screen[7 * 64 + 15], 0xFF00FF00u);
    EXPECT_EQ(screen[8 * 64], 0xFFFF0000u);
    EXPECT_EQ(screen[31 * 64 + 31], 0xFFFF0000u);
    EXPECT_EQ(screen[32 * 64 + 32], 0xFF000000u);

    // Only render targets (and depth surfaces) can be drawn into.
    EXPECT_FALSE(m_Context->SetRenderTarget(0, copy));
    copy->Release();
    surface->Release();
    back->Release();
    target->Release();
}

// Covers both directions of cube map use: faces filled through locks and then sampled, and faces
// cleared as render targets and then sampled with the same squares.
TEST_F(GfxTargetTest, CubeMapFacesAreLookedUpByDirection)
{
    // Indexed by face in the order +X, -X, +Y, -Y, +Z, -Z, which is also the order of the first
    // six directions below.
    const uint32_t faceColors[6] = {0xFFFF0000, 0xFF00FFFF, 0xFF00FF00,
                                    0xFFFF00FF, 0xFF0000FF, 0xFFFFFF00};
    CGfxTexture* cube =
        m_Context->CreateCubeTexture(4, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed);
    ASSERT_NE(cube, nullptr);
    // Texel (1, 1) is white on every face, which lets the last two directions prove the
    // orientation within a face and not just the choice of face. Rows are stepped by Pitch because
    // it may exceed 16 bytes.
    for (uint32_t face = 0; face < 6; ++face)
    {
        GfxLockedRect locked;
        ASSERT_TRUE(cube->LockCubeRect(GfxCubeFace(face), 0, locked, nullptr, 0));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.Bits) +
                                            y * locked.Pitch)[x] =
                    (x == 1 && y == 1) ? 0xFFFFFFFF : faceColors[face];
        cube->UnlockCubeRect(GfxCubeFace(face), 0);
    }
    m_Context->Clear(0, nullptr, kGfxClearTarget, 0xFF000000, 1.0f, 0);
    TextureOnly();
    m_Context->SetTexture(0, cube);
    // Stays in effect for the second round of squares too, as no Quad call comes between that
    // could choose another format.
    m_Context->SetFVF(kCubeFvf);
    // One 8x8 square per direction: the six face centres, then directions
    // that fall on texel (1, 1) of the +X and +Y faces (u = -z/x, v = -y/x on
    // +X; u = x/y, v = z/y on +Y, mapped from -1..1 to 0..1).
    const float directions[8][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},       {0, -1, 0},
                                    {0, 0, 1}, {0, 0, -1}, {1, 0.5f, 0.5f}, {-0.5f, 1, -0.5f}};
    for (int i = 0; i < 8; ++i)
    {
        // Square i fills columns i * 8 to i * 8 + 7. The last one, i = 7, spans 55.5 to 63.5 and
        // so ends exactly at the back buffer's right edge.
        const float x0 = float(i * 8) - 0.5f;
        const float x1 = x0 + 8.0f;
        const float* d = directions[i];
        // All four corners carry the same direction, so interpolation leaves it constant and the
        // whole square samples a single point of the cube.
        const CubeVertex v[4] = {{x0, -0.5f, 0, 1, {d[0], d[1], d[2]}},
                                 {x1, -0.5f, 0, 1, {d[0], d[1], d[2]}},
                                 {x1, 7.5f, 0, 1, {d[0], d[1], d[2]}},
                                 {x0, 7.5f, 0, 1, {d[0], d[1], d[2]}}};
        ASSERT_TRUE(
            m_Context->DrawPrimitiveUP(GfxPrimitiveType::TriangleFan, 2, v, sizeof(CubeVertex)));
    }
    m_Context->SetTexture(0, nullptr);
    const std::vector<uint32_t> screen = m_Context.ReadBackBuffer();
    // Reads row 4, column face * 8 + 4, well inside each square. A face centre maps to 0.5, and
    // 0.5 * 4 = 2 selects texel (2, 2), which has the face colour and not the white mark.
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(screen[4 * 64 + face * 8 + 4], faceColors[face]) << "face " << face;
    // Direction (1, 0.5, 0.5) gives u = v = -0.5 on +X, which maps to 0.25, and 0.25 * 4 = 1 hits
    // the white texel. (-0.5, 1, -0.5) gives the same position on +Y.
    EXPECT_EQ(screen[4 * 64 + 6 * 8 + 4], 0xFFFFFFFFu);
    EXPECT_EQ(screen[4 * 64 + 7 * 8 + 4], 0xFFFFFFFFu);

    // A cube face as a render target.
    CGfxTexture* target = m_Context->CreateCubeTexture(8, 1, kGfxUsageRenderTarget,
                                                       GfxFormat::X8R8G8B8, GfxPool::Default);
    ASSERT_NE(target, nullptr);
    CGfxSurface* back = m_Context->GetRenderTarget(0);
    // The colours are assigned in reverse, and 5 - face never equals face, so every face differs
    // from its counterpart in the first cube. Sampling the old texture, or mixing up the faces,
    // would show in the final check.
    for (uint32_t face = 0; face < 6; ++face)
    {
        CGfxSurface* surface = target->GetCubeMapSurface(GfxCubeFace(face), 0);
        ASSERT_TRUE(m_Context->SetRenderTarget(0, surface));
        m_Context->Clear(0, nullptr, kGfxClearTarget, faceColors[5 - face], 1.0f, 0);
        surface->Release();
    }
    // The back buffer has to be the target again before the cube is bound, since a texture must
    // not be sampled while it is being drawn into. It also makes the next Clear act on the back
    // buffer and not on the last face.
    m_Context->SetRenderTarget(0, back);
    m_Context->SetTexture(0, target);
    m_Context->Clear(0, nullptr, kGfxClearTarget, 0xFF000000, 1.0f, 0);
    for (int i = 0; i < 6; ++i)
    {
        const float x0 = float(i * 8) - 0.5f;
        const float* d = directions[i];
        const CubeVertex v[4] = {{x0, -0.5f, 0, 1, {d[0], d[1], d[2]}},
                                 {x0 + 8, -0.5f, 0, 1, {d[0], d[1], d[2]}},
                                 {x0 + 8, 7.5f, 0, 1, {d[0], d[1], d[2]}},
                                 {x0, 7.5f, 0, 1, {d[0], d[1], d[2]}}};
        m_Context->DrawPrimitiveUP(GfxPrimitiveType::TriangleFan, 2, v, sizeof(CubeVertex));
    }
    m_Context->SetTexture(0, nullptr);
    const std::vector<uint32_t> faces = m_Context.ReadBackBuffer();
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(faces[4 * 64 + face * 8 + 4], faceColors[5 - face]) << "face " << face;
    back->Release();
    target->Release();
    cube->Release();
}

// Walks the device through lost, restorable and reset, and checks what blocks a reset, what
// returns to its default and that a managed texture keeps its contents without being filled again.
TEST_F(GfxTargetTest, ResetRecreatesWhatItMustAndDrawsAgain)
{
    CGfxTexture* managed =
        m_Context->CreateTexture(2, 2, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed);
    GfxLockedRect locked;
    ASSERT_TRUE(managed->LockRect(0, locked, nullptr, 0));
    const uint32_t texels[4] = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};
    // Each row is two texels of 4 bytes. The rows are copied separately because the pitch may be
    // larger than 8.
    std::memcpy(locked.Bits, texels, 8);
    std::memcpy(static_cast<uint8_t*>(locked.Bits) + locked.Pitch, texels + 2, 8);
    managed->UnlockRect(0);
    TextureOnly();
    // Left bound on purpose: the later check that stage 0 has no texture means something only if
    // one was set before the reset.
    m_Context->SetTexture(0, managed);
    Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFFFFFF);
    CGfxBuffer* dynamic = m_Context->CreateVertexBuffer(1024, kGfxUsageDynamic | kGfxUsageWriteOnly,
                                                        kTlFvf, GfxPool::Default);
    ASSERT_NE(dynamic, nullptr);
    // A non-default value, so that reading 0 after the reset shows that the state was really
    // restored.
    m_Context->SetRenderState(GfxRenderState::AlphaBlendEnable, 1);
    m_Context->EndScene();

    // The lost-device path: nothing is shown until the device is reset.
    m_Context->MarkLost();
    EXPECT_EQ(m_Context->TestCooperativeLevel(), GfxDeviceStatus::Lost);
    EXPECT_FALSE(m_Context->Present());
    m_Context->MarkRestorable();
    EXPECT_EQ(m_Context->TestCooperativeLevel(), GfxDeviceStatus::NotReset);

    // Taken after the last stage change before the reset, so a different value later can only come
    // from the reset itself.
    const uint64_t stageVersion = m_Context->GetStageVersion(0);
    // Starts from the current parameters and changes only the size, to one that differs from the
    // 64-pixel-wide back buffer used so far.
    GfxPresentParams params = m_Context->GetPresentParams();
    params.BackBufferWidth = 32;
    params.BackBufferHeight = 48;
    // A default-pool buffer still alive refuses the reset, as do references
    // to the back buffer.
    EXPECT_FALSE(m_Context->Reset(params));
    // The two obstacles are removed one at a time: the buffer goes before the back buffer
    // reference is taken, so each refusal has its own cause. The managed texture stays alive
    // throughout and does not block the reset.
    dynamic->Release();
    CGfxSurface* held = m_Context->GetBackBuffer();
    EXPECT_FALSE(m_Context->Reset(params));
    held->Release();
    ASSERT_TRUE(m_Context->Reset(params));
    EXPECT_EQ(m_Context->TestCooperativeLevel(), GfxDeviceStatus::Ok);

    // Every state is back at its default, which every stage's version
    // tells; the managed texture still draws.
    EXPECT_EQ(m_Context->GetRenderState(GfxRenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(m_Context->GetTexture(0), nullptr);
    EXPECT_NE(m_Context->GetStageVersion(0), stageVersion);
    EXPECT_EQ(m_Context->GetViewport().Height, 48u);
    CGfxSurface* back = m_Context->GetBackBuffer();
    EXPECT_EQ(back->GetWidth(), 32u);
    EXPECT_EQ(back->GetHeight(), 48u);
    // The reset also undid what SetUp and TextureOnly had set, so the scene, depth state, stage
    // and texture are all set up again before drawing.
    m_Context->BeginScene();
    m_Context->SetRenderState(GfxRenderState::ZEnable, 0);
    m_Context->Clear(0, nullptr, kGfxClearTarget, 0xFF000000, 1.0f, 0);
    TextureOnly();
    m_Context->SetTexture(0, managed);
    Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFFFFFF);
    m_Context->SetTexture(0, nullptr);
    // The back buffer is now 32 pixels wide, so indices 32 and 33 are the first two pixels of the
    // second row.
    const std::vector<uint32_t> pixels = ReadSurface(back);
    EXPECT_EQ(pixels[0], texels[0]);
    EXPECT_EQ(pixels[1], texels[1]);
    EXPECT_EQ(pixels[32], texels[2]);
    EXPECT_EQ(pixels[33], texels[3]);
    m_Context->EndScene();
    EXPECT_TRUE(m_Context->Present());
    back->Release();
    managed->Release();
}

// Creates and fills resources on a loader thread, draws with them on the test's thread, then
// releases them on a third. The threads run one after another, each joined before the test's
// thread touches the device again.
TEST_F(GfxTargetTest, ResourcesMadeOnAnotherThreadDraw)
{
    CGfxTexture* managed = nullptr;
    CGfxTexture* slot = nullptr;
    CGfxBuffer* vertices = nullptr;
    std::thread loader(
        [&]
        {
            CGfxDevice* device = m_Context.Device();
            managed = device->CreateTexture(2, 2, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed);
            GfxLockedRect locked;
            // Failures are not asserted here, because an ASSERT would leave only the lambda. The
            // pointers are checked after the join instead.
            if (managed && managed->LockRect(0, locked, nullptr, 0))
            {
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < 2; ++x)
                        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.Bits) +
                                                    y * locked.Pitch)[x] = 0xFF203040;
                managed->UnlockRect(0);
            }
            // A default-pool texture filled from system memory, as the texture
            // cache fills its slots.
            slot = device->CreateTexture(2, 2, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Default);
            // The pixels go through a system memory surface of the same size and format, filled
            // first and then copied whole, as null rectangles mean the full surface.
            CGfxSurface* staging =
                device->CreateOffscreenPlainSurface(2, 2, GfxFormat::A8R8G8B8, GfxPool::SystemMem);
            device->ColorFill(staging, nullptr, 0xFF506070);
            CGfxSurface* level = slot->GetSurfaceLevel(0);
            device->UpdateSurface(staging, nullptr, level, nullptr);
            level->Release();
            staging->Release();
            // Covers pixels 0 to 3 in both directions, so pixel 1 of the first row, which the
            // checks read, lies inside.
            const TlVertex quad[4] = {{-0.5f, -0.5f, 0, 1, ~0u, 0, 0},
                                      {3.5f, -0.5f, 0, 1, ~0u, 1, 0},
                                      {3.5f, 3.5f, 0, 1, ~0u, 1, 1},
                                      {-0.5f, 3.5f, 0, 1, ~0u, 0, 1}};
            vertices = device->CreateVertexBuffer(sizeof(quad), 0, kTlFvf, GfxPool::Managed);
            void* data = nullptr;
            // Offset and size of 0 lock the whole buffer, which is exactly as large as the array
            // copied into it.
            if (vertices && vertices->Lock(0, 0, &data, 0))
            {
                std::memcpy(data, quad, sizeof(quad));
                vertices->Unlock();
            }
        });
    // The join makes the pointers written by the loader visible here, so they must not be read
    // before it.
    loader.join();
    ASSERT_TRUE(managed && slot && vertices);
    TextureOnly();
    m_Context->SetFVF(kTlFvf);
    m_Context->SetStreamSource(0, vertices, 0, sizeof(TlVertex));
    m_Context->SetTexture(0, managed);
    m_Context->DrawPrimitive(GfxPrimitiveType::TriangleFan, 0, 2);
    EXPECT_EQ(m_Context.ReadBackBuffer()[1], 0xFF203040u);
    // Only the texture changes. The vertex buffer and format stay bound, and the second square
    // overwrites the first, so the expected colour switches to the staging fill.
    m_Context->SetTexture(0, slot);
    m_Context->DrawPrimitive(GfxPrimitiveType::TriangleFan, 0, 2);
    EXPECT_EQ(m_Context.ReadBackBuffer()[1], 0xFF506070u);
    // Texture and stream are unbound before the other thread drops its references, so that the
    // device no longer has them set.
    m_Context->SetTexture(0, nullptr);
    m_Context->SetStreamSource(0, nullptr, 0, 0);
    // Released on another thread: the GL objects go at the device's next tidy-up.
    std::thread releaser(
        [&]
        {
            managed->Release();
            slot->Release();
            vertices->Release();
        });
    releaser.join();
    EXPECT_TRUE(m_Context->Clear(0, nullptr, kGfxClearTarget, 0, 1.0f, 0));
}

// Takes one test image through DXT1, box filtering, BMP and DDS, comparing it exactly after each
// round trip, and ends with input that the loader must reject.
TEST_F(GfxTargetTest, SurfacesConvertAndSaveAsImages)
{
    // Pixels of one format into a surface of another, through our DXT encoder.
    std::vector<uint32_t> image(8 * 8);
    // i / 8 is the row, so rows 0 to 3 are red and 4 to 7 blue. The edge lies on a 4x4 block
    // boundary and both colours fit 5:6:5 exactly, so DXT1 stores each block without loss and the
    // exact comparison below holds.
    for (uint32_t i = 0; i < image.size(); ++i)
        image[i] = (i / 8 < 4) ? 0xFFFF0000 : 0xFF0000FF;
    CGfxSurface* dxt =
        m_Context->CreateOffscreenPlainSurface(8, 8, GfxFormat::DXT1, GfxPool::Scratch);
    ASSERT_TRUE(GfxLoadSurfaceFromMemory(dxt, nullptr, nullptr, image.data(), GfxFormat::A8R8G8B8,
                                         32, nullptr, GfxRect{0, 0, 8, 8}, GfxImageFilter::None,
                                         0));
    CGfxSurface* back =
        m_Context->CreateOffscreenPlainSurface(8, 8, GfxFormat::A8R8G8B8, GfxPool::SystemMem);
    ASSERT_TRUE(GfxLoadSurfaceFromSurface(back, nullptr, nullptr, dxt, nullptr, nullptr,
                                          GfxImageFilter::None, 0));
    EXPECT_EQ(ReadSurface(back), image);
    // Shrinking averages; a colour key makes texels transparent.
    CGfxSurface* small =
        m_Context->CreateOffscreenPlainSurface(1, 2, GfxFormat::A8R8G8B8, GfxPool::SystemMem);
    // Each of the two destination pixels averages an area of 8 by 4, which is all red or all blue,
    // so nothing mixes. The blue one matches the colour key and becomes 0x00000000, losing its
    // colour along with its alpha.
    ASSERT_TRUE(GfxLoadSurfaceFromSurface(small, nullptr, nullptr, back, nullptr, nullptr,
                                          GfxImageFilter::Box, 0xFF0000FF));
    EXPECT_EQ(ReadSurface(small), (std::vector<uint32_t>{0xFFFF0000, 0x00000000}));

    // BMP is 24-bit and bottom row first; DDS keeps the format and the bytes.
    testing_support::TempDir folder;
    const std::string bmpPath = (folder.Path() / "shot.bmp").string();
    ASSERT_TRUE(GfxSaveSurfaceToFile(bmpPath, GfxImageFileFormat::Bmp, back, nullptr, nullptr));
    std::ifstream file(bmpPath, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
    // 54 bytes of headers, then 8 rows of 24 bytes. As 24 is already a multiple of 4, the rows
    // need no padding, and the total is 246.
    ASSERT_EQ(bmp.size(), 54u + 8 * 8 * 3);
    EXPECT_EQ(bmp[28], 24);
    // Pixels are stored as blue, green, red, so byte 54 is the blue part of the first pixel and
    // byte 56 its red part.
    EXPECT_EQ(bmp[54], 0xFF); // first stored row is the bottom one: blue
    EXPECT_EQ(bmp[56], 0x00);
    std::vector<uint8_t> dds;
    ASSERT_TRUE(GfxSaveSurfaceToMemory(dds, GfxImageFileFormat::Dds, dxt, nullptr, nullptr));
    // 128 bytes of signature and header, then four 4x4 blocks of 8 bytes each.
    EXPECT_EQ(dds.size(), 128u + 32);
    // Both files go through the same call with no format given, so the loader must recognise each
    // from its bytes. The BMP has no alpha and still has to come back opaque to equal the image.
    for (const std::vector<uint8_t>* data : {&bmp, &dds})
    {
        CGfxSurface* loaded =
            m_Context->CreateOffscreenPlainSurface(8, 8, GfxFormat::A8R8G8B8, GfxPool::Scratch);
        ASSERT_TRUE(GfxLoadSurfaceFromFileInMemory(loaded, nullptr, nullptr, data->data(),
                                                   data->size(), nullptr, GfxImageFilter::None, 0));
        EXPECT_EQ(ReadSurface(loaded), image);
        loaded->Release();
    }
    // Damaged images are refused.
    std::vector<uint8_t> cut(bmp.begin(), bmp.begin() + 100);
    // 100 bytes keep the complete headers but only 46 of the 192 pixel bytes, so the refusal has
    // to come from checking the data length.
    EXPECT_FALSE(GfxLoadSurfaceFromFileInMemory(back, nullptr, nullptr, cut.data(), cut.size(),
                                                nullptr, GfxImageFilter::None, 0));
    // Done only after the loop has loaded the intact DDS. The length stays correct, so the changed
    // code alone is what makes the load fail.
    dds[84] = 'Q'; // unknown four-character code
    EXPECT_FALSE(GfxLoadSurfaceFromFileInMemory(back, nullptr, nullptr, dds.data(), dds.size(),
                                                nullptr, GfxImageFilter::None, 0));
    small->Release();
    back->Release();
    dxt->Release();
}

} // namespace
