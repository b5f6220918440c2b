#include "mesh/AttachObjectCarrier.h"

#include "core/math/Box.h"
#include "core/math/Polyhedron.h"
#include "mesh/AttachPoint.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/RenderContext.h"

namespace
{
// Makes the instances of the node's cross-reference points (hung under the
// nodes that hold them), then those of its children.
void CreateXRefNodes(CMeshInstance& node, std::vector<CMeshInstance*>& out)
{
    if (const CShadedMesh* mesh = node.m_pSourceMesh)
        for (int32_t i = 0; i < mesh->GetAttachPointCount(); ++i)
        {
            const CAttachPoint* point = mesh->GetAttachPoint(i);
            if (point && point->m_AttachType == AttachTypes::kXRefObject)
                if (CMeshInstance* instance = node.CreateXRefInstance(i))
                    out.push_back(instance);
        }
    for (const CMeshInstance::ChildEntry& entry : node.m_Children)
        if (entry.m_pInstance)
            CreateXRefNodes(*entry.m_pInstance, out);
}

// The renderer draws one node per submission (with the children that draw
// with their parent): the tree's other nodes are submitted one by one.
void SubmitTree(CRenderContext& context, CMeshInstance& node)
{
    context.SubmitMeshInstance(&node);
    for (const CMeshInstance::ChildEntry& entry : node.m_Children)
    {
        CMeshInstance* child = entry.m_pInstance;
        if (child && !(child->m_pSourceMesh &&
                       (child->m_pSourceMesh->m_nFlags & CShadedMesh::kNodeDrawnByParent)))
            SubmitTree(context, *child);
    }
}

void TickTree(CMeshInstance& node, float dt)
{
    node.TickControlOps(dt, false);
    for (const CMeshInstance::ChildEntry& entry : node.m_Children)
        if (entry.m_pInstance)
            TickTree(*entry.m_pInstance, dt);
}
} // namespace

CAttachObjectCarrier::~CAttachObjectCarrier()
{
    CAttachObjectCarrier::Release();
}

bool CAttachObjectCarrier::InitFromMesh(CShadedMesh* mesh)
{
    Release();
    if (!mesh)
        return false;
    m_pMeshInstance = new CMeshInstance();
    m_pMeshInstance->MarkTree();
    m_pMeshInstance->Init(mesh, nullptr, nullptr);
    CreateXRefNodes(*m_pMeshInstance, m_XRefNodes);
    return true;
}

void CAttachObjectCarrier::Tick(float dt)
{
    if (m_pMeshInstance)
        TickTree(*m_pMeshInstance, dt);
    for (CMeshInstance* xref : m_XRefNodes)
        TickTree(*xref, dt);
}

void CAttachObjectCarrier::Render(CRenderContext& context, const CPolyhedron* cull)
{
    if (!m_pMeshInstance)
        return;
    if (cull && cull->ClassifyBox(m_pMeshInstance->GetWorldBounds(true), false, nullptr) < 0)
        return;
    SubmitTree(context, *m_pMeshInstance);
    // Cross-reference instances hang on the transform tree only, outside
    // the instance children.
    for (CMeshInstance* xref : m_XRefNodes)
        SubmitTree(context, *xref);
}

void CAttachObjectCarrier::Release()
{
    // The cross-reference instances hang under nodes of the tree: take them
    // off before either goes.
    for (CMeshInstance* xref : m_XRefNodes)
    {
        xref->DetachFromParent();
        delete xref;
    }
    m_XRefNodes.clear();
    if (m_pMeshInstance)
    {
        m_pMeshInstance->DetachFromParent();
        delete m_pMeshInstance;
        m_pMeshInstance = nullptr;
    }
}
