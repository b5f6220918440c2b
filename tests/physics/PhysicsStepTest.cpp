/*
 * Steps small physics worlds by hand and compares velocities, positions, contacts and log lines
 * with values worked out beforehand. The scenes are built from triangle surfaces, whose body
 * records what the step writes to it, and from spheres of mass 1 without damping. Some tests run
 * whole world steps; others add contacts by hand and call a single stage, so that the geometry has
 * no say in the result. Each test opens its world scope before its surfaces and balls, so these
 * are destroyed before the world is. The camera position is the one piece of state shared through
 * a global.
 */
#include "mesh/XFormNode.h"
#include "physics/CollisionBody.h"
#include "physics/ContactBody.h"
#include "physics/KineticBody.h"
#include "physics/PhysicsHooks.h"
#include "physics/PhysicsWorld.h"
#include "physics/shapes/CollisionShape.h"
#include "tests/physics/PhysicsTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using physics_test::At;
using physics_test::WorldScope;

namespace
{
// The corners run counter-clockwise seen from the side the triangle faces, since the normal is
// taken from the cross product of b - a and c - a.
struct Triangle
{
    CVector3 a, b, c;
};

// A body that stands still or follows a node, with a surface velocity of
// its own: the floors, walls and platforms the step moves bodies against.
class SurfaceBody : public OMCollisionBody, public CKineticBodyState
{
public:
    // The point is ignored and m_Angular does not enter: every point of the surface moves at
    // m_Linear, which a test may set directly.
    void GetVelocityAtPoint(const CVector3&, CVector3& out) override { out = m_Linear; }
    void SetKineticVelocities(const CVector3& linear, const CVector3& angular) override
    {
        m_Linear = linear;
        m_Angular = angular;
        // Counting the writes tells a body that was given zero velocity from one that was given
        // none.
        ++m_VelocityWrites;
    }
    void SetKineticPlacement(const CVector3& position, const CQuaternion&) override
    {
        m_Placed = position;
        ++m_Placements;
    }

