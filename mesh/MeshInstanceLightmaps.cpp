/*
 * Bakes the lighting of a mesh instance tree into lightmap textures. GenerateLightmaps runs the
 * bake: it can unwrap the meshes into UV set 2, makes one material and one accumulator per
 * texture, lights each face through CalculateLightsOnFace, writes the pages out and hands the
 * result to the lightmap manager. The page size is worked out again from the coordinates
 * themselves, so UV set 2 must be in place before pages are made. Apart from the bake, the root
 * can hold a flat list of triangles for the whole tree, and finished lightmaps can be sampled back
 * into corner colours.
 */
#include "mesh/MeshInstance.h"

#include "core/WindowTitle.h"
#include "core/math/Geometry.h"
#include "core/math/ScalarMath.h"
#include "lighting/LightManager.h"
#include "lighting/LightMapManager.h"
#include "lighting/LightModulation.h"
#include "lighting/ObjectLighting.h"
#include "lighting/lightmaps/LightmapAccumulator.h"
#include "lighting/lightmaps/MeshUnwrapper.h"
#include "lighting/lightmaps/TextureCompressor.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstanceTree.h"
#include "mesh/MeshInstanceVertexState.h"
#include "mesh/ShadedMesh.h"
#include "mesh/TextureBitmap.h"
#include "mesh/UVSet.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace
{
// The largest lightmap page a bake makes; a mesh whose lightmap coordinates
// ask for more is refused.
constexpr int64_t kMaxLightmapPage = 4096;
// The two bits give four modes: neither is normal lighting, 0x200 is full white, 0x400 lights with
// a fixed normal, and both together are black.
constexpr uint32_t kLitMask = 0x600;
constexpr uint32_t kUnlitMode = 0x200;
constexpr uint32_t kFixedNormalMode = 0x400;

// Corners whose world positions the per-face debug hook watches for.
constexpr CVector3 kDebugFacePoints[3] = {
    {10.086f, 3.183f, 2.422f}, {10.091f, 3.166f, 2.42f}, {11.32f, 3.183f, 3.645f}};

// Area of the triangle (moved by -centre) inside the axis-aligned square of
// half side h around the origin: the triangle clipped by the square's four
// sides in turn, -1 when nothing of it is left. The square is the slice of
// the UV plane that an orthographic view of width 2h looking straight down
// cuts out.
float ClippedArea(const float uv[3][2], float cx, float cy, float h)
{
    // Clipping a triangle by four sides adds at most one corner each time, so seven is the most
    // that can arise and sixteen leaves room.
    float poly[2][16][2];
    int count = 3;
    for (int c = 0; c < 3; ++c)
    {
        poly[0][c][0] = uv[c][0] - cx;
        poly[0][c][1] = uv[c][1] - cy;
    }
    int from = 0;
    // Sides 0 and 1 limit the first axis at +h and -h, sides 2 and 3 the second. The two buffers
    // swap roles after each side.
    for (int side = 0; side < 4 && count > 0; ++side)
    {
        const int axis = side >> 1;
        const float sign = (side & 1) ? -1.0f : 1.0f; // keep sign * p[axis] <= h
        const int to = 1 - from;
        int made = 0;
        for (int i = 0; i < count; ++i)
        {
            const float* a = poly[from][i];
            const float* b = poly[from][(i + 1) % count];
            const float da = h - sign * a[axis], db = h - sign * b[axis];
            // A corner exactly on the side counts as outside, but the crossing computed with an
            // inside neighbour lands on the same spot, so no area is lost.
            if (da > 0.0f)
            {
                poly[to][made][0] = a[0];
                poly[to][made][1] = a[1];
                ++made;
            }
            if ((da > 0.0f) != (db > 0.0f) && made < 16)
            {
                // The distances to the side give the crossing: 1 inside and 3 outside puts it a
                // quarter of the way from a to b.
                const float t = da / (da - db);
                poly[to][made][0] = a[0] + (b[0] - a[0]) * t;
                poly[to][made][1] = a[1] + (b[1] - a[1]) * t;
                ++made;
            }
        }
        count = made;
        from = to;
    }
    if (count < 3)
        return -1.0f;
    float area = 0.0f;
    const float* p0 = poly[from][0];
    // Splits the convex remainder into a fan around its first corner. The absolute value makes the
    // result independent of the winding.
    for (int j = 2; j < count; ++j)
    {
        const float* p1 = poly[from][j - 1];
        const float* p2 = poly[from][j];
        area +=
            0.5f * std::fabs((p1[0] - p0[0]) * (p2[1] - p0[1]) - (p2[0] - p0[0]) * (p1[1] - p0[1]));
    }
    return area;
}

// The texel rectangle's low bound on one axis.
int32_t LowTexel(float low)
{
    // Takes in one more texel when the bound lies in the lower part of its own: 5.3 gives 4, while
    // 5.7 gives 5. At or below 1 there is no step down.
    const float f = std::floor(low);
    return (low - f < 0.49f && low > 1.0f) ? int32_t(f) - 1 : int32_t(f);
}

int32_t HighTexel(float high, uint32_t extent)
{
    // The mirror image of LowTexel: 5.4 stays at 5 and 5.6 reaches 6, as long as the bound is
    // below the last texel.
    const float f = std::floor(high);
    return (high - f > 0.51f && high < float(extent) - 1.0f) ? int32_t(std::ceil(high))
                                                             : int32_t(f);
}

// Whether the texel centre lies within 0.1 (L1) of a corner or, on the
// rectangle's border, of an edge that is not steep in v.
bool IsTexelFlagged(const float uv[3][2], float cx, float cy, bool border)
{
    for (int k = 0; k < 3; ++k)
        if (std::fabs(cx - uv[k][0]) + std::fabs(cy - uv[k][1]) < 0.1f)
            return true;
    if (!border)
        return false;
    for (int k = 0; k < 3; ++k)
    {
        const int n = (k + 1) % 3;
        const CVector2 a = {uv[k][0], uv[k][1]}, b = {uv[n][0], uv[n][1]};
        const CVector2 closest = ClosestPointOnSegment2D(a, b, {cx, cy});
        if (std::fabs(closest.x - cx) + std::fabs(closest.y - cy) > 0.1f)
            continue;
        const float du = std::fabs(a.x - b.x), dv = std::fabs(a.y - b.y);
        // An edge counts when it spans at most 0.1 in u, or when its v span is no larger than its
        // u span. Spans of 0.05 by 3 and 2 by 1 pass; 1 by 3 does not.
        if (du <= 0.1f || dv <= du)
            return true;
    }
    return false;
}

// The depth-first list of a mesh instance tree: the last node first, its
// children pushed in order.
std::vector<CMeshInstance*> WalkTree(CMeshInstance* root)
{
    std::vector<CMeshInstance*> order;
    ForEachInstanceInTree(root, [&](CMeshInstance& node) { order.push_back(&node); });
    return order;
}
} // namespace

