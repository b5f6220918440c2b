#pragma once

#include "core/math/Box.h"

#include <cstdint>
#include <string>
#include <vector>

struct CRenderOptions;

// The level text's settings as the level's loading reads them, each with the
// render quality applied: plain values, so that a loader step and its test
// agree on what a key means.

// The render quality the level scales itself by (each 0 to 1).
struct CLevelDetail
{
    float m_Geometry = 1.0f;
    float m_Shadow = 1.0f;
    float m_Grass = 1.0f;
    float m_Texture = 1.0f;
    bool m_EnvironmentMaps = true;

    // From the settings' render options; full detail without them.
    static CLevelDetail FromRenderOptions(const CRenderOptions* options);
};

struct CImposterSettings
{
    int32_t m_NumNodes = 0;
    int32_t m_NumQuads = 64;
    int32_t m_TextureSize = 256;
    float m_MinDistance = 70.0f;
    float m_AngleThreshold = 0.1f;
};
CImposterSettings ReadImposterSettings(const char* text, const CLevelDetail& detail);

// The patch grid's construction arguments.
struct CPatchGridSettings
{
    int32_t m_NumSections = 72;
    int32_t m_NumHDSections = 0;
    int32_t m_MaxFacesPerSection = 512;
    int32_t m_MaxVertsPerSection = 289;
    int32_t m_TextureSize = 256;
    int32_t m_HDTextureSize = 256;
    bool m_Specular = false;
    // The least number of splits of a patch texture: 16, 4 or 1.
    int32_t m_TextureDivisor = 1;
};
CPatchGridSettings ReadPatchGridSettings(const char* text, const CLevelDetail& detail);

// The shadow pool: entry i counts the shadow textures of size 2^i.
struct CShadowBudget
{
    std::vector<int32_t> m_Counts;
    float m_CheckFactor = 40.0f;
    bool m_HasIntensity = false;
    float m_Intensity = 0.75f;
};
CShadowBudget ReadShadowBudget(const char* text, const CLevelDetail& detail, bool hasPatchTerrain);

// -1 without an EnvironmentMapSettings block.
int32_t ReadActiveEnvironmentMaps(const char* text);

// GlobalLightModulateFactor as the light colour-scale mode: 0 (x1), 1 (x2)
// or 2 (x4).
int32_t ReadLightModulateMode(const char* text);
// LightMultiplier, or (1, 1, 1) without the key.
CVector3 ReadLightMultiplier(const char* text);
// The cross-reference flag after LoadXRefs, then LoadTerrainXRefs (the later
// key wins); `current` when neither is present.
bool ReadCrossReferenceFlag(const char* text, bool current);
// EnableTerrainCollisionAndPhysics: true when the key is absent; when
// present, its value (false without one).
bool ReadTerrainPhysicsFlag(const char* text);

// What ProceduralTerrain names.
enum class EHeightSource
{
    None,
    Mesh,
    Targa,
};
EHeightSource ClassifyHeightSource(const char* name);

struct CCutSceneEntry
{
    std::string m_Name;
    int32_t m_Value = 0;
    bool m_Flag = false;
};
// The CutScenes block taken three tokens at a time (name, integer, flag); a
// trailing incomplete triple is dropped.
std::vector<CCutSceneEntry> ReadCutScenes(const char* text);

// The box made a cube: the minimum corner stays, every side the longest.
CBox MakeWorldCube(const CBox& box);
