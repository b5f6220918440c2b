#pragma once

#include "effects/TriggerRecord.h"
#include "mesh/AttachObjectSourceData.h"

// The "particlesystem" effect: a particle system of the data set's named
// definition running at the attach point, emitting as strongly as the
// trigger value.
class CParticleEmitterInfo : public CAttachObjectSourceData
{
public:
    static constexpr int kSourceSize = 64;

    bool Serialize(CIOStream& stream, bool write) override;
    const char* GetTypeName() const override { return "particlesystem"; }
    bool ReadProperties(const char* text, const CAttachNodeShape& node,
                        const CXForm& localMatrix) override;
    CAttachObject* CreateInstance(CAttachObjectCarrier* carrier, CMeshInstance* instance,
                                  int32_t attachIndex) override;

    CTriggerRecord m_Trigger;
    float m_Radius = 0.0f;
    // The definition's name, zero-padded; the last byte is always 0.
    char m_Source[kSourceSize] = {};
};
