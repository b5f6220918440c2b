// A mesh prepared for the hardware road and drawn the way owners draw their
// instances, on Mesa's software GL: it must show the picture the software
// road draws of the same mesh.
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

#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 200;
// Away from the origin, so that both roads must place the quad by its
// instance's world transform.
const CVector3 kPlace = {2.0f, -1.0f, 3.0f};

class HardwareMeshFrames : public testing_support::RasterizerFixture
{
protected:
    void SetUp() override
    {
        // Prepared meshes compile their shaders into the cache: keep it in
        // the test's own folder.
        CDynamicShader::SetDataRoot(m_Dir.Path().c_str());
        RasterizerFixture::SetUp();
    }
    void TearDown() override
    {
        m_Rasterizer.reset();
        RasterizerFixture::TearDown();
        CDynamicShader::SetDataRoot(nullptr);
    }

    // The whole colour target, 0x00RRGGBB per pixel, rows from the top.
    std::vector<uint32_t> ReadFrame()
    {
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
        const platform::GfxRect rect{0, 0, kWidth, kHeight};
        EXPECT_TRUE(m_Rasterizer->GetDevice()->m_DefaultTarget.m_pColor->ReadPixels(
            rect, reinterpret_cast<uint8_t*>(pixels.data()), kWidth * 4));
        for (uint32_t& pixel : pixels)
            pixel &= 0x00FFFFFFu;
        return pixels;
    }

    // Five units in front of the quad's centre, 90 degrees wide; the quads
    // are placed at kPlace.
    static CCameraView QuadCamera()
    {
        CCameraView camera;
        camera.m_XForm.SetIdentity();
        camera.m_XForm.orientation.row[0] = {0.0f, 0.0f, 1.0f};
        camera.m_XForm.orientation.row[1] = {0.0f, 1.0f, 0.0f};
        camera.m_XForm.orientation.row[2] = {-1.0f, 0.0f, 0.0f};
        camera.m_XForm.position = kPlace + CVector3{0.5f, 0.5f, -5.0f};
        camera.SetFieldOfView(std::numbers::pi_v<float> / 2.0f);
        camera.SetAspectRatio(float(kWidth) / float(kHeight));
        camera.m_Near = 1.0f;
        camera.m_Far = 100.0f;
        return camera;
    }

    testing_support::TempDir m_Dir;
};

int Channel(uint32_t pixel, int shift)
{
    return int(pixel >> shift & 0xFF);
}

bool Near(uint32_t pixel, uint32_t grey, int tolerance)
{
    for (int shift : {0, 8, 16})
        if (std::abs(Channel(pixel, shift) - int(grey)) > tolerance)
            return false;
    return true;
}

int Difference(uint32_t a, uint32_t b)
{
    int largest = 0;
    for (int shift : {0, 8, 16})
        largest = std::max(largest, std::abs(Channel(a, shift) - Channel(b, shift)));
    return largest;
}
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
    std::unique_ptr<CShadedMesh> plain = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
    CMeshInstance reference;
    reference.Init(plain.get(), nullptr, nullptr);
    reference.EnableVertexState(true);
    StartWindowed();

    // With its section table, and instanced while the rasterizer runs, this
    // one is prepared for the hardware road.
    std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
    mesh->ProcessGeometryTree(false, -1.0f, 20, -1);
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    ASSERT_NE(mesh->m_pGeometry, nullptr);
    ASSERT_EQ(mesh->GetGeometry(), nullptr) << "replaced by its packed form";
    ASSERT_FALSE(m_Rasterizer->RequiresSoftwareRendering(mesh.get()));
    EXPECT_TRUE(m_Rasterizer->RequiresSoftwareRendering(plain.get()));

    CXForm place;
    place.SetIdentity();
    place.position = kPlace;
    for (CMeshInstance* each : {&reference, &instance})
    {
        each->SetLocalMatrix(place);
        ASSERT_NE(each->m_pLighting, nullptr);
        each->m_pLighting->m_AmbientColor = {1.0f, 1.0f, 1.0f};
    }

    CRenderContext context;
    context.Init(m_Rasterizer.get(), nullptr);
    context.SetCameraAndViewport(QuadCamera(), nullptr);
    context.m_LightingTime = 1.0f;

    ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
    context.Clear(true, true, 0xFF000000);
    context.BeginInstance(&reference);
    const CRenderContext::FaceRange range{0, 2};
    EXPECT_EQ(context.DrawMeshFaces(&reference, &range, 1, true), 0);
    const std::vector<uint32_t> software = ReadFrame();
    context.EndPass();

    ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
    EXPECT_GE(mesh->m_pGeometry->m_VertexBufferHandle, 0) << "buffers given at the frame start";
    context.Clear(true, true, 0xFF000000);
    context.SubmitMeshInstance(&instance);
    const std::vector<uint32_t> hardware = ReadFrame();
    context.EndPass();
    EXPECT_EQ(context.m_LastMeshFlags, 21u) << "an opaque mesh, drawn at once";

    const auto at = [](const std::vector<uint32_t>& frame, int32_t x, int32_t y)
    { return frame[size_t(y) * kWidth + size_t(x)]; };
    // The checker where the software road's test expects it.
    EXPECT_EQ(at(hardware, 160, 100 - 30), 0u) << "above the quad";
    EXPECT_EQ(at(hardware, 160 + 30, 100), 0u) << "beside the quad";
    const uint32_t first = at(hardware, 148, 88);
    const bool firstWhite = Near(first, 0xFF, 16);
    EXPECT_TRUE(firstWhite || Near(first, 0x20, 16)) << std::hex << first;
    for (const auto& [x, y, sameAsFirst] : {std::tuple{156, 88, false}, std::tuple{148, 96, false},
                                            std::tuple{156, 96, true}, std::tuple{172, 112, true}})
    {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        EXPECT_TRUE(Near(at(hardware, x, y), firstWhite == sameAsFirst ? 0xFF : 0x20, 16))
            << std::hex << at(hardware, x, y);
    }

    // Pixel for pixel, in and around the quad. The two roads may round an
    // edge or a cell boundary apart; anywhere else they agree.
    int differing = 0;
    for (int32_t y = 100 - 24; y < 100 + 24; ++y)
        for (int32_t x = 160 - 24; x < 160 + 24; ++x)
        {
            const uint32_t s = at(software, x, y);
            const uint32_t h = at(hardware, x, y);
            if (Difference(s, h) <= 8)
                continue;
            ++differing;
            if (differing <= 8)
                ADD_FAILURE() << "at " << x << ", " << y << std::hex << ": software " << s
                              << ", hardware " << h;
        }
    EXPECT_EQ(differing, 0);
}
