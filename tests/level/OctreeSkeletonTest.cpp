/*
 * Checks that an octree can be packed, saved as a flat record and rebuilt from it without losing
 * objects or changing its shape. Data takes one path through most tests: boxes are inserted into a
 * tree, MakeSkeleton turns its nodes and containers into a record, COctree::Serialize writes that
 * to bytes and reads them into a second record, and BuildFromSkeleton applies the result. Shape
 * and the query results are compared before and after. A root must exist before objects go in, and
 * static objects must be optimised before the skeleton is made if it is to carry a container.
 * Other tests cover collapsing of sparse nodes, refusal of damaged bytes and the container's size
 * limit.
 */
#include "level/visibility/OctreeSkeleton.h"
#include "core/math/ByteSpanStream.h"
#include "core/math/Polyhedron.h"
#include "level/visibility/Octree.h"
#include "level/visibility/StaticBSPContainer.h"
#include "level/visibility/VisQueryNode.h"
#include "tests/level/LevelTestObjects.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using level_testing::Box;
using level_testing::BoxHull;
using level_testing::CTestObject;

namespace skeleton_testing
{
// The side halves with each level, so cells are 8 units wide at depth 3, 4 at depth 4, 2 at depth
// 5 and 1 at depth 6. The box sizes in the tests are picked against these widths.
const CBox kLevelBox = Box(0, 0, 0, 64, 64, 64);
// An object needs both bits to be packed. Insert sets the static one when its second argument is
// false, so the tests pass only the renderable bit to the constructor.
constexpr uint32_t kPackableFlags = kBoundedStatic | kBoundedRenderable;
// All sixteen values differ, so a digest that came back shifted or partly filled would not compare
// equal.
const uint8_t kDigest[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The tree's shape in pre-order: each node's word and child mask.
std::vector<std::pair<uint32_t, uint32_t>> Shape(COctreeNode* node)
{
    // Pre-order words and masks are enough to tell two trees apart: a mask says which octants
    // follow, and they follow in ascending order. A null root gives an empty list.
    std::vector<std::pair<uint32_t, uint32_t>> shape;
    const std::function<void(COctreeNode*)> visit = [&](COctreeNode* n)
    {
        uint32_t mask = 0;
        for (int i = 0; i < 8; ++i)
            if (n->m_pChildren[i])
                mask |= 1u << i;
        shape.push_back({n->m_NodeWord, mask});
        for (COctreeNode* child : n->m_pChildren)
            if (child)
                visit(child);
    };
    if (node)
        visit(node);
    return shape;
}

// Returns the greatest depth at which the object is held. The result 0 means either held at the
// root or not held at all, so a test that expects 0 could not tell the two apart. The tree must
// have a root, because the walk dereferences it unchecked.
uint32_t DeepestHolderOf(COctree& tree, const CBoundedObject* object)
{
    uint32_t depth = 0;
    const std::function<void(COctreeNode*)> visit = [&](COctreeNode* n)
    {
        if (std::count(n->m_Static.begin(), n->m_Static.end(), object) ||
            std::count(n->m_Dynamic.begin(), n->m_Dynamic.end(), object))
            depth = std::max(depth, n->GetDepth());
        for (COctreeNode* child : n->m_pChildren)
            if (child)
                visit(child);
    };
    visit(tree.GetRootNode());
    return depth;
}

// The last argument of Serialize picks the direction: true writes the record, false fills it. The
// byte order has to be set on the stream before that call.
std::vector<uint8_t> WriteSkeleton(COctreeSkeleton& record, bool swapped)
{
    CByteSpanStream out;
    out.SetByteSwapped(swapped);
    // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
    // function that returns one.
    EXPECT_TRUE(COctree::Serialize(record, out, true));
    return out.GetWritten();
}

// Hands the result back instead of expecting success, since the tests of broken input need the
// refusal.
bool ReadSkeleton(COctreeSkeleton& record, const std::vector<uint8_t>& bytes, bool swapped)
{
    CByteSpanStream in(bytes);
    in.SetByteSwapped(swapped);
    return COctree::Serialize(record, in, false);
}

// The containers the tree holds (the level deletes them).
void DeleteContainers(COctree& tree)
{
    // The containers are gathered in a separate list first, so deleting them cannot disturb a list
    // that is being walked. Passing true keeps containers whole in the result rather than listing
    // what they hold.
    CSpacialHeirarchy::ObjectList containers;
    tree.CollectAll(&containers, kBoundedBSPContainer, true);
    for (CBoundedObject* container : containers)
        delete container;
}

uint32_t s_SkeletonSeed = 99;
float Next(float lo, float hi)
{
    s_SkeletonSeed = s_SkeletonSeed * 1664525u + 1013904223u;
    // The shift leaves the upper 24 bits, which a float holds exactly, and dividing by 2^24 scales
    // them to a fraction below 1. A raw value of 2^23 between 0 and 60 gives 30.
    return lo + (hi - lo) * float(s_SkeletonSeed >> 8) / float(1u << 24);
}

std::vector<CBox> ScatteredBoxes(int count)
{
    // Starting from the same seed makes every call repeat the same sequence: 15 boxes are the
    // first 15 of 300, and both loads in the load-cycle test see equal geometry.
    s_SkeletonSeed = 99;
    std::vector<CBox> boxes;
    for (int i = 0; i < count; ++i)
    {
        // Initialisers in braces are evaluated left to right, so the order in which x, y and z
        // draw numbers is fixed. Corners up to 60 and sizes up to 3 end at 63 at most, inside the
        // level box; in z the boxes stay below about 11.
        const CVector3 at = {Next(0, 60), Next(0, 60), Next(0, 8)};
        boxes.push_back({at, at + CVector3{Next(0.2f, 3), Next(0.2f, 3), Next(0.2f, 3)}});
    }
    return boxes;
}
} // namespace skeleton_testing

using namespace skeleton_testing;

TEST(OctreeSkeleton, ARootAloneWritesOneLeafEntry)
{
    COctree tree;
    tree.CreateRoot(kLevelBox);
    std::unique_ptr<COctreeSkeleton> record = tree.MakeSkeleton(kDigest);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->m_Nodes.size(), 1u);
    EXPECT_EQ(record->m_Nodes[0].m_ChildMask, 0u);
    // The root has depth 0, which adds nothing to the word, so only the two flags remain.
    EXPECT_EQ(record->m_Nodes[0].m_NodeWord, COctreeNode::kLeaf | COctreeNode::kSkeleton);
    EXPECT_TRUE(record->m_Containers.empty());
    const std::vector<uint8_t> bytes = WriteSkeleton(*record, false);
    // The terms add up to 76: 64 bytes ahead of the nodes, 8 for the single entry's word and mask,
    // and 4 for a container count of zero. A change to the format has to be followed here and in
    // the offsets used for the broken skeletons.
    EXPECT_EQ(bytes.size(), 4u + 16 + 24 + 4 + 16 + 8 + 4);

