/*
 * Breaks debug shapes down into line segments and hands them to the render context, which does the
 * drawing; nothing is kept here between calls but one table of unit circle points. Boxes, spheres
 * and frustums are worked out in local space and carried to the world by a transform before their
 * edges are joined. The larger shapes build on the smaller: axes and normals are made of arrows,
 * and box corners of segment ends. The shadow quad is the exception, a textured quad laid on a
 * sloping surface instead of lines.
 */
#include "render/DebugDrawing.h"

#include "core/math/Box.h"
#include "core/math/CameraView.h"
#include "core/math/XForm.h"
#include "mesh/GeometryBuffer.h"
#include "render/RenderContext.h"
#include "render/RenderableSource.h"

#include <array>
#include <cmath>
#include <numbers>

namespace
{
// The twelve edges of a box whose corner k has bit 0 for x, 1 for y and 2
// for z at the maximum.
constexpr int kBoxEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                  {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// Corner k takes the maximum on each axis whose bit is set, the numbering kBoxEdges relies on:
// corner 5 is (max x, min y, max z).
std::array<CVector3, 8> TransformedCorners(const CBox& box, const CXForm& xform)
{
    std::array<CVector3, 8> corners;
    for (int k = 0; k < 8; ++k)
    {
        const CVector3 local = {(k & 1) ? box.max.x : box.min.x, (k & 2) ? box.max.y : box.min.y,
                                (k & 4) ? box.max.z : box.min.z};
        corners[size_t(k)] = xform.TransformPoint(local);
    }
    return corners;
}

// The unit points of the sphere's three circles: circle k lies in the
// plane of coordinates k and k + 1. Built once.
const std::array<CVector3, 24>& SphereUnitPoints()
{
    static const std::array<CVector3, 24> points = []
    {
        std::array<CVector3, 24> out{};
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 8; ++i)
            {
                // Eight points lie 45 degrees apart. The end point is not stored; DrawDebugSphere
                // closes each circle by wrapping round to the first.
                const float angle = float(i) * 2.0f * std::numbers::pi_v<float> / 8.0f;
                float c[3] = {0.0f, 0.0f, 0.0f};
                c[k] = std::cos(angle);
                // The wrap makes circle 2 lie in the plane of z and x.
                c[(k + 1) % 3] = std::sin(angle);
                out[size_t(8 * k + i)] = {c[0], c[1], c[2]};
            }
        return out;
    }();
    return points;
}
} // namespace

void DrawDebugBox(CRenderContext& context, const CBox& box, uint32_t color)
{
    context.DrawDebugBox(box, color);
}

void DrawDebugOrientedBox(CRenderContext& context, const CBox& box, const CXForm& xform,
                          uint32_t color)
{
    context.DrawDebugOrientedBox(box, xform, color);
}

// Draws the given fraction of the segment from each end and leaves the middle open: 0.25 leaves
// half of it clear, and from 0.5 on the two parts meet.
void DrawDebugSegmentEnds(CRenderContext& context, const CVector3& from, const CVector3& to,
                          uint32_t color, float fraction)
{
    const CVector3 part = (to - from) * fraction;
    context.DrawLine(from, from + part, color);
    context.DrawLine(to - part, to, color);
}

void DrawDebugCross(CRenderContext& context, const CVector3& point, float halfSize, uint32_t color)
{
    context.DrawLine(point - CVector3{halfSize, 0.0f, 0.0f}, point + CVector3{halfSize, 0.0f, 0.0f},
                     color);
    context.DrawLine(point - CVector3{0.0f, halfSize, 0.0f}, point + CVector3{0.0f, halfSize, 0.0f},
                     color);
    context.DrawLine(point - CVector3{0.0f, 0.0f, halfSize}, point + CVector3{0.0f, 0.0f, halfSize},
                     color);
}

