#pragma once

// Pushes keyboard, text and mouse events into SDL's queue, the way the video
// driver would. Only for test programs, which link SDL themselves.

#include <SDL2/SDL.h>

#include <cstring>

namespace testing_support
{

// Num Lock on, as on most keyboards; a test passes its own modifiers.
inline void PushKey(SDL_Scancode scancode, bool down, Uint16 mod = KMOD_NUM, bool repeat = false)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
}

inline void PushText(const char* text)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
    SDL_PushEvent(&event);
}

// A window ID of 0 reaches no window: only the platform's input watch sees it.
inline void PushMouseMotion(int x, int y, int xrel, int yrel, Uint32 buttons = 0,
                            Uint32 windowID = 0)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = windowID;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = xrel;
    event.motion.yrel = yrel;
    event.motion.state = buttons;
    SDL_PushEvent(&event);
}

inline void PushMouseButton(Uint8 button, bool down, int x, int y, Uint32 windowID = 0)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = windowID;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

inline void PushMouseWheel(int notches, bool flipped = false, Uint32 windowID = 0)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = windowID;
    event.wheel.y = notches;
    event.wheel.preciseY = static_cast<float>(notches);
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&event);
}

// Drops what the tests pushed; nobody else empties the queue in a test.
inline void DrainSdlEvents()
{
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

} // namespace testing_support
