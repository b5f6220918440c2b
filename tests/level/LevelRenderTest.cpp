// The environment render's rules: the order of the drawn objects, what is
// cleared, where the sky's depth lies and the debug keys.

#include "level/GameLevel.h"

#include "ai/Cameras.h"
#include "assets/ParamEditorInterface.h"
#include "assets/ParamManager.h"
#include "core/DebugSwitches.h"
#include "core/WindowTitle.h"
#include "mesh/MeshInstance.h"
#include "platform/KeyCodes.h"
#include "render/FogState.h"
#include "render/RenderContext.h"
#include "tests/level/LevelTestObjects.h"
#include "tests/render/RecordingRasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using level_testing::Box;
using level_testing::CTestObject;
using testing_support::CRecordingRasterizer;

namespace
{
// Records the viewport of each sky pass and where it fell among the passes.
class CRecordingLevel : public CGameLevel
{
public:
    using CGameLevel::RenderSkyDome;
    using CGameLevel::RenderTerrain;
    // Copies the viewport, since the pointer need not outlive the call, and reads it without a
    // null check: the level must pass a box even when its own caller gave none. The
    // using-declarations above keep base overloads of these names from being hidden by the
    // overrides.
    void RenderSkyDome(CRenderContext*, const CBox* viewport) override
    {
        m_Passes.push_back("sky");
        m_SkyViewport = *viewport;
    }
    void RenderTerrain(CRenderContext*) override { m_Passes.push_back("terrain"); }
    // The game's hooks around the objects, when asked.
    void RenderGameSpecificAT(CRenderContext*) override
    {
        if (m_bHooks)
            m_Passes.push_back("AT");
    }
    void RenderGameSpecificAO(CRenderContext*) override
    {
        if (m_bHooks)
            m_Passes.push_back("AO");
    }
    // Off by default, so that tests of the sky and terrain order see only those two passes in the
    // list.
    bool m_bHooks = false;
    std::vector<std::string> m_Passes;
    CBox m_SkyViewport = {};
};

// A parameter editor beside the world view it reports, which writes its
// gizmo draws into the level's list of passes.
std::vector<std::string>* g_pGizmoPasses = nullptr;
class CBoxedEditor : public CParamEditorInterface
{
public:
    // A static function, so that its address can be handed to the parameter manager as the editor
    // factory.
    static std::unique_ptr<CParamEditorInterface> Make()
    {
        return std::make_unique<CBoxedEditor>();
    }
    // The assignment is also the return value, so opening always succeeds.
    bool Open(const CBox*) override { return m_bOpen = true; }
    void SetValue(CParamDef*, void*, const char*) override {}
    void Close() override { m_bOpen = false; }
    bool IsOpen() const override { return m_bOpen; }
    int DrawGizmos(CRenderContext*) override
    {
        // Writes through the global without a check, so a test must point it at a list before it
        // renders with this editor open.
        g_pGizmoPasses->push_back("gizmos");
        return 1;
    }
    CBox GetWorldViewBox() const override
    {
        // The box is the same whether the editor is open or closed, which lets a test tell an
        // editor that is closed from one that is gone.
        return {{10.0f, 200.0f, 0.0f}, {500.0f, 600.0f, 1.0f}};
    }
    bool m_bOpen = false;
};

// The context is declared after the rasterizer and so is destroyed before it. Each test starts
// with the test camera and no viewport of its own.
class LevelRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Context.Init(&m_Rasterizer, nullptr);
        m_Context.SetCameraAndViewport(testing_support::MakeTestCamera(), nullptr);
    }
    void TearDown() override
    {
        m_Context.SetEnvironmentContext(nullptr);
        m_Context.DetachRasterizer();
    }
    // Takes the rasterizer's log and keeps the clears in the order they were made. Other draw
    // calls in the log are dropped, so a test that needs them must read the log itself.
    std::vector<std::string> Clears()
    {
        std::vector<std::string> clears;
        // A backward search that starts at position 0 can match only there, so this is a test for
        // the prefix.
        for (const std::string& line : m_Rasterizer.TakeLog())
            if (line.rfind("Clear", 0) == 0)
                clears.push_back(line);
        return clears;
    }

    CRecordingRasterizer m_Rasterizer;
    CRenderContext m_Context;
};

