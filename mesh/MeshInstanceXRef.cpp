/*
 * Locates attach points of a placed mesh and turns cross-reference attach points into further mesh
 * instances. An attach index leads through the source mesh to a local matrix and through its joint
 * bindings to the node that carries it; placement needs both. Creating an instance checks the
 * attach point, resolves and loads the named mesh, places it, then applies animation, colour,
 * imposter and shadow settings from the keywords. The checks that can reject a reference all run
 * before anything is allocated, so the list of created instances holds no null entries. Recursive
 * searches handle the instance itself first and then its child instances.
 */
#include "assets/SourceAsset.h"
#include "assets/SourceDataSet.h"
#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"
#include "core/PropertyText.h"
#include "lighting/ImposterSet.h"
#include "mesh/AnimationInfo.h"
#include "mesh/AttachPoint.h"
#include "mesh/DataAttachments.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/SkeletonData.h"
#include "mesh/SkeletonNodeInstance.h"

#include <string>
#include <strings.h>

namespace
{
// The only object kind of a cross-reference that becomes an instance.
constexpr int32_t kInstancedObjectKind = 16;
// The texture under a "disc" shadow.
constexpr const char* kDiscShadowMaterial = "data/ombcore/textures/shadow.tga";
// Material flags a disc shadow clears and sets.
constexpr uint32_t kDiscShadowClearedFlags = 0x100000 | 0x200000;
constexpr uint32_t kDiscShadowSetFlags = 0x1;
constexpr uint32_t kDiscShadowBlendMode = 0x200;

// The current world's data set takes precedence over the default one. The callers check the result
// for null before looking anything up.
CSourceDataSet* AssetDataSet()
{
    if (CSourceDataSet* current = GetWorldDataSet())
        return current;
    return CSourceDataSet::GetDefault();
}

// The keyword's value; false when the keyword is absent. A keyword present
// without a value gives true and an empty value.
bool ReadKeyword(const char* keywords, const char* key, std::string& value)
{
    // Clearing first means an absent keyword leaves an empty string and not the result of an
    // earlier read.
    value.clear();
    if (!FindPropertyKey(keywords, key))
        return false;
    // The copy is thread-local and overwritten by the next read.
    const char* text = GetPropertyString(keywords, key, false, false, "");
    value = text ? text : "";
    return true;
}

// The shadow type the keywords ask for; empty for none.
std::string ReadShadowType(const char* keywords)
{
    // "shadow" wins over "shadowtype", and "static" applies only when both are absent. A bare
    // "shadow" without a value returns the empty string at once, so it does not fall through to
    // "shadowtype".
    std::string type;
    if (ReadKeyword(keywords, "shadow", type))
        return type;
    if (ReadKeyword(keywords, "shadowtype", type))
        return type;
    return "static";
}

CMaterial* LoadDiscShadowMaterial()
{
    // A missing data set, a missing asset or an asset of another kind all give null, which leaves
    // a disc shadow switched off.
    CSourceDataSet* dataSet = AssetDataSet();
    CSourceAsset* asset = dataSet ? dataSet->GetObjectByName(kDiscShadowMaterial) : nullptr;
    if (!asset || asset->GetKind() != kAssetMaterial)
        return nullptr;
    return dynamic_cast<CMaterial*>(asset);
}

// Only "dynamic" and "disc" switch the flag on, compared without regard to case. Any other text,
// including the default "static" and an empty value, leaves it off.
void ApplyShadow(CMeshInstance& instance, const char* keywords)
{
    const std::string type = ReadShadowType(keywords);
    // Set before the type is examined, so the early return for a missing disc material also leaves
    // the shadow off.
    instance.m_bShadowOn = false;
    if (strcasecmp(type.c_str(), "dynamic") == 0)
    {
        instance.m_bShadowOn = true;
    }
    else if (strcasecmp(type.c_str(), "disc") == 0)
    {
        CMaterial* material = LoadDiscShadowMaterial();
        if (!material)
            return;
        // Clear, then set: flags of 0x300200 become 0x200 and then 0x201. The change is made on
        // the loaded material itself, and repeating it for another instance gives the same flags.
        material->m_MaterialFlags &= ~kDiscShadowClearedFlags;
        material->m_MaterialFlags |= kDiscShadowSetFlags;
        material->SetBlendState(kDiscShadowBlendMode, 0, 0, true);
        instance.m_pShadowTexture = material;
        instance.m_bShadowOn = true;
    }
}
} // namespace

// Never returns null: whenever no usable joint is found the instance itself is the node, so
// callers use the result unchecked.
CXFormNode* CMeshInstance::GetAttachPointNode(int32_t index)
{
    const CShadedMesh* source = m_pSourceMesh;
    if (!source || !m_ppBones || index < 0 || size_t(index) >= source->m_JointBindings.size())
        return this;
    // Bounded by the joints the instance has: a skinned part of a tree moves
    // with its parent's joints, which may be fewer than its own skeleton
    // names.
    const int32_t joint = source->m_JointBindings[size_t(index)];
    // With five joints, a binding of 7 fails this test and the point follows the instance instead
    // of reading past the bone array.
    if (joint < 0 || joint >= m_nJointCount || !m_ppBones[joint])
        return this;
    return m_ppBones[joint];
}

