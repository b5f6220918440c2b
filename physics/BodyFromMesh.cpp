// What a mesh becomes in the physics world: bodies from its string attach
// points, shapes from its "bounds" points or its faces, mass from its "mass"
// points and a vehicle's first constants from its wheel nodes.
#include "physics/BodyFromMesh.h"

#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "core/Files.h"
#include "core/PropertyText.h"
#include "mesh/AttachPoint.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/Material.h"
#include "mesh/MeshBSPData.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "physics/CreatureBody.h"
#include "physics/MassProperties.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "physics/objects/BodyConstants.h"
#include "physics/objects/BodyConstantsDefs.h"
#include "physics/objects/RigidConstants.h"
#include "physics/shapes/BSPContainerShape.h"
#include "physics/shapes/CollisionShape.h"
#include "physics/shapes/PolygonSoupBowl.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
// Three bits make one number, so a kind is compared after masking: 0x3000 contains the bit 0x1000
// but is a different kind.
constexpr uint32_t kSurfaceKindMask = 0x7000;
constexpr uint32_t kSurfaceKind1 = 0x1000;
constexpr uint32_t kSurfaceMarked = 0x10000; // in the second flag word

// The result is never null, so it can go straight to a "%s" and to GetDirectoryOfPath. A mesh
// without a file name of its own answers with its root's.
const char* MeshFileName(CMeshInstance* instance)
{
    CShadedMesh* source = instance ? instance->m_pSourceMesh : nullptr;
    if (!source)
        return "";
    if (const char* own = source->GetSourceFileName())
        return own;
    const char* root = source->GetRoot() ? source->GetRoot()->GetSourceFileName() : nullptr;
    return root ? root : "";
}

const char* NodeName(const CXFormNode* node)
{
    const char* name = node ? node->GetName() : nullptr;
    return name ? name : "";
}

// The node's faces, in its own geometry or in the device's packed copy
// that took its place when the mesh was made ready to draw.
int32_t FaceCountOf(CMeshInstance* instance)
{
    CGeometryBuffer* geometry =
        instance->m_pSourceMesh ? instance->m_pSourceMesh->m_pGeometry : nullptr;
    return geometry ? std::max(geometry->GetFaceCount(), 0) : 0;
}

void LogNoShape(CMeshInstance* instance)
{
    DebugPrintf("Error: No Collision Shape Specified for %s!\n", MeshFileName(instance));
}

// A body made from the mesh takes the instance as its node and the owner.
CCollisionBody* Finish(CCollisionBody* body, CMeshInstance* instance, void* owner)
{
    // A failed creation passes through as null. The cast from void* adjusts nothing, so owner must
    // have been a CCollisionObject pointer when it was turned into void*.
    if (!body)
        return nullptr;
    body->SetNode(instance);
    body->SetOwner(static_cast<CCollisionObject*>(owner));
    return body;
}

// The record of the first attach point of the keyword that the node (the
// instance when null) carries, read from its text; false when none.
bool ReadRecordFromAttachText(CMeshInstance* instance, CXFormNode* node, const char* keyword,
                              CParamDef* def, void*& value)
{
    // On true the caller owns value and has to give it back with def->DeleteValue; on false it is
    // null and nothing was created.
    value = nullptr;
    if (!instance || !instance->m_pSourceMesh || !def)
        return false;
    std::vector<CMeshInstance::AttachPointRef> found;
    instance->CollectAttachPointsByName(keyword, found, false, false);
    CXFormNode* wanted = node ? node : instance;
    for (const CMeshInstance::AttachPointRef& ref : found)
    {
        if (instance->GetAttachPointNode(ref.m_AttachIndex) != wanted)
            continue;
        const char* text = instance->m_pSourceMesh->GetAttachPointText(ref.m_AttachIndex);
        value = def->CreateValue();
        def->ReadValueText(value, text ? text : "");
        return true;
    }
    return false;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}
} // namespace

// ---- tests of meshes

bool IsMeshNodeAnimated(const CXFormNode* node)
{
    return node && (node->HasAnimationTracks(true, false, true) ||
                    node->HasAnimationTracks(false, false, true));
}

