#pragma once

#include "core/ControllableObject.h"
#include "core/GameObject.h"
#include "core/math/BoundedObject.h"
#include "mesh/AttachObjectCarrier.h"

#include <cstdint>
#include <string>
#include <vector>

class CBody;
class CGenericCam;
class CInputEvent;
class CMeshInstance;
class CObserverCam;
class CRenderContext;

// A state with the time spent in it and since it was last entered.
class CStateMachine
{
public:
    virtual ~CStateMachine() = default;
    virtual void OnEnter(int32_t argument)
    {
        m_TimeSinceEntry = 0.0f;
        m_EntryArgument = argument;
    }
    virtual void SetState(int32_t state)
    {
        m_TimeInState = 0.0f;
        m_State = state;
        OnEnter(0);
    }
    int32_t GetState() const { return m_State; }
    float GetTimeInState() const { return m_TimeInState; }

protected:
    int32_t m_State = 0;
    int32_t m_EntryArgument = 0;
    float m_TimeInState = 0.0f;
    float m_TimeSinceEntry = 0.0f;
};

// An animated mesh played once through the camera its camera attach point
// (kind 1) places: the scene loads the mesh, waits until no other scene
// plays, switches the level to its camera, plays "idle" and hands the view
// back to the camera that was active before. One scene plays at a time.
class CCutScene : public CStateMachine,
                  public CBoundedObject,
                  public CGameObject,
                  public CAttachObjectCarrier,
                  public CControllableObject
{
public:
    enum : int32_t
    {
        kStateWaitingToLoad = 1,
        kStateLoaded = 2,
        kStatePlaying = 3,
        kStateEnded = 4,
    };

    CCutScene(const char* meshFile, int32_t trigger, bool levelFlag, bool skippable,
              bool fadeGlows);
    ~CCutScene() override;

    void Load();
    bool TryBegin();
    void End();
    bool IsPlaying() const { return m_State == kStatePlaying; }

    void Tick(float dt) override;
    void Render(CRenderContext& context) override;
    using CAttachObjectCarrier::Render;
    using CAttachObjectCarrier::Tick;
    void OnInput(CInputEvent* event) override;
    float GetTriggerValue(uint32_t triggerID) const override;

    CObserverCam* GetCamera() const { return m_pCamera; }
    CMeshInstance* GetSceneMesh() const { return m_pMesh; }
    const std::vector<CBody*>& GetBodies() const { return m_Bodies; }

    // The scene now playing, or null.
    static CCutScene* GetPlaying();
    static int32_t GetSceneCount();
    // How scenes that fade glows set the glows' master fade rate (the
    // effects install it).
    using GlowFadeHook = void (*)(float rate);
    static void SetGlowFadeHook(GlowFadeHook hook);

private:
    void SetGlowFade(float rate) const;
    void DeleteBodies();
    void RestoreCamera();
    void PlaceCamera();

    std::string m_MeshFile;
    int32_t m_Trigger;
    uint8_t m_bLevelFlag;
    uint8_t m_bSkippable;
    uint8_t m_bFadeGlows;
    CMeshInstance* m_pMesh = nullptr;
    // The instance whose "idle" plays: the scene's mesh, or the first
    // instance of its tree whose sequence table holds one.
    CMeshInstance* m_pAnimated = nullptr;
    CObserverCam* m_pCamera = nullptr;
    bool m_bOwnsCamera = false;
    int32_t m_CameraAttach = -1;
    CMeshInstance* m_pCameraNode = nullptr;
    // The camera active before the scene began. Cameras are kept, not their
    // list indices, which shift when an earlier camera leaves the list.
    CGameObject* m_pSavedCamera = nullptr;
    bool m_bSavedCamera = false;
    std::vector<CBody*> m_Bodies;
};
