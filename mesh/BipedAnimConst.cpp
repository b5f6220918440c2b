/*
 * Describes the animation constants of a biped to the parameter system and copies stored values
 * into plain structs. GetBipedAnimConstDef registers the record types from the innermost outwards,
 * since a record looks its member types up by name when it is built. ReadBipedAnimConst then walks
 * a value through Reader, which finds members by name as well, so the names used on both sides
 * must agree. A member that cannot be found is skipped without an error on either side, and the
 * struct keeps its default.
 */
#include "mesh/BipedAnimConst.h"

#include "assets/EnumParamDef.h"
#include "assets/MultiParamDef.h"
#include "assets/ParamManager.h"
#include "assets/StringParamDef.h"
#include "assets/VectorParamDef.h"
#include "mesh/BipedAnimRules.h"

#include <strings.h>

namespace
{
// A record whose members are registered types, looked up by name.
class CBipedRecordDef : public CMultiParamDef
{
public:
    using CMultiParamDef::CMultiParamDef;

    void Add(const char* typeName, const char* name, const char* help = "")
    {
        // An unknown type name leaves the member out silently, so member types have to be
        // registered before the record is constructed.
        if (CParamDef* def = FindParamDefByName(typeName))
            AddMember(def, name, help, 0);
    }
};

// One custom sequence entry: sorted by its name, blending in over 0.2 s
// unless told otherwise.
class CCustomSequenceDef : public CBipedRecordDef
{
public:
    CCustomSequenceDef() : CBipedRecordDef("CustomSequenceConst")
    {
        Add("String", "SequenceName");
        Add("Boolean", "AllowTilt", "True to all Up/Down spine tilting with this sequence");
        Add("Boolean", "AllowTwist", "True to all Left/Right spine twisting with this sequence");
        Add("Boolean", "BlendAcrossStates",
            "If true, sequences in anim block will be prefixed by the mixlevel name, and will be "
            "blended smoothly across the mix levels.");
        Add("Boolean", "MixInOutBlend",
            "True to blend back to the previous sequence when this one is finished");
        Add("MultiSequenceModeEnum", "MultiSequenceMode", "Behavior mixing multiple sequences");
        Add("Number", "BlendTime", "Time to blend into this sequence");
        // Looked up after the Add calls because the index exists only once the member has been
        // added.
        SetSortMember(FindMember("SequenceName"));
    }

    void InitValue(void* value) const override
    {
        // The base initialises the record first; storing 0.2 before this call could let the base
        // overwrite the value.
        CMultiParamDef::InitValue(value);
        const int32_t blend = FindMember("BlendTime");
        if (blend >= 0)
            ParamStore(GetMemberData(value, uint32_t(blend)), 0.2f);
    }
};

class CBipedAnimConstDef : public CBipedRecordDef
{
public:
    CBipedAnimConstDef() : CBipedRecordDef("BipedAnimConst")
    {
        Add("MixLevelConstVector", "MixLevels",
            "Levels of animation that share similar animations, for example: stand, crouch, "
            "crawl");
        Add("Number", "MaxLevelBlendSpeed", "Max Blend Speed between mix levels (levels/second)");
        Add("StringVector", "TorsoNodes", "Name of Torso nodes, in heirarchy order");
        Add("IntegerVector", "PhysicsStateToBipedLevelMap",
            "Maps physics move state index to anim mix level index.");
        Add("CustomSequenceConstVector", "CustomSequences", "Additional Animation Sequences.");
    }
};

// The manager's definition of def's name: def registered when it is new,
// else dropped.
CParamDef* Register(CParamManager& manager, CParamDef* def)
{
    // Takes ownership of def: it is deleted when the name is already taken or registration fails.
    // Callers must use the returned pointer, since def may be gone.
    if (CParamDef* found = manager.FindParamDef(def->GetTypeName()))
    {
        delete def;
        return found;
    }
    if (!manager.RegisterParamDef(def))
    {
        delete def;
        return nullptr;
    }
    return def;
}

void RegisterWithVector(CParamManager& manager, CParamDef* record)
{
    // The vector type is built on the registered definition, which may be an earlier one than
    // record. When registration fails there is no vector type either, and record has been deleted.
    if (CParamDef* registered = Register(manager, record))
        Register(manager, new CVectorParamDef(registered));
}

// Reads a record value's members by name; a member the record lacks leaves
// the destination alone.
struct Reader
{
    const CMultiParamDef* def;
    const void* value;

