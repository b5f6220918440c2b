/*
 * Turns a level's property text into settings structs and plain values, with defaults for what the
 * text leaves out. CLevelDetail::FromRenderOptions condenses the render options into detail
 * levels, which the imposter, patch grid and shadow readers use to scale or select what the text
 * says. The other readers take no detail levels, and several test for a key first because its
 * absence has a meaning of its own. ClassifyHeightSource and MakeWorldCube work on their arguments
 * without property text.
 */
#include "level/LevelSettings.h"

#include "core/PropertyText.h"
#include "core/Settings.h"
#include "core/StringUtil.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// The cast cuts toward zero, so a value of 2.9 becomes 2.
int32_t ReadInt(const char* text, const char* key, float defaultValue)
{
    return static_cast<int32_t>(ReadPropertyFloat(text, key, defaultValue));
}

bool HasKey(const char* text, const char* key)
{
    return text && FindPropertyKey(text, key) != nullptr;
}

bool ContainsNoCase(const char* text, const char* part)
{
    return FindSubstringNoCase(text, part) != nullptr;
}
} // namespace

CLevelDetail CLevelDetail::FromRenderOptions(const CRenderOptions* options)
{
    CLevelDetail detail;
    if (!options)
        return detail;
    detail.m_Geometry = options->m_DistanceScale;
    detail.m_Grass = options->m_RenderValueB;
    detail.m_Shadow = options->m_ShaderDetail;
    detail.m_Texture = options->m_DetailScalar;
    detail.m_EnvironmentMaps = (options->m_RenderFlags & 0x2u) != 0;
    return detail;
}

CImposterSettings ReadImposterSettings(const char* text, const CLevelDetail& detail)
{
    CImposterSettings s;
    s.m_NumNodes = ReadInt(text, "ImposterNumNodes", 0.0f);
    s.m_NumQuads = ReadInt(text, "ImposterNumQuads", 64.0f);
    s.m_TextureSize = ReadInt(text, "ImposterTextureSize", 256.0f);
    s.m_MinDistance = ReadPropertyFloat(text, "ImposterMinDistance", 70.0f);
    s.m_AngleThreshold = ReadPropertyFloat(text, "ImposterAngleThreshold", 0.1f);
    // Below 0.25 the defaults of 64 quads, size 256 and distance 70 become 32, 128 and about 23.1.
    // From 0.25 up to 0.75 only the node count and the distance shrink: 10 nodes give 30 / 4 = 7,
    // as integer division drops the rest.
    if (detail.m_Texture < 0.25f)
    {
        s.m_NumNodes /= 2;
        s.m_NumQuads /= 2;
        s.m_TextureSize /= 2;
        s.m_MinDistance *= 0.33f;
    }
    else if (detail.m_Texture < 0.75f)
    {
        s.m_NumNodes = (3 * s.m_NumNodes) / 4;
        s.m_MinDistance *= 0.66f;
    }
    return s;
}

CPatchGridSettings ReadPatchGridSettings(const char* text, const CLevelDetail& detail)
{
    CPatchGridSettings s;
    s.m_NumSections = ReadInt(text, "PatchNumSections", 72.0f);
    s.m_NumHDSections = ReadInt(text, "PatchNumHDSections", 0.0f);
    s.m_MaxFacesPerSection = ReadInt(text, "PatchMaxFacesPerSection", 512.0f);
    s.m_MaxVertsPerSection = ReadInt(text, "PatchMaxVertsPerSection", 289.0f);
    s.m_TextureSize = ReadInt(text, "PatchTextureSize", 256.0f);
    s.m_HDTextureSize = ReadInt(text, "PatchHDTextureSize", 256.0f);
    s.m_Specular = ReadPropertyBool(text, "PatchSpecularEnable", false);
    if (detail.m_Texture < 0.25f)
    {
        s.m_TextureDivisor = 16;
        s.m_Specular = false;
    }
    else if (detail.m_Texture < 0.75f)
    {
        s.m_TextureDivisor = 4;
    }
    else
    {
        s.m_TextureDivisor = 1;
    }
    // Multiplying before dividing matters in integers: the default 72 sections give 216 / 4 = 54,
    // whereas 3 / 4 on its own would be 0.
    if (detail.m_Geometry < 0.25f)
        s.m_NumSections = (3 * s.m_NumSections) / 4;
    else if (detail.m_Texture > 0.75f)
        s.m_NumSections = static_cast<int32_t>(static_cast<float>(s.m_NumSections) * 1.25f);
    return s;
}

