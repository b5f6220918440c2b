#pragma once

#include "assets/bitmap/BitmapSurfaceDesc.h"

#include <cstdint>

class CRenderContext;
struct CLockedSurfaceInfo;

// Where 2D text goes: the pixels of the 2D surface (TrueType text is
// blended into them) and, for text drawn through the renderer, the render
// context and the back-buffer lock the surface came from (released around
// the drawing and taken again, the new lock stored here).
struct CFontTarget
{
    CBitmapSurfaceDesc surface;
    CLockedSurfaceInfo* lock = nullptr;
    CRenderContext* context = nullptr; // null: the world's current one
};

// A font of the 2D UI, in pixels of the 2D surface.
class CFont
{
public:
    CFont() = default;
    virtual ~CFont() = default;
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // The text in the rectangle; length characters, negative: all.
    virtual void DrawTextBlock(CFontTarget& target, const char* text, int32_t left, int32_t top,
                               int32_t right, int32_t bottom, int32_t length) = 0;
    // One line at (x, y), clipped to the rectangle.
    virtual void DrawTextLine(CFontTarget& target, int32_t x, int32_t y, const char* text,
                              int32_t clipLeft, int32_t clipTop, int32_t clipRight,
                              int32_t clipBottom, int32_t length) = 0;
    virtual int32_t GetLineHeight() = 0;
    virtual int32_t GetTextHeight(const char* text) = 0;
    // -1 when the text fits the width, else the index at which it breaks.
    virtual int32_t GetBreakIndex(const char* text, int32_t width) = 0;
    // count negative: the whole text.
    virtual int32_t GetTextWidth(const char* text, int32_t count, bool keepTrailingBlanks) = 0;
    virtual void RestoreDeviceObjects() {}
};
