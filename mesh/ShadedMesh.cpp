/*
 * Builds and tears down a tree of mesh nodes, answers queries on it and loads it from disk.
 * Material slots live on the root, so material calls on a node go through m_pRoot, which AddChild
 * keeps current for a whole subtree. Attach points, their per-frame matrices and their joint
 * bindings sit in parallel arrays that AddAttachPoint grows together. A load sets the material
 * switch, reads an optional header and then the node record, and finishes with AfterLoad.
 * UpdateMaterialFlags stores what it learns from the face materials in flag bits, so it has to run
 * again for them to follow a later change.
 */
#include "mesh/ShadedMesh.h"

#include "core/FileIOStream.h"
#include "core/Profiler.h"
#include "core/PropertyText.h"
#include "core/StringUtil.h"
#include "mesh/DataAttachments.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/TextureBitmap.h"
#include "mesh/UVSet.h"
#include "platform/DebugPrint.h"
#include "render/RasterizerInterface.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
// Reading a root fetches its materials only while this is on. A load that
// turns it off turns it on again whatever path it leaves by.
std::atomic<bool> g_LoadMaterials{true};

// The asset data set makes meshes through the asset factory.
CSourceAsset* MakeMeshAsset()
{
    return new CShadedMesh();
}
// The initialiser runs during static initialisation; the comma expression makes the call and then
// gives the bool its value, so nothing needs to read the variable.
[[maybe_unused]] const bool g_MeshKindRegistered =
    (SetAssetKindFactory(kAssetMesh, MakeMeshAsset), true);

// The cast gives null both for a null point and for one that holds no text, so callers need a
// single check.
const CStringAttach* AsStringAttach(const CAttachPoint* point)
{
    return dynamic_cast<const CStringAttach*>(point);
}

// A string attach point whose text holds the name: anywhere, in any case,
// in substring mode; otherwise as a whole keyword.
bool TextMatches(const CAttachPoint* point, const char* name, bool substring)
{
    const CStringAttach* text = AsStringAttach(point);
    if (text == nullptr)
        return false;
    return substring ? FindSubstringNoCase(text->m_Text.c_str(), name) != nullptr
                     : HasPropertyKeyword(text->m_Text.c_str(), name);
}
} // namespace

CShadedMesh::CShadedMesh()
{
    SetKind(kAssetMesh);
    // A new node is the root of its own one-node tree, so the material getters can follow m_pRoot
    // without a null check even before AddChild is called.
    m_pRoot = this;
    m_RenderFlags |= 0x8080;
}

// Deleting a node deletes its whole subtree, since each child does the same for its own children.
// A pointer to a descendant must not be used afterwards.
CShadedMesh::~CShadedMesh()
{
    m_SectionBoxes.clear();
    m_pBSPData.reset();
    m_TextureCoverage.clear();
    m_pTrackSet.reset();
    // Only a node without a parent drops material references, because the slots and their counts
    // belong to the root.
    if (m_pParent == nullptr)
    {
        const bool release = (m_nFlags & kNodeKeepMaterials) == 0;
        for (CMaterial*& material : m_Materials)
        {
            CMaterial* held = material;
            // The slot is emptied before the release, so the array never holds a pointer to a
            // material that may just have gone.
            material = nullptr;
            if (held != nullptr && release)
                held->Release();
        }
    }
    m_Materials.clear();
    for (CShadedMesh* child : m_Children)
        delete child;
    m_Children.clear();
    m_ChildAttachIndices.clear();
    m_AttachPoints.clear();
    m_FrameAttachMatrices.clear();
    m_SoundTriggers.clear();
    // Goes through the setter so that m_pParams is cleared along with the block it points into.
    SetWarpParameters(nullptr);
}

void CShadedMesh::SetMaterialLoading(bool on)
{
    g_LoadMaterials.store(on);
}

bool CShadedMesh::GetMaterialLoading()
{
    return g_LoadMaterials.load();
}

