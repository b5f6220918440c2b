/*
 * Checks the world as a whole: which collision classes meet, which list a body goes into, what the
 * shape factories return, how rays, boxes and segments find bodies, and what teardown frees. Most
 * tests open a WorldScope and then build SphereObjects, whose constructor puts a body into the
 * world by attaching it to a scene object. The scope is declared first, so the objects are
 * destroyed before the world they are registered in. The teardown test makes its worlds by hand,
 * because it needs one without a hierarchy and must look at the global state afterwards.
 */
#include "physics/PhysicsWorld.h"
#include "core/math/RayInfo.h"
#include "mesh/Material.h"
#include "physics/CollisionBody.h"
#include "physics/shapes/BSPContainerShape.h"
#include "physics/shapes/CollisionShape.h"
#include "physics/shapes/PatchShape.h"
#include "physics/shapes/PolygonSoupBowl.h"
#include "tests/physics/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using physics_test::WorldScope;

namespace
{
// A body of a kind with a sphere, held by a scene object of its own.
struct SphereObject
{
    // Kind, shape and class are set before the body is attached, because attaching is what lists
    // and registers it, and both the list and the static or dynamic entry follow from the kind.
    // m_pBody is a plain pointer for the tests to use and is not deleted here.
    SphereObject(CPhysicsWorld& world, const CVector3& centre, float radius, uint32_t klass,
                 int32_t kind = kBodyPlain)
    {
        auto* body = static_cast<OMCollisionBody*>(world.CreateCollisionBody(0));
        body->SetKind(kind);
        body->SetShape(world.CreateSphereShape(centre, radius));
        body->SetCollisionClass(klass);
        m_pBody = body;
        m_Object.SetCollisionBody(body);
    }
    CCollisionObject m_Object;
    OMCollisionBody* m_pBody;
};
} // namespace

TEST(PhysicsWorld, CollisionClassesAndTheMatrix)
{
    WorldScope scope;
    CPhysicsWorld& world = scope.World();
    // Two classes with the same non-zero index belong to one body and do not meet, though the
    // matrix lets type 9 meet type 9. Index 0 stands for no body, so two zeros do not count as the
    // same one; types 1 and 1 are then turned away by the matrix.
    EXPECT_FALSE(world.ShouldCollide(MakeCollisionClass(9, 5), MakeCollisionClass(9, 5)));
    EXPECT_TRUE(world.ShouldCollide(MakeCollisionClass(9, 5), MakeCollisionClass(9, 6)));
    EXPECT_TRUE(world.ShouldCollide(MakeCollisionClass(9, 0), MakeCollisionClass(9, 0)));
    EXPECT_FALSE(world.ShouldCollide(MakeCollisionClass(1, 0), MakeCollisionClass(1, 0)));
    // The index goes in from bit 16 up, and 33 is 0x21, so the result is 0x10000 plus 0x21 with
    // bit 5 still set. The two reads below take 0x50009 apart again, into type 9 and index 5.
    EXPECT_EQ(MakeCollisionClass(33, 1), 0x10021u); // a type above 31 spills over
    EXPECT_EQ(GetCollisionType(0x50009u), 9u);
    EXPECT_EQ(GetCollisionIndex(0x50009u), 5u);

    // Switched off first, so that the answer for 9 and 1 further down shows that the default
    // matrix overwrites earlier changes.
    world.SetCollisionPair(1, 9, false);
    world.SetDefaultCollisionMatrix();
    for (uint32_t k = 0; k < 32; ++k)
    {
        EXPECT_TRUE(world.CanCollide(0, k)) << k;
        EXPECT_TRUE(world.CanCollide(k, 0)) << k;
    }
    EXPECT_FALSE(world.CanCollide(1, 1));
    EXPECT_FALSE(world.CanCollide(1, 10));
    EXPECT_TRUE(world.CanCollide(10, 9));
    EXPECT_TRUE(world.CanCollide(9, 1));
    EXPECT_FALSE(world.CanCollide(20, 9));
    EXPECT_FALSE(world.CanCollide(3, 7));
    // A pair is symmetric: set as 3 and 7 it also answers for 7 and 3, and clearing it in the
    // other order clears both.
    world.SetCollisionPair(3, 7, true);
    EXPECT_TRUE(world.CanCollide(3, 7));
    EXPECT_TRUE(world.CanCollide(7, 3));
    world.SetCollisionPair(7, 3, false);
    EXPECT_FALSE(world.CanCollide(3, 7));
}

