/*
 * Checks a tree of transform nodes that compute world transforms only when read. Changing a node
 * clears the valid flag on it and its descendants, and the next read recomputes the chain from the
 * root down to the node asked for. Most tests use one small named tree whose nodes count their
 * evaluations, so both the results and the amount of work can be checked. The others cover scale
 * bookkeeping, inverses, searches, destruction and animation track queries.
 */
#include "mesh/XFormNode.h"
#include "mesh/AnimTrack.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A node that counts how often its stack is evaluated, which happens once
// per world recomputation after a subtree invalidation.
class CCountingNode : public CXFormNode
{
public:
    explicit CCountingNode(std::string name = "") : m_NodeName(std::move(name)) {}
    void EvaluateOps() override
    {
        ++m_Evaluations;
        CXFormNode::EvaluateOps();
    }
    const char* GetName() const override
    {
        // An empty name is reported as null, so searches through the tree also meet nodes without
        // a name.
        return m_NodeName.empty() ? nullptr : m_NodeName.c_str();
    }
    int m_Evaluations = 0;
    std::string m_NodeName;
};

CXForm Translation(float x, float y, float z)
{
    CXForm t;
    t.SetIdentity();
    t.position = {x, y, z};
    return t;
}

CXForm Scaling(float s)
{
    CXForm t;
    t.SetIdentity();
    t.ScaleAxes(s, s, s, false);
    return t;
}

// root -> a -> a1, a2; root -> b -> b1
struct NodeTree
{
    // Members are destroyed in reverse order, so the children go before their parents and the root
    // goes last. The list below points at these members, so a copied tree would still refer to the
    // nodes of the first one.
    CCountingNode root{"Root"}, a{"LeftArm01"}, a1{"arm"}, a2, b{"Leg"}, b1;
    std::vector<CCountingNode*> all{&root, &a, &a1, &a2, &b, &b1};
    NodeTree()
    {
        // The root adds 1 in X and each level below it adds 1 in Y, which puts a1 and a2 at (1, 2,
        // 0) in the world.
        root.SetLocalMatrix(Translation(1, 0, 0));
        const CXForm t = Translation(0, 1, 0);
        root.AddChild(&a, &t);
        a.AddChild(&a1, &t);
        a.AddChild(&a2, &t);
        root.AddChild(&b, &t);
        b.AddChild(&b1, &t);
    }
    void ResetCounts()
    {
        for (CCountingNode* n : all)
            n->m_Evaluations = 0;
    }
    bool Valid(const CXFormNode& n) const { return n.m_Flags & CXFormNode::kWorldValid; }
};
} // namespace

TEST(XFormNode, ReadingOneNodeComputesOnlyItsChain)
{
    NodeTree tree;
    tree.root.InvalidateSubtree();
    // Building the tree may already have evaluated nodes, so the counts restart after the
    // invalidation and cover only the reads that follow.
    tree.ResetCounts();
    EXPECT_FLOAT_EQ(tree.a1.GetWorldXForm().position.y, 2.0f);
    EXPECT_FLOAT_EQ(tree.a1.GetWorldXForm().position.x, 1.0f);
    for (CCountingNode* n : tree.all)
    {
        // The two reads above cost each node of the chain a single evaluation. The sibling a2 and
        // the b branch stay uncounted and invalid.
        const bool onChain = n == &tree.root || n == &tree.a || n == &tree.a1;
        EXPECT_EQ(n->m_Evaluations, onChain ? 1 : 0) << n - tree.all[0];
        EXPECT_EQ(tree.Valid(*n), onChain);
    }
    // A second read computes nothing.
    tree.a1.GetWorldXForm();
    EXPECT_EQ(tree.a1.m_Evaluations, 1);
}

