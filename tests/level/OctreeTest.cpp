#include "level/visibility/Octree.h"
#include "core/math/BoundedObject.h"
#include "core/math/CameraView.h"
#include "core/math/GenericIntersection.h"
#include "core/math/Polyhedron.h"
#include "core/math/RayInfo.h"
#include "level/visibility/VisQueryNode.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "tests/level/LevelTestObjects.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using level_testing::Box;
using level_testing::BoxHull;
using level_testing::CTestContainer;
using level_testing::CTestObject;

namespace
{
// A 64-unit cube: cells of 2 units at depth 5.
const CBox kWorld = Box(0, 0, 0, 64, 64, 64);

void ForEachNode(COctreeNode* node, const std::function<void(COctreeNode*)>& visit)
{
    if (!node)
        return;
    visit(node);
    for (COctreeNode* child : node->m_pChildren)
        ForEachNode(child, visit);
}

int CountNodes(COctree& tree)
{
    int count = 0;
    ForEachNode(tree.GetRootNode(), [&](COctreeNode*) { ++count; });
    return count;
}

std::vector<COctreeNode*> Holders(COctree& tree, const CBoundedObject* object)
{
    std::vector<COctreeNode*> holders;
    ForEachNode(tree.GetRootNode(),
                [&](COctreeNode* node)
                {
                    const auto holds = [&](const std::vector<CBoundedObject*>& list)
                    { return std::count(list.begin(), list.end(), object); };
                    const auto n = holds(node->m_Static) + holds(node->m_Dynamic);
                    EXPECT_LE(n, 1) << "a node holds an object once";
                    if (n)
                        holders.push_back(node);
                });
    return holders;
}

uint32_t DeepestHolder(COctree& tree, const CBoundedObject* object)
{
    uint32_t depth = 0;
    for (const COctreeNode* node : Holders(tree, object))
        depth = std::max(depth, node->GetDepth());
    return depth;
}

size_t Count(const CSpacialHeirarchy::ObjectList& list, const CBoundedObject* object)
{
    return size_t(std::count(list.begin(), list.end(), object));
}

// A query tree of one leaf: the box's hull, seen where a box is not wholly
// outside it.
struct BoxView
{
    explicit BoxView(const CBox& box) : m_Hull(BoxHull(box))
    {
        m_Leaf.Init(CVisQueryNode::kNotOutside, nullptr, nullptr, &m_Hull, 0);
    }
    CPolyhedron m_Hull;
    CVisQueryNode m_Leaf;
};

class OctreeTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Tree.CreateRoot(kWorld); }
    COctree m_Tree;
};
} // namespace

// Per axis against a node's centre: a maximum on the plane reaches both
// halves, a minimum on it only the upper one.
TEST_F(OctreeTest, OctantMaskFollowsTheCentrePlanes)
{
    const struct
    {
        CBox box;
        uint8_t mask;
    } cases[] = {
        {Box(30, 0, 0, 32, 1, 1), 0x11},    // maximum x on the plane: both x halves
        {Box(32, 0, 0, 34, 1, 1), 0x10},    // minimum x on it: upper x only
        {Box(30, 0, 0, 31.9f, 1, 1), 0x01}, // below
        {Box(0, 30, 0, 1, 32, 1), 0x05},    // the same along y
        {Box(0, 32, 0, 1, 34, 1), 0x04},     {Box(0, 0, 30, 1, 1, 32), 0x03}, // and z
        {Box(0, 0, 32, 1, 1, 34), 0x02},     {Box(10, 10, 10, 50, 50, 50), 0xFF},
        {Box(40, 40, 40, 50, 50, 50), 0x80},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_Tree.GetRootNode()->OctantMask(c.box), c.mask)
            << c.box.min.x << " " << c.box.min.y << " " << c.box.min.z;

    // Stored: the object touching the plane with its maximum sits on both
    // sides, the one touching it with its minimum only above.
    CTestObject onMax(Box(30, 1, 1, 32, 2, 2));
    CTestObject onMin(Box(32, 1, 1, 34, 2, 2));
    m_Tree.Insert(&onMax, false);
    m_Tree.Insert(&onMin, false);
    const auto sides = [&](const CBoundedObject& object)
    {
        int below = 0, above = 0;
        for (const COctreeNode* node : Holders(m_Tree, &object))
            (node->m_Box.min.x >= 32.0f ? above : below)++;
        return std::pair(below, above);
    };
    EXPECT_GT(sides(onMax).first, 0);
    EXPECT_GT(sides(onMax).second, 0);
    EXPECT_EQ(sides(onMin).first, 0);
    EXPECT_GT(sides(onMin).second, 0);
}

