// ctest-labels: threads
#include "core/InputMan.h"
#include "core/Win32JoystickSampler.h"
#include "tests/support/SdlInputEvents.h"
#include "tests/support/VirtualJoysticks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

using testing_support::VirtualJoysticks;

namespace
{
platform::JoystickCaps FullCaps(bool withZ)
{
    platform::JoystickCaps caps;
    for (int axis = 0; axis < platform::kJoystickAxisCount; ++axis)
    {
        caps.maximum[axis] = 65535;
        caps.hasAxis[axis] = axis != platform::kJoystickAxisZ || withZ;
    }
    return caps;
}
} // namespace

TEST(JoystickSampler, HatFoldsIntoTheButtonMask)
{
    struct Case
    {
        uint32_t pov;
        uint32_t bits; // of 13 up, 14 down, 15 left, 16 right
    };
    const Case cases[] = {
        {0, 1u << 13},
        {4500, (1u << 13) | (1u << 16)},
        {9000, 1u << 16},
        {13500, (1u << 14) | (1u << 16)},
        {18000, 1u << 14},
        {22500, (1u << 14) | (1u << 15)},
        {27000, 1u << 15},
        {31500, (1u << 13) | (1u << 15)},
        {platform::kJoystickPovCentred, 0},
        {1000, 0}, // only the eight directions count
    };
    for (const Case& c : cases)
        EXPECT_EQ(CWin32JoystickSampler::FoldHat((1u << 13) | (1u << 16) | 1u, c.pov), c.bits | 1u)
            << c.pov;
}

TEST(JoystickSampler, AxisHalvesHaveADeadZoneAndCapAt99)
{
    const platform::JoystickCaps caps = FullCaps(false);
    platform::JoystickReading reading;
    reading.axes[platform::kJoystickAxisX] = 32767; // 50 %
    EXPECT_EQ(CWin32JoystickSampler::GetAxisValue(reading, caps, 17), 0.0f);
    EXPECT_EQ(CWin32JoystickSampler::GetAxisValue(reading, caps, 18), 0.0f);
    reading.axes[platform::kJoystickAxisX] = 0;
    EXPECT_FLOAT_EQ(CWin32JoystickSampler::GetAxisValue(reading, caps, 17), 0.99f);
    EXPECT_EQ(CWin32JoystickSampler::GetAxisValue(reading, caps, 18), 0.0f);
    reading.axes[platform::kJoystickAxisY] = 65535;
    EXPECT_FLOAT_EQ(CWin32JoystickSampler::GetAxisValue(reading, caps, 20), 0.99f);
    // Halfway between the dead zone's edge (55 %) and the maximum.
    reading.axes[platform::kJoystickAxisY] = 50790;
    EXPECT_NEAR(CWin32JoystickSampler::GetAxisValue(reading, caps, 20), 0.5f, 0.001f);

    // Z is absent from these caps; a device without ranges has no axes.
    reading.axes[platform::kJoystickAxisZ] = 65535;
    EXPECT_EQ(CWin32JoystickSampler::GetAxisValue(reading, caps, 26), 0.0f);
    EXPECT_FLOAT_EQ(CWin32JoystickSampler::GetAxisValue(reading, FullCaps(true), 26), 0.99f);
    EXPECT_EQ(CWin32JoystickSampler::GetAxisValue(reading, platform::JoystickCaps(), 17), 0.0f);
}

TEST(JoystickSampler, BindingCodesTranslateBothWays)
{
    CInputMan input;
    CWin32JoystickSampler sampler(&input, 7);    // no such joystick: never read
    EXPECT_EQ(sampler.BindingToInternal(7), 26); // Z towards maximum
    EXPECT_EQ(sampler.InternalToBinding(26), 7);
    EXPECT_EQ(sampler.BindingToInternal(19), 20);
    EXPECT_EQ(sampler.InternalToBinding(20), 19);
    EXPECT_EQ(sampler.BindingToInternal(11), 14); // hat up
    EXPECT_EQ(sampler.InternalToBinding(16), 16); // hat left has no binding code
    EXPECT_EQ(sampler.BindingToInternal(25), 25);
    EXPECT_EQ(sampler.InternalToBinding(CWin32JoystickSampler::kHatRightCode),
              CWin32JoystickSampler::kHatRightCode);
    EXPECT_FALSE(sampler.IsPresent());
    EXPECT_EQ(sampler.GetValue(1), 0.0f);
}

