#include "core/PoolMemoryManager.h"
#include "mesh/AnimTrack.h"
#include "mesh/AnimationInfo.h"
#include "mesh/KeySequenceXForm.h"
#include "mesh/XFormBlendOperations.h"
#include "mesh/XFormNode.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
// A node tree playing the fixture's sequences on tracks along x.
class OperationStackTest : public testing::Test
{
protected:
    OperationStackTest() { root.SetAnimTrack(track.get()); }

    const CAnimationSequence* Sequence(const char* name)
    {
        return table->FindSequence(name, false);
    }
    float X(CXFormNode& node) { return node.GetWorldXForm().position.x; }
    int KeySequences(const CXFormNode& node)
    {
        int n = 0;
        for (const OpStackEntry& e : node.m_OpStack)
            n += e.m_pOp->m_Type == CXFormControlOp::kKeySequence ? 1 : 0;
        return n;
    }
    // A manual transform at x, owned by the node.
    CManualXForm* PushManual(CXFormNode& node, float x)
    {
        auto* op = new CManualXForm;
        op->m_XForm.position.x = x;
        node.AddOwnedOperation(op);
        node.PushOperation(op, -1, false, false);
        return op;
    }

    std::unique_ptr<CAnimationInfo> table = mesh_testing::MakeSequenceTable();
    std::unique_ptr<CAnimTrack> track = mesh_testing::MakeLinearTrack();
    CXFormNode root;
};
} // namespace

TEST_F(OperationStackTest, PlayWithoutBlendReplaces)
{
    root.PlayAnimation(Sequence("walk"), 0.5f, 0.0f, false, 1.0f, -1);
    EXPECT_NEAR(X(root), 5.0f, 1e-4f);
    root.PlayAnimation(Sequence("idle_a"), 0.5f, 0.0f, false, 1.0f, -1);
    // idle_a starts at frame 30: track time 1.5.
    EXPECT_NEAR(X(root), 15.0f, 1e-4f);
    ASSERT_EQ(root.m_OpStack.size(), 1u);
    EXPECT_EQ(root.GetCurrentSequence(), Sequence("idle_a"));
    // The replaced sequence goes at the owner's next tick.
    EXPECT_EQ(root.m_OwnedOps.size(), 2u);
    root.TickControlOps(0.0f, false);
    EXPECT_EQ(root.m_OwnedOps.size(), 1u);
    // A kinetic tick leaves a frame-ticked node alone.
    root.TickControlOps(1.0f, true);
    EXPECT_FLOAT_EQ(root.GetCurrentAnimTime(), 0.5f);
}

TEST_F(OperationStackTest, PlayWithBlendMixesThenCollapses)
{
    // Frozen sequences (speed 0), so only the blend moves.
    root.PlayAnimation(Sequence("walk"), 0.5f, 0.0f, false, 0.0f, -1);
    root.PlayAnimation(Sequence("idle_a"), 0.5f, 1.0f, false, 0.0f, -1);
    ASSERT_EQ(root.m_OpStack.size(), 3u);
    EXPECT_EQ(root.m_OpStack[2].m_pOp->m_Type, CXFormControlOp::kAutoBlend);
    EXPECT_NEAR(X(root), 5.0f, 1e-4f); // weight 0: the old animation
    root.TickControlOps(0.25f, false);
    EXPECT_NEAR(X(root), 7.5f, 1e-4f);
    root.TickControlOps(0.75f, false);
    EXPECT_NEAR(X(root), 15.0f, 1e-4f);
    ASSERT_EQ(root.m_OpStack.size(), 1u);
    EXPECT_EQ(root.GetCurrentSequence(), Sequence("idle_a"));
    root.TickControlOps(0.0f, false);
    EXPECT_EQ(root.m_OwnedOps.size(), 1u);

    // On an empty stack the blend has nothing to blend from: the sequence
    // shows at once and the unused blend goes at the next tick.
    CXFormNode fresh;
    fresh.SetAnimTrack(track.get());
    fresh.PlayAnimation(Sequence("walk"), 0.5f, 1.0f, false, 1.0f, -1);
    EXPECT_EQ(fresh.m_OpStack.size(), 1u);
    EXPECT_NEAR(X(fresh), 5.0f, 1e-4f);
    fresh.TickControlOps(0.0f, false);
    EXPECT_EQ(fresh.m_OwnedOps.size(), 1u);
}