TEST(PhysicsWorld, CollisionTypeFromSurfaceFlags)
{
    WorldScope scope;
    struct Case
    {
        // With type 1, render flag 0x10000 turns the result 6 into 7 and 4 into 5. A placement
        // with material flag 0x1000 gives 20, while type 2 with 0x4000 stays 2. The last row shows
        // types 9 and 3 passing through unchanged although their material flags affect other
        // types.
        uint32_t type, materialFlags, renderFlags;
        bool placement;
        uint32_t expected;
    } cases[] = {
        {1, 0x800000, 0, false, 6}, {1, 0x800000, 0x10000, false, 7},
        {2, 0x1000, 0, false, 8},   {10, 0x1000, 0x10000, false, 20},
        {1, 0x4000, 0, false, 4},   {1, 0x4000, 0x10000, false, 5},
        {1, 0, 0, false, 1},        {1, 0x2000, 0x10000, false, 3},
        {1, 0x1000, 0, true, 20},   {2, 0x4000, 0, true, 2},
        {9, 0x800000, 0, false, 9}, {3, 0x1000, 0, false, 3},
    };
    for (const Case& c : cases)
    {
        CMaterial material;
        material.m_MaterialFlags = c.materialFlags;
        material.m_RenderFlags = c.renderFlags;
        EXPECT_EQ(scope.World().GetCollisionTypeForObject(c.type, &material, c.placement),
                  c.expected)
            << c.type << " " << std::hex << c.materialFlags << " " << c.renderFlags;
    }
    // Without a material there are no flags to read, so the type comes back as given.
    EXPECT_EQ(scope.World().GetCollisionTypeForObject(1, nullptr, false), 1u);
}

TEST(PhysicsWorld, BodiesAreListedOnceAndRegisteredByKind)
{
    WorldScope scope;
    OMPhysicsWorld& world = static_cast<OMPhysicsWorld&>(scope.World());
    EXPECT_EQ(world.NextBodyId(), 1);
    EXPECT_EQ(world.NextBodyId(), 2);

    SphereObject still(world, {0, 0, 0}, 1.0f, 0, kBodyStatic);
    SphereObject moving(world, {5, 0, 0}, 1.0f, 0, kBodyCreature);
    // Attaching the bodies has already listed them: the static one with the static bodies, the
    // creature with the simple ones.
    ASSERT_EQ(world.GetStaticBodies().size(), 1u);
    ASSERT_EQ(world.GetSimpleBodies().size(), 1u);
    const auto* entry = scope.Hierarchy().Find(&still.m_Object);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->m_bDynamic);
    entry = scope.Hierarchy().Find(&moving.m_Object);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->m_bDynamic);
    EXPECT_EQ(still.m_Object.GetBounds().max.x, 1.0f);

    // A second add lists the body once, at the end, and registers nothing
    // again.
    SphereObject other(world, {9, 0, 0}, 1.0f, 0, kBodyStatic);
    world.AddBody(still.m_pBody);
    world.AddBody(still.m_pBody);
    ASSERT_EQ(world.GetStaticBodies().size(), 2u);
    EXPECT_EQ(world.GetStaticBodies().back(), still.m_pBody);
    // One insert for each of the three objects; the two extra AddBody calls only moved the body
    // within its list.
    EXPECT_EQ(scope.Hierarchy().m_Inserts, 3);

    world.RemoveBody(still.m_pBody);
    EXPECT_EQ(world.GetStaticBodies().size(), 1u);
    EXPECT_EQ(scope.Hierarchy().Find(&still.m_Object), nullptr);
    EXPECT_FALSE(still.m_Object.GetFlags() & kBoundedRegistered);

    // A body whose kind changed while listed leaves the list it is in, and
    // a re-add under the new kind lists it only there.
    moving.m_pBody->SetKind(kBodyDynamicRigid);
    world.AddBody(moving.m_pBody);
    EXPECT_TRUE(world.GetSimpleBodies().empty());
    ASSERT_EQ(world.GetKineticBodies().size(), 1u);
    // The kind now says static while the body is still in the kinetic list, so removal cannot rely
    // on the kind to choose the list to search.
    moving.m_pBody->SetKind(kBodyStatic);
    world.RemoveBody(moving.m_pBody);
    EXPECT_TRUE(world.GetKineticBodies().empty());
    world.AddBody(moving.m_pBody);
    moving.m_pBody->SetKind(kBodyCreature);

    // Kinds outside 0..6 are ignored.
    OMCollisionBody odd;
    odd.SetKind(7);
    world.AddBody(&odd);
    world.RemoveBody(&odd);
    // The two are other and moving, both in the static list: still was removed above, and odd was
    // not taken.
    EXPECT_EQ(world.GetStaticBodies().size() + world.GetSimpleBodies().size() +
                  world.GetKineticBodies().size(),
              2u);
}

