#pragma once

#include "assets/bitmap/OMBitmap.h"

#include <cstdint>

class OMGenericDibImpl;
struct CBitmapSurfaceDesc;

// The blits of 2D text: white text is drawn into a shared 24-bit scratch
// bitmap at 1, 2 or 4 times the target's size, reduced to an 8-bit coverage
// plane (the scratch bitmap's alpha plane, one byte per pixel, rows as long
// as the bitmap is wide; 0 no ink, 255 full ink), then a colour is blended
// through the coverage into a 15-, 16-, 24- or 32-bit surface.
//
// Every routine works from the first row and column of the scratch bitmap
// and of the plane; the rectangle (inclusive, in scratch pixels) gives only
// the size, except the blend's destination. Rectangles larger than the
// scratch bitmap are cut to it.

// Zeroes the area the reduction for scale shift `shift` will read.
void ClearScratchArea(OMGenericDibImpl& scratch, const OMRect& rect, int32_t shift);
// Scale shift 0, 1 and 2: coverage from 1, 2 x 2 or 4 x 4 scratch pixels.
void ReduceCoverage1(OMGenericDibImpl& scratch, const OMRect& rect);
void ReduceCoverage2(OMGenericDibImpl& scratch, const OMRect& rect);
void ReduceCoverage4(OMGenericDibImpl& scratch, const OMRect& rect);
// Blends colour 0x00RRGGBB through the coverage plane into the target's
// destination rectangle, clipped to the target.
void BlendCoverage(const OMGenericDibImpl& scratch, const CBitmapSurfaceDesc& target,
                   const OMRect& destination, uint32_t colour);
