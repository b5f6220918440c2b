#include "mesh/GeometryBuffer.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/D3DRasterizer.h"
#include "render/RenderContext.h"
#include "tests/render/MeshFramesScene.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class SoftwareMeshFrames : public testing_support::MeshFramesFixture
{
};
} // namespace

// The mesh tool's quad, lit white, five units in front of a 90-degree
// camera over the 320 x 200 window: 32 pixels square around the centre,
// showing its 4 x 4 checker of white and dark grey cells 8 pixels wide.
TEST_F(SoftwareMeshFrames, TexturedQuadDrawsItsCheckerAtTheCentre)
{
    testing_support::QuadScene scene;
    ASSERT_NO_FATAL_FAILURE(StartWithSoftwareQuad(scene));

    ASSERT_TRUE(scene.Context.BeginPass(nullptr, nullptr, true));
    scene.Context.Clear(true, true, 0xFF000000);
    EXPECT_EQ(DrawQuadFaces(scene), 0);
    testing_support::ExpectCheckerAtCentre(ReadFrame());
    scene.Context.EndPass();
}

// Handed in as an owner does, the same quad takes the software road (its
// mesh has no hardware batches and no face groups) and shows the same
// checker at the same place, the first time and again in the next pass.
TEST_F(SoftwareMeshFrames, SubmittedQuadDrawsThroughTheSoftwareRoad)
{
    testing_support::QuadScene scene;
    ASSERT_NO_FATAL_FAILURE(StartWithSoftwareQuad(scene));
    ASSERT_TRUE(m_Rasterizer->RequiresSoftwareRendering(scene.Instance.m_pSource));

    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(scene.Context.BeginPass(nullptr, nullptr, true));
        scene.Context.Clear(true, true, 0xFF000000);
        scene.Context.SubmitMeshInstance(&scene.Instance);
        EXPECT_TRUE(scene.Context.GetRenderList().empty()) << "an opaque quad is drawn at once";
        testing_support::ExpectCheckerAtCentre(ReadFrame());
        scene.Context.EndPass();
    }
}

// Instanced while the rasterizer runs, the mesh is prepared for the hardware
// road first: its geometry becomes the packed form, and the instance set-up
// goes on with that one rather than the geometry it replaced.
TEST_F(SoftwareMeshFrames, InstancingWhileTheRasterizerRunsPreparesTheMesh)
{
    StartWindowed();
    std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
    ASSERT_NE(mesh->GetGeometry(), nullptr);
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    ASSERT_NE(mesh->m_pGeometry, nullptr);
    EXPECT_EQ(mesh->GetGeometry(), nullptr) << "still the editable geometry";
    EXPECT_NE(mesh->m_pGeometry->m_VertexBufferHandle, -2);
}
