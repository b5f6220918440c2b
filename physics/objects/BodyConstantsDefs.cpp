/*
 * Describes the tuning of rigid bodies, simple bodies, vehicles and creatures as parameter
 * records, and unpacks a creature's record into plain structs. A record's constructor lists its
 * members through Add or AddRecordVector; Add also notes the default, which InitValue later writes
 * into a raw value. The getters build a record definition on first request and register it with
 * the parameter manager, so later requests find the same one. ReadCreatureConstants goes the other
 * way: it looks members up by name and copies them out, keeping the struct's default where a
 * member is missing. Creature defaults therefore stand both here and in BodyConstants.h and have
 * to be changed together.
 */
#include "physics/objects/BodyConstantsDefs.h"

#include "physics/objects/BodyConstants.h"

#include "assets/ContactMaterials.h"
#include "assets/EnumParamDef.h"
#include "assets/LimitNumberParamDef.h"
#include "assets/ParamManager.h"
#include "assets/StringParamDef.h"
#include "assets/VectorParamDef.h"

#include <cfloat>
#include <cstring>
#include <utility>

namespace
{
// Makes a new enum definition at each call; the caller owns it, and passing it to Add as kEnum
// hands it on to the record.
CParamDef* MakeOrientTypeEnum()
{
    // The names follow the order of kOrientForceVertical (0) to kOrientNoChange (3). ReadMoveState
    // copies the stored integer straight into ContactOrientType, so reordering the names would
    // change what existing numbers select.
    auto* orient = new CEnumParamDef("OrientType");
    for (const char* name : {"Force Vertical", "Pitch Contact", "Roll Contact", "No Change"})
        orient->AddValue(name);
    return orient;
}

// Maps a member type to the name under which its basic definition is looked up; null for types
// past the table, which have no basic definition.
const char* BasicTypeName(int type)
{
    // The numeric value of EType is the index, so the enumerators and this table must keep the
    // same order. Index 3 gives "Integer" and 9 gives "NumberVector"; the first three share
    // "Number".
    static const char* const kNames[] = {"Number",   "Number",      "Number",   "Integer",
                                         "Boolean",  "String",      "2DVector", "3DVector",
                                         "4DVector", "NumberVector"};
    return type < int(sizeof(kNames) / sizeof(kNames[0])) ? kNames[type] : nullptr;
}

// The registered definition of that name, made by make and registered when
// the manager does not know it yet.
template <class Def>
CParamDef* FindOrRegister(const char* name)
{
    // Without a manager nothing is built and the getters return null, which ReadCreatureConstants
    // accepts and answers with false.
    CParamManager* manager = GetParamManager();
    if (!manager)
        return nullptr;
    if (CParamDef* found = manager->FindParamDef(name))
        return found;
    // The constructor looks up basic types by name and drops members whose type is missing. Those
    // types must be known before the first request, since the definition registered here is the
    // one later requests get back.
    auto* def = new Def;
    if (!manager->RegisterParamDef(def))
    {
        // A refused definition still belongs to this function, so it is deleted, and whatever the
        // manager holds under the name is returned instead, possibly null. After a successful
        // registration it must not be deleted here.
        delete def;
        return manager->FindParamDef(name);
    }
    return def;
}
} // namespace

// ---- the shared record machinery

CBodyConstRecordDef::CBodyConstRecordDef(const char* typeName) : CMultiParamDef(typeName) {}

CBodyConstRecordDef::~CBodyConstRecordDef() = default;

// Appends one member and remembers its default for InitValue. The type decides where the member's
// definition comes from: made here for the limited numbers, passed in as def for records and
// enums, looked up by name for the rest. The defaults hold one float per component, so a 3D vector
// takes three; text serves strings.
void CBodyConstRecordDef::Add(EType type, const char* name, std::initializer_list<float> defaults,
                              const char* help, CParamDef* def, const char* text)
{
    CParamDef* member = def;
    switch (type)
    {
    // The limits live in the definition, not in the value, so each limited member gets a
    // definition of its own, kept in m_Owned. The def argument is not used for these types.
    case EType::kNumberNonNegative:
        member = new CLimitNumberParamDef(0.0f, FLT_MAX);
        m_Owned.emplace_back(member);
        break;
    case EType::kNumberUnit:
        member = new CLimitNumberParamDef(0.0f, 1.0f);
        m_Owned.emplace_back(member);
        break;
    // The caller passes a freshly allocated definition and gives it up here; it must not hand the
    // same one to a second member.
    case EType::kRecord:
    case EType::kEnum:
        m_Owned.emplace_back(def);
        break;
    // A shared enum belongs to someone else, so it stays out of m_Owned; otherwise the record
    // would claim a definition that other users still point to.
    case EType::kSharedEnum:
        break;
    default:
        member = FindParamDefByName(BasicTypeName(int(type)));
        break;
    }
    if (!member)
        return; // a basic type is missing: the record cannot hold this member
    AddMember(member, name, help, 0);
    // The member just added is the last one, hence count minus one: the third successful Add
    // stores index 2. Members skipped above leave no entry, so indices and members stay matched. A
    // null text becomes an empty string because std::string cannot be built from null.
    m_Defaults.push_back({GetNumMembers(nullptr) - 1, type, defaults, text ? text : ""});
}

