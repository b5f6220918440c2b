#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The sample foliage: the foliage ini and the 16 x 16 foliage map that the
// terrain tests place decorations from and the sample level loads.
namespace datagen
{
constexpr int kFoliageMapSide = 16;
// The map colours of the two foliage types (0xRRGGBB).
constexpr uint32_t kMeadowColour = 0xFF0000u;
constexpr uint32_t kRockColour = 0x0000FFu;

// Two types. "Meadow" (255, 0, 0) has a "Default" plant and two plants on
// plantMesh, the second sparser; "Rocks" (0, 0, 255) one plant on
// rockMesh at base scale 2.
std::string MakeFoliageIni(const std::string& plantMesh, const std::string& rockMesh);
// ARGB texels, row by row: the left half meadow with alpha rising down the
// rows, the lower right quarter rocks at full density, the rest empty.
std::vector<uint32_t> MakeFoliageMap();
// The map as a 32-bit Targa.
std::vector<uint8_t> EncodeFoliageMap();
} // namespace datagen
