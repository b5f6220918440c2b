/*
 * Lets the layer code run without a real level or editor. FakeLevel answers each context query
 * from public fields that a test fills in, and keeps or counts the calls made back to it.
 * RecordingEditor does the same for the palette side, and the image helpers build 32-bit pictures
 * and reach their texels directly. The terrain, grid and reader pointers are borrowed, so a test
 * must keep those objects alive while a layer can still ask for them.
 */
#pragma once

// A level stand-in for the bitmap layers, and images for the merges.

#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "terrain/BitmapLayers.h"
#include "terrain/PatchGroup.h"
#include "terrain/TerrainDecoration.h"
#include "terrain/TerrainTypeGrid.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace layer_test
{
inline std::unique_ptr<CMaterial> MakeImage(int32_t w, int32_t h, uint32_t fill)
{
    auto image = std::make_unique<CMaterial>();
    const std::vector<uint32_t> pixels(size_t(w) * size_t(h), fill);
    image->InitFromPixels(pixels.data(), 4, uint32_t(w), uint32_t(h), kArgbRed, kArgbGreen,
                          kArgbBlue, kArgbAlpha, 0, "image");
    return image;
}

inline uint32_t* Pixels(CMaterial* image)
{
    return reinterpret_cast<uint32_t*>(image->GetTextureBitmap()->GetLevelData(0));
}

// A reference into level 0, found row by row: (1, 2) in an image 4 wide is word 2 * 4 + 1 = 9. The
// caller keeps x and y inside the image and the image alive.
inline uint32_t& Pixel(CMaterial* image, int32_t x, int32_t y)
{
    return Pixels(image)[size_t(y) * image->GetTextureBitmap()->GetWidth() + size_t(x)];
}

class FakeLevel : public ITerrainLayerContext
{
public:
    CPatchGroup* GetPatchTerrain() override { return m_pTerrain; }
    CTerrainTypeGrid* GetTypeGrid() override { return m_pTypeGrid; }
    CTerrainDecorationReader* GetDecorationReader() override { return m_pReader; }
    bool GetLevelValue(const char* key, std::string& value) override
    {
        // An absent key leaves `value` as the caller set it.
        const auto found = m_Keys.find(key);
        if (found == m_Keys.end())
            return false;
        value = found->second;
        return true;
    }
    bool SavePatchTerrainCache(const char* file) override
    {
        // The attempt is recorded even when the answer is set to failure; no file is written.
        m_CacheWrites.push_back(file);
        return m_bCacheWriteWorks;
    }
    void OnTerrainBoundsChanged() override { ++m_BoundsChanges; }
    void ReplaceFoliageInBox(const CBox& box, const std::vector<CMaterial*>& maps) override
    {
        // Boxes pile up over the calls, while the maps are those of the last call.
        m_FoliageBoxes.push_back(box);
        m_FoliageMaps = maps;
    }
    void AddFoliageToImposters() override { ++m_ImposterOffers; }

    CPatchGroup* m_pTerrain = nullptr;
    CTerrainTypeGrid* m_pTypeGrid = nullptr;
    CTerrainDecorationReader* m_pReader = nullptr;
    std::map<std::string, std::string> m_Keys;
    std::vector<std::string> m_CacheWrites;
    bool m_bCacheWriteWorks = true;
    int m_BoundsChanges = 0;
    std::vector<CBox> m_FoliageBoxes;
    std::vector<CMaterial*> m_FoliageMaps;
    int m_ImposterOffers = 0;
};

class RecordingEditor : public IBitmapLayerEditor
{
public:
    void ClearPalette() override
    {
        // The count survives a clear, the offers do not.
        ++m_Clears;
        m_Offers.clear();
    }
    void OfferColour(const float rgba[4], const char* name) override
    {
        m_Offers.push_back({{rgba[0], rgba[1], rgba[2], rgba[3]}, name});
    }
    void SelectColour(const float rgba[4]) override
    {
        m_Selected = {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
    bool WantsDeviceTextures() const override { return false; }

    struct Offer
    {
        std::vector<float> rgba;
        std::string name;
    };
    int m_Clears = 0;
    std::vector<Offer> m_Offers;
    std::vector<float> m_Selected;
};

// A foliage type of the colour (0xRRGGBB) with no plants.
inline CTerrainColorEntry* MakeEntry(uint32_t rgb, const char* name)
{
    // The caller receives ownership of the entry.
    auto* entry = new CTerrainColorEntry;
    entry->m_MapColor = CColor::FromWord(0xFF000000u | rgb);
    entry->m_Name = name;
    return entry;
}
} // namespace layer_test
