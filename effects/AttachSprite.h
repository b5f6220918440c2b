#pragma once

#include "mesh/AttachObject.h"

class CSpriteEmitterInfo;

// A live "sprite" effect: drawn after its carrier's meshes while its
// trigger is on.
class CAttachSprite : public CAttachObject
{
public:
    void Init(CAttachObjectCarrier* carrier, CMeshInstance* instance, int32_t attachIndex,
              CAttachObjectSourceData* data) override;
    void Render(CRenderContext& context) override;
    CBox& GetBounds(CBox& out) override;
    void CollectTriggerIDs(std::set<uint32_t>& ids) override;

private:
    CSpriteEmitterInfo* m_pConstants = nullptr;
    CAttachObjectCarrier* m_pCarrier = nullptr;
    CMeshInstance* m_pInstance = nullptr;
    int32_t m_AttachIndex = -1;
};
