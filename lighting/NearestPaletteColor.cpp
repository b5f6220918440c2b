/*
 * Linear scan of a palette that scores each entry against the colour and stops early at an exact
 * match.
 */
#include "lighting/NearestPaletteColor.h"

int32_t FindNearestPaletteColor(const uint32_t* entries, uint32_t entryCount, uint32_t color)
{
    if (!entries || entryCount == 0)
        return -1;
    // Only the searched colour is normalised; palette entries are compared as stored.
    if ((color >> 24) == 0)
        color = 0;
    int32_t best = 0;
    uint32_t bestDistance = UINT32_MAX;
    for (uint32_t i = 0; i < entryCount; ++i)
    {
        uint32_t distance = 0;
        for (int shift = 0; shift < 32; shift += 8)
        {
            const int32_t d =
                int32_t((entries[i] >> shift) & 0xFF) - int32_t((color >> shift) & 0xFF);
            // The sum peaks at 4 * 255 * 255 = 260100, so it cannot overflow and entry 0 always
            // replaces the UINT32_MAX start.
            distance += uint32_t(d * d);
        }
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = int32_t(i);
            if (distance == 0)
                break;
        }
    }
    return best;
}
