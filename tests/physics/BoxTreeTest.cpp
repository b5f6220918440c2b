#include "core/math/RayInfo.h"
#include "core/math/XForm.h"
#include "mesh/MeshBSPData.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "physics/PhysicsHooks.h"
#include "physics/PhysicsWorld.h"
#include "physics/shapes/BSPContainerShape.h"
#include "physics/shapes/PolygonSoupBowl.h"
#include "physics/shapes/ShapeCache.h"
#include "tests/physics/PhysicsTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <memory>

using physics_test::At;
using physics_test::Segment;
using physics_test::WorldScope;

namespace
{
// A leaf with a box of its own that counts what it is asked and hits at a
// set fraction.
class BoxLeaf : public OMCollisionShape
{
public:
    BoxLeaf(const CBox& box, float fraction) : m_Fraction(fraction) { m_Bounds = box; }
    bool Intersect(GenericIntersection& query) override
    {
        ++m_Intersects;
        query.m_Hit.m_Fraction = m_Fraction;
        query.m_Hit.m_pObject = this;
        return true;
    }
    void GatherShapes(const CBox& box, std::vector<OMCollisionShape*>& list) override
    {
        ++m_Gathers;
        OMCollisionShape::GatherShapes(box, list);
    }
    float m_Fraction;
    int m_Intersects = 0;
    int m_Gathers = 0;
};

// The box tree over leaves in the order given.
class PlainTree : public CBaseBSPContainerShape
{
public:
    ~PlainTree() override
    {
        for (BoxLeaf* leaf : m_Leaves)
            delete leaf;
    }
    uint32_t GetChildCount() override { return uint32_t(m_Leaves.size()); }
    OMCollisionShape* GetChild(uint32_t index) override { return m_Leaves[index]; }
    // Leaf i: the unit box at x = 2i, hitting at fraction (i + 1) / 10.
    void AddLeaves(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Leaves.push_back(new BoxLeaf({{2.0f * float(i), 0, 0}, {2.0f * float(i) + 1, 1, 1}},
                                           float(i + 1) / 10.0f));
        BuildTree();
    }
    std::vector<BoxLeaf*> m_Leaves;
};

bool SameBox(const CBox& a, const CBox& b)
{
    return a.min.x == b.min.x && a.min.y == b.min.y && a.min.z == b.min.z && a.max.x == b.max.x &&
           a.max.y == b.max.y && a.max.z == b.max.z;
}

float g_LevelTime = 0.0f;
float LevelTime()
{
    return g_LevelTime;
}

// The level time a test runs at, put back afterwards.
class LevelTimeScope
{
public:
    explicit LevelTimeScope(float time)
    {
        g_LevelTime = time;
        SetPhysicsLevelHooks(LevelTime, nullptr);
    }
    ~LevelTimeScope() { SetPhysicsLevelHooks(nullptr, nullptr); }
    LevelTimeScope(const LevelTimeScope&) = delete;
    LevelTimeScope& operator=(const LevelTimeScope&) = delete;
};

// The world corners of a face of the mesh instance.
void FaceCorners(CMeshInstance& instance, int32_t face, CVector3 out[3])
{
    CMeshGeometry* geometry = instance.m_pSourceMesh->GetGeometry();
    for (int k = 0; k < 3; ++k)
    {
        geometry->GetPosition(geometry->GetFaceVertex(face, k), out[k]);
        out[k] = instance.GetWorldXForm().TransformPoint(out[k]);
    }
}
} // namespace

