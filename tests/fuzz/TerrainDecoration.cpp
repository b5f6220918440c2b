// Reads one placed decoration from arbitrary bytes, in both byte orders,
// while a patch grid with a foliage configuration is being loaded (its
// plant meshes are not in any data set): a decoration that reads has a
// finite size and writes a form that reads back.
#include "terrain/TerrainDecoration.h"
#include "core/MemoryIOStream.h"
#include "terrain/RenderablePatchGrid.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
CRenderablePatchGrid& GridWithPlants()
{
    static CRenderablePatchGrid* grid = []
    {
        auto* made = new CRenderablePatchGrid(1, 0, 16, 9, 8, 8, false, 1);
        auto* reader = new CTerrainDecorationReader;
        auto* entry = new CTerrainColorEntry;
        entry->m_MapColor = {0, 0, 255, 255};
        auto* info = new CTerrainDecorationInfo;
        info->m_MeshName = "plant.mesh";
        entry->AddInfo(info);
        entry->RelinkInfos();
        reader->AddColorEntry(entry);
        made->SetDecorationReader(reader);
        return made;
    }();
    return *grid;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 12))
        return 0;
    CRenderablePatchGrid* previous = SetPatchGridBeingLoaded(&GridWithPlants());
    fuzz_support::ForEachByteOrder(
        data, size,
        [&](CMemoryIOStream& stream, bool swap)
        {
            CTerrainDecoration decoration;
            if (!decoration.Serialize(stream, false))
                return;
            if (decoration.GetInstance())
                fuzz_support::Fail("an instance without its mesh");
            (void)swap;
            CTerrainDecoration again;
            const std::vector<uint8_t> written =
                fuzz_support::WrittenBytes(decoration, swap, "a decoration was not written");
            CMemoryIOStream in;
            in.SetMemory(written.data(), int(written.size()), false);
            in.SetByteSwap(swap);
            if (!again.Serialize(in, false))
                fuzz_support::Fail("a written decoration does not read");
            if (std::isfinite(decoration.m_Scale) && !(again.m_Scale == decoration.m_Scale))
                fuzz_support::Fail("the scale changed on the way");
        });
    SetPatchGridBeingLoaded(previous);
    return 0;
}
