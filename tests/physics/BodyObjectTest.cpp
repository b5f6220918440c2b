#include "assets/ContactMaterials.h"
#include "assets/ParamManager.h"
#include "core/GameObjectFactory.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "physics/DynamicElement.h"
#include "physics/PhysicsWorld.h"
#include "physics/objects/Body.h"
#include "physics/objects/BodyConstantsDefs.h"
#include "physics/objects/Creature.h"
#include "tests/physics/PhysicsTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/StandInLevel.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using mesh_tool::PhysicsAttachPoint;
using Kind = mesh_tool::PhysicsAttachPoint::EKind;
using physics_test::At;

namespace
{
// A body whose bounds mode a test may choose.
class CTestBody : public CBody
{
public:
    void SetMode(int32_t mode) { m_BoundsMode = mode; }
};

int32_t CueSeven(uint8_t, uint8_t, int32_t)
{
    return 7;
}

// A current stand-in level, with or without a physics world of its own.
class BodyObjects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Params.RegisterBasicTypes();
        SetParamManager(&m_Params);
        InitContactMaterials();
        GetRigidBodyConstantsDef();
        GetSimpleBodyConstantsDef();
        GetVehicleConstantsDef();
        RegisterCreatureConstantsDef();
    }
    void TearDown() override { SetParamManager(nullptr); }

    CShadedMesh* Mesh(const mesh_tool::PhysicsMeshDesc& desc)
    {
        m_Meshes.push_back(mesh_tool::BuildPhysicsMesh(desc));
        m_Meshes.back()->AddName("crate.mesh");
        return m_Meshes.back().get();
    }
    // A rigid crate with the given extra attach points, in the world.
    std::unique_ptr<CTestBody> Crate(std::vector<PhysicsAttachPoint> extra = {})
    {
        mesh_tool::PhysicsMeshDesc desc;
        desc.attachPoints = {{Kind::kString, "rigidbody\nMassTotal = 5"},
                             {Kind::kSphere, "bounds", {0, 0, 0}, 0.5f}};
        desc.attachPoints.insert(desc.attachPoints.end(), extra.begin(), extra.end());
        auto body = std::make_unique<CTestBody>();
        body->CreateMeshInstance(Mesh(desc), At(0, 0, 0), "", true);
        return body;
    }

    CParamManager m_Params;
    physics_test::WorldScope m_World;
    test_support::StandInLevelHost m_Host;
    std::vector<std::unique_ptr<CShadedMesh>> m_Meshes;
};
} // namespace

TEST_F(BodyObjects, BodiesAreFoundByNameAndConstraintsJoinTheirBodies)
{
    m_Host.m_Level.m_pPhysics = &m_World.World();
    testing_support::LogCapture log;
    // Without a "node" key the joint holds the body to the world; naming
    // the body's own node joins it to itself, which is refused.
    auto body = Crate({{Kind::kString, "constraint = point"},
                       {Kind::kString, "constraint = point\nnode = ROOT"}});
    CCollisionBody* main = body->GetMainBody();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetKind(), kBodyDynamicRigid);
    EXPECT_NE(body->GetContactSoundRecord(), nullptr);

    ASSERT_EQ(body->GetConstraints().size(), 1u);
    EXPECT_EQ(body->GetConstraints()[0]->m_pBodyA, main);
    EXPECT_EQ(body->GetConstraints()[0]->m_pBodyB, nullptr);
    EXPECT_TRUE(
        log.Contains("CreateConstraintFromAttachPoint: Bodies are the same - look at ROOT!"));

    log.Take();
    EXPECT_EQ(body->GetBodyByName(nullptr), nullptr);
    EXPECT_EQ(body->GetBodyByName("World"), nullptr);
    EXPECT_EQ(body->GetBodyByName("ROOT"), main);
    EXPECT_TRUE(log.Take().empty()) << "world and null are no warnings";
    EXPECT_EQ(body->GetBodyByName("lid"), nullptr);
    EXPECT_TRUE(log.Contains("CBody::GetBodyByName Warning! Node lid not found!"));

    // The factory's kinds while their holder lives.
    {
        const CBodyObjectKinds kinds;
        std::unique_ptr<CGameObject> made[3] = {
            std::unique_ptr<CGameObject>(CreateGameObjectByType(kObjectTypeBody)),
            std::unique_ptr<CGameObject>(CreateGameObjectByType(kObjectTypeCreature)),
            std::unique_ptr<CGameObject>(CreateGameObjectByType(kObjectTypeVehicle))};
        EXPECT_NE(dynamic_cast<CBody*>(made[0].get()), nullptr);
        EXPECT_NE(dynamic_cast<CCreature*>(made[1].get()), nullptr);
        EXPECT_NE(dynamic_cast<CVehicle*>(made[2].get()), nullptr);
    }
    EXPECT_EQ(CGameObjectKindRecord::Find(kObjectTypeBody), nullptr);
}

