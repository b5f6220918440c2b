#pragma once

#include "core/math/Color.h"
#include "core/math/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CMaterial;
class CRasterizerInterface;
struct CQuadVertex;

// One of a square's 3 x 3 points as a quad vertex starts: its position and
// its colour word.
struct CLayerCorner
{
    float x, y, z;
    uint32_t colour;
};

// One square as the patch composer lays its ground types over it: the seed
// of its random picks, the bits of the types on it and around it (types 0
// to 63), the draw ranks of its neighbourhood (as ClassifyBlend reads
// them), the quarters to draw (bit 0 NW .. bit 3 SE) and its 3 x 3 points
// with the light at them, as every layer's vertices start.
struct CLayerSquare
{
    // Made without clearing: whoever fills a square writes every member.
    CLayerSquare() {}

    uint32_t m_Seed;
    uint64_t m_TypeMask;
    uint8_t m_Neighbourhood[9];
    uint8_t m_Quarters;
    CLayerCorner m_Corners[9];
};

// One texture of a set: its weight (after loading, the cumulative share of
// its list, so the last entry ends at 1.0), the texture, and its rectangle
// in the atlas it is drawn from.
struct CPatchTextureEntry
{
    float m_Weight = 1.0f;
    CMaterial* m_Texture = nullptr;
    float m_U0 = 0.0f, m_V0 = 0.0f, m_U1 = 1.0f, m_V1 = 1.0f;
};

// A ground type's texture set, read from a "TextureSet%.2d" section of the
// ground info file: ground textures drawn at random by weight, the blend
// masks that lay the type over lower ones, a contact material, a map colour
// and a few switches. Every set draws with two textures, its ground atlas
// and the blend atlas the sets share. The type grid owns its sets and
// matches ground-map pixels against the map colours.
class CPatchTextureSet
{
public:
    // Builds the program's blend table when there is none.
    CPatchTextureSet();
    virtual ~CPatchTextureSet();
    CPatchTextureSet(const CPatchTextureSet&) = delete;
    CPatchTextureSet& operator=(const CPatchTextureSet&) = delete;

    // Reads the set's section; a key missing there is taken from "Default".
    // Textures are looked up in the world's data set (one that cannot be
    // found adds no entry). Ground textures are cut to 4 above texture
    // detail 0.75 and to exactly one below; each mask list is read in full
    // above it (at most 255 entries) and as its first entry below.
    void ReadSection(const char* path, const char* section, uint32_t index);

    // The ground atlas: the one ground texture itself, or all of them packed
    // into a Targa file beside the first ("PACKED_%02d_<name>.tga"), found
    // again by name on later loads. Alpha survives only where the terrain
    // allows ground with alpha. Nothing for a set without ground textures.
    void BuildGroundAtlas(bool allowAlphaGround, CRasterizerInterface* rasterizer);
    // The blend atlas of every mask, "PACKED_%02d_BLEND.tga" beside the
    // first, its colours premultiplied by alpha. Nothing without masks.
    void BuildBlendAtlas(CRasterizerInterface* rasterizer);
    // Takes another set's blend atlas (not owned) and its mask lists.
    void ShareBlendAtlas(const CPatchTextureSet& other);
    // The atlases' flags, and the second-pass materials of a ground atlas
    // with alpha.
    void PreparePassMaterials();
    // Every entry's texture becomes the atlas it is drawn from.
    void PointEntriesAtAtlases();

    // Appends the quads of one layer on a square: `points` are its 3 x 3
    // corners, edge midpoints and centre (row by row from the north-west),
    // `colours` the light at them or null, `quarters` bit 0 NW, 1 NE, 2 SW,
    // 3 SE. All random picks start from the seed, so a square always looks
    // the same. Quarters without a mask, and a set without ground entries,
    // add nothing.
    void DrawLayer(const CVector3 points[9], uint32_t code, uint32_t seed, const CColor* colours,
                   float alpha, uint8_t quarters, std::vector<CQuadVertex>& quads) const;
    // A layer's corners from the square's points, its colours (null: mid
    // grey) and the alpha.
    static void MakeLayerCorners(const CVector3 points[9], const CColor* colours, float alpha,
                                 CLayerCorner corners[9]);
    // As DrawLayer over corners made by MakeLayerCorners, writing the
    // vertices (at most kMaxLayerVertices) from `out` on; answers the end of
    // what it wrote.
    CQuadVertex* WriteLayer(const CLayerCorner corners[9], uint32_t code, uint32_t seed,
                            uint8_t quarters, CQuadVertex* out) const;
    // The mask entry (or null) and turn of each quarter (NW, NE, SW, SE).
    void ChooseQuarterMasks(uint32_t code, uint32_t& seed, const CPatchTextureEntry* masks[4],
                            uint32_t turns[4]) const;
    // The mask list of a blend kind (null for kinds that draw nothing).
    const std::vector<CPatchTextureEntry>* GetMaskList(uint32_t kind) const;

