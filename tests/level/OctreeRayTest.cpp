#include "core/math/BoundedObject.h"
#include "core/math/GenericIntersection.h"
#include "core/math/RayInfo.h"
#include "level/visibility/Octree.h"
#include "mesh/MeshInstance.h"
#include "tests/level/LevelTestObjects.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <vector>

using level_testing::Box;
using level_testing::CTestContainer;
using level_testing::CTestObject;

namespace
{
const char kLengthWarning[] =
    "CSpacialHeirarchy::IntersectsObject - Intersection Test should be set to Long!\n";

// An object whose own test can be told to miss.
class CRowObject : public CTestObject
{
public:
    using CTestObject::CTestObject;
    bool TestIntersection(GenericIntersection& query) override
    {
        const bool hit = CTestObject::TestIntersection(query);
        query.m_Hit.m_Depth = m_Bias;
        return hit && !m_bMiss;
    }
    bool m_bMiss = false;
    float m_Bias = 0.0f;
};

// A row of 16 unit boxes along x at y = z = 11, each in a cell of its own.
class OctreeRayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Tree.CreateRoot(Box(0, 0, 0, 64, 64, 64));
        for (int i = 0; i < 16; ++i)
        {
            const float x = 4.0f * float(i) + 0.5f;
            m_Row.push_back(std::make_unique<CRowObject>(Box(x, 10.5f, 10.5f, x + 1, 11.5f, 11.5f),
                                                         kBoundedPhysicsBody));
            m_Tree.Insert(m_Row.back().get(), false);
        }
    }
    static RayInfo Ray(const CVector3& start, const CVector3& end, uint32_t flags)
    {
        RayInfo ray;
        ray.m_Start = start;
        ray.m_End = end;
        ray.m_Flags |= flags;
        return ray;
    }
    int Tests() const
    {
        int tests = 0;
        for (const auto& object : m_Row)
            tests += object->m_Tests;
        return tests;
    }
    void ResetTests()
    {
        for (const auto& object : m_Row)
            object->m_Tests = 0;
    }

    COctree m_Tree;
    std::vector<std::unique_ptr<CRowObject>> m_Row;
};
} // namespace

// A nearest long query runs the own test only of boxes it enters before the
// best hit so far.
TEST_F(OctreeRayTest, ALongNearestQueryTestsOnlyBoxesEnteredBeforeTheBestHit)
{
    RayInfo ray = Ray({0, 11, 11}, {64, 11, 11}, kQueryLong | kQueryNearest);
    CBoundedObject* hit = nullptr;
    ASSERT_TRUE(m_Tree.IntersectsObject(ray, &hit, kBoundedPhysicsBody, true));
    EXPECT_EQ(hit, m_Row[0].get());
    EXPECT_EQ(Tests(), 1);
    EXPECT_NEAR(ray.m_Hit.m_Fraction, 0.5f / 64.0f, 1e-6f);

    // Backwards: the last box.
    ResetTests();
    ray = Ray({64, 11, 11}, {0, 11, 11}, kQueryLong | kQueryNearest);
    ASSERT_TRUE(m_Tree.IntersectsObject(ray, &hit, kBoundedPhysicsBody, true));
    EXPECT_EQ(hit, m_Row[15].get());
    EXPECT_EQ(Tests(), 1);

    // The first box's own test misses: the walk goes on to the second.
    ResetTests();
    m_Row[0]->m_bMiss = true;
    ray = Ray({0, 11, 11}, {64, 11, 11}, kQueryLong | kQueryNearest);
    ASSERT_TRUE(m_Tree.IntersectsObject(ray, &hit, kBoundedPhysicsBody, true));
    EXPECT_EQ(hit, m_Row[1].get());
    EXPECT_EQ(Tests(), 2);

    // Nothing matches the mask: no hit, the largest distance.
    ResetTests();
    ray = Ray({0, 11, 11}, {64, 11, 11}, kQueryLong | kQueryNearest);
    EXPECT_FALSE(m_Tree.IntersectsObject(ray, &hit, kBoundedLight, true));
    EXPECT_EQ(ray.m_Hit.m_Fraction, FLT_MAX);
    EXPECT_EQ(Tests(), 0);
}