// Gives the matrix relative to the node from GetAttachPointNode. An invalid index gives identity,
// so the point then coincides with that node.
void CMeshInstance::GetAttachPointLocalMatrix(int32_t index, CXForm& out) const
{
    const CShadedMesh* source = m_pSourceMesh;
    if (!source || index < 0 || index >= source->GetAttachPointCount() ||
        !source->GetAttachPoint(index))
    {
        out.SetIdentity();
        return;
    }
    // The first entry of the frame matrices, where there is one, takes precedence over the attach
    // point's own matrix.
    if (size_t(index) < source->m_FrameAttachMatrices.size() &&
        !source->m_FrameAttachMatrices[size_t(index)].empty())
    {
        out = source->m_FrameAttachMatrices[size_t(index)].front();
        return;
    }
    out = source->GetAttachPointMatrix(index);
}

void CMeshInstance::GetAttachPointWorldMatrix(int32_t index, CXForm& out)
{
    CXForm local;
    GetAttachPointLocalMatrix(index, local);
    CXFormNode* node = GetAttachPointNode(index);
    // The node's stored world transform is read directly below, so it has to be refreshed first.
    node->UpdateWorldMatrix();
    node->m_WorldXForm.Compose(local, out);
}

// Transforms only the local position, which gives the point without composing a full matrix.
void CMeshInstance::GetAttachPointWorldPosition(int32_t index, CVector3& out)
{
    CXForm local;
    GetAttachPointLocalMatrix(index, local);
    CXFormNode* node = GetAttachPointNode(index);
    node->UpdateWorldMatrix();
    out = node->m_WorldXForm.TransformPoint(local.position);
}

// Appends to the list without clearing it. Each entry pairs the index with its instance, because
// an index has meaning only within that instance's source mesh.
void CMeshInstance::CollectAttachPointsByName(const char* name, std::vector<AttachPointRef>& list,
                                              bool substring, bool recursive)
{
    if (m_pSourceMesh)
    {
        std::vector<uint32_t> indices;
        m_pSourceMesh->CollectAttachPointsByName(name, indices, substring);
        for (uint32_t index : indices)
            list.push_back({this, int32_t(index)});
    }
    if (!recursive)
        return;
    for (const ChildEntry& child : m_Children)
        if (child.m_pInstance)
            child.m_pInstance->CollectAttachPointsByName(name, list, substring, true);
}

void CMeshInstance::CollectAttachPointsByType(int32_t attachType, std::vector<AttachPointRef>& list,
                                              bool recursive)
{
    if (m_pSourceMesh)
    {
        std::vector<uint32_t> indices;
        m_pSourceMesh->CollectAttachPointsByType(attachType, indices);
        for (uint32_t index : indices)
            list.push_back({this, int32_t(index)});
    }
    if (!recursive)
        return;
    for (const ChildEntry& child : m_Children)
        if (child.m_pInstance)
            child.m_pInstance->CollectAttachPointsByType(attachType, list, true);
}

// Returns the sequence found, even when it was already playing and nothing was changed; null means
// there is no animation info, no name or no match.
const CAnimationSequence* CMeshInstance::PlayAnimationByName(const char* name, bool restart,
                                                             float speed, float startTime,
                                                             float blendTime)
{
    if (!m_pAnimInfo || !name)
        return nullptr;
    const CAnimationSequence* sequence = m_pAnimInfo->FindSequence(name, false);
    if (!sequence)
        return nullptr;
    if (restart)
    {
        PlayAnimation(sequence, startTime, blendTime, true, speed, 0);
    }
    else if (GetCurrentSequence() != sequence)
    {
        // A switch without restart carries over the current time and ignores startTime: at time
        // 1.5 the new sequence begins at 1.5, even if startTime is 0. If the sequence is already
        // current, neither speed nor time is touched.
        PlayAnimation(sequence, GetCurrentAnimTime(), blendTime, true, speed, 0);
    }
    return sequence;
}

namespace
{
// Shared by all instances. While it is null, no cross-reference is placed in world space, whatever
// its keywords say.
CMeshInstance::BodyNodeTest g_BodyNodeTest = nullptr;
} // namespace

void CMeshInstance::SetBodyNodeTest(BodyNodeTest test)
{
    g_BodyNodeTest = test;
}

