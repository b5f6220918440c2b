/*
 * Moves rigid-body and vehicle tuning between parameter records, whose members are looked up by
 * name at run time, and plain C++ structs. A small view pairs a record definition with a value in
 * memory, and the read and store helpers go through it one named member at a time. Reading fills a
 * fresh struct that starts from its defaults and hands it over only at the end, so a member the
 * record lacks keeps its default. Writing fills a temporary record value, prints it as text and
 * deletes it. A new member needs a line in both the read and the store helper to survive a round
 * trip.
 */
#include "physics/objects/RigidConstants.h"

#include "assets/ParamManager.h"
#include "assets/VectorParamDef.h"
#include "physics/objects/BodyConstantsDefs.h"

namespace
{
// Members of one record value by name; a member the record lacks is passed
// over, so a reader leaves its destination alone and a writer stores nothing.
struct Record
{
    // Null when the definition is missing or of another kind; At then answers null, which turns
    // the accessors into no-ops.
    const CBodyConstRecordDef* def;
    // Not owned. The read functions cast const away to fill this, so they must use only the
    // loading accessors on it.
    void* value;

    void* At(const char* name) const { return def ? def->MemberData(value, name) : nullptr; }
    // Reads count floats lying side by side from the member's start: for 3, at byte offsets 0, 4
    // and 8. The count is not checked against the member's size, so the caller must pass the right
    // one.
    void Floats(const char* name, float* out, int count) const
    {
        if (const void* at = At(name))
            for (int i = 0; i < count; ++i)
                out[i] = ParamLoad<float>(ParamOffset(at, size_t(i) * sizeof(float)));
    }
    void StoreFloats(const char* name, const float* in, int count) const
    {
        if (void* at = At(name))
            for (int i = 0; i < count; ++i)
                ParamStore(ParamOffset(at, size_t(i) * sizeof(float)), in[i]);
    }
    void Number(const char* name, float& out) const { Floats(name, &out, 1); }
    void StoreNumber(const char* name, float in) const { StoreFloats(name, &in, 1); }
    void Integer(const char* name, int32_t& out) const
    {
        if (const void* at = At(name))
            out = ParamLoad<int32_t>(at);
    }
    void StoreInteger(const char* name, int32_t in) const
    {
        if (void* at = At(name))
            ParamStore(at, in);
    }
    // The record holds a flag as a 32-bit word: any nonzero word reads as true, while StoreFlag
    // writes exactly 1 or 0.
    void Flag(const char* name, bool& out) const
    {
        if (const void* at = At(name))
            out = ParamLoad<uint32_t>(at) != 0;
    }
    void StoreFlag(const char* name, bool in) const
    {
        if (void* at = At(name))
            ParamStore(at, uint32_t(in ? 1 : 0));
    }
    // The view shares the outer value's memory, so storing through it changes the outer record. A
    // member that is not a body record gives a null definition, which makes the view as inert as
    // one for a missing member.
    Record Nested(const char* name) const
    {
        const int32_t index = def ? def->FindMember(name) : -1;
        if (index < 0)
            return {nullptr, nullptr};
        return {dynamic_cast<const CBodyConstRecordDef*>(def->GetMember(uint32_t(index)).m_pDef),
                At(name)};
    }
    // Answers only the list's definition; the list itself comes from At with the same name, and
    // callers need both.
    const CVectorParamDef* Vector(const char* name) const
    {
        const int32_t index = def ? def->FindMember(name) : -1;
        if (index < 0)
            return nullptr;
        return dynamic_cast<const CVectorParamDef*>(def->GetMember(uint32_t(index)).m_pDef);
    }
};

void ReadRigid(const Record& r, RigidBodyConstants& out)
{
    r.Integer("MaterialType", out.MaterialType);
    r.Number("LinearDamping", out.LinearDamping);
    r.Number("AngularDamping", out.AngularDamping);
    r.Number("MassTotal", out.MassTotal);
    r.Number("LockStrength", out.LockStrength);
    r.Number("GravityScalar", out.GravityScalar);
}

void StoreRigid(const Record& r, const RigidBodyConstants& in)
{
    r.StoreInteger("MaterialType", in.MaterialType);
    r.StoreNumber("LinearDamping", in.LinearDamping);
    r.StoreNumber("AngularDamping", in.AngularDamping);
    r.StoreNumber("MassTotal", in.MassTotal);
    r.StoreNumber("LockStrength", in.LockStrength);
    r.StoreNumber("GravityScalar", in.GravityScalar);
}

void ReadWheel(const Record& r, WheelConstants& w)
{
    r.Integer("AxleNumber", w.AxleNumber);
    r.Number("Radius", w.Radius);
    r.Number("Width", w.Width);
    r.Number("Mass", w.Mass);
    r.Number("Friction", w.Friction);
    r.Number("Drag", w.Drag);
    // Passing the address of x relies on the vector keeping x, y and z next to each other.
    r.Floats("ChassisAttachPoint", &w.ChassisAttachPoint.x, 3);
    r.Floats("SuspensionDirection", &w.SuspensionDirection.x, 3);
    r.Number("MaxExtension", w.MaxExtension);
    r.Number("ShockStrength", w.ShockStrength);
    r.Number("DampingCompression", w.DampingCompression);
    r.Number("DampingExtension", w.DampingExtension);
    r.Number("MaxBrakingTorque", w.MaxBrakingTorque);
    r.Flag("HandbrakeEnable", w.HandbrakeEnable);
    r.Number("EngineTorqueScalar", w.EngineTorqueScalar);
    r.Number("SteerDirectionMultiplier", w.SteerDirectionMultiplier);
}

void StoreWheel(const Record& r, const WheelConstants& w)
{
    r.StoreInteger("AxleNumber", w.AxleNumber);
    r.StoreNumber("Radius", w.Radius);
    r.StoreNumber("Width", w.Width);
    r.StoreNumber("Mass", w.Mass);
    r.StoreNumber("Friction", w.Friction);
    r.StoreNumber("Drag", w.Drag);
    r.StoreFloats("ChassisAttachPoint", &w.ChassisAttachPoint.x, 3);
    r.StoreFloats("SuspensionDirection", &w.SuspensionDirection.x, 3);
    r.StoreNumber("MaxExtension", w.MaxExtension);
    r.StoreNumber("ShockStrength", w.ShockStrength);
    r.StoreNumber("DampingCompression", w.DampingCompression);
    r.StoreNumber("DampingExtension", w.DampingExtension);
    r.StoreNumber("MaxBrakingTorque", w.MaxBrakingTorque);
    r.StoreFlag("HandbrakeEnable", w.HandbrakeEnable);
    r.StoreNumber("EngineTorqueScalar", w.EngineTorqueScalar);
    r.StoreNumber("SteerDirectionMultiplier", w.SteerDirectionMultiplier);
}
} // namespace