// In first-hit mode the first hit ends the walk, even when a nearer object
// waits later in the same node.
TEST_F(OctreeRayTest, FirstHitModeEndsAtTheFirstHit)
{
    CRowObject far(Box(60.2f, 30.2f, 30.2f, 60.4f, 30.4f, 30.4f));
    CRowObject near(Box(60.6f, 30.2f, 30.2f, 60.8f, 30.4f, 30.4f));
    m_Tree.Insert(&far, false); // same cell: listed first
    m_Tree.Insert(&near, false);
    RayInfo ray = Ray({62, 30.3f, 30.3f}, {58, 30.3f, 30.3f}, kQueryLong);
    CBoundedObject* hit = nullptr;
    ASSERT_TRUE(m_Tree.IntersectsObject(ray, &hit, 0, true));
    EXPECT_EQ(hit, &far);
    EXPECT_EQ(far.m_Tests + near.m_Tests, 1);

    ray = Ray({62, 30.3f, 30.3f}, {58, 30.3f, 30.3f}, kQueryLong | kQueryNearest);
    ASSERT_TRUE(m_Tree.IntersectsObject(ray, &hit, 0, true));
    EXPECT_EQ(hit, &near);
}

// Length 20 exactly stays short; longer without the long bit is flagged,
// reported and walked long.
TEST_F(OctreeRayTest, OnlyQueriesLongerThanTwentyAreMadeLong)
{
    // Short queries test what the result list holds when the box query is
    // not asked: here an object the tree does not hold.
    CRowObject listed(Box(5, 20, 20, 6, 21, 21));
    testing_support::LogCapture log;
    RayInfo ray = Ray({0, 20.5f, 20.5f}, {20, 20.5f, 20.5f}, kQueryNearest);
    m_Tree.GetResults() = {&listed};
    CBoundedObject* hit = nullptr;
    ASSERT_TRUE(m_Tree.IntersectsObject(ray, &hit, 0, false));
    EXPECT_EQ(hit, &listed);
    EXPECT_FALSE(ray.m_Flags & kQueryLong);
    EXPECT_TRUE(log.Lines().empty());

    ray = Ray({0, 11, 11}, {20.5f, 11, 11}, kQueryNearest);
    m_Tree.GetResults() = {&listed};
    ASSERT_TRUE(m_Tree.IntersectsObject(ray, &hit, 0, false));
    EXPECT_EQ(hit, m_Row[0].get()) << "walked the tree";
    EXPECT_TRUE(ray.m_Flags & kQueryLong);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{kLengthWarning});
}

// Short queries: the first listed object hit, or with the nearest flag the
// nearest; the box query fills the list from the query's box.
TEST_F(OctreeRayTest, ShortQueriesTakeTheFirstListedOrTheNearestHit)
{
    CBoundedObject* first = m_Row[3].get();
    CBoundedObject* nearer = m_Row[1].get();
    RayInfo ray = Ray({0, 11, 11}, {16, 11, 11}, 0);
    m_Tree.GetResults() = {first, nearer};
    CBoundedObject* hit = nullptr;
    ASSERT_TRUE(m_Tree.IntersectsObject(ray, &hit, 0, false));
    EXPECT_EQ(hit, first);
    ray = Ray({0, 11, 11}, {16, 11, 11}, kQueryNearest);
    m_Tree.GetResults() = {first, nearer};
    ASSERT_TRUE(m_Tree.IntersectsObject(ray, &hit, 0, false));
    EXPECT_EQ(hit, nearer);
    // A hit's distance bias ranks it nearer by that much.
    m_Row[3]->m_Bias = 0.6f;
    ray = Ray({0, 11, 11}, {16, 11, 11}, kQueryNearest);
    m_Tree.GetResults() = {nearer, first};
    ASSERT_TRUE(m_Tree.IntersectsObject(ray, &hit, 0, false));
    EXPECT_EQ(hit, first);
    m_Row[3]->m_Bias = 0.0f;

    ray = Ray({16, 11, 11}, {1.2f, 11, 11}, kQueryNearest);
    ASSERT_TRUE(m_Tree.IntersectsObject(ray, &hit, kBoundedPhysicsBody, true));
    EXPECT_EQ(hit, m_Row[3].get());
    EXPECT_EQ(m_Tree.GetResults().size(), 4u) << "the boxes around the query";

    // Nothing hit: false, the largest distance, the out object untouched.
    ray = Ray({0, 40, 40}, {10, 40, 40}, kQueryNearest);
    EXPECT_FALSE(m_Tree.IntersectsObject(ray, &hit, 0, true));
    EXPECT_EQ(ray.m_Hit.m_Fraction, FLT_MAX);
    EXPECT_EQ(hit, m_Row[3].get());
}