    const void* At(const char* name, const CParamDef** memberDef = nullptr) const
    {
        // A null def is treated as a record without members, so an element whose definition is no
        // record reads as defaults.
        const int32_t index = def ? def->FindMember(name) : -1;
        if (index < 0)
            return nullptr;
        // Left untouched when the member is missing; Elements starts it at null for that reason.
        if (memberDef)
            *memberDef = def->GetMember(uint32_t(index)).m_pDef;
        return def->GetMemberData(const_cast<void*>(value), uint32_t(index));
    }
    void Number(const char* name, float& out) const
    {
        if (const void* at = At(name))
            out = ParamLoad<float>(at);
    }
    void Integer(const char* name, int32_t& out) const
    {
        if (const void* at = At(name))
            out = ParamLoad<int32_t>(at);
    }
    void Flag(const char* name, bool& out) const
    {
        if (const void* at = At(name))
            out = ParamLoad<uint32_t>(at) != 0;
    }
    void Text(const char* name, std::string& out) const
    {
        if (const void* at = At(name))
            out = CStringParamDef::GetText(at);
    }
    void Vector(const char* name, CVector3& out) const
    {
        if (const void* at = At(name))
        {
            // The three components lie as consecutive 4-byte floats, at offsets 0, 4 and 8.
            out.x = ParamLoad<float>(at);
            out.y = ParamLoad<float>(ParamOffset(at, 4));
            out.z = ParamLoad<float>(ParamOffset(at, 8));
        }
    }
    // Calls read(element definition, element value) for each element of a
    // vector member.
    template <class Read>
    void Elements(const char* name, Read read) const
    {
        const CParamDef* memberDef = nullptr;
        const void* at = At(name, &memberDef);
        // The cast gives null for a missing member and for one that is not a vector, so read is
        // not called in either case.
        const auto* vector = dynamic_cast<const CVectorParamDef*>(memberDef);
        if (!at || !vector)
            return;
        const uint32_t count = CVectorParamDef::GetCount(at);
        for (uint32_t i = 0; i < count; ++i)
            read(vector->GetElementDef(), vector->GetElement(at, i));
    }
};

const CMultiParamDef* AsRecord(const CParamDef* def)
{
    return dynamic_cast<const CMultiParamDef*>(def);
}

MixLevelConst ReadMixLevel(const Reader& r)
{
    MixLevelConst level;
    r.Text("HeaderName", level.HeaderName);
    // The spelling has to match the one registered in GetBipedAnimConstDef; changing it on one
    // side would leave the list empty without an error.
    r.Elements("WalkCylces",
               [&level](const CParamDef* def, const void* value)
               {
                   const Reader cycle{AsRecord(def), value};
                   // The entry is added before its members are read, so list positions match the
                   // stored ones even when an element has missing members.
                   WalkCycleConst& c = level.WalkCylces.emplace_back();
                   cycle.Text("SequenceName", c.SequenceName);
                   cycle.Number("Speed", c.Speed);
               });
    r.Number("MinIdleTriggerTime", level.MinIdleTriggerTime);
    r.Number("MaxIdleTriggerTime", level.MaxIdleTriggerTime);
    r.Elements("CustomIdles",
               [&level](const CParamDef* def, const void* value)
               {
                   const Reader idle{AsRecord(def), value};
                   CustomIdleEntry& e = level.CustomIdles.emplace_back();
                   idle.Integer("CustomIndex", e.CustomIndex);
                   idle.Number("Weight", e.Weight);
               });
    r.Number("MaxBlendAcceleration", level.MaxBlendAcceleration);
    r.Number("BlendClampPercent", level.BlendClampPercent);
    r.Number("MaxSpineTwistMoving", level.MaxSpineTwistMoving);
    r.Number("MaxSpineTwistTurning", level.MaxSpineTwistTurning);
    r.Number("MaxSpineTilt", level.MaxSpineTilt);
    r.Number("MaxTorsoBlendSpeed", level.MaxTorsoBlendSpeed);
    r.Vector("TwistAxis", level.TwistAxis);
    r.Vector("TiltAxis", level.TiltAxis);
    return level;
}

CustomSequenceConst ReadCustomSequence(const Reader& r)
{
    CustomSequenceConst entry;
    r.Text("SequenceName", entry.SequenceName);
    r.Flag("AllowTilt", entry.AllowTilt);
    r.Flag("AllowTwist", entry.AllowTwist);
    r.Flag("BlendAcrossStates", entry.BlendAcrossStates);
    r.Flag("MixInOutBlend", entry.MixInOutBlend);
    r.Integer("MultiSequenceMode", entry.MultiSequenceMode);
    // A stored mode outside kSingle to kSimultaneousParts becomes kSingle, so users of the struct
    // get a mode within that range.
    if (entry.MultiSequenceMode < biped_rules::kSingle ||
        entry.MultiSequenceMode > biped_rules::kSimultaneousParts)
        entry.MultiSequenceMode = biped_rules::kSingle;
    r.Number("BlendTime", entry.BlendTime);
    return entry;
}
} // namespace

int32_t BipedAnimConst::FindCustomSequence(const char* name) const
{
    // An empty name is refused, otherwise it would match an entry whose SequenceName is empty.
    if (!name || !*name)
        return -1;
    for (size_t i = 0; i < CustomSequences.size(); ++i)
        if (strcasecmp(CustomSequences[i].SequenceName.c_str(), name) == 0)
            return int32_t(i);
    return -1;
}

