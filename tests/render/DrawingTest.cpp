// The draw operations on a real device: pictures read back from the back
// buffer, batches and draw calls counted by the device.
#include "core/math/Box.h"
#include "core/math/Color.h"
#include "core/math/Vector2.h"
#include "lighting/Light.h"
#include "lighting/ObjectLighting.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxGlDebug.h"
#include "render/D3DRasterizer.h"
#include "render/DynamicVertexPool.h"
#include "render/FixedTextureCache.h"
#include "render/RenderableInstance.h"
#include "render/RenderableSource.h"
#include "render/ShaderInterface.h"
#include "render/TextureFormatCodes.h"
#include "render/VertexBufferManager.h"
#include "render/VertexShaderManager.h"
#include "tests/render/RasterizerFixture.h"
#include "tests/render/TestGeometry.h"
#include "tests/render/TestLightSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <numbers>
#include <tuple>
#include <vector>

using platform::GfxRenderState;

namespace
{
// Read-back pictures are rows of this many pixels from the top down, so a test finds pixel (x, y)
// at y * kDrawWidth + x. The tests check the frame's size against width times height before they
// sample it.
constexpr uint32_t kDrawWidth = 320;
constexpr uint32_t kDrawHeight = 200;
constexpr uint32_t kDrawBackground = 0xFF000000;

// Draws sources with position, normal and texture coordinates (format 2)
// through the fixed-function pipeline: lit by the ambient term only, each
// section textured with its material.
class CTestSourceShader : public CShaderInterface
{
public:
    explicit CTestSourceShader(CD3DRasterizer* rasterizer) : m_pRasterizer(rasterizer)
    {
        m_bValid = 1;
        m_bHardware = 1;
    }
    uint32_t GetShaderId() override { return 0x1000; }
    int32_t GetDeclarationIndex() override { return 2; }
    void Create() override {}
    // All four material sources point at the material and vertex colours are off, so the lit
    // colour follows from the ambient term and the white set in SetInstanceConstants. Without this
    // a state left by another shader could tint the pictures.
    void ApplyStates() override
    {
        platform::CGfxDevice* device = m_pRasterizer->GetGfxDevice();
        for (GfxRenderState state :
             {GfxRenderState::DiffuseMaterialSource, GfxRenderState::AmbientMaterialSource,
              GfxRenderState::EmissiveMaterialSource, GfxRenderState::SpecularMaterialSource})
            device->SetRenderState(state, uint32_t(platform::GfxMaterialSource::Material));
        device->SetRenderState(GfxRenderState::Lighting, 1);
        device->SetRenderState(GfxRenderState::ColorVertex, 0);
        device->SetTextureStageState(0, platform::GfxStageState::TexCoordIndex, 0);
    }
    // White at full alpha leaves the section's texture as the only source of colour. The 512
    // passed for the lights is the same value that yields no device lights and a grey ambient term
    // for a null instance in the lights test below.
    void SetInstanceConstants(CRenderableInstance* instance) override
    {
        m_pRasterizer->SetupFixedFunctionLights(instance, 512);
        const float white[3] = {1.0f, 1.0f, 1.0f};
        m_pRasterizer->SetMaterialColor(white, 1.0f);
    }
    // Only the material handed to the draw call matters here, so a test can draw a section with a
    // texture of its choice. The source's own list is not consulted.
    void SetSectionConstants(CRenderableInstance* /*instance*/, int32_t /*section*/,
                             CMaterial* material) override
    {
        m_pRasterizer->SetTextures(material, nullptr, nullptr);
    }

private:
    // Borrowed, not owned. The fixture destroys the shader before it runs the base TearDown, so
    // the pointer does not outlive the rasterizer.
    CD3DRasterizer* m_pRasterizer;
};

// A source whose sections draw with its materials.
class CTestSource : public CRenderableSource
{
public:
    int32_t GetMaterialCount() override { return int32_t(m_Materials.size()); }
    // The sign is tested before the cast, because -1 as a size_t would be a huge number. With two
    // materials, indices 0 and 1 answer a material; -1 and 2 answer null.
    CMaterial* GetMaterial(int32_t index) override
    {
        return index >= 0 && size_t(index) < m_Materials.size() ? m_Materials[size_t(index)]
                                                                : nullptr;
    }
    // Borrowed from the fixture's own material list, which has to outlive the sources.
    std::vector<CMaterial*> m_Materials;
};

// Axis-aligned quads in clip space (x, y in -1..1, depth z), one section
// each, two faces per quad.
class CQuadGeometry : public testing_support::CTestGeometry
{
public:
    // Drops whatever section the base has, so that the first quad added is section 0 and section
    // numbers follow the order of the AddQuad calls.
    CQuadGeometry() : CTestGeometry(0, 0) { m_Sections.clear(); }
    // Appends four corners, two triangles and a section made of first face, face count, first
    // vertex and vertex count. The indices count from the start of the whole geometry, not of the
    // section: a second quad gets vertices 4 to 7, faces (4, 5, 6) and (4, 6, 7), and the section
    // {2, 2, 4, 4}. As indices are 16 bits wide, a geometry can address at most 65536 vertices.
    void AddQuad(float x0, float y0, float x1, float y1, float z)
    {
        const int32_t first = int32_t(m_Positions.size());
        const int32_t face = int32_t(m_Faces.size());
        m_Positions.push_back({x0, y0, z});
        m_Positions.push_back({x1, y0, z});
        m_Positions.push_back({x1, y1, z});
        m_Positions.push_back({x0, y1, z});
        m_Faces.push_back({uint16_t(first), uint16_t(first + 1), uint16_t(first + 2)});
        m_Faces.push_back({uint16_t(first), uint16_t(first + 2), uint16_t(first + 3)});
        m_Sections.push_back({face, 2, first, 4});
    }
};

// Shifts 16, 8 and 0 give red, green and blue of an ARGB word. The result is signed so that
// NearColor can subtract two channels and get a negative difference.
int ColorChannel(uint32_t color, int shift)
{
    return int((color >> shift) & 0xFF);
}

// Colours equal within a step or two of rounding.
testing::AssertionResult NearColor(uint32_t actual, uint32_t expected)
{
    // Alpha is left out of the comparison. Each colour channel may differ by up to 2, so 0xFF00FF
    // matches 0xFE00FE, while a difference of 3 in one channel fails.
    for (int shift : {0, 8, 16})
        if (std::abs(ColorChannel(actual, shift) - ColorChannel(expected, shift)) > 2)
            return testing::AssertionFailure() << std::hex << "0x" << (actual & 0xFFFFFF)
                                               << " is not 0x" << (expected & 0xFFFFFF);
    return testing::AssertionSuccess();
}

// One channel of "top over bottom" with the top's alpha.
uint32_t Over(uint32_t top, uint32_t bottom, float alpha)
{
    uint32_t out = 0xFF000000;
    for (int shift : {0, 8, 16})
    {
        // Adding a half before the cast rounds to the nearest step. Red 0xFF at alpha 128/255 over
        // black gives 128, so the far glass alone is 0xFF800000. Blue over that leaves 128 *
        // 127/255 = 63.75, rounded to 64, of the red, which makes 0xFF400080.
        const float c = float(ColorChannel(top, shift)) * alpha +
                        float(ColorChannel(bottom, shift)) * (1.0f - alpha);
        out |= uint32_t(c + 0.5f) << shift;
    }
    return out;
}

// Owns everything a test draws with: the shader, the materials with their fill colours, and the
// sources. A test makes materials and sources, calls Begin, draws, ends the frame and then reads
// the picture back.
class Drawing : public testing_support::RasterizerFixture
{
protected:
    void SetUp() override
    {
        RasterizerFixture::SetUp();
        StartWindowed();
        // Made after the base set-up, since the shader stores the rasterizer's raw pointer.
        m_pShader = std::make_unique<CTestSourceShader>(m_Rasterizer.get());
    }
    void TearDown() override
    {
        // The buffer manager was handed raw source pointers, so its buffers go before the sources
        // do. After that each step destroys the users before what they use: sources, then
        // materials, then the shader, and the rasterizer's fixture last. The null check covers a
        // set-up that failed before there was a rasterizer.
        if (m_Rasterizer)
            m_Rasterizer->GetBufferManager()->ReleaseAllBuffers(false);
        m_Sources.clear();
        m_Materials.clear();
        m_pShader.reset();
        RasterizerFixture::TearDown();
    }