    CVector3 m_Linear = {0.0f, 0.0f, 0.0f};
    CVector3 m_Angular = {0.0f, 0.0f, 0.0f};
    CVector3 m_Placed = {0.0f, 0.0f, 0.0f};
    int m_VelocityWrites = 0;
    int m_Placements = 0;
};

// Triangles held by a scene object, of a kind (static unless told).
struct Surface
{
    // The kind is set before the body is attached to its object. Every kind but static gets the
    // kinetic collision type, dynamic and vehicle bodies included; the body id keeps the classes
    // of the surfaces apart.
    Surface(CPhysicsWorld& world, const std::vector<Triangle>& triangles,
            int32_t kind = kBodyStatic)
    {
        std::vector<OMCollisionShape*> shapes;
        for (const Triangle& t : triangles)
        {
            auto* shape = new CPolygonCollsionShape;
            // Needs a triangle with some area: with its corners in one line the cross product is
            // zero and has no direction to normalize.
            const CVector3 n = Vec3Normalized(Vec3Cross(t.b - t.a, t.c - t.a));
            shape->Init(t.a, t.b, t.c, n, {}, 0);
            shapes.push_back(shape);
        }
        m_pBody = new SurfaceBody;
        m_pBody->SetKind(kind);
        m_pBody->SetCollisionClass(
            MakeCollisionClass(kind == kBodyStatic ? kCollisionTypeStatic : kCollisionTypeKinetic,
                               uint32_t(world.NextBodyId())));
        m_pBody->SetShape(world.CreateContainerShape(shapes, 0));
        m_Object.SetCollisionBody(m_pBody);
    }
    CCollisionObject m_Object;
    SurfaceBody* m_pBody;
};

// A square of side 2h at height z facing up, around (cx, cy).
std::vector<Triangle> Floor(float h, float z = 0.0f, float cx = 0.0f, float cy = 0.0f)
{
    const CVector3 a = {cx - h, cy - h, z}, b = {cx + h, cy - h, z}, c = {cx + h, cy + h, z},
                   d = {cx - h, cy + h, z};
    // Both halves wind the same way, so both face up. They share the diagonal from b to d, which
    // runs through (cx, cy): a ball dropped on the centre lands on that edge.
    return {{a, b, d}, {b, c, d}};
}

// A square of side 2h through the origin, tilted about the y axis so that
// it rises along x by the angle.
std::vector<Triangle> Ramp(float h, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    // Distances are measured along the slope, so the square keeps its side of 2h at any angle. The
    // winding gives the normal (-sin, 0, cos).
    const auto at = [&](float x, float y) { return CVector3{x * c, y, x * s}; };
    return {{at(-h, -h), at(h, -h), at(h, h)}, {at(-h, -h), at(h, h), at(-h, h)}};
}

struct Ball
{
    // The sphere is centred on the body's origin, so the body's position is the ball's centre: at
    // rest on a floor at z 0 it stands at z 0.5. Damping is zero so that contacts and gravity
    // alone account for a change of speed.
    Ball(CPhysicsWorld& world, const CVector3& at, float restitution = 0.0f, float friction = 0.0f,
         float radius = 0.5f)
    {
        CSimpleBodyDescription description;
        description.m_Transform = At(at.x, at.y, at.z);
        description.m_pShape = world.CreateSphereShape({0.0f, 0.0f, 0.0f}, radius);
        description.m_Constants.Restitution = restitution;
        description.m_Constants.Friction = friction;
        description.m_Constants.Damping = 0.0f;
        description.m_Constants.Mass = 1.0f;
        m_pBody = static_cast<CSimpleBody*>(world.CreateSimpleBody(description));
        m_Object.SetCollisionBody(m_pBody);
    }
    CCollisionObject m_Object;
    CSimpleBody* m_pBody;
};

// Counts lines, not occurrences: each comparison adds 0 or 1, so a line holding the text twice
// counts once.
int CountLines(const testing_support::LogCapture& log, const char* text)
{
    int count = 0;
    for (const std::string& line : log.Lines())
        count += line.find(text) != std::string::npos;
    return count;
}

// The hook is a plain function pointer and can carry no state, so the position it hands out has to
// be a global.
CVector3 g_Camera = {0.0f, 0.0f, 0.0f};
bool CameraAt(CVector3& position)
{
    position = g_Camera;
    return true;
}

// A world whose camera the test places; the hooks go when it does.
struct CameraScope
{
    CameraScope() { SetPhysicsLevelHooks(nullptr, &CameraAt); }
    // Without this the hook would outlast the test, and later tests would be measured against a
    // camera left over from this one.
    ~CameraScope() { SetPhysicsLevelHooks(nullptr, nullptr); }
};
} // namespace

TEST(PhysicsStep, FallingOntoAFloorStopsOrBouncesByRestitution)
{
    const struct
    {
        float restitution, expectedUp;
    } cases[] = {{0.0f, 0.0f}, {0.5f, 5.0f}, {1.0f, 10.0f}};
    for (const auto& c : cases)
    {
        WorldScope scope;
        CPhysicsWorld& world = scope.World();
        // Without gravity the ball arrives at exactly 10, and the speed after the bounce is the
        // restitution times that.
        world.SetGravity({0.0f, 0.0f, 0.0f});
        Surface floor(world, Floor(4.0f));
        Ball ball(world, {0.0f, 0.0f, 0.8f}, c.restitution);
        ball.m_pBody->SetVelocity({0.0f, 0.0f, -10.0f});
        // Unhindered, the ball would travel 1.0 and end at z -0.2, so the step has to find the
        // impact within its span and carry on from there. With restitution 0.5 the remaining 0.07
        // s at speed 5 lead to z 0.85.
        world.Step(0.1f);
        CSimpleBody& body = *ball.m_pBody;
        // One contact is expected although the ball meets the edge shared by both triangles of the
        // floor.
        ASSERT_EQ(body.GetContacts()->size(), 1u) << c.restitution;
        EXPECT_EQ(body.GetContacts()->front().m_pOther, floor.m_pBody);
        EXPECT_NEAR(body.GetVelocity().z, c.expectedUp, 1e-4f) << c.restitution;
        // Arrived after 0.03 s; the rest of the step goes up at the bounce.
        EXPECT_NEAR(body.GetPosition().z, 0.5f + 0.07f * c.expectedUp, 1e-3f) << c.restitution;
    }
}