    CMaterial* m_GroundAtlas = nullptr;
    uint32_t m_Index = 255;
    bool m_OwnsGroundAtlas = false;
    std::vector<CPatchTextureEntry> m_GroundTextures;
    CMaterial* m_BlendAtlas = nullptr;
    uint32_t m_BlendGroup = 0;
    bool m_OwnsBlendAtlas = false;
    CMaterial* m_PassGroundMaterial = nullptr; // owned
    CMaterial* m_PassBlendMaterial = nullptr;  // owned
    std::vector<CPatchTextureEntry> m_CornerBlends;
    std::vector<CPatchTextureEntry> m_InvCornerBlends;
    std::vector<CPatchTextureEntry> m_EdgeBlends;
    std::vector<CPatchTextureEntry> m_DoubleCornerBlends;
    std::vector<CPatchTextureEntry> m_DoubleInvCornerBlends;
    std::vector<CPatchTextureEntry> m_FullMasks;
    bool m_UseSpecificMapping = false;
    bool m_FourTexturesPerPatch = false;
    bool m_RotateGroundTextures = false;
    bool m_IsWalkable = true;
    bool m_IsBuildable = true;
    int32_t m_MaterialIndex = -1;
    std::string m_UserData;
    std::string m_Name;
    CColor m_MapColor{0, 0, 0, 255};

    // The most entries a mask list keeps.
    static constexpr uint32_t kMaxMaskEntries = 255;
    // The most vertices one layer on a square gives: a quad per quarter.
    static constexpr size_t kMaxLayerVertices = 16;
};

// A texture set's lists as the patch composer reads them: each mask kind's
// entries and the ground entries, looked up once for all the squares of a
// patch instead of once per quarter. Valid while the set's lists stay as
// they were when it was made.
class CPatchLayerWriter
{
public:
    explicit CPatchLayerWriter(const CPatchTextureSet& set);
    // CPatchTextureSet::WriteLayer.
    CQuadVertex* Write(const CLayerCorner corners[9], uint32_t code, uint32_t seed,
                       uint8_t quarters, CQuadVertex* out) const;
    // The set's layer over each square that has ground type `type` (below
    // 64) on it or around it, for the type at draw rank `rank`: classified
    // as ClassifyBlend does with a seeded pick from the square's seed, then
    // written as Write does from the seed the classification left. Answers
    // the end of what it wrote (at most kMaxLayerVertices per square).
    CQuadVertex* WriteSquares(const CLayerSquare* squares, size_t count, uint32_t type,
                              uint8_t rank, CQuadVertex* out) const;

private:
    struct List
    {
        const CPatchTextureEntry* m_Begin = nullptr;
        uint32_t m_Size = 0;
    };
    // A one-entry mask list's coordinates at one turn: corners NW and NE
    // (u, v, u, v), then SE and SW.
    struct TurnedRows
    {
        alignas(16) float m_First[4];
        alignas(16) float m_Second[4];
    };
    inline CQuadVertex* WriteCode(const CLayerCorner corners[9], uint32_t code, uint32_t seed,
                                  uint32_t quarters, CQuadVertex* out) const;

    // By kind (the low four bits of a quarter's code byte); the kinds that
    // draw nothing stay empty.
    List m_Masks[16];
    // By the low six bits of a quarter's code byte (kind and turn), for the
    // kinds whose list holds one entry; the others are never read.
    TurnedRows m_Turned[64];
    List m_Ground;
    bool m_FourTextures = false;
    bool m_RotateGround = false;
};

// A weighted pick from a list of cumulative weights: one seeded step, then
// the first entry whose weight reaches it (the last when none does); null
// for an empty list, which takes no step.
const CPatchTextureEntry* PickTextureEntry(const std::vector<CPatchTextureEntry>& list,
                                           uint32_t& seed);
