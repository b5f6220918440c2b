/*
 * Checks that a patch grid saved to bytes loads back the same, that older cache versions still
 * load, and that damaged streams are refused. Save and Load pass a grid through memory, while
 * LinkedSquares, RootOver, ListTree and ListCache build up a legacy cache that WriteLegacyCache
 * turns into bytes. The OldPatchTree tests go round the grid's own reader and give bytes straight
 * to the old node and square classes, so they publish a grid with SetPatchGridBeingLoaded first
 * and put the previous one back afterwards. That pointer is shared state, and several loading
 * tests check that it is null again after success and after failure.
 */
#include "core/MemoryIOStream.h"
#include "terrain/GridStructure.h"
#include "terrain/OldPatchTree.h"
#include "terrain/RenderablePatchGrid.h"
#include "terrain/SquareLayoutTable.h"
#include "terrain/TerrainDecoration.h"
#include "terrain/TerrainTypeGrid.h"
#include "tests/support/LegacyPatchCacheWriter.h"
#include "tests/support/LogCapture.h"
#include "tests/terrain/DecorationFixtures.h"
#include "tests/terrain/PatchGridFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace terrain_test;
using namespace test_support;

namespace
{
// Copies the bytes out before the local stream goes away. A failed save is reported but does not
// stop the test, so the caller still gets whatever was written.
std::vector<uint8_t> Save(CRenderablePatchGrid& grid)
{
    CMemoryIOStream out;
    EXPECT_TRUE(grid.Serialize(out, true));
    return std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize());
}

// A length below the size cuts the stream short. The default, SIZE_MAX, is clamped to the size of
// the bytes, so leaving it out loads the whole stream.
bool Load(CRenderablePatchGrid& grid, const std::vector<uint8_t>& bytes, size_t length = SIZE_MAX)
{
    CMemoryIOStream in;
    in.SetMemory(bytes.data(), int(std::min(length, bytes.size())), false);
    return grid.Serialize(in, false);
}

// Gives the saved form of a type grid alone, ready to be set into a legacy cache as its type grid
// part.
std::vector<uint8_t> TypeGridBytes(int32_t w, int32_t h, CTerrainTypeGrid::Mapping mapping)
{
    CTerrainTypeGrid types;
    types.Resize(w, h);
    types.SetMapping(mapping);
    CMemoryIOStream out;
    types.Serialize(out, true);
    return std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize());
}

// Squares over lattice cells x0..x1 - 1, y0..y1 - 1, linked to each other,
// the one at (firstX, firstY) first; each square's height is 10x + y.
std::vector<LegacySquare> LinkedSquares(int x0, int x1, int y0, int y1, int firstX, int firstY)
{
    // The first cell is put in ahead of the scan and skipped by it, so it gets leaf index 0
    // without appearing twice.
    std::vector<std::pair<int, int>> cells = {{firstX, firstY}};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (x != firstX || y != firstY)
                cells.push_back({x, y});
    // Turns a cell into its leaf index by searching the list, as the first cell's move to the
    // front breaks plain row order. A cell outside the block gives 0xFFFF, which marks an edge
    // with no neighbour.
    auto indexOf = [&](int x, int y) -> uint16_t
    {
        for (size_t i = 0; i < cells.size(); ++i)
            if (cells[i].first == x && cells[i].second == y)
                return uint16_t(i);
        return 0xFFFF;
    };
    std::vector<LegacySquare> squares;
    for (const auto& [x, y] : cells)
    {
        LegacySquare s = MakeLegacySquare(x, y, float(10 * x + y));
        // Column and row count from the block's corner, not from the first square. With x0 = 0 and
        // the first square at (2, 0), that square has column 2.
        s.column = int16_t(x - x0);
        s.row = int16_t(y - y0);
        // The four links run y - 1, x + 1, y + 1, x - 1. The layout depends on this order, and
        // both sides of a link have to agree: if A has B in slot 1, B has A in slot 3.
        s.neighbours[0] = indexOf(x, y - 1);
        s.neighbours[1] = indexOf(x + 1, y);
        s.neighbours[2] = indexOf(x, y + 1);
        s.neighbours[3] = indexOf(x - 1, y);
        squares.push_back(s);
    }
    return squares;
}

