#pragma once

#include "core/GameObject.h"

#include <cstdint>

class CInputEvent;
class CRenderContext;
struct CLockedSurfaceInfo;

// An entry of the world's layer stack: a screen, popup or logic layer.
class CGameActionLayer : public CGameObject
{
public:
    CGameActionLayer() = default;
    ~CGameActionLayer() override = default;

    // A modal layer consumes the frame's input events for the layers below.
    virtual bool IsModal();
    // A layer that blocks the logic below keeps the layers under it from
    // being ticked (it is still ticked itself).
    virtual bool BlocksLogicBelow();
    // backBufferLock: the frame's back-buffer lock slot (see the world's render).
    virtual void Render(CRenderContext* renderContext, CLockedSurfaceInfo** backBufferLock);
    virtual void HandleInputEvent(CInputEvent* event);

    uint8_t m_bActive = 1;         // ticked, offered input and drawn only while set
    uint8_t m_bVisible = 1;        // drawn only while set
    uint8_t m_bCoveredByModal = 0; // a modal layer above consumed this tick's events
};