// A face collides unless its material is of kind 1 and is either marked or on an animated node. A
// face with no material, or of another kind, collides even when animated.
bool IsMeshFaceCollidable(CMeshInstance* instance, int32_t face, bool animated)
{
    CShadedMesh* source = instance ? instance->m_pSourceMesh : nullptr;
    const CMaterial* material = source ? source->GetFaceMaterial(face) : nullptr;
    if (!material)
        return true;
    if ((material->m_MaterialFlags & kSurfaceKindMask) != kSurfaceKind1)
        return true;
    return !((material->m_RenderFlags & kSurfaceMarked) || animated);
}

bool MeshNodeHasCollidableFaces(CMeshInstance* instance)
{
    if (!instance)
        return false;
    const int32_t faces = FaceCountOf(instance);
    const bool animated = IsMeshNodeAnimated(instance);
    for (int32_t face = 0; face < faces; ++face)
        if (IsMeshFaceCollidable(instance, face, animated))
            return true;
    return false;
}

bool OMPhysicsWorld::MeshHasBodyNode(CMeshInstance* instance)
{
    return MeshHasBodyNode(instance ? instance->m_pSourceMesh : nullptr);
}

bool OMPhysicsWorld::MeshHasBodyNode(CShadedMesh* source)
{
    if (!source)
        return false;
    for (const char* name : {"rigidbody", "simplebody", "creaturebody"})
        if (source->FindAttachPointByName(name) >= 0)
            return true;
    return false;
}

namespace
{
// Cross-references marked "UsePhysics" ask the physics whether their mesh
// becomes a body; linked wherever bodies are made from meshes.
[[maybe_unused]] const bool g_BodyNodeTestInstalled =
    (CMeshInstance::SetBodyNodeTest([](CShadedMesh* mesh)
                                    { return OMPhysicsWorld::MeshHasBodyNode(mesh); }),
     true);
} // namespace

// The chain is walked from the root down, since correcting a parent changes the world matrices
// below it. If only the root is scaled by 2, fixing it leaves its children orthonormal and they
// are not touched.
void OrthonormalizeBodyNodes(CMeshInstance* instance)
{
    if (!instance)
        return;
    std::vector<CXFormNode*> chain;
    // The cap of 4096 nodes ends the walk even if the parent links form a loop.
    for (CXFormNode* node = instance; node && chain.size() < 4096; node = node->GetParent())
        chain.push_back(node);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        CXFormNode* node = *it;
        node->UpdateWorldMatrix();
        if (node->GetWorldXForm().orientation.IsOrthonormal(0.001f))
            continue;
        // Only the orientation is corrected. The local position keeps its numbers, so a child's
        // offset changes in world space once the scale of its parent is gone.
        CXForm local = node->GetLocalMatrix();
        local.orientation.Orthonormalize();
        node->SetLocalMatrix(local);
        DebugPrintf("CPhysicsWorld: Error - Orthonormalizing Mesh Orientation (Removing Scale) for "
                    "Rigid Body %s/%s\n",
                    MeshFileName(instance), NodeName(node));
        if (node->HasAnimationTracks(false, false, false))
            DebugPrintf("CPhysicsWorld: Error - Orthonormalized Mesh Has Animation!");
    }
}

// Without a "rigidbody" point on the node, out keeps what the caller put in. CreateBodyFromMesh
// relies on that: it ignores the result and goes on with the description's initial values.
bool ReadRigidBodyConstants(CMeshInstance* instance, CXFormNode* node, RigidBodyConstants& out)
{
    CParamDef* def = GetRigidBodyConstantsDef();
    void* value = nullptr;
    if (!ReadRecordFromAttachText(instance, node, "rigidbody", def, value))
        return false;
    ReadRigidBodyConstantsValue(def, value, out);
    def->DeleteValue(value);
    return true;
}

