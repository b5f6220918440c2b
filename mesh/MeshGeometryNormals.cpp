// The unit-direction table of mesh normals, and the geometry operations that
// compute and rebuild normals, transform the geometry, manage its UV sets,
// compare corners and edges, and measure it.
#include "mesh/MeshGeometry.h"

#include "core/Random.h"
#include "core/math/Geometry.h"
#include "core/math/Matrix4.h"
#include "core/math/Orientation.h"
#include "core/math/XForm.h"
#include "mesh/FaceTextureCoordinates.h"
#include "mesh/GeometrySections.h"
#include "mesh/MeshAdjacency.h"
#include "mesh/UVSet.h"

#include <array>
#include <cfloat>
#include <cmath>

namespace
{
// The table is worked out in double and rounded to float once, when an entry is stored, which
// keeps accumulated error out of the entries.
struct DVec
{
    double x, y, z;
};

// Weighted sum a * sa + b * sb; with weights 1 and -1 it serves as a subtraction.
DVec Add(DVec a, DVec b, double sa, double sb)
{
    return {a.x * sa + b.x * sb, a.y * sa + b.y * sb, a.z * sa + b.z * sb};
}

double Dot(DVec a, DVec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The vector must not be zero, as the length is divided by without a test.
DVec Unit(DVec v)
{
    const double len = std::sqrt(Dot(v, v));
    return {v.x / len, v.y / len, v.z / len};
}

// Interpolation of unit vectors along the great circle through them.
DVec Slerp(DVec a, DVec b, double t)
{
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos would
    // answer NaN.
    const double angle = std::acos(std::clamp(Dot(a, b), -1.0, 1.0));
    // For coinciding vectors the sine below would be zero and the division meaningless.
    if (angle < 1e-12)
        return a;
    const double s = std::sin(angle);
    // The two weights keep the result at unit length. Halfway across 60 degrees both are sin 30 /
    // sin 60, about 0.577, and the sum of the two vectors is about 1.732 long, which multiplies
    // back to 1.
    return Add(a, b, std::sin((1.0 - t) * angle) / s, std::sin(t * angle) / s);
}

// The icosahedron's faces divided at frequency 16 on the sphere; each small
// triangle's outward flat normal is one entry. Stored normal indices refer
// to this exact order.
std::array<CVector3, CMeshGeometry::kUnitDirectionCount> BuildUnitDirections()
{
    constexpr double kPi = 3.14159265358979323846;
    // Height and radius of the two rings of five vertices. Since 1/5 + 4/5 = 1, the ring vertices
    // lie on the unit sphere like the two poles.
    const double h = 1.0 / std::sqrt(5.0), r = 2.0 / std::sqrt(5.0);
    DVec L[5], U[5];
    for (int k = 0; k < 5; ++k)
    {
        // The upper ring is turned by half a step against the lower: for k = 1 the angles are 72
        // and 108 degrees.
        const double lower = 72.0 * k * kPi / 180.0, upper = (72.0 * k + 36.0) * kPi / 180.0;
        L[k] = {r * std::cos(lower), -h, r * std::sin(lower)};
        U[k] = {r * std::cos(upper), h, r * std::sin(upper)};
    }
    const DVec S = {0.0, -1.0, 0.0}, N = {0.0, 1.0, 0.0};
    // Both the order of the faces and the order of corners within a face decide which index a
    // direction gets. Face f fills the 256 entries from f * 256, so face 5 starts at 1280;
    // swapping two rows or corners would change the meaning of stored indices.
    const DVec faces[20][3] = {
        {S, L[0], L[1]},    {S, L[1], L[2]},    {S, L[2], L[3]},    {S, L[3], L[4]},
        {S, L[4], L[0]},    {L[0], U[4], U[0]}, {L[1], U[0], U[1]}, {L[2], U[1], U[2]},
        {L[3], U[2], U[3]}, {L[4], U[3], U[4]}, {U[0], L[1], L[0]}, {U[1], L[2], L[1]},
        {U[2], L[3], L[2]}, {U[3], L[4], L[3]}, {U[4], L[0], L[4]}, {N, U[1], U[0]},
        {N, U[2], U[1]},    {N, U[3], U[2]},    {N, U[4], U[3]},    {N, U[0], U[4]}};
    // Dividing at 16 gives 16 * 16 = 256 triangles per face, and 20 * 256 = 5120 fills the table
    // exactly. The two constants must agree, or the writes would run past the array or leave
    // entries unset.
    constexpr int kFrequency = 16;
    std::array<CVector3, CMeshGeometry::kUnitDirectionCount> table;
    size_t entry = 0;
    for (const auto& face : faces)
    {
        const DVec A = face[0], B = face[1], C = face[2];
        // Grid point i of row k. Row 0 is corner A alone and row 16 is the side from B to C, so
        // P(16, 0) is B and P(16, 16) is C.
        const auto P = [&](int k, int i) -> DVec
        {
            // Row 0 has a single point, and i / k below would be 0 / 0.
            if (k == 0)
                return A;
            const double t = double(k) / kFrequency;
            return Slerp(Slerp(A, B, t), Slerp(A, C, t), double(i) / k);
        };
        const auto Emit = [&](DVec a, DVec b, DVec c)
        {
            const DVec e1 = Add(b, a, 1.0, -1.0), e2 = Add(c, a, 1.0, -1.0);
            DVec n = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z,
                      e1.x * e2.y - e1.y * e2.x};
            // The sum of the corners points the same way as their mean, and only the sign of the
            // dot product is used, so no division by 3 is needed.
            const DVec centre = Add(Add(a, b, 1.0, 1.0), c, 1.0, 1.0);
            // Turns the normal outward whatever the winding of the triangle, so the corner order
            // in the face list affects only the numbering.
            if (Dot(n, centre) < 0.0)
                n = {-n.x, -n.y, -n.z};
            n = Unit(n);
            table[entry++] = {float(n.x), float(n.y), float(n.z)};
        };
        for (int k = 0; k < kFrequency; ++k)
        {
            // Row k yields 2k + 1 triangles, upright and inverted in turn, so it starts k * k
            // entries into the face. Upright triangle m is at offset 2m and the inverted one after
            // it at 2m + 1: face 2, row 3, inverted triangle 1 is entry 512 + 9 + 3 = 524.
            for (int m = 0; m <= k; ++m)
            {
                Emit(P(k, m), P(k + 1, m), P(k + 1, m + 1));
                // The last upright triangle of a row has no inverted neighbour, since P(k, m + 1)
                // would lie outside the row.
                if (m < k)
                    Emit(P(k, m), P(k + 1, m + 1), P(k, m + 1));
            }
        }
    }
    return table;
}

// Built on first use and then shared. A function-local static is initialised once even with
// several threads, and it works for callers that run during static initialisation.
const std::array<CVector3, CMeshGeometry::kUnitDirectionCount>& UnitDirections()
{
    static const auto table = BuildUnitDirections();
    return table;
}

// Multiplies a row vector by the upper 3 x 3 part. Row 3 is left out, so a translation held there
// does not shift a direction.
CVector3 RotateRow(const CMatrix4& m, const CVector3& v)
{
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}
} // namespace

