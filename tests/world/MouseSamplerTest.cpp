#include "core/InputMan.h"
#include "core/Win32MouseSampler.h"
#include "platform/Input.h"
#include "platform/Window.h"
#include "tests/support/InputTestLayers.h"
#include "tests/support/SdlInputEvents.h"
#include "world/WinGameApp.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
// The mouse as the game has it: SDL's events become the game window's mouse
// messages, which the game's window procedure hands to the mouse sampler.
class MouseSampler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::WindowDesc desc;
        desc.title = "mouse";
        ASSERT_TRUE(m_Window.Create(desc, WndProc));
        m_WindowId = SDL_GetWindowID(static_cast<SDL_Window*>(m_Window.GetNativeHandle()));

        m_Input.SetHost(&m_Host);
        m_pMouse = new CWin32MouseSampler(&m_Input);
        m_Input.SetDevice(CInputMan::kMouseSlot, m_pMouse);
        m_Input.SetCursorDevice(0, m_pMouse);
        // The default mouse bindings.
        const int bindings[][2] = {{33, 1},  {34, 2},  {35, 3},  {38, 4},  {36, 45}, {37, 46},
                                   {39, 81}, {40, 82}, {41, 80}, {42, 79}, {34, 47}};
        for (const auto& binding : bindings)
            m_Input.AddBinding(3, binding[0], binding[1]);
        // Whatever motion came before this test is not ours.
        int dx;
        int dy;
        platform::ReadMouseMotion(dx, dy);
    }
    void TearDown() override
    {
        m_Input.SetDevice(CInputMan::kMouseSlot, nullptr);
        m_Window.Destroy();
        DrainSdlEvents();
    }

    void Motion(int x, int y, int xrel, int yrel, Uint32 buttons = 0)
    {
        PushMouseMotion(x, y, xrel, yrel, buttons, m_WindowId);
    }
    void Button(Uint8 button, bool down, int x, int y)
    {
        PushMouseButton(button, down, x, y, m_WindowId);
    }
    void Wheel(int notches) { PushMouseWheel(notches, false, m_WindowId); }

    // The message loop's share: every waiting message to its window.
    void Pump()
    {
        platform::PumpEvents();
        platform::WindowMessage message;
        while (platform::PeekMessage(message, nullptr))
            platform::DispatchMessage(message);
    }

    std::vector<CInputEvent> TakeEvents()
    {
        Pump();
        std::vector<CInputEvent> events;
        m_Input.GetEvents(events);
        m_Input.ClearEvents();
        return events;
    }

    static std::vector<int> Controls(const std::vector<CInputEvent>& events)
    {
        std::vector<int> controls;
        for (const CInputEvent& event : events)
            controls.push_back(event.m_Control);
        return controls;
    }

    platform::Window m_Window;
    Uint32 m_WindowId = 0;
    TestInputHost m_Host;
    CInputMan m_Input;
    CWin32MouseSampler* m_pMouse = nullptr;
};
} // namespace

TEST_F(MouseSampler, ButtonsCarryThePositionAndReleasesReachEveryLayer)
{
    Button(SDL_BUTTON_MIDDLE, true, 120, 80);
    Pump();
    EXPECT_EQ(m_Input.GetControlValue(2, 0, -1), 1.0f);
    Button(SDL_BUTTON_MIDDLE, false, 121, 81);
    std::vector<CInputEvent> events = TakeEvents();
    EXPECT_EQ(Controls(events), (std::vector<int>{2, 47, -2, -47}));
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].m_X, 120.0f);
    EXPECT_EQ(events[0].m_Y, 80.0f);
    EXPECT_EQ(events[0].m_Flags, 0);
    EXPECT_EQ(events[0].m_DeviceSlot, 3);
    EXPECT_EQ(events[2].m_Flags, kInputFlagRelease);
    EXPECT_EQ(events[3].m_Flags, kInputFlagRelease);
    EXPECT_EQ(m_Input.GetControlValue(2, 0, -1), 0.0f);
}

