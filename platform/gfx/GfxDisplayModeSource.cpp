#include "platform/gfx/GfxDisplayModeSource.h"

#include "platform/gfx/SdlDisplayModeSource.h"

#include <atomic>

namespace platform
{
namespace
{
std::atomic<IGfxDisplayModeSource*> g_Source{nullptr};
}

void SetGfxDisplayModeSource(IGfxDisplayModeSource* source)
{
    g_Source.store(source);
}

IGfxDisplayModeSource& GetGfxDisplayModeSource()
{
    static CSdlDisplayModeSource sdlSource;
    IGfxDisplayModeSource* source = g_Source.load();
    return source ? *source : sdlSource;
}

std::vector<GfxDisplayMode> GfxEnumerateModes(uint32_t adapter, GfxFormat format)
{
    std::vector<GfxDisplayMode> all;
    GetGfxDisplayModeSource().GetModes(adapter, all);
    std::vector<GfxDisplayMode> result;
    for (const GfxDisplayMode& mode : all)
    {
        if (mode.Format == format)
            result.push_back(mode);
    }
    return result;
}

} // namespace platform
