#include "platform/Input.h"

#include "platform/KeyCodes.h"

#include <SDL2/SDL.h>

#include <array>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace platform
{
namespace
{
constexpr uint8_t kStateDown = 0x1;
constexpr uint8_t kStatePressed = 0x2;

// Read from any thread (a sampler's poll); written by the watch.
std::array<std::atomic<uint8_t>, 256> g_KeyState{};
std::atomic<bool> g_Watching{false};

// Everything else belongs to the thread that installed the hooks: the main
// thread, which also pumps SDL's events. The lock only keeps a stray caller
// from tearing the state; it is recursive because a hook may call back in.
// SDL calls its event watch holding its own lock, so nothing here calls
// into SDL's event queue (adding or removing the watch, warping the
// pointer) while holding this one, and the watch reads the hook thread
// before taking it: an event another thread pushes never waits on it.
std::recursive_mutex g_Lock;
std::atomic<std::thread::id> g_HookThread;
IKeyboardHook* g_KeyboardHook = nullptr;
int g_MouseOpenCount = 0;
KeyStroke g_PendingStroke;
bool g_Acquired = true;
int g_MotionX = 0;
int g_MotionY = 0;
// What the samplers ask every tick, readable without the lock: the pointer's
// position as one word (both coordinates from the same event), whether a
// press waits for its text, whether the mouse is open and acquired, and
// whether motion was gathered since it was last read. They are written
// under the lock with the state they stand for, so that a tick finding
// nothing new takes no lock.
std::atomic<uint64_t> g_Pointer{0};
std::atomic<bool> g_HasPendingStroke{false};
std::atomic<bool> g_MouseLive{false};
std::atomic<bool> g_MotionPending{false};

void StorePointer(int x, int y)
{
    g_Pointer.store(uint64_t(uint32_t(x)) | uint64_t(uint32_t(y)) << 32);
}

// After any change of the open count or the acquisition.
void NoteMouseLive()
{
    g_MouseLive.store(g_MouseOpenCount > 0 && g_Acquired);
}

void ClearMotion()
{
    g_MotionX = g_MotionY = 0;
    g_MotionPending.store(false);
}
bool g_WarpPending = false;
int g_WarpX = 0;
int g_WarpY = 0;

void SetKeyDown(int virtualKey, bool down, bool fresh)
{
    if (virtualKey <= 0 || virtualKey > 255)
        return;
    std::atomic<uint8_t>& state = g_KeyState[virtualKey];
    if (down)
        state.fetch_or(fresh ? kStateDown | kStatePressed : kStateDown);
    else
        state.fetch_and(static_cast<uint8_t>(~kStateDown));
}

void DeliverStroke(const KeyStroke& stroke)
{
    if (g_KeyboardHook)
        g_KeyboardHook->OnKeyStroke(stroke);
}

void FlushPendingStroke()
{
    if (!g_HasPendingStroke)
        return;
    g_HasPendingStroke = false;
    const KeyStroke stroke = g_PendingStroke;
    DeliverStroke(stroke);
}

// The control codes a key types without SDL reporting text for it.
int ControlCharacter(const KeyStroke& stroke)
{
    switch (stroke.virtualKey)
    {
    case kKeyBackspace:
        return 8;
    case kKeyTab:
        return 9;
    case kKeyEnter:
        return 13;
    case kKeyEscape:
        return 27;
    default:
        break;
    }
    if (stroke.control && !stroke.alt && stroke.virtualKey >= 'A' && stroke.virtualKey <= 'Z')
        return stroke.virtualKey - 'A' + 1;
    return 0;
}

bool IsKeypadKey(SDL_Scancode scancode)
{
    return (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_PERIOD);
}

void HandleKey(const SDL_KeyboardEvent& key)
{
    FlushPendingStroke();
    int virtualKey = VirtualKeyFromScancode(key.keysym.scancode);
    if (IsKeypadKey(key.keysym.scancode) && !(key.keysym.mod & KMOD_NUM))
        virtualKey = KeypadNavigationKey(virtualKey);
    if (virtualKey == 0)
        return;

    KeyStroke stroke;
    stroke.virtualKey = virtualKey;
    stroke.release = (key.type == SDL_KEYUP);
    stroke.repeat = !stroke.release && key.repeat != 0;
    stroke.shift = (key.keysym.mod & KMOD_SHIFT) != 0;
    stroke.control = (key.keysym.mod & KMOD_CTRL) != 0;
    stroke.alt = (key.keysym.mod & KMOD_ALT) != 0;
    SetKeyDown(virtualKey, !stroke.release, !stroke.repeat);

    if (stroke.release)
    {
        DeliverStroke(stroke);
        return;
    }
    // SDL reports the text a key types as a separate event right after the
    // key; hold the press until it comes (or anything else does).
    stroke.character = ControlCharacter(stroke);
    g_PendingStroke = stroke;
    g_HasPendingStroke = true;
}

// Latin-1 characters of a UTF-8 text; characters beyond Latin-1 give -1.
std::vector<int> DecodeText(const char* text)
{
    std::vector<int> characters;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p)
    {
        unsigned int c = *p++;
        int extra = 0;
        if (c >= 0xF0)
            extra = 3, c &= 0x07;
        else if (c >= 0xE0)
            extra = 2, c &= 0x0F;
        else if (c >= 0xC0)
            extra = 1, c &= 0x1F;
        else if (c >= 0x80)
            c = 0x110000; // a stray continuation byte
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra)
            c = (c << 6) | (*p++ & 0x3F);
        if (extra > 0)
            c = 0x110000;
        characters.push_back(c <= 0xFF ? static_cast<int>(c) : -1);
    }
    return characters;
}