// Objects larger than the root or reaching out of it are stored at the root
// and found by every query that meets them; a renderable one is reported.
TEST_F(OctreeTest, ObjectsOutsideTheRootAreFoundByEveryQuery)
{
    CShadedMesh mesh;
    mesh.AddName("meshes/crate.msh");
    CMeshInstance instance;
    instance.m_pSourceMesh = &mesh;

    // Reported: renderables that reach out of the root's box. Not reported:
    // what cannot sit deeper by design, an object spanning the whole tree
    // and a container (always at the root), nor what is not renderable.
    testing_support::LogCapture log;
    CTestObject larger(Box(-10, -10, -10, 80, 80, 80), kBoundedRenderable);
    CTestObject straddling(Box(-5, 30, 30, 3, 34, 34), kBoundedRenderable);
    CTestObject partly(Box(60, 60, 60, 70, 70, 70), kBoundedRenderable);
    CTestObject quiet(Box(62, -5, 0, 63, 1, 1));
    CTestObject inside(Box(1, 1, 1, 2, 2, 2), kBoundedRenderable);
    CTestObject held(Box(11, 11, 11, 12, 12, 12), kBoundedRenderable | kBoundedStatic);
    CTestContainer container(Box(10, 10, 10, 20, 20, 20));
    container.Hold(&held);
    partly.SetOwner(&instance);
    for (CTestObject* object : {&larger, &straddling, &partly, &quiet, &inside})
        m_Tree.Insert(object, object == &partly);
    m_Tree.Insert(&container, false);
    EXPECT_EQ(Holders(m_Tree, &container), std::vector{m_Tree.GetRootNode()});
    EXPECT_EQ(Holders(m_Tree, &larger), std::vector{m_Tree.GetRootNode()});
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Renderable object added to root! No Mesh\n");
    EXPECT_EQ(lines[1], "Renderable object added to root! Mesh = meshes/crate.msh \n");
    EXPECT_EQ(Holders(m_Tree, &partly), std::vector{m_Tree.GetRootNode()});

    // Beyond the root's box, where only the outer objects reach.
    const CBox outside = Box(66, 66, 66, 68, 68, 68);
    m_Tree.QueryBox(outside, nullptr, 0);
    EXPECT_EQ(Count(m_Tree.GetResults(), &larger), 1u);
    EXPECT_EQ(Count(m_Tree.GetResults(), &partly), 1u);
    EXPECT_EQ(m_Tree.GetResults().size(), 2u);

    BoxView view(outside);
    m_Tree.QueryVisible(&view.m_Leaf, nullptr, kBoundedRenderable);
    EXPECT_EQ(Count(m_Tree.GetResults(), &larger), 1u);
    EXPECT_EQ(Count(m_Tree.GetResults(), &partly), 1u);
    EXPECT_EQ(m_Tree.GetResults().size(), 2u);

    // The ray enters the larger object first; without it, the other.
    RayInfo ray;
    ray.m_Start = {85, 85, 85};
    ray.m_End = {65, 65, 65};
    ray.m_Flags |= kQueryLong | kQueryNearest;
    CBoundedObject* hit = nullptr;
    EXPECT_TRUE(m_Tree.IntersectsObject(ray, &hit, 0, true));
    EXPECT_EQ(hit, &larger);
    m_Tree.Remove(&larger);
    EXPECT_TRUE(m_Tree.IntersectsObject(ray, &hit, 0, true));
    EXPECT_EQ(hit, &partly);
    m_Tree.Insert(&larger, false);

    m_Tree.CollectAll(nullptr, kBoundedRenderable, true);
    EXPECT_EQ(m_Tree.GetResults().size(), 5u);
    m_Tree.Remove(&container);
}

