/*
 * Holds the data of a particle emitter attached to a mesh. ReadProperties fills it from property
 * text and the attach node, Serialize moves the same fields to or from a stream, and
 * CreateInstance makes the running object and hands it this record.
 */
#include "effects/ParticleEmitterInfo.h"

#include "core/PropertyText.h"
#include "core/Serialize.h"
#include "effects/AttachParticleSystem.h"
#include "mesh/AttachPoint.h"

#include <cstring>

bool CParticleEmitterInfo::ReadProperties(const char* text, const CAttachNodeShape& node,
                                          const CXForm&)
{
    // Without "source" the name stays empty rather than taking whatever the
    // reader last returned.
    const char* source = GetPropertyString(text, "source", false, false, nullptr);
    std::memset(m_Source, 0, sizeof(m_Source));
    if (source)
        std::strncpy(m_Source, source, kSourceSize - 1);
    m_Radius = node.m_Radius;
    m_Trigger.ReadTriggerProperties(text);
    return true;
}

bool CParticleEmitterInfo::Serialize(CIOStream& stream, bool write)
{
    if (!(m_Trigger.Serialize(stream, write) && SerializeInt32(&m_Radius, stream, write) &&
          SerializeByteBlock(m_Source, kSourceSize, stream, write)))
        return false;
    // A block read from a stream need not end in a zero, so the last byte is forced; m_Source can
    // then be used as a C string.
    m_Source[kSourceSize - 1] = '\0';
    return true;
}

CAttachObject* CParticleEmitterInfo::CreateInstance(CAttachObjectCarrier* carrier,
                                                    CMeshInstance* instance, int32_t attachIndex)
{
    auto* object = new CAttachParticleSystem();
    object->Init(carrier, instance, attachIndex, this);
    return object;
}
