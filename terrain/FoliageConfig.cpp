/*
 * Turns a foliage ini into the types and plants that placement works from. Reading runs downwards:
 * the reader takes the global size and density scalars, then creates a colour entry per numbered
 * type section, and that entry reads a Default plant followed by its numbered plants, which
 * inherit from it. The scalars are shared state that each plant multiplies into its own values as
 * it is read, so they have to be set before the first type. Meshes are looked up in the world data
 * set during the read, because the collision spheres come from their attach points.
 */
#include "assets/SourceDataSet.h"
#include "core/IniReader.h"
#include "mesh/AttachPoint.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "terrain/TerrainDecoration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
constexpr int kValueSize = 2048;
// Handed to GetIniString as the fallback, so getting it back means the key is missing. A key set
// to 0 therefore still counts as present and overrides the defaults.
constexpr const char* kAbsent = "*J*U*N*K*";

// The key's value, or false when the file lacks it.
bool ReadKey(const char* file, const char* section, const char* prefix, const char* key,
             char (&out)[kValueSize])
{
    char name[256];
    // Prefix Plant01 and key mesh ask for Plant01_mesh.
    std::snprintf(name, sizeof(name), "%s_%s", prefix, key);
    GetIniString(section, name, kAbsent, out, kValueSize, file);
    return std::strcmp(out, kAbsent) != 0;
}

void ReadText(const char* file, const char* section, const char* key, const char* fallback,
              char (&out)[kValueSize])
{
    GetIniString(section, key, fallback, out, kValueSize, file);
}

// Red, green, blue, alpha from up to four numbers, missing ones 255, each
// clamped to 0..255 and truncated.
CColor ParseColour(const char* text)
{
    float v[4];
    ParseFloatList(text, false, 255.0f, v);
    auto channel = [](float f)
    {
        // Negated so that NaN ends here too; casting NaN or a value like -5 to uint8_t would be
        // undefined. The text 300,-5,12.7 gives red 255, green 0, blue 12 and alpha 255.
        if (!(f >= 0.0f))
            return uint8_t(0);
        return uint8_t(std::min(f, 255.0f));
    };
    return {channel(v[2]), channel(v[1]), channel(v[0]), channel(v[3])};
}

bool NameContains(const std::string& text, const char* part)
{
    return strcasestr(text.c_str(), part) != nullptr;
}
} // namespace

// Splits at commas with atof, which gives 0 for a field without a number: 1,,3 reads as 1, 0, 3.
// For 2,3 the other two become 3 with repeatLast and the fallback without it. Null or empty text
// leaves the fallback in all four, whatever repeatLast says.
void ParseFloatList(const char* text, bool repeatLast, float fallback, float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = fallback;
    if (!text || !*text)
        return;
    const char* at = text;
    int i = 0;
    float last = fallback;
    while (i < 4)
    {
        last = float(std::atof(at));
        out[i++] = last;
        const char* comma = std::strchr(at, ',');
        if (!comma)
            break;
        at = comma + 1;
    }
    if (repeatLast)
        for (; i < 4; ++i)
            out[i] = last;
}