// Adds a member that is a list of records and takes ownership of elementDef. The vector's
// definition refers to the element's, so both are kept in m_Owned for the life of the record. No
// default is noted: a derived InitValue adds starting elements where a record needs them, as
// CCreatureConstantsDef does.
CVectorParamDef* CBodyConstRecordDef::AddRecordVector(CParamDef* elementDef, const char* name,
                                                      const char* help)
{
    m_Owned.emplace_back(elementDef);
    auto* vector = new CVectorParamDef(elementDef);
    m_Owned.emplace_back(vector);
    AddMember(vector, name, help, 0);
    return vector;
}

// Fills a value with the defaults noted by Add. The base initialises the value first, because the
// strings and vectors written below need members that are already set up.
void CBodyConstRecordDef::InitValue(void* value) const
{
    CMultiParamDef::InitValue(value);
    for (const Default& d : m_Defaults)
    {
        void* at = GetMemberData(value, d.m_Member);
        switch (d.m_Type)
        {
        // Defaults are noted as floats whatever the type, so integers and enum choices are
        // converted back here. An empty list gives 0.
        case EType::kInteger:
        case EType::kEnum:
        case EType::kSharedEnum:
            ParamStore(at, int32_t(d.m_Values.empty() ? 0.0f : d.m_Values[0]));
            break;
        // A boolean takes a full 32-bit word in the value, holding 0 or 1; RecordReader::Flag
        // reads the same width.
        case EType::kBoolean:
            ParamStore(at, uint32_t(!d.m_Values.empty() && d.m_Values[0] != 0.0f));
            break;
        case EType::kString:
            CStringParamDef::SetText(at, d.m_Text.c_str());
            break;
        // Clearing first makes a repeated InitValue end with just the listed elements instead of
        // appending to the old ones. For "Gears" five passes insert elements 0 to 4 and store 0.5,
        // 0.75, 1, 1.5 and 2.
        case EType::kNumberVector:
        {
            auto* vector = static_cast<CVectorParamDef*>(GetMember(d.m_Member).m_pDef);
            vector->Clear(at);
            for (uint32_t i = 0; i < d.m_Values.size(); ++i)
            {
                vector->InsertElement(at, i);
                ParamStore(vector->GetElement(at, i), d.m_Values[i]);
            }
            break;
        }
        // A nested record has its own definition with its own defaults, so the outer record has
        // nothing to write over it.
        case EType::kRecord:
            break;
        // Numbers and fixed vectors are consecutive floats. "SuspensionDirection" writes 0, 0 and
        // -1 at byte offsets 0, 4 and 8. The list must not be longer than the member has
        // components, or it would run into the next one.
        default:
            for (size_t i = 0; i < d.m_Values.size(); ++i)
                ParamStore(ParamOffset(at, i * sizeof(float)), d.m_Values[i]);
            break;
        }
    }
}

// Finds where a named member lies inside a value; null when the record has no such member,
// including one that Add had to drop.
void* CBodyConstRecordDef::MemberData(void* value, const char* name) const
{
    const int32_t index = FindMember(name);
    return index < 0 ? nullptr : GetMemberData(value, uint32_t(index));
}

const void* CBodyConstRecordDef::MemberData(const void* value, const char* name) const
{
    // The cast selects the overload above; without it this function would call itself forever. The
    // result is const again for the caller.
    return MemberData(const_cast<void*>(value), name);
}

// ---- the records

CRigidBodyConstDef::CRigidBodyConstDef() : CBodyConstRecordDef("RigidBodyConstants")
{
    // The material enum comes from the contact materials, hence the shared type: this record uses
    // it without owning it.
    Add(EType::kSharedEnum, "MaterialType", {0.0f}, "", GetMaterialEnumDef());
    Add(EType::kNumberNonNegative, "LinearDamping", {0.05f}, "");
    Add(EType::kNumberNonNegative, "AngularDamping", {0.05f}, "");
    Add(EType::kNumberNonNegative, "MassTotal", {100.0f}, "");
    Add(EType::kNumberNonNegative, "LockStrength", {0.0f}, "");
    Add(EType::kNumberNonNegative, "GravityScalar", {1.0f}, "");
}

