/*
 * Sets up, queries and tears down the tree of instances that places a shaded mesh. Init works on
 * one node and reaches the next level through CreateChildInstances, so a child is set up before it
 * is hung on its parent or a skeleton joint. Idle sequences, lightmap loading and lighting set-up
 * are started by the root alone, and other nodes reach its lightmap data through m_pRoot.
 * Animation state sits on the node that m_pAnimOwner names. The batch queries turn a section into
 * a UV page number, which then indexes materials or matrices.
 */
#include "mesh/MeshInstance.h"

#include "assets/MobReference.h"
#include "assets/SourceDataSet.h"
#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"
#include "core/Profiler.h"
#include "core/StringUtil.h"
#include "lighting/ImposterSet.h"
#include "lighting/LightMapManager.h"
#include "lighting/MeshLayer.h"
#include "lighting/ReflectionManager.h"
#include "mesh/AnimationInfo.h"
#include "mesh/DataAttachments.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/Material.h"
#include "mesh/MeshInstanceVertexState.h"
#include "mesh/MeshSection.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "mesh/SkeletonData.h"
#include "mesh/SkeletonNodeInstance.h"
#include "mesh/VertexFetchInterface.h"
#include "platform/DebugPrint.h"
#include "render/EnvironmentContext.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace
{
// Profiler categories of instance set-up and of the per-frame update.
constexpr uint32_t kProfileInstanceInit = kProfileLoading | kProfileMeshLoading;
constexpr uint32_t kProfileInstanceUpdate = kProfileTick;

// Both ways of comparing ignore case: "wheel" matches "FrontWheel" as a substring but not as a
// whole name. A node without a name matches nothing.
bool NameMatches(const char* own, const char* name, bool substring)
{
    if (!own || !name)
        return false;
    return substring ? FindSubstringNoCase(own, name) != nullptr : strcasecmp(own, name) == 0;
}

bool IsValidAttachIndex(const CShadedMesh* node, uint32_t index)
{
    // The comparison is unsigned, so an index such as 0xFFFFFFFF fails it and is not passed on. A
    // slot inside the range may still be null, which counts as invalid too.
    return index < uint32_t(node->GetAttachPointCount()) && node->GetAttachPoint(int32_t(index));
}
// Where an instance's lightmap archive lies: the program's lightmap folder
// when one is set, else the loaded level's folder (where the light-data bake
// writes it); without either, beside the mesh file.
const char* LightmapArchiveFolder()
{
    if (const char* folder = CLightMapManager::GetLightmapFolder())
        return folder;
    IGameLevel* level = GetCurrentLevel();
    const char* folder = level ? level->GetLevelFolder() : nullptr;
    // An empty level folder is turned into null, so callers have a single value that means no
    // folder.
    return folder && *folder ? folder : nullptr;
}
} // namespace

CMeshInstance::CMeshInstance()
{
    // Starting with itself means GetCollisionLOD has an instance to return before another one is
    // chosen.
    m_pCollisionLOD = this;
}

