/*
 * Keeps the list of surfaces a body touches and uses it to correct the velocity of bodies that
 * fall and slide without rotating. AddContact stores a hit with the touched surface's velocity
 * and, for a simple or creature body on the other side, a mirrored entry; the two point at each
 * other, so erasing one erases both. RevalidateContacts tests held contacts at the bodies' current
 * placement, and RelaxContacts reads the stored normals and surface velocities to change
 * m_Velocity. Contact changes and noticeable velocities raise m_bMoving, which lets a resting body
 * through Integrate; Integrate clears it at its end.
 */
#include "physics/ContactBody.h"

#include "core/math/BeamInfo.h"
#include "mesh/MeshInstance.h"
#include "mesh/XFormNode.h"
#include "physics/PhysicsWorld.h"
#include "platform/DebugPrint.h"
#include "render/RenderContext.h"

#include <cmath>

namespace
{
// The hit holds its owner as an untyped pointer, so the cast is right only if a
// CRenderableInstance pointer was stored there.
OwnerReference HitOwner(const CHitRecord& hit)
{
    return {static_cast<CRenderableInstance*>(hit.m_pObject), hit.m_Id};
}

bool IsMovingKind(int32_t kind)
{
    return kind == kBodySimple || kind == kBodyCreature;
}
} // namespace

// ---- the contact body

CContactBody::~CContactBody()
{
    // In a destructor the virtual call runs this class's version, so an override that uses members
    // already destroyed is not entered.
    RemoveContacts(nullptr, nullptr);
}

CVector3 CContactBody::SurfaceVelocityAt(CCollisionBody* other, const CHitRecord& hit)
{
    CVector3 velocity = {0.0f, 0.0f, 0.0f};
    if (other)
        other->GetVelocityAtPoint(hit.m_Point, velocity);
    // A mesh face whose texture scrolls carries what stands on it along.
    auto* renderable = static_cast<CRenderableInstance*>(hit.m_pObject);
    CPhysicsWorld* world = GetPhysicsWorld();
    if (auto* mesh = renderable ? dynamic_cast<CMeshInstance*>(renderable) : nullptr; mesh && world)
    {
        CVector3 scroll;
        const float dt = world->GetTimeStep();
        if (dt > 0.0f && mesh->GetTextureScrollVelocity(hit.m_Id, hit.m_U, hit.m_V, scroll, dt,
                                                        world->GetInverseTimeStep()))
            velocity += scroll;
    }
    return velocity;
}

CContact* CContactBody::AddContact(CCollisionBody* other, const CHitRecord& hit)
{
    CHitRecord record = hit;
    SetContactSurfaceVelocity(record, SurfaceVelocityAt(other, hit));
    m_bMoving = true;

    // Kept in body space so that RevalidateContacts can carry the point along with the body and
    // test where it has got to.
    const CVector3 localPoint = m_Transform.WorldToLocal(record.m_Point);
    CContact* found = nullptr;
    // A contact is the same one when body, owner object, id and part agree. Refreshing it in place
    // keeps its twin link and its sticking flag, which RelaxContacts reads.
    for (CContact& contact : m_Contacts)
        if (contact.m_pOther == other && contact.m_Hit.m_pObject == record.m_pObject &&
            contact.m_Hit.m_Id == record.m_Id && contact.m_PartWord == int32_t(record.m_Part))
        {
            contact.m_Hit = record;
            contact.m_LocalPoint = localPoint;
            found = &contact;
        }
    if (found)
        return found;

    // Own contacts go to the front, so front() in RelaxContacts prefers one the body found itself.
    // Twins hold each other's address, so the container must not move its elements when others are
    // added or erased.
    m_Contacts.emplace_front();
    CContact& contact = m_Contacts.front();
    contact.m_pOther = other;
    contact.m_Hit = record;
    contact.m_LocalPoint = localPoint;
    contact.m_PartWord = int32_t(record.m_Part);

    auto* twinBody = other ? dynamic_cast<CContactBody*>(other) : nullptr;
    if (twinBody && IsMovingKind(other->GetKind()))
    {
        twinBody->m_bMoving = true;
        twinBody->m_Contacts.emplace_back();
        CContact& mirror = twinBody->m_Contacts.back();
        mirror.m_pOther = this;
        mirror.m_Hit = record;
        mirror.m_Hit.m_Normal = -record.m_Normal;
        mirror.m_LocalPoint = twinBody->m_Transform.WorldToLocal(record.m_Point);
        // The identity is swapped: the mirror names the part on this side and keeps the original
        // owner and id in m_pExtra and m_PartWord. The new contact's m_pExtra is null here, so the
        // mirror's owner object is null too.
        mirror.m_Hit.m_pObject = contact.m_pExtra;
        mirror.m_Hit.m_Id = contact.m_PartWord;
        mirror.m_pExtra = record.m_pObject;
        mirror.m_PartWord = record.m_Id;
        mirror.m_pTwin = &contact;
        contact.m_pTwin = &mirror;
    }
    return &contact;
}