TEST(PhysicsStep, ARampTakesTheApproachAndKeepsTheSlide)
{
    WorldScope scope;
    CPhysicsWorld& world = scope.World();
    world.SetGravity({0.0f, 0.0f, 0.0f});
    const float angle = 0.5f;
    Surface ramp(world, Ramp(6.0f, angle));
    const CVector3 n = {-std::sin(angle), 0.0f, std::cos(angle)};
    // The centre starts 0.7 off the plane, a gap of 0.2 to the surface. The speed towards the ramp
    // is 4 cos 0.5, about 3.51, so the ball touches after some 0.057 s, within the one step.
    Ball ball(world, n * 0.7f);
    ball.m_pBody->SetVelocity({0.0f, 0.0f, -4.0f});
    world.Step(0.1f);
    const CVector3 v = ball.m_pBody->GetVelocity();
    ASSERT_EQ(ball.m_pBody->GetContacts()->size(), 1u);
    EXPECT_NEAR(Vec3Dot(v, n), 0.0f, 1e-4f);
    // What was along the ramp stays: -4 z projected onto the slope.
    const CVector3 along = {std::cos(angle), 0.0f, std::sin(angle)};
    EXPECT_NEAR(Vec3Dot(v, along), -4.0f * std::sin(angle), 1e-4f);
}

// The first half lets three contacts agree on a velocity of zero; the second gives the solver two
// that cannot agree and checks how it gives up.
TEST(PhysicsStep, ACornerSettlesWhileOpposedSurfacesGiveUp)
{
    WorldScope scope;
    CPhysicsWorld& world = scope.World();
    testing_support::LogCapture log;
    // Floor z = 0, walls x = 0 and y = 0, all facing into the corner.
    Surface floor(world, Floor(2.0f, 0.0f, 2.0f, 2.0f));
    const CVector3 o = {0, 0, 0};
    Surface wallX(world, {{o, {0, 4, 0}, {0, 0, 4}}, {{0, 4, 0}, {0, 4, 4}, {0, 0, 4}}});
    Surface wallY(world, {{o, {0, 0, 4}, {4, 0, 0}}, {{4, 0, 0}, {0, 0, 4}, {4, 0, 4}}});
    Ball ball(world, {0.8f, 0.8f, 0.8f}, 0.0f, 0.5f);
    ball.m_pBody->SetVelocity({-3.0f, -3.0f, -3.0f});
    // The gaps of 0.3 are closed at speed 3 in about 0.1 s; the further steps let the ball come to
    // rest under gravity.
    for (int i = 0; i < 5; ++i)
        world.Step(0.1f);
    CSimpleBody& body = *ball.m_pBody;
    EXPECT_EQ(body.GetContacts()->size(), 3u);
    EXPECT_LT(body.GetVelocity().Length(), 1e-3f);
    EXPECT_NEAR(body.GetPosition().x, 0.5f, 1e-3f);
    EXPECT_NEAR(body.GetPosition().y, 0.5f, 1e-3f);
    EXPECT_NEAR(body.GetPosition().z, 0.5f, 1e-3f);
    EXPECT_EQ(CountLines(log, "MaxIterations Reached!"), 0);

    // A floor rising and a ceiling falling onto the same body: no velocity
    // satisfies both, so the first contact's surface wins, once per pass.
    Surface up(world, Floor(1.0f, -5.0f, 10.0f, 0.0f), kBodyKineticRigid);
    Surface down(world, Floor(1.0f, -4.0f, 10.0f, 0.0f), kBodyKineticRigid);
    up.m_pBody->m_Linear = {0.0f, 0.0f, 1.0f};
    down.m_pBody->m_Linear = {0.0f, 0.0f, -1.0f};
    // With radius 0.5 the ball exactly fills the gap between z -5 and z -4. Its contacts are added
    // by hand, the ceiling's with a normal pointing down, as the triangles of both surfaces face
    // up.
    Ball squeezed(world, {10.0f, 0.0f, -4.5f});
    CHitRecord hit;
    hit.m_Point = {10.0f, 0.0f, -5.0f};
    hit.m_Normal = {0.0f, 0.0f, 1.0f};
    squeezed.m_pBody->AddContact(up.m_pBody, hit);
    hit.m_Point = {10.0f, 0.0f, -4.0f};
    hit.m_Normal = {0.0f, 0.0f, -1.0f};
    squeezed.m_pBody->AddContact(down.m_pBody, hit);
    // Drops what the corner logged, so that the count below covers the single Integrate call.
    log.Clear();
    squeezed.m_pBody->Integrate(0.1f);
    EXPECT_EQ(CountLines(log, "MaxIterations Reached! Body , NumContacts 2"), 1);
    // The ceiling's contact was added last and stands at the front, so its surface velocity of -1
    // is the one kept.
    EXPECT_NEAR(squeezed.m_pBody->GetVelocity().z, -1.0f, 1e-5f) << "the newest contact is first";
}

