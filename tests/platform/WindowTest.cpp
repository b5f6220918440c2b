/*
 * Feeds made-up SDL events to a window and checks the messages its procedure receives, along with
 * the focus, size and open state that result. An event goes into SDL's queue, is turned into a
 * message when the queue is pumped, and reaches the recording procedure on dispatch, which then
 * passes it to the default handling. The tests run without a real display, so they push the events
 * a desktop would send. Checks on messages therefore come after a drain, except for those sent
 * directly during creation.
 */
#include "platform/Window.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <vector>

using platform::Window;
using platform::WindowMessage;
using platform::WindowMessageType;

namespace
{
// A window whose procedure records every message.
class RecordingWindow : public ::testing::Test
{
protected:
    // The window is created here with a procedure that captures the fixture, so the messages sent
    // during creation are already recorded when the test body starts.
    void SetUp() override
    {
        platform::WindowDesc desc;
        desc.title = "test";
        desc.width = 320;
        desc.height = 200;
        ASSERT_TRUE(m_Window.Create(desc,
                                    [this](Window& window, const WindowMessage& message)
                                    {
                                        // Recorded before the default handling runs, because that
                                        // handling can send further messages: Close leads to
                                        // Destroy, and recording afterwards would list them the
                                        // wrong way round.
                                        m_Messages.push_back(message);
                                        return platform::DefaultWindowProcedure(window, message);
                                    }));
    }

    // Only queues the event. Nothing reaches the procedure until Drain or PumpEvents runs, so
    // several events can be lined up and their order checked. The window id is what ties the event
    // to this window.
    void PushWindowEvent(uint8_t event, int data1 = 0, int data2 = 0)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(m_Window.GetNativeHandle()));
        e.window.event = event;
        e.window.data1 = data1;
        e.window.data2 = data2;
        SDL_PushEvent(&e);
    }

    uint32_t Id() { return SDL_GetWindowID(static_cast<SDL_Window*>(m_Window.GetNativeHandle())); }

    // Pumps and dispatches everything waiting; returns what the procedure saw.
    std::vector<WindowMessage> Drain()
    {
        // Drops what was recorded earlier, such as the Create and Size from SetUp, so that indexes
        // in the result start at the first message of this drain.
        m_Messages.clear();
        WindowMessage message;
        // Asks only for this window's messages, so a Quit, which belongs to no window, stays in
        // the queue.
        while (platform::PeekMessage(message, &m_Window))
            platform::DispatchMessage(message);
        return m_Messages;
    }

    Window m_Window;
    std::vector<WindowMessage> m_Messages;
};
} // namespace

TEST_F(RecordingWindow, CreationSendsCreateThenSize)
{
    // SetUp's messages: the window was made and measured before Create returned.
    ASSERT_GE(m_Messages.size(), 2u);
    EXPECT_EQ(m_Messages[0].type, WindowMessageType::Create);
    EXPECT_EQ(m_Messages[1].type, WindowMessageType::Size);
    // A Size message carries the width in x and the height in y.
    EXPECT_EQ(m_Messages[1].x, 320);
    EXPECT_EQ(m_Messages[1].y, 200);
    EXPECT_NE(m_Window.GetNativeHandle(), nullptr);
    // The fixture counts on this: the focus rule without a desktop is what FocusFollowsActivation
    // checks.
    EXPECT_TRUE(platform::IsHeadlessVideo());
}

TEST_F(RecordingWindow, WindowEventsBecomeMessages)
{
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    const auto messages = Drain();
    std::vector<WindowMessageType> types;
    for (const auto& m : messages)
        types.push_back(m.type);
    const std::vector<WindowMessageType> expected = {
        WindowMessageType::Size, WindowMessageType::Activate, WindowMessageType::Paint,
        WindowMessageType::Activate};
    // Stops the test on a mismatch, since the indexes below need all four messages.
    ASSERT_EQ(types, expected);
    EXPECT_EQ(messages[0].x, 640);
    EXPECT_EQ(messages[0].y, 480);
    // Losing and gaining focus share one message type, so only this flag tells them apart.
    EXPECT_FALSE(messages[1].active);
    EXPECT_TRUE(messages[3].active);
    EXPECT_TRUE(m_Window.HasFocus());
}

TEST_F(RecordingWindow, FocusFollowsActivation)
{
    m_Window.Show();
    EXPECT_TRUE(m_Window.HasFocus()); // headless: the only window on its display
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    // The lost focus travels through the queue, so the window still reports focus until the event
    // is pumped and dispatched.
    Drain();
    EXPECT_FALSE(m_Window.HasFocus());
    m_Window.Raise();
    // No drain in between: raising gives focus back at once.
    EXPECT_TRUE(m_Window.HasFocus());
    EXPECT_EQ(m_Window.GetRaiseCount(), 1);
}

