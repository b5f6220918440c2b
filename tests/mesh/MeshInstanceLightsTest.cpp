#include "mesh/MeshInstance.h"

#include "core/MemoryIOStream.h"
#include "lighting/Light.h"
#include "lighting/LightDesc.h"
#include "lighting/LightManager.h"
#include "lighting/ObjectLighting.h"
#include "mesh/AnimTrack.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/mesh/MeshInstanceFixtures.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

using mesh_testing::AddPlainAttach;
using mesh_testing::MakeNode;

namespace
{
// A light attach point at a position whose description is a point light of
// that colour, local or not; answers its index.
int32_t AddLightAttach(CShadedMesh& node, CVector3 position, float red, bool local)
{
    CLightDesc desc;
    desc.Init();
    desc.m_Type = CLightDesc::kPoint;
    desc.m_Flags = CLight::kFlagEnabled | (local ? CLightDesc::kFlagLocal : 0u);
    desc.m_Color = {red, 0.0f, 0.0f};
    CMemoryIOStream out;
    EXPECT_TRUE(desc.Serialize(out, true));
    auto* point = static_cast<CLightAttachPoint*>(CreateAttachPoint(AttachTypes::kLight));
    point->SetData(out.GetSize(), out.GetMemory());
    point->m_Matrix.SetIdentity();
    point->m_Matrix.position = position;
    return node.AddAttachPoint(point, false, -1);
}

// A table whose "idle" sequence plays the node's transform keys.
CAnimationInfo* MakeIdleTable()
{
    auto* table = new CAnimationInfo;
    table->m_AttachType = AttachTypes::kAnimationInfo;
    table->m_Sorted = 1;
    table->m_Records.push_back(
        mesh_testing::SequenceRecord("idle", CAnimationSequence::kKindHeader, 1, 0, 1, 3.0f, 1));
    table->m_Records.push_back(
        mesh_testing::SequenceRecord("", CAnimationSequence::kKindTransformKeys, 1, 0, 1, 3.0f, 0));
    return table;
}

// The lights hung on a node as transform children, in order.
std::vector<CLight*> LightsOn(CMeshInstance& instance)
{
    std::vector<CLight*> lights;
    for (CXFormNode* node : instance.CXFormNode::m_Children)
        if (auto* light = dynamic_cast<CLight*>(node))
            lights.push_back(light);
    return lights;
}

// root, moved to x = 100, with an "idle" table:
//   light attach points: local (red 0.1) at (1, 0, 0), attached (red 0.2)
//   at (2, 0, 0), and a plain attach point
//   child at (0, 10, 0):
//     local (red 0.3) at (0, 0, 3), attached (red 0.4) at (0, 0, 4)
struct LitTree
{
    LitTree()
    {
        AddLightAttach(root, {1, 0, 0}, 0.1f, true);
        AddLightAttach(root, {2, 0, 0}, 0.2f, false);
        AddPlainAttach(root, 5, 5, 5);
        root.AddAttachPoint(MakeIdleTable(), false, -1);
        CShadedMesh* child = MakeNode("child");
        AddLightAttach(*child, {0, 0, 3}, 0.3f, true);
        AddLightAttach(*child, {0, 0, 4}, 0.4f, false);
        root.AddChild(child, AddPlainAttach(root, 0, 10, 0));
        CXForm placed;
        placed.SetIdentity();
        placed.position = {100.0f, 0.0f, 0.0f};
        testing_support::LogCapture quiet;
        instance = std::make_unique<CMeshInstance>();
        instance->Init(&root, &placed, nullptr);
    }
    CMeshInstance& Child() { return *instance->m_Children[0].m_pInstance; }

    CShadedMesh root;
    std::unique_ptr<CMeshInstance> instance;
};

float Red(const CLight* light)
{
    return light->m_Color.x;
}

CVector3 WorldPosition(CLight* light)
{
    light->GetColor(); // brings the world transform up to date
    return light->GetWorldXForm().position;
}
} // namespace