TEST(XFormNode, ChangingAParentMarksDescendantsAndKeepsThePreviousWorld)
{
    NodeTree tree;
    for (CCountingNode* n : tree.all)
        n->GetWorldXForm();
    // Taken by value, because the next computation overwrites the stored world transform.
    const CXForm before = tree.a1.m_WorldXForm;
    tree.a.SetLocalMatrix(Translation(0, 5, 0));
    EXPECT_FALSE(tree.Valid(tree.a));
    EXPECT_FALSE(tree.Valid(tree.a1));
    EXPECT_FALSE(tree.Valid(tree.a2));
    EXPECT_TRUE(tree.Valid(tree.b1));
    EXPECT_TRUE(tree.Valid(tree.root));

    // The parent now contributes 5 and the node itself 1, giving 6. The earlier value of 2 moves
    // to m_PrevWorldXForm during this recomputation, not when the parent was changed.
    EXPECT_FLOAT_EQ(tree.a1.GetWorldXForm().position.y, 6.0f);
    EXPECT_FLOAT_EQ(tree.a1.m_PrevWorldXForm.position.y, before.position.y);
    EXPECT_FALSE(tree.Valid(tree.a2)); // its sibling waits for its own read
    EXPECT_FLOAT_EQ(tree.a2.GetWorldXForm().position.y, 6.0f);
}