    // A material whose texture is one colour (alpha included).
    CMaterial* Material(uint32_t color, uint32_t renderFlags)
    {
        auto material = std::make_unique<CMaterial>();
        // No pixels are given; the 4 x 4 texture gets its colour later from FillTextures. The
        // masks describe 32-bit ARGB, matching the format asked of CreateCustomTexture below.
        material->InitFromPixels(nullptr, 4, 4, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "t");
        // Two-sided, so the winding of the test quads cannot make them vanish.
        material->m_MaterialFlags = CMaterial::kTwoSided;
        material->m_RenderFlags = renderFlags;
        // Pushed together with the material, because FillTextures pairs the two lists by index.
        m_Colors.push_back(color);
        m_Materials.push_back(std::move(material));
        CMaterial* made = m_Materials.back().get();
        // EXPECT rather than ASSERT, as an ASSERT can only be used in a function that returns void
        // and this one returns the material.
        EXPECT_GE(m_Rasterizer->CreateCustomTexture(made->GetTextureBitmap(), kFormatA8R8G8B8, 4, 4,
                                                    1, false, false, true, false, false),
                  0);
        return made;
    }
    // Fills every material's texture whose contents are not there (as their
    // owners do after the device was reset).
    void FillTextures()
    {
        for (size_t i = 0; i < m_Materials.size(); ++i)
        {
            CTextureBitmap* bitmap = m_Materials[i]->GetTextureBitmap();
            // State 0 means there is nothing to fill, so textures that kept their contents are not
            // written again on later frames.
            if (m_Rasterizer->GetTextureState(bitmap) == 0)
                continue;
            CLockedSurfaceInfo info;
            ASSERT_TRUE(m_Rasterizer->LockTextureSurface(bitmap, 0, &info, 0));
            // The pitch is in bytes and may be larger than the 16 bytes a row needs. The row's
            // address is therefore worked out on a byte pointer, and only then read as 32-bit
            // pixels.
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x)
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(info.m_Bits) +
                                                y * info.m_Pitch)[x] = m_Colors[i];
            m_Rasterizer->UnlockTextureSurface(bitmap, 0);
        }
    }
    // A source of quads waiting for its buffers.
    CTestSource* Source(CQuadGeometry* geometry, std::vector<CMaterial*> materials)
    {
        auto source = std::make_unique<CTestSource>();
        source->m_pGeometry = geometry;
        // -1 says that the geometry has no vertex buffer yet. The device recreation test looks for
        // the same value once the buffers have been thrown away.
        source->m_pGeometry->m_VertexBufferHandle = -1;
        source->m_ShaderList.push_back({m_pShader.get(), 1e30f, 0});
        source->m_Materials = std::move(materials);
        // The manager gets the raw pointer. Moving the unique_ptr into m_Sources afterwards does
        // not move the source itself, so that pointer stays good until TearDown.
        m_Rasterizer->GetBufferManager()->QueuePendingGroup({source.get()});
        m_Sources.push_back(std::move(source));
        return m_Sources.back().get();
    }
    bool Begin()
    {
        if (!BeginClipSpaceFrame(kDrawBackground))
            return false;
        // Textures are filled once the frame has begun, because beginning a frame is also what
        // brings a lost device back, and its textures then need their contents again. A material
        // made after Begin is not filled until the next Begin; the tests that do so check only
        // states and counts, not pixels.
        FillTextures();
        return true;
    }
    std::vector<uint32_t> ReadFrame() { return ReadBackBuffer(); }
    // A running count, so tests read it before and after an operation and compare the difference.
    uint32_t DrawCalls() { return Device()->GetFrameCounters().DrawCalls; }

    std::unique_ptr<CTestSourceShader> m_pShader;
    // Held by unique_ptr so that the raw pointers given to tests and sources survive the growth of
    // the vector.
    std::vector<std::unique_ptr<CMaterial>> m_Materials;
    std::vector<uint32_t> m_Colors;
    std::vector<std::unique_ptr<CTestSource>> m_Sources;
};

