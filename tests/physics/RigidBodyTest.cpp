/*
 * Checks rigid bodies, vehicles, constraints and mass properties, from the description or text
 * that defines them to the state they end up in. Bodies are built either directly from a
 * description or through the world's factories; those that must take part in a step are also
 * attached to a CCollisionObject, which lists them in the world. The constraint test turns attach
 * texts into joints and checks frames and limits, and the mass tests turn sphere attach points
 * into mass, centre and inertia. Expected numbers are worked out by hand from small inputs, so a
 * changed input needs its results worked out again.
 */
#include "physics/RigidBody.h"
#include "mesh/AttachPoint.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "mesh/XFormNode.h"
#include "physics/CollisionBody.h"
#include "physics/ContactBody.h"
#include "physics/DynamicElement.h"
#include "physics/MassProperties.h"
#include "physics/PhysicsWorld.h"
#include "physics/shapes/CollisionShape.h"
#include "tests/physics/PhysicsTestSupport.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using physics_test::At;
using physics_test::WorldScope;

namespace
{
// Compares one component at a time, so a failure names the axis; the tolerance applies per
// component and not to the distance.
void ExpectNear(const CVector3& actual, const CVector3& expected, const std::string& what,
                float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// The motion type is a plain integer, so tests can also pass values outside the known types, such
// as -1 and 7. Fields not set here keep the description's defaults.
CRigidBodyDescription Description(int32_t motion, const CXForm& at = At(0, 0, 0))
{
    CRigidBodyDescription description;
    description.m_MotionType = motion;
    description.m_Transform = at;
    return description;
}

// A square floor of side 2h at height z, of two triangles.
OMCollisionShape* FloorShape(CPhysicsWorld& world, float h, float z)
{
    // The corners run counter-clockwise seen from +z, in keeping with the normal {0, 0, 1}. The
    // two triangles share the diagonal from b to d, so the square has neither gap nor overlap.
    const CVector3 a = {-h, -h, z}, b = {h, -h, z}, c = {h, h, z}, d = {-h, h, z};
    auto* first = new CPolygonCollsionShape;
    first->Init(a, b, d, {0, 0, 1}, {}, 0);
    auto* second = new CPolygonCollsionShape;
    second->Init(b, c, d, {0, 0, 1}, {}, 0);
    // The triangles are handed to the container and not deleted here.
    return world.CreateContainerShape({first, second}, 0);
}
} // namespace

TEST(RigidBodies, MotionTypesGiveKindAndCollisionType)
{
    WorldScope scope;
    const struct
    {
        int32_t motion;
        int32_t kind;
        uint32_t type;
        float lock;
    } cases[] = {
        {-1, kBodyPlain, kCollisionTypeNone, 0.0f},
        {kMotionStatic, kBodyStatic, kCollisionTypeStatic, -1.0f},
        {kMotionKinetic, kBodyKineticRigid, kCollisionTypeKinetic, 0.0f},
        {kMotionDynamic, kBodyDynamicRigid, kCollisionTypeDynamic, -1.0f},
        {7, kBodyPlain, kCollisionTypeNone, 0.0f},
    };
    for (const auto& c : cases)
    {
        CRigidBody body(Description(c.motion));
        EXPECT_EQ(body.GetKind(), c.kind) << c.motion;
        EXPECT_EQ(GetCollisionType(body.GetCollisionClass()), c.type) << c.motion;
        // A body must get a non-zero index, because index 0 would not mark two classes as
        // belonging to the same body.
        EXPECT_NE(GetCollisionIndex(body.GetCollisionClass()), 0u) << c.motion;
        EXPECT_EQ(body.GetLockStrength(), c.lock) << c.motion;
    }

    // The world's factory makes the light static body for motion type 0.
    CRigidBodyDescription level = Description(kMotionStatic);
    level.m_pShape = scope.World().CreateSphereShape({0, 0, 0}, 1.0f);
    // This body is not attached to any object, so the unique_ptr is its only owner.
    std::unique_ptr<CCollisionBody> made(scope.World().CreateRigidBody(level));
    ASSERT_NE(dynamic_cast<CStaticRigidBody*>(made.get()), nullptr);
    EXPECT_EQ(made->GetKind(), kBodyStatic);
    EXPECT_EQ(GetCollisionType(made->GetCollisionClass()), kCollisionTypeStatic);
    EXPECT_EQ(made->GetShapeType(), kShapeSphere);

    // A kinetic description with a lock strength starts locked static.
    CRigidBodyDescription locked = Description(kMotionKinetic);
    locked.m_Constants.LockStrength = 2.0f;
    CRigidBody start(locked);
    EXPECT_EQ(start.GetKind(), kBodyStatic);
    EXPECT_EQ(start.GetLockStrength(), 2.0f);
    EXPECT_FALSE(start.IsAwake());

    // A body in the world moves to the list of its new kind, so that the
    // step follows it once it turns kinetic.
    auto& om = static_cast<OMPhysicsWorld&>(scope.World());
    locked.m_pShape = scope.World().CreateSphereShape({0, 0, 0}, 1.0f);
    // The cast relies on the factory choosing by motion type, which is kinetic here, and not by
    // the static kind the lock gives the body at the start.
    auto* listed = static_cast<CRigidBody*>(scope.World().CreateRigidBody(locked));
    CCollisionObject object;
    // Attaching lists the body under its current kind, static. SetMotion below then has to move it
    // between the lists without registering the object a second time.
    object.SetCollisionBody(listed);
    ASSERT_EQ(om.GetStaticBodies().size(), 1u);
    listed->SetMotion(true, true, 1.0f);
    EXPECT_TRUE(om.GetStaticBodies().empty());
    ASSERT_EQ(om.GetKineticBodies().size(), 1u);
    EXPECT_EQ(om.GetKineticBodies()[0], listed);
    EXPECT_EQ(scope.Hierarchy().m_Inserts, 1) << "registered once";
}

TEST(RigidBodies, SetMotionAndVelocityAtAPoint)
{
    WorldScope scope;
    CRigidBody body(Description(kMotionKinetic));
    const uint32_t index = GetCollisionIndex(body.GetCollisionClass());
    body.SetAngularVelocity({0, 0, 1});
    CVector3 v;
    // The velocity at a point is the linear part plus the angular velocity crossed with the
    // offset: {0, 0, 1} x {1, 0, 0} gives {0, 1, 0}. Adding the linear {0, 0, 2} afterwards gives
    // {0, 1, 2}.
    body.GetVelocityAtPoint({1, 0, 0}, v);
    ExpectNear(v, {0, 1, 0}, "turning about z");
    body.SetVelocity({0, 0, 2});
    body.GetVelocityAtPoint({1, 0, 0}, v);
    ExpectNear(v, {0, 1, 2}, "turning and moving");

    // The first two arguments choose the kind: true, true gives kinetic, false, true gives dynamic
    // and true, false gives static. The third is the lock strength, which a kinetic body keeps;
    // turning dynamic sets it to 0 even though 3 is passed.
    body.SetMotion(true, true, 3.0f);
    EXPECT_EQ(body.GetKind(), kBodyKineticRigid);
    EXPECT_EQ(GetCollisionType(body.GetCollisionClass()), kCollisionTypeKinetic);
    EXPECT_EQ(body.GetLockStrength(), 3.0f);
    body.SetMotion(false, true, 3.0f);
    EXPECT_EQ(body.GetKind(), kBodyDynamicRigid);
    EXPECT_EQ(GetCollisionType(body.GetCollisionClass()), kCollisionTypeDynamic);
    EXPECT_EQ(body.GetLockStrength(), 0.0f);
    EXPECT_EQ(GetCollisionIndex(body.GetCollisionClass()), index) << "the body index stays";
    // Going static must also clear both velocities, which were set at the start of the test.
    body.SetMotion(true, false, 1.0f);
    EXPECT_EQ(body.GetKind(), kBodyStatic);
    ExpectNear(body.GetVelocity(), {0, 0, 0}, "a locked static body stops");
    ExpectNear(body.GetAngularVelocity(), {0, 0, 0}, "a locked static body stops turning");
}

TEST(RigidBodies, DynamicBodiesSitAtTheirCentreOfMass)
{
    WorldScope scope;
    CRigidBodyDescription description = Description(kMotionDynamic);
    // One unit up the body's own z axis, so the body's position should differ from the
    // description's transform by exactly that axis.
    description.m_MassProperties.m_CentreOfMass = {0, 0, 1};
    description.m_MassProperties.m_Inertia.row[0] = {2, 0, 0};
    CRigidBody upright(description);
    ExpectNear(upright.GetPosition(), {0, 0, 1}, "at the origin");

    // Turned a quarter about x, the centre turns with the body, and so does
    // the inertia.
    CXForm turned = At(5, 0, 0);
    turned.orientation.FromAxisAngle({1, 0, 0}, 1.5707964f);
    description.m_Transform = turned;
    CRigidBody body(description);
    // The rows of the orientation are the body's axes, so row 2 is the turned z axis, along which
    // the centre lies one unit from {5, 0, 0}.
    ExpectNear(body.GetPosition(), CVector3{5, 0, 0} + turned.orientation.row[2], "turned");
    COrientation world;
    body.GetWorldInertia(world);
    // The turn is about x, so the moment of 2 about x is the same in body and world space.
    EXPECT_NEAR(world(0, 0), 2.0f, 1e-5f);
    body.SetAngularVelocity({1, 0, 0});
    EXPECT_EQ(body.GetMass(), 1.0f);

    // Changing the mass rescales; masses not above 0 change nothing.
    body.SetMass(4.0f);
    // Mass and inverse mass are kept in step: 4 and 0.25. A mass of 0 would have no inverse, which
    // is why the two calls below must leave the 4 in place.
    EXPECT_EQ(body.GetMass(), 4.0f);
    EXPECT_EQ(body.GetInverseMass(), 0.25f);
    body.SetMass(0.0f);
    body.SetMass(-1.0f);
    EXPECT_EQ(body.GetMass(), 4.0f);
}

TEST(RigidBodies, VehiclesHoldAWheelNodePerWheel)
{
    WorldScope scope;
    VehicleConstants four;
    four.Wheels.resize(4);
    CVehicleDescription description;
    description.m_MotionType = kMotionDynamic;
    description.m_Transform = At(1, 2, 3);
    description.m_MassProperties.m_CentreOfMass = {0, 0, 1};
    description.m_pVehicleConstants = &four;
    std::unique_ptr<CCollisionBody> made(scope.World().CreateVehicleBody(description));
    auto* vehicle = dynamic_cast<CVehicleBody*>(made.get());
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(vehicle->GetKind(), kBodyVehicle);
    // Unlike the dynamic rigid body above, the centre of mass {0, 0, 1} is not added: the
    // transform already names the centre.
    ExpectNear(vehicle->GetPosition(), {1, 2, 3}, "the description places it at its centre");
    ASSERT_EQ(vehicle->GetWheelCount(), 4u);
    EXPECT_EQ(vehicle->GetWheelHits().size(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(vehicle->GetWheelNode(i), nullptr);
    CXFormNode wheel;
    // Given an offset on purpose, so that the identity check below shows that SetWheelNode resets
    // the node's local matrix.
    wheel.SetLocalMatrix(At(4, 4, 4));
    vehicle->SetWheelNode(2, &wheel);
    // Index 9 lies past the four wheels; the call must leave wheel 2 as it is.
    vehicle->SetWheelNode(9, &wheel);
    EXPECT_EQ(vehicle->GetWheelNode(2), &wheel);
    EXPECT_TRUE(wheel.GetLocalMatrix().IsIdentity(0.0f));

    VehicleConstants none;
    description.m_pVehicleConstants = &none;
    // A vehicle without wheels is valid and has empty node and hit lists.
    CVehicleBody bare(description);
    EXPECT_EQ(bare.GetWheelCount(), 0u);
    EXPECT_TRUE(bare.GetWheelNodes().empty());
    EXPECT_TRUE(bare.GetWheelHits().empty());
}

// The step moves neither dynamic bodies nor vehicles, moves kinetic ones
// after their nodes and lets a simple body come to rest on a static one.
TEST(RigidBodies, TheStepKeepsDynamicBodiesAndFollowsKineticOnes)
{
    WorldScope scope;
    CPhysicsWorld& world = scope.World();

    CRigidBodyDescription ground = Description(kMotionStatic);
    // The floor spans -4 to 4 in x and y, so the rigid body at x = 6, the car at x = -6 and the
    // kinetic floor around y = 6 stay clear of it.
    ground.m_pShape = FloorShape(world, 4.0f, 0.0f);
    CCollisionObject groundObject;
    groundObject.SetCollisionBody(world.CreateRigidBody(ground));

    CRigidBodyDescription dynamic = Description(kMotionDynamic, At(6, 0, 2));
    dynamic.m_pShape = world.CreateSphereShape({0, 0, 0}, 0.5f);
    CCollisionObject dynamicObject;
    auto* rigid = static_cast<CRigidBody*>(world.CreateRigidBody(dynamic));
    dynamicObject.SetCollisionBody(rigid);
    // Neither this velocity nor the world's gravity may move the body, although it hangs in the
    // air with nothing below it.
    rigid->SetVelocity({1, 0, 0});

    VehicleConstants wheels;
    wheels.Wheels.resize(2);
    CVehicleDescription car;
    car.m_MotionType = kMotionDynamic;
    car.m_Transform = At(-6, 0, 2);
    car.m_pShape = world.CreateSphereShape({0, 0, 0}, 0.5f);
    car.m_pVehicleConstants = &wheels;
    CCollisionObject carObject;
    carObject.SetCollisionBody(world.CreateVehicleBody(car));

    CXFormNode node;
    // The node starts exactly where the body does, so the first step sees only the shift made in
    // the loop.
    node.SetLocalMatrix(At(0, 6, 0));
    CRigidBodyDescription moving = Description(kMotionKinetic, At(0, 6, 0));
    moving.m_pShape = FloorShape(world, 1.0f, 0.0f);
    auto* kinetic = static_cast<CRigidBody*>(world.CreateRigidBody(moving));
    CCollisionObject kineticObject;
    kineticObject.SetCollisionBody(kinetic);
    kinetic->SetNode(&node);

    CSimpleBodyDescription ball;
    // x + y is above 0, so the ball comes down inside the second triangle and not on the diagonal
    // the two share.
    ball.m_Transform = At(0.5f, 0.5f, 2.0f);
    ball.m_pShape = world.CreateSphereShape({0, 0, 0}, 0.5f);
    // Without bounce the ball can settle within the steps given.
    ball.m_Constants.Restitution = 0.0f;
    CCollisionObject ballObject;
    auto* simple = static_cast<CSimpleBody*>(world.CreateSimpleBody(ball));
    ballObject.SetCollisionBody(simple);

    const CXForm rigidBefore = rigid->GetTransform();
    const CXForm carBefore = carObject.GetCollisionBody()->GetTransform();
    // 90 steps of 1/30 make 3 seconds. The ball's centre has 1.5 to fall, from 2 down to its
    // radius 0.5, which takes about 0.55 seconds at 9.8, so the rest is time to settle and fall
    // asleep.
    for (int i = 0; i < 90; ++i)
    {
        if (i == 0)
            node.SetLocalMatrix(At(0.5f, 6, 0));
        world.Step(1.0f / 30.0f);
        if (i == 0)
        {
            // The node moved 0.5 in 1/30 of a second, so the body's velocity is 0.5 x 30 = 15. The
            // tolerance is wider because of the division by the step.
            ExpectNear(kinetic->GetVelocity(), {15, 0, 0}, "from its node", 1e-3f);
            ExpectNear(kinetic->GetPosition(), {0.5f, 6, 0}, "where its node is");
        }
    }
    // Compared with zero tolerance: the transform must not change at all over the 90 steps.
    EXPECT_TRUE(rigid->GetTransform().IsNearlyEqual(rigidBefore, 0.0f, 0.0f));
    ExpectNear(rigid->GetVelocity(), {1, 0, 0}, "velocities stay as set");
    EXPECT_TRUE(carObject.GetCollisionBody()->GetTransform().IsNearlyEqual(carBefore, 0.0f, 0.0f));
    EXPECT_NEAR(simple->GetPosition().z, 0.5f, 0.02f) << "the ball rests on the static body";
    EXPECT_FALSE(simple->IsAwake());
    // The node moved only before the first step. From the second on there is no distance left to
    // cover, so the velocity has to fall back to 0 and not stay at 15.
    ExpectNear(kinetic->GetVelocity(), {0, 0, 0}, "still once at its node");
}

TEST(Constraints, AttachTextsBuildJoints)
{
    WorldScope scope;
    CXFormNode nodeA, nodeB;
    nodeA.SetLocalMatrix(At(10, 0, 0));
    nodeB.SetLocalMatrix(At(0, 5, 0));
    OMCollisionBody a, b;
    a.SetNode(&nodeA);
    b.SetNode(&nodeB);
    a.SetTransform(At(10, 0, 0));
    b.SetTransform(At(0, 5, 0));

    // Builds a joint between a and the given second body. The attachment is local and gone when
    // the lambda returns, so the checks below read only what the constraint itself holds.
    const auto build = [&](const char* text, CCollisionBody* second)
    {
        CStringAttach attach;
        attach.m_Text = text;
        attach.m_Matrix = At(1, 2, 3);
        return std::unique_ptr<CConstraint>(BuildConstraint(&attach, &a, second));
    };

    auto hinge = build("constraint = Hinge\nuseLimits = true\nangleMin = -1\nangleMax = 2\n"
                       "motorForce = 5\nmotorTarget = 0.5",
                       &b);
    auto* h = dynamic_cast<CConstraintHinge*>(hinge.get());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->m_ElementKind, kElementConstraint);
    EXPECT_EQ(h->m_ElementType, kConstraintHinge);
    EXPECT_TRUE(h->m_bUseLimits);
    EXPECT_EQ(h->m_Minimum, -1.0f);
    EXPECT_EQ(h->m_Maximum, 2.0f);
    EXPECT_EQ(h->m_MotorForce, 5.0f);
    EXPECT_EQ(h->m_MotorTarget, 0.5f);
    ExpectNear(h->m_FrameA.position, {1, 2, 3}, "frame A in A's node");
    // The attach matrix is given in A's node, at {10, 0, 0}, so the joint is at {11, 2, 3} in the
    // world. Taking away B's node at {0, 5, 0} leaves {11, -3, 3}.
    ExpectNear(h->m_FrameB.position, {11, -3, 3}, "frame B in B's node");
    EXPECT_EQ(h->m_pBodyA, &a);
    EXPECT_EQ(h->m_pBodyB, &b);

    auto distance = build("constraint = distance", &b);
    auto* d = dynamic_cast<CConstraintPointDistance*>(distance.get());
    ASSERT_NE(d, nullptr);
    // The text gives no distance, so this is the default.
    EXPECT_FLOAT_EQ(d->m_Distance, 0.1f);

    // The kind is read without regard to case: Hinge, distance and POINT all work.
    auto point = build("constraint = POINT", nullptr);
    auto* p = dynamic_cast<CConstraintPoint*>(point.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_ElementType, kConstraintPoint);
    ExpectNear(p->m_PointA, {1, 2, 3}, "point A");
    // With no second body there is no node to convert into, so point B stays at the world
    // position, 10 + 1 in x.
    ExpectNear(p->m_PointB, {11, 2, 3}, "without B, in the world");
    EXPECT_EQ(p->m_pBodyB, nullptr);

    auto slider = build("constraint = slider distanceMin = 0.5, distanceMax = 4", &b);
    auto* s = dynamic_cast<CConstraintPrismatic*>(slider.get());
    ASSERT_NE(s, nullptr);
    // Giving a minimum and a maximum does not switch the limits on; this text has no useLimits,
    // unlike the hinge's.
    EXPECT_FALSE(s->m_bUseLimits);

    auto ragdoll = build("constraint = ragdoll\nconeAngle = 0.5\ntwistAngleMin = -0.25\n"
                         "twistAngleMax = 0.75",
                         &b);
    auto* r = dynamic_cast<CConstraintRagdoll*>(ragdoll.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_ConeAngle, 0.5f);
    EXPECT_EQ(r->m_MinTwistAngle, -0.25f);
    EXPECT_EQ(r->m_MaxTwistAngle, 0.75f);

    auto plane = build("constraint = plane", nullptr);
    auto* n = dynamic_cast<CConstraintPointInPlane*>(plane.get());
    ASSERT_NE(n, nullptr);
    // The attach matrix and A's node are not rotated, so the first axis is plain x.
    ExpectNear(n->m_Normal, {1, 0, 0}, "the frame's first axis");

    for (const char* refused :
         {"constraint = ragdoll", "constraint = spring", "constraint", "constraint =", "hinge", ""})
        EXPECT_EQ(build(refused, refused == std::string("constraint = ragdoll") ? nullptr : &b),
                  nullptr)
            << refused;
    CStringAttach attach;
    attach.m_Text = "constraint = point";
    // The first body is required, while point and plane above accept a missing second one. A
    // missing attachment also gives null.
    EXPECT_EQ(BuildConstraint(&attach, nullptr, &b), nullptr);
    EXPECT_EQ(BuildConstraint(nullptr, &a, &b), nullptr);

    // A rigid body's own action acts on it alone.
    CRigidBody rigid(Description(kMotionDynamic));
    EXPECT_EQ(rigid.GetAction().m_ElementKind, kElementAction);
    // The first body slot of the action is the rigid body itself.
    EXPECT_EQ(*rigid.GetAction().GetBodySlots(), &rigid);
}

TEST(MassProperties, MassSpheresGiveMassCentreAndInertia)
{
    const auto sphere = [](const char* text, float radius, const CVector3& at)
    {
        auto point = std::make_unique<CSphereAttachment>();
        point->m_AttachType = AttachTypes::kSphere;
        point->m_Text = text;
        point->m_Radius = radius;
        point->m_Matrix = At(at.x, at.y, at.z);
        return point;
    };
    auto six = sphere("mass = 6", 1.0f, {0, 0, 0});
    const CAttachPoint* one[] = {six.get()};
    CMassProperties record;
    ASSERT_TRUE(record.ComputeFromAttachPoints(1, one));
    EXPECT_FLOAT_EQ(record.m_Mass, 6.0f);
    ExpectNear(record.m_CentreOfMass, {0, 0, 0}, "centre");
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
        {
            // A solid sphere has 2/5 m r² about its centre: 0.4 x 6 x 1 = 2.4. The same value
            // holds on the whole diagonal, and the inverse is its reciprocal.
            EXPECT_NEAR(record.m_Inertia(a, b), a == b ? 2.4f : 0.0f, 1e-5f);
            EXPECT_NEAR(record.m_InverseInertia(a, b), a == b ? 1.0f / 2.4f : 0.0f, 1e-5f);
        }

    // Masses 2 and 4: 6 in all, the centre two thirds of the way.
    auto light = sphere("mass = 2", 0.5f, {0, 0, 0});
    auto heavy = sphere("mass = 4", 0.5f, {3, 0, 0});
    const CAttachPoint* two[] = {light.get(), heavy.get()};
    ASSERT_TRUE(record.ComputeFromAttachPoints(2, two));
    EXPECT_FLOAT_EQ(record.m_Mass, 6.0f);
    // (2 x 0 + 4 x 3) / 6 = 2.
    ExpectNear(record.m_CentreOfMass, {2, 0, 0}, "weighted centre");
    // The spheres lie 2 and 1 from the centre, which gives 2 x 4 + 4 x 1 = 12 about y. Their own
    // inertia adds 0.4 x 6 x 0.25 = 0.6, so the sum is 12.6.
    EXPECT_NEAR(record.m_Inertia(1, 1),
                2.0f * 4.0f + 4.0f * 1.0f + 6.0f * 0.6f * 0.25f * 4.0f / 6.0f, 1e-4f);

    // SetMass rescales the tensors; 0 and -1 change nothing.
    record.SetMass(12.0f);
    EXPECT_FLOAT_EQ(record.m_Mass, 12.0f);
    EXPECT_FLOAT_EQ(record.m_InverseMass, 1.0f / 12.0f);
    // Both spheres lie on the x axis, so only their own 0.6 counts about it; doubling the mass
    // from 6 to 12 makes it 1.2.
    EXPECT_NEAR(record.m_Inertia(0, 0), 2.0f * 0.6f * 0.25f * 2.0f * 2.0f / 6.0f * 6.0f, 1e-4f);
    const CMassProperties kept = record;
    record.SetMass(0.0f);
    record.SetMass(-1.0f);
    EXPECT_EQ(record.m_Mass, kept.m_Mass);
    EXPECT_EQ(record.m_Inertia(0, 0), kept.m_Inertia(0, 0));

    // Weightless spheres and points of other kinds add nothing.
    auto none = sphere("mass = 0", 1.0f, {0, 0, 0});
    auto box = std::make_unique<CBoxAttachment>();
    box->m_AttachType = AttachTypes::kBox;
    box->m_Text = "mass = 3";
    // The box has a mass in its text but is not a sphere, so neither point contributes.
    const CAttachPoint* nothing[] = {none.get(), box.get()};
    EXPECT_FALSE(record.ComputeFromAttachPoints(2, nothing));
    // Failure does not leave the earlier 12 behind: the record goes back to mass 1, unit inertia
    // and a centre at the origin.
    EXPECT_EQ(record.m_Mass, 1.0f);
    EXPECT_EQ(record.m_Inertia(2, 2), 1.0f);
    ExpectNear(record.m_CentreOfMass, {0, 0, 0}, "identity");
    // A point mass has no inertia to invert.
    auto point = sphere("mass", 0.0f, {1, 1, 1});
    const CAttachPoint* flat[] = {point.get()};
    EXPECT_FALSE(record.ComputeFromAttachPoints(1, flat));
    EXPECT_EQ(record.m_Mass, 1.0f);
}

TEST(MassProperties, TheWorldReadsAMeshsMassPoints)
{
    WorldScope scope;
    mesh_tool::PhysicsMeshDesc desc;
    desc.attachPoints = {
        {mesh_tool::PhysicsAttachPoint::EKind::kSphere, "mass = 6", {1, 0, 0}, 1.0f}};
    auto mesh = mesh_tool::BuildPhysicsMesh(desc);
    // The instance is given a plain pointer to the mesh. Declared after it, the instance is
    // destroyed first.
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    CMassProperties record;
    EXPECT_EQ(scope.World().ComputeMassFromMesh(&instance, nullptr, record, 12.0f), 1);
    EXPECT_FLOAT_EQ(record.m_Mass, 12.0f);
    // A mass of 6 and radius 1 give 2.4; asking for 12 doubles that to 4.8. The centre does not
    // depend on the mass and stays at the sphere.
    EXPECT_NEAR(record.m_Inertia(0, 0), 4.8f, 1e-4f);
    ExpectNear(record.m_CentreOfMass, {1, 0, 0}, "centre");

    mesh_tool::PhysicsMeshDesc bare;
    auto plain = mesh_tool::BuildPhysicsMesh(bare);
    CMeshInstance plainInstance;
    plainInstance.Init(plain.get(), nullptr, nullptr);
    // Without mass points the call returns 0 but still fills the record: unit inertia scaled to
    // the mass asked for, 1 x 50. The record is reused from above, so the centre at the origin
    // shows that the old {1, 0, 0} was replaced.
    EXPECT_EQ(scope.World().ComputeMassFromMesh(&plainInstance, nullptr, record, 50.0f), 0);
    EXPECT_FLOAT_EQ(record.m_Mass, 50.0f);
    EXPECT_FLOAT_EQ(record.m_Inertia(1, 1), 50.0f);
    ExpectNear(record.m_CentreOfMass, {0, 0, 0}, "identity centre");
}
