/*
 * Cuts the faces of a tree of mesh instances into flat charts and packs the charts into square
 * lightmap textures. Unwrap visits each instance: UnwrapNode projects its faces onto the plane of
 * the best matching frame, and BuildCharts grows, turns and cuts regions of neighbouring faces.
 * Pack then sizes all charts in texels, places them and has BuildTexture rewrite the face
 * coordinates from world units to 0..1 texture coordinates. Coordinates are changed in place at
 * each stage, so the stages must run in this order. Charts are shared between stages by pointer
 * into the nodes of the result.
 */
#include "lighting/lightmaps/MeshUnwrapper.h"

#include "core/PropertyText.h"
#include "core/math/Geometry.h"
#include "core/math/Polyhedron.h"
#include "mesh/AttachPoint.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <strings.h>

namespace
{
// The joint and face the unwrapper's debug hook watches for.
constexpr const char* kTestJointName = "lightmap_test_joint";
constexpr int32_t kTestFace = 59;
// A region stops growing at this many faces.
constexpr size_t kMaxRegionFaces = 400;
// Material flags that put a face into a chart of its own kind.
constexpr uint32_t kFlaggedFaces = 0x800000;
constexpr uint32_t kUnlitFaces = 0x200;
// PackRects reports this as both sides when a chart finds no place, and its callers compare it
// with the texture size like any other side.
constexpr int32_t kNoPlace = 10000;

// A growable grid of chart indices addressed by the Morton code of the
// texel, so that a packing dense near the origin stays compact.
class CMortonGrid
{
public:
    // The bits of x go to the even positions and those of y to the odd ones: (3, 1) gives 5 from x
    // and 2 from y, so code 7.
    static uint64_t Code(uint32_t x, uint32_t y)
    {
        uint64_t code = 0;
        for (uint32_t bit = 0; bit < 32; ++bit)
        {
            code |= uint64_t((x >> bit) & 1u) << (2 * bit);
            code |= uint64_t((y >> bit) & 1u) << (2 * bit + 1);
        }
        return code;
    }
    // A code past the end of the store reads as -1, which means free, so the grid has no edge and
    // reading never makes it grow.
    int32_t Get(uint32_t x, uint32_t y) const
    {
        const uint64_t code = Code(x, y);
        return code < m_Cells.size() ? m_Cells[size_t(code)] : -1;
    }
    // New cells in between are filled with -1 and so stay free. Setting (0, 4), code 32, on an
    // empty grid makes 33 cells.
    void Set(uint32_t x, uint32_t y, int32_t value)
    {
        const uint64_t code = Code(x, y);
        if (code >= m_Cells.size())
            m_Cells.resize(size_t(code) + 1, -1);
        m_Cells[size_t(code)] = value;
    }
    bool IsFree(uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) const
    {
        for (uint32_t y = y0; y < y0 + h; ++y)
            for (uint32_t x = x0; x < x0 + w; ++x)
                if (Get(x, y) != -1)
                    return false;
        return true;
    }

private:
    std::vector<int32_t> m_Cells;
};

// Gives 1 for 0 and 1, keeps a power of two as it is, and turns 300 into 512. The value must be at
// most 2^31, the largest power the type holds.
uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t side = 1;
    while (side < value)
        side <<= 1;
    return side;
}

// The order is least x, least y, greatest x, greatest y. An empty list would leave the bounds
// inverted, so callers rule that out first.
void BoundsOf(const std::vector<CVector2>& points, float bounds[4])
{
    bounds[0] = bounds[1] = std::numeric_limits<float>::max();
    bounds[2] = bounds[3] = -std::numeric_limits<float>::max();
    for (const CVector2& p : points)
    {
        bounds[0] = std::min(bounds[0], p.x);
        bounds[1] = std::min(bounds[1], p.y);
        bounds[2] = std::max(bounds[2], p.x);
        bounds[3] = std::max(bounds[3], p.y);
    }
}

// Bounds of the faces' chart coordinates; zero when there are none.
void FaceBounds(const CUnwrapNode& node, const std::vector<int32_t>& faces, float bounds[4])
{
    if (faces.empty())
    {
        bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0.0f;
        return;
    }
    std::vector<CVector2> points;
    for (int32_t f : faces)
        for (const auto& uv : node.m_Faces[size_t(f)].m_UV)
            points.push_back({uv[0], uv[1]});
    BoundsOf(points, bounds);
}

float Area(const float bounds[4])
{
    return (bounds[2] - bounds[0]) * (bounds[3] - bounds[1]);
}

// Whether a larger meters per pixel than m could still make some chart
// smaller: not once every chart is at its 2 x 2 minimum, nor from a scale
// of 0 (which growth by a factor never leaves).
bool CanShrink(const std::vector<CUnwrapGroup*>& groups, float m)
{
    // The negated comparison also catches NaN, and the second test ends the growth before the
    // scale becomes infinite, so the loops that enlarge m come to an end.
    if (!(m > 0.0f) || !std::isfinite(m * 1.2f))
        return false;
    for (const CUnwrapGroup* group : groups)
        if (!group->m_bFixedSize && (group->m_PixelWidth > 2 || group->m_PixelHeight > 2))
            return true;
    return false;
}

