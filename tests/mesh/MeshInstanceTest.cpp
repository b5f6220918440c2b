/*
 * Checks how a CMeshInstance tree is built from a tree of CShadedMesh nodes and how it then
 * answers queries. The tests set up source nodes, hand the topmost one to Init, and read the
 * resulting instances through their public fields and methods. Setters such as MarkTree and
 * SetOwnLightingTree are called both before and after Init, because instances made by Init have to
 * take over what was set on the root earlier. Source nodes are declared ahead of the instances
 * that point at them, so they are destroyed later.
 */
#include "mesh/MeshInstance.h"

#include "lighting/ObjectLighting.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshSection.h"
#include "mesh/SkeletonData.h"
#include "tests/mesh/GeometryFixtures.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/mesh/MeshInstanceFixtures.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using mesh_testing::AddPlainAttach;
using mesh_testing::MakeNode;

namespace
{
// The largest finite float. It takes the place of 1 / size² where a draw size is zero or negative
// and so sets no limit.
constexpr float kNoLimit = 3.4028235e38f;

// Keeps the order of the list, so comparing the result also checks the order of a search. A null
// name becomes an empty string, since a std::string must not be built from a null pointer.
std::vector<std::string> Names(const std::vector<CMeshInstance*>& instances)
{
    std::vector<std::string> names;
    for (const CMeshInstance* instance : instances)
        names.push_back(instance->GetName() ? instance->GetName() : "");
    return names;
}

// A sequence table with "cheer", "idle" and "walk"; each plays its node's
// track from frame 0 at 30 frames per second.
std::unique_ptr<CAnimationInfo> MakeIdleTable(bool withIdle)
{
    constexpr int32_t kHeader = CAnimationSequence::kKindHeader;
    constexpr int32_t kKeys = CAnimationSequence::kKindTransformKeys;
    auto table = std::make_unique<CAnimationInfo>();
    table->m_AttachType = AttachTypes::kAnimationInfo;
    // The names below are in ascending order, and leaving out "idle" keeps them so. A name added
    // out of order would contradict this flag.
    table->m_Sorted = 1;
    for (const char* name : {"cheer", "idle", "walk"})
    {
        // The conversion to std::string makes this compare the text; two const char pointers would
        // compare addresses.
        if (!withIdle && std::string(name) == "idle")
            continue;
        // A sequence takes two records, a named header and then its nameless keys, and the skip
        // above drops both together. The table has six records with "idle" and four without.
        table->m_Records.push_back(mesh_testing::SequenceRecord(name, kHeader, 1, 0, 1, 3.0f, 1));
        table->m_Records.push_back(mesh_testing::SequenceRecord("", kKeys, 1, 0, 1, 3.0f, 0));
    }
    return table;
}

// Gives the node a sequence table and a track along x at 10 units a second.
void Animate(CShadedMesh& node, bool withIdle)
{
    // release() gives up the table, so from here on the node holds the only pointer to it.
    node.AddAttachPoint(MakeIdleTable(withIdle).release(), false, -1);
    // Replaces any track set the node had, so the linear track is the node's track 0.
    node.m_pTrackSet = std::make_unique<CAnimTrackSet>();
    node.m_pTrackSet->m_Tracks.push_back(mesh_testing::MakeLinearTrack());
}

// root
//   a        at (1, 0, 0)
//     leaf   at (0, 2, 0) of a
//   skipped  (flag 0x4)
//   b        at (0, 0, 3)
//   lost     at attach point 99, which does not exist
struct Tree
{
    CShadedMesh root;
    CShadedMesh* a = MakeNode("a");
    CShadedMesh* leaf = MakeNode("leaf");
    CShadedMesh* skipped = MakeNode("skipped", CShadedMesh::kNodeNoInstance);
    // The upper-case name matters to the name searches: looking for "b" has to find this node,
    // while collected names list it as "B".
    CShadedMesh* b = MakeNode("B");
    CShadedMesh* lost = MakeNode("lost");

