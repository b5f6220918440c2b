#include "core/InputMan.h"
#include "core/Settings.h"
#include "core/Win32JoystickSampler.h"
#include "core/Win32KeyboardSampler.h"
#include "core/Win32MouseSampler.h"
#include "platform/Input.h"
#include "platform/Window.h"
#include "tests/support/SdlInputEvents.h"
#include "tests/support/TempDir.h"
#include "world/GameActionLayer.h"
#include "world/GameWorld.h"
#include "world/WorldInputHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace testing_support;

namespace
{
// A layer that records the events the world offers it.
class InputLayer : public CGameActionLayer
{
public:
    void HandleInputEvent(CInputEvent* event) override
    {
        m_Seen.push_back(event->m_Control);
        if (m_Handle)
            m_Handle(*event);
    }
    bool IsModal() override { return m_bModal; }

    std::vector<int> m_Seen;
    std::function<void(CInputEvent&)> m_Handle;
    bool m_bModal = false;
};

// A world set up as the game sets it up: devices created and the default
// bindings applied.
class WorldInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Settings.SetDefaultBindings();
        m_Settings.m_MouseMode = 1;
        m_Settings.m_MouseSensitivity = 0.5f;
        m_World.Initialize(nullptr, nullptr, &m_Settings, true);
        m_pInput = m_World.GetInputMan();
        ASSERT_NE(m_pInput, nullptr);
    }
    void TearDown() override { DrainSdlEvents(); }

    CSettings m_Settings; // outlives the world
    CGameWorld m_World;
    CInputMan* m_pInput = nullptr;
};
} // namespace

TEST_F(WorldInput, SetUpCreatesTheDevicesAndAppliesTheSettings)
{
    EXPECT_EQ(CInputMan::GetGlobal(), m_pInput);
    EXPECT_NE(dynamic_cast<CWin32KeyboardSampler*>(m_pInput->GetDevice(1)), nullptr);
    EXPECT_NE(dynamic_cast<CWin32MouseSampler*>(m_pInput->GetDevice(3)), nullptr);
    EXPECT_NE(dynamic_cast<CWin32JoystickSampler*>(m_pInput->GetDevice(4)), nullptr);
    EXPECT_NE(dynamic_cast<CWin32JoystickSampler*>(m_pInput->GetDevice(5)), nullptr);
    EXPECT_EQ(m_pInput->GetCursorDevice(0), m_pInput->GetDevice(3));
    // The pointer is taken where it is (direct mode).
    EXPECT_EQ(m_pInput->GetMouseMode(), 0);

    // Every non-zero cell of the table, controls in order, slots in order.
    size_t cells = 0;
    for (int control = 0; control < m_Settings.m_ControlCount; ++control)
        for (int slot = 0; slot < CSettings::kDeviceSlots; ++slot)
            if (const uint32_t code = m_Settings.GetBinding(slot, control))
            {
                ASSERT_LT(cells, m_pInput->GetBindings().size());
                const CInputBinding& binding = m_pInput->GetBindings()[cells++];
                EXPECT_EQ(binding.m_DeviceSlot, slot);
                EXPECT_EQ(binding.m_Code, static_cast<int32_t>(code));
                EXPECT_EQ(binding.m_Control, control);
            }
    EXPECT_EQ(cells, m_pInput->GetBindings().size());
    EXPECT_EQ(m_pInput->GetBinding(1, 5), 32);
}

// Either cursor, the animated one or the system's, the game takes the
// pointer where it is (direct mode), never as a virtual cursor moved by the
// pointer's motion while the real one is held at the middle.
TEST(WorldInputCursor, EitherCursorTakesThePointerWhereItIs)
{
    for (uint8_t animated : {1, 0})
    {
        CSettings settings;
        settings.SetDefaultBindings();
        settings.m_MouseMode = animated;
        CGameWorld world;
        world.Initialize(nullptr, nullptr, &settings, true);
        ASSERT_NE(world.GetInputMan(), nullptr);
        EXPECT_EQ(world.GetInputMan()->GetMouseMode(), 0) << "animated cursor " << int(animated);
    }
}

TEST(WorldInputWithoutDevices, SetUpWithoutDevicesMakesAnEmptyManager)
{
    CSettings settings;
    settings.SetDefaultBindings();
    CGameWorld world;
    world.Initialize(nullptr, nullptr, &settings, false);
    ASSERT_NE(world.GetInputMan(), nullptr);
    for (int slot = 0; slot < CInputMan::kDeviceSlotCount; ++slot)
        EXPECT_EQ(world.GetInputMan()->GetDevice(slot), nullptr);
    EXPECT_TRUE(world.GetInputMan()->GetBindings().empty());
}

