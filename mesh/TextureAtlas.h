#pragma once

#include <cstdint>
#include <vector>

class CMaterial;

// One texture of an atlas: the material in, its place in the atlas out (the
// texture coordinates half a texel inside the first and last texels of its
// cell, and the cell's inclusive texel rectangle).
struct CTextureAtlasEntry
{
    CMaterial* m_pMaterial = nullptr;
    float m_UMin = 0.0f;
    float m_VMin = 0.0f;
    float m_UMax = 0.0f;
    float m_VMax = 0.0f;
    int32_t m_XMin = 0;
    int32_t m_YMin = 0;
    int32_t m_XMax = 0;
    int32_t m_YMax = 0;
};

// Packs the entries' textures into one square atlas of atlasSize texels a
// side, cells laid out row by row, 2 x border texels apart. Layout 0 makes a
// square grid of ceil(sqrt(count - 0.01)) cells a side; layouts 2 and 3 are
// not packed (null); any other uses columns x rows cells. Each cell takes the
// mip level of its texture closest from above to the cell's width, and the
// border texels repeat the cells' edge texels.
//
// When the data set holds or can load a material named atlasName, that
// material is the atlas (created false) and only the entries' places are
// filled in. Otherwise a new material ("PackedTexture") is made (created
// true), which the caller owns, and written as a Targa file under atlasName
// when one is given. Either way the atlas clamps its addressing. Null, with
// a log line, for no entries, a grid too small for them or cells of no size.
CMaterial* PackTexturesIntoAtlas(std::vector<CTextureAtlasEntry>& entries, int32_t atlasSize,
                                 const char* atlasName, bool* created, int32_t border,
                                 int32_t layout, int32_t columns, int32_t rows);