    Tree()
    {
        root.SetName("root");
        const uint32_t atA = AddPlainAttach(root, 1, 0, 0);
        // The second attach point of the root has index 1. Both skipped and b hang from it, so an
        // entry without an instance can still be checked for its attach index.
        const uint32_t atB = AddPlainAttach(root, 0, 0, 3);
        a->AddChild(leaf, AddPlainAttach(*a, 0, 2, 0));
        root.AddChild(a, atA);
        root.AddChild(skipped, atB);
        root.AddChild(b, atB);
        // The root has only two attach points, so Init logs a warning for this child. Tests that
        // use the tree capture the log around Init for that reason.
        root.AddChild(lost, 99);
    }
};

// Gives null for an entry whose node got no instance. An index past the end throws from at() and
// fails the test instead of reading beyond the vector.
CMeshInstance* Child(CMeshInstance& instance, size_t i)
{
    return instance.m_Children.at(i).m_pInstance;
}
} // namespace

TEST(MeshInstanceTest, FreshInstanceDefaults)
{
    CMeshInstance instance;
    EXPECT_EQ(instance.m_nLODCount, -1);
    EXPECT_EQ(instance.m_nForcedLOD, -1);
    EXPECT_EQ(instance.m_pCollisionLOD, &instance);
    EXPECT_EQ(instance.m_fMinDrawSizeInvSq, kNoLimit);
    EXPECT_EQ(instance.GetName(), nullptr);
    // Before Init there are no sections to look up, so the material query answers null while the
    // visibility query still answers true.
    EXPECT_EQ(instance.GetBatchMaterial(0), nullptr);
    EXPECT_TRUE(instance.IsBatchVisible(0, 1));
}

// A frame of many instances reads of each the node's first cache line (its
// table pointer, flags and world transform) and six whole lines holding
// what a draw reads of the instance, wherever the instance was made.
TEST(MeshInstanceTest, WhatADrawReadsFillsFewCacheLines)
{
    // Addresses as integers, so that alignment can be tested and distances taken between members
    // of different types.
    const auto at = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
    // The alignment has to hold for both kinds of storage, so one instance comes from the heap and
    // the other lies on the stack.
    const auto heap = std::make_unique<CMeshInstance>();
    CMeshInstance local;
    for (CMeshInstance* instance : {heap.get(), &local})
    {
        // The conversion gives the address of the CXFormNode part, which is where the first cache
        // line has to begin.
        const CXFormNode* node = instance;
        EXPECT_EQ(at(node) % 64, 0u);
        // Adding 1 to the member's address gives the byte just past it, so the check covers the
        // whole matrix and not only its start.
        EXPECT_LE(at(&node->m_WorldXForm + 1) - at(node), 64u);
        EXPECT_LE(at(&node->m_LocalFlags + 1) - at(node), 64u);
        // m_pLighting opens the block of six lines, and the offsets below are measured from it.
        // Moving another member in front of it breaks the checks.
        const uintptr_t first = at(&instance->m_pLighting);
        EXPECT_EQ(first % 64, 0u);
        // Only members listed here are checked. One that a draw starts to read has to be added, or
        // it can drift out of the six lines unnoticed.
        const std::pair<const void*, size_t> read[] = {
            {&instance->m_pCurrentLOD, sizeof(instance->m_pCurrentLOD)},
            {&instance->m_pSource, sizeof(instance->m_pSource)},
            {&instance->m_Colour, sizeof(instance->m_Colour)},
            {&instance->m_RandomSeed, sizeof(instance->m_RandomSeed)},
            {&instance->m_ChangeCounter, sizeof(instance->m_ChangeCounter)},
            {&instance->m_WorldMatrix, sizeof(instance->m_WorldMatrix)},
            {&instance->m_ProjectedRows, sizeof(instance->m_ProjectedRows)},
            {&instance->m_bHidden, sizeof(instance->m_bHidden)},
            {&instance->m_bHideAttached, sizeof(instance->m_bHideAttached)},
            {&instance->m_bSolidPass, sizeof(instance->m_bSolidPass)},
            {&instance->m_bWorldMatrixBuilt, sizeof(instance->m_bWorldMatrixBuilt)},
            {&instance->m_WorldMatrixChanges, sizeof(instance->m_WorldMatrixChanges)},
            {&instance->m_nTextureDetailStamp, sizeof(instance->m_nTextureDetailStamp)},
            {&instance->m_pSourceMesh, sizeof(instance->m_pSourceMesh)},
            {&instance->m_pAnimOwner, sizeof(instance->m_pAnimOwner)},
            {&instance->m_nLODCount, sizeof(instance->m_nLODCount)},
            {&instance->m_nForcedLOD, sizeof(instance->m_nForcedLOD)},
            {&instance->m_fMinDrawSize, sizeof(instance->m_fMinDrawSize)},
            {&instance->m_Children, sizeof(instance->m_Children)},
            {&instance->m_MeshLayers, sizeof(instance->m_MeshLayers)},
            {&instance->m_Sections, sizeof(instance->m_Sections)},
            {&instance->m_pMaterialOverrides, sizeof(instance->m_pMaterialOverrides)},
        };
        for (const auto& [member, size] : read)
        {
            // m_pLighting itself takes the first bytes, so the others lie strictly after it. The
            // end may reach offset 384 exactly: an 8-byte member at offset 376 passes, one at 384
            // fails.
            EXPECT_GT(at(member), first);
            EXPECT_LE(at(member) + size - first, 6u * 64u);
        }
    }
}

