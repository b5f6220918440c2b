// Seeds for the patch group's reader, written by the group itself: small
// terrains heights-only and with full points, with and without lock
// counters, in both byte orders; and for the terrain type grid's reader,
// written by the grid in each mapping mode; and for the grass's parameter
// record, as text and as the parameter manager writes it in binary; and
// for the patch grid's saved form, version 6 as the grid writes it and the
// old versions as the test writer of the old forms writes them.

#include "assets/ParamManager.h"
#include "core/MemoryIOStream.h"
#include "terrain/GridStructure.h"
#include "terrain/GroundDetailDefs.h"
#include "terrain/PatchGroup.h"
#include "terrain/RenderablePatchGrid.h"
#include "terrain/TerrainDecoration.h"
#include "terrain/TerrainTypeGrid.h"
#include "tests/fuzz/seeds/SeedWriter.h"
#include "tests/support/LegacyPatchCacheWriter.h"

#include <string>
#include <vector>

namespace
{
// Each helper here fills a small terrain object with values from modulo formulas, serializes it to
// a memory stream and returns the bytes, so a seed depends only on the helper's arguments. The
// control points form a lattice of 3w + 1 by 3h + 1, because neighbouring patches share their edge
// points: a 2 x 1 group has 7 x 4 = 28. The old cache forms are put together from separately
// written parts, a type grid and a tree, before the test writer wraps them. Byte swapping is set
// on the stream before anything is written.
std::vector<uint8_t> WriteGroup(uint32_t w, uint32_t h, bool full, bool locks, bool direct,
                                bool swap)
{
    CPatchGroup group;
    auto& grid = *static_cast<CGridStructureBase*>(group.GetGridStructure());
    grid.SetLocksEnabled(locks);
    std::vector<CVector3> points;
    for (uint32_t j = 0; j <= 3 * h; ++j)
        for (uint32_t i = 0; i <= 3 * w; ++i)
            points.push_back({float(i) * 2.0f, float(j) * 2.0f, 0.5f * float((i * 3 + j * 5) % 7)});
    grid.SetFromControlPoints(points.data(), w, h);
    grid.SetFullPoints(full);
    if (locks)
        grid.LockCell(0);
    group.SetDirectGrid(direct);
    // The 1/6 factors match the patch size: three steps of 2 units make a patch 6 units wide.
    group.SetMapping(0.0f, 0.0f, 1.0f / 6.0f, 0.0f, 0.0f, 1.0f / 6.0f);
    CMemoryIOStream out;
    out.SetByteSwap(swap);
    group.Serialize(out, true);
    return std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize());
}
} // namespace

// The arguments after the size are full points, locks, direct grid and byte swap. The 0 x 0 group
// still passes one control point, since the point loops include both ends.
FUZZ_SEEDS(PatchGroup)
{
    seeds.push_back({"heights-2x1", WriteGroup(2, 1, false, true, true, false)});
    seeds.push_back({"heights-3x2-swapped", WriteGroup(3, 2, false, true, false, true)});
    seeds.push_back({"full-2x2", WriteGroup(2, 2, true, false, true, false)});
    seeds.push_back({"full-1x3-swapped-nolocks", WriteGroup(1, 3, true, false, false, true)});
    seeds.push_back({"empty", WriteGroup(0, 0, false, true, false, false)});
}

namespace
{
// Square types are (3x + y) % 5, so they stay within 0 to 4: square (2, 1) gets 7 % 5 = 2. The
// last argument alternates like a chessboard, so neighbouring squares differ.
std::vector<uint8_t> WriteTypeGrid(int32_t w, int32_t h, CTerrainTypeGrid::Mapping mapping,
                                   bool swap)
{
    CTerrainTypeGrid grid;
    grid.Resize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            grid.SetSquareType(x, y, uint8_t((x * 3 + y) % 5), false, (x + y) % 2 == 0);
    // The loops take their limits from the grid itself, so they must come after Resize.
    for (int32_t j = 0; j < grid.GetLatticeRows(); ++j)
        for (int32_t i = 0; i < grid.GetLatticeColumns(); ++i)
            grid.SetLatticePoint(i, j, {uint8_t(i * 20), uint8_t(j * 30), 128, 255});
    // The x extent grows with the grid: a width of 3 gives -4 to 7. The y and z extents are fixed.
    grid.SetBounds({{-4.0f, -2.0f, 0.0f}, {4.0f + float(w), 6.0f, 2.0f}});
    grid.SetMapping(mapping);
    CMemoryIOStream out;
    out.SetByteSwap(swap);
    grid.Serialize(out, true);
    return std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize());
}
} // namespace

