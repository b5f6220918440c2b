/*
 * Builds the parameter types that describe a bank's text and sets the default values of their
 * members. RegisterSoundBankTypes makes them from the inside out: the category and file entry
 * first, then the file vector, the cue, the sorted cue vector and the bank, since each outer type
 * takes a pointer to its inner one. Members are reached by index afterwards, so the order of the
 * AddMember calls and the indices used in InitValue have to stay in step.
 */
#include "sound/SoundBankDefs.h"

#include "assets/EnumParamDef.h"
#include "assets/ParamManager.h"
#include "assets/VectorParamDef.h"

namespace
{
// The second lookup is needed because the first may run before the basic types are registered; a
// name found at once registers nothing.
CParamDef* BasicType(CParamManager& manager, const char* name)
{
    if (!manager.FindParamDef(name))
        manager.RegisterBasicTypes();
    return manager.FindParamDef(name);
}
} // namespace

CSoundFileEntryDef::CSoundFileEntryDef(CParamManager& manager) : CMultiParamDef("SoundFileEntry")
{
    AddMember(BasicType(manager, "String"), "Filename",
              "Sound filename and path relative to the game executable", 0);
    AddMember(BasicType(manager, "Number"), "Weight", "Weight for random play.", 0);
}

void CSoundFileEntryDef::InitValue(void* value) const
{
    CMultiParamDef::InitValue(value);
    // Index 1 is Weight, the second member added in the constructor. It is stored after the base
    // call so that the default stands over whatever that call left there.
    ParamStore(GetMemberData(value, 1), 1.0f);
}

CSoundBankEntryDef::CSoundBankEntryDef(CParamManager& manager, CParamDef* categoryDef,
                                       CParamDef* filesDef)
    : CMultiParamDef("SoundBankEntry")
{
    // These calls must follow the order of CueMember, whose enumerators serve as indices: LayerID
    // is the twelfth member added and kCueLayerID is 11. A member inserted in the middle needs its
    // enumerator at the same place.
    CParamDef* number = BasicType(manager, "Number");
    CParamDef* boolean = BasicType(manager, "Boolean");
    AddMember(BasicType(manager, "String"), "CueName", "Sound cue trigger name", 0);
    AddMember(filesDef, "Files", "Source files (with variation) that may be played", 0);
    AddMember(categoryDef, "Category", "Category of sound.", 0);
    AddMember(number, "MinRangePercent",
              "Percent of range which full sound is heard -- affects falloff with dist as well.",
              0);
    AddMember(number, "MaxRange", "Max Range in meters for a 3D sound.", 0);
    AddMember(number, "MinConeAngle", "Min Cone Angle in degrees for a 3D sound.", 0);
    AddMember(number, "MaxConeAngle", "Max Cone Angle in degrees for a 3D sound.", 0);
    AddMember(boolean, "Looping", "True if sound is looping.", 0);
    AddMember(boolean, "3DEnable", "True to enable a 3d sound.", 0);
    AddMember(boolean, "VolumeAdjustEnable", "True to enable volume adjustment.", 0);
    AddMember(boolean, "PitchAdjustEnable", "True to enable pitch adjustment.", 0);
    AddMember(BasicType(manager, "Integer"), "LayerID",
              "Unique Layer on which only one sound can play.", 0);
    AddMember(number, "FadeInTime", "Fade-in time for sounds on the same layer", 0);
    AddMember(number, "FadeOutTime", "Fade-out time for sounds on the same layer", 0);
    // Names the key only; the cue vector is sorted because RegisterSoundBankTypes also calls
    // SetSorted on it.
    SetSortMember(kCueName);
}

void CSoundBankEntryDef::InitValue(void* value) const
{
    CMultiParamDef::InitValue(value);
    // Category 0 is "Effects", the first value of the enum, and layer -1 below means no layer. The
    // numbers repeat the initializers of SoundCueInfo, so change both together.
    ParamStore(GetMemberData(value, kCueCategory), int32_t{0});
    ParamStore(GetMemberData(value, kCueMinRangePercent), 0.2f);
    ParamStore(GetMemberData(value, kCueMaxRange), 30.0f);
    ParamStore(GetMemberData(value, kCueMinConeAngle), 360.0f);
    ParamStore(GetMemberData(value, kCueMaxConeAngle), 360.0f);
    ParamStore(GetMemberData(value, kCueLayerID), int32_t{-1});
}

CSoundBankDef::CSoundBankDef(CParamDef* soundsDef) : CMultiParamDef("SoundBank")
{
    AddMember(soundsDef, "Sounds", "Sound Cues and their attributes", 0);
}

CParamDef* RegisterSoundBankTypes(CParamManager& manager)
{
    // Makes repeated calls harmless: the manager's existing type comes back and nothing is built
    // twice.
    if (CParamDef* existing = manager.FindParamDef("SoundBank"))
        return existing;
    auto* category = new CEnumParamDef("SoundCategory");
    // The order gives the category numbers, Effects 0 to Voice 3, which also index the manager's
    // volume table.
    for (const char* name : {"Effects", "Music", "Ambient", "Voice"})
        category->AddValue(name);
    manager.RegisterParamDef(category);
    auto* fileEntry = new CSoundFileEntryDef(manager);
    manager.RegisterParamDef(fileEntry);
    auto* files = new CVectorParamDef(fileEntry);
    manager.RegisterParamDef(files);
    auto* cue = new CSoundBankEntryDef(manager, category, files);
    manager.RegisterParamDef(cue);
    auto* sounds = new CVectorParamDef(cue);
    sounds->SetSorted(true);
    manager.RegisterParamDef(sounds);
    auto* bank = new CSoundBankDef(sounds);
    manager.RegisterParamDef(bank);
    return manager.FindParamDef("SoundBank");
}