TEST(MeshInstanceTest, TreeMirrorsTheSourceNodes)
{
    Tree tree;
    testing_support::LogCapture log;
    CMeshInstance root;
    root.Init(&tree.root, nullptr, nullptr);

    // A null matrix passed to Init leaves the local matrix at identity, checked here with zero
    // tolerance.
    EXPECT_TRUE(root.GetLocalMatrix().IsIdentity(0.0f));
    EXPECT_STREQ(root.GetName(), "root");
    EXPECT_EQ(root.m_pRoot, &root);
    EXPECT_EQ(root.m_pParent, nullptr);
    EXPECT_EQ(root.m_pActiveDetail, &root);
    EXPECT_EQ(root.m_pSource, &tree.root);

    // One entry per child node, in order; the node with flag 0x4 gets none.
    ASSERT_EQ(root.m_Children.size(), 4u);
    EXPECT_EQ(Child(root, 1), nullptr);
    EXPECT_EQ(root.m_Children[1].m_AttachIndex, 1u);
    // Entry 1 is left out because it has no instance. As that entry still takes a place, entry i
    // always pairs with child node i of the source.
    for (size_t i : {0u, 2u, 3u})
    {
        ASSERT_NE(Child(root, i), nullptr) << i;
        EXPECT_EQ(Child(root, i)->m_pParent, &root);
        EXPECT_EQ(Child(root, i)->m_pRoot, &root);
        EXPECT_EQ(Child(root, i)->m_pSourceMesh, tree.root.GetChild(int32_t(i)));
    }
    CMeshInstance* a = Child(root, 0);
    CMeshInstance* leaf = Child(*a, 0);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->m_pRoot, &root);
    EXPECT_EQ(leaf->m_pActiveDetail, leaf);

    // Each hangs at its attach point, so world placements compose.
    EXPECT_EQ(a->GetParent(), &root);
    EXPECT_EQ(leaf->GetParent(), a);
    const CVector3 at = leaf->GetWorldXForm().position;
    // The offsets add up along the chain: (1, 0, 0) of a plus (0, 2, 0) of leaf gives (1, 2, 0).
    EXPECT_FLOAT_EQ(at.x, 1.0f);
    EXPECT_FLOAT_EQ(at.y, 2.0f);
    EXPECT_FLOAT_EQ(Child(root, 2)->GetWorldXForm().position.z, 3.0f);

    // A child at a missing attach point is made but hangs nowhere.
    CMeshInstance* lost = Child(root, 3);
    // The two parent links differ here. m_pParent is still the root, as the loop above checked,
    // but GetParent() follows the transform hierarchy, where this instance was never attached.
    EXPECT_EQ(lost->GetParent(), nullptr);
    EXPECT_STREQ(lost->GetName(), "lost");
    EXPECT_TRUE(log.Contains("CMeshInstance: Warning"));
    // The index is returned as stored, even though no such attach point exists. With four entries,
    // 4 is the first position out of range, and it gives -1 just as a negative one does.
    EXPECT_EQ(root.GetChildAttachIndex(3), 99);
    EXPECT_EQ(root.GetChildAttachIndex(4), -1);
    EXPECT_EQ(root.GetChildAttachIndex(-1), -1);
}