// The five members are plain numbers in the order of the SimpleBodyConstants struct, with the same
// defaults. That struct mirrors the record's layout, so a member added, removed or moved here
// needs the same change there.
CSimpleBodyConstDef::CSimpleBodyConstDef() : CBodyConstRecordDef("SimpleBodyConstants")
{
    Add(EType::kNumber, "Friction", {0.2f}, "");
    Add(EType::kNumber, "Restitution", {0.5f}, "");
    Add(EType::kNumber, "Damping", {0.05f}, "");
    Add(EType::kNumber, "Mass", {20.0f}, "");
    Add(EType::kNumber, "GravityScalar", {1.0f}, "");
}

// A creature's control record uses the type name "ControlConstants" too. Neither is requested by
// that name here; each is reached through the record that contains it.
CVehicleControlConstDef::CVehicleControlConstDef() : CBodyConstRecordDef("ControlConstants")
{
    Add(EType::kNumberNonNegative, "MaxTurnRadians", {1.2f}, "Maximum Wheel Turning Angle.");
    Add(EType::k4DVector, "TurnLimiterCurve", {1.0f, 1.0f, 1.0f, 1.0f},
        "Limit the max turning amount of the wheels using a 4 point function from zero to "
        "TopSpeedKPH (in transmission params).Set the value to 1.0 to get the maximum turn amount "
        "in the wheels.");
    Add(EType::kNumberNonNegative, "KeyboardTurnRate", {1.0f}, "Keyboard Turn rate.");
    Add(EType::kNumberNonNegative, "KeyboardTurnRecoveryRate", {2.0f},
        "Keyboard Turn recovery rate.");
    Add(EType::kNumberNonNegative, "KeyboardThrottleRampRate", {1.0f},
        "Keyboard time to max throttle.");
    Add(EType::kNumberNonNegative, "JoyInitialTurnRampSlope", {0.6f}, "");
    Add(EType::kNumberNonNegative, "JoyInitialTRSInputLevel", {0.5f}, "");
}

// Torque is given at OptRPM, so it needs scaling factors at the two ends alone, while resistance
// has a factor at all three speeds. The factors are limited to 0 to 1.
CEngineConstDef::CEngineConstDef() : CBodyConstRecordDef("EngineConstants")
{
    Add(EType::kNumberNonNegative, "Torque", {800.0f}, "Maximum Engine Power (at optimum RPM).");
    Add(EType::kNumberNonNegative, "MinRPM", {1000.0f}, "Minimum RPM");
    Add(EType::kNumberNonNegative, "OptRPM", {4000.0f}, "Optimum RPM");
    Add(EType::kNumberNonNegative, "MaxRPM", {6000.0f}, "Maximum RPM");
    Add(EType::kNumberUnit, "TorqueFactorAtMinRPM", {1.0f}, "Percentage Max Torque at MinRPM");
    Add(EType::kNumberUnit, "TorqueFactorAtMaxRPM", {1.0f}, "Percentage Max Torque at MaxRPM");
    Add(EType::kNumberUnit, "ResistanceFactorAtMinRPM", {0.0f}, "Resistance Factor at MinRPM");
    Add(EType::kNumberUnit, "ResistanceFactorAtOptRPM", {0.0f}, "Resistance Factor at OptRPM");
    Add(EType::kNumberUnit, "ResistanceFactorAtMaxRPM", {0.0f}, "Resistance Factor at MaxRPM");
}

CTransmissionConstDef::CTransmissionConstDef() : CBodyConstRecordDef("TransmissionConstants")
{
    Add(EType::kNumberNonNegative, "DownshiftRPM", {3000.0f},
        "If the RPM gets below this point, we downshift.");
    Add(EType::kNumberNonNegative, "UpshiftRPM", {5000.0f},
        "If the RPM gets above this point, we upshift.");
    Add(EType::kNumberNonNegative, "TopSpeedKPH", {200.0f},
        "Top Speed in KPH - this is used to calculate the primary transmission ratio, which is a "
        "scalar for all the gear ratios. A gear ratio of 1 will have the engine running at maxRPM "
        "at this top speed.");
    Add(EType::kNumberNonNegative, "ClutchDelayTime", {0.0f}, "Simulate a delay for shifting");
    Add(EType::kNumberNonNegative, "ReverseGearRatio", {0.75f},
        "Gear ratio (relative to primary) for reverse.");
    // The number of gears is the length of this list, so a record can hold more or fewer than the
    // five default ones.
    Add(EType::kNumberVector, "Gears", {0.5f, 0.75f, 1.0f, 1.5f, 2.0f},
        "An Array of gears and their gear ratios (relative to the primary)");
}

