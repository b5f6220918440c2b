#include "core/math/CameraView.h"
#include "lighting/ObjectLighting.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxSurface.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"
#include "render/DynamicShader.h"
#include "render/RenderContext.h"
#include "tests/render/RasterizerFixture.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>

namespace
{
bool Near(uint32_t pixel, uint32_t grey)
{
    for (int shift : {0, 8, 16})
    {
        const int channel = int(pixel >> shift & 0xFF);
        if (channel < int(grey) - 16 || channel > int(grey) + 16)
            return false;
    }
    return true;
}

class SoftwareMeshFrames : public testing_support::RasterizerFixture
{
protected:
    void SetUp() override
    {
        // Meshes prepared for the hardware road compile their shaders into
        // the cache: keep it in the test's own folder.
        CDynamicShader::SetDataRoot(m_Dir.Path().c_str());
        RasterizerFixture::SetUp();
    }
    void TearDown() override
    {
        m_Rasterizer.reset();
        RasterizerFixture::TearDown();
        CDynamicShader::SetDataRoot(nullptr);
    }

    testing_support::TempDir m_Dir;

    uint32_t Pixel(int32_t x, int32_t y)
    {
        uint32_t value = 0;
        const platform::GfxRect rect{x, y, x + 1, y + 1};
        EXPECT_TRUE(m_Rasterizer->GetDevice()->m_DefaultTarget.m_pColor->ReadPixels(
            rect, reinterpret_cast<uint8_t*>(&value), 4));
        return value & 0x00FFFFFFu;
    }

    // Five units in front of the quad's centre, 90 degrees wide over the
    // 320 x 200 window.
    void LookAtQuad(CRenderContext& context)
    {
        CCameraView camera;
        camera.m_XForm.SetIdentity();
        camera.m_XForm.orientation.row[0] = {0.0f, 0.0f, 1.0f};
        camera.m_XForm.orientation.row[1] = {0.0f, 1.0f, 0.0f};
        camera.m_XForm.orientation.row[2] = {-1.0f, 0.0f, 0.0f};
        camera.m_XForm.position = {0.5f, 0.5f, -5.0f};
        camera.SetFieldOfView(std::numbers::pi_v<float> / 2.0f);
        camera.SetAspectRatio(320.0f / 200.0f);
        camera.m_Near = 1.0f;
        camera.m_Far = 100.0f;
        context.SetCameraAndViewport(camera, nullptr);
    }

    // 32 pixels square around the centre: black around it, and within it
    // cells 8 pixels wide that alternate between white and dark grey.
    void ExpectCheckerAtCentre()
    {
        EXPECT_EQ(Pixel(160, 100 - 30), 0u) << "above the quad";
        EXPECT_EQ(Pixel(160 + 30, 100), 0u) << "beside the quad";
        // Neighbouring cells along a row and a column alternate.
        const uint32_t first = Pixel(148, 88);
        const bool firstWhite = Near(first, 0xFF);
        EXPECT_TRUE(firstWhite || Near(first, 0x20)) << std::hex << first;
        for (const auto& [x, y, sameAsFirst] :
             {std::tuple{156, 88, false}, std::tuple{148, 96, false}, std::tuple{156, 96, true},
              std::tuple{172, 112, true}})
        {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            const uint32_t pixel = Pixel(x, y);
            EXPECT_TRUE(Near(pixel, firstWhite == sameAsFirst ? 0xFF : 0x20)) << std::hex << pixel;
        }
    }
};

} // namespace

// The mesh tool's quad, lit white, five units in front of a 90-degree
// camera over the 320 x 200 window: 32 pixels square around the centre,
// showing its 4 x 4 checker of white and dark grey cells 8 pixels wide.
TEST_F(SoftwareMeshFrames, TexturedQuadDrawsItsCheckerAtTheCentre)
{
    // Instanced before the rasterizer starts, the mesh keeps its editable
    // geometry instead of being prepared for the hardware road.
    std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    instance.EnableVertexState(true);
    StartWindowed();
    ASSERT_NE(instance.m_pLighting, nullptr);
    instance.m_pLighting->m_AmbientColor = {1.0f, 1.0f, 1.0f};

    CRenderContext context;
    context.Init(m_Rasterizer.get(), nullptr);
    LookAtQuad(context);
    context.m_LightingTime = 1.0f;

    ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
    context.Clear(true, true, 0xFF000000);
    context.BeginInstance(&instance);
    const CRenderContext::FaceRange range{0, 2};
    EXPECT_EQ(context.DrawMeshFaces(&instance, &range, 1, true), 0);
    ExpectCheckerAtCentre();
    context.EndPass();
}

// Handed in as an owner does, the same quad takes the software road (its
// mesh has no hardware batches and no face groups) and shows the same
// checker at the same place, the first time and again in the next pass.
TEST_F(SoftwareMeshFrames, SubmittedQuadDrawsThroughTheSoftwareRoad)
{
    std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    instance.EnableVertexState(true);
    StartWindowed();
    ASSERT_NE(instance.m_pLighting, nullptr);
    instance.m_pLighting->m_AmbientColor = {1.0f, 1.0f, 1.0f};
    ASSERT_TRUE(m_Rasterizer->RequiresSoftwareRendering(instance.m_pSource));

    CRenderContext context;
    context.Init(m_Rasterizer.get(), nullptr);
    LookAtQuad(context);
    context.m_LightingTime = 1.0f;
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
        context.Clear(true, true, 0xFF000000);
        context.SubmitMeshInstance(&instance);
        EXPECT_TRUE(context.GetRenderList().empty()) << "an opaque quad is drawn at once";
        ExpectCheckerAtCentre();
        context.EndPass();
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