// Links held by outside objects are undone first, and what the instance owns is freed afterwards.
// Deleting the children runs this same destructor for each of them; as their m_pParent is set,
// they skip the steps meant for a root.
CMeshInstance::~CMeshInstance()
{
    if (m_ReflectorIndex >= 0 || m_RefractorIndex >= 0)
        if (CReflectionManager* reflections = CurrentReflectionManager())
        {
            reflections->ReleaseRegionMesh(m_ReflectorIndex, this);
            reflections->ReleaseRefractionMesh(m_RefractorIndex, this);
        }
    if (!m_pParent)
        EnablePartialRender(false);
    // An instance deleted outside its root's destruction may still be listed.
    RemovePartialRenderLists();
    // An instance drawn by the level's imposters leaves them: the set would
    // otherwise draw it, or mark it free, after it is gone.
    if (m_ImposterIndex != -1)
        if (IGameLevel* level = GetCurrentLevel())
            if (CImposterSet* imposters = level->GetImposterSet())
                imposters->RemoveObject(this);
    ReleaseLighting();
    for (CMeshSection* section : m_Sections)
        delete section;
    m_Sections.clear();
    // A root holding lightmap materials gives its record back.
    if (!m_pParent && !m_LightmapMaterials.empty())
        if (CLightMapManager* lightmaps = CLightMapManager::Get())
            lightmaps->UnregisterInstance(this);
    // Cross-reference instances outlive neither list they are on.
    for (CMeshInstance* node : m_XRefNodes)
        node->m_pXRefCreator = nullptr;
    m_XRefNodes.clear();
    // The link runs both ways: a creator lists its nodes and each node points back. The loop above
    // cleared the pointers of the nodes listed here; this part takes the instance off its own
    // creator's list, so neither side is left with a dangling pointer.
    if (m_pXRefCreator)
    {
        std::vector<CMeshInstance*>& nodes = m_pXRefCreator->m_XRefNodes;
        nodes.erase(std::remove(nodes.begin(), nodes.end(), this), nodes.end());
        m_pXRefCreator = nullptr;
    }
    for (ChildEntry& child : m_Children)
    {
        delete child.m_pInstance;
        child.m_pInstance = nullptr;
    }
    for (CMeshLayerBase* layer : m_MeshLayers)
    {
        if (!layer)
            continue;
        // Every layer is detached, but only those marked m_bDeleteWithOwner are deleted; the
        // others live on after the instance.
        layer->Detach();
        if (layer->m_bDeleteWithOwner)
            delete layer;
    }
    m_MeshLayers.clear();
    m_pMaterialOverrides.clear();
    m_pTextureMatrices.clear();
    m_pVertexFetch.reset();
    m_pVertexState.reset();
}

// The level's manager comes first. The one in the render context's environment serves when no
// level is loaded or the level has none, and the result is null when both are lacking.
CReflectionManager* CMeshInstance::CurrentReflectionManager()
{
    if (IGameLevel* level = GetCurrentLevel())
        if (CReflectionManager* reflections = level->GetReflectionManager())
            return reflections;
    CRenderContext* context = GetCurrentRenderContext();
    CEnvironmentContext* environment = context ? context->GetEnvironmentContext() : nullptr;
    return environment ? environment->m_ReflectionManager : nullptr;
}

void CMeshInstance::AddReflectionRegions()
{
    CShadedMesh* source = m_pSourceMesh;
    CReflectionManager* reflections = source ? CurrentReflectionManager() : nullptr;
    if (!reflections)
        return;
    for (int32_t i = 0; i < source->GetAttachPointCount(); ++i)
    {
        const auto* box = dynamic_cast<const CBoxAttachment*>(source->GetAttachPoint(i));
        // The cast alone would also accept classes derived from the box, so the stored type is
        // compared as well. A box is registered by its index in the source's attach points, not by
        // pointer.
        if (!box || box->m_AttachType != AttachTypes::kBox)
            continue;
        // "refraction" holds "refract" too: a box is one or the other.
        if (strcasestr(box->m_Text.c_str(), "refract"))
            m_RefractorIndex = reflections->AddRefractionBox(this, i);
        else if (strcasestr(box->m_Text.c_str(), "reflection"))
            m_ReflectorIndex = reflections->AddReflectionRegion(this, i);
    }
}

