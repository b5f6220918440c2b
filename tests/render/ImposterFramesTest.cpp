// Distant boxes drawn by the imposter set: their section textures are
// rendered from the boxes' meshes and shown on camera-facing quads, which
// look like the meshes drawn directly; a box nearer than the minimum
// distance is drawn as its mesh by the set.
#include "lighting/ImposterSet.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/D3DRasterizer.h"
#include "render/RenderContext.h"
#include "tests/render/MeshFramesScene.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

using testing_support::ERoad;
using testing_support::Frame;
using testing_support::PixelAt;

namespace
{
struct ImposterBox
{
    uint32_t colour;
    CVector3 place;
};
// Left to right on screen (+y is to the left), 80 units ahead; the last
// one inside the minimum distance of 70.
const ImposterBox kImposterBoxes[] = {
    {0xFFFF0000u, {80, 15, 0}},
    {0xFF00FF00u, {80, 0, 0}},
    {0xFF0000FFu, {80, -15, 0}},
    {0xFFFFFF00u, {30, 0, 12}},
};

// Where a world point lands in the frame for the camera at the origin
// looking along +x with a quarter turn of view over the frame's width.
std::pair<int32_t, int32_t> ImposterScreenPoint(const CVector3& p)
{
    const float scale = float(testing_support::kFrameWidth) * 0.5f / p.x;
    return {int32_t(float(testing_support::kFrameWidth) * 0.5f - p.y * scale),
            int32_t(float(testing_support::kFrameHeight) * 0.5f - p.z * scale)};
}

class ImposterFrames : public testing_support::MeshFramesFixture,
                       public testing::WithParamInterface<ERoad>
{
protected:
    void MakeBoxes()
    {
        for (const ImposterBox& box : kImposterBoxes)
        {
            mesh_tool::ColouredBoxDesc desc;
            desc.colour = box.colour;
            desc.halfSize = 4.0f;
            m_Meshes.push_back(mesh_tool::BuildColouredBox(desc));
            m_Meshes.back()->ProcessGeometryTree(false, -1.0f, 20, -1);
            auto instance = std::make_unique<CMeshInstance>();
            CXForm place;
            place.SetIdentity();
            place.position = box.place;
            instance->Init(m_Meshes.back().get(), &place, nullptr);
            ASSERT_NO_FATAL_FAILURE(PlaceLitWhite(*instance, box.place));
            instance->UpdateWorldMatrix();
            m_Instances.push_back(std::move(instance));
        }
    }

    CCameraView Camera() const
    {
        CCameraView camera;
        camera.m_XForm.SetIdentity();
        camera.SetFieldOfView(1.5707964f);
        camera.SetAspectRatio(float(testing_support::kFrameWidth) /
                              float(testing_support::kFrameHeight));
        camera.m_Near = 1.0f;
        camera.m_Far = 500.0f;
        return camera;
    }

    std::vector<std::unique_ptr<CShadedMesh>> m_Meshes;
    std::vector<std::unique_ptr<CMeshInstance>> m_Instances;
};

TEST_P(ImposterFrames, DistantBoxesLookAsTheirMeshesAndNearOnesAreMeshes)
{
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    TakeRoad(GetParam());
    ASSERT_NO_FATAL_FAILURE(MakeBoxes());
    CRenderContext context;
    context.Init(m_Rasterizer.get(), nullptr);
    const CCameraView camera = Camera();
    context.SetCameraAndViewport(camera, nullptr);
    context.m_LightingTime = 1.0f;

    ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
    context.Clear(true, true, 0xFF000000u);
    for (auto& instance : m_Instances)
        context.SubmitMeshInstance(instance.get());
    const Frame meshes = ReadFrame();
    context.EndPass();

    CImposterSet set(4, 4, 64, 70.0f, 0.1f, "");
    for (auto& instance : m_Instances)
        set.AddObject(instance.get());
    set.PrepareImposters(context, camera, nullptr, 1.0f);
    EXPECT_EQ(set.GetDrawnCount(), 3) << "each distant box its own imposter";
    ASSERT_EQ(set.GetNearNodes().size(), 1u);

    context.SetCameraAndViewport(camera, nullptr);
    ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
    context.Clear(true, true, 0xFF000000u);
    context.m_bSkipImposters = true;
    for (auto& instance : m_Instances)
        context.SubmitMeshInstance(instance.get()); // all skipped: they are the set's
    context.m_bSkipImposters = false;
    set.DrawNearMeshes(context, nullptr);
    context.m_bSkipImposters = true;
    EXPECT_TRUE(context.RenderInstance(&set, 5));
    const Frame imposters = ReadFrame();
    context.EndPass();

    for (const ImposterBox& box : kImposterBoxes)
    {
        const auto [x, y] = ImposterScreenPoint(box.place - CVector3{4, 0, 0});
        SCOPED_TRACE(testing::Message()
                     << std::hex << box.colour << std::dec << " at " << x << ", " << y);
        const uint32_t mesh = PixelAt(meshes, x, y);
        const uint32_t imposter = PixelAt(imposters, x, y);
        EXPECT_LE(testing_support::Difference(mesh, box.colour & 0xFFFFFFu), 16)
            << std::hex << mesh;
        EXPECT_LE(testing_support::Difference(imposter, mesh), 24) << std::hex << imposter;
    }
    EXPECT_EQ(PixelAt(imposters, 5, 5), 0u) << "nothing drawn around the boxes";
}

std::string ImposterRoadName(const testing::TestParamInfo<ERoad>& road)
{
    return testing_support::RoadName(road.param);
}

INSTANTIATE_TEST_SUITE_P(Roads, ImposterFrames, testing::Values(ERoad::kGenerated, ERoad::kBuiltIn),
                         ImposterRoadName);
} // namespace
