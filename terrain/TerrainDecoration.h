#pragma once

#include "core/SaveableElement.h"
#include "core/math/Color.h"
#include "core/math/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

class CIOStream;
class CMaterial;
class CTerrainColorEntry;
class CTerrainDecorationInfo;

// The factories every decoration object is made through (an editor build
// may put its own classes in), and the switch that lets decorations live in
// the level's imposter set; the foliage layer clears it while a stroke is
// painted.
struct CDecorationCreationTable
{
    CTerrainDecorationInfo* (*m_CreateInfo)() = nullptr;
    CTerrainColorEntry* (*m_CreateColorEntry)() = nullptr;
    bool m_bDecorationsUseImposters = true;
};
CDecorationCreationTable& GetDecorationCreationTable();

// The seed step of placement runs and the statistics every run adds to.
struct CPlacementStatistics
{
    int32_t m_Placed = 0;
    int32_t m_Discarded = 0;
    int32_t m_Attempts = 0;
};
CPlacementStatistics& GetPlacementStatistics();
void PrintPlacementStatistics();

// The ini scalars of the foliage file being read; infos apply them.
struct CFoliageScalars
{
    float m_Size = 1.0f;
    float m_Density = 1.0f;
};
CFoliageScalars& GetFoliageScalars();

// Up to four comma-separated numbers into out (four floats, each starting
// at fallback): an empty text changes nothing; where the text runs out the
// rest keep the fallback, or with repeatLast the last number read.
void ParseFloatList(const char* text, bool repeatLast, float fallback, float out[4]);

// One plant kind of a foliage type: its mesh, how densely and how large it
// grows, the spheres it keeps clear, and the range its tint is drawn from.
class CTerrainDecorationInfo : public CSaveableElement
{
public:
    static constexpr uint8_t kVersion = 3;

    // Version 3 (reads 0 to 3). Reading succeeds only when every field of
    // the stored version was read.
    bool Serialize(CIOStream& stream, bool write) override;
    // The plant keys "<prefix>_..." of a section; a key the file lacks takes
    // the defaults plant's value, else the built-in one.
    virtual bool ReadFromIni(const char* file, const char* section, const char* prefix,
                             const CTerrainDecorationInfo* defaults);

    CColor m_ColorKey = {0, 0, 0, 0};
    int32_t m_Index = -1;
    std::string m_MeshName;
    float m_Density = 1.0f;
    float m_EdgeDensityFactor = 0.0f;
    CVector3 m_ScaleRange = {0.0f, -1.0f, -1.0f};
    float m_EdgeScale = 1.0f;
    CVector3 m_BaseScale = {1.0f, 1.0f, 1.0f};
    float m_WalkRadius = 1.0f;
    CVector3 m_WalkCentre = {0.0f, 0.0f, 0.0f};
    float m_PlacementRadius = 0.0f;
    CVector3 m_PlacementCentre = {0.0f, 0.0f, 0.0f};
    CColor m_ColorRange1 = kColorOpaqueWhite;
    CColor m_ColorRange2 = kColorOpaqueWhite;
    uint8_t m_bUpIsNormal = 0;
    uint8_t m_bSkewTillFlush = 0;
    uint8_t m_bCastsShadow = 1;
};

// One foliage type: the colour that marks it in the foliage map and its
// plant kinds (owned; an entry read as absent stays null).
class CTerrainColorEntry : public CSaveableElement
{
public:
    static constexpr uint8_t kVersion = 2;

    ~CTerrainColorEntry() override;

    // Version 2 (reads 0 to 2). The info count is checked against what the
    // stream can still hold before anything is made for it.
    bool Serialize(CIOStream& stream, bool write) override;
    virtual bool ReadFromIni(const char* file, const char* section);

    CTerrainDecorationInfo* GetInfo(int32_t index) const;
    int32_t GetInfoCount() const { return int32_t(m_Infos.size()); }
    // Each info's colour key becomes the map colour, its index its place.
    void RelinkInfos();
    void ClearInfos();
    void AddInfo(CTerrainDecorationInfo* info) { m_Infos.push_back(info); }

    std::vector<CTerrainDecorationInfo*> m_Infos;
    std::string m_Name;
    CColor m_MapColor = {0, 0, 0, 255};
    float m_EdgeSize = 0.0f;
    int32_t m_FuelType = -1;
};

// The foliage configuration of a patch grid: the foliage types sorted by
// the 24-bit value of their map colour, and the foliage map textures (one
// asset of the data set, or the entries of a ".mob" archive, then owned).
class CTerrainDecorationReader : public CSaveableElement
{
public:
    static constexpr uint8_t kVersion = 1;

    ~CTerrainDecorationReader() override;

    // Version 1 (reads 0 and 1). The entry count is checked as the info
    // count is; whatever the result, the map textures are loaded again.
    bool Serialize(CIOStream& stream, bool write) override;
    // Stores the map name, loads its textures and reads the foliage types
    // of the ini file. The last type's result; false without types.
    virtual bool ReadFoliageIni(const char* file, const char* mapName);

    // The entry whose red, green and blue each lie within 8 of the colour's,
    // found by bisection on the 24-bit value; -1 when none is.
    int32_t FindDecorationByColour(CColor colour) const;
    CTerrainColorEntry* FindColorEntry(CColor colour) const;
    CTerrainColorEntry* GetColorEntry(int32_t index) const;
    int32_t ColorEntryCount() const { return int32_t(m_Entries.size()); }
    // Inserted in colour order, after an entry of equal colour. Owned.
    void AddColorEntry(CTerrainColorEntry* entry);
    void ClearColorEntries();

    // Owned maps are deleted; a data-set map is unloaded from the set so
    // that its file can be written and loaded again.
    void ReleaseMapTextures();
    void LoadMapTextures();
    const std::vector<CMaterial*>& GetMapTextures() const { return m_MapTextures; }
    bool OwnsMapTextures() const { return m_bMapsOwned != 0; }

    const std::string& GetMapName() const { return m_MapName; }
    void SetMapName(const std::string& name) { m_MapName = name; }

private:
    std::vector<CTerrainColorEntry*> m_Entries;
    std::string m_MapName;
    std::vector<CMaterial*> m_MapTextures;
    uint8_t m_bMapsOwned = 0;
};

// True when the colours' red, green and blue each differ by less than 8.
bool FoliageColoursMatch(CColor a, CColor b);
uint32_t FoliageColourValue(CColor c);