// u and v span the plane of the arc: angle 0 lies along u and a quarter turn along v. They are
// used as given, so only perpendicular unit vectors make a true circle. An end angle not above the
// start draws nothing.
void DrawDebugArc(CRenderContext& context, const CVector3& centre, const CVector3& u,
                  const CVector3& v, float radius, float startAngle, float endAngle, uint32_t color)
{
    // A span that is not a finite number would make the step count
    // meaningless (and its conversion undefined).
    const float span = endAngle - startAngle;
    if (!(endAngle > startAngle) || !std::isfinite(span))
        return;
    // Steps of at most 0.2, at least two. The step is the float nearest 0.2
    // (just above it) and the quotient is kept in double, so a span of
    // exactly 1 takes four steps. The bound keeps an enormous span from
    // drawing without end.
    const double steps = std::min(double(span) / double(0.2f), 1.0e5);
    // A span of 0.5 gives 2.5, cut to 2 steps; a span of 0.1 gives 0 and is raised to 2.
    const int32_t n = std::max(int32_t(steps), 2);
    const auto at = [&](int32_t i)
    {
        // Each angle is worked out from the start rather than added up, so rounding does not build
        // up and the last point falls at the end of the span.
        const float angle = startAngle + float(i) / float(n) * span;
        return centre + (u * std::cos(angle) + v * std::sin(angle)) * radius;
    };
    CVector3 previous = at(0);
    for (int32_t i = 1; i <= n; ++i)
    {
        const CVector3 point = at(i);
        context.DrawLine(previous, point, color);
        previous = point;
    }
}

// The shaft is direction times length, so a direction that is not a unit vector stretches it,
// while the head is sized by length alone.
void DrawDebugArrow(CRenderContext& context, const CVector3& origin, const CVector3& direction,
                    float length, uint32_t color)
{
    const CVector3 tip = origin + direction * length;
    context.DrawLine(origin, tip, color);
    CXForm head;
    head.SetIdentity();
    head.position = tip;
    // The head's frame is turned from the tip towards the origin, so its row 0 leads back along
    // the shaft and row 1 to the side. For a length of 12 each barb goes 2 back and 1 out.
    head.FaceTowards(origin, true);
    const CVector3 back = head.Row(0) * (length / 6.0f);
    const CVector3 side = head.Row(1) * (length / 12.0f);
    context.DrawLine(tip, tip + back + side, color);
    context.DrawLine(tip, tip + back - side, color);
}

