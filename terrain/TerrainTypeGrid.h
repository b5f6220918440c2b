#pragma once

#include "core/SaveableElement.h"
#include "core/math/Box.h"
#include "core/math/Color.h"
#include "core/math/Vector3.h"
#include "core/math/XForm.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

class CIOStream;
struct CLayerSquare;
class CMaterial;
class CPatchGroup;
class CPatchSquare;
class CPatchTextureSet;
class CRasterizerInterface;
class CRenderContext;
class CTextLine;
class CTextureFont;
struct CQuadVertex;

// The patch terrain's switches the ground textures follow.
struct CPatchTerrainSwitches
{
    bool m_bLatticeColoursOff = false; // every vertex mid grey instead of the baked light
    bool m_bAllowAlphaGround = true;   // ground atlases may keep their alpha
};

// A terrain patch whose texture is composed: its leaves and its box.
struct CTerrainPatch
{
    std::vector<CPatchSquare*> m_Leaves;
    CBox m_Box{};
};

// Storage that leaves the elements it makes room for uninitialised: the
// patch composer's quad list grows by the most a square can give and is
// then cut back to what was written, so clearing the room first would be
// wasted.
template <typename T>
struct CUnclearedAllocator : std::allocator<T>
{
    template <typename U>
    struct rebind
    {
        using other = CUnclearedAllocator<U>;
    };
    CUnclearedAllocator() = default;
    template <typename U>
    CUnclearedAllocator(const CUnclearedAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// The composer's quads, four vertices each.
using CPatchQuadList = std::vector<CQuadVertex, CUnclearedAllocator<CQuadVertex>>;

// The quads of one ground type in a composed patch: four vertices each,
// starting at quad m_First of the list.
struct CPatchLayerQuads
{
    uint32_t m_Set = 0;
    uint32_t m_First = 0;
    uint32_t m_Count = 0;
};

// The light that reaches a ground point, for the type grid's light lattice:
// the level answers it with its light manager (gathering the lights at the
// point with mask 1, one extra hit and ray filter 12, then accumulating
// their colour for the normal). Full intensity is 1.0 per channel.
class ITerrainLightGatherer
{
public:
    virtual ~ITerrainLightGatherer() = default;
    virtual CVector3 GatherLightColor(const CVector3& point, const CVector3& normal) = 0;
};

// The ground types of the patch terrain: one ground-type byte per square in
// two channels (the second written only on request), a lattice of baked
// light at half-square spacing, and the transforms and mapping mode that
// place the squares on the patch tree.
class CTerrainTypeGrid : public CSaveableElement
{
public:
    enum Mapping : uint8_t
    {
        MappingSpatial = 0, // squares placed in the world through the unit transform
        MappingPerLeaf = 1, // square (x, y) is the patch leaf of cell (x, y)
        Mapping2x2 = 2,     // square (x, y) covers the leaves of cells 2x..2x+1, 2y..2y+1
    };

    static constexpr uint8_t kFreshType = 255;
    static constexpr uint32_t kFreshLatticeWord = 0xFFFFFFFFu;

    CTerrainTypeGrid();
    ~CTerrainTypeGrid() override;
    CTerrainTypeGrid(const CTerrainTypeGrid&) = delete;
    CTerrainTypeGrid& operator=(const CTerrainTypeGrid&) = delete;

    // Version 0: width, height, both type channels, the lattice as red,
    // green, blue bytes, the two transforms and the mapping byte. A form
    // that is newer, damaged, cut short or larger than the stream can hold
    // is refused and leaves the grid as it was.
    bool Serialize(CIOStream& stream, bool write) override;

    // Fresh arrays (type 255, lattice word 0xFFFFFFFF); negative sizes count
    // as 0.
    void Resize(int32_t width, int32_t height);
    // As Resize, keeping both channels and the lattice points of the squares
    // old and new grids share.
    void ResizeKeepingContents(int32_t width, int32_t height);
    void Reset();
    void SetBounds(const CBox& box);
    void SetMapping(Mapping mapping) { m_Mapping = mapping; }
    Mapping GetMapping() const { return m_Mapping; }

    // Sets a square's type (x and y clamped into the grid, the type to the
    // texture sets there are). A changed type flags the texture regions of
    // the patch leaves that draw the square when flagPatches is set; the
    // base channel is written when alsoBase is set. Answers the square's
    // base byte, or null on a grid without squares.
    uint8_t* SetSquareType(int32_t x, int32_t y, uint8_t type, bool flagPatches, bool alsoBase,
                           CPatchGroup* group = nullptr);

    // The square under a world point and the point's fraction inside it.
    bool LocateTypeSquare(const CVector3& point, CPatchGroup& group, CPatchSquare* leafHint,
                          int32_t& x, int32_t& y, float& fx, float& fy) const;
    // The four ground types around a point and their weights; false where
    // the grid does not reach.
    bool GetBlendedTypesAt(const CVector3& point, CPatchGroup& group, CPatchSquare* leafHint,
                           uint8_t types[4], float weights[4]) const;
    // Bakes light into the lattice at the leaves given (with their
    // neighbours), or at every leaf when leaves is null.
    void UpdateLightLattice(CPatchGroup& group, ITerrainLightGatherer& lights,
                            const std::vector<CPatchSquare*>* leaves);
    // The lattice's light at a point, full intensity 1.0 (the lattice
    // stores half); black outside the grid.
    CVector3 SampleLightLattice(const CVector3& point, CPatchGroup& group) const;
    // Every square's type from the ground-map image: the first texture set
    // whose map colour matches; type 0 without an image or a match.
    void AssignTypesFromGroundMap(CMaterial* texture);

    // Makes a texture set for each "TextureSet%.2d" section of the ground
    // info file ("NumSets" in "General", at most 255), reads those in use
    // (all with loadAll, else the types the grid holds), builds their
    // atlases, lets them share the first loaded set's blend masks, unloads
    // the source textures and fixes the draw order: sets whose ground has
    // alpha last. A missing file gives no sets. Earlier sets are replaced.
    // The device textures are made through the rasterizer (null: the
    // registered one).
    void LoadTextureSets(const char* path, bool loadAll, bool allowAlphaGround,
                         CRasterizerInterface* rasterizer = nullptr);
    // Draws the ground of a patch through the render context: every ground
    // type under it from the lowest draw rank up, each square blended with
    // its neighbours. The target and its clearing are the caller's; texels
    // left undrawn keep what they held.
    void ComposePatchTexture(CRenderContext& context, CPatchGroup& group,
                             const CPatchTerrainSwitches& switches, const CTerrainPatch& patch);
    // The quads ComposePatchTexture draws, layer by layer (quads holds four
    // vertices per quad).
    void BuildPatchQuads(CPatchGroup& group, const CPatchTerrainSwitches& switches,
                         const CTerrainPatch& patch, std::vector<CPatchLayerQuads>& layers,
                         CPatchQuadList& quads);
    void BuildPatchQuads(CPatchGroup& group, const CPatchTerrainSwitches& switches,
                         const CTerrainPatch& patch, std::vector<CPatchLayerQuads>& layers,
                         std::vector<CQuadVertex>& quads);
    const std::vector<uint32_t>& GetDrawOrder() const { return m_DrawOrder; }
    const std::vector<uint32_t>& GetDrawRank() const { return m_DrawRank; }
    bool IsTextureSetUsed(int32_t i) const
    {
        return i >= 0 && size_t(i) < m_UsedSets.size() && m_UsedSets[size_t(i)];
    }

    // Takes the set (owned from here on); its index is its ground type.
    void AddTextureSet(std::unique_ptr<CPatchTextureSet> set);
    int32_t GetTextureSetCount() const { return int32_t(m_TextureSets.size()); }
    CPatchTextureSet* GetTextureSet(int32_t i) const;

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    uint8_t GetType(int32_t x, int32_t y) const { return m_Types[Index(x, y)]; }
    uint8_t GetBaseType(int32_t x, int32_t y) const { return m_BaseTypes[Index(x, y)]; }
    int32_t GetLatticeColumns() const { return m_Width && m_Height ? 2 * m_Width + 1 : 0; }
    int32_t GetLatticeRows() const { return m_Width && m_Height ? 2 * m_Height + 1 : 0; }
    CColor GetLatticePoint(int32_t i, int32_t j) const
    {
        return m_Lattice[size_t(i) + size_t(j) * size_t(GetLatticeColumns())];
    }
    void SetLatticePoint(int32_t i, int32_t j, CColor c)
    {
        m_Lattice[size_t(i) + size_t(j) * size_t(GetLatticeColumns())] = c;
    }
    const CBox& GetBounds() const { return m_Bounds; }
    const CXForm& GetUnitToWorld() const { return m_UnitToWorld; }
    const CXForm& GetWorldToUnit() const { return m_WorldToUnit; }

private:
    size_t Index(int32_t x, int32_t y) const { return size_t(x) + size_t(y) * size_t(m_Width); }
    bool ReadFrom(CIOStream& stream);
    void CollectDependentSquares(int32_t x, int32_t y, CPatchGroup& group,
                                 std::vector<CPatchSquare*>& out) const;
    using SquareRecord = CLayerSquare;
    void FillNeighbourhood(SquareRecord& record, int32_t x, int32_t y,
                           const uint8_t ranks[256]) const;
    void FillColours(SquareRecord& record, const CPatchTerrainSwitches& switches, int32_t x,
                     int32_t y) const;
    void FillPointsSpatial(SquareRecord& record, int32_t x, int32_t y) const;
    void CollectSquareRecords(CPatchGroup& group, const CPatchTerrainSwitches& switches,
                              const CTerrainPatch& patch, std::vector<SquareRecord>& records) const;
    void DrawRankLabels(CRenderContext& context, const std::vector<SquareRecord>& records);

    int32_t m_Width = 0, m_Height = 0;
    std::vector<uint32_t> m_DrawOrder;
    std::vector<uint32_t> m_DrawRank;
    std::unique_ptr<uint8_t[]> m_Types;
    std::unique_ptr<uint8_t[]> m_BaseTypes;
    std::unique_ptr<CColor[]> m_Lattice;
    CBox m_Bounds{};
    CXForm m_UnitToWorld;
    CXForm m_WorldToUnit;
    Mapping m_Mapping = MappingPerLeaf;
    std::vector<std::unique_ptr<CPatchTextureSet>> m_TextureSets;
    std::vector<bool> m_UsedSets;
    // The debug rank labels' text, kept with the font it was made for.
    std::unique_ptr<CTextLine> m_pLabel;
    CTextureFont* m_pLabelFont = nullptr;
};
