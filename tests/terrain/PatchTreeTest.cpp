/*
 * Checks the tree that a patch group builds over its grid of squares, the neighbour links between
 * squares, the table that lays squares out by cell, and the stored form of a group. The tree tests
 * build a group and walk it from the root, comparing what the nodes claim with what lies below
 * them. The storage tests write a group to bytes, change or shorten those bytes, and read them
 * back. Reading restores the grid but no tree, so RebuildTree has to follow before squares or
 * nodes are used.
 */
#include "core/IOStream.h"
#include "core/MemoryIOStream.h"
#include "terrain/GridStructure.h"
#include "terrain/PatchGroup.h"
#include "terrain/SquareLayoutTable.h"
#include "tests/support/LogCapture.h"
#include "tests/terrain/TerrainFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

using namespace terrain_test;

namespace
{
// Every square below a node, by walking its children.
void SquaresBelow(CPatchChild* child, std::vector<CPatchSquare*>& out)
{
    // A node with fewer than four children leaves the other slots null, so null is normal here.
    if (!child)
        return;
    if (child->IsLeaf())
    {
        out.push_back(static_cast<CPatchSquare*>(child));
        return;
    }
    for (CPatchChild* below : static_cast<CPatchNode*>(child)->m_pChildren)
        SquaresBelow(below, out);
}

// Checks one node against everything below it, then recurses into child nodes. A failed ASSERT
// leaves only the current call, so the caller has to test HasFatalFailure itself.
void CheckNode(CPatchNode* node, CPatchGroup& group)
{
    std::vector<CPatchSquare*> below;
    SquaresBelow(node, below);
    // The count is checked first, because the run below is read using m_SquareCount as its length.
    ASSERT_EQ(int32_t(below.size()), node->m_SquareCount);
    // The node's squares are its run of the pointer array.
    const std::set<CPatchSquare*> run(node->m_ppFirstSquare,
                                      node->m_ppFirstSquare + node->m_SquareCount);
    EXPECT_EQ(run, std::set<CPatchSquare*>(below.begin(), below.end()));

    const CBox& box = node->GetBox();
    const CVector3 centre = BoxCenter(box);
    // The sphere must reach the corners of the box, half a diagonal from its centre; the small
    // allowance absorbs float rounding.
    EXPECT_GE(node->m_Radius + 1e-4f, (box.max - box.min).Length() * 0.5f);
    for (CPatchChild* child : node->m_pChildren)
    {
        if (!child)
            continue;
        EXPECT_EQ(child->m_pParent, node);
        EXPECT_EQ(child->m_pGroup, &group);
        float radius;
        CBox childBox;
        if (child->IsLeaf())
        {
            // A square keeps its bounds in its cached cell entry, while a node holds them itself,
            // so the two kinds are read differently.
            const CPatchCellEntry* entry = static_cast<CPatchSquare*>(child)->GetCachedCell();
            ASSERT_NE(entry, nullptr);
            radius = entry->m_Radius;
            childBox = entry->GetBox();
        }
        else
        {
            radius = static_cast<CPatchNode*>(child)->m_Radius;
            childBox = static_cast<CPatchNode*>(child)->GetBox();
            CheckNode(static_cast<CPatchNode*>(child), group);
        }
        EXPECT_TRUE(box.ContainsBox(childBox));
        // A sphere lies within another when the distance between centres plus the inner radius
        // does not exceed the outer radius. If this failed, rejecting a node by its sphere could
        // drop squares that reach outside it.
        EXPECT_LE((BoxCenter(childBox) - centre).Length() + radius, node->m_Radius + 1e-4f);
    }
}

// Gives -1 for an empty slot and for a node, so a comparison with a cell index also proves that
// the child is a square.
int32_t CellOf(const CPatchChild* child)
{
    return child && child->IsLeaf() ? static_cast<const CPatchSquare*>(child)->m_CellIndex : -1;
}

// An empty slot counts as 0 squares, so it can be compared like any other child.
int32_t CountOf(const CPatchChild* child)
{
    return child ? child->GetSquareCount() : 0;
}

// Copies the bytes out before the stream is destroyed, so the result does not depend on the
// stream's memory.
std::vector<uint8_t> Written(CPatchGroup& group, bool swap)
{
    CMemoryIOStream out;
    out.SetByteSwap(swap);
    EXPECT_TRUE(group.Serialize(out, true));
    return std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize());
}

