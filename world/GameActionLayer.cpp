/*
 * Layer defaults that draw nothing and hold nothing back from the layers below.
 */
#include "world/GameActionLayer.h"

bool CGameActionLayer::IsModal()
{
    return false;
}

bool CGameActionLayer::BlocksLogicBelow()
{
    return false;
}

void CGameActionLayer::Render(CRenderContext* /*renderContext*/,
                              CLockedSurfaceInfo** /*backBufferLock*/)
{
}

// Leaves the event unconsumed, so TickLayers can still offer it further down.
void CGameActionLayer::HandleInputEvent(CInputEvent* /*event*/) {}