void ReadSimpleBodyConstants(CMeshInstance* instance, CXFormNode* node, SimpleBodyConstants& out)
{
    CParamDef* def = GetSimpleBodyConstantsDef();
    void* value = nullptr;
    if (!ReadRecordFromAttachText(instance, node, "simplebody", def, value))
        return;
    // The record is loaded as a whole struct, so one that is smaller must be passed over or the
    // read would run past its end. out then stays as it was.
    if (def->GetDataSize() >= sizeof(SimpleBodyConstants))
        out = ParamLoad<SimpleBodyConstants>(value);
    def->DeleteValue(value);
}

// ---- shapes

OMCollisionShape* ShapeFromAttachPoint(CPhysicsWorld& world, CMeshInstance* instance,
                                       int32_t attachIndex, const CVector3& origin)
{
    // Builds one shape in the instance's space, shifted so that origin becomes zero. Rigid bodies
    // and vehicles pass their centre of mass, which puts the shape around the point the body is
    // placed at. Null means a bad index, an unsupported type or attachment data that does not fit
    // the type.
    CShadedMesh* source = instance ? instance->m_pSourceMesh : nullptr;
    if (!source || attachIndex < 0 || attachIndex >= source->GetAttachPointCount())
        return nullptr;
    const CAttachPoint* attach = source->GetAttachPoint(attachIndex);
    CXForm placement;
    instance->GetAttachPointLocalMatrix(attachIndex, placement);
    const auto* text = dynamic_cast<const CStringAttach*>(attach);
    // The radius comes from the point's text and falls back to 0.05. Boxes and convex shapes use
    // it; spheres and capsules carry their own.
    const float radius = ReadPropertyFloat(text ? text->m_Text.c_str() : "", "radius", 0.05f);
    switch (attach->m_AttachType)
    {
    case AttachTypes::kBox:
        if (const auto* box = dynamic_cast<const CBoxAttachment*>(attach))
            return world.CreateBoxShape(box->m_Box, placement.position - origin, radius);
        return nullptr;
    case AttachTypes::kSphere:
        if (const auto* sphere = dynamic_cast<const CSphereAttachment*>(attach))
            return world.CreateSphereShape(placement.position - origin, sphere->m_Radius);
        return nullptr;
    case AttachTypes::kConvex:
    {
        const auto* convex = dynamic_cast<const CConvexAttachment*>(attach);
        if (!convex || convex->m_Vertices.empty())
            return nullptr;
        struct Plane
        {
            CVector3 normal;
            float offset;
        };
        std::vector<CVector3> vertices;
        for (const CVector3& v : convex->m_Vertices)
            vertices.push_back(placement.TransformPoint(v) - origin);
        std::vector<Plane> planes;
        const size_t faces = convex->m_FaceStarts.size();
        for (size_t f = 0; f < faces; ++f)
        {
            const size_t first = convex->m_FaceStarts[f];
            // A face runs to the start of the next one, the last face to the end of the index
            // list. With starts {0, 4} and 7 indices the faces have 4 and 3 corners.
            const size_t end =
                f + 1 < faces ? convex->m_FaceStarts[f + 1] : convex->m_FaceIndices.size();
            // A face with fewer than three corners or a bad index among its first three gives no
            // plane, but its vertices remain in the shape. The later corners are not checked
            // because the plane does not read them.
            if (end < first + 3 || end > convex->m_FaceIndices.size())
                continue;
            const uint16_t* corner = &convex->m_FaceIndices[first];
            if (corner[0] >= vertices.size() || corner[1] >= vertices.size() ||
                corner[2] >= vertices.size())
                continue;
            const CVector3& a = vertices[corner[0]];
            const CVector3 normal =
                Vec3Normalized(Vec3Cross(vertices[corner[1]] - a, vertices[corner[2]] - a));
            // The offset makes Dot(normal, p) + offset zero on the face: at z = 2 with normal (0,
            // 0, 1) it is -2. The order of the corners decides which way the normal points.
            planes.push_back({normal, -Vec3Dot(normal, a)});
        }
        return world.CreatePolygonShape(vertices.data(), uint32_t(vertices.size()), planes.data(),
                                        uint32_t(planes.size()), radius);
    }
    case AttachTypes::kCapsule:
    {
        const auto* capsule = dynamic_cast<const CCylinderAttachment*>(attach);
        if (!capsule)
            return nullptr;
        const float r = capsule->m_Radius;
        // The height includes both round ends, so the two centres lie one radius inside. Height 2
        // and radius 0.5 put them at z 0.5 and 1.5.
        const CVector3 a = placement.TransformPoint({0.0f, 0.0f, r}) - origin;
        const CVector3 b = placement.TransformPoint({0.0f, 0.0f, capsule->m_Height - r}) - origin;
        return world.CreateCapsuleShape(a, b, r);
    }
    default:
        return nullptr;
    }
}

