/*
 * Keeps a sound as a numeric ID in memory but stores it by name, using two look-up functions held
 * in process-wide atomic pointers. Text, display and binary output go through GetSoundNameText,
 * and text and binary input through FindSound, so a stored value does not depend on the ID it had
 * when written.
 */
#include "assets/SoundParamDef.h"

#include "core/Serialize.h"

#include <algorithm>
#include <atomic>
#include <climits>

namespace
{
// Read by loader threads that parse parameter text.
constinit std::atomic<CSoundParamDef::NameFunction> g_SoundName{nullptr};
constinit std::atomic<CSoundParamDef::FindFunction> g_FindSound{nullptr};
} // namespace

void CSoundParamDef::SetLookupFunctions(NameFunction name, FindFunction find)
{
    g_SoundName = name;
    g_FindSound = find;
}

CSoundParamDef::CSoundParamDef() : CParamDef(kTypeSound, "Sound") {}

const char* CSoundParamDef::GetSoundNameText(int32_t soundId)
{
    // The local copy makes the test and the call use the same function even if another thread
    // replaces the pointer in between.
    const NameFunction nameOf = g_SoundName;
    const char* name = nameOf ? nameOf(soundId) : nullptr;
    return name ? name : "Invalid Sound";
}

int32_t CSoundParamDef::FindSound(const char* name)
{
    const FindFunction find = g_FindSound;
    return find && name ? find(name) : -1;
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
    // The 64-bit difference keeps the sign right for distant IDs: 2147483647 minus -1 is
    // 2147483648, which is clamped to INT_MAX instead of overflowing.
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
    // A failed read is still reported, although the value has been set by now.
    return ok;
}

int32_t CSoundParamDef::IndexOfSound(const std::vector<int32_t>& soundIds, int32_t soundId)
{
    const auto found = std::find(soundIds.begin(), soundIds.end(), soundId);
    // In the list {7, 9}, ID 9 gives 1 and ID 5 gives 0, the same answer as for ID 7, so 0 does
    // not prove that the sound is listed.
    return found == soundIds.end() ? 0 : int32_t(found - soundIds.begin());
}
