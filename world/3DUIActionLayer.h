#pragma once

#include "world/UIActionLayer.h"

#include <cstdint>
#include <vector>

class C3DUIElement;
class C3DUIManager;

// A screen, popup or transition: a layer whose 3D UI is built from UI mesh
// files (LoadUI) and which ticks, draws and feeds input to it. Screens load
// their UI when the world activates them (Activate(true) on push) and set
// the switches below in their constructors. Its 2D UI is neither drawn nor
// given input.
class C3DUIActionLayer : public CUIActionLayer
{
public:
    C3DUIActionLayer();
    ~C3DUIActionLayer() override;

    void Tick(float seconds) override;
    // Unloads the UI and marks the layer; the manager object lives until the
    // destructor.
    void Destroy() override;
    // True while modal; with block-mouse-over-UI (and not modal) exactly while
    // the visible cursor rests over the UI mesh.
    bool IsModal() override;
    void Render(CRenderContext* renderContext, CLockedSurfaceInfo** backBufferLock) override;
    // Offers the event to the UI; with block-mouse-over-UI a pointer event
    // over the mesh (or any pointer event while modal) is consumed.
    void HandleInputEvent(CInputEvent* event) override;

    // The focus list shows at most one of its elements.
    virtual int32_t AddFocusElement(C3DUIElement* element);
    virtual void SetFocusElement(int32_t index);
    virtual void ClearFocusElements() { m_FocusList.clear(); }
    virtual C3DUIManager* Get3DUIManager() { return m_pUIManager; }

    // Loads a UI mesh into the layer's manager (made on first use). False,
    // changing nothing, when no asset or file has that path; with replace the
    // previous manager and all its elements go first. True also when the
    // mesh itself failed to load inside the manager.
    bool LoadUI(const char* path, bool replace);

    int32_t GetFocusIndex() const { return m_FocusIndex; }
    const std::vector<C3DUIElement*>& GetFocusList() const { return m_FocusList; }

    void SetModal(bool modal) { m_bModal = modal; }
    void SetBlockMouseOverUI(bool block) { m_bBlockMouseOverUI = block; }
    // 0xAARRGGBB; opaque black by default.
    void SetClearColour(uint32_t colour) { m_ClearColour = colour; }
    uint32_t GetClearColour() const { return m_ClearColour; }
    // Text fields of the layer do not start their default text animation.
    void SetStillText(bool still) { m_bStillText = still; }
    void SetWidescreenCameras(bool widescreen) { m_bWidescreenCameras = widescreen; }

protected:
    std::vector<C3DUIElement*> m_FocusList; // not owned
    int32_t m_FocusIndex = -1;
    uint32_t m_ClearColour = 0xFF000000u;
    C3DUIManager* m_pUIManager = nullptr; // owned
    bool m_bModal = false;
    bool m_bBlockMouseOverUI = false;
    bool m_bStillText = false;
    bool m_bWidescreenCameras = false;
};
