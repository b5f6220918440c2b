// The UI manager drawing through the real renderer on Mesa's offscreen GL,
// read back from the window's colour target.

#include "assets/SourceDataSet.h"
#include "core/MemoryIOStream.h"
#include "core/Settings.h"
#include "core/math/CameraView.h"
#include "lighting/Light.h"
#include "lighting/LightDesc.h"
#include "lighting/ObjectLighting.h"
#include "mesh/AttachPoint.h"
#include "mesh/DataAttachments.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "platform/Window.h"
#include "platform/gfx/GfxSurface.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"
#include "render/DynamicShader.h"
#include "render/RenderContext.h"
#include "tests/render/WindowedRasterizer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"
#include "ui/3DUIElement.h"
#include "ui/3DUIManager.h"
#include "ui/UIElementFactory.h"
#include "ui/UIMeshCarrier.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
constexpr int32_t kQuadsWidth = 320;
constexpr int32_t kQuadsHeight = 200;
constexpr uint32_t kBackground = 0xFF204060u;
constexpr uint32_t kRedQuad = 0xFFFF0000u;
constexpr uint32_t kBlueQuad = 0xFF0000FFu;
// With the 90-degree root camera five units away over the 320 x 200
// window, one unit is 32 pixels: the quads at y = 1.5 and -1.5 are centred
// 48 pixels left and right of the centre.
constexpr int32_t kLeftQuadX = kQuadsWidth / 2 - 48;
constexpr int32_t kRightQuadX = kQuadsWidth / 2 + 48;
constexpr int32_t kMiddleY = kQuadsHeight / 2;

bool Near(uint32_t pixel, uint32_t colour)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int(pixel >> shift & 0xFF) - int(colour >> shift & 0xFF)) > 24)
            return false;
    return true;
}

class UIManagerFramesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CDynamicShader::SetDataRoot(m_Dir.Path().c_str());
        CDynamicShader::SetCacheFolder(m_Dir.Path().c_str());
        CSettings::SetActive(&m_Settings);
        SetWorldDataSet(&m_DataSet);
        ASSERT_NO_FATAL_FAILURE(testing_support::StartWindowedRasterizer(
            "ui", m_Width, m_Height, m_Window, m_Settings, m_Rasterizer));
        m_Context.Init(m_Rasterizer.get(), nullptr);
        SetCurrentRenderContext(&m_Context);
    }
    void TearDown() override
    {
        m_Manager.reset();
        SetCurrentRenderContext(nullptr);
        m_Rasterizer.reset();
        m_Window.Destroy();
        SetWorldDataSet(nullptr);
        CSettings::SetActive(nullptr);
        CDynamicShader::SetDataRoot(nullptr);
        CDynamicShader::SetCacheFolder(nullptr);
    }

    void LoadTwoQuads(float rightY = -1.5f, bool widescreen = false)
    {
        mesh_tool::UIMeshDesc desc;
        desc.rootCamera = true;
        desc.panels = {{"left", {"type=node\nID=Left"}, 1.5f, 0, 1, kRedQuad},
                       {"right", {"type=node\nID=Right"}, rightY, 0, 1, kBlueQuad}};
        const std::string path = (m_Dir.Path() / "quads.mesh").string();
        ASSERT_TRUE(mesh_tool::BuildUIMesh(desc)->SaveToFile(path.c_str(), true));
        m_Manager = std::make_unique<C3DUIManager>();
        m_Manager->SetWidescreenCameras(widescreen);
        m_Manager->LoadUIMesh(path.c_str(), true);
        ASSERT_EQ(m_Manager->GetElementCount(), 2);
        // No lights in the UI mesh: the quads show their texture as it is.
        CMeshInstance* root = m_Manager->GetCarriers()[0]->GetMeshInstance();
        ASSERT_NE(root, nullptr);
        ASSERT_NE(root->m_pLighting, nullptr);
        root->m_pLighting->m_AmbientColor = {1.0f, 1.0f, 1.0f};
    }

    // One frame: the target cleared to the background, the UI drawn over it.
    void DrawFrame()
    {
        m_Manager->Tick(1.0f / 60.0f);
        ASSERT_TRUE(m_Context.BeginPass(nullptr, nullptr, true));
        m_Context.Clear(true, true, kBackground);
        m_Context.EndPass();
        m_Manager->Render(m_Context);
    }

    uint32_t Pixel(int32_t x, int32_t y)
    {
        return testing_support::PicturePixel(*m_Rasterizer, x, y);
    }

    int32_t m_Width = kQuadsWidth;
    int32_t m_Height = kQuadsHeight;
    testing_support::TempDir m_Dir;
    testing_support::LogCapture m_Log;
    CSourceDataSet m_DataSet;
    CScopedUIElementMaker m_NodeRow{"node", [] { return new C3DUIElement; }};
    CSettings m_Settings;
    platform::Window m_Window;
    std::unique_ptr<CD3DRasterizer> m_Rasterizer;
    CRenderContext m_Context;
    std::unique_ptr<C3DUIManager> m_Manager;
};