// x, y and z are the origin subtracted from each shape. Points that yield no shape are left out,
// and a lone shape is returned without a container around it. Null tells the caller that no point
// was usable, which lets CreateBodyFromMesh fall back on the faces for a mesh without a keyword.
OMCollisionShape* OMPhysicsWorld::CreateShapeFromBounds(CMeshInstance* instance, uint32_t, float x,
                                                        float y, float z, uint32_t)
{
    if (!instance || !instance->m_pSourceMesh)
        return nullptr;
    std::vector<CMeshInstance::AttachPointRef> bounds;
    instance->CollectAttachPointsByName("bounds", bounds, false, false);
    std::vector<OMCollisionShape*> shapes;
    for (const CMeshInstance::AttachPointRef& ref : bounds)
        if (OMCollisionShape* shape =
                ShapeFromAttachPoint(*this, instance, ref.m_AttachIndex, {x, y, z}))
            shapes.push_back(shape);
    if (shapes.empty())
        return nullptr;
    if (shapes.size() == 1)
        return shapes[0];
    return CreateContainerShape(shapes, 0);
}

// Cuts each mesh's faces, in BSP order, into runs of kSoupBowlFaces and makes one bowl per run.
// The caller gets null, the single bowl, or a container over several.
OMCollisionShape*
OMPhysicsWorld::CreateMeshCollisionShape(const std::vector<CMeshInstance*>& meshes, float,
                                         const char*)
{
    std::vector<OMCollisionShape*> bowls;
    for (CMeshInstance* listed : meshes)
    {
        CMeshInstance* instance = listed ? listed->GetLODOwner() : nullptr;
        if (!instance || !instance->m_pSourceMesh)
            continue;
        const int32_t faces = FaceCountOf(instance);
        const CMeshBSPData* order = faces > 0 ? instance->m_pSourceMesh->GetBSPData() : nullptr;
        const bool animated = IsMeshNodeAnimated(instance);
        size_t made = 0;
        // Without BSP data the loop does not run and the mesh is logged as culled. The last run
        // may be shorter: 2 * kSoupBowlFaces + 1 faces give three runs, the last with one face.
        for (int32_t first = 0; order && first < faces; first += kSoupBowlFaces)
        {
            const int32_t end = std::min(faces, first + kSoupBowlFaces);
            bool collidable = false;
            // A run is kept as soon as one of its faces is collidable. Positions past the end of
            // the order table are skipped rather than read.
            for (int32_t at = first; at < end && !collidable; ++at)
                if (size_t(at) < order->m_FaceOrder.size())
                    collidable =
                        IsMeshFaceCollidable(instance, order->m_FaceOrder[size_t(at)], animated);
            if (!collidable)
                continue;
            auto* bowl = new (std::nothrow) CCachedPolygonSoupBowl(instance, first, kSoupBowlFaces);
            if (!bowl)
                continue;
            bowls.push_back(bowl);
            ++made;
        }
        if (made == 0)
            DebugPrintf("CSimulation: Culling Mesh %s, Node %s from Collision Database!\n",
                        MeshFileName(instance), NodeName(instance));
    }
    if (bowls.empty())
        return nullptr;
    if (bowls.size() == 1)
        return bowls[0];
    auto* container = new (std::nothrow) CBSPContainerShape(bowls.data(), uint32_t(bowls.size()));
    // Without a container the bowls have no owner, so they are freed here and the caller gets
    // null.
    if (!container)
        for (OMCollisionShape* bowl : bowls)
            delete bowl;
    return container;
}

// ---- mass