TEST_F(OperationStackTest, MarkerKeepsTheOperationsAboveIt)
{
    root.PlayAnimation(Sequence("walk"), 0.5f, 0.0f, false, 0.0f, -1);
    root.PushMarker(5, false, -1);
    // Above the marker: a multiply with a manual offset of 100.
    PushManual(root, 100.0f);
    auto* multiply = new CXFormMultiplyOperation;
    root.AddOwnedOperation(multiply);
    root.PushOperation(multiply, -1, false, false);
    EXPECT_NEAR(X(root), 105.0f, 1e-4f);

    root.PlayAnimation(Sequence("idle_a"), 0.5f, 0.0f, false, 0.0f, 5);
    EXPECT_NEAR(X(root), 115.0f, 1e-4f);
    EXPECT_EQ(KeySequences(root), 1);
    EXPECT_EQ(root.GetCurrentSequence(), Sequence("idle_a"));
    EXPECT_EQ(root.GetSegmentEnd(-1), 1);
    EXPECT_EQ(root.GetSegmentEnd(5), 4);

    testing_support::LogCapture log;
    root.DumpOperationStack();
    EXPECT_EQ(log.Text(), "\nOpNode Stack for \"Anonymous\"\n"
                          "--------------------------------\n"
                          "3. Multiply XForm\n"
                          "2. Manual XForm\n"
                          "1. <<< MARKER >>> id = 5\n"
                          "0. Key Sequence XForm, \"idle_a\", t:0.500000\n");
}

TEST_F(OperationStackTest, MarkersGoAtTheBottomOfEmptyStacks)
{
    // A tree whose stacks are all empty takes a marker on every node; the
    // nodes' transforms pass through unchanged.
    CXFormNode child;
    child.SetAnimTrack(track.get());
    root.AddChild(&child, nullptr);
    testing_support::LogCapture log;
    root.PushMarker(7, true, -1);
    EXPECT_EQ(log.Text(), "");
    for (CXFormNode* node : {&root, &child})
    {
        ASSERT_EQ(node->m_OpStack.size(), 1u);
        EXPECT_EQ(node->m_OpStack[0].m_pOp->m_Type, CXFormControlOp::kMarker);
        EXPECT_NEAR(X(*node), 0.0f, 1e-4f);
        EXPECT_EQ(node->GetCurrentSequence(), nullptr);
    }

    // What is played at the marker goes below it and shows through it.
    root.PlayAnimation(Sequence("walk"), 0.5f, 0.0f, false, 0.0f, 7);
    ASSERT_EQ(root.m_OpStack.size(), 2u);
    EXPECT_EQ(root.m_OpStack[0].m_pOp->m_Type, CXFormControlOp::kKeySequence);
    EXPECT_EQ(root.m_OpStack[1].m_pOp->m_Type, CXFormControlOp::kMarker);
    EXPECT_EQ(root.GetSegmentEnd(-1), 1);
    EXPECT_EQ(root.GetCurrentSequence(), Sequence("walk"));
    EXPECT_NEAR(X(root), 5.0f, 1e-4f);
    root.RemoveChild(&child);
}