// The side of every lightmap page of the mesh, recovered from its smallest
// lightmap coordinate (the first chart of a texture sits at the centre of
// texel 0): 256 without lightmap coordinates; 0 when the coordinates ask
// for a side that is negative or above the largest page.
int64_t GetLightmapPageSize(CShadedMesh* node)
{
    // The minimum is taken over u and v alike and over the whole mesh tree, since one size has to
    // serve all pages.
    float smallest = std::numeric_limits<float>::max();
    bool found = false;
    std::vector<CShadedMesh*> stack{node};
    while (!stack.empty())
    {
        CShadedMesh* mesh = stack.back();
        stack.pop_back();
        for (int32_t i = mesh->GetChildCount() - 1; i >= 0; --i)
            stack.push_back(mesh->GetChild(i));
        const CMeshGeometry* geometry = mesh->GetGeometry();
        const CUVSet* set = geometry ? geometry->GetUVSet(2) : nullptr;
        if (!set || geometry->m_FaceCount <= 0)
            continue;
        for (const CUVFace& face : set->m_Faces)
            for (uint16_t element : face.m_Elements)
            {
                float uv[2];
                if (!set->GetElementUV(element, uv))
                    continue;
                smallest = std::min({smallest, uv[0], uv[1]});
                found = true;
            }
    }
    // A smallest coordinate of exactly 0 cannot be turned into a size, as it would divide by zero,
    // and falls back to 256 as well.
    if (!found || smallest == 0.0f)
        return 256;
    if (!(smallest > 0.0f))
        return 0;
    // The centre of texel 0 is at 0.5 / side, so the side is 1 / (2 * smallest): 0.0009765625
    // gives 512. Adding 0.5 before the floor rounds to the nearest whole number and absorbs float
    // error.
    const double side = std::floor(1.0 / (2.0 * double(smallest)) + 0.5);
    return side > double(kMaxLightmapPage) ? 0 : int64_t(side);
}