    COctreeSkeleton read;
    ASSERT_TRUE(ReadSkeleton(read, bytes, false));
    EXPECT_EQ(std::memcmp(read.m_Digest, kDigest, 16), 0);
    EXPECT_EQ(read.m_NodeCount, 1u);
    // These four are the tree's default parameters, which travel with the record. The depths
    // expected elsewhere in these tests rest on them.
    EXPECT_EQ(read.m_StaticDepthLimit, 5u);
    EXPECT_EQ(read.m_DynamicSizeDepthLimit, 5u);
    EXPECT_EQ(read.m_DynamicDepthLimit, 3u);
    EXPECT_EQ(read.m_CollapseObjectCount, 8u);

    COctree empty;
    // Without a root there is nothing to record, and the result is null rather than an empty
    // record.
    EXPECT_EQ(empty.MakeSkeleton(kDigest), nullptr);
}

// Rebuilt from its written skeleton, in either byte order, a tree has the
// same shape and words (each a skeleton node's) and holds every object.
TEST(OctreeSkeleton, RebuildingGivesTheSameShape)
{
    for (bool swapped : {false, true})
    {
        COctree tree;
        tree.CreateRoot(kLevelBox);
        std::vector<std::unique_ptr<CTestObject>> objects;
        for (const CBox& box : ScatteredBoxes(40))
            objects.push_back(std::make_unique<CTestObject>(box));
        // The second argument marks an object as dynamic, so 10 of the 40 are dynamic and 30
        // static.
        for (size_t i = 0; i < objects.size(); ++i)
            tree.Insert(objects[i].get(), i % 4 == 0);
        const auto before = Shape(tree.GetRootNode());
        // A root with all eight children makes 9 nodes, so more than 9 proves that the tree
        // reaches at least depth 2 and the comparison covers nested children.
        ASSERT_GT(before.size(), 9u);
        std::unique_ptr<COctreeSkeleton> made = tree.MakeSkeleton(kDigest);
        COctreeSkeleton read;
        ASSERT_TRUE(ReadSkeleton(read, WriteSkeleton(*made, swapped), swapped));
        // The objects are still in the tree at this point; the rebuild has to place them again in
        // the new nodes.
        tree.BuildFromSkeleton(read);

        const auto after = Shape(tree.GetRootNode());
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i)
        {
            EXPECT_EQ(after[i].first, before[i].first | COctreeNode::kSkeleton) << i;
            EXPECT_EQ(after[i].second, before[i].second) << i;
        }
        CSpacialHeirarchy::ObjectList all;
        // A mask of 0 matches all objects. One held by several nodes is listed once, so the count
        // can be compared directly with the number inserted.
        tree.QueryBox(kLevelBox, &all, 0);
        EXPECT_EQ(all.size(), objects.size());
        for (size_t i = 0; i < objects.size(); ++i)
            EXPECT_EQ((objects[i]->GetFlags() & kBoundedStatic) != 0, i % 4 != 0);
    }
}