int32_t OMPhysicsWorld::ComputeMassFromMesh(CMeshInstance* instance, CXFormNode*,
                                            CMassProperties& out, float mass)
{
    // Returns 1 when the mass points gave a result and 0 otherwise. On either path the mass
    // argument is set last, so it is applied over whatever the points produced.
    std::vector<const CAttachPoint*> points;
    if (instance && instance->m_pSourceMesh)
    {
        std::vector<CMeshInstance::AttachPointRef> found;
        instance->CollectAttachPointsByName("mass", found, false, false);
        for (const CMeshInstance::AttachPointRef& ref : found)
            points.push_back(instance->m_pSourceMesh->GetAttachPoint(ref.m_AttachIndex));
    }
    if (points.empty())
    {
        out.SetIdentity();
        out.SetMass(mass);
        return 0;
    }
    const bool computed = out.ComputeFromAttachPoints(uint32_t(points.size()), points.data());
    out.SetMass(mass);
    return computed ? 1 : 0;
}

// ---- vehicle constants

VehicleConstants& BuildVehicleConstantsFromMesh(VehicleConstants& value, CMeshInstance* instance)
{
    // Starting from the defaults gives the fields that no wheel node supplies a value. Without an
    // instance the defaults are the whole result.
    value.SetDefaults();
    if (!instance)
        return value;
    std::vector<CXFormNode*> nodes;
    char name[32];
    for (int k = 0; k < 1024; ++k)
    {
        std::snprintf(name, sizeof(name), "JOINT_Wheel_%d", k);
        CXFormNode* node = instance->FindChildByName(name, false);
        // The numbering must be unbroken: with nodes 0, 1 and 3 the search stops at 2 and the
        // vehicle gets two wheels.
        if (!node)
            break;
        nodes.push_back(node);
    }
    const size_t n = nodes.size();
    value.Wheels.assign(n, WheelConstants{});
    for (size_t j = 0; j < n; ++j)
    {
        WheelConstants& wheel = value.Wheels[j];
        // Wheels pair up by number: 0 and 1 on axle 0, 2 and 3 on axle 1. The first two steer, and
        // each wheel takes an equal share of the torque, 0.25 with four wheels.
        wheel.AxleNumber = int32_t(j / 2);
        wheel.SteerDirectionMultiplier = j < 2 ? 1.0f : 0.0f;
        wheel.EngineTorqueScalar = 1.0f / float(n);
        if (auto* mesh = dynamic_cast<CMeshInstance*>(nodes[j]); mesh && mesh->m_pSourceMesh)
        {
            // Both sizes are half extents of the source mesh's box: z from -0.4 to 0.4 gives
            // radius 0.4. A wheel node that is not a mesh instance keeps the values of a fresh
            // WheelConstants.
            const CBox& box = mesh->m_pSourceMesh->m_BoundingBox;
            wheel.Radius = (box.max.z - box.min.z) * 0.5f;
            wheel.Width = (box.max.y - box.min.y) * 0.5f;
        }
        wheel.ChassisAttachPoint = nodes[j]->GetLocalMatrix().position;
        // Uses the radius set above, so it has to come after it. A radius of 0.5 raises the attach
        // point by 0.15.
        wheel.ChassisAttachPoint.z += 0.3f * wheel.Radius;
        wheel.SuspensionDirection = {0.0f, 0.0f, -1.0f};
    }
    return value;
}

// ---- constants files

bool ResolveConstantsFileName(const char* name, const char* meshFileName, std::string& out)
{
    // A bare file name is taken from the mesh's own folder, while a name with a slash of either
    // kind is used as it stands. An empty name returns false with out cleared.
    out.clear();
    if (!name || !*name)
        return false;
    if (!std::strchr(name, '/') && !std::strchr(name, '\\'))
        GetDirectoryOfPath(meshFileName ? meshFileName : "", out);
    out += name;
    return true;
}