CWheelConstDef::CWheelConstDef() : CBodyConstRecordDef("WheelConstants")
{
    // The default is written as a float like the others and stored as an integer by InitValue.
    Add(EType::kInteger, "AxleNumber", {0.0f},
        "Axle number for this wheel, starting with zero in the front.");
    Add(EType::kNumberNonNegative, "Radius", {0.4f}, "Wheel Collision Radius");
    Add(EType::kNumberNonNegative, "Width", {0.2f}, "Wheel Collision Width");
    Add(EType::kNumberNonNegative, "Mass", {8.0f}, "Wheel Mass");
    Add(EType::kNumberNonNegative, "Friction", {2.0f},
        "Wheel Friction, controls surface grip and thus maximum allowable acceleration, as well as "
        "skidding and cornering. Values typically between 1.0 and 2.0");
    Add(EType::kNumberUnit, "Drag", {0.05f},
        "Drag - rolling friction in the spinning of the wheels.");
    Add(EType::k3DVector, "ChassisAttachPoint", {0.0f, 0.0f, 0.0f},
        "Position of the top of the wheel at its highest point. Must be inside the chassis. This "
        "is specified in chassis coordinates. ");
    // The default points straight down the chassis Z axis with length 1.
    Add(EType::k3DVector, "SuspensionDirection", {0.0f, 0.0f, -1.0f},
        "Direction of wheel suspension down from the wheel attach point. This is specified in "
        "Chassis Coordinates.");
    Add(EType::kNumberNonNegative, "MaxExtension", {0.35f}, "Max Shock Extension");
    Add(EType::kNumberNonNegative, "ShockStrength", {50.0f}, "Shock Strength");
    Add(EType::kNumberNonNegative, "DampingCompression", {3.0f},
        "Damping value when shocks come together. Small values tend to oscillate.");
    Add(EType::kNumberNonNegative, "DampingExtension", {3.0f},
        "Damping value when shocks separate. Small values tend to oscillate.");
    Add(EType::kNumberNonNegative, "MaxBrakingTorque", {1200.0f}, "Max Braking Torque.");
    Add(EType::kBoolean, "HandbrakeEnable", {1.0f}, "Is this wheel connected to the handbrake?");
    Add(EType::kNumberNonNegative, "EngineTorqueScalar", {1.0f},
        "Is this wheel powered by the engine? (2WD vs 4WD).");
    Add(EType::kNumberNonNegative, "SteerDirectionMultiplier", {1.0f},
        "1.0 == full steering. 0 == fixed. -1.0 == opposite direction.");
}

// Nests four records and a list of wheels. The chassis gets its own rigid-body definition rather
// than the registered one, because a kRecord member is owned by the record it is added to.
CVehicleConstantsDef::CVehicleConstantsDef() : CBodyConstRecordDef("VehicleConstants")
{
    Add(EType::kRecord, "ChassisBody", {}, "", new CRigidBodyConstDef);
    Add(EType::kRecord, "ControlConstants", {}, "", new CVehicleControlConstDef);
    Add(EType::kRecord, "EngineConstants", {}, "", new CEngineConstDef);
    Add(EType::kRecord, "TransmissionConstants", {}, "", new CTransmissionConstDef);
    AddRecordVector(new CWheelConstDef, "Wheels", "");
}

// Gives the chassis a starting mass of 750 in place of the 100 listed by CRigidBodyConstDef. The
// base call has to come first, or it could overwrite the 750 with the general default. No wheel is
// added here.
void CVehicleConstantsDef::InitValue(void* value) const
{
    CBodyConstRecordDef::InitValue(value);
    const int32_t chassis = FindMember("ChassisBody");
    if (chassis < 0)
        return;
    // The cast holds because the constructor adds a CRigidBodyConstDef under this name; changing
    // that member's type means changing this line.
    auto* rigid = static_cast<CBodyConstRecordDef*>(GetMember(uint32_t(chassis)).m_pDef);
    if (void* mass = rigid->MemberData(GetMemberData(value, uint32_t(chassis)), "MassTotal"))
        ParamStore(mass, 750.0f);
}

