#pragma once

#include "world/GameActionLayer.h"

// The layer that runs the world's current level: it ticks the level and
// draws its scene with every part on. It holds no pointer to the level and
// does nothing while none is loaded.
class CLevelLayer : public CGameActionLayer
{
public:
    void Tick(float seconds) override;
    void Render(CRenderContext* renderContext, CLockedSurfaceInfo** backBufferLock) override;
};
