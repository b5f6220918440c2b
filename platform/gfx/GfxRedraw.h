#pragma once

#include "platform/gfx/GfxDeviceState.h"
#include "platform/gfx/GfxTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform
{

// What one recorded draw or clear of a frame leaves for the next frame to
// compare: a fingerprint of everything that decides its pixels, and the
// rectangle of the target it may touch.
struct GfxDrawTrace
{
    uint64_t Hash = 0;
    GfxRect Bounds;
};

// Hash of bytes continued from `seed`.
uint64_t GfxHashBytes(uint64_t seed, const void* data, size_t bytes);

inline bool GfxRectEmpty(const GfxRect& r)
{
    return r.Right <= r.Left || r.Bottom <= r.Top;
}
GfxRect GfxRectUnion(const GfxRect& a, const GfxRect& b);
GfxRect GfxRectIntersect(const GfxRect& a, const GfxRect& b);

// The part of the target that differs between two frames drawn from these
// traces over the same cleared start: the rectangles of the draws that
// differ, in both their old and new places. Draws pair up by position in
// the frame; a draw only one frame has counts as differing.
GfxRect GfxFrameDamage(const std::vector<GfxDrawTrace>& previous,
                       const std::vector<GfxDrawTrace>& current);

// The rectangle of the target that triangles, lines or points through these
// positions can touch, inside `area` (the viewport and scissor). Positions
// are already in target pixels (pretransformed vertices: x, y) or go through
// `clipFromModel` (a row-vector matrix: model to clip space) and the
// viewport. A position behind the eye or not a number gives the whole area.
GfxRect GfxBoundPositions(const float* positions, size_t count, size_t floatsPerPosition,
                          bool pretransformed, const GfxMatrix& clipFromModel,
                          const GfxViewport& viewport, const GfxRect& area);

// A draw or clear into the back buffer held until the frame is presented:
// the states it was made with (textures, declaration and program referenced
// by the device while it is held) and copies of its vertices and indices,
// indices counted from the first vertex copied.
struct GfxRecordedDraw
{
    bool IsClear = false;
    GfxDeviceState State;
    // Draws.
    GfxPrimitiveType Type = GfxPrimitiveType::TriangleList;
    uint32_t PrimitiveCount = 0;
    uint32_t VertexCount = 0;
    uint32_t Stride = 0;
    GfxFormat IndexFormat = GfxFormat::Unknown;
    std::vector<uint8_t> Vertices;
    std::vector<uint8_t> Indices; // empty: not indexed
    // Clears.
    uint32_t Flags = 0;
    uint32_t Color = 0;
    float Z = 0.0f;
    uint32_t Stencil = 0;
    std::vector<GfxRect> Rects;

    // Depth or stencil tested or written.
    bool UsesDepth = false;
    GfxDrawTrace Trace;
};

} // namespace platform
