#pragma once

#include <cstdint>
#include <functional>

namespace platform
{

class Window;

// The messages the game window hands to its window procedure. SDL's events
// are turned into these by the message pump; values that other layers read
// keep the meaning the engine was written against (mouse key-state bits,
// wheel steps of 120).
enum class WindowMessageType : uint8_t
{
    None,
    Create,        // sent by Window::Create before it returns
    Destroy,       // sent by Window::Destroy while the window still exists
    Size,          // x, y: the new client width and height in pixels
    Activate,      // active: the window gained (true) or lost (false) the keyboard focus
    Paint,         // the contents must be drawn again
    Close,         // the user or the session (SIGTERM, SIGINT) asks the window to close
    DisplayChange, // the display configuration changed
    SetCursor,     // the pointer is over the client area: choose its look
    MouseMove,     // x, y: client position; keyState: kKeyState* bits
    LButtonDown,
    LButtonUp,
    RButtonDown,
    RButtonUp,
    MButtonDown,
    MButtonUp,
    MouseWheel, // wheelDelta: +120 per step forward, -120 back; x, y: client position
    KeyDown,    // scancode (SDL scan-code numbering), modifiers, repeat
    KeyUp,
    Char, // text: the typed text, UTF-8
    Quit, // posted by PostQuitMessage; belongs to no window
};

// Mouse key-state bits of mouse messages.
constexpr uint32_t kKeyStateLeftButton = 0x1;
constexpr uint32_t kKeyStateRightButton = 0x2;
constexpr uint32_t kKeyStateShift = 0x4;
constexpr uint32_t kKeyStateControl = 0x8;
constexpr uint32_t kKeyStateMiddleButton = 0x10;

// Modifier bits of key messages.
constexpr uint16_t kModifierShift = 0x1;
constexpr uint16_t kModifierControl = 0x2;
constexpr uint16_t kModifierAlt = 0x4;

constexpr int32_t kWheelStep = 120;

struct WindowMessage
{
    WindowMessageType type = WindowMessageType::None;
    Window* window = nullptr; // null for Quit
    int32_t x = 0;
    int32_t y = 0;
    uint32_t keyState = 0;
    int32_t wheelDelta = 0;
    int32_t scancode = 0;
    uint16_t modifiers = 0;
    bool repeat = false;
    bool active = false;
    int32_t exitCode = 0;
    char text[32] = {};
    uint32_t time = 0; // milliseconds, SDL's event clock
};

// The window procedure: handles one message and answers a result.
using WindowProcedure = std::function<intptr_t(Window&, const WindowMessage&)>;

struct WindowDesc
{
    const char* title = "";
    int width = 800; // client size
    int height = 600;
    bool fullScreen = false; // covers the desktop; the graphics device may pick a mode later
    bool visible = false;
};

// One top-level SDL window. All calls belong to the main thread. The window
// is always made able to carry an OpenGL context: the graphics device
// creates its context on GetNativeHandle().
class Window
{
public:
    Window();
    ~Window(); // closes the window without sending Destroy
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Creates the window, then sends Create and Size to the procedure.
    bool Create(const WindowDesc& desc, WindowProcedure procedure);
    // Sends Destroy to the procedure, then closes the window and drops its
    // waiting messages. Nothing when it is not open.
    void Destroy();
    bool IsOpen() const { return m_pWindow != nullptr; }

    void Show();
    void Hide();
    // Shows and restores the window and asks for the keyboard focus.
    void Raise();
    bool IsVisible() const;
    // The keyboard focus as the last focus message reported it. A window on a
    // video driver without a window manager (offscreen, dummy) is the only
    // thing on its display and counts as focused once shown.
    bool HasFocus() const { return m_bFocused; }
    bool IsFullScreen() const;
    bool SetFullScreen(bool fullScreen);
    void SetTitle(const char* title);
    void GetClientSize(int& width, int& height) const;
    void SetClientSize(int width, int height);
    void SetPosition(int x, int y);
    // Keeps the window on the display it is on: no larger than the display's
    // usable area (its frame included), and moved in from any edge it
    // reaches past. A window grown after it was placed (the launcher takes
    // its background's size) would otherwise run off a small screen.
    void FitToDisplay();
    // The refresh rate (Hz) of the display the window is on; 60 when the
    // driver does not tell (virtual displays, the offscreen driver).
    int GetRefreshRate() const;
    // Number of Raise calls; lets tests see that a request arrived.
    int GetRaiseCount() const { return m_RaiseCount; }

    // The SDL_Window, for the graphics device. Null when not open.
    void* GetNativeHandle() const { return m_pWindow; }

    intptr_t Dispatch(const WindowMessage& message);

private:
    void* m_pWindow = nullptr;
    uint32_t m_Id = 0;
    WindowProcedure m_Procedure;
    bool m_bFocused = false;
    bool m_bDestroying = false;
    int m_RaiseCount = 0;
};

// Moves every waiting SDL event into the message queue.
void PumpEvents();
// Takes the first waiting message for `filter` (any window, and Quit, when
// null) out of the queue. Asks the system for new events unless it was
// asked since a look last found nothing (so a loop that takes messages until
// none is left asks once); events already in SDL's queue are always taken.
bool PeekMessage(WindowMessage& out, const Window* filter);
// True when a message for `filter` (any when null) is waiting.
bool HasMessage(const Window* filter);
// Sleeps until an event arrives or the time is up; true when one is waiting.
// Under a clock that passes idle time itself (a test's), does not sleep.
bool WaitForMessage(uint32_t timeoutMs);
// Hands the message to its window's procedure; 0 when it has no window.
intptr_t DispatchMessage(const WindowMessage& message);
// What a window does with a message its procedure does not handle: Close
// destroys the window; everything else answers 0.
intptr_t DefaultWindowProcedure(Window& window, const WindowMessage& message);
// Queues the Quit message that ends the message loop.
void PostQuitMessage(int exitCode);
// Shows or hides the system pointer over the game's windows.
void ShowSystemCursor(bool show);
// True on the offscreen and dummy video drivers (tests, CI, benchmarks).
bool IsHeadlessVideo();

} // namespace platform