// A root naming up to four of the leaves.
LegacyNode RootOver(size_t leaves)
{
    LegacyNode root;
    // Leaves past the fourth get no code in the root. They are still in the leaf list and are
    // reached through their neighbour links.
    for (size_t i = 0; i < 4 && i < leaves; ++i)
        root.codes[i] = uint16_t(i);
    return root;
}

std::vector<uint8_t> ListTree(const std::vector<LegacySquare>& squares, const LegacyNode& root)
{
    LegacyCacheWriter w;
    WriteLegacyListTree(w, squares, root);
    return w.bytes;
}

// Makes a list-form cache meant to load. Its type grid is saved empty, 0 x 0, so a test can tell a
// size worked out from the tree from one that was stored.
LegacyCache ListCache(uint8_t version, const std::vector<LegacySquare>& squares)
{
    LegacyCache cache;
    cache.version = version;
    cache.typeGrid = TypeGridBytes(0, 0, CTerrainTypeGrid::MappingPerLeaf);
    cache.tree = ListTree(squares, RootOver(squares.size()));
    return cache;
}

// --- Version 6 -----------------------------------------------------------------

TEST(PatchGridCache, RoundTripWithoutAReader)
{
    auto grid = MakePatchGrid(4, 3, Hills);
    // The lighting flag and the square type are set to values the checks below look for, so that a
    // load which dropped either would show.
    grid->SetLightingCurrent(true);
    grid->SizeTerrainTypeGrid(false, false, 0.0f);
    grid->GetTypeGrid()->SetSquareType(2, 1, 3, false, true);
    const std::vector<uint8_t> bytes = Save(*grid);
    // The first byte of the stream is the version, and the current form writes 6.
    ASSERT_EQ(bytes[0], 6);

    auto copy = MakeEmptyGrid();
    ASSERT_TRUE(Load(*copy, bytes));
    EXPECT_EQ(copy->GetDecorationReader(), nullptr);
    EXPECT_TRUE(copy->IsLightingCurrent());
    ASSERT_EQ(copy->GetSquareCount(), 12);
    EXPECT_EQ(copy->GetSquareRecordCount(), 12);
    EXPECT_EQ(copy->GetTypeGrid()->GetBaseType(2, 1), 3);
    // Loading also has to bind the first section to the new tree's root, not just restore the
    // squares.
    EXPECT_EQ(copy->GetSection(0).m_pNode, copy->GetRoot());
    // The surfaces are compared bit for bit at a point inside the patch, (0.3, 0.7), where the
    // inner control points count as well as the corners.
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_TRUE(BitEqual(copy->GetSquare(i)->EvaluateSurfacePoint(0.3f, 0.7f),
                             grid->GetSquare(i)->EvaluateSurfacePoint(0.3f, 0.7f)));
    // And it writes the same bytes again.
    EXPECT_EQ(Save(*copy), bytes);
}

TEST(PatchGridCache, VersionSevenAndEveryCutFail)
{
    auto grid = MakePatchGrid(2, 2, Hills);
    std::vector<uint8_t> bytes = Save(*grid);
    // Tries each proper prefix, from no bytes at all to one byte short of the end. A new grid is
    // made for each cut so that nothing left by one failed load can affect the next.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        auto copy = MakeEmptyGrid();
        EXPECT_FALSE(Load(*copy, bytes, cut)) << "cut at " << cut;
    }
    // The stream is otherwise whole, so the version byte, one above the current 6, is the sole
    // reason for the refusal.
    bytes[0] = 7;
    auto copy = MakeEmptyGrid();
    EXPECT_FALSE(Load(*copy, bytes));
}