// A light attach point flagged local is made only by AddLocalLights (which
// loading runs), one without the flag only by CreateAttachedLights; each
// hangs on the instance of its node, placed by its attach point.
TEST(MeshInstanceLightsTest, LocalAndAttachedLightsComeFromTheirOwnCalls)
{
    LitTree tree;
    CMeshInstance& root = *tree.instance;
    ASSERT_NE(root.m_pLighting, nullptr);
    EXPECT_EQ(tree.Child().m_pLighting, root.m_pLighting) << "shared with the root";

    // Loading made the local lights, into the root's record.
    const std::vector<CLight*> rootLocal = LightsOn(root);
    const std::vector<CLight*> childLocal = LightsOn(tree.Child());
    ASSERT_EQ(rootLocal.size(), 1u);
    ASSERT_EQ(childLocal.size(), 1u);
    EXPECT_FLOAT_EQ(Red(rootLocal[0]), 0.1f);
    EXPECT_FLOAT_EQ(Red(childLocal[0]), 0.3f);
    EXPECT_EQ(root.m_pLighting->GetLocalLightManager()->GetLights(),
              (std::vector<CLight*>{rootLocal[0], childLocal[0]}));
    EXPECT_EQ(rootLocal[0]->m_pOwner, root.m_pLighting->GetLocalLightManager());
    const CVector3 p = WorldPosition(childLocal[0]);
    EXPECT_FLOAT_EQ(p.x, 100.0f);
    EXPECT_FLOAT_EQ(p.y, 10.0f);
    EXPECT_FLOAT_EQ(p.z, 3.0f);

    // Asking again makes nothing new.
    root.AddLocalLights();
    EXPECT_EQ(LightsOn(root).size(), 1u);
    EXPECT_EQ(root.m_pLighting->GetLocalLightManager()->GetLights().size(), 2u);

    // The attached lights: the root's alone, then the child's too.
    CLightManager manager;
    root.CreateAttachedLights(manager, false);
    ASSERT_EQ(manager.GetLights().size(), 1u);
    CLight* attached = manager.GetLights()[0];
    EXPECT_FLOAT_EQ(Red(attached), 0.2f);
    EXPECT_EQ(attached->GetParent(), &root);
    EXPECT_FLOAT_EQ(WorldPosition(attached).x, 102.0f);
    tree.Child().CreateAttachedLights(manager, true);
    ASSERT_EQ(manager.GetLights().size(), 2u);
    EXPECT_FLOAT_EQ(Red(manager.GetLights()[1]), 0.4f);
    EXPECT_EQ(manager.GetLights()[1]->GetParent(), &tree.Child());
    for (CLight* light : manager.GetLights())
        EXPECT_FALSE(light->m_Flags & CLight::kFlagLocal);
    EXPECT_EQ(root.m_pLighting->GetOwnedLights(), manager.GetLights());
    // The local lights stay the record's own.
    EXPECT_EQ(root.m_pLighting->GetLocalLightManager()->GetLights().size(), 2u);

    // The root's animation owner has "idle": it plays on the attached light.
    ASSERT_NE(root.m_pAnimInfo, nullptr);
    EXPECT_EQ(attached->GetCurrentSequence(), root.m_pAnimInfo->FindSequence("idle", false));
    // Colour keys on its track give it their colour as the sequence plays.
    {
        auto track = std::make_unique<CAnimTrack>();
        track->m_FrameRate = 1.0f;
        track->m_FramePeriod = 1.0f;
        track->m_PositionKeys = {{0.0f, 0.0f, {0, 0, 0}}, {3.0f, 0.0f, {0, 0, 0}}};
        track->UpdateHasKeys();
        track->m_VectorKeys = {{0.0f, 1.0f / 3.0f, {0.0f, 0.0f, 0.0f}},
                               {3.0f, 0.0f, {0.3f, 0.6f, 0.9f}}};
        attached->SetOwnedAnimTrack(std::move(track));
        // The sequence belongs to the node that plays it.
        root.TickControlOps(1.5f, false);
        const CVector3 colour = attached->GetColor();
        EXPECT_GT(colour.z, 0.0f) << "the keys coloured it";
        EXPECT_NEAR(colour.y, 2.0f * colour.x, 1e-4f);
        EXPECT_NEAR(colour.z, 3.0f * colour.x, 1e-4f);
        EXPECT_FLOAT_EQ(attached->m_Intensity, colour.z);
    }
    // Attach points that are not lights, or out of range, make nothing.
    EXPECT_EQ(root.CreateLightFromAttachPoint(2, false), nullptr);
    EXPECT_EQ(root.CreateLightFromAttachPoint(99, false), nullptr);
    EXPECT_EQ(root.CreateLightFromAttachPoint(-1, true), nullptr);
}

// Whichever of the instance tree and the light manager goes first takes
// the lights with it, each deleted once.
TEST(MeshInstanceLightsTest, LightsGoWithTheirOwners)
{
    {
        LitTree tree;
        auto manager = std::make_unique<CLightManager>();
        tree.instance->CreateAttachedLights(*manager, true);
        ASSERT_EQ(manager->GetLights().size(), 2u);
        tree.instance.reset();
        EXPECT_TRUE(manager->GetLights().empty());
    }
    {
        LitTree tree;
        auto manager = std::make_unique<CLightManager>();
        tree.instance->CreateAttachedLights(*manager, true);
        manager.reset();
        EXPECT_TRUE(tree.instance->m_pLighting->GetOwnedLights().empty());
        EXPECT_EQ(LightsOn(*tree.instance).size(), 1u) << "only the local light is left";
    }
    {
        // Without lighting records the manager alone owns the lights, and
        // switching lighting off takes the local lights away.
        LitTree tree;
        tree.instance->SetupLighting(false, 0.0f, 0.0f, true);
        EXPECT_TRUE(LightsOn(*tree.instance).empty());
        tree.instance->AddLocalLights();
        EXPECT_TRUE(LightsOn(*tree.instance).empty());
        CLightManager manager;
        tree.instance->CreateAttachedLights(manager, true);
        EXPECT_EQ(manager.GetLights().size(), 2u);
        tree.instance.reset();
        EXPECT_EQ(manager.GetLights().size(), 2u);
        EXPECT_EQ(manager.GetLights()[0]->GetParent(), nullptr);
    }
}

// A light attach point with a broken description makes no light and
// breaks nothing.
TEST(MeshInstanceLightsTest, BrokenDescriptionsMakeNoLight)
{
    CShadedMesh node;
    for (int32_t size : {0, 3, 19})
    {
        auto* point = static_cast<CLightAttachPoint*>(CreateAttachPoint(AttachTypes::kLight));
        point->SetData(size, nullptr);
        point->m_Matrix.SetIdentity();
        node.AddAttachPoint(point, false, -1);
    }
    testing_support::LogCapture log;
    CMeshInstance instance;
    instance.Init(&node, nullptr, nullptr);
    CLightManager manager;
    instance.CreateAttachedLights(manager, true);
    EXPECT_TRUE(manager.GetLights().empty());
    EXPECT_TRUE(LightsOn(instance).empty());
}