bool IsCreatableConstantsName(const char* name)
{
    if (!name || !*name)
        return false;
    if (IsSeparator(name[0]))
        return false;
    if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return false;
    // No component may lead out of the folder it starts in.
    const char* component = name;
    for (const char* c = name;; ++c)
    {
        // The terminator closes a component just as a separator does, so a trailing ".." is caught
        // too. "a/../b" is refused at the second slash, while "a..b" and "..." pass.
        if (*c == '\0' || IsSeparator(*c))
        {
            if (c - component == 2 && component[0] == '.' && component[1] == '.')
                return false;
            if (*c == '\0')
                break;
            component = c + 1;
        }
    }
    return true;
}

namespace
{
// The constants file a "creature" or "vehicle" key names, found or made:
// false (with the reason logged) when the file is missing and may not be
// made, or could not be written.
bool FindOrCreateConstantsFile(const char* name, CMeshInstance* instance, const char* keyword,
                               const std::string* contents, std::string& path)
{
    if (!ResolveConstantsFileName(name, MeshFileName(instance), path))
        return false;
    // An existing file is accepted wherever the name points; the limits on names below apply only
    // to creating one.
    if (AssetOrFileExists(path.c_str()))
        return true;
    if (!IsCreatableConstantsName(name))
    {
        DebugPrintf("CPhysicsWorld: Error - %s constants %s not found; not creating a file "
                    "outside the mesh's folders\n",
                    keyword, path.c_str());
        return false;
    }
    // Without contents the new file holds a single zero byte, that is, an empty text. The creature
    // branch does this, while the vehicle branch passes a full text.
    const char nul = '\0';
    const bool saved =
        contents ? SaveFile(path.c_str(), contents->data(), uint32_t(contents->size()), 0, true)
                 : SaveFile(path.c_str(), &nul, 1, 0, true);
    if (!saved)
    {
        DebugPrintf("CPhysicsWorld: Error - could not write %s constants %s\n", keyword,
                    path.c_str());
        return false;
    }
    return true;
}

// Falls back on the world's data set when none is given. The callers do not delete this record,
// unlike the ones read from the text of an attach point.
void* ConstantsData(CSourceDataSet* dataSet, const std::string& path, CParamDef* def,
                    const char* keyword)
{
    CSourceDataSet* set = dataSet ? dataSet : GetWorldDataSet();
    void* value = set && def ? set->GetParameterData(path.c_str(), def) : nullptr;
    if (!value)
        DebugPrintf("CPhysicsWorld: Error - %s constants %s hold no %s record; no body made\n",
                    keyword, path.c_str(),
                    keyword[0] == 'c' ? "CreatureConstants" : "VehicleConstants");
    return value;
}
} // namespace

// ---- bodies

