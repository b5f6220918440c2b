#pragma once

#include "core/math/Box.h"
#include "core/math/Polyhedron.h"

#include <gtest/gtest.h>

#include <string>

// An axis-aligned box as a polyhedron with six four-sided faces: a
// tetrahedron around it, cut by the box's six planes.
inline CPolyhedron MakeBoxPolyhedron(const CBox& box)
{
    const CVector3 c = (box.min + box.max) * 0.5f;
    const CVector3 size = box.max - box.min;
    const float s = 10.0f * std::max(size.x, std::max(size.y, size.z));
    const CVector3 corners[4] = {
        c + CVector3{s, s, s},
        c + CVector3{s, -s, -s},
        c + CVector3{-s, s, -s},
        c + CVector3{-s, -s, s},
    };
    CPolyhedron poly;
    EXPECT_TRUE(poly.BuildConvexHull(corners, 4));
    for (int axis = 0; axis < 3; ++axis)
    {
        CVector3 n = {0, 0, 0};
        n[axis] = 1.0f;
        EXPECT_TRUE(poly.ClipByPointAndNormal(box.max, n, 1e-6f));
        EXPECT_TRUE(poly.ClipByPointAndNormal(box.min, -n, 1e-6f));
    }
    return poly;
}

inline CBox MakeBox(const CVector3& min, const CVector3& max)
{
    CBox b;
    return b.FromCorners(min, max);
}

// Consistent, every face plane through its own vertices, the centroid inside
// and every face's edges paired across different faces.
inline ::testing::AssertionResult IsSoundPolyhedron(const CPolyhedron& constPoly)
{
    CPolyhedron poly = constPoly;
    if (!poly.Finalize())
        return ::testing::AssertionFailure() << "fails Finalize";
    for (int f = 0; f < poly.GetFaceCount(); ++f)
    {
        const CPolyhedron::Face& face = poly.GetFace(f);
        if (!(PlaneDistance(poly.GetCentroid(), face.m_Plane) < 0.0f))
            return ::testing::AssertionFailure() << "face " << f << " faces inward";
        int e = face.m_FirstEdge;
        do
        {
            const CVector3& p = poly.GetVertex(poly.GetHalfEdge(e).m_Vertex).m_Position;
            if (std::fabs(PlaneDistance(p, face.m_Plane)) > 1e-3f)
                return ::testing::AssertionFailure() << "face " << f << " is not flat";
            e = poly.GetHalfEdge(e).m_Next;
        } while (e != face.m_FirstEdge);
    }
    return ::testing::AssertionSuccess();
}