TEST_F(MouseSampler, APressReleasedBeforeTheTickIsHeldForThatTick)
{
    // Press and release between two ticks: the tick that follows sees the
    // button down from start to end, the one after sees it up.
    Button(SDL_BUTTON_LEFT, true, 50, 60);
    Button(SDL_BUTTON_LEFT, false, 50, 60);
    Pump();
    m_Input.Tick(0.032f);
    EXPECT_EQ(m_Input.GetControlValue(1, 0, -1), 1.0f);
    EXPECT_EQ(m_Input.GetControlValue(1, 0, -1), 1.0f);
    m_Input.Tick(0.032f);
    EXPECT_EQ(m_Input.GetControlValue(1, 0, -1), 0.0f);

    // A held button reads down across ticks and up as soon as it is let go;
    // the other buttons are not touched.
    Button(SDL_BUTTON_LEFT, true, 50, 60);
    Pump();
    for (int tick = 0; tick < 3; ++tick)
    {
        m_Input.Tick(0.032f);
        EXPECT_EQ(m_Input.GetControlValue(1, 0, -1), 1.0f) << tick;
        EXPECT_EQ(m_Input.GetControlValue(3, 0, -1), 0.0f) << tick;
    }
    Button(SDL_BUTTON_LEFT, false, 50, 60);
    Pump();
    EXPECT_EQ(m_Input.GetControlValue(1, 0, -1), 0.0f);
    m_Input.ClearEvents();
}

TEST_F(MouseSampler, MoveIsAHoverOrWithTheLeftButtonADrag)
{
    Motion(300, 200, 0, 0);
    Button(SDL_BUTTON_LEFT, true, 300, 200);
    Motion(310, 205, 10, 5, SDL_BUTTON_LMASK);
    Pump();
    std::vector<CInputEvent> events;
    m_Input.GetEvents(events);
    ASSERT_EQ(Controls(events), (std::vector<int>{4, 1, -4}));
    EXPECT_EQ(events[0].m_Flags, kInputFlagRelease);
    EXPECT_EQ(events[1].m_Flags, 0);
    EXPECT_EQ(events[2].m_Flags, kInputFlagRelease);
    EXPECT_EQ(events[2].m_X, 310.0f);

    // Even consumed by the layer above, a move reaches the layer below; the
    // press does not.
    TestInputLayer top;
    top.handle = [](CInputEvent& event) { event.Consume(true); };
    TestInputLayer below;
    DispatchToLayers(events, nullptr, {&top, &below});
    EXPECT_EQ(Controls(below.seen), (std::vector<int>{4, -4}));
    m_Input.ClearEvents();
}

TEST_F(MouseSampler, WheelGivesAPressAndReleasePerNotchInOnePacket)
{
    Wheel(2);
    std::vector<CInputEvent> events = TakeEvents();
    EXPECT_EQ(Controls(events), (std::vector<int>{45, -45, 45, -45}));
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].m_pPacket, events[3].m_pPacket);

    Wheel(-1);
    EXPECT_EQ(Controls(TakeEvents()), (std::vector<int>{46, -46}));

    // Under one notch is nothing (some wheels report in finer steps).
    platform::WindowMessage message;
    message.type = platform::WindowMessageType::MouseWheel;
    message.wheelDelta = 60;
    CWin32MouseSampler::HandleMouseMessage(m_Window, message);
    message.wheelDelta = -119;
    CWin32MouseSampler::HandleMouseMessage(m_Window, message);
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(MouseSampler, DirectModeConvertsWindowPixelsToTheGameScreen)
{
    m_Host.m_Scale = 2.0f; // the window shows the game screen at half size
    Button(SDL_BUTTON_LEFT, true, 100, 50);
    std::vector<CInputEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].m_X, 200.0f);
    EXPECT_EQ(events[0].m_Y, 100.0f);
    int x;
    int y;
    m_Input.GetCursorPosition(0, x, y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 100);
}

