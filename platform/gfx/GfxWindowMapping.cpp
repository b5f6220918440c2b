/*
 * Measures an SDL window and keeps the result until the event count or the window changes. SDL
 * calls the watch for its events, the watch raises the atomic count, and Measure compares that
 * count with the one it stored.
 */
#include "platform/gfx/GfxWindowMapping.h"

#include <SDL.h>

namespace platform
{

namespace
{
int WatchWindowEvents(void* mapping, SDL_Event* event)
{
    if (event->type == SDL_WINDOWEVENT || event->type == SDL_DISPLAYEVENT)
        static_cast<CGfxWindowMapping*>(mapping)->NoteWindowEvent();
    return 1;
}

GfxWindowArea MeasureWindow(void* window)
{
    GfxWindowArea area;
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(window), &windowWidth, &windowHeight);
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window), &area.DrawableWidth,
                           &area.DrawableHeight);
    // An 800-wide window with a 1600-wide drawable gives 0.5; a size of zero on either side gives
    // 1, which also avoids dividing by zero.
    area.ScaleX = windowWidth > 0 && area.DrawableWidth > 0
                      ? float(windowWidth) / float(area.DrawableWidth)
                      : 1.0f;
    area.ScaleY = windowHeight > 0 && area.DrawableHeight > 0
                      ? float(windowHeight) / float(area.DrawableHeight)
                      : 1.0f;
    return area;
}
} // namespace

CGfxWindowMapping::~CGfxWindowMapping()
{
    // SDL holds this object's address as the watch's argument, so the watch must go before the
    // object does.
    if (m_bWatching)
        SDL_DelEventWatch(WatchWindowEvents, this);
}

const GfxWindowArea& CGfxWindowMapping::Measure(void* window)
{
    // The watch starts with the first query, before anything is kept: an
    // owner that never converts a point watches nothing.
    if (!m_bWatching)
    {
        SDL_AddEventWatch(WatchWindowEvents, this);
        m_bWatching = true;
    }
    const uint32_t stamp = GetStamp();
    // The count starts at 1 and the stored stamp at 0, so the first query measures.
    if (stamp != m_MeasuredAt || window != m_pMeasured)
    {
        m_Area = MeasureWindow(window);
        m_MeasuredAt = stamp;
        m_pMeasured = window;
    }
    return m_Area;
}

} // namespace platform