CMaterial* CShadedMesh::GetFaceMaterial(int32_t face)
{
    // Geometry packed for the device keeps each face's material number.
    if (m_pGeometry == nullptr)
        return nullptr;
    return GetMaterial(m_pGeometry->GetFaceUVPage(face, 0));
}

// May be called on any node of the tree, as it works on the root's slots. A negative index is
// ignored and a null material empties the slot. With a count of 2, setting index 4 raises the
// count to 5 and leaves slots 2 and 3 null.
void CShadedMesh::SetMaterial(int32_t index, CMaterial* material)
{
    if (index < 0)
        return;
    CShadedMesh* root = m_pRoot;
    if (uint32_t(index) >= root->m_nMaterialCount)
        root->m_nMaterialCount = uint32_t(index) + 1;
    if (root->m_Materials.size() < root->m_nMaterialCount)
        root->m_Materials.resize(root->m_nMaterialCount, nullptr);
    // Taken after the resize, which may move the array and would leave an earlier reference
    // dangling.
    CMaterial*& slot = root->m_Materials[size_t(index)];
    // The new reference is added before the old one is dropped: when the same material is set
    // again, releasing first could destroy it while it is still needed.
    if (material != nullptr)
        material->AddRef();
    if (slot != nullptr)
        slot->Release();
    slot = material;
}

// Null also when the buffer is not a CMeshGeometry, such as a device-packed copy. Code that must
// work on either kind uses m_pGeometry directly.
CMeshGeometry* CShadedMesh::GetGeometry() const
{
    return dynamic_cast<CMeshGeometry*>(m_pGeometry);
}

int32_t CShadedMesh::GetFrameCount() const
{
    CMeshGeometry* geometry = GetGeometry();
    return geometry != nullptr ? geometry->GetFrameCount() : 0;
}

// Recurses because every node stores its own root pointer; a grandchild left out would go on
// asking the old root for materials.
void CShadedMesh::SetRootOfTree(CShadedMesh* root)
{
    m_pRoot = root;
    for (CShadedMesh* child : m_Children)
        child->SetRootOfTree(root);
}

void CShadedMesh::AddChild(CShadedMesh* child, uint32_t attachIndex)
{
    if (child == nullptr)
        return;
    child->m_pParent = this;
    child->SetRootOfTree(m_pRoot);
    // The two arrays are indexed alike, so a child and its attach index must be added together.
    m_Children.push_back(child);
    m_ChildAttachIndices.push_back(attachIndex);
}

void CShadedMesh::SetName(const char* name)
{
    std::memset(m_szName, 0, sizeof(m_szName));
    // At most 31 characters are copied over the zeroed field, so the last byte stays zero and the
    // name is always terminated.
    if (name != nullptr)
        std::strncpy(m_szName, name, sizeof(m_szName) - 1);
}

// Searches depth first, the node before its children, and returns the first match. The comparison
// is case-sensitive.
CShadedMesh* CShadedMesh::FindNodeByName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // strncmp stops after 32 characters, so the length test rejects longer names that agree only
    // that far. A 40-character name that SetName cut to 31 is therefore not found by its full
    // form.
    if (std::strncmp(m_szName, name, sizeof(m_szName)) == 0 && std::strlen(name) < sizeof(m_szName))
        return this;
    for (CShadedMesh* child : m_Children)
    {
        if (CShadedMesh* found = child->FindNodeByName(name))
            return found;
    }
    return nullptr;
}

// The result -1 means either an index out of range or an attach point bound to no joint.
int32_t CShadedMesh::GetJointBinding(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_JointBindings.size())
        return -1;
    return m_JointBindings[size_t(index)];
}

int32_t CShadedMesh::FindAttachPointByType(int32_t attachType) const
{
    for (size_t i = 0; i < m_AttachPoints.size(); ++i)
    {
        if (m_AttachPoints[i]->m_AttachType == attachType)
            return int32_t(i);
    }
    return -1;
}

