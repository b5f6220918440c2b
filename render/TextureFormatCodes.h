#pragma once

#include <cstdint>

// Texture formats by their Direct3D 9 codes, as the rasterizer takes them
// (CreateCustomTextureWithFormats and the texture descriptions). One list,
// so that files sharing a unity batch never define the same name twice.
constexpr uint32_t kFormatR8G8B8 = 20;
constexpr uint32_t kFormatA8R8G8B8 = 21;
constexpr uint32_t kFormatX8R8G8B8 = 22;
constexpr uint32_t kFormatR5G6B5 = 23;
constexpr uint32_t kFormatX1R5G5B5 = 24;
constexpr uint32_t kFormatA4R4G4B4 = 26;
constexpr uint32_t kFormatA8R3G3B2 = 29;
constexpr uint32_t kFormatX4R4G4B4 = 30;
constexpr uint32_t kFormatP8 = 41;
constexpr uint32_t kFormatDXT3 =
    uint32_t('D') | uint32_t('X') << 8 | uint32_t('T') << 16 | uint32_t('3') << 24;
