/*
 * Picks a target system at start and, only when it created that target itself, updates, renders
 * and deletes it. A target that is the system itself or a global one is merely pointed to.
 * m_bOwnsTarget is set only along with a non-null target, so the other methods test the flag
 * alone.
 */
#include "effects/ParticleCollision.h"

#include "assets/SourceDataSet.h"
#include "effects/ParticleConstantsParamDef.h"
#include "effects/ParticleManager.h"
#include "effects/ParticleModuleConstants.h"
#include "effects/ParticleSystem.h"
#include "mesh/MeshInstance.h"
#include "platform/DebugPrint.h"

#include <strings.h>

namespace
{
// Counts nested starts on this thread: starting a target can start collision modules of its own,
// which come back to StartForSystem.
constexpr int kMaxCollisionTargetDepth = 8;
thread_local int g_CollisionStartDepth = 0;
} // namespace

CParticleCollision::~CParticleCollision()
{
    if (m_bOwnsTarget)
        delete m_pTarget;
}

CParticleModule* CParticleCollision::CreateInstance() const
{
    auto* copy = new CParticleCollision();
    copy->SetRegisteredConstants(GetRegisteredConstants());
    return copy;
}

void CParticleCollision::StartForSystem(const void* constants, CParticleSystem& system)
{
    using namespace ParticleCollisionMembers;
    // A restart first drops the target of the previous start, and clearing both fields keeps the
    // early returns below from leaving a stale pointer.
    if (m_bOwnsTarget)
        delete m_pTarget;
    m_pTarget = nullptr;
    m_bOwnsTarget = false;
    const CParticleConstantsParamDef* record = GetRecord();
    if (!record || !constants || LoadParticleInt(constants, record->Offset(kSpawnCount)) == 0)
        return;
    const char* name = ParamTextOf(ParamOffset(constants, record->Offset(kSpawnSystemName)));
    if (!name)
        name = "";
    // Compared without regard to case. Catching the system's own name here also keeps it from
    // starting a copy of itself, which would do the same in turn.
    if (strcasecmp(name, system.GetDefinitionName()) == 0)
    {
        m_pTarget = &system;
        return;
    }
    if (LoadParticleInt(constants, record->Offset(kSpawnIntoGlobalSystem)))
    {
        CParticleManager* manager = GetParticleManager();
        m_pTarget = manager ? manager->FindGlobalSystem(name) : nullptr;
        return;
    }
    CSourceDataSet* dataSet = GetWorldDataSet();
    // An empty name is not looked up; it counts as not found.
    const int32_t slot = dataSet && *name ? dataSet->GetObjectIndexByName(name) : -1;
    if (slot < 0)
    {
        DebugPrintf("Spawn System %s not found!\n", name);
        return;
    }
    if (g_CollisionStartDepth >= kMaxCollisionTargetDepth)
    {
        // Definitions that collide into each other in a ring would start
        // systems without end.
        DebugPrintf("Spawn System %s nested too deeply; not started\n", name);
        return;
    }
    ++g_CollisionStartDepth;
    auto* target = new CParticleSystem();
    target->StartByIndex(slot, system.GetEmitterMesh(), system.GetEmitterXform(), 1.0f, false);
    --g_CollisionStartDepth;
    target->SetTicksGeneratorsSeparately();
    m_pTarget = target;
    m_bOwnsTarget = true;
}

void CParticleCollision::Update(CParticleSystem& system, const void*, float dt)
{
    if (!m_bOwnsTarget)
        return;
    // The target steps with the transform from the previous call, or from its start, and receives
    // the current one afterwards.
    m_pTarget->Update(dt);
    m_pTarget->SetEmitterXform(system.GetEmitterXform());
}

void CParticleCollision::Render(CParticleSystem&, const void*, CRenderContext& context)
{
    if (m_bOwnsTarget)
        m_pTarget->Render(context);
}
