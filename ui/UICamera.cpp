/*
 * Makes the "camera" element, a view whose lens comes from a camera attach point and whose
 * placement follows that point. ParseProperties creates the view; afterwards PlayAnimation, Tick
 * and GetCameraView each copy the point's world matrix into it.
 */
#include "ui/UICamera.h"

#include "core/math/CameraView.h"
#include "mesh/AttachPoint.h"
#include "mesh/DataAttachments.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/RasterizerInterface.h"
#include "ui/3DUIManager.h"
#include "ui/UIElementFactory.h"
#include "ui/UIPropertyText.h"

#include <cmath>

namespace
{
const CUIElementFactoryRow kCameraRow("camera", [] { return new CUICamera; });
} // namespace

CUICamera::CUICamera()
{
    // The camera's node is no picture: a containing element hides and shows
    // it with the rest.
    m_bOwnVisibility = false;
}

CUICamera::~CUICamera() = default;

void CUICamera::ParseProperties(const char* text, int32_t attachIndex)
{
    C3DUIElement::ParseProperties(text, attachIndex);
    // A second call replaces the view, so a pointer from GetCameraView is good only until then.
    m_pCamera = std::make_unique<CCameraView>();
    float fieldOfView = kDefaultFieldOfView;
    float nearDistance = kDefaultNear;
    float farDistance = kDefaultFar;

    const CShadedMesh* mesh = m_pNode ? m_pNode->m_pSourceMesh : nullptr;
    m_CameraAttachIndex = -1;
    if (mesh)
    {
        const CAttachPoint* given = mesh->GetAttachPoint(attachIndex);
        // The given attach point is used only if it is a camera; otherwise the mesh is searched
        // for one.
        m_CameraAttachIndex = given && given->m_AttachType == AttachTypes::kCamera
                                  ? attachIndex
                                  : mesh->FindAttachPointByType(AttachTypes::kCamera);
    }
    if (m_CameraAttachIndex >= 0)
        if (const auto* lens =
                dynamic_cast<const CCameraAttachInfo*>(mesh->GetAttachPoint(m_CameraAttachIndex)))
        {
            fieldOfView = lens->m_FieldOfView;
            nearDistance = lens->m_Near;
            farDistance = lens->m_Far;
        }

    CRasterizerInterface* rasterizer = GetRasterizer();
    const float aspect = rasterizer ? rasterizer->GetScreenAspect() : C3DUIManager::kUIAspect;
    m_pCamera->SetAspectRatio(aspect);
    m_pCamera->SetFieldOfView(fieldOfView);
    C3DUIManager* manager = GetContainer() ? GetContainer()->GetManager() : nullptr;
    // On wide screens the half extent, the tangent of half the angle, grows with the aspect: a
    // screen 1.5 times as wide as kUIAspect gets 1.5 times the extent.
    if (manager && manager->GetWidescreenCameras() && rasterizer &&
        aspect > C3DUIManager::kWidescreenThreshold)
        m_pCamera->SetFieldOfViewFromExtent(1.0f, std::tan(fieldOfView * 0.5f) * aspect /
                                                      C3DUIManager::kUIAspect);
    FollowAttachPoint();
    m_pCamera->m_Far = farDistance;
    m_pCamera->m_Near = nearDistance;

    std::string animation;
    // Comes last because PlayAnimation places the view, which must exist by then.
    if (text && GetProperty(text, "default_animation", &animation) && !animation.empty())
        PlayAnimationByName(animation.c_str(), 0.0f, 0.2f, 1, 1.0f);
}

void CUICamera::PlayAnimation(const CAnimationSequence* sequence, float startTime, float blendTime,
                              int32_t mode, float speed)
{
    C3DUIElement::PlayAnimation(sequence, startTime, blendTime, mode, speed);
    FollowAttachPoint();
}

void CUICamera::Tick(float /*dt*/)
{
    FollowAttachPoint();
}

CCameraView* CUICamera::GetCameraView()
{
    // Placed again on each request, so the caller gets the node's present position even between
    // ticks.
    FollowAttachPoint();
    return m_pCamera.get();
}

void CUICamera::FollowAttachPoint()
{
    // The view is null until the properties were read, and an animation may be started before
    // that.
    if (m_pCamera && m_pNode)
        m_pNode->GetAttachPointWorldMatrix(m_CameraAttachIndex, m_pCamera->m_XForm);
}