TEST_F(OperationStackTest, PlayedOperationsComeFromTheWorldsPools)
{
    CPoolMemoryManager manager;
    ASSERT_EQ(CPoolMemoryManager::Get(), &manager);
    manager.SetPool(0, new CMemoryPool(new TClassTraits<CKeySequenceXForm>(), 4, 4,
                                       CPoolMemoryManager::kContextMiscObjects));
    // The blends' pool cannot grow beyond two: a third comes from the heap.
    manager.SetPool(1, new CMemoryPool(new TClassTraits<CXFormAutoBlendOperation>(), 2, 0,
                                       CPoolMemoryManager::kContextMiscObjects));
    CMemoryPool* keys = manager.GetPool(0);
    CMemoryPool* blends = manager.GetPool(1);
    {
        CXFormNode node;
        node.SetAnimTrack(track.get());
        node.PlayAnimation(Sequence("walk"), 0.5f, 0.0f, false, 0.0f, -1);
        EXPECT_EQ(keys->GetInUseCount(), 1);
        EXPECT_EQ(node.m_OpStack.back().m_pOp->m_pPool, keys);

        const float ease[4] = {0.0f, 0.25f, 0.75f, 1.0f};
        node.PlayAnimation(Sequence("idle_a"), 0.5f, 1.0f, false, 0.0f, -1);
        node.PlayAnimationEased(Sequence("walk"), 0.5f, 0.0f, 1.0f, ease, false, -1);
        node.PlayAnimation(Sequence("idle_a"), 0.5f, 1.0f, false, 0.0f, -1);
        EXPECT_EQ(keys->GetInUseCount(), 4);
        EXPECT_EQ(blends->GetInUseCount(), 2);
        EXPECT_EQ(node.m_OpStack.back().m_pOp->m_Type, CXFormControlOp::kAutoBlend);
        EXPECT_EQ(node.m_OpStack.back().m_pOp->m_pPool, nullptr) << "the full pool's overflow";
        // The blends play out and what they replaced goes back to the pools.
        node.TickControlOps(2.0f, false);
        node.TickControlOps(0.0f, false);
        EXPECT_EQ(node.GetCurrentSequence(), Sequence("idle_a"));
        EXPECT_NEAR(X(node), 15.0f, 1e-4f);
        EXPECT_EQ(keys->GetInUseCount(), 1);
        EXPECT_EQ(blends->GetInUseCount(), 0);
    }
    EXPECT_EQ(keys->GetInUseCount(), 0) << "the node gave back what it owned";
    EXPECT_EQ(blends->GetInUseCount(), 0);
}

TEST_F(OperationStackTest, MultiBlendSelectsLevels)
{
    CXFormNode node;
    for (float x : {0.0f, 10.0f, 20.0f})
        PushManual(node, x);
    auto* blend = new CXFormMultiBlendOperation(3);
    node.AddOwnedOperation(blend);
    node.PushOperation(blend, -1, false, false);
    const struct
    {
        float position;
        float x;
    } cases[] = {{1.25f, 12.5f},
                 {2.0f, 20.0f},
                 {0.0f, 0.0f},
                 {0.5f, 5.0f},
                 // Positions outside the levels leave the transform as it was.
                 {7.0f, 5.0f},
                 {-1.5f, 5.0f},
                 {2.5f, 5.0f}};
    for (const auto& c : cases)
    {
        blend->SetBlendValue(c.position);
        EXPECT_NEAR(node.GetAnimatedMatrix().position.x, c.x, 1e-4f) << c.position;
        CXFormScalarParam param;
        param.Init();
        EXPECT_EQ(node.EvaluateTopOpScalar(&param), 1.0f) << c.position;
    }
}

TEST_F(OperationStackTest, PushesLackingOperandsAreRefused)
{
    testing_support::LogCapture log;
    CXFormNode node;
    CXFormManualBlendOperation blend(0.5f);
    EXPECT_EQ(node.PushOperation(&blend, -1, false, false), -1);
    PushManual(node, 2.0f);
    EXPECT_EQ(node.PushOperation(&blend, -1, false, false), -1);
    EXPECT_EQ(node.m_OpStack.size(), 1u);
    EXPECT_TRUE(blend.m_Nodes.empty());
    EXPECT_TRUE(log.Contains("CXFormNode: \"Manual Blend 0.500000\" needs 2 operands, 1 are below "
                             "it; not pushed\n"));
    PushManual(node, 4.0f);
    EXPECT_EQ(node.PushOperation(&blend, -1, false, false), 2);
    EXPECT_NEAR(node.GetAnimatedMatrix().position.x, 3.0f, 1e-4f);
    node.RemoveAllOperations(false);
    EXPECT_TRUE(blend.m_Nodes.empty());
}