TEST(OctreeSkeleton, OptimisationPacksStaticRenderablesOnly)
{
    testing_support::LogCapture log;
    COctree tree;
    tree.CreateRoot(kLevelBox);
    const std::vector<CBox> boxes = ScatteredBoxes(15);
    std::vector<CBoundedObject*> packed;
    std::vector<std::unique_ptr<CTestObject>> kept;
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        // The 15 boxes split three ways: 0 to 9 are static renderables and can be packed, 10 to 12
        // are static but have a physics body, and 13 and 14 are dynamic. That gives the "10 of 15"
        // expected in the log.
        if (i < 10)
        {
            packed.push_back(new CTestObject(boxes[i], kBoundedRenderable));
            tree.Insert(packed.back(), false);
            continue;
        }
        // Three with a physics body, two dynamic.
        kept.push_back(std::make_unique<CTestObject>(
            boxes[i], kBoundedRenderable | (i < 13 ? uint32_t(kBoundedPhysicsBody) : 0u)));
        tree.Insert(kept.back().get(), i >= 13);
    }
    tree.OptimizeStaticObjects();
    EXPECT_TRUE(
        log.Contains("COctree::OptimizeStaticObjects: 10 of 15 objects moved into BSP container!"));
    EXPECT_TRUE(log.Contains(" Nodes.\n"));

    CSpacialHeirarchy::ObjectList containers;
    tree.CollectAll(&containers, kBoundedBSPContainer, true);
    ASSERT_EQ(containers.size(), 1u);
    auto* container = dynamic_cast<CStaticBSPContainer*>(containers[0]);
    ASSERT_TRUE(container);
    EXPECT_EQ(container->GetRequiredFlags(), kPackableFlags);
    EXPECT_EQ(container->GetExcludedFlags(), uint32_t(kBoundedPhysicsBody));
    CSpacialHeirarchy::ObjectList held = container->GetObjects();
    // Both lists are sorted by address because the container need not keep insertion order; only
    // the set of objects matters.
    std::sort(held.begin(), held.end());
    std::sort(packed.begin(), packed.end());
    EXPECT_EQ(held, packed);
    // The container sits at the root; the others stay in the nodes.
    const auto& root = tree.GetRootNode()->m_Static;
    EXPECT_NE(std::find(root.begin(), root.end(), container), root.end());
    for (const auto& object : kept)
    {
        EXPECT_EQ(object->GetFlags() & kBoundedInBSPContainer, 0u);
        CSpacialHeirarchy::ObjectList found;
        // Querying with the object's own bounds shows that it can still be reached through the
        // nodes after its neighbours were packed.
        tree.QueryBox(object->GetBounds(), &found, kBoundedRenderable);
        EXPECT_NE(std::find(found.begin(), found.end(), object.get()), found.end());
    }
    // Optimising again packs nothing a container already holds.
    tree.OptimizeStaticObjects();
    containers.clear();
    tree.CollectAll(&containers, kBoundedBSPContainer, true);
    EXPECT_EQ(containers.size(), 1u);
    DeleteContainers(tree);
}