bool Read(CPatchGroup& group, const std::vector<uint8_t>& bytes, bool swap)
{
    // The stream works on the caller's bytes, which outlive it here as both last until the call
    // returns.
    CMemoryIOStream in;
    in.SetMemory(bytes.data(), int(bytes.size()), false);
    in.SetByteSwap(swap);
    return group.Serialize(in, false);
}

// Overwrites four bytes in the machine's own order, so it suits forms written without swapping.
// There is no bounds check: at + 4 must not pass the end. Copying avoids an unaligned write, as
// offsets such as 29 are not multiples of 4.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

// Offsets in a stored group with lock counters (byte order as written).
constexpr size_t kGroupVersion = 0, kGroupHeader = 1, kDirect = 2, kGridVersion = 27,
                 kGridHeader = 28, kWidth = 29, kHeight = 33, kHasLocks = 61, kLocks = 62;
} // namespace

// Even a single square gets a node above it, so code that starts at the root may treat it as a
// node and not as a leaf.
TEST(PatchTree, OneCellIsASquareUnderTheRoot)
{
    auto group = MakeGroup(1, 1, Hills);
    CPatchNode* root = group->GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->IsLeaf());
    EXPECT_EQ(root->m_pChildren[0], group->GetSquare(0));
    EXPECT_EQ(root->m_pChildren[1], nullptr);
    EXPECT_EQ(root->m_SquareCount, 1);
    EXPECT_EQ(root->m_InnerEdges, 0u);
    EXPECT_EQ(root->m_InnerCorners, 0u);
    EXPECT_TRUE(root->m_Receivers.empty());
}

// Cell numbers run row by row, which lets the first cell of a child show where the split fell.
TEST(PatchTree, RegionsSplitAtTheNearestPowerOfTwo)
{
    {
        // 3 x 2: (1 x 1), (2 x 1), (1 x 1), (2 x 1).
        auto group = MakeGroup(3, 2, Flat);
        // In a grid three wide, cell 3 is the start of the second row and cell 5 is its end. Child
        // 1 holds cells 1 and 2, and child 3 holds cells 4 and 5.
        CPatchChild* const* c = group->GetRoot()->m_pChildren;
        EXPECT_EQ(CellOf(c[0]), 0);
        EXPECT_EQ(CountOf(c[1]), 2);
        EXPECT_EQ(CellOf(c[2]), 3);
        EXPECT_EQ(CountOf(c[3]), 2);
        EXPECT_EQ(CellOf(static_cast<CPatchNode*>(c[1])->m_pChildren[0]), 1);
        EXPECT_EQ(CellOf(static_cast<CPatchNode*>(c[3])->m_pChildren[1]), 5);
    }
    {
        // 5 x 4 at t = 2: 2 x 2, 3 x 2, 2 x 2, 3 x 2.
        auto group = MakeGroup(5, 4, Flat);
        CPatchChild* const* c = group->GetRoot()->m_pChildren;
        EXPECT_EQ(CountOf(c[0]), 4);
        EXPECT_EQ(CountOf(c[1]), 6);
        EXPECT_EQ(CountOf(c[2]), 4);
        EXPECT_EQ(CountOf(c[3]), 6);
        // Cell 2 is column 2 of the first row, so the cut lies after two columns.
        EXPECT_EQ(static_cast<CPatchNode*>(c[1])->m_ppFirstSquare[0]->m_CellIndex, 2);
    }
    {
        // 16 x 2 is cut in two along its length at t = 8.
        auto group = MakeGroup(16, 2, Flat);
        CPatchChild* const* c = group->GetRoot()->m_pChildren;
        EXPECT_EQ(CountOf(c[0]), 16);
        EXPECT_EQ(CountOf(c[1]), 16);
        EXPECT_EQ(c[2], nullptr);
        EXPECT_EQ(c[3], nullptr);
        // Cell 8 is column 8 of the first row; with both rows in each half, a half holds 8 x 2 =
        // 16 squares.
        EXPECT_EQ(static_cast<CPatchNode*>(c[1])->m_ppFirstSquare[0]->m_CellIndex, 8);
    }
}

