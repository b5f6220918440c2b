/*
 * Gives the vertices of a mesh node the data for a wave-like warp. ComputeWarpAttributes gathers
 * the attach points named "warp" as volumes, samples them at each vertex for three movement
 * channels, and packs these with the distance from the open border into one 32-bit colour. The
 * wave's own settings go into a CWarpParameters object, filled with defaults and then overridden
 * by the text of a "wavewarp" point. The border walk must run before anything is sized by vertex
 * count, since it can add vertices.
 */
#include "core/PropertyText.h"
#include "mesh/MeshAdjacency.h"
#include "mesh/MeshGeometry.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <strings.h>

namespace
{
// Without a wave description the period follows the mesh's width, but a
// narrow mesh would ripple too fast: below this it is raised, and the slope
// lowered to keep the motion gentle.
constexpr float kMinDefaultPeriod = 6.0f;
// A root 10 wide gets a period of 15. One 3 wide would get 4.5, which is under the minimum and is
// raised to 6; the switch lies at a width of 4.
constexpr float kPeriodPerWidth = 1.5f;
constexpr float kDefaultSlope = 0.13f;
constexpr float kNarrowSlope = 0.05f;
constexpr float kDefaultWaveSpeed = 4.0f;

enum class LockType
{
    None,
    Edge,
    Centre,
};

// Decides how SampleVolume tests a vertex. A Nowhere volume reaches no vertex, yet it stays in the
// list and still makes the node count as warped.
enum class VolumeShape
{
    Everywhere, // a plain text volume: t = 0 for every vertex
    Box,
    Sphere,
    Cylinder,
    Nowhere,
};

// One "warp" attach point made ready for sampling. It borrows the attach point, so the list must
// not outlive the node's points.
struct WarpVolume
{
    VolumeShape m_Shape = VolumeShape::Everywhere;
    const CAttachPoint* m_pPoint = nullptr;
    // Takes a node-space position into the volume's own space.
    CXForm m_Inverse;
    // The amounts at t = 0 and t = 1. The first lies within 0 to 1; the second is only kept from
    // being negative.
    float m_In = 0.0f;
    float m_Out = 0.0f;
    float m_Tangent = 0.0f;
};

// SampleVolume casts by shape without checking, so each shape is given out only after dynamic_cast
// proves the object's class. A point whose type and class disagree reaches nothing. Types not
// listed here count as plain text volumes.
VolumeShape ShapeOf(const CAttachPoint& point)
{
    switch (point.m_AttachType)
    {
    case AttachTypes::kBox:
        return dynamic_cast<const CBoxAttachment*>(&point) ? VolumeShape::Box
                                                           : VolumeShape::Nowhere;
    case AttachTypes::kSphere:
        return dynamic_cast<const CSphereAttachment*>(&point) ? VolumeShape::Sphere
                                                              : VolumeShape::Nowhere;
    case AttachTypes::kCylinder:
        return dynamic_cast<const CCylinderAttachment*>(&point) ? VolumeShape::Cylinder
                                                                : VolumeShape::Nowhere;
    case AttachTypes::kCone:
    case AttachTypes::kConvex:
        return VolumeShape::Nowhere;
    default:
        return VolumeShape::Everywhere;
    }
}

// A direction in the volume's space turned into the node's, unit length;
// zero stays zero.
CVector3 TurnedDirection(const CAttachPoint& point, const CVector3& local)
{
    if (local.LengthSquared() == 0.0f)
        return {0.0f, 0.0f, 0.0f};
    return Vec3Normalized(point.m_Matrix.RotateVector(local));
}

// The volume's parameter t and direction d at node-space position p; false
// when the volume does not reach p.
bool SampleVolume(const WarpVolume& volume, const CVector3& p, float& t, CVector3& d)
{
    // Both outputs are set before any return, so a text volume gives t = 0 and no direction, which
    // makes its amount simply m_In.
    t = 0.0f;
    d = {0.0f, 0.0f, 0.0f};
    if (volume.m_Shape == VolumeShape::Everywhere)
        return true;
    if (volume.m_Shape == VolumeShape::Nowhere)
        return false;
    // The shapes are described in the attach point's own frame, so the vertex is brought there
    // rather than the shape into the node.
    const CVector3 q = volume.m_Inverse.TransformPoint(p);
    switch (volume.m_Shape)
    {
    case VolumeShape::Box:
    {
        const CBox& box = static_cast<const CBoxAttachment*>(volume.m_pPoint)->m_Box;
        if (!box.ContainsPoint(q))
            return false;
        // t climbs from the box's bottom to its top: with z from 2 to 6, a point at z = 3 gets
        // 0.25. A box without height gives 0 instead of dividing by zero.
        const float height = box.max.z - box.min.z;
        t = height != 0.0f ? (q.z - box.min.z) / height : 0.0f;
        // The matrix row is the box's z axis already expressed in node space, so it needs no
        // turning, only unit length.
        d = Vec3Normalized(volume.m_pPoint->m_Matrix.Row(2));
        return true;
    }
    case VolumeShape::Sphere:
    {
        const float r = static_cast<const CSphereAttachment*>(volume.m_pPoint)->m_Radius;
        const float length2 = q.LengthSquared();
        // Comparing squares spares the root for vertices outside; a vertex exactly on the surface
        // is still inside.
        if (length2 > r * r)
            return false;
        const float length = std::sqrt(length2);
        t = r != 0.0f ? length / r : 0.0f;
        // The direction points outward from the centre. At the centre itself there is none, and
        // dividing by the length would fail, so it stays zero.
        d = length > 0.0f ? TurnedDirection(*volume.m_pPoint, q * (1.0f / length))
                          : CVector3{0.0f, 0.0f, 0.0f};
        return true;
    }
    case VolumeShape::Cylinder:
    {
        const auto* cylinder = static_cast<const CCylinderAttachment*>(volume.m_pPoint);
        const float r = cylinder->m_Radius;
        const float across2 = q.x * q.x + q.y * q.y;
        // The cylinder stands on its own origin: z runs from 0 to m_Height, not half the height to
        // either side.
        if (across2 > r * r || q.z < 0.0f || q.z > cylinder->m_Height)
            return false;
        const float across = std::sqrt(across2);
        // Here t measures the distance from the axis, 0 on it and 1 at the wall, and the height
        // plays no part. The direction is therefore purely radial.
        t = r != 0.0f ? across / r : 0.0f;
        d = across > 0.0f
                ? TurnedDirection(*volume.m_pPoint, CVector3{q.x / across, q.y / across, 0.0f})
                : CVector3{0.0f, 0.0f, 0.0f};
        return true;
    }
    default:
        return false;
    }
}

void CollectVolumes(const CShadedMesh& node, std::vector<WarpVolume>& volumes)
{
    std::vector<uint32_t> indices;
    node.CollectAttachPointsByName("warp", indices, false);
    for (uint32_t index : indices)
    {
        const CAttachPoint* point = node.GetAttachPoint(int32_t(index));
        const char* text = node.GetAttachPointText(int32_t(index));
        WarpVolume volume;
        volume.m_pPoint = point;
        volume.m_Shape = ShapeOf(*point);
        // The sign is dropped before the clamp, so "in" of -0.5 counts as 0.5.
        volume.m_In = std::clamp(std::fabs(ReadPropertyFloat(text, "in", 0.0f)), 0.0f, 1.0f);
        // Not capped at 1: with "in" 0, "out" 2 and no tangent, the channels reach their full 1
        // already at t = 0.5 and stay there.
        volume.m_Out = std::fabs(ReadPropertyFloat(text, "out", 0.0f));
        volume.m_Tangent = std::clamp(ReadPropertyFloat(text, "tangent", 0.0f), 0.0f, 1.0f);
        // A copy is inverted in place, so the attach point keeps its matrix. Shapes without bounds
        // never use the inverse and skip the inversion.
        volume.m_Inverse = point->m_Matrix;
        if (volume.m_Shape != VolumeShape::Everywhere && volume.m_Shape != VolumeShape::Nowhere &&
            !volume.m_Inverse.Invert())
        {
            // A flattened volume encloses nothing.
            DebugPrintf("CShadedMesh: warp volume %u of node %s has a flat matrix; it moves "
                        "no vertex\n",
                        unsigned(index), node.GetName());
            volume.m_Shape = VolumeShape::Nowhere;
        }
        // Volumes that reach nothing are kept too, because the caller takes an empty list to mean
        // that the node has no warp at all.
        volumes.push_back(volume);
    }
}

// The three channels of the vertex at p: the smallest each volume that
// reaches it gives, (0, 0, 0) when none does.
CVector3 CombineVolumes(const std::vector<WarpVolume>& volumes, const CVector3& p)
{
    // Marks whether result holds a volume's value yet. Taking the minimum with the starting zeros
    // would make every vertex 0.
    bool reached = false;
    CVector3 result = {0.0f, 0.0f, 0.0f};
    for (const WarpVolume& volume : volumes)
    {
        float t = 0.0f;
        CVector3 d;
        if (!SampleVolume(volume, p, t, d))
            continue;
        // A linear blend between the two amounts: in 0.2, out 1 and t 0.5 give 0.6.
        const float amount = volume.m_In + (volume.m_Out - volume.m_In) * t;
        // The tangent setting lowers movement along d and keeps it across d. With amount 0.6,
        // tangent 1 and t 0.5, base and side are both 0.3; for d = (1, 0, 0) the channels become
        // 0.3, 0.6 and 0.6.
        const float base = (1.0f - volume.m_Tangent * t) * amount;
        const float side = amount * volume.m_Tangent * t;
        CVector3 c;
        for (int i = 0; i < 3; ++i)
            c[i] = std::clamp(base + side * (1.0f - std::fabs(d[i])), 0.0f, 1.0f);
        // Overlapping volumes are combined channel by channel, so a further volume can hold a
        // vertex back but never free it.
        if (!reached)
            result = c;
        else
            result = {std::min(result.x, c.x), std::min(result.y, c.y), std::min(result.z, c.z)};
        reached = true;
    }
    return result;
}

// Each vertex's distance from the nearest vertex of the surface's open
// border; all 0 when the surface is closed.
std::vector<float> ComputeBorderDistances(CMeshGeometry& geometry)
{
    // Building the adjacency may add vertices (connectivity repair).
    geometry.BuildAdjacency();
    const int32_t vertices = geometry.GetVertexCount();
    std::vector<float> distances(size_t(std::max(vertices, 0)), 0.0f);
    CMeshAdjacency* adjacency = geometry.GetAdjacency();
    std::vector<CVector3> border;
    const size_t maxSteps = size_t(adjacency->GetHalfEdgeCount());
    for (int32_t v = 0; v < vertices; ++v)
    {
        // A vertex no face uses is on no surface. Whether the half-edge kept
        // for a vertex is itself a border edge depends only on face order, so
        // such a vertex is on the border like one whose walk reaches it.
        const MeshHalfEdge* start = adjacency->GetVertexEdge(v);
        if (start == nullptr)
            continue;
        // A negative twin marks a half-edge with no neighbouring face. Otherwise the walk takes
        // its first step here, since the loop ends as soon as it stands on start.
        bool open = start->m_Twin < 0;
        const MeshHalfEdge* e = open ? start : adjacency->RotateBack(start);
        // A malformed pairing may never lead back to start.
        for (size_t steps = 0; e != start && steps <= maxSteps; ++steps)
        {
            // The walk round the vertex ran into a gap, so its faces do not form a closed ring.
            if (e == nullptr || e->m_Twin < 0)
            {
                open = true;
                break;
            }
            e = adjacency->RotateBack(e);
        }
        if (open)
        {
            CVector3 p;
            geometry.GetPosition(v, p);
            border.push_back(p);
        }
    }
    geometry.ReleaseAdjacency();
    // The caller finds a largest distance of 0 in this case and stores 0 in every alpha.
    if (border.empty())
        return distances;
    // Each vertex is compared with every border vertex, so the cost grows with the product of both
    // counts. Border vertices get 0, and a vertex no face uses is measured as well.
    for (int32_t v = 0; v < vertices; ++v)
    {
        CVector3 p;
        geometry.GetPosition(v, p);
        float nearest2 = std::numeric_limits<float>::max();
        for (const CVector3& b : border)
            nearest2 = std::min(nearest2, (p - b).LengthSquared());
        distances[size_t(v)] = std::sqrt(nearest2);
    }
    return distances;
}

uint32_t PackChannel(float value)
{
    // Truncated toward zero, then clamped; NaN becomes 0.
    const float scaled = value * 255.0f;
    // Written as a negated test because comparisons with NaN are false; NaN must not reach the
    // integer conversion, whose result would be undefined.
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255u : uint32_t(scaled);
}
} // namespace

