// The ground info file of a level: whatever it holds, loading the texture
// sets of a 3 x 3 type grid (squares of types 0, 1 and 2) gives at most 255
// sets, ground lists of at most four entries and mask lists of at most 255,
// a draw order that lists every set once with its rank as the inverse, and
// a composed patch whose quads are whole and belong to loaded sets. The
// file may name the target's own textures in "t/".

#include "assets/SourceDataSet.h"
#include "mesh/Material.h"
#include "render/RasterizerInterface.h"
#include "terrain/PatchGroup.h"
#include "terrain/PatchTextureSet.h"
#include "terrain/TerrainTypeGrid.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{
// Calls `paint` with the column and row of each texel of a 16 x 16 image. It is a plain function
// pointer, so the lambdas passed in must capture nothing.
void WriteGroundInfoTexture(const std::filesystem::path& path,
                            uint32_t (*paint)(uint32_t, uint32_t))
{
    std::vector<uint32_t> pixels(16 * 16);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            pixels[y * 16 + x] = paint(x, y);
    CMaterial material;
    // The masks put alpha in the top byte, then red, green and blue, so 0xFFFF0000 is opaque red.
    material.InitFromPixels(pixels.data(), 4, 16, 16, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0,
                            "fuzz");
    material.WriteTarga(path.string().c_str(), false, 0);
}

void CheckGroundInfoLists(const CPatchTextureSet& set)
{
    if (set.m_GroundTextures.size() > 4)
        fuzz_support::Fail("more than four ground textures");
    for (const std::vector<CPatchTextureEntry>* list :
         {&set.m_CornerBlends, &set.m_InvCornerBlends, &set.m_EdgeBlends, &set.m_DoubleCornerBlends,
          &set.m_DoubleInvCornerBlends, &set.m_FullMasks})
        if (list->size() > CPatchTextureSet::kMaxMaskEntries)
            fuzz_support::Fail("a mask list past its cap");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path root = fuzz_support::TempFolder() / "groundinfo";
    // Runs on the first input only; the textures then stay in the process's temporary folder for
    // later runs.
    static const bool written = [&]
    {
        std::filesystem::create_directories(root / "t");
        WriteGroundInfoTexture(root / "t/red.tga", [](uint32_t, uint32_t) { return 0xFFFF0000u; });
        // The left eight columns are white at alpha 0x40, the right eight opaque white.
        WriteGroundInfoTexture(root / "t/clear.tga",
                               [](uint32_t x, uint32_t) { return x < 8 ? 0x40FFFFFFu : ~0u; });
        WriteGroundInfoTexture(root / "t/full.tga", [](uint32_t, uint32_t) { return ~0u; });
        // Only the quarter with x from 8 and y below 8 is opaque, 64 of 256 texels; the rest is
        // white with zero alpha.
        WriteGroundInfoTexture(root / "t/corner.tga", [](uint32_t x, uint32_t y)
                               { return x >= 8 && y < 8 ? ~0u : 0x00FFFFFFu; });
        return true;
    }();
    (void)written;
    {
        // Truncating drops the previous input, and the block closes the file so that its bytes are
        // on disk before the grid loads it.
        std::ofstream file(root / "Ground.ini", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::filesystem::path previous = std::filesystem::current_path();
    // Relative names such as "Ground.ini" and "t/red.tga" resolve against this folder. The old one
    // is put back at the end, while a failed check aborts the process.
    std::filesystem::current_path(root);
    {
        CSourceDataSet dataSet;
        CTerrainTypeGrid grid;
        grid.Resize(3, 3);
        // The types run diagonally: 0 1 2, then 1 2 0, then 2 0 1, so squares that share an edge
        // always differ in type.
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 3; ++x)
                grid.SetSquareType(x, y, uint8_t((x + y) % 3), false, false);
        // The parity of the input's size picks the last argument, so inputs reach both settings:
        // 10 bytes give true, 11 give false.
        grid.LoadTextureSets("Ground.ini", false, size % 2 == 0);

        const size_t sets = size_t(grid.GetTextureSetCount());
        if (sets > 255)
            fuzz_support::Fail("more than 255 texture sets");
        // This is a copy, because it is sorted further down; the rank check needs it still in draw
        // order.
        std::vector<uint32_t> order = grid.GetDrawOrder();
        if (order.size() != sets || grid.GetDrawRank().size() != sets)
            fuzz_support::Fail("a draw order that does not list every set");
        // The range test comes first, so a bad set number never indexes the ranks. For example,
        // order {2, 0, 1} needs ranks {1, 2, 0}: set 2 is drawn first, so its rank is 0.
        for (size_t rank = 0; rank < order.size(); ++rank)
            if (order[rank] >= sets || grid.GetDrawRank()[order[rank]] != rank)
                fuzz_support::Fail("a draw rank that is not the order's inverse");
        // Sorting brings equal entries together. With as many entries as sets and each in range,
        // no repeat means that every set is listed.
        std::sort(order.begin(), order.end());
        if (std::adjacent_find(order.begin(), order.end()) != order.end())
            fuzz_support::Fail("a set drawn twice");
        for (size_t i = 0; i < sets; ++i)
            CheckGroundInfoLists(*grid.GetTextureSet(int32_t(i)));

        CPatchGroup group;
        grid.SetMapping(CTerrainTypeGrid::MappingSpatial);
        grid.SetBounds({{0.0f, 0.0f, 0.0f}, {9.0f, 9.0f, 1.0f}});
        CTerrainPatch patch;
        // The patch spans the same 9 by 9 area as the grid's bounds.
        patch.m_Box = {{0.0f, 0.0f, 0.0f}, {9.0f, 9.0f, 0.0f}};
        std::vector<CPatchLayerQuads> layers;
        std::vector<CQuadVertex> quads;
        grid.BuildPatchQuads(group, {}, patch, layers, quads);
        if (quads.size() % 4)
            fuzz_support::Fail("a quad of fewer than four vertices");
        // A layer counts in quads, four vertices each: first 2 and count 3 need at least 20
        // vertices.
        for (const CPatchLayerQuads& layer : layers)
            if (layer.m_Set >= sets || size_t(layer.m_First + layer.m_Count) * 4 > quads.size())
                fuzz_support::Fail("a layer outside the sets or the quads");
    }
    // Atlases the input named stay out of the next run.
    std::error_code error;
    // `rfind` from position 0 matches only at the start of the name. This follows the block above,
    // so the grid and its sets are already gone when the files are removed.
    for (const auto& entry : std::filesystem::directory_iterator(root / "t", error))
        if (entry.path().filename().string().rfind("PACKED_", 0) == 0)
            std::filesystem::remove(entry.path(), error);
    std::filesystem::current_path(previous);
    return 0;
}
