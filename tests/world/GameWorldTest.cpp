#include "world/GameWorld.h"
#include "core/GameObject.h"
#include "core/InputEventPacket.h"
#include "core/InputMan.h"
#include "core/Win32MouseSampler.h"
#include "render/D3DRasterizer.h"
#include "render/RenderContext.h"
#include "tests/support/ManualClock.h"
#include "ui/TooltipText.h"
#include "world/GameActionLayer.h"
#include "world/PerformanceStats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
// A layer that records what the world does with it into a shared log.
class LogLayer : public CGameActionLayer
{
public:
    LogLayer(std::string name, std::vector<std::string>& log) : m_Name(std::move(name)), m_Log(log)
    {
    }
    ~LogLayer() override { m_Log.push_back("delete " + m_Name); }
    void Activate(bool flag) override
    {
        m_Log.push_back((flag ? "activate " : "deactivate ") + m_Name);
    }
    void Tick(float) override
    {
        m_Log.push_back("tick " + m_Name);
        // A copy: the call may delete this layer.
        if (std::function<void()> action = m_OnTick)
            action();
    }
    bool IsModal() override { return m_bModal; }
    bool BlocksLogicBelow() override { return m_bBlocks; }
    void Render(CRenderContext*, CLockedSurfaceInfo**) override
    {
        m_Log.push_back("render " + m_Name);
    }
    void HandleInputEvent(CInputEvent* event) override
    {
        m_Log.push_back(m_Name + " sees " + std::to_string(event->m_Control));
        if (std::find(m_Takes.begin(), m_Takes.end(), event->m_Control) != m_Takes.end())
            event->Consume(false);
        if (std::function<void()> action = m_OnEvent)
            action();
    }

    std::string m_Name;
    std::vector<std::string>& m_Log;
    bool m_bModal = false;
    bool m_bBlocks = false;
    std::vector<int> m_Takes; // controls it consumes
    std::function<void()> m_OnTick;
    std::function<void()> m_OnEvent;
};

// A world with the input manager of its set-up; the debug keys log what they see.
class InputWorld : public CGameWorld
{
public:
    explicit InputWorld(std::vector<std::string>& log) : m_Log(log)
    {
        m_pInputMan = new CInputMan();
    }
    void HandleDebugKeys(CInputEvent* event) override
    {
        m_Log.push_back("debug sees " + std::to_string(event->m_Control));
    }
    // One packet of events with these controls; a negative control is a release.
    void Queue(std::initializer_list<int> controls)
    {
        CInputEventPacket packet;
        for (int control : controls)
        {
            CInputEvent event;
            event.m_Control = control;
            event.m_Flags = control < 0 ? kInputFlagRelease : 0;
            packet.AddEvent(event);
        }
        m_pInputMan->QueuePacket(packet);
    }

    std::vector<std::string>& m_Log;
};

class WorldLayers : public ::testing::Test
{
protected:
    LogLayer* Make(const char* name) { return new LogLayer(name, m_Log); }
    // A new layer pushed on top of the stack.
    LogLayer* Push(const char* name)
    {
        LogLayer* layer = Make(name);
        m_World.PushLayer(layer);
        return layer;
    }
    std::vector<CGameActionLayer*> Stack()
    {
        std::vector<CGameActionLayer*> layers;
        for (size_t i = 0; i < m_World.GetLayerCount(); ++i)
            layers.push_back(m_World.GetLayer(i));
        return layers;
    }
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log;
        log.swap(m_Log);
        return log;
    }

    std::vector<std::string> m_Log; // outlives the world: layers log their deletion
    InputWorld m_World{m_Log};
};

using Log = std::vector<std::string>;
} // namespace