TEST(BoxTrees, ShapeOfTheTree)
{
    PlainTree five;
    five.AddLeaves(5);
    EXPECT_EQ(five.GetDepth(), 3);
    EXPECT_EQ(five.GetInnerNodeCount(), 7);
    EXPECT_EQ(five.GetType(), kShapeBoxTree);
    // Level 2 (nodes 3..6): node 5 pairs leaves 4 and 5, node 6 leaves 6
    // and 7, all of them child 4.
    const CBox& last = five.m_Leaves[4]->GetBounds();
    EXPECT_TRUE(SameBox(five.GetNodeBox(5), last));
    EXPECT_TRUE(SameBox(five.GetNodeBox(6), last));
    EXPECT_EQ(five.GetNodeBox(0).max.x, 9.0f);
    EXPECT_EQ(five.GetBounds().max.x, 9.0f);

    // A gather over everything meets each child once: never the repeated
    // leaf 5 nor the subtree of leaves 6 and 7.
    std::vector<OMCollisionShape*> gathered;
    five.GatherShapes({{-1, -1, -1}, {20, 2, 2}}, gathered);
    ASSERT_EQ(gathered.size(), 5u);
    for (BoxLeaf* leaf : five.m_Leaves)
        EXPECT_EQ(leaf->m_Gathers, 1);
    gathered.clear();
    five.GatherShapes({{3, 0, 0}, {4, 1, 1}}, gathered); // touches leaves 1 and 2
    EXPECT_EQ(gathered.size(), 2u);

    PlainTree one;
    one.AddLeaves(1);
    EXPECT_EQ(one.GetDepth(), 0);
    EXPECT_EQ(one.GetInnerNodeCount(), 0);
    EXPECT_TRUE(SameBox(one.GetBounds(), one.m_Leaves[0]->GetBounds()));

    PlainTree none;
    none.AddLeaves(0);
    EXPECT_EQ(none.GetInnerNodeCount(), 0);
    EXPECT_EQ(none.GetBounds().max.x, 0.0f);
    gathered.clear();
    none.GatherShapes({{-1, -1, -1}, {1, 1, 1}}, gathered);
    EXPECT_TRUE(gathered.empty());
    RayInfo ray = Segment({-1, 0.5f, 0.5f}, {1, 0.5f, 0.5f}, kQueryLong | kQueryNearest);
    EXPECT_FALSE(none.Intersect(ray));
    RayInfo boxRay = Segment({-1, 0.5f, 0.5f}, {1, 0.5f, 0.5f}, kQueryNearest);
    EXPECT_FALSE(none.Intersect(boxRay));
}

// The walk's box test answers as the plain one (touching counts, a NaN
// field never excludes), and a gather finds exactly the leaves whose boxes
// overlap, once each, for trees of every shape up to five levels.
TEST(BoxTrees, GatherFindsExactlyTheOverlappingLeaves)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const CBox unit = {{0, 0, 0}, {1, 1, 1}};
    const CBox queries[] = {
        {{1, 1, 1}, {2, 2, 2}},          // touching a corner
        {{0.5f, 0.5f, 0.5f}, {3, 3, 3}}, // overlapping
        {{1.01f, 0, 0}, {2, 1, 1}},      // apart on x
        {{0, -2, 0}, {1, -0.01f, 1}},    // apart on y
        {{0, 0, 1.01f}, {1, 1, 2}},      // apart on z
        {{nan, 5, 5}, {nan, 6, 6}},      // apart on y and z, NaN on x
        {{nan, nan, nan}, {nan, nan, nan}},
    };
    for (const CBox& query : queries)
        for (const bool swap : {false, true})
        {
            const CBox& node = swap ? query : unit;
            const CBox& box = swap ? unit : query;
            EXPECT_EQ(BoxTreeQuery(box).Overlaps(node), BoxTreeOverlap(node, box))
                << query.min.x << " " << query.min.y << " swapped " << swap;
        }

    for (int count = 1; count <= 33; ++count)
    {
        PlainTree tree;
        tree.AddLeaves(count); // leaf i spans x = 2i .. 2i + 1
        for (float from = -1.5f; from < 2.0f * float(count); from += 1.5f)
            for (const float width : {0.0f, 1.0f, 4.0f})
            {
                const CBox box = {{from, 0.5f, 0.5f}, {from + width, 0.5f, 0.5f}};
                std::vector<OMCollisionShape*> gathered;
                tree.GatherShapes(box, gathered);
                std::vector<OMCollisionShape*> expected;
                for (BoxLeaf* leaf : tree.m_Leaves)
                    if (BoxTreeOverlap(leaf->GetBounds(), box))
                        expected.push_back(leaf);
                std::sort(gathered.begin(), gathered.end());
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(gathered, expected)
                    << count << " leaves, from " << from << " width " << width;
            }
    }
}

