/*
 * Drives creature bodies in a physics world and reads back what their controllers make of ground,
 * slope, input and move states. WalkingCreature builds a body from a description, gives it a node
 * and hands it to a collision object; most tests then step the world before they read ground
 * contact, power or the node's pose. Move state changes and pausing act at once and are checked
 * without a step.
 */
#include "physics/CreatureBody.h"
#include "mesh/AnimTrack.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/XFormNode.h"
#include "physics/CollisionBody.h"
#include "physics/PhysicsWorld.h"
#include "physics/shapes/CollisionShape.h"
#include "tests/physics/PhysicsTestSupport.h"
#include "tests/physics/SlopeSurface.h"
#include "tests/support/LogCapture.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using physics_test::At;
using physics_test::SlopeSurface;
using physics_test::WorldScope;

namespace
{
// A creature body with a node of its own, standing at a point.
struct WalkingCreature
{
    // The body gets its node before the object takes it. Its sphere has radius 0.5, which is why
    // the tests that need ground place creatures half a unit from the surface.
    WalkingCreature(CPhysicsWorld& world, const CreatureConstants& constants, const CVector3& at)
    {
        CCreatureDescription description;
        description.m_Constants = constants;
        description.m_Transform = At(at.x, at.y, at.z);
        description.m_pShape = world.CreateSphereShape({0.0f, 0.0f, 0.0f}, 0.5f);
        m_pBody = static_cast<CCreatureBody*>(world.CreateCreatureBody(description));
        m_pBody->SetNode(&m_Node);
        m_Object.SetCollisionBody(m_pBody);
    }
    // Asks with false: for this kind of body true gives null, as the first test checks, and the
    // result is dereferenced here.
    CCreatureInterface& Controller() { return *m_pBody->GetCreatureInterface(false); }

    // Declared before the object, so it is destroyed after it and the body's node pointer stays
    // good while the object goes.
    CXFormNode m_Node;
    CCollisionObject m_Object;
    CCreatureBody* m_pBody;
};
} // namespace

TEST(CreatureBody, ConstructionAndMoveStates)
{
    WorldScope scope;
    CPhysicsWorld& world = scope.World();
    world.SetGravity({0.0f, 0.0f, 0.0f});
    CreatureConstants constants;
    constants.MoveStates.resize(2);
    constants.MoveStates[1].Name = "Jump";
    constants.MoveStates[1].InitialImpulse = {0.0f, 0.0f, 5.0f};
    WalkingCreature creature(world, constants, {0.0f, 0.0f, 3.0f});
    CCreatureBody& body = *creature.m_pBody;
    EXPECT_EQ(body.GetKind(), kBodyCreature);
    EXPECT_EQ(body.GetMass(), 1.0f) << "the constants' mass is not the body's";
    EXPECT_EQ(body.GetCreatureInterface(true), nullptr);

    CCreatureInterface& controller = creature.Controller();
    // The impulse lands on entering the state, with no step in between, so z reads 5; selecting
    // state 1 again while in it must not make that 10.
    controller.SetMoveState(1);
    EXPECT_EQ(controller.GetMoveState().Name, "Jump");
    EXPECT_FLOAT_EQ(body.GetVelocity().z, 5.0f);
    controller.SetMoveState(1);
    EXPECT_FLOAT_EQ(body.GetVelocity().z, 5.0f) << "the same state twice pushes once";
    // Only states 0 and 1 exist, so 7 falls back to 0 and does not keep the current state 1.
    controller.SetMoveState(7);
    EXPECT_EQ(controller.GetMoveStateIndex(), 0u) << "out of range selects the first";

    body.SetVelocity({1.0f, 0.0f, 0.0f});
    body.SetPaused(true);
    EXPECT_EQ(body.GetVelocity().LengthSquared(), 0.0f);
}