// The marker reaches every instance of a tree, whether the children exist
// when it is set or are made afterwards from a marked parent.
TEST(MeshInstanceTest, MarkTreeMarksEveryChildNowAndLater)
{
    Tree tree;
    testing_support::LogCapture log;
    // Walks the tree with an explicit stack, checks the marker on each instance it reaches and
    // returns how many there were. Entries without an instance are passed over.
    auto marked = [](const CMeshInstance& instance)
    {
        std::vector<const CMeshInstance*> open{&instance};
        size_t count = 0;
        while (!open.empty())
        {
            const CMeshInstance* next = open.back();
            open.pop_back();
            EXPECT_EQ(next->m_bMarker, 1) << next->GetName();
            ++count;
            for (const auto& child : next->m_Children)
                if (child.m_pInstance)
                    open.push_back(child.m_pInstance);
        }
        return count;
    };

    CMeshInstance before;
    // Only the root exists at this point, so the children can get the marker only while Init makes
    // them.
    before.MarkTree();
    before.Init(&tree.root, nullptr, nullptr);
    const size_t made = marked(before);
    // The tree gives five instances: root, a, leaf, B and lost. The bound keeps the test from
    // passing on a walk that hardly left the root.
    EXPECT_GT(made, 3u);

    CMeshInstance after;
    after.Init(&tree.root, nullptr, nullptr);
    EXPECT_EQ(after.m_bMarker, 0);
    EXPECT_EQ(Child(after, 0)->m_bMarker, 0);
    after.MarkTree();
    // An equal count shows that both orders of the calls reach the same set of instances.
    EXPECT_EQ(marked(after), made);
}

TEST(MeshInstanceTest, InitTakesTheLocalMatrix)
{
    CShadedMesh mesh;
    CXForm local;
    local.SetIdentity();
    local.position = {4.0f, 5.0f, 6.0f};
    CMeshInstance instance;
    instance.Init(&mesh, &local, nullptr);
    EXPECT_TRUE(instance.GetLocalMatrix().IsNearlyEqual(local, 0.0f, 0.0f));
    // The instance has no parent, so its world placement is its local matrix.
    EXPECT_FLOAT_EQ(instance.GetWorldXForm().position.y, 5.0f);
}

