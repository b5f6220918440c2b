// A decoration's ground joint on Mesa's software GL: hidden when the plant
// is drawn, drawn alone as the decoration's footprint.
#include "lighting/ObjectLighting.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/RenderContext.h"
#include "terrain/TerrainDecoration.h"
#include "tests/render/MeshFramesScene.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using testing_support::Frame;
using testing_support::PixelAt;

namespace
{
class DecorationFrames : public testing_support::MeshFramesFixture
{
protected:
    // Runs the callback inside one pass over a cleared black frame. The pixels are read before
    // EndPass, while the pass is still open.
    Frame Draw(CRenderContext& context, const std::function<void()>& draw)
    {
        EXPECT_TRUE(context.BeginPass(nullptr, nullptr, true));
        context.Clear(true, true, 0xFF000000);
        draw();
        Frame frame = ReadFrame();
        context.EndPass();
        return frame;
    }
};

// Tells the joint from the plant: pure red 0xFFFF0000 has no green in bits 8-15 and full red in
// bits 16-23, so it fails both halves.
bool Green(uint32_t pixel)
{
    return testing_support::Channel(pixel, 8) > 0xC0 && testing_support::Channel(pixel, 16) < 0x40;
}
} // namespace

TEST_F(DecorationFrames, GroundJointDrawsOnlyAsTheFootprint)
{
    testing_support::QuadScene scene;
    ASSERT_NO_FATAL_FAILURE(StartWithSoftwareQuad(scene));
    CRenderContext& context = scene.Context;

    // A red plant of one unit square, its green ground joint three units
    // square around it.
    mesh_tool::PhysicsMeshDesc desc;
    desc.runs = {{2, 0xFFFF0000u}};
    desc.groundJoint = true;
    desc.groundJointSize = 3.0f;
    // The test keeps the mesh. It is declared before the decoration and so outlives it.
    std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildPhysicsMesh(desc);
    mesh->ProcessGeometryTree(false, -1.0f, 20, -1);
    auto* instance = new CMeshInstance;
    instance->Init(mesh.get(), nullptr, nullptr);
    ASSERT_NO_FATAL_FAILURE(PlaceLitWhite(*instance, {}));
    CTerrainDecoration decoration;
    decoration.SetInstance(instance, true);
    CMeshInstance* joint = decoration.GetGroundJoint();
    ASSERT_NE(joint, nullptr);
    // Full ambient light keeps the joint's green above the 0xC0 limit in Green().
    if (joint->m_pLighting)
        joint->m_pLighting->m_AmbientColor = {1.0f, 1.0f, 1.0f};

    // One unit from the centre: inside the joint, outside the plant.
    const int32_t cx = testing_support::kFrameWidth / 2, cy = testing_support::kFrameHeight / 2;
    // One unit is 32 pixels here. The plant ends 16 pixels from the centre and the joint 48, so a
    // sample at 32 can only hit the joint.
    const Frame plant = Draw(context, [&] { context.SubmitMeshInstance(instance); });
    EXPECT_NE(PixelAt(plant, cx, cy), 0u) << "the plant draws";
    EXPECT_EQ(PixelAt(plant, cx + 32, cy), 0u);
    EXPECT_EQ(PixelAt(plant, cx - 32, cy), 0u);

    const Frame footprint = Draw(context, [&] { decoration.GetGDI().DrawFootprint(context); });
    EXPECT_TRUE(Green(PixelAt(footprint, cx + 32, cy)))
        << std::hex << PixelAt(footprint, cx + 32, cy);
    EXPECT_TRUE(Green(PixelAt(footprint, cx - 32, cy)))
        << std::hex << PixelAt(footprint, cx - 32, cy);
    // DrawFootprint shows the joint just for its own draw. Left visible, it would turn up in the
    // next ordinary draw of the plant.
    EXPECT_FALSE(joint->IsVisible()) << "hidden again";
}