// The entry is kept on the LOD owner, so the levels of one instance share it and a later call from
// another level replaces it.
void CMeshInstance::SetOwnerLightmapData(CMeshInstance* owner)
{
    GetLODOwner()->m_pLightmapDataOwner = owner;
}

// Copies the triangles of the tree into one array on the root, in each node's own space, with no
// matrix applied. A node keeps just its first index and count: after a node of 10 faces, the next
// starts at 10, and its face 2 is entry 12.
void CMeshInstance::BuildLightmapTriangles()
{
    CMeshInstance* root = m_pRoot ? m_pRoot : this;
    root->m_LightmapTriangles.clear();
    ForEachInstanceInTree(
        root,
        [root](CMeshInstance& node)
        {
            // The reset comes before the early return, so a node without faces ends at -1 and
            // GetLightmapTriangle refuses it.
            node.m_nLightmapTriangleBase = -1;
            node.m_nLightmapTriangleCount = 0;
            CGeometryBuffer* geometry =
                node.m_pSourceMesh ? node.m_pSourceMesh->m_pGeometry : nullptr;
            const int32_t faces = geometry ? geometry->GetFaceCount() : 0;
            if (faces <= 0)
                return;
            node.m_nLightmapTriangleBase = int32_t(root->m_LightmapTriangles.size());
            node.m_nLightmapTriangleCount = faces;
            for (int32_t face = 0; face < faces; ++face)
            {
                LightmapTriangle triangle;
                for (int32_t c = 0; c < 3; ++c)
                    geometry->GetPosition(geometry->GetFaceVertex(face, c), triangle.m_Corners[c]);
                root->m_LightmapTriangles.push_back(triangle);
            }
        });
}

void CMeshInstance::ClearLightmapTriangles()
{
    CMeshInstance* root = m_pRoot ? m_pRoot : this;
    root->m_LightmapTriangles.clear();
    // Clearing alone would keep the memory; this asks for it to be given back.
    root->m_LightmapTriangles.shrink_to_fit();
    ForEachInstanceInTree(root,
                          [](CMeshInstance& node)
                          {
                              node.m_nLightmapTriangleBase = -1;
                              node.m_nLightmapTriangleCount = 0;
                          });
}

// Needs BuildLightmapTriangles to have run on the tree. When it returns false the corners are left
// as they were.
bool CMeshInstance::GetLightmapTriangle(int32_t face, CVector3 corners[3]) const
{
    const CMeshInstance* root = m_pRoot ? m_pRoot : this;
    if (m_nLightmapTriangleBase < 0 || face < 0 || face >= m_nLightmapTriangleCount)
        return false;
    const size_t index = size_t(m_nLightmapTriangleBase) + size_t(face);
    // The range is stored in the node but the array in the root, so the index is checked against
    // the array as it is now.
    if (index >= root->m_LightmapTriangles.size())
        return false;
    for (int32_t c = 0; c < 3; ++c)
        corners[c] = root->m_LightmapTriangles[index].m_Corners[c];
    return true;
}

// A face without a lightmap, or with a bitmap that holds no pixels, is passed over without a
// message, so callers need not test first.
void CMeshInstance::TouchFaceLightmap(int32_t face)
{
    CMaterial* material = GetFaceLightmapMaterial(face);
    CTextureBitmap* bitmap = material ? material->GetTextureBitmap() : nullptr;
    if (!bitmap || !bitmap->HasPixels())
        return;
    SetOwnerLightmapData(this);
    SetOwnerLightmapData(GetLODOwner());
    bitmap->SetFlags(CTextureBitmap::kPixelsChanged);
}