// The scene of the picture tests: an opaque textured mesh, two transparent
// quads drawn far then near, a world line and a screen quad.
class DrawingScene : public Drawing
{
protected:
    // Colours are ARGB words. The alpha 0x80 of the two glass colours is 128 of 255, the factor
    // the expected pictures are blended with.
    static constexpr uint32_t kOpaque = 0xFF40C080;
    static constexpr uint32_t kFar = 0x80FF0000;  // red, half alpha
    static constexpr uint32_t kNear = 0x800000FF; // blue, half alpha
    static constexpr uint32_t kLine = 0xFF00FF00;

    void SetUp() override
    {
        // Every picture here is drawn on a debug context that counts errors.
        platform::GfxEnableGlDebug(true);
        // The count belongs to the whole process, so it is cleared here to keep errors of earlier
        // tests out of the check in TearDown.
        platform::GfxResetGlDebugErrorCount();
        // Starts the device, so the debug switch above has to come first for the context to be
        // made with it.
        Drawing::SetUp();
        auto* solid = new CQuadGeometry();
        solid->AddQuad(-0.9f, -0.5f, -0.1f, 0.5f, 0.5f);
        m_pSolid = Source(solid, {Material(kOpaque, CMaterial::kOpaque)});
        auto* glass = new CQuadGeometry();
        // The two quads overlap for x from 0.3 to 0.6 and y from -0.3 to 0.3. Each also has an
        // area of its own, so a test can sample the far one alone, the near one alone, and both.
        glass->AddQuad(0.1f, -0.5f, 0.6f, 0.3f, 0.6f);
        glass->AddQuad(0.3f, -0.3f, 0.9f, 0.5f, 0.4f);
        m_pGlass = Source(glass, {Material(kFar, CMaterial::kAlphaBlended),
                                  Material(kNear, CMaterial::kAlphaBlended)});
        m_SolidInstance.m_pSource = m_pSolid;
        m_GlassInstance.m_pSource = m_pGlass;
    }
    void DrawScene()
    {
        // The opaque mesh goes first and the blended faces after it. Each sorted face below is a
        // section, a face counted within that section, and a depth.
        m_Rasterizer->DrawInstanceSection(&m_SolidInstance, 0, m_pSolid->m_Materials[0]);
        // Back to front: the far quad's faces, then the near one's.
        m_Rasterizer->DrawSortedAlphaFaces(
            &m_GlassInstance, {{0, 0, 2.0f}, {0, 1, 2.0f}, {1, 0, 1.0f}, {1, 1, 1.0f}});
        // Runs below the meshes, whose lowest edge is at y = -0.5, so the pixels sampled on it
        // hold no other colour.
        m_Rasterizer->DrawLine({-0.95f, -0.8f, 0.5f}, {0.95f, -0.8f, 0.5f}, CColor::FromWord(kLine),
                               CColor::FromWord(kLine));
        const CVector3 corners[4] = {
            {-0.5f, 0.6f, 0.5f}, {0.5f, 0.6f, 0.5f}, {0.5f, 0.9f, 0.5f}, {-0.5f, 0.9f, 0.5f}};
        const CColor colors[4] = {CColor::FromWord(0xFFFF00FF), CColor::FromWord(0xFFFF00FF),
                                  CColor::FromWord(0xFFFF00FF), CColor::FromWord(0xFFFF00FF)};
        m_Rasterizer->DrawQuadEx(corners, colors, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        // The device is torn down before the errors are counted, so an error raised while
        // resources are released fails the test as well. Debugging is switched off last, for the
        // tests that follow.
        Drawing::TearDown();
        EXPECT_EQ(platform::GfxGlDebugErrorCount(), 0u);
        platform::GfxEnableGlDebug(false);
    }
    // Answers an empty picture when the frame cannot begin, so callers must check for that before
    // they sample or compare. The frame is ended before the read, since lines and quads may still
    // wait in their pools until then.
    std::vector<uint32_t> DrawFrame()
    {
        if (!Begin())
            return {};
        DrawScene();
        m_Rasterizer->EndFrame();
        return ReadFrame();
    }

    // Both are borrowed from m_Sources, which owns them.
    CTestSource* m_pSolid = nullptr;
    CTestSource* m_pGlass = nullptr;
    CRenderableInstance m_SolidInstance;
    CRenderableInstance m_GlassInstance;
};
} // namespace

TEST_F(DrawingScene, MeshesTransparentFacesLinesAndQuadsReachThePicture)
{
    const std::vector<uint32_t> frame = DrawFrame();
    // An ASSERT, because every sample below indexes into the frame and an empty one would be read
    // out of bounds.
    ASSERT_EQ(frame.size(), size_t(kDrawWidth) * kDrawHeight);
    EXPECT_TRUE(NearColor(AtClip(frame, -0.5f, 0.0f), kOpaque)) << "the textured mesh";
    EXPECT_TRUE(NearColor(AtClip(frame, -0.95f, 0.0f), kDrawBackground));
    // Kept in a variable because it is also the bottom layer of the overlap: blending there starts
    // from 0xFF800000, not from the background.
    const uint32_t far = Over(kFar, kDrawBackground, 128.0f / 255.0f);
    EXPECT_TRUE(NearColor(AtClip(frame, 0.2f, -0.4f), far)) << "far quad alone";
    EXPECT_TRUE(
        NearColor(AtClip(frame, 0.8f, 0.4f), Over(kNear, kDrawBackground, 128.0f / 255.0f)));
    // Where they overlap the near quad lies over the far one.
    EXPECT_TRUE(NearColor(AtClip(frame, 0.45f, 0.0f), Over(kNear, far, 128.0f / 255.0f)));
    EXPECT_TRUE(NearColor(AtClip(frame, 0.0f, -0.8f), kLine)) << "the line";
    // The corners were given as 0xFFFF00FF. The expected value is one step lower, and the
    // tolerance of two accepts either.
    EXPECT_TRUE(NearColor(AtClip(frame, 0.0f, 0.75f), 0xFFFE00FE)) << "the quad";
    EXPECT_TRUE(NearColor(AtClip(frame, 0.0f, 0.95f), kDrawBackground));

    const uint32_t* stats = m_Rasterizer->GetFrameStats();
    // The first counter holds triangles of meshes and sorted faces: two for the solid quad and
    // four for the two glass quads. The world line is not in it, and the screen quad is counted
    // separately in the second.
    EXPECT_EQ(stats[0], 2u + 4u) << "mesh faces and sorted faces";
    EXPECT_EQ(stats[1], 1u) << "one quad (two triangles) from the pool";
}

