#include "physics/CollisionBody.h"
#include "core/math/RayInfo.h"
#include "core/math/XForm.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "physics/PhysicsWorld.h"
#include "physics/shapes/CollisionShape.h"
#include "physics/shapes/PolygonSoupBowl.h"
#include "tests/physics/PhysicsTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <memory>

using physics_test::At;
using physics_test::Segment;
using physics_test::WorldScope;

namespace
{
// A plain body that says when it is deleted.
class TracedBody : public OMCollisionBody
{
public:
    explicit TracedBody(bool* deleted) : m_pDeleted(deleted) {}
    ~TracedBody() override { *m_pDeleted = true; }
    bool* m_pDeleted;
};

// A scene object that is a game object too (by a stand-in address: only
// its identity is compared).
class GameCollisionObject : public CCollisionObject
{
public:
    CGameObject* GetGameObject() override { return m_pGameObject; }
    CGameObject* m_pGameObject = nullptr;
};

} // namespace

TEST(CollisionBodies, ReplacingAndKeepingTheBody)
{
    WorldScope scope;
    bool firstGone = false, secondGone = false;
    CCollisionObject object;
    auto* first = new TracedBody(&firstGone);
    object.SetCollisionBody(first);
    EXPECT_EQ(first->GetOwner(), &object);
    EXPECT_TRUE(object.GetFlags() & kBoundedPhysicsBody);
    EXPECT_TRUE(object.GetFlags() & kBoundedRegistered);

    // The body already held, given again, stays as it is.
    object.SetCollisionBody(first);
    EXPECT_FALSE(firstGone);
    EXPECT_EQ(object.GetCollisionBody(), first);
    EXPECT_EQ(scope.Hierarchy().m_Removes, 0);

    auto* second = new TracedBody(&secondGone);
    object.SetCollisionBody(second);
    EXPECT_TRUE(firstGone);
    EXPECT_EQ(object.GetCollisionBody(), second);
    const auto& statics = static_cast<OMPhysicsWorld&>(scope.World()).GetStaticBodies();
    ASSERT_EQ(statics.size(), 1u);
    EXPECT_EQ(statics[0], second);

    object.SetCollisionBody(nullptr);
    EXPECT_TRUE(secondGone);
    EXPECT_FALSE(object.GetFlags() & kBoundedPhysicsBody);
    EXPECT_TRUE(statics.empty());
}

TEST(CollisionBodies, TransformBoundsAndFamily)
{
    WorldScope scope;
    CCollisionObject parent, child;
    auto* parentBody = new OMCollisionBody;
    auto* childBody = new OMCollisionBody;
    childBody->SetShape(scope.World().CreateSphereShape({0, 0, 0}, 1.0f));
    parent.SetCollisionBody(parentBody);
    child.SetCollisionBody(childBody);
    child.SetParentObject(&parent);
    EXPECT_EQ(childBody->GetParentBody(), parentBody);
    EXPECT_EQ(childBody->GetRootBody(), parentBody);
    EXPECT_EQ(parentBody->GetRootBody(), parentBody);
    EXPECT_EQ(parentBody->GetParentBody(), nullptr);
    OMCollisionBody loose;
    EXPECT_EQ(loose.GetRootBody(), &loose);
    EXPECT_EQ(loose.GetShapeType(), 0);

    CXFormNode node;
    childBody->SetNode(&node);
    childBody->SetTransform(At(3, 0, 0));
    EXPECT_FLOAT_EQ(child.GetBounds().min.x, 2.0f);
    EXPECT_FLOAT_EQ(node.GetLocalMatrix().position.x, 3.0f);
    EXPECT_EQ(childBody->GetShapeType(), kShapeSphere);
    EXPECT_EQ(childBody->GetSpeed(), 0.0f);

    testing_support::LogCapture log;
    CBox local;
    childBody->GetBoundsLocal(local);
    childBody->GetBoundsLocal(local);
    EXPECT_FLOAT_EQ(local.min.x, -1.0f);
    EXPECT_EQ(log.Lines().size(), 2u);
    EXPECT_TRUE(log.Contains("OMCollisionBody::GetBoundsLocal -- rough implementation -- todo: "
                             "use a better method\n"));
}