CCollisionBody* OMPhysicsWorld::CreateBodyFromMesh(CMeshInstance* instance, void* owner,
                                                   CSourceDataSet* dataSet, CXFormNode* node,
                                                   uint32_t)
{
    CShadedMesh* source = instance ? instance->m_pSourceMesh : nullptr;
    if (!source)
        return nullptr;
    // The first attach point with a usable key decides the body, and within one text the keys are
    // tried in the order below. Once a branch is taken, a failure returns null rather than going
    // on to the next point.
    for (int32_t index = 0; index < source->GetAttachPointCount(); ++index)
    {
        const auto* attach = dynamic_cast<const CStringAttach*>(source->GetAttachPoint(index));
        if (!attach || attach->m_Text.empty())
            continue;
        const char* text = attach->m_Text.c_str();

        if (HasPropertyKeyword(text, "rigidbody"))
        {
            OrthonormalizeBodyNodes(instance);
            CRigidBodyDescription description;
            ReadRigidBodyConstants(instance, node, description.m_Constants);
            // The constants have to be read first, as MassTotal feeds the mass. The centre of mass
            // found here then places both the mesh and the shape.
            ComputeMassFromMesh(instance, node, description.m_MassProperties,
                                description.m_Constants.MassTotal);
            description.m_MotionType =
                IsMeshNodeAnimated(instance) ? kMotionKinetic : kMotionDynamic;
            // The body's transform is taken before the mesh is shifted below, so that it does not
            // include the shift.
            instance->UpdateWorldMatrix();
            description.m_Transform = instance->GetWorldXForm();
            // The mesh is drawn around the centre of mass, where the body
            // puts itself.
            CXForm centred;
            centred.SetIdentity();
            // With the centre of mass at (0, 0, 0.5) the mesh moves to (0, 0, -0.5), and a bounds
            // sphere placed at (0, 0, 0.5) lands at zero in the shape.
            centred.position = description.m_MassProperties.m_CentreOfMass * -1.0f;
            instance->SetAnimatedMatrix(centred, false);
            const CVector3& com = description.m_MassProperties.m_CentreOfMass;
            description.m_pShape = CreateShapeFromBounds(instance, 0, com.x, com.y, com.z, 0);
            if (!description.m_pShape)
            {
                LogNoShape(instance);
                return nullptr;
            }
            return Finish(CreateRigidBody(description), instance, owner);
        }
        if (HasPropertyKeyword(text, "simplebody"))
        {
            OrthonormalizeBodyNodes(instance);
            CSimpleBodyDescription description;
            instance->UpdateWorldMatrix();
            description.m_Transform = instance->GetWorldXForm();
            description.m_pShape = CreateShapeFromBounds(instance, 0, 0.0f, 0.0f, 0.0f, 0);
            if (!description.m_pShape)
            {
                LogNoShape(instance);
                return nullptr;
            }
            ReadSimpleBodyConstants(instance, node, description.m_Constants);
            description.m_GravityScale = description.m_Constants.GravityScalar;
            return Finish(CreateSimpleBody(description), instance, owner);
        }
        if (HasPropertyKeyword(text, "creature"))
        {
            // A key without a name names no file: the attach point says
            // nothing.
            const char* value = GetPropertyString(text, "creature", false, false, nullptr);
            if (!value || !*value)
                continue;
            const std::string name = value;
            std::string path;
            if (!FindOrCreateConstantsFile(name.c_str(), instance, "creature", nullptr, path))
                return nullptr;
            CParamDef* def = GetCreatureConstantsDef();
            void* data = ConstantsData(dataSet, path, def, "creature");
            CCreatureDescription description;
            if (!data || !ReadCreatureConstants(def, data, description.m_Constants))
                return nullptr;
            description.m_pConstantsSource = data;
            instance->UpdateWorldMatrix();
            description.m_Transform = instance->GetWorldXForm();
            description.m_pShape = CreateShapeFromBounds(instance, 0, 0.0f, 0.0f, 0.0f, 0);
            if (!description.m_pShape)
            {
                LogNoShape(instance);
                return nullptr;
            }
            return Finish(CreateCreatureBody(description), instance, owner);
        }
        if (HasPropertyKeyword(text, "vehicle"))
        {
            const char* value = GetPropertyString(text, "vehicle", false, false, nullptr);
            if (!value || !*value)
                continue;
            const std::string name = value;
            VehicleConstants defaults;
            std::string contents;
            // The defaults are worked out from the wheel nodes before it is known whether they are
            // needed. Their text is written only when the file is missing, so the values in an
            // existing file win.
            BuildVehicleConstantsFromMesh(defaults, instance);
            WriteVehicleConstantsText(defaults, contents);
            std::string path;
            if (!FindOrCreateConstantsFile(name.c_str(), instance, "vehicle", &contents, path))
                return nullptr;
            CParamDef* def = GetVehicleConstantsDef();
            void* data = ConstantsData(dataSet, path, def, "vehicle");
            VehicleConstants constants;
            if (!data || !ReadVehicleConstants(def, data, constants))
                return nullptr;
            OrthonormalizeBodyNodes(instance);
            CVehicleDescription description;
            ComputeMassFromMesh(instance, node, description.m_MassProperties,
                                constants.ChassisBody.MassTotal);
            instance->UpdateWorldMatrix();
            const CXForm& world = instance->GetWorldXForm();
            const CVector3& com = description.m_MassProperties.m_CentreOfMass;
            description.m_Transform.orientation = world.orientation;
            // The body is placed at the centre of mass in world space: an unrotated mesh at (10,
            // 0, 0) with its centre at (0, 0, 0.5) gives (10, 0, 0.5). TransformPoint also applies
            // the rotation, which a plain addition would lose.
            description.m_Transform.position = world.TransformPoint(com);
            description.m_MotionType = kMotionDynamic;
            description.m_Constants = constants.ChassisBody;
            // Points at a local that lives until this block ends, so the pointer must not be kept
            // beyond it.
            description.m_pVehicleConstants = &constants;
            description.m_pShape = CreateShapeFromBounds(instance, 0, com.x, com.y, com.z, 0);
            if (!description.m_pShape)
            {
                LogNoShape(instance);
                return nullptr;
            }
            auto* vehicle = static_cast<CVehicleBody*>(CreateVehicleBody(description));
            if (!vehicle)
                return nullptr;
            // The body's wheels are matched by number to nodes named "Wheel_0" and up, not to the
            // "JOINT_Wheel_" nodes the defaults are built from. The result of the lookup is handed
            // on without a test.
            for (uint32_t i = 0; i < vehicle->GetWheelCount(); ++i)
            {
                char wheel[32];
                std::snprintf(wheel, sizeof(wheel), "Wheel_%u", i);
                vehicle->SetWheelNode(i, instance->FindChildByName(wheel, true));
            }
            return Finish(vehicle, instance, owner);
        }
    }

    // No keyword: a plain level mesh or prop.
    bool animated = IsMeshNodeAnimated(instance);
    std::vector<CMeshInstance*> nodes;
    instance->CollectNodesByName("", nodes, false);
    // One animated node with collidable faces is enough to make the whole body kinetic. A
    // collected node that is animated but has no such faces does not count, so the body can stay
    // static.
    if (!animated)
        for (CMeshInstance* each : nodes)
            if (each && IsMeshNodeAnimated(each) && MeshNodeHasCollidableFaces(each))
                animated = true;
    if (animated)
        OrthonormalizeBodyNodes(instance);
    CRigidBodyDescription description;
    instance->UpdateWorldMatrix();
    description.m_Transform = instance->GetWorldXForm();
    description.m_MotionType = animated ? kMotionKinetic : kMotionStatic;
    description.m_pShape = CreateShapeFromBounds(instance, 0, 0.0f, 0.0f, 0.0f, 0);
    if (!description.m_pShape)
    {
        // An animated body takes the faces of this instance alone, a static one those of the
        // collected nodes.
        description.m_pShape = animated ? CreateMeshCollisionShape({instance}, 0.0f, nullptr)
                                        : CreateMeshCollisionShape(nodes, 0.0f, nullptr);
        if (!description.m_pShape)
            return nullptr;
        // A container here means that the faces needed more than one bowl. It cannot stem from
        // "bounds" points, since this branch is reached only when they gave no shape.
        if (animated && dynamic_cast<CBSPContainerShape*>(description.m_pShape))
            DebugPrintf(
                "CSimulation::CreateBodyFromMesh -- Performance Warning! Creating a dynamic "
                "body from Mesh %s Node %s using %d Polygons!\nCSimulation:: -- Use an "
                "attach collision primitive or add an LOD of %d polygons or less!\n",
                MeshFileName(instance), NodeName(instance), FaceCountOf(instance), kSoupBowlFaces);
    }
    return Finish(CreateRigidBody(description), instance, owner);
}

// When the allocation fails no body holds the shape, so it is freed here, and callers must not
// touch it after a null result. Kinetic and dynamic bodies are both CRigidBody; only static ones
// get a class of their own.
CCollisionBody* OMPhysicsWorld::CreateRigidBody(const CRigidBodyDescription& description)
{
    CCollisionBody* body = nullptr;
    if (description.m_MotionType == kMotionStatic)
        body = new (std::nothrow) CStaticRigidBody(description);
    else
        body = new (std::nothrow) CRigidBody(description);
    if (!body)
        delete description.m_pShape;
    return body;
}

// As in CreateRigidBody, the shape is freed when no body could be made, so the caller must not use
// it afterwards.
CCollisionBody* OMPhysicsWorld::CreateVehicleBody(const CVehicleDescription& description)
{
    CCollisionBody* body = new (std::nothrow) CVehicleBody(description);
    if (!body)
        delete description.m_pShape;
    return body;
}
