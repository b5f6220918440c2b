/*
 * Turns colour arrays into full 256-entry palettes and shares equal ones between callers by
 * counting their uses. AddPalette builds a record through ConvertPaletteEntries, looks for its
 * equal with ComparePalettes, and stores it only when none is found. The slot it answers is the
 * number the other methods take. A release lowers the count and moves nothing, so the numbers held
 * by other callers stay valid.
 */
#include "render/PaletteStore.h"

#include "platform/DebugPrint.h"
#include "platform/gfx/GfxDevice.h"

#include <cstring>

void ConvertPaletteEntries(platform::GfxPaletteEntry* output, int32_t count, const uint8_t* colours)
{
    if (count < 1 || !colours)
        count = 0;
    if (count > 256)
        count = 256;
    for (int32_t i = 0; i < count; ++i)
    {
        output[i].Red = colours[i * 4 + 2];
        output[i].Green = colours[i * 4 + 1];
        output[i].Blue = colours[i * 4 + 0];
        output[i].Flags = 255;
    }
    // The colours here stay as the caller left them, so AddPalette passes a zeroed record;
    // leftover bytes would make equal palettes compare as different.
    for (int32_t i = count; i < 256; ++i)
        output[i].Flags = 255;
}

// Compares bytes, not counts: 16 colours equal a 256-colour palette that continues them with 240
// black ones.
bool ComparePalettes(const platform::GfxPaletteEntry* a, const platform::GfxPaletteEntry* b)
{
    return std::memcmp(a, b, sizeof(platform::GfxPaletteEntry) * 256) == 0;
}

int32_t CPaletteStore::AddPalette(int32_t count, const uint8_t* colours,
                                  platform::CGfxDevice* device)
{
    Record* record = new Record(); // entries start black, flags 0
    ConvertPaletteEntries(record->m_Entries, count, colours);

    // Slots with a count of 0 are searched too, so a released palette is revived in place, without
    // another send to the device.
    for (size_t slot = 0; slot < m_Records.size(); ++slot)
    {
        if (ComparePalettes(m_Records[slot]->m_Entries, record->m_Entries))
        {
            ++m_Records[slot]->m_Count;
            delete record;
            return int32_t(slot);
        }
    }
    size_t slot = m_Records.size();
    // The lowest unused slot is taken before the store grows: with counts 1, 0, 0 the new palette
    // goes to slot 1.
    for (size_t s = 0; s < m_Records.size(); ++s)
    {
        if (m_Records[s]->m_Count < 1)
        {
            slot = s;
            break;
        }
    }
    if (slot < m_Records.size())
    {
        delete m_Records[slot];
        m_Records[slot] = record;
    }
    else
    {
        m_Records.push_back(record);
    }
    record->m_Count = 1;
    if (device)
        device->SetPaletteEntries(uint32_t(slot), record->m_Entries);
    return int32_t(slot);
}

void CPaletteStore::ReleasePalette(int32_t slot)
{
    if (slot < 0 || size_t(slot) >= m_Records.size())
    {
        DebugPrintf("Removing an invalid Palette.\n");
        return;
    }
    --m_Records[size_t(slot)]->m_Count;
}

bool CPaletteStore::CopyPalette(int32_t slot, void* output) const
{
    if (slot < 0 || size_t(slot) >= m_Records.size() || !output)
        return false;
    std::memcpy(output, m_Records[size_t(slot)]->m_Entries, sizeof(Record::m_Entries));
    return true;
}

void CPaletteStore::SelectPalette(platform::CGfxDevice* device, int32_t slot)
{
    if (device && slot >= 0)
        device->SetCurrentTexturePalette(uint32_t(slot));
}

void CPaletteStore::Clear()
{
    for (Record* record : m_Records)
        delete record;
    m_Records.clear();
}

int32_t CPaletteStore::GetCount(int32_t slot) const
{
    return slot >= 0 && size_t(slot) < m_Records.size() ? m_Records[size_t(slot)]->m_Count : -1;
}
