/*
 * Checks how an instance built from a mesh tree orders its levels of detail, picks one by size and
 * shares the choice with its collision and active detail. LODMesh builds the usual tree: the mesh
 * is filled first, then Init makes the list that the tests read through SwitchSizes and NameOf.
 * The later tests cover what else hangs on an instance: mesh layers, the partial render list
 * shared by the whole program, and the file name and key of its lightmap archive. Instances are
 * declared after their meshes, so they are destroyed first.
 */
#include "assets/MobReference.h"
#include "core/Crc32.h"
#include "lighting/MeshLayer.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/MeshInstanceVertexState.h"
#include "mesh/VertexChannelGroups.h"
#include "tests/mesh/GeometryFixtures.h"
#include "tests/mesh/MeshInstanceFixtures.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using mesh_testing::AddLODChild;
using mesh_testing::AddPlainAttach;
using mesh_testing::MakeNode;

namespace
{
// Copies the switch sizes in list order, so that one comparison covers both the order and the
// length of the list.
std::vector<float> SwitchSizes(const CMeshInstance& instance)
{
    std::vector<float> sizes;
    for (const CMeshInstance::LODEntry& entry : instance.m_LODs)
        sizes.push_back(entry.m_SwitchSize);
    return sizes;
}

// A null instance or a null name becomes "(null)", so a wrong selection shows up as a failed
// comparison and not as a crash.
std::string NameOf(const CMeshInstance* instance)
{
    return instance && instance->GetName() ? instance->GetName() : "(null)";
}

// A mesh "body" whose LOD children switch at the given sizes, in that order
// of children; an ordinary child "arm" hangs among them.
struct LODMesh
{
    // The mesh is declared before the instance made from it: members are destroyed in reverse
    // order, so the instance goes first.
    CShadedMesh root;
    CMeshInstance instance;

    explicit LODMesh(const std::vector<float>& sizes)
    {
        root.SetName("body");
        // The arm is added before the LOD children and so takes m_Children[0]; the LOD children
        // start at m_Children[1].
        root.AddChild(MakeNode("arm"), AddPlainAttach(root, 1, 0, 0));
        // The name drops the fraction of the size, so 20.0 gives "lod20". Equal sizes give equal
        // names, and such children can be told apart only by pointer.
        for (float size : sizes)
            AddLODChild(root, ("lod" + std::to_string(int(size))).c_str(), size);
        // Init runs once the tree is complete, because the tests read the LOD list straight after
        // it.
        instance.Init(&root, nullptr, nullptr);
    }
};

// Counts its deletions.
class CCountedLayer : public CMeshLayer
{
public:
    // The counter is held by reference and must outlive the layer, whose destructor still writes
    // to it.
    explicit CCountedLayer(int& deleted) : m_Deleted(deleted) {}
    ~CCountedLayer() override { ++m_Deleted; }

private:
    int& m_Deleted;
};
} // namespace

TEST(MeshInstanceLODTest, ListRunsFromTheInstanceToTheCoarsest)
{
    // Children in any order end up by decreasing switch size after the
    // instance's own entry.
    LODMesh mesh({20.0f, 100.0f});
    const CMeshInstance& body = mesh.instance;
    EXPECT_EQ(body.m_nLODCount, 3);
    // The instance's own entry carries the size 10000, which puts it ahead of ordinary LOD
    // children.
    EXPECT_EQ(SwitchSizes(body), (std::vector<float>{10000.0f, 100.0f, 20.0f}));
    EXPECT_EQ(body.m_LODs[0].m_pInstance, &body);
    // Each entry also stores 1 / size², the form in which SelectLOD takes its argument: 1 / 10000²
    // is 1e-8, and 20 pixels give 1/400.
    EXPECT_FLOAT_EQ(body.m_LODs[0].m_InvSquare, 1e-8f);
    EXPECT_EQ(NameOf(body.m_LODs[1].m_pInstance), "lod100");
    EXPECT_FLOAT_EQ(body.m_LODs[2].m_InvSquare, 1.0f / 400.0f);

    // The LOD children keep no list of their own; the coarsest answers
    // collisions for the whole group.
    CMeshInstance* coarse = body.m_LODs[2].m_pInstance;
    // A count of -1 marks an LOD child without a list, unlike the 1 of an instance that is its own
    // single level.
    EXPECT_EQ(coarse->m_nLODCount, -1);
    EXPECT_TRUE(coarse->m_LODs.empty());
    EXPECT_EQ(body.m_pCollisionLOD, coarse);
    EXPECT_EQ(coarse->GetCollisionLOD(), coarse);
    EXPECT_EQ(coarse->GetLODOwner(), &body);
    // The arm is an ordinary child, so it is its own LOD owner although it hangs on the body.
    EXPECT_EQ(mesh.instance.m_Children[0].m_pInstance->GetLODOwner(),
              mesh.instance.m_Children[0].m_pInstance);
}