// source may be null, which gives a node that is placed but has no mesh, and a null localMatrix
// means identity. The order matters: the skeleton is made before the children, which may hang on
// its joints, and the animation owner is found before them, because they copy it from their
// parent. Nodes with a parent return halfway; the rest runs for the root, when the whole tree
// exists.
void CMeshInstance::Init(CShadedMesh* source, const CXForm* localMatrix, CMeshInstance* parent)
{
    m_pParent = parent;
    // A parent sets its own m_pRoot here before it creates children, so nodes at any depth get the
    // same root.
    m_pRoot = parent ? parent->m_pRoot : this;
    m_pSourceMesh = source;

    CXForm local;
    if (localMatrix)
        local = *localMatrix;
    else
        local.SetIdentity();
    SetLocalMatrix(local);
    UpdateLocalFlags();
    UpdateWorldMatrix();

    {
        CProfileSection scope("MeshInstanceInitSkeleton", kProfileInstanceInit);
        if (source && source->m_pSkeleton)
            InitSkeleton();
        BindOwnTrack();
        InitVertexFetch();
    }
    {
        CProfileSection scope("MeshInstanceInitAnimInfo", kProfileInstanceInit);
        FindAnimationOwner();
    }
    CreateChildInstances();
    {
        CProfileSection scope("MeshInstanceInitLODs", kProfileInstanceInit);
        BuildLODList();
    }
    // Done once by the root after the whole tree is hung, since children get their place from
    // AddChild only after their own Init has computed a world matrix.
    if (!m_pParent)
        InvalidateSubtree();

    SetSource(source);

    // Only a node that owns its animation keeps texture sets, in line with UpdateAnimationState,
    // which updates them for the owner alone. FindAnimationOwner must have run before this test.
    if (m_pAnimOwner == this && source)
    {
        for (const auto& point : source->m_AttachPoints)
        {
            if (point && point->m_AttachType == AttachTypes::kMultiTexture)
                m_TextureSets.push_back({dynamic_cast<CMultiTextureAttachment*>(point.get()), 0});
        }
    }

    {
        CProfileSection scope("MeshInstanceReflections", kProfileInstanceInit);
        AddReflectionRegions();
    }

    if (m_pParent)
    {
        m_pActiveDetail = this;
        return;
    }

    if (source)
    {
        // The list holds material indices and lives on the root, where AnimatesTransformOnly looks
        // for it.
        const int32_t materials = source->GetMaterialCount();
        for (int32_t i = 0; i < materials; ++i)
        {
            CMaterial* material = source->GetMaterial(i);
            if (material && material->GetAnimTrack())
                m_AnimatedTextureMaterials.push_back(i);
        }
    }

    {
        CProfileSection scope("MeshInstanceSetAnim", kProfileInstanceInit);
        PlayIdleSequences();
    }

    CGeometryBuffer* geometry = source ? source->m_pGeometry : nullptr;
    CRasterizerInterface* rasterizer = GetRasterizer();
    // A mesh first instanced has its batches and textures made now, so the
    // first frame that draws it does not stall on them.
    if (rasterizer && source && geometry && geometry->m_VertexBufferHandle == -2)
    {
        source->PreloadBuffers(rasterizer);
        // Preparing the batches can replace the geometry with its packed form.
        geometry = source->m_pGeometry;
    }
    if (rasterizer && source)
        EnableVertexState(rasterizer->RequiresSoftwareRendering(source));

    // Whether the instance shows baked light is settled before its
    // lightmaps load: switched off, they become corner colours and take set
    // 2 away, and an unlit set-up after that would whiten those corners.
    const bool baked = geometry && (geometry->HasUVSet(2) || geometry->HasUVSet(1));
    // baked is true when the geometry has UV set 1 or 2, and the first argument is its opposite.
    // The geometry pointer was fetched again after the preload, so the sets are those of the form
    // now in use.
    SetupLighting(!baked, 0.05f, 1.0f, true);
    {
        CProfileSection scope("MeshInstanceInitLM", kProfileInstanceInit);
        CLightMapManager* lightmaps = CLightMapManager::Get();
        CSourceDataSet* dataSet = CSourceDataSet::GetDefault();
        // A missing archive is not an error: nothing is loaded and set-up goes on. The reference
        // is only built once a manager, a data set and a source with UV set 2 are all there.
        if (lightmaps && dataSet && source && source->HasUVSet(2, true))
        {
            CMobReference reference;
            GetLightmapArchiveReference(LightmapArchiveFolder(), reference);
            if (dataSet->ReferenceExists(reference))
                lightmaps->LoadForInstance(this, reference);
        }
    }
    {
        CProfileSection scope("MeshInstanceLocalLights", kProfileInstanceInit);
        AddLocalLights();
    }
    m_pActiveDetail = this;
}