CContactList::iterator CContactBody::EraseContact(CContactList::iterator it)
{
    CContact* twin = it->m_pTwin;
    CCollisionBody* other = it->m_pOther;
    it = m_Contacts.erase(it);
    // Losing a support must let a resting body integrate again, so that it can fall.
    m_bMoving = true;
    if (twin && other)
    {
        // The twin forgets this record before it goes, so that it does not
        // come back for it.
        twin->m_pTwin = nullptr;
        other->RemoveContacts(nullptr, twin);
    }
    return it;
}

void CContactBody::RemoveContacts(CCollisionBody* body, CContact* contact)
{
    for (auto it = m_Contacts.begin(); it != m_Contacts.end();)
    {
        const bool all = !body && !contact;
        if (all || (body && it->m_pOther == body) || &*it == contact)
            it = EraseContact(it);
        else
            ++it;
    }
}

void CContactBody::RevalidateContacts()
{
    const bool awake = IsAwake();
    for (auto it = m_Contacts.begin(); it != m_Contacts.end();)
    {
        CCollisionBody* other = it->m_pOther;
        // With this body at rest and the other at rest or absent, the contact is kept without a
        // test.
        if (!awake && !(other && other->IsAwake()))
        {
            ++it;
            continue;
        }
        OMCollisionShape* shape = other ? other->GetShape() : nullptr;
        const CVector3 point = m_Transform.TransformPoint(it->m_LocalPoint);
        // HitOwner copies owner and id before the test, as the same hit is also passed as the last
        // argument. A contact without a body or shape to test counts as lost.
        if (shape && shape->TestContact(point, HitOwner(it->m_Hit), it->m_Hit))
        {
            it->m_Hit.m_Point = point;
            SetContactSurfaceVelocity(it->m_Hit, SurfaceVelocityAt(other, it->m_Hit));
            ++it;
        }
        else
            it = EraseContact(it);
    }
}

// Looks for two penetrating contacts with different static or kinetic rigid bodies whose normals
// lie less than a right angle apart. The pair counts when the body, at the later contact's point,
// moves into either surface faster than 0.01. Speeds are relative to each surface, so one that
// travels along with the body does not count.
bool CContactBody::IsPressedIntoContacts()
{
    const auto holds = [](const CContact& c)
    {
        return c.m_Hit.m_Depth > 0.0f && c.m_pOther &&
               (c.m_pOther->GetKind() == kBodyStatic || c.m_pOther->GetKind() == kBodyKineticRigid);
    };
    for (auto first = m_Contacts.begin(); first != m_Contacts.end(); ++first)
    {
        if (!holds(*first))
            continue;
        for (auto later = std::next(first); later != m_Contacts.end(); ++later)
        {
            if (!holds(*later) || later->m_pOther == first->m_pOther ||
                Vec3Dot(first->m_Hit.m_Normal, later->m_Hit.m_Normal) < 0.01f)
                continue;
            CVector3 w;
            GetVelocityAtLocalPoint(later->m_LocalPoint, w);
            if (Vec3Dot(w - GetContactSurfaceVelocity(first->m_Hit), first->m_Hit.m_Normal) <
                    -0.01f ||
                Vec3Dot(w - GetContactSurfaceVelocity(later->m_Hit), later->m_Hit.m_Normal) <
                    -0.01f)
                return true;
        }
    }
    return false;
}

