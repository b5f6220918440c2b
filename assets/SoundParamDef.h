#pragma once

#include "assets/ParamDef.h"

// A sound: a 32-bit sound ID of the sound manager, -1 for none. Stored by
// the cue's name in text and in binary and looked up again when read.
class CSoundParamDef : public CParamDef
{
public:
    CSoundParamDef();

    uint32_t GetDataSize() const override;
    void InitValue(void* value) const override;
    void WriteValueText(void* value, std::string& text, int level) const override;
    void ReadValueText(void* value, const char* text) const override;
    void AppendDisplayText(const void* value, std::string& text) const override;
    const char* GetEditorPanelName() const override;
    int Compare(const void* a, const void* b, const CParamDef* sortDefinition) const override;
    bool SerializeBinary(void* value, CIOStream& stream, bool write) const override;

    // The sound manager's name for the ID, or "Invalid Sound".
    static const char* GetSoundNameText(int32_t soundId);
    // The sound manager's ID for the name; -1 without one.
    static int32_t FindSound(const char* name);
    // The line of soundId in a list of selectable sound IDs, searched from
    // the start; 0 when the list is empty or does not hold it.
    static int32_t IndexOfSound(const std::vector<int32_t>& soundIds, int32_t soundId);

    // The sound manager installs its look-ups here (nulls remove them):
    // a sound's name by ID (null when it has none) and an ID by name (-1).
    using NameFunction = const char* (*)(int32_t soundId);
    using FindFunction = int32_t (*)(const char* name);
    static void SetLookupFunctions(NameFunction name, FindFunction find);
};
