/*
 * Gives a game object a behaviour tree, an alias that follows its name, and basic sensing. Tick
 * drives the tree, which may replace itself through SetBehavior while it runs; m_Busy and the
 * retired list delay deletion until no call into the tree is active. The sensing queries go
 * through replaceable test functions that default to the physics world and the level bounds.
 */
#include "ai/AIGameObject.h"

#include "ai/3DPath.h"
#include "ai/AIMan.h"
#include "ai/AIScript.h"
#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"
#include "core/math/BeamInfo.h"
#include "core/math/BoundedBase.h"
#include "core/math/BoundedObject.h"
#include "core/math/RayInfo.h"
#include "core/math/SpacialHeirarchy.h"
#include "core/math/XForm.h"
#include "physics/PhysicsWorld.h"

#include <vector>

CAIGameObject::~CAIGameObject()
{
    // An object deleted without being removed first (its container going
    // away) must not stay behind in the alias table.
    if (CAIMan* man = GetCurrentAIManager())
        man->RemoveAlias(this);
    delete m_pBehavior;
    m_pBehavior = nullptr;
    DeleteRetired();
    // The qualified call skips this class's own SetName, whose alias handling is already done
    // above.
    CGameObject::SetName(nullptr);
}

CGameObject* CAIGameObject::GetInterface(int kind)
{
    return kind == kInterfaceGameObject || kind == kInterfaceAIObject ? this : nullptr;
}

// Updates the behaviour and deletes it once finished. If A calls SetBehavior(B) during its update,
// A is retired and not deleted under its own feet; it goes when the call returns, and B gets its
// first update on the next Tick.
void CAIGameObject::Tick(float seconds)
{
    if (!m_pBehavior)
        return;
    CAIActionScript* running = m_pBehavior;
    ++m_Busy;
    const bool finished = running->Update(seconds);
    --m_Busy;
    if (m_Busy == 0 && !m_Retired.empty())
    {
        // The tree replaced itself; its result no longer speaks for the
        // behaviour the object now has.
        DeleteRetired();
        return;
    }
    // The pointer is compared because a replacement made with deleteOld false retires nothing; the
    // result then belongs to the old action and must not delete the new one.
    if (finished && m_pBehavior == running)
    {
        delete m_pBehavior;
        m_pBehavior = nullptr;
    }
}

void CAIGameObject::DeleteRetired()
{
    // Deleting one may not retire another (nothing runs), but take the
    // list first all the same.
    std::vector<CAIActionScript*> retired;
    retired.swap(m_Retired);
    for (CAIActionScript* action : retired)
        delete action;
}

void CAIGameObject::Destroy()
{
    if (CAIMan* man = GetCurrentAIManager())
        man->RemoveAlias(this);
    CGameObject::Destroy();
}

const char* CAIGameObject::GetName()
{
    return m_pName ? m_pName : "";
}

// Takes over the action and starts it on this object. Passing the current action restarts it
// without deleting it; with deleteOld false the old action is left to the caller.
void CAIGameObject::SetBehavior(CAIActionScript* action, bool deleteOld)
{
    if (deleteOld && m_pBehavior && m_pBehavior != action)
    {
        if (m_Busy > 0)
            m_Retired.push_back(m_pBehavior);
        else
            delete m_pBehavior;
    }
    m_pBehavior = action;
    if (!action)
        return;
    // Start may itself call SetBehavior, so it counts as busy too; the action then retires instead
    // of being deleted while its Start is running.
    ++m_Busy;
    action->Start(this);
    --m_Busy;
    // Inside a Tick the count is still above 0 here, and Tick does the deleting.
    if (m_Busy == 0)
        DeleteRetired();
}

void CAIGameObject::SetName(const char* name)
{
    CAIMan* man = GetCurrentAIManager();
    // The alias is removed under the old name and registered again under the new one. An object
    // that had no alias does not gain one by being renamed.
    if (man && man->RemoveAlias(this))
    {
        CGameObject::SetName(name);
        man->RegisterAlias(this);
        return;
    }
    CGameObject::SetName(name);
}

bool CAIGameObject::GetWorldTransform(CXForm&)
{
    return false;
}

bool CAIGameObject::EvaluateLocalState(int32_t, float&)
{
    return false;
}

