/*
 * Builds static, rigid and vehicle bodies from a description and keeps their motion state
 * consistent. The kind steers the rest: it decides whether the centre of mass shifts the position,
 * whether the inertia is turned into world space and what debug drawing shows. The constructors
 * therefore settle shape, collision class and motion type before they place the body. Later
 * changes go through SetMotion and SetMotionType, which keep the body index.
 */
#include "physics/RigidBody.h"

#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/XFormNode.h"
#include "physics/PhysicsWorld.h"
#include "render/RenderContext.h"

namespace
{
// Without a physics world the index is 0, so bodies made then share it.
uint32_t NewBodyIndex()
{
    CPhysicsWorld* world = GetPhysicsWorld();
    return world ? uint32_t(world->NextBodyId()) : 0u;
}
} // namespace

// ---- the static body

CStaticRigidBody::CStaticRigidBody(const CRigidBodyDescription& description)
{
    SetShape(description.m_pShape);
    SetCollisionClass(MakeCollisionClass(kCollisionTypeStatic, NewBodyIndex()));
    m_Kind = kBodyStatic;
    SetTransform(description.m_Transform);
}

// ---- the rigid body

CRigidBody::CRigidBody(const CRigidBodyDescription& description)
{
    m_Action.m_pBody = this;
    m_Constants = description.m_Constants;
    m_MassProperties = description.m_MassProperties;
    m_WorldInertia.SetIdentity();
    SetShape(description.m_pShape);
    const int32_t motion = description.m_MotionType;
    // Static or dynamic motion overrides the description's lock strength: -1 fails the test below,
    // so SetMotion is skipped. With kinetic motion and a strength of 5 the test passes, and the
    // body starts locked, static and with zero velocities.
    if (motion == kMotionStatic || motion == kMotionDynamic)
    {
        m_Constants.LockStrength = -1.0f;
        m_LockStrength = -1.0f;
    }
    // SetMotionType takes the body index out of the current class, so a class has to be set first.
    SetCollisionClass(MakeCollisionClass(kCollisionTypeNone, NewBodyIndex()));
    SetMotionType(motion);
    if (m_Constants.LockStrength > 0.0f)
        SetMotion(true, false, m_Constants.LockStrength);
    // Placed last, because SetTransform reads the kind and the mass properties.
    SetTransform(description.m_Transform);
}

CRigidBody::~CRigidBody() = default;

void CRigidBody::SetMotionType(int32_t type)
{
    int32_t kind = 0;
    uint32_t collisionType = 0;
    switch (type)
    {
    case kMotionStatic:
        kind = kBodyStatic;
        collisionType = kCollisionTypeStatic;
        break;
    case kMotionKinetic:
        kind = kBodyKineticRigid;
        collisionType = kCollisionTypeKinetic;
        break;
    case kMotionDynamic:
        kind = kBodyDynamicRigid;
        collisionType = kCollisionTypeDynamic;
        break;
    default:
        return;
    }
    const int32_t before = m_Kind;
    m_Kind = kind;
    SetCollisionClass(MakeCollisionClass(collisionType, GetCollisionIndex(m_CollisionClass)));
    // The world lists bodies by kind: a body already in the world moves to
    // the list of its new kind, or the step would not move it (or would
    // move it as what it no longer is).
    CPhysicsWorld* world = GetPhysicsWorld();
    // A body that is not its owner's main collision body, or whose owner is not registered,
    // changes kind and class alone.
    if (before != kind && world && m_pOwner && (m_pOwner->GetFlags() & kBoundedRegistered) &&
        m_pOwner->GetCollisionBody() == this)
        world->AddBody(this);
}

void CRigidBody::SetMotion(bool on, bool kinetic, float value)
{
    if (on)
    {
        m_LockStrength = value;
        if (kinetic)
            SetMotionType(kMotionKinetic);
        else
        {
            m_LinearVelocity = {0.0f, 0.0f, 0.0f};
            // Goes through the setter so that m_AngularProduct is zeroed too.
            SetAngularVelocity({0.0f, 0.0f, 0.0f});
            SetMotionType(kMotionStatic);
        }
    }
    else
    {
        m_LockStrength = 0.0f;
        SetMotionType(kMotionDynamic);
    }
}

void CRigidBody::SetAngularVelocity(const CVector3& velocity)
{
    m_AngularVelocity = velocity;
    m_AngularProduct = m_WorldInertia.RotateVector(velocity);
}

