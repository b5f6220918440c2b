/*
 * Fills a panel's constants from a mesh node or a stream, and makes the live panels that work from
 * them. CreateInstance hands each new panel this object as its source data, so the constants must
 * outlive the panels.
 */
#include "effects/AdPanelConstants.h"

#include "core/PropertyText.h"
#include "core/Serialize.h"
#include "effects/AdPanel.h"
#include "mesh/AttachPoint.h"

bool CAdPanelConstants::ReadProperties(const char* text, const CAttachNodeShape& node,
                                       const CXForm&)
{
    m_Box = node.m_Box;
    m_MaterialIndex = node.m_MaterialIndex >= 0 ? node.m_MaterialIndex : 0;
    const char* name = GetPropertyString(text, "name", false, false, nullptr);
    m_Name = name ? name : "default";
    return true;
}

bool CAdPanelConstants::Serialize(CIOStream& stream, bool write)
{
    // Readers take any version: the body has had one layout only.
    int32_t version = 1;
    // The box passes through a flat array so that one loop serves both directions: a write sends
    // these values, a read replaces them.
    float box[6] = {m_Box.min.x, m_Box.min.y, m_Box.min.z, m_Box.max.x, m_Box.max.y, m_Box.max.z};
    if (!SerializeInt32(&version, stream, write) ||
        !SerializeInt32(&m_MaterialIndex, stream, write))
        return false;
    for (float& value : box)
    {
        if (!SerializeInt32(&value, stream, write))
            return false;
    }
    // The name ends at its NUL; bytes that run out before one fail the read.
    if (!SerializeZString(&m_Name, stream, write))
        return false;
    // Reached only when every field succeeded, so a failed read leaves m_Box as it was, though
    // m_MaterialIndex may already have changed.
    m_Box = {{box[0], box[1], box[2]}, {box[3], box[4], box[5]}};
    return true;
}

CAttachObject* CAdPanelConstants::CreateInstance(CAttachObjectCarrier* carrier,
                                                 CMeshInstance* instance, int32_t attachIndex)
{
    auto* panel = new CAdPanel();
    panel->Init(carrier, instance, attachIndex, this);
    return panel;
}