int32_t CShadedMesh::FindAttachPointByName(const char* name) const
{
    for (size_t i = 0; i < m_AttachPoints.size(); ++i)
    {
        const CStringAttach* text = AsStringAttach(m_AttachPoints[i].get());
        if (text != nullptr && FindSubstringNoCase(text->m_Text.c_str(), name) != nullptr)
            return int32_t(i);
    }
    return -1;
}

// Stricter than FindAttachPointByName: the point must also carry the string type, so a
// text-holding point of another type is passed over. The node keeps ownership of the result.
CAttachPoint* CShadedMesh::FindStringAttachPoint(const char* name) const
{
    for (const auto& point : m_AttachPoints)
    {
        if (point->m_AttachType != AttachTypes::kString)
            continue;
        const CStringAttach* text = AsStringAttach(point.get());
        if (text != nullptr && FindSubstringNoCase(text->m_Text.c_str(), name) != nullptr)
            return point.get();
    }
    return nullptr;
}

// The index must be in range, since GetAttachPoint does not check it. Null means the point holds
// no text; the text belongs to the attach point.
const char* CShadedMesh::GetAttachPointText(int32_t index) const
{
    const CStringAttach* text = AsStringAttach(GetAttachPoint(index));
    return text != nullptr ? text->m_Text.c_str() : nullptr;
}

// The first point of the GUID type decides the result, and later ones are not looked at. Without
// one, all 16 bytes are zero.
void CShadedMesh::GetGUID(uint8_t out[16]) const
{
    std::memset(out, 0, 16);
    for (const auto& point : m_AttachPoints)
    {
        if (point->m_AttachType != AttachTypes::kGUID)
            continue;
        if (const auto* guid = dynamic_cast<const CGUIDAttachPoint*>(point.get()))
            std::memcpy(out, guid->m_GUID, 16);
        return;
    }
}

void CShadedMesh::CollectAttachPointsByType(int32_t attachType, std::vector<uint32_t>& out) const
{
    out.clear();
    for (size_t i = 0; i < m_AttachPoints.size(); ++i)
    {
        if (m_AttachPoints[i]->m_AttachType == attachType)
            out.push_back(uint32_t(i));
    }
}

// Appends to the caller's list without clearing it, unlike CollectAttachPointsByType, so results
// of several searches can be gathered; a reused list must be emptied first.
void CShadedMesh::CollectAttachPointsByName(const char* name, std::vector<uint32_t>& out,
                                            bool substring) const
{
    for (size_t i = 0; i < m_AttachPoints.size(); ++i)
    {
        if (TextMatches(m_AttachPoints[i].get(), name, substring))
            out.push_back(uint32_t(i));
    }
}

void CShadedMesh::CollectAttachPointsByTypeAndName(const char* name, int32_t attachType,
                                                   std::vector<uint32_t>& out, bool substring) const
{
    for (size_t i = 0; i < m_AttachPoints.size(); ++i)
    {
        if (m_AttachPoints[i]->m_AttachType == attachType &&
            TextMatches(m_AttachPoints[i].get(), name, substring))
            out.push_back(uint32_t(i));
    }
}

int32_t CShadedMesh::AddAttachPoint(CAttachPoint* attachPoint, bool perFrame, int32_t jointBinding)
{
    if (attachPoint == nullptr)
        return -1;
    m_nFlags |= kNodeHasJointBindings;
    // A bad matrix is only reported; the point is still added.
    if (!attachPoint->m_Matrix.IsValid())
        DebugPrintf("Bad Orientation!\n");
    const int32_t index = int32_t(m_AttachPoints.size());
    m_AttachPoints.emplace_back(attachPoint);
    // The copies are counted from the geometry present now, so geometry has to be set first: with
    // 10 frames the entry gets 10 matrices, without geometry none.
    if (perFrame)
        m_FrameAttachMatrices.emplace_back(size_t(std::max(0, GetFrameCount())),
                                           attachPoint->m_Matrix);
    else
        m_FrameAttachMatrices.emplace_back();
    m_JointBindings.push_back(jointBinding);
    return index;
}

