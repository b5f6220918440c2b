/*
 * Keeps an instance's ordered list of detail levels and picks from it by metric or by switch size,
 * and keeps the face lists for partial rendering. BuildLODList fills the list that the two
 * selectors search; both store their choice in the instance as well as returning it. For partial
 * rendering, EnablePartialRender sizes the lists and registers the instance in one shared vector,
 * AddPartialRenderFaces fills them, and ResetPartialRenderFaces empties them for every registered
 * instance. The remaining methods keep the mesh layers, look up a group's lightmap and build the
 * reference to a lightmap archive.
 */
#include "assets/MobReference.h"
#include "core/Crc32.h"
#include "mesh/AttachPoint.h"
#include "mesh/DataAttachments.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/MeshInstanceVertexState.h"
#include "mesh/ShadedMesh.h"
#include "mesh/VertexChannelGroups.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <string>

namespace
{
// The instances with partial rendering on, in the order it was enabled.
// Main thread only.
std::vector<CMeshInstance*>& PartialRenderInstances()
{
    static std::vector<CMeshInstance*> instances;
    return instances;
}

// Null when the mesh, its geometry or the groups are absent, so callers need a single test. The
// pointer is borrowed from the geometry.
const CVertexChannelGroups* GetFaceGroups(const CShadedMesh* source)
{
    const CMeshGeometry* geometry = source ? source->GetGeometry() : nullptr;
    return geometry ? geometry->m_pTextureRectGroup.get() : nullptr;
}

// Gives the position of the last slash of either kind, or npos when the text has none; callers
// must test for npos before adding 1.
size_t FindSeparatorAfter(const std::string& text)
{
    return text.find_last_of("\\/");
}
} // namespace

// Rebuilds the list from nothing, starting with the instance itself. m_nLODCount has to stay equal
// to the list's length, because SetForcedLOD clamps with it.
void CMeshInstance::BuildLODList()
{
    if (IsLODChild())
        return;
    m_LODs.clear();
    m_LODs.push_back({this, kOwnSwitchSize, kOwnInvSquare});
    m_nLODCount = 1;
    CShadedMesh* source = m_pSourceMesh;
    for (const ChildEntry& child : m_Children)
    {
        if (!child.m_pInstance || !child.m_pInstance->IsLODChild())
            continue;
        if (!source || child.m_AttachIndex >= uint32_t(source->GetAttachPointCount()))
        {
            const char* file = source ? source->GetSourceFileName() : nullptr;
            DebugPrintf("Bad LOD Attachment! %s\n", file ? file : "");
            continue;
        }
        const CAttachPoint* point = source->GetAttachPoint(int32_t(child.m_AttachIndex));
        if (!point)
            continue;
        // The switch size is the payload's first float.
        const auto* pixels = dynamic_cast<const CLODPixelAttach*>(point);
        float size = pixels ? pixels->m_SwitchSize : 0.0f;
        // A missing or non-positive size becomes 1, which also keeps the division for the inverse
        // square below from dividing by zero.
        if (size <= 0.0f)
            size = 1.0f;
        // After every entry at least as large: a child above the instance's
        // own size goes ahead of the instance.
        auto at = std::find_if(m_LODs.begin(), m_LODs.end(),
                               [size](const LODEntry& entry) { return entry.m_SwitchSize < size; });
        // The list stays sorted from large to small: with children of 200 and 50 present, a 100
        // goes between them. Equal sizes keep the order of the children. A size of 50 stores
        // 0.0004 as its inverse square.
        m_LODs.insert(at, {child.m_pInstance, size, 1.0f / (size * size)});
        ++m_nLODCount;
    }
    // The selector also overwrites m_pSelectedLOD, so building the list sets the current selection
    // too.
    m_pCollisionLOD = SelectLODBySwitchSize(kCollisionSwitchSize);
}

// Picks the entry with the largest inverse square that the metric still reaches. With sizes 100
// and 50 the thresholds are 0.0001 and 0.0004: a metric of 0.0002 gives the first, 0.0005 the
// second. The first entry is the fallback and its own threshold is not tested.
CMeshInstance* CMeshInstance::SelectLOD(float metric)
{
    if (m_LODs.empty())
        return this;
    CMeshInstance* candidate = m_LODs[0].m_pInstance;
    float best = m_LODs[0].m_InvSquare;
    for (size_t j = 1; j < m_LODs.size(); ++j)
    {
        const LODEntry& entry = m_LODs[j];
        if (best < entry.m_InvSquare && metric >= entry.m_InvSquare)
        {
            candidate = entry.m_pInstance;
            m_nSelectedLOD = int32_t(j);
            best = entry.m_InvSquare;
        }
    }
    m_pSelectedLOD = candidate;
    return candidate;
}

