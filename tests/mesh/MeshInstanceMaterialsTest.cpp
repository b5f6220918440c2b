#include "mesh/MeshInstance.h"

#include "mesh/AnimTrack.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "render/DDTexture.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/mesh/MeshInstanceFixtures.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using mesh_testing::AddPlainAttach;
using mesh_testing::MakeNode;
using mesh_testing::SequenceRecord;

namespace
{
constexpr int32_t kHeaderKind = CAnimationSequence::kKindHeader;
constexpr int32_t kFlipKind = CAnimationSequence::kKindFlipBook;
constexpr int32_t kKeysKind = CAnimationSequence::kKindTransformKeys;
constexpr int32_t kLoop = CAnimationSequence::kModeLoop;
constexpr int32_t kOnce = CAnimationSequence::kModeOnce;

// A material with a 2 x 2 bitmap of one colour.
CMaterial* MakeMaterial(uint32_t color, uint32_t width = 2)
{
    std::vector<uint32_t> pixels(size_t(width) * 2, color);
    auto* material = new CMaterial();
    material->InitFromPixels(pixels.data(), 4, width, 2, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0,
                             "m");
    return material;
}

// Gives the node `count` materials, the root then their only holder.
void GiveMaterials(CShadedMesh& node, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        CMaterial* material = MakeMaterial(0xFF000000u | uint32_t(i));
        node.SetMaterial(i, material);
        material->Release();
    }
}

CMultiTextureAttachment* AddTextureSet(CShadedMesh& node, const char* name, int32_t slot,
                                       std::vector<int32_t> frames)
{
    auto* set =
        static_cast<CMultiTextureAttachment*>(CreateAttachPoint(AttachTypes::kMultiTexture));
    std::strncpy(set->m_Name, name, sizeof(set->m_Name) - 1);
    set->m_MaterialSlot = slot;
    set->m_MaterialIndices = std::move(frames);
    node.AddAttachPoint(set, false, -1);
    return set;
}

// A table of one sequence "play" holding the given records.
void AddSequence(CShadedMesh& node, const std::vector<CAnimationSequence>& records)
{
    auto table = std::make_unique<CAnimationInfo>();
    table->m_AttachType = AttachTypes::kAnimationInfo;
    table->m_Sorted = 1;
    table->m_Records.push_back(
        SequenceRecord("play", kHeaderKind, kLoop, 0, 1, 10.0f, int32_t(records.size())));
    for (const CAnimationSequence& record : records)
        table->m_Records.push_back(record);
    node.AddAttachPoint(table.release(), false, -1);
}

// Plays "play" at a time and runs the animation owner's update.
void ShowAt(CMeshInstance& instance, float time)
{
    ASSERT_NE(instance.PlayAnimationByName("play", true, 1.0f, time, 0.0f), nullptr);
    instance.UpdateAnimationState();
}

// Records the sizes the instance asks of a texture.
class CSizeRecorder : public CDDTexture
{
public:
    void RequestSize(float texels) override { m_Requests.push_back(texels); }
    float GetDesiredSize() override { return m_Desired; }
    std::vector<float> m_Requests;
    float m_Desired = 0.0f;
};
} // namespace