// With the body at the origin, angular velocity (0, 0, 2) and a point at (3, 0, 0), the turn adds
// (0, 6, 0) to the linear velocity.
void CRigidBody::GetVelocityAtPoint(const CVector3& point, CVector3& out)
{
    out = m_LinearVelocity + Vec3Cross(m_AngularVelocity, point - m_Position);
}

void CRigidBody::SetBodyTransform(const CXForm& transform)
{
    m_Position = transform.position;
    m_Orientation.FromOrientation(transform.orientation);
    // Other kinds keep the world inertia they had, which is the constructor's identity until a
    // dynamic placement changes it.
    if (m_Kind == kBodyDynamicRigid)
    {
        m_WorldInertia = transform.orientation;
        m_WorldInertia.Multiply(m_MassProperties.m_Inertia);
    }
    OMCollisionBody::SetTransform(transform);
}

void CRigidBody::SetTransform(const CXForm& transform)
{
    if (m_Kind != kBodyDynamicRigid)
    {
        SetBodyTransform(transform);
        return;
    }
    CXForm atCentre = transform;
    // With no rotation, a centre of mass of (0, 1, 0) and a transform at (5, 0, 0) put m_Position
    // at (5, 1, 0).
    atCentre.position += transform.orientation.RotateVector(m_MassProperties.m_CentreOfMass);
    SetBodyTransform(atCentre);
}

void CRigidBody::SetKineticVelocities(const CVector3& linear, const CVector3& angular)
{
    m_LinearVelocity = linear;
    SetAngularVelocity(angular);
}

void CRigidBody::SetKineticPlacement(const CVector3& position, const CQuaternion& orientation)
{
    // Writes the rigid state alone; the base's transform is left to SetBodyTransform.
    m_Position = position;
    m_Orientation = orientation;
}

void CRigidBody::DebugDraw(CRenderContext& context, CColor colour)
{
    CContactBody::DebugDraw(context, colour);
    if (m_Kind == kBodyKineticRigid)
    {
        auto* mesh = dynamic_cast<CMeshInstance*>(m_pNode);
        if (!mesh || !mesh->m_pSourceMesh)
            return;
        const CXForm& world = mesh->GetWorldXForm();
        // Each line ends where its corner would be after one unit of time at its present velocity.
        for (int corner = 0; corner < 8; ++corner)
        {
            const CVector3 at =
                world.TransformPoint(mesh->m_pSourceMesh->m_BoundingBox.GetCorner(corner));
            CVector3 velocity;
            GetVelocityAtPoint(at, velocity);
            context.DrawLine(at, at + velocity, 0xFF00FFFFu);
        }
    }
    else if (m_Kind == kBodyDynamicRigid)
    {
        CVector3 reach = {1.0f, 1.0f, 1.0f};
        if (m_pOwner)
            reach = m_pOwner->GetBounds().GetExtent() * 0.55f;
        for (int axis = 0; axis < 3; ++axis)
        {
            CVector3 offset = {0.0f, 0.0f, 0.0f};
            offset[axis] = reach[axis];
            context.DrawLine(m_Position - offset, m_Position + offset, 0xFFFF0000u);
        }
    }
}

// ---- the vehicle

CVehicleBody::CVehicleBody(const CRigidBodyDescription& description) : CRigidBody(description)
{
    // Written directly, so the collision type stays the one the motion type gave. It must change
    // before the SetTransform below: the base constructor shifts a dynamic body by its centre of
    // mass, and the second placement, under this kind, removes that shift.
    m_Kind = kBodyVehicle;
    if (description.m_pVehicleConstants)
        m_VehicleConstants = *description.m_pVehicleConstants;
    const size_t wheels = description.m_pVehicleConstants ? m_VehicleConstants.Wheels.size() : 0;
    m_WheelNodes.assign(wheels, nullptr);
    m_WheelHits.resize(wheels);
    for (CHitRecord& hit : m_WheelHits)
        hit.Reset();
    // The description already puts a vehicle at its centre of mass.
    SetTransform(description.m_Transform);
}

void CVehicleBody::SetWheelNode(uint32_t index, CXFormNode* node)
{
    if (index >= m_WheelNodes.size())
        return;
    m_WheelNodes[index] = node;
    if (node)
    {
        CXForm identity;
        identity.SetIdentity();
        node->SetLocalMatrix(identity);
    }
}