TEST_F(BodyObjects, BoundsFollowTheirMode)
{
    // No physics world: no bodies, and the body still has bounds.
    mesh_tool::PhysicsMeshDesc desc;
    CTestBody body;
    body.CreateMeshInstance(Mesh(desc), At(0, 0, 0), "", true);
    EXPECT_EQ(body.GetMainBody(), nullptr);
    CMeshInstance* mesh = body.GetMeshInstance();
    ASSERT_NE(mesh, nullptr);

    // Mode 1 recentres only on a move of more than one unit.
    body.SetMode(CBody::kBoundsMovingRadius);
    body.UpdateBounds();
    const CBox first = body.GetBounds();
    const CVector3 centre = (first.min + first.max) * 0.5f;
    EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
    mesh->SetLocalMatrix(At(0.9f, 0, 0));
    body.Tick(0.1f);
    EXPECT_FLOAT_EQ(body.GetBounds().min.x, first.min.x);
    mesh->SetLocalMatrix(At(1.1f, 0, 0));
    body.Tick(0.1f);
    EXPECT_NEAR(body.GetBounds().min.x, first.min.x + 1.1f, 1e-5f);

    // Mode 4: a box inside the bounds changes nothing; otherwise the new
    // box with a margin of 0.1.
    body.SetMode(CBody::kBoundsVisibleWithMargin);
    mesh->SetLocalMatrix(At(0, 0, 0));
    body.SetBounds({{50, 50, 50}, {50, 50, 50}});
    body.UpdateBounds();
    const CBox exact = mesh->GetWorldBounds(true);
    EXPECT_NEAR(body.GetBounds().min.x, exact.min.x - 0.1f, 1e-5f);
    EXPECT_NEAR(body.GetBounds().max.z, exact.max.z + 0.1f, 1e-5f);
    mesh->SetLocalMatrix(At(0.05f, 0, 0));
    body.UpdateBounds();
    EXPECT_NEAR(body.GetBounds().min.x, exact.min.x - 0.1f, 1e-5f);
    mesh->SetLocalMatrix(At(3, 0, 0));
    body.UpdateBounds();
    EXPECT_NEAR(body.GetBounds().min.x, exact.min.x + 3 - 0.1f, 1e-5f);
}

TEST_F(BodyObjects, ABodyOutsideTheLevelWarnsAndGoes)
{
    m_Host.m_Level.m_bHasObjectSpace = true;
    m_Host.m_Level.m_ObjectSpace = {{-10, -10, -10}, {10, 10, 10}};
    mesh_tool::PhysicsMeshDesc desc;
    CBody inside;
    inside.CreateMeshInstance(Mesh(desc), At(0, 0, 0), "", true);
    CBody outside;
    outside.CreateMeshInstance(Mesh(desc), At(50, 0, 0), "", true);
    testing_support::LogCapture log;
    inside.Tick(0.1f);
    outside.Tick(0.1f);
    EXPECT_FALSE(inside.IsMarkedForRemoval());
    EXPECT_TRUE(outside.IsMarkedForRemoval());
    EXPECT_TRUE(log.Contains("has left the world - Terminating! Meshname = crate.mesh"));
}

TEST_F(BodyObjects, ContactSoundsWindowAndRepeatedImpacts)
{
    m_Host.m_Level.m_pPhysics = &m_World.World();
    m_Host.m_Level.m_ContactSound = CueSeven;
    auto body = Crate();
    ContactSoundRecord* sound = body->GetContactSoundRecord();
    ASSERT_NE(sound, nullptr);

    // Impacts: v = 0.1 × strength; a repeat of the cue plays only once the
    // level (1.2 v, falling 2 per second) is below the new volume.
    body->PlayImpact(nullptr, {0, 0, 0}, 0, 5.0f);
    EXPECT_EQ(sound->m_LastImpactCue, 7);
    EXPECT_FLOAT_EQ(sound->m_ImpactLevel, 0.6f);
    body->PlayImpact(nullptr, {0, 0, 0}, 0, 4.5f);
    EXPECT_FLOAT_EQ(sound->m_ImpactLevel, 0.6f) << "held back by the last impact";
    body->PlayImpact(nullptr, {0, 0, 0}, 0, 2.0f);
    EXPECT_FLOAT_EQ(sound->m_ImpactLevel, 0.6f) << "below the threshold";
    sound->Update(0.1f, body->GetMainBody(), *body);
    EXPECT_NEAR(sound->m_ImpactLevel, 0.4f, 1e-6f);
    body->PlayImpact(nullptr, {0, 0, 0}, 0, 4.5f);
    EXPECT_NEAR(sound->m_ImpactLevel, 0.54f, 1e-6f);

    // Nothing plays while the level is paused.
    m_Host.m_Level.m_TimeScale = 0.0f;
    body->PlayImpact(nullptr, {0, 0, 0}, 0, 9.0f);
    EXPECT_NEAR(sound->m_ImpactLevel, 0.54f, 1e-6f);
    m_Host.m_Level.m_TimeScale = 1.0f;

    // Without contacts every sample is 0, the window keeps the newest 8 and
    // a playing loop stops.
    sound->m_LoopHandle = 3;
    sound->m_LastMode = 2;
    for (int i = 0; i < 20; ++i)
    {
        sound->Update(0.05f, body->GetMainBody(), *body);
        EXPECT_LE(sound->m_Samples.size(), ContactSoundRecord::kWindow);
    }
    EXPECT_EQ(sound->m_Samples.size(), ContactSoundRecord::kWindow);
    for (const ContactSoundRecord::Sample& sample : sound->m_Samples)
        EXPECT_EQ(sample.m_Value, 0.0f);
    EXPECT_EQ(sound->m_LoopHandle, -1);
    EXPECT_EQ(sound->m_LastMode, 0);
}
