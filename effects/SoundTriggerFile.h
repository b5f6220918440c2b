#pragma once

#include "core/math/Vector3.h"
#include "mesh/ShadedMesh.h"

#include <cstdint>
#include <string>
#include <vector>

// One entry of a mesh's ".sndt" file: play this cue when that animation
// passes this local time, at a point of this joint. Held by the mesh node
// it names, which also gets a generic attach point at the position.
struct CSoundTriggerFileRecord : CSoundTriggerRecord
{
    static constexpr int kCueNameSize = 260;
    static constexpr int kNameSize = 256;

    char m_WavFilename[kCueNameSize] = {};
    char m_AnimationName[kNameSize] = {};
    char m_JointName[kNameSize] = {};
    int32_t m_EventID = 0;
    float m_LocalAnimationTriggerTime = 0.0f;
    uint8_t m_bStackablePlayedSound = 0;
    uint8_t m_bEndWithAnimation = 0;
    float m_VolumeScalar = 0.0f;
    float m_OrthoRadius = 0.0f;
    float m_MinOrthoRadius = 0.0f;
    uint8_t m_bLooping = 0;
    uint8_t m_bCuePositional = 0;
    uint8_t m_bPositional = 0; // the copy the group reads
    float m_CueRadius = 0.0f;
    float m_Radius = 0.0f;
    CVector3 m_AttachPosition = {0.0f, 0.0f, 0.0f};
    CShadedMesh* m_pNode = nullptr;
    int32_t m_AttachIndex = -1;
    uint8_t m_bOnScreenOnly = 1;
};

// Reads "<mesh name without its last four characters>sndt" for a root just
// read, when the node has no records yet; the mesh layer calls it after
// every root read (CShadedMesh::SetSoundTriggerReader). Safe on loader
// threads.
void ReadSoundTriggerFile(CShadedMesh* node, const char* meshName);
// Replaces the node's records by those of the text. Entries stop at the
// end of the text, whatever count the text claims.
void ParseSoundTriggerText(const char* text, CShadedMesh* node);
// Reads one record from the cursor on (moved past the record's lines);
// false when the text ended before the record began.
bool ReadSoundTriggerRecord(const char*& cursor, float version, CSoundTriggerFileRecord& record);

// The text of a ".sndt" file of that version holding the records, laid out
// line by line as ReadSoundTriggerRecord reads it (the fields a version
// lacks are left out).
std::string WriteSoundTriggerText(const std::vector<CSoundTriggerFileRecord>& records,
                                  float version);
