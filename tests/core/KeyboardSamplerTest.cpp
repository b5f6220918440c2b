/*
 * Feeds synthetic key and text events to a CWin32KeyboardSampler sitting in a CInputMan, then
 * checks the events and polled values that come out. The fixture binds a few keys to control
 * numbers; a test pushes keys, ticks the manager and compares the resulting events in order.
 * Events made by one key action share a packet, and two tests pass them through stacked layers to
 * see how consuming one affects the rest.
 */
#include "core/InputMan.h"
#include "core/Win32KeyboardSampler.h"
#include "platform/KeyCodes.h"
#include "tests/support/InputTestLayers.h"
#include "tests/support/SdlInputEvents.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
class KeyboardSampler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pKeyboard = new CWin32KeyboardSampler(&m_Input);
        m_Input.SetDevice(CInputMan::kKeyboardSlot, m_pKeyboard);
        // A fatal failure here keeps the test body from running, so no test goes on without the
        // hook.
        ASSERT_TRUE(m_pKeyboard->IsHookInstalled());
        // Space drives two controls, as in the default bindings.
        m_Input.AddBinding(1, platform::kKeySpace, 5);
        m_Input.AddBinding(1, platform::kKeySpace, 21);
        m_Input.AddBinding(1, 'P', 18);
        // The Page Up key reaches this binding too once the numpad twins are no longer suppressed.
        m_Input.AddBinding(1, platform::kKeyNumpad0 + 9, 30);
    }
    void TearDown() override
    {
        m_Input.SetDevice(CInputMan::kKeyboardSlot, nullptr);
        DrainSdlEvents();
    }

    // One world tick's worth: tick the devices, take the events, clear.
    std::vector<CInputEvent> TickEvents()
    {
        // The events stay in the manager after this returns; each test calls ClearEvents itself
        // once it has finished with them.
        m_Input.Tick(0.032f);
        std::vector<CInputEvent> events;
        m_Input.GetEvents(events);
        return events;
    }

    CInputMan m_Input;
    CWin32KeyboardSampler* m_pKeyboard = nullptr;
};
} // namespace

TEST_F(KeyboardSampler, KeyBoundTwiceGivesOnePacketAndSwallowingOneHidesAll)
{
    PushKey(SDL_SCANCODE_SPACE, true);
    PushText(" ");
    std::vector<CInputEvent> events = TickEvents();
    // The typed key comes first, then one event per binding in the order the bindings were added.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].m_Control, kTypedKeyControl);
    EXPECT_EQ(events[0].m_X, 32.0f);
    EXPECT_EQ(events[0].m_Y, 32.0f);
    EXPECT_EQ(events[0].m_Value, 1.0f);
    EXPECT_EQ(events[0].m_DeviceSlot, 1);
    EXPECT_EQ(events[1].m_Control, 5);
    EXPECT_EQ(events[2].m_Control, 21);
    EXPECT_EQ(events[1].m_X, 0.0f);
    ASSERT_NE(events[0].m_pPacket, nullptr);
    EXPECT_EQ(events[0].m_pPacket, events[2].m_pPacket);

    TestInputLayer top;
    // Control 21 is last in its packet, so top has already seen the other two events when it
    // consumes this one. None of the three goes further down.
    top.handle = [](CInputEvent& event)
    {
        if (event.m_Control == 21)
            event.Consume(true);
    };
    TestInputLayer below;
    DispatchToLayers(events, nullptr, {&top, &below});
    EXPECT_EQ(top.seen.size(), 3u);
    EXPECT_TRUE(below.seen.empty());
    m_Input.ClearEvents();
}