FUZZ_SEEDS(TerrainTypeGrid)
{
    seeds.push_back({"empty", WriteTypeGrid(0, 0, CTerrainTypeGrid::MappingPerLeaf, false)});
    seeds.push_back({"spatial-3x2", WriteTypeGrid(3, 2, CTerrainTypeGrid::MappingSpatial, false)});
    seeds.push_back(
        {"perleaf-1x1-swapped", WriteTypeGrid(1, 1, CTerrainTypeGrid::MappingPerLeaf, true)});
    seeds.push_back({"2x2-4x1", WriteTypeGrid(4, 1, CTerrainTypeGrid::Mapping2x2, false)});
}

namespace
{
// Serves as the text seed and as the source of both binary seeds, so a change here alters all
// three. Every list states its count in NumElements ahead of its Elem blocks, and the two have to
// be kept in step. The second object gives only a name, which covers a record with most members
// left out.
const char* kGroundDetailText = R"(GroundDetailConst =
{
	DetailObjects =
	{
		NumElements = 2
		Elem0 =
		{
			Name = "Grass"
			SourceTexture = "art/grass.tga"
			MinSize = 0.5
			PivotY = 0.1
			ScaleSlopeFalloff = false
		}
		Elem1 =
		{
			Name = "Flower"
		}
	}
	DetailMapping =
	{
		NumElements = 1
		Elem0 =
		{
			Density = 2.5
			ObjectEntries =
			{
				NumElements = 1
				Elem0 =
				{
					ObjectType = 1
					Percent = 30
					SizeScalar = 1.25
				}
			}
		}
	}
	SectionSize = 8
	NumSectionsPerSideHighDetail = 6
	MaxQuadsHighDetail = 100
	PackedEntriesX = 2
	PackedEntriesY = 2
	UseSoftAlpha = true
	HardEdgeThreshold = 128
}
)";

std::vector<uint8_t> WriteGroundDetailBinary(bool swap)
{
    CParamManager manager;
    manager.RegisterBasicTypes();
    CMultiParamDef* def = GetGroundDetailConstDef(manager);
    void* value = manager.ParseParameterText(def, kGroundDetailText, true);
    CMemoryIOStream out;
    out.SetByteSwap(swap);
    // The serializer gets its own pointer variable, so def is sure to be unchanged when it deletes
    // the value below.
    CParamDef* written = def;
    manager.SerializeParameter(out, true, written, value);
    // The value is released through the definition that it was parsed with, once its bytes are in
    // the stream.
    def->DeleteValue(value);
    return std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize());
}
} // namespace

FUZZ_SEEDS(GroundDetailConst)
{
    seeds.push_back({"text", fuzz_seeds::Bytes(kGroundDetailText)});
    seeds.push_back({"text-empty-record", fuzz_seeds::Bytes("GroundDetailConst = { }\n")});
    seeds.push_back({"binary", WriteGroundDetailBinary(false)});
    seeds.push_back({"binary-swapped", WriteGroundDetailBinary(true)});
}

namespace
{
// Builds a patch grid over control points one unit apart, so a 3 x 2 grid has 10 x 7 points.
// Heights are 0.25 times (5i + 3j) % 4 and range from 0 to 0.75.
std::vector<uint8_t> WritePatchGrid(uint32_t w, uint32_t h, bool swap, bool withReader = false)
{
    CRenderablePatchGrid grid(4, 1, 64, 25, 4, 8, false, 4);
    if (withReader)
    {
        // The reader, entry and info are allocated here and handed on as raw pointers: the info to
        // the entry, the entry to the reader, the reader to the grid. Nothing in this function
        // deletes them.
        auto* reader = new CTerrainDecorationReader;
        auto* entry = new CTerrainColorEntry;
        entry->m_MapColor = {0, 200, 0, 255};
        entry->m_Name = "Grass";
        auto* info = new CTerrainDecorationInfo;
        info->m_MeshName = "grass.mesh";
        entry->AddInfo(info);
        // Relinking follows AddInfo, so the entry already holds its info when the links are made.
        entry->RelinkInfos();
        reader->AddColorEntry(entry);
        grid.SetDecorationReader(reader);
    }
    auto& structure = *static_cast<CGridStructureBase*>(grid.GetGridStructure());
    std::vector<CVector3> points;
    for (uint32_t j = 0; j <= 3 * h; ++j)
        for (uint32_t i = 0; i <= 3 * w; ++i)
            points.push_back({float(i), float(j), 0.25f * float((i * 5 + j * 3) % 4)});
    structure.SetFromControlPoints(points.data(), w, h);
    // The tree is rebuilt from the control points, so this has to come after they are set; the
    // remaining set-up then follows before the grid is serialized.
    grid.RebuildTree();
    grid.SetupRenderable();
    grid.SizeTerrainTypeGrid(false, false, 0.0f);
    grid.SetLightingCurrent(true);
    CMemoryIOStream out;
    out.SetByteSwap(swap);
    grid.Serialize(out, true);
    return std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize());
}

