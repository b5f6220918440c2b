/*
 * Tests how a mesh instance becomes a physics body. Text attach points on a generated mesh choose
 * the kind of body and name its constants, while attached spheres and capsules marked "bounds"
 * give its shape and "mass" spheres its centre of mass. Without such keywords the faces are used,
 * for a static body or, on an animated node, a kinetic one. The fixture keeps the world, the
 * parameter manager and the data set, writes constants files to a temporary folder, and owns the
 * meshes and instances; a body belongs to the test that made it. Further tests cover file names,
 * vehicle defaults and references that use physics.
 */
#include "physics/BodyFromMesh.h"
#include "assets/ContactMaterials.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "core/Files.h"
#include "mesh/DataAttachments.h"
#include "mesh/Material.h"
#include "mesh/MeshBSPData.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/UVSet.h"
#include "physics/CollisionBody.h"
#include "physics/ContactBody.h"
#include "physics/CreatureBody.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "physics/objects/BodyConstants.h"
#include "physics/objects/BodyConstantsDefs.h"
#include "physics/objects/RigidConstants.h"
#include "physics/shapes/BSPContainerShape.h"
#include "physics/shapes/CollisionShape.h"
#include "physics/shapes/PolygonSoupBowl.h"
#include "tests/physics/PhysicsTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using mesh_tool::PhysicsAttachPoint;
using Kind = mesh_tool::PhysicsAttachPoint::EKind;
using physics_test::At;
using physics_test::WorldScope;

namespace
{
// Used together in a material run, these two keep its faces out of collision. The first alone does
// so only on an animated node.
constexpr uint32_t kKind1 = 0x1000;
constexpr uint32_t kMarked = 0x10000;

PhysicsAttachPoint Text(const char* text)
{
    return {Kind::kString, text};
}
// The text decides the sphere's role: "bounds" makes it part of the shape, "mass = 1" part of the
// mass.
PhysicsAttachPoint Sphere(const char* text, float radius, const CVector3& at = {0, 0, 0})
{
    return {Kind::kSphere, text, at, radius};
}
PhysicsAttachPoint Capsule(const char* text, float length, float radius, const CVector3& at)
{
    // The description takes the radius before the length, the reverse of this helper's parameters.
    return {Kind::kCapsule, text, at, radius, length};
}

// A world, the body records and a data set that reads constants files, all
// current for the test; files go to the test's folder.
class BodiesFromMeshes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manager has to be filled and current before the records are asked for, as those
        // calls take no manager.
        m_Params.RegisterBasicTypes();
        SetParamManager(&m_Params);
        InitContactMaterials();
        GetRigidBodyConstantsDef();
        GetSimpleBodyConstantsDef();
        GetVehicleConstantsDef();
        RegisterCreatureConstantsDef();
        // The data set needs the manager to turn a constants file into a record.
        m_DataSet.SetParamManager(&m_Params);
        // Meshes are given names in this folder, and constants files with bare names are written
        // beside them.
        std::filesystem::create_directories(m_Dir.Path() / "meshes");
    }
    void TearDown() override
    {
        // Instances point to their source meshes, so they are deleted before the meshes. Bodies
        // held by a test are gone by now, as its locals end before TearDown.
        for (CMeshInstance* instance : m_Instances)
            delete instance;
        m_Instances.clear();
        m_Meshes.clear();
        SetParamManager(nullptr);
    }

    // An instance of the mesh, named as a file of the test's "meshes" folder.
    CMeshInstance* Instance(const mesh_tool::PhysicsMeshDesc& desc, const CXForm* at = nullptr)
    {
        // The fixture keeps the mesh because the instance merely points to it. Growing the vector
        // moves the unique_ptr, not the mesh, so earlier instances stay valid.
        m_Meshes.push_back(mesh_tool::BuildPhysicsMesh(desc));
        // The file name supplies the folder in which bare constants names are looked up, and it
        // appears in the logged messages. Every mesh in a test shares it.
        m_Meshes.back()->AddName(MeshFile().c_str());
        auto* instance = new CMeshInstance;
        instance->Init(m_Meshes.back().get(), at, nullptr);
        m_Instances.push_back(instance);
        return instance;
    }
    std::string MeshFile() const { return (m_Dir.Path() / "meshes" / "prop.mesh").string(); }
    std::string InMeshes(const char* name) const
    {
        return (m_Dir.Path() / "meshes" / name).string();
    }
    std::unique_ptr<CCollisionBody> Body(CMeshInstance* instance)
    {
        // Gives the body to the caller, or null if the mesh yields none. The instance stays with
        // the fixture and must outlive the body.
        return std::unique_ptr<CCollisionBody>(
            m_World.World().CreateBodyFromMesh(instance, nullptr, &m_DataSet, nullptr, 0));
    }
    std::string WriteCreatureFile(const std::string& path, float mass)
    {
        // Writes a default creature record with one changed member, so a test can tell by the mass
        // which file was read.
        CParamDef* def = GetCreatureConstantsDef();
        void* value = def->CreateValue();
        auto* record = static_cast<CBodyConstRecordDef*>(def);
        ParamStore(record->MemberData(value, "Mass"), mass);
        std::string text;
        WriteParameterText(def, value, text);
        def->DeleteValue(value);
        // One caller saves into a "tuning" folder that SetUp does not make, so the save has to
        // create missing folders.
        EXPECT_TRUE(SaveFile(path.c_str(), text.data(), uint32_t(text.size()), 0, true));
        return path;
    }

    testing_support::TempDir m_Dir;
    CParamManager m_Params;
    CSourceDataSet m_DataSet;
    // Declared after the manager and the data set, so the world is destroyed before them.
    WorldScope m_World;
    std::vector<std::unique_ptr<CShadedMesh>> m_Meshes;
    std::vector<CMeshInstance*> m_Instances;
};
} // namespace

