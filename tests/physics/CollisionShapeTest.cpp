/*
 * Checks the sphere, triangle and container shapes by handing them points, rays and sweep targets
 * whose answers are worked out by hand. A point goes to TestContact with an owner reference, and
 * the shape answers only for its own; a ray goes to Intersect, which writes into the query's hit
 * record. Containers pass both on to their children, so their tests use real spheres for bounds
 * and placement, and a scripted shape where the choice between hits matters.
 */
#include "physics/shapes/CollisionShape.h"
#include "core/math/BeamInfo.h"
#include "core/math/MultiIntersection.h"
#include "core/math/RayInfo.h"
#include "core/math/XForm.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "physics/PhysicsWorld.h"
#include "tests/physics/PhysicsTestSupport.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using physics_test::At;
using physics_test::Segment;
using physics_test::WorldScope;

namespace
{
// A shape that answers every query with a hit of a set fraction and depth,
// and counts what it was asked.
class FixedHitShape : public OMCollisionShape
{
public:
    FixedHitShape(float fraction, float depth, bool hits = true)
        : m_Fraction(fraction), m_Depth(depth), m_bHits(hits)
    {
    }
    // Overwrites the hit without comparing it with what the query already holds, so picking among
    // several children is left entirely to the container.
    bool Intersect(GenericIntersection& query) override
    {
        ++m_Intersects;
        if (!m_bHits)
            return false;
        query.m_Hit.m_Fraction = m_Fraction;
        query.m_Hit.m_Depth = m_Depth;
        query.m_Hit.m_Id = m_Tag;
        return true;
    }
    // Ignores the owner it is given, so a container that failed to filter by owner would show up
    // in m_Contacts.
    bool TestContact(const CVector3&, const OwnerReference&, CHitRecord&) override
    {
        ++m_Contacts;
        return true;
    }
    float m_Fraction, m_Depth;
    bool m_bHits;
    int32_t m_Tag = 0;
    int m_Intersects = 0;
    int m_Contacts = 0;
};
} // namespace

// The sphere reaches a little past its radius: 1.04 from the centre still touches, 1.06 does not.
// Depth is radius minus distance, held at zero in that outer band, so 1.04 gives 0 and 0.5 gives
// 0.5.
TEST(CollisionShapes, SphereContacts)
{
    CSphereCollisionShape sphere({0, 0, 0}, 1.0f);
    sphere.SetOwnerReference({nullptr, 3});
    struct Case
    {
        CVector3 point;
        bool touches;
        float depth;
        CVector3 normal;
    } cases[] = {
        {{1.04f, 0, 0}, true, 0.0f, {1, 0, 0}},
        {{1.06f, 0, 0}, false, 0.0f, {9, 9, 9}},
        {{0, 0.5f, 0}, true, 0.5f, {0, 1, 0}},
        {{0, 0, 0}, true, 1.0f, {9, 9, 9}}, // the centre keeps the normal it had
    };
    for (const Case& c : cases)
    {
        CHitRecord contact;
        // A value none of the touching cases would compute, so the centre row can show that the
        // normal was left alone: at distance zero there is no direction to take it from.
        contact.m_Normal = {9, 9, 9};
        EXPECT_EQ(sphere.TestContact(c.point, {nullptr, 3}, contact), c.touches) << c.point.x;
        if (!c.touches)
            continue;
        EXPECT_NEAR(contact.m_Depth, c.depth, 1e-6f) << c.point.x;
        EXPECT_NEAR(contact.m_Normal.x, c.normal.x, 1e-6f);
        EXPECT_NEAR(contact.m_Normal.y, c.normal.y, 1e-6f);
    }
    CHitRecord contact;
    EXPECT_FALSE(sphere.TestContact({0.5f, 0, 0}, {nullptr, 4}, contact)) << "another owner";
}