TEST(BoxTrees, SegmentWalkIsBestFirst)
{
    // Leaves hit at 0.1, 0.2, ...; the walk along +x meets leaf 0's box
    // first and, once it holds that hit, enters no box beyond it.
    PlainTree tree;
    tree.AddLeaves(6);
    RayInfo nearest = Segment({-1, 0.5f, 0.5f}, {13, 0.5f, 0.5f}, kQueryLong | kQueryNearest);
    ASSERT_TRUE(tree.Intersect(nearest));
    EXPECT_EQ(nearest.m_Hit.m_pObject, tree.m_Leaves[0]);
    EXPECT_FLOAT_EQ(nearest.m_Hit.m_Fraction, 0.1f);
    int tested = 0;
    for (BoxLeaf* leaf : tree.m_Leaves)
        tested += leaf->m_Intersects;
    EXPECT_EQ(tested, 1);

    // A hit beyond the segment's end is no hit.
    PlainTree far;
    far.AddLeaves(2);
    for (BoxLeaf* leaf : far.m_Leaves)
        leaf->m_Fraction = 1.2f;
    RayInfo ray = Segment({-1, 0.5f, 0.5f}, {4, 0.5f, 0.5f}, kQueryLong | kQueryNearest);
    EXPECT_FALSE(far.Intersect(ray));
    EXPECT_GT(ray.m_Hit.m_Fraction, 1.0f);
}

TEST(BoxTrees, OwningTreeOrdersItsChildren)
{
    WorldScope scope;
    // Spheres in a scattered order along x; the tree finds the nearest by
    // either walk.
    const float xs[] = {8, 0, 6, 2, 4};
    std::vector<OMCollisionShape*> spheres;
    for (float x : xs)
        spheres.push_back(new CSphereCollisionShape({x, 0, 0}, 0.5f));
    CBSPContainerShape tree(spheres.data(), uint32_t(spheres.size()));
    EXPECT_EQ(tree.GetDepth(), 3);
    EXPECT_FLOAT_EQ(tree.GetBounds().min.x, -0.5f);
    EXPECT_FLOAT_EQ(tree.GetBounds().max.x, 8.5f);
    for (uint32_t flags : {kQueryLong | kQueryNearest, uint32_t(kQueryNearest)})
    {
        RayInfo ray = Segment({5, 0, 0}, {9, 0, 0}, flags);
        ASSERT_TRUE(tree.Intersect(ray)) << flags;
        EXPECT_NEAR(ray.m_Hit.m_Point.x, 5.5f, 1e-4f) << flags;
    }
    CXForm up;
    up.SetIdentity();
    up.position = {0, 0, 10};
    tree.UpdateTransform(up);
    EXPECT_FLOAT_EQ(tree.GetBounds().min.z, 9.5f);
    CHitRecord contact;
    const OwnerReference none = spheres[0]->GetOwnerReference();
    EXPECT_TRUE(tree.TestContact({8, 0, 10.4f}, none, contact));
    EXPECT_FALSE(tree.TestContact({8, 0, 12}, none, contact));
}