TEST_F(BodiesFromMeshes, BodyKeywordsChooseTheBody)
{
    mesh_tool::PhysicsMeshDesc simple;
    // 0.25 differs from the record's default restitution of 0.5, so the check below shows that the
    // lines after the keyword are read.
    simple.attachPoints = {Text("simplebody\nRestitution = 0.25"), Sphere("bounds", 0.5f)};
    CMeshInstance* ball = Instance(simple);
    EXPECT_TRUE(OMPhysicsWorld::MeshHasBodyNode(ball));
    auto body = Body(ball);
    auto* simpleBody = dynamic_cast<CSimpleBody*>(body.get());
    ASSERT_NE(simpleBody, nullptr);
    EXPECT_EQ(simpleBody->GetKind(), kBodySimple);
    EXPECT_EQ(simpleBody->GetShapeType(), kShapeSphere);
    EXPECT_EQ(simpleBody->GetNode(), ball);
    EXPECT_FLOAT_EQ(simpleBody->GetRestitution(), 0.25f);

    // Two capsules: a container of two sphere chains, placed around the
    // centre of mass of the mass spheres, where the dynamic body sits.
    mesh_tool::PhysicsMeshDesc rigid;
    // The mass sphere lies at (1, 0, 1) and the prop at x = 10, so the body's position must be
    // (11, 0, 1).
    rigid.attachPoints = {
        Text("rigidbody\nMassTotal = 30"), Capsule("bounds", 2.0f, 0.5f, {0, 0, 0}),
        Capsule("bounds", 2.0f, 0.5f, {2, 0, 0}), Sphere("mass = 1", 0.5f, {1, 0, 1})};
    CXForm placed = At(10, 0, 0);
    CMeshInstance* prop = Instance(rigid, &placed);
    auto made = Body(prop);
    auto* rigidBody = dynamic_cast<CRigidBody*>(made.get());
    ASSERT_NE(rigidBody, nullptr);
    EXPECT_EQ(rigidBody->GetKind(), kBodyDynamicRigid);
    EXPECT_FLOAT_EQ(rigidBody->GetMass(), 30.0f);
    EXPECT_NEAR(rigidBody->GetPosition().x, 11.0f, 1e-5f);
    EXPECT_NEAR(rigidBody->GetPosition().z, 1.0f, 1e-5f);
    auto* container = dynamic_cast<CContainerShape*>(rigidBody->GetShape());
    ASSERT_NE(container, nullptr);
    ASSERT_EQ(container->GetChildCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i)
    {
        // A capsule is not one shape here but a container of at least two spheres.
        auto* chain = dynamic_cast<CContainerShape*>(container->GetChild(i));
        ASSERT_NE(chain, nullptr);
        ASSERT_GE(chain->GetChildCount(), 2u);
        EXPECT_EQ(chain->GetChild(0)->GetType(), kShapeSphere);
    }
    // The chains' ends lie a radius inside the capsules' ends.
    EXPECT_NEAR(container->GetBounds().min.z, 0.0f, 1e-4f);
    // The end spheres of radius 0.5 sit at z = 0.5 and 1.5, so together they reach from 0 to 2,
    // the capsule's length.
    EXPECT_NEAR(container->GetBounds().max.z, 2.0f, 1e-4f);
    // The mesh is shifted by the negated centre of mass: the body at x = 11 plus -1 gives 10,
    // where the prop was placed.
    EXPECT_NEAR(prop->GetAnimatedMatrix().position.x, -1.0f, 1e-5f)
        << "the mesh is drawn around the centre of mass";

    // Only box and convex bounds: no shape in this world, and no body.
    mesh_tool::PhysicsMeshDesc boxed;
    boxed.attachPoints = {Text("rigidbody"),
                          {Kind::kBox, "bounds", {0, 0, 0}, 0, 0, {{-1, -1, -1}, {1, 1, 1}}},
                          {Kind::kConvex, "bounds", {0, 0, 0}, 1.0f}};
    // Created before the body, since it can only hold messages logged during its lifetime.
    testing_support::LogCapture log;
    EXPECT_EQ(Body(Instance(boxed)), nullptr);
    EXPECT_TRUE(log.Contains("Error: No Collision Shape Specified for " + MeshFile() + "!\n"));

    mesh_tool::PhysicsMeshDesc plain;
    EXPECT_FALSE(OMPhysicsWorld::MeshHasBodyNode(Instance(plain)));
}

