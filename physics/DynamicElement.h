#pragma once

#include "core/math/Vector3.h"
#include "core/math/XForm.h"

#include <cstdint>

class CAttachPoint;
class CCollisionBody;
class CPhysicsWorld;

// Element kinds.
enum : int16_t
{
    kElementAction = 0,
    kElementConstraint = 1,
};

// Constraint types (CDynamicElement::m_ElementType of a constraint).
enum : int16_t
{
    kConstraintBare = -1,
    kConstraintPoint = 0,
    kConstraintPointDistance = 1,
    kConstraintPointInPlane = 2,
    kConstraintPrismatic = 3,
    kConstraintHinge = 4,
    kConstraintRagdoll = 5,
};

// What would act on bodies between steps: actions (forces on one body) and
// constraints (joints between two). The world keeps them registered but
// nothing solves them: they are built, kept with their data and destroyed.
struct CDynamicElement
{
    CDynamicElement(int16_t kind, int16_t type) : m_ElementKind(kind), m_ElementType(type) {}
    CDynamicElement(const CDynamicElement&) = delete;
    CDynamicElement& operator=(const CDynamicElement&) = delete;
    // Takes itself out of the world when registered there.
    virtual ~CDynamicElement();
    virtual void ElementReservedA(uint32_t) {}

    int16_t m_ElementKind;
    int16_t m_ElementType;
    uint32_t m_Registered = 0;
};

struct CForceAction : CDynamicElement
{
    explicit CForceAction(int16_t type) : CDynamicElement(kElementAction, type) {}
    virtual bool IsActive() { return true; }
    // The bodies the action acts on.
    virtual CCollisionBody** GetBodySlots() = 0;
    virtual void ElementReservedB() {}
};

// An action on one body; a rigid body holds one of its own.
struct CUnaryAction : CForceAction
{
    CUnaryAction() : CForceAction(1) {}
    CCollisionBody** GetBodySlots() override { return &m_pBody; }

    CCollisionBody* m_pBody = nullptr;
};

// A joint between body A and body B; without B it ties A to the world.
struct CConstraint : CDynamicElement
{
    explicit CConstraint(int16_t type = kConstraintBare) : CDynamicElement(kElementConstraint, type)
    {
    }

    CCollisionBody* m_pBodyA = nullptr;
    CCollisionBody* m_pBodyB = nullptr;
};

// Points in A's node frame and in B's (or the world's without B).
struct CConstraintPoint : CConstraint
{
    explicit CConstraintPoint(int16_t type = kConstraintPoint) : CConstraint(type) {}

    CVector3 m_PointA = {0.0f, 0.0f, 0.0f};
    CVector3 m_PointB = {0.0f, 0.0f, 0.0f};
};

struct CConstraintPointDistance : CConstraintPoint
{
    CConstraintPointDistance() : CConstraintPoint(kConstraintPointDistance) {}

    float m_Distance = 0.0f;
};

struct CConstraintPointInPlane : CConstraint
{
    CConstraintPointInPlane() : CConstraint(kConstraintPointInPlane) {}

    CVector3 m_PointA = {0.0f, 0.0f, 0.0f};
    CVector3 m_PointB = {0.0f, 0.0f, 0.0f};
    CVector3 m_Normal = {0.0f, 0.0f, 0.0f};
};

// Frames on A and on B, with limits and a motor along (prismatic) or about
// (hinge) the joint's axis.
struct CConstraintLimitedJoint : CConstraint
{
    explicit CConstraintLimitedJoint(int16_t type) : CConstraint(type)
    {
        m_FrameA.SetIdentity();
        m_FrameB.SetIdentity();
    }

    CXForm m_FrameA;
    CXForm m_FrameB;
    bool m_bUseLimits = false;
    float m_Minimum = 0.0f;
    float m_Maximum = 0.0f;
    float m_MotorForce = 0.0f;
    float m_MotorTarget = 0.0f;
};

struct CConstraintPrismatic : CConstraintLimitedJoint
{
    CConstraintPrismatic() : CConstraintLimitedJoint(kConstraintPrismatic) {}
};

struct CConstraintHinge : CConstraintLimitedJoint
{
    CConstraintHinge() : CConstraintLimitedJoint(kConstraintHinge) {}
};

struct CConstraintRagdoll : CConstraint
{
    CConstraintRagdoll() : CConstraint(kConstraintRagdoll)
    {
        m_FrameA.SetIdentity();
        m_FrameB.SetIdentity();
    }

    CXForm m_FrameA;
    CXForm m_FrameB;
    float m_ConeAngle = 0.0f;
    float m_MaxTwistAngle = 0.0f;
    float m_MinTwistAngle = 0.0f;
};

// Registers the element with the world by its kind (actions and
// constraints); other kinds and a null world or element: nothing.
void AddDynamicElement(CPhysicsWorld* world, CDynamicElement* element);

// The joint a "constraint" attach point of body A's mesh describes, to body
// B or (B null) to the world; the caller owns it. Null without an attach
// point or body A, for a ragdoll without B and for a value of the key that
// names no joint (a key without a value included).
CConstraint* BuildConstraint(const CAttachPoint* attach, CCollisionBody* bodyA,
                             CCollisionBody* bodyB);