CCreatureControlConstDef::CCreatureControlConstDef() : CBodyConstRecordDef("ControlConstants")
{
    Add(EType::k3DVector, "MoveInputRampRate", {0.0f, 0.0f, 0.0f},
        "If non-zero, treat movement inputs as deltas (Forward/Back, Left/Right, Up/Down)");
    Add(EType::kNumberUnit, "AirInputScalar", {0.0f},
        "How much to scale movement control when in air.");
    // The three input scalars are separate 2D members here but become the three rows of
    // InputScalar in CreatureMoveConstants, in this order.
    Add(EType::k2DVector, "InputScalarForwardBack", {1.0f, 1.0f},
        "Scale movement input in individual directions");
    Add(EType::k2DVector, "InputScalarLeftRight", {1.0f, 1.0f},
        "Scale movement input in individual directions");
    Add(EType::k2DVector, "InputScalarUpDown", {0.0f, 0.0f},
        "Scale movement input in individual directions");
    Add(EType::k2DVector, "RotationalAcceleration", {100.0f, 50.0f},
        "Rotational Acceleration, (left/right, up/down)");
    Add(EType::k2DVector, "MaxRotationalSpeed", {15.0f, 5.0f},
        "Max Rotation Speed, (left/right, up/down)");
    Add(EType::kNumber, "PitchMaxValue", {1.2f}, "Pitch Max Value.");
    Add(EType::kNumber, "RollFactor", {0.0f}, "Roll Angle, scaled by turning velocity.");
    Add(EType::k4DVector, "TurnSpeedCurve", {1.0f, 1.0f, 1.0f, 1.0f},
        "Scale MaxRotationalSpeed and RotationalAcceleration with the creature's current "
        "speed.(use 4 values like control points on a curve.The first value corresponds to zero "
        "speed, the last value corresponds to MaxSpeedEnd.)");
}

// Speed and slope each have a Begin and an End: full acceleration up to the first, none from the
// second on. The defaults give 16 to 20 m/s and 0.6 to 0.7 radians, about 34 to 40 degrees.
CCreaturePowerConstDef::CCreaturePowerConstDef() : CBodyConstRecordDef("PowerConstants")
{
    Add(EType::k3DVector, "PowerAxisScalar", {1.0f, 1.0f, 0.0f},
        "Axis in which the power can be applied (forward/back, left/right, up/down).");
    Add(EType::kNumberNonNegative, "AccelForce", {40.0f}, "Acceleration in m/s2");
    Add(EType::kNumberUnit, "AutoDecelerateFactor", {1.0f},
        "Percentage of our accel force to use if our input level is less than our current speed.");
    Add(EType::kNumberNonNegative, "MaxSpeedBegin", {16.0f},
        "Max speed up to which we apply full acceleration, in m/s");
    Add(EType::kNumberNonNegative, "MaxSpeedEnd", {20.0f},
        "Max speed where no acceleration is applied, in m/s");
    Add(EType::kNumberNonNegative, "ContactAngleFactorBegin", {0.6f},
        "Max contact angle (in radians) up to which we apply full acceleration, (.78 is a 45 "
        "degree slope).");
    Add(EType::kNumberNonNegative, "ContactAngleFactorEnd", {0.7f},
        "Max slope where no acceleration is applied, (.78 is a 45 degree slope).This should be "
        "placed above the static friction so that the character slides back down to a level where "
        "power can be regained.");
}

CCreatureFrictionConstDef::CCreatureFrictionConstDef() : CBodyConstRecordDef("FrictionConstants")
{
    Add(EType::kNumberNonNegative, "ViscousDragAir", {0.02f},
        "Drag which is always applied and proportional to velocity. 0 -> no drag, 1 -> stop in a "
        "second");
    Add(EType::kNumberNonNegative, "ViscousDragGroundFront", {0.02f},
        "Drag applied proportional to velocity in the forward direction when on the ground. 0 -> "
        "no drag, 1 -> stop in a second.");
    Add(EType::kNumberNonNegative, "ViscousDragGroundSide", {0.02f},
        "Drag applied proportional to velocity in the side direction when on the ground. 0 -> no "
        "drag, 1 -> stop in a second.");
    Add(EType::kNumberUnit, "ContactFrictionFactor", {0.0f},
        "0 -> preserve velocity after contact, 1.0 -> loose all velocity in the contact "
        "direction.");
}

CCreatureContactConstDef::CCreatureContactConstDef() : CBodyConstRecordDef("ContactConstants")
{
    Add(EType::kNumberNonNegative, "ContactValidTime", {0.3f},
        "Time in which the contact normal remains valid.");
    // The default 0 is "Force Vertical". The enum is made for this record alone, so it is passed
    // as kEnum and owned, unlike the material enum.
    Add(EType::kEnum, "ContactOrientType", {0.0f}, "Method of snapping ourselves to the ground.",
        MakeOrientTypeEnum());
    Add(EType::kNumberNonNegative, "OrientationBlendBuffer", {0.0f},
        "How large of a buffer (in time) to average contact orientations across to smooth out the "
        "bumps.");
    Add(EType::kNumberNonNegative, "MaxGroundAngleThreshold", {0.8f},
        "Maximum angle (radians) from up vector that upon immediate contact that we will blend "
        "into. I.e. we may not want to immediately stick to a wall if we are going along the "
        "flats.");
    Add(EType::kNumberNonNegative, "MaxBlendTransitionAngle", {0.0f},
        "Allows the character to blend into angles above the MaxSlopeThreshold if it follows "
        "smooth transition angles (in radians) to get there.");
    Add(EType::kNumberNonNegative, "PrecontactDistanceCheck", {0.0f},
        "Allows mesh to start blending into the ground before contact is actually made.");
    Add(EType::k3DVector, "RefPointsRaytraceDist", {0.0f, 0.0f, 0.0f},
        "Allows more accurate snapping to the ground by ratracing reference points in the mesh. "
        "(forward/back, left/right, down)");
    Add(EType::kBoolean, "ApplyPitchToMesh", {0.0f}, "Orient the mesh using the pitch value");
}

