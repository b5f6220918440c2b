#pragma once

#include "assets/MultiParamDef.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class CVectorParamDef;

// A body-constants record: its members' types, defaults and help texts in
// one place. Limited numbers, nested records, record vectors and private
// enumerations it makes are its own; the registered basic types are shared.
class CBodyConstRecordDef : public CMultiParamDef
{
public:
    explicit CBodyConstRecordDef(const char* typeName);
    ~CBodyConstRecordDef() override;

    // The members' own initial values, then the defaults listed.
    void InitValue(void* value) const override;

    // A member's data inside a value, by name (letter case ignored); null
    // for a name the record lacks.
    void* MemberData(void* value, const char* name) const;
    const void* MemberData(const void* value, const char* name) const;

protected:
    enum class EType
    {
        kNumber,
        kNumberNonNegative,
        kNumberUnit,
        kInteger,
        kBoolean,
        kString,
        k2DVector,
        k3DVector,
        k4DVector,
        kNumberVector,
        kRecord, // the definition given, owned
        kEnum,   // the definition given, owned
        kSharedEnum,
    };
    void Add(EType type, const char* name, std::initializer_list<float> defaults,
             const char* help = "", CParamDef* def = nullptr, const char* text = nullptr);
    // A vector of records of the definition given; both are owned.
    CVectorParamDef* AddRecordVector(CParamDef* elementDef, const char* name, const char* help);

private:
    struct Default
    {
        uint32_t m_Member;
        EType m_Type;
        std::vector<float> m_Values;
        std::string m_Text;
    };
    std::vector<std::unique_ptr<CParamDef>> m_Owned;
    std::vector<Default> m_Defaults;
};

// "RigidBodyConstants": MaterialType, LinearDamping, AngularDamping,
// MassTotal, LockStrength, GravityScalar (six words).
class CRigidBodyConstDef : public CBodyConstRecordDef
{
public:
    CRigidBodyConstDef();
};

// "SimpleBodyConstants": the five floats of SimpleBodyConstants.
class CSimpleBodyConstDef : public CBodyConstRecordDef
{
public:
    CSimpleBodyConstDef();
};

class CVehicleControlConstDef : public CBodyConstRecordDef
{
public:
    CVehicleControlConstDef();
};

class CEngineConstDef : public CBodyConstRecordDef
{
public:
    CEngineConstDef();
};

// Its Gears start as five gears.
class CTransmissionConstDef : public CBodyConstRecordDef
{
public:
    CTransmissionConstDef();
};

class CWheelConstDef : public CBodyConstRecordDef
{
public:
    CWheelConstDef();
};

// "VehicleConstants": a heavier chassis than a bare rigid body.
class CVehicleConstantsDef : public CBodyConstRecordDef
{
public:
    CVehicleConstantsDef();
    void InitValue(void* value) const override;
};

class CCreatureControlConstDef : public CBodyConstRecordDef
{
public:
    CCreatureControlConstDef();
};

class CCreaturePowerConstDef : public CBodyConstRecordDef
{
public:
    CCreaturePowerConstDef();
};

class CCreatureFrictionConstDef : public CBodyConstRecordDef
{
public:
    CCreatureFrictionConstDef();
};

// ContactOrientType is the "OrientType" enumeration.
class CCreatureContactConstDef : public CBodyConstRecordDef
{
public:
    CCreatureContactConstDef();
};

class CCreatureTransitionConstDef : public CBodyConstRecordDef
{
public:
    CCreatureTransitionConstDef();
};

// One move state; shown as "MoveMode: " and its name.
class CCreatureMoveConstDef : public CBodyConstRecordDef
{
public:
    CCreatureMoveConstDef();
    void AppendDisplayText(const void* value, std::string& text) const override;
};

// "CreatureConstants": starts with one move state, "Walk".
class CCreatureConstantsDef : public CBodyConstRecordDef
{
public:
    CCreatureConstantsDef();
    void InitValue(void* value) const override;
};

// The registered definitions, made and registered on first use (null
// without a parameter manager).
CParamDef* GetRigidBodyConstantsDef();
CParamDef* GetSimpleBodyConstantsDef();
CParamDef* GetVehicleConstantsDef();
void RegisterCreatureConstantsDef();
CParamDef* GetCreatureConstantsDef();

struct CreatureConstants;
// Unpacks a "CreatureConstants" value; false, out untouched, for a value of
// another definition.
bool ReadCreatureConstants(CParamDef* def, const void* value, CreatureConstants& out);