TEST(MeshInstanceLODTest, SelectionByProjectedSize)
{
    LODMesh mesh({100.0f, 20.0f});
    CMeshInstance& body = mesh.instance;
    struct Case
    {
        float projectedSize;
        const char* expected;
        int32_t index;
    };
    // The order of the cases matters, because the index is carried from one to the next: 200
    // pixels selects the body but leaves the 2 set by the 10 pixel case before it.
    for (const Case& c :
         {Case{50.0f, "lod100", 1}, Case{10.0f, "lod20", 2}, Case{200.0f, "body", 2},
          Case{100.0f, "lod100", 1}, Case{20.0f, "lod20", 2}})
    {
        // An entry is chosen from its switch size downwards until the next one takes over. For 50
        // pixels the argument is 0.0004, between 0.0001 for lod100 and 0.0025 for lod20, so lod100
        // wins. Exactly 100 or 20 pixels already selects the coarser level.
        CMeshInstance* chosen = body.SelectLOD(1.0f / (c.projectedSize * c.projectedSize));
        EXPECT_EQ(NameOf(chosen), c.expected) << c.projectedSize;
        EXPECT_EQ(body.m_pSelectedLOD, chosen);
        // The index moves only when the selection passes its first entry.
        EXPECT_EQ(body.m_nSelectedLOD, c.index) << c.projectedSize;
    }
    // This variant takes the size itself and not its inverse square: 60 lies between 100 and 20,
    // so it gives lod100.
    EXPECT_EQ(NameOf(body.SelectLODBySwitchSize(60.0f)), "lod100");
    EXPECT_EQ(NameOf(body.SelectLODBySwitchSize(0.01f)), "lod20");
    EXPECT_EQ(NameOf(body.SelectLODBySwitchSize(500.0f)), "body");

    // Without LOD children the instance is its only level.
    LODMesh plain({});
    EXPECT_EQ(plain.instance.m_nLODCount, 1);
    EXPECT_EQ(plain.instance.SelectLOD(1.0f), &plain.instance);
    EXPECT_EQ(plain.instance.m_pCollisionLOD, &plain.instance);
}

TEST(MeshInstanceLODTest, SwitchSizeEdges)
{
    struct Case
    {
        std::vector<float> sizes;
        std::vector<float> order;
        const char* first;
    };
    // Each case gives the sizes in child order, then the expected list including the instance's
    // own 10000, then the name of the first entry.
    const Case cases[] = {
        // A size of 0 or below counts as one pixel.
        {{0.0f, -3.0f, 5.0f}, {10000.0f, 5.0f, 1.0f, 1.0f}, "body"},
        // Equal sizes keep the order of the children.
        {{30.0f, 30.0f}, {10000.0f, 30.0f, 30.0f}, "body"},
        // Above the instance's own size a child goes ahead of it.
        {{20000.0f, 50.0f}, {20000.0f, 10000.0f, 50.0f}, "lod20000"},
    };
    for (const Case& c : cases)
    {
        LODMesh mesh(c.sizes);
        EXPECT_EQ(SwitchSizes(mesh.instance), c.order);
        EXPECT_EQ(NameOf(mesh.instance.m_LODs[0].m_pInstance), c.first);
    }
    LODMesh equal({30.0f, 30.0f});
    // Both children are named "lod30", so the pointers are compared. The first of them is
    // m_Children[1], after the arm.
    EXPECT_EQ(equal.instance.m_LODs[1].m_pInstance, equal.instance.m_Children[1].m_pInstance);
}

