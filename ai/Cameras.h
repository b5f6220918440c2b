#pragma once

#include "core/ControllableObject.h"
#include "core/GameObject.h"
#include "core/math/CameraView.h"
#include "core/math/XForm.h"

#include <string>

class CControlInterface;
class CInputEvent;
class CXFormNode;

// A camera of the level: a view with a field-of-view range and a name, kept
// in the level's camera list from creation (by whoever makes it) until it is
// destroyed, which takes it out of the list.
class CGenericCam : public CGameObject, public CControllableObject
{
public:
    CGenericCam();
    ~CGenericCam() override;

    // Moves the view for a frame: the followed transform, the input (null
    // for none) and the followed node (null for none).
    virtual void UpdateCamera(const CXForm& target, float dt, CControlInterface* input,
                              CXFormNode* node) = 0;
    // 1 for a first-person view (the player's own creature is not drawn).
    virtual int GetViewMode() = 0;
    // The object the camera follows; null for a free camera.
    virtual CGameObject* GetTarget() { return nullptr; }

    void SetMaxFieldOfView(float angle);
    void SetMinFieldOfView(float angle);
    float GetMaxFieldOfView() const { return m_MaxFov; }
    float GetMinFieldOfView() const { return m_MinFov; }
    float GetReciprocalSpan() const { return m_ReciprocalSpan; }

    CCameraView& GetView() { return m_View; }
    bool IsEnabled() const { return m_bEnabled; }
    void SetEnabled(bool enabled) { m_bEnabled = enabled; }
    const std::string& GetCameraName() const { return m_Name; }
    void SetCameraName(const std::string& name) { m_Name = name; }

protected:
    bool m_bEnabled = true;
    CCameraView m_View;
    float m_MaxFov;
    float m_MinFov;
    float m_ReciprocalSpan = 0.0f;
    std::string m_Name;
};

// The free camera: it flies with damped velocity on the move controls, looks
// around, follows a node at a kept offset (mode 2), faces its target (modes
// 1 to 3) and frames the node by zooming (mode 3).
class CObserverCam : public CGenericCam
{
public:
    // Controls it reads.
    enum : int
    {
        kControlZoomOut = 45,
        kControlZoomIn = 46,
        kControlMode = 48,
        kControlFaster = 64,
        kControlSlower = 63,
    };

    CObserverCam();
    void Init(const CXForm& placement, int mode, float damping);
    void UpdateCamera(const CXForm& target, float dt, CControlInterface* input,
                      CXFormNode* node) override;
    int GetViewMode() override { return 0; }
    void OnInput(CInputEvent* event) override;

    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed) { m_Speed = speed; }
    const CVector3& GetVelocity() const { return m_Velocity; }
    void SetVelocity(const CVector3& velocity) { m_Velocity = velocity; }
    int GetMode() const { return m_Mode; }
    float GetZoomScale() const { return m_ZoomScale; }
    float GetZoomRate() const { return m_ZoomRate; }
    const CVector3& GetFollowOffset() const { return m_FollowOffset; }
    // Puts the view at the placement at once and at rest, looking along its
    // forward axis (an editor focusing on a point).
    void Place(const CXForm& placement)
    {
        m_View.m_XForm = placement;
        m_Look = placement.orientation;
        m_Velocity = {0.0f, 0.0f, 0.0f};
    }

private:
    COrientation m_Look;
    CVector3 m_Velocity = {0.0f, 0.0f, 0.0f};
    float m_Speed = 30.0f;
    float m_Damping = 0.975f;
    int m_Mode = 0;
    float m_ZoomScale = 1.0f;
    float m_ZoomRate = 1.0f;
    CVector3 m_FollowOffset = {0.0f, 0.0f, 0.0f};
};