// An object stored in several nodes is listed once by every query, and its
// own ray test runs once.
TEST_F(OctreeTest, AnObjectInSeveralNodesIsListedOnce)
{
    CTestObject across(Box(31, 31, 31, 33, 33, 33), kBoundedRenderable);
    CTestObject moving(Box(14, 14, 14, 18, 18, 18), kBoundedRenderable);
    m_Tree.Insert(&across, false);
    m_Tree.Insert(&moving, true);
    EXPECT_EQ(Holders(m_Tree, &across).size(), 8u);
    EXPECT_EQ(Holders(m_Tree, &moving).size(), 8u);
    EXPECT_EQ(moving.GetCells()->size(), 8u);

    const auto once = [&](const char* query)
    {
        SCOPED_TRACE(query);
        EXPECT_EQ(Count(m_Tree.GetResults(), &across), 1u);
        EXPECT_EQ(Count(m_Tree.GetResults(), &moving), 1u);
    };
    m_Tree.QueryBox(kWorld, nullptr, 0);
    once("box");
    m_Tree.CollectAll(nullptr, 0, false);
    once("collect");
    BoxView straddling(Box(10, 10, 10, 33, 33, 33));
    m_Tree.QueryVisible(&straddling.m_Leaf, nullptr, 0);
    once("visible");

    RayInfo ray;
    ray.m_Start = {31.5f, 31.5f, 0};
    ray.m_End = {31.5f, 31.5f, 64};
    ray.m_Flags |= kQueryLong | kQueryNearest;
    EXPECT_TRUE(m_Tree.IntersectsObject(ray, nullptr, 0, true));
    EXPECT_EQ(across.m_Tests, 1);
}

// Mask 0 matches every object; a mask needs all of its bits.
TEST_F(OctreeTest, AMaskNeedsAllItsBits)
{
    CTestObject plain(Box(1, 1, 1, 2, 2, 2));
    CTestObject drawn(Box(40, 1, 1, 41, 2, 2), kBoundedRenderable);
    CTestObject solid(Box(1, 40, 1, 2, 41, 2), kBoundedPhysicsBody);
    CTestObject both(Box(1, 1, 40, 2, 2, 41), kBoundedRenderable | kBoundedPhysicsBody);
    m_Tree.Insert(&plain, false);
    m_Tree.Insert(&drawn, true);
    m_Tree.Insert(&solid, false);
    m_Tree.Insert(&both, true);
    BoxView all(Box(-1, -1, -1, 50, 50, 50));
    const struct
    {
        uint32_t mask;
        std::vector<const CBoundedObject*> found;
    } cases[] = {
        {0, {&plain, &drawn, &solid, &both}},
        {kBoundedRenderable, {&drawn, &both}},
        {kBoundedPhysicsBody, {&solid, &both}},
        {kBoundedRenderable | kBoundedPhysicsBody, {&both}},
        {kBoundedLight, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mask);
        const auto expect = [&](CSpacialHeirarchy::ObjectList list)
        {
            std::vector<const CBoundedObject*> got(list.begin(), list.end());
            std::vector<const CBoundedObject*> want = c.found;
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want);
        };
        m_Tree.QueryBox(kWorld, nullptr, c.mask);
        expect(m_Tree.GetResults());
        m_Tree.CollectAll(nullptr, c.mask, false);
        expect(m_Tree.GetResults());
        m_Tree.QueryVisible(&all.m_Leaf, nullptr, c.mask);
        expect(m_Tree.GetResults());
    }
    // A given list is appended to.
    CSpacialHeirarchy::ObjectList list = {&plain};
    m_Tree.QueryBox(Box(39, 0, 0, 42, 3, 3), &list, 0);
    EXPECT_EQ(list, (CSpacialHeirarchy::ObjectList{&plain, &drawn}));
}