CShadowBudget ReadShadowBudget(const char* text, const CLevelDetail& detail, bool hasPatchTerrain)
{
    CShadowBudget budget;
    std::string block;
    if (text && ReadPropertyBlock(text, "ShadowSettings", block, 0))
    {
        const char* b = block.c_str();
        if (HasKey(b, "ShadowIntensity"))
        {
            budget.m_HasIntensity = true;
            budget.m_Intensity = ReadPropertyFloat(b, "ShadowIntensity", 0.75f);
        }
        if (HasKey(b, "ShadowCheckFactor"))
            budget.m_CheckFactor = ReadPropertyFloat(text, "ShadowCheckFactor", 0.0f);
        const char* level = detail.m_Shadow > 0.9f ? "HD" : detail.m_Shadow > 0.4f ? "MD" : "LD";
        // The two leading zeros make each index the base-2 logarithm of its size: 4 lands at 2 and
        // 512 at 9, ten entries in all. The fallback below has nine, so go by the vector's size.
        budget.m_Counts = {0, 0};
        for (int size = 4; size <= 512; size *= 2)
        {
            char key[32];
            std::snprintf(key, sizeof(key), "NumShadows%s_%d", level, size);
            budget.m_Counts.push_back(ReadInt(b, key, 0.0f));
        }
        return budget;
    }
    budget.m_Counts.assign(9, 0);
    // With patch terrain the fallback counts stay zero. Otherwise a shadow detail of exactly 1.0
    // sets entries 7 and 8, and any other value from 0.5 up sets entry 6 alone.
    if (!hasPatchTerrain)
    {
        if (detail.m_Shadow == 1.0f)
        {
            budget.m_Counts[7] = 8;
            budget.m_Counts[8] = 8;
        }
        else if (detail.m_Shadow >= 0.5f)
        {
            budget.m_Counts[6] = 2;
        }
    }
    return budget;
}

int32_t ReadActiveEnvironmentMaps(const char* text)
{
    // A result of -1 means there is no block, while a block without NumActiveMaps gives 0.
    std::string block;
    if (!text || !ReadPropertyBlock(text, "EnvironmentMapSettings", block, 0))
        return -1;
    return ReadInt(block.c_str(), "NumActiveMaps", 0.0f);
}

int32_t ReadLightModulateMode(const char* text)
{
    return ReadInt(text, "GlobalLightModulateFactor", 1.0f);
}

CVector3 ReadLightMultiplier(const char* text)
{
    if (!HasKey(text, "LightMultiplier"))
        return {1.0f, 1.0f, 1.0f};
    return ReadPropertyVector3(text, "LightMultiplier");
}

// The later key wins: LoadXRefs true with LoadTerrainXRefs false gives false. When neither key is
// present the caller's value comes back unchanged.
bool ReadCrossReferenceFlag(const char* text, bool current)
{
    if (HasKey(text, "LoadXRefs"))
        current = ReadPropertyBool(text, "LoadXRefs", false);
    if (HasKey(text, "LoadTerrainXRefs"))
        current = ReadPropertyBool(text, "LoadTerrainXRefs", false);
    return current;
}

bool ReadTerrainPhysicsFlag(const char* text)
{
    if (!HasKey(text, "EnableTerrainCollisionAndPhysics"))
        return true;
    return ReadPropertyBool(text, "EnableTerrainCollisionAndPhysics", false);
}

EHeightSource ClassifyHeightSource(const char* name)
{
    if (!name || !*name)
        return EHeightSource::None;
    if (ContainsNoCase(name, ".mesh"))
        return EHeightSource::Mesh;
    if (ContainsNoCase(name, ".tga"))
        return EHeightSource::Targa;
    return EHeightSource::None;
}

std::vector<CCutSceneEntry> ReadCutScenes(const char* text)
{
    std::vector<CCutSceneEntry> scenes;
    std::string block;
    if (!text || !ReadPropertyBlock(text, "CutScenes", block, 0))
        return scenes;
    std::vector<std::string> tokens;
    std::string token;
    for (char c : block)
    {
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',')
        {
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
        }
        else
        {
            token.push_back(c);
        }
    }
    if (!token.empty())
        tokens.push_back(token);
    // Takes whole triples only: of five tokens the first three make one entry and the last two are
    // dropped. strtol yields 0 for text that is not a number, so such a flag reads as false.
    for (size_t i = 0; i + 3 <= tokens.size(); i += 3)
    {
        CCutSceneEntry entry;
        entry.m_Name = tokens[i];
        entry.m_Value = static_cast<int32_t>(std::strtol(tokens[i + 1].c_str(), nullptr, 10));
        entry.m_Flag = std::strtol(tokens[i + 2].c_str(), nullptr, 10) != 0;
        scenes.push_back(entry);
    }
    return scenes;
}

// The cube keeps the box's min corner and grows from there, so its centre can move: extents 10, 4
// and 6 give a side of 10 on each axis.
CBox MakeWorldCube(const CBox& box)
{
    const float side =
        std::max({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
    CBox cube;
    cube.min = box.min;
    cube.max = {box.min.x + side, box.min.y + side, box.min.z + side};
    return cube;
}