void CShadedMesh::ComputeWarpAttributes()
{
    // A node without geometry still gets its flag and parameters; only the work on vertices is
    // skipped.
    CMeshGeometry* geometry = GetGeometry();
    SetWarpParameters(nullptr);
    if (geometry != nullptr)
        geometry->m_Colours.clear();

    std::vector<WarpVolume> volumes;
    CollectVolumes(*this, volumes);
    if (volumes.empty())
    {
        m_nFlags &= ~kNodeHasWarp;
        return;
    }
    m_nFlags |= kNodeHasWarp;

    // Filled aside and handed to the node at the very end, when its fields are complete.
    auto parameters = std::make_unique<CWarpParameters>();
    CWarpParameters& w = *parameters;
    w.m_Direction1 = {1.0f, 0.0f, 0.0f};
    w.m_Direction2 = {0.0f, 1.0f, 0.0f};
    // The width comes from the root's box, not this node's, so nodes under one root share the same
    // default period. m_pRoot must be set here.
    const CBox& rootBounds = m_pRoot->m_BoundingBox;
    w.m_WavePeriod = kPeriodPerWidth * (rootBounds.max.x - rootBounds.min.x);
    w.m_MaxSlope = kDefaultSlope;
    if (w.m_WavePeriod < kMinDefaultPeriod)
    {
        w.m_WavePeriod = kMinDefaultPeriod;
        w.m_MaxSlope = kNarrowSlope;
    }
    w.m_WaveSpeed = kDefaultWaveSpeed;
    w.m_InvWavePeriod = 1.0f / w.m_WavePeriod;

    // The border walk repairs the connectivity first, which may add vertices;
    // every vertex of the repaired geometry then gets its channels and colour.
    std::vector<float> border;
    if (geometry != nullptr)
        border = ComputeBorderDistances(*geometry);
    // Counted only after the border walk, so channels, distances and colours all have one entry
    // per vertex.
    const int32_t vertices = geometry != nullptr ? geometry->GetVertexCount() : 0;
    std::vector<CVector3> channels(size_t(std::max(vertices, 0)));
    for (int32_t v = 0; v < vertices; ++v)
    {
        CVector3 p;
        geometry->GetPosition(v, p);
        channels[size_t(v)] = CombineVolumes(volumes, p);
    }
    // The largest border distance, used to scale the alpha channel. It is stored because alpha
    // holds only the fraction distance / range.
    float range = 0.0f;
    for (float distance : border)
        range = std::max(range, distance);
    w.m_BorderRange = range;

    LockType lock = LockType::None;
    float lockAmount = 0.0f;
    float lockScale = 0.0f;
    // When this point exists, its text replaces the default directions, speed, period and slope
    // together; none of the values above is kept.
    const CAttachPoint* wave = FindStringAttachPoint("wavewarp");
    if (wave != nullptr)
    {
        const char* text = static_cast<const CStringAttach*>(wave)->m_Text.c_str();
        w.m_Direction1 = Vec3Normalized(ReadPropertyVector3(text, "warp_direction1"));
        w.m_Direction2 = Vec3Normalized(ReadPropertyVector3(text, "warp_direction2"));
        w.m_WaveSpeed = ReadPropertyFloat(text, "wavespeed", 0.0f);
        w.m_WavePeriod = ReadPropertyFloat(text, "default_period", 0.0f);
        w.m_MaxSlope = ReadPropertyFloat(text, "max_slope", 0.0f);
        // A period that is zero or negative gets an inverse of 0 rather than a division by zero.
        w.m_InvWavePeriod = w.m_WavePeriod > 0.0f ? 1.0f / w.m_WavePeriod : 0.0f;
        lockAmount = ReadPropertyFloat(text, "LockAmount", 0.0f);
        const float lockDistance = ReadPropertyFloat(text, "LockDist", 0.0f);
        // A LockDist of 4 gives 0.25, so a vertex 2 from the border is halfway. Zero or negative
        // distances make f 0 at every vertex below.
        lockScale = lockDistance > 0.0f ? 1.0f / lockDistance : lockDistance;
        const char* type = GetPropertyString(text, "LockType", false, false, nullptr);
        if (type != nullptr && strcasecmp(type, "Edge") == 0)
            lock = LockType::Edge;
        else if (type != nullptr && strcasecmp(type, "Center") == 0)
            lock = LockType::Centre;
    }

    w.m_ColourScale = 1.0f;
    w.m_InvColourScale = 1.0f;
    w.m_ChannelScale[0] = w.m_ChannelScale[1] = w.m_ChannelScale[2] = 1.0f;

    if (geometry != nullptr)
    {
        geometry->m_Colours.assign(size_t(vertices), 0);
        for (int32_t v = 0; v < vertices; ++v)
        {
            const float distance = border[size_t(v)];
            CVector3 c = channels[size_t(v)] * w.m_InvColourScale;
            // Runs from 0 on the border to 1 at LockDist and beyond.
            const float f = std::clamp(distance * lockScale, 0.0f, 1.0f);
            // Edge scales the movement by lockAmount on the border and by 1 inside; Centre does
            // the reverse. With lockAmount 0.2 and f 0.25 the factors are 0.4 and 0.8.
            if (lock == LockType::Edge)
                c = c * (lockAmount + f * (1.0f - lockAmount));
            else if (lock == LockType::Centre)
                c = c * (f * (lockAmount - 1.0f) + 1.0f);
            // Border vertices get 0 and the farthest vertex 255.
            const uint32_t alpha = range > 0.0f ? PackChannel(distance / range) : 0u;
            // Alpha takes the top byte, then x, y and z downward: channels (1, 0.5, 0) with alpha
            // 0 pack to 0x00FF7F00.
            geometry->m_Colours[size_t(v)] =
                alpha << 24 | PackChannel(c.x) << 16 | PackChannel(c.y) << 8 | PackChannel(c.z);
        }
    }
    SetWarpParameters(std::move(parameters));
}
