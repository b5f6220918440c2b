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
#include "tests/world/StartedApp.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/SampleLevel.h"
#include "ui/3DUIManager.h"
#include "world/GameApp.h"
#include "world/GameWorld.h"
#include "world/WinGameApp.h"

#include <gtest/gtest.h>

#include <cmath>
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

class BrushCursorFrames : public StartedAppFixture
{
protected:
    void WriteData() override
    {
        datagen::CDataSet set;
        ASSERT_TRUE(datagen::WriteSampleLevel(set)) << set.GetError();
        std::string error;
        ASSERT_TRUE(datagen::GenerateOne(".", "BitmapEdit", error)) << error;
    }
    void SetUp() override
    {
        StartedAppFixture::SetUp();
        if (HasFatalFailure())
            return;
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
        StartedAppFixture::TearDown();
    }
    // One frame seen by the camera, sixty metres above (175, 50) on the
    // level's sand, which the level's active camera (the one the editor
    // picks with) follows.
    void Frame()
    {
        const CCameraView camera =
            CameraLookingDown({175.0f, 50.0f, 60.0f}, float(m_Width) / float(m_Height));
        if (auto* active = dynamic_cast<CGenericCam*>(m_pLevel->GetActiveCamera()))
        {
            active->GetView() = camera;
            // The free camera steers by its own look, which the level's
            // tick applies to the view: the look is the view's too.
            if (auto* observer = dynamic_cast<CObserverCam*>(active))
                observer->Place(camera.m_XForm);
        }
        StartedAppFixture::Frame(
            33, [&] { m_pWorld->GetRenderContext()->SetCameraAndViewport(camera, nullptr); });
    }
    C3DBitmapEditor* Editor()
    {
        for (size_t i = 0; i < m_pWorld->GetLayerCount(); ++i)
            if (auto* editor = dynamic_cast<C3DBitmapEditor*>(m_pWorld->GetLayer(i)))
                if (!editor->IsMarkedForRemoval())
                    return editor;
        return nullptr;
    }

    CFixedCursor m_Cursor;
    CGameLevel* m_pLevel = nullptr;
    CInputMan* m_pInput = nullptr;
    CCursorDeviceSampler* m_pMouse = nullptr;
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
