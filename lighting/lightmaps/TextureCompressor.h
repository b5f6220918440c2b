#pragma once

#include <cstdint>
#include <vector>

class CMaterial;
class CUVSet;

// A run of faces of one lightmap set whose texels touch, repacked as one
// rectangle.
struct CTextureSubgroup
{
    uint32_t m_Set = 0;
    std::vector<int32_t> m_Faces;
    // The highest face index among the faces; -1 once merged away.
    int32_t m_TopFace = -1;
    // The face (subgroup) it was merged into; its own face while a root.
    int32_t m_Parent = -1;
    uint32_t m_Map = 0;
    // Inclusive texel rectangle in the source page.
    int32_t m_Rect[4] = {0, 0, 0, 0};
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    // Inclusive rectangle in the output texture.
    int32_t m_Placement[4] = {0, 0, 0, 0};
    bool m_bUniform = true;
    bool m_bHasColor = false;
    uint32_t m_Color = 0;
};

// Repacks baked lightmap pages: finds the texels faces use, merges faces
// that share texels, shrinks one-colour areas to 2 x 2 (or 1 x 1) blocks,
// packs the areas into new tighter square textures ("compTex") and rewrites
// the faces' lightmap coordinates and map indices.
class CTextureCompressor
{
public:
    // Fills out with the new textures (the caller owns them and the pages).
    // targetSize -1: the largest page side, at least 8; minimumSize -1: 8.
    // False, with a log line and every face's coordinates as they were, when
    // some area is larger than the target size.
    bool Compress(const std::vector<CUVSet*>& sets, const std::vector<CMaterial*>& pages,
                  std::vector<CMaterial*>& out, int32_t targetSize, int32_t minimumSize);

    // t takes r's faces; r is left empty as r's parent's child.
    void MergeSubgroups(CTextureSubgroup& target, CTextureSubgroup& source);
    // Places the subgroups; answers the square side.
    int32_t PackSubgroups(const std::vector<CTextureSubgroup*>& run);

    uint64_t GetBefore() const { return m_Before; }
    uint64_t GetAfter() const { return m_After; }

private:
    std::vector<std::vector<CTextureSubgroup>> m_Subgroups;
    uint64_t m_Before = 0;
    uint64_t m_After = 0;
};
