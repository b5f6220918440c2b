/*
 * Checks ray, swept-sphere and combined queries against a box, a sphere and a triangle, with
 * hand-worked results. A query gets its ends, flags and, for a beam, a radius; Setup then derives
 * direction, lengths and bounds, and only after that is an intersection call made. The call
 * returns whether it hit and fills the query's own hit record, where the fraction runs from 0 at
 * the start to 1 at the end. Because the record stays in the query, the table tests make a new one
 * for each case. A combined query reports one winner among its added rays.
 */
#include "core/math/BeamInfo.h"
#include "core/math/MultiIntersection.h"
#include "core/math/RayInfo.h"
#include "tests/core/math/MathExpect.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace
{

const CBox kUnitCube = {{0, 0, 0}, {1, 1, 1}};

// Sets the ends and flags first, then calls Setup, which derives the other fields from them. Extra
// flags are ORed in, so the defaults set at construction stay.
template <typename Query>
Query MakeQuery(const CVector3& start, const CVector3& end, uint32_t extraFlags = 0)
{
    Query q;
    q.m_Start = start;
    q.m_End = end;
    q.m_Flags |= extraFlags;
    q.Setup();
    return q;
}

// The radius must be set before Setup, since the bounds grow by it: 0.5 plus the usual padding of
// 0.1 gives 0.6.
BeamInfo MakeBeam(const CVector3& start, const CVector3& end, float radius, uint32_t extraFlags = 0)
{
    BeamInfo b;
    b.m_Start = start;
    b.m_End = end;
    b.m_Radius = radius;
    b.m_Flags |= extraFlags;
    b.Setup();
    return b;
}

// The triangle (0,0,0), (1,0,0), (0,1,0) in the ground plane, normal up.
const CVector3 kP0 = {0, 0, 0}, kP1 = {1, 0, 0}, kP2 = {0, 1, 0}, kUp = {0, 0, 1};

} // namespace

TEST(RayInfo, SetupGivesBoundsDirectionAndLengths)
{
    const RayInfo r = MakeQuery<RayInfo>(V(1, 2, 3), V(4, 6, 3));
    EXPECT_EQ(r.m_Kind, 1);
    EXPECT_EQ(r.m_Flags, 0x400u | 0x800u | 0x1000u);
    EXPECT_FLOAT_EQ(r.m_Length, 5.0f);
    // The inverse is 1 / (length + 0.000001), so a zero-length query gives 1000000 instead of
    // dividing by zero.
    EXPECT_FLOAT_EQ(r.m_InvLength, 1.0f / 5.000001f);
    EXPECT_VEC3_NEAR(r.m_Direction, V(0.6f, 0.8f, 0), 1e-6f);
    EXPECT_VEC3_NEAR(r.m_Bounds.min, V(0.9f, 1.9f, 2.9f), 1e-6f);
    EXPECT_VEC3_NEAR(r.m_Bounds.max, V(4.1f, 6.1f, 3.1f), 1e-6f);
    // FLT_MAX stands for no hit yet: a real fraction is at most 1 and so compares as nearer.
    EXPECT_EQ(r.m_Hit.m_Fraction, FLT_MAX);
    EXPECT_EQ(r.m_Hit.m_Id, -1);
    EXPECT_EQ(r.m_Hit.m_Color.GetWord(), 0xFFFFFFFFu);

    const RayInfo degenerate = MakeQuery<RayInfo>(V(1, 1, 1), V(1, 1, 1));
    EXPECT_FLOAT_EQ(degenerate.m_Length, 0.0f);
    EXPECT_FLOAT_EQ(degenerate.m_InvLength, 1000000.0f);
    EXPECT_VEC3_NEAR(degenerate.m_Direction, V(0, 0, 0), 0.0f);

    const BeamInfo b = MakeBeam(V(0, 0, 0), V(1, 0, 0), 0.5f);
    EXPECT_EQ(b.m_Kind, 2);
    EXPECT_VEC3_NEAR(b.m_Bounds.min, V(-0.6f, -0.6f, -0.6f), 1e-6f);

    RayInfo copy;
    // No Setup is called on the copy here, so the derived length has to come across with the ends.
    copy.CopyConstruct(r);
    EXPECT_VEC3_NEAR(copy.m_End, V(4, 6, 3), 0.0f);
    EXPECT_FLOAT_EQ(copy.m_Length, 5.0f);
}

