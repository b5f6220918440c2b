#pragma once

#include <cstdint>
#include <vector>

class CIOStream;

// The joints each geometry section may use, mapped to a small number of
// slots the renderer feeds as constants: every palette has W slots, joints
// in increasing order, empty slots (-1) last.
class CBonePalette
{
public:
    static constexpr int32_t kVersion = 1;

    // -1 for a section outside the map.
    int32_t GetPaletteIndex(int32_t section) const;
    // Null for an index outside the palettes.
    const int32_t* GetPalette(int32_t index) const;
    // The slot of the joint in the palette; failing that, the slot in the
    // first other palette holding it (with a message); -1 when none does.
    int32_t FindSlot(int32_t joint, int32_t palette) const;
    CBonePalette* Clone() const;
    void Clear();
    // Reading checks the counts against the data and every map entry
    // against the palettes; a failed read leaves the record as it was.
    bool Serialize(CIOStream& stream, bool write);
    int32_t GetPaletteCount() const { return int32_t(m_Palettes.size()); }

    int32_t m_Version = kVersion;
    int32_t m_Width = 0;
    std::vector<std::vector<int32_t>> m_Palettes; // m_Width entries each
    std::vector<int32_t> m_SectionPalettes;
};
