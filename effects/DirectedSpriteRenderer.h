#pragma once

#include "effects/ParticleModule.h"

// Draws each particle as a quad along its velocity, lying in the plane
// whose normal the constants give.
class CDirectedSpriteRenderer : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "DirectedRenderer"; }
    uint32_t GetFlags() const override { return 0x04; }
    uint32_t GetStateSize() const override { return 44; }
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("DirectedRenderer"); }
    void Render(CParticleSystem& system, const void* constants, CRenderContext& context) override;
    bool ReservedQuery() const override { return true; }
};