TEST(PhysicsStep, PenetrationIsPushedOutAtACappedRate)
{
    WorldScope scope;
    auto& world = static_cast<OMPhysicsWorld&>(scope.World());
    Surface floor(world, Floor(4.0f));
    Ball ball(world, {0.0f, 0.0f, 0.2f});
    CSimpleBody& body = *ball.m_pBody;
    CHitRecord hit;
    hit.m_Normal = {0.0f, 0.0f, 1.0f};
    hit.m_Depth = 0.3f;
    body.AddContact(floor.m_pBody, hit);
    const float t = 0.1f;
    EXPECT_TRUE(world.PushOutOfPenetration(&body, t, true));
    EXPECT_NEAR(body.GetPosition().z, 0.2f + 10.0f * 0.1f * 0.05f * t, 1e-6f);

    body.GetContacts()->front().m_Hit.m_Depth = 0.0005f;
    const float before = body.GetPosition().z;
    // With the last argument true a depth of 0.0005 is tolerated and the body stays put; with
    // false the same depth is pushed out, by 0.000025. The return value tells whether the body was
    // moved.
    EXPECT_FALSE(world.PushOutOfPenetration(&body, t, true));
    EXPECT_EQ(body.GetPosition().z, before);
    EXPECT_TRUE(world.PushOutOfPenetration(&body, t, false));
    EXPECT_NEAR(body.GetPosition().z, before + 10.0f * 0.0005f * 0.05f * t, 1e-7f);

    body.GetContacts()->front().m_Hit.m_Depth = 0.0f;
    EXPECT_FALSE(world.PushOutOfPenetration(&body, t, false));
}

// The two distances stand on either side of a limit of 100 from the camera. Within it the platform
// gets a velocity and wakes the ball; beyond it the platform is merely placed.
TEST(PhysicsStep, KineticBodiesFollowTheirNodesAndWakeWhatIsNear)
{
    for (const float distance : {99.0f, 101.0f})
    {
        WorldScope scope;
        CameraScope camera;
        CPhysicsWorld& world = scope.World();
        CXFormNode node;
        // The node starts at the origin before it is attached, so the later move of 0.1 is the
        // whole displacement: over a step of 0.1 s it makes a velocity of 1.
        node.SetLocalMatrix(At(0.0f, 0.0f, 0.0f));
        Surface platform(world, Floor(2.0f), kBodyKineticRigid);
        platform.m_pBody->SetNode(&node);
        world.SetGravity({0.0f, 0.0f, 0.0f});
        Ball ball(world, {0.0f, 0.0f, 0.5f});
        // A positive rest time makes the waking visible, as the step sets it to a negative value
        // when the platform moves nearby.
        ball.m_pBody->SetRestTime(1.0f);
        g_Camera = {distance, 0.0f, 0.0f};
        node.SetLocalMatrix(At(0.0f, 0.0f, 0.1f));
        world.Step(0.1f);
        if (distance < 100.0f)
        {
            EXPECT_NEAR(platform.m_pBody->m_Linear.z, 1.0f, 1e-4f);
            EXPECT_FLOAT_EQ(ball.m_pBody->GetRestTime(), -0.16f);
        }
        else
        {
            EXPECT_EQ(platform.m_pBody->m_VelocityWrites, 0);
            EXPECT_GE(ball.m_pBody->GetRestTime(), 0.0f);
        }
        // Near or far, the body is placed where its node is.
        EXPECT_NEAR(platform.m_pBody->GetPosition().z, 0.1f, 1e-6f);
        EXPECT_EQ(platform.m_pBody->m_Placements, 1);
        // Writes the same matrix again: the placement must depend on the node having moved away
        // from the body, not on its matrix having been set.
        node.SetLocalMatrix(At(0.0f, 0.0f, 0.1f));
        world.Step(0.1f);
        EXPECT_EQ(platform.m_pBody->m_Placements, 1) << "a body at its node stays";
    }
}