TEST_F(BodiesFromMeshes, ALevelMeshBecomesBowlsOfItsCollidableFaces)
{
    mesh_tool::PhysicsMeshDesc level;
    // 300 faces exceed what one bowl holds. The bowls take up to 128 faces, so the split is 128 +
    // 128 + 44.
    level.faces = 300;
    level.cellSize = 0.25f;
    CMeshInstance* floor = Instance(level);
    std::unique_ptr<OMCollisionShape> shape(
        m_World.World().CreateMeshCollisionShape({floor}, 0.0f, nullptr));
    auto* tree = dynamic_cast<CBSPContainerShape*>(shape.get());
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->GetChildCount(), 3u);
    std::vector<int32_t> sizes;
    for (uint32_t i = 0; i < 3; ++i)
    {
        auto* bowl = dynamic_cast<CCachedPolygonSoupBowl*>(tree->GetChild(i));
        ASSERT_NE(bowl, nullptr);
        sizes.push_back(int32_t(bowl->GetChildCount()));
    }
    // Sorted because the sizes matter here and the order of the tree's children does not.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int32_t>{44, 128, 128}));

    // The level's static body over the shape: a ball dropped on it rests.
    CRigidBodyDescription description;
    description.m_MotionType = kMotionStatic;
    // The pointer is released to the description, so the body made from it is now responsible for
    // the shape. The tree pointer above must not be used to delete it.
    description.m_pShape = shape.release();
    CCollisionObject ground;
    ground.SetCollisionBody(m_World.World().CreateRigidBody(description));
    EXPECT_EQ(ground.GetCollisionBody()->GetKind(), kBodyStatic);
    CSimpleBodyDescription ball;
    ball.m_Transform = At(1.0f, 1.0f, 1.5f);
    ball.m_pShape = m_World.World().CreateSphereShape({0, 0, 0}, 0.25f);
    // Without bounce the ball can settle within the 60 steps, which make two seconds.
    ball.m_Constants.Restitution = 0.0f;
    CCollisionObject ballObject;
    auto* falling = static_cast<CSimpleBody*>(m_World.World().CreateSimpleBody(ball));
    ballObject.SetCollisionBody(falling);
    for (int i = 0; i < 60; ++i)
        m_World.World().Step(1.0f / 30.0f);
    // At rest the centre lies one radius, 0.25, above the floor at z = 0.
    EXPECT_NEAR(falling->GetPosition().z, 0.25f, 0.02f);

    // Only the faces at the last ten places of the collision order collide:
    // one bowl.
    mesh_tool::PhysicsMeshDesc marked;
    marked.faces = 300;
    // The first run covers all 300 faces and is kept out of collision. The second has no faces
    // yet; it is there so that faces can be moved to it by index.
    marked.runs = {{300, 0xFF808080u, 0x100, kKind1, kMarked}, {0, 0xFFFFFFFFu}};
    CMeshInstance* few = Instance(marked);
    CShadedMesh* source = few->m_pSourceMesh;
    const CMeshBSPData* order = source->GetBSPData();
    ASSERT_NE(order, nullptr);
    CUVSet* uv = source->GetGeometry()->GetUVSet(0);
    // m_FaceOrder turns a place in the collision order into a face index. Setting the map index to
    // 1 moves that face to the second, colliding run.
    for (int32_t at = 290; at < 300; ++at)
        uv->m_Faces[size_t(order->m_FaceOrder[size_t(at)])].m_MapIndex = 1;
    std::unique_ptr<OMCollisionShape> one(
        m_World.World().CreateMeshCollisionShape({few}, 0.0f, nullptr));
    auto* bowl = dynamic_cast<CCachedPolygonSoupBowl*>(one.get());
    ASSERT_NE(bowl, nullptr);
    // Blocks of 128 begin at 0, 128 and 256. Places 290 to 299 fall into the third, so a single
    // bowl starting at 256 is left and comes back without a tree around it.
    EXPECT_EQ(bowl->GetFirstFace(), 256);

    // All faces marked kind 1: culled, with the message.
    mesh_tool::PhysicsMeshDesc culled;
    culled.faces = 20;
    culled.runs = {{20, 0xFF808080u, 0x100, kKind1, kMarked}};
    testing_support::LogCapture log;
    EXPECT_EQ(m_World.World().CreateMeshCollisionShape({Instance(culled)}, 0.0f, nullptr), nullptr);
    EXPECT_TRUE(log.Contains("CSimulation: Culling Mesh " + MeshFile() +
                             ", Node floor from Collision Database!\n"));
    // Kind 1 without the mark collides on a still node.
    culled.runs[0].renderFlags = 0;
    // The description is reused, so the new mesh differs from the culled one in the cleared flag
    // alone.
    std::unique_ptr<OMCollisionShape> kept(
        m_World.World().CreateMeshCollisionShape({Instance(culled)}, 0.0f, nullptr));
    EXPECT_NE(kept, nullptr);
    // ... and not on an animated one.
    culled.animatedNode = true;
    CMeshInstance* moving = Instance(culled);
    // The same test can be asked of a node directly, without building a shape.
    EXPECT_FALSE(MeshNodeHasCollidableFaces(moving));
    EXPECT_EQ(m_World.World().CreateMeshCollisionShape({moving}, 0.0f, nullptr), nullptr);
}

