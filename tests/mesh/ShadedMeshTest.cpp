/*
 * Checks CShadedMesh on lone nodes and on one small tree: the values a new node starts with, the
 * root and the material slots that a tree shares, the search by name, the attach point lookups and
 * the pointer to the warp block. Each test builds its own nodes, so the tests can run in any
 * order. Children and attach points are handed over to a node and not deleted here, whereas the
 * material keeps a reference of its creator that the test must release.
 */
#include "mesh/ShadedMesh.h"

#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The object stays a CStringAttach whatever type is passed, so a point tagged kBox here carries no
// box data. It suits only lookups that read the type tag and the text.
CStringAttach* TypedTextAttach(int32_t type, const char* text)
{
    auto* point = static_cast<CStringAttach*>(CreateAttachPoint(AttachTypes::kString));
    point->m_AttachType = type;
    point->m_Text = text;
    return point;
}

// A root "root" with two children "a" and "root"; "a" has a child "leaf".
struct SmallTree
{
    // The root is a plain member while the other three come from new and are left to the tree once
    // AddChild has linked them.
    CShadedMesh root;
    CShadedMesh* a = new CShadedMesh;
    CShadedMesh* sameName = new CShadedMesh;
    CShadedMesh* leaf = new CShadedMesh;

    SmallTree()
    {
        root.SetName("root");
        a->SetName("a");
        sameName->SetName("root");
        leaf->SetName("leaf");
        // The leaf is linked while "a" has no parent yet, so a leaf that remembered its root at
        // this moment would later report "a" instead of the real root.
        a->AddChild(leaf, 0);
        root.AddChild(a, 0);
        root.AddChild(sameName, 1);
    }
};
} // namespace

TEST(ShadedMeshTest, FreshNodeIsItsOwnRoot)
{
    CShadedMesh node;
    EXPECT_EQ(node.GetRoot(), &node);
    EXPECT_EQ(node.m_nVersion, 106u);
    EXPECT_EQ(node.m_nFlags, 0u);
    EXPECT_EQ(node.m_fSectionLimit, std::numeric_limits<float>::max());
    EXPECT_EQ(node.GetKind(), kAssetMesh);
    EXPECT_EQ(node.m_RenderFlags & 0x8080u, 0x8080u);
    EXPECT_EQ(node.GetGeometry(), nullptr);
    EXPECT_EQ(node.GetFrameCount(), 0);
}

TEST(ShadedMeshTest, TreeSharesTheRootAndItsMaterials)
{
    SmallTree tree;
    EXPECT_EQ(tree.leaf->GetRoot(), &tree.root);
    EXPECT_EQ(tree.leaf->GetParent(), tree.a);

    // The root holds one reference beside the creator's own.
    CMaterial* material = new CMaterial;
    tree.leaf->SetMaterial(1, material);
    // The count leaves out the creator's own reference: 1 means the root alone, and 0 further down
    // means that Release still has one to drop.
    EXPECT_EQ(material->GetRefCount(), 1);
    // Filling slot 1 makes two slots. Slot 0 then exists but is empty, 2 is past the end and -1
    // before the start, and these three read as null.
    EXPECT_EQ(tree.root.GetMaterialCount(), 2);
    EXPECT_EQ(tree.leaf->GetMaterial(1), material);
    EXPECT_EQ(tree.a->GetMaterial(0), nullptr);
    EXPECT_EQ(tree.a->GetMaterial(2), nullptr);
    EXPECT_EQ(tree.a->GetMaterial(-1), nullptr);
    tree.root.SetMaterial(1, nullptr);
    EXPECT_EQ(material->GetRefCount(), 0);
    material->Release();
}

TEST(ShadedMeshTest, FindNodeByNameIsPreOrderAndExact)
{
    SmallTree tree;
    EXPECT_EQ(tree.root.FindNodeByName("root"), &tree.root);
    EXPECT_EQ(tree.root.FindNodeByName("leaf"), tree.leaf);
    EXPECT_EQ(tree.root.FindNodeByName("LEAF"), nullptr);
    EXPECT_EQ(tree.root.FindNodeByName("lea"), nullptr);
}

