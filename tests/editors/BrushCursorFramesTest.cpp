// The terrain painter's brush cursor drawn by the running application on
// Mesa's software GL: the level draws it over its ground while the editor
// is open, and no more once it has closed.
#include "ai/Cameras.h"
#include "core/CursorDeviceSampler.h"
#include "core/DebugSwitches.h"
#include "core/InputMan.h"
#include "core/math/CameraView.h"
#include "editors/BitmapEditor.h"
#include "editors/Brushes.h"
#include "level/GameLevel.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "platform/gfx/GfxSurface.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RenderContext.h"
#include "terrain/GroundDetail.h"
#include "terrain/RenderablePatchGrid.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedDataHome.h"
#include "tests/support/SdlInputEvents.h"
#include "tests/support/TempDir.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/SampleLevel.h"
#include "ui/3DUIManager.h"
#include "world/GameApp.h"
#include "world/GameWorld.h"
#include "world/WinGameApp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace testing_support;

namespace
{
// A mouse that stays where the test puts it.
class CFixedCursor : public CCursorDeviceSampler
{
public:
    CFixedCursor() : CCursorDeviceSampler(nullptr) {}
    void GetCursorPosition(CVector2& position) override { position = m_Position; }
    void SetSensitivity(const CVector2&) override {}
    void SetCursorBounds(const CVector2&, const CVector2&) override {}
    CVector2 m_Position = {0.0f, 0.0f};
};

// Sixty metres above (175, 50) on the level's sand, looking straight down,
// larger x to the right of the picture and larger y to the top.
CCameraView TopDownCamera(float aspect)
{
    CCameraView camera;
    camera.m_XForm.SetIdentity();
    camera.m_XForm.orientation.row[0] = {0.0f, 0.0f, -1.0f};
    camera.m_XForm.orientation.row[1] = {-1.0f, 0.0f, 0.0f};
    camera.m_XForm.orientation.row[2] = {0.0f, 1.0f, 0.0f};
    camera.m_XForm.position = {175.0f, 50.0f, 60.0f};
    camera.SetFieldOfView(std::numbers::pi_v<float> / 2.0f);
    camera.SetAspectRatio(aspect);
    camera.m_Near = 1.0f;
    camera.m_Far = 500.0f;
    return camera;
}

class BrushCursorFrames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        datagen::CDataSet set;
        ASSERT_TRUE(datagen::WriteSampleLevel(set)) << set.GetError();
        std::string error;
        ASSERT_TRUE(datagen::GenerateOne(".", "BitmapEdit", error)) << error;

        platform::WindowMessage stale;
        while (platform::PeekMessage(stale, nullptr))
        {
        }
        DrainSdlEvents();
        platform::SetClock(&m_Clock);
        m_App = new CWinGameApp();
        SetWinGameApp(m_App);
        m_App->CreateSettings();
        ASSERT_TRUE(m_App->RegisterWindowClass());
        ASSERT_TRUE(m_App->CreateMainWindow(true));
        ASSERT_TRUE(m_App->Initialize());
        m_pWorld = GetAppWorld();
        ASSERT_NE(m_pWorld, nullptr);
        m_pRasterizer = GetD3DRasterizer();
        ASSERT_NE(m_pRasterizer, nullptr);
        const CLockedSurfaceInfo* info = m_pRasterizer->GetLockedSurfaceInfo();
        m_Width = int(info->m_Width);
        m_Height = int(info->m_Height);
        m_pInput = m_pWorld->GetInputMan();
        ASSERT_NE(m_pInput, nullptr);
        m_pMouse = m_pInput->GetCursorDevice(0);
        m_pInput->SetCursorDevice(0, &m_Cursor);
        InstallBitmapEditor();
    }
    void TearDown() override
    {
        SetBitmapEditorOpener(nullptr);
        if (m_pInput)
            m_pInput->SetCursorDevice(0, m_pMouse);
        if (m_pWorld)
            m_pWorld->UnloadLevel(false);
        if (m_App)
        {
            m_App->Quit();
            SetWinGameApp(nullptr);
            delete m_App;
        }
        platform::SetClock(nullptr);
        DrainSdlEvents();
    }
    // One frame seen by the camera, which the level's active camera (the
    // one the editor picks with) follows.
    void Frame()
    {
        const CCameraView camera = TopDownCamera(float(m_Width) / float(m_Height));
        if (auto* active = dynamic_cast<CGenericCam*>(m_pLevel->GetActiveCamera()))
            active->GetView() = camera;
        platform::PumpEvents();
        platform::WindowMessage message;
        while (platform::PeekMessage(message, nullptr))
            platform::DispatchMessage(message);
        m_pWorld->GetRenderContext()->SetCameraAndViewport(camera, nullptr);
        m_Clock.Advance(33);
        m_App->RunFrame();
    }
    uint32_t Pixel(int x, int y)
    {
        const int32_t point[2] = {x, y};
        int32_t target[2] = {};
        m_pRasterizer->ScreenToViewport(target, point, false);
        uint32_t value = 0;
        const platform::GfxRect rect{target[0], target[1], target[0] + 1, target[1] + 1};
        EXPECT_TRUE(m_pRasterizer->GetDevice()->m_DefaultTarget.m_pColor->ReadPixels(
            rect, reinterpret_cast<uint8_t*>(&value), 4));
        return value & 0x00FFFFFFu;
    }
    C3DBitmapEditor* Editor()
    {
        for (size_t i = 0; i < m_pWorld->GetLayerCount(); ++i)
            if (auto* editor = dynamic_cast<C3DBitmapEditor*>(m_pWorld->GetLayer(i)))
                if (!editor->IsMarkedForRemoval())
                    return editor;
        return nullptr;
    }

    ScopedWorkingDir m_WorkingDir;
    ScopedDataHome m_Home;
    ManualClock m_Clock;
    CFixedCursor m_Cursor;
    CWinGameApp* m_App = nullptr;
    CGameWorld* m_pWorld = nullptr;
    CGameLevel* m_pLevel = nullptr;
    CInputMan* m_pInput = nullptr;
    CCursorDeviceSampler* m_pMouse = nullptr;
    CD3DRasterizer* m_pRasterizer = nullptr;
    int m_Width = 0;
    int m_Height = 0;
};