TEST_F(BodiesFromMeshes, PropsWithoutKeywordsFollowTheirAnimation)
{
    mesh_tool::PhysicsMeshDesc still;
    still.faces = 8;
    // With neither keywords nor animation the faces give a body of the static collision class.
    auto level = Body(Instance(still));
    ASSERT_NE(dynamic_cast<CStaticRigidBody*>(level.get()), nullptr);
    EXPECT_EQ(GetCollisionType(level->GetCollisionClass()), kCollisionTypeStatic);

    const struct
    {
        // 100 faces pass quietly and 300 are reported, so the limit for the warning lies between
        // the two.
        int32_t faces;
        bool warned;
    } cases[] = {{100, false}, {300, true}};
    for (const auto& c : cases)
    {
        mesh_tool::PhysicsMeshDesc prop;
        prop.faces = c.faces;
        prop.animatedNode = true;
        // A new capture in each pass keeps the warning of one case out of the next.
        testing_support::LogCapture log;
        auto body = Body(Instance(prop));
        auto* rigid = dynamic_cast<CRigidBody*>(body.get());
        ASSERT_NE(rigid, nullptr) << c.faces;
        EXPECT_EQ(rigid->GetKind(), kBodyKineticRigid);
        EXPECT_TRUE(rigid->GetShapeFlags() & kShapePolygonSoup) << c.faces;
        EXPECT_EQ(log.Contains("Performance Warning! Creating a dynamic body from Mesh " +
                               MeshFile() + " Node floor using " + std::to_string(c.faces) +
                               " Polygons!"),
                  c.warned)
            << c.faces;
        // It steps as a kinetic body.
        CCollisionObject object;
        // The object takes the body over and ends with the pass, so the body leaves the world
        // before the next case.
        object.SetCollisionBody(body.release());
        m_World.World().Step(1.0f / 30.0f);
    }
}

