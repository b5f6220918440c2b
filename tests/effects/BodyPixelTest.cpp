// A body of the mesh tool's two-material cube drawn on Mesa's software GL:
// its render shows the cube as the instance drawn directly does.
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "physics/objects/Body.h"
#include "render/D3DRasterizer.h"
#include "render/RenderContext.h"
#include "tests/render/MeshFramesScene.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using testing_support::Frame;
using testing_support::PixelAt;

namespace
{
class BodyFrames : public testing_support::MeshFramesFixture
{
};

constexpr uint32_t kBackground = 0x0000FF;
} // namespace

TEST_F(BodyFrames, ABodyShowsItsCubesColours)
{
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildShape(mesh_tool::EShape::kTwoMaterialCube);
    mesh->ProcessGeometryTree(false, -1.0f, 20, -1);

    // Turned to show two faces, six units in front of the camera.
    const float s = std::sqrt(0.5f);
    CXForm turn;
    turn.SetIdentity();
    turn.orientation.row[1] = {0.0f, s, -s};
    turn.orientation.row[2] = {0.0f, s, s};
    turn.position = {0.5f, 0.5f, 1.0f};

    CBody body;
    body.CreateMeshInstance(mesh.get(), turn, "", false);
    CMeshInstance reference;
    reference.Init(mesh.get(), &turn, nullptr);
    for (CMeshInstance* instance : {body.GetMeshInstance(), &reference})
    {
        ASSERT_NE(instance, nullptr);
        ASSERT_NO_FATAL_FAILURE(PlaceLitWhite(*instance, {}));
        instance->SetLocalMatrix(turn);
        for (const CMeshInstance::ChildEntry& child : instance->m_Children)
            if (child.m_pInstance)
                child.m_pInstance->SetVisibleTree(false, true);
    }

    CRenderContext context;
    context.Init(m_Rasterizer.get(), nullptr);
    context.SetCameraAndViewport(QuadCamera({}), nullptr);
    context.m_LightingTime = 1.0f;
    auto draw = [&](auto submit)
    {
        EXPECT_TRUE(context.BeginPass(nullptr, nullptr, true));
        context.Clear(true, true, 0xFF000000u | kBackground);
        submit();
        context.EndPass();
        return ReadFrame();
    };
    const Frame direct = draw([&] { context.SubmitMeshInstance(&reference); });
    const Frame drawn = draw([&] { body.Render(context); });
    context.DetachRasterizer();

    const int32_t cx = testing_support::kFrameWidth / 2;
    const int32_t cy = testing_support::kFrameHeight / 2;
    // Both faces either side of the front edge show, neither is the clear.
    for (int32_t dx : {-15, 15})
    {
        EXPECT_NE(PixelAt(drawn, cx + dx, cy), kBackground) << dx;
        EXPECT_EQ(PixelAt(drawn, cx + dx, cy), PixelAt(direct, cx + dx, cy)) << dx;
    }
    EXPECT_EQ(PixelAt(drawn, 3, 3), kBackground);
    EXPECT_EQ(drawn, direct);
}