// The last dynamic object of a heap leaf takes the leaf and every ancestor
// left empty and childless with it, never the root; a static object takes
// no node.
TEST_F(OctreeTest, RemovalPrunesEmptyBranchesOfDynamicObjectsOnly)
{
    CTestObject first(Box(9, 9, 9, 9.5f, 9.5f, 9.5f));
    CTestObject second(Box(20, 20, 20, 20.5f, 20.5f, 20.5f));
    m_Tree.Insert(&first, true);
    EXPECT_EQ(CountNodes(m_Tree), 4) << "a path down to the dynamic depth limit";
    m_Tree.Insert(&second, true);
    EXPECT_EQ(CountNodes(m_Tree), 6) << "the two share the root and its first child";
    m_Tree.Remove(&first);
    EXPECT_EQ(CountNodes(m_Tree), 4);
    EXPECT_FALSE(first.GetFlags() & kBoundedRegistered);
    EXPECT_TRUE(first.GetCells() && first.GetCells()->empty());
    m_Tree.Remove(&second);
    EXPECT_EQ(CountNodes(m_Tree), 1) << "the root stays";
    EXPECT_TRUE(m_Tree.GetRootNode()->IsLeaf());
    EXPECT_EQ(m_Tree.GetRootNode()->m_SubtreeFlags, 0u);

    CTestObject fixed(Box(9, 9, 9, 9.5f, 9.5f, 9.5f));
    m_Tree.Insert(&fixed, false);
    EXPECT_EQ(CountNodes(m_Tree), 6) << "a path down to the static depth limit";
    EXPECT_TRUE(fixed.GetFlags() & kBoundedStatic);
    m_Tree.Remove(&fixed);
    EXPECT_EQ(CountNodes(m_Tree), 6);
    EXPECT_TRUE(Holders(m_Tree, &fixed).empty());
    EXPECT_FALSE(fixed.GetFlags() & kBoundedRegistered);

    // An object no node holds keeps its registered flag.
    CTestObject stranger(Box(1, 1, 1, 2, 2, 2), kBoundedRegistered | kBoundedStatic);
    m_Tree.Remove(&stranger);
    EXPECT_TRUE(stranger.GetFlags() & kBoundedRegistered);
    stranger.SetFlags(0);
}

// A dynamic object of extent zero aims at the size-depth limit but makes
// nodes only down to the dynamic depth limit; deeper nodes that exist take
// it.
TEST_F(OctreeTest, ADynamicPointMakesNodesOnlyToTheDynamicLimit)
{
    const CBox point = Box(9.3f, 9.3f, 9.3f, 9.3f, 9.3f, 9.3f);
    CTestObject dot(point);
    m_Tree.Insert(&dot, true);
    EXPECT_EQ(DeepestHolder(m_Tree, &dot), 3u);
    EXPECT_EQ(Holders(m_Tree, &dot).size(), 1u);

    CTestObject fixed(point);
    m_Tree.Insert(&fixed, false);
    EXPECT_EQ(DeepestHolder(m_Tree, &fixed), 5u);
    m_Tree.Insert(&dot, true); // again: taken out and placed anew
    EXPECT_EQ(DeepestHolder(m_Tree, &dot), 5u);
    EXPECT_EQ(Holders(m_Tree, &dot).size(), 1u);
    EXPECT_EQ(dot.GetCells()->size(), 1u);
}

// Taking one dynamic object out of a node leaves the others' cell entries
// naming their true places.
TEST_F(OctreeTest, CellEntriesStayValidWhenNeighboursLeave)
{
    std::vector<std::unique_ptr<CTestObject>> objects;
    for (int i = 0; i < 5; ++i)
    {
        objects.push_back(std::make_unique<CTestObject>(Box(1, 1, 1, 2, 2, 2)));
        m_Tree.Insert(objects.back().get(), true);
    }
    const auto valid = [&]
    {
        for (const auto& object : objects)
            if (object->GetCells())
                for (const CBoundedObject::CellEntry& entry : *object->GetCells())
                {
                    ASSERT_LT(entry.m_Index, entry.m_pNode->m_Dynamic.size());
                    EXPECT_EQ(entry.m_pNode->m_Dynamic[entry.m_Index], object.get());
                }
    };
    for (const int i : {1, 0, 3})
    {
        m_Tree.Remove(objects[size_t(i)].get());
        valid();
    }
    objects.clear(); // the rest leave by destruction
    EXPECT_EQ(CountNodes(m_Tree), 1);
}

