#pragma once

#include "platform/gfx/GfxDisplayModeSource.h"

namespace platform
{

// Display modes from SDL's video displays (SDL's video subsystem must be
// initialised; otherwise there are no adapters). A display that lists no
// usable mode offers its desktop mode. Beside the display's own modes it
// offers the common sizes that fit inside the desktop (GfxAddScaledModes):
// the device shows a full-screen picture of such a size scaled to fill the
// display over its desktop mode.
class CSdlDisplayModeSource final : public IGfxDisplayModeSource
{
public:
    uint32_t GetAdapterCount() override;
    std::string GetAdapterDescription(uint32_t adapter) override;
    bool GetCurrentMode(uint32_t adapter, GfxDisplayMode& mode) override;
    void GetModes(uint32_t adapter, std::vector<GfxDisplayMode>& modes) override;
};

} // namespace platform