TEST_F(OperationStackTest, AutoBlendEndings)
{
    const struct
    {
        const char* what;
        float duration;
        bool eased;
        float ease[4];
        float dt;
        float x; // 1: the old input stays, 2: the new one
    } cases[] = {
        {"plain", 1.0f, false, {}, 1.0f, 2.0f},
        {"zero duration", 0.0f, false, {}, 0.1f, 1.0f},
        {"eased back to its old input", 1.0f, true, {0.0f, 1.0f, 1.0f, 0.0f}, 1.0f, 1.0f},
        {"eased in", 1.0f, true, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 2.0f},
    };
    for (const auto& c : cases)
    {
        CXFormNode node;
        PushManual(node, 1.0f);
        PushManual(node, 2.0f);
        auto* blend = c.eased ? new CXFormAutoBlendOperation(c.duration, c.ease[0], c.ease[1],
                                                             c.ease[2], c.ease[3])
                              : new CXFormAutoBlendOperation(c.duration);
        node.AddOwnedOperation(blend);
        node.PushOperation(blend, -1, false, false);
        node.TickControlOps(c.dt, false);
        ASSERT_EQ(node.m_OpStack.size(), 1u) << c.what;
        EXPECT_EQ(node.m_OpStack[0].m_pParent, nullptr);
        EXPECT_NEAR(node.GetAnimatedMatrix().position.x, c.x, 1e-4f) << c.what;
        // The blend goes at once; the dropped input, advanced before the
        // blend, at the next tick.
        EXPECT_EQ(node.m_OwnedOps.size(), 2u) << c.what;
        node.TickControlOps(0.0f, false);
        EXPECT_EQ(node.m_OwnedOps.size(), 1u) << c.what;
    }
}

TEST_F(OperationStackTest, EventsAndDoneQueries)
{
    root.PlayAnimation(Sequence("cheer"), 0.0f, 0.0f, false, 1.0f, -1);
    const struct
    {
        float time;
        float active;
    } events[] = {{0.0f, 0.0f}, {0.04f, 0.0f}, {0.1f, 1.0f},
                  {0.3f, 1.0f}, {0.5f, 0.0f},  {2.1f, 1.0f}}; // the loop comes round again
    for (const auto& e : events)
    {
        root.SetCurrentAnimTime(e.time);
        EXPECT_EQ(root.GetCurrentScalarChannel(7), e.active) << e.time;
        EXPECT_EQ(root.GetCurrentScalarChannel(8), 0.0f);
    }

    // A ping-pong sequence of 2 s is done at 4 s; its key sequence at 2 s.
    root.PlayAnimation(Sequence("wave"), 2.0f, 0.0f, false, 1.0f, -1);
    EXPECT_FALSE(root.IsCurrentAnimationDone());
    EXPECT_TRUE(root.GetTopKeySequence()->IsDone());
    EXPECT_NEAR(root.GetCurrentAnimPhase(), 0.0f, 1e-6f);
    root.TickControlOps(2.0f, false);
    EXPECT_TRUE(root.IsCurrentAnimationDone());
    EXPECT_FLOAT_EQ(root.GetCurrentSequenceLength(), 2.0f);

    CXFormNode idle;
    EXPECT_TRUE(idle.IsCurrentAnimationDone());
    EXPECT_EQ(idle.GetCurrentAnimPhase(), 0.0f);
    EXPECT_EQ(idle.GetCurrentAnimSpeed(), 1.0f);
    EXPECT_EQ(idle.GetSegmentEnd(-1), 0);
}

