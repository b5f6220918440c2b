#pragma once

#include "ui/ArtSetFile.h"
#include "world/GameActionLayer.h"

#include <cstdint>
#include <string>

class CInputEvent;
class CRenderContext;
class CUIManager;
struct CLockedSurfaceInfo;

// A layer of the stack that ticks, draws and feeds input to a 2D UI: its own
// 2D UI manager and art-set file. The on-screen message list and the loading
// screen's drawing layer are such layers; every 3D screen derives from it
// through C3DUIActionLayer. The world's hide-2D-UI switch stops its ticks,
// input and drawing. Art in textures is drawn through the device; other art
// straight into the back buffer, whose lock the layer leaves in the world's
// slot for the 2D layers above.
class CUIActionLayer : public CGameActionLayer
{
public:
    CUIActionLayer();
    ~CUIActionLayer() override;

    // Ticks the 2D UI (in milliseconds). It starts two ticks after control 1
    // was first seen released, so that a click still held from the screen
    // before never reaches it.
    void Tick(float seconds) override;
    // Marks the layer for removal (the world deletes it on its next tick) and
    // lets its art go.
    void Destroy() override;
    void Render(CRenderContext* renderContext, CLockedSurfaceInfo** backBufferLock) override;
    void HandleInputEvent(CInputEvent* event) override;

    // Hooks for derived layers; nothing calls them here.
    virtual void OnUIEvent(int32_t a, int32_t b, int32_t c);
    // Never null.
    virtual CUIManager* GetUIManager() { return m_p2DUIManager; }
    // Null once the layer was destroyed.
    virtual CArtSetFile* GetArtSet() { return m_pArtSet; }
    virtual void OnUICommand(std::string command, int32_t value);
    virtual void Hide() { m_bHidden = true; }
    virtual void Show() { m_bHidden = false; }
    virtual bool IsHidden() { return m_bHidden; }
    virtual void Close() { Destroy(); }

    void SetClearBeforeDrawing(bool clear) { m_bClearBeforeDrawing = clear; }
    bool GetClearBeforeDrawing() const { return m_bClearBeforeDrawing; }
    void Set2DDrawOffset(int32_t x, int32_t y)
    {
        m_DrawOffsetX = x;
        m_DrawOffsetY = y;
    }
    int32_t GetFirstFramesCount() const { return m_FirstFrames; }
    bool Is2DTicked() const { return m_b2DTicked; }

protected:
    // Whether the world's hide-2D-UI switch is on.
    static bool Is2DUIHidden();
    // Gives the back buffer back to the device when a 2D layer below left it
    // locked.
    static void ReleaseBackBufferLock(CRenderContext* renderContext,
                                      CLockedSurfaceInfo** backBufferLock);
    // Whether the 2D UI may tick this time (the first-frames rule above).
    bool Tick2DGate();
    // Whether the 2D UI draws through the device (between a pass's begin and
    // end, with the back buffer unlocked) rather than into the locked back
    // buffer: art in chunk textures does, and so does a layer whose elements
    // draw with texture fonts.
    virtual bool DrawsThroughDevice() const { return m_pArtSet && m_pArtSet->IsInTextures(); }

    CUIManager* m_p2DUIManager = nullptr; // owned
    CArtSetFile* m_pArtSet = nullptr;     // owned
    int32_t m_FirstFrames = 0;
    bool m_bClearBeforeDrawing = false;
    bool m_bHidden = false;
    bool m_b2DTicked = false;
    int32_t m_DrawOffsetX = 0;
    int32_t m_DrawOffsetY = 0;
};