TEST_F(WorldInput, TickOffersTheEventsFromTheTopAndClearsThem)
{
    auto* below = new InputLayer();
    auto* top = new InputLayer();
    m_World.PushLayer(below);
    m_World.PushLayer(top);
    // The top layer swallows what Space does.
    top->m_Handle = [](CInputEvent& event)
    {
        if (event.m_Control == 21)
            event.Consume(true);
    };

    PushKey(SDL_SCANCODE_SPACE, true);
    PushText(" ");
    PushKey(SDL_SCANCODE_SPACE, false);
    PushKey(SDL_SCANCODE_P, true);
    m_World.Tick(0.032f);
    EXPECT_EQ(top->m_Seen, (std::vector<int>{0, 5, 21, -5, -21, 0, 18}));
    // The press is gone below; its release still arrives.
    EXPECT_EQ(below->m_Seen, (std::vector<int>{-5, -21, 0, 18}));

    // The queue was emptied: the next tick offers nothing.
    top->m_Seen.clear();
    m_World.Tick(0.032f);
    EXPECT_TRUE(top->m_Seen.empty());
}

TEST_F(WorldInput, ModalLayerTakesTheEventsFromTheLayersBelow)
{
    auto* below = new InputLayer();
    auto* modal = new InputLayer();
    modal->m_bModal = true;
    m_World.PushLayer(below);
    m_World.PushLayer(modal);
    PushKey(SDL_SCANCODE_P, true);
    PushKey(SDL_SCANCODE_P, false);
    m_World.Tick(0.032f);
    EXPECT_EQ(modal->m_Seen, (std::vector<int>{0, 18, -18}));
    EXPECT_EQ(below->m_Seen, (std::vector<int>{-18}));
}

TEST_F(WorldInput, MouseLearnsWhichClicksTheLayersTook)
{
    auto* layer = new InputLayer();
    m_World.PushLayer(layer);
    CWin32MouseSampler* mouse = m_pInput->GetMouseSampler();
    ASSERT_NE(mouse, nullptr);
    platform::Window window; // the message's window plays no part
    platform::WindowMessage press;
    press.type = platform::WindowMessageType::LButtonDown;

    CWin32MouseSampler::HandleMouseMessage(window, press);
    m_World.Tick(0.032f);
    EXPECT_FALSE(mouse->IsButtonConsumed(0));

    layer->m_Handle = [](CInputEvent& event)
    {
        if (event.m_Control == 1)
            event.Consume(false);
    };
    CWin32MouseSampler::HandleMouseMessage(window, press);
    m_World.Tick(0.032f);
    EXPECT_TRUE(mouse->IsButtonConsumed(0));
}

TEST_F(WorldInput, WindowActivationReachesTheDevices)
{
    // An inactive mouse gathers no motion: with a hidden cursor it would
    // otherwise report a direction.
    int dx;
    int dy;
    m_World.SetWindowActive(false);
    EXPECT_FALSE(platform::ReadMouseMotion(dx, dy));
    m_World.SetWindowActive(true);
    EXPECT_TRUE(platform::ReadMouseMotion(dx, dy));
}

TEST(WorldInputHost, ScreenIsTheWindowUntilTheRasterizerHasASurface)
{
    // A folder without the game's data: the cursor art beside the program
    // would hide the system pointer.
    testing_support::ScopedWorkingDir folder;
    CWorldInputHost host;
    int width;
    int height;
    host.GetScreenSize(width, height); // no world
    EXPECT_EQ(width, 0);

    platform::Window window;
    platform::WindowDesc desc;
    desc.width = 320;
    desc.height = 200;
    ASSERT_TRUE(window.Create(desc, platform::DefaultWindowProcedure));
    CSettings settings;
    CGameWorld world;
    world.Initialize(&window, nullptr, &settings, false);
    host.GetScreenSize(width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    // No rasterizer: window and game screen pixels are the same.
    float x = 12.5f;
    float y = 7.0f;
    host.ClientToGameScreen(x, y);
    EXPECT_EQ(x, 12.5f);
    EXPECT_FALSE(host.IsCursorHidden());
    // The world's input manager asks the world.
    world.GetInputMan()->GetScreenSize(width, height);
    EXPECT_EQ(width, 320);
    window.Destroy();
}