// Values are settled in one order: the plant's own key, else the defaults plant, else a built-in
// value. The defaults are null while the Default plant itself is read. The mesh name has to be
// settled before the collision spheres, which are taken from that mesh.
bool CTerrainDecorationInfo::ReadFromIni(const char* file, const char* section, const char* prefix,
                                         const CTerrainDecorationInfo* defaults)
{
    char value[kValueSize];
    const CFoliageScalars scalars = GetFoliageScalars();

    if (ReadKey(file, section, prefix, "mesh", value))
        m_MeshName = value;
    else
        m_MeshName = defaults ? defaults->m_MeshName : std::string();

    if (ReadKey(file, section, prefix, "avgDistance", value))
    {
        const float d = float(std::atof(value));
        // One plant per avgDistance squared: a distance of 4 gives 1/16 = 0.0625 plants per unit
        // of area. A distance that is zero, negative or no number gives 1 instead of a division by
        // zero.
        m_Density = d > 0.0f ? (1.0f / d) * (1.0f / d) : 1.0f;
    }
    else
        m_Density = defaults ? defaults->m_Density : 1.0f;

    if (ReadKey(file, section, prefix, "scaleRange", value))
    {
        float v[4];
        ParseFloatList(value, false, -1.0f, v);
        // Missing second and third numbers stay at -1, which ChoosePlacement takes as a sign to
        // reuse the factor before them: 0.25 alone varies all three scales together by up to a
        // quarter.
        m_ScaleRange = {std::max(0.0f, v[0]), v[1], v[2]};
        if (!(v[0] >= 0.0f))
            m_ScaleRange.x = 0.0f;
    }
    else
        m_ScaleRange = defaults ? defaults->m_ScaleRange : CVector3{0.0f, -1.0f, -1.0f};

    if (ReadKey(file, section, prefix, "baseScale", value))
    {
        float v[4];
        // Repeats the last number, so a single 2 scales evenly as 2, 2, 2.
        ParseFloatList(value, true, 1.0f, v);
        m_BaseScale = {v[0], v[1], v[2]};
    }
    else
        m_BaseScale = defaults ? defaults->m_BaseScale : CVector3{1.0f, 1.0f, 1.0f};

    // Inherited values were scaled already and are scaled again.
    m_Density *= scalars.m_Density;
    m_BaseScale = m_BaseScale * scalars.m_Size;

    // The calls test defaults for null themselves, since the inherited argument is evaluated
    // before the call whether or not the key is there.
    auto flag = [&](const char* key, uint8_t inherited, uint8_t builtIn) -> uint8_t
    {
        if (ReadKey(file, section, prefix, key, value))
            return std::atoi(value) != 0 ? 1 : 0;
        return defaults ? inherited : builtIn;
    };
    auto number = [&](const char* key, float inherited, float builtIn)
    {
        if (ReadKey(file, section, prefix, key, value))
            return float(std::atof(value));
        return defaults ? inherited : builtIn;
    };
    m_bCastsShadow = flag("CastsShadow", defaults ? defaults->m_bCastsShadow : 1, 1);
    m_EdgeScale = number("edgeScale", defaults ? defaults->m_EdgeScale : 0.0f, 0.0f);
    m_EdgeDensityFactor =
        number("edgeDensityFactor", defaults ? defaults->m_EdgeDensityFactor : 0.0f, 0.0f);
    m_bUpIsNormal = flag("UpIsNormal", defaults ? defaults->m_bUpIsNormal : 0, 0);
    m_bSkewTillFlush = flag("SkewTillFlush", defaults ? defaults->m_bSkewTillFlush : 0, 0);

    // The collision spheres: the defaults plant's, then the mesh's "bounds"
    // cylinders.
    m_WalkCentre = defaults ? defaults->m_WalkCentre : CVector3{0.0f, 0.0f, 0.0f};
    m_WalkRadius = defaults ? defaults->m_WalkRadius : 0.0f;
    m_PlacementCentre = defaults ? defaults->m_PlacementCentre : CVector3{0.0f, 0.0f, 0.0f};
    m_PlacementRadius = defaults ? defaults->m_PlacementRadius : 0.0f;
    CSourceDataSet* dataSet = GetWorldDataSet();
    CSourceAsset* asset =
        !m_MeshName.empty() && dataSet ? dataSet->GetObjectByName(m_MeshName.c_str()) : nullptr;
    if (auto* mesh =
            asset && asset->GetKind() == kAssetMesh ? dynamic_cast<CShadedMesh*>(asset) : nullptr)
    {
        std::vector<uint32_t> points;
        mesh->CollectAttachPointsByTypeAndName("bounds", AttachTypes::kCylinder, points, true);
        // A cylinder with "walk" in its name sets the walk sphere, any other the placement sphere,
        // and each stands in for the other kind until one of that kind turns up. A plain cylinder
        // of radius 2 and a walk one of 0.5 give walk 0.5 and placement 2 in either order. Among
        // several of a kind the last wins.
        bool sawWalk = false, sawOther = false;
        for (uint32_t index : points)
        {
            const auto* point =
                dynamic_cast<const CCylinderAttachment*>(mesh->GetAttachPoint(int32_t(index)));
            if (!point)
                continue;
            const CVector3 centre = point->m_Matrix.position;
            if (NameContains(point->m_Text, "walk"))
            {
                m_WalkCentre = centre;
                m_WalkRadius = point->m_Radius;
                if (!sawOther)
                {
                    m_PlacementCentre = centre;
                    m_PlacementRadius = point->m_Radius;
                }
                sawWalk = true;
            }
            else
            {
                m_PlacementCentre = centre;
                m_PlacementRadius = point->m_Radius;
                if (!sawWalk)
                {
                    m_WalkCentre = centre;
                    m_WalkRadius = point->m_Radius;
                }
                sawOther = true;
            }
        }
    }
    // Read after the mesh so that the plant's own keys win; they replace the radius and leave the
    // centre. A radius inherited from the defaults, by contrast, lasts only when the mesh has no
    // such cylinder.
    if (ReadKey(file, section, prefix, "WalkCollision", value))
        m_WalkRadius = float(std::atof(value));
    if (ReadKey(file, section, prefix, "PlacementCollision", value))
        m_PlacementRadius = float(std::atof(value));

    const CColor white = kColorOpaqueWhite;
    m_ColorRange1 = ReadKey(file, section, prefix, "ColorRange1", value)
                        ? ParseColour(value)
                        : (defaults ? defaults->m_ColorRange1 : white);
    m_ColorRange2 = ReadKey(file, section, prefix, "ColorRange2", value)
                        ? ParseColour(value)
                        : (defaults ? defaults->m_ColorRange2 : white);
    return true;
}