TEST_F(WorldLayers, PushAndInsertAtBottomActivateAndOrder)
{
    EXPECT_FALSE(m_World.HasLayers());
    LogLayer* a = Make("a");
    LogLayer* b = Make("b");
    LogLayer* c = Make("c");
    m_World.PushLayer(a);
    m_World.PushLayer(b);
    m_World.InsertLayerAtBottom(c);
    EXPECT_TRUE(m_World.HasLayers());
    EXPECT_EQ(Stack(), (std::vector<CGameActionLayer*>{c, a, b}));
    EXPECT_EQ(TakeLog(), (Log{"activate a", "activate b", "activate c"}));
    EXPECT_EQ(m_World.GetLayer(3), nullptr);
}

TEST_F(WorldLayers, InsertAtTickPositionGoesBelowTheLayerBeingTicked)
{
    LogLayer* bottom = Push("bottom");
    LogLayer* top = Push("top");

    // Outside a tick walk the position is 0: the bottom.
    LogLayer* early = Make("early");
    m_World.InsertLayerAtTickPosition(early);
    EXPECT_EQ(Stack(), (std::vector<CGameActionLayer*>{early, bottom, top}));

    LogLayer* inserted = Make("inserted");
    top->m_OnTick = [&]
    {
        m_World.InsertLayerAtTickPosition(inserted);
        top->m_OnTick = nullptr;
    };
    TakeLog();
    m_World.Tick(0.032f);
    EXPECT_EQ(Stack(), (std::vector<CGameActionLayer*>{early, bottom, inserted, top}));
    // Added during the walk, it is first ticked by the next one.
    EXPECT_EQ(TakeLog(), (Log{"tick top", "activate inserted", "tick bottom", "tick early"}));
    EXPECT_EQ(m_World.GetTickPosition(), 0u);
    m_World.Tick(0.032f);
    EXPECT_EQ(TakeLog(), (Log{"tick top", "tick inserted", "tick bottom", "tick early"}));
}

TEST_F(WorldLayers, BringToTopExchangesWithTheTopOnly)
{
    LogLayer* a = Push("a");
    LogLayer* b = Push("b");
    LogLayer* c = Push("c");
    m_World.BringLayerToTop(a);
    EXPECT_EQ(Stack(), (std::vector<CGameActionLayer*>{c, b, a}));

    LogLayer stranger("stranger", m_Log);
    m_World.BringLayerToTop(&stranger);
    EXPECT_EQ(Stack(), (std::vector<CGameActionLayer*>{c, b, a}));
    m_World.RemoveAllLayers(true); // before `stranger` and the log go
}

TEST_F(WorldLayers, ModalAndBlockingLayersShapeTheTickWalk)
{
    LogLayer* bottom = Push("bottom");
    LogLayer* middle = Push("middle");
    LogLayer* inactive = Push("inactive");
    LogLayer* top = Push("top");
    inactive->m_bActive = 0;
    top->m_bModal = true;
    TakeLog();

    m_World.Tick(0.032f);
    EXPECT_EQ(TakeLog(), (Log{"tick top", "tick middle", "tick bottom"}));
    EXPECT_EQ(top->m_bCoveredByModal, 0);
    EXPECT_EQ(middle->m_bCoveredByModal, 1);
    EXPECT_EQ(bottom->m_bCoveredByModal, 1);

    // A layer that blocks the logic below is ticked itself; those under it are not.
    middle->m_bBlocks = true;
    m_World.Tick(0.032f);
    EXPECT_EQ(TakeLog(), (Log{"tick top", "tick middle"}));
}

TEST_F(WorldLayers, DestroyedLayersLeaveAtTheNextTick)
{
    LogLayer* kept = Push("kept");
    LogLayer* gone = Push("gone");
    LogLayer* stays = Push("stays");
    kept->m_Flags |= CGameObject::kFlagKeepOnRemoval;
    kept->Destroy();
    gone->Destroy();
    TakeLog();
    // Marked, but still in the stack until the world ticks.
    EXPECT_EQ(m_World.GetLayerCount(), 3u);
    EXPECT_TRUE(gone->IsMarkedForRemoval());

    m_World.Tick(0.032f);
    EXPECT_EQ(Stack(), (std::vector<CGameActionLayer*>{stays}));
    EXPECT_EQ(TakeLog(), (Log{"tick stays", "delete gone"}));
    // Kept: out of the stack, alive, its removal mark cleared and its keep flag intact.
    EXPECT_FALSE(kept->IsMarkedForRemoval());
    EXPECT_TRUE(kept->m_Flags & CGameObject::kFlagKeepOnRemoval);
    delete kept;
}