// What bounded objects do through the current hierarchy: move, change
// flags, leave.
TEST_F(OctreeTest, BoundedObjectsMoveAndLeaveThroughTheCurrentTree)
{
    ASSERT_EQ(CSpacialHeirarchy::GetCurrent(), &m_Tree);
    CTestObject mover(Box(1, 1, 1, 2, 2, 2), kBoundedRenderable);
    CTestObject fixed(Box(1, 1, 1, 2, 2, 2), kBoundedRenderable);
    m_Tree.Insert(&mover, true);
    m_Tree.Insert(&fixed, false);

    const CBox there = Box(50, 50, 50, 51, 51, 51);
    for (CTestObject* object : {&mover, &fixed})
    {
        object->SetBounds(there);
        EXPECT_EQ(object->GetBounds().min.x, 50.0f);
        const auto holders = Holders(m_Tree, object);
        ASSERT_FALSE(holders.empty());
        for (const COctreeNode* node : holders)
            EXPECT_TRUE(node->m_Box.Overlaps(there));
        m_Tree.QueryBox(Box(1, 1, 1, 2, 2, 2), nullptr, 0);
        EXPECT_EQ(Count(m_Tree.GetResults(), object), 0u);
    }
    EXPECT_TRUE(fixed.GetFlags() & kBoundedStatic) << "moved as it was";
    EXPECT_FALSE(mover.GetFlags() & kBoundedStatic);

    // Clearing the renderable bit of the only renderable object in a branch
    // takes the bit out of the branch: a renderable query no longer enters.
    CTestObject elsewhere(Box(1, 1, 1, 2, 2, 2), kBoundedRenderable);
    m_Tree.Insert(&elsewhere, true);
    fixed.SetFlagBits(kBoundedRenderable, false); // static: its nodes keep an upper bound
    mover.SetFlagBits(kBoundedRenderable, false);
    m_Tree.QueryBox(kWorld, nullptr, kBoundedRenderable);
    EXPECT_EQ(m_Tree.GetResults(), CSpacialHeirarchy::ObjectList{&elsewhere});
    m_Tree.Remove(&fixed);
    m_Tree.QueryBox(kWorld, nullptr, kBoundedRenderable);
    for (const COctreeNode* node : Holders(m_Tree, &mover))
    {
        EXPECT_FALSE(node->m_SubtreeFlags & kBoundedRenderable);
        EXPECT_NE(node->m_QueryStamp, m_Tree.GetQueryStamp()) << "not entered";
    }
    EXPECT_TRUE(m_Tree.GetRootNode()->m_SubtreeFlags & kBoundedRenderable);

    // Destroyed registered objects are held by no node.
    auto* goneDynamic = new CTestObject(Box(30, 30, 30, 34, 34, 34));
    auto* goneStatic = new CTestObject(Box(30, 30, 30, 34, 34, 34));
    m_Tree.Insert(goneDynamic, true);
    m_Tree.Insert(goneStatic, false);
    delete goneDynamic;
    delete goneStatic;
    m_Tree.CollectAll(nullptr, 0, true);
    EXPECT_EQ(m_Tree.GetResults().size(), 2u); // mover and elsewhere
    EXPECT_EQ(Count(m_Tree.GetResults(), goneDynamic), 0u);
    EXPECT_EQ(Count(m_Tree.GetResults(), goneStatic), 0u);
}