// The index is clamped, so kNoNormal gives the last entry and not a zero vector. Code that must
// tell "no normal" apart has to test before calling, as GetNormal does.
const CVector3& CMeshGeometry::GetUnitDirection(int32_t index)
{
    return UnitDirections()[size_t(std::clamp(index, 0, kUnitDirectionCount - 1))];
}

const CVector3& CMeshGeometry::GetRandomUnitDirection()
{
    return UnitDirections()[size_t(EngineRand() % kUnitDirectionCount)];
}

uint16_t CMeshGeometry::FindNearestUnitDirection(const CVector3& direction)
{
    const auto& table = UnitDirections();
    float best = FLT_MAX;
    uint16_t found = 0xFFFF;
    // The distance written out rather than through the vector's operators:
    // the same arithmetic in the same order, but building or turning
    // geometry asks this for every normal, and unoptimised builds called out
    // for each of the 5120 differences.
    const float x = direction.x, y = direction.y, z = direction.z;
    for (size_t i = 0; i < table.size(); ++i)
    {
        const float dx = table[i].x - x;
        const float dy = table[i].y - y;
        const float dz = table[i].z - z;
        const float d = dx * dx + dy * dy + dz * dz;
        // The strict comparison keeps the earliest entry on a tie. With a NaN component every
        // distance is NaN, the test fails throughout and found keeps 0xFFFF.
        if (d < best)
        {
            best = d;
            found = uint16_t(i);
        }
    }
    return found;
}

