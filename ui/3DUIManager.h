#pragma once

#include "core/math/Box.h"
#include "render/EnvironmentContext.h"
#include "ui/BaseUIContainer.h"

#include <cstdint>
#include <string>
#include <vector>

class CCameraView;
class CInputEvent;
class CRenderContext;
class CShadedMesh;
class CUIMeshCarrier;

// The 3D user interface built from one or more UI meshes: one element per
// tagged node, the meshes' cameras and lights, and the frame's tick, input
// and drawing. It is its own render environment and the top container of
// its element tree.
class C3DUIManager : public CEnvironmentContext, public CBaseUIContainer
{
public:
    // The aspect ratio UI cameras are made for, and the one above which a
    // display counts as wider than it.
    static constexpr float kUIAspect = 1.3333334f;
    static constexpr float kWidescreenThreshold = 1.3343334f;
    // The memory context loading and unloading UI meshes is charged to.
    static constexpr int kMemoryContext = 13;

    C3DUIManager();
    ~C3DUIManager() override;

    virtual void Tick(float dt);
    virtual void SetDisabled(bool disabled) { m_bEnabled = !disabled; }
    virtual void ProcessSingleCommand(CInputEvent& event);
    // Builds the UI of one mesh (null: a carrier without mesh); the index of
    // its carrier.
    virtual int32_t InitializeFromMesh(CShadedMesh* mesh, bool replace, const char* path);
    // Loads the mesh at full detail and builds its UI; with replace the
    // previous content goes first.
    virtual void LoadUIMesh(const char* path, bool replace);
    virtual void Render(CRenderContext& context);
    // True once a frame has drawn the UI (since its content was last
    // replaced): a change made before the player has seen the screen has
    // nothing to animate from.
    bool HasBeenDrawn() const { return m_bDrawn; }

    // Container slots.
    void RegisterMeshCarrier(CUIMeshCarrier* carrier) override;
    void AddElement(C3DUIElement* element) override;
    CCameraView* GetCamera() override { return m_pCurrentCamera; }
    CBox* GetViewport() override { return m_pViewport; }
    C3DUIManager* GetManager() override { return this; }

    // The names of the buttons a click or a key selected during the last
    // tick's input, in order; the screens act on them in their next tick.
    const std::vector<std::string>& GetCommands() const { return m_Commands; }
    // Heard now, and among the commands from the next tick on.
    void AddCommand(const std::string& name) { m_PendingCommands.push_back(name); }

    // True when the ray through the screen point hits a loaded mesh.
    bool IsPointOverMesh(int32_t x, int32_t y);
    // A copy of the box, or (null) the full screen again.
    void SetViewport(const CBox* box);
    void Unload();
    void SetCurrentCamera(int32_t index);
    void SetCameraFromElement(int32_t elementIndex);
    // Hangs the carrier's mesh on the attach point element it names.
    void AttachCarrier(CUIMeshCarrier* carrier, bool refresh);

    int32_t GetCurrentCameraElement() const { return m_CurrentCameraElement; }
    const std::vector<CCameraView*>& GetCameras() const { return m_Cameras; }
    const std::vector<CUIMeshCarrier*>& GetCarriers() const { return m_Carriers; }
    void SetInputPlayerMask(uint32_t mask) { m_InputPlayerMask = mask; }
    uint32_t GetInputPlayerMask() const { return m_InputPlayerMask; }
    bool IsEnabled() const { return m_bEnabled; }
    void SetClearDepth(bool clear) { m_bClearDepth = clear; }
    void SetFrustumClipping(bool clipping) { m_bFrustumClipping = clipping; }
    void SetTextAnimation(bool animate) { m_bTextAnimation = animate; }
    bool GetTextAnimation() const { return m_bTextAnimation; }
    void SetWidescreenCameras(bool widescreen) { m_bWidescreenCameras = widescreen; }
    bool GetWidescreenCameras() const { return m_bWidescreenCameras; }

private:
    void ParseScene(CBaseUIContainer* container, CUIMeshCarrier* carrier, CMeshInstance* node);
    void LoadButtonSounds(const char* path);
    void ResetDefaultViewport();

    std::vector<CUIMeshCarrier*> m_Carriers; // owned; null entries are free slots
    std::vector<std::string> m_Commands;
    std::vector<std::string> m_PendingCommands;
    CCameraView* m_pCurrentCamera = nullptr; // not owned
    std::vector<CCameraView*> m_Cameras;     // owned
    int32_t m_CurrentCameraElement = -1;
    CBox m_DefaultViewport = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    CBox* m_pViewport = &m_DefaultViewport;
    uint32_t m_InputPlayerMask = 1;
    bool m_bClearDepth = true;
    bool m_bEnabled = true;
    bool m_bFrustumClipping = false;
    bool m_bCustomViewport = false;
    bool m_bTextAnimation = true;
    bool m_bWidescreenCameras = false;
    bool m_bDrawn = false;
};