void CContactBody::DebugDraw(CRenderContext& context, CColor colour)
{
    OMCollisionBody::DebugDraw(context, colour);
    float size = 1.0f;
    if (m_pOwner)
    {
        const CVector3 extent = m_pOwner->GetBounds().GetExtent();
        // Extents of 1, 1 and 2 give a size of 0.4, hence a normal line of 1.2. The velocity line
        // is as long as the size and shows direction, not speed.
        size = 0.1f * (extent.x + extent.y + extent.z);
    }
    const auto marker = [&](const CVector3& at, float radius, uint32_t word)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            CVector3 d = {0.0f, 0.0f, 0.0f};
            d[axis] = radius;
            context.DrawLine(at - d, at + d, word);
        }
    };
    for (const CContact& contact : m_Contacts)
    {
        const CVector3& at = contact.m_Hit.m_Point;
        marker(at, size * 0.5f, 0xFF800000u);
        context.DrawLine(at, at + contact.m_Hit.m_Normal * (size * 3.0f), 0xFFFF0000u);
        const CVector3 surface = GetContactSurfaceVelocity(contact.m_Hit);
        if (surface.Length() > 0.01f)
            context.DrawLine(at, at + Vec3Normalized(surface) * size, 0xFF00FFFFu);
    }
    CCollisionBody::DebugDraw(context, colour);
}

// ---- the simple body

CSimpleBody::CSimpleBody()
{
    m_Kind = kBodySimple;
}

CSimpleBody::CSimpleBody(const CSimpleBodyDescription& description)
{
    m_Kind = kBodySimple;
    SetMass(description.m_Constants.Mass);
    m_GravityScale = description.m_GravityScale;
    m_StickingFriction = m_SlidingFriction = description.m_Constants.Friction;
    m_Restitution = description.m_Constants.Restitution;
    m_Damping = description.m_Constants.Damping;
    SetShape(description.m_pShape);
    SetTransform(description.m_Transform);
    CPhysicsWorld* world = GetPhysicsWorld();
    SetCollisionClass(
        MakeCollisionClass(kCollisionTypeDynamic, world ? uint32_t(world->NextBodyId()) : 0u));
}

void CSimpleBody::SetMass(float mass)
{
    m_Mass = mass;
    m_InverseMass = mass > 0.0f ? 1.0f / mass : 0.0f;
}

void CSimpleBody::SetVelocity(const CVector3& velocity)
{
    m_Velocity = velocity;
    // The limit is a squared length, so speeds up to about 0.03 are stored without raising the
    // flag.
    if (velocity.LengthSquared() > 0.001f)
        m_bMoving = true;
}

void CSimpleBody::SetPosition(const CVector3& position)
{
    CXForm placement;
    placement.SetIdentity();
    placement.position = position;
    // The base version is named outright: the virtual SetTransform calls SetPosition, and going
    // through it would recurse.
    OMCollisionBody::SetTransform(placement);
}

void CSimpleBody::SetTransform(const CXForm& transform)
{
    SetPosition(transform.position);
    // The body itself stays unrotated, so the node shows the turn, without the position the body
    // already carries.
    if (m_pNode)
    {
        CXForm turn = transform;
        turn.position = {0.0f, 0.0f, 0.0f};
        m_pNode->SetAnimatedMatrix(turn, false);
    }
}

