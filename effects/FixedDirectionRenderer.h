#pragma once

#include "effects/ParticleModule.h"

// Draws each particle as a quad on fixed up and left vectors, given in the
// world, the camera's or the emitter's frame, turned by the particle's
// angle and stretched by its stretch when the record has them.
class CFixedDirectionRenderer : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "FixedDirectionRenderer"; }
    uint32_t GetFlags() const override { return 0x04; }
    uint32_t GetStateSize() const override { return 32; }
    CParamDef* GetConstantsDef() override
    {
        return FindOrRegisterConstants("FixedDirectionRenderer");
    }
    void Render(CParticleSystem& system, const void* constants, CRenderContext& context) override;
    bool ReservedQuery() const override { return false; }
};
