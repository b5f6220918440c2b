// A mesh prepared for the hardware road and drawn the way owners draw their
// instances, on Mesa's software GL: it must show the picture the software
// road draws of the same mesh.
#include "mesh/GeometryBuffer.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/D3DRasterizer.h"
#include "render/RenderContext.h"
#include "tests/render/MeshFramesScene.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

using testing_support::Channel;
using testing_support::PixelAt;

namespace
{
// Away from the origin, so that both roads must place the quad by its
// instance's world transform.
const CVector3 kPlace = {2.0f, -1.0f, 3.0f};

class HardwareMeshFrames : public testing_support::MeshFramesFixture
{
};

} // namespace

// The mesh tool's textured quad, lit white: the software road draws an
// unprepared copy face by face, the hardware road the prepared mesh through
// SubmitMeshInstance with the generated shaders. Both show the 4 x 4 checker
// of white and dark grey in the 32 pixels square around the centre, pixel
// for pixel the same.
TEST_F(HardwareMeshFrames, PreparedQuadShowsTheSoftwareRoadsPicture)
{
    // Instanced before the rasterizer starts, this copy keeps its editable
    // geometry and draws on the software road.
    testing_support::QuadScene reference;
    ASSERT_NO_FATAL_FAILURE(StartWithSoftwareQuad(reference, kPlace));
    CRenderContext& context = reference.Context;

    // With its section table, and instanced while the rasterizer runs, this
    // one is prepared for the hardware road.
    std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
    mesh->ProcessGeometryTree(false, -1.0f, 20, -1);
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    ASSERT_NE(mesh->m_pGeometry, nullptr);
    ASSERT_EQ(mesh->GetGeometry(), nullptr) << "replaced by its packed form";
    ASSERT_FALSE(m_Rasterizer->RequiresSoftwareRendering(mesh.get()));
    EXPECT_TRUE(m_Rasterizer->RequiresSoftwareRendering(reference.Mesh.get()));
    ASSERT_NO_FATAL_FAILURE(PlaceLitWhite(instance, kPlace));

    ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
    context.Clear(true, true, 0xFF000000);
    EXPECT_EQ(DrawQuadFaces(reference), 0);
    const testing_support::Frame software = ReadFrame();
    context.EndPass();

    ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
    EXPECT_GE(mesh->m_pGeometry->m_VertexBufferHandle, 0) << "buffers given at the frame start";
    context.Clear(true, true, 0xFF000000);
    context.SubmitMeshInstance(&instance);
    const testing_support::Frame hardware = ReadFrame();
    context.EndPass();
    EXPECT_EQ(context.m_LastMeshFlags, 21u) << "an opaque mesh, drawn at once";

    // The checker where the software road's test expects it.
    testing_support::ExpectCheckerAtCentre(hardware);

    // Pixel for pixel, in and around the quad. The two roads may round an
    // edge or a cell boundary apart; anywhere else they agree.
    EXPECT_EQ(testing_support::CountDifferences(software, hardware, 24, 8), 0);
}
