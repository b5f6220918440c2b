#pragma once

#include <cstdint>

// Converts a width x height rectangle of pixels between formats given by bits
// per pixel and four channel masks (pitches in bytes). Routes, in order:
//  - 32 to 32 bits with equal pitches: each 8-bit channel moves from the
//    lowest bit of its source mask to that of its destination mask (a source
//    without an alpha mask gives alpha 255);
//  - 8 bits with a palette (256 colour words) into 32 bits: each index looks
//    up its colour; transparentIndex (-1: none) gives 0;
//  - 16 into 32 bits: X1R5G5B5 when the source green mask is 0x3E0, else
//    R5G6B5; each field is widened by repeating its top bits (so white stays
//    white) and alpha is 255;
//  - anything else pixel by pixel: fields split by the source masks, widened
//    to 8 bits by repeating their bits (alpha 255 without a source alpha
//    mask) and packed into the destination masks, each channel's top bits.
// False, with a log line, for bits other than 8, 16, 24 or 32, or a source
// the routes cannot read (8 bits without a palette or any mask).
bool ConvertPixelFormat(const void* source, void* destination, uint32_t width, uint32_t height,
                        uint32_t sourcePitch, uint32_t destinationPitch, uint32_t sourceBits,
                        uint32_t sourceRedMask, uint32_t sourceGreenMask, uint32_t sourceBlueMask,
                        uint32_t sourceAlphaMask, uint32_t destinationBits,
                        uint32_t destinationRedMask, uint32_t destinationGreenMask,
                        uint32_t destinationBlueMask, uint32_t destinationAlphaMask,
                        const uint32_t* palette, int32_t transparentIndex);

// Nearest-neighbour resampling: destination pixel (i, j) takes source pixel
// (i * sourceWidth / destinationWidth, j * sourceHeight / destinationHeight),
// both truncated. Pitches are in pixels; each pixel is (bits + 7) / 8 bytes.
void ResampleNearest(const void* source, void* destination, uint32_t sourceWidth,
                     uint32_t sourceHeight, uint32_t sourcePitch, uint32_t destinationWidth,
                     uint32_t destinationHeight, uint32_t destinationPitch, uint32_t bitsPerPixel);