void CMeshInstance::BindOwnTrack()
{
    const CAnimTrackSet* tracks = m_pSourceMesh ? m_pSourceMesh->m_pTrackSet.get() : nullptr;
    if (!tracks)
        return;
    if (m_pSourceMesh->m_pSkeleton)
    {
        // The joints take the bone tracks; the node itself takes the first
        // track that animates its opacity.
        for (int i = 0; i < tracks->GetTrackCount(); ++i)
        {
            CAnimTrack* track = tracks->GetTrack(i);
            if (!track || track->m_ScalarKeys.empty())
                continue;
            const char* name = track->GetName();
            // Tracks with these words anywhere in the name, in either case, are passed over. Given
            // "Bip01 Spine" and then "Fade", both with scalar keys, the node takes "Fade".
            if (FindSubstringNoCase(name, "BIP") || FindSubstringNoCase(name, "INTERNAL_BONE"))
                continue;
            SetAnimTrack(track);
            return;
        }
        return;
    }
    // Without a skeleton the first track is taken, whatever it animates.
    if (tracks->GetTrackCount() > 0)
        SetAnimTrack(tracks->GetTrack(0));
}

// A node with an animation table of its own becomes its own owner, and the others take over their
// parent's. A whole subtree so shares one owner down to the next table. A root without a table
// owns itself, which keeps the pointer from being null. If a mesh carries several tables, the
// first one collected is used.
void CMeshInstance::FindAnimationOwner()
{
    std::vector<uint32_t> tables;
    if (m_pSourceMesh)
        m_pSourceMesh->CollectAttachPointsByType(AttachTypes::kAnimationInfo, tables);
    if (!tables.empty())
    {
        m_pAnimInfo =
            dynamic_cast<CAnimationInfo*>(m_pSourceMesh->GetAttachPoint(int32_t(tables.front())));
    }
    if (m_pAnimInfo)
    {
        m_pAnimOwner = this;
        // Sequences played on an ancestor leave this subtree to its own.
        m_bAnimationRoot = true;
    }
    else
    {
        m_pAnimOwner = m_pParent ? m_pParent->m_pAnimOwner : this;
    }
}

// Marks the nodes that exist now. Children made later copy the mark in CreateChildInstances.
void CMeshInstance::MarkTree()
{
    m_bMarker = 1;
    for (ChildEntry& child : m_Children)
        if (child.m_pInstance)
            child.m_pInstance->MarkTree();
}

void CMeshInstance::CreateChildInstances()
{
    if (!m_pSourceMesh)
        return;
    CShadedMesh* source = m_pSourceMesh;
    for (int32_t i = 0; i < source->GetChildCount(); ++i)
    {
        CShadedMesh* node = source->GetChild(i);
        const uint32_t attach = source->GetChildAttachIndex(i);
        if (!node || (node->m_nFlags & CShadedMesh::kNodeNoInstance))
        {
            // A source child that gets no instance still takes an entry, so entry i here belongs
            // to child i of the source. This is why walks over m_Children test for null.
            m_Children.push_back({nullptr, attach});
            continue;
        }
        auto* child = new CMeshInstance();
        // Both flags are set before Init, because Init creates the grandchildren, which take them
        // from this child in turn.
        if (m_bOwnLighting)
            child->SetOwnLightingTree();
        child->m_bMarker = m_bMarker;
        // Listed before it is hung, so the destructor frees the child even if its attach point
        // turns out to be missing.
        m_Children.push_back({child, attach});
        child->Init(node, nullptr, this);

        if (!IsValidAttachIndex(source, attach))
        {
            DebugPrintf("CMeshInstance: Warning - child node hangs at a missing attach point\n");
            continue;
        }
        CAttachPoint* point = source->GetAttachPoint(int32_t(attach));
        CXFormNode* hangAt = this;
        // Joints exist only after InitSkeleton. LOD children are hung on the instance itself even
        // when their attach point names a joint.
        if (m_ppBones && !(node->m_nFlags & CShadedMesh::kNodeLODChild) && source->m_pSkeleton)
        {
            if (const auto* ref = dynamic_cast<const CNodeRefAttachPoint*>(point))
            {
                // The lookup key carries just the name and name key of the attach point. If no
                // joint instance comes back, the child stays on this instance.
                SkeletonJoint key;
                std::memcpy(key.m_Name, ref->m_Name, sizeof(key.m_Name));
                key.m_NameKey = ref->m_NameKey;
                const int32_t joint = source->m_pSkeleton->FindJoint(key);
                if (CSkeletonNodeInstance* jointNode = GetJointInstance(joint))
                    hangAt = jointNode;
            }
        }
        hangAt->AddChild(child, &point->m_Matrix);
    }
}