// Fills one normal per face and frame, frame after frame. Entry f * F + face belongs to frame f,
// so the first F entries are those of frame 0.
void CMeshGeometry::ComputeFaceNormals()
{
    const size_t faces = size_t(m_FaceCount), vertices = size_t(m_VertexCount);
    m_FaceNormals.assign(faces * size_t(m_FrameCount), CVector3{1.0f, 0.0f, 0.0f});
    for (int32_t f = 0; f < m_FrameCount; ++f)
    {
        const size_t base = size_t(f) * vertices;
        for (size_t face = 0; face < faces; ++face)
        {
            CVector3 p[3];
            // Face indices count within one frame; adding the base moves them to frame f of the
            // position array.
            for (int32_t c = 0; c < 3; ++c)
                GetPosition(int32_t(base + m_FaceIndices[face * 3 + size_t(c)]), p[c]);
            // The second edge comes first in the product, so the normal faces the side from which
            // the corners run clockwise. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,-1).
            CVector3 n = Vec3Cross(p[2] - p[0], p[1] - p[0]);
            n.Normalize();
            m_FaceNormals[size_t(f) * faces + face] = n;
        }
    }
}

// Sums the normals of the faces around each vertex, weighted by the face's angle there, and stores
// the nearest table index per vertex and frame. Face indices must be below the vertex count,
// because the sums are indexed without a check.
void CMeshGeometry::ComputeVertexNormals()
{
    if (m_FaceCount == 0)
        return;
    const size_t faces = size_t(m_FaceCount), vertices = size_t(m_VertexCount);
    // Face normals already present are reused on their size alone. After positions are edited,
    // ReleaseFaceNormals must be called first, or the old normals go into the sums.
    if (m_FaceNormals.size() < faces * size_t(m_FrameCount))
        ComputeFaceNormals();
    m_VertexNormals.assign(vertices * size_t(m_FrameCount), 0);
    std::vector<CVector3> sums;
    for (int32_t f = 0; f < m_FrameCount; ++f)
    {
        const size_t base = size_t(f) * vertices;
        sums.assign(vertices, CVector3{0.0f, 0.0f, 0.0f});
        for (size_t face = 0; face < faces; ++face)
        {
            const uint16_t* v = &m_FaceIndices[face * 3];
            CVector3 p[3];
            for (int32_t c = 0; c < 3; ++c)
                GetPosition(int32_t(base + v[c]), p[c]);
            const CVector3& n = m_FaceNormals[size_t(f) * faces + face];
            for (int32_t c = 0; c < 3; ++c)
            {
                // The angle weight makes the result independent of how a flat side is cut: a
                // square corner split by a diagonal adds 45 + 45 degrees, the same as one uncut
                // corner of 90.
                const float angle =
                    AngleBetweenVectors(p[(c + 1) % 3] - p[c], p[(c + 2) % 3] - p[c]);
                sums[v[c]] += n * angle;
            }
        }
        for (size_t v = 0; v < vertices; ++v)
        {
            sums[v].Normalize();
            m_VertexNormals[base + v] = FindNearestUnitDirection(sums[v]);
        }
    }
}