TEST(MeshInstanceMaterialsTest, OverridesStayOnTheAnimationOwner)
{
    // root (materials 0..2)
    //   plain (no table)
    //   animated (own table)
    CShadedMesh root;
    GiveMaterials(root, 3);
    CShadedMesh* plain = MakeNode("plain");
    CShadedMesh* animated = MakeNode("animated");
    AddSequence(*animated, {});
    root.AddChild(plain, AddPlainAttach(root, 0, 0, 0));
    root.AddChild(animated, AddPlainAttach(root, 0, 0, 0));
    CMeshInstance instance;
    instance.Init(&root, nullptr, nullptr);
    CMeshInstance* plainInstance = instance.m_Children[0].m_pInstance;
    CMeshInstance* animatedInstance = instance.m_Children[1].m_pInstance;
    ASSERT_EQ(animatedInstance->m_pAnimOwner, animatedInstance);

    CMaterial* own0 = root.GetMaterial(0);
    CMaterial* own2 = root.GetMaterial(2);
    EXPECT_EQ(instance.GetMaterial(2), own2);
    EXPECT_EQ(instance.GetMaterial(3), nullptr);
    EXPECT_EQ(instance.GetMaterial(-1), nullptr);

    CMaterial* lit = MakeMaterial(0xFFFFFFFFu);
    // Out of range: the count comes back and nothing changes.
    EXPECT_EQ(instance.SetMaterialOverride(3, lit, false), 3);
    EXPECT_EQ(instance.SetMaterialOverride(-1, lit, false), 3);
    EXPECT_TRUE(instance.m_pMaterialOverrides.empty());

    EXPECT_EQ(instance.SetMaterialOverride(1, lit, false), 1);
    EXPECT_EQ(instance.GetMaterial(1), lit);
    EXPECT_EQ(instance.GetMaterial(0), own0);
    EXPECT_EQ(instance.GetMaterial(2), own2);
    // A child without its own table shows its owner's overrides; one with
    // its own table does not.
    EXPECT_EQ(plainInstance->GetMaterial(1), lit);
    EXPECT_EQ(animatedInstance->GetMaterial(1), root.GetMaterial(1));

    // Recursive from a non-owner changes nothing.
    EXPECT_EQ(plainInstance->SetMaterialOverride(0, lit, true), 0);
    EXPECT_EQ(instance.GetMaterial(0), own0);
    // Not recursive from a non-owner goes to the owner.
    EXPECT_EQ(plainInstance->SetMaterialOverride(0, lit, false), 0);
    EXPECT_EQ(instance.GetMaterial(0), lit);

    // Recursive from the owner reaches children with their own table; the
    // answer is the child count.
    EXPECT_EQ(instance.SetMaterialOverride(2, lit, true), 2);
    EXPECT_EQ(animatedInstance->GetMaterial(2), lit);
    EXPECT_EQ(plainInstance->GetMaterial(2), lit);
    // With no children it answers 0.
    EXPECT_EQ(animatedInstance->SetMaterialOverride(2, own2, true), 0);
    EXPECT_EQ(animatedInstance->GetMaterial(2), own2);

    // A change of the unlit flag answers 0.
    CMaterial* unlit = MakeMaterial(0xFF00FF00u);
    unlit->m_MaterialFlags |= CMaterial::kUnlit;
    EXPECT_EQ(instance.SetMaterialOverride(1, unlit, false), 0);
    EXPECT_EQ(instance.SetMaterialOverride(1, lit, false), 0);
    EXPECT_EQ(instance.SetMaterialOverride(1, lit, false), 1);

    lit->Release();
    unlit->Release();
}

TEST(MeshInstanceMaterialsTest, OverrideAsksTheNewTextureForTheOldSize)
{
    CShadedMesh root;
    GiveMaterials(root, 2);
    CMeshInstance instance;
    instance.Init(&root, nullptr, nullptr);

    CSizeRecorder oldTexture;
    oldTexture.m_Desired = 48.0f;
    CSizeRecorder newTexture;
    CMaterial* replacement = MakeMaterial(0xFF123456u, 16);
    replacement->GetTextureBitmap()->SetTextureLink(&newTexture);

    // The slot's texture was never on the device: the new bitmap's width.
    instance.SetMaterialOverride(0, replacement, false);
    // The slot's texture was drawn 48 texels large.
    root.GetMaterial(1)->GetTextureBitmap()->SetTextureLink(&oldTexture);
    instance.SetMaterialOverride(1, replacement, false);
    EXPECT_EQ(newTexture.m_Requests, (std::vector<float>{16.0f, 48.0f}));

    root.GetMaterial(1)->GetTextureBitmap()->SetTextureLink(nullptr);
    replacement->GetTextureBitmap()->SetTextureLink(nullptr);
    replacement->Release();
}

TEST(MeshInstanceMaterialsTest, TextureMatricesAreMadeOnFirstUse)
{
    CShadedMesh root;
    GiveMaterials(root, 2);
    CMeshInstance instance;
    instance.Init(&root, nullptr, nullptr);
    EXPECT_EQ(instance.GetTextureMatrix(0), nullptr);

    CXForm scroll;
    scroll.SetIdentity();
    scroll.position.x = 0.5f;
    instance.SetTextureMatrix(2, scroll);
    EXPECT_EQ(instance.GetTextureMatrix(0), nullptr);
    instance.SetTextureMatrix(1, scroll);
    ASSERT_NE(instance.GetTextureMatrix(0), nullptr);
    CXForm identity;
    identity.SetIdentity();
    EXPECT_TRUE(instance.GetTextureMatrix(0)->IsNearlyEqual(identity, 0.0f, 0.0f));
    EXPECT_EQ(instance.GetTextureMatrix(1)->position.x, 0.5f);
    EXPECT_EQ(instance.GetTextureMatrix(2), nullptr);
}