TEST(MeshInstanceLODTest, BadLODAttachmentIsSkipped)
{
    CShadedMesh root;
    root.AddName("data/ui/robot.mesh");
    // The mesh has no attach points yet, and the next line adds just one, so index 7 refers to
    // nothing when Init runs.
    root.AddChild(MakeNode("far", CShadedMesh::kNodeLODChild), 7);
    AddLODChild(root, "near", 40.0f);
    // The capture has to exist before Init, which writes the message.
    testing_support::LogCapture log;
    CMeshInstance instance;
    instance.Init(&root, nullptr, nullptr);
    EXPECT_TRUE(log.Contains("Bad LOD Attachment! data/ui/robot.mesh\n"));
    // The count covers the instance itself and "near". The child with the bad index is still
    // instanced as a child; it is missing only from the LOD list.
    EXPECT_EQ(instance.m_nLODCount, 2);
    ASSERT_EQ(instance.m_Children.size(), 2u);
    EXPECT_NE(instance.m_Children[0].m_pInstance, nullptr);
    EXPECT_EQ(NameOf(instance.m_LODs[1].m_pInstance), "near");
}

TEST(MeshInstanceLODTest, ForcedLODIsClampedToTheList)
{
    LODMesh mesh({100.0f, 20.0f});
    CMeshInstance& body = mesh.instance;
    CMeshInstance* arm = body.m_Children[0].m_pInstance;
    CMeshInstance* coarse = body.m_LODs[2].m_pInstance;
    struct Case
    {
        int32_t index;
        int32_t body;
        int32_t arm;
    };
    // An index is clamped to the instance's list; negative indices and an
    // instance without a list of its own force nothing.
    for (const Case& c : {Case{7, 2, 0}, Case{1, 1, 0}, Case{-1, -1, -1}, Case{-5, -1, -1}})
    {
        // The body's list has three entries, so 7 becomes 2. The arm's list holds just itself, so
        // both 7 and 1 become 0 there. Any negative index is stored as -1, and the coarse child
        // has no list and stays at -1.
        body.SetForcedLOD(c.index, true);
        EXPECT_EQ(body.m_nForcedLOD, c.body) << c.index;
        EXPECT_EQ(arm->m_nForcedLOD, c.arm) << c.index;
        EXPECT_EQ(coarse->m_nForcedLOD, -1) << c.index;
    }
    // Without recursion the arm keeps the -1 left by the last case of the loop.
    body.SetForcedLOD(2, false);
    EXPECT_EQ(body.m_nForcedLOD, 2);
    EXPECT_EQ(arm->m_nForcedLOD, -1);
}

TEST(MeshInstanceLODTest, CollisionLODSkipsLevelsOfDetail)
{
    CShadedMesh root;
    CShadedMesh* arm = MakeNode("arm");
    AddLODChild(*arm, "arm_low", 8.0f);
    root.AddChild(arm, AddPlainAttach(root, 0, 0, 0));
    AddLODChild(root, "body_low", 30.0f);
    CMeshInstance instance;
    instance.Init(&root, nullptr, nullptr);
    CMeshInstance* armInstance = instance.m_Children[0].m_pInstance;

    // Both instances are pointed back at themselves, so that a change after the calls below can
    // come only from SelectCollisionLOD.
    instance.m_pCollisionLOD = &instance;
    armInstance->m_pCollisionLOD = armInstance;
    // Without recursion the arm keeps its own setting; the recursive call below moves it to its
    // coarsest level too.
    instance.SelectCollisionLOD(false);
    EXPECT_EQ(NameOf(instance.m_pCollisionLOD), "body_low");
    EXPECT_EQ(armInstance->m_pCollisionLOD, armInstance);
    instance.SelectCollisionLOD(true);
    EXPECT_EQ(NameOf(armInstance->m_pCollisionLOD), "arm_low");
    EXPECT_EQ(NameOf(armInstance->m_LODs[1].m_pInstance->GetCollisionLOD()), "arm_low");

    // The active detail is kept by the LOD owner.
    CMeshInstance* low = armInstance->m_LODs[1].m_pInstance;
    EXPECT_EQ(low->GetActiveDetailInstance(), armInstance);
    // The call is made on the LOD child, but the value lands in the arm's field, since the arm
    // owns the list.
    low->SetActiveDetailInstance(low);
    EXPECT_EQ(armInstance->m_pActiveDetail, low);
}

