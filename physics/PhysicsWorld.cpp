#include "physics/PhysicsWorld.h"

#include "core/math/RayInfo.h"
#include "core/math/SpacialHeirarchy.h"
#include "mesh/Material.h"
#include "physics/CollisionBody.h"
#include "physics/ContactBody.h"
#include "physics/CreatureBody.h"
#include "physics/shapes/BSPContainerShape.h"
#include "physics/shapes/CollisionShape.h"
#include "physics/shapes/PatchGridShape.h"
#include "physics/shapes/PatchShape.h"
#include "physics/shapes/PolygonSoupBowl.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
CPhysicsWorld* g_pWorld = nullptr;

// Pairs that meet besides type 0, in the order they are set.
constexpr uint8_t kDefaultPairs[][2] = {
    {1, 9},  {1, 11}, {1, 13}, {1, 14}, {1, 12}, {1, 15}, {1, 16},  {1, 17},  {1, 18},  {1, 19},
    {2, 9},  {2, 11}, {2, 13}, {2, 14}, {2, 16}, {2, 17}, {2, 18},  {2, 19},  {3, 9},   {3, 11},
    {3, 17}, {3, 18}, {3, 16}, {3, 19}, {4, 13}, {4, 14}, {4, 12},  {4, 15},  {4, 17},  {4, 18},
    {5, 17}, {5, 18}, {5, 9},  {6, 13}, {6, 14}, {6, 12}, {6, 15},  {7, 9},   {8, 13},  {8, 14},
    {8, 15}, {8, 12}, {9, 9},  {9, 10}, {9, 14}, {9, 17}, {10, 14}, {10, 17}, {10, 16},
};

// Material flag bits the surface rule reads.
constexpr uint32_t kSurfaceKindMask = 0x7000;
constexpr uint32_t kSurfaceKind1 = 0x1000;
constexpr uint32_t kSurfaceKind4 = 0x4000;
constexpr uint32_t kSurfaceSpecial = 0x800000;
constexpr uint32_t kSurfaceAlternate = 0x10000; // in the second flag word
} // namespace

uint32_t DefaultCollisionTypeForObject(uint32_t type, const CMaterial* surface, bool placement)
{
    if (!surface || (type != 1 && type != 2 && type != 10))
        return type;
    const uint32_t kind = surface->m_MaterialFlags & kSurfaceKindMask;
    if (placement)
        return kind == kSurfaceKind1 ? kCollisionTypeNone : type;
    const uint32_t alternate = (surface->m_RenderFlags & kSurfaceAlternate) ? 1u : 0u;
    if (surface->m_MaterialFlags & kSurfaceSpecial)
        return 6 + alternate;
    if (kind == kSurfaceKind1)
        return alternate ? kCollisionTypeNone : 8u;
    if (kind == kSurfaceKind4)
        return 4 + alternate;
    return alternate ? 3u : 1u;
}

// ---- the interface's shared behaviour

uint32_t CPhysicsWorld::GetCollisionTypeForObject(uint32_t type, const CMaterial* surface,
                                                  bool placement)
{
    return DefaultCollisionTypeForObject(type, surface, placement);
}

void CPhysicsWorld::ApplyDefaultCollisionPairs()
{
    for (uint32_t i = 1; i < 32; ++i)
        for (uint32_t j = 1; j < 32; ++j)
            SetCollisionPair(i, j, false);
    for (uint32_t i = 0; i < 32; ++i)
        SetCollisionPair(i, 0, true);
    for (const auto& pair : kDefaultPairs)
        SetCollisionPair(pair[0], pair[1], true);
}

// ---- the world

OMPhysicsWorld::OMPhysicsWorld(const PhysicsWorldSetup& setup) : m_Setup(setup)
{
    SetDefaultCollisionMatrix();
}

OMPhysicsWorld::~OMPhysicsWorld()
{
    DestroyPatchShapeCache();
    DestroyPolygonSoupBowlCache();
    DestroyBoxTreePools();
    m_KineticBodies.clear();
    m_SimpleBodies.clear();
    m_StaticBodies.clear();
    m_ReenableNodes.clear();
}

CCollisionBody* OMPhysicsWorld::CreateCollisionBody(uint32_t)
{
    return new (std::nothrow) OMCollisionBody;
}

CCollisionBody* OMPhysicsWorld::CreateSimpleBody(const CSimpleBodyDescription& description)
{
    return new (std::nothrow) CSimpleBody(description);
}