TEST_F(BodiesFromMeshes, AnAnimatedNodeCarriesItsKineticBodyAndWakesWhatRestsOnIt)
{
    // The mover plays its looping lift (1 along z over a second and back).
    // The play is owned by the instance's root; with the root marked kinetic
    // only the world step advances it, not the frame pass.
    mesh_tool::PhysicsMeshDesc desc;
    desc.animatedNode = true;
    CMeshInstance* instance = Instance(desc);
    // The animation acts on this child node and not on the root, so the body is made from the
    // child.
    CMeshInstance* mover = instance->FindNodeByName("mover", false);
    ASSERT_NE(mover, nullptr);
    ASSERT_NE(mover->PlayAnimationByName("idle", true, 1.0f, 0.0f, 0.0f), nullptr);
    // Set before the body is made and on the root, because the root holds the play that moves the
    // mover.
    instance->m_LocalFlags |= CXFormNode::kLocalKinetic;

    auto made = Body(mover);
    auto* platform = dynamic_cast<CRigidBody*>(made.get());
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(platform->GetKind(), kBodyKineticRigid);
    CCollisionObject owner;
    owner.SetCollisionBody(made.release());

    CPhysicsWorld& world = m_World.World();
    // Without gravity the ball does not move by itself, so the platform is what can wake it.
    world.SetGravity({0.0f, 0.0f, 0.0f});
    CSimpleBodyDescription ball;
    // With radius 0.25 the underside of the ball is at z = 1.05, in the way of the rising mover.
    ball.m_Transform = At(0.5f, 0.5f, 1.3f);
    ball.m_pShape = world.CreateSphereShape({0.0f, 0.0f, 0.0f}, 0.25f);
    ball.m_Constants.Mass = 1.0f;
    CCollisionObject ballOwner;
    auto* resting = static_cast<CSimpleBody*>(world.CreateSimpleBody(ball));
    ballOwner.SetCollisionBody(resting);
    // A positive rest time marks the ball as resting. Waking makes it negative, which is checked
    // after the steps.
    resting->SetRestTime(1.0f);

    const float startZ = mover->GetWorldXForm().position.z;
    // A quarter of a second would visibly raise the mover if the frame pass advanced the play;
    // otherwise the animation would run twice, once per frame and once per world step.
    instance->TickControlOps(0.25f, false);
    EXPECT_EQ(mover->GetWorldXForm().position.z, startZ) << "the frame pass leaves a kinetic node";

    const float dt = 1.0f / 30.0f;
    float lastZ = startZ;
    // Six steps are 0.2 seconds, well inside the rising first second, so the height has to grow at
    // each of them.
    for (int i = 0; i < 6; ++i)
    {
        world.Step(dt);
        const float z = mover->GetWorldXForm().position.z;
        EXPECT_GT(z, lastZ) << "step " << i << ": the lift rises";
        EXPECT_NEAR(platform->GetTransform().position.z, z, 1e-4f)
            << "the body is where its node is";
        // The speed is derived from the two heights: a rise of 1/30 in a step of 1/30 second is a
        // velocity of 1.
        EXPECT_NEAR(platform->GetVelocity().z, (z - lastZ) / dt, 1e-2f)
            << "its velocity is the node's motion over the step";
        // Updated last, because the velocity check still needs the height before the step.
        lastZ = z;
    }
    EXPECT_LT(resting->GetRestTime(), 0.0f) << "the rising platform woke the ball";
    EXPECT_NE(instance->m_LocalFlags & CXFormNode::kLocalKinetic, 0) << "the flag is set again";
}

TEST_F(BodiesFromMeshes, ScaledBodyNodesAreOrthonormalized)
{
    mesh_tool::PhysicsMeshDesc desc;
    desc.attachPoints = {Text("simplebody"), Sphere("bounds", 0.5f)};
    CXForm scaled = At(1, 2, 3);
    // Doubles the axes but leaves the position, which the last check relies on.
    scaled.ScaleAxes(2.0f, 2.0f, 2.0f, false);
    testing_support::LogCapture log;
    // The capture already exists, so the message is caught whether it comes from Init or from
    // making the body.
    CMeshInstance* instance = Instance(desc, &scaled);
    auto body = Body(instance);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(log.Contains("CPhysicsWorld: Error - Orthonormalizing Mesh Orientation (Removing "
                             "Scale) for Rigid Body " +
                             MeshFile() + "/floor\n"));
    // The instance's own matrix is changed, not just the body's transform: the axes return to unit
    // length and the y position remains 2.
    EXPECT_TRUE(instance->GetLocalMatrix().orientation.IsOrthonormal(0.001f));
    EXPECT_NEAR(instance->GetLocalMatrix().position.y, 2.0f, 1e-6f);
}

TEST_F(BodiesFromMeshes, CreatureConstantsFiles)
{
    // Builds a mesh with the given text and a bounds sphere, so a missing body is due to the
    // constants and not to the shape.
    const auto creature = [&](const std::string& text)
    {
        mesh_tool::PhysicsMeshDesc desc;
        desc.attachPoints = {Text(text.c_str()), Sphere("bounds", 0.5f)};
        return Body(Instance(desc));
    };

    // A bare name lies beside the mesh's file; a missing one is written
    // empty (one NUL byte) and gives no body, with a line naming the file.
    {
        testing_support::LogCapture log;
        EXPECT_EQ(creature("creature = walker.cconst"), nullptr);
        EXPECT_EQ(std::filesystem::file_size(InMeshes("walker.cconst")), 1u);
        EXPECT_TRUE(log.Contains(InMeshes("walker.cconst")));
    }
    // The file now exists beside the mesh, so the same kind of bare name leads to a body.
    WriteCreatureFile(InMeshes("runner.cconst"), 42.0f);
    auto runner = creature("creature = runner.cconst");
    auto* walking = dynamic_cast<CCreatureBody*>(runner.get());
    ASSERT_NE(walking, nullptr);
    EXPECT_EQ(walking->GetConstants().Mass, 42.0f);

    // A name with a slash is used as written.
    const std::string elsewhere =
        WriteCreatureFile((m_Dir.Path() / "tuning" / "x.cconst").string(), 7.0f);
    // This path is absolute and still works, because the file exists. The limits on names apply to
    // creating files, not to reading them.
    auto found = creature("creature = " + elsewhere);
    ASSERT_NE(dynamic_cast<CCreatureBody*>(found.get()), nullptr);
    EXPECT_EQ(static_cast<CCreatureBody*>(found.get())->GetConstants().Mass, 7.0f);
    {
        // A relative name with a slash is taken from the working folder and not from the mesh's
        // folder, so the test moves to an empty one for the file it expects to be created.
        testing_support::ScopedWorkingDir here;
        EXPECT_EQ(creature("creature = made/new.cconst"), nullptr);
        EXPECT_TRUE(std::filesystem::exists(here.Path() / "made" / "new.cconst"));
    }

    // Never created under an absolute name: no file, no body.
    const std::string absolute = (m_Dir.Path() / "absolute" / "a.cconst").string();
    EXPECT_EQ(creature("creature = " + absolute), nullptr);
    EXPECT_FALSE(std::filesystem::exists(absolute));

    // A key without a name says nothing: the next attach point decides.
    mesh_tool::PhysicsMeshDesc unnamed;
    unnamed.attachPoints = {Text("creature"), Text("simplebody"), Sphere("bounds", 0.5f)};
    auto simple = Body(Instance(unnamed));
    // Had the bare "creature" key ended the search, there would be no body at all.
    EXPECT_NE(dynamic_cast<CSimpleBody*>(simple.get()), nullptr);
    EXPECT_EQ(simple->GetKind(), kBodySimple);
}

