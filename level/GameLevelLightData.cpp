#include "level/GameLevel.h"

#include "core/PropertyText.h"
#include "core/WindowTitle.h"
#include "level/LightDataGeneration.h"
#include "level/visibility/Octree.h"
#include "platform/KeyCodes.h"
#include "terrain/PatchGroup.h"
#include "terrain/RenderablePatchGrid.h"

#include <optional>

namespace
{
// The developer keys of the terrain pass, tested in this order: Ctrl,
// Shift and F4 to F7 bake at these resolutions.
struct LightDataKey
{
    int key;
    float metersPerTexel;
    const char* title;
};
constexpr LightDataKey kLightDataKeys[] = {
    {platform::kKeyF1 + 3, 0.25f, "Doing light calc at 0.25 meter resolution ..."},
    {platform::kKeyF1 + 4, 0.5f, "Doing light calc at .5 meter resolution..."},
    {platform::kKeyF1 + 5, 1.0f, "Doing light calc at 1 meter resolution..."},
    {platform::kKeyF1 + 6, 4.0f, "Doing light calc at 4 meter resolution ..."},
};
constexpr uint32_t kLightDataTextureSize = 256;

// The patch terrain's side of the bake: its box, and its lightmap archive
// written by its own bake.
class CPatchGridLightmapWriter : public CPatchLightmapWriter
{
public:
    explicit CPatchGridLightmapWriter(CRenderablePatchGrid& grid) : m_Grid(grid) {}
    CBox GetLightmapBounds() const override
    {
        CPatchNode* root = m_Grid.GetRoot();
        return root ? root->GetBox() : CBox{};
    }
    bool BakeLightmaps(const char* file, int32_t nx, int32_t ny, uint32_t size) override
    {
        return m_Grid.BakeLightmaps(file, nx, ny, int32_t(size));
    }

private:
    CRenderablePatchGrid& m_Grid;
};
} // namespace

bool CGameLevel::GenerateLightData(float metersPerTexel, uint32_t textureSize, bool fit,
                                   int32_t passes)
{
    CLightDataSources sources;
    sources.m_pLights = m_LightManager;
    sources.m_TerrainMeshes = m_TerrainMeshes;
    sources.m_pHierarchy = m_pOctree;
    sources.m_AuxiliaryFolder = m_AuxillaryFolder;
    std::optional<CPatchGridLightmapWriter> patchTerrain;
    if (m_pPatchGrid)
    {
        patchTerrain.emplace(*m_pPatchGrid);
        sources.m_pPatchTerrain = &*patchTerrain;
        const char* file =
            GetPropertyString(m_LevelText.c_str(), "PatchLightmapFile", false, true, nullptr);
        sources.m_PatchLightmapFile = file ? file : "";
    }
    return ::GenerateLightData(sources, metersPerTexel, textureSize, fit, passes);
}

void CGameLevel::ReadLightDataKeys(bool (*pressed)(int key))
{
    // A bake takes seconds to minutes: a key held over it would start it
    // again, so each runs once per press.
    for (const LightDataKey& key : kLightDataKeys)
        if (pressed(key.key))
        {
            SetGameWindowTitle(key.title);
            GenerateLightData(key.metersPerTexel, kLightDataTextureSize, false, 1);
        }
}
