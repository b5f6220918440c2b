#include "core/math/Geometry.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/ShadedMesh.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <utility>

// Everything the collision-data build needs lives on its own stack: a build
// may run on a loader thread while another runs on the main thread.

namespace
{
// Corners closer than this on every axis share one welded vertex.
constexpr float kWeldRadius = 0.002f;
// Faces meeting at a smaller angle count as one plane along their edge.
constexpr float kCoplanarAngle = 0.01f;
// The caller's negative section limit turns subdivision on at this size for
// a mesh that marks itself as world geometry.
constexpr float kWorldSectionLimit = 5000.0f;

CBox FaceBox(CGeometryBuffer& geometry, int32_t face)
{
    CVector3 p[3];
    for (int32_t k = 0; k < 3; ++k)
        geometry.GetPosition(geometry.GetFaceVertex(face, k), p[k]);
    CBox box;
    box.FromTriangle(p[0], p[1], p[2]);
    return box;
}

// Data read from a file describes the faces it was built for; order entries
// outside the face range would send a collision test past the faces.
bool BSPDataFitsFaces(const CMeshBSPData& data, int32_t faces)
{
    const size_t n = data.m_nFaceCount;
    if (faces < 0 || n != size_t(faces) || data.m_FaceOrder.size() != n ||
        data.m_InverseOrder.size() != n || data.m_FaceFlags.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
    {
        if (data.m_FaceOrder[i] < 0 || size_t(data.m_FaceOrder[i]) >= n ||
            data.m_InverseOrder[i] < 0 || size_t(data.m_InverseOrder[i]) >= n)
            return false;
    }
    return true;
}

// One node's section boxes, without its children.
void ComputeNodeSectionBoxes(CShadedMesh& node, bool subdivide)
{
    node.m_SectionBoxes.clear();
    CMeshGeometry* geometry = node.GetGeometry();
    if (!subdivide || geometry == nullptr)
        return;
    const int32_t sections = geometry->GetSectionCount();
    const int32_t faces = geometry->GetFaceCount();
    if (sections <= 0)
        return;
    node.m_SectionBoxes.resize(size_t(sections), CBox{{0, 0, 0}, {0, 0, 0}});
    for (int32_t s = 0; s < sections; ++s)
    {
        // The section table is checked when read; clamp anyway so that a
        // table edited in memory cannot reach past the faces.
        const int32_t first = std::clamp(geometry->GetSectionFirstFace(s), 0, faces);
        const int32_t end = std::clamp(first + geometry->GetSectionFaceCount(s), first, faces);
        CBox& box = node.m_SectionBoxes[size_t(s)];
        for (int32_t f = first; f < end; ++f)
        {
            if (f == first)
                box = FaceBox(*geometry, f);
            else
                box.AddBox(FaceBox(*geometry, f));
        }
    }
}
} // namespace

CMeshBSPData* CShadedMesh::GetBSPData()
{
    // The faces as the node holds them, in its own geometry or in the
    // device's packed copy that took its place.
    CGeometryBuffer* geometry = m_pGeometry;
    const int32_t faces = geometry != nullptr ? geometry->GetFaceCount() : 0;
    if (m_pBSPData != nullptr)
    {
        if (BSPDataFitsFaces(*m_pBSPData, faces))
            return m_pBSPData.get();
        DebugPrintf("CShadedMesh: collision data of node %s does not fit its %d faces; "
                    "dropped\n",
                    m_szName, int(faces));
        FreeBSPData();
    }
    if (faces <= 0)
        return nullptr;

    const char* fileName = m_pRoot->GetSourceFileName();
    DebugPrintf("Calculating BSP data for mesh %s, node %s\n", fileName ? fileName : "", m_szName);
    m_nFlags |= kNodeHasBSPData;

    auto data = std::make_unique<CMeshBSPData>();
    data->m_nVersion = CMeshBSPData::kCurrentVersion;
    data->m_nFaceCount = uint32_t(faces);

    std::vector<CBox> boxes(static_cast<size_t>(faces));
    for (int32_t f = 0; f < faces; ++f)
        boxes[size_t(f)] = FaceBox(*geometry, f);
    BuildFaceAABBTreeOrder(boxes.data(), faces, data->m_FaceOrder);
    std::vector<FaceBoxNode> tree;
    const int32_t root =
        BuildFaceBoxTreeInOrder(boxes.data(), faces, data->m_FaceOrder.data(), tree);

    data->m_InverseOrder.assign(size_t(faces), 0);
    for (int32_t i = 0; i < faces; ++i)
        data->m_InverseOrder[size_t(data->m_FaceOrder[size_t(i)])] = i;

    data->m_FaceFlags.assign(size_t(faces), 0);
    BuildBSPFaceFlags(data->m_FaceFlags.data(), tree, root);
    m_pBSPData = std::move(data);
    return m_pBSPData.get();
}

void CShadedMesh::FreeBSPData()
{
    m_pBSPData.reset();
    m_nFlags &= ~kNodeHasBSPData;
}

void CShadedMesh::BuildBSPFaceFlags(uint8_t* faceFlags, const std::vector<FaceBoxNode>& faceTree,
                                    int32_t treeRoot)
{
    CMeshGeometry* geometry = GetGeometry();
    if (geometry == nullptr || faceFlags == nullptr)
        return;
    const int32_t faces = geometry->GetFaceCount();
    const int32_t vertices = geometry->GetVertexCount();
    const auto position = [geometry](int32_t vertex)
    {
        CVector3 p;
        geometry->GetPosition(vertex, p);
        return p;
    };

    // Weld: each vertex takes the weld index of the first earlier vertex,
    // met through the faces near it, that lies within the weld cube.
    std::vector<int32_t> weld(size_t(std::max(vertices, 0)), -1);
    int32_t weldCount = 0;
    std::vector<int32_t> nearFaces;
    for (int32_t v = 0; v < vertices; ++v)
    {
        CBox cube;
        cube.FromCentreAndRadius(position(v), kWeldRadius);
        nearFaces.clear();
        QueryOverlaps(faceTree, treeRoot, cube, nearFaces);
        int32_t index = -1;
        for (size_t i = 0; i < nearFaces.size() && index < 0; ++i)
        {
            const int32_t face = nearFaces[i];
            if (face < 0 || face >= faces)
                continue;
            for (int32_t k = 0; k < 3; ++k)
            {
                const int32_t w = geometry->GetFaceVertex(face, k);
                if (w >= 0 && w < v && cube.ContainsPoint(position(w)))
                {
                    index = weld[size_t(w)];
                    break;
                }
            }
        }
        weld[size_t(v)] = index >= 0 ? index : weldCount++;
    }
    const auto weldOf = [&](int32_t face, int32_t corner)
    {
        const int32_t vertex = geometry->GetFaceVertex(face, corner);
        return vertex >= 0 && vertex < vertices ? weld[size_t(vertex)] : -1;
    };

    // Each edge as (key, edge id); ids are appended in increasing order, so
    // sorting the pairs keeps each key's ids in the order they were met.
    std::vector<std::pair<uint64_t, int32_t>> edges;
    edges.reserve(size_t(faces) * 3);
    std::vector<bool> owned(size_t(weldCount), false);
    std::vector<CVector3> normals(static_cast<size_t>(faces));
    for (int32_t f = 0; f < faces; ++f)
    {
        uint8_t flags = CMeshBSPData::kFaceUsed;
        const CMaterial* material = GetFaceMaterial(f);
        if (material != nullptr && (material->m_MaterialFlags & CMaterial::kTwoSided) != 0)
            flags |= CMeshBSPData::kFaceTwoSided;
        for (int32_t k = 0; k < 3; ++k)
        {
            const int32_t a = weldOf(f, k);
            const int32_t b = weldOf(f, (k + 1) % 3);
            if (a < 0 || b < 0)
                continue;
            const uint64_t key = uint64_t(std::min(a, b)) + uint64_t(std::max(a, b)) * 65536u;
            edges.emplace_back(key, 3 * f + k);
            if (!owned[size_t(a)])
            {
                owned[size_t(a)] = true;
                flags |= uint8_t(CMeshBSPData::kCorner0 << k);
            }
        }
        faceFlags[f] |= flags;
        const CVector3 p0 = position(geometry->GetFaceVertex(f, 0));
        const CVector3 p1 = position(geometry->GetFaceVertex(f, 1));
        const CVector3 p2 = position(geometry->GetFaceVertex(f, 2));
        normals[size_t(f)] = Vec3Normalized(Vec3Cross(p2 - p0, p1 - p0));
    }
    std::sort(edges.begin(), edges.end());

    const auto corner = [&](int32_t face, int32_t k)
    { return position(geometry->GetFaceVertex(face, k)); };
    for (size_t start = 0; start < edges.size();)
    {
        size_t end = start + 1;
        while (end < edges.size() && edges[end].first == edges[start].first)
            ++end;
        const int32_t e1 = edges[start].second;
        const int32_t fa = e1 / 3, ka = e1 % 3;
        bool flagged = true;
        if (end - start == 2)
        {
            const int32_t e2 = edges[start + 1].second;
            const int32_t fb = e2 / 3, kb = e2 % 3;
            const bool twoSided =
                ((faceFlags[fa] | faceFlags[fb]) & CMeshBSPData::kFaceTwoSided) != 0;
            if (!twoSided)
            {
                const CVector3& na = normals[size_t(fa)];
                const bool flat = AngleBetweenUnitVectors(na, normals[size_t(fb)]) < kCoplanarAngle;
                // The far corner of the second face lies in front of the
                // first: the edge is a valley, which no test can hit alone.
                const CVector3 q = corner(fa, ka);
                const CVector3 r = corner(fb, (kb + 2) % 3);
                flagged = !(flat || Vec3Dot(na, r - q) > 0.0f);
            }
        }
        if (flagged)
            faceFlags[fa] |= uint8_t(CMeshBSPData::kEdge0 << ka);
        start = end;
    }
}

void CShadedMesh::ProcessGeometryTree(bool smallCache, float sectionLimit, int32_t jointLimit,
                                      int32_t faceLimit)
{
    bool subdivide = false;
    if (sectionLimit >= 0.0f)
    {
        m_fSectionLimit = sectionLimit;
        subdivide = sectionLimit != kNoSectionLimit;
    }
    else
    {
        m_fSectionLimit = kNoSectionLimit;
        std::vector<uint32_t> world;
        CollectAttachPointsByTypeAndName("worldbounds", AttachTypes::kBox, world, false);
        if (!world.empty())
        {
            subdivide = true;
            m_fSectionLimit = kWorldSectionLimit;
        }
    }

    // Depth first: the last node queued is taken next.
    std::vector<CShadedMesh*> pending = {this};
    while (!pending.empty())
    {
        CShadedMesh* node = pending.back();
        pending.pop_back();
        for (CShadedMesh* child : node->m_Children)
            pending.push_back(child);
        CMeshGeometry* geometry = node->GetGeometry();
        if (geometry == nullptr)
        {
            node->m_SectionBoxes.clear();
            continue;
        }
        // The build keys every node's batches to the limit of the node it
        // started on; the face order it reports is not needed here.
        std::vector<int32_t> faceOrder;
        geometry->CalculateIdealElementOrdering(m_fSectionLimit, jointLimit, smallCache, &faceOrder,
                                                faceLimit);
        if (node->m_pBSPData != nullptr)
        {
            node->FreeBSPData();
            node->GetBSPData();
        }
        ComputeNodeSectionBoxes(*node, subdivide);
    }
}

void CShadedMesh::ComputeSectionBoxes(bool subdivide)
{
    ComputeNodeSectionBoxes(*this, subdivide);
    for (CShadedMesh* child : m_Children)
        child->ComputeSectionBoxes(subdivide);
}
