#pragma once

// The tuning of a simple body, as its record definition lays it out: five
// floats in this order.
struct SimpleBodyConstants
{
    float Friction = 0.2f;
    float Restitution = 0.5f;
    float Damping = 0.05f;
    float Mass = 20.0f;
    float GravityScalar = 1.0f;

    void SetDefaults() { *this = SimpleBodyConstants{}; }
};

#include "core/math/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

// Ways a creature's mesh follows the ground (ContactOrientType).
enum : int32_t
{
    kOrientForceVertical = 0,
    kOrientPitchContact = 1,
    kOrientRollContact = 2,
    kOrientNoChange = 3,
};

// One move state of a creature, unpacked from its record; the defaults are
// the record's.
struct CreatureMoveConstants
{
    std::string Name = "Walk";
    // Control
    CVector3 MoveInputRampRate = {0.0f, 0.0f, 0.0f};
    float AirInputScalar = 0.0f;
    // Per local axis (forward/back, left/right, up/down): the scale of
    // positive input, then of negative input.
    float InputScalar[3][2] = {{1.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
    float RotationalAcceleration[2] = {100.0f, 50.0f};
    float MaxRotationalSpeed[2] = {15.0f, 5.0f};
    float PitchMaxValue = 1.2f;
    float RollFactor = 0.0f;
    float TurnSpeedCurve[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Power
    CVector3 PowerAxisScalar = {1.0f, 1.0f, 0.0f};
    float AccelForce = 40.0f;
    float AutoDecelerateFactor = 1.0f;
    float MaxSpeedBegin = 16.0f;
    float MaxSpeedEnd = 20.0f;
    float ContactAngleFactorBegin = 0.6f;
    float ContactAngleFactorEnd = 0.7f;
    // Friction
    float ViscousDragAir = 0.02f;
    float ViscousDragGroundFront = 0.02f;
    float ViscousDragGroundSide = 0.02f;
    float ContactFrictionFactor = 0.0f;
    // Contact
    float ContactValidTime = 0.3f;
    int32_t ContactOrientType = kOrientForceVertical;
    float OrientationBlendBuffer = 0.0f;
    float MaxGroundAngleThreshold = 0.8f;
    float MaxBlendTransitionAngle = 0.0f;
    float PrecontactDistanceCheck = 0.0f;
    CVector3 RefPointsRaytraceDist = {0.0f, 0.0f, 0.0f};
    bool ApplyPitchToMesh = false;
    // Transition
    CVector3 InitialImpulse = {0.0f, 0.0f, 0.0f};
    float BlendTime = 0.0f;
    float Duration = -1.0f;
    float PowerScalarCurve[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float InputScalarCurve[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// A creature's tuning, unpacked from its record.
struct CreatureConstants
{
    float GravityScalar = 2.0f;
    float Mass = 100.0f;
    bool ApplyRotationsToCollisionBody = false;
    int32_t InitialMoveState = 0;
    std::vector<CreatureMoveConstants> MoveStates = std::vector<CreatureMoveConstants>(1);
};