CCreatureTransitionConstDef::CCreatureTransitionConstDef()
    : CBodyConstRecordDef("TransitionConstants")
{
    Add(EType::k3DVector, "InitialImpulse", {0.0f, 0.0f, 0.0f},
        "Initial velocity boost applied when this state is set. Specify m/s in local "
        "coordinates.For example, use this for a lunge, jump, or other special-move type "
        "sequence.");
    Add(EType::kNumber, "BlendTime", {0.0f},
        "Time over which to blend parameters from last movement state. This may help smooth out "
        "bumps if they happen at state transitions.");
    // A plain number, because a non-positive duration means an open-ended state and the default is
    // -1; a non-negative limit would shut that out.
    Add(EType::kNumber, "Duration", {-1.0f},
        "Default Length of this movement state. If the length is arbitrary, use a non-positive "
        "number.");
    Add(EType::k4DVector, "PowerScalarCurve", {1.0f, 1.0f, 1.0f, 1.0f},
        "Use 4 values to specify control points on a curve over the Duration of the "
        "state.Accelerations are scaled by this amount over time. Use this to vary the power of "
        "motion over time.");
    Add(EType::k4DVector, "InputScalarCurve", {1.0f, 1.0f, 1.0f, 1.0f},
        "Use 4 values to specify control points on a curve over the Duration of the state.Input is "
        "scaled by this amount. Use this to lock out input for parts of the motion to make the "
        "creature move in a predefined manner.");
}

// One move state, split into five nested records. ReadMoveState asks for them by the member names
// given here, such as "Control", not by their type names; renaming one without the other would
// leave the struct's defaults in place with no error.
CCreatureMoveConstDef::CCreatureMoveConstDef() : CBodyConstRecordDef("CreatureMoveConstants")
{
    // A string's default travels in the last argument; the float list stays empty and InitValue
    // does not look at it.
    Add(EType::kString, "Name", {},
        "A Name for this movement mode. The default implementation of a creature will attempt to "
        "play an animation of the same name whenever the movement mode is entered. Most of the "
        "move mode transitions and animation however will be handled by code. ",
        nullptr, "Walk");
    Add(EType::kRecord, "Control", {}, "Control related parameters.", new CCreatureControlConstDef);
    Add(EType::kRecord, "Power", {}, "Power related parameters.", new CCreaturePowerConstDef);
    Add(EType::kRecord, "Friction", {}, "Friction related parameters.",
        new CCreatureFrictionConstDef);
    Add(EType::kRecord, "Contact", {}, "Contact related parameters.", new CCreatureContactConstDef);
    Add(EType::kRecord, "Transition", {}, "Movemode state transition related parameters.",
        new CCreatureTransitionConstDef);
}

// Appends to the text rather than replacing it. A default state adds "MoveMode: Walk"; without a
// "Name" member just the prefix is added.
void CCreatureMoveConstDef::AppendDisplayText(const void* value, std::string& text) const
{
    text += "MoveMode: ";
    if (const void* name = MemberData(value, "Name"))
        text += CStringParamDef::GetText(name);
}

CCreatureConstantsDef::CCreatureConstantsDef() : CBodyConstRecordDef("CreatureConstants")
{
    Add(EType::kNumberNonNegative, "GravityScalar", {2.0f},
        "Scalar to the world gravity (usually set to -9.8 in the Z. Set higher than 1.0 for a "
        "'heavier and faster' feel, and lower than 1.0 for a 'feathery and slower' feel.Warning: "
        "This parameter will have widescale behavior changes.");
    Add(EType::kNumberNonNegative, "Mass", {100.0f},
        "This parameter only has an affect when we react with other bodies. A larger mass will "
        "tend to push something else out of the way. Use a reasonable value, i.e. 100 Kg");
    Add(EType::kBoolean, "ApplyRotationsToCollisionBody", {0.0f},
        "Orient the collision body using rotations");
    Add(EType::kInteger, "InitialMoveState", {0.0f},
        "Which of the following move states do we start at?");
    AddRecordVector(
        new CCreatureMoveConstDef, "MoveStates",
        "An Array of all possible move states this creature can enter. Move states can represent "
        "anything from walking, running, sneaking, to special moves, like jumps and lunge attacks, "
        "or even reactions like crashing or getting hit. Move states are independent of "
        "constraints, such as following paths, going up ladders, or climbing walls. Animation is "
        "handled on a case-by-case basis, but often, each movestate will have its own animation. ");
}