TEST(CreatureBody, PowerFollowsTheSlopeAndTheStateCurves)
{
    const struct
    {
        float angle;
        float expectedPower;
    } cases[] = {{0.0f, 1.0f}, {0.3f, 1.0f}, {0.65f, 0.5f}, {0.75f, 0.0f}};
    for (const auto& c : cases)
    {
        WorldScope scope;
        CPhysicsWorld& world = scope.World();
        SlopeSurface ramp(world, 20.0f, c.angle);
        CreatureConstants constants;
        // Duration 0 leaves the curves out, whatever they say.
        constants.MoveStates[0].Duration = 0.0f;
        // Zeros make the check sharp: were the curves used, both scales would come out as 0 even
        // on flat ground.
        for (float& p : constants.MoveStates[0].PowerScalarCurve)
            p = 0.0f;
        for (float& p : constants.MoveStates[0].InputScalarCurve)
            p = 0.0f;
        // Offset along the normal, not straight up: at angle 0.75 a centre 0.5 above the ramp
        // would be only 0.5 * cos(0.75) = 0.37 away from it, and the sphere would start sunk in.
        WalkingCreature creature(world, constants, ramp.m_Normal * 0.5f);
        creature.Controller().SetMoveInput({1.0f, 0.0f, 0.0f});
        for (int i = 0; i < 4; ++i)
            world.Step(1.0f / 30.0f);
        CCreatureInterface& controller = creature.Controller();
        ASSERT_TRUE(controller.IsOnGround()) << c.angle;
        EXPECT_NEAR(controller.GetGroundAngle(), c.angle, 1e-3f);
        EXPECT_NEAR(controller.GetPowerScale(), c.expectedPower, 0.02f) << c.angle;
        EXPECT_EQ(controller.GetInputScale(), 1.0f) << c.angle;
    }
}

TEST(CreatureBody, OddConstantsStepSafely)
{
    WorldScope scope;
    CPhysicsWorld& world = scope.World();
    SlopeSurface floor(world, 20.0f, 0.0f);
    testing_support::LogCapture log;

    // No move state at all: the controller walks with the defaults.
    CreatureConstants none;
    // The default constants come with a state already, so the list has to be emptied; the initial
    // index 3 then points at nothing.
    none.MoveStates.clear();
    none.InitialMoveState = 3;
    WalkingCreature empty(world, none, {-5.0f, 0.0f, 0.5f});
    EXPECT_EQ(empty.Controller().GetMoveState().Name, "Walk");

    // A blend buffer no frame rate can fill.
    CreatureConstants huge;
    huge.MoveStates[0].ContactOrientType = kOrientPitchContact;
    huge.MoveStates[0].OrientationBlendBuffer = 1e30f;
    WalkingCreature smoothed(world, huge, {5.0f, 0.0f, 0.5f});

    // A root node that plays an animation of its own.
    CAnimTrack track;
    track.m_PositionKeys.emplace_back();
    track.UpdateHasKeys();
    ASSERT_TRUE(track.HasKeys());
    empty.m_Node.SetAnimTrack(&track);

    for (WalkingCreature* c : {&empty, &smoothed})
        c->Controller().SetMoveInput({1.0f, 0.5f, 0.0f});
    for (int i = 0; i < 6; ++i)
        world.Step(1.0f / 60.0f);
    EXPECT_TRUE(std::isfinite(empty.m_pBody->GetPosition().x));
    EXPECT_GT(empty.m_pBody->GetVelocity().x, 0.0f) << "the default state has power";
    EXPECT_LE(smoothed.Controller().GetOrientationCapacity(),
              CCreatureInterface::kMaxOrientationEntries);
    EXPECT_GE(smoothed.Controller().GetOrientationCapacity(), 2u);
    EXPECT_TRUE(std::isfinite(smoothed.m_pBody->GetPosition().x));
    EXPECT_EQ(empty.m_Node.GetAnimTrack(), nullptr);
    int dropped = 0;
    for (const std::string& line : log.Lines())
        dropped += line.find("Ignoring Anim Controller in Root") != std::string::npos;
    // Six steps but one line: once the track is off the node, later steps find nothing to drop.
    EXPECT_EQ(dropped, 1);
}