void HandleText(const SDL_TextInputEvent& text)
{
    const std::vector<int> characters = DecodeText(text.text);
    if (g_HasPendingStroke)
    {
        g_HasPendingStroke = false;
        KeyStroke stroke = g_PendingStroke;
        const bool single = characters.size() == 1 && characters[0] >= 32;
        stroke.character = single ? characters[0] : 0;
        DeliverStroke(stroke);
        if (single)
            return;
    }
    // Text with no key of its own (an input method's, or several characters
    // from one key) still reaches the game, one character at a time.
    for (int character : characters)
    {
        if (character < 32)
            continue;
        KeyStroke stroke;
        stroke.character = character;
        DeliverStroke(stroke);
    }
}

void HandleMotion(const SDL_MouseMotionEvent& motion)
{
    FlushPendingStroke();
    StorePointer(motion.x, motion.y);
    const bool warpEcho = g_WarpPending && motion.x == g_WarpX && motion.y == g_WarpY;
    g_WarpPending = false;
    if (g_MouseOpenCount > 0 && g_Acquired && !warpEcho)
    {
        g_MotionX += motion.xrel;
        g_MotionY += motion.yrel;
        g_MotionPending.store(true);
    }
}

void HandleButton(const SDL_MouseButtonEvent& button)
{
    FlushPendingStroke();
    StorePointer(button.x, button.y);
    const bool down = button.state == SDL_PRESSED;
    switch (button.button)
    {
    case SDL_BUTTON_LEFT:
        SetKeyDown(kKeyLeftButton, down, true);
        break;
    case SDL_BUTTON_MIDDLE:
        SetKeyDown(kKeyMiddleButton, down, true);
        break;
    case SDL_BUTTON_RIGHT:
        SetKeyDown(kKeyRightButton, down, true);
        break;
    default:
        break;
    }
}

int SDLCALL WatchEvents(void*, SDL_Event* event)
{
    switch (event->type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        break;
    default:
        return 1; // joystick updates may arrive from the joystick timer thread
    }
    if (std::this_thread::get_id() != g_HookThread.load())
        return 1;
    std::lock_guard<std::recursive_mutex> lock(g_Lock);
    switch (event->type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        HandleKey(event->key);
        break;
    case SDL_TEXTINPUT:
        HandleText(event->text);
        break;
    case SDL_MOUSEMOTION:
        HandleMotion(event->motion);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        HandleButton(event->button);
        break;
    default:
        break;
    }
    return 1;
}

// What UpdateWatch decided, done by SendWatch once the lock is let go.
enum class WatchChange
{
    None,
    Start,
    Stop,
    Failed
};

// Under the lock: whether the watch must start or stop to match the
// installed hooks, with the state a fresh watch starts from.
WatchChange UpdateWatch()
{
    const bool wanted = g_KeyboardHook || g_MouseOpenCount > 0;
    if (wanted == g_Watching.load())
        return WatchChange::None;
    if (wanted)
    {
        if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
            return WatchChange::Failed;
        for (std::atomic<uint8_t>& state : g_KeyState)
            state.store(0);
        g_HasPendingStroke = false;
        g_HookThread.store(std::this_thread::get_id());
        ClearMotion();
        g_WarpPending = false;
        if (SDL_WasInit(SDL_INIT_VIDEO))
        {
            int x = 0;
            int y = 0;
            SDL_GetMouseState(&x, &y);
            StorePointer(x, y);
        }
        g_Watching.store(true);
        return WatchChange::Start;
    }
    g_HasPendingStroke = false;
    g_Watching.store(false);
    return WatchChange::Stop;
}

