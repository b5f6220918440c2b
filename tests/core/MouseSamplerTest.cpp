/*
 * Drives a CWin32MouseSampler through synthetic mouse events and checks what CInputMan reports for
 * buttons, moves, wheel, cursor and motion. Button, hover, drag and wheel events are ready as soon
 * as they are pushed, whereas motion is gathered and turned into direction controls by Tick. The
 * test host supplies the window scale and whether the cursor is hidden, which decide how positions
 * are converted and whether motion counts without a drag.
 */
#include "core/InputMan.h"
#include "core/Win32MouseSampler.h"
#include "tests/support/InputTestLayers.h"
#include "tests/support/SdlInputEvents.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
class MouseSampler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Input.SetHost(&m_Host);
        m_pMouse = new CWin32MouseSampler(&m_Input);
        m_Input.SetDevice(CInputMan::kMouseSlot, m_pMouse);
        m_Input.SetCursorDevice(0, m_pMouse);
        // The default mouse bindings.
        const int bindings[][2] = {{33, 1},  {34, 2},  {35, 3},  {38, 4},  {36, 45}, {37, 46},
                                   {39, 81}, {40, 82}, {41, 80}, {42, 79}, {34, 47}};
        // Code 34 is listed twice, so the middle button drives both 2 and 47.
        for (const auto& binding : bindings)
            m_Input.AddBinding(3, binding[0], binding[1]);
        // Whatever motion the queue held before this test is not ours.
        int dx;
        int dy;
        // Reading takes the pending motion out of the queue; the values themselves are not used.
        platform::ReadMouseMotion(dx, dy);
    }
    void TearDown() override
    {
        m_Input.SetDevice(CInputMan::kMouseSlot, nullptr);
        DrainSdlEvents();
    }

    // Does not tick, so direction controls show up here only if the test called Tick first.
    std::vector<CInputEvent> TakeEvents()
    {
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

    // Declared before m_Input and so destroyed after it: the manager was given this object's
    // address.
    TestInputHost m_Host;
    CInputMan m_Input;
    CWin32MouseSampler* m_pMouse = nullptr;
};
} // namespace

TEST_F(MouseSampler, ButtonsCarryThePositionAndReleasesReachEveryLayer)
{
    PushMouseButton(SDL_BUTTON_MIDDLE, true, 120, 80);
    EXPECT_EQ(m_Input.GetControlValue(2, 0, -1), 1.0f);
    PushMouseButton(SDL_BUTTON_MIDDLE, false, 121, 81);
    std::vector<CInputEvent> events = TakeEvents();
    // Each press or release gives its two events together, in binding order.
    EXPECT_EQ(Controls(events), (std::vector<int>{2, 47, -2, -47}));
    EXPECT_EQ(events[0].m_X, 120.0f);
    EXPECT_EQ(events[0].m_Y, 80.0f);
    EXPECT_EQ(events[0].m_Flags, 0);
    EXPECT_EQ(events[0].m_DeviceSlot, 3);
    EXPECT_EQ(events[2].m_Flags, kInputFlagRelease);
    EXPECT_EQ(events[3].m_Flags, kInputFlagRelease);
    EXPECT_EQ(m_Input.GetControlValue(2, 0, -1), 0.0f);
}

TEST_F(MouseSampler, MoveIsAHoverOrWithTheLeftButtonADrag)
{
    PushMouseMotion(300, 200, 0, 0);
    PushMouseMotion(310, 205, 10, 5, SDL_BUTTON_LMASK);
    std::vector<CInputEvent> events;
    m_Input.GetEvents(events);
    // A hover is 4 and a drag is -4, yet both carry the release flag. That flag is what takes them
    // past a consuming layer, as it does for real releases.
    ASSERT_EQ(Controls(events), (std::vector<int>{4, -4}));
    EXPECT_EQ(events[0].m_Flags, kInputFlagRelease);
    EXPECT_EQ(events[1].m_Flags, kInputFlagRelease);
    EXPECT_EQ(events[1].m_X, 310.0f);

    // Even consumed by the layer above, a move reaches the layer below.
    TestInputLayer top;
    top.handle = [](CInputEvent& event) { event.Consume(true); };
    TestInputLayer below;
    DispatchToLayers(events, nullptr, {&top, &below});
    EXPECT_EQ(below.seen.size(), 2u);
    m_Input.ClearEvents();
}

