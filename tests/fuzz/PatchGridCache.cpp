// Reads the patch grid's saved form (the ground cache's body) from
// arbitrary bytes: version 6 and the old versions 0 to 5 with their patch
// quadtree, in both byte orders. A grid that reads answers surface queries
// and writes a form that reads back.
#include "core/MemoryIOStream.h"
#include "terrain/RenderablePatchGrid.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 17))
        return 0;
    fuzz_support::ForEachByteOrder(
        data, size,
        [&](CMemoryIOStream& stream, bool swap)
        {
            CRenderablePatchGrid grid(4, 1, 64, 25, 4, 8, false, 4);
            if (!grid.Serialize(stream, false))
            {
                if (GetPatchGridBeingLoaded() != nullptr)
                    fuzz_support::Fail("a refused read left the grid published");
                return;
            }
            if (grid.GetSquareRecordCount() != grid.GetSquareCount())
                fuzz_support::Fail("the square records do not match the squares");
            for (int32_t i = 0; i < grid.GetSquareCount() && i < 16; ++i)
                grid.GetSquare(i)->EvaluateSurfacePoint(0.5f, 0.5f);
            if (CPatchNode* root = grid.GetRoot())
            {
                const CBox box = root->GetBox();
                grid.GetSurfacePoint((box.min.x + box.max.x) * 0.5f,
                                     (box.min.y + box.max.y) * 0.5f);
                CGroundDrawInterface object;
                grid.RegisterGroundDrawObject(&object, box, false, true);
                grid.UnregisterGroundDrawObject(&object);
            }
            const std::vector<uint8_t> written =
                fuzz_support::WrittenBytes(grid, swap, "a grid read was not written");
            CRenderablePatchGrid again(4, 1, 64, 25, 4, 8, false, 4);
            CMemoryIOStream reread;
            reread.SetMemory(written.data(), int(written.size()), false);
            reread.SetByteSwap(swap);
            if (!again.Serialize(reread, false))
                fuzz_support::Fail("a written grid does not read back");
        });
    return 0;
}
