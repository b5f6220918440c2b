// The mesh tool's cube baked under one directional light, saved, loaded anew
// and drawn on Mesa's software GL: the side facing the light shows its
// texture lit and the opposite side stays dark, on both roads; with
// lightmaps switched off the corner colours give the same picture.
#include "assets/MobReference.h"
#include "assets/SourceDataSet.h"
#include "core/Settings.h"
#include "core/math/XForm.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "lighting/LightMapManager.h"
#include "lighting/ObjectLighting.h"
#include "lighting/lightmaps/LightmapAccumulator.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/RenderContext.h"
#include "tests/render/MeshFramesScene.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using testing_support::ERoad;
using testing_support::Frame;

namespace
{
class LightmappedCubeFrames : public testing_support::MeshFramesFixture,
                              public ::testing::WithParamInterface<ERoad>
{
protected:
    std::unique_ptr<CShadedMesh> Load()
    {
        auto mesh = std::make_unique<CShadedMesh>();
        EXPECT_TRUE(mesh->LoadFromFile("cube.mesh", true));
        return mesh;
    }

    // The light shines along +x from x = -50: the cube's -x side faces it,
    // its +x side faces away. Baked with the engine's own bake and saved by
    // the manager beside the mesh, which is saved with its new set 2.
    void BakeCube(CLightMapManager& manager)
    {
        ASSERT_TRUE(mesh_tool::WriteShape(mesh_tool::EShape::kTwoMaterialCube, "cube.mesh"));
        std::unique_ptr<CShadedMesh> mesh = Load();
        auto cube = std::make_unique<CMeshInstance>();
        cube->Init(mesh.get(), nullptr, nullptr);
        ASSERT_NE(cube->m_pLighting, nullptr);
        CLightManager lights(nullptr);
        CXForm sun;
        sun.SetIdentity();
        sun.position = {-50.0f, 0.0f, 0.0f};
        lights.AddLight(new CDirectionalLight({0.9f, 0.9f, 0.9f}, sun, CLight::kFlagEnabled, 100.0f,
                                              100.0f, 50.0f, 50.0f));
        cube->m_pLighting->AddExtraManager(&lights);
        CLightmapBakeSettings settings;
        settings.m_TextureSize = 64;
        settings.m_MetersPerPixel = 0.125f;
        cube->GenerateLightmaps(&settings, false, nullptr);
        cube->m_pLighting->RemoveExtraManager(&lights);
        ASSERT_FALSE(cube->m_LightmapMaterials.empty());
        // Every node of the tree has its faces' triangles on the root.
        std::vector<CMeshInstance*> nodes;
        cube->CollectNodesByName(nullptr, nodes, false);
        ASSERT_GE(nodes.size(), 3u) << "the cube, its lid and its tag";
        for (CMeshInstance* node : nodes)
        {
            CGeometryBuffer* geometry = node->m_pSourceMesh->m_pGeometry;
            const int32_t last = geometry->GetFaceCount() - 1;
            CVector3 corners[3], expected;
            ASSERT_TRUE(node->GetLightmapTriangle(last, corners)) << node->GetName();
            geometry->GetPosition(geometry->GetFaceVertex(last, 2), expected);
            EXPECT_EQ(corners[2].x, expected.x) << node->GetName();
            EXPECT_EQ(corners[2].y, expected.y) << node->GetName();
            EXPECT_EQ(corners[2].z, expected.z) << node->GetName();
            EXPECT_FALSE(node->GetLightmapTriangle(last + 1, corners)) << node->GetName();
        }
        CMobReference reference;
        cube->GetLightmapArchiveReference(nullptr, reference);
        ASSERT_TRUE(manager.SaveLightmaps(reference));
        ASSERT_TRUE(mesh->SaveToFile("cube.mesh", true));
        cube.reset();
    }

    // Four units in front of the side at x = side.
    static CCameraView SideCamera(float side)
    {
        CCameraView camera;
        camera.m_XForm.SetIdentity();
        camera.m_XForm.orientation.row[0] = {-side, 0.0f, 0.0f};
        camera.m_XForm.orientation.row[1] = {0.0f, -side, 0.0f};
        camera.m_XForm.orientation.row[2] = {0.0f, 0.0f, 1.0f};
        camera.m_XForm.position = {side * 5.0f, 0.0f, 0.0f};
        camera.SetFieldOfView(std::numbers::pi_v<float> / 2.0f);
        camera.SetAspectRatio(float(testing_support::kFrameWidth) /
                              float(testing_support::kFrameHeight));
        camera.m_Near = 1.0f;
        camera.m_Far = 100.0f;
        return camera;
    }

    // The lit (-x) and the dark (+x) side of the instance.
    std::pair<Frame, Frame> DrawSides(CMeshInstance& cube)
    {
        Frame frames[2];
        // One context for both: a vertex state's stamps belong to the
        // context that drew it.
        CRenderContext context;
        context.Init(m_Rasterizer.get(), nullptr);
        for (int i = 0; i < 2; ++i)
        {
            context.SetCameraAndViewport(SideCamera(i == 0 ? -1.0f : 1.0f), nullptr);
            context.m_LightingTime = 1.0f;
            EXPECT_TRUE(context.BeginPass(nullptr, nullptr, true));
            context.Clear(true, true, 0xFF000000);
            context.SubmitMeshInstance(&cube);
            frames[i] = ReadFrame();
            context.EndPass();
        }
        return {frames[0], frames[1]};
    }

    testing_support::ScopedWorkingDir m_Folder;
    CSettings m_Settings;
};

// Points on a side, clear of the tag at its centre and of its edges.
constexpr int kSamples[][2] = {{160 - 24, 100}, {160 + 24, 100}, {160, 100 + 24}};

TEST_P(LightmappedCubeFrames, TheLitSideIsBrightTheOppositeDarkAndCornerColoursAgree)
{
    CSettings::SetActive(&m_Settings);
    std::unique_ptr<CSourceDataSet> ownDataSet;
    if (!CSourceDataSet::GetDefault())
        ownDataSet = std::make_unique<CSourceDataSet>();
    {
        CLightMapManager manager;
        ASSERT_NO_FATAL_FAILURE(BakeCube(manager));

        // Instanced before the rasterizer starts: the software road's
        // copies, one through its lightmaps, one with them switched off.
        std::unique_ptr<CShadedMesh> softwareMesh = Load();
        CMeshInstance softwareCube;
        softwareCube.Init(softwareMesh.get(), nullptr, nullptr);
        softwareCube.EnableVertexState(true);
        ASSERT_FALSE(softwareCube.m_LightmapMaterials.empty());
        m_Settings.m_RenderOptions.m_RenderFlags &= ~1u;
        std::unique_ptr<CShadedMesh> cornerMesh = Load();
        CMeshInstance cornerCube;
        cornerCube.Init(cornerMesh.get(), nullptr, nullptr);
        m_Settings.m_RenderOptions.m_RenderFlags |= 1u;
        EXPECT_FALSE(cornerMesh->HasUVSet(2, true));
        ASSERT_NE(cornerCube.m_pVertexState, nullptr);
        EXPECT_EQ(cornerCube.m_pLighting, nullptr) << "baked light is not lit again";
        ASSERT_NO_FATAL_FAILURE(StartWindowed());

        TakeRoad(GetParam());
        std::unique_ptr<CShadedMesh> mesh = Load();
        mesh->ProcessGeometryTree(false, -1.0f, 20, -1);
        CMeshInstance cube;
        cube.Init(mesh.get(), nullptr, nullptr);
        ASSERT_FALSE(cube.m_LightmapMaterials.empty());

        const std::pair<Frame, Frame> drawn[3] = {DrawSides(softwareCube), DrawSides(cube),
                                                  DrawSides(cornerCube)};
        const char* names[3] = {"software", "hardware", "corner colours"};
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(names[i]);
            for (const auto& [x, y] : kSamples)
            {
                SCOPED_TRACE(testing::Message() << x << ", " << y);
                const uint32_t lit = testing_support::PixelAt(drawn[i].first, x, y);
                const uint32_t dark = testing_support::PixelAt(drawn[i].second, x, y);
                // The wood's red channel, 107 to 139, under 0.9 of light.
                EXPECT_GT(testing_support::Channel(lit, 16), 70) << std::hex << lit;
                EXPECT_LT(testing_support::Channel(dark, 16), 16) << std::hex << dark;
                EXPECT_LE(testing_support::Difference(
                              lit, testing_support::PixelAt(drawn[0].first, x, y)),
                          24)
                    << std::hex << lit;
            }
        }
    }
    CSettings::SetActive(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Lightmapped, LightmappedCubeFrames,
                         testing::Values(ERoad::kGenerated, ERoad::kBuiltIn),
                         [](const testing::TestParamInfo<ERoad>& road)
                         { return std::string(testing_support::RoadName(road.param)); });
} // namespace
