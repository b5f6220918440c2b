/*
 * Turns a sprite node's property text and vertices into the constants of the effect, and makes the
 * objects that use them. ReadProperties fills the fields from a node, Serialize passes the same
 * fields through a stream in either direction, and CreateInstance gives this object to a new
 * CAttachSprite as its source data.
 */
#include "effects/SpriteEmitterInfo.h"

#include "core/PropertyText.h"
#include "core/Serialize.h"
#include "effects/AttachSprite.h"
#include "mesh/AttachPoint.h"

#include <algorithm>
#include <cmath>

bool CSpriteEmitterInfo::ReadProperties(const char* text, const CAttachNodeShape& node,
                                        const CXForm& localMatrix)
{
    m_Trigger.ReadTriggerProperties(text);
    m_MaterialIndex = node.m_MaterialIndex;
    CBox box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    for (int i = 0; node.m_pPoints && i < node.m_PointCount; ++i)
    {
        const CVector3 p = localMatrix.WorldToLocal(node.m_pPoints[i]);
        // The first point replaces the zero box, so the attach point itself does not widen the
        // extents. Without points the box and all three sizes stay zero.
        if (i == 0)
            box = {p, p};
        box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
        box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
    }
    // Y running from -1 to 3 gives a half width of 2.
    m_HalfWidth = 0.5f * (box.max.y - box.min.y);
    m_HalfHeight = 0.5f * (box.max.z - box.min.z);
    m_DepthOffset = box.max.x;
    m_ColorOn = ReadPropertyColor(text, "colorOn", kColorOpaqueWhite);
    m_ColorOff = ReadPropertyColor(text, "colorOff", kColorOpaqueWhite);
    const float orient = std::trunc(ReadPropertyFloat(text, "orientType", 0.0f));
    // The range test comes before the conversion, which is undefined outside int32. NaN fails it
    // too and gives -1, which is no OrientType; 1.9 gives 1.
    m_OrientType = orient >= -2147483648.0f && orient < 2147483648.0f ? int32_t(orient) : -1;
    return true;
}

bool CSpriteEmitterInfo::Serialize(CIOStream& stream, bool write)
{
    // The order is the stored layout, colorOff before colorOn, and the first failure skips the
    // rest.
    return m_Trigger.Serialize(stream, write) && SerializeInt32(&m_MaterialIndex, stream, write) &&
           SerializeInt32(&m_HalfWidth, stream, write) &&
           SerializeInt32(&m_HalfHeight, stream, write) &&
           SerializeInt32(&m_DepthOffset, stream, write) &&
           SerializeColorBytes(&m_ColorOff, stream, write) &&
           SerializeColorBytes(&m_ColorOn, stream, write) &&
           SerializeInt32(&m_OrientType, stream, write);
}

CAttachObject* CSpriteEmitterInfo::CreateInstance(CAttachObjectCarrier* carrier,
                                                  CMeshInstance* instance, int32_t attachIndex)
{
    auto* object = new CAttachSprite();
    object->Init(carrier, instance, attachIndex, this);
    return object;
}