// Objects of the excluded owner are never hit by a long query.
TEST_F(OctreeRayTest, TheExcludedOwnerIsNeverHit)
{
    CMeshInstance owner;
    m_Row[0]->SetOwner(&owner);
    m_Tree.SetExcludedOwner(&owner);
    RayInfo ray = Ray({0, 11, 11}, {64, 11, 11}, kQueryLong | kQueryNearest);
    CBoundedObject* hit = nullptr;
    ASSERT_TRUE(m_Tree.IntersectsObject(ray, &hit, 0, true));
    EXPECT_EQ(hit, m_Row[1].get());
    EXPECT_EQ(m_Row[0]->m_Tests, 0);
    ray = Ray({0, 11, 11}, {64, 11, 11}, kQueryLong);
    ASSERT_TRUE(m_Tree.IntersectsObject(ray, &hit, 0, true));
    EXPECT_EQ(hit, m_Row[1].get());
    m_Tree.SetExcludedOwner(nullptr);
    m_Row[0]->SetOwner(nullptr);
}

// What a container holds is never hit by a long query; a short one opens
// the container through the box query.
TEST_F(OctreeRayTest, ContainedObjectsAreFoundOnlyByShortQueries)
{
    CTestContainer container(Box(0, 30, 30, 10, 40, 40));
    CRowObject held(Box(4, 34, 34, 5, 35, 35), kBoundedPhysicsBody);
    container.m_Claimable = {&held};
    m_Tree.Insert(&container, false);
    m_Tree.Insert(&held, false);
    ASSERT_EQ(container.m_Held.size(), 1u);

    RayInfo ray = Ray({0, 34.5f, 34.5f}, {40, 34.5f, 34.5f}, kQueryLong | kQueryNearest);
    CBoundedObject* hit = nullptr;
    EXPECT_FALSE(m_Tree.IntersectsObject(ray, &hit, 0, true));
    EXPECT_EQ(held.m_Tests, 0);

    ray = Ray({0, 34.5f, 34.5f}, {10, 34.5f, 34.5f}, kQueryNearest);
    ASSERT_TRUE(m_Tree.IntersectsObject(ray, &hit, kBoundedPhysicsBody, true));
    EXPECT_EQ(hit, &held);
    m_Tree.Remove(&container);
    held.SetFlags(0);
}

// Without a root nothing is hit.
TEST(OctreeRay, NoRootNoHit)
{
    COctree tree;
    RayInfo ray;
    ray.m_Start = {0, 0, 0};
    ray.m_End = {100, 0, 0};
    ray.m_Flags |= kQueryLong;
    CBoundedObject* hit = nullptr;
    EXPECT_FALSE(tree.IntersectsObject(ray, &hit, 0, true));
    EXPECT_EQ(ray.m_Hit.m_Fraction, FLT_MAX);
    ray.m_Flags &= ~kQueryLong;
    ray.m_End = {10, 0, 0};
    EXPECT_FALSE(tree.IntersectsObject(ray, &hit, 0, true));
}