TEST_F(OperationStackTest, RecursivePlayStopsAtAnimationRoots)
{
    CXFormNode child;
    CXFormNode ownAnimation;
    CXFormNode below;
    root.AddChild(&child, nullptr);
    root.AddChild(&ownAnimation, nullptr);
    ownAnimation.AddChild(&below, nullptr);
    ownAnimation.m_bAnimationRoot = true;
    ownAnimation.PlayAnimation(Sequence("wave"), 0.0f, 0.0f, true, 1.0f, -1);

    root.PlayAnimation(Sequence("walk"), 0.0f, 0.0f, true, 1.0f, -1);
    EXPECT_EQ(child.GetCurrentSequence(), Sequence("walk"));
    EXPECT_EQ(ownAnimation.GetCurrentSequence(), Sequence("wave"));
    EXPECT_EQ(below.GetCurrentSequence(), Sequence("wave"));
    EXPECT_FALSE(root.GetTopKeySequence()->m_bSubtree);

    // Without the animation root the play covers the tree; a blend only
    // where a node has a track is not a subtree blend.
    root.RemoveChild(&ownAnimation);
    root.PlayAnimation(Sequence("idle_a"), 0.0f, 0.5f, true, 1.0f, -1);
    EXPECT_TRUE(root.GetTopKeySequence()->m_bSubtree);
    EXPECT_EQ(root.m_OpStack.size(), 3u);
    EXPECT_EQ(child.m_OpStack.size(), 1u);
    EXPECT_FALSE(root.m_OpStack.back().m_pOp->m_bSubtree);
}

TEST_F(OperationStackTest, MissingChildPlaysNothing)
{
    CAnimationInfo named;
    named.m_Sorted = 0;
    named.m_Records = {
        mesh_testing::SequenceRecord("point", CAnimationSequence::kKindHeader, 0, 0, 1, 1.0f, 1),
        mesh_testing::SequenceRecord("arm", CAnimationSequence::kKindTransformKeys, 0, 0, 1, 1.0f,
                                     0)};
    testing_support::LogCapture log;
    root.PlayAnimation(named.FindSequence("point", false), 0.0f, 0.0f, true, 1.0f, -1);
    EXPECT_EQ(log.Text(), "CXFormNode: Specified Child Node 'arm' does not exist!\n");
    EXPECT_TRUE(root.m_OpStack.empty());
    EXPECT_TRUE(root.m_OwnedOps.empty());
}

// Watchers of the stack (sound triggers) rebuild when its change count
// moves: every push, removal and collapse moves it; evaluation and ticks
// that change nothing on the stack do not.
TEST_F(OperationStackTest, ChangeCountMovesWithEveryStackChange)
{
    uint32_t seen = root.GetOpStackChangeCount();
    EXPECT_NE(seen, 0u) << "a watcher's stamp of 0 always rebuilds";
    const auto changed = [&]
    {
        const uint32_t now = root.GetOpStackChangeCount();
        const bool moved = now != seen;
        seen = now;
        return moved;
    };
    root.PlayAnimation(Sequence("walk"), 0.5f, 0.0f, false, 0.0f, -1);
    EXPECT_TRUE(changed()) << "push";
    X(root);
    root.TickControlOps(0.1f, false);
    EXPECT_FALSE(changed()) << "evaluation and a tick without stack change";
    root.PlayAnimation(Sequence("idle_a"), 0.5f, 1.0f, false, 0.0f, -1);
    EXPECT_TRUE(changed()) << "blend push";
    root.TickControlOps(1.5f, false);
    EXPECT_TRUE(changed()) << "the finished blend collapses";
    ASSERT_EQ(root.m_OpStack.size(), 1u);
    EXPECT_EQ(root.RemoveOperation(0), 1);
    EXPECT_TRUE(changed()) << "removal";
    EXPECT_EQ(root.RemoveOperation(0), 0);
    EXPECT_FALSE(changed()) << "nothing to remove";
}