TEST(ShadedMeshTest, AttachPointLookups)
{
    CShadedMesh node;
    node.AddAttachPoint(TypedTextAttach(AttachTypes::kBox, "Big_Door_Left"), false, -1);
    node.AddAttachPoint(TypedTextAttach(AttachTypes::kString, "warp in=1"), false, 3);
    node.AddAttachPoint(TypedTextAttach(AttachTypes::kString, "the Big_Door_Left"), false, -1);
    EXPECT_EQ(node.FindAttachPointByName("door"), 0);
    // Point 0 also contains "Door" but is tagged kBox, so the search among string points goes on
    // to point 2.
    EXPECT_EQ(node.FindStringAttachPoint("door"), node.GetAttachPoint(2));
    EXPECT_EQ(node.FindAttachPointByType(AttachTypes::kString), 1);
    EXPECT_EQ(node.FindAttachPointByType(AttachTypes::kSphere), -1);
    EXPECT_EQ(node.GetJointBinding(1), 3);
    // Only indices 0 to 2 exist; an index past the end reads like an unbound point.
    EXPECT_EQ(node.GetJointBinding(3), -1);
    EXPECT_STREQ(node.GetAttachPointText(1), "warp in=1");

    // The 99 put in beforehand shows the difference: the search by type replaces the list, the
    // search by name appends to it.
    std::vector<uint32_t> list = {99};
    node.CollectAttachPointsByType(AttachTypes::kString, list);
    EXPECT_EQ(list, (std::vector<uint32_t>{1, 2}));
    list = {99};
    node.CollectAttachPointsByName("warp", list, false);
    EXPECT_EQ(list, (std::vector<uint32_t>{99, 1}));
    list.clear();
    node.CollectAttachPointsByName("war", list, false);
    EXPECT_TRUE(list.empty());
    // With true as the last argument "door" matches inside a longer word; with false, "war" above
    // did not match "warp". Point 2 has the text too but not the type.
    node.CollectAttachPointsByTypeAndName("door", AttachTypes::kBox, list, true);
    EXPECT_EQ(list, (std::vector<uint32_t>{0}));
}

TEST(ShadedMeshTest, AddAttachPointKeepsOneMatrixPerFrame)
{
    CShadedMesh node;
    EXPECT_EQ(node.AddAttachPoint(nullptr, true, 0), -1);
    EXPECT_EQ(node.m_nFlags, 0u);

    // The geometry must be set first, because its frame count of 5 decides how many matrices the
    // point gets.
    node.SetGeometryBuffer(new CMeshGeometry(&node, 3, 1, 5, 0), true);
    CAttachPoint* point = CreateAttachPoint(AttachTypes::kGeneric);
    point->m_Matrix.SetIdentity();
    point->m_Matrix.position = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(node.AddAttachPoint(point, true, -1), 0);
    EXPECT_NE(node.m_nFlags & CShadedMesh::kNodeHasJointBindings, 0u);
    ASSERT_EQ(node.m_FrameAttachMatrices[0].size(), 5u);
    EXPECT_EQ(node.m_FrameAttachMatrices[0][4].position.z, 3.0f);

    // A NaN matrix is reported and kept.
    CAttachPoint* bad = CreateAttachPoint(AttachTypes::kGeneric);
    bad->m_Matrix.SetIdentity();
    bad->m_Matrix.position.x = std::nanf("");
    EXPECT_EQ(node.AddAttachPoint(bad, false, -1), 1);
    // Without per-frame matrices the point still has an entry, an empty one, so the outer list
    // stays in step with the attach point indices.
    EXPECT_TRUE(node.m_FrameAttachMatrices[1].empty());
}

TEST(ShadedMeshTest, WarpBlockIsTheSourceParameterBlock)
{
    CShadedMesh node;
    auto warp = std::make_unique<CWarpParameters>();
    warp->m_WaveSpeed = 4.0f;
    node.SetWarpParameters(std::move(warp));
    ASSERT_NE(node.m_pParams, nullptr);
    EXPECT_EQ(node.m_pParams[0], 4.0f);
    // Dropping the block must reset m_pParams as well, or it would point at freed memory.
    node.SetWarpParameters(nullptr);
    EXPECT_EQ(node.m_pParams, nullptr);
}