TEST_F(WorldLayers, RemoveAllLayersDeletesAtOnceOrMarksForTheNextTick)
{
    Push("a");
    Push("b");
    TakeLog();
    m_World.RemoveAllLayers(false);
    EXPECT_EQ(m_World.GetLayerCount(), 2u);
    EXPECT_TRUE(m_World.GetLayer(0)->IsMarkedForRemoval());
    m_World.Tick(0.032f);
    EXPECT_FALSE(m_World.HasLayers());
    EXPECT_EQ(TakeLog(), (Log{"delete b", "delete a"}));

    Push("c");
    Push("d");
    TakeLog();
    m_World.RemoveAllLayers(true);
    EXPECT_FALSE(m_World.HasLayers());
    EXPECT_EQ(TakeLog(), (Log{"delete c", "delete d"}));
}

TEST_F(WorldLayers, LayerThatReplacesTheWholeStackDuringTheWalkIsNotTouchedAgain)
{
    // A screen change from an input handler or a tick: every layer goes at
    // once, the calling one included, and the new screen is pushed.
    struct Case
    {
        const char* name;
        bool fromInput;
    };
    for (const Case& c : {Case{"input", true}, Case{"tick", false}})
    {
        SCOPED_TRACE(c.name);
        Push("below");
        LogLayer* changer = Push("changer");
        LogLayer* next = Make("next");
        auto change = [&]
        {
            m_World.RemoveAllLayers(true);
            m_World.PushLayer(next);
        };
        if (c.fromInput)
            changer->m_OnEvent = change;
        else
            changer->m_OnTick = change;
        m_World.Queue({10, 11});
        TakeLog();
        m_World.Tick(0.032f);
        const Log expected =
            c.fromInput
                ? Log{"debug sees 10", "debug sees 11",  "changer sees 10",
                      "delete below",  "delete changer", "activate next"}
                : Log{"debug sees 10", "debug sees 11", "changer sees 10", "changer sees 11",
                      "tick changer",  "delete below",  "delete changer",  "activate next"};
        EXPECT_EQ(TakeLog(), expected);
        EXPECT_EQ(Stack(), (std::vector<CGameActionLayer*>{next}));
        m_World.Tick(0.032f);
        EXPECT_EQ(TakeLog(), (Log{"tick next"}));
        m_World.RemoveAllLayers(true);
        TakeLog();
    }
}

TEST_F(WorldLayers, LayerInsertedAtTheBottomDuringTheWalkSkipsNoLayer)
{
    LogLayer* a = Push("a");
    LogLayer* b = Push("b");
    LogLayer* c = Push("c");
    LogLayer* bottom = Make("bottom");
    c->m_OnTick = [&]
    {
        m_World.InsertLayerAtBottom(bottom);
        c->m_OnTick = nullptr;
    };
    TakeLog();
    m_World.Tick(0.032f);
    EXPECT_EQ(Stack(), (std::vector<CGameActionLayer*>{bottom, a, b, c}));
    EXPECT_EQ(TakeLog(), (Log{"tick c", "activate bottom", "tick b", "tick a", "tick bottom"}));
    EXPECT_EQ(m_World.GetTickPosition(), 0u);
}

TEST_F(WorldLayers, DestructorDeletesTheLayersItOwns)
{
    std::vector<std::string> log;
    LogLayer* kept = new LogLayer("kept", log);
    kept->m_Flags |= CGameObject::kFlagKeepOnRemoval;
    {
        CGameWorld world;
        world.PushLayer(new LogLayer("a", log));
        world.PushLayer(kept);
        world.PushLayer(new LogLayer("b", log));
        log.clear();
    }
    EXPECT_EQ(log, (Log{"delete a", "delete b"}));
    delete kept;
}

