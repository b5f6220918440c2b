// The physics world's step: kinetic bodies follow their nodes, simple and
// creature bodies move with a swept test, collide, relax and rest.
#include "core/Profiler.h"
#include "core/math/BoundedObject.h"
#include "core/math/Quaternion.h"
#include "core/math/SpacialHeirarchy.h"
#include "mesh/XFormNode.h"
#include "physics/ContactBody.h"
#include "physics/KineticBody.h"
#include "physics/PhysicsHooks.h"
#include "physics/PhysicsWorld.h"
#include "physics/shapes/ShapeCache.h"

#include <cfloat>
#include <cmath>

namespace
{
constexpr uint32_t kPhysicsProfileCategory = 2;
constexpr float kKineticNearDistanceSquared = 10000.0f;
constexpr float kKineticWakeTime = -0.16f;
constexpr int32_t kTopLevelSweep = 8;
constexpr int32_t kMaxSweepLegs = 256;

CSimpleBody* AsSimpleBody(CCollisionBody* body)
{
    const int32_t kind = body->GetKind();
    if (kind != kBodySimple && kind != kBodyCreature)
        return nullptr;
    return dynamic_cast<CSimpleBody*>(body);
}

} // namespace

void OMPhysicsWorld::Step(float dt)
{
    // The step is public: a zero, negative or undefined step would give the
    // kinetic bodies infinite velocities and size the creatures' buffers by
    // an infinite rate, so it does nothing and the last step stays current.
    if (!(dt > 0.0f) || !std::isfinite(dt))
        return;
    const float inverse = 1.0f / dt;
    if (!std::isfinite(inverse))
        return;
    m_TimeStep = dt;
    m_InverseTimeStep = inverse;

    {
        CProfileSection section("CPhysicsWorld::KineticSetup", kPhysicsProfileCategory);
        KineticSetup(dt);
    }
    {
        CProfileSection section("CPhysicsWorld::SimpleBodies", kPhysicsProfileCategory);
        // A body's after-move work may add or remove bodies; walk by index.
        for (size_t i = 0; i < m_SimpleBodies.size(); ++i)
        {
            CCollisionBody* listed = m_SimpleBodies[i];
            if (listed->IsPaused())
                continue;
            CSimpleBody* body = AsSimpleBody(listed);
            if (!body)
                continue;
            const CVector3 before = body->GetPosition();
            body->RevalidateContacts();
            body->Integrate(dt);
            body->UpdateRestTime(dt);
            if (body->IsAwake())
            {
                const bool swept = SweepBody(body, dt, 0, kTopLevelSweep, 0);
                PushOutOfPenetration(body, dt, swept);
            }
            body->AfterMove(dt, body->GetPosition() - before);
        }
    }
    {
        CProfileSection section("CPhysicsWorld::KineticUpdate", kPhysicsProfileCategory);
        for (CCollisionBody* body : m_KineticBodies)
            if (!body->IsPaused() && body->GetKind() == kBodyKineticRigid)
                FollowKineticNode(body);
    }
}

void OMPhysicsWorld::KineticSetup(float dt)
{
    CVector3 camera = {0.0f, 0.0f, 0.0f};
    // Without a camera every kinetic body counts as near.
    const bool hasCamera = GetPhysicsCameraPosition(camera);
    for (CCollisionBody* body : m_KineticBodies)
    {
        if (body->IsPaused())
            continue;
        if (body->GetKind() != kBodyKineticRigid)
            continue;
        // Advance each kinetic node of the chain once this step, however
        // many bodies hang below it.
        for (CXFormNode* node = body->GetNode(); node; node = node->GetParent())
        {
            if (!(node->m_LocalFlags & CXFormNode::kLocalKinetic))
                continue;
            m_ReenableNodes.push_back(node);
            node->TickControlOps(dt, true);
            node->m_LocalFlags &= uint16_t(~CXFormNode::kLocalKinetic);
        }
        const float d2 = (body->GetPosition() - camera).LengthSquared();
        if (!hasCamera || d2 <= kKineticNearDistanceSquared)
            TrackKineticNode(body, dt);
    }
    for (CXFormNode* node : m_ReenableNodes)
        node->m_LocalFlags |= CXFormNode::kLocalKinetic;
    m_ReenableNodes.clear();
}