// Chart triangles overlap when no edge of either separates them. Unlike the
// general polygon test, a corner within the tolerance of an edge's line
// counts as outside it, so neighbours that only share an edge (or nearly)
// do not overlap.
bool EdgeSeparates(const CVector2 t[3], int edge, const CVector2 other[3], float tol2)
{
    const CVector2& a = t[edge];
    const CVector2& b = t[(edge + 1) % 3];
    // The triangle's own third corner tells which side of the edge is its inside. The edge fails
    // to separate as soon as one corner of the other triangle lies on that side by the tolerance
    // or more.
    const bool inner = IsRightOfLine2D(a, b, t[(edge + 2) % 3]);
    for (int j = 0; j < 3; ++j)
    {
        if (IsRightOfLine2D(a, b, other[j]) != inner)
            continue;
        // What remains after subtracting the projection is the offset from the edge's line;
        // comparing its squared length with the squared tolerance avoids a root.
        const CVector2 d = other[j] - ProjectPointOnLine2D(a, b, other[j]);
        if (Vec2Dot(d, d) >= tol2)
            return false;
    }
    return true;
}

// For two triangles in a plane the six edges are the only separating lines that need a test. With
// a tolerance of 0.05, a corner 0.04 inside still counts as outside, because 0.0016 is below
// 0.0025.
bool ChartTrianglesOverlap(const CVector2 first[3], const CVector2 second[3], float tolerance)
{
    const float tol2 = tolerance * tolerance;
    for (int e = 0; e < 3; ++e)
        if (EdgeSeparates(first, e, second, tol2) || EdgeSeparates(second, e, first, tol2))
            return false;
    return true;
}

bool IsTestFace(const CMeshInstance* instance, int32_t face)
{
    const char* name = instance->GetName();
    return face == kTestFace && name && strcasecmp(name, kTestJointName) == 0;
}
} // namespace

// Both texture sizes are held to at least 8. A given direction list replaces the six axis
// directions below and needs at least one entry, because AssignProjections indexes the chosen
// frame directly.
CMeshUnwrapper::CMeshUnwrapper(float metersPerPixel, uint32_t textureSize, uint32_t minimumSize,
                               bool fitToOneTexture, const std::vector<CVector3>* directions,
                               bool splitUnlit, bool splitFlagged)
    : m_MetersPerPixel(metersPerPixel), m_TextureSize(std::max(textureSize, 8u)),
      m_MinimumSize(std::max(minimumSize, 8u)), m_bFitToOneTexture(fitToOneTexture),
      m_bSplitUnlit(splitUnlit), m_bSplitFlagged(splitFlagged)
{
    if (directions)
    {
        for (const CVector3& direction : *directions)
        {
            CXForm frame;
            frame.SetIdentity();
            frame.FaceTowards(direction, false);
            m_Frames.push_back(frame);
        }
        return;
    }
    // Each frame's first axis is its direction; the other two span the
    // plane the faces are projected onto.
    const CVector3 axes[6][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const auto& axis : axes)
    {
        CXForm frame;
        frame.SetIdentity();
        for (int r = 0; r < 3; ++r)
            frame.orientation.row[r] = axis[r];
        m_Frames.push_back(frame);
    }
}

// The result stays owned by the unwrapper: the next call replaces it, which ends the life of the
// one returned before.
CUnwrapResult* CMeshUnwrapper::Unwrap(CMeshInstance* root)
{
    m_pResult = std::make_unique<CUnwrapResult>();
    std::vector<CMeshInstance*> order{root};
    // The list grows while it is walked, breadth first, so it is indexed rather than iterated. The
    // children must form a tree, as a cycle would never run out.
    for (size_t i = 0; i < order.size(); ++i)
        for (const CMeshInstance::ChildEntry& child : order[i]->m_Children)
            if (child.m_pInstance)
                order.push_back(child.m_pInstance);
    m_pResult->m_Nodes.reserve(order.size());
    for (CMeshInstance* instance : order)
        UnwrapNode(instance);
    Pack();
    return m_pResult.get();
}