TEST_F(WorldLayers, ScreenSizeIsZeroWhileThereIsNoDrawingSurface)
{
    EXPECT_EQ(m_World.GetScreenWidth(), 0);
    EXPECT_EQ(m_World.GetScreenHeight(), 0);
    // A rasterizer without a device has no surface either: the answer comes
    // at once instead of waiting for one.
    CRenderContext context;
    CD3DRasterizer rasterizer;
    context.BindRasterizer(&rasterizer, 0);
    EXPECT_EQ(m_World.GetScreenWidth(), 0);
    EXPECT_EQ(m_World.GetScreenHeight(), 0);
}

TEST_F(WorldLayers, FrameTicksInStepsOfThirtyTwoToOneHundredTwentyEightMs)
{
    struct Case
    {
        int scaledMs;
        int expectedTicked;
        std::vector<std::string> expectedTicks;
    } cases[] = {
        // One render, then the ticks; the 16 ms left over are dropped.
        {400, 384, {"render a", "tick a", "tick a", "tick a"}},
        {40, 40, {"render a", "tick a"}},
        {31, 0, {}}, // too short: nothing runs
    };
    Push("a");
    for (const Case& c : cases)
    {
        TakeLog();
        EXPECT_EQ(m_World.Frame(c.scaledMs, c.scaledMs, 32, 128, 500), c.expectedTicked);
        EXPECT_EQ(TakeLog(), c.expectedTicks) << c.scaledMs;
    }
}

TEST_F(WorldLayers, CatchUpEndsOnceTheTicksHaveWorkedTheBudget)
{
    testing_support::ManualClock clock;
    testing_support::ScopedClock installed(&clock);
    LogLayer* layer = Push("a");
    struct Case
    {
        int workMs; // what each tick's own work takes
        int expectedTicks;
    } cases[] = {
        {0, 3},
        {300, 2}, // 300 < 500, 600 is not
        {499, 2},
        {600, 1}, // the first tick alone uses up the budget
    };
    for (const Case& c : cases)
    {
        layer->m_OnTick = [&] { clock.Advance(c.workMs); };
        const uint32_t before = m_World.GetTickCount();
        EXPECT_EQ(m_World.Frame(400, 400, 32, 128, 500), 128 * c.expectedTicks) << c.workMs;
        EXPECT_EQ(m_World.GetTickCount() - before, static_cast<uint32_t>(c.expectedTicks));
        EXPECT_EQ(m_World.GetTicksLastFrame(), c.expectedTicks);
        EXPECT_NEAR(m_World.m_TickDuration, c.workMs * 0.001f, 1e-4f);
    }
}

TEST_F(WorldLayers, FrameRateCountsTheLastTenPresents)
{
    testing_support::ManualClock clock;
    testing_support::ScopedClock installed(&clock);
    Push("a");
    for (int frame = 0; frame < 12; ++frame)
    {
        m_World.Frame(40, 40, 32, 128, 500);
        clock.Advance(frame < 2 ? 500 : 50); // the slow first frames drop out
    }
    EXPECT_EQ(m_World.m_PresentTimes.size(), 10u);
    EXPECT_NEAR(m_World.m_FrameRate, 20.0f, 1e-3f);
}

TEST_F(WorldLayers, RenderDrawsActiveVisibleLayersFromTheBottom)
{
    Push("bottom");
    LogLayer* hidden = Push("hidden");
    LogLayer* inactive = Push("inactive");
    LogLayer* leaving = Push("leaving");
    Push("top");
    hidden->m_bVisible = 0;
    inactive->m_bActive = 0;
    leaving->Destroy();
    TakeLog();
    m_World.Render(nullptr, 0.032f);
    EXPECT_EQ(TakeLog(), (Log{"render bottom", "render top"}));
    // A hidden layer still ticks; a removed one is erased by the tick.
    m_World.Tick(0.032f);
    EXPECT_EQ(TakeLog(), (Log{"tick top", "delete leaving", "tick hidden", "tick bottom"}));
}

