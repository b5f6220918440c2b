// Seeds of the biped constants fuzz target, written by the parameter
// writer: the record's defaults and a two-level walker with custom
// sequences in every mode.

#include "assets/ParamDef.h"
#include "assets/ParamManager.h"
#include "mesh/BipedAnimConst.h"
#include "tests/fuzz/seeds/SeedWriter.h"

#include <string>

using fuzz_seeds::Bytes;

namespace
{
// Puts records through the parameter writer, so each seed has the form the writer gives it.
// Written creates the default value or parses a text into one, then writes it out; the seed
// function supplies the manager and the record type it needs. The text below also holds numbers
// outside the counts of its lists: custom index 7 beside four custom sequences, and levels 9 and
// -1 beside two levels.
const char* const kWalker = R"(BipedAnimConst = {
    MixLevels = {
        NumElements = 2
        Elem0 = { HeaderName = "stand"
          WalkCylces = { NumElements = 3 Elem0 = { SequenceName = "walk_back" Speed = -1 }
                         Elem1 = { SequenceName = "idle" Speed = 0 } Elem2 = { SequenceName = "walk" Speed = 2 } }
          MinIdleTriggerTime = 1 MaxIdleTriggerTime = 3
          CustomIdles = { NumElements = 2 Elem0 = { CustomIndex = 1 Weight = 2 } Elem1 = { CustomIndex = 7 Weight = 1 } }
          MaxBlendAcceleration = 2 BlendClampPercent = 0.5 MaxSpineTilt = 0.7
          MaxTorsoBlendSpeed = 3 TwistAxis = (0,0,1) TiltAxis = (0,1,0) }
        Elem1 = { HeaderName = "crouch" WalkCylces = { NumElements = 1 Elem0 = { SequenceName = "creep" Speed = 1 } } }
    }
    MaxLevelBlendSpeed = 4
    TorsoNodes = { NumElements = 3 Elem0 = "spine" Elem1 = "neck" Elem2 = "strip_mid" }
    PhysicsStateToBipedLevelMap = { NumElements = 4 Elem0 = 0 Elem1 = 1 Elem2 = 9 Elem3 = -1 }
    CustomSequences = {
        NumElements = 4
        Elem0 = { SequenceName = "jump"
            MultiSequenceMode = Random_Once
        }
        Elem1 = { SequenceName = "shuffle"
            MultiSequenceMode = Random_ForceLoop
        }
        Elem2 = { SequenceName = "wave" MixInOutBlend = true
            MultiSequenceMode = Simultaneous_Parts
        }
        Elem3 = { SequenceName = "sit" BlendAcrossStates = true BlendTime = 0 }
    }
}
)";

// A null text stands for the record's defaults. A text that does not parse as def's type gives an
// empty string.
std::string Written(CParamManager& manager, CParamDef* def, const char* text)
{
    void* value = nullptr;
    std::string written;
    if (text)
    {
        if (manager.ParseAnyParameterText(text, value) != def)
            return written;
    }
    else
        value = def->CreateValue();
    WriteParameterText(def, value, written);
    def->DeleteValue(value);
    return written;
}
} // namespace

FUZZ_SEEDS(BipedAnimConstText)
{
    CParamManager* previous = GetParamManager();
    CParamManager manager;
    manager.RegisterBasicTypes();
    SetParamManager(&manager);
    // The type is fetched after the manager is installed, and must be the one that manager's
    // parser returns, since Written compares the two.
    CParamDef* def = GetBipedAnimConstDef();
    seeds.push_back({"defaults", Bytes(Written(manager, def, nullptr))});
    seeds.push_back({"walker", Bytes(Written(manager, def, kWalker))});
    // The local manager ends with this function, so the global pointer must go back to the earlier
    // one.
    SetParamManager(previous);
}