TEST(PhysicsWorld, CapsuleSphereCounts)
{
    WorldScope scope;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float length, radius;
        // The count stays between 2 and 12 in every row, whatever the input. In the last row 1e30
        // over 1e-30 is beyond the range of float and ends at 12, while a NaN radius ends at 2.
        // The sign alone does not decide the end: -0.001 gives 12 but -0.0011 gives 2.
        uint32_t spheres;
    } cases[] = {{0.0f, 1.0f, 2},
                 {100.0f, 1.0f, 12},
                 {4.0f, 1.0f, 3},
                 // Radii from mesh data whose quotient no integer holds.
                 {10.0f, -0.001f, 12},
                 {10.0f, -0.0011f, 2},
                 {10.0f, nan, 2},
                 {1e30f, 1e-30f, 12}};
    for (const Case& c : cases)
    {
        // No body takes this shape, so the test owns it and must free it.
        std::unique_ptr<OMCollisionShape> capsule(
            scope.World().CreateCapsuleShape({0, 0, 0}, {0, 0, c.length}, c.radius));
        auto* container = dynamic_cast<CContainerShape*>(capsule.get());
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->GetChildCount(), c.spheres) << c.length << " " << c.radius;
    }
    std::unique_ptr<OMCollisionShape> capsule(
        scope.World().CreateCapsuleShape({0, 0, 0}, {0, 0, 4}, 1.0f));
    auto* container = static_cast<CContainerShape*>(capsule.get());
    // Length 4 and radius 1 give three spheres, so child 2 is the last. Its centre lies on the
    // capsule's far end, and its owner reference holds its own position in the container.
    auto* last = static_cast<CSphereCollisionShape*>(container->GetChild(2));
    EXPECT_FLOAT_EQ(last->GetWorldCentre().z, 4.0f);
    EXPECT_EQ(last->GetOwnerReference().m_Index, 2);
    // An empty box and a polygon without data yield null instead of an empty shape, so callers
    // have to check the result.
    EXPECT_EQ(scope.World().CreateBoxShape({}, {}, 1.0f), nullptr);
    EXPECT_EQ(scope.World().CreatePolygonShape(nullptr, 0, nullptr, 0, 1.0f), nullptr);
}

TEST(PhysicsWorld, GlobalWorldAndTeardown)
{
    PhysicsWorldSetup setup;
    CPhysicsWorld* world = CreatePhysicsWorld(setup);
    ASSERT_EQ(GetPhysicsWorld(), world);
    // Without a hierarchy the world spans nothing and finds nothing.
    CBox bounds = {{1, 1, 1}, {2, 2, 2}};
    world->GetWorldBounds(bounds);
    EXPECT_EQ(bounds.max.x, 0.0f);
    RayInfo ray;
    ray.m_End = {1, 0, 0};
    EXPECT_FALSE(world->IntersectRay(ray, nullptr, 0, false, true));
    std::vector<CCollisionBody*> found;
    world->QueryBox(bounds, found, 0);
    EXPECT_TRUE(found.empty());

    // Destroying frees both shape caches and the box trees' pools.
    {
        // Constructing a cached shape is enough to bring its cache up to full size, even without
        // data. The block ends the shapes' lives before the world is destroyed and the caches go
        // with it.
        CCachedPolygonSoupBowl bowl(nullptr, 0, 0);
        EXPECT_EQ(GetPolygonSoupBowlSlotCount(), kSoupBowlCacheSize);
        CCachedPatchShape patch(nullptr, 0);
        EXPECT_EQ(GetPatchShapeSlotCount(), kPatchShapeCacheSize);
        CBSPContainerShape tree(nullptr, 0);
        std::vector<OMCollisionShape*> gathered;
        // Queries on an empty tree must cope with having no shapes.
        tree.GatherShapes(bounds, gathered);
        EXPECT_FALSE(tree.Intersect(ray));
    }
    DestroyPhysicsWorld(world);
    EXPECT_EQ(GetPhysicsWorld(), nullptr);
    EXPECT_EQ(GetPolygonSoupBowlCache(), nullptr);
    EXPECT_EQ(GetPatchShapeSlotCount(), 0u);
    // Start at 1, so that a sum of 0 can only come from the call having written all three.
    size_t stacks = 1, lists = 1, heaps = 1;
    GetBoxTreePoolSizes(stacks, lists, heaps);
    EXPECT_EQ(stacks + lists + heaps, 0u);

    CPhysicsWorld* kept = CreatePhysicsWorld(setup);
    DestroyPhysicsWorld(nullptr);
    EXPECT_EQ(GetPhysicsWorld(), nullptr) << "a null world still clears the global one";
    // The null call cleared the global pointer but had no world to free, so this one is deleted by
    // hand.
    delete kept;
}

