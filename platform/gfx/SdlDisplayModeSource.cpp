/*
 * Answers display-mode queries from SDL, taking an adapter number as SDL's display index. Each
 * query checks that number against the current display count, which is 0 until SDL's video
 * subsystem runs, so an early call gets an empty answer. Modes pass through Convert, which drops
 * those without a positive size.
 */
#include "platform/gfx/SdlDisplayModeSource.h"

#include <epoxy/gl.h>

#include <SDL.h>

namespace platform
{
namespace
{
GfxFormat FromSdl(uint32_t format)
{
    switch (format)
    {
    // SDL's RGB888 is a 32-bit format with an unused byte, hence X8R8G8B8 and not a 24-bit format.
    case SDL_PIXELFORMAT_RGB888:
        return GfxFormat::X8R8G8B8;
    case SDL_PIXELFORMAT_ARGB8888:
        return GfxFormat::A8R8G8B8;
    case SDL_PIXELFORMAT_RGB565:
        return GfxFormat::R5G6B5;
    case SDL_PIXELFORMAT_RGB555:
        return GfxFormat::X1R5G5B5;
    case SDL_PIXELFORMAT_ARGB1555:
        return GfxFormat::A1R5G5B5;
    default:
        // Deep-colour and unknown desktop formats are offered as 32-bit.
        return GfxFormat::X8R8G8B8;
    }
}

bool Convert(const SDL_DisplayMode& sdl, GfxDisplayMode& mode)
{
    if (sdl.w <= 0 || sdl.h <= 0)
        return false;
    mode.Width = uint32_t(sdl.w);
    mode.Height = uint32_t(sdl.h);
    // SDL gives 0 for an unspecified refresh rate; a negative one becomes 0 too, so the cast
    // cannot make it huge.
    mode.RefreshRate = uint32_t(sdl.refresh_rate > 0 ? sdl.refresh_rate : 0);
    mode.Format = FromSdl(sdl.format);
    return true;
}

bool VideoReady()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}
} // namespace

uint32_t CSdlDisplayModeSource::GetAdapterCount()
{
    if (!VideoReady())
        return 0;
    const int count = SDL_GetNumVideoDisplays();
    return count > 0 ? uint32_t(count) : 0;
}

std::string CSdlDisplayModeSource::GetAdapterDescription(uint32_t adapter)
{
    if (adapter >= GetAdapterCount())
        return std::string();
    const char* name = SDL_GetDisplayName(int(adapter));
    return name ? name : "Display";
}

bool CSdlDisplayModeSource::GetCurrentMode(uint32_t adapter, GfxDisplayMode& mode)
{
    if (adapter >= GetAdapterCount())
        return false;
    SDL_DisplayMode sdl;
    if (SDL_GetDesktopDisplayMode(int(adapter), &sdl) != 0)
        return false;
    return Convert(sdl, mode);
}

void CSdlDisplayModeSource::GetModes(uint32_t adapter, std::vector<GfxDisplayMode>& modes)
{
    modes.clear();
    if (adapter >= GetAdapterCount())
        return;
    const int count = SDL_GetNumDisplayModes(int(adapter));
    for (int i = 0; i < count; ++i)
    {
        SDL_DisplayMode sdl;
        GfxDisplayMode mode;
        // A mode that SDL cannot report or that has no size is skipped, and the rest are still
        // listed.
        if (SDL_GetDisplayMode(int(adapter), i, &sdl) == 0 && Convert(sdl, mode))
            modes.push_back(mode);
    }
    GfxDisplayMode desktop;
    // Without a desktop mode there is nothing to fit scaled sizes into, so the display's own modes
    // stand alone.
    if (!GetCurrentMode(adapter, desktop))
        return;
    // Runs before the scaled sizes are added, while an empty list still means that the display
    // gave no usable mode.
    if (modes.empty())
        modes.push_back(desktop);
    GfxAddScaledModes(desktop, modes);
}

} // namespace platform