TEST_F(KeyboardSampler, ReleaseIsNegatedFlaggedAndReachesEveryLayer)
{
    PushKey(SDL_SCANCODE_SPACE, true);
    PushKey(SDL_SCANCODE_SPACE, false);
    std::vector<CInputEvent> events = TickEvents();
    ASSERT_EQ(events.size(), 5u); // press packet of three, release packet of two
    EXPECT_EQ(events[3].m_Control, -5);
    EXPECT_EQ(events[4].m_Control, -21);
    EXPECT_EQ(events[3].m_Flags, kInputFlagRelease);
    EXPECT_NE(events[3].m_pPacket, events[0].m_pPacket);

    TestInputLayer top;
    // Top consumes everything, yet both releases get through. Otherwise a layer that saw a press
    // could wait for a release that does not come.
    top.handle = [](CInputEvent& event) { event.Consume(true); };
    TestInputLayer below;
    DispatchToLayers(events, nullptr, {&top, &below});
    ASSERT_EQ(below.seen.size(), 2u);
    EXPECT_EQ(below.seen[0].m_Control, -5);
    EXPECT_EQ(below.seen[1].m_Control, -21);
    m_Input.ClearEvents();
}

TEST_F(KeyboardSampler, UnboundKeyGivesTheTypedKeyAloneAndNoRelease)
{
    PushKey(SDL_SCANCODE_Q, true, KMOD_LSHIFT | KMOD_NUM);
    PushText("Q");
    PushKey(SDL_SCANCODE_Q, false);
    std::vector<CInputEvent> events = TickEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].m_Control, kTypedKeyControl);
    EXPECT_EQ(events[0].m_X, static_cast<float>('Q'));
    EXPECT_EQ(events[0].m_Y, static_cast<float>('Q'));
    // Num Lock was on as well but leaves no flag: the match is exact.
    EXPECT_EQ(events[0].m_Flags, kInputFlagShift);
    m_Input.ClearEvents();
}

TEST_F(KeyboardSampler, HeldKeyIsOnePressUntilItsRelease)
{
    PushKey(SDL_SCANCODE_P, true, KMOD_LCTRL | KMOD_LALT | KMOD_NUM);
    PushKey(SDL_SCANCODE_P, true, KMOD_LCTRL | KMOD_LALT | KMOD_NUM, true);
    PushKey(SDL_SCANCODE_P, true, KMOD_LCTRL | KMOD_LALT | KMOD_NUM, true);
    PushKey(SDL_SCANCODE_P, false, KMOD_NUM);
    std::vector<CInputEvent> events = TickEvents();
    std::vector<int> controls;
    for (const CInputEvent& event : events)
        controls.push_back(event.m_Control);
    // The first press gives 0 and 18, the two repeats give a bare 0 each, and the release gives
    // -18.
    EXPECT_EQ(controls, (std::vector<int>{0, 18, 0, 0, -18}));
    EXPECT_EQ(events[1].m_Flags, kInputFlagControl | kInputFlagAlt);
    m_Input.ClearEvents();
}

TEST_F(KeyboardSampler, TextFilterAndNumpadTwinsChangeWhatAKeyDrives)
{
    m_pKeyboard->m_TextEntryFilter = 1;
    PushKey(SDL_SCANCODE_P, true);
    PushKey(SDL_SCANCODE_F1, true); // not a text key: still mapped (though unbound)
    // Both settings change before the tick, yet P still comes out filtered: a key is judged by the
    // settings in force when it is pushed.
    m_pKeyboard->m_TextEntryFilter = 0;
    m_pKeyboard->m_SuppressNumpadTwins = 0;
    PushKey(SDL_SCANCODE_PAGEUP, true);
    std::vector<CInputEvent> events = TickEvents();
    std::vector<int> controls;
    for (const CInputEvent& event : events)
        controls.push_back(event.m_Control);
    // P, F1 and Page Up give a typed key each; 30 is Page Up acting as numpad 9, and P's 18 is
    // held back by the filter.
    EXPECT_EQ(controls, (std::vector<int>{0, 0, 0, 30}));
    m_Input.ClearEvents();
}

TEST_F(KeyboardSampler, PollingReadsTheKeyState)
{
    EXPECT_FALSE(m_Input.IsControlActive(18, 0));
    PushKey(SDL_SCANCODE_P, true);
    // No tick lies between the push and the poll, so the key state must change with the push
    // itself.
    EXPECT_TRUE(m_Input.IsControlActive(18, 0));
    EXPECT_EQ(m_Input.GetControlValue(18, 1, -1), 0.0f); // the keyboard is player 0's
    PushKey(SDL_SCANCODE_P, false);
    EXPECT_FALSE(m_Input.IsControlActive(18, 0));
    TickEvents();
    m_Input.ClearEvents();
}
