/*
 * Builds a tree of mesh instances from one mesh, spawns the effects attached to it, and ticks,
 * draws and destroys them together. InitFromMesh makes the tree, then the cross-reference
 * instances, then the effects, because the later steps walk instances made by the earlier ones.
 * Tick runs the nodes' control operations before the effects, and Render submits both sets of
 * instances before it draws the effects. Release takes things down in the reverse order. Adding to
 * the effect list while a loop over it runs would invalidate that loop.
 */
#include "mesh/AttachObjectCarrier.h"

#include "core/GameObject.h"
#include "core/math/Box.h"
#include "core/math/Polyhedron.h"
#include "mesh/AttachObject.h"
#include "mesh/AttachObjectSourceData.h"
#include "mesh/AttachPoint.h"
#include "mesh/DataAttachments.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/RenderContext.h"

#include <atomic>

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
    // Only m_Children is followed, and the instances just made are not in it, so they are not
    // searched here for cross-reference points of their own.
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
        // A child drawn by its parent is left out together with everything below it. A child
        // without a source mesh has no flags to test, so it is submitted and its own children are
        // still reached.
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

std::atomic<CAttachObjectCarrier::SoundTriggerGroupMaker> g_SoundTriggerGroupMaker{nullptr};
} // namespace

void CAttachObjectCarrier::SetSoundTriggerGroupMaker(SoundTriggerGroupMaker maker)
{
    g_SoundTriggerGroupMaker = maker;
}

CAttachObjectCarrier::~CAttachObjectCarrier()
{
    // Virtual calls no longer reach derived classes here, so an override of Release does not run;
    // a derived class that needs its own must call it from its own destructor.
    CAttachObjectCarrier::Release();
}

bool CAttachObjectCarrier::InitFromMesh(CShadedMesh* mesh)
{
    // A second call replaces the first mesh's objects instead of adding to them, and a call with
    // null leaves the carrier empty.
    Release();
    if (!mesh)
        return false;
    m_pMeshInstance = new CMeshInstance();
    m_pMeshInstance->MarkTree();
    m_pMeshInstance->Init(mesh, nullptr, nullptr);
    CreateXRefNodes(*m_pMeshInstance, m_XRefNodes);
    for (CMeshInstance* xref : m_XRefNodes)
        CreateEffectsFromMesh(xref);
    CreateEffectsFromMesh(m_pMeshInstance);
    return true;
}

void CAttachObjectCarrier::CreateEffectsFromMesh(CMeshInstance* instance)
{
    if (!instance)
        return;
    // The cast finds an owner when the full object is also a CGameObject. It would fail in this
    // class's constructor, where the derived part does not exist yet.
    m_pOwner = dynamic_cast<CGameObject*>(this);
    if (const CShadedMesh* mesh = instance->m_pSourceMesh)
    {
        std::vector<uint32_t> indices;
        mesh->CollectAttachPointsByType(AttachTypes::kEffect, indices);
        for (uint32_t index : indices)
            SpawnEffectsForAttachPoint(instance, int32_t(index), m_AttachedObjects);
    }
    CreateSoundTriggerGroup(instance);
    for (const CMeshInstance::ChildEntry& entry : instance->m_Children)
        if (entry.m_pInstance)
            CreateEffectsFromMesh(entry.m_pInstance);
}

void CAttachObjectCarrier::SpawnEffectsForAttachPoint(CMeshInstance* instance, int32_t attachIndex,
                                                      std::vector<CAttachObject*>& out)
{
    if (!instance || !instance->m_pSourceMesh)
        return;
    const auto* point = dynamic_cast<const CEffectAttachPoint*>(
        instance->m_pSourceMesh->GetAttachPoint(attachIndex));
    if (!point)
        return;
    for (int32_t i = 0; i < point->GetEffectCount(); ++i)
        if (CAttachObjectSourceData* effect = point->GetEffect(i))
            if (CAttachObject* object = effect->CreateInstance(this, instance, attachIndex))
                out.push_back(object);
}

void CAttachObjectCarrier::CreateSoundTriggerGroup(CMeshInstance* instance)
{
    // One load of the atomic, so that the pointer tested below is the one called even if another
    // thread installs a different maker meanwhile.
    const SoundTriggerGroupMaker maker = g_SoundTriggerGroupMaker;
    if (!instance || !maker || !instance->m_pSourceMesh ||
        instance->m_pSourceMesh->m_SoundTriggers.empty())
        return;
    if (CAttachObject* group = maker(*this, *instance))
        m_AttachedObjects.push_back(group);
}

void CAttachObjectCarrier::ClearAttachedObjects()
{
    for (CAttachObject* object : m_AttachedObjects)
        delete object;
    m_AttachedObjects.clear();
}

void CAttachObjectCarrier::TickAttachedObjects(float dt)
{
    for (CAttachObject* object : m_AttachedObjects)
        object->Tick(dt);
}

void CAttachObjectCarrier::RenderAttachedObjects(CRenderContext& context)
{
    for (CAttachObject* object : m_AttachedObjects)
        object->Render(context);
}

void CAttachObjectCarrier::Tick(float dt)
{
    if (m_pMeshInstance)
        TickTree(*m_pMeshInstance, dt);
    for (CMeshInstance* xref : m_XRefNodes)
        TickTree(*xref, dt);
    TickAttachedObjects(dt);
}

void CAttachObjectCarrier::Render(CRenderContext& context, const CPolyhedron* cull)
{
    if (!m_pMeshInstance)
        return;
    // One test on the main tree's bounds decides for the cross-reference instances and effects
    // too; they are not tested on their own here.
    if (cull && cull->ClassifyBox(m_pMeshInstance->GetWorldBounds(true), false, nullptr) < 0)
        return;
    SubmitTree(context, *m_pMeshInstance);
    // Cross-reference instances hang on the transform tree only, outside
    // the instance children.
    for (CMeshInstance* xref : m_XRefNodes)
        SubmitTree(context, *xref);
    RenderAttachedObjects(context);
}

void CAttachObjectCarrier::Release()
{
    // Effects refer to the instances: they go first.
    ClearAttachedObjects();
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
        // Cleared so that a later Release, such as the one in the destructor, does not delete the
        // instance twice.
        m_pMeshInstance = nullptr;
    }
}
