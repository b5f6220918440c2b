#pragma once

#include <cstdint>

// The blend and shade tables of palettized decoding, built once for the
// process and only read afterwards.
struct CBlendTables
{
    // blend[a][s][d] = clamp(d + s * a / 32 - d * a / 32, 0, 31), 5-bit
    // channels, alpha 0..31.
    uint8_t blend[32][32][32];
    // shade[l][c] = (31 - l) * c / 32: channel c darkened by shadow level l.
    uint8_t shade[32][32];
    // Squares of channel differences -63..63, index d + 63.
    uint32_t square[127];
};

const CBlendTables& BuildBlendTables();

// The writers that turn one decoded span into pixels of one surface format.
// They are chosen per blit (SelectSpanWriter) and carried with it, so
// decodes on several threads never share a selection.
struct CSpanWriter
{
    const uint16_t* palette = nullptr; // 256 entries
    const CBlendTables* tables = nullptr;
    int bytesPerPixel = 0;
    void (*literal)(const CSpanWriter&, uint8_t* dst, const uint8_t* indices, int n) = nullptr;
    void (*run)(const CSpanWriter&, uint8_t* dst, uint8_t index, int n) = nullptr;
    // The colour on the first, third, ... pixel; the others untouched.
    void (*stipple)(const CSpanWriter&, uint8_t* dst, uint8_t index, int n) = nullptr;
    // n (index, alpha) pairs.
    void (*translucent)(const CSpanWriter&, uint8_t* dst, const uint8_t* pairs, int n) = nullptr;
    void (*shade)(const CSpanWriter&, uint8_t* dst, const uint8_t* levels, int n) = nullptr;
    void (*shadeRun)(const CSpanWriter&, uint8_t* dst, uint8_t level, int n) = nullptr;
};

// The writers for a surface of 15, 16, 24 or 32 bits (32 with clear puts
// the alpha in the top bits). False for any other depth.
bool SelectSpanWriter(int bits, bool clear, const uint16_t* palette, CSpanWriter& out);