// Seven objects in a node at depth 4 go to its parent in the first pass;
// seven at depth 3 stay.
TEST(OctreeSkeleton, CollapseMergesSparseDeepNodes)
{
    std::vector<std::unique_ptr<CTestObject>> deep, shallow, eight;
    COctree tree;
    tree.CreateRoot(kLevelBox);
    for (int i = 0; i < 7; ++i)
    {
        // A box 2.5 wide is too big for the 2-unit cells of depth 5 and goes to depth 4; one 5
        // wide goes to depth 3. With shifts up to 0.6 the deep boxes span 9 to 12.1 in x, so the
        // last ones also reach the next depth-4 cell, yet all stay inside the one depth-3 cell
        // from 8 to 16.
        const float d = 0.1f * float(i);
        deep.push_back(std::make_unique<CTestObject>(Box(9 + d, 9, 9, 11.5f + d, 11.5f, 11.5f)));
        shallow.push_back(std::make_unique<CTestObject>(Box(33 + d, 33, 33, 38 + d, 38, 38)));
        tree.Insert(deep.back().get(), false);
        tree.Insert(shallow.back().get(), false);
    }
    for (int i = 0; i < 7; ++i)
    {
        // Confirms the starting depths, without which the checks after the collapse would prove
        // nothing.
        ASSERT_EQ(DeepestHolderOf(tree, deep[size_t(i)].get()), 4u);
        ASSERT_EQ(DeepestHolderOf(tree, shallow[size_t(i)].get()), 3u);
    }
    const size_t nodesBefore = tree.CountNodes();
    // The arguments are the object count below which a node is merged and the depth that merging
    // does not go above. Seven is under 8, so the deep objects move up one level, while those
    // already at depth 3 stay where they are.
    tree.GetRootNode()->Collapse(8, 3);
    EXPECT_LT(tree.CountNodes(), nodesBefore);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(DeepestHolderOf(tree, deep[size_t(i)].get()), 3u);
        EXPECT_EQ(DeepestHolderOf(tree, shallow[size_t(i)].get()), 3u);
    }
    // Every object is still found, once.
    CSpacialHeirarchy::ObjectList all;
    tree.QueryBox(kLevelBox, &all, 0);
    // Seven deep and seven shallow objects make 14; a higher count would mean that merging had
    // listed one twice.
    EXPECT_EQ(all.size(), 14u);

    // Eight objects keep their depth-4 node.
    for (int i = 0; i < 8; ++i)
    {
        // The smaller step keeps the last box at 43.85, short of the cell border at 44, so all
        // eight share the single depth-4 cell from 40 to 44. Eight is not below the limit of 8,
        // and the node survives.
        const float d = 0.05f * float(i);
        eight.push_back(std::make_unique<CTestObject>(Box(41 + d, 9, 9, 43.5f + d, 11.5f, 11.5f)));
        tree.Insert(eight.back().get(), false);
        ASSERT_EQ(DeepestHolderOf(tree, eight.back().get()), 4u);
    }
    tree.GetRootNode()->Collapse(8, 3);
    for (const auto& object : eight)
        EXPECT_EQ(DeepestHolderOf(tree, object.get()), 4u);
}