TEST(PatchTree, EverySquareOnceContiguousAndCoveredUpToTwentyByTwenty)
{
    // Narrow grids try every height up to 20; from width 6 on, heights go in steps of 3 (1, 4, 7
    // and so on to 19) to limit the number of groups built.
    for (uint32_t w = 1; w <= 20; ++w)
        for (uint32_t h = 1; h <= 20; h += (w < 6 ? 1 : 3))
        {
            SCOPED_TRACE(testing::Message() << w << " x " << h);
            auto group = MakeGroup(w, h, Hills);
            const int32_t n = group->GetSquareCount();
            ASSERT_EQ(n, int32_t(w * h));
            CPatchSquare* const* pointers = group->GetSquarePointers();
            // Putting the pointers in a set removes repeats, so a size of n means none occurs
            // twice; the loop then shows that each square of the group is among them.
            std::set<CPatchSquare*> listed(pointers, pointers + n);
            EXPECT_EQ(int32_t(listed.size()), n);
            for (int32_t i = 0; i < n; ++i)
                EXPECT_EQ(listed.count(group->GetSquare(i)), 1u);
            CheckNode(group->GetRoot(), *group);
            // A failed ASSERT in CheckNode ends only that helper, so without this the loop would
            // carry on with a broken tree.
            if (HasFatalFailure())
                return;
        }
}

// Sides are numbered round the square: 0 towards the lower row, 1 towards the higher column, 2
// towards the higher row and 3 towards the lower column. Next and previous wrap between 3 and 0.
TEST(PatchTree, NeighbourSidesGoRoundTheSquare)
{
    auto group = MakeGroup(2, 2, Flat);
    CPatchSquare* s0 = group->GetSquare(0);
    CPatchSquare* s1 = group->GetSquare(1);
    CPatchSquare* s2 = group->GetSquare(2);
    CPatchSquare* s3 = group->GetSquare(3);
    EXPECT_EQ(s0->GetNeighbour(1), s1);
    EXPECT_EQ(s0->GetNeighbour(2), s2);
    EXPECT_EQ(s0->GetNeighbour(0), nullptr);
    EXPECT_EQ(s0->GetNeighbour(3), nullptr);
    EXPECT_EQ(s1->GetNeighbourSide(s0), 3);
    // The side found is 3, and the one after it wraps to 0.
    EXPECT_EQ(s1->GetNextNeighbourSide(s0), 0);
    EXPECT_EQ(s2->GetNeighbourSide(s0), 0);
    EXPECT_EQ(s2->GetPreviousNeighbourSide(s0), 3);
    // Squares that touch only at a corner are not neighbours, so the result is -1, as it is for
    // null.
    EXPECT_EQ(s0->GetNeighbourSide(s3), -1);
    EXPECT_EQ(s0->GetNextNeighbourSide(s3), -1);
    EXPECT_EQ(s0->GetPreviousNeighbourSide(nullptr), -1);
}

TEST(PatchTree, SquaresAreLaidOutByTheirCells)
{
    // The walk counter is not part of the group, so it is cleared here to make the exact count at
    // the end independent of earlier tests.
    ResetPatchWalkCounter();
    auto group = MakeGroup(3, 2, Flat);
    CSquareLayoutTable table;
    testing_support::LogCapture log;
    EXPECT_TRUE(group->LayOutSquaresOnGrid(table));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(table.Get(x, y), group->GetSquareAtCell(x, y)) << x << ", " << y;
    // Reading just outside the laid-out area gives null on either side.
    EXPECT_EQ(table.Get(3, 0), nullptr);
    EXPECT_EQ(table.Get(-1, 0), nullptr);
    EXPECT_EQ(table.GetColumnSpan(), 3);
    EXPECT_EQ(table.GetRowSpan(), 2);
    // The logged size counts grid lines and not squares: 3 x 2 squares have 4 x 3 lines.
    EXPECT_TRUE(log.Contains("Grid Width 4, Grid Height 3\n"));
    EXPECT_EQ(PatchWalkCounter(), 2u);
}

TEST(PatchTree, ALayoutBeyondTheTableIsRefused)
{
    // One column of 3,000 squares: row 2,999 interleaves past the table.
    auto group = MakeGroup(1, 3000, Flat);
    CSquareLayoutTable table;
    testing_support::LogCapture log;
    EXPECT_FALSE(group->LayOutSquaresOnGrid(table));
    EXPECT_TRUE(log.Contains("CPatchGroup::LayOutSquaresOnGrid:"));
    EXPECT_FALSE(table.Set(0, 2999, group->GetSquare(0)));
    // 2047 fits in eleven bits, so interleaving two of them gives at most 2^22 - 1, which the
    // table still takes; 2999 needs a twelfth bit.
    EXPECT_TRUE(table.Set(2047, 2047, group->GetSquare(0)));
    // A group with no grid has nothing to lay out, which is reported as failure and not as an
    // empty success.
    CPatchGroup empty;
    EXPECT_FALSE(empty.LayOutSquaresOnGrid(table));
}

