// Section textures rendered on Mesa's software GL: lightmap tiles land on
// their part of the section texture, and a decoration's flattened shadow darkens
// exactly its footprint.
#include "core/math/CameraView.h"
#include "lighting/DynamicShadow.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/ObjectLighting.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/GfxPixels.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxTexture.h"
#include "render/D3DRasterizer.h"
#include "render/FixedTextureCache.h"
#include "render/RenderContext.h"
#include "tests/render/MeshFramesScene.h"
#include "tests/support/StandInLevel.h"
#include "tests/terrain/PatchLightmapFixtures.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <vector>

using testing_support::Difference;

namespace
{
constexpr uint32_t kSize = 16;

// Draws a mesh instance's flattened shadow into the section textures.
class ShadowingDecoration : public CGroundDrawInterface
{
public:
    explicit ShadowingDecoration(CMeshInstance& instance) : m_Instance(instance)
    {
        m_bCastsShadow = true;
    }
    void DrawShadow(CRenderContext& context, CLight* light) override
    {
        DrawMeshShadow(context, light, &m_Instance);
    }

private:
    CMeshInstance& m_Instance;
};

class SectionTextureFrames : public testing_support::MeshFramesFixture
{
protected:
    // A grid of w x 1 squares with one section (the root) of kSize texels.
    void MakeGrid(uint32_t w)
    {
        terrain_test::GridShape shape;
        shape.sections = 1;
        shape.textureSize = kSize;
        m_Grid = terrain_test::MakeTileGrid(w, 1, shape);
        m_Context.Init(m_Rasterizer.get(), nullptr);
    }
    // The section texture made white, as plain ground under what is drawn.
    void WhiteGround()
    {
        ASSERT_TRUE(m_Context.BeginPass(nullptr, nullptr, true));
        ASSERT_TRUE(
            m_Rasterizer->SwitchRenderTarget(m_Grid->GetSectionTexture(0), -1, -1, false, nullptr));
        m_Rasterizer->Clear(false, true, 0xFFFFFFFFu);
        m_Rasterizer->SwitchRenderTarget(nullptr, -1, -1, false, nullptr);
        m_Context.EndPass();
    }
    // The section texture's texels as 0x00RRGGBB, rows by t.
    std::vector<uint32_t> SectionTexels()
    {
        CMaterial* material = m_Grid->GetSectionTexture(0);
        platform::CGfxTexture* texture =
            m_Rasterizer->GetTextureCache()->GetTextureForBitmap(material->GetTextureBitmap());
        if (!texture)
        {
            ADD_FAILURE() << "the section has no device texture";
            return {};
        }
        platform::CGfxSurface* level = texture->GetSurfaceLevel(0);
        const uint32_t width = level->GetWidth(), height = level->GetHeight();
        const uint32_t pitch =
            width * platform::GfxDescribeFormat(level->GetFormat()).BytesPerPixel;
        std::vector<uint8_t> bytes(size_t(pitch) * height);
        std::vector<uint32_t> texels(size_t(width) * height);
        EXPECT_TRUE(level->ReadPixels(level->GetRect(), bytes.data(), pitch));
        EXPECT_TRUE(platform::GfxDecodePixels(level->GetFormat(), bytes.data(), pitch, width,
                                              height, nullptr, texels.data(), width));
        level->Release();
        for (uint32_t& texel : texels)
            texel &= 0x00FFFFFFu;
        return texels;
    }

    // The two-square grid (x 0..6, y 0..3) on white ground with a red
    // lightmap tile over its left half and a blue one over its right,
    // prepared for a camera five above its middle.
    void PrepareRedAndBlueTiles()
    {
        MakeGrid(2);
        ASSERT_NO_FATAL_FAILURE(WhiteGround());
        m_Grid->SetTiles(2, 1, {0xFFFF0000u, 0xFF0000FFu});
        m_Camera = testing_support::CameraLookingDown(3.0f, 1.5f, 5.0f);
        m_Context.SetCameraAndViewport(m_Camera, nullptr);
        m_Grid->PatchPrepareForRender(m_Context, {&m_Camera}, nullptr, 0.0f);
    }

