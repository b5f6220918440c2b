#pragma once

#include <cstdint>

// The index of the palette entry nearest to a colour: the least squared
// distance over the four 8-bit channels, the first entry on a tie. A colour
// whose alpha is 0 is matched as 0 (transparent black), whatever its other
// channels hold. -1 for an empty palette.
int32_t FindNearestPaletteColor(const uint32_t* entries, uint32_t entryCount, uint32_t color);
