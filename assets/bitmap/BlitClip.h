#pragma once

#include "assets/bitmap/OMBitmap.h"

#include <algorithm>

// Clips a one-to-one copy: a negative corner of either rectangle moves the
// other by the same amount, the source is cut to its bitmap and the
// destination to its surface, and the source is then cut to the
// destination's size. False when nothing is left.
inline bool ClipOneToOne(OMRect& src, OMRect& dst, int srcWidth, int srcHeight, int dstWidth,
                         int dstHeight)
{
    if (dst.x0 < 0)
    {
        src.x0 -= dst.x0;
        dst.x0 = 0;
    }
    if (dst.y0 < 0)
    {
        src.y0 -= dst.y0;
        dst.y0 = 0;
    }
    if (src.x0 < 0)
    {
        dst.x0 -= src.x0;
        src.x0 = 0;
    }
    if (src.y0 < 0)
    {
        dst.y0 -= src.y0;
        src.y0 = 0;
    }
    src.x1 = std::min(src.x1, srcWidth - 1);
    src.y1 = std::min(src.y1, srcHeight - 1);
    dst.x1 = std::min(dst.x1, dstWidth - 1);
    dst.y1 = std::min(dst.y1, dstHeight - 1);
    src.x1 = std::min(src.x1, src.x0 + (dst.x1 - dst.x0));
    src.y1 = std::min(src.y1, src.y0 + (dst.y1 - dst.y0));
    return src.x1 >= src.x0 && src.y1 >= src.y0 && dst.x0 < dstWidth && dst.y0 < dstHeight;
}

inline bool RectOutside(const OMRect& r, int width, int height)
{
    return r.x1 < 0 || r.y1 < 0 || r.x0 >= width || r.y0 >= height || r.x1 < r.x0 || r.y1 < r.y0;
}