namespace
{
class JoystickDevices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_Sticks.IsReady())
            GTEST_SKIP() << "no virtual joysticks here";
    }
    void TearDown() override { testing_support::DrainSdlEvents(); }

    // Ticks the input manager until an event satisfies `match` (the timer
    // reads every 20 ms), collecting every event in `all`; an event already
    // collected counts. Gives up after two seconds.
    bool WaitForEvent(CInputMan& input, const std::function<bool(const CInputEvent&)>& match,
                      std::vector<CInputEvent>* all = nullptr)
    {
        if (all && std::any_of(all->begin(), all->end(), match))
            return true;
        for (int i = 0; i < 400; ++i)
        {
            input.Tick(0.005f);
            std::vector<CInputEvent> events;
            input.GetEvents(events);
            input.ClearEvents();
            bool found = false;
            for (const CInputEvent& event : events)
            {
                if (all)
                    all->push_back(event);
                found = found || match(event);
            }
            if (found)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    VirtualJoysticks m_Sticks;
};

auto ControlIs(int control, int slot)
{
    return [control, slot](const CInputEvent& event)
    { return event.m_Control == control && event.m_DeviceSlot == slot; };
}
} // namespace

TEST_F(JoystickDevices, TwoJoysticksDriveTheirSlotsAndAThirdIsIgnored)
{
    SDL_Joystick* first = m_Sticks.Attach(false, 6, 16, 1);
    SDL_Joystick* second = m_Sticks.Attach(true);
    SDL_Joystick* third = m_Sticks.Attach(false, 6, 16, 1);
    ASSERT_TRUE(first && second && third);
    // Virtual axes start in the middle, buttons up, hats centred.
    CInputMan input;
    input.CreateDevices(nullptr, nullptr);
    auto* pad0 = dynamic_cast<CWin32JoystickSampler*>(input.GetDevice(4));
    auto* pad1 = dynamic_cast<CWin32JoystickSampler*>(input.GetDevice(5));
    ASSERT_TRUE(pad0 && pad1);
    EXPECT_TRUE(pad0->IsPresent());
    EXPECT_TRUE(pad1->IsPresent());
    EXPECT_TRUE(CWin32JoystickSampler::IsTimerRunning());

    input.AddBinding(4, 1, 5);   // button 1
    input.AddBinding(5, 1, 6);   // button 1 (A) of the second
    input.AddBinding(4, 17, 9);  // X towards minimum
    input.AddBinding(4, 7, 74);  // Z towards maximum
    input.AddBinding(4, 11, 13); // hat up
    input.AddBinding(4, CWin32JoystickSampler::kHatRightCode, 30);
    input.AddBinding(4, 2, 40); // button 2, pressed only on the third joystick
    input.AddBinding(5, 2, 41);

    // The third joystick presses a button: nobody listens.
    SDL_JoystickSetVirtualButton(third, 1, 1);
    // The first presses button 1 and pushes X to its minimum.
    SDL_JoystickSetVirtualButton(first, 0, 1);
    SDL_JoystickSetVirtualAxis(first, 0, -32768);
    std::vector<CInputEvent> seen;
    ASSERT_TRUE(WaitForEvent(input, ControlIs(5, 4), &seen));
    ASSERT_TRUE(WaitForEvent(input, ControlIs(9, 4), &seen));
    EXPECT_EQ(input.GetControlValue(5, 0, -1), 1.0f);
    EXPECT_FLOAT_EQ(input.GetControlValue(9, 0, -1), 0.99f);
    EXPECT_EQ(input.GetControlValue(5, 1, -1), 0.0f); // slot 4 is player 0's

    // The second joystick is player 1's, in slot 5.
    SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_A, 1);
    ASSERT_TRUE(WaitForEvent(input, ControlIs(6, 5), &seen));
    EXPECT_TRUE(input.IsControlActive(6, 1));

    // Z towards maximum is polled and reported as binding code 7.
    SDL_JoystickSetVirtualAxis(first, 2, 32767);
    ASSERT_TRUE(WaitForEvent(input, ControlIs(74, 4), &seen));
    EXPECT_FLOAT_EQ(pad0->GetValue(7), 0.99f);

    // Up and right on the hat: the up bit and the right direction's own code.
    SDL_JoystickSetVirtualHat(first, 0, SDL_HAT_RIGHTUP);
    ASSERT_TRUE(WaitForEvent(input, ControlIs(30, 4), &seen));
    ASSERT_TRUE(WaitForEvent(input, ControlIs(13, 4), &seen));

    // Releases arrive negated with the release flag.
    SDL_JoystickSetVirtualButton(first, 0, 0);
    ASSERT_TRUE(WaitForEvent(input, ControlIs(-5, 4), &seen));
    for (const CInputEvent& event : seen)
    {
        if (event.m_Control == -5)
        {
            EXPECT_EQ(event.m_Flags, kInputFlagRelease);
        }
    }

    // Nothing ever came from the third joystick.
    for (const CInputEvent& event : seen)
    {
        EXPECT_NE(std::abs(event.m_Control), 40);
        EXPECT_NE(std::abs(event.m_Control), 41);
        EXPECT_TRUE(event.m_DeviceSlot == 4 || event.m_DeviceSlot == 5);
    }
    EXPECT_EQ(input.GetControlValue(40, -1, -1), 0.0f);
    EXPECT_EQ(input.GetControlValue(41, -1, -1), 0.0f);
}