TEST_F(MouseSampler, VirtualCursorStaysInsideItsBounds)
{
    Motion(400, 300, 0, 0);
    TakeEvents();
    m_Input.SetMouseMode(1);
    EXPECT_EQ(m_Input.GetMouseMode(), 1);
    m_Input.SetCursorBounds({0.25f, 0.25f}, {0.75f, 0.75f}, -1);
    CVector2 cursor;
    m_Input.GetCursorPositionF(cursor, 0);

    const int moves[][2] = {{5000, 5000}, {-20000, 10}, {30, -9000}, {100000, 100000}};
    int realX = 400;
    int realY = 300;
    for (const auto& move : moves)
    {
        realX += move[0];
        realY += move[1];
        Motion(realX, realY, move[0], move[1]);
        TakeEvents();
        m_Input.GetCursorPositionF(cursor, 0);
        EXPECT_GE(cursor.x, 200.0f);
        EXPECT_LE(cursor.x, 600.0f);
        EXPECT_GE(cursor.y, 150.0f);
        EXPECT_LE(cursor.y, 450.0f);
    }
    EXPECT_EQ(cursor.x, 600.0f);
    EXPECT_EQ(cursor.y, 450.0f);

    // Button events in virtual-cursor mode carry the virtual cursor.
    Button(SDL_BUTTON_LEFT, true, 10, 10);
    std::vector<CInputEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].m_X, 600.0f);
    EXPECT_EQ(events[0].m_Y, 450.0f);
}

TEST_F(MouseSampler, MotionDrivesDirectionsOnlyWhileDraggingOrInFreeLook)
{
    // A visible cursor and no button: motion is ignored.
    Motion(0, 0, 40, 0);
    TakeEvents(); // the hover
    m_Input.Tick(0.032f);
    EXPECT_TRUE(TakeEvents().empty());

    // A drag whose press nobody consumed moves the view the other way:
    // 40 counts at sensitivity 1 is 0.8 to the right, reported as left.
    Button(SDL_BUTTON_LEFT, true, 0, 0);
    Motion(40, 0, 40, 0, SDL_BUTTON_LMASK);
    TakeEvents();
    m_Input.Tick(0.032f);
    EXPECT_EQ(Controls(TakeEvents()), (std::vector<int>{81}));
    EXPECT_FLOAT_EQ(m_pMouse->GetValue(39), 0.8f);
    EXPECT_FLOAT_EQ(m_Input.GetCursorDeviceAxes(0).x, -0.8f);
    m_Input.Tick(0.032f); // no motion: the direction ends
    EXPECT_EQ(Controls(TakeEvents()), (std::vector<int>{-81}));

    // The layers took the press: no drag.
    m_pMouse->SetButtonConsumed(0, true);
    Motion(40, 40, 0, 40, SDL_BUTTON_LMASK);
    TakeEvents();
    m_Input.Tick(0.032f);
    EXPECT_TRUE(TakeEvents().empty());

    // A hidden cursor is free look, the motion's own way; a negative
    // sensitivity turns the axis round.
    m_Host.m_CursorHidden = true;
    m_Input.SetCursorSensitivity({1.0f, -1.0f}, -1);
    Motion(40, 80, 0, 40);
    TakeEvents();
    m_Input.Tick(0.032f);
    EXPECT_EQ(Controls(TakeEvents()), (std::vector<int>{80}));
}

TEST_F(MouseSampler, InactiveMouseGathersNoMotion)
{
    m_Host.m_CursorHidden = true;
    m_pMouse->SetActive(false);
    Motion(0, 0, 100, 0);
    TakeEvents();
    m_Input.Tick(0.032f);
    EXPECT_TRUE(TakeEvents().empty());
    m_pMouse->SetActive(true);
    Motion(100, 0, 100, 0);
    TakeEvents();
    m_Input.Tick(0.032f);
    EXPECT_EQ(Controls(TakeEvents()), (std::vector<int>{82}));
}
