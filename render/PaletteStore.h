#pragma once

#include "platform/gfx/GfxTypes.h"

#include <cstdint>
#include <vector>

namespace platform
{
class CGfxDevice;
}

// The rasterizer's 256-entry texture palettes. A palette's slot in the store
// is also its device palette number; equal palettes share one slot, counted.
// A slot whose count fell below 1 keeps its colours until a different
// palette takes it.
class CPaletteStore
{
public:
    struct Record
    {
        platform::GfxPaletteEntry m_Entries[256];
        int32_t m_Count = 0;
    };

    CPaletteStore() = default;
    ~CPaletteStore() { Clear(); }
    CPaletteStore(const CPaletteStore&) = delete;
    CPaletteStore& operator=(const CPaletteStore&) = delete;

    // colours: `count` 4-byte values stored blue, green, red, alpha. Answers
    // the palette's slot, sending it to the device (when there is one) when
    // it is new there.
    int32_t AddPalette(int32_t count, const uint8_t* colours, platform::CGfxDevice* device);
    void ReleasePalette(int32_t slot);
    // Copies the slot's 1024 entry bytes; false for a slot outside the store.
    bool CopyPalette(int32_t slot, void* output) const;
    static void SelectPalette(platform::CGfxDevice* device, int32_t slot);
    // Deletes every palette.
    void Clear();

    size_t GetSlotCount() const { return m_Records.size(); }
    // The slot's count, -1 outside the store.
    int32_t GetCount(int32_t slot) const;

private:
    std::vector<Record*> m_Records;
};

// Entries 0 to count - 1 from the colours (red, green, blue, flags 255; the
// colours' alpha is not used); later entries only get flags 255. count is
// held to 0..256.
void ConvertPaletteEntries(platform::GfxPaletteEntry* output, int32_t count,
                           const uint8_t* colours);
bool ComparePalettes(const platform::GfxPaletteEntry* a, const platform::GfxPaletteEntry* b);
