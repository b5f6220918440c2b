#pragma once

#include "core/math/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

class CParamDef;

// The tuning of a rigid body, as its record definition lays it out: six
// words in this order.
struct RigidBodyConstants
{
    int32_t MaterialType = 0;
    float LinearDamping = 0.05f;
    float AngularDamping = 0.05f;
    float MassTotal = 100.0f;
    float LockStrength = 0.0f;
    float GravityScalar = 1.0f;

    void SetDefaults() { *this = RigidBodyConstants{}; }
};

// One wheel of a vehicle, unpacked from its record; the defaults are the
// record's.
struct WheelConstants
{
    int32_t AxleNumber = 0;
    float Radius = 0.4f;
    float Width = 0.2f;
    float Mass = 8.0f;
    float Friction = 2.0f;
    float Drag = 0.05f;
    CVector3 ChassisAttachPoint = {0.0f, 0.0f, 0.0f};
    CVector3 SuspensionDirection = {0.0f, 0.0f, -1.0f};
    float MaxExtension = 0.35f;
    float ShockStrength = 50.0f;
    float DampingCompression = 3.0f;
    float DampingExtension = 3.0f;
    float MaxBrakingTorque = 1200.0f;
    bool HandbrakeEnable = true;
    float EngineTorqueScalar = 1.0f;
    float SteerDirectionMultiplier = 1.0f;
};

// A vehicle's chassis and wheels, unpacked from its record. The control,
// engine and transmission records stay in the record value.
struct VehicleConstants
{
    RigidBodyConstants ChassisBody = MakeChassisDefaults();
    std::vector<WheelConstants> Wheels;

    static RigidBodyConstants MakeChassisDefaults()
    {
        RigidBodyConstants chassis;
        chassis.MassTotal = 750.0f;
        return chassis;
    }
    void SetDefaults() { *this = VehicleConstants{}; }
};

// Unpack a "RigidBodyConstants" value, or a "VehicleConstants" one; false,
// out untouched, for a value of another definition or none.
bool ReadRigidBodyConstantsValue(CParamDef* def, const void* value, RigidBodyConstants& out);
bool ReadVehicleConstants(CParamDef* def, const void* value, VehicleConstants& out);
// The vehicle as parameter text of the registered "VehicleConstants"
// definition: its chassis and wheels over the record's defaults. False,
// text untouched, without the definition.
bool WriteVehicleConstantsText(const VehicleConstants& constants, std::string& text);