// Replaces each corner's colour by the lightmap texel it falls on, with no filtering. Faces
// without a usable bitmap keep the colours they had.
void CMeshInstance::SampleLightmapsToCorners()
{
    CGeometryBuffer* geometry = m_pSourceMesh ? m_pSourceMesh->m_pGeometry : nullptr;
    if (!geometry || !geometry->HasUVSet(2) || !m_pVertexState)
        return;
    std::vector<uint32_t>& corners = m_pVertexState->m_CornerColours;
    const int32_t faces = geometry->GetFaceCount();
    for (int32_t f = 0; f < faces && size_t(f) * 3 + 2 < corners.size(); ++f)
    {
        CMaterial* material = GetFaceLightmapMaterial(f);
        CTextureBitmap* bitmap = material ? material->GetTextureBitmap() : nullptr;
        // Zero sizes have to be ruled out here: they would give the clamps below an upper limit of
        // -1, under their lower limit of 0.
        if (!bitmap || !bitmap->HasPixels() || bitmap->GetWidth() == 0 || bitmap->GetHeight() == 0)
            continue;
        for (int32_t c = 0; c < 3; ++c)
        {
            float uv[2] = {0.0f, 0.0f};
            geometry->GetUV(geometry->GetFaceUV(f, c, 2), uv, 2);
            const float w = float(bitmap->GetWidth()), h = float(bitmap->GetHeight());
            // The limit of w - 1 keeps a coordinate of 1.0 inside the bitmap: at width 256, 0.5
            // gives column 128 and 1.0 gives 255 instead of 256.
            const uint32_t x = uint32_t(std::clamp(uv[0] * w, 0.0f, w - 1.0f));
            const uint32_t y = uint32_t(std::clamp(uv[1] * h, 0.0f, h - 1.0f));
            corners[size_t(f) * 3 + size_t(c)] = bitmap->GetTexel(x, y, 0).GetWord() | 0xFF000000u;
        }
    }
}