TEST_F(DrawingScene, TheSamePictureAfterTheDeviceResourcesAreMadeAgain)
{
    // The reference for both later comparisons. They ask for exact equality rather than NearColor,
    // as the same device draws the same scene each time.
    const std::vector<uint32_t> before = DrawFrame();
    ASSERT_FALSE(before.empty());
    m_Rasterizer->Present();

    platform::CGfxDevice* device = Device();
    // Taken before the recreation to show that the custom textures keep their cache entries, so
    // the bitmaps held by the materials still lead to a texture.
    const size_t entries = m_Rasterizer->GetTextureCache()->GetCustomEntryCount();
    m_Rasterizer->RecreateDeviceResources();
    EXPECT_EQ(Device(), device) << "the device stays";
    EXPECT_EQ(m_Rasterizer->GetTextureCache()->GetCustomEntryCount(), entries);
    EXPECT_NE(m_Rasterizer->GetLinePool(), nullptr);
    EXPECT_NE(m_Rasterizer->GetQuadPool(), nullptr);
    EXPECT_EQ(m_pSolid->m_pGeometry->m_VertexBufferHandle, -1) << "queued for new buffers";
    // Begin refills the textures here, and the sources get buffers again from the queue, so the
    // test itself does nothing to restore the scene.
    const std::vector<uint32_t> recreated = DrawFrame();
    EXPECT_EQ(recreated, before);
    m_Rasterizer->Present();

    // A lost device: nothing is drawn until it can be reset, then the same
    // frame goes on with everything made again.
    Device()->MarkLost();
    // Cleared so that the line count covers just the two failed frames: one line for the flush,
    // which happens once, and one for each failure, three in all.
    m_Log.Clear();
    EXPECT_FALSE(m_Rasterizer->BeginFrame());
    EXPECT_FALSE(m_Rasterizer->BeginFrame());
    // The pools are gone while the device is lost, so code must not hold on to a pool pointer
    // across a lost frame.
    EXPECT_EQ(m_Rasterizer->GetLinePool(), nullptr);
    // The texture cache's slots go first, then one report per failed frame.
    EXPECT_EQ(m_Log.Lines().size(), 3u);
    EXPECT_TRUE(m_Log.Contains("Rasterizer: Memory Left After Release - "));
    EXPECT_TRUE(m_Log.Contains("CFixedTextureCache: Flushing All Textures From Hardware!"));
    Device()->MarkRestorable();
    // The Begin inside DrawFrame is what resets the device, now that it may be restored.
    const std::vector<uint32_t> reset = DrawFrame();
    EXPECT_EQ(reset, before);
}

// A mesh drawn through the fixed-function source shader: it takes the
// instance's transform and colour, and its section's texture.
TEST_F(Drawing, TheSourceShaderDrawsAnInstanceMovedAndTintedByIt)
{
    constexpr uint32_t kTexture = 0xFFC08040;
    auto* geometry = new CQuadGeometry();
    geometry->AddQuad(-0.9f, -0.4f, -0.3f, 0.4f, 0.5f);
    CTestSource* source = Source(geometry, {Material(kTexture, CMaterial::kOpaque)});
    CShaderInterface* shader = m_Rasterizer->GetShaderManager()->GetShader(3);
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(shader->IsValid());
    // Replaces the shader that Source put in the list, before the first frame is begun with this
    // source.
    source->m_ShaderList.front().m_pShader = shader;
    CRenderableInstance instance;
    instance.m_pSource = source;
    // Shifts the quad from x -0.9..-0.3 to 0.1..0.7. The two samples below are the old centre,
    // -0.6, and the new one, 0.4.
    instance.m_WorldXForm.position = {1.0f, 0.0f, 0.0f};
    instance.m_Colour[0] = 0.5f;
    instance.m_Colour[1] = 1.0f;
    instance.m_Colour[2] = 0.25f;

    ASSERT_TRUE(Begin());
    m_Rasterizer->DrawInstanceSection(&instance, 0, source->m_Materials[0]);
    EXPECT_EQ(m_Rasterizer->GetCurrentShader(), shader);
    m_Rasterizer->EndFrame();
    const std::vector<uint32_t> frame = ReadFrame();
    ASSERT_EQ(frame.size(), size_t(kDrawWidth) * kDrawHeight);
    EXPECT_TRUE(NearColor(AtClip(frame, -0.6f, 0.0f), kDrawBackground)) << "moved away";
    // The texture times the tint, channel by channel: 0xC0 * 0.5 = 0x60, 0x80 * 1 = 0x80 and 0x40
    // * 0.25 = 0x10.
    EXPECT_TRUE(NearColor(AtClip(frame, 0.4f, 0.0f), 0xFF608010)) << "moved here, tinted";
}

