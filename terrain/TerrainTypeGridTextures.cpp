#include "assets/SourceAsset.h"
#include "assets/SourceDataSet.h"
#include "core/IniReader.h"
#include "mesh/Material.h"
#include "platform/DebugPrint.h"
#include "render/RasterizerInterface.h"
#include "terrain/PatchTextureSet.h"
#include "terrain/TerrainTypeGrid.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace
{
// A square's type is a byte with 255 meaning none, so at most 255 sets
// (indices 0..254) can be told apart.
constexpr long kMaxTextureSets = 255;
} // namespace

void CTerrainTypeGrid::LoadTextureSets(const char* path, bool loadAll, bool allowAlphaGround,
                                       CRasterizerInterface* rasterizer)
{
    if (!rasterizer)
        rasterizer = GetRasterizer();
    const char* file = path ? path : "";
    // Types index sets: sets of an earlier load would shift the new ones.
    m_TextureSets.clear();
    m_UsedSets.clear();
    m_DrawOrder.clear();
    m_DrawRank.clear();

    char value[64];
    GetIniString("General", "NumSets", "0", value, int(sizeof(value)), file);
    long count = std::strtol(value, nullptr, 10);
    if (count < 0 || count > kMaxTextureSets)
    {
        const long clamped = std::clamp(count, 0L, kMaxTextureSets);
        DebugPrintf("Ground info %s: NumSets %ld out of range, using %ld\n", file, count, clamped);
        count = clamped;
    }
    const size_t sets = size_t(count);
    m_UsedSets.assign(sets, loadAll);
    if (!loadAll && m_Types)
        for (size_t i = 0, n = size_t(m_Width) * size_t(m_Height); i < n; ++i)
            if (m_Types[i] < sets)
                m_UsedSets[m_Types[i]] = true;

    for (size_t n = 0; n < sets; ++n)
    {
        auto set = std::make_unique<CPatchTextureSet>();
        set->m_Index = uint32_t(n);
        if (m_UsedSets[n])
        {
            char section[32];
            std::snprintf(section, sizeof(section), "TextureSet%.2u", unsigned(n + 1));
            set->ReadSection(file, section, uint32_t(n));
        }
        m_TextureSets.push_back(std::move(set));
    }

    for (size_t i = 0; i < sets; ++i)
    {
        if (!m_UsedSets[i])
            continue;
        CPatchTextureSet& set = *m_TextureSets[i];
        set.BuildGroundAtlas(allowAlphaGround, rasterizer);
        // Sets of a group share the first one's masks; a set that had no
        // masks to pack has nothing to share.
        const CPatchTextureSet* earlier = nullptr;
        for (size_t j = 0; j < i && !earlier; ++j)
            if (m_UsedSets[j] && m_TextureSets[j]->m_BlendGroup == set.m_BlendGroup &&
                m_TextureSets[j]->m_BlendAtlas)
                earlier = m_TextureSets[j].get();
        if (earlier)
            set.ShareBlendAtlas(*earlier);
        else
            set.BuildBlendAtlas(rasterizer);
        set.PreparePassMaterials();
    }

    // The sources go; the atlases stay, also where a single ground texture
    // is its set's atlas and another set packed it too.
    std::set<CMaterial*> atlases, sources;
    for (const auto& set : m_TextureSets)
    {
        atlases.insert(set->m_GroundAtlas);
        atlases.insert(set->m_BlendAtlas);
    }
    for (const auto& set : m_TextureSets)
        for (const std::vector<CPatchTextureEntry>* list :
             {&set->m_GroundTextures, &set->m_CornerBlends, &set->m_InvCornerBlends,
              &set->m_EdgeBlends, &set->m_DoubleCornerBlends, &set->m_DoubleInvCornerBlends,
              &set->m_FullMasks})
            for (const CPatchTextureEntry& e : *list)
                if (e.m_Texture && !atlases.count(e.m_Texture))
                    sources.insert(e.m_Texture);
    for (CMaterial* texture : sources)
        // Only a texture a data set holds is unloaded; any other is not ours.
        if (CSourceDataSet* dataSet = texture->GetDataSet())
            dataSet->UnloadObject(texture, true, true);

    for (const auto& set : m_TextureSets)
        set->PointEntriesAtAtlases();

    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < sets; ++i)
            if ((m_TextureSets[i]->m_PassGroundMaterial != nullptr) == (pass == 1))
                m_DrawOrder.push_back(uint32_t(i));
    m_DrawRank.assign(sets, 0);
    for (size_t rank = 0; rank < m_DrawOrder.size(); ++rank)
        m_DrawRank[m_DrawOrder[rank]] = uint32_t(rank);
}
