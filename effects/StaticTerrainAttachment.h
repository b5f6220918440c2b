#pragma once

#include "core/GameObject.h"
#include "core/math/BoundedObject.h"
#include "mesh/AttachObjectCarrier.h"

#include <cstdint>

class CMeshInstance;
class CRenderContext;

// A world object carrying the effects of one effect attach point of a
// level's static geometry: it ticks them with the level and draws them when
// the level finds its box visible.
class CStaticTerrainAttachment : public CGameObject,
                                 public CAttachObjectCarrier,
                                 public CBoundedObject
{
public:
    CStaticTerrainAttachment();

    const char* GetName() override { return "<Static Terrain Attachment>"; }
    void Tick(float dt) override { TickAttachedObjects(dt); }
    using CAttachObjectCarrier::Render;
    void Render(CRenderContext& context) override { RenderAttachedObjects(context); }

    // The effects of the instance's attach point, appended to its own.
    void SpawnEffects(CMeshInstance* instance, int32_t attachIndex);
    // The union of the effects' boxes (drawn only when one has a size),
    // starting from the level's reference point; static from now on.
    void UpdateBounds();
};