// A quad joins the last batch only if both of its materials match. The fourth quad has the pair of
// the first two, yet it opens a batch of its own: merging it back would draw it before the third
// and change the order.
TEST_F(Drawing, FourQuadsOfThreeMaterialPairsMakeThreeBatches)
{
    CMaterial* a = Material(0xFFFF0000, 0);
    CMaterial* b = Material(0xFF00FF00, 0);
    CMaterial* c = Material(0xFF0000FF, 0);
    ASSERT_TRUE(Begin());
    // All zero, so the quads cover nothing. This test is about batches, calls and bytes, not
    // pixels.
    CQuadVertex quad[4] = {};
    const std::pair<CMaterial*, CMaterial*> pairs[4] = {{a, b}, {a, b}, {c, nullptr}, {a, b}};
    for (const auto& pair : pairs)
        m_Rasterizer->DrawQuad(quad, pair.first, pair.second);
    const std::vector<CDynamicVertexPool::Batch>& batches =
        m_Rasterizer->GetQuadPool()->GetBatches();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].m_pMaterial0, a);
    // Two quads share this batch: 2 * 4 vertices, 2 * 6 indices and 2 * 2 triangles. The next
    // batch therefore starts at vertex 8 and, with six more indices, the last one at index 12 + 6
    // = 18.
    EXPECT_EQ(batches[0].m_VertexCount, 8u);
    EXPECT_EQ(batches[0].m_IndexCount, 12u);
    EXPECT_EQ(batches[0].m_PrimitiveCount, 4u);
    EXPECT_EQ(batches[1].m_pMaterial0, c);
    EXPECT_EQ(batches[1].m_FirstVertex, 8u);
    EXPECT_EQ(batches[2].m_FirstIndex, 18u);
    const uint32_t calls = DrawCalls();
    platform::CGfxDevice* device = m_Rasterizer->GetGfxDevice();
    // What each flush sends to GL is counted as it is drawn: a held frame
    // sends it at Present.
    device->SetRedrawChanges(false);
    const auto uploaded = [device] { return device->GetFrameCounters().UploadBytes; };
    m_Rasterizer->FlushQuads();
    EXPECT_EQ(DrawCalls() - calls, 3u);
    EXPECT_TRUE(m_Rasterizer->GetQuadPool()->GetBatches().empty());
    EXPECT_EQ(m_Rasterizer->GetFrameStats()[1], 4u);

    // The next quads go after the drawn ones in the same buffer, and only
    // they go to GL, not the rest of the pool.
    m_Rasterizer->DrawQuad(quad, a, b);
    // Four quads of four vertices lie before it. Flushing emptied the batch list but did not
    // rewind the buffer.
    EXPECT_EQ(m_Rasterizer->GetQuadPool()->GetBatches()[0].m_FirstVertex, 16u);
    // Read after the quad is queued and before the flush, so the difference is what the flush
    // alone uploads.
    const uint64_t appended = uploaded();
    m_Rasterizer->FlushQuads();
    EXPECT_EQ(uploaded() - appended, 4 * sizeof(CQuadVertex) + 6 * sizeof(uint16_t));
    m_Rasterizer->DrawQuad(quad, a, b);
    m_Rasterizer->EndFrame();
    EXPECT_TRUE(m_Rasterizer->GetQuadPool()->GetBatches().empty()) << "the frame's end draws them";

    // Outside a frame nothing is queued.
    m_Rasterizer->DrawQuad(quad, a, b);
    EXPECT_TRUE(m_Rasterizer->GetQuadPool()->GetBatches().empty());
}

// Quads handed over together queue as one after another would: the same
// batches, the same draws when the pool fills, the same picture. The call
// stops after a quad that had the pool drawn.
TEST_F(Drawing, QuadsQueuedTogetherAreQueuedAsOneByOne)
{
    // The quads under test use null materials, so those queued beforehand with this one always
    // form a separate batch.
    CMaterial* a = Material(0xFFFF0000, 0);
    struct Case
    {
        uint32_t queued; // quads of another material already in the pool
        uint32_t count;
        std::vector<uint32_t> taken; // what each call answers
    };
    // The pool holds 1024 quads. With 1020 queued and 10 to come, the first call takes the 4 that
    // fit, the next takes the 1 that has the pool drawn and stops, and the last takes the other 5.
    // With 1023 queued a single quad fits exactly and nothing is drawn yet.
    const Case cases[] = {
        {0, 3, {3}}, {5, 1, {1}}, {1020, 10, {4, 1, 5}}, {1024, 2, {1, 1}}, {1023, 1, {1}}};
    // A grid of small quads, each with a colour of its own.
    const auto quadsOf = [](uint32_t count)
    {
        std::vector<CQuadVertex> quads;
        for (uint32_t i = 0; i < count; ++i)
        {
            // Forty columns by 28 rows make 1120 cells, more than the largest set of 1024, so
            // quads of one set never share a cell. Quad 41 is in column 1, row 1, at (-0.95,
            // -0.93). Sides of 0.04 and 0.05 leave a gap to the neighbours.
            const float x = -1.0f + 0.05f * float(i % 40);
            const float y = -1.0f + 0.07f * float(i / 40 % 28);
            // The multiplier is odd, so different numbers below 2^24 give different 24-bit
            // colours. A quad lost or drawn out of place thus shows in the picture.
            const uint32_t color = 0xFF000000u | (i * 0x9E3779u & 0xFFFFFFu);
            const float corners[4][2] = {
                {x, y}, {x + 0.04f, y}, {x + 0.04f, y + 0.05f}, {x, y + 0.05f}};
            for (const auto& corner : corners)
                quads.push_back({corner[0], corner[1], 0.5f, color, 0.0f, 0.0f, 0.0f, 0.0f});
        }
        return quads;
    };
    struct Outcome
    {
        std::vector<uint32_t> taken;
        uint32_t draws = 0;
        std::vector<std::tuple<CMaterial*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>>
            batches;
        std::vector<uint32_t> frame;
    };
    for (const Case& c : cases)
    {
        const std::vector<CQuadVertex> before = quadsOf(c.queued);
        const std::vector<CQuadVertex> quads = quadsOf(c.count);
        // Plays one case on a fresh frame, either with DrawQuads or with one DrawQuad per quad,
        // and records what can be compared. If the frame cannot begin, the outcome keeps an empty
        // picture, which the ASSERT after the runs catches.
        const auto run = [&](bool together)
        {
            Outcome out;
            if (!Begin())
                return out;
            CDynamicVertexPool* pool = m_Rasterizer->GetQuadPool();
            // Each run has to start from an empty pool, because the expected answers count the
            // free room from there.
            pool->Flush(true);
            for (uint32_t i = 0; i < c.queued; ++i)
                m_Rasterizer->DrawQuad(&before[size_t(i) * 4], a, nullptr);
            const uint32_t calls = DrawCalls();
            for (uint32_t done = 0; done < c.count;)
            {
                uint32_t taken = 1;
                // Offers all the quads that are left and goes on from the number taken. The loop
                // ends only because each call takes at least one.
                if (together)
                    taken = m_Rasterizer->DrawQuads(&quads[size_t(done) * 4], c.count - done,
                                                    nullptr, nullptr);
                else
                    m_Rasterizer->DrawQuad(&quads[size_t(done) * 4], nullptr, nullptr);
                out.taken.push_back(taken);
                done += taken;
            }
            out.draws = DrawCalls() - calls;
            // The batches are copied field by field before EndFrame, which draws them and empties
            // the list.
            for (const CDynamicVertexPool::Batch& batch : pool->GetBatches())
                out.batches.emplace_back(batch.m_pMaterial0, batch.m_FirstVertex,
                                         batch.m_VertexCount, batch.m_FirstIndex,
                                         batch.m_IndexCount, batch.m_PrimitiveCount);
            m_Rasterizer->EndFrame();
            out.frame = ReadFrame();
            return out;
        };
        const Outcome single = run(false);
        const Outcome together = run(true);
        SCOPED_TRACE(testing::Message() << c.queued << " queued, " << c.count << " more");
        // Only the joint run is compared with the table; the single run records a 1 for each quad.
        EXPECT_EQ(together.taken, c.taken);
        EXPECT_EQ(together.draws, single.draws);
        EXPECT_EQ(together.batches, single.batches);
        ASSERT_FALSE(single.frame.empty());
        // Compared with == inside EXPECT_TRUE, so a failure does not print two whole pictures of
        // pixels.
        EXPECT_TRUE(together.frame == single.frame) << "the same picture";
    }
}