TEST(MeshInstanceTest, AnimationOwnersAndIdleSequences)
{
    // root (no table)
    //   door (table with idle, a track)
    //     handle (no table, a track)
    //   lid (table without idle, a track)
    CShadedMesh root;
    CShadedMesh* door = MakeNode("door");
    CShadedMesh* handle = MakeNode("handle");
    CShadedMesh* lid = MakeNode("lid");
    Animate(*door, true);
    Animate(*lid, false);
    // The handle gets a track but no sequence table, so it has to take its sequence from the door
    // above it.
    handle->m_pTrackSet = std::make_unique<CAnimTrackSet>();
    handle->m_pTrackSet->m_Tracks.push_back(mesh_testing::MakeLinearTrack());
    door->AddChild(handle, AddPlainAttach(*door, 0, 0, 0));
    root.AddChild(door, AddPlainAttach(root, 0, 1, 0));
    root.AddChild(lid, AddPlainAttach(root, 0, 2, 0));

    CMeshInstance instance;
    instance.Init(&root, nullptr, nullptr);
    CMeshInstance* doorInstance = Child(instance, 0);
    CMeshInstance* handleInstance = Child(*doorInstance, 0);
    CMeshInstance* lidInstance = Child(instance, 1);

    // A root without a table is still its own animation owner, only with no animation info. Code
    // that follows m_pAnimOwner therefore can't take m_pAnimInfo for granted.
    EXPECT_EQ(instance.m_pAnimOwner, &instance);
    EXPECT_EQ(instance.m_pAnimInfo, nullptr);
    EXPECT_EQ(doorInstance->m_pAnimOwner, doorInstance);
    EXPECT_NE(doorInstance->m_pAnimInfo, nullptr);
    EXPECT_TRUE(doorInstance->m_bAnimationRoot);
    EXPECT_EQ(handleInstance->m_pAnimOwner, doorInstance);
    EXPECT_FALSE(handleInstance->m_bAnimationRoot);
    EXPECT_EQ(lidInstance->m_pAnimOwner, lidInstance);

    // "idle" plays on the node that has it and on its subtree; a table
    // without it plays nothing.
    const CAnimationSequence* idle = doorInstance->m_pAnimInfo->FindSequence("idle", false);
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(doorInstance->GetCurrentSequence(), idle);
    EXPECT_EQ(handleInstance->GetCurrentSequence(), idle);
    EXPECT_EQ(lidInstance->GetCurrentSequence(), nullptr);
    EXPECT_EQ(instance.GetCurrentSequence(), nullptr);

    // The instances evaluate their stacks through the played sequence.
    instance.TickControlOps(0.5f, false);
    // Ticking the root reaches the whole tree. Half a second at 10 units a second moves the door
    // to x = 5; the handle adds its own 5 to that and ends at 10. The lid has the same track but
    // no sequence to play it, so it stays at 0.
    EXPECT_NEAR(doorInstance->GetWorldXForm().position.x, 5.0f, 1e-4f);
    EXPECT_NEAR(handleInstance->GetWorldXForm().position.x, 10.0f, 1e-4f);
    EXPECT_NEAR(lidInstance->GetWorldXForm().position.x, 0.0f, 1e-4f);
}

TEST(MeshInstanceTest, NodeTakesItsTrack)
{
    // Without a skeleton the first track; with one, the first track with
    // opacity keys that is not a bone's.
    auto opacityTrack = [](const char* name)
    {
        auto track = mesh_testing::MakeLinearTrack();
        track->SetName(name);
        track->m_ScalarKeys.push_back({0.0f, 1.0f, 0.5f, 0.5f});
        return track;
    };
    struct Case
    {
        bool skeleton;
        int expected;
    };
    // With a skeleton, track 0 drops out for want of opacity keys, and tracks 1 and 2 because
    // their names mark them as bones. That leaves "fade" at index 3.
    for (const Case& c : {Case{false, 0}, Case{true, 3}})
    {
        CShadedMesh mesh;
        mesh.m_pTrackSet = std::make_unique<CAnimTrackSet>();
        mesh.m_pTrackSet->m_Tracks.push_back(mesh_testing::MakeLinearTrack());
        mesh.m_pTrackSet->m_Tracks.push_back(opacityTrack("Bip01 Spine"));
        mesh.m_pTrackSet->m_Tracks.push_back(opacityTrack("internal_bone 2"));
        mesh.m_pTrackSet->m_Tracks.push_back(opacityTrack("fade"));
        if (c.skeleton)
            mesh.m_pSkeleton = new CSkeletonData;
        CMeshInstance instance;
        instance.Init(&mesh, nullptr, nullptr);
        EXPECT_EQ(instance.GetAnimTrack(), mesh.m_pTrackSet->GetTrack(c.expected)) << c.skeleton;
    }
}

