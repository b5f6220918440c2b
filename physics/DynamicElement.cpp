/*
 * Turns the text of an attach point into a joint between two bodies, or between one body and the
 * world, and registers elements with the physics world by their kind. BuildConstraint carries the
 * attach point's frame from body A through world space into B's frame, then reads the joint's
 * numbers from the same text. The joint it returns is not yet registered: AddDynamicElement does
 * that, and the destructor takes a registered element out again.
 */
#include "physics/DynamicElement.h"

#include "core/PropertyText.h"
#include "mesh/AttachPoint.h"
#include "mesh/XFormNode.h"
#include "physics/CollisionBody.h"
#include "physics/PhysicsWorld.h"

#include <new>
#include <strings.h>

CDynamicElement::~CDynamicElement()
{
    // The element keeps no pointer to its world, so it asks for the current one; without a world,
    // or with m_Registered still 0, there is nothing to leave.
    CPhysicsWorld* world = GetPhysicsWorld();
    if (!world || !m_Registered)
        return;
    if (m_ElementKind == kElementAction)
        world->RemoveAction(this);
    else if (m_ElementKind == kElementConstraint)
        world->RemoveConstraint(this);
}

void AddDynamicElement(CPhysicsWorld* world, CDynamicElement* element)
{
    if (!world || !element)
        return;
    if (element->m_ElementKind == kElementAction)
        world->AddAction(element);
    else if (element->m_ElementKind == kElementConstraint)
        world->AddConstraint(element);
}

namespace
{
// The body's node's world transform, brought up to date; the body's own
// transform for a body without node.
CXForm WorldFrameOf(CCollisionBody* body)
{
    if (CXFormNode* node = body->GetNode())
    {
        node->UpdateWorldMatrix();
        return node->GetWorldXForm();
    }
    return body->GetTransform();
}

template <class Joint>
Joint* MakeLimitedJoint(const char* text, const CXForm& frameA, const CXForm& frameB,
                        const char* minimumKey, const char* maximumKey)
{
    auto* joint = new (std::nothrow) Joint;
    if (!joint)
        return nullptr;
    joint->m_FrameA = frameA;
    joint->m_FrameB = frameB;
    // Keys missing from the text leave the limits off, the range 0 to 0 and the motor without
    // force.
    joint->m_bUseLimits = ReadPropertyBool(text, "useLimits", false);
    joint->m_Minimum = ReadPropertyFloat(text, minimumKey, 0.0f);
    joint->m_Maximum = ReadPropertyFloat(text, maximumKey, 0.0f);
    joint->m_MotorForce = ReadPropertyFloat(text, "motorForce", 0.0f);
    joint->m_MotorTarget = ReadPropertyFloat(text, "motorTarget", 0.0f);
    return joint;
}
} // namespace

CConstraint* BuildConstraint(const CAttachPoint* attach, CCollisionBody* bodyA,
                             CCollisionBody* bodyB)
{
    if (!attach || !bodyA)
        return nullptr;
    // The cast gives null for an attach point of another class, so m_Text is read only where it
    // exists.
    const auto* stringAttach = dynamic_cast<const CStringAttach*>(attach);
    const char* text = stringAttach ? stringAttach->m_Text.c_str() : "";
    const CXForm& local = attach->m_Matrix;
    CXForm world;
    // With unrotated bodies, A at x = 10 and a local x of 2 give a world x of 12; a B at x = 15
    // then sees it at -3. Without B the frame stays in world space.
    WorldFrameOf(bodyA).Compose(local, world);
    if (bodyB)
    {
        CXForm relative;
        WorldFrameOf(bodyB).GetRelativeXForm(world, relative);
        world = relative;
    }

    // A key without a value reads as no value: it names no joint.
    const char* value = GetPropertyString(text, "constraint", false, false, nullptr);
    if (!value)
        return nullptr;
    CConstraint* made = nullptr;
    // Case is ignored, so "Hinge" and "hinge" pick the same joint.
    if (strcasecmp(value, "ragdoll") == 0)
    {
        // The ragdoll is the one joint that needs a second body; the others accept a null B.
        if (!bodyB)
            return nullptr;
        auto* ragdoll = new (std::nothrow) CConstraintRagdoll;
        if (!ragdoll)
            return nullptr;
        ragdoll->m_FrameA = local;
        ragdoll->m_FrameB = world;
        ragdoll->m_ConeAngle = ReadPropertyFloat(text, "coneAngle", 0.0f);
        ragdoll->m_MinTwistAngle = ReadPropertyFloat(text, "twistAngleMin", 0.0f);
        ragdoll->m_MaxTwistAngle = ReadPropertyFloat(text, "twistAngleMax", 0.0f);
        made = ragdoll;
    }
    else if (strcasecmp(value, "point") == 0)
    {
        auto* point = new (std::nothrow) CConstraintPoint;
        if (!point)
            return nullptr;
        point->m_PointA = local.position;
        point->m_PointB = world.position;
        made = point;
    }
    else if (strcasecmp(value, "distance") == 0)
    {
        auto* distance = new (std::nothrow) CConstraintPointDistance;
        if (!distance)
            return nullptr;
        distance->m_PointA = local.position;
        distance->m_PointB = world.position;
        // Without the key the distance becomes 0.1, not the 0 the struct starts with.
        distance->m_Distance = ReadPropertyFloat(text, "distance", 0.1f);
        made = distance;
    }
    else if (strcasecmp(value, "plane") == 0)
    {
        auto* plane = new (std::nothrow) CConstraintPointInPlane;
        if (!plane)
            return nullptr;
        plane->m_PointA = local.position;
        plane->m_PointB = world.position;
        // The normal is the first axis of the attach point's frame, already expressed in B's
        // frame, or in the world's without B.
        plane->m_Normal = world.orientation.row[0];
        made = plane;
    }
    else if (strcasecmp(value, "hinge") == 0)
        made = MakeLimitedJoint<CConstraintHinge>(text, local, world, "angleMin", "angleMax");
    else if (strcasecmp(value, "slider") == 0)
        made = MakeLimitedJoint<CConstraintPrismatic>(text, local, world, "distanceMin",
                                                      "distanceMax");
    if (!made)
        return nullptr;
    made->m_pBodyA = bodyA;
    made->m_pBodyB = bodyB;
    return made;
}
