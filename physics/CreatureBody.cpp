/*
 * Moves a creature from its input. A controller holds heading, pitch, input and the chosen ground,
 * and works on the contact body that owns it. In Integrate the body applies gravity, damping and
 * contacts, then takes the controller's turn and velocity. AfterMove picks the ground from the
 * contact list and tilts the mesh to suit. That ground is a copied hit which feeds the next
 * ComputeVelocity, so removing contacts has to clear it too. Tuning comes from the body's own copy
 * of the constants, with one move state active at a time.
 */
#include "physics/CreatureBody.h"

#include "core/DebugSwitches.h"
#include "core/EngineHelpers.h"
#include "core/math/Geometry.h"
#include "core/math/RayInfo.h"
#include "core/math/ScalarMath.h"
#include "mesh/AnimTrack.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/XFormNode.h"
#include "physics/PhysicsWorld.h"
#include "platform/DebugPrint.h"
#include "platform/Input.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// The move state a creature uses when its constants list none.
const CreatureMoveConstants kDefaultMoveState;

float Bezier(float t, const float (&p)[4])
{
    return EvaluateCubicBezier(t, p[0], p[1], p[2], p[3]);
}

float Sign(float v)
{
    // Zero has a sign of its own, so a standing axis does not count as moving the same way as a
    // nonzero target.
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}

// Rows forward, left, up from an up axis and a forward wish.
COrientation FrameFrom(const CVector3& up, const CVector3& forwardWish)
{
    // Drops the part of the wish along up, which must be a unit vector. A wish parallel to up
    // leaves nothing, and the Y axis crossed with up replaces it: for up (0, 0, 1) that is (1, 0,
    // 0). The last resort covers an up along Y itself.
    CVector3 forward = forwardWish - up * Vec3Dot(forwardWish, up);
    if (!forward.Normalize())
    {
        forward = Vec3Cross(CVector3{0.0f, 1.0f, 0.0f}, up);
        if (!forward.Normalize())
            forward = {1.0f, 0.0f, 0.0f};
    }
    COrientation frame;
    frame.row[0] = forward;
    frame.row[1] = Vec3Cross(up, forward);
    frame.row[2] = up;
    return frame;
}
} // namespace

// ---- the controller

CCreatureInterface::CCreatureInterface(CCreatureBody* body, const CreatureConstants* constants)
    : m_pBody(body), m_pConstants(constants)
{
    // Entries 0 and 2 bound the heading, 1 and 3 the pitch, so ComputeVelocity can index them with
    // axis and axis + 2.
    m_TurnLimits[0] = m_TurnLimits[1] = -FLT_MAX;
    m_TurnLimits[2] = m_TurnLimits[3] = FLT_MAX;
    m_GroundContact.m_pObject = nullptr;
}

// The limits are centred on the angles at the time of the call: heading 1 with a range of 0.5 may
// then run from 0.5 to 1.5. SetOrientationFromTransform removes them.
void CCreatureInterface::SetTurnLimits(float heading, float pitch)
{
    m_TurnLimits[0] = m_Heading - heading;
    m_TurnLimits[2] = m_Heading + heading;
    m_TurnLimits[1] = m_Pitch - pitch;
    m_TurnLimits[3] = m_Pitch + pitch;
}

void CCreatureInterface::SetOrientationFromTransform(const CXForm& transform)
{
    const CVector3& x = transform.Row(0);
    // The heading is the negated angle of the forward row: forward (0, -1, 0) gives plus a quarter
    // turn.
    m_Heading = -std::atan2(x.y, x.x);
    m_Pitch = std::fabs(x.z) < 0.01f ? 0.0f : std::atan2(x.z, std::sqrt(x.x * x.x + x.y * x.y));
    m_TurnLimits[0] = m_TurnLimits[1] = -FLT_MAX;
    m_TurnLimits[2] = m_TurnLimits[3] = FLT_MAX;
}

const CreatureMoveConstants& CCreatureInterface::GetMoveState() const
{
    // Constants may list no move state at all (a file or the editor can
    // leave the list empty): the creature then walks with the defaults.
    const std::vector<CreatureMoveConstants>& states = m_pConstants->MoveStates;
    if (states.empty())
        return kDefaultMoveState;
    return states[m_MoveState < states.size() ? m_MoveState : 0];
}