TEST_F(WorldLayers, PerformanceOverlayFollowsTheDebugChannel)
{
    Push("a");
    m_World.Render(nullptr, 0.032f);
    EXPECT_EQ(GetPerformanceStats(), nullptr);
    EXPECT_EQ(m_World.GetLayerCount(), 1u);

    // A channel puts the overlay on top at the next render, and keeps it there.
    m_World.m_DebugChannel = 1;
    m_World.Render(nullptr, 0.032f);
    CPerformanceStats* overlay = GetPerformanceStats();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(m_World.GetLayer(1), overlay);
    LogLayer* later = Push("later");
    m_World.Render(nullptr, 0.032f);
    EXPECT_EQ(m_World.GetLayerCount(), 3u);
    EXPECT_EQ(m_World.GetLayer(2), overlay);
    EXPECT_EQ(m_World.GetLayer(1), later);

    // Unloading the level removes it with the next tick.
    m_World.m_DebugChannel = 0;
    m_World.UnloadLevel(false);
    m_World.Tick(0.032f);
    EXPECT_EQ(GetPerformanceStats(), nullptr);
    EXPECT_EQ(m_World.GetLayerCount(), 2u);
}

TEST_F(WorldLayers, TooltipTextEmptiesOnceItsCountdownRunsOut)
{
    TooltipText = "Case 7";
    m_World.m_TooltipCountdown = 0.05f;
    m_World.Tick(0.032f);
    EXPECT_EQ(TooltipText, "Case 7");
    EXPECT_NEAR(m_World.m_TooltipCountdown, 0.018f, 1e-6f);
    m_World.Tick(0.032f);
    EXPECT_EQ(TooltipText, "Case 7"); // the countdown reached 0 in this tick
    m_World.Tick(0.032f);
    EXPECT_EQ(TooltipText, "");
}

TEST_F(WorldLayers, EventsGoToTheLayersFromTheTopUntilAModalLayerTakesThem)
{
    LogLayer* bottom = Push("bottom");
    LogLayer* modal = Push("modal");
    LogLayer* inactive = Push("inactive");
    LogLayer* top = Push("top");
    modal->m_bModal = true;
    inactive->m_bActive = 0;
    top->m_Takes = {10};
    m_World.Queue({10, 11});
    m_World.Queue({-12});
    TakeLog();

    m_World.Tick(0.032f);
    EXPECT_EQ(TakeLog(), (Log{
                             "debug sees 10", "debug sees 11", "debug sees -12", // before any layer
                             "top sees 10", "top sees 11", "top sees -12", "tick top",
                             "modal sees 11", "modal sees -12", "tick modal", // 10 was taken
                             "bottom sees -12", "tick bottom", // below a modal layer: releases only
                         }));
    EXPECT_EQ(bottom->m_bCoveredByModal, 1);
    EXPECT_EQ(top->m_bCoveredByModal, 0);

    // The queue is empty after the tick.
    m_World.Tick(0.032f);
    EXPECT_EQ(TakeLog(), (Log{"tick top", "tick modal", "tick bottom"}));
}

TEST_F(WorldLayers, MouseLearnsWhichButtonPressesTheLayersTook)
{
    auto* mouse = new CWin32MouseSampler(m_World.GetInputMan());
    m_World.GetInputMan()->SetDevice(CInputMan::kMouseSlot, mouse);
    LogLayer* layer = Push("ui");
    layer->m_Takes = {1, -3};
    m_World.Queue({1});  // left press, taken
    m_World.Queue({3});  // right press, left alone
    m_World.Queue({-3}); // a release tells the mouse nothing
    m_World.Tick(0.032f);
    EXPECT_TRUE(mouse->IsButtonConsumed(0));
    EXPECT_FALSE(mouse->IsButtonConsumed(2));

    layer->m_Takes = {3};
    m_World.Queue({3});
    m_World.Queue({1});
    m_World.Tick(0.032f);
    EXPECT_FALSE(mouse->IsButtonConsumed(0));
    EXPECT_TRUE(mouse->IsButtonConsumed(2));
}
