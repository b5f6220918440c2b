// The mesh tool's lightmapped quad (baked by the engine under a warm
// ambient light), written, loaded anew and drawn on both roads on Mesa's
// software GL: the checker shows through its lightmap, at twice the stored
// light under the x2 multiplier, and the two roads agree.
#include "assets/SourceDataSet.h"
#include "core/Settings.h"
#include "core/math/XForm.h"
#include "lighting/LightMapManager.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/D3DRasterizer.h"
#include "render/RenderContext.h"
#include "tests/render/MeshFramesScene.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using testing_support::ERoad;
using testing_support::Frame;

namespace
{
// Both instances and the camera take this one place, so the pictures can be compared pixel by
// pixel. Being off the origin, it also shows whether each road applies the instance's matrix.
const CVector3 kLightmappedPlace = {1.0f, 2.0f, -1.0f};

class LightmappedMeshFrames : public testing_support::MeshFramesFixture,
                              public ::testing::WithParamInterface<ERoad>
{
protected:
    // Each call reads the file into a mesh of its own, so the two roads share no geometry. A
    // failed load is recorded but does not end the test; the mesh is returned either way.
    std::unique_ptr<CShadedMesh> Load()
    {
        auto mesh = std::make_unique<CShadedMesh>();
        EXPECT_TRUE(mesh->LoadFromFile(m_Path.c_str(), true));
        return mesh;
    }
    static void Place(CMeshInstance& instance)
    {
        CXForm xform;
        xform.SetIdentity();
        xform.position = kLightmappedPlace;
        instance.SetLocalMatrix(xform);
    }

    // Must stay above m_Path, which is built from it: members are initialised in the order they
    // are declared.
    testing_support::TempDir m_Files;
    std::string m_Path = (m_Files.Path() / "lit_quad.mesh").string();
    CSettings m_Settings;
};

TEST_P(LightmappedMeshFrames, BothRoadsShowTheCheckerThroughItsLightmap)
{
    ASSERT_TRUE(mesh_tool::WriteLightmappedQuad(m_Path.c_str()));
    CSettings::SetActive(&m_Settings);
    std::unique_ptr<CSourceDataSet> ownDataSet;
    if (!CSourceDataSet::GetDefault())
        ownDataSet = std::make_unique<CSourceDataSet>();
    // Declared outside the block below, so it outlives the meshes and instances made there.
    CLightMapManager manager;
    {
        // Instanced before the rasterizer starts: the software road's copy.
        std::unique_ptr<CShadedMesh> softwareMesh = Load();
        CMeshInstance softwareQuad;
        softwareQuad.Init(softwareMesh.get(), nullptr, nullptr);
        softwareQuad.EnableVertexState(true);
        // An empty list would mean the quad came without its lightmap, so the test stops here
        // instead of comparing two quads without one.
        ASSERT_FALSE(softwareQuad.m_LightmapMaterials.empty());
        ASSERT_NO_FATAL_FAILURE(StartWindowed());

        TakeRoad(GetParam());
        std::unique_ptr<CShadedMesh> mesh = Load();
        // Only the hardware road's mesh goes through this step; the software mesh was instanced
        // before the device existed and skips it.
        mesh->ProcessGeometryTree(false, -1.0f, 20, -1);
        CMeshInstance quad;
        quad.Init(mesh.get(), nullptr, nullptr);
        ASSERT_FALSE(quad.m_LightmapMaterials.empty());
        Place(softwareQuad);
        Place(quad);

        CRenderContext context;
        context.Init(m_Rasterizer.get(), nullptr);
        context.SetCameraAndViewport(QuadCamera(kLightmappedPlace), nullptr);
        context.m_LightingTime = 1.0f;
        Frame frames[2];
        CMeshInstance* instances[2] = {&softwareQuad, &quad};
        for (int i = 0; i < 2; ++i)
        {
            // Each instance gets a pass of its own with colour and depth cleared, so the second
            // picture owes nothing to the first. The frame is read before the pass ends.
            ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
            context.Clear(true, true, 0xFF000000);
            context.SubmitMeshInstance(instances[i]);
            frames[i] = ReadFrame();
            context.EndPass();
        }
        // White texels show the light (0.8, 0.6, 0.4): stored halved,
        // doubled by the multiplier's texture stage.
        for (const auto& [frame, name] :
             {std::pair{&frames[0], "software"}, {&frames[1], "hardware"}})
        {
            SCOPED_TRACE(name);
            // Full white is 255, so the light gives 255 x 0.8 = 204, 255 x 0.6 = 153 and 255 x 0.4
            // = 102. Halving to a byte and doubling again loses the lowest bit, which the
            // tolerance of 12 covers.
            uint32_t white = 0, grey = 0;
            testing_support::CentreCells(*frame, 4, white, grey);
            EXPECT_NEAR(testing_support::Channel(white, 16), 204, 12) << std::hex << white;
            EXPECT_NEAR(testing_support::Channel(white, 8), 153, 12) << std::hex << white;
            EXPECT_NEAR(testing_support::Channel(white, 0), 102, 12) << std::hex << white;
            // The dark cells must stay under a quarter of the white cells' red, or the checker
            // would be washed out.
            EXPECT_LT(testing_support::Channel(grey, 16), 48) << std::hex << grey;
        }
        EXPECT_EQ(testing_support::CountDifferences(frames[0], frames[1], 24, 12), 0);
    }
    CSettings::SetActive(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Lightmapped, LightmappedMeshFrames,
                         testing::Values(ERoad::kGenerated, ERoad::kBuiltIn),
                         [](const testing::TestParamInfo<ERoad>& road)
                         { return std::string(testing_support::RoadName(road.param)); });
} // namespace