TEST(CollisionShapes, SphereSweepQueryAndPlacement)
{
    WorldScope scope;
    CSphereCollisionShape sphere({1, 0, 0}, 0.5f);
    // Placement adds to the shape's own centre: (1, 0, 0) moved by z 10 gives (1, 0, 10), and the
    // bounds start at x 1 - 0.5 = 0.5.
    sphere.UpdateTransform(At(0, 0, 10));
    EXPECT_FLOAT_EQ(sphere.GetWorldCentre().z, 10.0f);
    EXPECT_FLOAT_EQ(sphere.GetBounds().min.x, 0.5f);

    // The sweep runs from the present placement to the given one, here from (1, 0, 10) to (1, 5,
    // 10), hence a length of 5.
    GenericIntersection* query = sphere.CreateSweepQuery(At(0, 5, 10));
    auto* beam = dynamic_cast<BeamInfo*>(query);
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(beam->m_Kind, kQueryBeam);
    EXPECT_EQ(beam->m_Flags & 0x10Bu, 0x102u); // 0x2 and 0x100 set, 0x1 and 0x8 clear
    EXPECT_FLOAT_EQ(beam->m_Start.x, 1.0f);
    EXPECT_FLOAT_EQ(beam->m_End.y, 5.0f);
    EXPECT_FLOAT_EQ(beam->m_Radius, 0.5f);
    EXPECT_GT(beam->m_Length, 4.9f); // set up
    EXPECT_EQ(sphere.CreateSweepQuery(At(0, 0, 0)), query) << "one beam, reused";

    // The radius follows the transform's scale until the first sweep query;
    // the bounds take the radius as it was before each placement.
    CSphereCollisionShape scaled({0, 0, 0}, 1.0f);
    CXForm doubled = At(0, 0, 0);
    doubled.ScaleAxes(2, 2, 2, false);
    // The bounds are built from the old radius 1 before the scale of 2 is applied, so max.x is 1
    // while the world radius is already 2.
    scaled.UpdateTransform(doubled);
    EXPECT_FLOAT_EQ(scaled.GetBounds().max.x, 1.0f);
    EXPECT_FLOAT_EQ(scaled.GetWorldRadius(), 2.0f);
    // Called for its side effect: from here on the radius is held at 2, and the scale of 3 below
    // leaves it there. The bounds then catch up from 1 to 2.
    scaled.CreateSweepQuery(doubled);
    CXForm tripled = At(0, 0, 0);
    tripled.ScaleAxes(3, 3, 3, false);
    scaled.UpdateTransform(tripled);
    EXPECT_FLOAT_EQ(scaled.GetWorldRadius(), 2.0f) << "held once a sweep query exists";
    EXPECT_FLOAT_EQ(scaled.GetBounds().max.x, 2.0f);

    // A container's sweep query gathers its children's.
    CContainerShape container;
    auto* a = new CSphereCollisionShape({0, 0, 0}, 1.0f);
    auto* b = new CSphereCollisionShape({0, 0, 3}, 1.0f);
    // The null entry keeps its slot in the numbering, so b gets owner index 2, yet it adds no
    // query, so the gathered count is 2.
    container.AddChildren({a, nullptr, b});
    container.UpdateTransform(At(0, 0, 0));
    auto* multi = dynamic_cast<CMultiIntersection*>(container.CreateSweepQuery(At(1, 0, 0)));
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->m_Kind, kQueryMulti);
    ASSERT_EQ(multi->GetCount(), 2);
    EXPECT_EQ(multi->GetQuery(1), b->CreateSweepQuery(At(1, 0, 0)));
    EXPECT_EQ(container.CreateSweepQuery(At(2, 0, 0)), multi);
    EXPECT_EQ(multi->GetCount(), 2) << "emptied before it is filled again";
    EXPECT_EQ(b->GetOwnerReference().m_Index, 2);
}

TEST(CollisionShapes, TriangleContacts)
{
    CPolygonCollsionShape triangle;
    triangle.Init({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}, {nullptr, 7}, 0xFF);
    EXPECT_EQ(triangle.GetType(), kShapeTriangle);
    EXPECT_EQ(triangle.GetFlags(), kShapeOwnerNotMesh);
    struct Case
    {
        float z;
        bool touches;
        float depth;
    } cases[] = {{-0.049f, true, 0.049f}, {-0.051f, false, 0}, {0.03f, true, 0.0f}};
    for (const Case& c : cases)
    {
        CHitRecord contact;
        // Opposite to the triangle's own normal, to force the turn. Depth does not follow it: it
        // is still measured behind the original face, so z -0.049 gives 0.049 and not 0.
        contact.m_Normal = {0, 0, -1};
        EXPECT_EQ(triangle.TestContact({0.5f, 0.5f, c.z}, {nullptr, 7}, contact), c.touches) << c.z;
        if (c.touches)
        {
            EXPECT_NEAR(contact.m_Depth, c.depth, 1e-5f);
            EXPECT_FLOAT_EQ(contact.m_Normal.z, -1.0f) << "turned toward the record's normal";
        }
    }
    CHitRecord contact;
    // On the plane but past the slanted edge, where x + y may not exceed 2 and is 3 here.
    EXPECT_FALSE(triangle.TestContact({1.5f, 1.5f, 0}, {nullptr, 7}, contact)) << "outside";
    EXPECT_FALSE(triangle.TestContact({0.5f, 0.5f, 0}, {nullptr, 6}, contact)) << "other owner";

    // The indexed triangle reads the same from shared arrays.
    CIndexedPolygonContainer arrays;
    arrays.m_Vertices = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    arrays.m_Normals = {{0, 0, 1}};
    CIndexedPolygonCollsionShape indexed;
    indexed.Init(&arrays, 0, 1, 2, 0, {nullptr, 7}, 3);
    EXPECT_FLOAT_EQ(indexed.GetBounds().max.y, 2.0f);
    contact.m_Normal = {0, 0, 1};
    ASSERT_TRUE(indexed.TestContact({0.5f, 0.5f, -0.02f}, {nullptr, 7}, contact));
    EXPECT_NEAR(contact.m_Depth, 0.02f, 1e-6f);
    RayInfo ray = Segment({0.5f, 0.5f, 1}, {0.5f, 0.5f, -1}, 0);
    ASSERT_TRUE(indexed.Intersect(ray));
    EXPECT_EQ(ray.m_Hit.m_Id, 7);
    EXPECT_NEAR(ray.m_Hit.m_Fraction, 0.5f, 1e-6f);
}

