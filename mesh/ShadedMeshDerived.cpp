// Values of a mesh node derived from its geometry: bounds, radius and
// quantisation ranges, texture coverage, sampled face colours, and moving a
// node into another space.

#include "core/math/Matrix4.h"
#include "mesh/FaceTextureCoordinates.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/ShadedMesh.h"
#include "mesh/TextureBitmap.h"
#include "mesh/UVSet.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Texture-space edges shorter than this say nothing about the scale.
constexpr float kMinTextureEdge = 0.0001f;
// Coverage outside (0, kSuspiciousCoverage] is reported.
constexpr float kSuspiciousCoverage = 1000.0f;

// The largest absolute element of the scale keys of a node animated by one
// track; 1 for any other node.
float SingleTrackScale(const CAnimTrackSet* tracks)
{
    if (!tracks || tracks->GetTrackCount() != 1)
        return 1.0f;
    const CAnimTrack* track = tracks->GetTrack(0);
    if (!track || track->m_ScaleKeys.empty())
        return 1.0f;
    float largest = 0.0f;
    for (const CScaleKey& key : track->m_ScaleKeys)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, std::fabs(key.m_Scale(r, c)));
    return largest;
}

// Counts the shifts until the value is used up: 5 goes 2, 1, 0 and gives 2, 8 gives 3, and 0 gives
// -1 because the loop does not run.
int32_t FloorLog2(uint32_t value)
{
    int32_t result = -1;
    while (value != 0)
    {
        value >>= 1;
        ++result;
    }
    return result;
}

void MultiplyByMatrix(CXForm& xform, const CMatrix4& m)
{
    CMatrix4 product;
    MultiplyMatrix4x4(xform.GetMatrix4(), product, m);
    xform.FromMatrix4(product);
}
} // namespace

void CShadedMesh::UpdateBounds()
{
    CMeshGeometry* geometry = GetGeometry();
    if (!geometry)
    {
        m_BoundingBox = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
        m_Centre = {0.0f, 0.0f, 0.0f};
        SetPositionRange(0.0f);
        SetBoundingRadius(0.0f);
        UpdateAttributeRange();
        return;
    }
    m_BoundingBox = geometry->GetBounds();
    m_Centre = geometry->GetCentroid();
    // The position range is measured from the node's origin, while the bounding radius below is
    // measured from the centroid and widened by the animation scale: a radius of 2 with a largest
    // scale element of 3 becomes 6.
    SetPositionRange(geometry->GetBoundingRadius(0.0f, 0.0f, 0.0f));
    const float scale = SingleTrackScale(m_pTrackSet.get());
    SetBoundingRadius(geometry->GetBoundingRadius(m_Centre.x, m_Centre.y, m_Centre.z) * scale);
    UpdateAttributeRange();
}

void CShadedMesh::UpdateAttributeRange()
{
    // The range starts at 1, so sets that reach no further than 0.5 leave it at 1, while one that
    // reaches 4 raises it to 4. UpdateRange must run before m_Range is read.
    float range = 1.0f;
    if (CMeshGeometry* geometry = GetGeometry())
    {
        std::vector<int32_t> sets;
        geometry->ListUVSets(sets);
        for (int32_t set : sets)
        {
            CUVSet* uv = geometry->GetUVSet(set);
            uv->UpdateRange();
            range = std::max(range, uv->m_Range);
        }
    }
    SetAttributeRange(range);
}

// Works up the tree from m_PositionRange, which must be set beforehand. A child reaches its own
// radius plus the distance of its attach point: with an own range of 5, a child of radius 3 hung 4
// away gives 7. A child whose attach index has no point counts as hung at the origin.
float CShadedMesh::ComputeBoundingRadius()
{
    float radius = m_PositionRange;
    for (int32_t i = 0; i < GetChildCount(); ++i)
    {
        const uint32_t attach = GetChildAttachIndex(i);
        const float offset = attach < m_AttachPoints.size() && m_AttachPoints[attach]
                                 ? Vec3ApproxLength(m_AttachPoints[attach]->m_Matrix.position)
                                 : 0.0f;
        radius = std::max(radius, offset + GetChild(i)->ComputeBoundingRadius());
    }
    return radius;
}