TEST_F(MouseSampler, WheelGivesAPressAndReleasePerNotchInOnePacket)
{
    PushMouseWheel(2);
    std::vector<CInputEvent> events = TakeEvents();
    // Each notch is its own press and release, so two notches are two full pairs rather than one
    // longer press.
    EXPECT_EQ(Controls(events), (std::vector<int>{45, -45, 45, -45}));
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].m_pPacket, events[3].m_pPacket);

    PushMouseWheel(-1);
    EXPECT_EQ(Controls(TakeEvents()), (std::vector<int>{46, -46}));

    // Under one notch is nothing (some wheels report in finer steps).
    platform::MouseMessageInfo info;
    info.message = platform::MouseMessage::Wheel;
    // A notch is 120 in Windows wheel messages. Both 60 and -119 must come to zero notches;
    // rounding down instead of towards zero would turn -119 into one notch back.
    info.wheelDelta = 60;
    CWin32MouseSampler::HandleMouseMessage(info);
    info.wheelDelta = -119;
    CWin32MouseSampler::HandleMouseMessage(info);
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(MouseSampler, DirectModeConvertsWindowPixelsToTheGameScreen)
{
    m_Host.m_Scale = 2.0f; // the window shows the game screen at half size
    PushMouseButton(SDL_BUTTON_LEFT, true, 100, 50);
    std::vector<CInputEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    // 100 x 2 = 200 and 50 x 2 = 100; the polled cursor below has to agree with the event.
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
    PushMouseMotion(400, 300, 0, 0);
    m_Input.SetMouseMode(1);
    EXPECT_EQ(m_Input.GetMouseMode(), 1);
    // The bounds are fractions of the game screen: 200 to 600 across and 150 to 450 down, a
    // quarter and three quarters of 800 by 600.
    m_Input.SetCursorBounds({0.25f, 0.25f}, {0.75f, 0.75f}, -1);
    CVector2 cursor;
    m_Input.GetCursorPositionF(cursor, 0);

    // Each move overshoots at least one edge, and the last overshoots two, which pins the cursor
    // in the corner. The limits are checked after every move, since the final position would hide
    // an earlier escape.
    const int moves[][2] = {{5000, 5000}, {-20000, 10}, {30, -9000}, {100000, 100000}};
    int realX = 400;
    int realY = 300;
    for (const auto& move : moves)
    {
        realX += move[0];
        realY += move[1];
        PushMouseMotion(realX, realY, move[0], move[1]);
        m_Input.GetCursorPositionF(cursor, 0);
        EXPECT_GE(cursor.x, 200.0f);
        EXPECT_LE(cursor.x, 600.0f);
        EXPECT_GE(cursor.y, 150.0f);
        EXPECT_LE(cursor.y, 450.0f);
    }
    EXPECT_EQ(cursor.x, 600.0f);
    EXPECT_EQ(cursor.y, 450.0f);

    // Button events in virtual-cursor mode carry the virtual cursor.
    PushMouseButton(SDL_BUTTON_LEFT, true, realX, realY);
    std::vector<CInputEvent> events = TakeEvents();
    ASSERT_FALSE(events.empty());
    // By now the real position has run to 85430, 96310, so these values can only be the virtual
    // cursor's.
    EXPECT_EQ(events.back().m_X, 600.0f);
    EXPECT_EQ(events.back().m_Y, 450.0f);
}

TEST_F(MouseSampler, MotionDrivesDirectionsOnlyWhileDraggingOrInFreeLook)
{
    // A visible cursor and no button: motion is ignored.
    PushMouseMotion(0, 0, 40, 0);
    TakeEvents(); // the hover
    m_Input.Tick(0.032f);
    EXPECT_TRUE(TakeEvents().empty());

    // A drag whose press nobody consumed moves the view the other way:
    // 40 counts at sensitivity 1 is 0.8 to the right, reported as left.
    PushMouseButton(SDL_BUTTON_LEFT, true, 0, 0);
    // The press is taken out without passing through any layers, so nothing marks it consumed and
    // it can start a drag.
    TakeEvents();
    PushMouseMotion(40, 0, 40, 0, SDL_BUTTON_LMASK);
    TakeEvents();
    m_Input.Tick(0.032f);
    EXPECT_EQ(Controls(TakeEvents()), (std::vector<int>{81}));
    // The sampler's own value is positive for the left direction, code 39, while the cursor axis
    // below is signed and so gives -0.8.
    EXPECT_FLOAT_EQ(m_pMouse->GetValue(39), 0.8f);
    EXPECT_FLOAT_EQ(m_Input.GetCursorDeviceAxes(0).x, -0.8f);
    m_Input.Tick(0.032f); // no motion: the direction ends
    EXPECT_EQ(Controls(TakeEvents()), (std::vector<int>{-81}));

    // The layers took the press: no drag.
    m_pMouse->SetButtonConsumed(0, true);
    // The left button is still held, so the consumed mark alone must stop this motion.
    PushMouseMotion(0, 0, 0, 40, SDL_BUTTON_LMASK);
    TakeEvents();
    m_Input.Tick(0.032f);
    EXPECT_TRUE(TakeEvents().empty());

    // A hidden cursor is free look, the motion's own way; a negative
    // sensitivity turns the axis round.
    m_Host.m_CursorHidden = true;
    m_Input.SetCursorSensitivity({1.0f, -1.0f}, -1);
    PushMouseMotion(0, 0, 0, 40);
    TakeEvents();
    m_Input.Tick(0.032f);
    EXPECT_EQ(Controls(TakeEvents()), (std::vector<int>{80}));
}

TEST_F(MouseSampler, InactiveMouseGathersNoMotion)
{
    // With the cursor hidden, motion counts without a button, leaving SetActive as the one thing
    // that can block it.
    m_Host.m_CursorHidden = true;
    m_pMouse->SetActive(false);
    PushMouseMotion(0, 0, 100, 0);
    TakeEvents();
    m_Input.Tick(0.032f);
    EXPECT_TRUE(TakeEvents().empty());
    m_pMouse->SetActive(true);
    // The same motion as before now gives 82, which shows that the silence above came from the
    // inactive state.
    PushMouseMotion(0, 0, 100, 0);
    TakeEvents();
    m_Input.Tick(0.032f);
    EXPECT_EQ(Controls(TakeEvents()), (std::vector<int>{82}));
}