void OMPhysicsWorld::TrackKineticNode(CCollisionBody* body, float /*dt*/)
{
    CXFormNode* node = body->GetNode();
    if (!node || !body->GetShape())
        return;
    auto* state = dynamic_cast<CKineticBodyState*>(body);
    const CXForm& t = body->GetTransform();
    const CXForm n = node->GetWorldXForm();
    const CVector3 zero = {0.0f, 0.0f, 0.0f};
    if (n.IsNearlyEqual(t, 0.001f, 0.001f))
    {
        if (state)
            state->SetKineticVelocities(zero, zero);
        return;
    }
    const CVector3 linear = (n.position - t.position) * m_InverseTimeStep;
    // The turn from T to N in world axes: T^-1 N (rows are the local axes).
    COrientation turn;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            turn(r, c) = t.orientation(c, r);
    turn.Multiply(n.orientation);
    CQuaternion q;
    q.FromOrientation(turn);
    CVector3 axis;
    float angle = 0.0f;
    q.ToAxisAngle(axis, angle);
    if (angle > 3.14159265f)
        angle -= 6.28318531f;
    const CVector3 angular = axis * (angle * m_InverseTimeStep);
    if (state)
        state->SetKineticVelocities(linear, angular);

    // Wake whatever rests where the body is and where it goes.
    CBox world;
    body->GetWorldBounds(world);
    CBox local, moved;
    world.BoundsInLocalSpace(t, local);
    local.TransformToWorld(n, moved);
    moved.AddBox(world);
    moved.ExpandBy(0.25f);
    m_WakeScratch.clear();
    QueryBox(moved, m_WakeScratch, body->GetCollisionClass());
    for (CCollisionBody* near : m_WakeScratch)
        if (near->GetKind() == kBodySimple || near->GetKind() == kBodyCreature)
            near->SetRestTime(kKineticWakeTime);
}

void OMPhysicsWorld::FollowKineticNode(CCollisionBody* body)
{
    CXFormNode* node = body->GetNode();
    if (!node)
        return;
    const CXForm n = node->GetWorldXForm();
    if (n.IsNearlyEqual(body->GetTransform(), 0.001f, 0.001f))
        return;
    if (auto* state = dynamic_cast<CKineticBodyState*>(body))
    {
        CQuaternion q;
        q.FromOrientation(n.orientation);
        state->SetKineticPlacement(n.position, q);
    }
    if (auto* shared = dynamic_cast<OMCollisionBody*>(body))
        shared->PlaceWithoutNode(n);
    CCollisionBody* root = body->GetRootBody();
    if (root && root != body && root->GetOwner() && root->GetOwner() != body->GetOwner())
        root->GetOwner()->UpdateBoundsFromBody();
}

bool OMPhysicsWorld::SweepBody(CSimpleBody* body, float t, uint32_t flag, int32_t depth,
                               uint32_t spare)
{
    // The gathered leaves of cached shapes must stay what they are for the
    // whole sweep and its continuations.
    CShapeCachePin pin;
    if (depth == kTopLevelSweep)
    {
        ++m_PassKey;
        m_bCacheValid = false;
        m_pCachedBody = body;
    }
    (void)flag;
    (void)spare;
    // Each leg after a contact carries on with the time left; every contact
    // uses up its leaf for the rest of the sweep, so the legs run out. A
    // rebuilt candidate set stamps its leaves afresh, so a ceiling on the
    // legs keeps a body caught between surfaces from sweeping forever.
    for (int32_t legs = 0;; --depth, ++legs)
    {
        if (legs >= kMaxSweepLegs)
            return false;
        OMCollisionShape* shape = body->GetShape();
        if (!shape)
            return true;
        CXFormNode* node = body->GetNode();
        CXForm target = node ? node->GetLocalMatrix() : body->GetTransform();
        target.position = body->GetPosition() + body->GetVelocity() * t;
        GenericIntersection* query = shape->CreateSweepQuery(target);
        if (!query)
        {
            body->SetPosition(target.position);
            return true;
        }
        SetQueryClass(*query, body->GetCollisionClass());
        const float length = query->m_Length;
        if (length < 0.01f && depth != kTopLevelSweep)
            return false;

        if (!m_bCacheValid || !m_CachedBox.ContainsBox(query->m_Bounds) || m_pCachedBody != body)
        {
            m_bCacheValid = true;
            m_pCachedBody = body;
            m_Candidates.clear();
            m_CachedBox = query->m_Bounds;
            m_CachedBox.ExpandBy(0.1f);
            if (CSpacialHeirarchy* hierarchy = m_Setup.m_pHierarchy)
            {
                hierarchy->QueryBox(m_CachedBox, nullptr, kBoundedPhysicsBody);
                for (CBoundedObject* object : hierarchy->GetResults())
                {
                    auto* collision = dynamic_cast<CCollisionObject*>(object);
                    CCollisionBody* other = collision ? collision->GetCollisionBody() : nullptr;
                    OMCollisionShape* otherShape = other ? other->GetShape() : nullptr;
                    if (!otherShape)
                        continue;
                    m_GatheredLeaves.clear();
                    otherShape->GatherShapes(m_CachedBox, m_GatheredLeaves);
                    for (OMCollisionShape* leaf : m_GatheredLeaves)
                    {
                        leaf->SetPassStamp(m_PassKey);
                        m_Candidates.push_back({other, leaf});
                    }
                }
            }
        }

        CContact* contact = FindNearestContact(body, *query, m_PassKey);
        if (!contact)
        {
            body->SetPosition(target.position);
            return true;
        }
        const float f = query->m_Hit.m_Fraction;
        const float tc = t * f;
        if (length * f > 0.000001f)
            body->SetPosition(body->GetPosition() + body->GetVelocity() * tc);
        ApplyCollisionResponse(body, contact);
        t -= tc;
    }
}