TEST_F(RecordingWindow, MouseAndKeyEventsKeepTheirMeaning)
{
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = Id();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 10;
    e.button.y = 20;
    SDL_PushEvent(&e);
    // Cleared between events because SDL_Event is a union: coordinates left from the button event
    // would otherwise show up in the fields of the next one.
    e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = Id();
    e.motion.x = 11;
    e.motion.y = 21;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEBUTTONUP;
    e.button.windowID = Id();
    e.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = Id();
    e.wheel.y = -2;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.windowID = Id();
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    e.key.keysym.mod = KMOD_LSHIFT;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = Id();
    // Two bytes in UTF-8, so the comparison at the end also shows that text is carried as a string
    // and not cut to one byte.
    SDL_strlcpy(e.text.text, "é", sizeof(e.text.text));
    SDL_PushEvent(&e);

    const auto m = Drain();
    // Six events give seven messages, because the one mouse move yields both SetCursor and
    // MouseMove.
    ASSERT_EQ(m.size(), 7u);
    EXPECT_EQ(m[0].type, WindowMessageType::LButtonDown);
    EXPECT_EQ(m[0].x, 10);
    EXPECT_EQ(m[0].y, 20);
    EXPECT_EQ(m[0].keyState & platform::kKeyStateLeftButton, platform::kKeyStateLeftButton);
    EXPECT_EQ(m[1].type, WindowMessageType::SetCursor); // before every move, as the pointer moves
    EXPECT_EQ(m[2].type, WindowMessageType::MouseMove);
    // The motion event's own button state was left at zero, so this bit has to be remembered from
    // the press before it.
    EXPECT_EQ(m[2].keyState & platform::kKeyStateLeftButton, platform::kKeyStateLeftButton);
    EXPECT_EQ(m[3].type, WindowMessageType::LButtonUp);
    // The release is reported with the button already up.
    EXPECT_EQ(m[3].keyState & platform::kKeyStateLeftButton, 0u);
    EXPECT_EQ(m[4].type, WindowMessageType::MouseWheel);
    // SDL counts whole notches and the message counts in steps, so -2 notches become -2 *
    // kWheelStep with the sign kept.
    EXPECT_EQ(m[4].wheelDelta, -2 * platform::kWheelStep);
    EXPECT_EQ(m[5].type, WindowMessageType::KeyDown);
    EXPECT_EQ(m[5].scancode, SDL_SCANCODE_ESCAPE);
    // The left Shift arrives as plain Shift: which side was pressed is not kept.
    EXPECT_EQ(m[5].modifiers, platform::kModifierShift);
    EXPECT_EQ(m[6].type, WindowMessageType::Char);
    EXPECT_STREQ(m[6].text, "é");
}

TEST_F(RecordingWindow, CloseDestroysTheWindowAndQuitEndsTheLoop)
{
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    const auto messages = Drain();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].type, WindowMessageType::Close);
    EXPECT_EQ(messages[1].type, WindowMessageType::Destroy); // sent while the window exists
    EXPECT_FALSE(m_Window.IsOpen());

    platform::PostQuitMessage(3);
    WindowMessage message;
    // The refused Quit must stay queued, or the unfiltered peek that follows would find nothing.
    EXPECT_FALSE(platform::PeekMessage(message, &m_Window)); // Quit belongs to no window
    ASSERT_TRUE(platform::PeekMessage(message, nullptr));
    EXPECT_EQ(message.type, WindowMessageType::Quit);
    EXPECT_EQ(message.exitCode, 3);
}

TEST_F(RecordingWindow, SessionQuitAsksTheWindowToClose)
{
    // This event names no window, yet it has to reach the open one as an ordinary Close.
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    const auto messages = Drain();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].type, WindowMessageType::Close);
    EXPECT_FALSE(m_Window.IsOpen());
}

TEST_F(RecordingWindow, DestroyDropsTheWindowsWaitingMessages)
{
    PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
    // Turns the event into a waiting message first. Without this step the queue could be empty
    // only because nothing had been translated yet.
    platform::PumpEvents();
    m_Window.Destroy();
    WindowMessage message;
    // Peeks without a window filter, so a message left behind for the destroyed window would be
    // found here.
    EXPECT_FALSE(platform::PeekMessage(message, nullptr));
}

// A window grown or placed past the display's edges comes back onto it: no
// larger than the display, moved in from the edge it reached past, and one
// that already fits stays where it is.
TEST_F(RecordingWindow, FitToDisplayKeepsTheWindowOnTheDisplay)
{
    // Asked for instead of assumed, so the expected places hold for whatever size and origin the
    // video driver gives.
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
    SDL_Window* sdl = static_cast<SDL_Window*>(m_Window.GetNativeHandle());
    struct Case
    {
        const char* what;
        int x, y, width, height;
        int fitX, fitY, fitWidth, fitHeight;
    };
    const int right = display.x + display.w;
    const int bottom = display.y + display.h;
    // On a display of 1024 by 768 at the origin, the second case starts at 924, 718 and must end
    // at 704, 568, where its right and lower edges just touch the display's.
    const Case cases[] = {
        {"fits: unchanged", display.x + 10, display.y + 20, 320, 200, display.x + 10,
         display.y + 20, 320, 200},
        {"past the lower right: moved in", right - 100, bottom - 50, 320, 200, right - 320,
         bottom - 200, 320, 200},
        {"past the upper left: moved in", display.x - 30, display.y - 40, 320, 200, display.x,
         display.y, 320, 200},
        {"larger than the display: shrunk to it", display.x + 50, display.y + 50, display.w + 200,
         display.h + 100, display.x, display.y, display.w, display.h},
    };
    for (const Case& c : cases)
    {
        // Set through SDL, past the Window's own methods, so FitToDisplay has to work from where
        // the window really is.
        SDL_SetWindowSize(sdl, c.width, c.height);
        SDL_SetWindowPosition(sdl, c.x, c.y);
        m_Window.FitToDisplay();
        int x = 0, y = 0, width = 0, height = 0;
        SDL_GetWindowPosition(sdl, &x, &y);
        m_Window.GetClientSize(width, height);
        EXPECT_EQ(x, c.fitX) << c.what;
        EXPECT_EQ(y, c.fitY) << c.what;
        EXPECT_EQ(width, c.fitWidth) << c.what;
        EXPECT_EQ(height, c.fitHeight) << c.what;
    }
}