// Lights the texels that one face covers. The coordinates are in texels, not 0..1, and colours
// holds three floats per texel of the full page. The coverage buffers are used when both are
// given. rect returns inclusive bounds and is left untouched when the face or the page is refused,
// so the caller should preset it to an empty range.
void CMeshInstance::CalculateLightsOnFace(int32_t face, float* colours, uint32_t width,
                                          uint32_t height, const float uv[3][2], uint32_t samples,
                                          float* narrow, float* wide, int32_t rect[4])
{
    CGeometryBuffer* geometry = m_pSourceMesh ? m_pSourceMesh->m_pGeometry : nullptr;
    if (!geometry || face < 0 || face >= geometry->GetFaceCount() || width == 0 || height == 0)
        return;

    // 1. The lighting mode of the face's material.
    const CMaterial* material = m_pSourceMesh->GetFaceMaterial(face);
    const uint32_t modeBits = material ? (material->m_MaterialFlags & kLitMask) : 0u;
    CObjectLighting* lighting = m_pLighting;
    // An instance without a lighting record bakes white instead of failing, and the later branches
    // can rely on the record being there.
    const bool unlit = !lighting || modeBits == kUnlitMode;
    const bool fixedNormal = lighting && modeBits == kFixedNormalMode;
    const bool black = lighting && modeBits == kLitMask;

    // 2. Corner positions, normals and sample points in world space.
    const CXForm& world = GetWorldXForm();
    CVector3 P[3], N[3], Q[3];
    for (int32_t c = 0; c < 3; ++c)
    {
        CVector3 position;
        geometry->GetPosition(geometry->GetFaceVertex(face, c), position);
        P[c] = world.TransformPoint(position);
        CVector3 normal;
        geometry->GetNormal(geometry->GetFaceNormal(face, c), normal);
        N[c] = world.RotateVector(normal);
        // The lights are gathered from points moved slightly off the surface along the normal, so
        // that the face itself does not lie at the sample point.
        Q[c] = P[c] + N[c] * 0.01f;
    }

    // 3. A hook for finding one face of a level while debugging a bake.
    bool debugFace = true;
    for (const CVector3& p : P)
    {
        bool near = false;
        for (const CVector3& target : kDebugFacePoints)
            near = near || (p - target).LengthSquared() <= 0.005f * 0.005f;
        debugFace = debugFace && near;
    }
    if (debugFace)
        DebugPrintf("CalculateLightsOnFace: Found Debug Face %d in joint %s!\n", int(face),
                    m_pSourceMesh->GetName());

    // 4. The texel rectangle.
    float umin = float(width) - 1.0f, umax = 0.0f, vmin = float(height) - 1.0f, vmax = 0.0f;
    for (int32_t c = 0; c < 3; ++c)
    {
        umin = std::min(umin, uv[c][0]);
        umax = std::max(umax, uv[c][0]);
        vmin = std::min(vmin, uv[c][1]);
        vmax = std::max(vmax, uv[c][1]);
    }
    // The bounds are widened by up to a texel and then clamped, so that every index built from
    // them stays inside the page.
    int32_t x0 = std::max(LowTexel(umin), 0), y0 = std::max(LowTexel(vmin), 0);
    int32_t x1 = std::min(HighTexel(umax, width), int32_t(width) - 1);
    int32_t y1 = std::min(HighTexel(vmax, height), int32_t(height) - 1);
    if (rect)
    {
        rect[0] = x0;
        rect[1] = y0;
        rect[2] = x1;
        rect[3] = y1;
    }

    // 5. Coverage of each texel (narrow) and of the texel grown by half a
    // texel on every side (wide).
    const bool coverage = narrow && wide;
    if (coverage)
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
            {
                const size_t t = size_t(y) * width + size_t(x);
                const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
                const bool border = x == x0 || x == x1 || y == y0 || y == y1;
                const bool flagged = IsTexelFlagged(uv, cx, cy, border);
                const float n = ClippedArea(uv, cx, cy, 0.5f);
                const float w = ClippedArea(uv, cx, cy, 1.0f);
                // The small addition separates a texel that is merely touched, with an area near
                // 0, from one that is missed and gets exactly 0; the lighting loop below tests for
                // that 0.
                narrow[t] = n >= 0.0f ? n + 0.0001f : 0.0f;
                wide[t] = w >= 0.0f ? w + 0.0001f : 0.0f;
                if (flagged)
                {
                    // Texels at corners and border edges weigh a hundred times as much. An
                    // unflagged narrow value is at most about 1.0001, so a value well above 1 also
                    // reveals the flag later.
                    narrow[t] *= 100.0f;
                    wide[t] *= 100.0f;
                }
            }

    // 6. From lightmap texels to world points, and from world points to
    // the triangle's edge coordinates.
    const COrientation uvToWorld = BuildTriangleUVToPosition(
        {uv[0][0], uv[0][1]}, {uv[1][0], uv[1][1]}, {uv[2][0], uv[2][1]}, P[0], P[1], P[2]);
    const COrientation edgeBasis = BuildTriangleEdgeBasis(P[0], P[1], P[2]);
    const CVector3 faceDirection = Vec3Cross(P[1] - P[0], P[2] - P[0]);
    const float scale = g_GlobalLightModulate.m_ColorScale;

    // 7. Light every texel of the rectangle.
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
        {
            const size_t t = size_t(y) * width + size_t(x);
            float* out = colours + t * 3;
            uint32_t n = samples ? samples : 1;
            float step = 1.0f / float(n);
            if (coverage)
            {
                // Not even the grown texel meets the triangle, so it is set to black and costs no
                // light gathering.
                if (wide[t] == 0.0f)
                {
                    out[0] = out[1] = out[2] = 0.0f;
                    continue;
                }
                // Above 1.2 the texel must have been flagged, and one sample at its centre
                // replaces the grid. A flagged texel with an area of 0.5 holds about 50 here.
                if (narrow[t] > 1.2f)
                {
                    n = 1;
                    step = 1.0f;
                }
            }
            CVector3 sum = {0.0f, 0.0f, 0.0f};
            for (uint32_t i = 0; i < n; ++i)
                for (uint32_t j = 0; j < n; ++j)
                {
                    // The samples sit in the middles of the grid cells: with three per side, texel
                    // 10 is sampled at 10.167, 10.5 and 10.833.
                    const float lu = float(x) + (float(i) + 0.5f) * step;
                    const float lv = float(y) + (float(j) + 0.5f) * step;
                    CVector3 point = uvToWorld.RotateVector({lu, lv, 1.0f});
                    // Texels on the border have samples outside the triangle. These move to the
                    // nearest point on an edge, so they take light from the surface itself and not
                    // from beyond it.
                    if (!IsPointInTriangle(point, P[0], P[1], P[2], faceDirection))
                    {
                        float best = std::numeric_limits<float>::max();
                        CVector3 nearest = point;
                        for (int k = 0; k < 3; ++k)
                        {
                            const CVector3 candidate =
                                ClosestPointOnSegment(P[k], P[(k + 1) % 3], point);
                            const float d = (candidate - point).LengthSquared();
                            if (d < best)
                            {
                                best = d;
                                nearest = candidate;
                            }
                        }
                        point = nearest;
                    }
                    // From here the point is given as shares s and r of the two edges that leave
                    // P[0]; inside the triangle both are at least 0 and their sum is at most 1.
                    const CVector3 edge = edgeBasis.RotateVector(point - P[0]);
                    float s = edge.x, r = edge.y;
                    if (s + r > 1.0f)
                    {
                        // Onto the far edge.
                        const float m[4] = {1.0f, 1.0f, 1.0f, -1.0f};
                        // Keeps the difference of s and r while forcing their sum to 1: 0.7 and
                        // 0.5 become 0.6 and 0.4. If that leaves the edge at either end, the
                        // branches below take the corner there.
                        const float rhs[2] = {1.0f, s - r};
                        float solved[2] = {0.5f, 0.5f};
                        SolveLinear2x2(m, rhs, solved);
                        if (solved[0] < 0.0f)
                            s = 0.0f, r = 1.0f;
                        else if (solved[1] < 0.0f)
                            s = 1.0f, r = 0.0f;
                        else
                            s = solved[0], r = solved[1];
                    }
                    if (s < 0.0f)
                    {
                        s = 0.0f;
                        r = std::min(r, 1.0f);
                    }
                    if (r < 0.0f)
                    {
                        r = 0.0f;
                        s = std::min(s, 1.0f);
                    }
                    if (unlit)
                    {
                        // White is added per sample and not written straight out, so unlit faces
                        // go through the same averaging and colour scale as lit ones.
                        sum += CVector3{1.0f, 1.0f, 1.0f};
                        continue;
                    }
                    if (black)
                        continue;
                    const CVector3 position = P[0] + (P[1] - P[0]) * s + (P[2] - P[0]) * r;
                    const CVector3 sample = Q[0] + (Q[1] - Q[0]) * s + (Q[2] - Q[0]) * r;
                    CVector3 normal;
                    if (fixedNormal)
                    {
                        lighting->m_RefreshInterval = 0.0f;
                        lighting->m_FadeRate = 0.0f;
                        normal = m_RenderVector;
                    }
                    else
                    {
                        normal = N[0] + (N[1] - N[0]) * s + (N[2] - N[0]) * r;
                        // A blend of unit normals is shorter than 1 when they differ, which would
                        // darken the middle of the face.
                        normal.Normalize();
                    }
                    // The order matters: the record is moved to the sample, the lights are
                    // gathered for that place, and then their light is added up. Gathering uses
                    // the point off the surface and shading the one on it.
                    lighting->SetPosition(sample);
                    lighting->GatherLights(1);
                    CVector3 light = {0.0f, 0.0f, 0.0f};
                    AccumulateObjectLightColor(light, normal, position);
                    sum += light;
                }
            // Averages over the samples actually taken, 9 for three per side and 1 for a flagged
            // texel, and applies the global colour scale.
            const float factor = scale / float(n * n);
            out[0] = sum.x * factor;
            out[1] = sum.y * factor;
            out[2] = sum.z * factor;
        }
}