// Outside the lock: adds or removes the watch as UpdateWatch decided.
void SendWatch(WatchChange change)
{
    if (change == WatchChange::Start)
        SDL_AddEventWatch(WatchEvents, nullptr);
    else if (change == WatchChange::Stop)
    {
        SDL_DelEventWatch(WatchEvents, nullptr);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
}

bool SdlKeyDown(int virtualKey)
{
    if (virtualKey == kKeyLeftButton || virtualKey == kKeyRightButton ||
        virtualKey == kKeyMiddleButton)
    {
        if (!SDL_WasInit(SDL_INIT_VIDEO))
            return false;
        const uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
        const uint32_t mask = virtualKey == kKeyLeftButton    ? SDL_BUTTON_LMASK
                              : virtualKey == kKeyRightButton ? SDL_BUTTON_RMASK
                                                              : SDL_BUTTON_MMASK;
        return (buttons & mask) != 0;
    }
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    switch (virtualKey)
    {
    case kKeyShift:
        return keys[SDL_SCANCODE_LSHIFT] || keys[SDL_SCANCODE_RSHIFT];
    case kKeyControl:
        return keys[SDL_SCANCODE_LCTRL] || keys[SDL_SCANCODE_RCTRL];
    case kKeyAlt:
        return keys[SDL_SCANCODE_LALT] || keys[SDL_SCANCODE_RALT];
    default:
        break;
    }
    const int scancode = ScancodeFromVirtualKey(virtualKey);
    return scancode != 0 && keys[scancode] != 0;
}
} // namespace

bool SetKeyboardHook(IKeyboardHook* hook)
{
    WatchChange change = WatchChange::None;
    {
        std::lock_guard<std::recursive_mutex> lock(g_Lock);
        IKeyboardHook* previous = g_KeyboardHook;
        g_KeyboardHook = hook;
        change = UpdateWatch();
        if (change == WatchChange::Failed)
        {
            g_KeyboardHook = previous;
            return false;
        }
        if (!hook)
            g_HasPendingStroke = false;
    }
    SendWatch(change);
    return true;
}

void RemoveKeyboardHook(IKeyboardHook* hook)
{
    {
        std::lock_guard<std::recursive_mutex> lock(g_Lock);
        if (!hook || g_KeyboardHook != hook)
            return;
    }
    SetKeyboardHook(nullptr);
}

bool OpenMouse()
{
    WatchChange change = WatchChange::None;
    {
        std::lock_guard<std::recursive_mutex> lock(g_Lock);
        ++g_MouseOpenCount;
        change = UpdateWatch();
        if (change == WatchChange::Failed)
        {
            --g_MouseOpenCount;
            return false;
        }
        if (g_MouseOpenCount == 1)
        {
            g_Acquired = true;
            ClearMotion();
        }
        NoteMouseLive();
    }
    SendWatch(change);
    return true;
}

void CloseMouse()
{
    WatchChange change = WatchChange::None;
    {
        std::lock_guard<std::recursive_mutex> lock(g_Lock);
        if (g_MouseOpenCount == 0)
            return;
        --g_MouseOpenCount;
        NoteMouseLive();
        change = UpdateWatch();
    }
    SendWatch(change);
}

void FlushKeyStrokes()
{
    if (!g_HasPendingStroke.load())
        return;
    std::lock_guard<std::recursive_mutex> lock(g_Lock);
    FlushPendingStroke();
}

bool IsKeyDown(int virtualKey)
{
    if (virtualKey <= 0 || virtualKey > 255)
        return false;
    if (!g_Watching.load())
        return SdlKeyDown(virtualKey);
    return (g_KeyState[virtualKey].load() & kStateDown) != 0;
}

AsyncKeyState QueryAsyncKey(int virtualKey)
{
    AsyncKeyState result;
    if (virtualKey <= 0 || virtualKey > 255)
        return result;
    if (!g_Watching.load())
    {
        result.down = SdlKeyDown(virtualKey);
        return result;
    }
    const uint8_t state = g_KeyState[virtualKey].fetch_and(static_cast<uint8_t>(~kStatePressed));
    result.down = (state & kStateDown) != 0;
    result.pressedSinceLastQuery = (state & kStatePressed) != 0;
    return result;
}

void AcquireMouse(bool acquire)
{
    std::lock_guard<std::recursive_mutex> lock(g_Lock);
    if (acquire && !g_Acquired)
        ClearMotion();
    g_Acquired = acquire;
    NoteMouseLive();
}

bool ReadMouseMotion(int& dx, int& dy)
{
    // Without motion gathered since the last read, the answer needs none of
    // the locked state: no motion, and whether the mouse is live.
    if (!g_MotionPending.load())
    {
        dx = dy = 0;
        return g_MouseLive.load();
    }
    std::lock_guard<std::recursive_mutex> lock(g_Lock);
    if (g_MouseOpenCount == 0 || !g_Acquired)
    {
        dx = dy = 0;
        return false;
    }
    dx = g_MotionX;
    dy = g_MotionY;
    ClearMotion();
    return true;
}

void GetPointerPosition(int& x, int& y)
{
    const uint64_t pointer = g_Pointer.load();
    x = int(uint32_t(pointer));
    y = int(uint32_t(pointer >> 32));
}

void WarpPointer(int x, int y)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    SDL_Window* window = SDL_GetKeyboardFocus();
    if (!window)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(g_Lock);
        g_WarpPending = true;
        g_WarpX = x;
        g_WarpY = y;
    }
    // The warp's own motion event reaches the watch from inside this call.
    SDL_WarpMouseInWindow(window, x, y);
    StorePointer(x, y);
}

bool HasInputFocus()
{
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetKeyboardFocus() != nullptr;
}

} // namespace platform