TEST(PhysicsWorld, QueriesFindAllowedBodies)
{
    WorldScope scope;
    CPhysicsWorld& world = scope.World();
    // Along +x: a static sphere at 3, a kinetic one at 6 and a dynamic one at
    // 9, each of its own body index.
    SphereObject statik(world, {3, 0, 0}, 1.0f, MakeCollisionClass(1, 1), kBodyStatic);
    SphereObject kinetic(world, {6, 0, 0}, 1.0f, MakeCollisionClass(10, 2), kBodyKineticRigid);
    SphereObject dynamic(world, {9, 0, 0}, 1.0f, MakeCollisionClass(9, 3), kBodyDynamicRigid);

    // The ray runs from 0 to 12 through all three spheres, so the body found is the nearest one
    // the class may meet. Type 10 passes both the static sphere at 3 and the kinetic one at 6 and
    // stops at the dynamic one.
    struct Case
    {
        uint32_t klass;
        const SphereObject* expected;
    } cases[] = {
        {MakeCollisionClass(0, 0), &statik},   // type 0 meets everything
        {MakeCollisionClass(10, 0), &dynamic}, // kinetic meets no static
        {MakeCollisionClass(9, 3), &statik},   // the same body is skipped...
        {MakeCollisionClass(20, 0), nullptr},  // ...and type 20 meets none
    };
    for (const Case& c : cases)
    {
        RayInfo ray;
        ray.m_Start = {0, 0, 0};
        ray.m_End = {12, 0, 0};
        CCollisionBody* body = nullptr;
        const bool hit = world.IntersectRay(ray, &body, c.klass, false, true);
        EXPECT_EQ(hit, c.expected != nullptr) << std::hex << c.klass;
        EXPECT_EQ(body, c.expected ? c.expected->m_pBody : nullptr) << std::hex << c.klass;
    }
    {
        RayInfo ray;
        ray.m_Start = {12, 0, 0};
        ray.m_End = {0, 0, 0};
        CCollisionBody* body = nullptr;
        ASSERT_TRUE(world.IntersectRay(ray, &body, MakeCollisionClass(9, 3), false, true));
        EXPECT_EQ(body, kinetic.m_pBody) << "its own body is skipped, the next is nearest";
        // The kinetic sphere has centre 6 and radius 1, and the ray comes from the +x side, so it
        // enters at 7.
        EXPECT_NEAR(ray.m_Hit.m_Point.x, 7.0f, 1e-4f);
    }

    CBox box = {{2.5f, -1, -1}, {9, 1, 1}};
    std::vector<CCollisionBody*> found;
    world.QueryBox(box, found, MakeCollisionClass(9, 0));
    ASSERT_EQ(found.size(), 3u);
    found.clear();
    // Type 1 meets neither type 1 nor type 10, which leaves only the dynamic sphere of the three
    // in the box.
    world.QueryBox(box, found, MakeCollisionClass(1, 0));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], dynamic.m_pBody);

    CSegmentHit hit;
    // Set to 0 so that the 255 below is known to come from the query.
    hit.m_Alpha = 0;
    EXPECT_TRUE(world.TestSegment({0, 0, 0}, {12, 0, 0}, 0, kQueryNearest, hit));
    // The hit names where the segment met the surface.
    EXPECT_GT(hit.m_Point.x, 0.0f);
    EXPECT_LT(hit.m_Point.x, 12.0f);
    EXPECT_EQ(hit.m_Alpha, 255);
    // At y = 5 the segment passes well clear of spheres that reach only to y = 1.
    EXPECT_FALSE(world.TestSegment({0, 5, 0}, {12, 5, 0}, 0, kQueryNearest, hit));
}