// The saved form of a default-constructed type grid, used as the type grid part of the old caches.
std::vector<uint8_t> EmptyTypeGrid()
{
    CTerrainTypeGrid types;
    CMemoryIOStream out;
    types.Serialize(out, true);
    return std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize());
}

// An old cache of a 3 x 2 list-form tree, the squares linked to their
// neighbours.
std::vector<uint8_t> WriteOldListCache(uint8_t version)
{
    using namespace test_support;
    std::vector<LegacySquare> squares;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
        {
            LegacySquare s = MakeLegacySquare(x, y, float(x + y));
            s.column = int16_t(x);
            s.row = int16_t(y);
            // Record versions follow the cache version: caches 3 and 4 get render version 4 and
            // cache 5 gets 5, while all three get square version 4.
            s.renderVersion = version >= 5 ? 5 : 4;
            s.squareVersion = version >= 3 ? 4 : 1;
            // Squares are numbered y * 3 + x, and the links go to y - 1, x + 1, y + 1 and x - 1 in
            // that order, with 0xFFFF at the border. Square (1, 0) has number 1 and gets 0xFFFF,
            // 2, 4, 0.
            s.neighbours[0] = y > 0 ? uint16_t((y - 1) * 3 + x) : 0xFFFF;
            s.neighbours[1] = x < 2 ? uint16_t(y * 3 + x + 1) : 0xFFFF;
            s.neighbours[2] = y < 1 ? uint16_t((y + 1) * 3 + x) : 0xFFFF;
            s.neighbours[3] = x > 0 ? uint16_t(y * 3 + x - 1) : 0xFFFF;
            squares.push_back(s);
        }
    // The root carries codes 0 and 3 itself, and its one child carries 1 and 2, which is why the
    // child's leafCount is 2. The numbers 4 and 5 appear in no code, although six squares are
    // written.
    LegacyNode root;
    root.codes[0] = 0;
    root.codes[1] = 0xFFFE;
    LegacyNode child;
    child.leafCount = 2;
    child.codes[0] = 1;
    child.codes[3] = 2;
    root.nodes.push_back(child);
    root.codes[2] = 3;
    LegacyCacheWriter tree;
    WriteLegacyListTree(tree, squares, root);
    LegacyCache cache;
    cache.version = version;
    cache.typeGrid = EmptyTypeGrid();
    cache.tree = tree.bytes;
    return WriteLegacyCache(cache);
}

// Writes the grid form of an old cache, always as version 4 with layout set. The cell values are
// (7c + 3r) % 11, so they stay within 0 to 10: column 1, row 1 gives 10. The orientation goes only
// to the tree writer.
std::vector<uint8_t> WriteOldGridCache(uint8_t orientation)
{
    using namespace test_support;
    LegacyCacheWriter tree;
    WriteLegacyGridTree(tree, 2, 2, orientation, [](int c, int r) { return (c * 7 + r * 3) % 11; });
    LegacyCache cache;
    cache.version = 4;
    cache.layout = true;
    cache.typeGrid = EmptyTypeGrid();
    cache.tree = tree.bytes;
    return WriteLegacyCache(cache);
}
} // namespace

FUZZ_SEEDS(PatchGridCache)
{
    seeds.push_back({"v6-3x2", WritePatchGrid(3, 2, false)});
    seeds.push_back({"v6-2x2-swapped", WritePatchGrid(2, 2, true)});
    seeds.push_back({"v6-2x1-reader", WritePatchGrid(2, 1, false, true)});
    seeds.push_back({"v3-list", WriteOldListCache(3)});
    seeds.push_back({"v4-list", WriteOldListCache(4)});
    seeds.push_back({"v5-list", WriteOldListCache(5)});
    // The two grid seeds differ only in orientation, 0 and 5, so any difference in their bytes
    // comes from it.
    seeds.push_back({"v4-grid", WriteOldGridCache(0)});
    seeds.push_back({"v4-grid-turned", WriteOldGridCache(5)});
}