// Naming the current state again changes nothing, so its time runs on and no second impulse is
// given. An index beyond the list means state 0. The impulse is in the node's frame and is skipped
// without a node.
void CCreatureInterface::SetMoveState(uint32_t index)
{
    if (index >= m_pConstants->MoveStates.size())
        index = 0;
    if (index == m_MoveState)
        return;
    m_StateTime = 0.0f;
    m_MoveState = index;
    if (CXFormNode* node = m_pBody->GetNode())
    {
        const CVector3 impulse = node->GetWorldXForm().RotateVector(GetMoveState().InitialImpulse);
        m_pBody->SetVelocity(m_pBody->GetVelocity() + impulse);
    }
}

void CCreatureInterface::ResetGroundContact()
{
    m_bOnGround = false;
    m_GroundLostTime = 10.0f;
    m_GroundContact.m_pObject = nullptr;
    m_GroundContact.m_Id = -1;
}

// Picks, among the contacts the body is not leaving, the one whose normal lies closest to the up
// reference. When none is accepted the old ground stays valid until ContactValidTime has passed:
// with 0.3 and steps of 0.125 it ends at the third miss.
void CCreatureInterface::UpdateGroundContact(float dt)
{
    const CreatureMoveConstants& m = GetMoveState();
    const CVector3 velocity = m_pBody->GetVelocity();
    bool accepted = false;
    const CContact* best = nullptr;
    float bestAngle = FLT_MAX;
    for (const CContact& contact : *m_pBody->GetContacts())
    {
        const CVector3& n = contact.m_Hit.m_Normal;
        if (Vec3Dot(velocity - GetContactSurfaceVelocity(contact.m_Hit), n) > 0.001f)
            continue;
        const float angle = AngleBetweenUnitVectors(m_UpReference, n);
        if (angle < bestAngle)
        {
            bestAngle = angle;
            best = &contact;
        }
    }
    if (best)
    {
        m_GroundAngle = bestAngle;
        // A steep surface is also accepted when its normal is close to the last ground's, or when
        // the creature has hardly moved for a quarter of a second, so that one stuck on a slope
        // still gets ground.
        accepted = m_StillTime > 0.25f || bestAngle < m.MaxGroundAngleThreshold ||
                   AngleBetweenUnitVectors(m_GroundContact.m_Normal, best->m_Hit.m_Normal) <
                       m.MaxBlendTransitionAngle;
    }
    if (accepted)
    {
        m_GroundContact = best->m_Hit;
        m_GroundLostTime = 0.0f;
        m_bOnGround = true;
        const CVector3 rel = velocity - GetContactSurfaceVelocity(m_GroundContact);
        const CVector3& n = m_GroundContact.m_Normal;
        m_GroundSlide = rel - n * Vec3Dot(rel, n);
        if (!(m_GroundSlide.LengthSquared() > 0.05f))
            m_GroundSlide = {0.0f, 0.0f, 0.0f};
    }
    else
    {
        m_GroundLostTime += dt;
        if (m_GroundLostTime > m.ContactValidTime)
            m_bOnGround = false;
    }
    m_GroundTime = m_bOnGround ? m_GroundTime + dt : 0.0f;
    const CVector3 position = m_pBody->GetPosition();
    // Measured from where the still time began, not from the last step, so a slow creep adds up
    // and ends the stillness after about 0.03 units.
    if ((position - m_StillPosition).LengthSquared() > 0.001f)
    {
        m_StillPosition = position;
        m_StillTime = 0.0f;
    }
    else
        m_StillTime += dt;
}

