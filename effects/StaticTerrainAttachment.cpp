/*
 * Sets up the world object that carries attach point effects for static geometry. SpawnEffects
 * adds effects to the carrier's list and UpdateBounds then derives the object's box from that
 * list, so it has to run after the last spawn.
 */
#include "effects/StaticTerrainAttachment.h"

#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"
#include "core/math/SpacialHeirarchy.h"
#include "mesh/AttachObject.h"

CStaticTerrainAttachment::CStaticTerrainAttachment()
{
    // A local object the level ticks.
    SetNetworkFlags(false, false, false, false, false, true, false, false);
}

void CStaticTerrainAttachment::SpawnEffects(CMeshInstance* instance, int32_t attachIndex)
{
    SpawnEffectsForAttachPoint(instance, attachIndex, m_AttachedObjects);
}

void CStaticTerrainAttachment::UpdateBounds()
{
    CVector3 origin = {0.0f, 0.0f, 0.0f};
    if (IGameLevel* level = GetCurrentLevel())
        if (CSpacialHeirarchy* space = level->GetLevelObjectSpace())
            if (CBoundedBase* root = space->GetRootNode())
                origin = root->m_Box.min;
    // With no sized effect the object keeps this empty box at the root's minimum corner, or at the
    // world origin when there is no level space.
    CBox box = {origin, origin};
    bool sized = false;
    for (CAttachObject* object : m_AttachedObjects)
    {
        CBox bounds;
        object->GetBounds(bounds);
        const CVector3 d = {bounds.max.x - bounds.min.x, bounds.max.y - bounds.min.y,
                            bounds.max.z - bounds.min.z};
        // An effect without extent, such as a sound without range, reports a box at the origin
        // that would stretch the union.
        if (d.x * d.x + d.y * d.y + d.z * d.z <= 0.0f)
            continue;
        if (sized)
            box.AddBox(bounds);
        else
            box = bounds;
        sized = true;
    }
    if (sized)
        SetFlagBits(kBoundedRenderable, true);
    SetBounds(box);
    SetFlagBits(kBoundedStatic, true);
}