TEST(PhysicsStep, PausedRigidAndBadStepsChangeNothing)
{
    WorldScope scope;
    CPhysicsWorld& world = scope.World();
    CXFormNode node;
    node.SetLocalMatrix(At(1.0f, 2.0f, 3.0f));
    Surface kinetic(world, Floor(1.0f), kBodyKineticRigid);
    kinetic.m_pBody->SetNode(&node);
    Surface dynamic(world, Floor(1.0f, 5.0f), kBodyDynamicRigid);
    Surface vehicle(world, Floor(1.0f, 9.0f), kBodyVehicle);
    dynamic.m_pBody->SetNode(&node);
    vehicle.m_pBody->SetNode(&node);
    // Taken after the node is attached, so the exact comparison below sees what the steps do and
    // not what attaching did.
    const CXForm dynamicAt = dynamic.m_pBody->GetTransform();
    Ball ball(world, {20.0f, 0.0f, 5.0f});
    ball.m_pBody->SetVelocity({1.0f, 0.0f, 0.0f});

    kinetic.m_pBody->SetPaused(true);
    ball.m_pBody->SetPaused(true);
    node.SetLocalMatrix(At(1.0f, 2.0f, 4.0f));
    for (int i = 0; i < 10; ++i)
        world.Step(0.05f);
    // Neither counter can go below zero, so a sum of zero proves both untouched.
    EXPECT_EQ(kinetic.m_pBody->m_VelocityWrites + kinetic.m_pBody->m_Placements, 0);
    EXPECT_EQ(ball.m_pBody->GetPosition().z, 5.0f);
    EXPECT_EQ(ball.m_pBody->GetVelocity().Length(), 0.0f) << "pausing zeroes the velocity";
    EXPECT_TRUE(dynamic.m_pBody->GetTransform().IsNearlyEqual(dynamicAt, 0.0f, 0.0f));
    EXPECT_EQ(dynamic.m_pBody->m_Placements + vehicle.m_pBody->m_Placements, 0);

    ball.m_pBody->SetPaused(false);
    EXPECT_EQ(ball.m_pBody->GetVelocity().Length(), 0.0f) << "unpausing restores nothing";
    world.Step(0.05f);
    EXPECT_LT(ball.m_pBody->GetPosition().z, 5.0f);
    const CVector3 at = ball.m_pBody->GetPosition();
    const float step = world.GetTimeStep(), inverse = world.GetInverseTimeStep();
    // NaN fails every comparison, so a plain test for zero or less would let it through. 1e-45 is
    // positive, but its inverse overflows a float to infinity. A refused step must also leave the
    // stored step and its inverse as they were.
    for (const float bad : {0.0f, -0.1f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), 1e-45f})
    {
        world.Step(bad);
        EXPECT_EQ(world.GetTimeStep(), step) << bad;
        EXPECT_EQ(world.GetInverseTimeStep(), inverse) << bad;
        EXPECT_EQ(ball.m_pBody->GetPosition().z, at.z) << bad;
    }
}