TEST(SoupBowls, BowlsBuildTheirRunOfFaces)
{
    WorldScope scope;
    mesh_tool::PhysicsMeshDesc desc;
    desc.faces = 300;
    auto mesh = mesh_tool::BuildPhysicsMesh(desc);
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    instance.SetCollisionLink(nullptr);
    const CMeshBSPData* data = mesh->GetBSPData();
    ASSERT_NE(data, nullptr);

    CCachedPolygonSoupBowl last(&instance, 256, 128);
    EXPECT_EQ(last.GetFlags() & kShapePolygonSoup, kShapePolygonSoup);
    EXPECT_EQ(last.GetWorkingSlot(), -1);
    ASSERT_EQ(last.GetChildCount(), 44u) << "a run past the last face stops there";
    ASSERT_GE(last.GetWorkingSlot(), 0);
    CPolygonSoupBowl* working = GetPolygonSoupBowlSlot(uint32_t(last.GetWorkingSlot()));
    EXPECT_EQ(working->GetBoundShape(), &last);
    for (int32_t i = 0; i < 44; ++i)
    {
        const int32_t face = data->m_FaceOrder[size_t(256 + i)];
        CPolygonCollsionShape& triangle = working->GetTriangle(i);
        EXPECT_EQ(triangle.GetOwnerReference().m_Index, face);
        EXPECT_EQ(triangle.GetEdgeFlags(), data->m_FaceFlags[size_t(face)]);
        CVector3 corners[3];
        FaceCorners(instance, face, corners);
        EXPECT_EQ(triangle.GetCorner(2).x, corners[2].x);
        EXPECT_NEAR(triangle.GetNormal().z, 1.0f, 1e-6f);
    }

    // A ray down onto the floor hits; moving the mesh drops the working
    // bowl, and the next query builds the faces where the mesh is now.
    CCachedPolygonSoupBowl whole(&instance, 0, 300);
    const CVector3 at = BoxCenter(whole.GetBounds());
    RayInfo down =
        Segment(at + CVector3{0, 0, 1}, at - CVector3{0, 0, 1}, kQueryLong | kQueryNearest);
    ASSERT_TRUE(whole.Intersect(down));
    EXPECT_EQ(down.m_Hit.m_pObject, &instance);
    EXPECT_GE(whole.GetWorkingSlot(), 0);
    CXForm raised;
    raised.SetIdentity();
    raised.position = {0, 0, 5};
    instance.SetLocalMatrix(raised);
    whole.UpdateTransform(raised);
    EXPECT_EQ(whole.GetWorkingSlot(), -1);
    EXPECT_FLOAT_EQ(whole.GetBounds().min.z, 5.0f);
    RayInfo again =
        Segment(at + CVector3{0, 0, 6}, at + CVector3{0, 0, 4}, kQueryLong | kQueryNearest);
    ASSERT_TRUE(whole.Intersect(again));
    EXPECT_NEAR(again.m_Hit.m_Point.z, 5.0f, 1e-4f);

    // A contact names a face of the run, else nothing.
    last.UpdateTransform(raised);
    const int32_t inside = data->m_FaceOrder[260];
    CVector3 corners[3];
    FaceCorners(instance, inside, corners);
    const CVector3 centre = (corners[0] + corners[1] + corners[2]) * (1.0f / 3.0f);
    CHitRecord contact;
    EXPECT_TRUE(last.TestContact(centre, {&instance, inside}, contact));
    EXPECT_FALSE(last.TestContact(centre, {&instance, data->m_FaceOrder[10]}, contact));
    EXPECT_FALSE(last.TestContact(centre, {nullptr, inside}, contact));

    // A hidden mesh is skipped unless the query asks for hidden ones.
    instance.SetVisible(false);
    RayInfo hidden = Segment(at + CVector3{0, 0, 6}, at + CVector3{0, 0, 4}, kQueryNearest);
    EXPECT_FALSE(whole.Intersect(hidden));
    RayInfo included = Segment(at + CVector3{0, 0, 6}, at + CVector3{0, 0, 4},
                               kQueryNearest | kQueryIncludeHidden);
    EXPECT_TRUE(whole.Intersect(included));
}