TEST_F(Drawing, AFullPoolIsDrawnAndStartsAgain)
{
    ASSERT_TRUE(Begin());
    CQuadVertex quad[4] = {};
    for (int i = 0; i < 1024; ++i)
        m_Rasterizer->DrawQuad(quad, nullptr, nullptr);
    CDynamicVertexPool* pool = m_Rasterizer->GetQuadPool();
    // 1024 quads of four vertices fill the pool with 4096, and being exactly full does not yet
    // draw it. That takes the next quad.
    ASSERT_EQ(pool->GetBatches().size(), 1u);
    EXPECT_EQ(pool->GetBatches()[0].m_VertexCount, 4096u);
    const uint32_t calls = DrawCalls();
    // The 4097th vertex: the pool is drawn and discarded.
    m_Rasterizer->DrawQuad(quad, nullptr, nullptr);
    EXPECT_EQ(DrawCalls() - calls, 1u);
    ASSERT_EQ(pool->GetBatches().size(), 1u);
    EXPECT_EQ(pool->GetBatches()[0].m_FirstVertex, 0u);
    EXPECT_EQ(pool->GetBatches()[0].m_VertexCount, 4u);

    // Lines: 1024 vertices, 512 lines, then the pool starts again.
    for (int i = 0; i < 513; ++i)
        m_Rasterizer->DrawLine({0, 0, 0}, {1, 1, 1}, CColor::FromWord(~0u), CColor::FromWord(~0u));
    ASSERT_EQ(m_Rasterizer->GetLinePool()->GetBatches().size(), 1u);
    EXPECT_EQ(m_Rasterizer->GetLinePool()->GetBatches()[0].m_VertexCount, 2u);
    m_Rasterizer->EndFrame();
}

// Neighbouring faces of the same section share a draw call. Their order must not be changed to
// save calls, because blending depends on it.
TEST_F(Drawing, SortedFacesDrawOneCallPerRunOfASection)
{
    auto* geometry = new CQuadGeometry();
    geometry->AddQuad(-0.5f, -0.5f, 0.0f, 0.0f, 0.5f);
    geometry->AddQuad(0.0f, 0.0f, 0.5f, 0.5f, 0.5f);
    CMaterial* m0 = Material(0x80FF0000, CMaterial::kAlphaBlended);
    CMaterial* m1 = Material(0x8000FF00, CMaterial::kAlphaBlended);
    CTestSource* source = Source(geometry, {m0, m1});
    CRenderableInstance instance;
    instance.m_pSource = source;
    ASSERT_TRUE(Begin());

    struct Case
    {
        std::vector<CSortedAlphaFace> faces;
        uint32_t calls;
    };
    // Sections 0, 1, 0, 1 alternate and need four calls. Two faces of section 1 need one, even in
    // reverse order; 0, 0, 1, 1 needs two, and an empty list none.
    const Case cases[] = {
        {{{0, 0, 4.0f}, {1, 0, 3.0f}, {0, 1, 2.0f}, {1, 1, 1.0f}}, 4},
        {{{1, 1, 4.0f}, {1, 0, 3.0f}}, 1},
        {{{0, 0, 4.0f}, {0, 1, 3.0f}, {1, 0, 2.0f}, {1, 1, 1.0f}}, 2},
        {{}, 0},
    };
    for (const Case& c : cases)
    {
        const uint32_t calls = DrawCalls();
        const uint32_t primitives = m_Rasterizer->GetFrameStats()[0];
        m_Rasterizer->DrawSortedAlphaFaces(&instance, c.faces);
        EXPECT_EQ(DrawCalls() - calls, c.calls) << c.faces.size() << " faces";
        // The triangle counter grows by the number of faces, however many calls they were drawn
        // with.
        EXPECT_EQ(m_Rasterizer->GetFrameStats()[0] - primitives, c.faces.size());
    }
    // The faces' indices went through the hardware index pool; the instance
    // gets its own index buffer back at its next section.
    EXPECT_GE(m_Rasterizer->GetIndexPool(0).GetUsed(), 12u);
    m_Rasterizer->DrawInstanceSection(&instance, 0, m0);
    platform::CGfxBuffer* vertexBuffer = nullptr;
    platform::CGfxBuffer* indexBuffer = nullptr;
    m_Rasterizer->GetBufferManager()->GetSourceBuffers(source, vertexBuffer, indexBuffer);
    // Sorted faces are drawn from the index pool's buffer, so an ordinary section has to bind the
    // source's own buffer again or it would read the pool's indices.
    EXPECT_EQ(m_Rasterizer->GetCurrentIndexBuffer(), indexBuffer);
    // A range of a section.
    const uint32_t calls = DrawCalls();
    // The arguments are section, first face and face count. The second range is empty and makes no
    // call, so the two together add just one.
    m_Rasterizer->DrawInstanceSectionRange(&instance, 1, 1, 1);
    m_Rasterizer->DrawInstanceSectionRange(&instance, 1, 0, 0);
    EXPECT_EQ(DrawCalls() - calls, 1u);
    m_Rasterizer->EndFrame();
    // The next frame discards the index pool and starts at its beginning.
    ASSERT_TRUE(Begin());
    m_Rasterizer->DrawSortedAlphaFaces(&instance, {{0, 0, 1.0f}});
    // One face is three indices. Had the pool carried on from the previous frame, the number would
    // be above the twelve already seen there.
    EXPECT_EQ(m_Rasterizer->GetIndexPool(0).GetUsed(), 3u);
    m_Rasterizer->EndFrame();
}