TEST(PatchGridCache, ADamagedNestedFormFailsTheGrid)
{
    auto grid = MakePatchGrid(2, 2, Hills);
    const std::vector<uint8_t> bytes = Save(*grid);
    // The patch group's own version byte follows the grid's.
    std::vector<uint8_t> group = bytes;
    group[1] = 9;
    auto copy = MakeEmptyGrid();
    EXPECT_FALSE(Load(*copy, group));

    // The type grid's version byte: the has-reader byte (0) is followed by
    // the type grid, the last form.
    CMemoryIOStream out;
    CTerrainTypeGrid types;
    types.Serialize(out, true);
    std::vector<uint8_t> typed = bytes;
    // Finds the version byte by counting back from the end by the length of a default type grid's
    // saved form. This holds while the grid's own type grid saves to that same length and stays
    // last in the stream; new data after it would move the byte.
    typed[bytes.size() - size_t(out.GetSize())] = 5;
    auto other = MakeEmptyGrid();
    EXPECT_FALSE(Load(*other, typed));
}

// --- Legacy versions -----------------------------------------------------------

TEST(PatchGridCache, LegacySquaresAreLaidOutIntoOneLattice)
{
    // Columns -2..3 and rows 0..1 of the layout: the first leaf sits in the
    // third column.
    const auto squares = LinkedSquares(0, 6, 0, 2, 2, 0);
    auto grid = MakeEmptyGrid();
    ASSERT_TRUE(Load(*grid, WriteLegacyCache(ListCache(4, squares))));
    auto& structure = Grid(*grid);
    EXPECT_EQ(structure.GetWidth(), 6u);
    EXPECT_EQ(structure.GetHeight(), 2u);
    // Neighbouring squares share their edge control points, so n squares take 3n + 1 of them: 3 *
    // 6 + 1 = 19 columns and 3 * 2 + 1 = 7 rows.
    EXPECT_EQ(structure.GetLatticeColumns(), 19u);
    EXPECT_EQ(structure.GetLatticeRows(), 7u);
    EXPECT_EQ(grid->GetSquareCount(), 12);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
        {
            CVector3 p;
            // Lattice point (3x + 1, 3y + 2) lies inside square (x, y) and is shared with no
            // other, so its height shows which leaf was put there. Square (3, 1), for one, must
            // give 31.03.
            structure.GetControlPoint(uint32_t(3 * x + 1), uint32_t(3 * y + 2), p);
            EXPECT_FLOAT_EQ(p.z, float(10 * x + y) + 0.03f) << x << " " << y;
        }
    EXPECT_TRUE(grid->IsLightingCurrent());
    // The grid is published while its old tree is read, and the pointer must be cleared again once
    // the load is done.
    EXPECT_EQ(GetPatchGridBeingLoaded(), nullptr);
}

TEST(PatchGridCache, LegacyVersionsDecideTheLightingAndTransform)
{
    const auto squares = LinkedSquares(0, 2, 0, 1, 0, 0);
    struct Case
    {
        uint8_t version;
        bool lighting;
    };
    // Version 3 comes up with its lighting not current, while 4 and 5 keep it. The origin and
    // matrix count from version 5 on; before that the grid has origin 0 and mapping 1. The type
    // grid is two squares wide for version 3, taken from the tree, and 0 wide for the later two,
    // as saved.
    for (const Case c : {Case{3, false}, Case{4, true}, Case{5, true}})
    {
        LegacyCache cache = ListCache(c.version, squares);
        // Neither value is what a grid has when the transform is not read, so the checks can tell
        // the two cases apart.
        cache.origin[0] = 5.0f;
        cache.matrix[0] = 0.5f;
        auto grid = MakeEmptyGrid();
        ASSERT_TRUE(Load(*grid, WriteLegacyCache(cache))) << int(c.version);
        EXPECT_EQ(grid->IsLightingCurrent(), c.lighting) << int(c.version);
        EXPECT_EQ(grid->GetOriginX(), c.version >= 5 ? 5.0f : 0.0f) << int(c.version);
        EXPECT_EQ(grid->GetMapping()[0], c.version >= 5 ? 0.5f : 1.0f) << int(c.version);
        // Before version 4 the type grid comes from the tree.
        EXPECT_EQ(grid->GetTypeGrid()->GetWidth(), c.version < 4 ? 2 : 0) << int(c.version);
    }
}