// Leaves the node with charts in world units, each with its lower corner at 0; texture coordinates
// come only with Pack. The instance's matrix is changed on the way and put back before returning.
void CMeshUnwrapper::UnwrapNode(CMeshInstance* instance)
{
    if (!m_pResult)
        m_pResult = std::make_unique<CUnwrapResult>();
    // Each node has its own allocation, so the node pointers kept in the charts stay valid when
    // this list grows.
    m_pResult->m_Nodes.push_back(std::make_unique<CUnwrapNode>());
    CUnwrapNode& node = *m_pResult->m_Nodes.back();
    node.m_pInstance = instance;
    CShadedMesh* mesh = instance->m_pSourceMesh;
    CMeshGeometry* geometry = mesh ? mesh->GetGeometry() : nullptr;
    // An instance without geometry still gets a node, with no faces and no charts.
    if (!geometry || geometry->m_FaceCount <= 0)
        return;

    // The mesh can ask for a finer or coarser lightmap through an attach point. Scaling the
    // instance while its faces are projected enlarges the charts, so a value of 2 gives about
    // twice the texels along each side at the same meters per pixel.
    float scale = 1.0f;
    const int32_t point = mesh->FindAttachPointByName("lightmap_scalar");
    if (point >= 0)
    {
        const char* text = mesh->GetAttachPointText(point);
        scale =
            std::clamp(ReadPropertyFloat(text ? text : "", "lightmap_scalar", 1.0f), 0.01f, 100.0f);
    }
    const CXForm saved = instance->GetLocalMatrix();
    CXForm scaled = saved;
    scaled.ScaleAxes(scale, scale, scale, false);
    instance->SetLocalMatrix(scaled);
    instance->UpdateWorldMatrix();

    node.m_Faces.assign(size_t(geometry->m_FaceCount), CUnwrapFace());
    // AssignProjections reads the normals and BuildCharts the adjacency; both are released again
    // at the end of this method.
    geometry->ComputeFaceNormals();
    geometry->BuildAdjacency();
    AssignProjections(node);

    std::vector<int32_t> lists[3];
    // Faces are sorted by kind before any chart grows, because a chart never mixes lists. The
    // flagged test comes first, so a face with both flags goes to the third list, and a face
    // without a material counts as having no flags.
    for (int32_t f = 0; f < geometry->m_FaceCount; ++f)
    {
        const CMaterial* material = instance->GetFaceMaterial(f);
        const uint32_t flags = material ? material->m_MaterialFlags : 0u;
        if (m_bSplitFlagged && (flags & kFlaggedFaces))
            lists[2].push_back(f);
        else if (m_bSplitUnlit && (flags & kUnlitFaces))
            lists[1].push_back(f);
        else
            lists[0].push_back(f);
    }
    // Only the ordinary faces get charts sized by their extent; the charts of the other two lists
    // are fixed at 2 x 2 texels.
    BuildCharts(node, lists[0], false);
    BuildCharts(node, lists[1], true);
    BuildCharts(node, lists[2], true);

    // The lightmap scale must not outlast the unwrapping, and the world matrix has to be rebuilt
    // to match the restored local one.
    instance->SetLocalMatrix(saved);
    instance->UpdateWorldMatrix();
    geometry->ReleaseFaceNormals();
    geometry->ReleaseAdjacency();
}

// Gives each face the frame whose first axis points most nearly along its world normal, and the
// coordinates of its corners in the plane of that frame. They are in world units and may be
// negative until BuildCharts shifts them.
void CMeshUnwrapper::AssignProjections(CUnwrapNode& node)
{
    CMeshInstance* instance = node.m_pInstance;
    CMeshGeometry* geometry = instance->m_pSourceMesh->GetGeometry();
    const CXForm& world = instance->GetWorldXForm();
    for (int32_t f = 0; f < int32_t(node.m_Faces.size()); ++f)
    {
        if (IsTestFace(instance, f))
            DebugPrintf("CMeshUnwrapper: Found Test Face!\n");
        CVector3 normal = size_t(f) < geometry->m_FaceNormals.size()
                              ? geometry->m_FaceNormals[size_t(f)]
                              : CVector3{0.0f, 0.0f, 0.0f};
        normal = world.RotateVector(normal);
        normal.Normalize();
        // Starts below the least dot product of two unit vectors, -1. On a tie the earlier frame
        // stays chosen, since only a greater value replaces it.
        float best = -2.0f;
        int32_t chosen = 0;
        for (size_t i = 0; i < m_Frames.size(); ++i)
        {
            const float dot = Vec3Dot(m_Frames[i].Row(0), normal);
            if (dot > best)
            {
                best = dot;
                chosen = int32_t(i);
            }
        }
        CUnwrapFace& face = node.m_Faces[size_t(f)];
        face.m_Projection = int16_t(chosen);
        for (int32_t c = 0; c < 3; ++c)
        {
            CVector3 position;
            geometry->GetPosition(geometry->GetFaceVertex(f, c), position);
            // The first local coordinate is the depth along the projection direction and is
            // dropped. In the frame of direction (0, 0, 1) the point (3, 5, 2) becomes depth 2 and
            // chart coordinates (5, -3).
            const CVector3 local =
                m_Frames[size_t(chosen)].WorldToLocal(world.TransformPoint(position));
            face.m_UV[c][0] = local.y;
            face.m_UV[c][1] = local.z;
        }
    }
}