// Works in a local frame on the velocity relative to the ground and returns a world velocity for
// the caller to store. Heading, pitch and ramped input advance on the way, so a second call in one
// step would turn twice.
CVector3 CCreatureInterface::ComputeVelocity(float dt)
{
    const CreatureMoveConstants& m = GetMoveState();
    CCollisionBody* groundBody = nullptr;
    // Contacts may have been tested again since the ground was chosen, so its hit is fetched anew.
    // If the entry is gone the old copy serves on, and the null groundBody counts as no spin.
    if (m_bOnGround)
        for (const CContact& contact : *m_pBody->GetContacts())
            if (contact.m_Hit.m_pObject == m_GroundContact.m_pObject &&
                contact.m_Hit.m_Id == m_GroundContact.m_Id)
            {
                m_GroundContact = contact.m_Hit;
                groundBody = contact.m_pOther;
                break;
            }

    m_StateTime += dt;
    m_PowerScale = 1.0f;
    m_InputScale = 1.0f;
    if (m.Duration > 0.0f)
    {
        const float u = std::clamp(m_StateTime / m.Duration, 0.0f, 1.0f);
        m_PowerScale = Bezier(u, m.PowerScalarCurve);
        m_InputScale = Bezier(u, m.InputScalarCurve);
    }

    const CVector3 velocity = m_pBody->GetVelocity();
    const CVector3 groundVelocity =
        m_bOnGround ? GetContactSurfaceVelocity(m_GroundContact) : CVector3{0.0f, 0.0f, 0.0f};
    const CVector3 relative = velocity - groundVelocity;
    const float groundSpin = groundBody ? groundBody->GetAngularVelocity().z : 0.0f;

    // Turning.
    float s = 1.0f;
    if (m.MaxSpeedEnd > 0.0f)
        s = std::clamp(velocity.Length() / m.MaxSpeedEnd, 0.0f, 1.0f);
    const float turnScale = Bezier(s, m.TurnSpeedCurve) * m_InputScale;
    float* rates[2] = {&m_HeadingRate, &m_PitchRate};
    float* angles[2] = {&m_Heading, &m_Pitch};
    for (int axis = 0; axis < 2; ++axis)
    {
        float target = turnScale * m.MaxRotationalSpeed[axis] * m_TurnInput[axis];
        // Heading runs against the angle about Z, so ground turning at 0.5 lowers the heading rate
        // by 0.5 and the creature turns with it.
        if (axis == 0)
            target -= groundSpin;
        float& rate = *rates[axis];
        // A larger target is approached at the limited acceleration: from rate 0 towards 2 with a
        // limit of 0.1 the rate becomes 0.1. A smaller one, such as 0 on release, is taken at once
        // unless m_bAlwaysLimit is set.
        if (std::fabs(target) > std::fabs(rate) || m_bAlwaysLimit)
        {
            const float most = dt * m.RotationalAcceleration[axis] * m_TurnAccelerationScale;
            rate += std::clamp(target - rate, -std::fabs(most), std::fabs(most));
        }
        else
            rate = target;
        float& angle = *angles[axis];
        angle = std::clamp(angle + dt * rate, m_TurnLimits[axis], m_TurnLimits[axis + 2]);
    }
    m_Pitch = std::clamp(m_Pitch, -std::fabs(m.PitchMaxValue), std::fabs(m.PitchMaxValue));

    // Effective input per local axis.
    float input[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        const float wish = m_MoveInput[axis];
        // With a ramp rate the input accumulates and holds its value when the wish returns to
        // zero: rate 2 and a step of 0.1 add 0.2 for a full wish, up to the bound for that
        // direction.
        if (m.MoveInputRampRate[axis] != 0.0f)
        {
            const float ramped = m_EffectiveInput[axis] + dt * m.MoveInputRampRate[axis] * wish;
            m_EffectiveInput[axis] =
                std::fmax(-m.InputScalar[axis][1], std::fmin(ramped, m.InputScalar[axis][0]));
        }
        else
            m_EffectiveInput[axis] =
                wish * (wish > 0.0f ? m.InputScalar[axis][0] : m.InputScalar[axis][1]);
        input[axis] = m_EffectiveInput[axis] * m_InputScale;
    }

    // The frame the power works in.
    float power = m_PowerScale;
    CXFormNode* node = m_pBody->GetNode();
    const CVector3 nodeForward = node ? node->GetWorldXForm().Row(0)
                                      : CVector3{std::cos(m_Heading), -std::sin(m_Heading), 0.0f};
    CXForm frame;
    frame.SetIdentity();
    if (m_bOnGround && m.ContactOrientType != kOrientNoChange)
    {
        const float scale = m_pBody->GetScale();
        const float begin = m.ContactAngleFactorBegin * scale;
        const float end = m.ContactAngleFactorEnd * scale * (m_bBoost ? 1.5f : 1.0f);
        // Power fades on steep ground: with begin 0.5 and end 1, an angle of 0.75 leaves half.
        // Equal begin and end do not reach the division, as no angle lies between them.
        float slope = 1.0f;
        if (m_GroundAngle >= end)
            slope = 0.0f;
        if (m_GroundAngle > begin && m_GroundAngle < end)
            slope = 1.0f - (m_GroundAngle - begin) / (end - begin);
        power *= slope;
        m_PowerScale = power;
        // Ground can outlast its contact by ContactValidTime; with an empty list the power works
        // in a level frame.
        const CVector3 up =
            m_pBody->GetContacts()->empty() ? CVector3{0.0f, 0.0f, 1.0f} : m_GroundContact.m_Normal;
        frame.orientation = FrameFrom(up, nodeForward);
    }
    else if (node)
        frame.orientation = node->GetWorldXForm().orientation;
    else
        frame.orientation = FrameFrom({0.0f, 0.0f, 1.0f}, nodeForward);
    CVector3 local = frame.WorldToLocalVector(relative);

    // Power.
    for (int axis = 0; axis < 3; ++axis)
    {
        if (m.PowerAxisScalar[axis] == 0.0f || power == 0.0f)
            continue;
        const float current = local[axis];
        float target = m.MaxSpeedEnd * input[axis];
        // At or above the wished speed, AutoDecelerateFactor sets how much of the excess to shed:
        // speed 10, wish 4 and a factor of 0.25 give a target of 8.5.
        if (std::fabs(current) >= std::fabs(target) &&
            (target == 0.0f || Sign(target) == Sign(current)))
            target = Lerp(current, target, m.AutoDecelerateFactor);
        float most = std::fabs(power * dt * m.AccelForce * m.PowerAxisScalar[axis]);
        // Force fades between MaxSpeedBegin and MaxSpeedEnd: with 6 and 10, speed 8 gets half.
        // Testing the end first keeps the division from running when both are equal. From rest the
        // signs differ, so the full force applies.
        if (Sign(target) == Sign(current) && std::fabs(target) > std::fabs(current))
        {
            const float speed = std::fabs(current);
            if (speed >= m.MaxSpeedEnd)
                most = 0.0f;
            else if (speed > m.MaxSpeedBegin)
                most *= 1.0f - (speed - m.MaxSpeedBegin) / (m.MaxSpeedEnd - m.MaxSpeedBegin);
        }
        float change = std::clamp(target - current, -most, most);
        if (std::fabs(input[axis]) > 0.95f && Sign(input[axis]) == Sign(current) &&
            std::fabs(current) > std::fabs(target))
            change *= m.AutoDecelerateFactor;
        local[axis] = current + change;
    }

    // Drag.
    if (m_bOnGround)
    {
        // Ground drag acts along the frame's forward and side axes and grows with the body's
        // scale; motion along the frame's up axis is not damped.
        const float scale = m_pBody->GetScale();
        local.x -= dt * m.ViscousDragGroundFront * scale * local.x;
        local.y -= dt * m.ViscousDragGroundSide * scale * local.y;
    }
    else
        local -= local * (dt * m.ViscousDragAir);

    return frame.RotateVector(local) + groundVelocity;
}