TEST(PatchGridCache, AnOldestSizeTypeGridIsResizedFromTheTree)
{
    LegacyCache cache = ListCache(4, LinkedSquares(0, 3, 0, 2, 0, 0));
    // A stored size of 1024 x 1024 is not kept: the grid takes 3 x 2 from the squares instead,
    // while the mapping stays as saved.
    cache.typeGrid = TypeGridBytes(1024, 1024, CTerrainTypeGrid::MappingPerLeaf);
    auto grid = MakeEmptyGrid();
    ASSERT_TRUE(Load(*grid, WriteLegacyCache(cache)));
    EXPECT_EQ(grid->GetTypeGrid()->GetWidth(), 3);
    EXPECT_EQ(grid->GetTypeGrid()->GetHeight(), 2);
    EXPECT_EQ(grid->GetTypeGrid()->GetMapping(), CTerrainTypeGrid::MappingPerLeaf);
}

TEST(PatchGridCache, GridFormCachesDeriveTheirTransform)
{
    LegacyCache cache;
    cache.version = 4;
    // The layout flag tells the reader that the tree is in grid form, heights on a lattice, and
    // not a list of squares. It has to agree with the tree written below.
    cache.layout = true;
    cache.typeGrid = TypeGridBytes(0, 0, CTerrainTypeGrid::MappingPerLeaf);
    LegacyCacheWriter w;
    // The height of each control point is its column plus its row, so point (4, 5) must come back
    // as 9.
    WriteLegacyGridTree(w, 3, 2, 0, [](int c, int r) { return c + r; });
    cache.tree = w.bytes;
    auto grid = MakeEmptyGrid();
    ASSERT_TRUE(Load(*grid, WriteLegacyCache(cache)));
    EXPECT_TRUE(grid->IsDirectGrid());
    EXPECT_EQ(grid->GetSquareCount(), 6);
    // 9 x 6 units over 3 x 2 squares.
    EXPECT_FLOAT_EQ(grid->GetMapping()[0], 3.0f / 9.0f);
    EXPECT_FLOAT_EQ(grid->GetMapping()[3], 2.0f / 6.0f);
    CVector3 p;
    Grid(*grid).GetControlPoint(4, 5, p);
    EXPECT_FLOAT_EQ(p.z, 9.0f);
}