TEST(RayInfo, BoxTest)
{
    // The expected normal points into the box, not out of it: entering through min x while moving
    // in +x gives (1, 0, 0). From x = 2 to -2 the face x = 1 is crossed after 1 of 4 units, so at
    // 0.25. A start inside gives fraction 0 and the start itself as the point.
    struct Case
    {
        const char* name;
        CVector3 start, end;
        bool hit;
        float fraction;
        CVector3 normal, point;
    } cases[] = {
        {"through min x",
         {-2, 0.5f, 0.5f},
         {2, 0.5f, 0.5f},
         true,
         0.5f,
         {1, 0, 0},
         {0, 0.5f, 0.5f}},
        {"through max x",
         {2, 0.5f, 0.5f},
         {-2, 0.5f, 0.5f},
         true,
         0.25f,
         {-1, 0, 0},
         {1, 0.5f, 0.5f}},
        {"start inside", {0.5f, 0.5f, 0.5f}, {5, 5, 5}, true, 0.0f, {1, 0, 0}, {0.5f, 0.5f, 0.5f}},
        {"down through max z",
         {0.5f, 0.5f, 3},
         {0.5f, 0.5f, -1},
         true,
         0.5f,
         {0, 0, -1},
         {0.5f, 0.5f, 1}},
        {"both ends below min y", {-1, -1, 0.5f}, {2, -0.5f, 0.5f}, false, 0, {}, {}},
        {"passing beside", {-1, 1.5f, 0.5f}, {2, 1.5f, 0.5f}, false, 0, {}, {}},
        {"stopping short", {-3, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, false, 0, {}, {}},
        // Flat along x (extent below 0.00001): the x faces are never crossed,
        // the y faces still are.
        {"flat along x",
         {0.5f, -1, 0.5f},
         {0.500001f, 1, 0.5f},
         true,
         0.5f,
         {0, 1, 0},
         {0.5f, 0, 0.5f}},
        // Through an edge: two faces at the same fraction, the later one wins.
        {"through an edge",
         {-1, 2, 0.5f},
         {0.5f, 0.5f, 0.5f},
         true,
         2.0f / 3.0f,
         {1, 0, 0},
         {0, 1, 0.5f}},
    };
    for (const Case& c : cases)
    {
        RayInfo r = MakeQuery<RayInfo>(c.start, c.end);
        ASSERT_EQ(r.IntersectBox(kUnitCube), c.hit) << c.name;
        if (!c.hit)
            continue;
        EXPECT_FLOAT_EQ(r.m_Hit.m_Fraction, c.fraction) << c.name;
        EXPECT_VEC3_NEAR(r.m_Hit.m_Normal, c.normal, 0.0f) << c.name;
        EXPECT_VEC3_NEAR(r.m_Hit.m_Point, c.point, 1e-6f) << c.name;
        EXPECT_EQ(r.m_Hit.m_Kind, 0) << c.name << ": the box test sets no kind";
    }
}

TEST(RayInfo, PolygonIsOneSidedAndTriangleTwoSided)
{
    // The polygon counts only when the query travels against its normal; the triangle counts from
    // both sides. Flag 0x100 drops the limit u + v <= 1, so (0.8, 0.8), with a sum of 1.6, hits. A
    // sum of exactly 1, on the hypotenuse, hits without it.
    struct Case
    {
        const char* name;
        CVector3 start, end;
        uint32_t flags;
        bool polygon, triangle;
    } cases[] = {
        {"down through the middle", {0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, 0, true, true},
        {"up against the normal", {0.25f, 0.25f, -1}, {0.25f, 0.25f, 1}, 0, false, true},
        {"on the hypotenuse", {0.5f, 0.5f, 1}, {0.5f, 0.5f, -1}, 0, true, true},
        {"outside the triangle", {0.8f, 0.8f, 1}, {0.8f, 0.8f, -1}, 0, false, false},
        {"parallelogram", {0.8f, 0.8f, 1}, {0.8f, 0.8f, -1}, 0x100, true, true},
        {"stops above", {0.25f, 0.25f, 2}, {0.25f, 0.25f, 1}, 0, false, false},
        {"parallel", {0.25f, 0.25f, 1}, {0.5f, 0.25f, 1}, 0, false, false},
    };
    for (const Case& c : cases)
    {
        RayInfo poly = MakeQuery<RayInfo>(c.start, c.end);
        EXPECT_EQ(poly.IntersectPolygon(kP0, kP1, kP2, kUp, c.flags, nullptr), c.polygon) << c.name;
        RayInfo tri = MakeQuery<RayInfo>(c.start, c.end);
        EXPECT_EQ(tri.IntersectTriangle(kP0, kP1, kP2, kUp, c.flags, nullptr), c.triangle)
            << c.name;
        if (c.polygon)
        {
            EXPECT_FLOAT_EQ(poly.m_Hit.m_Fraction, 0.5f) << c.name;
            EXPECT_VEC3_NEAR(poly.m_Hit.m_Normal, kUp, 0.0f);
            EXPECT_EQ(poly.m_Hit.m_Kind, 1);
            EXPECT_FLOAT_EQ(poly.m_Hit.m_U, c.start.x) << "weight of the second vertex";
            EXPECT_FLOAT_EQ(poly.m_Hit.m_V, c.start.y) << "weight of the third vertex";
        }
        if (c.triangle)
        {
            EXPECT_FLOAT_EQ(tri.m_Hit.m_Fraction, 0.5f) << c.name;
            EXPECT_FLOAT_EQ(tri.m_Hit.m_U, c.start.x);
            EXPECT_FLOAT_EQ(tri.m_Hit.m_V, c.start.y);
            // The triangle's normal always faces the start.
            const float side = c.start.z > c.end.z ? 1.0f : -1.0f;
            EXPECT_VEC3_NEAR(tri.m_Hit.m_Normal, kUp * side, 0.0f) << c.name;
            EXPECT_VEC3_NEAR(tri.m_Hit.m_Point, V(c.start.x, c.start.y, 0), 1e-6f);
        }
    }
}

TEST(RayInfo, PolygonDropsTheDominantAxisOfTheNormal)
{
    // A wall facing -X: u, v solved in y and z.
    const CVector3 a = {2, 0, 0}, b = {2, 2, 0}, c = {2, 0, 2}, n = {-1, 0, 0};
    // The ray meets the wall at y = 0.5, z = 1, and both edges are 2 long, so u = 0.5 / 2 and v =
    // 1 / 2. Both edges have no extent in x, so solving with x would leave a zero determinant.
    RayInfo r = MakeQuery<RayInfo>(V(0, 0.5f, 1), V(4, 0.5f, 1));
    ASSERT_TRUE(r.IntersectPolygon(a, b, c, n, 0, nullptr));
    EXPECT_FLOAT_EQ(r.m_Hit.m_U, 0.25f);
    EXPECT_FLOAT_EQ(r.m_Hit.m_V, 0.5f);
}

TEST(RayInfo, SphereTest)
{
    // These flags go into the query, unlike the polygon flags passed with each call. A start
    // inside is a miss by default; with 0x100 it is a hit at fraction 0, and the depth is the way
    // to the surface, 1 - 0.25 = 0.75.
    struct Case
    {
        const char* name;
        CVector3 start, end;
        uint32_t flags;
        bool hit;
        float fraction, depth;
        CVector3 point;
    } cases[] = {
        {"head on", {-5, 0, 0}, {5, 0, 0}, 0, true, 0.4f, 0, {-1, 0, 0}},
        {"stops short", {-5, 0, 0}, {-2, 0, 0}, 0, false, 0, 0, {}},
        {"misses", {-5, 2, 0}, {5, 2, 0}, 0, false, 0, 0, {}},
        {"behind", {5, 0, 0}, {9, 0, 0}, 0, false, 0, 0, {}},
        {"starts inside", {0.25f, 0, 0}, {5, 0, 0}, 0, false, 0, 0, {}},
        {"starts inside, counted", {0.25f, 0, 0}, {5, 0, 0}, 0x100, true, 0, 0.75f, {0.25f, 0, 0}},
    };
    for (const Case& c : cases)
    {
        RayInfo r = MakeQuery<RayInfo>(c.start, c.end, c.flags);
        ASSERT_EQ(r.IntersectSphere(V(0, 0, 0), 1.0f), c.hit) << c.name;
        if (!c.hit)
            continue;
        EXPECT_NEAR(r.m_Hit.m_Fraction, c.fraction, 1e-6f) << c.name;
        EXPECT_NEAR(r.m_Hit.m_Depth, c.depth, 1e-6f) << c.name;
        EXPECT_VEC3_NEAR(r.m_Hit.m_Point, c.point, 1e-6f) << c.name;
        // The sphere's normal points outward from its centre, even for a start inside, whereas the
        // box test's points inward.
        EXPECT_VEC3_NEAR(r.m_Hit.m_Normal, V(c.point.x > 0 ? 1.0f : -1.0f, 0, 0), 1e-5f);
        EXPECT_EQ(r.m_Hit.m_Kind, 3);
    }

    RayInfo bare = MakeQuery<RayInfo>(V(-5, 0, 0), V(5, 0, 0));
    // Clearing 0x400, one of the default flags, turns the hit details off. The call still returns
    // true, but leaves fraction 0 in place of the FLT_MAX from Setup, and no kind.
    bare.m_Flags &= ~0x400u;
    ASSERT_TRUE(bare.IntersectSphere(V(0, 0, 0), 1.0f));
    EXPECT_EQ(bare.m_Hit.m_Fraction, 0.0f) << "without details only the answer";
    EXPECT_EQ(bare.m_Hit.m_Kind, 0);
}

TEST(BeamInfo, BoxAndSphereAreGrownByTheRadius)
{
    BeamInfo b = MakeBeam(V(-2, 1.4f, 0.5f), V(2, 1.4f, 0.5f), 0.5f);
    ASSERT_TRUE(b.IntersectBox(kUnitCube)) << "passes 0.4 beside the box";
    EXPECT_FLOAT_EQ(b.m_Hit.m_Fraction, 0.375f);

    BeamInfo s = MakeBeam(V(-5, 1.2f, 0), V(5, 1.2f, 0), 0.5f);
    ASSERT_TRUE(s.IntersectSphere(V(0, 0, 0), 1.0f));
    // The centre stops 1.5 from the origin, at (-0.9, 1.2, 0); moving from there toward the origin
    // by the radius 0.5 gives the contact.
    EXPECT_NEAR(s.m_Hit.m_Point.Length(), 1.0f, 1e-5f) << "the contact lies on the sphere";
    EXPECT_NEAR(s.m_Hit.m_Fraction, (5.0f - std::sqrt(1.5f * 1.5f - 1.2f * 1.2f)) / 10.0f, 1e-5f);

    BeamInfo inside = MakeBeam(V(0.2f, 0, 0), V(5, 0, 0), 0.5f, 0x100);
    ASSERT_TRUE(inside.IntersectSphere(V(0, 0, 0), 1.0f));
    // Depth is measured to the sphere itself, not to the grown one: 1.5 - 0.2 - 0.5 = 0.8.
    EXPECT_NEAR(inside.m_Hit.m_Depth, 1.3f - 0.5f, 1e-5f);
    EXPECT_VEC3_NEAR(inside.m_Hit.m_Point, V(1, 0, 0), 1e-5f);
}

TEST(BeamInfo, FaceEdgeAndCornerTests)
{
    // Kinds 1, 2 and 3 are face, edge and corner contacts. The flags choose the edges and corners
    // to try: 0x40 includes corner 1, 0x20 does not, 0x18 leaves out edge 0, and 0x00 leaves the
    // face alone. In the glancing cases the centre comes down to height 0.5 at y = -0.917, so the
    // touch point on the plane is outside the triangle and only the edge can be hit.
    struct Case
    {
        const char* name;
        CVector3 start, end;
        float radius;
        uint32_t flags;
        bool hit;
        uint16_t kind;
        float u, v;
    } cases[] = {
        // Straight down onto the face: the sphere touches at its radius.
        {"face", {0.25f, 0.25f, 2}, {0.25f, 0.25f, -2}, 0.5f, 0x00, true, 1, 0.25f, 0.25f},
        // Past edge 0 (along x) beside the triangle, never over it.
        {"glancing past edge 0, face only",
         {0.5f, -1, 0.6f},
         {0.5f, 0, -0.6f},
         0.5f,
         0x00,
         false,
         0,
         0,
         0},
        {"glancing past edge 0", {0.5f, -1, 0.6f}, {0.5f, 0, -0.6f}, 0.5f, 0xFF, true, 2, 0.5f, 0},
        {"edge 0 not asked for", {0.5f, -1, 0.6f}, {0.5f, 0, -0.6f}, 0.5f, 0x18, false, 0, 0, 0},
        // Beside the far corner p1 along the ground diagonal.
        {"corner 1", {2, -0.2f, 0.1f}, {1.2f, -0.2f, 0.1f}, 0.5f, 0x40, true, 3, 1, 0},
        {"corner 1 not asked for",
         {2, -0.2f, 0.1f},
         {1.2f, -0.2f, 0.1f},
         0.5f,
         0x20,
         false,
         0,
         0,
         0},
    };
    for (const Case& c : cases)
    {
        BeamInfo b = MakeBeam(c.start, c.end, c.radius);
        ASSERT_EQ(b.IntersectPolygon(kP0, kP1, kP2, kUp, c.flags, nullptr), c.hit) << c.name;
        // Checked before misses are skipped: the edge test works with a reduced radius, and the
        // caller's value must be back on a hit and on a miss alike, or a later test would use a
        // thinner beam.
        EXPECT_FLOAT_EQ(b.m_Radius, c.radius) << c.name << ": radius restored";
        if (!c.hit)
            continue;
        EXPECT_EQ(b.m_Hit.m_Kind, c.kind) << c.name;
        EXPECT_NEAR(b.m_Hit.m_U, c.u, 1e-3f) << c.name;
        EXPECT_NEAR(b.m_Hit.m_V, c.v, 1e-3f) << c.name;
        EXPECT_GE(b.m_Hit.m_Fraction, 0.0f);
        EXPECT_LE(b.m_Hit.m_Fraction, 1.0f);
    }

    // The face contact is the sphere's lowest point on the plane.
    BeamInfo face = MakeBeam(V(0.25f, 0.25f, 2), V(0.25f, 0.25f, -2), 0.5f);
    ASSERT_TRUE(face.IntersectPolygon(kP0, kP1, kP2, kUp, 0xFF, nullptr));
    EXPECT_NEAR(face.m_Hit.m_Fraction, 1.5f / 4.0f, 1e-6f);
    EXPECT_VEC3_NEAR(face.m_Hit.m_Point, V(0.25f, 0.25f, 0), 1e-6f);

    // The edge contact: centre at the hit, moved by the radius against the
    // normal, lies on the edge's cylinder of the reduced radius.
    BeamInfo edge = MakeBeam(V(0.5f, -1, 0.6f), V(0.5f, 0, -0.6f), 0.5f);
    ASSERT_TRUE(edge.IntersectPolygon(kP0, kP1, kP2, kUp, 0xFF, nullptr));
    const CVector3 centre = edge.m_Start + (edge.m_End - edge.m_Start) * edge.m_Hit.m_Fraction;
    // Edge 0 lies on the x axis, so hypot(y, z) is the distance to it. The reduced radius is 0.95
    // * 0.5 = 0.475, so at the hit the beam has already sunk slightly past first touch.
    EXPECT_NEAR(std::hypot(centre.y, centre.z), 0.475f, 1e-3f);
    EXPECT_NEAR(edge.m_Hit.m_Normal.Length(), 1.0f, 1e-5f);
}

TEST(BeamInfo, TriangleTurnsTheNormalTowardTheStart)
{
    BeamInfo below = MakeBeam(V(0.25f, 0.25f, -2), V(0.25f, 0.25f, 2), 0.5f);
    ASSERT_TRUE(below.IntersectTriangle(kP0, kP1, kP2, kUp, 0xFF, nullptr));
    EXPECT_VEC3_NEAR(below.m_Hit.m_Normal, V(0, 0, -1), 0.0f);
    EXPECT_NEAR(below.m_Hit.m_Fraction, 0.375f, 1e-6f);

    BeamInfo poly = MakeBeam(V(0.25f, 0.25f, -2), V(0.25f, 0.25f, 2), 0.5f);
    EXPECT_FALSE(poly.IntersectPolygon(kP0, kP1, kP2, kUp, 0x00, nullptr)) << "one-sided";
}

TEST(BeamInfo, StartWithinTheRadiusOfAFace)
{
    BeamInfo b = MakeBeam(V(0.25f, 0.25f, 0.2f), V(0.25f, 0.25f, 3), 0.5f, 0x100);
    ASSERT_TRUE(b.IntersectPolygon(kP0, kP1, kP2, kUp, 0x00, nullptr));
    EXPECT_EQ(b.m_Hit.m_Fraction, 0.0f);
    // The centre is 0.2 above the plane and the sphere reaches 0.5 down, so 0.3 of it is below.
    // The beam moves away yet hits at fraction 0, because it starts overlapping. The point is the
    // sphere's lowest one, below the plane, not a point on the face.
    EXPECT_NEAR(b.m_Hit.m_Depth, 0.3f, 1e-6f);
    EXPECT_VEC3_NEAR(b.m_Hit.m_Point, V(0.25f, 0.25f, -0.3f), 1e-6f);

    // A sphere larger than its sweep: decided by where it ends.
    BeamInfo big = MakeBeam(V(0.25f, 0.25f, 1.2f), V(0.25f, 0.25f, 0.8f), 1.0f);
    ASSERT_TRUE(big.IntersectPolygon(kP0, kP1, kP2, kUp, 0x00, nullptr));
    // The sphere touches when its centre is at z = 1, after 0.2 of the 0.4 travelled.
    EXPECT_NEAR(big.m_Hit.m_Fraction, 0.5f, 1e-6f);
    EXPECT_VEC3_NEAR(big.m_Hit.m_Point, V(0.25f, 0.25f, 0), 1e-6f);
}

TEST(MultiIntersection, FirstInListOrderOrNearestWithFlag2)
{
    for (bool nearest : {false, true})
    {
        CMultiIntersection multi;
        if (nearest)
            multi.m_Flags |= 0x2;
        // Three rays toward the unit box along x: far, beside, near.
        auto add = [&](const CVector3& s, const CVector3& e)
        {
            RayInfo* r = new RayInfo;
            r->m_Start = s;
            r->m_End = e;
            // Each ray is set up before it is added, and the whole after the last one, since it
            // combines the rays' finished bounds and lengths.
            r->Setup();
            multi.Add(r);
        };
        add(V(-9, 0.5f, 0.5f), V(1, 0.5f, 0.5f)); // hits at fraction 0.9
        add(V(-3, 5.0f, 0.5f), V(3, 5.0f, 0.5f)); // misses
        add(V(-1, 0.5f, 0.5f), V(9, 0.5f, 0.5f)); // hits at fraction 0.1
        multi.Setup();
        EXPECT_EQ(multi.m_Kind, 6);
        // This is the union of the rays' own padded boxes, with no second padding: -9 - 0.1 and 9
        // + 0.1 in x.
        EXPECT_VEC3_NEAR(multi.m_Bounds.min, V(-9.1f, 0.4f, 0.4f), 1e-5f);
        EXPECT_VEC3_NEAR(multi.m_Bounds.max, V(9.1f, 5.1f, 0.6f), 1e-5f);
        EXPECT_FLOAT_EQ(multi.m_Length, 10.0f);

        ASSERT_TRUE(multi.IntersectBox(kUnitCube));
        // m_Part is the place in the order of adding. Without the flag the first ray that hits
        // wins at 0.9, although the third hits at 0.1.
        EXPECT_EQ(multi.m_Hit.m_Part, nearest ? 2 : 0);
        EXPECT_NEAR(multi.m_Hit.m_Fraction, nearest ? 0.1f : 0.9f, 1e-6f);

        // A region the sub-queries' bounds miss is not tested at all.
        EXPECT_FALSE(multi.IntersectSphere(V(0, -20, 0), 1.0f));
        // The miss also resets the record, so the fraction of the box hit above does not linger.
        EXPECT_EQ(multi.m_Hit.m_Fraction, FLT_MAX);

        // Polygon bounds filter too; null bounds filter nothing.
        const CVector3 a = {0, 0, 0}, b = {0, 1, 0}, c = {0, 0, 1}, n = {-1, 0, 0};
        // These bounds do not fit the polygon, which the rays do cross, so the miss can come only
        // from the bounds check.
        const CBox far = {{50, 50, 50}, {51, 51, 51}};
        EXPECT_FALSE(multi.IntersectPolygon(a, b, c, n, 0, &far));
        EXPECT_TRUE(multi.IntersectPolygon(a, b, c, n, 0, nullptr));
        EXPECT_EQ(multi.m_Hit.m_Part, nearest ? 2 : 0);
    }
}