// Returns the unit mean of the newest count entries in a ring buffer. Count must be at least 1,
// since an empty buffer would make the modulo divide by zero. The buffer grows but does not
// shrink, and growing starts the history over.
CVector3 CCreatureInterface::AverageUp(const CVector3& up, uint32_t count)
{
    if (count > m_Orientations.size())
    {
        m_Orientations.assign(count, up);
        m_OrientationCount = 0;
        m_OrientationNext = 0;
    }
    const uint32_t capacity = uint32_t(m_Orientations.size());
    m_Orientations[m_OrientationNext] = up;
    m_OrientationNext = (m_OrientationNext + 1) % capacity;
    m_OrientationCount = std::min(m_OrientationCount + 1, capacity);
    const uint32_t used = std::min(m_OrientationCount, count);
    CVector3 sum = {0.0f, 0.0f, 0.0f};
    // Walks back from the newest entry; adding capacity first keeps the unsigned index from
    // dropping below zero. With capacity 4 and next at 1 the order is 0, 3, 2, 1.
    for (uint32_t i = 0; i < used; ++i)
        sum += m_Orientations[(m_OrientationNext + capacity - 1 - i) % capacity];
    if (!sum.Normalize())
        return up;
    return sum;
}

// Takes an up direction from ground probes, the ground normal or the flight path and writes the
// wanted pose relative to the body's transform. For types it does not handle, out stays untouched,
// and AfterMove then leaves the node alone.
void CCreatureInterface::ComputeMeshOffset(CXForm& out, float dt)
{
    const CreatureMoveConstants& m = GetMoveState();
    const int32_t orient = m.ContactOrientType;
    if (orient < kOrientForceVertical || orient >= kOrientNoChange)
        return; // "No Change", and what no known type names
    CXFormNode* node = m_pBody->GetNode();
    const CXForm& world = node ? node->GetWorldXForm() : m_pBody->GetTransform();
    const CVector3 nodeForward = world.Row(0);
    const CVector3 nodeUp = world.Row(2);

    CPhysicsWorld* physics = GetPhysicsWorld();
    const uint32_t bodyClass = m_pBody->GetCollisionClass();
    // Where a ray of the world from a to b first meets something (b when it
    // meets nothing), with the hit's fraction.
    const auto probe = [&](const CVector3& a, const CVector3& b, float* fraction, CVector3* normal)
    {
        RayInfo ray;
        ray.m_Start = a;
        ray.m_End = b;
        ray.Setup();
        if (physics && physics->IntersectRay(ray, nullptr, bodyClass, false, true))
        {
            if (fraction)
                *fraction = ray.m_Hit.m_Fraction;
            if (normal)
                *normal = ray.m_Hit.m_Normal;
            return ray.m_Hit.m_Point;
        }
        if (fraction)
            *fraction = FLT_MAX;
        return b;
    };

    CVector3 up = m_UpReference;
    const CVector3& reach = m.RefPointsRaytraceDist;
    if (m_bOnGround && (reach.x > 0.0f || reach.y > 0.0f))
    {
        // Four points of the ground around the creature give its slope.
        CVector3 centre = m_pBody->GetPosition();
        if (CCollisionObject* owner = m_pBody->GetOwner())
            centre = BoxCenter(owner->GetBounds());
        CXForm frame = world;
        frame.position = m_pBody->GetPosition();
        const CVector3 front =
            probe(centre, frame.TransformPoint({reach.x, 0.0f, -reach.z}), nullptr, nullptr);
        const CVector3 back =
            probe(centre, frame.TransformPoint({-reach.x, 0.0f, -reach.z}), nullptr, nullptr);
        const CVector3 left =
            probe(centre, frame.TransformPoint({0.0f, reach.y, -reach.z}), nullptr, nullptr);
        const CVector3 right =
            probe(centre, frame.TransformPoint({0.0f, -reach.y, -reach.z}), nullptr, nullptr);
        // On level ground the differences point forward and left, so their cross product points
        // up; swapping one pair would turn it down. A ray that meets nothing supplies its end
        // point instead.
        up = Vec3Cross(front - back, left - right);
    }
    else if (m_bOnGround)
        up = m_GroundContact.m_Normal;
    else
    {
        CVector3 base = m_UpReference;
        if (orient != kOrientForceVertical)
        {
            const CVector3 v = m_pBody->GetVelocity();
            // This is the node's up with its part along the velocity removed, so the creature lies
            // along its flight path. Without velocity, or with velocity along up, nothing is left
            // and the node's up serves.
            base = Vec3Cross(v, Vec3Cross(nodeUp, v));
            if (!base.Normalize())
                base = nodeUp;
        }
        up = base;
        if (m.PrecontactDistanceCheck > 0.0f)
        {
            // Settle towards the ground before touching it: the nearer the
            // ground under the probe, the more its normal counts.
            const CVector3 from = m_pBody->GetPosition();
            float fraction = FLT_MAX;
            CVector3 normal = base;
            probe(from, from - CVector3{0.0f, 0.0f, m.PrecontactDistanceCheck}, &fraction, &normal);
            // A hit a quarter of the way down gives the ground normal a weight of 0.75.
            if (fraction <= 1.0f)
                up.Lerp(base, normal, 1.0f - std::clamp(fraction, 0.0f, 1.0f));
        }
    }
    if (!up.Normalize())
        up = m_UpReference;

    if ((orient == kOrientPitchContact || orient == kOrientRollContact) &&
        m.OrientationBlendBuffer > 0.0f)
    {
        // Counted in floating point and capped: a huge buffer or rate from a
        // tuning file must not overflow the count or allocate without end.
        const float inverse = physics ? physics->GetInverseTimeStep() : 0.0f;
        // An inverse step of 60 and a buffer of 0.25 ask for 15 entries. The negated test below
        // also turns a NaN into 2.
        float wanted = std::ceil(inverse * m.OrientationBlendBuffer);
        if (!(wanted >= 2.0f))
            wanted = 2.0f;
        wanted = std::fmin(wanted, float(kMaxOrientationEntries));
        up = AverageUp(up, uint32_t(wanted));
    }

    CXForm target;
    target.SetIdentity();
    if (orient == kOrientForceVertical)
        target.orientation = FrameFrom({0.0f, 0.0f, 1.0f}, nodeForward);
    else if (orient == kOrientPitchContact || std::fabs(Vec3Dot(up, nodeUp)) < 0.98f)
        target.orientation = FrameFrom(up, nodeForward);
    else
        target.orientation = world.orientation;

    // The mesh's own offset eases towards where it should be (the body's
    // centre) by at most dt a step.
    CVector3 toward = -m_MeshOffset;
    const float length = toward.Length();
    if (length > dt && length > 0.0f)
        toward *= dt / length;
    m_MeshOffset += toward;
    target.position = m_pBody->GetPosition() + m_MeshOffset;
    m_pBody->GetTransform().GetRelativeXForm(target, out);
}

