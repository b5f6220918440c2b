// Fuzz target: the patch grid loads its lightmap tiles from an archive of
// arbitrary bytes. A load that succeeds leaves tiles that sample and write
// back; one that fails leaves no lightmaps.
#include "core/Files.h"
#include "terrain/GridStructure.h"
#include "terrain/RenderablePatchGrid.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x40000)
        return 0;
    const std::string folder = fuzz_support::TempFolder().string();
    const std::string archive = folder + "/Terrain.lmp";
    if (!SaveFile(archive.c_str(), data, uint32_t(size)))
        return 0;

    // Two flat squares side by side: x 0..6, y 0..3.
    CRenderablePatchGrid grid(2, 0, 64, 25, 8, 8, false, 4);
    std::vector<CVector3> points;
    for (int y = 0; y <= 3; ++y)
        for (int x = 0; x <= 6; ++x)
            points.push_back({float(x), float(y), 0.0f});
    static_cast<CGridStructureBase*>(grid.GetGridStructure())
        ->SetFromControlPoints(points.data(), 2, 1);
    grid.RebuildTree();

    const bool loaded = grid.LoadLightmaps(archive.c_str(), -1, -1, -1, false);
    if (loaded != grid.AreLightmapsLoaded() || loaded == grid.GetLightmapTiles().empty())
        fuzz_support::Fail("the load's answer does not match the tiles it left");
    if (!loaded)
        return 0;
    for (const float x : {0.0f, 3.0f, 6.0f, 7.0f})
        grid.GetLightingColorAt({x, 1.5f, 0.0f});
    const std::string again = folder + "/Again.lmp";
    if (!grid.WriteLightmapArchive(again.c_str()))
        fuzz_support::Fail("loaded tiles do not write back");
    if (!grid.LoadLightmaps(again.c_str(), -1, -1, -1, false))
        fuzz_support::Fail("written tiles do not load back");
    return 0;
}
