#pragma once

#include "effects/ParticleModule.h"
#include "render/RenderContext.h"

#include <vector>

// The "StandardRenderer" module: draws every live particle with the
// system's material as a camera-facing square, or, when the record holds
// them, a stretched or rotated quad in the view plane, or a quad turned by
// the particle's own orientation. Without constants; shared by every system.
class CStandardSpriteRenderer : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "StandardRenderer"; }
    uint32_t GetFlags() const override { return 0x04; }
    uint32_t GetStateSize() const override { return 32; }
    void Render(CParticleSystem& system, const void* constants, CRenderContext& context) override;

private:
    // The squares of the system being drawn; keeps its storage.
    std::vector<CRenderContext::BillboardPoint> m_Billboards;
};
