#pragma once

#include <cstdint>

namespace platform
{

// Keyboard and mouse as the engine's samplers see them. SDL's event stream is
// watched as events enter SDL's queue (during SDL_PumpEvents on the main
// thread, or SDL_PushEvent), whoever empties the queue afterwards: the keys
// reach the keyboard hook in order (the hook a Windows keyboard gives), the
// mouse's motion is gathered as a raw mouse device reports it. The mouse's
// buttons, wheel and moves reach the game as window messages
// (platform/Window.h). The watch runs while the keyboard hook is installed or
// the mouse is open.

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

// One hook; installing another replaces it, null removes it. False when
// SDL's event system cannot be started (the hook is not kept).
bool SetKeyboardHook(IKeyboardHook* hook);
// Removes the hook when it is the one installed.
void RemoveKeyboardHook(IKeyboardHook* hook);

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

// The raw mouse device, counted: open while at least one user holds it.
// False when SDL's event system cannot be started.
bool OpenMouse();
void CloseMouse();
// Relative mouse motion gathered from the motion events since the last read
// (what a raw mouse device reports). Motion is gathered only while the mouse
// is open and acquired; reading it otherwise fails and gives 0, 0.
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