TEST(CollisionShapes, ContainerHitsAndContacts)
{
    // Children hit at fractions 0.6, 0.3 (depth 0.2: key 0.1) and 0.2 (key
    // 0.2); the second has the smallest fraction minus depth.
    struct Build
    {
        CContainerShape container;
        FixedHitShape* shapes[3];
        Build()
        {
            shapes[0] = new FixedHitShape(0.6f, 0.0f);
            shapes[1] = new FixedHitShape(0.3f, 0.2f);
            shapes[2] = new FixedHitShape(0.2f, 0.0f);
            for (int i = 0; i < 3; ++i)
                shapes[i]->m_Tag = i;
            container.AddChildren({shapes[0], shapes[1], shapes[2]});
        }
    };
    {
        Build b;
        // Without kQueryNearest the children are asked in order and the first answer wins, even
        // though child 1 would rank nearer.
        RayInfo any = Segment({0, 0, 0}, {1, 0, 0}, 0);
        ASSERT_TRUE(b.container.Intersect(any));
        EXPECT_EQ(any.m_Hit.m_Id, 0);
        EXPECT_EQ(b.shapes[1]->m_Intersects, 0) << "the first hit ends an any-hit query";
    }
    {
        Build b;
        RayInfo nearest = Segment({0, 0, 0}, {1, 0, 0}, kQueryNearest);
        ASSERT_TRUE(b.container.Intersect(nearest));
        EXPECT_EQ(nearest.m_Hit.m_Id, 1);
        // The key only ranks the children: the fraction kept is child 1's own 0.3, not 0.1, and
        // child 2 loses despite its smaller 0.2.
        EXPECT_FLOAT_EQ(nearest.m_Hit.m_Fraction, 0.3f);
    }
    {
        Build b;
        CHitRecord contact;
        EXPECT_TRUE(b.container.TestContact({0, 0, 0}, {nullptr, 2}, contact));
        EXPECT_EQ(b.shapes[0]->m_Contacts + b.shapes[1]->m_Contacts, 0);
        EXPECT_EQ(b.shapes[2]->m_Contacts, 1) << "only the third child";
        EXPECT_FALSE(b.container.TestContact({0, 0, 0}, {nullptr, 3}, contact));
        CMeshInstance someone;
        // A valid index is not enough: the object must match as well, and the unchanged count
        // below shows that the child was not even asked.
        EXPECT_FALSE(b.container.TestContact({0, 0, 0}, {&someone, 2}, contact));
        EXPECT_EQ(b.shapes[2]->m_Contacts, 1);
    }

    CContainerShape empty;
    empty.UpdateTransform(At(5, 5, 5));
    EXPECT_EQ(empty.GetBounds().max.x, 0.0f);
    EXPECT_EQ(empty.GetBounds().min.z, 0.0f);
    RayInfo ray = Segment({-10, 0, 0}, {10, 0, 0}, kQueryNearest);
    EXPECT_FALSE(empty.Intersect(ray));
}

