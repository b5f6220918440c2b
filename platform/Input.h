#pragma once

#include <cstdint>

namespace platform
{

// Keyboard and mouse as the engine's samplers see them. SDL's event stream is
// watched as events enter SDL's queue (during SDL_PumpEvents on the main
// thread, or SDL_PushEvent), so the engine hears of every key and mouse
// happening in order, whoever empties the queue afterwards. The watch runs
// while at least one hook is installed.

// One key going down or up, in the engine's terms.
struct KeyStroke
{
    int virtualKey = 0; // Windows virtual-key code (platform/KeyCodes.h)
    bool release = false;
    bool repeat = false; // auto-repeat: the key was already down
    bool shift = false;  // modifiers held with the key
    bool control = false;
    bool alt = false;
    // The character the key typed (a Latin-1 code, 0 when it typed none or
    // more than one). Keys typing text carry the text SDL reported with them;
    // backspace, tab, enter, escape and Ctrl+letter carry their control codes.
    int character = 0;
};

class IKeyboardHook
{
public:
    virtual ~IKeyboardHook() = default;
    virtual void OnKeyStroke(const KeyStroke& stroke) = 0;
};

// The mouse happenings a game window receives.
enum class MouseMessage
{
    Move,
    LeftDown,
    LeftUp,
    MiddleDown,
    MiddleUp,
    RightDown,
    RightUp,
    Wheel,
};

constexpr uint32_t kMouseHeldLeft = 0x1;
constexpr uint32_t kMouseHeldRight = 0x2;
constexpr uint32_t kMouseHeldMiddle = 0x10;

struct MouseMessageInfo
{
    MouseMessage message = MouseMessage::Move;
    int x = 0; // pointer position in window client pixels
    int y = 0;
    uint32_t held = 0;  // kMouseHeld* buttons down at the time of the message
    int wheelDelta = 0; // Wheel: 120 per notch, positive away from the user
};

class IMouseHook
{
public:
    virtual ~IMouseHook() = default;
    virtual void OnMouseMessage(const MouseMessageInfo& info) = 0;
};

// One hook of each kind; installing another replaces it, null removes it.
// False when SDL's event system cannot be started (the hook is not kept).
bool SetKeyboardHook(IKeyboardHook* hook);
bool SetMouseHook(IMouseHook* hook);
// Removes the hook when it is the one installed.
void RemoveKeyboardHook(IKeyboardHook* hook);
void RemoveMouseHook(IMouseHook* hook);

// A key press waits for the text SDL reports right after it; this hands it
// on without its text when none came. Called once per input tick.
void FlushKeyStrokes();

// Key state by virtual key, kept from the watched events (including the
// mouse buttons 1, 2 and 4). IsKeyDown only reads. QueryAsyncKey also reports
// whether the key went down since the previous QueryAsyncKey of that key (by
// anyone) and resets that mark. Without a watch, the SDL keyboard state
// answers "down" and nothing was pressed.
struct AsyncKeyState
{
    bool down = false;
    bool pressedSinceLastQuery = false;
};
bool IsKeyDown(int virtualKey);
AsyncKeyState QueryAsyncKey(int virtualKey);

// Relative mouse motion gathered from the motion events since the last read
// (what a raw mouse device reports). Motion is gathered only while the mouse
// is acquired; reading an unacquired mouse fails and gives 0, 0.
void AcquireMouse(bool acquire);
bool ReadMouseMotion(int& dx, int& dy);

// The pointer's last known position in window client pixels.
void GetPointerPosition(int& x, int& y);
// Moves the pointer inside the focused window. Motion this causes is not
// counted as the mouse's own motion.
void WarpPointer(int x, int y);

// True when one of our windows has the keyboard focus.
bool HasInputFocus();

} // namespace platform
