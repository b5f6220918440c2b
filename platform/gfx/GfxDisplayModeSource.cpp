#include "platform/gfx/GfxDisplayModeSource.h"

#include "platform/gfx/SdlDisplayModeSource.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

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

void GfxAddScaledModes(const GfxDisplayMode& desktop, std::vector<GfxDisplayMode>& modes)
{
    static constexpr uint32_t kSizes[][2] = {{640, 480},   {800, 600},   {1024, 768}, {1280, 720},
                                             {1280, 960},  {1280, 1024}, {1600, 900}, {1600, 1200},
                                             {1920, 1080}, {1920, 1200}, {2560, 1440}};
    if (desktop.Width == 0 || desktop.Height == 0)
        return;
    const size_t listed = modes.size();
    for (const auto& size : kSizes)
    {
        if (size[0] > desktop.Width || size[1] > desktop.Height)
            continue;
        const auto first = modes.begin();
        const auto last = first + std::ptrdiff_t(listed);
        const bool known = std::any_of(first, last,
                                       [&](const GfxDisplayMode& mode) {
                                           return mode.Width == size[0] && mode.Height == size[1] &&
                                                  mode.Format == desktop.Format;
                                       });
        if (known)
            continue;
        GfxDisplayMode scaled = desktop;
        scaled.Width = size[0];
        scaled.Height = size[1];
        modes.push_back(scaled);
    }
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