TEST(CollisionShapes, ContainerFollowsItsChildren)
{
    WorldScope scope;
    CContainerShape container;
    auto* a = new CSphereCollisionShape({0, 0, 0}, 1.0f);
    auto* b = new CSphereCollisionShape({4, 0, 0}, 1.0f);
    container.AddChildren({a, b});
    // Both children move with the container, and its box is their union: x from 0 - 1 to 4 + 1, z
    // up to 2 + 1.
    container.UpdateTransform(At(0, 0, 2));
    EXPECT_FLOAT_EQ(container.GetBounds().min.x, -1.0f);
    EXPECT_FLOAT_EQ(container.GetBounds().max.x, 5.0f);
    EXPECT_FLOAT_EQ(container.GetBounds().max.z, 3.0f);
    EXPECT_EQ(container.GetFlags(), kShapeIsContainer);
    container.SetCollisionClass(MakeCollisionClass(9, 4));
    EXPECT_EQ(b->GetCollisionClass(), MakeCollisionClass(9, 4));

    // The class gates the query: the same body never meets itself.
    RayInfo own = Segment({4, 0, 10}, {4, 0, -10}, kQueryNearest);
    SetQueryClass(own, MakeCollisionClass(9, 4));
    EXPECT_FALSE(container.Intersect(own));
    RayInfo other = Segment({4, 0, 10}, {4, 0, -10}, kQueryNearest);
    // Only the second number differs from the container's, which is enough to let the ray through;
    // it lands on top of b, at z 2 + 1 = 3.
    SetQueryClass(other, MakeCollisionClass(9, 5));
    ASSERT_TRUE(container.Intersect(other));
    EXPECT_NEAR(other.m_Hit.m_Point.z, 3.0f, 1e-4f);
    EXPECT_EQ(other.m_Hit.m_Id, 1);

    std::vector<OMCollisionShape*> gathered;
    // The sphere a ends at x 1 and is left out. The lowest point of b is at z 1, exactly where the
    // box ends, so merely touching is enough to be gathered.
    container.GatherShapes({{3.5f, -1, 0}, {6, 1, 1}}, gathered);
    ASSERT_EQ(gathered.size(), 1u);
    EXPECT_EQ(gathered[0], b);
}

// Mesh-face triangles: hidden meshes and the texture-alpha filter.
TEST(CollisionShapes, MeshTrianglesFilterHiddenAndClearTexels)
{
    WorldScope scope;
    mesh_tool::PhysicsMeshDesc desc;
    desc.faces = 2;
    // A see-through checker (alpha 0x20) on a blended material whose alpha
    // reference is at least 0x80.
    desc.runs = {{2, 0x20FFFFFFu, 0x200, 0, CMaterial::kAlphaBlended | 0x80}};
    auto mesh = mesh_tool::BuildPhysicsMesh(desc);
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    const CMaterial* material = instance.GetFaceMaterial(0);
    ASSERT_NE(material, nullptr);
    ASSERT_GE(material->m_RenderFlags & CMaterial::kAlphaRefMask, 0x80u);

    CPolygonCollsionShape triangle;
    // Naming the instance and face 0 as owner ties the triangle to the mesh's visibility and
    // texels; with a null owner kShapeOwnerNotMesh is set instead, as in TriangleContacts.
    triangle.Init({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {&instance, 0}, 0xFF);
    EXPECT_EQ(triangle.GetFlags(), 0) << "owned by a mesh instance";

    RayInfo plain = Segment({0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, 0);
    ASSERT_TRUE(triangle.Intersect(plain));
    EXPECT_EQ(plain.m_Hit.m_pObject, &instance);
    EXPECT_EQ(plain.m_Hit.m_Id, 0);
    RayInfo sampled = Segment({0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, kQuerySampleColor);
    ASSERT_TRUE(triangle.Intersect(sampled));
    EXPECT_EQ(sampled.m_Hit.m_Color.a, 0x20) << "a blended material keeps its texel's alpha";
    RayInfo tested = Segment({0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, kQueryAlphaTest);
    EXPECT_FALSE(triangle.Intersect(tested)) << "texel alpha below the reference";
    RayInfo blended =
        Segment({0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, kQuerySampleColor | kQueryRejectBlendedAlpha);
    EXPECT_FALSE(triangle.Intersect(blended));

    instance.SetVisible(false);
    RayInfo hidden = Segment({0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, 0);
    EXPECT_FALSE(triangle.Intersect(hidden));
    RayInfo included = Segment({0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, kQueryIncludeHidden);
    EXPECT_TRUE(triangle.Intersect(included));
    CHitRecord contact;
    // A contact takes no query flags, so it has no counterpart to kQueryIncludeHidden: a hidden
    // mesh is refused even at a point on the face.
    EXPECT_FALSE(triangle.TestContact({0.2f, 0.2f, 0}, {&instance, 0}, contact));
}