// Walks the tree with its own stack, so a deep tree does not deepen the call stack. Children are
// pushed before the table is tested, so a node without a table does not hide those below it. The
// whole tree must exist, hence the call late in the root's Init.
void CMeshInstance::PlayIdleSequences()
{
    std::vector<CMeshInstance*> pending = {this};
    while (!pending.empty())
    {
        CMeshInstance* instance = pending.back();
        pending.pop_back();
        for (const ChildEntry& child : instance->m_Children)
            if (child.m_pInstance)
                pending.push_back(child.m_pInstance);
        if (!instance->m_pAnimInfo)
            continue;
        if (const CAnimationSequence* idle = instance->m_pAnimInfo->FindSequence("idle", false))
            instance->PlayAnimation(idle, 0.0f, 0.0f, true, 1.0f, 0);
    }
}

// Opacity is updated on every call, while texture and morph work is done only by an owner with a
// sequence playing, so nodes sharing an owner do not repeat it. The base class evaluation runs in
// either case.
void CMeshInstance::UpdateAnimationState()
{
    CProfileSection scope("CMeshInstance::UpdateAnimationState", kProfileInstanceUpdate);
    UpdateOpacity();
    const CAnimationSequence* sequence = GetCurrentSequence();
    if (m_pAnimOwner == this && sequence)
    {
        UpdateTextureSets(sequence);
        UpdateTextureTransforms(sequence);
        UpdateMorphWeights(sequence);
    }
    CXFormNode::EvaluateOps();
}

// A node that is not its own owner answers true, because UpdateAnimationState does no texture or
// morph work on it. An owner must have no texture sets and no morph, and its root no animated
// materials.
bool CMeshInstance::AnimatesTransformOnly() const
{
    if (m_pAnimOwner != this)
        return true;
    const CMeshInstance* root = m_pRoot ? m_pRoot : this;
    return m_TextureSets.empty() && root->m_AnimatedTextureMaterials.empty() && !m_pMorph;
}

const char* CMeshInstance::GetName() const
{
    return m_pSourceMesh ? m_pSourceMesh->GetName() : nullptr;
}

int32_t CMeshInstance::GetSectionPage(int32_t section, int32_t set) const
{
    CGeometryBuffer* geometry = m_pSourceMesh ? m_pSourceMesh->m_pGeometry : nullptr;
    return geometry ? geometry->GetSectionUVPage(section, set) : -1;
}

// On the draw road: marked hot, as CONTRIBUTING.md's benchmark notes say.
[[gnu::hot]] bool CMeshInstance::IsBatchVisible(int32_t section, int32_t frame)
{
    // A section in m_Sections is judged by its stamp alone: one stamped 41 is hidden in frame 42,
    // and so is a null entry. Sections outside the list are visible unless m_bHideAttached is set
    // and their material carries the flag tested below.
    if (section >= 0 && size_t(section) < m_Sections.size())
    {
        const CMeshSection* tracked = m_Sections[size_t(section)];
        return tracked && tracked->m_VisitStamp == uint32_t(frame);
    }
    if (m_bHideAttached)
    {
        const CMaterial* material = GetBatchMaterial(section);
        if (material && (material->m_RenderFlags & 0x10000u))
            return false;
    }
    return true;
}