// A border edge, or one asked about without adjacency, counts as hard. A negative threshold
// selects smoothing groups, otherwise the angle between the two face normals decides, in the unit
// AngleBetweenVectors uses.
bool CMeshGeometry::EdgeIsSmooth(const MeshHalfEdge* edge, float angleThreshold)
{
    if (!edge || edge->m_Twin < 0 || !m_pAdjacency)
        return false;
    const MeshHalfEdge* twin = m_pAdjacency->GetHalfEdge(edge->m_Twin);
    if (!twin)
        return false;
    const size_t a = size_t(edge->m_Face), b = size_t(twin->m_Face);
    if (angleThreshold < 0.0f)
    {
        if (a >= m_SmoothingGroups.size() || b >= m_SmoothingGroups.size())
            return false;
        // One common bit is enough: masks 3 and 6 share bit 2 and are smooth. A face with mask 0
        // is hard against every neighbour.
        return (m_SmoothingGroups[a] & m_SmoothingGroups[b]) != 0;
    }
    // Face numbers index the normals directly, so the angle test looks at frame 0.
    if (a >= m_FaceNormals.size() || b >= m_FaceNormals.size())
        return false;
    // The comparison is strict, so a threshold of 0 makes even coplanar faces hard.
    return AngleBetweenVectors(m_FaceNormals[a], m_FaceNormals[b]) < angleThreshold;
}

// Groups the corners around each vertex into normals, one for every run of faces joined by smooth
// edges. It sets up the numbering, corner references and records only: m_NormalDirections is left
// empty, and GetNormal answers the zero vector until directions are filled in, as
// SetConstantNormal does.
void CMeshGeometry::BuildNormals(float angleThreshold)
{
    if (m_FaceCount == 0)
        return;
    // Must come first: it can add vertices and change face indices, which the records below copy,
    // and EdgeIsSmooth needs the adjacency.
    BuildAdjacency();
    if (m_FaceNormals.size() < size_t(m_FaceCount))
        ComputeFaceNormals();
    m_NormalRecords.clear();
    m_NormalDirections.clear();
    // kNoNormal also serves as the mark for corners not yet visited.
    m_CornerNormals.assign(size_t(m_FaceCount) * 3, kNoNormal);
    m_CornerRefs.clear();
    m_CornerRefs.reserve(size_t(m_FaceCount) * 3);
    m_NormalCount = 0;
    CMeshAdjacency& adjacency = *m_pAdjacency;
    for (int32_t face = 0; face < m_FaceCount; ++face)
    {
        for (int32_t corner = 0; corner < 3; ++corner)
        {
            if (m_CornerNormals[size_t(face) * 3 + size_t(corner)] != kNoNormal)
                continue;
            const uint16_t n = uint16_t(m_NormalRecords.size());
            MeshNormalRecord record;
            record.m_Vertex = GetFaceVertex(face, corner);
            record.m_First = int32_t(m_CornerRefs.size());
            // Claims a corner only if it is still free, so it belongs to one normal and appears
            // once in the references. A reference holds face * 4 + corner: face 10, corner 2 is
            // 42, and 42 / 4 and 42 % 4 give them back.
            const auto visit = [&](const MeshHalfEdge* e)
            {
                const int32_t c = adjacency.CornerOf(e);
                uint16_t& slot = m_CornerNormals[size_t(e->m_Face) * 3 + size_t(c)];
                if (slot == kNoNormal)
                {
                    slot = n;
                    m_CornerRefs.push_back(e->m_Face * 4 + c);
                }
            };
            MeshHalfEdge* start = adjacency.GetCornerEdge(face, corner);
            // A malformed mesh may pair edges so that a walk never returns
            // to its start: no walk is longer than the half-edges.
            size_t steps = size_t(adjacency.GetHalfEdgeCount());
            bool closed = false;
            // Walks forward around the vertex until a hard edge stops it. Coming back to the start
            // means the whole fan is smooth and no second walk is needed.
            for (MeshHalfEdge* e = start; e && steps > 0; --steps)
            {
                visit(e);
                if (!EdgeIsSmooth(e, angleThreshold))
                    break;
                e = adjacency.RotateForward(e);
                if (e == start)
                {
                    closed = true;
                    break;
                }
            }
            // After a hard edge, the smooth faces on the other side of the start are still
            // unclaimed, and this walk collects them. It visits the start again, which visit
            // ignores. Both walks draw on the same step budget.
            for (MeshHalfEdge* e = start; !closed && e && steps > 0; --steps)
            {
                visit(e);
                // Going back crosses the edge before this corner in its face, so that edge is
                // tested and not e itself.
                if (!EdgeIsSmooth(adjacency.GetHalfEdge(e->m_Prev), angleThreshold))
                    break;
                e = adjacency.RotateBack(e);
                if (e == start)
                    break;
            }
            record.m_End = int32_t(m_CornerRefs.size());
            m_NormalRecords.push_back(record);
        }
    }
    m_NormalCount = int32_t(m_NormalRecords.size());
}