// Picks the smallest level whose switch size is still at least the size asked for. From 100, 50
// and 20, a request for 30 gives 50; a request for 200 fits none and falls back to the first
// entry.
CMeshInstance* CMeshInstance::SelectLODBySwitchSize(float size)
{
    if (m_LODs.empty())
        return this;
    CMeshInstance* candidate = m_LODs[0].m_pInstance;
    float best = m_LODs[0].m_SwitchSize;
    for (size_t j = 1; j < m_LODs.size(); ++j)
    {
        const LODEntry& entry = m_LODs[j];
        if (entry.m_SwitchSize < best && size <= entry.m_SwitchSize)
        {
            candidate = entry.m_pInstance;
            m_nSelectedLOD = int32_t(j);
            best = entry.m_SwitchSize;
        }
    }
    m_pSelectedLOD = candidate;
    return candidate;
}

// Levels of detail are skipped, here and in the recursion, because they are entries in their
// parent's list and the parent chooses among them.
void CMeshInstance::SelectCollisionLOD(bool recursive)
{
    if (IsLODChild())
        return;
    m_pCollisionLOD = SelectLODBySwitchSize(kCollisionSwitchSize);
    if (recursive)
        for (const ChildEntry& child : m_Children)
            if (child.m_pInstance && !child.m_pInstance->IsLODChild())
                child.m_pInstance->SelectCollisionLOD(true);
}

// An index past the end becomes the last level: 5 in a list of three gives 2. The recursion hands
// down the index as it was passed, not the clamped one, so a child with a longer list is limited
// by its own length.
void CMeshInstance::SetForcedLOD(int32_t index, bool recursive)
{
    // The renderer indexes the list with any other value than -1, so a
    // negative index, or an instance without a list of its own (a level of
    // detail itself), forces nothing.
    m_nForcedLOD = index < 0 ? -1 : std::min(index, m_nLODCount - 1);
    if (m_nForcedLOD < 0)
        m_nForcedLOD = -1;
    if (recursive)
        for (const ChildEntry& child : m_Children)
            if (child.m_pInstance)
                child.m_pInstance->SetForcedLOD(index, true);
}

int32_t CMeshInstance::GetChildAttachIndex(int32_t child) const
{
    if (child < 0 || size_t(child) >= m_Children.size())
        return -1;
    return int32_t(m_Children[size_t(child)].m_AttachIndex);
}

// Removing the layer first keeps it from being listed twice; adding a layer again moves it to the
// end.
void CMeshInstance::AddMeshLayer(CMeshLayerBase* layer)
{
    RemoveMeshLayer(layer);
    m_MeshLayers.push_back(layer);
}

void CMeshInstance::RemoveMeshLayer(CMeshLayerBase* layer)
{
    m_MeshLayers.erase(std::remove(m_MeshLayers.begin(), m_MeshLayers.end(), layer),
                       m_MeshLayers.end());
}

const std::vector<CMeshInstance*>& CMeshInstance::GetPartialRenderInstances()
{
    return PartialRenderInstances();
}

// Takes the instance out of the shared vector even when it has no vertex state, so that
// ResetPartialRenderFaces no longer reaches it.
void CMeshInstance::RemovePartialRenderLists()
{
    std::vector<CMeshInstance*>& listed = PartialRenderInstances();
    listed.erase(std::remove(listed.begin(), listed.end(), this), listed.end());
    if (!m_pVertexState)
        return;
    m_pVertexState->m_ActiveFaceCounts.clear();
    m_pVertexState->m_ActiveFaces.clear();
    m_pVertexState->m_bFaceLists = false;
}

void CMeshInstance::EnablePartialRender(bool enable)
{
    // The face lists live in the vertex state, so it has to exist before they can be sized.
    if (enable)
        EnableVertexState(true);
    else if (!m_pVertexState)
        return;

    // Old lists go first, which also unregisters the instance. Without this, enabling twice would
    // put it in the shared vector twice.
    if (m_pVertexState && m_pVertexState->m_bFaceLists)
        RemovePartialRenderLists();

    if (enable && m_pVertexState)
    {
        const CVertexChannelGroups* groups = GetFaceGroups(m_pSourceMesh);
        const size_t count = groups ? groups->m_GroupFaces.size() : 0;
        m_pVertexState->m_ActiveFaceCounts.assign(count, 0);
        m_pVertexState->m_ActiveFaces.resize(count);
        // Each list gets room for all faces of its group at once. AddPartialRenderFaces then
        // writes by index without growing it, and m_ActiveFaceCounts tells how many entries count.
        for (size_t g = 0; g < count; ++g)
            m_pVertexState->m_ActiveFaces[g].assign(groups->m_GroupFaces[g].size(), 0);
        m_pVertexState->m_bFaceLists = true;
        PartialRenderInstances().push_back(this);
    }

    for (const ChildEntry& child : m_Children)
        if (child.m_pInstance)
            child.m_pInstance->EnablePartialRender(enable);
}

