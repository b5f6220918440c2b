// The patch terrain in a reflection cube map, on Mesa's software GL: the
// map's pass prepares the terrain for its own eye, so the ground shows on
// the face looking down, and the terrain goes back to its selection mode.
// The ground has one side, so it also shows that the faces cull the right
// way round.
#include "core/math/Orientation.h"
#include "lighting/ReflectionManager.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxTexture.h"
#include "render/CustomTextureEntry.h"
#include "render/D3DRasterizer.h"
#include "render/EnvironmentContext.h"
#include "render/FixedTextureCache.h"
#include "render/RenderContext.h"
#include "tests/render/MeshFramesScene.h"
#include "tests/support/StandInLevel.h"
#include "tests/terrain/PatchLightmapFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
class ReflectedTerrainFrames : public testing_support::MeshFramesFixture
{
protected:
    void TearDown() override
    {
        m_Grid.reset();
        m_Environment.ReleaseMembers();
        MeshFramesFixture::TearDown();
    }

    // Every texel of a face of a custom cube texture, as 0x00RRGGBB.
    std::vector<uint32_t> FaceTexels(int32_t texture, int face)
    {
        CCustomTextureEntry* entry = m_Rasterizer->GetTextureCache()->GetCustomEntry(texture);
        EXPECT_NE(entry, nullptr);
        if (!entry || !entry->m_pTexture)
            return {};
        platform::CGfxSurface* surface =
            entry->m_pTexture->GetCubeMapSurface(platform::GfxCubeFace(face), 0);
        std::vector<uint32_t> texels(size_t(surface->GetWidth()) * surface->GetHeight());
        EXPECT_TRUE(surface->ReadPixels(surface->GetRect(),
                                        reinterpret_cast<uint8_t*>(texels.data()),
                                        surface->GetWidth() * 4));
        surface->Release();
        for (uint32_t& texel : texels)
            texel &= 0x00FFFFFFu;
        return texels;
    }

    CEnvironmentContext m_Environment;
    CRenderContext m_Context;
    std::unique_ptr<terrain_test::TileGrid> m_Grid;
};

TEST_F(ReflectedTerrainFrames, TheGroundShowsOnTheFaceLookingDown)
{
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    // Four by four squares (x and y 0..12) of white ground under a red
    // lightmap tile: red wherever the terrain is drawn. One section, which
    // nothing has bound or tessellated yet.
    terrain_test::GridShape shape;
    shape.sections = 1;
    m_Grid = terrain_test::MakeTileGrid(4, 4, shape);
    m_Environment.CreateEnvironment(false);
    m_Environment.m_ReflectionManager = new CReflectionManager();
    m_Context.Init(m_Rasterizer.get(), &m_Environment);
    m_Context.SetCameraAndViewport(testing_support::CameraLookingDown(6, 6, 20), nullptr);
    ASSERT_TRUE(m_Context.BeginPass(nullptr, nullptr, true));
    ASSERT_TRUE(
        m_Rasterizer->SwitchRenderTarget(m_Grid->GetSectionTexture(0), -1, -1, false, nullptr));
    m_Rasterizer->Clear(false, true, 0xFFFFFFFFu);
    m_Rasterizer->SwitchRenderTarget(nullptr, -1, -1, false, nullptr);
    m_Context.EndPass();
    m_Grid->SetTiles(1, 1, {0xFFFF0000u});
    ASSERT_EQ(m_Grid->GetSection(0).m_FacesUsed, 0u);

    test_support::StandInLevelHost host(nullptr);
    host.m_Level.m_pReflectedTerrain = m_Grid.get();
    host.m_Level.m_Terrain = [this](CRenderContext& context)
    {
        m_Grid->UpdateSectionVisibility(nullptr);
        context.RenderInstance(m_Grid.get(), CRenderContext::kRenderDirect);
    };
    CReflectionManager& manager = *m_Environment.m_ReflectionManager;
    manager.Initialize(&m_Context, nullptr, nullptr, 0.25f, 0.0f);
    const uint8_t digest[16] = {};
    ASSERT_EQ(manager.AllocateCustomMaps(1, digest, nullptr), 1);
    const int32_t texture = manager.GetMapSlots()[0].m_Texture;

    int down = -1, up = -1;
    for (int face = 0; face < 6; ++face)
    {
        COrientation basis;
        m_Rasterizer->GetCubeFaceBasis(basis, face);
        down = basis.row[0].z < -0.5f ? face : down;
        up = basis.row[0].z > 0.5f ? face : up;
    }
    ASSERT_GE(down, 0);
    ASSERT_GE(up, 0);

    // A sky-only map draws no terrain; a box map draws it, three units
    // above the ground's middle.
    for (const auto& [flags, ground] :
         {std::pair{CReflectionManager::kDrawSky, false},
          std::pair{CReflectionManager::kDrawSky | CReflectionManager::kDrawScene, true}})
    {
        SCOPED_TRACE(testing::Message() << "flags " << flags);
        manager.RenderIntoMap(texture, {6, 6, 3}, nullptr, flags, 1.0f);
        const std::vector<uint32_t> below = FaceTexels(texture, down);
        const std::vector<uint32_t> above = FaceTexels(texture, up);
        ASSERT_EQ(below.size(), 128u * 128u);
        ASSERT_EQ(above.size(), below.size());
        for (size_t i :
             {size_t(0), size_t(127), below.size() / 2 + 64, below.size() - 128, below.size() - 1})
        {
            EXPECT_LE(testing_support::Difference(below[i], ground ? 0xFF0000u : 0u), 8)
                << "texel " << i << std::hex << ": " << below[i];
            EXPECT_EQ(above[i], 0u) << "texel " << i << std::hex << ": " << above[i];
        }
        // The pass leaves the terrain's selection as it found it, and its
        // sections to be drawn anew for the next view.
        EXPECT_FALSE(m_Grid->GetStableSelection());
        EXPECT_TRUE(m_Grid->GetSection(0).IsDirty());
    }
}
} // namespace
