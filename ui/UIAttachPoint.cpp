#include "ui/UIAttachPoint.h"

#include "mesh/MeshInstance.h"
#include "ui/UIElementFactory.h"
#include "ui/UIMeshCarrier.h"

namespace
{
const CUIElementFactoryRow kAttachPointRow("attach point", [] { return new CUIAttachPoint; });
} // namespace

CUIAttachPoint::CUIAttachPoint()
{
    m_bOwnVisibility = false;
}

void CUIAttachPoint::TakeCarrier(CUIMeshCarrier* carrier)
{
    m_pAttached = carrier;
    CMeshInstance* instance = carrier ? carrier->GetMeshInstance() : nullptr;
    if (!instance || !m_pNode)
        return;
    instance->DetachFromParent();
    m_pNode->AddChild(instance, nullptr);
    instance->UpdateWorldMatrix();
}