TEST(PatchGridCache, BrokenLegacyStreamsAreRefused)
{
    const auto two = LinkedSquares(0, 2, 0, 1, 0, 0);
    // Swaps just the tree in a cache that is otherwise good, so a refusal can be put down to the
    // tree.
    auto listWith = [&](const std::function<void(LegacyCacheWriter&)>& writeTree)
    {
        LegacyCache cache = ListCache(4, two);
        LegacyCacheWriter w;
        writeTree(w);
        cache.tree = w.bytes;
        return WriteLegacyCache(cache);
    };
    // Writes a list-form root up to its leaf tag and then stops. No squares follow, so a count
    // that passes the range check still has nothing behind it.
    auto rootWithCount = [](int32_t count)
    {
        return [count](LegacyCacheWriter& w)
        {
            w.U8(0);
            w.ChildForm(false);
            w.I32(count);
            w.Tag("[LEAFS]");
        };
    };
    std::vector<LegacySquare> wide;
    for (const LegacySquare& s : LinkedSquares(0, 1100, 0, 1, 0, 0))
        wide.push_back(s);

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        LegacyCache noTree = ListCache(4, two);
        noTree.hasTree = false;
        cases.push_back({"no tree", WriteLegacyCache(noTree)});
    }
    cases.push_back({"node version 1", listWith([](LegacyCacheWriter& w) { w.U8(1); })});
    cases.push_back({"negative leaf count", listWith(rootWithCount(-1))});
    // Codes are 16 bits wide and 0xFFFE stands for a child node. With 65,535 leaves the last index
    // would be 65,534, which is 0xFFFE itself; 65,534 leaves end at 0xFFFD.
    cases.push_back({"leaf count above 65534", listWith(rootWithCount(65535))});
    // 60,000 is within the range of the codes, so this one has to be caught by the bytes running
    // out.
    cases.push_back({"leaf count beyond the bytes", listWith(rootWithCount(60000))});
    {
        LegacyNode root = RootOver(0);
        root.codes[0] = 0;
        root.codes[1] = 0;
        cases.push_back({"a leaf named twice", listWith([&](LegacyCacheWriter& w)
                                                        { WriteLegacyListTree(w, two, root); })});
    }
    {
        LegacyNode root = RootOver(0);
        root.codes[0] = 0;
        root.codes[1] = 0xFFFE;
        LegacyNode child;
        // The child asks for five leaves where the whole tree has two.
        child.leafCount = 5;
        root.nodes.push_back(child);
        cases.push_back(
            {"a slice past the leaves",
             listWith([&](LegacyCacheWriter& w) { WriteLegacyListTree(w, two, root); })});
    }
    {
        LegacyNode root = RootOver(2);
        LegacyNode* at = &root;
        at->codes[2] = 0xFFFE;
        // Each pass adds one child and steps down into it. The pointer stays good because a node
        // gets a single child, and later ones go into the deeper node's own list.
        for (int depth = 0; depth < 70; ++depth)
        {
            at->nodes.push_back(LegacyNode{});
            at = &at->nodes.back();
            at->codes[0] = 0xFFFE;
        }
        cases.push_back(
            {"nesting deeper than 64",
             listWith([&](LegacyCacheWriter& w) { WriteLegacyListTree(w, two, root); })});
    }
    {
        LegacyNode root = RootOver(2);
        // Two leaves have the indexes 0 and 1, so 7 names none of them.
        root.codes[0] = 7;
        cases.push_back(
            {"a leaf index past the leaves",
             listWith([&](LegacyCacheWriter& w) { WriteLegacyListTree(w, two, root); })});
    }
    {
        auto bad = two;
        // Index 2 is the first one past two leaves. The change is made on a copy because the other
        // cases go on using the good squares.
        bad[0].neighbours[1] = 2;
        cases.push_back(
            {"a neighbour past the leaves",
             listWith([&](LegacyCacheWriter& w) { WriteLegacyListTree(w, bad, RootOver(2)); })});
    }
    cases.push_back({"a row of 1,100 squares", WriteLegacyCache(ListCache(4, wide))});
    {
        LegacyCache cache = ListCache(4, two);
        // The flag must be set along with the grid-form tree; otherwise the stream would be
        // refused for the mismatch and not for its width.
        cache.layout = true;
        LegacyCacheWriter w;
        WriteLegacyGridTree(w, 1025, 1, 0, [](int, int) { return 0; });
        cache.tree = w.bytes;
        cases.push_back({"a grid 1,025 squares wide", WriteLegacyCache(cache)});
    }
    {
        LegacyCache cache = ListCache(4, two);
        cache.layout = true;
        LegacyCacheWriter w;
        WriteLegacyGridTree(w, 2, 1, 0, [](int, int) { return 0; });
        w.bytes[w.bytes.size() - 1] ^= 0xFF;
        w.bytes.resize(w.bytes.size() - 30);
        cache.tree = w.bytes;
        cases.push_back({"a grid form cut short", WriteLegacyCache(cache)});
    }

    // Holds the log for the whole loop, so that what the refused loads write stays out of the
    // test's output.
    testing_support::LogCapture quiet;
    for (const Case& c : cases)
    {
        auto grid = MakeEmptyGrid();
        EXPECT_FALSE(Load(*grid, c.bytes)) << c.name;
        // A failed load has to clear the published grid too. The grid made here is gone at the end
        // of the pass, so a pointer left behind would dangle.
        EXPECT_EQ(GetPatchGridBeingLoaded(), nullptr) << c.name;
    }
}