TEST_F(Drawing, ScreenTrianglesTakeTheirFadeFromTheVertices)
{
    ASSERT_TRUE(Begin());
    CScreenVertex vertices[3] = {};
    const float points[3][2] = {{10, 10}, {100, 10}, {10, 100}};
    for (int i = 0; i < 3; ++i)
    {
        vertices[i].x = points[i][0];
        vertices[i].y = points[i][1];
        vertices[i].rhw = 1.0f;
        vertices[i].color = 0xFFFFFFFF;
    }
    const uint16_t indices[3] = {0, 1, 2};
    // The 0x80 in the render flags comes back as the alpha reference when the fade is one. At
    // lower fades the reference moves from there towards 255.
    CMaterial* material = Material(0xFF808080, CMaterial::kAlphaBlended | 0x80);
    m_Rasterizer->DrawTriangles(vertices, 3, indices, 1, material, nullptr, 0);
    EXPECT_EQ(m_Rasterizer->GetFade(), 1.0f);
    EXPECT_EQ(Device()->GetRenderState(GfxRenderState::AlphaRef), 0x80u);
    // One vertex a single step below opaque is enough to drop the whole triangle's fade to a half.
    vertices[1].color = 0xFEFFFFFF;
    m_Rasterizer->ClearStageRecords();
    m_Rasterizer->DrawTriangles(vertices, 3, indices, 1, material, nullptr, 0);
    EXPECT_EQ(m_Rasterizer->GetFade(), 0.5f);
    // trunc(255 + (128 - 255) x 0.5)
    EXPECT_EQ(Device()->GetRenderState(GfxRenderState::AlphaRef), 191u);
    // However see-through the vertices, the fade is a half.
    vertices[2].color = 0x40FFFFFF;
    m_Rasterizer->ClearStageRecords();
    m_Rasterizer->DrawTriangles(vertices, 3, indices, 1, material, nullptr, 0);
    EXPECT_EQ(m_Rasterizer->GetFade(), 0.5f);
    EXPECT_EQ(Device()->GetRenderState(GfxRenderState::AlphaRef), 191u);
    // One triangle for each of the three draws so far.
    EXPECT_EQ(m_Rasterizer->GetFrameStats()[0], 3u);
    // No triangles: nothing at all.
    m_Rasterizer->DrawTriangles(vertices, 3, indices, 0, material, nullptr, 0);
    EXPECT_EQ(m_Rasterizer->GetFrameStats()[0], 3u);
    m_Rasterizer->EndFrame();
}

// A mesh instance's faces on the software road are faded by the opacity
// they are given, whatever their vertices' alpha.
TEST_F(Drawing, FadedTrianglesTakeTheFadeTheyAreGiven)
{
    ASSERT_TRUE(Begin());
    CScreenVertex vertices[3] = {};
    const float points[3][2] = {{10, 10}, {100, 10}, {10, 100}};
    for (int i = 0; i < 3; ++i)
    {
        vertices[i].x = points[i][0];
        vertices[i].y = points[i][1];
        vertices[i].rhw = 1.0f;
        // An alpha of 0xE5 would give a fade of a half through DrawTriangles, as the test above
        // shows. Here it must have no influence.
        vertices[i].color = 0xE5FFFFFF;
    }
    const uint16_t indices[3] = {0, 1, 2};
    CMaterial* material = Material(0xFF808080, CMaterial::kAlphaBlended | 0x80);
    struct Case
    {
        float fade;
        float wantFade;
        uint32_t alphaRef;
    };
    // The reference is trunc(255 - 127 * fade): at 0.2 that is 255 - 25.4 = 229.6, so 229, and at
    // 1 it is the material's own 128.
    const Case cases[] = {
        // trunc(255 + (128 - 255) x 0.9)
        {0.9f, 0.9f, 140},
        {1.0f, 1.0f, 0x80},
        {0.2f, 0.2f, 229},
        // Out of range: clamped.
        {1.5f, 1.0f, 0x80},
    };
    uint32_t drawn = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fade);
        m_Rasterizer->ClearStageRecords();
        m_Rasterizer->DrawFadedTriangles(vertices, 3, indices, 1, material, nullptr, 0, c.fade);
        EXPECT_EQ(m_Rasterizer->GetFade(), c.wantFade);
        EXPECT_EQ(Device()->GetRenderState(GfxRenderState::AlphaRef), c.alphaRef);
        // The counter runs on through the frame, one triangle per case, so the expected number
        // rises with each pass.
        EXPECT_EQ(m_Rasterizer->GetFrameStats()[0], ++drawn);
    }
    m_Rasterizer->EndFrame();
}