    CRenderContext m_Context;
    std::unique_ptr<terrain_test::TileGrid> m_Grid;
    CCameraView m_Camera;
};

TEST_F(SectionTextureFrames, LightmapTilesLieOverTheirPartOfTheGround)
{
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    ASSERT_NO_FATAL_FAILURE(PrepareRedAndBlueTiles());
    ASSERT_EQ(m_Grid->GetSection(0).m_pNode, m_Grid->GetRoot());
    EXPECT_FALSE(m_Grid->GetSection(0).IsDirty());

    const std::vector<uint32_t> texels = SectionTexels();
    ASSERT_EQ(texels.size(), size_t(kSize) * kSize);
    for (uint32_t t = 0; t < kSize; t += 5)
        for (uint32_t s = 0; s < kSize; ++s)
        {
            const uint32_t expected = s < kSize / 2 ? 0xFF0000u : 0x0000FFu;
            EXPECT_LE(Difference(texels[size_t(t) * kSize + s], expected), 8)
                << "texel " << s << ", " << t << std::hex << ": " << texels[size_t(t) * kSize + s];
        }
}

TEST_F(SectionTextureFrames, ATopDownFrameShowsTheTilesInPlace)
{
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    ASSERT_NO_FATAL_FAILURE(PrepareRedAndBlueTiles());
    ASSERT_TRUE(m_Grid->GetSection(0).m_bVisible);
    ASSERT_TRUE(m_Context.BeginPass(nullptr, nullptr, true));
    m_Context.Clear(true, true, 0xFF000000u);
    EXPECT_TRUE(m_Context.RenderInstance(m_Grid.get(), CRenderContext::kRenderDirect));
    m_Context.FlushRenderLists();
    const testing_support::Frame frame = ReadFrame();
    m_Context.EndPass();

    // Ten units across the 320 pixels at five below: the grid spans
    // pixels 64 to 256 across and 52 to 148 down, red left of the centre
    // and blue right of it.
    using testing_support::PixelAt;
    for (const int32_t y : {60, 100, 140})
    {
        for (const int32_t x : {72, 112, 150})
            EXPECT_LE(Difference(PixelAt(frame, x, y), 0xFF0000u), 8)
                << x << ", " << y << std::hex << ": " << PixelAt(frame, x, y);
        for (const int32_t x : {170, 208, 248})
            EXPECT_LE(Difference(PixelAt(frame, x, y), 0x0000FFu), 8)
                << x << ", " << y << std::hex << ": " << PixelAt(frame, x, y);
    }
    EXPECT_EQ(PixelAt(frame, 40, 100), 0u);
    EXPECT_EQ(PixelAt(frame, 160, 30), 0u);
}

TEST_F(SectionTextureFrames, ADecorationShadowDarkensItsFootprintOnly)
{
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    MakeGrid(1); // x 0..3, y 0..3
    ASSERT_NO_FATAL_FAILURE(WhiteGround());

    // The unit quad, turned to face up, level from (0, 0) to (1, 1).
    std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
    mesh->ProcessGeometryTree(false, -1.0f, 20, -1);
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    ASSERT_NE(instance.m_pLighting, nullptr);
    CXForm place;
    place.SetIdentity();
    place.orientation.row[1] = {0.0f, -1.0f, 0.0f};
    place.orientation.row[2] = {0.0f, 0.0f, -1.0f};
    place.position = {0.0f, 1.0f, 0.5f};
    instance.SetLocalMatrix(place);

    CXForm lightXForm;
    lightXForm.SetIdentity();
    lightXForm.orientation.row[0] = {0.0f, 0.0f, -1.0f};
    lightXForm.orientation.row[2] = {1.0f, 0.0f, 0.0f};
    lightXForm.position = {1.5f, 1.5f, 20.0f};
    auto* light = new CDirectionalLight({1.0f, 1.0f, 1.0f}, lightXForm,
                                        CLight::kFlagEnabled | CLight::kFlagCastsShadows, 1000.0f,
                                        1000.0f, 1000.0f, 1000.0f);
    light->SetTransform(lightXForm);
    light->m_ShadowStrength = 0.5f;
    CLightManager lights;
    lights.AddLight(light);
    test_support::StandInLevelHost host(&lights);
    instance.m_pLighting->AddExtraManager(&lights);
    instance.m_pLighting->UpdatePosition();
    instance.m_pLighting->RefreshLights();
    ASSERT_NE(instance.m_pLighting->FindLink(light), nullptr);

    ShadowingDecoration decoration(instance);
    m_Grid->RegisterGroundDrawObject(&decoration, {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}}, false,
                                     true);
    const CCameraView camera = testing_support::CameraLookingDown(1.5f, 1.5f, 5.0f);
    m_Context.SetCameraAndViewport(camera, nullptr);
    m_Grid->PatchPrepareForRender(m_Context, {&camera}, nullptr, 0.0f);
    m_Grid->UnregisterGroundDrawObject(&decoration);
    instance.m_pLighting->RemoveExtraManager(&lights);

    // White ground times one minus the shadow colour: the white light
    // straight down times the global shadow intensity, times the strength.
    const float shadow = GetShadowIntensity() * 0.5f;
    const uint32_t grey = uint32_t((1.0f - shadow) * 255.0f + 0.5f);
    const uint32_t darkened = grey << 16 | grey << 8 | grey;
    const std::vector<uint32_t> texels = SectionTexels();
    ASSERT_EQ(texels.size(), size_t(kSize) * kSize);
    int dark = 0;
    for (uint32_t t = 0; t < kSize; ++t)
        for (uint32_t s = 0; s < kSize; ++s)
        {
            const uint32_t texel = texels[size_t(t) * kSize + s];
            // The footprint covers a third of the square: texels 0 to 5.
            const bool inside = s < 5 && t < 5;
            const bool outside = s > 5 || t > 5;
            if (inside)
            {
                EXPECT_LE(Difference(texel, darkened), 8) << s << ", " << t << std::hex << texel;
                ++dark;
            }
            else if (outside)
            {
                EXPECT_LE(Difference(texel, 0xFFFFFFu), 8) << s << ", " << t << std::hex << texel;
            }
        }
    EXPECT_EQ(dark, 25);
}
} // namespace