// Keys pressed and held as a test sets them.
std::set<int> g_Down;
// Presses not yet reported. A test has to fill this again for each new press, while the held keys
// stay until it changes them.
std::set<int> g_Pressed;
bool TestKeyDown(int key)
{
    return g_Down.count(key) != 0;
}
bool TestKeyPressed(int key)
{
    // Erasing returns how many entries went, so a press is reported to the first caller that asks
    // and to none after it. Code that asks twice about one press sees it once.
    return g_Pressed.erase(key) != 0;
}
// The level is given the address of this pair, so it is a constant that lives as long as the
// program.
const CGameLevel::KeyReader kTestKeys = {TestKeyDown, TestKeyPressed};

// Records the light-data bakes its keys start, and the titles shown.
std::vector<std::string> g_Titles;
// Replaces the bake itself, so the key handling can be tested without computing any light.
class CBakeRecordingLevel : public CGameLevel
{
public:
    bool GenerateLightData(float metersPerTexel, uint32_t size, bool fit, int32_t passes) override
    {
        // The arguments are joined as text so that one comparison covers them all. Floats come out
        // with six decimals and a bool as 0 or 1, so 0.25, 256, false, 1 reads "0.250000 256 0 1".
        m_Bakes.push_back(std::to_string(metersPerTexel) + " " + std::to_string(size) + " " +
                          std::to_string(fit) + " " + std::to_string(passes));
        return true;
    }
    std::vector<std::string> m_Bakes;
};
} // namespace

TEST(RenderItemOrder, IsAStrictWeakOrderThatSortsTiesSafely)
{
    const CVector3 axis = {1.0f, 0.0f, 0.0f};
    CTestObject near(Box(0, 0, 0, 1, 1, 1));
    CTestObject nearTwin(Box(0, 5, 5, 1, 6, 6)); // the same depth along the axis
    CTestObject far(Box(10, 0, 0, 11, 1, 1));
    EXPECT_TRUE(RenderItemLess(&near, &far, axis));
    EXPECT_FALSE(RenderItemLess(&far, &near, axis));
    EXPECT_FALSE(RenderItemLess(&near, &nearTwin, axis)) << "ties are neither before the other";
    EXPECT_FALSE(RenderItemLess(&nearTwin, &near, axis));
    // An item must not come before itself. The standard sort relies on this, and a comparison that
    // says yes for equal items may lead it past the ends of the range.
    EXPECT_FALSE(RenderItemLess(&near, &near, axis));

    // Many equal items among others: the sort must stay inside the list.
    std::vector<std::unique_ptr<CTestObject>> owned;
    // Only these plain pointers are sorted. The objects belong to the other vector, which has to
    // live as long as the list is used.
    std::vector<CBoundedObject*> items;
    for (int i = 0; i < 200; ++i)
    {
        // Every third item sits at 5 and the others at the remainder of i by 7, so i = 3 gives 5
        // and i = 8 gives 1. That makes 67 ties at one depth from the first rule alone.
        const float x = (i % 3 == 0) ? 5.0f : static_cast<float>(i % 7);
        owned.push_back(std::make_unique<CTestObject>(Box(x, 0, 0, x + 1, 1, 1)));
        items.push_back(owned.back().get());
    }
    SortRenderItems(items, axis);
    ASSERT_EQ(items.size(), 200u);
    // The check uses the same comparison as the sort and fails only if an item belongs before the
    // one ahead of it, so ties may stand in any order.
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end(),
                               [&](const CBoundedObject* a, const CBoundedObject* b)
                               { return RenderItemLess(a, b, axis); }));
}