// Returns null if any check fails. Every successful call makes a new instance, even for an attach
// index used before.
CMeshInstance* CMeshInstance::CreateXRefInstance(int32_t attachIndex)
{
    CShadedMesh* source = m_pSourceMesh;
    if (!source || attachIndex < 0 || attachIndex >= source->GetAttachPointCount())
        return nullptr;
    const CAttachPoint* point = source->GetAttachPoint(attachIndex);
    if (!point || point->m_AttachType != AttachTypes::kXRefObject)
        return nullptr;
    const auto* xref = dynamic_cast<const CXRefObjectParams*>(point);
    if (!xref || xref->m_ObjectKind != kInstancedObjectKind || xref->m_FileName.empty())
        return nullptr;

    // The file name is resolved against the source file of the root mesh; a mesh without a root
    // serves as its own.
    const CShadedMesh* root = source->GetRoot() ? source->GetRoot() : source;
    CStringAttach named;
    named.m_Text = xref->m_FileName;
    std::string path;
    if (!named.ResolveFilePath(root->GetSourceFileName(), path))
        return nullptr;
    CSourceDataSet* dataSet = AssetDataSet();
    CSourceAsset* asset = dataSet ? dataSet->GetObjectByName(path.c_str()) : nullptr;
    if (!asset || asset->GetKind() != kAssetMesh)
        return nullptr;
    auto* mesh = dynamic_cast<CShadedMesh*>(asset);
    if (!mesh)
        return nullptr;

    const char* keywords = xref->m_Keywords.c_str();
    // A mesh that becomes a physics body is placed in world space, out of
    // the placing tree: the body moves it, and its parent must not drag it.
    const bool inWorld =
        ReadPropertyBool(keywords, "UsePhysics", false) && g_BodyNodeTest && g_BodyNodeTest(mesh);
    // Holds a world matrix in one case and a node-relative one in the other. It must match
    // parentNode: without a parent, the local transform is also the world transform.
    CXForm local;
    CXFormNode* parentNode = nullptr;
    if (inWorld)
    {
        GetAttachPointWorldMatrix(attachIndex, local);
    }
    else
    {
        GetAttachPointLocalMatrix(attachIndex, local);
        parentNode = GetAttachPointNode(attachIndex);
    }

    auto* instance = new CMeshInstance();
    instance->Init(mesh, &local, nullptr);
    if (parentNode)
        parentNode->AddChild(instance, nullptr);
    // Runs after the instance is attached, so that the parent's transform is included.
    instance->UpdateWorldMatrix();

    std::string anim;
    // An empty name starts nothing. An unknown name makes PlayAnimationByName return null, and the
    // instance is still created. Restart is true, so the start time read here is used, and the
    // blend time is zero.
    if (ReadKeyword(keywords, "anim", anim) && !anim.empty())
    {
        const float speed = ReadPropertyFloat(keywords, "speed", 1.0f);
        const float start = ReadPropertyFloat(keywords, "animoffset", 1.0f);
        instance->PlayAnimationByName(anim.c_str(), true, speed, start, 0.0f);
    }

    // Bytes become fractions: 255 gives 1.0 and 51 gives 0.2. Without the keyword the colour is
    // opaque white.
    const CColor colour = ReadPropertyColor(keywords, "Color", kColorOpaqueWhite);
    instance->SetColorTree({colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f}, true);
    instance->SetAlphaTree(colour.a / 255.0f, true);

    // Both spellings are accepted, and either one alone is enough.
    if (ReadPropertyBool(keywords, "Imposter", false) ||
        ReadPropertyBool(keywords, "Impostor", false))
    {
        IGameLevel* level = GetCurrentLevel();
        if (CImposterSet* imposters = level ? level->GetImposterSet() : nullptr)
            imposters->AddObject(instance);
    }

    ApplyShadow(*instance, keywords);
    instance->m_pXRefCreator = this;
    m_XRefNodes.push_back(instance);
    return instance;
}

// Adds only instances that were really created, so references that fail are skipped without
// stopping the rest.
void CMeshInstance::CreateXRefInstances(std::vector<CMeshInstance*>& list, bool recursive)
{
    if (m_pSourceMesh)
    {
        for (int32_t i = 0; i < m_pSourceMesh->GetAttachPointCount(); ++i)
        {
            const CAttachPoint* point = m_pSourceMesh->GetAttachPoint(i);
            if (!point || point->m_AttachType != AttachTypes::kXRefObject)
                continue;
            if (CMeshInstance* instance = CreateXRefInstance(i))
                list.push_back(instance);
        }
    }
    if (!recursive)
        return;
    for (const ChildEntry& child : m_Children)
        if (child.m_pInstance)
            child.m_pInstance->CreateXRefInstances(list, true);
}

// Reports what CreateXRefInstance recorded, appending to the list and creating nothing.
void CMeshInstance::CollectXRefNodes(std::vector<CMeshInstance*>& list, bool recursive)
{
    list.insert(list.end(), m_XRefNodes.begin(), m_XRefNodes.end());
    if (!recursive)
        return;
    for (const ChildEntry& child : m_Children)
        if (child.m_pInstance)
            child.m_pInstance->CollectXRefNodes(list, true);
}