// Works in three steps: grow a region over shared edges, cut it until the pieces fit the limit,
// and store each piece as a chart moved to the origin. The faces must already have their
// projections.
void CMeshUnwrapper::BuildCharts(CUnwrapNode& node, const std::vector<int32_t>& faces,
                                 bool fixedSize)
{
    if (faces.empty())
        return;
    CMeshGeometry* geometry = node.m_pInstance->m_pSourceMesh->GetGeometry();
    const float limit = GetChartLimit();
    // The stamp counter only rises, so a face stamped below this value is not in the list. That
    // spares a separate visited array which would need clearing for each region.
    const uint32_t listStamp = ++m_Stamp;
    for (int32_t f : faces)
        node.m_Faces[size_t(f)].m_Stamp = listStamp;

    auto triangle = [&](int32_t f, CVector2 out[3])
    {
        for (int c = 0; c < 3; ++c)
            out[c] = {node.m_Faces[size_t(f)].m_UV[c][0], node.m_Faces[size_t(f)].m_UV[c][1]};
    };

    for (int32_t start : faces)
    {
        if (node.m_Faces[size_t(start)].m_Group != -1)
            continue;
        const uint32_t regionStamp = ++m_Stamp;
        node.m_Faces[size_t(start)].m_Stamp = regionStamp;
        const int16_t projection = node.m_Faces[size_t(start)].m_Projection;
        std::vector<int32_t> region{start};
        // The region doubles as the queue of a breadth-first walk: faces added at its end are
        // visited in turn for neighbours of their own.
        for (size_t i = 0; i < region.size(); ++i)
        {
            for (int32_t edge = 0; edge < 3; ++edge)
            {
                const int32_t neighbour = geometry->GetNeighbourFace(region[i], edge);
                if (neighbour < 0 || size_t(neighbour) >= node.m_Faces.size())
                    continue;
                CUnwrapFace& other = node.m_Faces[size_t(neighbour)];
                // Passes over faces from other lists, faces already tried for this region and
                // faces that already have a chart.
                if (other.m_Stamp < listStamp || other.m_Stamp == regionStamp ||
                    other.m_Group != -1)
                    continue;
                // Stamped before the tests below, so a rejected face is not tried again through
                // another edge. A later region has a new stamp and can still take it.
                other.m_Stamp = regionStamp;
                // Chart coordinates can be compared only within one frame, so a region keeps to
                // the projection of its first face.
                if (other.m_Projection != projection)
                    continue;
                CVector2 candidate[3];
                triangle(neighbour, candidate);
                bool overlaps = false;
                // Parts of a surface joined by edges can still fold over each other in the
                // projection, so a candidate is compared with the whole region and not only with
                // the face it was reached from. This makes growth quadratic in the region size.
                for (int32_t member : region)
                {
                    CVector2 existing[3];
                    triangle(member, existing);
                    if (ChartTrianglesOverlap(candidate, existing, 0.05f))
                    {
                        overlaps = true;
                        break;
                    }
                }
                if (overlaps)
                    DebugPrintf("Triangles Intersect!\n");
                else
                    region.push_back(neighbour);
            }
            // Tested after all three edges of a face, so a region can end a few faces above the
            // limit. Faces left out start or join later regions.
            if (region.size() >= kMaxRegionFaces)
                break;
        }

        // Cut the region until every piece fits the chart limit.
        struct Accepted
        {
            std::vector<int32_t> faces;
            float bounds[4];
        };
        std::vector<Accepted> accepted;
        std::vector<std::vector<int32_t>> stack{region};
        // The loop ends because a list goes back on the stack only as two non-empty, and therefore
        // smaller, parts. Each part is oriented afresh, since its best rotation can differ from
        // that of the whole.
        while (!stack.empty())
        {
            std::vector<int32_t> list = std::move(stack.back());
            stack.pop_back();
            float bounds[4];
            OrientChart(node, list, bounds);
            const float w = bounds[2] - bounds[0], h = bounds[3] - bounds[1];
            if (w < limit && h < limit)
            {
                accepted.push_back({std::move(list), {bounds[0], bounds[1], bounds[2], bounds[3]}});
                continue;
            }
            std::vector<std::array<float, 4>> candidates;
            // Each direction that is too long offers two boxes, one leaving a strip of 0.95 of the
            // limit at the high end, the other at the low end. With a limit of 10 and u from 0 to
            // 25 they span 0 to 15.5 and 9.5 to 25. The remaining 5 % leaves some room for faces
            // that straddle the cut.
            if (w >= limit)
            {
                candidates.push_back({bounds[0], bounds[1], bounds[2] - 0.95f * limit, bounds[3]});
                candidates.push_back({bounds[0] + 0.95f * limit, bounds[1], bounds[2], bounds[3]});
            }
            if (h >= limit)
            {
                candidates.push_back({bounds[0], bounds[1], bounds[2], bounds[3] - 0.95f * limit});
                candidates.push_back({bounds[0], bounds[1] + 0.95f * limit, bounds[2], bounds[3]});
            }
            bool found = false;
            float bestScore = 0.0f;
            std::vector<int32_t> bestInside, bestRest;
            for (const auto& box : candidates)
            {
                std::vector<int32_t> inside, rest;
                for (int32_t f : list)
                {
                    float fb[4];
                    FaceBounds(node, {f}, fb);
                    // Only a face wholly within the box counts as inside; one that crosses its
                    // border goes to the rest, so no face is ever divided.
                    if (fb[0] >= box[0] && fb[1] >= box[1] && fb[2] <= box[2] && fb[3] <= box[3])
                        inside.push_back(f);
                    else
                        rest.push_back(f);
                }
                float a[4], b[4];
                FaceBounds(node, inside, a);
                FaceBounds(node, rest, b);
                // The cut whose two parts have the least total bounding area wins, which favours
                // parts with little empty space. On a tie the first candidate stays.
                const float score = Area(a) + Area(b);
                if (!found || score < bestScore)
                {
                    found = true;
                    bestScore = score;
                    bestInside = std::move(inside);
                    bestRest = std::move(rest);
                }
            }
            if (found && !bestInside.empty() && !bestRest.empty())
            {
                stack.push_back(std::move(bestInside));
                stack.push_back(std::move(bestRest));
            }
            else
            {
                // The best cut left one part empty, as happens with a single large face, so
                // cutting again would repeat forever. The piece is kept oversized, and SizeGroups
                // later holds its texel size to the maximum.
                accepted.push_back({std::move(list), {bounds[0], bounds[1], bounds[2], bounds[3]}});
            }
        }

        for (Accepted& chart : accepted)
        {
            // This is the place the chart takes in the node's list when it is pushed below, so
            // nothing may be added to the list in between.
            const int32_t index = int32_t(node.m_Groups.size());
            for (int32_t f : chart.faces)
            {
                CUnwrapFace& face = node.m_Faces[size_t(f)];
                // Moves the lower corner of the chart to 0, which BuildTexture relies on when it
                // scales by the extent and adds the placement.
                for (auto& uv : face.m_UV)
                {
                    uv[0] -= chart.bounds[0];
                    uv[1] -= chart.bounds[1];
                }
                face.m_Group = index;
            }
            CUnwrapGroup group;
            group.m_Faces = std::move(chart.faces);
            group.m_Extent[0] = chart.bounds[2] - chart.bounds[0];
            group.m_Extent[1] = chart.bounds[3] - chart.bounds[1];
            group.m_bFixedSize = fixedSize;
            group.m_pNode = &node;
            node.m_Groups.push_back(std::move(group));
        }
    }
}

