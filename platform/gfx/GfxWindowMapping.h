#pragma once

#include <atomic>
#include <cstdint>

namespace platform
{

// A window's drawable size, and window coordinates per drawable pixel (below
// 1 on a high-density display): what a point needs to go between the window
// and the picture.
struct GfxWindowArea
{
    int DrawableWidth = 0;
    int DrawableHeight = 0;
    float ScaleX = 1.0f;
    float ScaleY = 1.0f;
};

// Keeps a window's area between queries. SDL changes a window's size or
// drawable size only together with a window event, and an event watch of
// this object's own, started by the first query, counts every window and
// display event the moment SDL sends it (before it reaches the queue, on
// the thread that made the change): while the count stays, the area kept is
// the window's. A query reads the count before it measures, so a change
// during the measurement is measured again by the next query.
class CGfxWindowMapping
{
public:
    CGfxWindowMapping() = default;
    ~CGfxWindowMapping();
    CGfxWindowMapping(const CGfxWindowMapping&) = delete;
    CGfxWindowMapping& operator=(const CGfxWindowMapping&) = delete;

    // The area of that window (an SDL_Window); null gives the area of an
    // unknown size.
    const GfxWindowArea& Measure(void* window);
    // Counts the window and display events seen since the first query, so
    // that a caller may keep what it made from an area while it stays.
    uint32_t GetStamp() const { return m_Events.load(std::memory_order_acquire); }
    // What the watch does for each such event.
    void NoteWindowEvent() { m_Events.fetch_add(1, std::memory_order_acq_rel); }

private:
    std::atomic<uint32_t> m_Events{1};
    bool m_bWatching = false;
    // The stamp and the window of the area kept; a stamp of 0 keeps none.
    uint32_t m_MeasuredAt = 0;
    void* m_pMeasured = nullptr;
    GfxWindowArea m_Area;
};

} // namespace platform