// The load cycle: optimise, write; next load, read, rebuild and insert the
// objects again: every placeholder is claimed and the visible objects are
// the same.
TEST(OctreeSkeleton, ALoadFromTheSkeletonSeesTheSameObjects)
{
    const std::vector<CBox> boxes = ScatteredBoxes(300);
    const CPolyhedron window = BoxHull(Box(10, 5, 0, 40, 30, 6));
    CVisQueryNode view;
    view.Init(CVisQueryNode::kNotOutside, nullptr, nullptr, &window, 0);
    // Fills a tree the same way for both runs, so an index names the same box in each. Of 300
    // objects, 30 carry a physics body and 270 can be packed.
    const auto load = [&](std::vector<CBoundedObject*>& objects, COctree& tree)
    {
        tree.CreateRoot(kLevelBox);
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            // Every tenth carries a physics body and stays outside.
            objects.push_back(new CTestObject(
                boxes[i], kBoundedRenderable | (i % 10 == 0 ? uint32_t(kBoundedPhysicsBody) : 0u)));
            tree.Insert(objects.back(), false);
        }
    };
    // Turns the found pointers into sorted indices, since addresses differ between the two loads
    // and the order depends on how the tree is walked. An object that is not in the list would
    // show up as index 300, and one reported twice would keep both entries, so either would break
    // the comparison.
    const auto visible = [&](COctree& tree, const std::vector<CBoundedObject*>& objects)
    {
        CSpacialHeirarchy::ObjectList found;
        tree.QueryVisible(&view, &found, kBoundedRenderable);
        std::vector<size_t> indices;
        for (CBoundedObject* object : found)
            indices.push_back(
                size_t(std::find(objects.begin(), objects.end(), object) - objects.begin()));
        std::sort(indices.begin(), indices.end());
        return indices;
    };

    std::vector<uint8_t> bytes;
    std::vector<size_t> seen;
    {
        COctree tree;
        std::vector<CBoundedObject*> objects;
        load(objects, tree);
        seen = visible(tree, objects);
        tree.OptimizeStaticObjects();
        EXPECT_EQ(visible(tree, objects), seen);
        // The temporary record lives until the end of this statement, long enough for the write.
        // It has to be made before the containers are deleted below.
        bytes = WriteSkeleton(*tree.MakeSkeleton(kDigest), false);
        // Only the objects outside the container are deleted one by one; the packed ones are left
        // to the container's deletion.
        for (size_t i = 0; i < objects.size(); i += 10)
            delete objects[i];
        DeleteContainers(tree);
    }
    // The window must see some objects but not all of them, otherwise equal results would say
    // little about culling.
    ASSERT_FALSE(seen.empty());
    ASSERT_LT(seen.size(), boxes.size());

    COctree tree;
    std::vector<CBoundedObject*> objects;
    // The objects are inserted into a plain tree first. The rebuild then offers them to the
    // container that was read, whose placeholders wait to be claimed.
    load(objects, tree);
    COctreeSkeleton record;
    ASSERT_TRUE(ReadSkeleton(record, bytes, false));
    ASSERT_EQ(record.m_Containers.size(), 1u);
    // The pointer is taken before the rebuild so that the same container can be examined
    // afterwards, when it belongs to the tree and is deleted through it.
    CStaticBSPContainer* container = record.m_Containers[0];
    tree.BuildFromSkeleton(record);
    EXPECT_EQ(container->GetUnusedPlaceholderCount(), 0u);
    // 300 objects less the 30 with a physics body.
    EXPECT_EQ(container->GetObjects().size(), 270u);
    EXPECT_EQ(visible(tree, objects), seen);
    for (size_t i = 0; i < objects.size(); i += 10)
        delete objects[i];
    DeleteContainers(tree);
}

// The format allows other parameters than the program writes: they are
// read and used.
TEST(OctreeSkeleton, StoredParametersAreUsed)
{
    COctree tree;
    tree.CreateRoot(kLevelBox);
    std::unique_ptr<COctreeSkeleton> made = tree.MakeSkeleton(kDigest);
    // The three depth limits are each one above their defaults of 5, 5 and 3, so a reader that
    // ignored the stored values would be noticed. The collapse count keeps its default of 8.
    made->m_StaticDepthLimit = 6;
    made->m_DynamicSizeDepthLimit = 6;
    made->m_DynamicDepthLimit = 4;
    made->m_CollapseObjectCount = 8;
    COctreeSkeleton read;
    ASSERT_TRUE(ReadSkeleton(read, WriteSkeleton(*made, true), true));
    tree.BuildFromSkeleton(read);
    EXPECT_EQ(tree.GetParameters().m_StaticDepthLimit, 6u);
    EXPECT_EQ(tree.GetParameters().m_DynamicSizeDepthLimit, 6u);
    EXPECT_EQ(tree.GetParameters().m_DynamicDepthLimit, 4u);
    EXPECT_EQ(tree.GetParameters().m_CollapseObjectCount, 8u);
    // A small static object now goes one level deeper than 5.
    CTestObject tiny(Box(1, 1, 1, 1.1f, 1.1f, 1.1f));
    tree.Insert(&tiny, false);
    // At depth 6 cells are 1 unit wide, and the box from 1 to 1.1 lies in the cell from 1 to 2 on
    // each axis.
    EXPECT_EQ(DeepestHolderOf(tree, &tiny), 6u);
}

