#pragma once

#include "ui/3DUIElement.h"

#include <memory>

class CCameraView;

// A "camera" element: a camera view bound to a camera attach point of its
// node, following the node's animation, which the manager may draw through.
class CUICamera : public C3DUIElement
{
public:
    // The lens when the node has no camera attach point.
    static constexpr float kDefaultFieldOfView = 0.69813f;
    static constexpr float kDefaultNear = 1.0f;
    static constexpr float kDefaultFar = 2000.0f;

    CUICamera();
    ~CUICamera() override;

    const char* GetTypeName() const override { return "Camera"; }
    // Makes the camera view from the node's camera attach point; also plays
    // "default_animation" once.
    void ParseProperties(const char* text, int32_t attachIndex) override;
    void PlayAnimation(const CAnimationSequence* sequence, float startTime, float blendTime,
                       int32_t mode, float speed) override;
    // Follows the attach point; no hover timer.
    void Tick(float dt) override;

    // The view (null until the properties were read), placed at the attach
    // point's world matrix.
    CCameraView* GetCameraView();
    int32_t GetCameraAttachIndex() const { return m_CameraAttachIndex; }

private:
    void FollowAttachPoint();

    std::unique_ptr<CCameraView> m_pCamera;
    int32_t m_CameraAttachIndex = -1;
};