// Turns the faces to the bounding rectangle of least area, found by laying each hull edge along
// the u axis in turn, because a smallest enclosing rectangle has a side along some hull edge. The
// coordinates are rewritten in place and the matching bounds returned.
void CMeshUnwrapper::OrientChart(CUnwrapNode& node, const std::vector<int32_t>& faces,
                                 float bounds[4])
{
    std::vector<CVector2> points;
    for (int32_t f : faces)
        for (const auto& uv : node.m_Faces[size_t(f)].m_UV)
            points.push_back({uv[0], uv[1]});
    std::vector<int> hull;
    if (points.size() < 3 || !ConvexHull2D(points.data(), int(points.size()), hull) ||
        hull.size() < 4)
    {
        // Faces without a usable hull collapse to one point. Their zero bounds give the chart a
        // zero extent, and SizeGroups raises it to 2 x 2 texels.
        DebugPrintf("Degenerate Triangles, set of %d starting at face %d!\n", int(faces.size()),
                    faces.empty() ? -1 : int(faces.front()));
        for (int32_t f : faces)
            for (auto& uv : node.m_Faces[size_t(f)].m_UV)
                uv[0] = uv[1] = 0.0f;
        bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0.0f;
        return;
    }
    std::vector<CVector2> hullPoints;
    for (int index : hull)
        hullPoints.push_back(points[size_t(index)]);
    // These bounds of the unturned chart are the result if every hull edge is skipped below.
    BoundsOf(hullPoints, bounds);

    bool won = false;
    float bestScore = 0.0f, bestCos = 1.0f, bestSin = 0.0f;
    float bestBounds[4] = {};
    for (size_t i = 0; i + 1 < hullPoints.size(); ++i)
    {
        const float du = hullPoints[i + 1].x - hullPoints[i].x;
        const float dv = hullPoints[i + 1].y - hullPoints[i].y;
        // An edge shorter than about 0.03 gives no dependable direction.
        if (du * du + dv * dv < 0.001f)
            continue;
        // The negative angle lays the edge along u. For an edge (3, 4) the cosine is 0.6 and the
        // sine -0.8, which turns it into (5, 0).
        const float angle = -std::atan2(dv, du);
        const float c = std::cos(angle), s = std::sin(angle);
        std::vector<CVector2> turned;
        for (const CVector2& p : hullPoints)
            turned.push_back({p.x * c - p.y * s, p.x * s + p.y * c});
        float b[4];
        BoundsOf(turned, b);
        const float w = b[2] - b[0], h = b[3] - b[1];
        float score = w * h;
        const float longer = std::max(w, h);
        // Takes up to 2.5 % off the area for a square shape, so near ties go to the squarer one:
        // 10 x 10 scores 97.5 and beats 5 x 19.8, which has the smaller area of 99 but scores
        // about 98.4.
        if (longer > 0.0f)
            score *= 1.0f - 0.025f * std::min(w, h) / longer;
        if (!won || score < bestScore)
        {
            won = true;
            bestScore = score;
            bestCos = c;
            bestSin = s;
            std::copy(b, b + 4, bestBounds);
        }
    }
    if (!won)
        return;
    // All corners take the rotation tried on the hull, so the bounds measured from the hull points
    // hold for every face.
    for (int32_t f : faces)
        for (auto& uv : node.m_Faces[size_t(f)].m_UV)
        {
            const float u = uv[0], v = uv[1];
            uv[0] = u * bestCos - v * bestSin;
            uv[1] = u * bestSin + v * bestCos;
        }
    std::copy(bestBounds, bestBounds + 4, bounds);
}

// Derives the texel size from the extent each time, never from an earlier size, so it can be
// called again with a larger scale without rounding errors adding up.
void CMeshUnwrapper::SizeGroups(const std::vector<CUnwrapGroup*>& groups, float metersPerPixel,
                                int32_t maxSize)
{
    for (CUnwrapGroup* group : groups)
    {
        // Without a scale (every chart of the mesh collapsed to a point)
        // charts take their smallest size.
        if (group->m_bFixedSize || !(metersPerPixel > 0.0f))
        {
            group->m_PixelWidth = 2;
            group->m_PixelHeight = 2;
        }
        else
        {
            auto texels = [&](float extent)
            {
                // Rounds to the nearest texel and never goes below 2: at 0.5 meters per pixel an
                // extent of 3.3 gives 7 texels, and one of 0.4 gives 2.
                const float t = std::floor(extent / metersPerPixel + 0.5f);
                // NaN and huge extents are held to the chart limit below.
                return t >= 2.0f ? (t < 1.0e9f ? int32_t(t) : int32_t(1000000000)) : 2;
            };
            group->m_PixelWidth = texels(group->m_Extent[0]);
            group->m_PixelHeight = texels(group->m_Extent[1]);
        }
        // A chart cut down here is squeezed into fewer texels, so each of its texels covers more
        // than the requested meters. The two sides are held separately and its proportions can
        // change.
        group->m_PixelWidth = std::min(group->m_PixelWidth, maxSize);
        group->m_PixelHeight = std::min(group->m_PixelHeight, maxSize);
    }
}