TEST_F(LevelRender, TheSkyLeavesTheColourAndNoClearLeavesBoth)
{
    CRecordingLevel level;
    struct Case
    {
        bool sky;
        uint32_t flags;
        std::vector<std::string> clears;
    };
    // The log writes the clear colour as a decimal number, so the expected text is built with the
    // same conversion.
    const std::string colour = std::to_string(0xFF282828u);
    // A sky counts only when the level has an instance and the flags ask for it: with either one
    // missing the clear is the same as with no sky. The no-clear flag wins in both cases that
    // carry it.
    const Case cases[] = {
        {false, CGameLevel::kRenderSky, {"Clear 11 " + colour}},
        {true, 0, {"Clear 11 " + colour}},
        {true, CGameLevel::kRenderSky, {"Clear 10 " + colour}},
        {true, CGameLevel::kRenderSky | CGameLevel::kRenderNoClear, {}},
        {false, CGameLevel::kRenderNoClear, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        level.SetSkyInstance(c.sky ? new CMeshInstance() : nullptr);
        // Throws away what was logged so far, so that the comparison sees only the clears of this
        // case.
        m_Rasterizer.TakeLog();
        level.RenderEnvironment(&m_Context, nullptr, c.flags);
        EXPECT_EQ(Clears(), c.clears);
    }
    level.SetSkyInstance(nullptr);
}

TEST_F(LevelRender, TheSkyTakesTheFarDepthShareBeforeOrAfterTheTerrain)
{
    // The depth range is deliberately not 0 to 1, so a sky placed at a fixed depth would fail.
    const CBox viewport = {{0.0f, 0.0f, 0.2f}, {800.0f, 600.0f, 0.6f}};
    for (bool skyFirst : {true, false})
    {
        SCOPED_TRACE(skyFirst);
        CRecordingLevel level;
        level.SetSkyFirst(skyFirst);
        level.RenderEnvironment(&m_Context, &viewport,
                                CGameLevel::kRenderSky | CGameLevel::kRenderTerrain);
        const std::vector<std::string> order = skyFirst
                                                   ? std::vector<std::string>{"sky", "terrain"}
                                                   : std::vector<std::string>{"terrain", "sky"};
        EXPECT_EQ(level.m_Passes, order);
        // The sky takes the last twentieth of the viewport's own range: the range is 0.4 deep,
        // 0.05 x 0.4 is 0.02, and the sky lies from 0.58 to 0.6. The share is the same in both
        // orders.
        EXPECT_FLOAT_EQ(level.m_SkyViewport.min.z, 0.6f - 0.05f * 0.4f);
        EXPECT_FLOAT_EQ(level.m_SkyViewport.max.z, 0.6f);
        EXPECT_FLOAT_EQ(level.m_SkyViewport.max.x, 800.0f);
    }
}

TEST_F(LevelRender, F10TogglesOncePerPressAndF9FlipsEveryFrameItIsHeld)
{
    CDebugSwitches& switches = GetDebugSwitches();
    // The switches are shared by the whole program, so the old value is kept and put back at the
    // end.
    const uint8_t saved = switches.m_bEngineDebugging;
    switches.m_bEngineDebugging = 1;
    CGameLevel::SetKeyReader(&kTestKeys);
    CGameLevel level;
    // The starting states are read, not assumed, and the checks below compare against them.
    const bool draw = level.IsDebugDrawOn();
    const bool lights = level.IsLightDebugOn();

    g_Down = {platform::kKeyControl, platform::kKeyShift, platform::kKeyF1 + 9};
    // The key stays down for all three frames, but the press is used up by the first query, so
    // only the first frame can toggle.
    g_Pressed = {platform::kKeyF1 + 9};
    for (int frame = 0; frame < 3; ++frame)
        level.RenderEnvironment(&m_Context, nullptr, 0);
    EXPECT_NE(level.IsDebugDrawOn(), draw) << "one press, held three frames: one toggle";
    g_Pressed = {platform::kKeyF1 + 9};
    level.RenderEnvironment(&m_Context, nullptr, 0);
    EXPECT_EQ(level.IsDebugDrawOn(), draw);

    // F9 is held and never entered as a press, so the flips come from the held state alone. Three
    // frames flip three times and leave the lights opposite to the start.
    g_Down = {platform::kKeyControl, platform::kKeyShift, platform::kKeyF1 + 8};
    for (int frame = 1; frame <= 3; ++frame)
    {
        level.RenderEnvironment(&m_Context, nullptr, 0);
        EXPECT_EQ(level.IsLightDebugOn(), frame % 2 == 1 ? !lights : lights) << frame;
    }
    g_Down = {platform::kKeyF1 + 8}; // without Ctrl and Shift nothing flips
    level.RenderEnvironment(&m_Context, nullptr, 0);
    EXPECT_EQ(level.IsLightDebugOn(), !lights);

    g_Down.clear();
    // The key reader belongs to the class, not to this level, and would go on answering for later
    // tests.
    CGameLevel::SetKeyReader(nullptr);
    switches.m_bEngineDebugging = saved;
}

TEST_F(LevelRender, CtrlShiftF4ToF7BakeTheLightDataOncePerPress)
{
    CDebugSwitches& switches = GetDebugSwitches();
    const uint8_t saved = switches.m_bEngineDebugging;
    switches.m_bEngineDebugging = 1;
    CGameLevel::SetKeyReader(&kTestKeys);
    // The setter takes a function without captures here, so the titles go to a global list, which
    // is emptied before the test begins.
    SetWindowTitleSetter([](const char* title) { g_Titles.push_back(title); });
    g_Titles.clear();
    CBakeRecordingLevel level;
    const int f4 = platform::kKeyF1 + 3;

    // All four pressed in one frame bake in key order; held on, they do
    // not bake again.
    g_Down = {platform::kKeyControl, platform::kKeyShift, f4, f4 + 1, f4 + 2, f4 + 3};
    g_Pressed = {f4, f4 + 1, f4 + 2, f4 + 3};
    // In the second frame the keys are still down but their presses are used up, so the lists must
    // not grow.
    for (int frame = 0; frame < 2; ++frame)
        level.RenderTerrain(&m_Context);
    EXPECT_EQ(level.m_Bakes, (std::vector<std::string>{"0.250000 256 0 1", "0.500000 256 0 1",
                                                       "1.000000 256 0 1", "4.000000 256 0 1"}));
    // The titles are compared letter by letter, including the leading zero and the space before
    // the dots that only some of them have.
    EXPECT_EQ(g_Titles, (std::vector<std::string>{"Doing light calc at 0.25 meter resolution ...",
                                                  "Doing light calc at .5 meter resolution...",
                                                  "Doing light calc at 1 meter resolution...",
                                                  "Doing light calc at 4 meter resolution ..."}));

    // Without Shift, or with engine debugging off, a press bakes nothing.
    level.m_Bakes.clear();
    g_Down = {platform::kKeyControl, f4};
    g_Pressed = {f4};
    level.RenderTerrain(&m_Context);
    g_Down = {platform::kKeyControl, platform::kKeyShift, f4};
    // The press is entered again because the step before may or may not have used it up. Only the
    // debugging switch then differs from a press that bakes.
    g_Pressed = {f4};
    switches.m_bEngineDebugging = 0;
    level.RenderTerrain(&m_Context);
    EXPECT_TRUE(level.m_Bakes.empty());

    g_Down.clear();
    // A press that was ignored may still be waiting here and would reach the next test that uses
    // these keys.
    g_Pressed.clear();
    SetWindowTitleSetter(nullptr);
    CGameLevel::SetKeyReader(nullptr);
    switches.m_bEngineDebugging = saved;
}

TEST_F(LevelRender, TheParameterEditorsViewFramesTheSceneAndItsGizmosDrawOverTheObjects)
{
    CParamManager params;
    SetParamManager(&params);
    CParamManager::SetEditorFactory(&CBoxedEditor::Make);
    CRecordingLevel level;
    level.m_bHooks = true;
    // Gizmo draws go into the same list as the level's passes, which is what makes their order
    // comparable.
    g_pGizmoPasses = &level.m_Passes;
    const uint32_t flags = CGameLevel::kRenderSky | CGameLevel::kRenderObjects;

    ASSERT_TRUE(params.OpenParamEditor(nullptr));
    level.RenderEnvironment(&m_Context, nullptr, flags);
    EXPECT_EQ(level.m_Passes, (std::vector<std::string>{"sky", "AT", "gizmos", "AO"}))
        << "after the objects, before the game's own";
    // The editor's box, not the whole picture, whatever the caller asked.
    const CBox asked = {{0.0f, 0.0f, 0.0f}, {800.0f, 600.0f, 1.0f}};
    // The cast gives both entries of the braced list one type, since a bare nullptr would keep the
    // loop from deducing it.
    for (const CBox* viewport : {static_cast<const CBox*>(nullptr), &asked})
    {
        level.RenderEnvironment(&m_Context, viewport, flags);
        EXPECT_FLOAT_EQ(level.m_SkyViewport.min.x, 10.0f);
        EXPECT_FLOAT_EQ(level.m_SkyViewport.min.y, 200.0f);
        EXPECT_FLOAT_EQ(level.m_SkyViewport.max.x, 500.0f);
    }

    // Closed but still there, the editor keeps its box and draws nothing.
    params.GetParamEditor()->Close();
    // The loop above kept adding passes, so the list is emptied before the next order is checked.
    level.m_Passes.clear();
    level.RenderEnvironment(&m_Context, &asked, flags);
    EXPECT_EQ(level.m_Passes, (std::vector<std::string>{"sky", "AT", "AO"}));
    EXPECT_FLOAT_EQ(level.m_SkyViewport.max.x, 500.0f);

    // Without an editor the caller's viewport stands.
    params.CloseParamEditor();
    // Closing through the manager removes the editor itself, where Close on the editor only shut
    // it. The width goes from the editor's 500 back to the caller's 800.
    level.RenderEnvironment(&m_Context, &asked, flags);
    EXPECT_FLOAT_EQ(level.m_SkyViewport.max.x, 800.0f);
    CParamManager::SetEditorFactory(nullptr);
    SetParamManager(nullptr);
    g_pGizmoPasses = nullptr;
}

TEST_F(LevelRender, TheWeathersFarClipIsTheViewsFarPlane)
{
    CRecordingLevel level;
    // Pins the far plane the test starts from. Without it, the comparison below could not show
    // that the render changed anything.
    ASSERT_EQ(m_Context.GetCamera().m_Far, 101.0f);
    // No flags are set, so the far plane has to follow the weather even when no sky, terrain or
    // objects are asked for.
    level.RenderEnvironment(&m_Context, nullptr, 0);
    const float farClip = level.m_FogState->GetFarClip();
    EXPECT_GT(farClip, 101.0f);
    EXPECT_FLOAT_EQ(m_Context.GetCamera().m_Far, farClip);
}

TEST_F(LevelRender, AnObjectsScreenSizeIsMeasuredFromTheActiveCamera)
{
    CGameLevel level;
    // Without cameras of its own the level looks through the program's one
    // free camera.
    auto* camera = dynamic_cast<CObserverCam*>(level.GetActiveCamera());
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(level.GetActiveCamera(), CGameLevel::GetDefaultCamera());
    CCameraView view = testing_support::MakeTestCamera();
    view.m_XForm.position = {5.0f, 0.0f, 0.0f};
    // GetView returns a reference, so this moves the program's shared camera in place.
    camera->GetView() = view;

    // A pass through another view leaves the projection scale unset; the
    // active camera's pass sets it from the viewport: 0.5 x 800 / tan(45).
    const CBox viewport = {{0.0f, 0.0f, 0.0f}, {800.0f, 600.0f, 1.0f}};
    level.RenderEnvironment(&m_Context, &viewport, 0);
    // The context still looks through the fixture's camera, not the view just given to the active
    // one, so no scale is set and the size is 0.
    EXPECT_EQ(level.GetScreenSize({25.0f, 0.0f, 0.0f}, 2.0f), 0.0f);
    // Giving the context the same view as the active camera makes the next render count as that
    // camera's own pass.
    m_Context.SetCameraAndViewport(view, nullptr);
    level.RenderEnvironment(&m_Context, &viewport, 0);
    EXPECT_FLOAT_EQ(level.GetLastViewBox().max.x, 800.0f);
    // The fast distance: the longest axis plus a quarter of the others.
    EXPECT_NEAR(level.GetScreenSize({25.0f, 0.0f, 0.0f}, 2.0f), 400.0f * 2.0f / 20.0f, 0.01f);
    // From x = 5 the offsets are 20, 8 and 4, so the distance is 20 + (8 + 4) / 4 = 23. The point
    // before it lies straight ahead at 20 and gives 400 x 2 / 20 = 40.
    EXPECT_NEAR(level.GetScreenSize({25.0f, 8.0f, 4.0f}, 2.0f), 400.0f * 2.0f / 23.0f, 0.01f);
    // The point is at the camera itself. The distance is held at 0.1 instead of 0, which avoids a
    // division by zero and gives 4000.
    EXPECT_NEAR(level.GetScreenSize({5.0f, 0.0f, 0.0f}, 1.0f), 400.0f / 0.1f, 0.5f) << "at 0.1";
}
