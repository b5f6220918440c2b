#include "level/visibility/VisQueryNode.h"
#include "core/math/BoundedBase.h"
#include "core/math/CameraView.h"
#include "core/math/Polyhedron.h"
#include "level/visibility/Octree.h"
#include "tests/level/LevelTestObjects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

using level_testing::Box;
using level_testing::BoxHull;
using level_testing::CTestObject;

namespace
{
// Polyhedra around the box 0..10; test boxes wholly inside, across the
// surface and wholly outside it.
class VisQueryNodeTest : public ::testing::Test
{
public:
    void SetUp() override { ASSERT_EQ(GetQueryCacheLogSize(), 0u); }
    // Every test takes back what it logged: the log names its own nodes.
    void TearDown() override
    {
        EXPECT_EQ(GetQueryCacheLogSize(), 0u);
        SetQueryTestBox(nullptr);
    }
    // Evaluates the node for a box with both flags as given.
    bool Evaluate(CVisQueryNode& node, CBoundedBase& box, bool store = true, bool use = true)
    {
        SetQueryTestBox(&box);
        SetQueryCacheFlags(store, use);
        return node.Evaluate();
    }
    static CBoundedBase Record(const CBox& box)
    {
        CBoundedBase record;
        record.m_Box = box;
        return record;
    }

    CPolyhedron m_Hull = BoxHull(Box(0, 0, 0, 10, 10, 10));
    CBoundedBase m_Inside = Record(Box(2, 2, 2, 3, 3, 3));
    CBoundedBase m_Across = Record(Box(8, 8, 8, 12, 12, 12));
    CBoundedBase m_Outside = Record(Box(20, 20, 20, 21, 21, 21));
};
} // namespace

