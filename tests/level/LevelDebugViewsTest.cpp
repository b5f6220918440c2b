// The level's debug views: what Ctrl+Shift+F10 cycles through, the frozen
// cull camera of F8, the light view of Ctrl+Shift+F9 and the report of
// Ctrl+Shift+O, drawn through a recording rasterizer.

#include "level/GameLevel.h"

#include "core/DebugSwitches.h"
#include "core/math/RayInfo.h"
#include "effects/TriggeredTextConstants.h"
#include "level/visibility/Octree.h"
#include "level/visibility/VisibilityNetwork.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "mesh/MeshInstance.h"
#include "platform/KeyCodes.h"
#include "render/RenderContext.h"
#include "tests/level/LevelTestObjects.h"
#include "tests/render/RecordingRasterizer.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using level_testing::Box;
using level_testing::CTestContainer;
using level_testing::CTestObject;

namespace
{
constexpr uint32_t kViewYellow = 0xFFFFFF00u;
constexpr uint32_t kViewCyan = 0xFF00FFFFu;
constexpr int kViewF8 = platform::kKeyF1 + 7;
constexpr int kViewF9 = platform::kKeyF1 + 8;
constexpr int kViewF10 = platform::kKeyF1 + 9;
constexpr int kViewF11 = platform::kKeyF1 + 10;

// Counts the lines drawn, by the colour they were drawn with (the render
// context compresses colours on their way to the rasterizer).
class CViewLineCounter : public testing_support::CRecordingRasterizer
{
public:
    void DrawLine(const CVector3& from, const CVector3& to, const CColor& fromColor,
                  const CColor& toColor) override
    {
        CRecordingRasterizer::DrawLine(from, to, fromColor, toColor);
        ++m_Drawn[fromColor.GetWord()];
        ++m_Total;
    }
    void SetWireframe(bool on) override { m_Wireframe.push_back(on); }
    int Lines(uint32_t colour) { return m_Drawn[g_pColorCompress(colour)]; }
    void Reset()
    {
        m_Drawn.clear();
        m_Total = 0;
    }
    std::map<uint32_t, int> m_Drawn;
    int m_Total = 0;
    std::vector<bool> m_Wireframe;
};

// A container that records its debug drawing.
class CViewContainer : public CTestContainer
{
public:
    using CTestContainer::CTestContainer;
    void DebugDraw(CRenderContext&) override { ++m_Draws; }
    int m_Draws = 0;
};

// A level whose octree and visibility network stand without terrain: one
// renderable box ahead of the camera (along x) and a static container.
class CViewLevel : public CGameLevel
{
public:
    CViewLevel()
    {
        m_pOctree->CreateRoot(Box(-100, -100, -100, 100, 100, 100));
        m_pOctree->Insert(&m_Ahead, false);
        m_pOctree->Insert(&m_Container, false);
        m_pVisibilityNetwork = new CVisibilityNetwork();
        m_pVisibilityNetwork->Build(m_pOctree, {});
    }
    ~CViewLevel() override
    {
        for (CBoundedObject* object :
             {static_cast<CBoundedObject*>(&m_Ahead), static_cast<CBoundedObject*>(&m_Container)})
            if (object->GetFlags() & kBoundedRegistered)
                m_pOctree->Remove(object);
    }
    CTestObject m_Ahead{Box(10, -1, -1, 12, 1, 1), kBoundedRenderable};
    CViewContainer m_Container{Box(-50, -50, -50, -40, -40, -40)};
};

std::set<int> g_ViewKeysDown;
std::set<int> g_ViewKeysPressed;
bool ViewKeyDown(int key)
{
    return g_ViewKeysDown.count(key) != 0;
}
bool ViewKeyPressed(int key)
{
    return g_ViewKeysPressed.erase(key) != 0;
}
const CGameLevel::KeyReader kViewKeys = {ViewKeyDown, ViewKeyPressed};

std::vector<std::string> g_ViewMessages;
void RecordViewMessage(const char* text, int line)
{
    g_ViewMessages.push_back(std::to_string(line) + " " + text);
}

class LevelDebugViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GetDebugSwitches().m_bEngineDebugging;
        GetDebugSwitches().m_bEngineDebugging = 1;
        CGameLevel::SetKeyReader(&kViewKeys);
        m_Rasterizer.m_bHardwareTransform = true;
        m_Context.Init(&m_Rasterizer, nullptr);
        m_Context.SetCameraAndViewport(testing_support::MakeTestCamera(), nullptr);
        g_ViewKeysDown.clear();
        g_ViewKeysPressed.clear();
    }
    void TearDown() override
    {
        g_ViewKeysDown.clear();
        g_ViewKeysPressed.clear();
        m_Context.SetEnvironmentContext(nullptr);
        m_Context.DetachRasterizer();
        CGameLevel::SetKeyReader(nullptr);
        GetDebugSwitches().m_bEngineDebugging = m_Saved;
    }
    // One frame with the keys given pressed since the last (Ctrl and Shift
    // held with them).
    void Frame(CGameLevel& level, std::set<int> pressed = {}, uint32_t flags = kFlags)
    {
        g_ViewKeysDown = {platform::kKeyControl, platform::kKeyShift};
        g_ViewKeysDown.insert(pressed.begin(), pressed.end());
        g_ViewKeysPressed = pressed;
        m_Rasterizer.Reset();
        level.RenderEnvironment(&m_Context, nullptr, flags);
        g_ViewKeysDown.clear();
    }
    static constexpr uint32_t kFlags = CGameLevel::kRenderObjects | CGameLevel::kRenderTerrain;

    uint8_t m_Saved = 0;
    CViewLineCounter m_Rasterizer;
    CRenderContext m_Context;
};
} // namespace