// Clearing, rebuilding and destroying leave no object registered with a
// tree that no longer holds it; the current-tree accessor follows the
// trees' lives.
TEST(Octree, ClearRebuildAndDestructionUnregister)
{
    CTestObject mover(Box(1, 1, 1, 2, 2, 2));
    CTestObject fixed(Box(40, 40, 40, 41, 41, 41));
    {
        COctree tree;
        EXPECT_EQ(COctree::GetCurrentOctree(), &tree);
        EXPECT_EQ(tree.GetRootNode(), nullptr);
        tree.CollectAll(nullptr, 0, false);
        EXPECT_TRUE(tree.GetResults().empty());
        tree.CreateRoot(kWorld);
        tree.Insert(&mover, true);
        tree.Insert(&fixed, false);
        tree.Insert(&fixed, false); // twice: still held once
        EXPECT_EQ(Holders(tree, &fixed).size(), 1u);

        tree.Rebuild(Box(0, 0, 0, 128, 128, 128));
        EXPECT_EQ(tree.GetRootNode()->m_Box.max.x, 128.0f);
        EXPECT_TRUE(mover.GetFlags() & kBoundedRegistered);
        EXPECT_FALSE(mover.GetFlags() & kBoundedStatic);
        EXPECT_TRUE(fixed.GetFlags() & kBoundedStatic);
        EXPECT_EQ(Holders(tree, &mover).size(), 1u);

        // Stamps keep counting over a new root: an object stamped before
        // is not taken for visited by a later query.
        const uint32_t stamp = tree.GetQueryStamp();
        tree.CreateRoot(kWorld);
        EXPECT_GE(tree.GetQueryStamp(), stamp);
        EXPECT_FALSE(mover.GetFlags() & kBoundedRegistered);
        tree.Insert(&mover, true);
        tree.Insert(&fixed, false);
        tree.QueryBox(kWorld, nullptr, 0);
        EXPECT_EQ(tree.GetResults().size(), 2u);
        // The list a query left loses what leaves the tree, so a later
        // short ray query never meets a deleted object.
        tree.Remove(&mover);
        EXPECT_EQ(tree.GetResults(), CSpacialHeirarchy::ObjectList{&fixed});
        tree.Insert(&mover, true);
        tree.QueryBox(kWorld, nullptr, 0);
        tree.Clear();
        EXPECT_TRUE(tree.GetResults().empty());
        tree.CreateRoot(kWorld);

        // Before a root exists nothing is inserted, and that is said.
        tree.Clear();
        testing_support::LogCapture log;
        tree.Insert(&mover, true);
        EXPECT_FALSE(mover.GetFlags() & kBoundedRegistered);
        EXPECT_TRUE(log.Contains("COctree::Insert: no root yet - the object is not inserted\n"));
        tree.CreateRoot(kWorld);
        tree.Insert(&mover, true);
        tree.Insert(&fixed, false);
    }
    EXPECT_EQ(COctree::GetCurrentOctree(), nullptr);
    EXPECT_EQ(CSpacialHeirarchy::GetCurrent(), nullptr);
    EXPECT_FALSE(mover.GetFlags() & kBoundedRegistered);
    EXPECT_FALSE(fixed.GetFlags() & kBoundedRegistered);
    mover.SetBounds(Box(3, 3, 3, 4, 4, 4)); // no tree: only the box
    EXPECT_EQ(mover.GetBounds().min.x, 3.0f);
}

// Containers take the static objects they claim; box and visibility
// queries open them, a collect keeps them whole on request.
TEST_F(OctreeTest, ContainersClaimAndAnswerForWhatTheyHold)
{
    CTestContainer container(Box(0, 0, 0, 20, 20, 20));
    CTestObject claimed(Box(1, 1, 1, 2, 2, 2), kBoundedRenderable);
    CTestObject free(Box(3, 3, 3, 4, 4, 4), kBoundedRenderable);
    CTestObject moving(Box(5, 5, 5, 6, 6, 6), kBoundedRenderable);
    container.m_Claimable = {&claimed, &moving};
    m_Tree.Insert(&container, false);
    EXPECT_EQ(Holders(m_Tree, &container), std::vector{m_Tree.GetRootNode()});
    m_Tree.Insert(&claimed, false);
    m_Tree.Insert(&free, false);
    m_Tree.Insert(&moving, true); // only static objects are offered
    EXPECT_EQ(container.m_Held, std::vector<CBoundedObject*>{&claimed});
    EXPECT_TRUE(Holders(m_Tree, &claimed).empty());
    EXPECT_TRUE(m_Tree.GetRootNode()->m_SubtreeFlags & kBoundedRenderable);

    m_Tree.QueryBox(Box(0, 0, 0, 10, 10, 10), nullptr, kBoundedRenderable);
    EXPECT_EQ(m_Tree.GetResults().size(), 3u);
    EXPECT_EQ(Count(m_Tree.GetResults(), &claimed), 1u);
    EXPECT_EQ(Count(m_Tree.GetResults(), &container), 0u);
    m_Tree.CollectAll(nullptr, 0, true);
    EXPECT_EQ(Count(m_Tree.GetResults(), &container), 1u);
    EXPECT_EQ(Count(m_Tree.GetResults(), &claimed), 0u);
    m_Tree.CollectAll(nullptr, kBoundedRenderable, false);
    EXPECT_EQ(Count(m_Tree.GetResults(), &claimed), 1u);
    BoxView view(Box(0.5f, 0.5f, 0.5f, 1.5f, 1.5f, 1.5f));
    m_Tree.QueryVisible(&view.m_Leaf, nullptr, kBoundedRenderable);
    EXPECT_EQ(m_Tree.GetResults(), CSpacialHeirarchy::ObjectList{&claimed});
    EXPECT_EQ(GetQueryCacheLogSize(), 0u);

    m_Tree.Remove(&moving);
    m_Tree.Remove(&free);
    m_Tree.Remove(&container);
    claimed.SetFlags(0);
}