// Each broken skeleton is refused in either byte order, and the tree it
// was meant for stays as built.
TEST(OctreeSkeleton, BrokenSkeletonsAreRefused)
{
    for (bool swapped : {false, true})
    {
        COctree tree;
        tree.CreateRoot(kLevelBox);
        std::vector<CBoundedObject*> objects;
        for (const CBox& box : ScatteredBoxes(12))
        {
            objects.push_back(new CTestObject(box, kBoundedRenderable));
            tree.Insert(objects.back(), false);
        }
        tree.OptimizeStaticObjects();
        // The anchor is dynamic, so no container can take it, and its path down to depth 3
        // guarantees nodes below the root. Several edits below write to the second node entry and
        // need it to exist.
        CTestObject anchor(Box(50, 50, 50, 51, 51, 51));
        tree.Insert(&anchor, true);
        std::unique_ptr<COctreeSkeleton> made = tree.MakeSkeleton(kDigest);
        const std::vector<uint8_t> good = WriteSkeleton(*made, swapped);
        const size_t n = made->m_Nodes.size();
        ASSERT_GE(n, 3u);
        ASSERT_EQ(made->m_Containers.size(), 1u);
        // The node entries start after the 64 fixed bytes and take 8 bytes each, the word first
        // and the child mask 4 bytes later. The container count follows the last entry.
        const size_t nodesAt = 64, containersAt = 64 + 8 * n;
        // Reads a value in the byte order the skeleton was written in; memcpy avoids any demand on
        // alignment. The setter below mirrors it, so one table of edits serves both orders.
        const auto word = [&](const std::vector<uint8_t>& b, size_t at)
        {
            uint32_t v;
            std::memcpy(&v, &b[at], 4);
            return swapped ? __builtin_bswap32(v) : v;
        };
        const auto set = [&](std::vector<uint8_t>& b, size_t at, uint32_t v)
        {
            v = swapped ? __builtin_bswap32(v) : v;
            std::memcpy(&b[at], &v, 4);
        };
        // The last entry is a leaf (pre-order ends in one).
        const size_t last = nodesAt + 8 * (n - 1);
        // A chain of 300 single children: depths past 255.
        std::vector<uint8_t> chain(good.begin(), good.begin() + long(nodesAt));
        set(chain, 44, 300);
        // The 4 extra bytes stay zero and form an empty container count, which keeps the length
        // right and leaves the depth as the only thing wrong.
        chain.resize(nodesAt + 300 * 8 + 4, 0);
        // The depth goes in the low byte, so entry 255 holds 255 and entry 256 is back at 0, where
        // its true depth would be 256. The last entry alone is a leaf with no children.
        for (uint32_t i = 0; i < 300; ++i)
        {
            set(chain, nodesAt + i * 8, (i & 0xFF) | (i == 299 ? 0x9000u : 0x8000u));
            set(chain, nodesAt + i * 8 + 4, i == 299 ? 0u : 1u);
        }
        {
            // The unedited bytes must be accepted first; only then can a refusal below be put down
            // to the edit.
            COctreeSkeleton check;
            ASSERT_TRUE(ReadSkeleton(check, good, swapped));
        }
        // Offset 0 is the version, 44 the node count, and 48, 52 and 56 the depth limits. A count
        // of 0x08000000 would need 2^30 bytes of entries, and 0xFFFFFFFF is -1 as a signed number.
        // Giving the last leaf a child asks for an entry that does not exist.
        const struct
        {
            const char* what;
            std::function<void(std::vector<uint8_t>&)> edit;
        } cases[] = {
            {"version 1", [&](auto& b) { set(b, 0, 1); }},
            {"node count beyond the bytes", [&](auto& b) { set(b, 44, 0x08000000u); }},
            {"negative node count", [&](auto& b) { set(b, 44, 0xFFFFFFFFu); }},
            {"no nodes", [&](auto& b) { set(b, 44, 0); }},
            {"static depth limit -1", [&](auto& b) { set(b, 48, 0xFFFFFFFFu); }},
            {"dynamic size-depth limit 256", [&](auto& b) { set(b, 52, 256); }},
            {"dynamic depth limit 1000", [&](auto& b) { set(b, 56, 1000); }},
            {"masks take more nodes than stored",
             [&](auto& b)
             {
                 set(b, last, word(b, last) & ~COctreeNode::kLeaf);
                 set(b, last + 4, 1);
             }},
            {"root at depth 1", [&](auto& b) { set(b, nodesAt, word(b, nodesAt) + 1); }},
            {"child not one deeper",
             [&](auto& b) { set(b, nodesAt + 8, word(b, nodesAt + 8) + 1); }},
            {"leaf word with children",
             [&](auto& b) { set(b, nodesAt, word(b, nodesAt) | COctreeNode::kLeaf); }},
            {"mask beyond eight children", [&](auto& b) { set(b, nodesAt + 4, 0x100); }},
            {"a chain deeper than 255", [&](auto& b) { b = chain; }},
            {"container count beyond the bytes", [&](auto& b) { set(b, containersAt, 1000); }},
            {"negative container count", [&](auto& b) { set(b, containersAt, 0x80000000u); }},
            {"a broken container", [&](auto& b) { set(b, containersAt + 4, 2); }},
            {"truncated", [&](auto& b) { b.resize(b.size() - 2); }},
        };
        for (const auto& c : cases)
        {
            // Every case edits a fresh copy, so damage does not add up from one case to the next.
            std::vector<uint8_t> bytes = good;
            c.edit(bytes);
            COctreeSkeleton record;
            EXPECT_FALSE(ReadSkeleton(record, bytes, swapped))
                << c.what << (swapped ? " (swapped)" : "");
            // A refused read must leave no containers behind in the record, even when the nodes
            // were fine and the failure came within the container data.
            EXPECT_TRUE(record.m_Containers.empty()) << c.what;
        }

        // A record that is not a tree changes nothing when offered anyway.
        const auto shape = Shape(tree.GetRootNode());
        made->m_Nodes[0].m_ChildMask |= 0x80;
        made->m_Nodes[0].m_ChildMask = 0xFF;
        // Eight child bits at the root ask for more subtrees than were recorded: the scattered
        // boxes lie in the lower half in z and reach at most four octants, and the anchor adds
        // one.
        tree.BuildFromSkeleton(*made);
        EXPECT_EQ(Shape(tree.GetRootNode()), shape);
        tree.Remove(&anchor);
        DeleteContainers(tree);
    }
}