// Columns and rows may be negative, and the spans are measured from the lowest to the highest cell
// that was set.
TEST(PatchTree, LayoutTableQuadrants)
{
    CSquareLayoutTable table;
    // These squares serve only as distinct addresses; the table stores pointers and does not need
    // them to belong to a group.
    CPatchSquare a, b, c;
    table.Set(-1, 0, &a);
    table.Set(2, -3, &b);
    table.Set(5, 4, &c);
    EXPECT_EQ(table.Get(-1, 0), &a);
    EXPECT_EQ(table.Get(2, -3), &b);
    EXPECT_EQ(table.Get(5, 4), &c);
    EXPECT_EQ(table.Get(0, 0), nullptr);
    EXPECT_EQ(table.Get(-2, -2), nullptr);
    // Columns run from -1 to 5, which is 7, and rows from -3 to 4, which is 8; both ends count.
    EXPECT_EQ(table.GetColumnSpan(), 6 + 1);
    EXPECT_EQ(table.GetRowSpan(), 5 + 3);
    EXPECT_EQ(table.GetFirstColumn(), -1);
    EXPECT_EQ(table.GetFirstRow(), -3);
    table.Clear();
    EXPECT_EQ(table.Get(5, 4), nullptr);
    EXPECT_EQ(table.GetColumnSpan(), 0);
}

// Covers both settings of full points in both byte orders. Writing the copy again and comparing
// bytes catches any field that is lost or altered on the way.
TEST(PatchGroupStore, RoundTripsBitForBitInBothByteOrders)
{
    for (bool full : {false, true})
        for (bool swap : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "full " << full << " swap " << swap);
            auto group = MakeGroup(3, 2, Hills, true, {4.0f, -8.0f, 1.0f}, 2.0f);
            Grid(*group).SetFullPoints(full);
            // One counted lock and one permanent lock are set, so that both kinds have to survive
            // storing.
            Grid(*group).LockCell(1);
            Grid(*group).LockCellForGood(4);
            const std::vector<uint8_t> first = Written(*group, swap);

            CPatchGroup copy;
            ASSERT_TRUE(Read(copy, first, swap));
            // Reading alone leaves the root null; the tree is not stored and is made anew from the
            // grid.
            EXPECT_EQ(copy.GetRoot(), nullptr);
            copy.RebuildTree();
            EXPECT_EQ(Written(copy, swap), first);
            EXPECT_TRUE(copy.IsDirectGrid());
            EXPECT_EQ(Grid(copy).GetLockCounter(1), 1);
            EXPECT_TRUE(Grid(copy).IsCellLockedForGood(4));
            EXPECT_EQ(copy.GetSquareCount(), 6);
            const CVector3 a = group->GetSurfacePoint(9.0f, -3.0f);
            const CVector3 b = copy.GetSurfacePoint(9.0f, -3.0f);
            // The bytes are compared, not the values within a tolerance, because a restored
            // surface must match exactly.
            EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
        }
    // The swapped form is the plain one with every 4-byte value reversed.
    auto group = MakeGroup(1, 1, Hills);
    const std::vector<uint8_t> plain = Written(*group, false), swapped = Written(*group, true);
    ASSERT_EQ(plain.size(), swapped.size());
    // The width takes bytes 29 to 32, so its first byte in plain form is its last in swapped form.
    EXPECT_EQ(plain[kWidth], swapped[kWidth + 3]);
    EXPECT_NE(plain, swapped);
}

TEST(PatchGroupStore, AVersionZeroGridWithoutLocksReadsWithLocksEnabled)
{
    auto group = MakeGroup(2, 1, Hills);
    Grid(*group).SetLocksEnabled(false);
    std::vector<uint8_t> bytes = Written(*group, false);
    // Version 1 without counters stores the locks-enabled byte (0); version
    // 0 has no such byte.
    ASSERT_EQ(bytes[kHasLocks], 0);
    ASSERT_EQ(bytes[kHasLocks + 1], 0);
    bytes[kGridVersion] = 0;
    // Removing the byte moves everything after it down by one, which gives the layout a version 0
    // reader expects.
    bytes.erase(bytes.begin() + long(kHasLocks + 1));
    CPatchGroup copy;
    ASSERT_TRUE(Read(copy, bytes, false));
    // The source had locks switched off, so finding them on shows that version 0 falls back to
    // enabled and makes counters for its cells.
    EXPECT_TRUE(Grid(copy).GetLocksEnabled());
    EXPECT_TRUE(Grid(copy).HasLockCounters());
    EXPECT_EQ(Grid(copy).GetWidth(), 2u);
}

