/*
 * Looks up contact effect values by an unordered material pair and a kind, and updates, renders
 * and finally deletes the particle systems handed to the set.
 */
#include "level/LevelEffectSet.h"

#include "effects/ParticleSystem.h"

#include <algorithm>

CLevelEffectSet::~CLevelEffectSet()
{
    for (CParticleSystem* system : m_Systems)
        delete system;
}

int32_t CLevelEffectSet::Find(int a, int b, int kind) const
{
    if (a < 0 || b < 0 || a >= kMaterialCount || b >= kMaterialCount || kind < 0 ||
        kind >= kKindCount)
        return -1;
    // Pair (5, 2) searches row 2 for bit 5, so an entry has to be added under the lower material
    // of its pair to be found.
    const int row = std::min(a, b);
    const uint32_t bit = 1u << std::max(a, b);
    for (const Entry& entry : m_Table[row][kind])
        if (entry.m_Mask & bit)
            return entry.m_Value;
    return -1;
}

bool CLevelEffectSet::AddEntry(int material, int kind, uint32_t mask, int32_t value)
{
    if (material < 0 || material >= kMaterialCount || kind < 0 || kind >= kKindCount)
        return false;
    m_Table[material][kind].push_back({mask, value});
    return true;
}

void CLevelEffectSet::Tick(float dt)
{
    for (CParticleSystem* system : m_Systems)
        system->Update(dt);
}

void CLevelEffectSet::Render(CRenderContext& context)
{
    for (CParticleSystem* system : m_Systems)
        system->Render(context);
}