CParamDef* GetBipedAnimConstDef()
{
    CParamManager* manager = GetParamManager();
    if (!manager)
        return nullptr;
    // Later calls end here with the definition already registered, without building the member
    // types again.
    if (CParamDef* found = manager->FindParamDef("BipedAnimConst"))
        return found;

    auto* cycle = new CBipedRecordDef("WalkCycleConst");
    cycle->Add("String", "SequenceName");
    cycle->Add("Number", "Speed",
               "Positive value heading forward, negative value heading backward");
    // WalkCycleConst and its vector type have to exist before MixLevelConst is built below. The
    // local pointer is not to be used after this call, because Register may have deleted the
    // record.
    RegisterWithVector(*manager, cycle);

    auto* idle = new CBipedRecordDef("CustomIdleEntry");
    idle->Add("Integer", "CustomIndex", "Index of sequence, which must be in the Custom List");
    idle->Add("Number", "Weight", "Chance to play relative to other sequences in the list");
    RegisterWithVector(*manager, idle);

    auto* level = new CBipedRecordDef("MixLevelConst");
    level->Add("String", "HeaderName");
    level->Add("WalkCycleConstVector", "WalkCylces",
               "Walk Cycles and Idles in order of speed (backward/idle/forward)");
    level->Add("Number", "MinIdleTriggerTime", "Min Time Idle to trigger an Idle Custom Sequence");
    level->Add("Number", "MaxIdleTriggerTime", "Max Time Idle to trigger an Idle Custom Sequence");
    level->Add("CustomIdleEntryVector", "CustomIdles",
               "Custom Idle Sequence (must also appear in the Custom Sequences List)");
    level->Add("Number", "MaxBlendAcceleration",
               "Max acceleration when target walk speed changes (meters/sec2)");
    level->Add("Number", "BlendClampPercent", "0 == all blending, 1 == clamp to discreet cycles.");
    level->Add("Number", "MaxSpineTwistMoving", "Max Allowed Spine Twist Angle");
    level->Add("Number", "MaxSpineTwistTurning", "Max Allowed Spine Twist Angle");
    level->Add("Number", "MaxSpineTilt", "Max Allowed Spine Tilt Angle");
    level->Add("Number", "MaxTorsoBlendSpeed",
               "Max Blend Speed between torso angles (rads/section)");
    level->Add("3DVector", "TwistAxis", "Local Twist Axis in the joint");
    level->Add("3DVector", "TiltAxis", "Local Tilt Axis in the joint");
    RegisterWithVector(*manager, level);

    auto* mode = new CEnumParamDef("MultiSequenceModeEnum");
    // ReadCustomSequence accepts integers from kSingle to kSimultaneousParts; a mode beyond that
    // range needs the check there extended, or it is read as kSingle.
    for (const char* name : {"Single", "Random_Once", "Random_ForceLoop", "Simultaneous_Parts"})
        mode->AddValue(name);
    Register(*manager, mode);

    RegisterWithVector(*manager, new CCustomSequenceDef);
    // Registered last, since it needs the vector types of MixLevelConst and CustomSequenceConst.
    // Null comes back if the manager refuses it.
    return Register(*manager, new CBipedAnimConstDef);
}

bool ReadBipedAnimConst(const CParamDef* def, const void* value, BipedAnimConst& out)
{
    // Tests the class of the definition, not its type name: a record definition of another class
    // is refused even if its members look the same.
    const auto* record = dynamic_cast<const CBipedAnimConstDef*>(def);
    if (!record || !value)
        return false;
    const Reader r{record, value};
    // Filled aside and moved into out at the end, so a false return leaves out untouched and a
    // success replaces its old lists instead of appending to them.
    BipedAnimConst read;
    r.Elements("MixLevels",
               [&read](const CParamDef* element, const void* at) {
                   read.MixLevels.push_back(ReadMixLevel({AsRecord(element), at}));
               });
    r.Number("MaxLevelBlendSpeed", read.MaxLevelBlendSpeed);
    r.Elements("TorsoNodes", [&read](const CParamDef*, const void* at)
               { read.TorsoNodes.emplace_back(CStringParamDef::GetText(at)); });
    // Order matters because the position is the physics move state: with stored values 0, 0, 1,
    // state 2 maps to mix level 1.
    r.Elements("PhysicsStateToBipedLevelMap", [&read](const CParamDef*, const void* at)
               { read.PhysicsStateToBipedLevelMap.push_back(ParamLoad<int32_t>(at)); });
    r.Elements("CustomSequences",
               [&read](const CParamDef* element, const void* at) {
                   read.CustomSequences.push_back(ReadCustomSequence({AsRecord(element), at}));
               });
    out = std::move(read);
    return true;
}