// Unwraps the tree from its root and copies the resulting coordinates and page numbers into UV set
// 2 of each mesh. Nodes whose geometry has no such set are passed over.
void CMeshInstance::UnwrapLightmapUVs(const CLightmapBakeSettings& settings)
{
    CMeshUnwrapper unwrapper(settings.m_MetersPerPixel, settings.m_TextureSize,
                             settings.m_MinimumSize, settings.m_bFitToOneTexture, nullptr, true,
                             true);
    CMeshInstance* root = m_pRoot ? m_pRoot : this;
    CUnwrapResult* result = unwrapper.Unwrap(root);
    CShadedMesh* mesh = root->m_pSourceMesh;
    if (!mesh)
        return;
    // The set has to be created across the mesh tree before the loop, which looks it up and writes
    // into it.
    mesh->CreateUVSetTree(2, CUVSet::kFormatFloat, 2, true);
    for (const std::unique_ptr<CUnwrapNode>& node : result->m_Nodes)
    {
        CShadedMesh* source = node->m_pInstance->m_pSourceMesh;
        CMeshGeometry* geometry = source ? source->GetGeometry() : nullptr;
        CUVSet* set = geometry ? geometry->GetUVSet(2) : nullptr;
        if (!set)
            continue;
        // Each set gets the total number of textures, not the number its own faces use.
        // GenerateLightmaps reads the count from the root mesh alone.
        set->m_TextureCount = int32_t(result->m_Textures.size());
        for (size_t f = 0; f < node->m_Faces.size() && f < set->m_Faces.size(); ++f)
        {
            CUVFace& face = set->m_Faces[f];
            face.m_MapIndex = uint16_t(node->m_Faces[f].m_Texture);
            for (int32_t c = 0; c < 3; ++c)
                set->SetElementUV(face.m_Elements[c], node->m_Faces[f].m_UV[c]);
        }
        // Welding compares coordinates, so it waits until all faces of the set have been written.
        set->WeldElements(0.0001f);
        set->UpdateRange();
    }
    auto stats = [&](const char* when)
    {
        CGeometryBuffer* buffer = mesh->GetRoot()->m_pGeometry;
        DebugPrintf("%s-lightmap Stats: NumVBVerts %d, NumSections %d\n", when,
                    buffer ? int(buffer->GetVertexCount()) : 0,
                    buffer ? int(buffer->GetSectionCount()) : 0);
    };
    stats("Pre");
    // The bake reads coordinates through m_pGeometry, while the loop above wrote them to the mesh
    // geometry, so the tree is processed again before anything samples it.
    mesh->GetRoot()->ProcessGeometryTree(true, -1.0f, 12, -1);
    stats("Post");
}

