/*
 * Builds a real patch grid and swaps its lightmap tiles for solid-coloured ones, so a test knows
 * the colour and the border of each tile without baking. MakeTileGrid has to run first, because
 * SetTiles divides up the box of the tree's root. SetTiles and BreakTile then work on the same
 * tile list that the grid samples from and writes to its archive.
 */
#pragma once

// A patch grid whose lightmap tiles a test can set by hand: plain colours
// over equal parts of the grid's box, as a bake would lay them out.

#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "render/RasterizerInterface.h"
#include "render/TextureFormatCodes.h"
#include "tests/terrain/PatchGridFixtures.h"

#include <memory>
#include <vector>

namespace terrain_test
{
class TileGrid : public CRenderablePatchGrid
{
public:
    using CRenderablePatchGrid::CRenderablePatchGrid;

    // Tile i (column i mod across, row i / across) in colours[i] (ARGB),
    // size texels square; lightmaps loaded.
    void SetTiles(int32_t across, int32_t down, const std::vector<uint32_t>& colours,
                  uint32_t size = 8)
    {
        // The loop below appends to the tile list, so tiles from an earlier call have to go first.
        ClearLightmaps();
        const CBox box = GetRoot()->GetBox();
        const float w = (box.max.x - box.min.x) / float(across);
        const float h = (box.max.y - box.min.y) / float(down);
        m_LightmapTilesAcross = across;
        m_LightmapTilesDown = down;
        for (size_t i = 0; i < colours.size(); ++i)
        {
            const std::vector<uint32_t> pixels(size_t(size) * size, colours[i]);
            auto* material = new CMaterial();
            // The masks read each word as ARGB: 0xFFFF0000 becomes red and 0xFF0000FF blue.
            material->InitFromPixels(pixels.data(), 4, size, size, 0x00FF0000u, 0x0000FF00u,
                                     0x000000FFu, 0, 259, "PatchLightMap");
            material->GetTextureBitmap()->SetFlags(CTextureBitmap::kPinnedStorage);
            material->m_MaterialFlags |= 0x230000u;
            material->UpdateDerivedFlags();
            if (CRasterizerInterface* rasterizer = GetRasterizer())
                rasterizer->CreateCustomTextureWithFormats(
                    material->GetTextureBitmap(), {kFormatR5G6B5, kFormatX1R5G5B5, kFormatX4R4G4B4},
                    material->GetTextureBitmap()->GetWidth(),
                    material->GetTextureBitmap()->GetHeight(), 1, false, false, false, false,
                    false);
            PatchTileRecord tile;
            tile.m_pTexture = material;
            // With two tiles across, tile 3 falls in column 1, row 1. On a box 6 wide w is 3, so
            // column 1 spans x 3 to 6 and shares the border x = 3 with column 0.
            const float c = float(int32_t(i) % across), r = float(int32_t(i) / across);
            tile.m_Box.min = {box.min.x + c * w, box.min.y + r * h, box.min.z};
            tile.m_Box.max = {box.min.x + (c + 1.0f) * w, box.min.y + (r + 1.0f) * h, box.max.z};
            m_LightmapTiles.push_back(tile);
        }
        m_bLightmapsLoaded = true;
        FlagAllRegionsForUpdate();
    }

    // Takes tile i's texture away, so that the tile cannot be written.
    void BreakTile(size_t i)
    {
        CMaterial*& material = m_LightmapTiles[i].m_pTexture;
        // The device texture is released while the material still exists. The record itself stays
        // in the list with a null texture, so the tile count and the other indices do not change.
        if (CRasterizerInterface* rasterizer = GetRasterizer();
            rasterizer && material->GetTextureBitmap()->GetTextureLink())
            rasterizer->ReleaseMaterialTextures(material);
        delete material;
        material = nullptr;
    }
};

inline std::unique_ptr<TileGrid> MakeTileGrid(uint32_t w, uint32_t h, const GridShape& shape = {})
{
    auto grid =
        std::make_unique<TileGrid>(shape.sections, shape.hdSections, shape.faces, shape.vertices,
                                   shape.textureSize, shape.hdTextureSize, false, 16);
    const std::vector<CVector3> points = MakeLattice(w, h, Flat);
    // The points come before the tree, which is built over them, and the tree before the
    // renderable setup.
    Grid(*grid).SetFromControlPoints(points.data(), w, h);
    grid->RebuildTree();
    grid->SetupRenderable();
    return grid;
}
} // namespace terrain_test
