#pragma once

#include "platform/gfx/GfxTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform
{

// Where display adapters and their modes come from: SDL's displays by
// default; tests install their own list.
class IGfxDisplayModeSource
{
public:
    virtual ~IGfxDisplayModeSource() = default;
    virtual uint32_t GetAdapterCount() = 0;
    // The adapter's name, or "" for an ordinal beyond the count.
    virtual std::string GetAdapterDescription(uint32_t adapter) = 0;
    virtual bool GetCurrentMode(uint32_t adapter, GfxDisplayMode& mode) = 0;
    // Every full-screen mode of the adapter, in any format.
    virtual void GetModes(uint32_t adapter, std::vector<GfxDisplayMode>& modes) = 0;
};

// Installs `source` for every caller; null restores SDL's. The caller keeps
// ownership and restores before destroying it.
void SetGfxDisplayModeSource(IGfxDisplayModeSource* source);
IGfxDisplayModeSource& GetGfxDisplayModeSource();

// Adds to `modes` the common picture sizes (640 x 480 and up) that fit inside
// `desktop` and that no listed mode of the desktop's format has, in the
// desktop's format and refresh rate, after the listed ones. Many displays
// list only their own resolution (a virtual X server, a panel under a
// compositor), where a small picture would otherwise be shown at its own
// size in the middle of a large screen.
void GfxAddScaledModes(const GfxDisplayMode& desktop, std::vector<GfxDisplayMode>& modes);

// The modes of one adapter in one format, in the source's order.
std::vector<GfxDisplayMode> GfxEnumerateModes(uint32_t adapter, GfxFormat format);

} // namespace platform