TEST_F(UIManagerFramesTest, DrawsTheQuadsThroughTheRootCamera)
{
    ASSERT_NO_FATAL_FAILURE(LoadTwoQuads());
    ASSERT_NO_FATAL_FAILURE(DrawFrame());
    EXPECT_TRUE(Near(Pixel(kLeftQuadX, kMiddleY), kRedQuad))
        << std::hex << Pixel(kLeftQuadX, kMiddleY);
    EXPECT_TRUE(Near(Pixel(kRightQuadX, kMiddleY), kBlueQuad))
        << std::hex << Pixel(kRightQuadX, kMiddleY);
    EXPECT_TRUE(Near(Pixel(kQuadsWidth / 2, kMiddleY), kBackground))
        << std::hex << Pixel(kQuadsWidth / 2, kMiddleY);

    // Hidden, the left quad is gone from the next frame.
    m_Manager->FindElementByName("left")->SetState(UIState::kHidden);
    ASSERT_NO_FATAL_FAILURE(DrawFrame());
    EXPECT_TRUE(Near(Pixel(kLeftQuadX, kMiddleY), kBackground))
        << std::hex << Pixel(kLeftQuadX, kMiddleY);
    EXPECT_TRUE(Near(Pixel(kRightQuadX, kMiddleY), kBlueQuad))
        << std::hex << Pixel(kRightQuadX, kMiddleY);
}

// A layer's lights reach every lit mesh of the layer: the only light of a
// white quad is a green ambient light that another mesh of the layer
// carries as a (not local) light attach point.
TEST_F(UIManagerFramesTest, AnotherMeshsLightLightsTheQuad)
{
    mesh_tool::UIMeshDesc quad;
    quad.rootCamera = true;
    quad.panels = {{"lit", {"type=node\nID=Lit"}, 0.0f, 0, 1, 0xFFFFFFFFu}};
    const std::string quadPath = (m_Dir.Path() / "lit.mesh").string();
    ASSERT_TRUE(mesh_tool::BuildUIMesh(quad)->SaveToFile(quadPath.c_str(), true));

    std::unique_ptr<CShadedMesh> lamp = mesh_tool::BuildUIMesh(mesh_tool::UIMeshDesc{});
    CLightDesc desc;
    desc.Init(); // an ambient box of half-size 100000
    desc.m_Type = CLightDesc::kAmbient;
    desc.m_Flags = CLight::kFlagEnabled;
    desc.m_Color = {0.0f, 1.0f, 0.0f};
    CMemoryIOStream bytes;
    ASSERT_TRUE(desc.Serialize(bytes, true));
    auto* point = static_cast<CLightAttachPoint*>(CreateAttachPoint(AttachTypes::kLight));
    point->SetData(bytes.GetSize(), bytes.GetMemory());
    point->m_Matrix.SetIdentity();
    lamp->AddAttachPoint(point, false, -1);
    const std::string lampPath = (m_Dir.Path() / "lamp.mesh").string();
    ASSERT_TRUE(lamp->SaveToFile(lampPath.c_str(), true));

    m_Manager = std::make_unique<C3DUIManager>();
    m_Manager->LoadUIMesh(quadPath.c_str(), true);
    m_Manager->LoadUIMesh(lampPath.c_str(), false);
    ASSERT_EQ(m_Manager->GetCarriers().size(), 2u);
    CMeshInstance* lit = m_Manager->GetCarriers()[0]->GetMeshInstance();
    ASSERT_NE(lit, nullptr);
    ASSERT_NE(lit->m_pLighting, nullptr);
    EXPECT_EQ(lit->m_pLighting->m_AmbientColor.y, 0.0f) << "no ambient floor";

    ASSERT_NO_FATAL_FAILURE(DrawFrame());
    const uint32_t centre = Pixel(kQuadsWidth / 2, kMiddleY);
    EXPECT_TRUE(Near(centre, 0xFF00FF00u)) << std::hex << centre;
}

