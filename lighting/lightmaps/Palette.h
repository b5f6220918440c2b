#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// Colours here are 32-bit words: blue in bits 0-7, green 8-15, red 16-23,
// alpha 24-31. The distance of two colours is the sum of the squared
// differences of their four channels.

// A palette of up to 256 colours for 8-bit texels.
class CColorPalette
{
public:
    CColorPalette() = default;
    explicit CColorPalette(std::vector<uint32_t> colors) : m_Colors(std::move(colors)) {}

    // The index of the entry nearest the colour, the first on a tie; a
    // colour whose alpha is 0 is matched as 0. -1 for an empty palette.
    int32_t FindNearest(uint32_t color) const;

    uint32_t GetCount() const { return uint32_t(m_Colors.size()); }
    const std::vector<uint32_t>& GetColors() const { return m_Colors; }

private:
    std::vector<uint32_t> m_Colors;
};

// Counts the colours of 32-bit images and reduces them to a palette of the
// images' own colours, merging the cheapest colour (distance to its nearest
// neighbour times its count) into that neighbour until few enough remain.
class CPaletteBuilder
{
public:
    // `stride` is the distance between rows in bytes. A pixel whose alpha
    // is below 4 counts as 0.
    void AddPixels(const uint32_t* pixels, uint32_t width, uint32_t height, uint32_t stride);
    // Fewer colours than `count`: all of them in ascending order; else
    // `count` of them, the costliest first.
    std::unique_ptr<CColorPalette> BuildPalette(uint32_t count) const;

    const std::map<uint32_t, uint32_t>& GetHistogram() const { return m_Histogram; }

private:
    std::map<uint32_t, uint32_t> m_Histogram; // colour -> pixels
};