CCollisionBody* OMPhysicsWorld::CreateCreatureBody(const CCreatureDescription& description)
{
    return new (std::nothrow) CCreatureBody(description);
}

OMCollisionShape* OMPhysicsWorld::CreateBoxShape(const CBox&, const CVector3&, float)
{
    return nullptr;
}

OMCollisionShape* OMPhysicsWorld::CreateSphereShape(const CVector3& centre, float radius)
{
    return new (std::nothrow) CSphereCollisionShape(centre, radius);
}

OMCollisionShape* OMPhysicsWorld::CreateCapsuleShape(const CVector3& a, const CVector3& b,
                                                     float radius)
{
    const float length = (b - a).Length();
    // Clamped as a float: a radius near -0.001 from mesh data gives an
    // infinite or undefined quotient, which no integer holds.
    const float wanted = std::ceil(length / (radius + 0.001f) * 0.75f);
    const int32_t count = std::isnan(wanted) ? 2 : int32_t(std::clamp(wanted, 2.0f, 12.0f));
    std::vector<OMCollisionShape*> spheres;
    spheres.reserve(size_t(count));
    for (int32_t k = 0; k < count; ++k)
        spheres.push_back(CreateSphereShape(a + (b - a) * (float(k) / float(count - 1)), radius));
    return CreateContainerShape(spheres, 0);
}

OMCollisionShape* OMPhysicsWorld::CreatePolygonShape(const CVector3*, uint32_t, const void*,
                                                     uint32_t, float)
{
    return nullptr;
}

OMCollisionShape* OMPhysicsWorld::CreateContainerShape(const std::vector<OMCollisionShape*>& shapes,
                                                       uint32_t)
{
    auto* container = new (std::nothrow) CContainerShape;
    if (!container)
    {
        for (OMCollisionShape* shape : shapes)
            delete shape;
        return nullptr;
    }
    container->AddChildren(shapes);
    return container;
}

OMCollisionShape* OMPhysicsWorld::CreatePatchGridShape(CRenderablePatchGrid* grid, uint32_t)
{
    return grid ? CreatePatchGridContainerShape(*grid) : nullptr;
}

void OMPhysicsWorld::DeleteShape(OMCollisionShape* shape)
{
    delete shape;
}

std::vector<CCollisionBody*>* OMPhysicsWorld::ListForKind(int32_t kind)
{
    switch (kind)
    {
    case kBodyPlain:
    case kBodyStatic:
        return &m_StaticBodies;
    case kBodyKineticRigid:
    case kBodyDynamicRigid:
    case kBodyVehicle:
        return &m_KineticBodies;
    case kBodySimple:
    case kBodyCreature:
        return &m_SimpleBodies;
    default:
        return nullptr;
    }
}

void OMPhysicsWorld::Unlist(CCollisionBody* body)
{
    // A body whose kind changed while listed would otherwise stay behind in
    // the list of its old kind, to be stepped twice or after it is gone.
    for (std::vector<CCollisionBody*>* list : {&m_StaticBodies, &m_KineticBodies, &m_SimpleBodies})
        list->erase(std::remove(list->begin(), list->end(), body), list->end());
}

void OMPhysicsWorld::AddBody(CCollisionBody* body)
{
    if (!body)
        return;
    const int32_t kind = body->GetKind();
    std::vector<CCollisionBody*>* list = ListForKind(kind);
    if (!list)
        return;
    Unlist(body);
    list->push_back(body);
    CCollisionObject* owner = body->GetOwner();
    if (m_Setup.m_pHierarchy && owner && !(owner->GetFlags() & kBoundedRegistered))
        m_Setup.m_pHierarchy->Insert(owner, kind >= kBodyKineticRigid);
}

void OMPhysicsWorld::RemoveBody(CCollisionBody* body)
{
    if (!body)
        return;
    if (!ListForKind(body->GetKind()))
        return;
    Unlist(body);
    CCollisionObject* owner = body->GetOwner();
    if (m_Setup.m_pHierarchy && owner && (owner->GetFlags() & kBoundedRegistered))
        m_Setup.m_pHierarchy->Remove(owner);
    for (CCollisionBody* simple : m_SimpleBodies)
        simple->RemoveContacts(body, nullptr);
}

void OMPhysicsWorld::RemoveAndDeleteBody(CCollisionBody* body)
{
    RemoveBody(body);
    delete body;
}