// Child references are 16-bit: 32768 objects still make a container (its
// largest reference 65534), one more makes none and leaves every object in
// the nodes, and the collapse passes run either way.
TEST(OctreeSkeletonLimits, AContainerHoldsAtMost32768Objects)
{
    for (int count : {32769, 32768})
    {
        testing_support::LogCapture log;
        COctree tree;
        tree.CreateRoot(kLevelBox);
        std::vector<CBoundedObject*> objects;
        for (int i = 0; i < count; ++i)
        {
            // Lays the boxes out 32 by 32 per layer, with gaps between them. Object 32768 starts a
            // 33rd layer at z 60.8 and ends at 61.3, still inside the level box.
            const CVector3 at = {float(i % 32) * 2.0f, float(i / 32 % 32) * 2.0f,
                                 float(i / 1024) * 1.9f};
            objects.push_back(new CTestObject({at, at + CVector3{1, 1, 0.5f}}, kBoundedRenderable));
            tree.Insert(objects.back(), false);
        }
        tree.OptimizeStaticObjects();
        EXPECT_TRUE(log.Contains(" Nodes.\n"));
        CSpacialHeirarchy::ObjectList containers;
        tree.CollectAll(&containers, kBoundedBSPContainer, true);
        // Over the limit nothing was packed, so the test deletes the objects itself; in the other
        // run the container's deletion takes care of them.
        if (count > kMaxBSPContainerObjects)
        {
            EXPECT_TRUE(containers.empty());
            EXPECT_TRUE(log.Contains("more than a BSP container can hold"));
            CSpacialHeirarchy::ObjectList all;
            tree.QueryBox(kLevelBox, &all, kBoundedRenderable);
            EXPECT_EQ(all.size(), size_t(count));
            for (CBoundedObject* object : objects)
                delete object;
            continue;
        }
        ASSERT_EQ(containers.size(), 1u);
        const auto* container = dynamic_cast<CStaticBSPContainer*>(containers[0]);
        ASSERT_TRUE(container);
        uint32_t largest = 0;
        for (const BSPNode& node : container->GetNodes())
            largest =
                std::max({largest, uint32_t(node.m_Children[0]), uint32_t(node.m_Children[1])});
        // A binary tree with 32768 leaves has 32767 inner nodes, 65535 in all, so numbering from 0
        // ends at 65534. One more object would lead to 65536, which 16 bits cannot hold.
        EXPECT_EQ(largest, 65534u);
        CSpacialHeirarchy::ObjectList all;
        tree.QueryBox(kLevelBox, &all, kBoundedRenderable);
        // The query looks inside the container and lists its objects but not the container itself,
        // so the count matches exactly.
        EXPECT_EQ(all.size(), size_t(count));
        DeleteContainers(tree);
    }
}