// The world change count tells a watcher whether the world transform may
// differ from what it saw: it moves with every computation of the transform
// and stays while reads find it valid.
TEST(XFormNode, WorldChangeCountMovesWithEachComputation)
{
    NodeTree tree;
    for (CCountingNode* n : tree.all)
        n->GetWorldXForm();
    struct Case
    {
        const char* name;
        std::function<void(NodeTree&)> change;
        std::vector<bool> moved; // per node of tree.all
    };
    // The cases run in order on one tree and their changes accumulate, so each compares counts
    // with its own snapshot. Setting an equal matrix still moves the counts of b and b1, since the
    // setter invalidates without comparing values.
    const Case cases[] = {
        {"nothing", [](NodeTree&) {}, {false, false, false, false, false, false}},
        {"a leaf moved",
         [](NodeTree& t) { t.a1.SetLocalMatrix(Translation(0, 2, 0)); },
         {false, false, true, false, false, false}},
        {"a parent moved",
         [](NodeTree& t) { t.a.SetLocalMatrix(Translation(0, 3, 0)); },
         {false, true, true, true, false, false}},
        {"the same transform set again",
         [](NodeTree& t) { t.b.SetLocalMatrix(t.b.GetLocalMatrix()); },
         {false, false, false, false, true, true}},
        {"animated",
         [](NodeTree& t) { t.root.SetAnimatedMatrix(Translation(0, 0, 1), false); },
         {true, true, true, true, true, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> before;
        for (CCountingNode* n : tree.all)
            before.push_back(n->GetWorldChangeCount());
        c.change(tree);
        for (size_t i = 0; i < tree.all.size(); ++i)
        {
            // Every node is read twice. The first read brings a stale node up to date and the
            // second must find it valid.
            tree.all[i]->GetWorldXForm();
            tree.all[i]->GetWorldXForm();
            EXPECT_EQ(tree.all[i]->GetWorldChangeCount() != before[i], bool(c.moved[i])) << i;
        }
    }
}

// Invalidation may stop early because a node below an invalid parent is expected to be invalid
// too. Code that sets the valid flag must keep to that rule, or later changes higher up will not
// reach the node.
TEST(XFormNode, InvalidationStopsAtNodesAlreadyInvalid)
{
    NodeTree tree;
    tree.a1.GetWorldXForm();
    tree.a2.GetWorldXForm();
    tree.a.Invalidate();
    // Mark a grandchild valid by hand: a second invalidation from the top
    // must not reach it through its already invalid parent.
    tree.a1.m_Flags |= CXFormNode::kWorldValid;
    // The root has to be valid here. Otherwise the invalidation would end at the root itself and
    // say nothing about stopping at a.
    tree.root.GetWorldXForm();
    tree.root.Invalidate();
    EXPECT_TRUE(tree.Valid(tree.a1));
}

TEST(XFormNode, AnimatedTransformAppliesFirstInTheNodesFrame)
{
    CXFormNode root;
    CXForm turned;
    turned.SetIdentity();
    turned.orientation.FromAxisAngle({0, 0, 1}, float(M_PI) / 2);
    turned.position = {10, 0, 0};
    root.SetLocalMatrix(turned);
    root.SetAnimatedMatrix(Translation(1, 0, 0), false);
    // The animated step of 1 along X is turned by the local rotation.
    const CVector3 p = root.GetWorldXForm().position;
    EXPECT_NEAR(p.x, 10.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(p.y), 1.0f, 1e-5f);
}

TEST(XFormNode, LocalFlagsClassifyTransformsAndScale)
{
    struct Case
    {
        CXForm local;
        // The bits build on one another: 0x2 for any transform other than identity, 0x4 added for
        // scale, 0x8 for unequal axes and 0x10 for mirroring. A scale of (-1, 1, 1) therefore
        // gives 0x1e.
        uint16_t kind;
    };
    CXForm mirrored;
    mirrored.SetIdentity();
    mirrored.ScaleAxes(-1, 1, 1, false);
    CXForm stretched;
    stretched.SetIdentity();
    stretched.ScaleAxes(1, 2, 1, false);
    const Case cases[] = {
        {Translation(0, 0, 0), 0}, {Translation(1, 0, 0), 0x2}, {Scaling(2), 0x6}, {stretched, 0xe},
        {mirrored, 0x1e},
    };
    for (const Case& c : cases)
    {
        CXFormNode parent, child;
        parent.AddChild(&child, &c.local);
        EXPECT_EQ(child.m_LocalFlags & CXFormNode::kLocalKindMask, c.kind);
    }

    CXFormNode parent, child;
    parent.SetLocalMatrix(Scaling(3));
    parent.UpdateLocalFlags();
    parent.AddChild(&child, nullptr);
    // The child has no transform of its own and takes over the parent's scale of 3.
    EXPECT_FLOAT_EQ(child.m_WorldScale, 3.0f);
    // A zero scale on a scaled chain gives the largest inverse.
    CXFormNode zero;
    const CXForm flat = Scaling(0);
    child.AddChild(&zero, &flat);
    // The combined scale is 3 * 0 = 0, whose reciprocal does not exist, so a fixed limit takes its
    // place.
    EXPECT_EQ(zero.m_InvWorldScale, 10000.0f);

    // Without animated scale the stored value is returned without an update.
    child.m_WorldScale = 7.0f;
    child.Invalidate();
    EXPECT_EQ(child.GetWorldScale(), 7.0f);
    // With scale keys on the chain the world scale follows every change.
    CAnimTrack scaled;
    CScaleKey key{0, 1, {}};
    // The key's scale is identity, so the track leaves the size unchanged. Its mere presence
    // switches the node to recomputing the world scale.
    key.m_Scale.SetIdentity();
    scaled.m_ScaleKeys = {key};
    child.SetAnimTrack(&scaled);
    child.GetWorldXForm();
    EXPECT_FLOAT_EQ(child.GetWorldScale(), 3.0f);
    parent.SetLocalMatrix(Scaling(2));
    // No transform is read between the parent's change and this call, so GetWorldScale has to
    // bring the value up to date itself.
    EXPECT_FLOAT_EQ(child.GetWorldScale(), 2.0f);
    EXPECT_FLOAT_EQ(child.GetInverseWorldScale(), 0.5f);
    // The track is declared after the node and is destroyed first, so it is detached while both
    // still exist.
    child.SetAnimTrack(nullptr);
}

TEST(XFormNode, InverseWorldTransform)
{
    CXFormNode node;
    node.SetLocalMatrix(Translation(2, 3, 4));
    node.UpdateLocalFlags();
    CXForm inverse;
    EXPECT_TRUE(node.GetInverseWorldXForm(inverse));
    EXPECT_FLOAT_EQ(inverse.position.x, -2.0f);
    node.SetLocalMatrix(Scaling(0));
    node.UpdateLocalFlags();
    // A zero scale flattens space to a point and cannot be undone. The caller learns this from the
    // result, so it must be checked before the inverse is used.
    EXPECT_FALSE(node.GetInverseWorldXForm(inverse));
}

TEST(XFormNode, FindByNameAndHierarchyQueries)
{
    NodeTree tree;
    struct Case
    {
        const char* name;
        bool substring;
        CXFormNode* expected;
    };
    // Matching ignores case and includes the starting node. As a substring, "arm" finds LeftArm01
    // because the parent is visited before its child; as a whole name it finds only the child. The
    // search for "foot" passes the unnamed nodes and ends with null.
    const Case cases[] = {
        {"arm", true, &tree.a},  {"arm", false, &tree.a1}, {"ARM", false, &tree.a1},
        {"leg", false, &tree.b}, {"foot", true, nullptr},  {"root", false, &tree.root},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tree.root.FindChildByName(c.name, c.substring), c.expected) << c.name;
    EXPECT_EQ(tree.b1.GetRoot(), &tree.root);
    EXPECT_TRUE(tree.root.IsAncestorOf(&tree.b1));
    // A node does not count as its own ancestor.
    EXPECT_FALSE(tree.b1.IsAncestorOf(&tree.b1));
    EXPECT_FALSE(tree.a.IsAncestorOf(&tree.b1));
    EXPECT_EQ(tree.a.GetChild(1), &tree.a2);
    // Children are indexed in the order they were added, and an index outside 0 to 1 gives null
    // here.
    EXPECT_EQ(tree.a.GetChild(2), nullptr);
    EXPECT_EQ(tree.a.GetChild(-1), nullptr);
}

TEST(XFormNode, DestroyingAParentLeavesItsChildrenAsInvalidRoots)
{
    CXFormNode c1, c2;
    {
        CXFormNode parent;
        parent.AddChild(&c1, nullptr);
        parent.AddChild(&c2, nullptr);
        // Both children are made valid first, so the cleared flags checked after the block come
        // from the parent's destruction.
        c1.GetWorldXForm();
        c2.GetWorldXForm();
    }
    EXPECT_EQ(c1.GetParent(), nullptr);
    EXPECT_EQ(c2.GetParent(), nullptr);
    EXPECT_FALSE(c1.m_Flags & CXFormNode::kWorldValid);
    EXPECT_FALSE(c2.m_Flags & CXFormNode::kWorldValid);
}

TEST(XFormNode, TrackQueriesFollowTheTree)
{
    NodeTree tree;
    CAnimTrack moving, fading;
    moving.m_PositionKeys = {{0, 1, {0, 0, 0}}};
    fading.m_ScalarKeys = {{0, 1, 1, 0}};
    tree.a1.SetAnimTrack(&moving);
    tree.b.SetAnimTrack(&fading);
    // The second argument disregards tracks that hold only scalar keys, and the third extends the
    // test to descendants. The root has no track of its own, so it succeeds only by descending to
    // the position keys on a1.
    EXPECT_TRUE(tree.root.HasAnimationTracks(false, true, true));
    EXPECT_FALSE(tree.root.HasAnimationTracks(false, true, false));
    EXPECT_TRUE(tree.b.HasAnimationTracks(false, false, false));
    EXPECT_FALSE(tree.b.HasAnimationTracks(false, true, true));
    // With ancestors the test climbs and never descends.
    EXPECT_FALSE(tree.a.HasAnimationTracks(true, true, true));
    EXPECT_TRUE(tree.a1.HasAnimationTracks(true, true, true));
    tree.root.SetTrackStepped(true, true);
    EXPECT_TRUE(moving.m_bStepped && fading.m_bStepped);
    // Without the second argument only the node's own track changes.
    tree.b.SetTrackStepped(false, false);
    EXPECT_FALSE(fading.m_bStepped);
    EXPECT_TRUE(moving.m_bStepped);
}
