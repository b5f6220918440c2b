/*
 * Sets the state of SDL virtual joysticks and checks how it reads in the Windows joystick layout:
 * unsigned 16-bit axes, a mask of buttons and a hat angle in hundredths of a degree. Each test
 * attaches a stick, opens the system, sets values and calls UpdateJoysticks before reading. One
 * uses a plain joystick, whose axes and buttons keep their order, the other a game controller,
 * whose controls are rearranged.
 */
#include "platform/Joystick.h"
#include "tests/support/VirtualJoysticks.h"

#include <gtest/gtest.h>

using namespace platform;
using testing_support::VirtualJoysticks;

TEST(PlatformJoystick, RawJoystickGivesAxesButtonsAndHatInOrder)
{
    VirtualJoysticks sticks;
    if (!sticks.IsReady())
        GTEST_SKIP() << "no virtual joysticks here";
    SDL_Joystick* stick = sticks.Attach(false, 4, 12, 1);
    ASSERT_NE(stick, nullptr);
    ASSERT_TRUE(OpenJoysticks());

    // SDL's signed range is moved up by 32768: -32768 reads as 0, 0 as 32768 and 32767 as 65535.
    SDL_JoystickSetVirtualAxis(stick, 0, -32768);
    SDL_JoystickSetVirtualAxis(stick, 1, 32767);
    SDL_JoystickSetVirtualAxis(stick, 3, 0);
    SDL_JoystickSetVirtualButton(stick, 0, 1);
    SDL_JoystickSetVirtualButton(stick, 11, 1);
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_LEFTDOWN);
    EXPECT_EQ(UpdateJoysticks(), 1);

    JoystickReading reading;
    ASSERT_TRUE(ReadJoystick(0, reading));
    EXPECT_EQ(reading.axes[kJoystickAxisX], 0u);
    EXPECT_EQ(reading.axes[kJoystickAxisY], 65535u);
    EXPECT_EQ(reading.axes[kJoystickAxisR], 32768u); // the fourth axis
    EXPECT_EQ(reading.buttons, (1u << 0) | (1u << 11));
    // Down-left is 225 degrees clockwise from up, times 100.
    EXPECT_EQ(reading.pov, 22500u);

    JoystickCaps caps;
    ASSERT_TRUE(GetJoystickCaps(0, caps));
    EXPECT_TRUE(caps.hasAxis[kJoystickAxisZ]);
    EXPECT_TRUE(caps.hasAxis[kJoystickAxisR]);
    // The stick was attached with four axes, which fill X, Y, Z and R and leave none for U.
    EXPECT_FALSE(caps.hasAxis[kJoystickAxisU]);
    EXPECT_EQ(caps.maximum[kJoystickAxisX], 65535u);
    EXPECT_EQ(caps.buttonCount, 12);

    EXPECT_FALSE(ReadJoystick(1, reading)); // nothing attached as number 1
    CloseJoysticks();
    EXPECT_FALSE(ReadJoystick(0, reading)); // the system is closed
}

TEST(PlatformJoystick, GameControllerIsLaidOutAsAWindowsPad)
{
    VirtualJoysticks sticks;
    if (!sticks.IsReady())
        GTEST_SKIP() << "no virtual joysticks here";
    SDL_Joystick* stick = sticks.Attach(true);
    ASSERT_NE(stick, nullptr);
    ASSERT_TRUE(OpenJoysticks());

    // SDL's virtual controller: a b x y back guide start leftstick rightstick
    // leftshoulder rightshoulder dpup..., axes leftx lefty rightx righty
    // lefttrigger righttrigger.
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_B, 1);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_START, 1);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    UpdateJoysticks();

    JoystickReading reading;
    ASSERT_TRUE(ReadJoystick(0, reading));
    // Start is button 6 in SDL's order but lands on bit 7, so the order is translated, not passed
    // through. The directional pad sets no bit here; it reads as the hat, where up is 0.
    EXPECT_EQ(reading.buttons, (1u << 1) | (1u << 7)); // B is button 2, start button 8
    EXPECT_EQ(reading.pov, 0u);
    EXPECT_EQ(reading.axes[kJoystickAxisU], 65535u);
    EXPECT_EQ(reading.axes[kJoystickAxisY], 0u);
    JoystickCaps caps;
    ASSERT_TRUE(GetJoystickCaps(0, caps));
    // V stays absent although the controller has six SDL axes.
    EXPECT_FALSE(caps.hasAxis[kJoystickAxisV]);
    CloseJoysticks();
}