TEST(MeshInstanceLODTest, MeshLayersAreListedOnceAndLetGoWithTheInstance)
{
    int deleted = 0;
    auto* kept = new CCountedLayer(deleted);
    auto* owned = new CCountedLayer(deleted);
    owned->m_bDeleteWithOwner = true;
    {
        CShadedMesh mesh;
        CMeshInstance instance;
        instance.Init(&mesh, nullptr, nullptr);
        // The test sets the receiver itself, so that it can see below that the dying instance
        // clears it.
        kept->m_pReceiver = &instance;
        owned->m_pReceiver = &instance;
        instance.AddMeshLayer(kept);
        instance.AddMeshLayer(owned);
        // Adding a listed layer again moves it to the end and makes no second entry, hence the
        // order owned, kept.
        instance.AddMeshLayer(kept);
        EXPECT_EQ(instance.m_MeshLayers, (std::vector<CMeshLayerBase*>{owned, kept}));
        // A duplicate is pushed past AddMeshLayer to show that one removal takes out every entry
        // of the layer.
        instance.m_MeshLayers.push_back(owned);
        instance.RemoveMeshLayer(owned);
        EXPECT_EQ(instance.m_MeshLayers, (std::vector<CMeshLayerBase*>{kept}));
        // The owned layer has to be listed again when the instance dies, or it would not be
        // deleted with it.
        instance.AddMeshLayer(owned);
    }
    // Only the layer with m_bDeleteWithOwner was deleted. The other one had its receiver cleared
    // and remains for the test to delete.
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(kept->m_pReceiver, nullptr);
    delete kept;
}

TEST(MeshInstanceLODTest, PartialRenderListsFacesPerGroup)
{
    CShadedMesh root;
    root.SetGeometryBuffer(mesh_testing::MakeFullGeometry().release(), true);
    CShadedMesh* part = MakeNode("part");
    part->SetGeometryBuffer(mesh_testing::MakeFullGeometry().release(), true);
    root.AddChild(part, AddPlainAttach(root, 0, 0, 0));
    // The root's groups also serve for the child's checks below, as both geometries come from the
    // same fixture.
    const CVertexChannelGroups& groups = *root.GetGeometry()->m_pTextureRectGroup;
    ASSERT_GT(groups.m_GroupCount, 0);
    const uint32_t group = groups.m_FaceGroups[1];
    const size_t capacity = groups.m_GroupFaces[group].size();

    {
        CMeshInstance instance;
        instance.Init(&root, nullptr, nullptr);
        CMeshInstance* child = instance.m_Children[0].m_pInstance;
        // The list is static, so an instance left on it by an earlier test would break the
        // comparisons below.
        EXPECT_TRUE(CMeshInstance::GetPartialRenderInstances().empty());

        instance.EnablePartialRender(true);
        EXPECT_EQ(CMeshInstance::GetPartialRenderInstances(),
                  (std::vector<CMeshInstance*>{&instance, child}));
        ASSERT_NE(instance.m_pVertexState, nullptr);
        const CMeshInstanceVertexState& state = *instance.m_pVertexState;
        ASSERT_EQ(state.m_ActiveFaces.size(), groups.m_GroupFaces.size());
        // The face array is sized in advance to the group's face count; how much of it is in use
        // is kept separately in m_ActiveFaceCounts.
        EXPECT_EQ(state.m_ActiveFaces[group].size(), capacity);

        // Faces fill their group up to its face count; more are refused.
        for (size_t i = 0; i < capacity; ++i)
            instance.AddPartialRenderFace(1);
        testing_support::LogCapture log;
        // Face 1 was accepted once per face of its group, so the refusal comes from the full group
        // and not from the repeated number.
        instance.AddPartialRenderFace(1);
        EXPECT_TRUE(log.Contains("Error - Adding active face twice in partial render!\n"));
        EXPECT_EQ(state.m_ActiveFaceCounts[group], int32_t(capacity));
        EXPECT_EQ(state.m_ActiveFaces[group][0], 1);
        instance.AddPartialRenderFace(-1);
        instance.AddPartialRenderFace(99);

        child->AddPartialRenderFace(0);
        // One static call empties the counts of both listed instances, the root and its child.
        CMeshInstance::ResetPartialRenderFaces();
        EXPECT_EQ(state.m_ActiveFaceCounts[group], 0);
        EXPECT_EQ(child->m_pVertexState->m_ActiveFaceCounts[groups.m_FaceGroups[0]], 0);

        // Enabling again moves the instance to the end of the list.
        CShadedMesh otherMesh;
        CMeshInstance other;
        other.Init(&otherMesh, nullptr, nullptr);
        other.EnablePartialRender(true);
        child->EnablePartialRender(true);
        EXPECT_EQ(CMeshInstance::GetPartialRenderInstances(),
                  (std::vector<CMeshInstance*>{&instance, &other, child}));
        EXPECT_EQ(child->m_pVertexState->m_ActiveFaceCounts[groups.m_FaceGroups[0]], 0);
        // Switching the root off also takes its child off the list, although the child was enabled
        // again by itself.
        instance.EnablePartialRender(false);
        EXPECT_EQ(CMeshInstance::GetPartialRenderInstances(),
                  (std::vector<CMeshInstance*>{&other}));
    }
    // The root takes its tree off the list when it goes.
    EXPECT_TRUE(CMeshInstance::GetPartialRenderInstances().empty());
}