// Bodies backed by a mesh: a mesh out of collision is never hit, and a ray
// asking for mesh faces tests the mesh itself when the body's shape is no
// copy of its faces.
TEST(CollisionBodies, MeshBackedBodiesAndRayQueries)
{
    WorldScope scope;
    mesh_tool::PhysicsMeshDesc desc;
    desc.faces = 2;
    auto mesh = mesh_tool::BuildPhysicsMesh(desc);
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);

    // The body's own shape is a sphere far from the mesh's floor cell.
    GameCollisionObject object;
    object.SetOwner(&instance);
    auto* body = new OMCollisionBody;
    body->SetShape(scope.World().CreateSphereShape({0.5f, 0.5f, 10}, 0.5f));
    object.SetCollisionBody(body);

    const auto cast = [&](uint32_t flags, CCollisionBody** hit)
    {
        RayInfo ray = Segment({0.25f, 0.25f, -1}, {0.25f, 0.25f, 12}, flags);
        return scope.World().IntersectRay(ray, hit, 0, false, true);
    };
    CCollisionBody* hit = nullptr;
    EXPECT_FALSE(cast(kQueryMeshFaces, &hit)) << "no collision link: out of collision";

    instance.SetCollisionLink(&object);
    RayInfo meshRay = Segment({0.25f, 0.25f, -1}, {0.25f, 0.25f, 12},
                              kQueryMeshFaces | CMeshInstance::kRayTwoSided);
    ASSERT_TRUE(scope.World().IntersectRay(meshRay, &hit, 0, false, true));
    EXPECT_EQ(hit, body);
    EXPECT_EQ(meshRay.m_Hit.m_pObject, &instance);
    EXPECT_NEAR(meshRay.m_Hit.m_Point.z, 0.0f, 1e-4f);

    RayInfo shapeRay = Segment({0.25f, 0.25f, -1}, {0.25f, 0.25f, 12}, 0);
    ASSERT_TRUE(scope.World().IntersectRay(shapeRay, &hit, 0, false, true));
    EXPECT_GT(shapeRay.m_Hit.m_Point.z, 9.0f) << "without the flag the shape answers";

    // A polygon-soup shape of the object's own mesh answers for the mesh
    // (its triangles are two-sided); for a mesh another game object owns,
    // the mesh's own one-sided faces answer and miss from above.
    auto* soupBody = new OMCollisionBody;
    soupBody->SetShape(new CCachedPolygonSoupBowl(&instance, 0, 2));
    object.SetCollisionBody(soupBody);
    int tag = 0;
    object.m_pGameObject = reinterpret_cast<CGameObject*>(&tag);
    instance.SetOwnerObject(object.m_pGameObject);
    RayInfo soupRay = Segment({0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, kQueryMeshFaces);
    ASSERT_TRUE(scope.World().IntersectRay(soupRay, &hit, 0, false, true));
    EXPECT_EQ(hit, soupBody);
    EXPECT_EQ(soupRay.m_Hit.m_pObject, &instance);
    instance.SetOwnerObject(nullptr);
    RayInfo foreign = Segment({0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, kQueryMeshFaces);
    EXPECT_FALSE(scope.World().IntersectRay(foreign, &hit, 0, false, true));
    RayInfo plain = Segment({0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, 0);
    EXPECT_TRUE(scope.World().IntersectRay(plain, &hit, 0, false, true));
}

// What a body's shape holds in a box, as whole owner references (the face
// comes along), for the classes that may touch it.
TEST(CollisionBodies, OwnersInABox)
{
    WorldScope scope;
    mesh_tool::PhysicsMeshDesc desc;
    desc.faces = 8;
    auto mesh = mesh_tool::BuildPhysicsMesh(desc);
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    OMCollisionBody body;
    body.SetShape(new CCachedPolygonSoupBowl(&instance, 0, 8));
    // Static surfaces: the faces' plain material keeps type 1.
    body.SetCollisionClass(MakeCollisionClass(1, 3));

    const CBox firstCell = {{0.1f, 0.1f, -0.1f}, {0.4f, 0.4f, 0.1f}};
    std::vector<OwnerReference> owners;
    body.CollectOwnersInBox(firstCell, owners, MakeCollisionClass(9, 0));
    ASSERT_EQ(owners.size(), 2u);
    for (const OwnerReference& owner : owners)
    {
        EXPECT_EQ(owner.m_pObject, &instance);
        EXPECT_TRUE(owner.m_Index == 0 || owner.m_Index == 1) << owner.m_Index;
    }
    owners.clear();
    body.CollectOwnersInBox(firstCell, owners, MakeCollisionClass(1, 0));
    EXPECT_TRUE(owners.empty()) << "static does not meet static";
}
