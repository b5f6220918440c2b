/*
 * Pushes synthetic SDL key, text, motion and button events into the input layer and checks the two
 * ways out of it: strokes handed to an installed keyboard hook, and state that a caller polls
 * (keys down, fresh presses, pointer position, gathered motion). The fixture installs a recording
 * hook and opens the mouse before each test, then undoes both. A key press is held back until
 * text, another event or a flush completes it, so the order of the pushes decides how many strokes
 * a test may expect at each point.
 */
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "tests/support/SdlInputEvents.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform;
using namespace testing_support;

namespace
{
// Keeps a copy of each stroke in arrival order and is not cleared during a test, so the indexes
// and counts below run on from one step to the next.
struct RecordingHooks : IKeyboardHook
{
    std::vector<KeyStroke> strokes;
    void OnKeyStroke(const KeyStroke& stroke) override { strokes.push_back(stroke); }
};

class PlatformInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SetKeyboardHook(&m_Hooks));
        ASSERT_TRUE(OpenMouse());
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp or the body, so the hook
        // comes off before m_Hooks is destroyed with the fixture.
        RemoveKeyboardHook(&m_Hooks);
        CloseMouse();
        DrainSdlEvents();
    }
    RecordingHooks m_Hooks;
};
} // namespace

TEST_F(PlatformInput, KeyPressCarriesTheTextReportedWithIt)
{
    PushKey(SDL_SCANCODE_2, true, KMOD_LSHIFT | KMOD_NUM);
    // The text completes the press pushed before it, which is why two strokes arrive and not
    // three: the press with its quote, then the release with character 0.
    PushText("\""); // a layout where Shift+2 types a quote
    PushKey(SDL_SCANCODE_2, false);
    ASSERT_EQ(m_Hooks.strokes.size(), 2u);
    EXPECT_EQ(m_Hooks.strokes[0].virtualKey, '2');
    EXPECT_FALSE(m_Hooks.strokes[0].release);
    EXPECT_TRUE(m_Hooks.strokes[0].shift);
    EXPECT_EQ(m_Hooks.strokes[0].character, '"');
    EXPECT_TRUE(m_Hooks.strokes[1].release);
    EXPECT_EQ(m_Hooks.strokes[1].character, 0);
}

TEST_F(PlatformInput, KeyPressWithoutTextWaitsForTheNextEventOrAFlush)
{
    PushKey(SDL_SCANCODE_F1, true);
    // The press is still held, since text could yet follow it; the flush settles that none did and
    // hands it on with character 0.
    EXPECT_TRUE(m_Hooks.strokes.empty());
    FlushKeyStrokes();
    ASSERT_EQ(m_Hooks.strokes.size(), 1u);
    EXPECT_EQ(m_Hooks.strokes[0].virtualKey, kKeyF1);
    EXPECT_EQ(m_Hooks.strokes[0].character, 0);

    // Enter, escape, backspace, tab and Ctrl+letter type control codes.
    PushKey(SDL_SCANCODE_RETURN, true);
    // This press ends the wait of Enter before it. Enter types 13, and Ctrl with a letter types
    // the letter's place in the alphabet, so Ctrl+C gives 3.
    PushKey(SDL_SCANCODE_C, true, KMOD_LCTRL);
    PushMouseMotion(5, 5, 0, 0); // any other event hands the press on
    ASSERT_EQ(m_Hooks.strokes.size(), 3u);
    EXPECT_EQ(m_Hooks.strokes[1].character, 13);
    EXPECT_EQ(m_Hooks.strokes[2].character, 3);
    EXPECT_TRUE(m_Hooks.strokes[2].control);
}

TEST_F(PlatformInput, TextWithoutItsOwnKeyArrivesCharacterByCharacter)
{
    // Six UTF-8 bytes make three characters, but only two strokes come: the euro sign, U+20AC,
    // does not fit below 0x100 and is left out. Text without a key has virtualKey 0.
    PushText("h\xC3\xA9\xE2\x82\xAC"); // 'h', e acute, and a euro sign beyond Latin-1
    ASSERT_EQ(m_Hooks.strokes.size(), 2u);
    EXPECT_EQ(m_Hooks.strokes[0].virtualKey, 0);
    EXPECT_EQ(m_Hooks.strokes[0].character, 'h');
    EXPECT_EQ(m_Hooks.strokes[1].character, 0xE9);

    // Two characters after one key: the key typed "not exactly one".
    PushKey(SDL_SCANCODE_A, true);
    PushText("ae");
    // Two strokes from before plus three new ones: the key A without a character, then 'a' and 'e'
    // without a key.
    ASSERT_EQ(m_Hooks.strokes.size(), 5u);
    EXPECT_EQ(m_Hooks.strokes[2].virtualKey, 'A');
    EXPECT_EQ(m_Hooks.strokes[2].character, 0);
    EXPECT_EQ(m_Hooks.strokes[3].character, 'a');
    EXPECT_EQ(m_Hooks.strokes[4].character, 'e');
}

TEST_F(PlatformInput, RepeatsAndKeypadFollowTheKeyboardState)
{
    // Num Lock is taken from each event's modifiers: with KMOD_NUM the key is the digit 1, while
    // the last press, without it, is End. That last press has nothing after it and needs the
    // flush.
    PushKey(SDL_SCANCODE_KP_1, true, KMOD_NUM);
    PushKey(SDL_SCANCODE_KP_1, true, KMOD_NUM, true);
    PushKey(SDL_SCANCODE_KP_1, false, KMOD_NUM);
    PushKey(SDL_SCANCODE_KP_1, true, KMOD_NONE);
    FlushKeyStrokes();
    ASSERT_EQ(m_Hooks.strokes.size(), 4u);
    EXPECT_EQ(m_Hooks.strokes[0].virtualKey, kKeyNumpad0 + 1);
    EXPECT_FALSE(m_Hooks.strokes[0].repeat);
    EXPECT_TRUE(m_Hooks.strokes[1].repeat);
    EXPECT_EQ(m_Hooks.strokes[3].virtualKey, kKeyEnd);
}

