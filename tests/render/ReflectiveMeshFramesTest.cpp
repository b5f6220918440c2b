// The mesh tool's quad with a reflective material whose cube map is red on
// every face, drawn through the prepared buffers on both hardware roads
// (generated shaders, and the built-in ones of a device without vertex
// shaders). The reflection blends the cube map's red into the checker;
// without the cube map the checker shows as it is.
#include "mesh/Cubemap.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/CustomTextureEntry.h"
#include "render/D3DRasterizer.h"
#include "render/RenderContext.h"
#include "tests/render/CubemapMaterial.h"
#include "tests/render/MeshFramesScene.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using testing_support::ERoad;

namespace
{
// The material flag that asks for a reflection.
constexpr uint32_t kReflective = 0x01000000u;

// Every colour channel within 16 of the expected one.
bool WithinSixteen(uint32_t pixel, uint32_t expected)
{
    return testing_support::Difference(pixel, expected) <= 16;
}

class ReflectiveMeshFrames : public testing_support::MeshFramesFixture,
                             public testing::WithParamInterface<ERoad>
{
protected:
    // The quad's frame, with a red cube map on its material or without one.
    testing_support::Frame DrawQuad(bool withCubemap)
    {
        std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
        CMaterial* material = mesh->GetMaterial(0);
        EXPECT_NE(material, nullptr);
        if (!material)
            return {};
        if (withCubemap)
        {
            const uint32_t red[6] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u,
                                     0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u};
            EXPECT_TRUE(testing_support::GiveCubemap(*material, red, 8));
        }
        // A texture with alpha takes the reflection blended in by the
        // material's opacity: half of each.
        material->m_RenderFlags |= kReflective | CMaterial::kTextureHasAlpha;
        material->m_Opacity = 0.5f;
        mesh->ProcessGeometryTree(false, -1.0f, 20, -1);

        // Instancing preloads the mesh's textures, the cube map among them.
        CMeshInstance instance;
        instance.Init(mesh.get(), nullptr, nullptr);
        EXPECT_FALSE(m_Rasterizer->RequiresSoftwareRendering(mesh.get()));
        if (withCubemap)
        {
            auto* entry =
                dynamic_cast<CCustomTextureEntry*>(material->GetCubemap()->GetTextureLink());
            EXPECT_NE(entry, nullptr) << "the cube map has a device texture of its own";
        }
        PlaceLitWhite(instance, {});
        CRenderContext context;
        context.Init(m_Rasterizer.get(), nullptr);
        context.SetCameraAndViewport(QuadCamera({}), nullptr);
        context.m_LightingTime = 1.0f;

        m_Log.Clear();
        EXPECT_TRUE(context.BeginPass(nullptr, nullptr, true));
        context.Clear(true, true, 0xFF000000);
        context.SubmitMeshInstance(&instance);
        testing_support::Frame frame = ReadFrame();
        context.EndPass();
        EXPECT_EQ(m_Log.Text().find("Cubemap must be associated"), std::string::npos)
            << m_Log.Text();
        // The instance goes before the mesh it was made of.
        return frame;
    }
};

TEST_P(ReflectiveMeshFrames, TheCubeMapShowsInTheReflection)
{
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    TakeRoad(GetParam());
    ASSERT_TRUE(m_Rasterizer->GetCapability(1)) << "the device has cube textures";

    const testing_support::Frame plain = DrawQuad(false);
    const testing_support::Frame reflecting = DrawQuad(true);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(reflecting.empty());

    uint32_t white = 0, grey = 0;
    testing_support::CentreCells(plain, 4, white, grey);
    EXPECT_TRUE(WithinSixteen(grey, 0x202020u)) << std::hex << grey;
    EXPECT_TRUE(WithinSixteen(white, 0xFFFFFFu)) << std::hex << white;

    // The same cells with the reflection: half the cell, half the red of
    // the cube map.
    uint32_t brightest = 0, darkest = 0;
    testing_support::CentreCells(reflecting, 4, brightest, darkest);
    EXPECT_TRUE(WithinSixteen(darkest, 0x901010u)) << std::hex << darkest;
    EXPECT_TRUE(WithinSixteen(brightest, 0xFF8080u)) << std::hex << brightest;
    // Around the quad nothing is drawn.
    EXPECT_EQ(testing_support::PixelAt(reflecting, 160, 100 - 40), 0u);
}

std::string RoadParamName(const testing::TestParamInfo<ERoad>& road)
{
    return testing_support::RoadName(road.param);
}

INSTANTIATE_TEST_SUITE_P(Roads, ReflectiveMeshFrames,
                         testing::Values(ERoad::kGenerated, ERoad::kBuiltIn), RoadParamName);
} // namespace