namespace
{
// Orders sizes by their longer side, then by width + height, both largest
// first; equal keys keep their order.
bool PackOrder(int32_t aw, int32_t ah, int32_t bw, int32_t bh)
{
    // A strip of 8 x 2 comes before a square of 6 x 6, because 8 exceeds 6; 8 x 5 comes before 8 x
    // 3 by the sum.
    const int32_t la = std::max(aw, ah), lb = std::max(bw, bh);
    if (la != lb)
        return la > lb;
    return aw + ah > bw + bh;
}
} // namespace

// Places the rectangles one by one in the given order, each at the known corner, upright or
// turned, that keeps the larger side of the used area smallest. Nothing is moved afterwards, so
// callers sort large ones first. Placements hold inclusive first and last texels; after a failure
// the entries not reached stay zero.
bool PackRectList(const std::vector<std::array<int32_t, 2>>& sizes,
                  std::vector<std::array<int32_t, 4>>& placements, bool stopEarly, int64_t limit,
                  int32_t& usedWidth, int32_t& usedHeight)
{
    int32_t W = 0, H = 0;
    struct Corner
    {
        int32_t x, y;
    };
    std::vector<Corner> corners{{0, 0}};
    CMortonGrid grid;
    placements.assign(sizes.size(), {0, 0, 0, 0});
    for (size_t index = 0; index < sizes.size(); ++index)
    {
        const int32_t w = sizes[index][0], h = sizes[index][1];
        uint32_t best = std::numeric_limits<uint32_t>::max();
        bool found = false;
        int32_t bx = 0, by = 0, bw = 0, bh = 0;
        // The index advances only past a corner that is kept, since erasing brings the next one to
        // the same index.
        for (size_t c = 0; c < corners.size();)
        {
            const int32_t x = corners[c].x, y = corners[c].y;
            // Placed rectangles never move, so a corner once covered can be dropped for good.
            if (grid.Get(uint32_t(x), uint32_t(y)) != -1)
            {
                corners.erase(corners.begin() + std::ptrdiff_t(c));
                continue;
            }
            ++c;
            // The score is the larger side of the used area after placing. With 8 x 8 in use, a 4
            // x 2 rectangle at (8, 0) scores 12 upright and 10 turned, so the turned one is taken.
            // The slower IsFree check runs only for a better score.
            uint32_t score = uint32_t(std::max(std::max(W, x + w), std::max(H, y + h)));
            if (score < best && grid.IsFree(uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h)))
            {
                best = score;
                found = true;
                bx = x, by = y, bw = w, bh = h;
            }
            // Ends the search at a corner where the rectangle's far corner would meet that of the
            // used area, once some place has been found. This trades a possibly better place for
            // speed.
            if (stopEarly && found && x + w == W && y + h == H)
                break;
            score = uint32_t(std::max(std::max(W, x + h), std::max(H, y + w)));
            if (score < best && grid.IsFree(uint32_t(x), uint32_t(y), uint32_t(h), uint32_t(w)))
            {
                best = score;
                found = true;
                bx = x, by = y, bw = h, bh = w;
            }
            if (stopEarly && found && x + h == W && y + w == H)
                break;
        }
        if (!found)
        {
            DebugPrintf("PackRects: Cannot Find Opening for rect (%d,%d)\n", int(w), int(h));
            return false;
        }
        placements[index] = {bx, by, bx + bw - 1, by + bh - 1};
        W = std::max(W, bx + bw);
        H = std::max(H, by + bh);
        // Reported before the limit test, so a caller also learns the size that broke the limit.
        usedWidth = W;
        usedHeight = H;
        if (W > limit || H > limit)
            return false;
        for (int32_t y = by; y < by + bh; ++y)
            for (int32_t x = bx; x < bx + bw; ++x)
                grid.Set(uint32_t(x), uint32_t(y), int32_t(index));
        // Each placed rectangle offers two new starting points, beside it and beyond it in y. Some
        // may already be covered, which the search finds out when it reaches them.
        corners.push_back({bx, by + bh});
        corners.push_back({bx + bw, by});
    }
    usedWidth = W;
    usedHeight = H;
    return true;
}

// Sorts a copy, packs it with the full search and returns the placements in the caller's order.
// For sizes 2 x 2 and 8 x 4 the second is placed first, at 0..7 by 0..3, the other goes to (0, 4),
// and the side is 8.
bool PackRectSizes(const std::vector<std::array<int32_t, 2>>& sizes,
                   std::vector<std::array<int32_t, 4>>& placements, int64_t limit, int32_t& side)
{
    std::vector<size_t> order(sizes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b)
                     { return PackOrder(sizes[a][0], sizes[a][1], sizes[b][0], sizes[b][1]); });
    std::vector<std::array<int32_t, 2>> sorted;
    for (size_t i : order)
        sorted.push_back(sizes[i]);
    std::vector<std::array<int32_t, 4>> placed;
    int32_t W = 0, H = 0;
    const bool ok = PackRectList(sorted, placed, false, limit, W, H);
    placements.assign(sizes.size(), {0, 0, 0, 0});
    // The i-th sorted rectangle came from order[i]; this undoes the sort. It also runs after a
    // failure, when some entries are zero.
    for (size_t i = 0; i < order.size(); ++i)
        placements[order[i]] = placed[i];
    side = std::max(W, H);
    return ok;
}