// ---------------------------------------------------------------------------
// Sensing

namespace
{
bool PhysicsRayHits(const CVector3& from, const CVector3& to, uint32_t collisionClass)
{
    CPhysicsWorld* world = GetPhysicsWorld();
    // Without a physics world nothing is hit, so CanSee and CanPass answer true.
    if (!world)
        return false;
    RayInfo ray;
    ray.m_Start = from;
    ray.m_End = to;
    // Setup comes after the end points, and in the sweep after the radius too, since it works from
    // those fields.
    ray.Setup();
    return world->IntersectRay(ray, nullptr, collisionClass, false, false);
}

bool PhysicsSweepHits(const CVector3& from, const CVector3& to, float radius,
                      uint32_t collisionClass)
{
    CPhysicsWorld* world = GetPhysicsWorld();
    if (!world)
        return false;
    BeamInfo beam;
    beam.m_Start = from;
    beam.m_End = to;
    beam.m_Radius = radius;
    beam.Setup();
    return world->IntersectRay(beam, nullptr, collisionClass, false, false);
}

// Inside the box of the current level's object space; without a level or
// an object space every point counts as inside.
bool PointInLevel(const CVector3& point)
{
    IGameLevel* level = GetCurrentLevel();
    CSpacialHeirarchy* space = level ? level->GetLevelObjectSpace() : nullptr;
    CBoundedBase* root = space ? space->GetRootNode() : nullptr;
    return !root || root->m_Box.ContainsPoint(point);
}

CAIControlInterface::RayTest g_RayTest = PhysicsRayHits;
CAIControlInterface::SweepTest g_SweepTest = PhysicsSweepHits;
CAIControlInterface::LevelBoundsTest g_InLevel = PointInLevel;

constexpr uint32_t kSightType = 18;
constexpr uint32_t kPassType = 9;
} // namespace

// A null argument restores the default for that test, so the function pointers can be called
// without a check.
void CAIControlInterface::SetSensingTests(RayTest ray, SweepTest sweep, LevelBoundsTest inLevel)
{
    g_RayTest = ray ? ray : PhysicsRayHits;
    g_SweepTest = sweep ? sweep : PhysicsSweepHits;
    g_InLevel = inLevel ? inLevel : PointInLevel;
}

CVector3 CAIControlInterface::GetOwnerPosition()
{
    CXForm transform;
    if (m_pOwner && m_pOwner->GetWorldTransform(transform))
        return transform.position;
    // Without an owner or a world transform the origin stands in for the position.
    return {0.0f, 0.0f, 0.0f};
}

CVector3 CAIControlInterface::GetEyePosition()
{
    return GetOwnerPosition() + CVector3{0.0f, 0.0f, 1.5f};
}

// Both ends are raised by 1 along z, so the ray from (0,0,0) to (10,0,0) is tested at height 1. A
// hit means not visible.
bool CAIControlInterface::CanSee(const CVector3& point)
{
    const CVector3 up = {0.0f, 0.0f, 1.0f};
    return !g_RayTest(GetOwnerPosition() + up, point + up, MakeCollisionClass(kSightType, 0));
}

bool CAIControlInterface::CanPass(const CVector3& point, float radius)
{
    return !g_SweepTest(GetOwnerPosition(), point, radius, MakeCollisionClass(kPassType, 0));
}

// Returns the nearest node with a clear line to the point, or -1. Each blocked node is excluded
// and the next nearest tried.
int32_t CAIControlInterface::FindVisiblePathNode(C3DPath* path, const CVector3& point,
                                                 int32_t tries)
{
    if (!path || !g_InLevel(point))
        return -1;
    std::vector<int32_t> excluded;
    // Tests up to tries + 1 nodes: 0 allows one and 2 allows three, while a negative value allows
    // none. The cast keeps the comparison signed.
    while (static_cast<int64_t>(excluded.size()) <= tries)
    {
        const int32_t node = path->FindNearestNode(point, excluded);
        if (node < 0)
            break;
        if (!g_RayTest(point, path->GetNode(node)->m_Position, MakeCollisionClass(kSightType, 0)))
            return node;
        excluded.push_back(node);
    }
    return -1;
}