TEST_F(JoystickDevices, TimerStopsWithTheLastSamplerAndNeverOutlivesIt)
{
    SDL_Joystick* stick = m_Sticks.Attach(false, 2, 4, 0);
    ASSERT_NE(stick, nullptr);
    CInputMan input;
    // Samplers come and go while the timer reads and the joystick changes;
    // the timer must never reach a freed sampler (the address sanitizer
    // watches) and must stop with the last one.
    for (int round = 0; round < 20; ++round)
    {
        SDL_JoystickSetVirtualButton(stick, round % 4, round % 2);
        auto* a = new CWin32JoystickSampler(&input, 0);
        auto* b = new CWin32JoystickSampler(&input, 1);
        EXPECT_TRUE(CWin32JoystickSampler::IsTimerRunning());
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 3 == 0 ? 25 : 1));
        a->Tick(0.0f);
        delete a;
        EXPECT_TRUE(CWin32JoystickSampler::IsTimerRunning());
        delete b;
        EXPECT_FALSE(CWin32JoystickSampler::IsTimerRunning());
        EXPECT_EQ(CWin32JoystickSampler::GetGlobal(0), nullptr);
    }
    input.ClearEvents();
}

TEST(JoystickSamplerWithoutJoysticks, NoJoystickStartsNoTimer)
{
    VirtualJoysticks sticks; // none attached
    if (!sticks.IsReady())
        GTEST_SKIP() << "a joystick is attached";
    CInputMan input;
    input.CreateDevices(nullptr, nullptr);
    auto* pad0 = dynamic_cast<CWin32JoystickSampler*>(input.GetDevice(4));
    ASSERT_NE(pad0, nullptr); // made all the same
    EXPECT_FALSE(pad0->IsPresent());
    EXPECT_FALSE(CWin32JoystickSampler::IsTimerRunning());
    input.Tick(0.0f);
    testing_support::DrainSdlEvents();
}