int32_t CMeshInstance::GetBatchClipMask(int32_t section)
{
    // A section that is not tracked gets -1, a mask with every bit set.
    if (section < 0 || size_t(section) >= m_Sections.size() || !m_Sections[size_t(section)])
        return -1;
    return m_Sections[size_t(section)]->m_ClipMask;
}

[[gnu::hot]] CMaterial* CMeshInstance::GetBatchMaterial(int32_t section)
{
    // The page number of UV set 0 serves directly as the material index.
    return GetMaterial(GetSectionPage(section, 0));
}

CMaterial* CMeshInstance::GetBatchLightmapMaterial(int32_t section)
{
    CGeometryBuffer* geometry = m_pSourceMesh ? m_pSourceMesh->m_pGeometry : nullptr;
    if (!geometry || !geometry->HasUVSet(2))
        return nullptr;
    // Lightmap materials are looked up on the root by the page of UV set 2, so one list serves the
    // whole tree.
    return GetRootLightmapMaterial(geometry->GetSectionUVPage(section, 2));
}

const CXForm* CMeshInstance::GetBatchTransform(int32_t section)
{
    const int32_t index = GetSectionPage(section, 0);
    // Texture matrices are kept by the animation owner and indexed by the same page as the
    // material. With 4 matrices, page 3 gets one and page 4 gets null, as does a section without a
    // page.
    const CMeshInstance* owner = m_pAnimOwner ? m_pAnimOwner : this;
    if (index < 0 || size_t(index) >= owner->m_pTextureMatrices.size())
        return nullptr;
    return &owner->m_pTextureMatrices[size_t(index)];
}

CMeshInstance* CMeshInstance::FindNodeByName(const char* name, bool substring)
{
    // A LOD child ends its branch: neither it nor anything below it is found. Otherwise the search
    // goes depth first, a node before its children, and the first match wins.
    if (IsLODChild())
        return nullptr;
    if (NameMatches(GetName(), name, substring))
        return this;
    for (const ChildEntry& child : m_Children)
        if (child.m_pInstance)
            if (CMeshInstance* found = child.m_pInstance->FindNodeByName(name, substring))
                return found;
    return nullptr;
}

bool CMeshInstance::CollectNodesByName(const char* name, std::vector<CMeshInstance*>& list,
                                       bool substring)
{
    if (!IsLODChild())
    {
        // A null or empty name collects every node outside the LOD branches.
        if (!name || !name[0] || NameMatches(GetName(), name, substring))
            list.push_back(this);
        for (const ChildEntry& child : m_Children)
            if (child.m_pInstance)
                child.m_pInstance->CollectNodesByName(name, list, substring);
    }
    // The list is shared by the whole recursion and not cleared, so entries the caller had already
    // put in also make this true.
    return !list.empty();
}

bool CMeshInstance::IsLODChild() const
{
    return m_pSourceMesh && (m_pSourceMesh->m_nFlags & CShadedMesh::kNodeLODChild);
}

CMeshInstance* CMeshInstance::GetLODOwner()
{
    return IsLODChild() && m_pParent ? m_pParent : this;
}

CMeshInstance* CMeshInstance::GetCollisionLOD()
{
    CMeshInstance* instance = this;
    // Climbs through nested LOD children to the first node that is not one, unlike GetLODOwner,
    // which goes up a single step.
    while (instance->IsLODChild() && instance->m_pParent)
        instance = instance->m_pParent;
    return instance->m_pCollisionLOD;
}

CMeshInstance* CMeshInstance::GetActiveDetailInstance()
{
    // The choice is stored on the LOD owner, so a LOD child and its parent give the same answer.
    return GetLODOwner()->m_pActiveDetail;
}

void CMeshInstance::SetActiveDetailInstance(CMeshInstance* instance)
{
    GetLODOwner()->m_pActiveDetail = instance;
}

