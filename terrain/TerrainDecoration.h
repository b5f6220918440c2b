#pragma once

#include "core/SaveableElement.h"
#include "core/math/Box.h"
#include "core/math/Color.h"
#include "core/math/Vector3.h"
#include "terrain/GroundDrawInterface.h"
#include "terrain/ShadowReceiver.h"

#include <cstdint>
#include <string>
#include <vector>

class CIOStream;
class CMaterial;
class CMeshInstance;
class CPatchSquare;
class CRenderablePatchGrid;
class CTerrainColorEntry;
class CTerrainDecoration;
class CTerrainDecorationInfo;

// A rectangle of a square's (u, v) parameters that a foliage map texel
// covers, and that texel's density weight.
struct CFoliageRect
{
    float m_MaxU, m_MaxV, m_MinU, m_MinV;
};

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
    // Scatters this plant over the rectangles of the square, as many as its
    // density asks, each at a free spot; the same square, info and
    // rectangles give the same decorations every run.
    virtual void PlaceOnSquare(CRenderablePatchGrid& grid, CPatchSquare& square,
                               const std::vector<CFoliageRect>& rects,
                               const std::vector<float>& weights);

    // The seed of a run on a square (any value fixed per square).
    uint32_t PlacementSeed(uint32_t squareId) const
    {
        return uint32_t(m_Index) * 433910862u ^ squareId;
    }
    // The decoration's transform at the next spot the seed gives: its
    // facing, scale factors and place over the rectangles (picked by the
    // weights, whose sum is total), up to 16 tries for a free spot. False
    // when none was free. size is the decoration's size factor.
    bool ChoosePlacement(CRenderablePatchGrid& grid, CPatchSquare& square,
                         const std::vector<CFoliageRect>& rects,
                         const std::vector<float>& pickWeights, float total, uint32_t& seed,
                         CXForm& transform, float& size, int32_t& attempts) const;
    // No other decoration of the square or its eight neighbours is within
    // reach of a decoration of this plant placed at the transform.
    virtual bool IsPlacementFree(CRenderablePatchGrid& grid, CPatchSquare& square,
                                 const CXForm& transform, float size) const;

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
    // Rectangles of the map texels over the square (unit rectangle given)
    // whose colour is exactly this type's; each plant places on them.
    virtual void PlaceOnSquare(CMaterial* map, CRenderablePatchGrid& grid, CPatchSquare& square,
                               float minU, float minV, float maxU, float maxV);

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
    // Places the foliage of every type the map shows over the square.
    virtual void PlaceOnSquare(CMaterial* map, CRenderablePatchGrid& grid, CPatchSquare& square);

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

// The drawing and grounding of one decoration on the patch terrain: its
// footprint is its "JOINT_GROUND" node drawn into the section textures,
// its shadow its instance flattened along a light, and it sits on the
// terrain again when the terrain under it changes. Shadow receivers hold it
// as a caster of its instance's silhouette.
class CDecorationGDI : public CGroundDrawInterface, public IDecorationShadowCaster
{
public:
    explicit CDecorationGDI(CTerrainDecoration* owner) : m_pOwner(owner) {}

    CMeshInstance* GetShadowCasterInstance() override;

    // Marks the object (the registered-once flag is its dirty flag).
    void OnFirstRegistered() override { CGroundDrawInterface::OnFirstRegistered(); }
    // Finds the ground point and normal under the instance.
    void OnRegistered() override { UpdateGroundContact(); }
    // Sets the instance on the changed surface of the square, upright as
    // its plant asks; false (nothing changed) where the square is not
    // under it.
    bool ReportPatchChange(CPatchSquare* square, CBox& newBox, bool& castsShadow) override;
    // The ground joint alone.
    void DrawFootprint(CRenderContext& context) override;
    // The instance flattened along the light, for plants that cast shadows.
    void DrawShadow(CRenderContext& context, CLight* light) override;
    // The instance's render sort key; 0 without geometry.
    uint32_t GetDrawOrder() override;

    void UpdateGroundContact();
    bool HasGroundJoint() const { return m_bDrawsFootprint; }

    CTerrainDecoration* m_pOwner;
    CVector3 m_GroundPoint = {0.0f, 0.0f, 0.0f};
    CVector3 m_GroundNormal = {0.0f, 0.0f, 1.0f};
};

// One placed plant: its mesh instance (owned) on a patch square, its tint
// and size factor, and its plant kind (not owned).
class CTerrainDecoration : public CSaveableElement
{
public:
    static constexpr uint8_t kVersion = 4;

    CTerrainDecoration();
    ~CTerrainDecoration() override;
    CTerrainDecoration(const CTerrainDecoration&) = delete;
    CTerrainDecoration& operator=(const CTerrainDecoration&) = delete;

    // Version 4 (reads 0 to 4). Reading finds the info through the grid
    // being read (or the level's) and makes the instance from its mesh;
    // it succeeds only when every field of the stored version was read.
    bool Serialize(CIOStream& stream, bool write) override;

    void SetInfo(CTerrainDecorationInfo* info);
    // Stores the instance, deleting the old one when asked; the ground
    // joint is looked up and hidden from ordinary drawing.
    void SetInstance(CMeshInstance* instance, bool deleteOld);
    void SetTint(CColor tint);
    // The instance's exact world bounds, kept until the instance moves.
    const CBox& GetWorldBounds();
    void InvalidateBounds() { m_bBoxValid = 0; }

    CTerrainDecorationInfo* GetInfo() const { return m_pInfo; }
    CMeshInstance* GetInstance() const { return m_pInstance; }
    CMeshInstance* GetGroundJoint() const { return m_pGroundJoint; }
    CDecorationGDI& GetGDI() { return m_GDI; }
    CColor GetTint() const { return m_Tint; }

    float m_Scale = 1.0f;
    // The grid's own mark for the entry (cleared when the entry is reused).
    uint8_t m_Flag = 0;

private:
    CTerrainDecorationInfo* m_pInfo = nullptr;
    CMeshInstance* m_pInstance = nullptr;
    CMeshInstance* m_pGroundJoint = nullptr;
    CDecorationGDI m_GDI;
    CColor m_Tint = kColorOpaqueWhite;
    CBox m_WorldBox{};
    uint8_t m_bBoxValid = 0;
};

// The axis rows of a decoration turned to stand on a surface of the normal
// as the plant asks: untouched but normalised unless up-is-normal or
// skew-till-flush is set; else rows 0 and 1 lie in the surface, row 2 is
// the normal (up-is-normal) or straight up (skew-till-flush alone).
void AlignToSurface(const CVector3& normal, CVector3 rows[3], const CTerrainDecorationInfo& info);
// Two unit tangents of a unit normal, at right angles to it and each other.
void BuildTangentFrame(const CVector3& normal, CVector3& t1, CVector3& t2);

// True when the colours' red, green and blue each differ by less than 8.
bool FoliageColoursMatch(CColor a, CColor b);
uint32_t FoliageColourValue(CColor c);