TEST(SimpleBody, MassSpeedAndFrictionOnAFloor)
{
    WorldScope scope;
    CPhysicsWorld& world = scope.World();
    Surface floor(world, Floor(50.0f));
    // At y 10 the ball slides clear of the diagonal shared by the floor's two triangles.
    Ball ball(world, {0.0f, 10.0f, 0.5f}, 0.0f, 0.2f);
    CSimpleBody& body = *ball.m_pBody;
    // A mass of zero stands for an inverse mass of zero rather than a division by it.
    body.SetMass(0.0f);
    EXPECT_EQ(body.GetInverseMass(), 0.0f);
    body.SetMass(4.0f);
    EXPECT_EQ(body.GetInverseMass(), 0.25f);
    body.SetVelocity({3.0f, 4.0f, 0.0f});
    EXPECT_FLOAT_EQ(body.GetSpeed(), 5.0f);

    // Sliding friction takes friction times gravity times the step, 0.0196 here, whatever the
    // mass; the ball's mass is 4 by now.
    const float dt = 0.01f, loss = 0.2f * 9.8f * dt;
    body.SetVelocity({0.5f, 0.0f, 0.0f});
    world.Step(dt); // lands: the response pass takes no sliding friction
    ASSERT_EQ(body.GetContacts()->size(), 1u);
    EXPECT_NEAR(body.GetVelocity().x, 0.5f, 1e-5f);
    float expected = 0.5f;
    int steps = 0;
    // Runs while a step would still leave more than one step's loss. From 0.5 that is 24 steps,
    // ending at about 0.0296; the next would leave 0.01, less than the loss, and so stops the ball
    // altogether. The bound of 100 just guards the loop.
    while (expected - loss > loss && steps < 100)
    {
        world.Step(dt);
        expected -= loss;
        ++steps;
        ASSERT_NEAR(body.GetVelocity().x, expected, 1e-4f) << steps;
        EXPECT_NEAR(body.GetVelocity().z, 0.0f, 1e-5f);
    }
    world.Step(dt);
    EXPECT_NEAR(body.GetVelocity().x, 0.0f, 1e-6f) << "left below the limit, it sticks";
    world.Step(dt);
    EXPECT_FALSE(body.IsAwake()) << "at rest on a sticking contact it sleeps";
}

TEST(SimpleBody, TwinContactsGoTogether)
{
    WorldScope scope;
    CPhysicsWorld& world = scope.World();
    world.SetGravity({0.0f, 0.0f, 0.0f});
    // Held by pointer so that the test can end this ball while the other one lives on.
    auto a = std::make_unique<Ball>(world, CVector3{0.0f, 0.0f, 0.0f});
    Ball b(world, {2.0f, 0.0f, 0.0f});
    // The centres are 2 apart and the radii add up to 1, so the gap is 1, just what speed 10
    // covers in 0.1 s. A slower ball would not make the contact.
    a->m_pBody->SetVelocity({10.0f, 0.0f, 0.0f});
    world.Step(0.1f);
    ASSERT_EQ(a->m_pBody->GetContacts()->size(), 1u);
    ASSERT_EQ(b.m_pBody->GetContacts()->size(), 1u);
    // Both references point into the bodies' contact lists and must not be used once the contacts
    // are removed below.
    const CContact& own = a->m_pBody->GetContacts()->front();
    const CContact& mirror = b.m_pBody->GetContacts()->front();
    EXPECT_EQ(own.m_pTwin, &mirror);
    EXPECT_EQ(mirror.m_pTwin, &own);
    EXPECT_EQ(mirror.m_pOther, a->m_pBody);
    EXPECT_NEAR(mirror.m_Hit.m_Normal.x, -own.m_Hit.m_Normal.x, 1e-6f);

    a->m_pBody->RemoveContacts(b.m_pBody, nullptr);
    EXPECT_TRUE(b.m_pBody->GetContacts()->empty());

    CHitRecord hit;
    hit.m_Normal = {1.0f, 0.0f, 0.0f};
    b.m_pBody->AddContact(a->m_pBody, hit);
    EXPECT_EQ(a->m_pBody->GetContacts()->size(), 1u);
    // Here a single contact is named instead of the other body; its twin has to go from the other
    // list all the same.
    b.m_pBody->RemoveContacts(nullptr, &b.m_pBody->GetContacts()->front());
    EXPECT_TRUE(a->m_pBody->GetContacts()->empty());
    EXPECT_TRUE(b.m_pBody->GetContacts()->empty());

    b.m_pBody->AddContact(a->m_pBody, hit);
    a.reset(); // the body's end takes the mirrored contact with it
    EXPECT_TRUE(b.m_pBody->GetContacts()->empty());
}

