#pragma once

#include "core/math/Box.h"
#include "core/math/XForm.h"
#include "terrain/LayerMergeOps.h"

#include <cstdint>
#include <string>
#include <vector>

class CBitmapLayerGroup;
class CIOStream;
class CMaterial;
class CPatchGroup;
class CPatchSquare;
class PatchChangeSet;
class CRenderablePatchGrid;
class CTerrainDecorationReader;
class CTerrainTypeGrid;

// What the layers need of the level, so that they work without one: the
// patch terrain and its type grid and foliage configuration, the level
// ini's values, and the writer of the ground cache.
class ITerrainLayerContext
{
public:
    virtual ~ITerrainLayerContext() = default;
    virtual CPatchGroup* GetPatchTerrain() = 0;
    virtual CTerrainTypeGrid* GetTypeGrid() = 0;
    virtual CTerrainDecorationReader* GetDecorationReader() = 0;
    // The level ini's value of the key; false when the level has none.
    virtual bool GetLevelValue(const char* key, std::string& value) = 0;
    virtual bool SavePatchTerrainCache(const char* file) = 0;
    // The patch terrain's bounds changed: the level's terrain collision
    // object takes them. Nothing without one.
    virtual void OnTerrainBoundsChanged() {}
    // The patch terrain's sections must all be drawn again before they
    // are next used, when it asked for that.
    virtual void FlagRegionsIfPending() {}
    // The terrain under these squares changed: what stands on them is
    // grounded again.
    virtual void RefreshGroundDrawObjects(const std::vector<CPatchSquare*>& squares)
    {
        (void)squares;
    }
    // An edit changed the heights of these patches: they and the patches
    // their lights' shadows reach are lit again.
    virtual void RelightPatches(PatchChangeSet& changes) { (void)changes; }
    // Places foliage again on the squares under a world box with the maps
    // given, and offers new decoration instances to the imposter set.
    virtual void ReplaceFoliageInBox(const CBox& box, const std::vector<CMaterial*>& maps)
    {
        (void)box;
        (void)maps;
    }
    virtual void AddFoliageToImposters() {}
};

// The layer context of a level's patch grid: the grid, its type grid and
// foliage configuration, and foliage placed again through the grid. The
// level answers its ini values and writes the ground cache.
class CPatchGridLayerContext : public ITerrainLayerContext
{
public:
    explicit CPatchGridLayerContext(CRenderablePatchGrid* grid) : m_pGrid(grid) {}
    CPatchGroup* GetPatchTerrain() override;
    CTerrainTypeGrid* GetTypeGrid() override;
    CTerrainDecorationReader* GetDecorationReader() override;
    void ReplaceFoliageInBox(const CBox& box, const std::vector<CMaterial*>& maps) override;
    void AddFoliageToImposters() override;
    void RefreshGroundDrawObjects(const std::vector<CPatchSquare*>& squares) override;
    // Relights through the grid; baked lightmaps no longer fit the ground,
    // so they stop being drawn and sampled (the tiles are kept) and every
    // section is drawn again.
    void RelightPatches(PatchChangeSet& changes) override;
    // The grid's pending region update: every section dirty, the flag
    // cleared.
    void FlagRegionsIfPending() override;

protected:
    CRenderablePatchGrid* m_pGrid;
};

// The editor side of a layer: its palette, the colour it paints with, and
// whether layer textures go to the device.
class IBitmapLayerEditor
{
public:
    virtual ~IBitmapLayerEditor() = default;
    virtual void ClearPalette() = 0;
    virtual void OfferColour(const float rgba[4], const char* name) = 0;
    virtual void SelectColour(const float rgba[4]) = 0;
    virtual bool WantsDeviceTextures() const = 0;
};

// A painted bitmap that stands for one property of the terrain. Each kind
// fills its bitmap from the terrain, pushes an edited rectangle back into
// it and saves itself as a Targa file.
class CBitmapLayerDescriptor
{
public:
    explicit CBitmapLayerDescriptor(ITerrainLayerContext* context) : m_pContext(context) {}
    virtual ~CBitmapLayerDescriptor();
    CBitmapLayerDescriptor(const CBitmapLayerDescriptor&) = delete;
    CBitmapLayerDescriptor& operator=(const CBitmapLayerDescriptor&) = delete;

    // Writes the layer's Targa to the path (replacing the file whole);
    // false without a path, without content or when the write failed.
    virtual bool Save(const char* path);
    // The texture as an engine asset (header and body); false without
    // content.
    virtual bool Serialize(CIOStream& stream, uint32_t flags);
    virtual bool HasContent() { return true; }
    virtual void BeginStroke() {}
    virtual void EndStroke() {}
    virtual void ApplyRect(const CLayerRect&) {}
    virtual void LoadIntoEditor(IBitmapLayerEditor&) {}

