/*
 * Draws a caller's picture into a window in software, through the surface SDL keeps for that
 * window. The pixels are wrapped, blitted and then presented.
 */
#include "platform/WindowBitmap.h"

#include "platform/DebugPrint.h"
#include "platform/Window.h"

#include <SDL.h>

namespace platform
{

bool ShowBitmapInWindow(Window& window, const uint16_t* pixels, int width, int height, int pitch)
{
    SDL_Window* native = static_cast<SDL_Window*>(window.GetNativeHandle());
    if (!native || !pixels || width <= 0 || height <= 0)
        return false;
    SDL_Surface* target = SDL_GetWindowSurface(native);
    if (!target)
    {
        DebugPrintf("ShowBitmapInWindow: no window surface: %s\n", SDL_GetError());
        return false;
    }
    // Wraps the caller's pixels without copying, so freeing this surface leaves them alone. The
    // blit only reads them, converting to the window's format and clipping.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint16_t*>(pixels), width, height, 16, pitch, SDL_PIXELFORMAT_RGB555);
    if (!source)
        return false;
    SDL_Rect place{0, 0, width, height};
    const bool ok = SDL_BlitSurface(source, nullptr, target, &place) == 0 &&
                    SDL_UpdateWindowSurface(native) == 0;
    SDL_FreeSurface(source);
    return ok;
}

} // namespace platform
