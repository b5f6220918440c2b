#include "level/GameLevel.h"

#include "core/WindowTitle.h"
#include "level/LightDataGeneration.h"
#include "level/visibility/Octree.h"
#include "platform/KeyCodes.h"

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
} // namespace

bool CGameLevel::GenerateLightData(float metersPerTexel, uint32_t textureSize, bool fit,
                                   int32_t passes)
{
    CLightDataSources sources;
    sources.m_pLights = m_LightManager;
    sources.m_TerrainMeshes = m_TerrainMeshes;
    sources.m_pHierarchy = m_pOctree;
    sources.m_AuxiliaryFolder = m_AuxillaryFolder;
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
