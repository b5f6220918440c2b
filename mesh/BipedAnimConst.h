#pragma once

#include "core/math/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

class CParamDef;

// The biped animation controller's constants, unpacked from a
// "BipedAnimConst" parameter value.
struct WalkCycleConst
{
    std::string SequenceName;
    float Speed = 0.0f; // positive forward, negative backward
};

struct CustomIdleEntry
{
    int32_t CustomIndex = 0; // into CustomSequences
    float Weight = 0.0f;
};

struct MixLevelConst
{
    std::string HeaderName;
    std::vector<WalkCycleConst> WalkCylces; // in order of speed
    float MinIdleTriggerTime = 0.0f;
    float MaxIdleTriggerTime = 0.0f;
    std::vector<CustomIdleEntry> CustomIdles;
    float MaxBlendAcceleration = 0.0f;
    float BlendClampPercent = 0.0f;
    float MaxSpineTwistMoving = 0.0f;
    float MaxSpineTwistTurning = 0.0f;
    float MaxSpineTilt = 0.0f;
    float MaxTorsoBlendSpeed = 0.0f;
    CVector3 TwistAxis = {0.0f, 0.0f, 0.0f};
    CVector3 TiltAxis = {0.0f, 0.0f, 0.0f};
};

struct CustomSequenceConst
{
    std::string SequenceName;
    bool AllowTilt = false;
    bool AllowTwist = false;
    bool BlendAcrossStates = false;
    bool MixInOutBlend = false;
    int32_t MultiSequenceMode = 0; // biped_rules::EMultiSequenceMode
    float BlendTime = 0.2f;
};

struct BipedAnimConst
{
    std::vector<MixLevelConst> MixLevels;
    float MaxLevelBlendSpeed = 0.0f;
    std::vector<std::string> TorsoNodes;
    std::vector<int32_t> PhysicsStateToBipedLevelMap;
    std::vector<CustomSequenceConst> CustomSequences;

    // The CustomSequences entry of that name (letter case ignored), or -1;
    // an empty name matches nothing.
    int32_t FindCustomSequence(const char* name) const;
};

// The registered "BipedAnimConst" definition. The first call with a
// parameter manager registers, in this order, WalkCycleConst, CustomIdleEntry,
// MixLevelConst (each with its vector), MultiSequenceModeEnum,
// CustomSequenceConst with its vector, and BipedAnimConst. Null without a
// parameter manager.
CParamDef* GetBipedAnimConstDef();

// Unpacks a "BipedAnimConst" value. False, out untouched, for a null value
// or a value of any other definition. An unknown sequence mode reads as
// Single.
bool ReadBipedAnimConst(const CParamDef* def, const void* value, BipedAnimConst& out);