// ---- the body

CCreatureBody::CCreatureBody(const CCreatureDescription& description)
    : m_Constants(description.m_Constants), m_pConstantsSource(description.m_pConstantsSource),
      m_Controller(this, &m_Constants)
{
    m_Kind = kBodyCreature;
    SetMass(1.0f);
    SetShape(description.m_pShape);
    // This already uses m_Constants and m_Controller, so both must be built in the initializer
    // list.
    SetTransform(description.m_Transform);
    CPhysicsWorld* world = GetPhysicsWorld();
    SetCollisionClass(
        MakeCollisionClass(kCollisionTypeDynamic, world ? uint32_t(world->NextBodyId()) : 0u));
    m_StickingFriction = 0.1f;
    m_SlidingFriction = 0.0f;
    m_Restitution = 0.0f;
    m_GravityScale = m_Constants.GravityScalar;
    m_Controller.SetMoveState(uint32_t(std::max(m_Constants.InitialMoveState, 0)));
}

void CCreatureBody::SetTransform(const CXForm& transform)
{
    if (m_Constants.ApplyRotationsToCollisionBody)
        OMCollisionBody::SetTransform(transform);
    else
        CSimpleBody::SetTransform(transform);
    // Restarts heading and pitch from the new orientation and removes the turn limits, whichever
    // branch placed the body.
    m_Controller.SetOrientationFromTransform(transform);
}