TEST(MeshInstanceTest, NameSearchesSkipLevelsOfDetail)
{
    Tree tree;
    // Added before Init so that the instance tree contains the coarse level. "deep_leaf" sits
    // below it, so the searches have to skip the whole branch and not just its top node.
    mesh_testing::AddLODChild(*tree.a, "a_coarse", 50.0f)->AddChild(MakeNode("deep_leaf"), 0);
    CMeshInstance root;
    {
        testing_support::LogCapture quiet;
        root.Init(&tree.root, nullptr, nullptr);
    }
    CMeshInstance* a = Child(root, 0);

    // With false the whole name has to match, with true a part of it is enough; case is ignored
    // either way. So "lea" finds nothing, while "EA" finds "leaf".
    EXPECT_EQ(root.FindNodeByName("LEAF", false), Child(*a, 0));
    EXPECT_EQ(root.FindNodeByName("b", false), Child(root, 2));
    EXPECT_EQ(root.FindNodeByName("lea", false), nullptr);
    EXPECT_EQ(root.FindNodeByName("EA", true), Child(*a, 0));
    EXPECT_EQ(root.FindNodeByName("a_coarse", false), nullptr);
    EXPECT_EQ(root.FindNodeByName("deep_leaf", false), nullptr);
    // The search includes the instance it starts from.
    EXPECT_EQ(root.FindNodeByName("root", false), &root);
    EXPECT_EQ(root.FindNodeByName(nullptr, false), nullptr);

    std::vector<CMeshInstance*> found;
    EXPECT_TRUE(root.CollectNodesByName("", found, false));
    // A parent comes before its children, and siblings keep their order in the source tree. The
    // coarse level and its child are missing.
    EXPECT_EQ(Names(found), (std::vector<std::string>{"root", "a", "leaf", "B", "lost"}));
    found.clear();
    EXPECT_TRUE(root.CollectNodesByName("A", found, true));
    // "a_coarse" also contains the letter but is a level of detail, so only two names remain.
    EXPECT_EQ(Names(found), (std::vector<std::string>{"a", "leaf"}));
    found.clear();
    // The result is false when nothing was added, here because the only name containing "coarse"
    // belongs to a skipped level.
    EXPECT_FALSE(root.CollectNodesByName("coarse", found, true));
}

TEST(MeshInstanceTest, TreeSetters)
{
    Tree tree;
    testing_support::LogCapture quiet;
    CMeshInstance root;
    root.Init(&tree.root, nullptr, nullptr);
    CMeshInstance* a = Child(root, 0);
    CMeshInstance* leaf = Child(*a, 0);

    struct SizeCase
    {
        float size;
        float inverseSquare;
    };
    // Zero and negative sizes both mean no limit, which avoids a division by zero; a size of 4
    // gives 1 / (4 * 4) = 1 / 16.
    for (const SizeCase& c :
         {SizeCase{0.0f, kNoLimit}, SizeCase{-2.0f, kNoLimit}, SizeCase{4.0f, 1.0f / 16.0f}})
    {
        root.SetMinDrawSize(c.size, true);
        EXPECT_EQ(leaf->m_fMinDrawSize, c.size);
        EXPECT_FLOAT_EQ(leaf->m_fMinDrawSizeInvSq, c.inverseSquare) << c.size;
    }
    a->SetMinDrawSize(8.0f, false);
    EXPECT_EQ(a->m_fMinDrawSize, 8.0f);
    // The last round of the loop left 4 on the whole tree, and the call on a alone must not change
    // its child.
    EXPECT_EQ(leaf->m_fMinDrawSize, 4.0f);

    root.SetVisibleTree(false, false);
    EXPECT_FALSE(root.IsVisible());
    // The flag belongs to each instance: hiding only the root leaves the leaf's own flag set.
    EXPECT_TRUE(leaf->IsVisible());
    root.SetVisibleTree(false, true);
    EXPECT_FALSE(leaf->IsVisible());

    root.SetHideAttachedObjectsTree(true, true);
    EXPECT_TRUE(leaf->m_bHideAttached);
    a->SetHideAttachedObjectsTree(false, false);
    EXPECT_FALSE(a->m_bHideAttached);
    EXPECT_TRUE(leaf->m_bHideAttached);
}

