#pragma once

#include "platform/gfx/GfxTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// Display adapters and their full-screen modes, as the rasterizer searches
// them. The modes come from the platform's display-mode source, which tests
// replace with their own list.

uint32_t GetD3DAdapterCount();
// The adapter's name, or "Bad Adapter Count" for an ordinal beyond the count.
std::string GetAdapterDescription(uint32_t adapter);
// The adapter to use for a configured ordinal: itself while it exists, else 0.
uint32_t ChooseAdapter(int32_t configured);

// The modes of an adapter at a colour depth, format by format: X8R8G8B8 then
// A8R8G8B8 above 16 bits, else R5G6B5, X1R5G5B5, A1R5G5B5. Empty for an
// adapter beyond the count.
void EnumerateDisplayModes(uint32_t adapter, int32_t bitsPerPixel,
                           std::vector<platform::GfxDisplayMode>& modes);

constexpr uint32_t kNoModeScore = 0xFFFFFFFFu;

// Among the modes at least width x height, the one with the least waste,
// (mode width - width) x mode height + (mode height - height) x width; on a
// tie the higher refresh rate, then the earlier mode. -1 (score
// kNoModeScore) when none fits; a score of 0 is an exact size.
int32_t PickDisplayMode(uint32_t width, uint32_t height,
                        const std::vector<platform::GfxDisplayMode>& modes, uint32_t& score);

// The outcome of the full-screen mode search.
struct CDisplayModeChoice
{
    platform::GfxDisplayMode m_Mode;
    // The picture (content) is smaller than the display (screen) and is
    // shown centred with bars around it.
    bool m_bLetterbox = false;
    uint32_t m_ScreenWidth = 0;
    uint32_t m_ScreenHeight = 0;
    uint32_t m_ContentWidth = 0;
    uint32_t m_ContentHeight = 0;
    // What to tell the player when no mode can be used.
    const char* m_pErrorText = nullptr;
};

// Chooses the full-screen mode for a picture of width x height at a colour
// depth: the other depth when the adapter offers none at this one, the
// requested size when it is at least the picture's in both directions, an
// inexact (larger) size when accepted, else 800 x 600. False, with the
// error text, when nothing can be shown.
bool ChooseFullScreenMode(uint32_t adapter, int32_t bitsPerPixel, int32_t width, int32_t height,
                          const int32_t* requestedSize, bool acceptInexactMode,
                          CDisplayModeChoice& choice);