// Each case damages one part of a good form. A refused read must return false, log a message and
// leave the group empty, whether or not the stream can tell its length.
TEST(PatchGroupStore, BrokenFormsAreRefusedCleanly)
{
    auto source = MakeGroup(2, 1, Hills);
    const std::vector<uint8_t> good = Written(*source, false);
    // 62 bytes before the locks, 2 lock counters, 1 full-points byte and 28 four-byte values make
    // 177. The damage below relies on these offsets, so a changed layout stops the test here.
    ASSERT_EQ(good.size(), size_t(kLocks + 2 + 1 + 7 * 4 * 4));
    struct Case
    {
        const char* what;
        void (*damage)(std::vector<uint8_t>&);
    };
    const Case cases[] = {
        {"group version 1", [](std::vector<uint8_t>& b) { b[kGroupVersion] = 1; }},
        {"group header flag", [](std::vector<uint8_t>& b) { b[kGroupHeader] = 0x81; }},
        {"direct-grid byte 2", [](std::vector<uint8_t>& b) { b[kDirect] = 2; }},
        {"grid version 2", [](std::vector<uint8_t>& b) { b[kGridVersion] = 2; }},
        {"grid header flag", [](std::vector<uint8_t>& b) { b[kGridHeader] = 0x01; }},
        {"width past the bytes", [](std::vector<uint8_t>& b) { PutU32(b, kWidth, 1000); }},
        {"cells past 32 bits",
         [](std::vector<uint8_t>& b)
         {
             // 0x10000 x 0x10000 is 2^32, which wraps to 0 in 32 bits and would then look like a
             // small grid.
             PutU32(b, kWidth, 0x10000);
             PutU32(b, kHeight, 0x10000);
         }},
        {"lattice past 64 bits",
         [](std::vector<uint8_t>& b)
         {
             // The cell count, (2^32 - 1) squared, still fits in 64 bits, but the lattice has more
             // points than cells along each side and passes 2^64.
             PutU32(b, kWidth, 0xFFFFFFFF);
             PutU32(b, kHeight, 0xFFFFFFFF);
         }},
        {"lock byte 2", [](std::vector<uint8_t>& b) { b[kHasLocks] = 2; }},
        {"full-points byte 2", [](std::vector<uint8_t>& b) { b[kLocks + 2] = 2; }},
        {"full points without their bytes", [](std::vector<uint8_t>& b) { b[kLocks + 2] = 1; }},
        {"last height missing", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
    };
    for (const Case& c : cases)
        for (bool unknownLength : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.what << (unknownLength ? ", unknown length" : ""));
            std::vector<uint8_t> bytes = good;
            c.damage(bytes);
            // The group starts with one cell and a tree, so the zero counts below show that a
            // failed read clears the old content.
            auto group = MakeGroup(1, 1, Flat);
            testing_support::LogCapture log;
            bool read;
            if (unknownLength)
            {
                // Without a known length the sizes cannot be compared with the bytes left
                // beforehand, so the reader has to notice when the data runs out.
                UnsizedStream in(bytes);
                read = group->Serialize(in, false);
            }
            else
            {
                read = Read(*group, bytes, false);
            }
            EXPECT_FALSE(read);
            EXPECT_EQ(group->GetGridStructure()->GetCellCount(), 0);
            EXPECT_EQ(group->GetRoot(), nullptr);
            EXPECT_TRUE(log.Contains("Serialize"));
            // Rebuilding after a failed read must be harmless and find no squares.
            group->RebuildTree();
            EXPECT_EQ(group->GetSquareCount(), 0);
        }
}

// Tries every length from 0 to one byte short of the whole, so the end falls inside each field in
// turn, with both kinds of stream.
TEST(PatchGroupStore, AFormCutShortAnywhereReadsFalse)
{
    auto source = MakeGroup(2, 1, Hills);
    const std::vector<uint8_t> good = Written(*source, true);
    testing_support::LogCapture log;
    for (size_t length = 0; length < good.size(); ++length)
    {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + long(length));
        CPatchGroup group;
        EXPECT_FALSE(Read(group, cut, true)) << length;
        EXPECT_EQ(group.GetGridStructure()->GetCellCount(), 0) << length;
        UnsizedStream in(cut);
        in.SetByteSwap(true);
        EXPECT_FALSE(group.Serialize(in, false)) << length;
    }
    // The uncut form must read through the same kind of stream; otherwise the failures above might
    // come from the stream and not from the cut.
    UnsizedStream whole(good);
    whole.SetByteSwap(true);
    CPatchGroup group;
    EXPECT_TRUE(group.Serialize(whole, false));
    EXPECT_EQ(group.GetGridStructure()->GetCellCount(), 2);
}