TEST(MeshInstanceMaterialsTest, FlipBooksShowTheFrameOfTheTime)
{
    // Materials 0..4; the set replaces slot 0 with materials 1, 2, 3 (a
    // fourth entry names a material the mesh does not have).
    struct Case
    {
        const char* what;
        std::vector<int32_t> frames;
        int32_t start, count;
        float duration, time;
        int32_t expected; // material index shown in slot 0
    };
    const Case cases[] = {
        {"first frame", {1, 2, 3}, 0, 3, 3.0f, 0.0f, 1},
        {"second frame", {1, 2, 3}, 0, 3, 3.0f, 1.5f, 2},
        {"last frame", {1, 2, 3}, 0, 3, 3.0f, 2.9f, 3},
        {"loops", {1, 2, 3}, 0, 3, 3.0f, 4.2f, 2},
        {"from a later start", {1, 2, 3}, 1, 2, 2.0f, 0.5f, 2},
        {"count past the set holds the last", {1, 2, 3}, 1, 5, 5.0f, 4.5f, 3},
        {"start past the set holds the last", {1, 2, 3}, 7, 2, 2.0f, 0.0f, 3},
        {"set without textures", {}, 0, 3, 3.0f, 1.5f, 0},
        {"record without frames", {1, 2, 3}, 0, 0, 3.0f, 1.5f, 0},
        {"frame naming no material", {1, 99, 3}, 0, 3, 3.0f, 1.5f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CShadedMesh root;
        GiveMaterials(root, 5);
        CMultiTextureAttachment* set = AddTextureSet(root, "cards", 0, c.frames);
        AddSequence(root, {SequenceRecord("", kFlipKind, kLoop, c.start, c.count, c.duration, 0)});
        CMeshInstance instance;
        instance.Init(&root, nullptr, nullptr);
        ShowAt(instance, c.time);
        EXPECT_EQ(instance.GetMaterial(0), root.GetMaterial(c.expected));
        EXPECT_EQ(instance.GetTextureSetEntry(0)->m_bInUse, 1);
        EXPECT_NE(set->m_Flags & CMultiTextureAttachment::kFlagLooping, 0);
    }
}

TEST(MeshInstanceMaterialsTest, SetsNoFlipBookDrivesAreRestoredUnlessPickedByHand)
{
    // Set 0 replaces slot 0, set 1 slot 1; the sequence drives set 0 only,
    // once, and names two sets that do not exist.
    CShadedMesh root;
    GiveMaterials(root, 5);
    CMultiTextureAttachment* driven = AddTextureSet(root, "Driven Cards", 0, {2, 3});
    CMultiTextureAttachment* idle = AddTextureSet(root, "idle cards", 1, {3, 4});
    AddSequence(root, {SequenceRecord("", kFlipKind, kOnce, 0, 2, 2.0f, 0),
                       SequenceRecord("", kFlipKind, kLoop, 0, 2, 2.0f, 5),
                       SequenceRecord("", kFlipKind, kLoop, 0, 2, 2.0f, -1)});
    CMeshInstance instance;
    instance.Init(&root, nullptr, nullptr);
    ASSERT_EQ(instance.GetTextureSetCount(), 2);

    CMaterial* other = MakeMaterial(0xFFABCDEFu);
    instance.SetMaterialOverride(1, other, false);
    ShowAt(instance, 1.5f);
    EXPECT_EQ(instance.GetMaterial(0), root.GetMaterial(3));
    EXPECT_EQ(instance.GetMaterial(1), root.GetMaterial(1)) << "restored";
    EXPECT_EQ(instance.GetTextureSetEntry(1)->m_bInUse, 0);
    EXPECT_EQ(driven->m_Flags & CMultiTextureAttachment::kFlagLooping, 0) << "played once";

    // Out-of-range picks are ignored; a hand-picked frame stays.
    instance.SetTextureSetFrame(1, 2, false);
    instance.SetTextureSetFrame(2, 0, false);
    EXPECT_EQ(idle->m_Flags, 0);
    instance.SetTextureSetFrame(1, 1, false);
    EXPECT_EQ(idle->m_Flags & CMultiTextureAttachment::kFlagManual, 1);
    EXPECT_EQ(instance.GetMaterial(1), root.GetMaterial(4));
    ShowAt(instance, 0.5f);
    EXPECT_EQ(instance.GetMaterial(0), root.GetMaterial(2));
    EXPECT_EQ(instance.GetMaterial(1), root.GetMaterial(4));

    // Finding sets by name.
    EXPECT_EQ(instance.FindTextureSet("IDLE CARDS", false), 1);
    EXPECT_EQ(instance.FindTextureSet("cards", false), -1);
    EXPECT_EQ(instance.FindTextureSet("cards", true), 0);
    EXPECT_EQ(instance.FindTextureSet(nullptr, true), -1);
    EXPECT_EQ(instance.GetTextureSetEntry(2), nullptr);
    EXPECT_EQ(instance.GetTextureSetEntry(-1), nullptr);
    other->Release();
}

TEST(MeshInstanceMaterialsTest, ChildrenWithoutATableUseTheOwnersSets)
{
    CShadedMesh root;
    GiveMaterials(root, 3);
    AddTextureSet(root, "front", 0, {1, 2});
    CShadedMesh* child = MakeNode("child");
    root.AddChild(child, AddPlainAttach(root, 0, 0, 0));
    CMeshInstance instance;
    instance.Init(&root, nullptr, nullptr);
    CMeshInstance* childInstance = instance.m_Children[0].m_pInstance;
    ASSERT_EQ(childInstance->m_pAnimOwner, &instance);

    // Substring matching even when exact matching is asked.
    EXPECT_EQ(childInstance->FindTextureSet("FRO", false), 0);
    EXPECT_EQ(instance.FindTextureSet("FRO", false), -1);
    EXPECT_EQ(childInstance->GetTextureSetCount(), 1);
    // Picking a frame on a non-owner does nothing there; recursion from the
    // owner sets it once.
    childInstance->SetTextureSetFrame(0, 1, false);
    EXPECT_EQ(instance.GetMaterial(0), root.GetMaterial(0));
    instance.SetTextureSetFrame(0, 1, true);
    EXPECT_EQ(childInstance->GetMaterial(0), root.GetMaterial(2));
}

TEST(MeshInstanceMaterialsTest, TextureTracksMoveTheTextureMatrices)
{
    // Material 1 carries a track that scrolls 10 units a second of track
    // time; the sequence's key record runs from frame 30 at rate 1.
    CShadedMesh root;
    GiveMaterials(root, 2);
    root.GetMaterial(1)->SetAnimTrack(mesh_testing::MakeLinearTrack());
    CAnimationSequence keys = SequenceRecord("", kKeysKind, kLoop, 30, 60, 2.0f, 0);
    keys.m_Rate = 1.0f;
    AddSequence(root, {keys});
    CMeshInstance instance;
    instance.Init(&root, nullptr, nullptr);
    ASSERT_EQ(instance.m_pRoot->m_AnimatedTextureMaterials, (std::vector<int32_t>{1}));

    // Track time = 1/30 s per frame x (30 + 0.5 x 1) frames.
    ShowAt(instance, 0.5f);
    ASSERT_NE(instance.GetTextureMatrix(1), nullptr);
    EXPECT_NEAR(instance.GetTextureMatrix(1)->position.x, 10.0f * (30.5f / 30.0f), 1e-3f);
    EXPECT_EQ(instance.GetTextureMatrix(0)->position.x, 0.0f);
}

// A face shows the material of its base texture number, through the
// instance's overrides; a face the geometry lacks has none.
TEST(MeshInstanceMaterialsTest, FacesShowTheirNumbersMaterialWithOverrides)
{
    std::unique_ptr<CShadedMesh> cube = mesh_tool::BuildShape(mesh_tool::EShape::kTwoMaterialCube);
    CMeshInstance instance;
    instance.Init(cube.get(), nullptr, nullptr);
    CMaterial* opaque = cube->GetMaterial(0);
    CMaterial* seeThrough = cube->GetMaterial(1);
    ASSERT_NE(opaque, nullptr);
    ASSERT_NE(seeThrough, nullptr);
    EXPECT_EQ(instance.GetFaceMaterial(0), opaque);
    EXPECT_EQ(instance.GetFaceMaterial(6), seeThrough);

    CMaterial* lit = MakeMaterial(0xFFFFFFFFu);
    instance.SetMaterialOverride(1, lit, false);
    EXPECT_EQ(instance.GetFaceMaterial(5), opaque);
    EXPECT_EQ(instance.GetFaceMaterial(11), lit);
    for (int32_t face : {-1, 12, 1 << 20})
        EXPECT_EQ(instance.GetFaceMaterial(face), nullptr) << face;
    lit->Release();
}