TEST_F(LevelDebugViews, F10StepsThroughTheViewsOfTheFramesObjectsAndTheOctree)
{
    CViewLevel level;
    ASSERT_FALSE(level.IsDebugDrawOn());
    Frame(level);
    EXPECT_EQ(m_Rasterizer.m_Total, 0) << "nothing is drawn while the views are off";

    // Each press turns the view on at the next mode or off again: ten
    // presses show each of the five once.
    std::set<int32_t> seen;
    for (int press = 0; press < 10; ++press)
    {
        Frame(level, {kViewF10});
        if (!level.IsDebugDrawOn())
        {
            EXPECT_EQ(m_Rasterizer.m_Total, 0) << press;
            continue;
        }
        const int32_t mode = level.GetDebugDrawMode();
        seen.insert(mode);
        SCOPED_TRACE(mode);
        const int drawsBefore = level.m_Container.m_Draws;
        Frame(level); // the view stays on without a press
        ASSERT_TRUE(level.IsDebugDrawOn());
        switch (mode)
        {
        case 1: // twelve yellow edges round the one visible object
            EXPECT_EQ(m_Rasterizer.Lines(kViewYellow), 12);
            break;
        case 2:
            EXPECT_EQ(level.m_Container.m_Draws, drawsBefore + 1);
            break;
        case 3: // the octree's cells
            EXPECT_GE(m_Rasterizer.m_Total, 12);
            break;
        default: // no ground collision and no grass here: nothing
            EXPECT_EQ(m_Rasterizer.m_Total, 0);
            break;
        }
        if (mode != 2)
        {
            EXPECT_EQ(level.m_Container.m_Draws, drawsBefore);
        }
    }
    EXPECT_EQ(seen, (std::set<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(level.IsDebugDrawOn());

    // A ray the octree captured is drawn under every view: its nodes cyan.
    level.GetOctree()->RequestRayCapture();
    RayInfo ray;
    ray.m_Start = {0.0f, 0.0f, 0.0f};
    ray.m_End = {20.0f, 0.0f, 0.0f};
    ray.m_Flags |= kQueryLong | kQueryNearest;
    ASSERT_TRUE(level.GetOctree()->IntersectsObject(ray, nullptr, 0, true));
    const int nodes = int(level.GetOctree()->GetCapturedNodes().size());
    ASSERT_GT(nodes, 0);
    Frame(level);
    EXPECT_EQ(m_Rasterizer.Lines(kViewCyan), 0);
    Frame(level, {kViewF10});
    EXPECT_EQ(m_Rasterizer.Lines(kViewCyan), 12 * nodes);
    Frame(level, {kViewF10});
    EXPECT_FALSE(level.IsDebugDrawOn());
}

TEST_F(LevelDebugViews, F8FreezesTheCullCameraWhileTheViewTurnsAway)
{
    SetTriggeredTextSink(RecordViewMessage);
    g_ViewMessages.clear();
    CViewLevel level;
    Frame(level, {kViewF10});
    while (level.GetDebugDrawMode() != 1) // the visible objects' boxes
        Frame(level, {kViewF10});
    ASSERT_TRUE(level.IsDebugDrawOn());
    Frame(level);
    ASSERT_EQ(m_Rasterizer.Lines(kViewYellow), 12);

    // Turned about: the box is behind the view and nothing is visible.
    CCameraView behind = testing_support::MakeTestCamera();
    behind.m_XForm.orientation.row[0] = {-1.0f, 0.0f, 0.0f};
    behind.m_XForm.orientation.row[1] = {0.0f, -1.0f, 0.0f};
    m_Context.SetCameraAndViewport(behind, nullptr);
    Frame(level);
    EXPECT_EQ(m_Rasterizer.Lines(kViewYellow), 0);

    // Frozen facing the box, the view turned away still culls by it, and
    // the query tree is drawn.
    m_Context.SetCameraAndViewport(testing_support::MakeTestCamera(), nullptr);
    const int lines = [&]
    {
        Frame(level);
        return m_Rasterizer.m_Total;
    }();
    Frame(level, {kViewF8});
    EXPECT_TRUE(CGameLevel::IsCullCameraFrozen());
    m_Context.SetCameraAndViewport(behind, nullptr);
    Frame(level);
    EXPECT_EQ(m_Rasterizer.Lines(kViewYellow), 12) << "culled by the frozen camera";
    EXPECT_GT(m_Rasterizer.m_Total, lines) << "the query tree drawn as well";
    // The sky would leave the colour: a frozen camera clears it.
    level.SetSkyInstance(new CMeshInstance());
    m_Rasterizer.TakeLog();
    Frame(level, {}, kFlags | CGameLevel::kRenderSky);
    bool clearedColour = false;
    for (const std::string& line : m_Rasterizer.TakeLog())
        clearedColour |= line.rfind("Clear 11", 0) == 0;
    EXPECT_TRUE(clearedColour);
    level.SetSkyInstance(nullptr);

    Frame(level, {kViewF8});
    EXPECT_FALSE(CGameLevel::IsCullCameraFrozen());
    Frame(level);
    EXPECT_EQ(m_Rasterizer.Lines(kViewYellow), 0) << "culled by the view again";
    EXPECT_EQ(g_ViewMessages,
              (std::vector<std::string>{"0 Cull Cam Enabled.\n", "0 Cull Cam Disabled.\n"}));

    // Without the debug switch F8 does nothing.
    GetDebugSwitches().m_bEngineDebugging = 0;
    Frame(level, {kViewF8});
    EXPECT_FALSE(CGameLevel::IsCullCameraFrozen());
    EXPECT_EQ(g_ViewMessages.size(), 2u);
    GetDebugSwitches().m_bEngineDebugging = 1;
    while (level.IsDebugDrawOn())
        Frame(level, {kViewF10});
    SetTriggeredTextSink(nullptr);
}

TEST_F(LevelDebugViews, CtrlShiftF9DrawsTheLightsAndCtrlShiftOReportsTheDrawnObjects)
{
    CViewLevel level;
    level.GetLightManager()->AddLight(new CPointLight());
    Frame(level);
    const int plain = m_Rasterizer.m_Total;
    ASSERT_FALSE(level.IsLightDebugOn());
    Frame(level, {kViewF9});
    ASSERT_TRUE(level.IsLightDebugOn());
    EXPECT_GT(m_Rasterizer.m_Total, plain) << "the light's shape";
    Frame(level, {kViewF9});
    ASSERT_FALSE(level.IsLightDebugOn());
    EXPECT_EQ(m_Rasterizer.m_Total, plain);

    // The report needs Ctrl and Shift with O held.
    testing_support::LogCapture log;
    g_ViewKeysDown = {'O'};
    level.RenderEnvironment(&m_Context, nullptr, kFlags);
    EXPECT_FALSE(log.Contains("Object Render Report"));
    Frame(level, {'O'});
    EXPECT_TRUE(log.Contains("************* Object Render Report! *************\n"));
}

TEST_F(LevelDebugViews, CtrlShiftF11DrawsInWireframeButTheSky)
{
    CViewLevel level;
    level.SetSkyInstance(new CMeshInstance());
    const uint32_t flags = kFlags | CGameLevel::kRenderSky;
    Frame(level, {}, flags);
    EXPECT_TRUE(m_Rasterizer.m_Wireframe.empty());
    // On with the terrain; the sky after it is drawn solid.
    Frame(level, {kViewF11}, flags);
    EXPECT_EQ(m_Rasterizer.m_Wireframe, (std::vector<bool>{true, false, true}));
    m_Rasterizer.m_Wireframe.clear();
    Frame(level, {}, flags);
    EXPECT_EQ(m_Rasterizer.m_Wireframe, (std::vector<bool>{false, true}));
    m_Rasterizer.m_Wireframe.clear();
    g_ViewKeysPressed = {kViewF11}; // without Ctrl and Shift
    level.RenderEnvironment(&m_Context, nullptr, kFlags);
    EXPECT_TRUE(m_Rasterizer.m_Wireframe.empty());
    Frame(level, {kViewF11}, kFlags);
    EXPECT_EQ(m_Rasterizer.m_Wireframe, (std::vector<bool>{false}));
    level.SetSkyInstance(nullptr);
}