void CShadedMesh::SetWarpParameters(std::unique_ptr<CWarpParameters> parameters)
{
    m_pWarpParameters = std::move(parameters);
    // Reads the member, because the move has left the argument empty.
    m_pParams = m_pWarpParameters != nullptr ? m_pWarpParameters->AsFloats() : nullptr;
}

void CShadedMesh::UpdateMaterialFlags()
{
    bool anyBlend300 = false;
    bool allBlend200 = true;
    const int32_t faces = m_pGeometry != nullptr ? m_pGeometry->GetFaceCount() : 0;
    for (int32_t face = 0; face < faces; ++face)
    {
        const CMaterial* material = GetFaceMaterial(face);
        if (material == nullptr)
        {
            // A face without a material cannot count as blend mode 0x200, so a single one rules
            // out kNodeAllBlend200.
            allBlend200 = false;
            continue;
        }
        if ((material->m_RenderFlags & CMaterial::kBlendMode300) != 0)
            anyBlend300 = true;
        if (material->GetBlendMode() != 0x200)
            allBlend200 = false;
    }
    m_nFlags = anyBlend300 ? m_nFlags | kNodeUsesBlend300 : m_nFlags & ~kNodeUsesBlend300;
    m_nFlags = allBlend200 ? m_nFlags | kNodeAllBlend200 : m_nFlags & ~kNodeAllBlend200;

    bool treeBlend300 = anyBlend300;
    for (CShadedMesh* child : m_Children)
    {
        // The child has to be updated before its flag is read below, or this node would see the
        // child's old state.
        child->UpdateMaterialFlags();
        if ((child->m_nFlags & kNodeUsesBlend300) != 0)
            treeBlend300 = true;
    }
    m_nFlags = treeBlend300 ? m_nFlags | kNodeTreeUsesBlend300 : m_nFlags & ~kNodeTreeUsesBlend300;
    if ((m_nFlags & kNodeUsesBlend300) != 0)
        m_RenderFlags |= kFlagTranslucent;
    if ((m_nFlags & kNodeAllBlend200) != 0)
        m_RenderFlags |= kFlagOpaqueBelowFullOpacity;
}

bool CShadedMesh::HasUVSet(int32_t set, bool recursive)
{
    // Geometry packed for drawing keeps its sets' face maps: it still has
    // the set.
    if (m_pGeometry != nullptr && m_pGeometry->HasUVSet(set))
        return true;
    if (recursive)
    {
        for (CShadedMesh* child : m_Children)
        {
            if (child->HasUVSet(set, true))
                return true;
        }
    }
    return false;
}

// Nodes whose geometry is not a CMeshGeometry are left as they are, but the recursion still
// reaches their children.
void CShadedMesh::RemoveUVSet(int32_t set, bool recursive)
{
    if (CMeshGeometry* geometry = GetGeometry())
        geometry->RemoveUVSet(set);
    if (recursive)
    {
        for (CShadedMesh* child : m_Children)
            child->RemoveUVSet(set, true);
    }
}

void CShadedMesh::CreateUVSet(int32_t set, int32_t format, int32_t components, bool recursive)
{
    if (CMeshGeometry* geometry = GetGeometry())
    {
        geometry->AddUVSet(set, format, components, -1);
        CUVSet* created = geometry->GetUVSet(set);
        // Only set 0 takes its texture count from this node's m_nCoverageCount.
        if (set == 0 && created != nullptr)
            created->m_TextureCount = int32_t(m_nCoverageCount);
    }
    if (recursive)
    {
        for (CShadedMesh* child : m_Children)
            child->CreateUVSet(set, format, components, true);
    }
}

