/*
 * Wraps SDL windows and turns SDL's events into a message queue that a loop reads and hands to
 * each window's procedure. Events pass from the system into SDL's queue, through Translate into
 * g_Queue, out by PeekMessage, and through DispatchMessage to Window::Dispatch. Translating only
 * queues; procedures run when a message is dispatched, or directly from Create and Destroy. The
 * queue, window list and button bits are plain globals without a lock, so all of this belongs on
 * one thread.
 */
#include "platform/Window.h"
#include "platform/Time.h"

#include <epoxy/gl.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace platform
{
namespace
{
// Messages in arrival order. Their window pointers are not owned, so Destroy and the destructor
// must purge a window's entries before it goes.
std::deque<WindowMessage> g_Queue;
// Set by a pump of the system's events, cleared when a look at the queue
// finds nothing for its caller: a loop that takes messages until none is
// left asks the system once (a pump polls the input devices, a system call
// or more), and events already in SDL's queue are taken at every look.
bool g_bPumped = false;
// Windows that currently have an SDL window, not owned. Create adds a window; Destroy and the
// destructor remove it.
std::vector<Window*> g_Windows;
uint32_t g_MouseButtons = 0; // kKeyState*Button bits, kept from the button events

SDL_Window* Sdl(void* window)
{
    return static_cast<SDL_Window*>(window);
}

// Null when the id belongs to no listed window, such as one already destroyed. Translate then
// drops the event.
Window* FindWindow(uint32_t id)
{
    for (Window* window : g_Windows)
    {
        SDL_Window* sdl = Sdl(window->GetNativeHandle());
        if (sdl && SDL_GetWindowID(sdl) == id)
            return window;
    }
    return nullptr;
}

// The KMOD masks cover the left and right key together, so either one sets the bit.
uint16_t ModifierBits(uint16_t sdlMods)
{
    uint16_t bits = 0;
    if (sdlMods & KMOD_SHIFT)
        bits |= kModifierShift;
    if (sdlMods & KMOD_CTRL)
        bits |= kModifierControl;
    if (sdlMods & KMOD_ALT)
        bits |= kModifierAlt;
    return bits;
}

// Combines the tracked buttons with the modifiers SDL reports at the time of translation; mouse
// events carry no modifiers of their own.
uint32_t MouseKeyState()
{
    uint32_t state = g_MouseButtons;
    const SDL_Keymod mods = SDL_GetModState();
    if (mods & KMOD_SHIFT)
        state |= kKeyStateShift;
    if (mods & KMOD_CTRL)
        state |= kKeyStateControl;
    return state;
}

// Other buttons give 0 here and None in ButtonMessage, so they change no state and queue nothing.
uint32_t ButtonBit(uint8_t button)
{
    switch (button)
    {
    case SDL_BUTTON_LEFT:
        return kKeyStateLeftButton;
    case SDL_BUTTON_RIGHT:
        return kKeyStateRightButton;
    case SDL_BUTTON_MIDDLE:
        return kKeyStateMiddleButton;
    default:
        return 0;
    }
}

WindowMessageType ButtonMessage(uint8_t button, bool down)
{
    switch (button)
    {
    case SDL_BUTTON_LEFT:
        return down ? WindowMessageType::LButtonDown : WindowMessageType::LButtonUp;
    case SDL_BUTTON_RIGHT:
        return down ? WindowMessageType::RButtonDown : WindowMessageType::RButtonUp;
    case SDL_BUTTON_MIDDLE:
        return down ? WindowMessageType::MButtonDown : WindowMessageType::MButtonUp;
    default:
        return WindowMessageType::None;
    }
}

// Fills in the three common fields over whatever `message` holds, so callers set only the fields
// their type needs.
void Queue(WindowMessageType type, Window* window, uint32_t time, WindowMessage message = {})
{
    message.type = type;
    message.window = window;
    message.time = time;
    g_Queue.push_back(message);
}

void TranslateWindowEvent(const SDL_WindowEvent& event, Window* window, uint32_t time)
{
    WindowMessage message;
    switch (event.event)
    {
    // SDL sends this for size changes made by the program as well as by the user, so SetClientSize
    // leads to a Size message too. SDL_WINDOWEVENT_RESIZED follows only for outside changes;
    // handling it as well would report those twice.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        message.x = event.data1;
        message.y = event.data2;
        Queue(WindowMessageType::Size, window, time, message);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
        message.active = event.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        Queue(WindowMessageType::Activate, window, time, message);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        Queue(WindowMessageType::Paint, window, time);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        Queue(WindowMessageType::Close, window, time);
        break;
    // The pointer came into the window: its owner gets a chance to set the cursor before any
    // motion.
    case SDL_WINDOWEVENT_ENTER:
        Queue(WindowMessageType::SetCursor, window, time);
        break;
    default:
        break;
    }
}

// Turns one SDL event into zero or more queued messages. No procedure runs from here, so g_Windows
// can't change while the loops below walk it.
void Translate(const SDL_Event& event)
{
    WindowMessage message;
    switch (event.type)
    {
    case SDL_QUIT:
        // A signal or the session ending: every window is asked to close.
        for (Window* window : g_Windows)
            Queue(WindowMessageType::Close, window, event.quit.timestamp);
        break;
    case SDL_DISPLAYEVENT:
        for (Window* window : g_Windows)
            Queue(WindowMessageType::DisplayChange, window, event.display.timestamp);
        break;
    case SDL_WINDOWEVENT:
        if (Window* window = FindWindow(event.window.windowID))
            TranslateWindowEvent(event.window, window, event.window.timestamp);
        break;
    case SDL_MOUSEMOTION:
        if (Window* window = FindWindow(event.motion.windowID))
        {
            // Queued ahead of the move, so the cursor is settled before the move is handled.
            Queue(WindowMessageType::SetCursor, window, event.motion.timestamp);
            message.x = event.motion.x;
            message.y = event.motion.y;
            message.keyState = MouseKeyState();
            Queue(WindowMessageType::MouseMove, window, event.motion.timestamp, message);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        // The bits change before the key state is read, and even when no window matches. A press
        // therefore includes its own button and a release does not: pressing right while left is
        // held reports both, and releasing left then reports only right.
        if (down)
            g_MouseButtons |= ButtonBit(event.button.button);
        else
            g_MouseButtons &= ~ButtonBit(event.button.button);
        const WindowMessageType type = ButtonMessage(event.button.button, down);
        Window* window = FindWindow(event.button.windowID);
        if (window && type != WindowMessageType::None)
        {
            message.x = event.button.x;
            message.y = event.button.y;
            message.keyState = MouseKeyState();
            Queue(type, window, event.button.timestamp, message);
        }
        break;
    }
    case SDL_MOUSEWHEEL:
        if (Window* window = FindWindow(event.wheel.windowID))
        {
            int steps = event.wheel.y;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
                steps = -steps;
            // A purely horizontal scroll has no vertical steps and queues nothing. With a flipped
            // direction, y = 2 becomes -2 steps, so wheelDelta is -2 * kWheelStep.
            if (steps == 0)
                break;
            // The position is SDL's current mouse position, not one taken from the wheel event.
            SDL_GetMouseState(&message.x, &message.y);
            message.wheelDelta = steps * kWheelStep;
            message.keyState = MouseKeyState();
            Queue(WindowMessageType::MouseWheel, window, event.wheel.timestamp, message);
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (Window* window = FindWindow(event.key.windowID))
        {
            // The scancode names the physical key whatever the keyboard layout. Typed text arrives
            // separately, as Char messages.
            message.scancode = event.key.keysym.scancode;
            message.modifiers = ModifierBits(event.key.keysym.mod);
            message.repeat = event.key.repeat != 0;
            Queue(event.type == SDL_KEYDOWN ? WindowMessageType::KeyDown : WindowMessageType::KeyUp,
                  window, event.key.timestamp, message);
        }
        break;
    case SDL_TEXTINPUT:
        if (Window* window = FindWindow(event.text.windowID))
        {
            // SDL's whole text buffer is copied, so ours must be at least as large. One Char
            // message carries a UTF-8 string, which may hold several characters.
            static_assert(sizeof(message.text) >= sizeof(event.text.text));
            std::memcpy(message.text, event.text.text, sizeof(event.text.text));
            message.text[sizeof(message.text) - 1] = 0;
            Queue(WindowMessageType::Char, window, event.text.timestamp, message);
        }
        break;
    default:
        break;
    }
}

bool Matches(const WindowMessage& message, const Window* filter)
{
    return !filter || message.window == filter;
}
} // namespace

Window::Window() = default;

// Does nothing after Destroy. Otherwise the window goes without a Destroy message, and leaves the
// list and the queue first so that no later lookup or dispatch reaches this object.
Window::~Window()
{
    if (!m_pWindow)
        return;
    // Closing without Destroy: the owner is going away, its procedure may
    // already be half torn down.
    m_Procedure = nullptr;
    SDL_Window* window = Sdl(m_pWindow);
    m_pWindow = nullptr;
    g_Windows.erase(std::remove(g_Windows.begin(), g_Windows.end(), this), g_Windows.end());
    std::erase_if(g_Queue, [this](const WindowMessage& m) { return m.window == this; });
    SDL_DestroyWindow(window);
}

// Makes the SDL window, then calls the procedure directly with Create and Size before returning.
// False when a window already exists, when SDL fails, or when the procedure destroys the window
// during either message. After Destroy, the same object may be created again.
bool Window::Create(const WindowDesc& desc, WindowProcedure procedure)
{
    if (m_pWindow)
        return false;
    // The application decides when to end: closing the last window must not
    // also post SDL_QUIT, which would read as a second close request.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A full-screen window stays up when the focus goes to another window.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Video and the GL driver stay loaded for the life of the process once
    // started: unloading and reloading them with every window costs time,
    // and a driver unloaded before exit hides its own allocations from the
    // leak checker's suppressions.
    static const bool s_bVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    // The static holds the result of a single attempt: if video failed to start once, later calls
    // fail here as well.
    if (!s_bVideo)
        return false;
    static const bool s_bGLLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
    (void)s_bGLLoaded;

    // The pixel format is fixed when the window is made, so the window asks
    // for what the graphics device needs: a 3.3 core context with 32-bit
    // colour, depth and stencil, double-buffered.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    // With high DPI allowed, the drawable may have more pixels than the window's size. Sizes in
    // this class are SDL window units, not pixels.
    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= desc.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    int x = int(SDL_WINDOWPOS_UNDEFINED);
    int y = int(SDL_WINDOWPOS_UNDEFINED);
    int width = desc.width;
    int height = desc.height;
    if (desc.fullScreen)
    {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        // Without a window manager nobody grows or moves a full-screen
        // window: it is made to cover the display itself.
        SDL_Rect display{};
        // If the bounds of display 0 can't be read, the size from desc and an undefined position
        // stay in use.
        if (SDL_GetDisplayBounds(0, &display) == 0 && display.w > 0 && display.h > 0)
        {
            x = display.x;
            y = display.y;
            width = display.w;
            height = display.h;
        }
    }
    SDL_Window* window = SDL_CreateWindow(desc.title ? desc.title : "", x, y, width, height, flags);
    if (!window)
        return false;
    m_pWindow = window;
    m_Id = SDL_GetWindowID(window);
    m_Procedure = std::move(procedure);
    // A headless driver has no window manager to give focus, so a visible window counts as focused
    // from the start. Show and Raise follow the same rule.
    m_bFocused = desc.visible && IsHeadlessVideo()
                     ? true
                     : (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    // Listed before the first dispatch, so that a procedure calling Destroy during Create finds
    // the window registered and takes it out again.
    g_Windows.push_back(this);

    WindowMessage message;
    message.window = this;
    message.type = WindowMessageType::Create;
    Dispatch(message);
    if (!m_pWindow)
        return false; // the procedure refused the window
    // The first size is reported directly, so the procedure learns it without waiting for an
    // event.
    message.type = WindowMessageType::Size;
    GetClientSize(message.x, message.y);
    Dispatch(message);
    return m_pWindow != nullptr;
}

// Tells the procedure first, while the SDL window still exists, then forgets and frees it. Calls
// without a window do nothing.
void Window::Destroy()
{
    if (!m_pWindow || m_bDestroying)
        return;
    // Guards against a procedure that calls Destroy again while handling the Destroy message; that
    // inner call returns at once.
    m_bDestroying = true;
    WindowMessage message;
    message.type = WindowMessageType::Destroy;
    message.window = this;
    Dispatch(message);
    m_bDestroying = false;
    SDL_Window* window = Sdl(m_pWindow);
    m_pWindow = nullptr;
    m_Procedure = nullptr;
    g_Windows.erase(std::remove(g_Windows.begin(), g_Windows.end(), this), g_Windows.end());
    // Runs after the dispatch, so it also drops messages for this window that were queued
    // meanwhile. A Quit posted by the procedure stays, since PostQuitMessage sets no window.
    std::erase_if(g_Queue, [this](const WindowMessage& m) { return m.window == this; });
    SDL_DestroyWindow(window);
}

void Window::Show()
{
    if (!m_pWindow)
        return;
    SDL_ShowWindow(Sdl(m_pWindow));
    if (IsHeadlessVideo())
        m_bFocused = true;
}

void Window::Hide()
{
    if (m_pWindow)
        SDL_HideWindow(Sdl(m_pWindow));
}

void Window::Raise()
{
    if (!m_pWindow)
        return;
    ++m_RaiseCount;
    SDL_Window* window = Sdl(m_pWindow);
    // Each step covers one state: a hidden window is shown, a minimised one restored, and then it
    // is brought to the front.
    SDL_ShowWindow(window);
    SDL_RestoreWindow(window);
    SDL_RaiseWindow(window);
    if (IsHeadlessVideo())
        m_bFocused = true;
}

bool Window::IsVisible() const
{
    return m_pWindow && (SDL_GetWindowFlags(Sdl(m_pWindow)) & SDL_WINDOW_SHOWN) != 0;
}

bool Window::IsFullScreen() const
{
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this test also
    // holds for the mode that Create and SetFullScreen use.
    return m_pWindow && (SDL_GetWindowFlags(Sdl(m_pWindow)) & SDL_WINDOW_FULLSCREEN) != 0;
}

int Window::GetRefreshRate() const
{
    // Returned without a window, when the query fails, or when SDL reports 0 for an unspecified
    // rate, so callers can divide by the result.
    constexpr int kUnknownRate = 60;
    SDL_DisplayMode mode{};
    if (!m_pWindow || SDL_GetWindowDisplayMode(Sdl(m_pWindow), &mode) != 0 ||
        mode.refresh_rate <= 0)
        return kUnknownRate;
    return mode.refresh_rate;
}

bool Window::SetFullScreen(bool fullScreen)
{
    if (!m_pWindow)
        return false;
    return SDL_SetWindowFullscreen(Sdl(m_pWindow),
                                   fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

void Window::SetTitle(const char* title)
{
    if (m_pWindow)
        SDL_SetWindowTitle(Sdl(m_pWindow), title ? title : "");
}

void Window::GetClientSize(int& width, int& height) const
{
    width = 0;
    height = 0;
    if (m_pWindow)
        SDL_GetWindowSize(Sdl(m_pWindow), &width, &height);
}

void Window::SetClientSize(int width, int height)
{
    if (m_pWindow)
        SDL_SetWindowSize(Sdl(m_pWindow), width, height);
}

void Window::SetPosition(int x, int y)
{
    if (m_pWindow)
        SDL_SetWindowPosition(Sdl(m_pWindow), x, y);
}

// Shrinks and moves the window so that it and its frame lie within the display's usable area; it
// never enlarges it. With an area of 1920x1040 at (0, 0) and a 30-unit title bar, a 1920x1080
// window at (100, 50) becomes 1920x1010 at (0, 30).
void Window::FitToDisplay()
{
    if (!m_pWindow)
        return;
    SDL_Window* window = Sdl(m_pWindow);
    // SDL gives a negative index on failure; display 0 is taken then.
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
    SDL_Rect area{};
    // The usable area leaves out panels and docks. The full bounds serve when it is unknown, and
    // without either the window stays as it is.
    if (SDL_GetDisplayUsableBounds(display, &area) != 0 || area.w <= 0 || area.h <= 0)
    {
        if (SDL_GetDisplayBounds(display, &area) != 0 || area.w <= 0 || area.h <= 0)
            return;
    }
    // The frame a window manager adds; none without one.
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    // The lower limit of 1 keeps the size positive even if the frame takes up the whole area.
    const int fitWidth = std::min(width, std::max(1, area.w - left - right));
    const int fitHeight = std::min(height, std::max(1, area.h - top - bottom));
    if (fitWidth != width || fitHeight != height)
        SDL_SetWindowSize(window, fitWidth, fitHeight);
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    // Positions refer to the client area, so the frame's left and top are added to the area's
    // corner. The outer max makes the top-left limit win when both limits can't be met.
    const int fitX = std::max(area.x + left, std::min(x, area.x + area.w - right - fitWidth));
    const int fitY = std::max(area.y + top, std::min(y, area.y + area.h - bottom - fitHeight));
    if (fitX != x || fitY != y)
        SDL_SetWindowPosition(window, fitX, fitY);
}

intptr_t Window::Dispatch(const WindowMessage& message)
{
    // Focus changes when the message is dispatched, not when it is queued, and before the
    // procedure runs, so the procedure already sees the new state.
    if (message.type == WindowMessageType::Activate)
        m_bFocused = message.active;
    if (m_Procedure)
    {
        // The procedure may destroy the window (and with it m_Procedure).
        WindowProcedure procedure = m_Procedure;
        return procedure(*this, message);
    }
    // Reached only without a procedure. One that is set must call DefaultWindowProcedure itself
    // for messages it leaves alone.
    return DefaultWindowProcedure(*this, message);
}

namespace
{
// Moves the events already in SDL's queue into ours, without asking the
// system for new ones.
void TakeSdlQueue()
{
    // Events are taken in batches until none is left: 20 waiting events come as 16, then 4, then
    // 0. An error gives a negative count and also ends the loop.
    SDL_Event events[16];
    int count = 0;
    while ((count = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0)
        for (int i = 0; i < count; ++i)
            Translate(events[i]);
}

// A pump unless one came since a look last found nothing.
void PumpOnce()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    if (g_bPumped)
        TakeSdlQueue();
    else
        PumpEvents();
}
} // namespace

// Asks the system for new events and translates them, whatever g_bPumped says. Does nothing until
// video has started.
void PumpEvents()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    SDL_PumpEvents();
    TakeSdlQueue();
    g_bPumped = true;
}

// Removes and returns the oldest message that matches; others keep their order. With two messages
// waiting, the first call pumps and returns one, the second returns the other without a pump, and
// the third finds nothing and clears g_bPumped, so the next look pumps again.
bool PeekMessage(WindowMessage& out, const Window* filter)
{
    PumpOnce();
    for (auto it = g_Queue.begin(); it != g_Queue.end(); ++it)
    {
        if (!Matches(*it, filter))
            continue;
        out = *it;
        g_Queue.erase(it);
        return true;
    }
    g_bPumped = false;
    return false;
}

// The same look as PeekMessage, but the message stays in the queue.
bool HasMessage(const Window* filter)
{
    PumpOnce();
    const bool waiting =
        std::any_of(g_Queue.begin(), g_Queue.end(),
                    [filter](const WindowMessage& m) { return Matches(m, filter); });
    if (!waiting)
        g_bPumped = false;
    return waiting;
}

// Tries the queue first, then the installed clock, and only then waits in real time.
bool WaitForMessage(uint32_t timeoutMs)
{
    if (HasMessage(nullptr))
        return true;
    // A test's clock lets the time pass at once: nothing real is waited for.
    if (PassIdleTime(timeoutMs))
        return HasMessage(nullptr);
    // Without video there are no events to wait for, so the full time is slept.
    if (!SDL_WasInit(SDL_INIT_VIDEO))
    {
        SDL_Delay(timeoutMs);
        return false;
    }
    // Given null, SDL leaves the event in its own queue, and the next look translates it. True
    // means that an event arrived; some kinds produce no message.
    if (SDL_WaitEventTimeout(nullptr, static_cast<int>(timeoutMs)))
        return true;
    return HasMessage(nullptr);
}

intptr_t DispatchMessage(const WindowMessage& message)
{
    if (!message.window)
        return 0;
    // A message may outlive its window only while still queued; Destroy
    // drops those, so a dispatched message's window is alive.
    return message.window->Dispatch(message);
}

// Only Close has a default action. A procedure can keep its window open by handling Close without
// passing it on to here.
intptr_t DefaultWindowProcedure(Window& window, const WindowMessage& message)
{
    if (message.type == WindowMessageType::Close)
        window.Destroy();
    return 0;
}

// Quit goes to the back, so messages queued earlier are taken first. A look filtered to one window
// passes over it; only an unfiltered one returns it.
void PostQuitMessage(int exitCode)
{
    WindowMessage message;
    message.type = WindowMessageType::Quit;
    message.exitCode = exitCode;
    if (SDL_WasInit(SDL_INIT_TIMER))
        message.time = SDL_GetTicks();
    g_Queue.push_back(message);
}

void ShowSystemCursor(bool show)
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

// The running driver decides once video is up. Before that, the environment variable SDL reads for
// its choice gives the answer, and without either the result is false.
bool IsHeadlessVideo()
{
    const char* driver = nullptr;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        driver = SDL_GetCurrentVideoDriver();
    if (!driver)
        driver = std::getenv("SDL_VIDEODRIVER");
    return driver &&
           (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0);
}

} // namespace platform
