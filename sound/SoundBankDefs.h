#pragma once

#include "assets/MultiParamDef.h"

#include <cstdint>

class CParamDef;
class CParamManager;

// Member indices of "SoundBankEntry", in the order they are added.
enum CueMember : uint32_t
{
    kCueName,
    kCueFiles,
    kCueCategory,
    kCueMinRangePercent,
    kCueMaxRange,
    kCueMinConeAngle,
    kCueMaxConeAngle,
    kCueLooping,
    kCue3DEnable,
    kCueVolumeAdjust,
    kCuePitchAdjust,
    kCueLayerID,
    kCueFadeInTime,
    kCueFadeOutTime,
};

// "SoundFileEntry": one candidate file of a cue and its weight.
class CSoundFileEntryDef : public CMultiParamDef
{
public:
    explicit CSoundFileEntryDef(CParamManager& manager);
    void InitValue(void* value) const override;
};

// "SoundBankEntry": one cue; vectors of cues are sorted by "CueName".
class CSoundBankEntryDef : public CMultiParamDef
{
public:
    CSoundBankEntryDef(CParamManager& manager, CParamDef* categoryDef, CParamDef* filesDef);
    void InitValue(void* value) const override;
};

// "SoundBank": the whole bank file.
class CSoundBankDef : public CMultiParamDef
{
public:
    CSoundBankDef(CParamDef* soundsDef);
};

// Registers the bank file's types with the manager once; the "SoundBank"
// type.
CParamDef* RegisterSoundBankTypes(CParamManager& manager);