TEST_F(PlatformInput, AsyncKeyStateReportsAFreshPressOnce)
{
    EXPECT_FALSE(IsKeyDown(kKeyF12));
    PushKey(SDL_SCANCODE_F12, true);
    PushKey(SDL_SCANCODE_F12, true, KMOD_NUM, true);
    EXPECT_TRUE(IsKeyDown(kKeyF12));
    // Asking takes the fresh-press mark away, so the second query no longer reports it, while down
    // stays true until the release. IsKeyDown above left the mark in place.
    AsyncKeyState state = QueryAsyncKey(kKeyF12);
    EXPECT_TRUE(state.down);
    EXPECT_TRUE(state.pressedSinceLastQuery);
    state = QueryAsyncKey(kKeyF12);
    EXPECT_TRUE(state.down);
    EXPECT_FALSE(state.pressedSinceLastQuery); // a repeat is no fresh press

    // Pressed and released between two queries still counts.
    PushKey(SDL_SCANCODE_F12, false);
    PushKey(SDL_SCANCODE_PRINTSCREEN, true);
    PushKey(SDL_SCANCODE_PRINTSCREEN, false);
    EXPECT_FALSE(IsKeyDown(kKeyF12));
    state = QueryAsyncKey(kKeyPrintScreen);
    EXPECT_FALSE(state.down);
    EXPECT_TRUE(state.pressedSinceLastQuery);
    EXPECT_FALSE(QueryAsyncKey(kKeyPrintScreen).pressedSinceLastQuery);

    // Mouse buttons have virtual key codes too and answer the same queries as keys.
    PushMouseButton(SDL_BUTTON_LEFT, true, 1, 1);
    EXPECT_TRUE(IsKeyDown(kKeyLeftButton));
}

TEST_F(PlatformInput, PointerPositionFollowsMotionAndButtons)
{
    int x;
    int y;
    PushMouseMotion(10, 20, 3, 4);
    GetPointerPosition(x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    // A button event brings its own position, so the pointer moves without a motion event.
    PushMouseButton(SDL_BUTTON_RIGHT, true, 12, 22);
    GetPointerPosition(x, y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 22);
    EXPECT_TRUE(IsKeyDown(kKeyRightButton));
    PushMouseButton(SDL_BUTTON_RIGHT, false, 12, 22);
    EXPECT_FALSE(IsKeyDown(kKeyRightButton));
    // The press still counts after the release, because only QueryAsyncKey uses it up and nothing
    // has called it for this button.
    EXPECT_TRUE(QueryAsyncKey(kKeyRightButton).pressedSinceLastQuery);
}

TEST_F(PlatformInput, RelativeMotionIsGatheredWhileAcquired)
{
    int dx;
    int dy;
    ASSERT_TRUE(ReadMouseMotion(dx, dy)); // empties what came before
    PushMouseMotion(0, 0, 5, -2);
    PushMouseMotion(0, 0, 7, 1);
    // Steps add up between reads, 5 + 7 = 12 and -2 + 1 = -1, and a read empties the sums. With
    // nothing gathered it still returns true; false means that the mouse is not delivering.
    ASSERT_TRUE(ReadMouseMotion(dx, dy));
    EXPECT_EQ(dx, 12);
    EXPECT_EQ(dy, -1);
    ASSERT_TRUE(ReadMouseMotion(dx, dy));
    EXPECT_EQ(dx, 0);

    AcquireMouse(false);
    PushMouseMotion(0, 0, 9, 9);
    EXPECT_FALSE(ReadMouseMotion(dx, dy));
    EXPECT_EQ(dx, 0);
    AcquireMouse(true);
    ASSERT_TRUE(ReadMouseMotion(dx, dy));
    EXPECT_EQ(dx, 0); // motion while unacquired is lost, as with a raw device

    // Open twice, closed once: still open.
    ASSERT_TRUE(OpenMouse());
    // Opens are counted: one from SetUp and one here, so this close leaves one, which TearDown
    // gives back.
    CloseMouse();
    PushMouseMotion(0, 0, 2, 0);
    ASSERT_TRUE(ReadMouseMotion(dx, dy));
    EXPECT_EQ(dx, 2);
}

TEST_F(PlatformInput, RemovedHookHearsNothing)
{
    RecordingHooks other;
    RemoveKeyboardHook(&other); // not installed: no effect
    // A release waits for no text, so it reaches the hook at once and no flush is needed before
    // counting.
    PushKey(SDL_SCANCODE_A, false);
    EXPECT_EQ(m_Hooks.strokes.size(), 1u);
    RemoveKeyboardHook(&m_Hooks);
    PushKey(SDL_SCANCODE_A, false);
    EXPECT_EQ(m_Hooks.strokes.size(), 1u);
    int dx;
    int dy;
    // Empties the sums so that the 5 pushed next is all that the last read can find.
    ReadMouseMotion(dx, dy);
    PushMouseMotion(0, 0, 5, 0); // the open mouse still gathers motion
    ASSERT_TRUE(ReadMouseMotion(dx, dy));
    EXPECT_EQ(dx, 5);
}