void CMeshGeometry::SetConstantNormal(const CVector3& direction)
{
    CVector3 unit = direction;
    unit.Normalize();
    const uint16_t d = FindNearestUnitDirection(unit);
    // The negative threshold groups corners by smoothing group. This has to run before the arrays
    // are filled, since it sets the normal count and may raise the vertex count.
    BuildNormals(-1.0f);
    // BuildNormals returns at once without faces, leaving the old counts, so nothing is filled
    // here either.
    if (m_FaceCount == 0)
        return;
    m_NormalDirections.assign(size_t(m_NormalCount) * size_t(m_FrameCount), d);
    m_VertexNormals.assign(size_t(m_VertexCount) * size_t(m_FrameCount), d);
}

void CMeshGeometry::TransformByInverse(const CXForm& transform)
{
    CMatrix4 inverse = transform.GetMatrix4();
    inverse.Invert(0.0);
    // Covers the positions of all frames, as the array holds them one after another.
    for (CVector3& p : m_Positions)
    {
        CVector3 out;
        p.TransformPoint(inverse, out);
        p = out;
    }
    COrientation identity;
    identity.SetIdentity();
    // With a near-identity orientation the directions stay as they are, which avoids a search of
    // 5120 entries for each stored index.
    if (Matrix3NearlyEqual(transform.orientation, identity))
        return;
    // The turned direction is rounded to the nearest table entry again, so several turns in a row
    // can add up rounding, whereas the face normals below keep full float vectors.
    const auto turn = [&](uint16_t& index)
    { index = FindNearestUnitDirection(RotateRow(inverse, GetUnitDirection(index))); };
    for (uint16_t& index : m_NormalDirections)
        turn(index);
    for (CVector3& n : m_FaceNormals)
        n = RotateRow(inverse, n);
    for (uint16_t& index : m_VertexNormals)
        turn(index);
}

// Replaces a set that already has this number, contents included. Numbers skipped over become null
// entries: adding set 3 to an empty list makes four entries with 0 to 2 null. The set is sized for
// the face count at the time of the call.
void CMeshGeometry::AddUVSet(int32_t set, int32_t format, int32_t components, int32_t elementCount)
{
    if (set < 0 || set > 255)
        return;
    RemoveUVSet(set);
    if (m_UVSets.size() <= size_t(set))
        m_UVSets.resize(size_t(set) + 1);
    auto uv = std::make_unique<CUVSet>();
    uv->Init(format, components, m_FaceCount, elementCount);
    m_UVSets[size_t(set)] = std::move(uv);
}

void CMeshGeometry::RemoveUVSet(int32_t set)
{
    if (!GetUVSet(set))
        return;
    m_UVSets[size_t(set)].reset();
    // Only the removed entry itself is dropped from the end. Null entries before it stay, so the
    // list's size is not a count of sets.
    if (size_t(set) + 1 == m_UVSets.size())
        m_UVSets.pop_back();
}

