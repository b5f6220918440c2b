#pragma once

// The parameter types the particle-definition fuzz targets and their seeds
// use: the basic types and the particle types, in one manager made current
// for the whole run (the particle manager is one per program).

#include "assets/ContactMaterials.h"
#include "assets/ParamManager.h"
#include "effects/ParticleManager.h"
#include "effects/ParticleSystem.h"
#include "effects/ParticleSystemParamDef.h"

namespace fuzz_particles
{

struct Schema
{
    CParamManager manager;
    CParticleSystemParamDef* def = nullptr;

    Schema()
    {
        manager.RegisterBasicTypes();
        SetParamManager(&manager);
        InitContactMaterials();
        if (CParticleManager* particles = GetParticleManager())
        {
            particles->RegisterParamDefs(manager);
            def = particles->GetSystemDef();
        }
    }
};

inline Schema& GetSchema()
{
    static Schema schema;
    return schema;
}

// Runs a read definition for a few frames when its particle counts are
// modest (a definition may ask for billions; that is the data's choice, not
// a reader's fault).
inline void RunDefinition(CParticleSystemParamDef& def, void* value)
{
    using PSD = CParticleSystemParamDef;
    const auto count = [&](PSD::SpawnMember member)
    { return ParamLoad<int32_t>(def.SpawnField(value, member)); };
    const int32_t high = count(PSD::kMaxParticlesHighDetail);
    const int32_t low = count(PSD::kMaxParticlesLowDetail);
    if (high < -4096 || high > 4096 || low < -4096 || low > 4096)
        return;
    CXForm at;
    at.SetIdentity();
    CParticleSystem system;
    system.Init(value, nullptr, at, 1.0f, false);
    for (int i = 0; i < 4; ++i)
        system.Update(0.05f);
    system.GetBounds();
}

} // namespace fuzz_particles