CContact* OMPhysicsWorld::FindNearestContact(CSimpleBody* body, GenericIntersection& query,
                                             uint16_t passKey)
{
    float bestFraction = FLT_MAX;
    CHitRecord best;
    CCollisionBody* bestBody = nullptr;
    OMCollisionShape* bestLeaf = nullptr;
    m_Touching.clear();
    const CVector3 velocity = body->GetVelocity();
    for (const SweepCandidate& candidate : m_Candidates)
    {
        if (candidate.m_pBody->GetKind() == kBodyPlain ||
            candidate.m_pLeaf->GetPassStamp() != passKey)
            continue;
        query.m_Hit.Reset();
        if (!candidate.m_pLeaf->Intersect(query))
            continue;
        CHitRecord& hit = query.m_Hit;
        if (hit.m_Fraction > bestFraction)
            continue;
        CVector3 surface;
        candidate.m_pBody->GetVelocityAtPoint(hit.m_Point, surface);
        SetContactSurfaceVelocity(hit, surface);
        const float vn = Vec3Dot(hit.m_Normal, velocity - surface);
        if (vn > -0.01f)
            m_Touching.push_back({candidate.m_pBody, candidate.m_pLeaf, hit});
        else
        {
            best = hit;
            bestFraction = hit.m_Fraction;
            bestBody = candidate.m_pBody;
            bestLeaf = candidate.m_pLeaf;
        }
    }
    if (!bestBody)
        return nullptr;
    for (const TouchingEntry& entry : m_Touching)
    {
        if (entry.m_Hit.m_Fraction > bestFraction)
            continue;
        entry.m_pLeaf->SetPassStamp(uint16_t(entry.m_pLeaf->GetPassStamp() - 1));
        body->AddContact(entry.m_pBody, entry.m_Hit);
    }
    bestLeaf->SetPassStamp(uint16_t(bestLeaf->GetPassStamp() - 1));
    query.m_Hit = best;
    return body->AddContact(bestBody, best);
}

bool OMPhysicsWorld::ApplyCollisionResponse(CSimpleBody* body, CContact* contact)
{
    if (!contact)
        return false;
    const CVector3& n = contact->m_Hit.m_Normal;
    const float vn = Vec3Dot(n, body->GetVelocity() - GetContactSurfaceVelocity(contact->m_Hit));
    body->SetVelocity(body->GetVelocity() + n * (std::fabs(vn) * (body->GetRestitution() + 1.0f)));
    body->RelaxContacts(true);
    return true;
}

bool OMPhysicsWorld::PushOutOfPenetration(CSimpleBody* body, float t, bool sweptToEnd)
{
    float deepest = 0.0f;
    CVector3 sum = {0.0f, 0.0f, 0.0f};
    for (const CContact& contact : *body->GetContacts())
    {
        deepest = std::fmax(deepest, contact.m_Hit.m_Depth);
        sum += contact.m_Hit.m_Normal * contact.m_Hit.m_Depth;
    }
    if (deepest <= 0.001f && (deepest <= 0.0f || sweptToEnd))
        return false;
    sum.Normalize();
    deepest = std::fmin(deepest, m_MaxPushOutDepth);
    body->SetPosition(body->GetPosition() + sum * (m_PushOutRate * deepest * m_PushOutScale) * t);
    return true;
}
