/*
 * Implements physics bodies and the scene objects that hold them. A body owns its shape and passes
 * its class and transform down to it, while the scene object owns the body and copies its box from
 * it. A change of placement therefore runs from body to shape to owner, and a query runs from
 * scene object to body to shape, unless the collision class rejects it or the owner's mesh answers
 * instead. Body and scene object point at each other, and SetCollisionBody sets up both links and
 * the registration with the world.
 */
#include "physics/CollisionBody.h"

#include "core/math/RayInfo.h"
#include "mesh/MeshInstance.h"
#include "mesh/XFormNode.h"
#include "physics/PhysicsWorld.h"
#include "platform/DebugPrint.h"
#include "render/RenderContext.h"

namespace
{
// The velocity getters return references, so the zero they give has to outlive the call.
const CVector3 kZeroVector = {0.0f, 0.0f, 0.0f};
} // namespace

// ---- the interface

const CVector3& CCollisionBody::GetVelocity()
{
    return kZeroVector;
}

const CVector3& CCollisionBody::GetAngularVelocity()
{
    return kZeroVector;
}

void CCollisionBody::DebugDraw(CRenderContext& context, CColor /*colour*/)
{
    // Keeps a near-zero velocity from being normalized below; written as a negated test, it also
    // leaves on a NaN speed.
    if (!(GetSpeed() > 0.01f))
        return;
    float size = 1.0f;
    if (CCollisionObject* owner = GetOwner())
    {
        const CVector3 extent = owner->GetBounds().GetExtent();
        size = 0.1f * (extent.x + extent.y + extent.z);
    }
    const CVector3 from = GetPosition();
    const CVector3 direction = Vec3Normalized(GetVelocity());
    context.DrawLine(from, from + direction * size, 0xFFFFFF00u);
}

// ---- the shared body

OMCollisionBody::OMCollisionBody()
{
    m_Transform.SetIdentity();
}

OMCollisionBody::~OMCollisionBody()
{
    delete m_pShape;
}

uint8_t OMCollisionBody::GetShapeType()
{
    return m_pShape ? m_pShape->GetType() : 0;
}

uint8_t OMCollisionBody::GetShapeFlags()
{
    return m_pShape ? m_pShape->GetFlags() : 0;
}

void OMCollisionBody::SetPaused(bool paused)
{
    // Bodies that move (later kinds) drop their velocities when paused.
    m_bPaused = paused;
    // Both tests rely on the numeric order of the kind constants: kinds above kBodyVehicle lose
    // only their linear velocity. Unpausing does not bring the old velocities back.
    if (paused && m_Kind >= kBodyKineticRigid)
    {
        SetVelocity(kZeroVector);
        if (m_Kind <= kBodyVehicle)
            SetAngularVelocity(kZeroVector);
    }
}

void OMCollisionBody::SetNode(CXFormNode* node)
{
    m_pNode = node;
    SyncNode();
}

void OMCollisionBody::SetOwner(CCollisionObject* owner)
{
    m_pOwner = owner;
    // The owner asks its own body for the box, so it must already hold this body; SetCollisionBody
    // stores the pointer before calling here.
    if (owner)
        owner->UpdateBoundsFromBody();
}

CCollisionBody* OMCollisionBody::GetRootBody()
{
    if (!m_pOwner)
        return this;
    // The result can be null when the object at the top of the chain holds no body.
    if (m_pOwner->GetParentObject())
        return m_pOwner->GetRootObject()->GetCollisionBody();
    return m_pOwner->GetCollisionBody();
}

CCollisionBody* OMCollisionBody::GetParentBody()
{
    CCollisionObject* parent = m_pOwner ? m_pOwner->GetParentObject() : nullptr;
    return parent ? parent->GetCollisionBody() : nullptr;
}