// Reorders the caller's list, so a caller that needs the original order must keep its own copy.
// The sides returned are at least 8.
void CMeshUnwrapper::PackRects(std::vector<CUnwrapGroup*>& groups, int32_t& width, int32_t& height)
{
    std::stable_sort(groups.begin(), groups.end(),
                     [](const CUnwrapGroup* a, const CUnwrapGroup* b) {
                         return PackOrder(a->m_PixelWidth, a->m_PixelHeight, b->m_PixelWidth,
                                          b->m_PixelHeight);
                     });
    std::vector<std::array<int32_t, 2>> sizes;
    for (const CUnwrapGroup* group : groups)
        sizes.push_back({group->m_PixelWidth, group->m_PixelHeight});
    std::vector<std::array<int32_t, 4>> placements;
    int32_t W = 0, H = 0;
    // Packs without a limit, so the true size comes back and the caller decides whether it fits.
    if (!PackRectList(sizes, placements, true, std::numeric_limits<int64_t>::max(), W, H))
    {
        width = height = kNoPlace;
        return;
    }
    // Sizes were collected after the sort, so placement i belongs to chart i of the reordered
    // list.
    for (size_t i = 0; i < groups.size(); ++i)
        std::copy(placements[i].begin(), placements[i].end(), groups[i]->m_Placement);
    width = std::max(W, 8);
    height = std::max(H, 8);
}

// Turns placements into final coordinates and adds the texture to the result. It must run once per
// chart, since it overwrites the world-unit coordinates it reads.
void CMeshUnwrapper::BuildTexture(const std::vector<CUnwrapGroup*>& groups, int32_t width,
                                  int32_t height)
{
    if (!m_pResult)
        m_pResult = std::make_unique<CUnwrapResult>();
    const int32_t texture = int32_t(m_pResult->m_Textures.size());
    // The packed area is rounded up to a square with a power-of-two side, so a packing of 200 x
    // 130 gets a side of 256.
    uint32_t side = NextPowerOfTwo(uint32_t(std::max(width, height)));
    side = std::max(side, m_MinimumSize);
    const float inv = 1.0f / float(side);
    for (CUnwrapGroup* group : groups)
    {
        group->m_Texture = texture;
        float eu = group->m_Extent[0], ev = group->m_Extent[1];
        const int32_t* p = group->m_Placement;
        const int32_t wp = p[2] - p[0] + 1, hp = p[3] - p[1] + 1;
        // The packer may have turned the chart. That shows when the longer side of the extent and
        // that of the placement differ: an extent of 10 x 4 placed as 4 x 10 is turned, and its
        // coordinates are swapped to match.
        const bool turned = (ev < eu) != (hp < wp);
        if (turned)
            std::swap(eu, ev);
        // Maps the extent onto the distance between the centres of the first and last texel, so
        // bilinear filtering at the chart's border does not blend in a neighbour. With a side of
        // 64, texels 8 to 11 and an extent of 3, coordinate 0 becomes 8.5 / 64 and 3 becomes 11.5
        // / 64. An extent near zero maps to the first centre instead of dividing by it.
        const float su = (eu > 0.0001f ? float(wp - 1) / eu : 0.0f) * inv;
        const float sv = (ev > 0.0001f ? float(hp - 1) / ev : 0.0f) * inv;
        const float umin = (float(p[0]) + 0.5f) * inv, umax = (float(p[2]) + 0.5f) * inv;
        const float vmin = (float(p[1]) + 0.5f) * inv, vmax = (float(p[3]) + 0.5f) * inv;
        for (int32_t f : group->m_Faces)
        {
            if (!group->m_pNode)
                break;
            CUnwrapFace& face = group->m_pNode->m_Faces[size_t(f)];
            face.m_Texture = int16_t(texture);
            if (IsTestFace(group->m_pNode->m_pInstance, f))
                DebugPrintf("CMeshUnwrapper: Found Test Face!\n");
            for (auto& uv : face.m_UV)
            {
                if (turned)
                    std::swap(uv[0], uv[1]);
                // Holds rounding errors within the chart's own texel centres.
                uv[0] = std::clamp(uv[0] * su + umin, umin, umax);
                uv[1] = std::clamp(uv[1] * sv + vmin, vmin, vmax);
            }
        }
    }
    // The texture only refers to its charts; the nodes own them.
    CUnwrapTexture made;
    made.m_Size = side;
    made.m_Groups = groups;
    m_pResult->m_Textures.push_back(std::move(made));
}