bool OMPhysicsWorld::IntersectRay(GenericIntersection& query, CCollisionBody** outBody,
                                  uint32_t collisionClass, bool flagA, bool flagB)
{
    SetQueryClass(query, collisionClass);
    query.m_Flags = flagA ? query.m_Flags | kQueryLong : query.m_Flags & ~uint32_t(kQueryLong);
    query.m_Flags =
        flagB ? query.m_Flags | kQueryNearest : query.m_Flags & ~uint32_t(kQueryNearest);
    if (!m_Setup.m_pHierarchy)
        return false;
    CBoundedObject* object = nullptr;
    const bool hit =
        m_Setup.m_pHierarchy->IntersectsObject(query, &object, kBoundedPhysicsBody, true);
    if (hit && object && outBody)
        if (auto* collision = dynamic_cast<CCollisionObject*>(object))
            *outBody = collision->GetCollisionBody();
    return hit;
}

void OMPhysicsWorld::QueryBox(const CBox& box, std::vector<CCollisionBody*>& out,
                              uint32_t collisionClass)
{
    if (!m_Setup.m_pHierarchy)
        return;
    m_Setup.m_pHierarchy->QueryBox(box, nullptr, kBoundedPhysicsBody);
    for (CBoundedObject* object : m_Setup.m_pHierarchy->GetResults())
    {
        auto* collision = dynamic_cast<CCollisionObject*>(object);
        CCollisionBody* body = collision ? collision->GetCollisionBody() : nullptr;
        if (body && ShouldCollide(collisionClass, body->GetCollisionClass()))
            out.push_back(body);
    }
}

CBox& OMPhysicsWorld::GetWorldBounds(CBox& out)
{
    // A world may be made without a hierarchy; it then spans nothing.
    out = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    if (m_Setup.m_pHierarchy)
        if (CBoundedBase* root = m_Setup.m_pHierarchy->GetRootNode())
            out = root->m_Box;
    return out;
}

CVector3& OMPhysicsWorld::GetGravity(CVector3& out)
{
    out = m_Setup.m_Gravity;
    return out;
}

void OMPhysicsWorld::SetGravity(const CVector3& gravity)
{
    m_Setup.m_Gravity = gravity;
}

void OMPhysicsWorld::SetCollisionPair(uint32_t i, uint32_t j, bool on)
{
    i &= 31;
    j &= 31;
    if (on)
    {
        m_CollisionMatrix[i] |= 1u << j;
        m_CollisionMatrix[j] |= 1u << i;
    }
    else
    {
        m_CollisionMatrix[i] &= ~(1u << j);
        m_CollisionMatrix[j] &= ~(1u << i);
    }
}

bool OMPhysicsWorld::CanCollide(uint32_t i, uint32_t j)
{
    return (m_CollisionMatrix[i & 31] >> (j & 31)) & 1u;
}

void OMPhysicsWorld::SetDefaultCollisionMatrix()
{
    std::fill(std::begin(m_CollisionMatrix), std::end(m_CollisionMatrix), 0u);
    ApplyDefaultCollisionPairs();
}

int32_t OMPhysicsWorld::NextBodyId()
{
    return ++m_NextBodyId;
}

bool OMPhysicsWorld::ShouldCollide(uint32_t a, uint32_t b)
{
    if (GetCollisionIndex(a) == GetCollisionIndex(b) && a > 0xFFFFu)
        return false;
    return CanCollide(a & 31, b & 31);
}

bool OMPhysicsWorld::TestSegment(const CVector3& from, const CVector3& to, uint32_t collisionClass,
                                 uint32_t queryFlags, CSegmentHit& hit)
{
    RayInfo ray;
    ray.m_Start = from;
    ray.m_End = to;
    ray.m_Flags |= queryFlags | kQueryDetails;
    ray.Setup();
    if (!IntersectRay(ray, nullptr, collisionClass, (queryFlags & kQueryLong) != 0,
                      (queryFlags & kQueryNearest) != 0))
        return false;
    hit.m_Point = ray.m_Hit.m_Point;
    hit.m_Alpha = ray.m_Hit.m_Color.a;
    return true;
}

// ---- the global world

CPhysicsWorld* CreatePhysicsWorld(const PhysicsWorldSetup& setup)
{
    g_pWorld = new (std::nothrow) OMPhysicsWorld(setup);
    return g_pWorld;
}

CPhysicsWorld* GetPhysicsWorld()
{
    return g_pWorld;
}

void DestroyPhysicsWorld(CPhysicsWorld* world)
{
    delete world;
    g_pWorld = nullptr;
}
