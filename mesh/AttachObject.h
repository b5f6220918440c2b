#pragma once

#include "core/math/Box.h"

#include <cstdint>
#include <set>

class CAttachObjectCarrier;
class CAttachObjectSourceData;
class CMeshInstance;
class CRenderContext;

// One live effect spawned on a mesh instance's effect attach point: text,
// a sprite, a particle system, a sound. Its carrier owns it, ticks it and
// draws it after its own meshes.
class CAttachObject
{
public:
    CAttachObject() = default;
    virtual ~CAttachObject() = default;
    CAttachObject(const CAttachObject&) = delete;
    CAttachObject& operator=(const CAttachObject&) = delete;

    virtual void Tick(float /*dt*/) {}
    virtual void Render(CRenderContext& /*context*/) {}
    virtual CBox& GetBounds(CBox& out)
    {
        out = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
        return out;
    }
    // Adds the local trigger IDs the object listens to.
    virtual void CollectTriggerIDs(std::set<uint32_t>& /*ids*/) {}
    // Binds the object to its carrier, the instance, the attach point's
    // index in the instance's mesh and the constants that spawned it (none
    // of them owned).
    virtual void Init(CAttachObjectCarrier* carrier, CMeshInstance* instance, int32_t attachIndex,
                      CAttachObjectSourceData* data) = 0;
    // The definition name of a particle-system effect; null for every other
    // kind. Carriers that adjust their particle systems ask it.
    virtual const char* GetParticleSystemName() const { return nullptr; }
    // A carrier changed the distance level of detail of the effect's
    // definition: a particle-system effect reads it again (the others keep
    // none).
    virtual void RereadDistanceDetail() {}
};
