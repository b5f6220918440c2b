#include "ui/UICamera.h"

#include "mesh/AttachPoint.h"
#include "mesh/DataAttachments.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "ui/UIElementFactory.h"
#include "ui/UIPropertyText.h"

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

void CUICamera::ParseProperties(const char* text, int32_t attachIndex)
{
    C3DUIElement::ParseProperties(text, attachIndex);
    std::string animation;
    if (text && GetProperty(text, "default_animation", &animation) && !animation.empty())
        PlayAnimationByName(animation.c_str());
}

void CUICamera::SetMeshInstance(CMeshInstance* node)
{
    C3DUIElement::SetMeshInstance(node);
    // A camera attach point on the node gives the lens.
    const CShadedMesh* mesh = node ? node->m_pSourceMesh : nullptr;
    const int32_t index = mesh ? mesh->FindAttachPointByType(AttachTypes::kCamera) : -1;
    if (index >= 0)
    {
        const auto* lens = dynamic_cast<const CCameraAttachInfo*>(mesh->GetAttachPoint(index));
        if (lens)
        {
            m_Camera.SetFieldOfView(lens->m_FieldOfView);
            m_Camera.m_Near = lens->m_Near;
            m_Camera.m_Far = lens->m_Far;
        }
    }
    UpdateFromNode();
}

void CUICamera::Tick(float dt)
{
    C3DUIElement::Tick(dt);
    UpdateFromNode();
}

CCameraView* CUICamera::GetCameraView()
{
    UpdateFromNode();
    return &m_Camera;
}

void CUICamera::UpdateFromNode()
{
    if (m_pNode)
        m_Camera.m_XForm = m_pNode->GetWorldXForm();
}