// --- The old tree itself --------------------------------------------------------

// Reads a tree with the layout flag given, as the legacy reader publishes
// the grid.
bool ReadTree(COldPatchNode& tree, const std::vector<uint8_t>& bytes, bool layout,
              CMemoryIOStream* keep = nullptr)
{
    auto grid = MakeEmptyGrid();
    grid->SetDirectGrid(layout);
    // The grid lives only as long as this call, so the earlier pointer is put back before
    // returning, whether or not the read worked. The caller can look at the tree afterwards, but
    // not at the grid it was read with.
    CRenderablePatchGrid* previous = SetPatchGridBeingLoaded(grid.get());
    tree.m_SquareFactory = &CreateOldRenderablePatchSquare;
    CMemoryIOStream local;
    // A caller that passes its own stream can check afterwards how far the read got.
    CMemoryIOStream& in = keep ? *keep : local;
    in.SetMemory(bytes.data(), int(bytes.size()), false);
    const bool read = tree.Serialize(in, false);
    SetPatchGridBeingLoaded(previous);
    return read;
}

TEST(OldPatchTree, NodeVersionOneFailsAtOnce)
{
    LegacyCacheWriter w;
    w.U8(1);
    w.ChildForm(false);
    COldPatchNode tree;
    CMemoryIOStream in;
    EXPECT_FALSE(ReadTree(tree, w.bytes, false, &in));
    // Just the version byte has been taken, although more bytes follow it: the node gives up
    // before reading its child form.
    EXPECT_EQ(in.Tell(), 1);
}

TEST(OldPatchTree, SquareVersionsAndFormats)
{
    struct Case
    {
        const char* name;
        uint8_t firstByte;
        // Floats written after the points that the reader must step over: 16 records of 5 make 80.
        int floatsSkipped;
    };
    // Version 0: five floats a point, the last two dropped. 0x81: version
    // 1 in format 255, followed by sixteen records of five floats.
    for (const Case c : {Case{"version 0", 0x00, 0}, Case{"0x81", 0x81, 80}})
    {
        LegacyCacheWriter w;
        w.U8(6); // the renderable square's version
        w.U8(c.firstByte);
        w.ChildForm(false);
        for (int i = 0; i < 16; ++i)
        {
            // Point i is (i, 2i, 3), so point 5 has y = 10. If the extra floats were read as
            // coordinates, the later points would shift and the checks below would fail.
            w.Point({float(i), 2.0f * float(i), 3.0f});
            if (c.firstByte == 0)
            {
                w.F32(99.0f);
                w.F32(98.0f);
            }
        }
        for (int i = 0; i < c.floatsSkipped; ++i)
            w.F32(77.0f);
        for (int i = 0; i < 4; ++i)
            w.U16(0xFFFF);
        w.I32(1234); // terrain value
        w.VarUInt(0);

        COldRenderablePatchSquare square;
        auto grid = MakeEmptyGrid();
        CRenderablePatchGrid* previous = SetPatchGridBeingLoaded(grid.get());
        CMemoryIOStream in;
        in.SetMemory(w.bytes.data(), int(w.bytes.size()), false);
        EXPECT_TRUE(square.Serialize(in, false)) << c.name;
        SetPatchGridBeingLoaded(previous);
        // Nothing left over shows that the skipped floats were counted exactly; one too few or too
        // many would also spoil the terrain value.
        EXPECT_EQ(in.GetRemainingBytes(), 0) << c.name;
        EXPECT_EQ(square.m_TerrainValue, 1234) << c.name;
        EXPECT_EQ(square.m_Points[5].y, 10.0f) << c.name;
        EXPECT_EQ(square.m_Points[15].z, 3.0f) << c.name;
    }
}