void CCreatureBody::SetPosition(const CVector3& position)
{
    if (!m_Constants.ApplyRotationsToCollisionBody)
    {
        CSimpleBody::SetPosition(position);
        return;
    }
    // A move keeps the orientation, the node's if there is one. Calling the base SetTransform
    // leaves the controller's heading, pitch and turn limits as they are.
    CXForm placement = m_pNode ? m_pNode->GetLocalMatrix() : m_Transform;
    placement.position = position;
    OMCollisionBody::SetTransform(placement);
}

void CCreatureBody::SetPaused(bool paused)
{
    CSimpleBody::SetPaused(paused);
    if (paused)
        m_Controller.ZeroTurnRates();
}

// ComputeVelocity reads the velocity the base step leaves in the body, so the base step has to
// come first. Movement or turn input keeps a resting creature from being skipped.
void CCreatureBody::Integrate(float dt)
{
    if (!IsAwake() && !m_bMoving && m_Controller.GetMoveInput().LengthSquared() < 0.001f &&
        m_Controller.GetTurnInputSquared() < 0.000001f)
    {
        m_bMoving = false;
        return;
    }
    // Without this the base Integrate would return early for a resting body. It clears the flag,
    // and SetVelocity below raises it again for a noticeable speed.
    m_bMoving = true;
    CSimpleBody::Integrate(dt);
    const float before = m_Controller.m_Heading;
    const CVector3 velocity = m_Controller.ComputeVelocity(dt);
    const float turned = m_Controller.m_Heading - before;
    if (m_Constants.ApplyRotationsToCollisionBody)
    {
        CXForm placement;
        placement.SetIdentity();
        placement.position = m_Transform.position;
        placement.RotateAboutZ(m_Controller.m_Heading);
        if (m_Controller.GetMoveState().ApplyPitchToMesh)
            placement.RotateAboutY(m_Controller.m_Pitch);
        if (m_Controller.m_Roll != 0.0f)
            placement.RotateAboutX(m_Controller.m_Roll);
        OMCollisionBody::SetTransform(placement);
    }
    else if (std::fabs(turned) > 0.00005f && m_pNode)
    {
        CXForm animated = m_pNode->GetAnimatedMatrix();
        animated.RotateAboutZ(turned);
        m_pNode->SetAnimatedMatrix(animated, false);
        const CVector3& x = m_pNode->GetWorldXForm().Row(0);
        // Reading the heading back from the node keeps the two from drifting apart and holds it
        // within half a turn either way.
        m_Controller.m_Heading = -std::atan2(x.y, x.x);
    }
    SetVelocity(velocity);
}