CBox& OMCollisionBody::GetWorldBounds(CBox& out)
{
    // Without a shape the box is a point at the world origin, wherever the body stands.
    out = m_pShape ? m_pShape->GetBounds() : CBox{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    return out;
}

CBox& OMCollisionBody::GetBoundsLocal(CBox& out)
{
    DebugPrintf("OMCollisionBody::GetBoundsLocal -- rough implementation -- todo: use a better "
                "method\n");
    CBox world;
    GetWorldBounds(world);
    world.BoundsInLocalSpace(m_Transform, out);
    return out;
}

void OMCollisionBody::SetTransform(const CXForm& transform)
{
    m_Transform = transform;
    if (m_pShape)
        m_pShape->UpdateTransform(transform);
    if (m_pOwner)
        m_pOwner->UpdateBoundsFromBody();
    // Unlike SyncNode, this writes to the node for static and kinetic rigid bodies too.
    if (m_pNode)
        m_pNode->SetLocalMatrix(transform);
}

void OMCollisionBody::PlaceWithoutNode(const CXForm& transform)
{
    m_Transform = transform;
    if (m_pShape)
        m_pShape->UpdateTransform(transform);
    if (m_pOwner)
        m_pOwner->UpdateBoundsFromBody();
}

// The class is kept twice: TestQuery filters by the body's copy, CollectOwnersInBox by that of
// each leaf.
void OMCollisionBody::SetCollisionClass(uint32_t collisionClass)
{
    m_CollisionClass = collisionClass;
    if (m_pShape)
        m_pShape->SetCollisionClass(collisionClass);
}

void OMCollisionBody::CollectOwnersInBox(const CBox& box, std::vector<OwnerReference>& out,
                                         uint32_t collisionClass)
{
    if (!m_pShape)
        return;
    std::vector<OMCollisionShape*> leaves;
    m_pShape->GatherShapes(box, leaves);
    // Adds one entry per matching leaf without looking for repeats, so an object with several
    // leaves in the box can appear more than once.
    for (OMCollisionShape* leaf : leaves)
        if (ShapeShouldCollide(collisionClass, leaf->GetCollisionClass()))
            out.push_back(leaf->GetOwnerReference());
}

bool OMCollisionBody::TestQuery(GenericIntersection& query)
{
    if (!m_pShape)
        return false;
    if (!ShapeShouldCollide(GetQueryClass(query), m_CollisionClass))
        return false;
    CMeshInstance* mesh = m_pOwner ? m_pOwner->GetOwner() : nullptr;
    if (mesh)
    {
        // A mesh without a collision link cannot be hit by any query through this body.
        CCollisionObject* link = mesh->GetCollisionLink();
        if (!link)
            return false;
        if (query.m_Kind == kQueryRay && (query.m_Flags & kQueryMeshFaces))
        {
            // The mesh's own faces answer for a mesh linked to another
            // object's body, and for a body whose shape is no copy of them.
            CGameObject* object = mesh->GetOwnerObject();
            // The null test matters because GetGameObject may return null, and two nulls would
            // otherwise count as a match.
            const bool ownMesh = object && link->GetGameObject() == object;
            if (!ownMesh || !(m_pShape->GetFlags() & kShapePolygonSoup))
                return mesh->IntersectsRay(static_cast<RayInfo&>(query), true);
        }
    }
    return m_pShape->Intersect(query);
}

bool OMCollisionBody::IsPressedIntoContacts()
{
    // Only bodies that keep contacts can be pressed between them; those
    // answer for themselves.
    return false;
}

void OMCollisionBody::GetVelocityAtPoint(const CVector3& point, CVector3& out)
{
    // These kinds move without a turning part, so the point makes no difference.
    if (m_Kind == kBodySimple || m_Kind == kBodyCreature)
        out = GetVelocity();
    else
        CCollisionBody::GetVelocityAtPoint(point, out);
}

void OMCollisionBody::GetVelocityAtLocalPoint(const CVector3& point, CVector3& out)
{
    // GetVelocityAtPoint expects a world point, hence the transform first.
    if (m_Kind >= kBodyKineticRigid && m_Kind <= kBodyVehicle)
        GetVelocityAtPoint(m_Transform.TransformPoint(point), out);
    else if (m_Kind == kBodySimple || m_Kind == kBodyCreature)
        out = GetVelocity();
    else
        out = kZeroVector;
}

void OMCollisionBody::DebugDraw(CRenderContext& context, CColor colour)
{
    if (m_pShape)
    {
        m_pShape->DebugRender(context, colour);
        CColor half = colour;
        half.ScaleChannels(0.5f, 0.5f, 0.5f, 1.0f);
        context.DrawDebugBox(m_pShape->GetBounds(), half.GetWord());
    }
}

void OMCollisionBody::SyncNode()
{
    if (m_pNode && m_Kind != kBodyStatic && m_Kind != kBodyKineticRigid)
        m_pNode->SetLocalMatrix(m_Transform);
    if (m_pOwner)
        m_pOwner->UpdateBoundsFromBody();
}

void OMCollisionBody::SetShape(OMCollisionShape* shape)
{
    // Without this test, setting the held shape again would delete it and keep a dangling pointer.
    if (shape == m_pShape)
        return;
    delete m_pShape;
    m_pShape = shape;
    if (m_pShape)
    {
        // Class and transform may be set before any shape exists; the new shape picks them up
        // here.
        m_pShape->SetCollisionClass(m_CollisionClass);
        m_pShape->UpdateTransform(m_Transform);
    }
    if (m_pOwner)
        m_pOwner->UpdateBoundsFromBody();
}

// ---- the scene object

CCollisionObject::~CCollisionObject()
{
    if (m_pBody)
    {
        CCollisionBody* body = m_pBody;
        // Cleared before the removal, so a call back into this object meanwhile finds no body.
        m_pBody = nullptr;
        if (CPhysicsWorld* world = GetPhysicsWorld())
            world->RemoveAndDeleteBody(body);
        else
            delete body;
    }
}

bool CCollisionObject::TestIntersection(GenericIntersection& query)
{
    return m_pBody && m_pBody->TestQuery(query);
}

void CCollisionObject::SetCollisionBody(CCollisionBody* body)
{
    if (body == m_pBody)
        return;
    CPhysicsWorld* world = GetPhysicsWorld();
    if (m_pBody)
    {
        CCollisionBody* old = m_pBody;
        m_pBody = nullptr;
        if (world)
            world->RemoveAndDeleteBody(old);
        else
            delete old;
        SetFlagBits(kBoundedPhysicsBody, false);
    }
    if (body)
    {
        SetFlagBits(kBoundedPhysicsBody, true);
        // Must precede SetOwner, whose bounds refresh does nothing while the object has no body.
        // The box is thus up to date before the world receives the body.
        m_pBody = body;
        body->SetOwner(this);
        if (world)
            world->AddBody(body);
    }
}

void CCollisionObject::UpdateBoundsFromBody()
{
    if (!m_pBody)
        return;
    CBox box;
    SetBounds(m_pBody->GetWorldBounds(box));
}

// Walks up until there is no parent or the next one is this object: for A to B to A, asked of A,
// the answer is B. The step limit ends loops that never return to the start, such as A to B to C
// to B.
CCollisionObject* CCollisionObject::GetRootObject()
{
    CCollisionObject* object = this;
    // A chain that loops back on itself ends where it started.
    for (int guard = 0; object->m_pParent && object->m_pParent != this && guard < 1024; ++guard)
        object = object->m_pParent;
    return object;
}