TEST(ConstantsFileNames, WhereMissingFilesMayBeMade)
{
    const struct
    {
        // What counts is ".." as a whole path part, with either slash as separator: "b..c" and
        // "..x.cconst" are fine, "a/.." is not. A leading slash or a drive such as "c:" rules a
        // name out, and so does an empty name.
        const char* name;
        bool creatable;
    } cases[] = {
        {"walker.cconst", true},
        {"tuning/walker.cconst", true},
        {"a\\b..c\\d.vconst", true},
        {"..x.cconst", true},
        {"/tmp/walker.cconst", false},
        {"\\share\\x.cconst", false},
        {"C:\\x.cconst", false},
        {"c:x.cconst", false},
        {"../up.cconst", false},
        {"a/../../b.cconst", false},
        {"a\\..\\b.cconst", false},
        {"a/..", false},
        {"..", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsCreatableConstantsName(c.name), c.creatable) << c.name;
    std::string path;
    // A bare name gets the folder of the mesh's file in front of it.
    EXPECT_TRUE(ResolveConstantsFileName("w.cconst", "data/meshes/prop.mesh", path));
    EXPECT_EQ(path, "data/meshes/w.cconst");
    // A backslash counts as a slash too, so this name is kept exactly as written and the mesh's
    // folder is not added.
    EXPECT_TRUE(ResolveConstantsFileName("tuning\\w.cconst", "data/meshes/prop.mesh", path));
    EXPECT_EQ(path, "tuning\\w.cconst");
    // Without a name there is nothing to resolve, and the call says so by returning false.
    EXPECT_FALSE(ResolveConstantsFileName("", "data/meshes/prop.mesh", path));
}

TEST_F(BodiesFromMeshes, VehicleDefaultsFromWheelNodes)
{
    mesh_tool::PhysicsMeshDesc car;
    car.attachPoints = {Text("vehicle = car.vconst"), Sphere("bounds", 1.0f)};
    // Integer division pairs the wheels: 0 and 1 lie at x = 0, 2 and 3 at x = 2, and i % 2 sets
    // the side. Wheel 3 is therefore at (2, 1.5, 0.5).
    for (int i = 0; i < 4; ++i)
        car.children.push_back({"JOINT_Wheel_" + std::to_string(i),
                                {float(i / 2) * 2.0f, float(i % 2) * 1.5f, 0.5f},
                                0.3f,
                                0.7f});
    CMeshInstance* instance = Instance(car);
    VehicleConstants built;
    // Works from the nodes alone and makes no body, so the defaults can be checked before any file
    // exists.
    BuildVehicleConstantsFromMesh(built, instance);
    EXPECT_EQ(built.ChassisBody.MassTotal, 750.0f);
    ASSERT_EQ(built.Wheels.size(), 4u);
    for (size_t j = 0; j < 4; ++j)
    {
        const WheelConstants& wheel = built.Wheels[j];
        // The axle follows from the same pairing, j / 2, so wheels 2 and 3 share axle 1.
        EXPECT_EQ(wheel.AxleNumber, int32_t(j / 2)) << j;
        // The wheels of axle 0 steer and the others do not.
        EXPECT_EQ(wheel.SteerDirectionMultiplier, j < 2 ? 1.0f : 0.0f) << j;
        // Four wheels at 0.25 add up to the whole engine torque.
        EXPECT_EQ(wheel.EngineTorqueScalar, 0.25f) << j;
        // Half of the 0.7 given to the wheel node; the width below is likewise half of its 0.3.
        EXPECT_NEAR(wheel.Radius, 0.35f, 1e-6f) << j;
        EXPECT_NEAR(wheel.Width, 0.15f, 1e-6f) << j;
        // The attach point lies above the wheel's centre at z = 0.5, and the suspension points
        // down from it.
        EXPECT_NEAR(wheel.ChassisAttachPoint.z, 0.5f + 0.105f, 1e-6f) << j;
        EXPECT_EQ(wheel.SuspensionDirection.z, -1.0f) << j;
    }

    // A missing file is written with these defaults and read back.
    auto body = Body(instance);
    // This body comes from constants that went out to car.vconst and back, so its mass and wheels
    // check the file as well as the defaults.
    auto* vehicle = dynamic_cast<CVehicleBody*>(body.get());
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(vehicle->GetKind(), kBodyVehicle);
    EXPECT_FLOAT_EQ(vehicle->GetMass(), 750.0f);
    ASSERT_EQ(vehicle->GetWheelCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
    {
        // The order of the wheels must match the numbers in the node names, since constants and
        // nodes are paired by index.
        auto* wheel = dynamic_cast<CMeshInstance*>(vehicle->GetWheelNode(i));
        ASSERT_NE(wheel, nullptr) << i;
        EXPECT_STREQ(wheel->GetName(), ("JOINT_Wheel_" + std::to_string(i)).c_str());
    }
    // A second data set has nothing loaded, so the record has to come from the file and not from
    // what m_DataSet already holds.
    CSourceDataSet fresh;
    fresh.SetParamManager(&m_Params);
    void* value = fresh.GetParameterData(InMeshes("car.vconst").c_str(), GetVehicleConstantsDef());
    ASSERT_NE(value, nullptr);
    VehicleConstants read;
    // Turns the record's untyped block into the struct. It must succeed before the wheels can be
    // indexed.
    ASSERT_TRUE(ReadVehicleConstants(GetVehicleConstantsDef(), value, read));
    ASSERT_EQ(read.Wheels.size(), 4u);
    // Wheel 3 is on the second axle, at x = 2, and does not steer.
    EXPECT_NEAR(read.Wheels[3].ChassisAttachPoint.x, 2.0f, 1e-6f);
    EXPECT_EQ(read.Wheels[3].SteerDirectionMultiplier, 0.0f);

    // Wheel 1 without wheel 0: no wheels. A vehicle key without a name is
    // passed over.
    mesh_tool::PhysicsMeshDesc odd;
    odd.attachPoints = {Text("vehicle"), Sphere("bounds", 1.0f)};
    // Wheel numbers are searched upwards from 0, so a gap at 0 hides the wheel that follows.
    odd.children = {{"JOINT_Wheel_1", {0, 0, 0}}};
    CMeshInstance* oddInstance = Instance(odd);
    // The struct still holds the four wheels of the first car, so the call has to empty the list
    // and not merely add nothing.
    BuildVehicleConstantsFromMesh(built, oddInstance);
    EXPECT_TRUE(built.Wheels.empty());
    auto passed = Body(oddInstance);
    EXPECT_EQ(dynamic_cast<CVehicleBody*>(passed.get()), nullptr);
}

// Texts that name unusable constants, or a body without a shape, give no
// body and a line saying why.
TEST_F(BodiesFromMeshes, BrokenTextsAreRefusedCleanly)
{
    const std::string empty = InMeshes("empty.cconst");
    const char nul = '\0';
    // The same single NUL byte that is written for a missing creature file, so a second run with
    // such a file must be refused too.
    ASSERT_TRUE(SaveFile(empty.c_str(), &nul, 1));
    const std::string number = InMeshes("number.cconst");
    // The length 11 covers the text with its newline and leaves out the terminator.
    ASSERT_TRUE(SaveFile(number.c_str(), "Number = 4\n", 11));
    // A readable file that holds a creature record under a vehicle's name, to show that the kind
    // of record is checked and not the ending.
    const std::string walker = WriteCreatureFile(InMeshes("walker.vconst"), 5.0f);
    const std::string absolute = (m_Dir.Path() / "nowhere" / "car.vconst").string();
    const struct
    {
        std::string text;
        // False leaves out the bounds sphere. The mass sphere that every case has must not be
        // taken for a shape.
        bool bounds;
        const char* logged;
    } cases[] = {
        {"creature = empty.cconst", true, "empty.cconst"},
        {"creature = number.cconst", true, "number.cconst"},
        {"vehicle = walker.vconst", true, "walker.vconst"},
        {"vehicle = " + absolute, true, "not creating a file"},
        {"creature = C:\\tuning\\w.cconst", true, "not creating a file"},
        {"rigidbody", false, "No Collision Shape Specified"},
        {"simplebody", false, "No Collision Shape Specified"},
    };
    for (const auto& c : cases)
    {
        mesh_tool::PhysicsMeshDesc desc;
        desc.attachPoints = {Text(c.text.c_str()), Sphere("mass = 2", 0.5f)};
        if (c.bounds)
            desc.attachPoints.push_back(Sphere("bounds", 0.5f));
        // The capture is new for each case, so a line logged for an earlier text cannot satisfy
        // the check.
        testing_support::LogCapture log;
        EXPECT_EQ(Body(Instance(desc)), nullptr) << c.text;
        EXPECT_TRUE(log.Contains(c.logged)) << c.text;
    }
    // Refusing the name must come before any attempt to write the file or its folder.
    EXPECT_FALSE(std::filesystem::exists(absolute));
    EXPECT_EQ(std::filesystem::file_size(empty), 1u) << "the file written stays";
}

// A reference to a body's mesh marked "UsePhysics" hangs in the world at its
// attach point's world place, so the tree placing it does not drag the body;
// without the keyword it hangs under the attach point's node.
TEST_F(BodiesFromMeshes, ACrossReferencedBodyUsingPhysicsIsPlacedInTheWorld)
{
    // References are looked up in the world's data set, so the fixture's own one is made current
    // for this test.
    SetWorldDataSet(&m_DataSet);
    mesh_tool::PhysicsMeshDesc crate;
    crate.attachPoints = {Text("rigidbody"), Sphere("bounds", 0.5f)};
    std::unique_ptr<CShadedMesh> crateMesh = mesh_tool::BuildPhysicsMesh(crate);
    crateMesh->AddName("data/props/crate.mesh");
    // The data set takes the mesh over and keeps it until the fixture ends, after the instances
    // placed below are gone.
    m_DataSet.AddObject(crateMesh.release(), false);

    CShadedMesh room;
    room.SetName("room");
    room.AddName("data/props/room.mesh");
    // Adds points 0, 1 and 2 in this order, the indices used below. "UsePhysics = false" has to
    // behave like the missing keyword.
    for (const char* keywords : {"UsePhysics = true", "", "UsePhysics = false"})
    {
        auto* xref = static_cast<CXRefObjectParams*>(CreateAttachPoint(AttachTypes::kXRefObject));
        xref->m_Matrix.SetIdentity();
        xref->m_Matrix.position = {5.0f, 0.0f, 0.0f};
        xref->m_FileName = "data/props/crate.mesh";
        xref->m_Keywords = keywords;
        xref->m_ObjectKind = 16;
        room.AddAttachPoint(xref, false, -1);
    }
    CXForm at;
    at.SetIdentity();
    at.position = {0.0f, 10.0f, 0.0f};
    // Declared after the room mesh it points to, so it is destroyed first.
    CMeshInstance placing;
    placing.Init(&room, &at, nullptr);
    placing.UpdateWorldMatrix();
    std::unique_ptr<CMeshInstance> placed[3];
    for (int i = 0; i < 3; ++i)
    {
        placed[i].reset(placing.CreateXRefInstance(i));
        ASSERT_NE(placed[i], nullptr) << i;
        // At first the three cannot be told apart by position: the room's (0, 10, 0) plus the
        // point's (5, 0, 0) gives (5, 10, 0) for each.
        EXPECT_FLOAT_EQ(placed[i]->GetWorldXForm().position.x, 5.0f) << i;
        EXPECT_FLOAT_EQ(placed[i]->GetWorldXForm().position.y, 10.0f) << i;
    }
    EXPECT_EQ(placed[0]->m_Parent, nullptr);
    EXPECT_EQ(placed[1]->m_Parent, &placing);
    EXPECT_EQ(placed[2]->m_Parent, &placing);

    // Moving the placing tree is what separates them: an instance that hangs under it follows to y
    // = 20, one placed in the world remains at 10.
    at.position = {0.0f, 20.0f, 0.0f};
    placing.SetLocalMatrix(at);
    placing.UpdateWorldMatrix();
    EXPECT_FLOAT_EQ(placed[0]->GetWorldXForm().position.y, 10.0f) << "the body stays put";
    EXPECT_FLOAT_EQ(placed[1]->GetWorldXForm().position.y, 20.0f);
    // The placed instances go before the data set stops being current, while the crate mesh they
    // point to is still owned there.
    for (auto& instance : placed)
        instance.reset();
    // The fixture's TearDown does not clear this global, so the test does it before m_DataSet is
    // destroyed.
    SetWorldDataSet(nullptr);
}