void DrawDebugAxes(CRenderContext& context, const CXForm& xform, float length)
{
    // Opaque red, green and blue for rows 0, 1 and 2 of the transform.
    constexpr uint32_t kColors[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    for (int i = 0; i < 3; ++i)
        DrawDebugArrow(context, xform.position, xform.Row(i), length, kColors[i]);
}

// A quarter from each end of all twelve edges marks the corners and leaves the middle half of each
// edge open.
void DrawDebugBoxCorners(CRenderContext& context, const CBox& box, const CXForm& xform,
                         uint32_t color)
{
    const std::array<CVector3, 8> corners = TransformedCorners(box, xform);
    for (const auto& edge : kBoxEdges)
        DrawDebugSegmentEnds(context, corners[size_t(edge[0])], corners[size_t(edge[1])], color,
                             0.25f);
}

void DrawDebugSphere(CRenderContext& context, const CXForm& xform, float radius, uint32_t color)
{
    const std::array<CVector3, 24>& unit = SphereUnitPoints();
    std::array<CVector3, 24> points;
    // The radius is applied before the transform, so the circles turn and move with the transform.
    for (size_t i = 0; i < unit.size(); ++i)
        points[i] = xform.TransformPoint(unit[i] * radius);
    for (size_t k = 0; k < 3; ++k)
        for (size_t i = 0; i < 8; ++i)
            context.DrawLine(points[8 * k + i], points[8 * k + (i + 1) % 8], color);
}

void DrawDebugFrustum(CRenderContext& context, const CCameraView& camera, uint32_t color)
{
    CVector3 nearCorners[4];
    CVector3 farCorners[4];
    for (int n = 0; n < 4; ++n)
    {
        nearCorners[n] = camera.m_XForm.TransformPoint(camera.GetNearPlaneCorner(n));
        farCorners[n] = camera.m_XForm.TransformPoint(camera.GetFarPlaneCorner(n));
    }
    // Around each rectangle: corners 0, 1, 3, 2 (bit 0 the side, bit 1 top
    // or bottom).
    constexpr int kRing[4] = {0, 1, 3, 2};
    // Each turn draws one side of both rectangles and one edge joining them, twelve lines in all.
    // The sides follow the ring order, since going 0, 1, 2, 3 would cut across the diagonals; the
    // joining edges can take i directly because all four corners come up anyway.
    for (int i = 0; i < 4; ++i)
    {
        const int a = kRing[i];
        const int b = kRing[(i + 1) % 4];
        context.DrawLine(nearCorners[a], nearCorners[b], color);
        context.DrawLine(farCorners[a], farCorners[b], color);
        context.DrawLine(nearCorners[i], farCorners[i], color);
    }
}

// Draws one arrow for each corner of each face, so a vertex shared by several faces is drawn once
// for each of them. A missing node or geometry draws nothing.
void DrawDebugNormals(CRenderContext& context, CRenderableSource* node, float length,
                      uint32_t color)
{
    CGeometryBuffer* geometry = node ? node->m_pGeometry : nullptr;
    if (!geometry)
        return;
    const int32_t faces = geometry->GetFaceCount();
    const int32_t normals = geometry->GetNormalCount();
    const int32_t vertices = geometry->GetVertexCount();
    for (int32_t face = 0; face < faces; ++face)
        for (int32_t corner = 0; corner < 3; ++corner)
        {
            // A corner without a normal (65535, or -1 for a geometry that
            // keeps none) has nothing to show.
            const int32_t normal = geometry->GetFaceNormal(face, corner);
            const int32_t vertex = geometry->GetFaceVertex(face, corner);
            // Both indices are checked against their counts before they are used to read. 65535 is
            // refused by itself, as a geometry with more normals than that would let it through
            // the range test.
            if (normal < 0 || normal >= normals || normal == 0xFFFF || vertex < 0 ||
                vertex >= vertices)
                continue;
            CVector3 direction;
            CVector3 start;
            geometry->GetNormal(normal, direction);
            geometry->GetPosition(vertex, start);
            DrawDebugArrow(context, start, direction, length, color);
        }
}

// Lays a square of side 2 * halfSize, seen from above, on the plane through the point with the
// given normal.
void DrawShadowQuad(CRenderContext& context, const CVector3& point, const CVector3& normal,
                    CMaterial* material, float halfSize, uint32_t color, float offset)
{
    // Below this the surface is nearly upright or faces down, and dividing by normal.z would
    // stretch the quad without measure.
    if (!(normal.z > 0.05f))
        return;
    const float d = halfSize;
    // The corners go round the square in order, so the quad does not cross itself.
    const float sides[4][2] = {{-d, -d}, {d, -d}, {d, d}, {-d, d}};
    // Shifts the quad by five times the offset against row 0 of the camera and by one offset
    // upwards: 0.1 gives 0.5 and 0.1. This keeps it off the surface it lies on.
    const CVector3 lift =
        context.GetCamera().m_XForm.Row(0) * (-5.0f * offset) + CVector3{0.0f, 0.0f, offset};
    CVector3 corners[4];
    for (int k = 0; k < 4; ++k)
    {
        const float dx = sides[k][0];
        const float dy = sides[k][1];
        // Solves normal · (dx, dy, dz) = 0 for dz, which puts the corner on the plane. With a
        // normal of (0.6, 0, 0.8) and dx = 1, dz is -0.75.
        const float dz = -(normal.x * dx + normal.y * dy) / normal.z;
        corners[k] = point + CVector3{dx, dy, dz} + lift;
    }
    context.DrawQuadFullUV(corners, color, material, nullptr, true);
}
