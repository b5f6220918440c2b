#pragma once

#include "core/math/CameraView.h"
#include "ui/3DUIElement.h"

// A "camera" element: a camera view placed by its node, which the manager
// may draw through.
class CUICamera : public C3DUIElement
{
public:
    CUICamera();

    const char* GetTypeName() const override { return "UI Camera"; }
    // Also reads "default_animation", played once.
    void ParseProperties(const char* text, int32_t attachIndex) override;
    void SetMeshInstance(CMeshInstance* node) override;
    void Tick(float dt) override;

    // The view, placed at the node's world transform.
    CCameraView* GetCameraView();

private:
    void UpdateFromNode();

    CCameraView m_Camera;
};
