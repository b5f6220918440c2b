/*
 * Narrows the modes an adapter reports down to the one used for full screen. ChooseFullScreenMode
 * drives the search: EnumerateDisplayModes gathers the candidates, PickDisplayMode scores them
 * against a wanted size, and a second pass at 800 x 600 follows when the first gives nothing
 * usable. No state is kept between calls, so the platform source is asked again each time.
 */
#include "render/DisplayModes.h"

#include "platform/DebugPrint.h"
#include "platform/gfx/GfxDisplayModeSource.h"

#include <algorithm>

using platform::GfxDisplayMode;
using platform::GfxFormat;

uint32_t GetD3DAdapterCount()
{
    return platform::GetGfxDisplayModeSource().GetAdapterCount();
}

std::string GetAdapterDescription(uint32_t adapter)
{
    if (adapter >= GetD3DAdapterCount())
        return "Bad Adapter Count";
    return platform::GetGfxDisplayModeSource().GetAdapterDescription(adapter);
}

uint32_t ChooseAdapter(int32_t configured)
{
    // The cast makes a negative ordinal huge (-1 becomes 4294967295), so one comparison rejects
    // both ends. With no adapters at all the result is still 0, for which EnumerateDisplayModes
    // returns an empty list.
    const uint32_t adapter = static_cast<uint32_t>(configured);
    return adapter < GetD3DAdapterCount() ? adapter : 0;
}

void EnumerateDisplayModes(uint32_t adapter, int32_t bitsPerPixel,
                           std::vector<GfxDisplayMode>& modes)
{
    modes.clear();
    if (adapter >= GetD3DAdapterCount())
        return;
    static const GfxFormat kDeep[] = {GfxFormat::X8R8G8B8, GfxFormat::A8R8G8B8};
    static const GfxFormat kShallow[] = {GfxFormat::R5G6B5, GfxFormat::X1R5G5B5,
                                         GfxFormat::A1R5G5B5};
    auto append = [&](GfxFormat format)
    {
        const std::vector<GfxDisplayMode> found = platform::GfxEnumerateModes(adapter, format);
        modes.insert(modes.end(), found.begin(), found.end());
    };
    if (bitsPerPixel > 16)
        for (GfxFormat format : kDeep)
            append(format);
    else
        for (GfxFormat format : kShallow)
            append(format);
}

int32_t PickDisplayMode(uint32_t width, uint32_t height, const std::vector<GfxDisplayMode>& modes,
                        uint32_t& score)
{
    int32_t best = -1;
    score = kNoModeScore;
    for (size_t i = 0; i < modes.size(); ++i)
    {
        const GfxDisplayMode& mode = modes[i];
        if (mode.Width < width || mode.Height < height)
            continue;
        // Both subtractions are free of wrap-around because smaller modes were skipped above. For
        // 1280 x 720, a 1280 x 800 mode wastes 0 + 80 * 1280 = 102400.
        const uint64_t waste =
            uint64_t(mode.Width - width) * mode.Height + uint64_t(mode.Height - height) * width;
        // Clamped to one below kNoModeScore, so a mode that fits can't look like no mode.
        const uint32_t modeScore =
            static_cast<uint32_t>(std::min<uint64_t>(waste, kNoModeScore - 1));
        // The test for best < 0 must come first: it keeps modes[-1] from being read.
        const bool better =
            best < 0 || modeScore < score ||
            (modeScore == score && mode.RefreshRate > modes[size_t(best)].RefreshRate);
        if (better)
        {
            best = static_cast<int32_t>(i);
            score = modeScore;
        }
    }
    return best;
}

bool ChooseFullScreenMode(uint32_t adapter, int32_t bitsPerPixel, int32_t width, int32_t height,
                          const int32_t* requestedSize, bool acceptInexactMode,
                          CDisplayModeChoice& choice)
{
    choice = CDisplayModeChoice();
    std::vector<GfxDisplayMode> modes;
    EnumerateDisplayModes(adapter, bitsPerPixel, modes);
    if (modes.empty())
    {
        const int32_t retry = bitsPerPixel > 16 ? 16 : 32;
        DebugPrintf("CD3DRasterizer: No display mode found for %dbpp - trying for %dbpp\n",
                    bitsPerPixel, retry);
        EnumerateDisplayModes(adapter, retry, modes);
    }
    if (modes.empty())
    {
        DebugPrintf("Error in D3DRasterizer Init - no display modes available!\n");
        choice.m_pErrorText = "Make sure that your graphics card supports hardware acceleration "
                              "for DirectX9, and the graphics drivers are up to date!";
        return false;
    }

    // Negative sizes from a damaged settings file ask for nothing larger.
    const uint32_t optionWidth = static_cast<uint32_t>(std::max(width, 0));
    const uint32_t optionHeight = static_cast<uint32_t>(std::max(height, 0));
    uint32_t wantedWidth = optionWidth;
    uint32_t wantedHeight = optionHeight;
    // Both directions must reach the picture's size: for 1280 x 720, a request of 1024 x 768 is
    // ignored although it is taller.
    if (requestedSize && requestedSize[0] > 0 && requestedSize[1] > 0 &&
        requestedSize[0] >= width && requestedSize[1] >= height)
    {
        wantedWidth = static_cast<uint32_t>(requestedSize[0]);
        wantedHeight = static_cast<uint32_t>(requestedSize[1]);
    }

    uint32_t score = kNoModeScore;
    int32_t index = PickDisplayMode(wantedWidth, wantedHeight, modes, score);
    bool fallback = false;
    // A nonzero score means a larger mode than wanted, which counts as a miss unless inexact modes
    // are accepted. The second search overwrites both index and score, so the same test can judge
    // it below.
    if (index < 0 || (score != 0 && !acceptInexactMode))
    {
        index = PickDisplayMode(800, 600, modes, score);
        fallback = true;
    }
    if (index < 0 || (score != 0 && !acceptInexactMode))
    {
        DebugPrintf("Error in D3DRasterizer Init!\n");
        choice.m_pErrorText = "Make sure that your graphics card supports at least an 800x600 "
                              "mode, and the graphics drivers are up to date!";
        return false;
    }

    choice.m_Mode = modes[size_t(index)];
    choice.m_ScreenWidth = choice.m_Mode.Width;
    choice.m_ScreenHeight = choice.m_Mode.Height;
    // The content keeps the picture's size even when a larger request chose the mode: 1280 x 720
    // shown on a requested 1920 x 1080 mode is letterboxed.
    choice.m_ContentWidth = fallback ? 800 : optionWidth;
    choice.m_ContentHeight = fallback ? 600 : optionHeight;
    choice.m_bLetterbox =
        choice.m_Mode.Width != optionWidth || choice.m_Mode.Height != optionHeight;
    return true;
}
