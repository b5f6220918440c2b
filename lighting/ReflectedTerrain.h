#pragma once

class CCameraView;
class CRenderContext;

// The level's patch terrain as the environment-map passes see it. A cube map
// is drawn from an eye far from the player's camera, so the terrain chooses
// and tessellates its sections for that eye first, and afterwards forgets
// them again so that the next view starts afresh. The level answers it
// through IGameLevel::GetReflectedTerrain; drawing stays with the level's
// terrain pass.
class IReflectedTerrain
{
public:
    virtual ~IReflectedTerrain() = default;
    // Forgets the per-view state (every section drawn anew), keeps the
    // section selection stable while the pass lasts and prepares the terrain
    // for the camera at the time.
    virtual void BeginReflectedPass(CRenderContext& context, const CCameraView& camera,
                                    float time) = 0;
    // Puts the selection mode back and forgets the pass's per-view state.
    virtual void EndReflectedPass() = 0;
};
