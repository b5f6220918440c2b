// Seeds for the foliage configuration's reader and the decoration's, written
// by the objects themselves in both byte orders.

#include "core/MemoryIOStream.h"
#include "terrain/TerrainDecoration.h"
#include "tests/fuzz/seeds/SeedWriter.h"

#include <cstring>
#include <vector>

namespace
{
// Red with two plants (the second absent), blue with one.
void FillReader(CTerrainDecorationReader& reader)
{
    // Colours are given as blue, green, red, alpha, so {0, 0, 255, 255} is the red entry.
    auto* red = new CTerrainColorEntry;
    red->m_MapColor = {0, 0, 255, 255};
    red->m_Name = "Meadow";
    auto* grass = new CTerrainDecorationInfo;
    grass->m_MeshName = "plant.mesh";
    grass->m_ScaleRange = {0.2f, -1.0f, 0.5f};
    grass->m_PlacementRadius = 0.5f;
    red->AddInfo(grass);
    red->AddInfo(nullptr);
    // Called once both slots are filled, the empty one included.
    red->RelinkInfos();
    auto* blue = new CTerrainColorEntry;
    blue->m_MapColor = {255, 0, 0, 255};
    auto* rock = new CTerrainDecorationInfo;
    rock->m_MeshName = "rock.mesh";
    blue->AddInfo(rock);
    blue->RelinkInfos();
    reader.AddColorEntry(red);
    reader.AddColorEntry(blue);
}

// Works for any type whose Serialize takes a stream and a flag that is true for writing. The byte
// order has to be set before the element is written.
template <typename Element>
std::vector<uint8_t> Saved(Element& element, bool swap = false)
{
    CMemoryIOStream out;
    out.SetByteSwap(swap);
    element.Serialize(out, true);
    return std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize());
}

// Shifts the value out lowest byte first, so the result is the same on any host: 0xFFFF0000
// becomes 00 00 FF FF.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
} // namespace

FUZZ_SEEDS(TerrainDecorationReader)
{
    CTerrainDecorationReader full;
    FillReader(full);
    full.SetMapName("maps/foliage.tga");
    CTerrainDecorationReader empty;
    seeds.push_back({"two-types", Saved(full)});
    seeds.push_back({"two-types-swapped", Saved(full, true)});
    seeds.push_back({"empty", Saved(empty)});
}

FUZZ_SEEDS(TerrainDecoration)
{
    CTerrainDecorationReader reader;
    FillReader(reader);
    CTerrainDecoration bare;
    bare.m_Scale = 1.5f;
    bare.SetTint({10, 20, 30, 40});
    seeds.push_back({"no-info", Saved(bare)});
    CTerrainDecoration planted;
    // Entry 1 is the blue one, added second, and its first info is the rock. The reader is
    // declared before the decoration and so outlives it.
    planted.SetInfo(reader.GetColorEntry(1)->GetInfo(0));
    planted.m_Scale = 0.75f;
    seeds.push_back({"with-info", Saved(planted)});
    seeds.push_back({"with-info-swapped", Saved(planted, true)});
    // A decoration with its instance's transform (version 1 form kept as
    // written by hand: tint, key, index, has-instance, twelve floats).
    std::vector<uint8_t> v1 = {0x80, 1};
    Put32(v1, 0xFFFFFFFFu);
    // This key gives the bytes 00 00 FF FF, the red entry's colour.
    Put32(v1, 0xFFFF0000u);
    Put32(v1, 0);
    v1.push_back(1);
    // Three rows of three floats come first, with a 2 that stretches the second axis, then the
    // position 4, 5, 6. The whole seed is 2 + 12 + 1 + 48 = 63 bytes.
    for (float f : {1.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 1.0f, 4.0f, 5.0f, 6.0f})
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Put32(v1, bits);
    }
    seeds.push_back({"version1-instance", v1});
}