// Makes sure a creature starts with at least one move state, as the default CreatureConstants
// does.
void CCreatureConstantsDef::InitValue(void* value) const
{
    CBodyConstRecordDef::InitValue(value);
    const int32_t states = FindMember("MoveStates");
    if (states < 0)
        return;
    auto* vector = static_cast<CVectorParamDef*>(GetMember(uint32_t(states)).m_pDef);
    void* at = GetMemberData(value, uint32_t(states));
    // The test for an empty list keeps a state that is already there from gaining a second one
    // beside it.
    if (CVectorParamDef::GetCount(at) == 0)
        vector->InsertElement(at, 0);
}

// ---- registration

CParamDef* GetRigidBodyConstantsDef()
{
    // The name asked for must equal the type name the constructor passes to its base. If they
    // differed, the lookup would miss the registered definition and each call would build another.
    return FindOrRegister<CRigidBodyConstDef>("RigidBodyConstants");
}

CParamDef* GetSimpleBodyConstantsDef()
{
    return FindOrRegister<CSimpleBodyConstDef>("SimpleBodyConstants");
}

// The first call builds the whole tree, including the nested chassis, engine and wheel
// definitions, before the top one is registered.
CParamDef* GetVehicleConstantsDef()
{
    return FindOrRegister<CVehicleConstantsDef>("VehicleConstants");
}

// Makes the definition known by name ahead of its use and drops the result. Repeated calls change
// nothing, since a known definition is found first.
void RegisterCreatureConstantsDef()
{
    FindOrRegister<CCreatureConstantsDef>("CreatureConstants");
}

// Registers on demand as well, so it does not depend on RegisterCreatureConstantsDef having run.
CParamDef* GetCreatureConstantsDef()
{
    return FindOrRegister<CCreatureConstantsDef>("CreatureConstants");
}

// ---- unpacking a creature's record

namespace
{
// Reads members of one record value by name; a missing member leaves the
// destination alone.
struct RecordReader
{
    // Null makes a reader whose member functions leave their destinations alone, so a missing
    // nested record needs no check by the caller. The reader borrows both pointers, which must
    // outlive it.
    const CBodyConstRecordDef* def;
    const void* value;

