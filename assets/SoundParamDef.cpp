#include "assets/SoundParamDef.h"

#include "core/Serialize.h"
#include "sound/SoundMan.h"

#include <algorithm>
#include <climits>

CSoundParamDef::CSoundParamDef() : CParamDef(kTypeSound, "Sound") {}

const char* CSoundParamDef::GetSoundNameText(int32_t soundId)
{
    CSoundMan* soundMan = GetSoundMan();
    const char* name = soundMan ? soundMan->GetCueName(soundId) : nullptr;
    return name ? name : "Invalid Sound";
}

int32_t CSoundParamDef::FindSound(const char* name)
{
    CSoundMan* soundMan = GetSoundMan();
    return soundMan && name ? soundMan->FindCue(name) : -1;
}

uint32_t CSoundParamDef::GetDataSize() const
{
    return 4;
}

void CSoundParamDef::InitValue(void* value) const
{
    ParamStore<int32_t>(value, -1);
}

void CSoundParamDef::WriteValueText(void* value, std::string& text, int) const
{
    text += GetSoundNameText(ParamLoad<int32_t>(value));
}

void CSoundParamDef::ReadValueText(void* value, const char* text) const
{
    ParamStore(value, FindSound(text ? text : ""));
}

void CSoundParamDef::AppendDisplayText(const void* value, std::string& text) const
{
    text += GetSoundNameText(ParamLoad<int32_t>(value));
}

const char* CSoundParamDef::GetEditorPanelName() const
{
    return "EnumEdit";
}

int CSoundParamDef::Compare(const void* a, const void* b, const CParamDef*) const
{
    const int64_t difference = int64_t(ParamLoad<int32_t>(a)) - ParamLoad<int32_t>(b);
    return static_cast<int>(std::clamp<int64_t>(difference, INT_MIN, INT_MAX));
}

bool CSoundParamDef::SerializeBinary(void* value, CIOStream& stream, bool write) const
{
    if (write)
        return WriteParamBinaryText(GetSoundNameText(ParamLoad<int32_t>(value)), stream);
    std::string name;
    bool haveLength = false;
    const bool ok = ReadParamBinaryText(stream, name, &haveLength, "CSoundParamDef");
    // Whatever part of the name arrived is looked up; without even a length
    // there is no name and no sound.
    ParamStore(value, haveLength ? FindSound(name.c_str()) : -1);
    return ok;
}