bool CMeshInstance::HasLightmapUVs() const
{
    if (!m_pSourceMesh)
        return false;
    // Asked for every instance and vertex the software road draws: the
    // nodes waiting to be looked at are kept on the stack, and on the heap
    // only past a small tree's worth.
    constexpr size_t kOnStack = 32;
    const CShadedMesh* near[kOnStack];
    size_t nearCount = 0;
    std::vector<const CShadedMesh*> spilled;
    near[nearCount++] = m_pSourceMesh;
    while (nearCount > 0 || !spilled.empty())
    {
        const CShadedMesh* node = nullptr;
        // Spilled nodes are taken first, and the array is used again once they are gone. If the
        // top node has 40 children, 32 fill the array and 8 spill. The order does not matter, as
        // one geometry with set 2 anywhere in the tree settles the answer.
        if (!spilled.empty())
        {
            node = spilled.back();
            spilled.pop_back();
        }
        else
        {
            node = near[--nearCount];
        }
        if (node->m_pGeometry && node->m_pGeometry->HasUVSet(2))
            return true;
        for (const CShadedMesh* child : node->m_Children)
        {
            if (!child)
                continue;
            if (nearCount < kOnStack)
                near[nearCount++] = child;
            else
                spilled.push_back(child);
        }
    }
    return false;
}

CMaterial* CMeshInstance::GetRootLightmapMaterial(int32_t lightmap) const
{
    const CMeshInstance* root = m_pRoot ? m_pRoot : this;
    // An index outside the root's list gives null, including any index before lightmaps have been
    // loaded.
    if (lightmap < 0 || size_t(lightmap) >= root->m_LightmapMaterials.size())
        return nullptr;
    return root->m_LightmapMaterials[size_t(lightmap)];
}

CMaterial* CMeshInstance::GetFaceLightmapMaterial(int32_t face)
{
    CGeometryBuffer* geometry = m_pSourceMesh ? m_pSourceMesh->m_pGeometry : nullptr;
    // The range of the face is checked before its page is read, so any face number may be passed
    // in.
    if (!geometry || !geometry->HasUVSet(2) || face < 0 || face >= geometry->GetFaceCount())
        return nullptr;
    return GetRootLightmapMaterial(geometry->GetFaceUVPage(face, 2));
}

void CMeshInstance::GetLightmapMatrix(int32_t lightmap, CMatrix4& out) const
{
    const CMeshInstance* root = m_pRoot ? m_pRoot : this;
    if (lightmap < 0 || size_t(lightmap) >= root->m_LightmapMatrices.size())
    {
        // out is filled even without a stored matrix, so callers can use it unchecked.
        out.SetIdentity();
        return;
    }
    out = root->m_LightmapMatrices[size_t(lightmap)];
}

void CMeshInstance::SetVisibleTree(bool visible, bool recursive)
{
    SetVisible(visible);
    if (recursive)
        for (const ChildEntry& child : m_Children)
            if (child.m_pInstance)
                child.m_pInstance->SetVisibleTree(visible, true);
}

void CMeshInstance::SetMinDrawSize(float size, bool recursive)
{
    m_fMinDrawSize = size;
    // Keeps the inverse square ready: a size of 4 gives 0.0625 and 0.5 gives 4. Zero or a negative
    // size would divide by zero or lose its sign, so it gets the largest float instead.
    m_fMinDrawSizeInvSq = size > 0.0f ? 1.0f / (size * size) : 3.4028235e38f;
    if (recursive)
        for (const ChildEntry& child : m_Children)
            if (child.m_pInstance)
                child.m_pInstance->SetMinDrawSize(size, true);
}

void CMeshInstance::SetHideAttachedObjectsTree(bool hide, bool recursive)
{
    m_bHideAttached = hide;
    if (recursive)
        for (const ChildEntry& child : m_Children)
            if (child.m_pInstance)
                child.m_pInstance->SetHideAttachedObjectsTree(hide, true);
}

// Reaches only children that exist at the call; CreateChildInstances passes the flag on to those
// made afterwards.
void CMeshInstance::SetOwnLightingTree()
{
    m_bOwnLighting = 1;
    for (const ChildEntry& child : m_Children)
        if (child.m_pInstance)
            child.m_pInstance->SetOwnLightingTree();
}
