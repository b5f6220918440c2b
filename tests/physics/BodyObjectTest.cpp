#include "ai/Cameras.h"
#include "assets/ContactMaterials.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "core/GameObjectFactory.h"
#include "core/Settings.h"
#include "core/math/ScalarMath.h"
#include "lighting/ObjectLighting.h"
#include "mesh/AttachObject.h"
#include "mesh/AttachPoint.h"
#include "mesh/BipedAnimConst.h"
#include "mesh/BipedAnimController.h"
#include "mesh/DataAttachments.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "physics/ContactBody.h"
#include "physics/CreatureBody.h"
#include "physics/DynamicElement.h"
#include "physics/PhysicsWorld.h"
#include "physics/objects/Body.h"
#include "physics/objects/BodyConstants.h"
#include "physics/objects/BodyConstantsDefs.h"
#include "physics/objects/Creature.h"
#include "render/RenderContext.h"
#include "tests/physics/PhysicsTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/StandInLevel.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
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
    // The attach points of a rigid body and of a simple one, each bounded
    // by a sphere half a unit across.
    using Points = std::vector<PhysicsAttachPoint>;
    static Points RigidPoints()
    {
        return {{Kind::kString, "rigidbody\nMassTotal = 5"},
                {Kind::kSphere, "bounds", {0, 0, 0}, 0.5f}};
    }
    static Points SimplePoints()
    {
        return {{Kind::kString, "simplebody"}, {Kind::kSphere, "bounds", {0, 0, 0}, 0.5f}};
    }
    // A rigid crate with the given extra attach points, in the world.
    std::unique_ptr<CTestBody> Crate(std::vector<PhysicsAttachPoint> extra = {})
    {
        mesh_tool::PhysicsMeshDesc desc;
        desc.attachPoints = RigidPoints();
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

    // A body on a node another object owns gives it back undeleted.
    std::unique_ptr<CMeshInstance> kept(body.ReleaseMeshInstance());
    EXPECT_EQ(kept.get(), mesh);
    EXPECT_EQ(body.GetMeshInstance(), nullptr);
    EXPECT_EQ(kept->GetOwnerObject(), nullptr);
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

// A contact reported without the other body meets something at rest: only
// this body's own speed counts (v = 0.1 x speed, heard above 0.3; the
// impact level becomes 1.2 v).
TEST_F(BodyObjects, AnImpactWithoutAnotherBodyMeetsSomethingAtRest)
{
    m_Host.m_Level.m_pPhysics = &m_World.World();
    m_Host.m_Level.m_ContactSound = CueSeven;
    const struct
    {
        float speed;
        int32_t cue;
        float level;
    } cases[] = {{5.0f, 7, 0.6f}, {2.0f, -1, 0.0f}};
    auto fast = Crate();
    fast->GetMainBody()->SetVelocity({100.0f, 0.0f, 0.0f});
    for (const auto& c : cases)
    {
        auto body = Crate();
        ContactSoundRecord* sound = body->GetContactSoundRecord();
        ASSERT_NE(sound, nullptr);
        CCollisionBody* main = body->GetMainBody();
        main->SetVelocity({c.speed, 0.0f, 0.0f});
        CContact contact;
        contact.m_Hit.m_Point = {0.0f, 0.0f, 0.0f};
        // A contact with a fast body first: a velocity left over from it
        // must not count for the next contact, which has no other body.
        body->OnCollision(main, fast->GetMainBody(), &contact);
        sound->m_LastImpactCue = -1;
        sound->m_ImpactLevel = 0.0f;
        body->OnCollision(main, nullptr, &contact);
        EXPECT_EQ(sound->m_LastImpactCue, c.cue) << c.speed;
        EXPECT_NEAR(sound->m_ImpactLevel, c.level, 1e-6f) << c.speed;
    }
}

// Kinds 1 and 2 answer the game object, 3 the attach-object carrier, 4 to 6
// the body, 8 a creature only; the others nothing.
TEST_F(BodyObjects, ABodyAnswersItsInterfaceKinds)
{
    CCreature creature;
    CBody& body = creature;
    CGameObject* self = &body;
    for (int kind : {1, 2, 4, 5, 6})
        EXPECT_EQ(body.GetInterface(kind), self) << kind;
    auto* carrier =
        dynamic_cast<CAttachObjectCarrier*>(body.GetInterface(CBody::kInterfaceCarrier));
    EXPECT_EQ(carrier, static_cast<CAttachObjectCarrier*>(&body));
    EXPECT_EQ(body.GetInterface(CAIGameObject::kInterfaceCreature), self);
    CBody plain;
    for (int kind : {0, 7, 8, 10})
        EXPECT_EQ(plain.GetInterface(kind), nullptr) << kind;
}

// The "animation" file gives the creature biped constants only when it holds
// a BipedAnimConst record; another type is not read as that layout.
TEST_F(BodyObjects, ACreatureReadsOnlyBipedConstantsAsItsAnimation)
{
    testing_support::ScopedWorkingDir here;
    std::ofstream("walker.param")
        << "BipedAnimConst = {\n MaxLevelBlendSpeed = 3\n TorsoNodes = {\n NumElements = 1\n"
           " Elem0 = \"spine\"\n }\n}\n";
    std::ofstream("creature.param") << "CreatureConstants = {\n Mass = 3\n}\n";
    const struct
    {
        const char* file;
        bool animated;
    } cases[] = {{"walker.param", true}, {"creature.param", false}, {"missing.param", false}};
    for (const auto& c : cases)
    {
        testing_support::LogCapture log;
        CCreature creature;
        mesh_tool::PhysicsMeshDesc desc;
        desc.attachPoints = {{Kind::kString, std::string("creature\nanimation = ") + c.file}};
        ASSERT_NE(creature.InitFromMesh(Mesh(desc), At(0, 0, 0), ""), nullptr);
        const BipedAnimConst* constants = creature.GetAnimationConstants();
        EXPECT_EQ(constants != nullptr, c.animated) << c.file;
        EXPECT_EQ(log.Contains(c.file), !c.animated) << c.file;
        if (constants)
        {
            EXPECT_FLOAT_EQ(constants->MaxLevelBlendSpeed, 3.0f);
            EXPECT_EQ(constants->TorsoNodes, std::vector<std::string>{"spine"});
        }
    }
}

TEST_F(BodyObjects, CreaturesStandUprightAndSteer)
{
    // A tilted placement stands upright, facing the ground projection of
    // its forward axis.
    CXForm tilted = At(2, 3, 0);
    auto unit = [](CVector3 v)
    {
        v.Normalize();
        return v;
    };
    tilted.orientation.row[0] = unit({1, 1, 1});
    tilted.orientation.row[1] = unit({-1, 1, 0});
    tilted.orientation.row[2] = unit({-1, -1, 2});
    CCreature creature;
    mesh_tool::PhysicsMeshDesc desc;
    desc.attachPoints = {{Kind::kString, "creature\nanimation = walker.param"}};
    CMeshInstance* mesh = creature.InitFromMesh(Mesh(desc), tilted, "");
    ASSERT_NE(mesh, nullptr);
    const CXForm& placed = mesh->GetWorldXForm();
    EXPECT_NEAR(placed.Row(0).x, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(placed.Row(0).y, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(placed.Row(0).z, 0.0f, 1e-5f);
    EXPECT_NEAR(placed.Row(2).z, 1.0f, 1e-5f);
    EXPECT_NEAR(placed.position.x, 2.0f, 1e-6f);
    EXPECT_EQ(creature.GetAnimationName(), "walker.param");

    // A move of (1, 1) is normalised before the speed factor.
    const CVector3 move = CCreature::ComputePlayerMove(1, 0, 1, 0, 0.5f);
    EXPECT_NEAR(move.Length(), 0.5f, 1e-6f);
    EXPECT_NEAR(CCreature::ComputePlayerMove(0.3f, 0, 0, 0.4f, 1.0f).y, -0.4f, 1e-6f);

    // Walk speeds below 0.1 are nothing, up to 0.2 ramped.
    const float speeds[][2] = {{0.05f, 0.0f}, {0.15f, 0.1f}, {-1.0f, 0.0f}, {0.5f, 0.5f}};
    for (const auto& speed : speeds)
        EXPECT_NEAR(CCreature::ShapeWalkSpeed(speed[0]), speed[1], 1e-6f) << speed[0];

    // Turning: a direction already ahead sets no turn; an axis without a
    // rotational speed never turns.
    CreatureMoveConstants state;
    float input[2];
    float angles[2];
    EXPECT_EQ(CCreature::ComputeTurnInput({1, 0.001f, 0}, state, 1.0f, input, angles), 0.0f);
    EXPECT_EQ(input[0], 0.0f);
    EXPECT_EQ(input[1], 0.0f);
    // Left by 90 degrees, beyond the braking angle 15² / 200: full input
    // (negative: left is the negative heading input); within it, a share.
    const float left = CCreature::ComputeTurnInput({0, 1, 0}, state, 1.0f, input, angles);
    EXPECT_NEAR(left, 1.5707964f, 1e-5f);
    EXPECT_EQ(input[0], -1.0f);
    CCreature::ComputeTurnInput({1, 1, 0}, state, 1.0f, input, angles);
    EXPECT_NEAR(input[0], -0.7853982f / 1.125f, 1e-5f);
    state.MaxRotationalSpeed[0] = 0.0f;
    CCreature::ComputeTurnInput({0, 1, 1}, state, 1.0f, input, angles);
    EXPECT_EQ(input[0], 0.0f);
    EXPECT_GT(input[1], 0.0f);
}

// A creature standing still while its body turns 0.3 radians away from
// where its torso faces twists the spine toward the torso; after 3 s beyond
// a quarter of the limit it shuffles round and faces forward again.
TEST_F(BodyObjects, AStillCreatureTwistsThenShufflesRound)
{
    testing_support::ScopedWorkingDir here;
    std::ofstream("biped.param")
        << "BipedAnimConst = {\n MixLevels = {\n NumElements = 1\n Elem0 = {\n"
           " WalkCylces = { NumElements = 2 Elem0 = { SequenceName = \"idle\" Speed = 0 }"
           " Elem1 = { SequenceName = \"walk\" Speed = 1 } }\n"
           " MaxSpineTwistTurning = 1\n MaxTorsoBlendSpeed = 10\n TwistAxis = (0,0,1)\n }\n }\n"
           " TorsoNodes = { NumElements = 1 Elem0 = \"strip_mid\" }\n"
           " CustomSequences = { NumElements = 2 Elem0 = { SequenceName = \"shuffle_left\" }"
           " Elem1 = { SequenceName = \"shuffle_right\" } }\n}\n";
    m_Meshes.push_back(mesh_tool::BuildAnimatedStrip(
        {mesh_tool::BipedStripSequences(), std::string("biped.param")}));
    CCreature creature;
    CMeshInstance* mesh = creature.InitFromMesh(m_Meshes.back().get(), At(0, 0, 0), "");
    ASSERT_NE(mesh, nullptr);
    CBipedAnimController* controller = creature.GetAnimController();
    ASSERT_NE(controller, nullptr);

    // The body turns left by 0.3; the torso still faces +x, to its right.
    CXForm turned = At(0, 0, 0);
    turned.RotateAboutZ(-0.3f);
    mesh->SetLocalMatrix(turned);
    ASSERT_NEAR(mesh->GetWorldXForm().Row(0).y, std::sin(0.3f), 1e-5f);
    creature.UpdateAnimation(0.5f);
    EXPECT_NEAR(controller->GetTwist(), 0.3f, 1e-5f);
    EXPECT_EQ(controller->GetCustomIndex(), -1);
    for (int i = 0; i < 6; ++i)
        creature.UpdateAnimation(0.5f);
    EXPECT_EQ(controller->GetCustomIndex(), -1) << "the timer reaches 3 s, not beyond";
    creature.UpdateAnimation(0.5f);
    ASSERT_NE(controller->GetCurrentCustomSequenceConst(), nullptr);
    EXPECT_EQ(controller->GetCurrentCustomSequenceConst()->SequenceName, "shuffle_right");
    EXPECT_NEAR(creature.GetFacing().y, std::sin(0.3f), 1e-5f);
    EXPECT_EQ(controller->GetTargetTilt(), 0.0f);
}

TEST_F(BodyObjects, CreatureSpineTwistAndWalkSpeedRules)
{
    CXForm mesh = At(0, 0, 0);
    const CVector3 forward = {1, 0, 0};
    CCreature::SpineTwistLimits limits{true, 0.5f, 1.0f};
    CVector3 facing;
    float timer = 0.0f;
    const char* shuffle = nullptr;
    const CVector3 torso = {0, 1, 0};

    // Walking backwards and a little to the left: π minus the angle, the
    // opposite sign rule, and no walk speed.
    const CVector3 back = {-std::cos(0.2f), std::sin(0.2f), 0.0f};
    float twist = CCreature::ComputeSpineTwist(mesh, back * 2.0f, limits, torso, 0.1f, facing,
                                               timer, shuffle);
    EXPECT_NEAR(twist, 0.2f, 1e-5f);
    EXPECT_EQ(facing.y, 1.0f) << "moving, the facing follows the torso";
    EXPECT_EQ(CCreature::ComputeWalkSpeed(true, back * 2.0f, false, torso, forward), 0.0f);
    // Forwards to the left: the angle within the limit, negated.
    const CVector3 ahead = {std::cos(0.7f), std::sin(0.7f), 0.0f};
    twist = CCreature::ComputeSpineTwist(mesh, ahead, limits, torso, 0.1f, facing, timer, shuffle);
    EXPECT_NEAR(twist, -0.5f, 1e-6f);
    EXPECT_NEAR(CCreature::ComputeWalkSpeed(true, ahead, false, torso, forward), 1.0f, 1e-6f);
    EXPECT_NEAR(CCreature::ComputeWalkSpeed(true, ahead, true, torso, forward), std::sin(0.7f),
                1e-6f);
    EXPECT_EQ(CCreature::ComputeWalkSpeed(false, ahead, false, torso, forward), 0.0f);

    // Standing with the torso beyond the turning limit: a shuffle at once.
    facing = {0, -1, 0};
    timer = 0.0f;
    twist =
        CCreature::ComputeSpineTwist(mesh, {0, 0, 0}, limits, torso, 0.1f, facing, timer, shuffle);
    EXPECT_EQ(twist, 0.0f);
    EXPECT_STREQ(shuffle, "shuffle_right");
    EXPECT_EQ(facing.x, 1.0f);
    limits.allowed = false;
    facing = {0, 1, 0};
    timer = 2.0f;
    EXPECT_EQ(
        CCreature::ComputeSpineTwist(mesh, ahead, limits, torso, 0.1f, facing, timer, shuffle),
        0.0f);
    EXPECT_EQ(timer, 0.0f);
    EXPECT_EQ(shuffle, nullptr);
}

namespace
{
// An effect that counts how often its carrier draws it.
class CCountingEffect : public CAttachObject
{
public:
    explicit CCountingEffect(int& count) : m_Count(count) {}
    void Init(CAttachObjectCarrier*, CMeshInstance*, int32_t, CAttachObjectSourceData*) override {}
    void Render(CRenderContext&) override { ++m_Count; }
    int& m_Count;
};

// A camera whose view mode a test chooses.
class CModeCam : public CGenericCam
{
public:
    void UpdateCamera(const CXForm&, float, CControlInterface*, CXFormNode*) override {}
    int GetViewMode() override { return m_Mode; }
    int m_Mode = 1;
};
} // namespace

// The player's own living creature is not drawn through a first-person
// camera; any other case draws it as a body.
TEST_F(BodyObjects, ACreatureHidesFromItsOwnPlayersFirstPersonView)
{
    CGameObject player;
    CCreature creature;
    CCreature other;
    int drawn = 0;
    creature.AddAttachedObject(new CCountingEffect(drawn));
    CModeCam camera;
    test_support::StandInLevel& level = m_Host.m_Level;
    level.m_pPlayer = &player;
    level.AddCamera(&camera);
    level.SetActiveCameraIndex(0);
    m_Host.m_Avatars = {static_cast<CAIGameObject*>(&other),
                        static_cast<CAIGameObject*>(&creature)};

    struct Case
    {
        const char* what;
        bool ownAvatar;
        float health;
        int mode;
        bool hasPlayer;
        bool drawn;
    } cases[] = {
        {"own, alive, first person", true, 1.0f, 1, true, false},
        {"another avatar", false, 1.0f, 1, true, true},
        {"dead", true, 0.0f, 1, true, true},
        {"third person", true, 1.0f, 0, true, true},
        {"no player", true, 1.0f, 1, false, true},
    };
    CRenderContext context;
    for (const Case& c : cases)
    {
        m_Host.m_Avatars[0] = c.ownAvatar ? static_cast<CAIGameObject*>(&creature)
                                          : static_cast<CAIGameObject*>(&other);
        creature.SetHealth(c.health);
        camera.m_Mode = c.mode;
        level.m_pPlayer = c.hasPlayer ? &player : nullptr;
        drawn = 0;
        creature.Render(context);
        EXPECT_EQ(drawn == 1, c.drawn) << c.what;
    }
    level.m_Cameras.clear();
}

// The eye is the first camera point marked 1, searched through the child
// nodes, else the mesh itself.
TEST_F(BodyObjects, ACreatureLooksThroughItsMarkedCameraPoint)
{
    mesh_tool::UIMeshDesc desc;
    desc.rootCamera = true; // marked 0: not an eye
    mesh_tool::UIPanel head{"head", {}, 0.0f, 2.0f, 0.5f, 0xFFFFFFFFu};
    head.cameraLens = true;
    desc.panels = {head};
    std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildUIMesh(desc);
    CShadedMesh* headNode = mesh->FindNodeByName("head");
    ASSERT_NE(headNode, nullptr);
    std::vector<uint32_t> lenses;
    headNode->CollectAttachPointsByType(AttachTypes::kCamera, lenses);
    ASSERT_EQ(lenses.size(), 1u);
    auto* lens = dynamic_cast<CCameraAttachInfo*>(headNode->GetAttachPoint(int32_t(lenses[0])));
    ASSERT_NE(lens, nullptr);

    CCreature creature;
    CXForm eye;
    EXPECT_FALSE(creature.GetEyeTransform(eye)) << "no mesh yet";
    ASSERT_NE(creature.InitFromMesh(mesh.get(), At(3, 0, 0), ""), nullptr);

    // No point marked 1: the mesh's own transform, and the field of view
    // left alone.
    float fov = -1.0f;
    ASSERT_TRUE(creature.GetEyeTransform(eye, &fov));
    EXPECT_NEAR(eye.position.x, 3.0f, 1e-5f);
    EXPECT_NEAR(eye.position.z, 0.0f, 1e-5f);
    EXPECT_EQ(fov, -1.0f);

    lens->m_CameraValue = 1;
    lens->m_FieldOfView = 0.7f;
    ASSERT_TRUE(creature.GetEyeTransform(eye, &fov));
    EXPECT_NEAR(eye.position.x, 3.0f, 1e-5f);
    EXPECT_NEAR(eye.position.z, 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(fov, 0.7f);
    EXPECT_TRUE(creature.GetEyeTransform(eye)) << "the field of view is optional";
}

// The ground colour is sampled from a mesh under the creature only once the
// contact has moved more than sqrt(0.1) from the last sample; off the
// ground it is white.
TEST_F(BodyObjects, GroundColourFollowsTheContactInSteps)
{
    mesh_tool::PhysicsMeshDesc desc;
    desc.runs = {{2, 0xFF2040C0u}};
    CMeshInstance floor;
    floor.Init(Mesh(desc), nullptr, nullptr);
    const uint32_t surface = floor.GetSurfaceColor(0, 0.2f, 0.2f, true).GetWord();
    ASSERT_NE(surface, 0xFFFFFFFFu) << "the fixture's floor must not be white";

    CHitRecord contact;
    contact.m_pObject = static_cast<CRenderableInstance*>(&floor);
    contact.m_Id = 0;
    contact.m_U = contact.m_V = 0.2f;
    CVector3 last = {0, 0, 0};
    uint32_t colour = 0xFFFFFFFFu;
    auto sample = [&](bool onGround, CVector3 at)
    {
        contact.m_Point = at;
        return CCreature::SampleGroundColour(onGround, contact, last, colour);
    };
    EXPECT_EQ(sample(false, {5, 0, 0}), 0xFFFFFFFFu);
    EXPECT_EQ(last.x, 0.0f) << "off the ground nothing is sampled";
    EXPECT_EQ(sample(true, {0.3f, 0, 0}), 0xFFFFFFFFu) << "0.09 from the last point";
    EXPECT_EQ(sample(true, {0.4f, 0, 0}), surface) << "0.16 from it";
    EXPECT_FLOAT_EQ(last.x, 0.4f);
    // Not a mesh (a terrain triangle's owner): the point moves, the colour
    // stays.
    CRenderableInstance terrain;
    contact.m_pObject = &terrain;
    EXPECT_EQ(sample(true, {2, 0, 0}), surface);
    EXPECT_FLOAT_EQ(last.x, 2.0f);
    EXPECT_EQ(sample(false, {2, 0, 0}), 0xFFFFFFFFu);
    EXPECT_EQ(colour, surface) << "the stored colour outlives a jump";

    // A creature without a creature body is never on the ground: its
    // effects are tinted white.
    CCreature creature;
    CColor tint = {0, 0, 0, 0};
    EXPECT_EQ(creature.GetEffectColor(&tint)->GetWord(), 0xFFFFFFFFu);
}

TEST_F(BodyObjects, StaticAndKineticBodiesReceiveHardwareShadows)
{
    m_Host.m_Level.m_pPhysics = &m_World.World();
    struct Case
    {
        const char* name;
        Points points;
        int32_t faces;
        bool animated;
        bool dynamicMesh;
        int32_t kind;
        bool receiver;
    };
    const Case cases[] = {
        {"a plain prop is static", {}, 2, false, false, kBodyStatic, true},
        {"an animated prop is kinetic", {}, 2, true, false, kBodyKineticRigid, true},
        {"a rigid crate moves", RigidPoints(), 2, false, false, kBodyDynamicRigid, false},
        {"a simple body moves", SimplePoints(), 2, false, false, kBodySimple, false},
        {"a creature's static mesh stays", {}, 2, false, true, kBodyStatic, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mesh_tool::PhysicsMeshDesc desc;
        desc.attachPoints = c.points;
        desc.faces = c.faces;
        desc.animatedNode = c.animated;
        CTestBody body;
        body.SetDynamicMesh(c.dynamicMesh);
        body.CreateMeshInstance(Mesh(desc), At(0, 0, 0), "", true);
        ASSERT_NE(body.GetMainBody(), nullptr);
        EXPECT_EQ(body.GetMainBody()->GetKind(), c.kind);
        EXPECT_EQ((body.GetFlags() & kBoundedShadowReceiver) != 0, c.receiver);
    }
}

// A body is a shadow caster (the flag the shadow manager's search asks for)
// when its instance casts dynamic shadows, whatever its physics; a dynamic
// mesh on a rigid body is one by its physics.
TEST_F(BodyObjects, ABodyCastsShadowsWhenItsInstanceDoes)
{
    m_Host.m_Level.m_pPhysics = &m_World.World();
    struct Case
    {
        const char* name;
        Points points;
        bool shadowOn;
        bool dynamicMesh;
        bool caster;
    };
    const Case cases[] = {
        {"a static prop that casts", {}, true, false, true},
        {"a static prop that does not", {}, false, false, false},
        {"a simple body that casts", SimplePoints(), true, false, true},
        {"a simple body that does not", SimplePoints(), false, false, false},
        {"a rigid dynamic mesh", RigidPoints(), false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mesh_tool::PhysicsMeshDesc desc;
        desc.attachPoints = c.points;
        const CXForm at = At(0, 0, 0);
        auto* instance = new CMeshInstance();
        instance->Init(Mesh(desc), &at, nullptr);
        instance->m_bShadowOn = c.shadowOn;
        CTestBody body;
        body.SetDynamicMesh(c.dynamicMesh);
        body.SetMeshInstance(instance, "", true);
        ASSERT_NE(body.GetMainBody(), nullptr);
        EXPECT_EQ((body.GetFlags() & kBoundedShadowCaster) != 0, c.caster);
    }
}

namespace
{
// A world whose local player 0 controls every object, with the control
// values its devices hold and its look response curves.
class ControllingHost : public test_support::StandInLevelHost
{
public:
    int32_t GetLocalPlayerIndexControlling(uint32_t) override { return 0; }
    float GetPlayerControlValue(int32_t index, int control) override
    {
        const auto it = m_Values.find(control);
        return index == 0 && it != m_Values.end() ? it->second : 0.0f;
    }
    const float* GetPlayerControlCurves(int32_t index) override
    {
        return index == 0 ? m_Curves : nullptr;
    }
    std::map<int, float> m_Values;
    // The player's defaults: the first pair's curve flat at 0.2.
    float m_Curves[12] = {0.0f, 0.2f, 0.2f, 0.2f, 0.0f, 0.08f, 0.25f, 1.0f, 0.0f, 0.0f, 0.2f, 1.0f};
};
} // namespace

// A body's lighting rays pass by its own bodies; a creature's lighting
// follows it closely, any other body's only once it moved a unit.
TEST_F(BodyObjects, TheObjectLightingTakesTheBodysRayClassAndMoveThreshold)
{
    // No physics world: no body, the bare ray class.
    mesh_tool::PhysicsMeshDesc desc;
    CTestBody loose;
    loose.CreateMeshInstance(Mesh(desc), At(0, 0, 0), "", true);
    ASSERT_EQ(loose.GetMainBody(), nullptr);
    CObjectLighting* lighting = loose.GetMeshInstance()->m_pLighting;
    ASSERT_NE(lighting, nullptr);
    EXPECT_EQ(lighting->m_RayFilter, 13u);
    EXPECT_EQ(lighting->m_MoveThreshold, 1.0f);

    m_Host.m_Level.m_pPhysics = &m_World.World();
    auto crate = Crate();
    CCollisionBody* body = crate->GetMainBody();
    ASSERT_NE(body, nullptr);
    ASSERT_NE(GetCollisionIndex(body->GetCollisionClass()), 0u);
    lighting = crate->GetMeshInstance()->m_pLighting;
    EXPECT_EQ(lighting->m_RayFilter,
              MakeCollisionClass(13, GetCollisionIndex(body->GetCollisionClass())));
    EXPECT_EQ(lighting->m_MoveThreshold, 1.0f);
}

// A creature under a local player's control reads that player's controls
// from the world: the move pair normalised, each look pair through its own
// response curve, the second pair's vertical turned over by invert-look.
TEST_F(BodyObjects, APlayersCreatureSteersByThePlayersControlsAndCurves)
{
    testing_support::ScopedWorkingDir here;
    CParamDef* def = GetCreatureConstantsDef();
    void* value = def->CreateValue();
    std::string text;
    WriteParameterText(def, value, text);
    def->DeleteValue(value);
    const std::string constants = (here.Path() / "walker.cconst").string();
    std::ofstream(constants) << text;
    CSourceDataSet dataSet;
    dataSet.SetParamManager(&m_Params);
    SetWorldDataSet(&dataSet);
    CSettings settings;
    CSettings::SetActive(&settings);

    ControllingHost host;
    host.m_Level.m_pPhysics = &m_World.World();
    CCreature creature;
    mesh_tool::PhysicsMeshDesc desc;
    desc.attachPoints = {{Kind::kString, "creature = " + constants},
                         {Kind::kSphere, "bounds", {0, 0, 0}, 0.5f}};
    ASSERT_NE(creature.InitFromMesh(Mesh(desc), At(0, 0, 0), ""), nullptr);
    CCreatureInterface* steering = creature.GetCreatureInterface();
    ASSERT_NE(steering, nullptr);
    ASSERT_EQ(creature.GetMainBody()->GetKind(), kBodyCreature);
    EXPECT_EQ(creature.GetMeshInstance()->m_pLighting->m_MoveThreshold, 0.0025f);
    EXPECT_EQ(
        creature.GetMeshInstance()->m_pLighting->m_RayFilter,
        MakeCollisionClass(13, GetCollisionIndex(creature.GetMainBody()->GetCollisionClass())));

    // Forward and left held fully; the first pair looks right fully, the
    // second up by half.
    host.m_Values = {{67, 1.0f}, {69, 1.0f}, {78, 1.0f}, {79, 0.5f}};
    const float up = EvaluateCubicBezier(0.5f, 0.0f, 0.08f, 0.25f, 1.0f);
    struct Case
    {
        bool invert;
        float pitch;
    };
    for (const Case& c : {Case{false, up}, Case{true, -up}})
    {
        SCOPED_TRACE(c.invert);
        settings.m_bInvertLook = c.invert ? 1 : 0;
        creature.Tick(0.0f);
        const CVector3 move = steering->GetMoveInput();
        EXPECT_NEAR(move.x, std::sqrt(0.5f), 1e-6f);
        EXPECT_NEAR(move.y, std::sqrt(0.5f), 1e-6f);
        EXPECT_NEAR(steering->GetTurnInput(0), 0.2f, 1e-6f) << "the first curve's end";
        EXPECT_NEAR(steering->GetTurnInput(1), c.pitch, 1e-6f);
    }
    // Looking the other way is the curve turned about the origin.
    host.m_Values = {{77, 1.0f}};
    creature.Tick(0.0f);
    EXPECT_NEAR(steering->GetTurnInput(0), -0.2f, 1e-6f);
    EXPECT_EQ(steering->GetMoveInput().x, 0.0f);

    CSettings::SetActive(nullptr);
    SetWorldDataSet(nullptr);
}