int Channel(uint32_t pixel, int shift)
{
    return int((pixel >> shift) & 0xFF);
}
} // namespace

TEST_F(BrushCursorFrames, TheCursorLightensTheGroundInsideItsFootprintOnly)
{
    ASSERT_TRUE(m_pWorld->LoadLevel(datagen::kSampleLevelPath, 0, false));
    m_pLevel = dynamic_cast<CGameLevel*>(m_pWorld->GetCurrentLevelObject());
    ASSERT_NE(m_pLevel, nullptr);
    ASSERT_NE(m_pLevel->GetPatchGrid(), nullptr);
    // The level's observer camera is the one the editor picks with.
    ASSERT_GT(m_pLevel->GetCameraCount(), 0u);
    m_pLevel->SetActiveCameraIndex(0);
    ASSERT_NE(dynamic_cast<CGenericCam*>(m_pLevel->GetActiveCamera()), nullptr);
    // The ground alone: no sky, no grass.
    m_pLevel->SetSkyInstance(nullptr);
    if (CGroundDetail* grass = m_pLevel->GetGroundDetail())
        grass->SetVisible(false);
    // The mouse in the middle of the picture, over the ground below the
    // camera; the ravine brush, 30 across.
    m_Cursor.m_Position = {float(m_Width) / 2.0f, float(m_Height) / 2.0f};
    for (int frame = 0; frame < 3; ++frame)
        Frame();

    // Pixels left of and above the mouse, all on the patch terrain: 0.4 of
    // the radius away (inside), and two radii away (outside the square).
    const float radius = 15.0f;
    const float metresPerPixel = 60.0f / (float(m_Width) / 2.0f);
    const int cx = m_Width / 2, cy = m_Height / 2;
    const int inside = int(0.4f * radius / metresPerPixel);
    const int outside = int(2.0f * radius / metresPerPixel);
    struct Probe
    {
        int x, y;
        bool lit;
    };
    const std::vector<Probe> probes = {
        {cx - inside, cy, true},   {cx, cy - inside, true},   {cx - inside, cy - inside, true},
        {cx - outside, cy, false}, {cx, cy - outside, false}, {cx - outside, cy - outside, false}};
    std::vector<uint32_t> before;
    for (const Probe& p : probes)
        before.push_back(Pixel(p.x, p.y));

    OpenBitmapEditor();
    C3DBitmapEditor* editor = Editor();
    ASSERT_NE(editor, nullptr);
    editor->Get3DUIManager()->AddCommand("Tab04");
    Frame();
    ASSERT_EQ(editor->GetActiveTab(), 3);
    CBaseBitmapEditor* core = editor->GetCore();
    ASSERT_FLOAT_EQ(core->GetBrush(core->GetActiveBrushIndex())->GetProperties()->m_Radius, radius);
    CVector2 point;
    ASSERT_EQ(editor->CursorToLayerPoint(m_Cursor.m_Position, point, -1), 0)
        << "the mouse is over the ground, not the editor's panels";
    Frame();
    for (size_t i = 0; i < probes.size(); ++i)
    {
        const uint32_t now = Pixel(probes[i].x, probes[i].y);
        SCOPED_TRACE(testing::Message()
                     << "probe " << i << std::hex << ": " << before[i] << " then " << now);
        for (const int shift : {0, 8, 16})
        {
            const int d = Channel(now, shift) - Channel(before[i], shift);
            if (probes[i].lit)
            {
                // A white of alpha 32 (nearly all of it at the middle of
                // the brush image) lifts each channel by an eighth of what
                // it lacks of white.
                const int lacking = 255 - Channel(before[i], shift);
                EXPECT_GE(d, lacking / 16) << shift;
                EXPECT_LE(d, lacking / 6 + 2) << shift;
                EXPECT_GT(d, 0) << shift;
            }
            else
                EXPECT_LE(std::abs(d), 1) << shift;
        }
    }

    // Closed, the editor leaves the level nothing to draw.
    editor->Get3DUIManager()->AddCommand("close");
    Frame();
    Frame();
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(CGameLevel::GetTerrainOverlay(), nullptr);
    Frame();
    for (size_t i = 0; i < probes.size(); ++i)
        for (const int shift : {0, 8, 16})
            EXPECT_LE(std::abs(Channel(Pixel(probes[i].x, probes[i].y), shift) -
                               Channel(before[i], shift)),
                      1)
                << i;
}