TEST_F(UIManagerFramesTest, PointsOverTheQuadsAreOverTheMesh)
{
    ASSERT_NO_FATAL_FAILURE(LoadTwoQuads());
    EXPECT_TRUE(m_Manager->IsPointOverMesh(kLeftQuadX, kMiddleY));
    EXPECT_TRUE(m_Manager->IsPointOverMesh(kRightQuadX, kMiddleY));
    EXPECT_FALSE(m_Manager->IsPointOverMesh(kQuadsWidth / 2, kMiddleY));
    EXPECT_FALSE(m_Manager->IsPointOverMesh(10, 10));
}

TEST_F(UIManagerFramesTest, ADisabledManagerStillTicksAndDraws)
{
    ASSERT_NO_FATAL_FAILURE(LoadTwoQuads());
    m_Manager->SetDisabled(true);
    ASSERT_NO_FATAL_FAILURE(DrawFrame());
    EXPECT_TRUE(Near(Pixel(kLeftQuadX, kMiddleY), kRedQuad))
        << std::hex << Pixel(kLeftQuadX, kMiddleY);
    EXPECT_TRUE(Near(Pixel(kRightQuadX, kMiddleY), kBlueQuad))
        << std::hex << Pixel(kRightQuadX, kMiddleY);
}

// A 16:9 window: 320 x 180.
class UIWideFramesTest : public UIManagerFramesTest
{
protected:
    void SetUp() override
    {
        m_Width = 320;
        m_Height = 180;
        UIManagerFramesTest::SetUp();
    }
};

TEST_F(UIWideFramesTest, WidescreenCamerasShowMoreAtTheSidesAndTheSameHeight)
{
    // The blue quad 5.5 units to the right: at 32 pixels a unit (90 degrees
    // over 320 pixels) its centre lies beyond the window's edge; widened to
    // the vertical view of 4:3 (3.75 units over 90 pixels, 24 pixels a unit)
    // it is in view at x = 160 + 132.
    struct WideCase
    {
        bool m_Widescreen;
        int32_t m_LeftX;
        uint32_t m_AtWideRight;
    };
    const WideCase cases[] = {
        {false, 160 - 48, kBackground},
        {true, 160 - 36, kBlueQuad},
    };
    for (const WideCase& c : cases)
    {
        SCOPED_TRACE(c.m_Widescreen);
        ASSERT_NO_FATAL_FAILURE(LoadTwoQuads(-5.5f, c.m_Widescreen));
        ASSERT_EQ(m_Manager->GetCameras().size(), 1u);
        const float growth = c.m_Widescreen ? (16.0f / 9.0f) / (4.0f / 3.0f) : 1.0f;
        EXPECT_NEAR(m_Manager->GetCameras()[0]->GetTanHalfFov(), growth, 1e-4f);
        ASSERT_NO_FATAL_FAILURE(DrawFrame());
        // The red quad of one unit centred 1.5 units to the left.
        EXPECT_TRUE(Near(Pixel(c.m_LeftX, 90), kRedQuad)) << std::hex << Pixel(c.m_LeftX, 90);
        EXPECT_TRUE(Near(Pixel(292, 90), c.m_AtWideRight)) << std::hex << Pixel(292, 90);
        // Widened, the quad's unit is 24 pixels high: 10 pixels above its
        // centre is still red, 14 pixels above is not.
        if (c.m_Widescreen)
        {
            EXPECT_TRUE(Near(Pixel(c.m_LeftX, 90 - 10), kRedQuad));
            EXPECT_TRUE(Near(Pixel(c.m_LeftX, 90 - 14), kBackground));
        }
    }
}
} // namespace
