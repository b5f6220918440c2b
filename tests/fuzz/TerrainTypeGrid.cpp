// Reads a terrain type grid from arbitrary bytes, in both byte orders: a
// refused form leaves the grid as it was, and a grid that reads answers its
// queries inside its arrays and writes a form that reads back the same.
#include "terrain/TerrainTypeGrid.h"
#include "core/MemoryIOStream.h"
#include "terrain/PatchGroup.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    fuzz_support::ForEachByteOrder(
        data, size,
        [&](CMemoryIOStream& stream, bool swap)
        {
            CTerrainTypeGrid grid;
            grid.Resize(1, 2);
            grid.SetSquareType(0, 1, 7, false, true);
            if (!grid.Serialize(stream, false))
            {
                if (grid.GetWidth() != 1 || grid.GetHeight() != 2 || grid.GetType(0, 1) != 7)
                    fuzz_support::Fail("a refused form changed the grid");
                return;
            }
            if (grid.GetWidth() < 0 || grid.GetHeight() < 0)
                fuzz_support::Fail("a read grid has a negative side");
            CPatchGroup group; // no terrain: only spatial placement reaches squares
            uint8_t types[4];
            float weights[4];
            const CVector3 corners[] = {
                {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.5f, 0.25f, 0.0f}};
            for (const CVector3& unit : corners)
            {
                const CVector3 world = grid.GetUnitToWorld().TransformPoint(unit);
                grid.GetBlendedTypesAt(world, group, nullptr, types, weights);
                grid.SampleLightLattice(world, group);
            }
            if (grid.GetWidth() > 0 && grid.GetHeight() > 0)
            {
                grid.SetSquareType(-1, grid.GetHeight(), 3, true, true, &group);
                grid.ResizeKeepingContents(grid.GetWidth() + 1, 1);
            }
            fuzz_support::ExpectStableRewrite(grid, swap, "a grid read was not written",
                                              "a written grid does not read back",
                                              "a grid read back writes other bytes");
        });
    return 0;
}