TEST(MeshInstanceTest, LightingRecordsAreSharedUnlessOwn)
{
    // Shared: every instance reads the root's record. Own lighting set
    // before Init reaches the instances Init makes; each then has its own.
    for (bool own : {false, true})
    {
        Tree tree;
        testing_support::LogCapture quiet;
        CMeshInstance root;
        if (own)
            root.SetOwnLightingTree();
        root.Init(&tree.root, nullptr, nullptr);
        CMeshInstance* leaf = Child(*Child(root, 0), 0);
        ASSERT_NE(root.m_pLighting, nullptr);
        EXPECT_EQ(leaf->m_bOwnLighting, own ? 1 : 0);
        ASSERT_NE(leaf->m_pLighting, nullptr);
        // The pointers are equal exactly when the record is shared, so the expected result is the
        // opposite of own.
        EXPECT_EQ(leaf->m_pLighting == root.m_pLighting, !own);
    }
    // Set after Init it marks every existing instance; the record each
    // shared stays the root's alone, and lighting set up again gives each
    // its own.
    Tree tree;
    testing_support::LogCapture quiet;
    CMeshInstance root;
    root.Init(&tree.root, nullptr, nullptr);
    root.SetOwnLightingTree();
    CMeshInstance* leaf = Child(*Child(root, 0), 0);
    EXPECT_EQ(leaf->m_bOwnLighting, 1);
    // Marking the instances creates no records by itself; this second setup does, which is why the
    // pointers are compared only after it.
    root.SetupLighting(true, 0.05f, 1.0f, true);
    ASSERT_NE(leaf->m_pLighting, nullptr);
    EXPECT_NE(leaf->m_pLighting, root.m_pLighting);
    // With false as first argument the records are dropped throughout the tree, both shared and
    // own.
    root.SetupLighting(false, 0.05f, 1.0f, true);
    EXPECT_EQ(leaf->m_pLighting, nullptr);
    EXPECT_EQ(root.m_pLighting, nullptr);
}