void CMeshInstance::AddPartialRenderFace(int32_t face)
{
    AddPartialRenderFaces(face, 1);
}

// Files the faces from first up to first + count, each under its group. Faces or groups out of
// range are passed over and the rest of the run goes on.
void CMeshInstance::AddPartialRenderFaces(int32_t first, int32_t count)
{
    // The face groups are looked up once for the run: a mesh section hands
    // over all its faces each frame it is seen.
    const CVertexChannelGroups* groups = GetFaceGroups(m_pSourceMesh);
    if (!m_pVertexState || !m_pVertexState->m_bFaceLists || !groups)
        return;
    for (int32_t face = first; face < first + count; ++face)
    {
        if (face < 0 || size_t(face) >= groups->m_FaceGroups.size())
            continue;
        const size_t group = groups->m_FaceGroups[size_t(face)];
        if (group >= m_pVertexState->m_ActiveFaces.size())
            continue;
        std::vector<int32_t>& faces = m_pVertexState->m_ActiveFaces[group];
        int32_t& active = m_pVertexState->m_ActiveFaceCounts[group];
        // A group has room for each of its faces once, so a full list means some face came twice.
        // A repeat goes unnoticed until the list is full.
        if (size_t(active) >= faces.size())
        {
            DebugPrintf("Error - Adding active face twice in partial render!\n");
            continue;
        }
        faces[size_t(active)] = face;
        ++active;
    }
}

// Zeroes the counts and leaves the lists at full size; stale entries past the count are
// overwritten by the next additions.
void CMeshInstance::ClearPartialRenderFaces()
{
    if (!m_pVertexState || !GetFaceGroups(m_pSourceMesh))
        return;
    std::fill(m_pVertexState->m_ActiveFaceCounts.begin(), m_pVertexState->m_ActiveFaceCounts.end(),
              0);
}

void CMeshInstance::ResetPartialRenderFaces()
{
    for (CMeshInstance* instance : PartialRenderInstances())
        instance->ClearPartialRenderFaces();
}

// The group's first face answers for the whole group, which relies on the faces of a group sharing
// one lightmap.
CMaterial* CMeshInstance::GetGroupLightmapMaterial(int32_t entry)
{
    const CVertexChannelGroups* groups = GetFaceGroups(m_pSourceMesh);
    const std::vector<uint32_t>* faces = groups ? groups->GetGroupFaces(entry) : nullptr;
    if (!faces || faces->empty())
        return nullptr;
    return GetFaceLightmapMaterial(int32_t(faces->front()));
}

void CMeshInstance::GetLightmapArchiveReference(const char* folder, CMobReference& out) const
{
    const char* file = m_pSourceMesh ? m_pSourceMesh->GetSourceFileName() : nullptr;
    const std::string fileName = file ? file : "";
    std::string text;
    if (folder)
    {
        // A name without a folder part is taken whole.
        const size_t separator = FindSeparatorAfter(fileName);
        // The folder is joined as it is, so it must bring its own trailing separator: "maps/" with
        // "levels/room.mob" gives "maps/room.mob", and in the end "maps/room_LtMap.mob".
        text = std::string(folder) +
               (separator == std::string::npos ? fileName : fileName.substr(separator + 1));
    }
    else
    {
        text = fileName;
    }
    // Only an extension of the file name itself goes, never part of a name
    // or folder.
    const size_t separator = FindSeparatorAfter(text);
    const size_t dot = text.find_last_of('.');
    // In "v1.2/room" the last dot comes before the separator, so nothing is cut and the result is
    // "v1.2/room_LtMap.mob".
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator))
        text.erase(dot);
    text += "_LtMap.mob";

    uint32_t key = 0;
    const CXForm& local = GetLocalMatrix();
    // An identity matrix keeps key 0. Otherwise the key is a checksum over the raw bytes of twelve
    // floats, nine of rotation row by row and then the position. A change in their order or type
    // would give other keys for the same placement.
    if (!local.IsIdentity(0.0f))
    {
        float values[12];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                values[r * 3 + c] = local.orientation.row[r][c];
        values[9] = local.position.x;
        values[10] = local.position.y;
        values[11] = local.position.z;
        key = UpdateCrc32(0, values, int(sizeof(values)));
    }
    out.Set(text.c_str(), 0, int32_t(key));
}