bool CTerrainColorEntry::ReadFromIni(const char* file, const char* section)
{
    char value[kValueSize];
    ReadText(file, section, "RGB", "-1,-1,-1", value);
    int rgb[3] = {-1, -1, -1};
    const char* at = value;
    for (int i = 0; i < 3 && at; ++i)
    {
        rgb[i] = std::atoi(at);
        at = std::strchr(at, ',');
        if (at)
            ++at;
    }
    // Numbers that were not given are still -1 and wrap to 255 in the cast, so a section without
    // RGB gets white.
    m_MapColor = {uint8_t(rgb[2]), uint8_t(rgb[1]), uint8_t(rgb[0]), 255};
    ReadText(file, section, "FoliageName", "No Name", value);
    m_Name = value;
    ReadText(file, section, "EdgeSize", "0.0", value);
    m_EdgeSize = float(std::atof(value));
    ReadText(file, section, "FuelType", "-1", value);
    m_FuelType = std::atoi(value);
    ReadText(file, section, "NumPlants", "-1", value);
    const int plants = std::atoi(value);

    // Lives only for this call: plants copy what they inherit, so nothing may keep a pointer to
    // it.
    CTerrainDecorationInfo defaults;
    defaults.ReadFromIni(file, section, "Default", nullptr);
    // Without NumPlants the count is -1 and the loop is skipped, which still counts as success.
    for (int i = 0; i < plants; ++i)
    {
        CTerrainDecorationInfo* info = GetDecorationCreationTable().m_CreateInfo();
        info->m_Index = i;
        info->m_ColorKey = m_MapColor;
        m_Infos.push_back(info);
        char prefix[32];
        // Keys count from 1 while m_Index counts from 0: index 0 reads the Plant01 keys.
        std::snprintf(prefix, sizeof(prefix), "Plant%02d", i + 1);
        if (!info->ReadFromIni(file, section, prefix, &defaults))
            return false;
    }
    return true;
}

bool CTerrainDecorationReader::ReadFoliageIni(const char* file, const char* mapName)
{
    m_MapName = mapName ? mapName : "";
    LoadMapTextures();
    char value[kValueSize];
    GetIniString("General", "NumTypes", "-1", value, kValueSize, file);
    const int types = std::atoi(value);
    GetIniString("General", "GlobalSizeScalar", "1.0", value, kValueSize, file);
    // Both scalars must be stored before the loop below, as ReadFromIni applies them to each plant
    // while reading it.
    GetFoliageScalars().m_Size = float(std::atof(value));
    GetIniString("General", "GlobalDensityScalar", "1.0", value, kValueSize, file);
    GetFoliageScalars().m_Density = float(std::atof(value));
    bool result = types > 0;
    for (int i = 1; i <= types; ++i)
    {
        char section[32];
        std::snprintf(section, sizeof(section), "FoliageType%02d", i);
        CTerrainColorEntry* entry = GetDecorationCreationTable().m_CreateColorEntry();
        result = entry->ReadFromIni(file, section);
        // Added before the result is tested, so an entry whose read failed stays with the reader
        // and only the types after it are left out.
        AddColorEntry(entry);
        if (!result)
            break;
    }
    return result;
}
