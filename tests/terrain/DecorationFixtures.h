#pragma once

// Decoration objects for the tests and fuzz seeds: a foliage configuration
// of two types written in code, and the bytes of saved forms.

#include "core/MemoryIOStream.h"
#include "terrain/TerrainDecoration.h"

#include <cstdint>
#include <vector>

namespace decoration_test
{
// Red (two plants, the second absent from the list) and blue (one plant).
inline void FillReader(CTerrainDecorationReader& reader)
{
    auto* red = new CTerrainColorEntry;
    red->m_MapColor = {0, 0, 255, 255};
    red->m_Name = "Meadow";
    red->m_FuelType = 3;
    red->m_EdgeSize = 0.5f;
    auto* grass = new CTerrainDecorationInfo;
    grass->m_MeshName = "plant.mesh";
    grass->m_Density = 0.25f;
    grass->m_ScaleRange = {0.2f, -1.0f, 0.5f};
    grass->m_BaseScale = {1.0f, 2.0f, 3.0f};
    grass->m_PlacementRadius = 0.5f;
    grass->m_PlacementCentre = {0.0f, 0.0f, 0.25f};
    grass->m_ColorRange1 = {10, 20, 30, 255};
    red->AddInfo(grass);
    red->AddInfo(nullptr);
    red->RelinkInfos();
    auto* blue = new CTerrainColorEntry;
    blue->m_MapColor = {255, 0, 0, 255};
    blue->m_Name = "Rocks";
    auto* rock = new CTerrainDecorationInfo;
    rock->m_MeshName = "rock.mesh";
    rock->m_bCastsShadow = 0;
    blue->AddInfo(rock);
    blue->RelinkInfos();
    reader.AddColorEntry(red);
    reader.AddColorEntry(blue);
}

template <typename Element>
std::vector<uint8_t> Saved(Element& element, bool swap = false)
{
    CMemoryIOStream out;
    out.SetByteSwap(swap);
    element.Serialize(out, true);
    return std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize());
}

template <typename Element>
bool Load(Element& element, const std::vector<uint8_t>& bytes, bool swap = false)
{
    CMemoryIOStream in;
    in.SetMemory(bytes.data(), int(bytes.size()), false);
    in.SetByteSwap(swap);
    return element.Serialize(in, false);
}

// Little-endian fields appended to a stream being built by hand.
struct Bytes
{
    std::vector<uint8_t> data;
    Bytes& U8(uint8_t v)
    {
        data.push_back(v);
        return *this;
    }
    Bytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& F(float f)
    {
        uint32_t v;
        static_assert(sizeof(v) == sizeof(f));
        __builtin_memcpy(&v, &f, 4);
        return U32(v);
    }
    Bytes& Str(const char* s)
    {
        U32(uint32_t(__builtin_strlen(s)));
        while (*s)
            data.push_back(uint8_t(*s++));
        return *this;
    }
};
} // namespace decoration_test