void CShadedMesh::ComputeTextureCoverage()
{
    if (m_pRoot != this)
    {
        m_pRoot->ComputeTextureCoverage();
        return;
    }
    m_nFlags |= kNodeHasTextureCoverage;
    m_TextureCoverage.assign(m_nCoverageCount, 0.0f);
    std::vector<CShadedMesh*> pending = {this};
    while (!pending.empty())
    {
        CShadedMesh* node = pending.back();
        pending.pop_back();
        for (CShadedMesh* child : node->m_Children)
            pending.push_back(child);
        CMeshGeometry* geometry = node->GetGeometry();
        if (!geometry)
            continue;
        float scale = 1.0f;
        // Scales multiply up the chain of nodes with a track set, 2 on the node and 3 on its
        // parent giving 6, and the walk ends at the first node without one.
        for (const CShadedMesh* n = node; n && n->m_pTrackSet; n = n->m_pParent)
            scale *= n->m_pTrackSet->GetMaxScale();
        for (int32_t f = 0; f < geometry->GetFaceCount(); ++f)
        {
            const int32_t slot = geometry->GetFaceUVPage(f, 0);
            if (slot < 0 || uint32_t(slot) >= m_nCoverageCount)
                continue;
            CVector3 positions[3];
            float uvs[3][2];
            for (int32_t k = 0; k < 3; ++k)
            {
                geometry->GetPosition(geometry->GetFaceVertex(f, k), positions[k]);
                geometry->GetUV(geometry->GetFaceUV(f, k, 0), uvs[k], 0);
            }
            for (int32_t k = 0; k < 3; ++k)
            {
                const int32_t next = (k + 1) % 3;
                const float du = uvs[k][0] - uvs[next][0];
                const float dv = uvs[k][1] - uvs[next][1];
                const float textureLength = std::sqrt(du * du + dv * dv);
                // The negated test also drops a NaN length, which a plain less-than test would let
                // through to the division.
                if (!(textureLength > kMinTextureEdge))
                    continue;
                // Model length per unit of texture: an edge 10 long over 0.5 of the texture gives
                // 20. The slot keeps its largest ratio, whichever node it came from.
                const float ratio =
                    (positions[k] - positions[next]).Length() * scale / textureLength;
                float& coverage = m_TextureCoverage[size_t(slot)];
                coverage = std::max(coverage, ratio);
            }
        }
    }
    for (size_t i = 0; i < m_TextureCoverage.size(); ++i)
    {
        // A slot that no face raised is still 0 here and is reported too, as is a NaN.
        const float value = m_TextureCoverage[i];
        if (!(value > 0.0f && value <= kSuspiciousCoverage))
            DebugPrintf("Warning: Texture Coverage Suspicious Value (#%d = %f)\n", int(i),
                        double(value));
    }
}

CColor& CShadedMesh::SampleFaceColor(CColor& out, int32_t face, float u, float v, bool enabled,
                                     float texelSize)
{
    out = kColorOpaqueWhite;
    CMaterial* material = enabled ? GetFaceMaterial(face) : nullptr;
    CGeometryBuffer* geometry = m_pGeometry;
    if (!material || !geometry)
        return out;
    float uv[2];
    InterpolateFaceUV(*geometry, face, u, v, 0, uv);

    const CTextureBitmap* bitmap = material->GetTextureBitmap();
    const uint32_t width = bitmap ? std::max(bitmap->GetWidth(), 1u) : 1u;
    const uint32_t levels = bitmap ? std::max(bitmap->GetLevelCount(), 1u) : 1u;
    const int32_t slot = geometry->GetFaceUVPage(face, 0);
    const std::vector<float>& coverage = m_pRoot->m_TextureCoverage;
    const float c = slot >= 0 && size_t(slot) < coverage.size() ? coverage[size_t(slot)] : 0.0f;

    // Texels of the finest level that one texel of the requested size spans.
    uint32_t texels = width;
    if (texelSize > 0.0f)
    {
        // The number of samples of the requested size across one unit of texture: coverage 20 at
        // size 0.5 wants 40. Zero and NaN fail the test and give 1, and the cap at 2^30 keeps the
        // conversion to uint32_t and the rounding below in range.
        const double wanted = std::ceil(double(c) / double(texelSize));
        texels = wanted >= 1.0 ? uint32_t(std::min(wanted, double(1u << 30))) : 1u;
    }
    texels = std::max(texels, 1u);
    // Rounds up to a power of two, so 40 becomes 64, which errs towards the finer level.
    if ((texels & (texels - 1)) != 0)
        texels = 1u << (FloorLog2(texels) + 1);
    // A width of 256 and 64 texels give level 8 - 6 = 2. More texels than the width holds would
    // give a negative level, 256 against 1024 being -2, so the clamp returns the finest.
    const int32_t level = std::clamp(FloorLog2(width) - FloorLog2(texels), 0, int32_t(levels) - 1);
    return material->SampleColor(out, CVector2{uv[0], uv[1]}, uint32_t(level));
}

void CShadedMesh::ApplyTransform(const CXForm& transform)
{
    if (CMeshGeometry* geometry = GetGeometry())
        geometry->TransformByInverse(transform);
    CMatrix4 inverse;
    transform.GetInverseMatrix4(inverse);
    for (auto& point : m_AttachPoints)
        if (point)
            MultiplyByMatrix(point->m_Matrix, inverse);
    for (auto& frames : m_FrameAttachMatrices)
        for (CXForm& matrix : frames)
            MultiplyByMatrix(matrix, inverse);
    UpdateBounds();
    for (int32_t i = 0; i < GetChildCount(); ++i)
    {
        CShadedMesh* child = GetChild(i);
        // Other children follow through their attach points, which have already taken the inverse.
        // An LOD child has its own geometry moved instead, so its attach point is reset to
        // identity or the move would count twice.
        if ((child->m_nFlags & kNodeLODChild) == 0)
            continue;
        child->ApplyTransform(transform);
        const uint32_t attach = GetChildAttachIndex(i);
        if (attach < m_AttachPoints.size() && m_AttachPoints[attach])
            m_AttachPoints[attach]->m_Matrix.SetIdentity();
    }
}