// The message of a dropped root animation names the art to mend: the
// creature mesh's source file, not its root node.
TEST(CreatureBody, ADroppedRootAnimationNamesTheMeshFile)
{
    WorldScope scope;
    CPhysicsWorld& world = scope.World();
    std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildPhysicsMesh({});
    mesh->AddName("art/walker.mesh");
    mesh->SetName("Bip01");
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    WalkingCreature creature(world, CreatureConstants{}, {0.0f, 0.0f, 0.5f});
    // Takes the place of the creature's own node. Mesh and instance are declared before the
    // creature, so they outlive the body that points at them.
    creature.m_pBody->SetNode(&instance);
    CAnimTrack track;
    track.m_PositionKeys.emplace_back();
    track.UpdateHasKeys();
    instance.SetAnimTrack(&track);
    testing_support::LogCapture log;
    world.Step(1.0f / 60.0f);
    EXPECT_EQ(instance.GetAnimTrack(), nullptr);
    EXPECT_TRUE(log.Contains("CCreatureBody: Ignoring Anim Controller in Root for Offset "
                             "Control! (art/walker.mesh)\n"))
        << log.Text();
}

TEST(CreatureBody, TheMeshLeansWithTheGround)
{
    const float angle = 0.4f;
    // The lean must come out the same with the reference point distances left at their default and
    // with them set.
    for (const bool probes : {false, true})
    {
        WorldScope scope;
        CPhysicsWorld& world = scope.World();
        SlopeSurface ramp(world, 20.0f, angle);
        CreatureConstants constants;
        CreatureMoveConstants& m = constants.MoveStates[0];
        m.ContactOrientType = kOrientPitchContact;
        if (probes)
            m.RefPointsRaytraceDist = {0.5f, 0.5f, 2.0f};
        WalkingCreature creature(world, constants, ramp.m_Normal * 0.5f);
        for (int i = 0; i < 6; ++i)
            world.Step(1.0f / 30.0f);
        ASSERT_TRUE(creature.Controller().IsOnGround()) << probes;
        const CVector3 up = creature.m_Node.GetWorldXForm().Row(2);
        // A dot product of 1 means the mesh's up axis lies along the ramp's normal; an upright
        // mesh would give cos(0.4), about 0.92, and fail.
        EXPECT_NEAR(Vec3Dot(up, ramp.m_Normal), 1.0f, 1e-3f) << probes;
    }

    // Forced upright, the mesh stands vertical on the same slope.
    WorldScope scope;
    CPhysicsWorld& world = scope.World();
    SlopeSurface ramp(world, 20.0f, angle);
    // ContactOrientType is left at its default here, and that is what keeps the mesh upright.
    CreatureConstants constants;
    WalkingCreature creature(world, constants, ramp.m_Normal * 0.5f);
    for (int i = 0; i < 6; ++i)
        world.Step(1.0f / 30.0f);
    EXPECT_NEAR(creature.m_Node.GetWorldXForm().Row(2).z, 1.0f, 1e-4f);
}

TEST(CreatureBody, GroundAndTurning)
{
    WorldScope scope;
    CPhysicsWorld& world = scope.World();
    SlopeSurface floor(world, 20.0f, 0.0f);
    CreatureConstants constants;
    WalkingCreature creature(world, constants, {0.0f, 0.0f, 0.5f});
    CCreatureInterface& controller = creature.Controller();
    for (int i = 0; i < 3; ++i)
        world.Step(1.0f / 30.0f);
    ASSERT_TRUE(controller.IsOnGround());

    // Turning is limited around where the limits were set.
    controller.SetTurnLimits(0.2f, 0.0f);
    // Thirty steps make one second of steady turning, and the heading must come to rest at the
    // limit of 0.2.
    controller.SetTurnInput(1.0f, 0.0f);
    for (int i = 0; i < 30; ++i)
        world.Step(1.0f / 30.0f);
    EXPECT_NEAR(std::fabs(controller.GetHeading()), 0.2f, 1e-3f);

    // Losing the ground contact's body forgets the ground at once.
    creature.m_pBody->RemoveContacts(creature.m_pBody->GetContacts()->front().m_pOther, nullptr);
    // No step lies between the removal and this check, so forgetting the ground is part of
    // RemoveContacts itself. The floor was the only body touched, so the contact list ends up
    // empty.
    EXPECT_FALSE(controller.IsOnGround());
    EXPECT_TRUE(creature.m_pBody->GetContacts()->empty());
}