TEST(OldPatchTree, NodeChildrenTakeSlicesAfterEarlierChildren)
{
    const auto squares = LinkedSquares(0, 4, 0, 1, 0, 0);
    LegacyNode root;
    // The root names leaf 0, then a child node, then leaf 3. The child takes two leaves, so its
    // slice starts after leaf 0 and covers leaves 1 and 2.
    root.codes[0] = 0;
    root.codes[1] = 0xFFFE;
    root.codes[2] = 3;
    LegacyNode child;
    child.leafCount = 2;
    child.codes[0] = 1;
    child.codes[1] = 2;
    root.nodes.push_back(child);
    LegacyCacheWriter w;
    WriteLegacyListTree(w, squares, root);

    COldPatchNode tree;
    ASSERT_TRUE(ReadTree(tree, w.bytes, false));
    ASSERT_NE(tree.m_pChildren[1], nullptr);
    ASSERT_FALSE(tree.m_pChildren[1]->IsSquare());
    auto* node = static_cast<COldPatchNode*>(tree.m_pChildren[1]);
    // The child points into the root's own leaf array and has no copy. Its codes count from the
    // start of the whole list, not of its slice: code 2 gives the root's leaf 2.
    EXPECT_EQ(node->m_ppLeaves, tree.m_ppLeaves + 1);
    EXPECT_EQ(node->m_LeafCount, 2);
    EXPECT_EQ(node->m_pChildren[1], tree.GetLeaf(2));
    EXPECT_EQ(tree.m_pChildren[2], tree.GetLeaf(3));
    // The root's box holds every square below it.
    EXPECT_FLOAT_EQ(tree.m_Box.max.x, 12.0f);
}

TEST(OldPatchTree, GridFormBuildsItsSquaresFromTheHeights)
{
    struct Case
    {
        uint8_t orientation;
        // With heights of column + 10 * row, control point 1 reads 10 when the points run along a
        // column first (orientation 0) and 1 when they run along a row first (orientation 4).
        int column, row; // lattice offset of control point 1
    };
    for (const Case c : {Case{0, 0, 1}, Case{4, 1, 0}})
    {
        LegacyCacheWriter w;
        WriteLegacyGridTree(w, 2, 1, c.orientation,
                            [](int col, int row) { return col + 10 * row; });
        COldPatchNode tree;
        CMemoryIOStream in;
        ASSERT_TRUE(ReadTree(tree, w.bytes, true, &in)) << int(c.orientation);
        EXPECT_EQ(in.GetRemainingBytes(), 0);
        EXPECT_EQ(tree.GetRootLeafCount(), 2);
        ASSERT_NE(tree.m_pChildren[0], nullptr);
        ASSERT_TRUE(tree.m_pChildren[0]->IsSquare());
        ASSERT_TRUE(tree.m_pChildren[1] && tree.m_pChildren[1]->IsSquare());
        EXPECT_EQ(tree.m_pChildren[2], nullptr);
        auto* first = static_cast<COldPatchSquare*>(tree.m_pChildren[0]);
        auto* second = static_cast<COldPatchSquare*>(tree.m_pChildren[1]);
        EXPECT_EQ(first->m_Column, 0);
        EXPECT_EQ(second->m_Column, 1);
        EXPECT_EQ(first->m_pNeighbours[1], second);
        EXPECT_EQ(first->m_Points[0].z, 0.0f);
        EXPECT_EQ(first->m_Points[1].z, float(c.column + 10 * c.row)) << int(c.orientation);
        // Control points are one unit apart, so the second square starts at x = 3, on the edge it
        // shares with the first.
        EXPECT_EQ(second->m_Points[0].x, 3.0f);
    }
}

