#pragma once

#include "effects/TriggerRecord.h"
#include "mesh/AttachObjectSourceData.h"

#include <string>
#include <vector>

// The "sound" effect: plays one of its cues, in turn or at random by
// weight, whenever its trigger fires; it may cap its plays, cut a play
// after playTime or when the trigger drops, wait a per-cue delay before the
// next, and follow the attach point when its cues are positional.
class CTriggeredSoundConstants : public CAttachObjectSourceData
{
public:
    static constexpr int32_t kVersion = 1003;
    static constexpr int32_t kOldestVersion = 1002;
    static constexpr uint32_t kUnlimited = 0xFFFFFFFFu;

    struct FileEntry
    {
        std::string m_Name;
        float m_Probability = 1.0f;
        float m_Delay = 0.0f;
    };

    bool Serialize(CIOStream& stream, bool write) override;
    const char* GetTypeName() const override { return "sound"; }
    bool ReadProperties(const char* text, const CAttachNodeShape& node,
                        const CXForm& localMatrix) override;
    CAttachObject* CreateInstance(CAttachObjectCarrier* carrier, CMeshInstance* instance,
                                  int32_t attachIndex) override;

    CTriggerRecord m_Trigger;
    int32_t m_Class = 0;
    float m_Volume = 1.0f;
    float m_Height = 0.0f;
    float m_MaxRadius = 0.0f;
    float m_MinRadius = 0.0f;
    float m_DirMinRadius = 360.0f;
    float m_DirMaxRadius = 360.0f;
    uint8_t m_bLooping = 0;
    uint8_t m_bMoving = 0;
    float m_PlayTime = -1.0f;
    uint32_t m_MaxCount = kUnlimited;
    uint8_t m_bRandom = 0;
    float m_TotalProbability = 0.0f;
    std::vector<FileEntry> m_Files;
};