// Works by section and not by face: a section counts as a whole when the UV page of its first face
// in set 0 matches. Without a section table nothing is added; the list is appended to and not
// cleared.
void CMeshGeometry::CollectFacesOfMaterial(int32_t material, std::vector<int32_t>& faces)
{
    if (m_FaceCount == 0)
        return;
    const int32_t sections = GetSectionCount();
    for (int32_t s = 0; s < sections; ++s)
    {
        if (GetSectionUVPage(s, 0) != material)
            continue;
        const int32_t first = GetSectionFirstFace(s), count = GetSectionFaceCount(s);
        for (int32_t f = first; f < first + count; ++f)
            faces.push_back(f);
    }
}

// Two corners are identical when they share the vertex, the normal direction and the element in
// every UV set present, so that one drawn vertex could serve both.
bool CMeshGeometry::CornersIdentical(int32_t faceA, int32_t cornerA, int32_t faceB, int32_t cornerB)
{
    if (GetFaceVertex(faceA, cornerA) != GetFaceVertex(faceB, cornerB))
        return false;
    // Without corner normals there is no normal to tell the corners apart.
    if (!m_CornerNormals.empty())
    {
        const int32_t na = GetFaceNormal(faceA, cornerA), nb = GetFaceNormal(faceB, cornerB);
        // Compares directions, not normal numbers: normals 4 and 9 match if both name the same
        // table entry. Corners without a usable normal both give -1 and match each other.
        const auto direction = [&](int32_t n) -> int32_t
        {
            if (n < 0 || n >= m_NormalCount || size_t(n) >= m_NormalDirections.size())
                return -1;
            return m_NormalDirections[size_t(n)];
        };
        if (direction(na) != direction(nb))
            return false;
    }
    for (const auto& set : m_UVSets)
    {
        if (set && !set->CornersShareElement(faceA, cornerA, faceB, cornerB))
            return false;
    }
    return true;
}

// True when nothing changes across the edge: UV pages agree in each set present, and the corners
// at both ends are identical in the two faces.
bool CMeshGeometry::EdgeIsContinuous(const MeshHalfEdge* edge)
{
    if (!edge || edge->m_Twin < 0 || !m_pAdjacency)
        return false;
    const MeshHalfEdge* twin = m_pAdjacency->GetHalfEdge(edge->m_Twin);
    const MeshHalfEdge* next = m_pAdjacency->GetHalfEdge(edge->m_Next);
    const MeshHalfEdge* twinNext = twin ? m_pAdjacency->GetHalfEdge(twin->m_Next) : nullptr;
    if (!twin || !next || !twinNext)
        return false;
    for (size_t set = 0; set < m_UVSets.size(); ++set)
    {
        // Tested apart from the corners, since equal elements on different pages would still be a
        // visible seam.
        if (m_UVSets[set] &&
            GetFaceUVPage(edge->m_Face, int32_t(set)) != GetFaceUVPage(twin->m_Face, int32_t(set)))
            return false;
    }
    // The twin runs the other way. If the edge goes from vertex 4 to 9, the twin goes from 9 to 4,
    // so vertex 4 is the corner of the twin's next edge and vertex 9 that of the twin itself.
    return CornersIdentical(edge->m_Face, CornerOf(edge), twinNext->m_Face, CornerOf(twinNext)) &&
           CornersIdentical(next->m_Face, CornerOf(next), twin->m_Face, CornerOf(twin));
}

CBox CMeshGeometry::GetBounds()
{
    CBox box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    if (m_VertexCount == 0 || m_Positions.empty())
        return box;
    // Starting from the first vertex keeps the origin out of the box unless the mesh reaches it.
    // Only frame 0 is measured.
    box.min = box.max = m_Positions[0];
    for (int32_t v = 1; v < m_VertexCount && size_t(v) < m_Positions.size(); ++v)
        box.AddPoint(m_Positions[size_t(v)]);
    return box;
}