// A playing sequence whose channels hold over a tick leaves the node's world
// transform cached; one whose pose or opacity moves invalidates it.
TEST_F(OperationStackTest, TicksInvalidateOnlyWhenTheOutputMoves)
{
    using mesh_testing::PositionKey;
    const std::vector<CPositionKey> held = {PositionKey(0.0f, 1.0f / 3.0f, {7, 0, 0}),
                                            PositionKey(3.0f, 1.0f, {7, 0, 0})};
    const std::vector<CPositionKey> moving = {PositionKey(0.0f, 1.0f / 3.0f, {0, 0, 0}),
                                              PositionKey(3.0f, 1.0f, {30, 0, 0})};
    const std::vector<CScalarKey> heldOpacity = {{0.0f, 1.0f / 3.0f, 0.5f, 0.5f},
                                                 {3.0f, 1.0f, 0.5f, 0.5f}};
    const std::vector<CScalarKey> fading = {{0.0f, 1.0f / 3.0f, 1.0f, 0.0f},
                                            {3.0f, 1.0f, 0.0f, 0.0f}};
    struct Case
    {
        const char* name;
        const std::vector<CPositionKey>& position;
        const std::vector<CScalarKey>& opacity;
        bool invalidated;
    } const cases[] = {
        {"held pose", held, {}, false},
        {"held pose and opacity", held, heldOpacity, false},
        {"moving pose", moving, {}, true},
        {"held pose, fading", held, fading, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CAnimTrack animated;
        animated.m_FrameRate = 30.0f;
        animated.m_FramePeriod = 1.0f / 30.0f;
        animated.m_PositionKeys = c.position;
        animated.m_ScalarKeys = c.opacity;
        animated.UpdateHasKeys();
        CXFormNode node;
        node.SetAnimTrack(&animated);
        node.PlayAnimation(Sequence("walk"), 0.5f, 0.0f, false, 1.0f, -1);
        const float before = X(node);
        for (int tick = 0; tick < 3; ++tick)
        {
            node.TickControlOps(0.25f, false);
            EXPECT_EQ((node.m_Flags & CXFormNode::kWorldValid) == 0, c.invalidated);
            EXPECT_EQ(X(node) != before, c.invalidated && &c.position == &moving);
        }
    }
}

namespace
{
// A node that takes more than its transform from its operations, so that
// every step of a sequence evaluates it again: the steps it sees are the
// ones a node would see if no step were ever skipped.
class CEveryStepNode : public CXFormNode
{
public:
    bool AnimatesTransformOnly() const override { return false; }
};

std::vector<const CKeySequenceXForm*> KeySequencesOf(const CXFormNode& node)
{
    std::vector<const CKeySequenceXForm*> found;
    for (const OpStackEntry& e : node.m_OpStack)
        if (e.m_pOp->m_Type == CXFormControlOp::kKeySequence)
            found.push_back(static_cast<const CKeySequenceXForm*>(e.m_pOp));
    return found;
}
} // namespace

// A pose that holds at every time its sequence reaches steps the clock
// alone, as does a one-shot sequence played out; whatever changes the
// answer (a loop into a moving stretch, a new speed or time, a restart, a
// blend, whole-frame sampling) leaves the clocks, track times and poses
// those of a node evaluated at every step.
TEST_F(OperationStackTest, SkippedStepsMatchEvaluatedSteps)
{
    using mesh_testing::PositionKey;
    // Held at x = 7 up to track time 1.5, then moving to 22 at 3.
    CAnimTrack heldThenMoving;
    heldThenMoving.m_FrameRate = 30.0f;
    heldThenMoving.m_FramePeriod = 1.0f / 30.0f;
    heldThenMoving.m_PositionKeys = {PositionKey(0.0f, 1.0f / 1.5f, {7, 0, 0}),
                                     PositionKey(1.5f, 1.0f / 1.5f, {7, 0, 0}),
                                     PositionKey(3.0f, 1.0f, {22, 0, 0})};
    heldThenMoving.UpdateHasKeys();
    using Change = std::function<void(CXFormNode&)>;
    struct Case
    {
        const char* name;
        // walk reaches track times 0..1, cheer 0..2, idle_a (once) 1..2
        const char* sequence;
        float start;
        Change change; // after the fourth step
    } const cases[] = {
        {"held throughout", "walk", 0.1f, [](CXFormNode&) {}},
        {"loop into a moving stretch", "cheer", 1.2f, [](CXFormNode&) {}},
        {"new speed", "walk", 0.1f, [](CXFormNode& n) { n.SetCurrentAnimSpeed(3.0f); }},
        {"new time", "walk", 0.1f, [](CXFormNode& n) { n.SetCurrentAnimTime(0.7f); }},
        {"restart on a moving sequence", "walk", 0.1f,
         [this](CXFormNode& n) { n.GetTopKeySequence()->Reset(Sequence("idle_b"), 0.0f, 1.0f); }},
        {"blend to a moving sequence", "walk", 0.1f,
         [this](CXFormNode& n)
         { n.PlayAnimation(Sequence("idle_b"), 0.0f, 0.5f, false, 1.0f, -1); }},
        {"whole frames", "walk", 0.1f, [](CXFormNode& n) { n.SetTrackStepped(true, false); }},
        {"one-shot played out, then played again", "idle_a", 0.5f,
         [](CXFormNode& n) { n.SetCurrentAnimTime(0.2f); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        heldThenMoving.m_bStepped = false;
        CXFormNode node;
        CEveryStepNode reference;
        for (CXFormNode* n : {&node, static_cast<CXFormNode*>(&reference)})
        {
            n->SetAnimTrack(&heldThenMoving);
            n->PlayAnimation(Sequence(c.sequence), c.start, 0.0f, false, 1.0f, -1);
        }
        for (int step = 0; step < 14; ++step)
        {
            SCOPED_TRACE(step);
            if (step == 4)
            {
                c.change(node);
                c.change(reference);
            }
            node.TickControlOps(0.15f, false);
            reference.TickControlOps(0.15f, false);
            EXPECT_EQ(X(node), X(reference));
            const auto ops = KeySequencesOf(node);
            const auto expected = KeySequencesOf(reference);
            ASSERT_EQ(ops.size(), expected.size());
            for (size_t i = 0; i < ops.size(); ++i)
            {
                EXPECT_EQ(ops[i]->m_Time, expected[i]->m_Time);
                EXPECT_EQ(ops[i]->GetTrackTime(), expected[i]->GetTrackTime());
            }
        }
    }
}

// A held pose that gets a track whose opacity fades is evaluated again at
// the next step, as the opacity moves.
TEST_F(OperationStackTest, NewTrackEndsAHeldPose)
{
    using mesh_testing::PositionKey;
    CAnimTrack held;
    held.m_FrameRate = 30.0f;
    held.m_FramePeriod = 1.0f / 30.0f;
    held.m_PositionKeys = {PositionKey(0.0f, 1.0f / 3.0f, {7, 0, 0}),
                           PositionKey(3.0f, 1.0f, {7, 0, 0})};
    held.UpdateHasKeys();
    CAnimTrack fading;
    fading.m_FrameRate = 30.0f;
    fading.m_FramePeriod = 1.0f / 30.0f;
    fading.m_PositionKeys = held.m_PositionKeys;
    fading.m_ScalarKeys = {{0.0f, 1.0f / 3.0f, 1.0f, 0.0f}, {3.0f, 1.0f, 0.0f, 0.0f}};
    fading.UpdateHasKeys();
    CXFormNode node;
    node.SetAnimTrack(&held);
    node.PlayAnimation(Sequence("walk"), 0.1f, 0.0f, false, 1.0f, -1);
    for (int step = 0; step < 4; ++step)
    {
        node.TickControlOps(0.15f, false);
        X(node);
    }
    node.TickControlOps(0.15f, false);
    ASSERT_TRUE(node.m_Flags & CXFormNode::kWorldValid) << "the pose holds";
    node.SetAnimTrack(&fading);
    for (int step = 0; step < 3; ++step)
    {
        node.TickControlOps(0.15f, false);
        EXPECT_FALSE(node.m_Flags & CXFormNode::kWorldValid) << step;
        X(node);
    }
}