TEST(MeshInstanceTest, BatchQueriesFollowTheSections)
{
    // Materials 0..5 on the root; material 1 has a texture-transform track.
    std::vector<std::unique_ptr<CMaterial>> materials;
    for (int i = 0; i < 6; ++i)
        materials.push_back(i == 1 ? mesh_testing::MakeMaterial() : std::make_unique<CMaterial>());
    // Batch 0 uses this material, so the flag makes it the batch that disappears when attached
    // objects are hidden.
    materials[0]->m_RenderFlags |= 0x10000u;
    {
        CShadedMesh mesh;
        for (int i = 0; i < 6; ++i)
            mesh.SetMaterial(i, materials[size_t(i)].get());
        // Two sections: faces on pages 0 and 1 in set 0, lightmaps 4 and 5
        // in set 2.
        mesh.SetGeometryBuffer(mesh_testing::MakeFullGeometry().release(), true);
        CMeshInstance instance;
        instance.Init(&mesh, nullptr, nullptr);

        EXPECT_EQ(instance.m_AnimatedTextureMaterials, std::vector<int32_t>{1});
        EXPECT_EQ(instance.GetBatchMaterial(0), materials[0].get());
        EXPECT_EQ(instance.GetBatchMaterial(1), materials[1].get());
        // The geometry has two sections, so batch 2 is out of range and gives null.
        EXPECT_EQ(instance.GetBatchMaterial(2), nullptr);
        EXPECT_EQ(instance.GetPassMaterial(1, 0), materials[1].get());

        // Overrides of the animation owner win.
        instance.m_pMaterialOverrides = {materials[3].get(), nullptr};
        EXPECT_EQ(instance.GetBatchMaterial(0), materials[3].get());
        EXPECT_EQ(instance.GetBatchMaterial(1), nullptr);
        instance.m_pMaterialOverrides.clear();

        // Lightmaps of the root by the pages of set 2.
        EXPECT_TRUE(instance.HasLightmapUVs());
        EXPECT_EQ(instance.GetBatchLightmapMaterial(0), nullptr);
        // Five entries cover pages 0 to 4. Section 0 uses page 4 and finds its material, while
        // section 1 uses page 5, just past the end, and gets null.
        instance.m_LightmapMaterials.assign(5, nullptr);
        instance.m_LightmapMaterials[4] = materials[2].get();
        EXPECT_EQ(instance.GetBatchLightmapMaterial(0), materials[2].get());
        EXPECT_EQ(instance.GetBatchLightmapMaterial(1), nullptr);
        EXPECT_EQ(instance.GetFaceLightmapMaterial(0), materials[2].get());
        EXPECT_EQ(instance.GetFaceLightmapMaterial(7), nullptr);
        EXPECT_EQ(instance.GetRootLightmapMaterial(-1), nullptr);
        CMatrix4 matrix;
        instance.GetLightmapMatrix(3, matrix);
        CMatrix4 identity;
        identity.SetIdentity();
        // Compares bit for bit, so even a -0.0 in place of 0.0 would fail.
        EXPECT_EQ(std::memcmp(&matrix, &identity, sizeof(matrix)), 0);

        // Texture matrices by the section's page.
        EXPECT_EQ(instance.GetBatchTransform(1), nullptr);
        CXForm scroll;
        scroll.SetIdentity();
        scroll.position.x = 0.25f;
        // Two entries cover pages 0 and 1. Until the list is filled, the transform query gives
        // null even for a batch that exists.
        instance.m_pTextureMatrices.assign(2, scroll);
        ASSERT_NE(instance.GetBatchTransform(1), nullptr);
        EXPECT_EQ(instance.GetBatchTransform(1)->position.x, 0.25f);
        EXPECT_EQ(instance.GetBatchTransform(5), nullptr);

        // Hidden attached objects drop sections of materials with flag
        // 0x10000.
        EXPECT_TRUE(instance.IsBatchVisible(0, 7));
        instance.SetHideAttachedObjectsTree(true, true);
        EXPECT_FALSE(instance.IsBatchVisible(0, 7));
        EXPECT_TRUE(instance.IsBatchVisible(1, 7));

        // Sections the visibility code tracks are drawn in the frame they
        // were found in, with their clip planes.
        CMeshSection first;
        first.m_VisitStamp = 7;
        first.m_ClipMask = 0x5;
        instance.m_Sections = {&first};
        // Attached objects are still hidden and material 0 has the flag, yet the batch is visible:
        // for a tracked section the visit stamp decides. Stamp 7 matches frame 7 but not frame 8.
        EXPECT_TRUE(instance.IsBatchVisible(0, 7));
        EXPECT_FALSE(instance.IsBatchVisible(0, 8));
        EXPECT_EQ(instance.GetBatchClipMask(0), 0x5);
        // Batch 1 has no entry in the list, and -1 says that no mask is known for it.
        EXPECT_EQ(instance.GetBatchClipMask(1), -1);
        instance.m_Sections.clear();
    }
}

TEST(MeshInstanceTest, TextureSetsGoToTheAnimationOwner)
{
    CShadedMesh root;
    CShadedMesh* child = MakeNode("child");
    CAttachPoint* set = CreateAttachPoint(AttachTypes::kMultiTexture);
    child->AddAttachPoint(set, false, -1);
    root.AddAttachPoint(CreateAttachPoint(AttachTypes::kMultiTexture), false, -1);
    root.AddChild(child, AddPlainAttach(root, 0, 0, 0));
    // The table makes the child its own animation owner. It follows the texture set among the
    // attach points, so the owner has to be known regardless of that order when the sets are
    // handed out.
    child->AddAttachPoint(MakeIdleTable(true).release(), false, -1);

    CMeshInstance instance;
    instance.Init(&root, nullptr, nullptr);
    CMeshInstance* childInstance = Child(instance, 0);
    ASSERT_EQ(childInstance->m_TextureSets.size(), 1u);
    EXPECT_EQ(static_cast<CAttachPoint*>(childInstance->m_TextureSets[0].m_pSet), set);
    EXPECT_EQ(childInstance->m_TextureSets[0].m_bInUse, 0);
    // Each node here owns its animation, so the root keeps just its own set; a count of two would
    // mean that the child's set had gone to the root as well.
    EXPECT_EQ(instance.m_TextureSets.size(), 1u);
}