// Runs just on the root of a tree with a mesh. The lighting comes from this tree; levelInstance
// names a matching tree whose lightmap data owner is switched during the bake, and defaults to
// this one. With quiet set there is no unwrapping and no progress text, and each texel takes one
// sample instead of nine.
void CMeshInstance::GenerateLightmaps(const CLightmapBakeSettings* settings, bool quiet,
                                      CMeshInstance* levelInstance)
{
    if (m_pParent || !m_pSourceMesh)
        return;
    if (!levelInstance)
        levelInstance = this;
    if (settings && !quiet)
    {
        DebugPrintf("Unwrapping Mesh UVs...\n");
        SetGameWindowTitle("Unwrapping Mesh UVs...");
        UnwrapLightmapUVs(*settings);
    }
    if (!m_pLighting)
    {
        // The lighting record has to exist before AddLocalLights, which adds no lights to a node
        // without one.
        SetupLighting(true, 1000000.0f, 1000000.0f, true);
        AddLocalLights();
    }

    CShadedMesh* mesh = m_pSourceMesh;
    const CMeshGeometry* rootGeometry = mesh->GetRoot()->GetGeometry();
    const CUVSet* rootSet = rootGeometry ? rootGeometry->GetUVSet(2) : nullptr;
    const int32_t textures = rootSet ? std::max(rootSet->m_TextureCount, 0) : 0;
    std::vector<CMaterial*> materials;
    std::vector<std::unique_ptr<CLightmapAccumulator>> pages;
    if (textures > 0)
    {
        const int64_t side = GetLightmapPageSize(mesh);
        // Leaves before any material or page is allocated, so there is nothing to free. Lighting
        // set up above stays in place.
        if (side <= 0)
        {
            DebugPrintf("CMeshInstance: the lightmap coordinates of %s ask for a page larger than "
                        "%d texels; nothing baked\n",
                        mesh->GetSourceFileName() ? mesh->GetSourceFileName() : mesh->GetName(),
                        int(kMaxLightmapPage));
            return;
        }
        const uint32_t N = uint32_t(side);
        // One white image serves as the start for all the pages; at a side of 256 it takes 262144
        // bytes.
        const std::vector<uint8_t> white(size_t(N) * N * 4, 0xFF);
        for (int32_t t = 0; t < textures; ++t)
        {
            auto* material = new CMaterial;
            material->InitFromPixels(white.data(), 4, N, N, kArgbRed, kArgbGreen, kArgbBlue, 0,
                                     0x103, "LightMap");
            CLightMapManager::SetColorShift(*material, g_GlobalLightModulate.m_Mode);
            material->UpdateDerivedFlags();
            materials.push_back(material);
            // Materials and pages are filled together, so one texture number indexes both.
            pages.push_back(std::make_unique<CLightmapAccumulator>(N));
        }
    }

    const std::vector<CMeshInstance*> copyNodes = WalkTree(this);
    // The two walks are paired by position, which holds as long as both trees have the same shape.
    // Where the level tree is shorter, the extra nodes are baked without a partner.
    const std::vector<CMeshInstance*> levelNodes = WalkTree(levelInstance);
    int32_t total = 0;
    for (CMeshInstance* node : copyNodes)
        if (node->m_pSourceMesh && node->m_pSourceMesh->m_pGeometry)
            total += node->m_pSourceMesh->m_pGeometry->GetFaceCount();

    const uint32_t samples = quiet ? 1 : 3;
    int32_t processed = 0;
    for (size_t i = 0; i < copyNodes.size(); ++i)
    {
        CMeshInstance* copy = copyNodes[i];
        CMeshInstance* level = i < levelNodes.size() ? levelNodes[i] : nullptr;
        if (copy->m_pLighting)
        {
            copy->m_pLighting->UpdatePosition();
            copy->m_pLighting->m_RefreshInterval = 0.0f;
            copy->m_pLighting->m_FadeRate = 0.0f;
            copy->m_pLighting->m_bExtraHits = true;
            copy->m_pLighting->m_RayFilter = 15;
        }
        // The entry names the node itself while its faces are lit and is set to the LOD owner
        // after the loop.
        if (level)
            level->SetOwnerLightmapData(level);
        CGeometryBuffer* geometry =
            copy->m_pSourceMesh ? copy->m_pSourceMesh->m_pGeometry : nullptr;
        const int32_t faces = geometry ? geometry->GetFaceCount() : 0;
        for (int32_t f = 0; f < faces; ++f)
        {
            ++processed;
            // Reports once in 128 faces, at 127, 255 and so on. Skipped faces count too, so the
            // number can still reach the total.
            if (!quiet && processed % 128 == 127)
            {
                char text[64];
                std::snprintf(text, sizeof(text), "Now processing %i//%i. \n", int(processed),
                              int(total));
                DebugPrintf("%s", text);
                SetGameWindowTitle(text);
            }
            if (!geometry->HasUVSet(2))
                continue;
            const int32_t t = geometry->GetFaceUVPage(f, 2);
            if (t < 0 || size_t(t) >= pages.size())
            {
                DebugPrintf("CMeshInstance: face %d of %s names lightmap %d of %d; skipped\n",
                            int(f), copy->GetName() ? copy->GetName() : "", int(t),
                            int(pages.size()));
                continue;
            }
            CLightmapAccumulator& page = *pages[size_t(t)];
            const float N = float(page.GetSize());
            float uv[3][2];
            for (int32_t c = 0; c < 3; ++c)
            {
                geometry->GetUV(geometry->GetFaceUV(f, c, 2), uv[c], 2);
                // Coordinates are stored as 0..1 and CalculateLightsOnFace wants texels: on a page
                // of 256, 0.25 becomes 64.
                uv[c][0] *= N;
                uv[c][1] *= N;
            }
            // The last texel comes before the first, so this is an empty range should the face be
            // refused.
            int32_t rect[4] = {0, 0, -1, -1};
            copy->CalculateLightsOnFace(f, page.FaceColours(), page.GetSize(), page.GetSize(), uv,
                                        samples, page.NarrowCoverage(), page.WideCoverage(), rect);
            // The face buffers belong to the page and are passed in again for its next face, so
            // this face has to be added in before the loop goes on.
            page.Accumulate(rect);
        }
        if (level)
            level->SetOwnerLightmapData(level->GetLODOwner());
    }

    for (size_t t = 0; t < pages.size(); ++t)
    {
        CTextureBitmap* bitmap = materials[t]->GetTextureBitmap();
        uint8_t* data = bitmap ? bitmap->GetLevelData(0) : nullptr;
        // The accumulator writes whole 32-bit words, so a bitmap of another depth is left as it
        // was created.
        if (data && bitmap->GetBitsPerPixel() == 32)
            pages[t]->Resolve(reinterpret_cast<uint32_t*>(data));
    }
    // The accumulators have done their work and are freed before the compressor runs.
    pages.clear();

    if (settings && settings->m_bCompress && !materials.empty())
    {
        std::vector<CUVSet*> sets;
        for (CMeshInstance* node : copyNodes)
        {
            CMeshGeometry* geometry =
                node->m_pSourceMesh ? node->m_pSourceMesh->GetGeometry() : nullptr;
            if (CUVSet* set = geometry ? geometry->GetUVSet(2) : nullptr)
                sets.push_back(set);
        }
        CTextureCompressor compressor;
        std::vector<CMaterial*> compressed;
        // On success the compressed materials replace the pages, which are deleted here. When it
        // returns false the uncompressed ones are kept and registered.
        if (compressor.Compress(sets, materials, compressed, int32_t(settings->m_TextureSize),
                                int32_t(settings->m_MinimumSize)))
        {
            mesh->GetRoot()->ProcessGeometryTree(true, -1.0f, 12, -1);
            for (CMaterial* page : materials)
                delete page;
            materials = std::move(compressed);
        }
    }

    if (materials.empty())
        return;
    // The list is stored before registration, so the manager finds the materials on the instance
    // it is given.
    m_LightmapMaterials = materials;
    if (CLightMapManager* manager = CLightMapManager::Get())
    {
        manager->RegisterInstance(this);
        return;
    }
    // Nobody would own the materials.
    DebugPrintf("CMeshInstance: no lightmap manager; the baked lightmaps are dropped\n");
    for (CMaterial* material : materials)
        delete material;
    // The stored pointers have just been deleted, so the instance must not keep them.
    m_LightmapMaterials.clear();
}
