#pragma once

#include "core/math/Color.h"
#include "effects/TriggerRecord.h"
#include "mesh/AttachObjectSourceData.h"

// The "sprite" effect: a quad, beam or camera-facing square drawn with one
// of the mesh's materials at the attach point, its colour blended from
// colorOff to colorOn by the trigger value.
class CSpriteEmitterInfo : public CAttachObjectSourceData
{
public:
    enum OrientType : int32_t
    {
        kFacingCamera = 0,
        kBeamAlongZ = 1,
        kFixedOnYZ = 2,
    };

    bool Serialize(CIOStream& stream, bool write) override;
    const char* GetTypeName() const override { return "sprite"; }
    // The size comes from the node's vertices seen from the attach point:
    // half their Y and Z extents, the depth offset their largest X.
    bool ReadProperties(const char* text, const CAttachNodeShape& node,
                        const CXForm& localMatrix) override;
    CAttachObject* CreateInstance(CAttachObjectCarrier* carrier, CMeshInstance* instance,
                                  int32_t attachIndex) override;

    CTriggerRecord m_Trigger;
    int32_t m_MaterialIndex = -1;
    float m_HalfWidth = 0.0f;
    float m_HalfHeight = 0.0f;
    float m_DepthOffset = 0.0f;
    CColor m_ColorOff = kColorOpaqueWhite;
    CColor m_ColorOn = kColorOpaqueWhite;
    int32_t m_OrientType = kFacingCamera;
};