namespace
{
// The source file of the mesh the node belongs to (the mesh instance it is
// or hangs under), so that a message names the art to mend; empty when none.
const char* MeshFileOfNode(CXFormNode* node)
{
    for (; node; node = node->GetParent())
    {
        const auto* instance = dynamic_cast<const CMeshInstance*>(node);
        const CShadedMesh* source = instance ? instance->m_pSourceMesh : nullptr;
        if (!source)
            continue;
        // The first source mesh found ends the search, even if neither it nor its root has a file
        // name. The result is not null, so it can go straight into a %s.
        if (const char* own = source->GetSourceFileName())
            return own;
        const CShadedMesh* root = source->GetRoot();
        const char* file = root ? root->GetSourceFileName() : nullptr;
        return file ? file : "";
    }
    return "";
}
} // namespace

void CCreatureBody::AfterMove(float dt, const CVector3& /*displacement*/)
{
    // Ground comes first, as ComputeMeshOffset reads the ground state and normal set here.
    m_Controller.UpdateGroundContact(dt);
    CXForm offset;
    offset.SetIdentity();
    const CXForm before = offset;
    m_Controller.ComputeMeshOffset(offset, dt);
    if (m_pNode && !offset.IsNearlyEqual(before, 0.0f, 0.0f))
        m_pNode->SetAnimatedMatrix(offset, false);
    if (m_pNode && m_pNode->GetAnimTrack() && m_pNode->GetAnimTrack()->HasKeys())
    {
        // The root's placement is the controller's; an animation there
        // would fight it.
        m_pNode->SetAnimTrack(nullptr);
        DebugPrintf("CCreatureBody: Ignoring Anim Controller in Root for Offset Control! (%s)\n",
                    MeshFileOfNode(m_pNode));
    }
    if (GetDebugSwitches().m_bEngineDebugging && platform::IsKeyDown('O'))
    {
        const CVector3& n = m_Controller.GetGroundContact().m_Normal;
        DebugPrintf("PZ: %.2f, V(%.3f, %.3f, %.3f), contact: %s, N(%.3f, %.3f, %.3f)\n",
                    double(m_Transform.position.z), double(m_Velocity.x), double(m_Velocity.y),
                    double(m_Velocity.z), m_Contacts.empty() ? "false" : "true", double(n.x),
                    double(n.y), double(n.z));
    }
}

// Clears the controller's ground when it may be among what goes. Without a body that happens even
// for a single contact, as when EraseContact on another body removes a twin here; the next
// UpdateGroundContact can find ground again.
void CCreatureBody::RemoveContacts(CCollisionBody* body, CContact* contact)
{
    bool reset = !body;
    const CHitRecord& ground = m_Controller.GetGroundContact();
    // The ground is a copy, so it is recognised by owner, id and point. This must run before the
    // base version erases the entries.
    if (body)
        for (const CContact& c : m_Contacts)
            if (c.m_pOther == body && c.m_Hit.m_pObject == ground.m_pObject &&
                c.m_Hit.m_Id == ground.m_Id && Vec3NearlyEqual(c.m_Hit.m_Point, ground.m_Point))
                reset = true;
    if (reset)
        m_Controller.ResetGroundContact();
    CContactBody::RemoveContacts(body, contact);
}
