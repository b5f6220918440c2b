// A ground cache file as the level reads it while it makes its patch
// terrain: the header, then the grid's saved form, through the compressed
// file stream. Trusted without checking the sources (every header that reads
// hands the rest to the grid) and checked against them. Whatever the bytes,
// the level ends with a grid: read from the cache, or built from its height
// map when the cache is refused.

#include "core/Files.h"
#include "level/GameLevel.h"
#include "terrain/RenderablePatchGrid.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// A level whose text is set without loading the rest of it.
class CGroundCacheLevel : public CGameLevel
{
public:
    explicit CGroundCacheLevel(const std::string& text) { m_LevelText = text; }
};

// A 3 x 3 uncompressed 32-bit Targa: the smallest height map the grid
// builds from.
std::vector<uint8_t> GroundCacheHeightMap()
{
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = 3;
    bytes[14] = 3;
    bytes[16] = 32;
    bytes[17] = 0x28;
    for (int i = 0; i < 9; ++i)
        bytes.insert(bytes.end(), {uint8_t(i * 20), uint8_t(i * 20), uint8_t(i * 20), 255});
    return bytes;
}

const std::string& GroundCacheFolder()
{
    static const std::string folder = []
    {
        const std::string path = fuzz_support::TempFolder().string() + "/levelgroundcache/";
        CreateDirectoryPath(path.c_str());
        const std::vector<uint8_t> heights = GroundCacheHeightMap();
        SaveFile((path + "height.tga").c_str(), heights.data(), uint32_t(heights.size()));
        return path;
    }();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    fuzz_support::AnswerMessageBoxes();
    const std::string& folder = GroundCacheFolder();
    const std::string cache = folder + "ground.cache";
    if (!SaveFile(cache.c_str(), data, uint32_t(size)))
        return 0;
    for (const char* keep : {"false", "true"})
    {
        const std::string text =
            "ProceduralTerrain = " + folder + "height.tga\n" + "ProceduralGroundCache = " + cache +
            "\n" + "KeepGroundCacheCurrent = " + keep + "\n" +
            "PatchDimensions = 8, 8, 1\nPatchSize = 2, 2\n" + "PatchNumSections = 4\n";
        CGroundCacheLevel level(text);
        level.CreatePatchTerrain();
        CRenderablePatchGrid* grid = level.GetPatchGrid();
        if (!grid)
            fuzz_support::Fail("the level has no patch terrain");
        if (!CGameLevel::WasPatchTerrainFromCache() && grid->GetSquareCount() <= 0)
            fuzz_support::Fail("a refused cache left the grid unbuilt");
        if (grid->GetSquareRecordCount() != grid->GetSquareCount())
            fuzz_support::Fail("the square records do not match the squares");
    }
    return 0;
}