TEST(SoupBowls, ThrashingTheCacheWarnsAtMostEveryTwentiethSecond)
{
    WorldScope scope;
    mesh_tool::PhysicsMeshDesc desc;
    desc.faces = 300;
    auto mesh = mesh_tool::BuildPhysicsMesh(desc);
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    std::vector<std::unique_ptr<CCachedPolygonSoupBowl>> bowls;
    for (int32_t i = 0; i < 300; ++i)
        bowls.push_back(std::make_unique<CCachedPolygonSoupBowl>(&instance, i, 1));
    const auto queryRange = [&](int first, int end)
    {
        for (int i = first; i < end; ++i)
            bowls[size_t(i)]->GetChildCount();
    };
    const auto warnings = [](testing_support::LogCapture& log)
    {
        int count = 0;
        for (const std::string& line : log.Lines())
            count += line.find("CCachedPolygonSoupBowl: (") == 0 &&
                     line.find("Warning, Dumping recently used entries") != std::string::npos;
        return count;
    };

    testing_support::LogCapture log;
    {
        LevelTimeScope early(5.0f);
        queryRange(0, 300); // before 10 s of level time nothing is counted
    }
    EXPECT_EQ(warnings(log), 0);
    {
        LevelTimeScope late(10.5f);
        queryRange(0, 128);
        EXPECT_EQ(warnings(log), 0) << "128 bowls fit";
        queryRange(128, 129);
        EXPECT_EQ(warnings(log), 1);
        EXPECT_TRUE(log.Contains("CCachedPolygonSoupBowl: (1 hits) Warning, Dumping recently "
                                 "used entries, perhaps time to grow cache!\n"));
        queryRange(129, 200);
        EXPECT_EQ(warnings(log), 1);
    }
    {
        LevelTimeScope soon(10.53f);
        queryRange(0, 140);
        EXPECT_EQ(warnings(log), 1) << "within 0.05 s of the last warning";
    }
    {
        LevelTimeScope later(10.56f);
        queryRange(140, 300);
        EXPECT_EQ(warnings(log), 2);
    }
}

// Gathered leaves stay valid while a pin holds the cache, even over more
// bowls than the cache has slots, whatever their face counts.
TEST(SoupBowls, PinnedGatherOverManyBowlsMatchesThePlainLoop)
{
    WorldScope scope;
    std::vector<int32_t> counts;
    int32_t total = 0;
    for (int32_t i = 0; i < 200; ++i)
    {
        counts.push_back(1 + (i * 37) % 128);
        total += counts.back();
    }
    mesh_tool::PhysicsMeshDesc desc;
    desc.faces = total;
    auto mesh = mesh_tool::BuildPhysicsMesh(desc);
    CMeshInstance instance;
    instance.Init(mesh.get(), nullptr, nullptr);
    std::vector<OMCollisionShape*> bowls;
    for (int32_t i = 0, first = 0; i < 200; first += counts[size_t(i)], ++i)
        bowls.push_back(new CCachedPolygonSoupBowl(&instance, first, counts[size_t(i)]));
    CBSPContainerShape level(bowls.data(), uint32_t(bowls.size()));

    // The plain loop: every face's corners, by face.
    std::map<int32_t, std::array<CVector3, 3>> expected;
    for (int32_t face = 0; face < total; ++face)
    {
        std::array<CVector3, 3> corners;
        FaceCorners(instance, face, corners.data());
        expected[face] = corners;
    }

    const CBox everything = {{-1, -1, -1}, {1000, 1000, 1}};
    {
        CShapeCachePin pin;
        std::vector<OMCollisionShape*> gathered;
        level.GatherShapes(everything, gathered);
        EXPECT_GT(GetPolygonSoupBowlSlotCount(), kSoupBowlCacheSize) << "slots were lent";
        ASSERT_EQ(gathered.size(), size_t(total));
        std::map<int32_t, int> seen;
        for (OMCollisionShape* shape : gathered)
        {
            auto* triangle = static_cast<CPolygonCollsionShape*>(shape);
            const int32_t face = triangle->GetOwnerReference().m_Index;
            ++seen[face];
            const std::array<CVector3, 3>& corners = expected.at(face);
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_EQ(triangle->GetCorner(k).x, corners[size_t(k)].x);
                EXPECT_EQ(triangle->GetCorner(k).y, corners[size_t(k)].y);
            }
        }
        EXPECT_EQ(seen.size(), size_t(total));
    }
    EXPECT_EQ(GetPolygonSoupBowlSlotCount(), kSoupBowlCacheSize) << "lent slots returned";
    // Without a pin the cache works as before: 128 slots, reused.
    std::vector<OMCollisionShape*> gathered;
    level.GatherShapes(everything, gathered);
    EXPECT_EQ(GetPolygonSoupBowlSlotCount(), kSoupBowlCacheSize);
}