// Corrects the velocity contact by contact and repeats, since leaving one surface can push the
// body into another, until no approach above 0.04 is left. With normal (0, 0, 1), a still surface
// and velocity (1, 0, -3), the approach of 3 is cancelled and (1, 0, 0) remains. This needs
// normals of unit length.
void CSimpleBody::RelaxContacts(bool fromResponse)
{
    if (m_Contacts.empty())
        return;
    CPhysicsWorld* world = GetPhysicsWorld();
    const float dt = world ? world->GetTimeStep() : 0.0f;
    CVector3 gravity = {0.0f, 0.0f, 0.0f};
    if (world)
        world->GetGravity(gravity);

    const int passes = m_Contacts.size() == 1 ? 1 : 20;
    CVector3& v = m_Velocity;
    for (int pass = 0; pass < passes; ++pass)
    {
        for (CContact& contact : m_Contacts)
        {
            const CVector3& n = contact.m_Hit.m_Normal;
            const CVector3 vs = GetContactSurfaceVelocity(contact.m_Hit);
            CVector3 rel = v - vs;
            const float vn = Vec3Dot(n, rel);
            if (vn < 0.0f)
            {
                v += n * std::fabs(vn);
                rel = v - vs;
            }
            // Friction acts in the first pass alone; repeating it would charge the same step
            // several times.
            if (pass != 0)
                continue;
            if (m_SlidingFriction > 0.0f && !fromResponse && !contact.m_bSticking && n.z > 0.0f &&
                rel.LengthSquared() > 0.0001f)
            {
                // The most speed friction may take in this step. A step of 0.1, downward gravity
                // of 10, scale 1, level ground and friction 0.5 give 0.5: a slide of 0.3 stops,
                // one of 2 drops to 1.5.
                const float limit = dt * m_GravityScale * -gravity.z * n.z * m_SlidingFriction;
                const float speed = rel.Length();
                if (speed < limit)
                    v -= rel;
                else
                    v -= rel * (limit / speed);
                rel = v - vs;
            }
            if (m_StickingFriction > 0.0f)
            {
                bool sticking = false;
                if (n.z >= 0.0f)
                {
                    // Below this limit the body takes over the surface's velocity and counts as
                    // sticking, which turns sliding friction off in the next call and lets
                    // UpdateRestTime gather time.
                    const float limit = dt * -gravity.z * n.z * m_GravityScale * m_StickingFriction;
                    if (rel.LengthSquared() < limit * limit)
                    {
                        v -= rel;
                        sticking = true;
                    }
                }
                contact.m_bSticking = sticking;
            }
        }
        bool approaching = false;
        for (const CContact& contact : m_Contacts)
            if (Vec3Dot(contact.m_Hit.m_Normal, v - GetContactSurfaceVelocity(contact.m_Hit)) <
                -0.04f)
                approaching = true;
        if (!approaching)
            return;
    }
    // No velocity satisfies every contact: move with the first surface.
    const char* name = m_pNode ? m_pNode->GetName() : nullptr;
    DebugPrintf("MaxIterations Reached! Body %s, NumContacts %d\n", name ? name : "",
                int(m_Contacts.size()));
    v = GetContactSurfaceVelocity(m_Contacts.front().m_Hit);
}

void CSimpleBody::Integrate(float dt)
{
    if (!IsAwake() && !m_bMoving)
        return;
    CVector3 gravity = {0.0f, 0.0f, 0.0f};
    if (CPhysicsWorld* world = GetPhysicsWorld())
        world->GetGravity(gravity);
    // Gravity comes before the relaxation, which then removes what gravity has just pushed into a
    // floor.
    m_Velocity += gravity * (m_GravityScale * dt);
    m_Velocity *= 1.0f - dt * m_Damping;
    RelaxContacts(false);
    m_bMoving = false;
}

// The first sticking contact decides: at a speed of 0.01 or less rest time grows, otherwise it is
// reset. A negative value from SetRestTime is not reset and so delays sleep: from -0.5 with steps
// of 0.25 the body sleeps after the third.
void CSimpleBody::UpdateRestTime(float dt)
{
    for (const CContact& contact : m_Contacts)
    {
        if (!contact.m_bSticking)
            continue;
        if (m_Velocity.LengthSquared() > 0.0001f)
            break;
        m_RestTime += dt;
        return;
    }
    if (m_RestTime > 0.0f)
        m_RestTime = 0.0f;
}

void CSimpleBody::DebugDraw(CRenderContext& context, CColor colour)
{
    CContactBody::DebugDraw(context, colour);
    CPhysicsWorld* world = GetPhysicsWorld();
    if (!world)
        return;
    const CVector3 at = GetPosition();
    const CVector3 out[4] = {
        {2.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {-2.0f, 0.0f, 0.0f}, {0.0f, -2.0f, 0.0f}};
    for (const CVector3& side : out)
    {
        BeamInfo probe;
        // Runs from 2 above the body's position to 2 below it, 2 units off to one side.
        probe.m_Start = at + side + CVector3{0.0f, 0.0f, 2.0f};
        probe.m_End = at + side - CVector3{0.0f, 0.0f, 2.0f};
        probe.m_Radius = 0.395f;
        probe.Setup();
        if (!world->IntersectRay(
                probe, nullptr,
                MakeCollisionClass(kCollisionTypeDynamic, GetCollisionIndex(m_CollisionClass)),
                false, true))
            continue;
        const CVector3& hit = probe.m_Hit.m_Point;
        context.DrawLine(hit - CVector3{0.1f, 0.0f, 0.0f}, hit + CVector3{0.1f, 0.0f, 0.0f},
                         0xFFFFFFFFu);
        context.DrawLine(hit, hit + probe.m_Hit.m_Normal, 0xFF0000FFu);
    }
}