TEST(MeshInstanceLODTest, LightmapArchiveNames)
{
    struct Case
    {
        const char* file;
        const char* folder;
        const char* expected;
    };
    // The name starts after the last slash of either kind, and a given folder is put in front
    // without a separator, so it must bring its own. A null folder keeps the folder of the mesh.
    // In "data/v1.2/board" the last dot lies before the last slash and so starts no extension.
    const Case cases[] = {
        {"data/ui/board.mesh", "data/levels/one/", "data/levels/one/board_LtMap.mob"},
        {"data/ui/board.mesh", nullptr, "data/ui/board_LtMap.mob"},
        {"data\\ui\\board.mesh", "lm/", "lm/board_LtMap.mob"},
        {"data/ui\\a/board.mesh", "lm/", "lm/board_LtMap.mob"},
        // A name without a folder part is taken whole.
        {"board.mesh", "data/levels/one/", "data/levels/one/board_LtMap.mob"},
        // Only a real extension goes: short names and names without one
        // keep every character.
        {"x", nullptr, "x_LtMap.mob"},
        {"", nullptr, "_LtMap.mob"},
        {"data/v1.2/board", nullptr, "data/v1.2/board_LtMap.mob"},
        {"data/ui/board.me", "lm/", "lm/board_LtMap.mob"},
    };
    for (const Case& c : cases)
    {
        CShadedMesh mesh;
        mesh.AddName(c.file);
        CMeshInstance instance;
        instance.Init(&mesh, nullptr, nullptr);
        CMobReference reference;
        instance.GetLightmapArchiveReference(c.folder, reference);
        EXPECT_EQ(reference.GetFileName(), c.expected) << c.file;
        EXPECT_EQ(reference.GetIndex(), 0);
        // No placement is given to Init here, and the kind is 0; the next test covers a placed
        // instance.
        EXPECT_EQ(reference.GetKind(), 0);
    }
}

TEST(MeshInstanceLODTest, LightmapKeyIsTheLocalMatrixChecksum)
{
    CShadedMesh mesh;
    mesh.AddName("data/ui/board.mesh");
    CXForm placed;
    placed.SetIdentity();
    // The rows form a quarter turn about z. Its transpose differs from it, so a checksum taken
    // over columns would not match.
    placed.orientation.row[0] = {0.0f, 1.0f, 0.0f};
    placed.orientation.row[1] = {-1.0f, 0.0f, 0.0f};
    placed.position = {3.0f, 4.0f, 5.0f};
    CMeshInstance instance;
    instance.Init(&mesh, &placed, nullptr);
    CMobReference reference;
    instance.GetLightmapArchiveReference(nullptr, reference);

    // Rows first, the position last, each float's bytes as they lie in
    // memory.
    const float values[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 3, 4, 5};
    // The checksum starts from 0 and runs over twelve floats, 48 bytes. The kind is signed, hence
    // the cast before comparing.
    EXPECT_EQ(uint32_t(reference.GetKind()), UpdateCrc32(0, values, int(sizeof(values))));
    EXPECT_NE(reference.GetKind(), 0);
}