TEST_F(Drawing, ScreenLinesAreClippedToTheTarget)
{
    struct Case
    {
        CScreenVertex from, to;
        float fx, fy, tx, ty;
    };
    auto v = [](float x, float y)
    {
        CScreenVertex vertex = {};
        vertex.x = x;
        vertex.y = y;
        return vertex;
    };
    // In the second case the line rises 0.5 per pixel, so at the right edge, x = 319, it is at 10
    // + 309 * 0.5 = 164.5. The fourth leaves through the corner and both coordinates are clipped;
    // the last lies inside and stays as it is.
    const Case cases[] = {
        {v(-10, 50), v(100, 50), 0, 50, 100, 50},
        {v(10, 10), v(410, 210), 10, 10, 319, 164.5f},
        {v(160, -100), v(160, 300), 160, 0, 160, 199},
        {v(-100, -100), v(50, 50), 0, 0, 50, 50},
        {v(5, 5), v(20, 30), 5, 5, 20, 30},
    };
    for (const Case& c : cases)
    {
        CScreenVertex from = c.from, to = c.to;
        // Each call moves only its first point, so both orders are needed. The second call works
        // with the clipped start, which is still on the same line and leaves the slope unchanged.
        // The limits are the last pixel, 319 and 199, not the size.
        ClipLineEndpoint(from, to, 0, 0, 319, 199);
        ClipLineEndpoint(to, from, 0, 0, 319, 199);
        EXPECT_NEAR(from.x, c.fx, 0.01f);
        EXPECT_NEAR(from.y, c.fy, 0.01f);
        EXPECT_NEAR(to.x, c.tx, 0.01f);
        EXPECT_NEAR(to.y, c.ty, 0.01f);
    }

    ASSERT_TRUE(Begin());
    CScreenVertex line[2] = {v(-50, 100), v(400, 100)};
    for (CScreenVertex& vertex : line)
    {
        vertex.rhw = 1.0f;
        vertex.color = 0xFF808080;    // in the lighting range: shown doubled
        vertex.fogColor = 0xFF000000; // no fog
    }
    const uint16_t pair[2] = {0, 1};
    m_Rasterizer->DrawLines(line, 2, pair, 0);
    EXPECT_EQ(m_Rasterizer->GetFrameStats()[0], 1u);
    m_Rasterizer->EndFrame();
    const std::vector<uint32_t> frame = ReadFrame();
    ASSERT_FALSE(frame.empty());
    // Samples near both edges show that the clipped line still spans the target. Doubling 0x80
    // gives 256, which saturates to white. Ten rows higher nothing may be drawn.
    EXPECT_TRUE(NearColor(frame[100 * kDrawWidth + 2], 0xFFFFFFFF));
    EXPECT_TRUE(NearColor(frame[100 * kDrawWidth + 317], 0xFFFFFFFF));
    EXPECT_TRUE(NearColor(frame[90 * kDrawWidth + 160], kDrawBackground));
}

TEST_F(Drawing, FixedFunctionLightsAndTheAmbientTerm)
{
    // Every light but `off` reaches the origin, where a lighting record
    // without an owner lights.
    constexpr uint32_t kOn = CLight::kFlagEnabled | CLight::kFlagExplicitRanges;
    const CVector3 white = {1.0f, 1.0f, 1.0f};
    const CVector3 before = {0.0f, 0.0f, -5.0f};
    std::vector<std::unique_ptr<CPointLight>> points;
    for (int i = 0; i < 4; ++i)
        points.push_back(std::make_unique<CPointLight>(white, before, kOn, 100.0f, 100.0f, 0));
    CPointLight ambientOnly({0.2f, 0.0f, 0.0f}, before, kOn | CLight::kFlagAmbientOnly, 100.0f,
                            100.0f, 0);
    CAmbientLight ambient({0.0f, 0.2f, 0.0f}, CBox{{-100, -100, -100}, {100, 100, 100}},
                          CLight::kFlagEnabled, 0.0f);
    // 500 units from the origin with a range of 10, so it must be left out although it is enabled.
    CPointLight off(white, {0.0f, 0.0f, -500.0f}, kOn, 10.0f, 10.0f, 0);
    // Shining along +z at the origin; inner and outer half-angles 0.3 and
    // 0.6 radians.
    CSpotLight spot;
    CXForm spotPlace;
    spotPlace.SetIdentity();
    // Row 0 is the direction the spot shines in. Row 2 is turned along with it, so that the three
    // rows stay at right angles and still form a rotation.
    spotPlace.orientation.row[0] = {0.0f, 0.0f, 1.0f};
    spotPlace.orientation.row[2] = {-1.0f, 0.0f, 0.0f};
    spotPlace.position = before;
    // Turns a half-angle in radians into a whole angle in degrees, which is 2 * 180 / pi. The
    // inner 0.3 becomes about 34.4 degrees and the outer 0.6 about 68.8.
    const float toDegrees = 360.0f / std::numbers::pi_v<float>;
    spot.SetParams(white, spotPlace, 100.0f, 100.0f, 0.6f * toDegrees, 0.3f * toDegrees, 3, kOn);
    CObjectLighting lighting;
    render_testing::CTestLightSource source(lighting);
    for (const auto& light : points)
        source.Add(light.get());
    source.Add(&ambientOnly);
    source.Add(&ambient);
    source.Add(&off);
    source.Add(&spot);
    lighting.m_AmbientColor = {0.0f, 0.0f, 1.0f};
    CRenderableInstance instance;
    instance.m_pLighting = &lighting;

    const float scale = g_ColorLightScale;
    // Four point lights and the spot. The ambient-only light and the ambient light go into the
    // ambient term instead, and `off` does not reach the object.
    EXPECT_EQ(m_Rasterizer->SetupFixedFunctionLights(&instance, 0), 5);
    EXPECT_TRUE(Device()->GetLightEnable(4));
    platform::GfxLight light;
    // Slots follow the order in which lights were added, so the spot, added last, has the fifth
    // one.
    ASSERT_TRUE(Device()->GetLight(4, light));
    EXPECT_EQ(light.Type, platform::GfxLightType::Spot);
    EXPECT_EQ(light.Attenuation2, 1.0f);
    // The device's cone angles are whole ones.
    EXPECT_NEAR(light.Theta, 0.6f, 1e-5f);
    EXPECT_NEAR(light.Phi, 1.2f, 1e-5f);
    EXPECT_EQ(light.Diffuse.r, scale);
    // Ambient: the folded lights, then per channel at least the object's own.
    const CColor expected = ColorFromVector3({0.2f * scale, 0.2f * scale, 1.0f * scale});
    EXPECT_EQ(Device()->GetRenderState(GfxRenderState::Ambient), expected.GetWord());

    // Every light into the ambient term: no device lights, the rest off.
    EXPECT_EQ(m_Rasterizer->SetupFixedFunctionLights(&instance, 1024), 0);
    // The first and the last slot used by the earlier call are checked, since device lights stay
    // on until they are switched off.
    EXPECT_FALSE(Device()->GetLightEnable(0));
    EXPECT_FALSE(Device()->GetLightEnable(4));
    // Unlit and no instance: the scale in grey.
    EXPECT_EQ(m_Rasterizer->SetupFixedFunctionLights(nullptr, 512), 0);
    EXPECT_EQ(Device()->GetRenderState(GfxRenderState::Ambient),
              ColorFromVector3({scale, scale, scale}).GetWord());
    EXPECT_EQ(m_Rasterizer->SetupFixedFunctionLights(nullptr, -1), 0);
    EXPECT_EQ(Device()->GetRenderState(GfxRenderState::Ambient), 0xFF000000u);
}