// Enlarges the meters per pixel by 20 % at a time until the batch fits. It starts from the
// configured scale on each call, so a crowded batch does not coarsen the next one. The batch comes
// back sorted, with sizes and placements from the last attempt.
bool CMeshUnwrapper::FitBatch(std::vector<CUnwrapGroup*>& batch, int32_t& width, int32_t& height)
{
    const int32_t maxSize = int32_t(float(m_TextureSize) * m_ChartFraction);
    const int32_t S = int32_t(m_TextureSize);
    float m = m_MetersPerPixel;
    for (;;)
    {
        SizeGroups(batch, m, maxSize);
        PackRects(batch, width, height);
        if (width <= S && height <= S)
            return true;
        // Growing the scale further can change no chart's size.
        if (!CanShrink(batch, m))
            return false;
        m *= 1.2f;
        DebugPrintf("Pack Failed (%d x %d) - Adjusting Meters Per Pixel to %f\n", int(width),
                    int(height), double(m));
    }
}

// Fills one texture after another with charts in their listed order. A batch is first estimated by
// area alone, then FitBatch tries the real packing.
void CMeshUnwrapper::PackSeveral(std::vector<CUnwrapGroup*>& all)
{
    const int32_t S = int32_t(m_TextureSize);
    const int32_t maxSize = int32_t(float(m_TextureSize) * m_ChartFraction);
    const size_t total = all.size();
    SizeGroups(all, m_MetersPerPixel, maxSize);
    // Packing leaves gaps, so a batch aims at 90 % of the texels: 58982 of 65536 for a size of
    // 256.
    const int64_t budget = int64_t(double(S) * double(S) * 0.9);
    // Each chart takes at least 2 x 2 texels, so a texture can never hold more than a quarter of
    // its texel count in charts.
    const size_t maxCharts = size_t(S) * size_t(S) / 4;
    size_t k = 0;
    while (k < total)
    {
        const size_t first = k;
        int64_t sum = 0;
        std::vector<CUnwrapGroup*> batch;
        while (k < total)
        {
            // A chart that would reach the budget waits for the next batch, unless the batch is
            // empty: a large chart must still go in alone, or the loop would not advance.
            sum += int64_t(all[k]->m_PixelWidth) * all[k]->m_PixelHeight;
            if (sum >= budget && !batch.empty())
                break;
            batch.push_back(all[k]);
            ++k;
            if (batch.size() >= maxCharts || sum >= budget)
                break;
        }
        DebugPrintf("Processing Texture %d, Using Groups %d-%d out of %d\n",
                    int(m_pResult->m_Textures.size()), int(first), int(k), int(total));
        int32_t width = 0, height = 0;
        while (!FitBatch(batch, width, height))
        {
            // Even at their smallest the charts do not fit one texture:
            // the second half of the batch waits for the next texture.
            if (batch.size() <= 1)
            {
                DebugPrintf("CMeshUnwrapper: a chart does not fit a texture of %d\n", int(S));
                return;
            }
            const size_t keep = batch.size() / 2;
            DebugPrintf("CMeshUnwrapper: the charts do not fit one texture; splitting the batch "
                        "at %d of %d\n",
                        int(keep), int(batch.size()));
            // Moves the position back over the charts given up, so they lead the next batch. With
            // first 0, k 10 and a batch of 10, five are kept and k becomes 5.
            k -= batch.size() - keep;
            // The batch was sorted by PackRects; its charts stand in the
            // listed order again before the cut.
            std::vector<CUnwrapGroup*> listed(all.begin() + std::ptrdiff_t(first),
                                              all.begin() + std::ptrdiff_t(first + batch.size()));
            batch.assign(listed.begin(), listed.begin() + std::ptrdiff_t(keep));
        }
        DebugPrintf("Pack Successful (%d x %d)!\n", int(width), int(height));
        BuildTexture(batch, width, height);
    }
}

// Tries a single texture first when that is asked for, and otherwise, or when it cannot work,
// spreads the charts over several.
void CMeshUnwrapper::Pack()
{
    // Pointers into the chart lists are taken only now that all charts exist, since adding a chart
    // could move the others.
    std::vector<CUnwrapGroup*> all;
    for (const std::unique_ptr<CUnwrapNode>& node : m_pResult->m_Nodes)
        for (CUnwrapGroup& group : node->m_Groups)
            all.push_back(&group);
    if (all.empty())
        return;
    const uint32_t S = m_TextureSize;
    const int32_t maxSize = int32_t(float(S) * m_ChartFraction);
    if (m_bFitToOneTexture && all.size() <= size_t(S) * S / 4)
    {
        // The starting scale ignores the configured meters per pixel: it is the one at which the
        // charts' total area would fill the texture without gaps. An area of 16384 and a size of
        // 256 give 0.5. If all extents are zero the scale is 0 and each chart takes 2 x 2.
        double area = 0.0;
        for (const CUnwrapGroup* group : all)
            area += double(group->m_Extent[0]) * double(group->m_Extent[1]);
        float m = float(std::sqrt(area) / double(S));
        // PackRects sorts its list, so a copy is packed and the listed order stays intact for
        // PackSeveral.
        std::vector<CUnwrapGroup*> packed = all;
        for (;;)
        {
            int32_t width = 0, height = 0;
            SizeGroups(packed, m, maxSize);
            PackRects(packed, width, height);
            if (width < int32_t(S) && height < int32_t(S))
            {
                BuildTexture(packed, width, height);
                return;
            }
            if (!CanShrink(packed, m))
            {
                DebugPrintf("CMeshUnwrapper: the charts do not fit one texture; packing into "
                            "several\n");
                break;
            }
            // A step of 5 % takes more attempts than the one in FitBatch but ends closer to the
            // finest scale that fits.
            m *= 1.05f;
        }
    }
    PackSeveral(all);
}