CBox CMeshGeometry::GetTransformedBounds(const CXForm& transform, bool includeOrigin)
{
    CBox box;
    if (m_VertexCount == 0 || m_Positions.empty())
    {
        box.min = box.max = transform.position;
        return box;
    }
    // The origin meant here is that of the space transformed into, as the zero point is not passed
    // through the transform.
    if (includeOrigin)
        box.min = box.max = {0.0f, 0.0f, 0.0f};
    else
        box.min = box.max = transform.TransformPoint(m_Positions[0]);
    // Starts at vertex 0, unlike GetBounds, because with includeOrigin that vertex is not in the
    // box yet.
    for (int32_t v = 0; v < m_VertexCount && size_t(v) < m_Positions.size(); ++v)
        box.AddPoint(transform.TransformPoint(m_Positions[size_t(v)]));
    return box;
}

// The plain mean of the vertices of frame 0, not weighted by area. Vertices duplicated by a
// connectivity repair count again and pull the result towards them.
CVector3 CMeshGeometry::GetCentroid()
{
    CVector3 sum = {0.0f, 0.0f, 0.0f};
    if (m_VertexCount == 0 || m_Positions.size() < size_t(m_VertexCount))
        return sum;
    for (int32_t v = 0; v < m_VertexCount; ++v)
        sum += m_Positions[size_t(v)];
    return sum * (1.0f / float(m_VertexCount));
}

// Compares squared distances and takes one root at the end: squares 9 and 25 give 5. A mesh
// without vertices gives 0.
float CMeshGeometry::GetBoundingRadius(float x, float y, float z)
{
    const CVector3 centre = {x, y, z};
    float largest = 0.0f;
    for (int32_t v = 0; v < m_VertexCount && size_t(v) < m_Positions.size(); ++v)
        largest = std::max(largest, (m_Positions[size_t(v)] - centre).LengthSquared());
    return std::sqrt(largest);
}

void CMeshGeometry::InterpolateUV(int32_t face, float u, float v, int32_t set, float out[2])
{
    InterpolateFaceUV(*this, face, u, v, set, out);
}

int32_t CMeshGeometry::GetNeighbourFace(int32_t face, int32_t corner)
{
    return m_pAdjacency ? m_pAdjacency->GetNeighbourFace(face, corner) : -1;
}

// Pointers from this and the following calls must not be kept across BuildAdjacency, BuildNormals
// or ReleaseAdjacency, which destroy the adjacency they were taken from.
MeshHalfEdge* CMeshGeometry::GetHalfEdge(int32_t index)
{
    return m_pAdjacency ? m_pAdjacency->GetHalfEdge(index) : nullptr;
}

MeshHalfEdge* CMeshGeometry::GetVertexEdge(int32_t vertex)
{
    return m_pAdjacency ? m_pAdjacency->GetVertexEdge(vertex) : nullptr;
}

MeshHalfEdge* CMeshGeometry::GetCornerEdge(int32_t face, int32_t corner)
{
    return m_pAdjacency ? m_pAdjacency->GetCornerEdge(face, corner) : nullptr;
}

MeshHalfEdge* CMeshGeometry::RotateBack(const MeshHalfEdge* edge)
{
    return m_pAdjacency ? m_pAdjacency->RotateBack(edge) : nullptr;
}

MeshHalfEdge* CMeshGeometry::RotateForward(const MeshHalfEdge* edge)
{
    return m_pAdjacency ? m_pAdjacency->RotateForward(edge) : nullptr;
}

// Without adjacency the list is left as it was.
void CMeshGeometry::CollectFan(std::vector<MeshHalfEdge*>& list, MeshHalfEdge* start)
{
    if (m_pAdjacency)
        m_pAdjacency->CollectFan(list, start);
}

int32_t CMeshGeometry::CornerOf(const MeshHalfEdge* edge)
{
    return m_pAdjacency && edge ? m_pAdjacency->CornerOf(edge) : -1;
}