// Changes m_RenderFlags; the kNode bits in m_nFlags are a separate word and stay untouched.
void CShadedMesh::SetFlagsTree(uint32_t bits, bool set, bool recursive)
{
    m_RenderFlags = set ? m_RenderFlags | bits : m_RenderFlags & ~bits;
    if (recursive)
    {
        for (CShadedMesh* child : m_Children)
            child->SetFlagsTree(bits, set, true);
    }
}

bool CShadedMesh::HasTransformTracks(bool recursive)
{
    if (m_pTrackSet != nullptr && m_pTrackSet->HasKeys())
        return true;
    if (recursive)
    {
        for (CShadedMesh* child : m_Children)
        {
            if (child->HasTransformTracks(true))
                return true;
        }
    }
    return false;
}

bool CShadedMesh::LoadFromFile(const char* path, bool loadMaterials)
{
    // Whatever path this leaves by, the next load fetches materials again.
    struct SwitchBack
    {
        ~SwitchBack() { SetMaterialLoading(true); }
    } switchBack;
    // Has to be set before Serialize, which is where the root's materials are read.
    SetMaterialLoading(loadMaterials);

    CFileIOStream stream;
    if (path == nullptr || !stream.OpenFile(path, false))
    {
        DebugPrintf("CShadedMesh: cannot open %s\n", path != nullptr ? path : "(null)");
        return false;
    }
    uint32_t bodySize = 0;
    if (!SerializeHeader(stream, false, bodySize, false, nullptr))
    {
        // A bare node record: read it from the first byte.
        if (!stream.Seek(0, CIOStream::kSeekStart))
        {
            stream.CloseFile();
            return false;
        }
    }
    AddName(path);

    CProfiler& profiler = CProfiler::Get();
    profiler.BeginSection("SourceMesh:Buff", kProfileMeshLoading);
    const bool ok = Serialize(stream, false);
    // Ends the section before the result is tested, so a failed read leaves no section open.
    profiler.EndSection("SourceMesh:Buff", kProfileMeshLoading);
    if (!ok)
        DebugPrintf("Error while loading the file %s from disk.\n", path);
    // Runs after a failed read too; the return value alone tells the caller of the failure.
    AfterLoad();
    stream.CloseFile();
    return ok;
}

void CShadedMesh::PreloadBuffers(CRasterizerInterface* rasterizer)
{
    if (rasterizer == nullptr)
        return;
    CProfiler& profiler = CProfiler::Get();
    // Only this node's buffer handle is tested, yet the batches of its whole subtree are prepared.
    if (m_pGeometry != nullptr && m_pGeometry->m_VertexBufferHandle == -2)
    {
        profiler.BeginSection("PreloadBuffers", kProfileMeshLoading);
        // Breadth first: the node, its children in order, then theirs.
        std::vector<CRenderableSource*> nodes;
        std::vector<CShadedMesh*> queue{this};
        // Walks by index because the queue grows inside the loop, which could invalidate
        // iterators. For a node with children A and B, where A has child C, the order is node, A,
        // B, C.
        for (size_t i = 0; i < queue.size(); ++i)
        {
            nodes.push_back(queue[i]);
            queue.insert(queue.end(), queue[i]->m_Children.begin(), queue[i]->m_Children.end());
        }
        rasterizer->PrepareMeshBatches(nodes);
        profiler.EndSection("PreloadBuffers", kProfileMeshLoading);
    }
    profiler.BeginSection("PreloadTextures", kProfileMeshLoading);
    // The count comes from the root, so even a call on a child covers the materials of the whole
    // tree.
    const int32_t count = GetMaterialCount();
    for (int32_t i = 0; i < count; ++i)
    {
        CMaterial* material = GetMaterial(i);
        if (material == nullptr)
            continue;
        const CTextureBitmap* bitmap = material->GetTextureBitmap();
        // Bitmaps without pixels, and those with a texture link, are skipped.
        if (bitmap != nullptr && bitmap->HasPixels() && bitmap->GetTextureLink() == nullptr)
            rasterizer->MakeMaterialResident(material);
    }
    profiler.EndSection("PreloadTextures", kProfileMeshLoading);
}