TEST(OldPatchTree, UnlinkedLeavesAreNotLaidOut)
{
    auto squares = LinkedSquares(0, 3, 0, 1, 0, 0);
    // The loner is in the leaf list and named by the root, but no square links to it. The layout
    // follows links, so it must leave this one out.
    LegacySquare loner = MakeLegacySquare(10, 10);
    squares.push_back(loner);
    LegacyCacheWriter w;
    WriteLegacyListTree(w, squares, RootOver(squares.size()));
    COldPatchNode tree;
    ASSERT_TRUE(ReadTree(tree, w.bytes, false));
    CSquareLayoutTable index;
    testing_support::LogCapture log;
    tree.LayoutSquares(index);
    EXPECT_EQ(index.GetColumnSpan(), 3);
    EXPECT_EQ(index.GetRowSpan(), 1);
    // The window is wide enough to take in cell (10, 10), so the loner would be counted if it had
    // been laid out at its own position.
    EXPECT_EQ(CountLayoutCells(-5, -5, 20, 20, index), 3);
    EXPECT_TRUE(log.Contains("Grid Width 3, Grid Height 1"));
}
} // namespace

namespace
{
// --- Decoration readers in the saved form -----------------------------------------

TEST(PatchGridCache, AReaderTravelsWithTheGridAndPlacesAgain)
{
    auto grid = MakePatchGrid(2, 2, Hills);
    auto* reader = new CTerrainDecorationReader;
    decoration_test::FillReader(*reader);
    // The reader is handed over to the grid here; the test does not delete it.
    grid->SetDecorationReader(reader);
    const std::vector<uint8_t> bytes = Save(*grid);

    auto copy = MakeEmptyGrid();
    testing_support::LogCapture log;
    ASSERT_TRUE(Load(*copy, bytes));
    ASSERT_NE(copy->GetDecorationReader(), nullptr);
    EXPECT_EQ(copy->GetDecorationReader()->ColorEntryCount(), 2);
    // The message shows that loading placed the decorations again and did not just restore the
    // reader.
    EXPECT_TRUE(log.Contains("decorations placed."));

    // A stream without a reader takes the grid's away.
    auto plain = MakePatchGrid(2, 2, Hills);
    // Loads into the grid that already holds a reader, to show that old state is replaced and not
    // kept.
    ASSERT_TRUE(Load(*copy, Save(*plain)));
    EXPECT_EQ(copy->GetDecorationReader(), nullptr);
}

TEST(PatchGridCache, VersionTwoAlwaysCarriesAReaderAndClearsTheLighting)
{
    CTerrainDecorationReader reader;
    decoration_test::FillReader(reader);
    LegacyCache cache = ListCache(2, LinkedSquares(0, 2, 0, 1, 0, 0));
    cache.reader = decoration_test::Saved(reader);
    // The stored flag says the lighting is current, so the false result below comes from the
    // version and not from the data.
    cache.lighting = 1;
    auto grid = MakeEmptyGrid();
    ASSERT_TRUE(Load(*grid, WriteLegacyCache(cache)));
    ASSERT_NE(grid->GetDecorationReader(), nullptr);
    EXPECT_EQ(grid->GetDecorationReader()->ColorEntryCount(), 2);
    EXPECT_FALSE(grid->IsLightingCurrent());
    EXPECT_EQ(grid->GetSquareCount(), 2);

    // Cut inside the reader: refused.
    std::vector<uint8_t> bytes = WriteLegacyCache(cache);
    auto cut = MakeEmptyGrid();
    EXPECT_FALSE(Load(*cut, bytes, 2 + cache.reader.size() / 2));
}
} // namespace