    // Copies count floats, or none when the member is missing. The count is not compared with the
    // member's size, so it must match the type given to Add: 4 for "TurnSpeedCurve", read at byte
    // offsets 0, 4, 8 and 12.
    void Floats(const char* name, float* out, int count) const
    {
        if (const void* at = def ? def->MemberData(value, name) : nullptr)
            for (int i = 0; i < count; ++i)
                out[i] = ParamLoad<float>(ParamOffset(at, size_t(i) * sizeof(float)));
    }
    void Number(const char* name, float& out) const { Floats(name, &out, 1); }
    // Writes through &out.x, which relies on x, y and z lying next to each other as floats.
    void Vector(const char* name, CVector3& out) const { Floats(name, &out.x, 3); }
    // Serves enum members too, as InitValue stores both as 32-bit integers.
    void Integer(const char* name, int32_t& out) const
    {
        if (const void* at = def ? def->MemberData(value, name) : nullptr)
            out = ParamLoad<int32_t>(at);
    }
    // Tests the whole 32-bit word, so a stored number other than 0 counts as true.
    void Flag(const char* name, bool& out) const
    {
        if (const void* at = def ? def->MemberData(value, name) : nullptr)
            out = ParamLoad<uint32_t>(at) != 0;
    }
    // Steps into a record member and gives a reader for its part of the same value.
    RecordReader Nested(const char* name) const
    {
        const int32_t index = def ? def->FindMember(name) : -1;
        if (index < 0)
            return {nullptr, nullptr};
        // The dynamic_cast yields null when the member is not one of these records, for example a
        // plain number; reads through the result then do nothing.
        return {dynamic_cast<const CBodyConstRecordDef*>(def->GetMember(uint32_t(index)).m_pDef),
                def->MemberData(value, name)};
    }
};

// Fills one move state, which arrives with its defaults so that missing members keep them. The
// definition in state must not be null: the name is read through it directly, without the check
// the reader's functions make.
void ReadMoveState(const RecordReader& state, CreatureMoveConstants& m)
{
    if (const void* name = state.def->MemberData(state.value, "Name"))
        m.Name = CStringParamDef::GetText(name);
    const RecordReader control = state.Nested("Control");
    control.Vector("MoveInputRampRate", m.MoveInputRampRate);
    control.Number("AirInputScalar", m.AirInputScalar);
    // Rows are axes and columns are signs. A left/right pair of 1 and 0.5 becomes
    // InputScalar[1][0] = 1 for positive input and InputScalar[1][1] = 0.5 for negative input.
    control.Floats("InputScalarForwardBack", m.InputScalar[0], 2);
    control.Floats("InputScalarLeftRight", m.InputScalar[1], 2);
    control.Floats("InputScalarUpDown", m.InputScalar[2], 2);
    control.Floats("RotationalAcceleration", m.RotationalAcceleration, 2);
    control.Floats("MaxRotationalSpeed", m.MaxRotationalSpeed, 2);
    control.Number("PitchMaxValue", m.PitchMaxValue);
    control.Number("RollFactor", m.RollFactor);
    control.Floats("TurnSpeedCurve", m.TurnSpeedCurve, 4);
    const RecordReader power = state.Nested("Power");
    power.Vector("PowerAxisScalar", m.PowerAxisScalar);
    power.Number("AccelForce", m.AccelForce);
    power.Number("AutoDecelerateFactor", m.AutoDecelerateFactor);
    power.Number("MaxSpeedBegin", m.MaxSpeedBegin);
    power.Number("MaxSpeedEnd", m.MaxSpeedEnd);
    power.Number("ContactAngleFactorBegin", m.ContactAngleFactorBegin);
    power.Number("ContactAngleFactorEnd", m.ContactAngleFactorEnd);
    const RecordReader friction = state.Nested("Friction");
    friction.Number("ViscousDragAir", m.ViscousDragAir);
    friction.Number("ViscousDragGroundFront", m.ViscousDragGroundFront);
    friction.Number("ViscousDragGroundSide", m.ViscousDragGroundSide);
    friction.Number("ContactFrictionFactor", m.ContactFrictionFactor);
    const RecordReader contact = state.Nested("Contact");
    contact.Number("ContactValidTime", m.ContactValidTime);
    contact.Integer("ContactOrientType", m.ContactOrientType);
    contact.Number("OrientationBlendBuffer", m.OrientationBlendBuffer);
    contact.Number("MaxGroundAngleThreshold", m.MaxGroundAngleThreshold);
    contact.Number("MaxBlendTransitionAngle", m.MaxBlendTransitionAngle);
    contact.Number("PrecontactDistanceCheck", m.PrecontactDistanceCheck);
    contact.Vector("RefPointsRaytraceDist", m.RefPointsRaytraceDist);
    contact.Flag("ApplyPitchToMesh", m.ApplyPitchToMesh);
    const RecordReader transition = state.Nested("Transition");
    transition.Vector("InitialImpulse", m.InitialImpulse);
    transition.Number("BlendTime", m.BlendTime);
    transition.Number("Duration", m.Duration);
    transition.Floats("PowerScalarCurve", m.PowerScalarCurve, 4);
    transition.Floats("InputScalarCurve", m.InputScalarCurve, 4);
}
} // namespace

// Unpacks a creature's record into out. Returns false, leaving out as it was, when the definition
// is null or of another kind or when there is no value.
bool ReadCreatureConstants(CParamDef* def, const void* value, CreatureConstants& out)
{
    auto* record = dynamic_cast<CCreatureConstantsDef*>(def);
    if (!record || !value)
        return false;
    const RecordReader reader{record, value};
    // Collects into a local first, so out is replaced in one step at the end and its former
    // contents do not mix with the new ones.
    CreatureConstants read;
    reader.Number("GravityScalar", read.GravityScalar);
    reader.Number("Mass", read.Mass);
    reader.Flag("ApplyRotationsToCollisionBody", read.ApplyRotationsToCollisionBody);
    reader.Integer("InitialMoveState", read.InitialMoveState);
    // A new CreatureConstants already holds one default state. Without this, a record with two
    // states would give three, the first not from the record.
    read.MoveStates.clear();
    const int32_t index = record->FindMember("MoveStates");
    if (index >= 0)
    {
        // AddRecordVector made this member, so the cast to a vector definition holds; the element
        // type is checked separately on the next line.
        auto* vector = static_cast<CVectorParamDef*>(record->GetMember(uint32_t(index)).m_pDef);
        auto* element = dynamic_cast<CBodyConstRecordDef*>(vector->GetElementDef());
        const void* states = record->MemberData(value, "MoveStates");
        const uint32_t count = CVectorParamDef::GetCount(states);
        // Without an element definition the loop does not run. Together with a record that lists
        // no states, this means true can come with an empty MoveStates, so callers must check its
        // size before using InitialMoveState as an index.
        for (uint32_t i = 0; element && i < count; ++i)
        {
            // The new state is added first, with its defaults, and then filled in place. The
            // reference from back() is used before the next emplace_back, which may move the
            // elements.
            read.MoveStates.emplace_back();
            ReadMoveState({element, vector->GetElement(states, i)}, read.MoveStates.back());
        }
    }
    out = std::move(read);
    return true;
}