    void SetTexture(CMaterial* texture, bool owns, bool createDeviceTexture);
    void ReleaseTexture();
    // The colour at (u, v) across the layer, 0..1 per channel; zero without
    // a texture.
    void SampleColour(float u, float v, float rgba[4]) const;

    CMaterial* GetTexture() const { return m_pTexture; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    CBitmapLayerGroup* GetGroup() const { return m_pGroup; }
    const CXForm& GetWorldToLayer() const { return m_WorldToLayer; }
    const CXForm& GetLayerToWorld() const { return m_LayerToWorld; }

protected:
    friend class CBitmapLayerGroup;
    bool WriteTarga(const char* path);

    ITerrainLayerContext* m_pContext;
    CXForm m_WorldToLayer = CXForm().SetIdentity();
    CXForm m_LayerToWorld = CXForm().SetIdentity();
    bool m_bHasTransforms = false;
    CBitmapLayerGroup* m_pGroup = nullptr;
    CMaterial* m_pTexture = nullptr;
    bool m_bOwnsTexture = false;
    std::string m_Name;
    int32_t m_Width = -1, m_Height = -1;
};

// Layers saved together: one Targa per layer, numbered after the group's
// name, and/or one archive of them.
class CBitmapLayerGroup
{
public:
    static constexpr uint8_t kSaveTargas = 1;
    static constexpr uint8_t kSaveArchive = 2;

    explicit CBitmapLayerGroup(ITerrainLayerContext* context) : m_pContext(context) {}
    virtual ~CBitmapLayerGroup();
    CBitmapLayerGroup(const CBitmapLayerGroup&) = delete;
    CBitmapLayerGroup& operator=(const CBitmapLayerGroup&) = delete;

    // Writes the ground cache, then the layers. The Targas are written
    // first, numbered from 01 over the layers with content; only when all
    // were written are this group's stale numbered files removed. False
    // when any write failed.
    virtual bool Save();

    // Owned from here on.
    void AddLayer(CBitmapLayerDescriptor* layer);
    void SetName(const char* name) { m_Name = name ? name : ""; }
    const std::string& GetName() const { return m_Name; }
    int32_t GetLayerCount() const { return int32_t(m_Layers.size()); }
    CBitmapLayerDescriptor* GetLayer(int32_t i) const { return m_Layers[size_t(i)]; }

    bool m_bCreateDeviceTextures = false;
    uint8_t m_SaveMode = kSaveTargas;

protected:
    bool SaveTargas();
    bool SaveArchive();

    ITerrainLayerContext* m_pContext;
    std::vector<CBitmapLayerDescriptor*> m_Layers;
    std::string m_Name;
};

// The foliage layers' group: saved as an archive by default, with the
// foliage maps let go of while their files are written and loaded again
// afterwards.
class CFoliageLayerGroup : public CBitmapLayerGroup
{
public:
    explicit CFoliageLayerGroup(ITerrainLayerContext* context) : CBitmapLayerGroup(context)
    {
        m_SaveMode = kSaveArchive;
    }
    // False when the group save failed.
    bool Save() override;
};

struct CGroundPaletteEntry
{
    float m_Colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::string m_Name = "None";
};

// The ground type of every square of the type grid, one pixel each, in the
// map colour of its texture set.
class CGroundBitmapLayerDescriptor : public CBitmapLayerDescriptor
{
public:
    explicit CGroundBitmapLayerDescriptor(ITerrainLayerContext* context);

    bool Save(const char* path) override;
    // Pixels of the grid whose colour is a palette entry's set that
    // square's type; the bitmap's margin beyond the grid changes nothing.
    void ApplyRect(const CLayerRect& rect) override;
    void LoadIntoEditor(IBitmapLayerEditor& editor) override;

    const CGroundPaletteEntry* PaletteEntry(int32_t index) const;
    int32_t PaletteSize() const { return int32_t(m_Palette.size()); }

private:
    std::vector<CGroundPaletteEntry> m_Palette;
};

// The density of one foliage type: the alpha of each pixel in the type's
// map colour.
class CFoliageBitmapLayerDescriptor : public CBitmapLayerDescriptor
{
public:
    explicit CFoliageBitmapLayerDescriptor(ITerrainLayerContext* context);

    bool Save(const char* path) override;
    // Some pixel has a colour and an alpha.
    bool HasContent() override;
    void BeginStroke() override;
    void EndStroke() override;
    void ApplyRect(const CLayerRect& rect) override;
    void LoadIntoEditor(IBitmapLayerEditor& editor) override;

    int32_t m_FoliageType = -1;
};

// Fills the group with one foliage layer per foliage type of the patch
// terrain, named after the level's foliage map and holding what its maps
// hold. False (nothing built) without the level's map key or a foliage
// configuration.
bool BuildFoliageLayers(ITerrainLayerContext& context, CBitmapLayerGroup& group);
// The smallest power of two not below n (1 for n below 2).
int32_t NextPowerOfTwo(int32_t n);