// Being pressed takes two contacts with depth, on bodies that are static or kinetic, with the
// velocity going into both. At (0, 0, -1) each normal gives a product of -0.8, which is inwards;
// turning the velocity round gives 0.8, which is outwards. No step is run, so the contacts are
// just those added here.
TEST(SimpleBody, PressedBetweenTwoHoldingBodies)
{
    WorldScope scope;
    CPhysicsWorld& world = scope.World();
    Surface left(world, Floor(1.0f, 0.0f, -5.0f));
    Surface right(world, Floor(1.0f, 0.0f, 5.0f), kBodyKineticRigid);
    Surface loose(world, Floor(1.0f, 0.0f, 9.0f), kBodyDynamicRigid);
    Ball ball(world, {0.0f, 0.0f, 20.0f});
    CSimpleBody& body = *ball.m_pBody;
    CHitRecord hit;
    hit.m_Depth = 0.01f;
    hit.m_Normal = {0.6f, 0.0f, 0.8f};
    body.AddContact(left.m_pBody, hit);
    hit.m_Normal = {-0.6f, 0.0f, 0.8f};
    body.AddContact(loose.m_pBody, hit);
    body.SetVelocity({0.0f, 0.0f, -1.0f});
    EXPECT_FALSE(body.IsPressedIntoContacts()) << "a dynamic body holds nothing";
    // The normal is still the one used for the loose body, so what changes the answer is a second
    // body that holds.
    hit.m_Point = {1.0f, 0.0f, 0.0f};
    body.AddContact(right.m_pBody, hit);
    EXPECT_TRUE(body.IsPressedIntoContacts());
    body.SetVelocity({0.0f, 0.0f, 1.0f});
    EXPECT_FALSE(body.IsPressedIntoContacts()) << "leaving both";
    body.SetVelocity({0.0f, 0.0f, -1.0f});
    for (CContact& contact : *body.GetContacts())
        contact.m_Hit.m_Depth = 0.0f;
    EXPECT_FALSE(body.IsPressedIntoContacts()) << "touching without depth";
}

TEST(PhysicsStep, AKineticBodyTakesItsTurnFromItsNode)
{
    WorldScope scope;
    CPhysicsWorld& world = scope.World();
    CXFormNode node;
    node.SetLocalMatrix(At(0.0f, 0.0f, 0.0f));
    Surface platform(world, Floor(2.0f), kBodyKineticRigid);
    platform.m_pBody->SetNode(&node);
    CXForm turned = At(0.0f, 0.0f, 0.0f);
    // A turn of 0.05 radians over a step of 0.1 s makes 0.5 radians per second about z. The node's
    // position stays the same, so the linear velocity must come out as zero.
    turned.orientation.FromAxisAngle({0.0f, 0.0f, 1.0f}, 0.05f);
    node.SetLocalMatrix(turned);
    world.Step(0.1f);
    const CVector3& w = platform.m_pBody->m_Angular;
    // The size is compared without its sign, so the test does not settle which way round the turn
    // counts as positive.
    EXPECT_NEAR(std::fabs(w.z), 0.5f, 1e-3f);
    EXPECT_NEAR(w.x, 0.0f, 1e-4f);
    EXPECT_NEAR(w.y, 0.0f, 1e-4f);
    EXPECT_NEAR(platform.m_pBody->m_Linear.Length(), 0.0f, 1e-4f);
}