bool ReadRigidBodyConstantsValue(CParamDef* def, const void* value, RigidBodyConstants& out)
{
    // The cast doubles as the type check, and a null definition fails it too.
    auto* record = dynamic_cast<CRigidBodyConstDef*>(def);
    if (!record || !value)
        return false;
    RigidBodyConstants read;
    ReadRigid({record, const_cast<void*>(value)}, read);
    out = read;
    return true;
}

bool ReadVehicleConstants(CParamDef* def, const void* value, VehicleConstants& out)
{
    auto* record = dynamic_cast<CVehicleConstantsDef*>(def);
    if (!record || !value)
        return false;
    const Record vehicle{record, const_cast<void*>(value)};
    VehicleConstants read;
    // Without a "ChassisBody" member the chassis keeps its vehicle defaults, so MassTotal stays
    // 750 and not the 100 of a plain rigid body.
    ReadRigid(vehicle.Nested("ChassisBody"), read.ChassisBody);
    const CVectorParamDef* wheels = vehicle.Vector("Wheels");
    const void* list = vehicle.At("Wheels");
    auto* element = wheels ? dynamic_cast<CBodyConstRecordDef*>(wheels->GetElementDef()) : nullptr;
    // A missing list, or one whose elements are not body records, counts as no wheels and does not
    // fail the read.
    const uint32_t count = element && list ? CVectorParamDef::GetCount(list) : 0;
    read.Wheels.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        ReadWheel({element, wheels->GetElement(list, i)}, read.Wheels[i]);
    out = std::move(read);
    return true;
}

bool WriteVehicleConstantsText(const VehicleConstants& constants, std::string& text)
{
    auto* def = dynamic_cast<CVehicleConstantsDef*>(GetVehicleConstantsDef());
    if (!def)
        return false;
    // Created after the only early return, so the single DeleteValue at the end is enough to free
    // it.
    void* value = def->CreateValue();
    const Record vehicle{def, value};
    StoreRigid(vehicle.Nested("ChassisBody"), constants.ChassisBody);
    const CVectorParamDef* wheels = vehicle.Vector("Wheels");
    void* list = vehicle.At("Wheels");
    auto* element = wheels ? dynamic_cast<CBodyConstRecordDef*>(wheels->GetElementDef()) : nullptr;
    if (element && list)
    {
        // Drops whatever wheels the new value starts with; otherwise they would follow the
        // inserted ones into the text.
        wheels->Clear(list);
        for (uint32_t i = 0; i < constants.Wheels.size(); ++i)
        {
            // Index i equals the current length, so each insertion appends. The element is looked
            // up afterwards because its slot does not exist before.
            wheels->InsertElement(list, i);
            StoreWheel({element, wheels->GetElement(list, i)}, constants.Wheels[i]);
        }
    }
    WriteParameterText(def, value, text);
    def->DeleteValue(value);
    return true;
}
