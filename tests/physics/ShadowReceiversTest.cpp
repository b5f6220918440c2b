// The shadow receivers the physics world answers: the triangles of the
// bodies its box query finds for the mask, each with the mesh it belongs
// to, and whether its layers go into the level's hierarchy.
#include "physics/ShadowReceivers.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "physics/CollisionBody.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "tests/physics/PhysicsTestSupport.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using physics_test::At;
using physics_test::WorldScope;

namespace
{
using Face = IShadowReceiverSource::Face;

// A static body over the faces of a floor mesh, as the level makes its
// terrain's; a floor of 8 faces, 1 m cells.
struct CReceivingFloor
{
    CReceivingFloor(CPhysicsWorld& world, const CXForm& at)
    {
        mesh_tool::PhysicsMeshDesc desc;
        desc.faces = 8;
        mesh = mesh_tool::BuildPhysicsMesh(desc);
        instance.Init(mesh.get(), &at, nullptr);
        CRigidBodyDescription description;
        description.m_MotionType = kMotionStatic;
        description.m_pShape = world.CreateMeshCollisionShape({&instance}, 0.0f, nullptr);
        object.SetCollisionBody(world.CreateRigidBody(description));
    }
    CBox Bounds() { return object.GetBounds(); }

    std::unique_ptr<CShadedMesh> mesh;
    CMeshInstance instance;
    CCollisionObject object;
};

std::vector<Face> Collect(IShadowReceiverSource& source, const CBox& box, uint32_t mask = 0x10)
{
    std::vector<Face> faces;
    source.CollectReceiverFaces(box, mask, faces);
    return faces;
}
} // namespace

TEST(ShadowReceivers, ListTheTrianglesOfTheBodiesInTheBoxWithTheirMeshAndTerrainMark)
{
    WorldScope scope;
    CPhysicsWorld& world = scope.World();
    CReceivingFloor ground(world, At(0.0f, 0.0f, 0.0f));
    CReceivingFloor prop(world, At(50.0f, 0.0f, 0.0f));
    ASSERT_NE(ground.object.GetCollisionBody(), nullptr);
    // A ball over the ground: no triangles to list.
    CRigidBodyDescription ball;
    ball.m_MotionType = kMotionStatic;
    ball.m_pShape = world.CreateSphereShape({0.5f, 0.5f, 0.5f}, 0.5f);
    CCollisionObject ballObject;
    ballObject.SetCollisionBody(world.CreateRigidBody(ball));

    CPhysicsShadowReceivers receivers(world, {&ground.object});
    const int32_t faceCount = ground.mesh->GetGeometry()->GetFaceCount();
    const std::vector<Face> below = Collect(receivers, ground.Bounds());
    ASSERT_EQ(int32_t(below.size()), faceCount) << "every face of the ground, nothing else";
    for (const Face& face : below)
    {
        EXPECT_EQ(face.m_pInstance, &ground.instance);
        EXPECT_EQ(face.m_pTerrain, nullptr);
        EXPECT_LT(int32_t(face.m_Face), faceCount);
        EXPECT_TRUE(face.m_bTerrain) << "the level's terrain object";
    }
    // A box over the first cell alone meets fewer faces.
    CBox corner = ground.Bounds();
    corner.max.x = corner.min.x + 0.5f;
    corner.max.y = corner.min.y + 0.5f;
    const size_t some = Collect(receivers, corner).size();
    EXPECT_GT(some, 0u);
    EXPECT_LT(some, below.size());
    // A mask the static surfaces do not meet finds nothing.
    EXPECT_TRUE(Collect(receivers, ground.Bounds(), MakeCollisionClass(5, 0)).empty());

    // Another body's faces are terrain only when the source its node draws
    // puts its layers into the hierarchy.
    prop.object.GetCollisionBody()->SetNode(&prop.instance);
    for (bool layersInHierarchy : {false, true})
    {
        SCOPED_TRACE(layersInHierarchy);
        prop.mesh->SetFlagsTree(0x100, layersInHierarchy, true);
        const std::vector<Face> faces = Collect(receivers, prop.Bounds());
        ASSERT_FALSE(faces.empty());
        for (const Face& face : faces)
        {
            EXPECT_EQ(face.m_pInstance, &prop.instance);
            EXPECT_EQ(face.m_bTerrain, layersInHierarchy);
        }
    }
}