// Each leaf kind against boxes inside, across and outside: its answer, and
// the cache it stores (only definite answers are kept).
TEST_F(VisQueryNodeTest, LeavesAnswerAndCacheOnlyDefiniteResults)
{
    const struct
    {
        int32_t kind;
        CBoundedBase VisQueryNodeTest::*box;
        bool visible;
        int32_t cache;
    } cases[] = {
        {CVisQueryNode::kInside, &VisQueryNodeTest::m_Inside, true, 1},
        {CVisQueryNode::kInside, &VisQueryNodeTest::m_Across, false, 0},
        {CVisQueryNode::kInside, &VisQueryNodeTest::m_Outside, false, -1},
        {CVisQueryNode::kOutside, &VisQueryNodeTest::m_Inside, false, -1},
        {CVisQueryNode::kOutside, &VisQueryNodeTest::m_Across, false, 0},
        {CVisQueryNode::kOutside, &VisQueryNodeTest::m_Outside, true, 1},
        {CVisQueryNode::kNotInside, &VisQueryNodeTest::m_Inside, false, -1},
        {CVisQueryNode::kNotInside, &VisQueryNodeTest::m_Across, true, 0},
        {CVisQueryNode::kNotInside, &VisQueryNodeTest::m_Outside, true, 1},
        {CVisQueryNode::kNotOutside, &VisQueryNodeTest::m_Inside, true, 1},
        {CVisQueryNode::kNotOutside, &VisQueryNodeTest::m_Across, true, 0},
        {CVisQueryNode::kNotOutside, &VisQueryNodeTest::m_Outside, false, -1},
        {CVisQueryNode::kHidden, &VisQueryNodeTest::m_Across, false, -1},
        {CVisQueryNode::kVisible, &VisQueryNodeTest::m_Across, true, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        CVisQueryNode leaf;
        leaf.Init(c.kind, nullptr, nullptr, &m_Hull, 3);
        EXPECT_EQ(Evaluate(leaf, this->*c.box), c.visible);
        EXPECT_EQ(leaf.m_Cache, c.cache);
        EXPECT_EQ(GetQueryCacheLogSize(), c.cache ? 1u : 0u);
        ResetQueryCacheLog(0);
        EXPECT_EQ(leaf.m_Cache, 0);
        // Without the store flag nothing is kept.
        EXPECT_EQ(Evaluate(leaf, this->*c.box, false, false), c.visible);
        EXPECT_EQ(leaf.m_Cache, 0);
    }
    // The leaf's hint slot is the byte the polyhedron test keeps its
    // separating face in.
    CVisQueryNode leaf;
    leaf.Init(CVisQueryNode::kInside, nullptr, nullptr, &m_Hull, 3);
    m_Across.m_PlaneHints[3] = 0xFF;
    EXPECT_FALSE(Evaluate(leaf, m_Across, false, false));
    EXPECT_NE(m_Across.m_PlaneHints[3], 0xFF);
    EXPECT_EQ(m_Across.m_PlaneHints[2], 0);
}

// A single constant node accepts every box and caches 1 at once.
TEST_F(VisQueryNodeTest, AConstantNodeCachesVisibleOnTheFirstStoredEvaluation)
{
    CVisQueryNode node;
    node.Init(CVisQueryNode::kHidden, nullptr, nullptr, &m_Hull, 2);
    node.InitConstant();
    EXPECT_EQ(node.m_Kind, CVisQueryNode::kVisible);
    EXPECT_EQ(node.m_pPolyhedron, nullptr);
    EXPECT_TRUE(Evaluate(node, m_Outside));
    EXPECT_EQ(node.m_Cache, 1);
    EXPECT_EQ(GetQueryCacheLogSize(), 1u);
    ResetQueryCacheLog(0);
}

// A box straddling every leaf leaves no cached value, so a nested box is
// tested afresh.
TEST_F(VisQueryNodeTest, AStraddlingBoxCachesNothing)
{
    CPolyhedron other = BoxHull(Box(11, 11, 11, 30, 30, 30));
    CVisQueryNode a, b, orNode, andNode;
    a.Init(CVisQueryNode::kNotOutside, nullptr, nullptr, &m_Hull, 0);
    b.Init(CVisQueryNode::kNotInside, nullptr, nullptr, &other, 1);
    orNode.Init(CVisQueryNode::kOr, &a, &b, nullptr, 0);
    andNode.Init(CVisQueryNode::kAnd, &orNode, &b, nullptr, 0);
    EXPECT_TRUE(Evaluate(andNode, m_Across));
    EXPECT_EQ(GetQueryCacheLogSize(), 0u);
    for (const CVisQueryNode* node : {&a, &b, &orNode, &andNode})
        EXPECT_EQ(node->m_Cache, 0);
    // A box nested in it, outside the first polyhedron, is tested afresh.
    CBoundedBase nested = Record(Box(10.5f, 10.5f, 10.5f, 10.8f, 10.8f, 10.8f));
    EXPECT_TRUE(Evaluate(andNode, nested));
    EXPECT_EQ(a.m_Cache, -1);
    EXPECT_EQ(b.m_Cache, 1);
    ResetQueryCacheLog(0);
}

// AND with a straddling, not-visible left operand: not visible, the right
// operand not evaluated, cached only when the right already holds -1 from
// an enclosing box.
TEST_F(VisQueryNodeTest, AndShortCutsAndCachesOnlyOnTheRightsEnclosingResult)
{
    CVisQueryNode left, right, andNode;
    left.Init(CVisQueryNode::kInside, nullptr, nullptr, &m_Hull, 0);
    right.InitConstant(); // evaluated with the store flag, it would cache 1
    andNode.Init(CVisQueryNode::kAnd, &left, &right, nullptr, 0);
    EXPECT_FALSE(Evaluate(andNode, m_Across));
    EXPECT_EQ(right.m_Cache, 0) << "not evaluated";
    EXPECT_EQ(andNode.m_Cache, 0);
    EXPECT_EQ(GetQueryCacheLogSize(), 0u);

    right.Init(CVisQueryNode::kOutside, nullptr, nullptr, &m_Hull, 1);
    right.m_Cache = -1; // from an enclosing box
    EXPECT_FALSE(Evaluate(andNode, m_Across));
    EXPECT_EQ(andNode.m_Cache, -1);
    EXPECT_EQ(GetQueryCacheLogSize(), 1u);
    ResetQueryCacheLog(0);
    right.m_Cache = 0;
}

// OR, XOR and EQUAL: answers and definiteness from the operands' caches.
TEST_F(VisQueryNodeTest, OperatorsCombineTheirOperands)
{
    CVisQueryNode yes, no, straddle, node;
    yes.InitConstant();
    no.Init(CVisQueryNode::kHidden, nullptr, nullptr, nullptr, 0);
    straddle.Init(CVisQueryNode::kNotOutside, nullptr, nullptr, &m_Hull, 0);
    const struct
    {
        int32_t kind;
        CVisQueryNode *left, *right;
        bool visible;
        int32_t cache;
    } cases[] = {
        {CVisQueryNode::kOr, &no, &yes, true, 1},
        {CVisQueryNode::kOr, &straddle, &no, true, 0},
        {CVisQueryNode::kOr, &no, &no, false, -1},
        {CVisQueryNode::kXor, &yes, &no, true, 1},
        {CVisQueryNode::kXor, &yes, &straddle, false, 0},
        {CVisQueryNode::kEqual, &no, &no, true, 1},
        {CVisQueryNode::kEqual, &yes, &no, false, -1},
        {CVisQueryNode::kAnd, &yes, &yes, true, 1},
        {CVisQueryNode::kAnd, &no, &straddle, false, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.kind << " " << c.left->m_Kind << " " << c.right->m_Kind);
        node.Init(c.kind, c.left, c.right, nullptr, 0);
        EXPECT_EQ(Evaluate(node, m_Across), c.visible);
        EXPECT_EQ(node.m_Cache, c.cache);
        ResetQueryCacheLog(0);
    }
}

// With the use flag clear a stale cache is ignored: the node tests again.
TEST_F(VisQueryNodeTest, TheUseFlagClearIgnoresStaleCaches)
{
    CVisQueryNode leaf;
    leaf.Init(CVisQueryNode::kOutside, nullptr, nullptr, &m_Hull, 0);
    leaf.m_Cache = 1; // stale: visible
    EXPECT_TRUE(Evaluate(leaf, m_Inside, false, true)) << "used";
    EXPECT_FALSE(Evaluate(leaf, m_Inside, false, false)) << "ignored";
    leaf.m_Cache = 0;
}

// A scope hides the enclosing box's results from an inner traversal and
// gives them back afterwards.
TEST_F(VisQueryNodeTest, ScopesHideAndRestoreTheEnclosingResults)
{
    CVisQueryNode leaf;
    leaf.Init(CVisQueryNode::kNotOutside, nullptr, nullptr, &m_Hull, 0);
    EXPECT_TRUE(Evaluate(leaf, m_Inside));
    ASSERT_EQ(leaf.m_Cache, 1);
    const size_t scope = PushQueryCacheScope();
    EXPECT_EQ(scope, 1u);
    EXPECT_EQ(leaf.m_Cache, 0) << "recomputed inside the scope";
    const size_t position = GetQueryCacheLogSize();
    EXPECT_FALSE(Evaluate(leaf, m_Outside));
    EXPECT_EQ(leaf.m_Cache, -1);
    ResetQueryCacheLog(position);
    PopQueryCacheScope(scope);
    EXPECT_EQ(leaf.m_Cache, 1);
    EXPECT_EQ(GetQueryCacheLogSize(), 1u);
    ResetQueryCacheLog(0);
}

// A whole octree query leaves the log as it found it and every cache 0.
TEST_F(VisQueryNodeTest, AWholeQueryLeavesTheLogAsItFoundIt)
{
    COctree tree;
    tree.CreateRoot(Box(0, 0, 0, 64, 64, 64));
    std::vector<std::unique_ptr<CTestObject>> objects;
    for (int i = 0; i < 40; ++i)
    {
        const float p = float(i) * 1.5f;
        objects.push_back(std::make_unique<CTestObject>(Box(p, p, 1, p + 1, p + 1, 2)));
        tree.Insert(objects.back().get(), i % 2 == 0);
    }
    CPolyhedron occluder = BoxHull(Box(20, 20, 0, 30, 30, 10));
    CVisQueryNode view, hidden, andNode;
    view.Init(CVisQueryNode::kNotOutside, nullptr, nullptr, &m_Hull, 0);
    hidden.Init(CVisQueryNode::kNotInside, nullptr, nullptr, &occluder, 1);
    andNode.Init(CVisQueryNode::kAnd, &view, &hidden, nullptr, 0);

    CVisQueryNode outer;
    outer.InitConstant();
    CBoundedBase somewhere = Record(Box(0, 0, 0, 1, 1, 1));
    Evaluate(outer, somewhere); // something already logged
    PushQueryCacheScope();
    const size_t before = GetQueryCacheLogSize();
    tree.QueryVisible(&andNode, nullptr, 0);
    EXPECT_EQ(GetQueryCacheLogSize(), before);
    for (const CVisQueryNode* node : {&view, &hidden, &andNode})
        EXPECT_EQ(node->m_Cache, 0);
    // Boxes up to 10 along x and y are seen (boxes 0 to 6).
    EXPECT_EQ(tree.GetResults().size(), 7u);
    ResetQueryCacheLog(0);
}

// Through a camera's frustum: every random box that truly meets the frustum
// is listed, none that the polyhedron test proves outside, each once.
TEST(OctreeVisibility, AFrustumQueryFindsWhatALinearScanFinds)
{
    const CBox world = Box(0, 0, 0, 64, 64, 64);
    COctree tree;
    tree.CreateRoot(world);
    std::mt19937 random(20261215);
    std::uniform_real_distribution<float> position(0.0f, 60.0f), size(0.05f, 6.0f);
    std::vector<std::unique_ptr<CTestObject>> objects;
    for (int i = 0; i < 1000; ++i)
    {
        CBox box;
        box.min = {position(random), position(random), position(random)};
        box.max = box.min + CVector3{size(random), size(random), size(random)};
        box.max = {std::min(box.max.x, 64.0f), std::min(box.max.y, 64.0f),
                   std::min(box.max.z, 64.0f)};
        objects.push_back(std::make_unique<CTestObject>(box, kBoundedRenderable));
        tree.Insert(objects.back().get(), i % 3 == 0);
    }

    CCameraView camera;
    camera.m_XForm.SetIdentity();
    camera.m_XForm.position = {-10.0f, 20.0f, 30.0f};
    camera.m_Near = 1.0f;
    camera.m_Far = 50.0f;
    ASSERT_TRUE(camera.UpdateFrustumPolyhedron(true));
    const CPolyhedron& frustum = *camera.GetFrustumPolyhedron();
    CVisQueryNode leaf;
    leaf.Init(CVisQueryNode::kNotOutside, nullptr, nullptr, &frustum, 0);
    tree.QueryVisible(&leaf, nullptr, kBoundedRenderable);
    const CSpacialHeirarchy::ObjectList& found = tree.GetResults();

    int meeting = 0;
    for (const auto& object : objects)
    {
        const CBox& box = object->GetBounds();
        // Exact: what is left of the frustum cut by the box's six planes.
        CPolyhedron cut = frustum;
        bool meets = true;
        for (int axis = 0; axis < 3 && meets; ++axis)
        {
            CVector3 n = {0, 0, 0};
            n[axis] = 1.0f;
            meets = cut.ClipByPointAndNormal(box.max, n, 0.0f) &&
                    cut.ClipByPointAndNormal(box.min, -n, 0.0f);
        }
        const auto listed = std::count(found.begin(), found.end(), object.get());
        EXPECT_LE(listed, 1);
        if (meets)
        {
            ++meeting;
            EXPECT_EQ(listed, 1) << "box meeting the frustum missed";
        }
        if (frustum.ClassifyBox(box, false, nullptr) == -1)
        {
            EXPECT_EQ(listed, 0) << "box outside the frustum listed";
        }
    }
    EXPECT_GT(meeting, 50);
    EXPECT_LT(meeting, 900);
    EXPECT_EQ(GetQueryCacheLogSize(), 0u);
}
