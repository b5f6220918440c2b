#include "mesh/ShadedMesh.h"

#include "core/PropertyText.h"
#include "core/StringUtil.h"
#include "mesh/DataAttachments.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
// Reading a root fetches its materials only while this is on. A load that
// turns it off turns it on again whatever path it leaves by.
std::atomic<bool> g_LoadMaterials{true};

const CStringAttach* AsStringAttach(const CAttachPoint* point)
{
    return dynamic_cast<const CStringAttach*>(point);
}
} // namespace

CShadedMesh::CShadedMesh()
{
    SetKind(kAssetMesh);
    m_pRoot = this;
    m_RenderFlags |= 0x8080;
}

CShadedMesh::~CShadedMesh()
{
    m_SectionBoxes.clear();
    m_pBSPData.reset();
    m_TextureCoverage.clear();
    m_pTrackSet.reset();
    if (m_pParent == nullptr)
    {
        const bool release = (m_nFlags & kNodeKeepMaterials) == 0;
        for (CMaterial*& material : m_Materials)
        {
            CMaterial* held = material;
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

int32_t CShadedMesh::GetMaterialCount()
{
    return int32_t(m_pRoot->m_nMaterialCount);
}

CMaterial* CShadedMesh::GetMaterial(int32_t index)
{
    const CShadedMesh* root = m_pRoot;
    if (index < 0 || uint32_t(index) >= root->m_nMaterialCount ||
        size_t(index) >= root->m_Materials.size())
        return nullptr;
    return root->m_Materials[size_t(index)];
}

CMaterial* CShadedMesh::GetFaceMaterial(int32_t face)
{
    CMeshGeometry* geometry = GetGeometry();
    if (geometry == nullptr)
        return nullptr;
    return GetMaterial(geometry->GetFaceUVPage(face, 0));
}

void CShadedMesh::SetMaterial(int32_t index, CMaterial* material)
{
    if (index < 0)
        return;
    CShadedMesh* root = m_pRoot;
    if (uint32_t(index) >= root->m_nMaterialCount)
        root->m_nMaterialCount = uint32_t(index) + 1;
    if (root->m_Materials.size() < root->m_nMaterialCount)
        root->m_Materials.resize(root->m_nMaterialCount, nullptr);
    CMaterial*& slot = root->m_Materials[size_t(index)];
    if (material != nullptr)
        material->AddRef();
    if (slot != nullptr)
        slot->Release();
    slot = material;
}

CMeshGeometry* CShadedMesh::GetGeometry() const
{
    return dynamic_cast<CMeshGeometry*>(m_pGeometry);
}

int32_t CShadedMesh::GetFrameCount() const
{
    CMeshGeometry* geometry = GetGeometry();
    return geometry != nullptr ? geometry->GetFrameCount() : 0;
}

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
    m_Children.push_back(child);
    m_ChildAttachIndices.push_back(attachIndex);
}

void CShadedMesh::SetName(const char* name)
{
    std::memset(m_szName, 0, sizeof(m_szName));
    if (name != nullptr)
        std::strncpy(m_szName, name, sizeof(m_szName) - 1);
}

CShadedMesh* CShadedMesh::FindNodeByName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    if (std::strncmp(m_szName, name, sizeof(m_szName)) == 0 && std::strlen(name) < sizeof(m_szName))
        return this;
    for (CShadedMesh* child : m_Children)
    {
        if (CShadedMesh* found = child->FindNodeByName(name))
            return found;
    }
    return nullptr;
}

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

const char* CShadedMesh::GetAttachPointText(int32_t index) const
{
    const CStringAttach* text = AsStringAttach(GetAttachPoint(index));
    return text != nullptr ? text->m_Text.c_str() : nullptr;
}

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

void CShadedMesh::CollectAttachPointsByName(const char* name, std::vector<uint32_t>& out,
                                            bool substring) const
{
    for (size_t i = 0; i < m_AttachPoints.size(); ++i)
    {
        const CStringAttach* text = AsStringAttach(m_AttachPoints[i].get());
        if (text == nullptr)
            continue;
        const bool match = substring ? FindSubstringNoCase(text->m_Text.c_str(), name) != nullptr
                                     : HasPropertyKeyword(text->m_Text.c_str(), name);
        if (match)
            out.push_back(uint32_t(i));
    }
}

void CShadedMesh::CollectAttachPointsByTypeAndName(const char* name, int32_t attachType,
                                                   std::vector<uint32_t>& out, bool substring) const
{
    for (size_t i = 0; i < m_AttachPoints.size(); ++i)
    {
        if (m_AttachPoints[i]->m_AttachType != attachType)
            continue;
        const CStringAttach* text = AsStringAttach(m_AttachPoints[i].get());
        if (text == nullptr)
            continue;
        const bool match = substring ? FindSubstringNoCase(text->m_Text.c_str(), name) != nullptr
                                     : HasPropertyKeyword(text->m_Text.c_str(), name);
        if (match)
            out.push_back(uint32_t(i));
    }
}

int32_t CShadedMesh::AddAttachPoint(CAttachPoint* attachPoint, bool perFrame, int32_t jointBinding)
{
    if (attachPoint == nullptr)
        return -1;
    m_nFlags |= kNodeHasJointBindings;
    if (!attachPoint->m_Matrix.IsValid())
        DebugPrintf("Bad Orientation!\n");
    const int32_t index = int32_t(m_AttachPoints.size());
    m_AttachPoints.emplace_back(attachPoint);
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
    m_pParams = m_pWarpParameters != nullptr ? m_pWarpParameters->AsFloats() : nullptr;
}
