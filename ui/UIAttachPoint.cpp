/*
 * Makes the "attach point" element and hangs another mesh on its node. The index kept by
 * ParseProperties selects the point, so AttachCarrier does nothing before the properties were
 * read.
 */
#include "ui/UIAttachPoint.h"

#include "core/math/Matrix4.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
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

void CUIAttachPoint::ParseProperties(const char* text, int32_t attachIndex)
{
    C3DUIElement::ParseProperties(text, attachIndex);
    m_AttachIndex = attachIndex;
}

void CUIAttachPoint::AttachCarrier(CUIMeshCarrier* carrier)
{
    CMeshInstance* instance = carrier ? carrier->GetMeshInstance() : nullptr;
    const CShadedMesh* mesh = m_pNode ? m_pNode->m_pSourceMesh : nullptr;
    if (!instance || !mesh || m_AttachIndex < 0 || m_AttachIndex >= mesh->GetAttachPointCount())
        return;
    CXForm point;
    m_pNode->GetAttachPointLocalMatrix(m_AttachIndex, point);
    instance->DetachFromParent();
    // Undoing the mesh's own "attach to" transform before applying the point's brings the two
    // together; using the point alone would put the mesh's origin there instead.
    CMatrix4 inverse = carrier->GetAttachToTransform().GetMatrix4();
    inverse.Invert(0.0);
    CXForm undo;
    undo.FromMatrix4(inverse);
    CXForm local;
    ComposeXForms(point, undo, local);
    m_pNode->GetAttachPointNode(m_AttachIndex)->AddChild(instance, &local);
}
