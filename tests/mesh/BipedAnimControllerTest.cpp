/*
 * Runs the biped animation controller on a small animated strip built in memory and checks which
 * sequences play and how strongly they are blended. Helper functions make the constants, and a
 * mesh with its instance is wrapped so that one call ticks the instance and then the controller.
 * Tests set an input, tick, and read back blend positions, weights, sequence names or joint
 * matrices. Pose tests compare against a second biped, either played directly or left untwisted.
 * Custom entries are played by their place in the shared constants, so the order of that list is
 * part of what the tests rely on.
 */
#include "mesh/BipedAnimController.h"

#include "core/math/Matrix4.h"
#include "mesh/AnimationInfo.h"
#include "mesh/BipedAnimConst.h"
#include "mesh/BipedAnimRules.h"
#include "mesh/KeySequenceXForm.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/SkeletonNodeInstance.h"
#include "mesh/XFormBlendOperations.h"
#include "tests/support/LogCapture.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace
{
// A level of walk cycles named with their speeds, accelerating at once.
MixLevelConst MakeLevel(const char* header, std::vector<WalkCycleConst> cycles)
{
    // With limits of 1000 per second, a tick of 0.1 s may change speed or twist by 100, so the
    // small targets used here are reached in one tick. Tests of gradual change lower the limit
    // themselves.
    MixLevelConst level;
    level.HeaderName = header;
    level.WalkCylces = std::move(cycles);
    level.MaxBlendAcceleration = 1000.0f;
    level.MaxTorsoBlendSpeed = 1000.0f;
    level.MaxSpineTilt = 0.5f;
    level.TwistAxis = {0.0f, 0.0f, 1.0f};
    level.TiltAxis = {0.0f, 1.0f, 0.0f};
    return level;
}

// The default blend time of 0 brings the entry to full weight at the first update after it is
// played.
CustomSequenceConst MakeCustom(const char* name, int32_t mode, float blendTime = 0.0f)
{
    CustomSequenceConst entry;
    entry.SequenceName = name;
    entry.MultiSequenceMode = mode;
    entry.BlendTime = blendTime;
    return entry;
}

// One standing level walking backward, still, forward and running, and a
// crouching one; the custom entries the tests play by index.
BipedAnimConst MakeConstants()
{
    BipedAnimConst constants;
    // Cycles are listed by rising speed, and a blend position counts along that list: speed 1 is
    // position 2, the walk, and speed 2 lies halfway to the run at 2.5.
    constants.MixLevels.push_back(
        MakeLevel("stand", {{"walk_back", -1.0f}, {"idle", 0.0f}, {"walk", 1.0f}, {"run", 3.0f}}));
    constants.MixLevels.push_back(MakeLevel("crouch", {{"crouch_idle", 0.0f}}));
    constants.MaxLevelBlendSpeed = 4.0f;
    // Tests use these positions as literal indices, 0 to 5. New shared entries belong at the end,
    // and a test that appends its own entry finds it at 6.
    constants.CustomSequences = {
        MakeCustom("shuffle_left", biped_rules::kSingle),
        MakeCustom("wave", biped_rules::kRandomOnce),
        // The parts overlap (the tip hangs below the middle): they
        // cross-fade rather than replace each other.
        MakeCustom("wave", biped_rules::kSimultaneousParts, 0.2f),
        MakeCustom("nothing_like_this", biped_rules::kRandomOnce),
        MakeCustom("wave_b", biped_rules::kSingle),
        MakeCustom("wave", biped_rules::kRandomForceLoop),
    };
    return constants;
}

// The mesh is declared before the instance that points at it, so it is destroyed after it.
// Controllers are declared after their Biped in the tests and therefore go first of all.
struct Biped
{
    std::unique_ptr<CShadedMesh> mesh;
    CMeshInstance instance;

    Biped()
    {
        mesh = mesh_tool::BuildAnimatedStrip({mesh_tool::BipedStripSequences()});
        instance.Init(mesh.get(), nullptr, nullptr);
    }

    // Control ops step before the controller updates, so a sequence that runs out during this tick
    // is already done when Update looks at it.
    void Tick(CBipedAnimController& controller, float dt)
    {
        instance.TickControlOps(dt, false);
        controller.Update(dt);
    }

    // The key sequences of sequences starting with prefix that some stack
    // still holds.
    std::set<std::string> Playing(const char* prefix) const
    {
        // A set of names, so a sequence held by several ops counts once.
        std::set<std::string> names;
        for (CXFormControlOp* op : instance.m_OwnedOps)
        {
            // The type tag has to be checked before the cast below, since the owned ops are of
            // mixed types. An op without nodes sits on no joint's stack and does not count as
            // playing.
            if (op->m_Type != CXFormControlOp::kKeySequence || op->m_Nodes.empty())
                continue;
            const CAnimationSequence* sequence = static_cast<CKeySequenceXForm*>(op)->m_pSequence;
            if (sequence && std::strncmp(sequence->m_Name, prefix, std::strlen(prefix)) == 0)
                names.insert(sequence->m_Name);
        }
        return names;
    }
};

// Compares the full world matrix of every joint within 1e-5. A failed ASSERT leaves just this
// helper, so the calling test carries on.
void ExpectSameJoints(CMeshInstance& a, CMeshInstance& b)
{
    // Equal counts come first because the loop uses one index for both instances.
    ASSERT_EQ(a.GetJointCount(), b.GetJointCount());
    for (int32_t j = 0; j < a.GetJointCount(); ++j)
    {
        CMatrix4 ma;
        CMatrix4 mb;
        ASSERT_TRUE(a.GetBoneWorldMatrix(j, ma));
        ASSERT_TRUE(b.GetBoneWorldMatrix(j, mb));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(ma.m[r][c], mb.m[r][c], 1e-5f)
                    << "joint " << j << " [" << r << c << "]";
    }
}
} // namespace

TEST(BipedAnimController, CycleBlendPositionFollowsTheWalkSpeed)
{
    Biped biped;
    BipedAnimConst constants;
    // Speeds -1, 0 and 2 are unevenly spaced on purpose: a speed of 1 must land at 1.5, which
    // shows that the position is interpolated within a gap and is not the speed plus an offset.
    constants.MixLevels.push_back(
        MakeLevel("stand", {{"walk_back", -1.0f}, {"idle", 0.0f}, {"walk", 2.0f}}));
    struct Case
    {
        float clamp;
        float speed;
        float position;
    };
    // Speed 0.2 is a tenth of the way from idle to walk. A clamp of 0.5 pulls it onto the idle at
    // 1.0, while the midpoint 1.5 is the same with and without the clamp.
    const Case cases[] = {{0.0f, 1.0f, 1.5f}, {0.5f, 1.0f, 1.5f}, {0.5f, 0.2f, 1.0f}};
    for (const Case& c : cases)
    {
        constants.MixLevels[0].BlendClampPercent = c.clamp;
        // Each case builds a new controller after the clamp is changed, and the old one is gone by
        // the end of its pass, so two never share the instance here.
        CBipedAnimController controller(&biped.instance, &constants);
        ASSERT_EQ(controller.GetLevels().size(), 1u);
        ASSERT_EQ(controller.GetLevels()[0].m_Cycles.size(), 3u);
        controller.SetTargetSpeed(c.speed);
        biped.Tick(controller, 0.1f);
        EXPECT_NEAR(controller.GetLevels()[0].m_pCycleBlend->m_Position, c.position, 1e-5f)
            << c.speed << " clamp " << c.clamp;
    }

    // A target jump from 0 to 4 at 2 per second arrives after two seconds.
    constants.MixLevels[0].BlendClampPercent = 0.0f;
    // At 2 per second a tick of 0.25 s adds 0.5, so seven ticks give 3.5 and the eighth gives 4.
    constants.MixLevels[0].MaxBlendAcceleration = 2.0f;
    // The run becomes the fourth cycle, index 3, which is the one expected as current once its
    // speed is reached.
    constants.MixLevels[0].WalkCylces.push_back({"run", 4.0f});
    CBipedAnimController controller(&biped.instance, &constants);
    controller.SetTargetSpeed(4.0f);
    for (int i = 0; i < 7; ++i)
        biped.Tick(controller, 0.25f);
    EXPECT_FLOAT_EQ(controller.GetSpeed(), 3.5f);
    biped.Tick(controller, 0.25f);
    // Compared exactly, because the last step has to land on the target itself, not near it.
    EXPECT_EQ(controller.GetSpeed(), 4.0f);
    EXPECT_EQ(controller.GetCurrentSequence(), controller.GetLevels()[0].m_Cycles[3].m_pKeys);
}

// The controller's expression shows exactly what playing the same sequence
// directly shows: a walk cycle at a whole blend position, a custom sequence
// once fully blended in.
TEST(BipedAnimController, JointsMatchTheSequencesPlayedDirectly)
{
    Biped biped;
    Biped direct;
    const BipedAnimConst constants = MakeConstants();
    CBipedAnimController controller(&biped.instance, &constants);
    controller.SetTargetSpeed(1.0f);
    for (int i = 0; i < 4; ++i)
        biped.Tick(controller, 0.1f);
    const CBipedAnimController::BipedMixLevel& stand = controller.GetLevels()[0];
    ASSERT_EQ(stand.m_pCycleBlend->m_Position, 2.0f);
    CKeySequenceXForm* walk = stand.m_Cycles[2].m_pKeys;
    ASSERT_EQ(controller.GetCurrentSequence(), walk);
    // The walk must be well past its start, or the comparison below could pass on a pose that
    // never moved.
    ASSERT_GT(walk->m_Time, 0.3f);

    const CAnimationInfo* table = direct.instance.m_pAnimInfo;
    ASSERT_NE(table, nullptr);
    // The direct biped is never ticked. It is given the walk's current time, so both bipeds show
    // the same instant of the same sequence.
    direct.instance.PlayAnimation(table->FindSequence("walk", false), walk->m_Time, 0.0f, true,
                                  0.0f, 0);
    ExpectSameJoints(biped.instance, direct.instance);

    // Halfway to the run, the pose is neither.
    controller.SetTargetSpeed(2.0f);
    biped.Tick(controller, 0.1f);
    // The walk has speed 1 and the run 3, so 2 gives 2 + (2 - 1) / (3 - 1) = 2.5.
    EXPECT_NEAR(stand.m_pCycleBlend->m_Position, 2.5f, 1e-6f);

    ASSERT_TRUE(controller.PlayCustomSequenceByName("SHUFFLE_LEFT"));
    EXPECT_EQ(controller.GetCustomIndex(), 0);
    biped.Tick(controller, 0.1f);
    // Full weight after one tick, because the entry's blend time is 0. At any lower weight the
    // walk would still show through and the joints could not match.
    ASSERT_EQ(controller.GetCustomBlend()->m_Weight, 1.0f);
    CKeySequenceXForm* shuffle = controller.GetCurrentSequence();
    ASSERT_NE(shuffle, nullptr);
    EXPECT_STREQ(shuffle->m_pSequence->m_Name, "shuffle_left");
    // Moves the shuffle further on before comparing. Its own m_Time is then used for the direct
    // biped, so the test does not depend on when the sequence began to count.
    biped.Tick(controller, 0.15f);
    direct.instance.PlayAnimation(shuffle->m_pSequence, shuffle->m_Time, 0.0f, true, 0.0f, 0);
    ExpectSameJoints(biped.instance, direct.instance);

    // Stopping fades the custom sequence back out to the walk.
    EXPECT_TRUE(controller.PlayCustomSequenceByName(""));
    // An empty name is a request to stop: the index is cleared at once, although the weight still
    // has to fade. An unknown name is refused instead.
    EXPECT_EQ(controller.GetCustomIndex(), -1);
    EXPECT_FALSE(controller.PlayCustomSequenceByName("no_such_entry"));
    biped.Tick(controller, 0.1f);
    // One tick of 0.1 s takes the weight from 1 to 0.5, so the fade out lasts 0.2 s even though
    // the entry's own blend time is 0.
    EXPECT_NEAR(controller.GetCustomBlend()->m_Weight, 0.5f, 1e-5f);
}

// Each block has its own biped, so sequences left on one instance's stacks cannot be counted in
// the next block.
TEST(BipedAnimController, CustomEntriesPlayTheirCandidates)
{
    const BipedAnimConst constants = MakeConstants();
    {
        // Random: one of the three "wave" sequences.
        Biped biped;
        CBipedAnimController controller(&biped.instance, &constants);
        ASSERT_TRUE(controller.PlayCustomSequence(1));
        // The pick is random, so the number of sequences is checked and not the name.
        EXPECT_EQ(biped.Playing("wave").size(), 1u);
    }
    {
        Biped biped;
        CBipedAnimController controller(&biped.instance, &constants);
        ASSERT_TRUE(controller.PlayCustomSequence(2));
        EXPECT_EQ(biped.Playing("wave"), (std::set<std::string>{"wave_a", "wave_b", "wave_c"}));
        EXPECT_EQ(controller.GetCustomIndex(), 2);
        // A prefix matching none plays nothing and keeps what plays.
        testing_support::LogCapture log;
        // The entry exists but no sequence has its prefix. The call has to fail before it touches
        // the playing entry, so index 2 and its three parts stay, and the log names the prefix.
        EXPECT_FALSE(controller.PlayCustomSequence(3));
        EXPECT_EQ(controller.GetCustomIndex(), 2);
        EXPECT_TRUE(log.Contains("nothing_like_this"));
        EXPECT_EQ(biped.Playing("wave").size(), 3u);
    }
    {
        // A forced loop picks again when its sequence is done.
        Biped biped;
        CBipedAnimController controller(&biped.instance, &constants);
        ASSERT_TRUE(controller.PlayCustomSequence(5));
        ASSERT_NE(controller.GetCustomSequence(), nullptr);
        for (int i = 0; i < 12; ++i)
            biped.Tick(controller, 0.1f);
        // Every candidate lasts 0.8 s or less: what plays after 1.2 s was
        // started after the first one ended. (Its address says nothing: the
        // allocator may hand the ended one's memory to the new one.)
        ASSERT_NE(controller.GetCustomSequence(), nullptr);
        // The bound is the longest candidate's 0.8 s plus half a tick.
        EXPECT_LT(controller.GetCustomSequence()->m_Time, 0.85f);
        // Picking again does not count as a new request: the index stays that of the entry first
        // played.
        EXPECT_EQ(controller.GetCustomIndex(), 5);
        EXPECT_FALSE(controller.GetCustomSequence()->IsDone());
    }
}

// A mixed-in sequence fades in over the walk and back out by itself; the
// controller's expression stays on every joint afterwards.
TEST(BipedAnimController, MixedInSequencesFadeOutByThemselves)
{
    Biped biped;
    BipedAnimConst constants = MakeConstants();
    // Appended to a local copy before the controller is built, which makes it the last entry,
    // found below as size - 1.
    CustomSequenceConst mixed = MakeCustom("shuffle_right", biped_rules::kSingle, 0.1f);
    mixed.MixInOutBlend = true;
    constants.CustomSequences.push_back(mixed);
    CBipedAnimController controller(&biped.instance, &constants);
    controller.SetTargetSpeed(1.0f);
    biped.Tick(controller, 0.1f);
    // Taken after a tick with the walk running, so that it counts the controller's usual ops. The
    // last check of the test needs this baseline.
    const size_t stack = biped.instance.GetJointInstance(1)->m_OpStack.size();

    ASSERT_TRUE(controller.PlayCustomSequence(int32_t(constants.CustomSequences.size()) - 1));
    EXPECT_EQ(controller.GetCustomIndex(), -1) << "a mixed-in sequence is not the custom one";
    EXPECT_EQ(biped.Playing("shuffle"), (std::set<std::string>{"shuffle_right"}));
    // The mixed-in sequence is laid on top as extra ops on the joint, not routed through the
    // custom blend.
    EXPECT_GT(biped.instance.GetJointInstance(1)->m_OpStack.size(), stack);
    for (int i = 0; i < 8; ++i)
        biped.Tick(controller, 0.1f);
    for (int32_t j = 0; j < biped.instance.GetJointCount(); ++j)
    {
        CSkeletonNodeInstance* joint = biped.instance.GetJointInstance(j);
        // The fade out must remove just the mixed-in ops. If the custom blend went with them, a
        // joint would lose the controller's expression.
        EXPECT_GE(joint->FindOperationIndex(controller.GetCustomBlend()), 0) << j;
        for (const OpStackEntry& entry : joint->m_OpStack)
        {
            if (entry.m_pOp->m_Type != CXFormControlOp::kKeySequence)
                continue;
            const CAnimationSequence* sequence =
                static_cast<CKeySequenceXForm*>(entry.m_pOp)->m_pSequence;
            EXPECT_STRNE(sequence ? sequence->m_Name : "", "shuffle_right") << j;
        }
    }
    // Back to the earlier depth: an op left behind would make the stack grow with each mixed-in
    // play.
    EXPECT_EQ(biped.instance.GetJointInstance(1)->m_OpStack.size(), stack);
}

TEST(BipedAnimController, IdlesStartAfterTheirTriggerTimeAndStopOnMovement)
{
    Biped biped;
    BipedAnimConst constants = MakeConstants();
    // Equal limits leave a single possible trigger time, so the start of the idle can be
    // predicted.
    constants.MixLevels[0].MinIdleTriggerTime = 1.0f;
    constants.MixLevels[0].MaxIdleTriggerTime = 1.0f;
    // The one idle points at custom entry 4, which plays "wave_b" alone, so neither the choice of
    // idle nor of sequence is random.
    constants.MixLevels[0].CustomIdles = {{4, 1.0f}};
    CBipedAnimController controller(&biped.instance, &constants);
    // Three ticks of 0.25 s reach 0.75, short of the trigger time. The fourth reaches 1.0 and
    // starts the idle in that same update.
    for (int i = 0; i < 3; ++i)
        biped.Tick(controller, 0.25f);
    EXPECT_EQ(controller.GetCustomIndex(), -1);
    EXPECT_FLOAT_EQ(controller.GetIdleTime(), 0.75f);
    biped.Tick(controller, 0.25f);
    EXPECT_EQ(controller.GetCustomIndex(), 4);
    // An idle plays as an ordinary custom entry and is also remembered as an idle, which is how
    // movement can tell what it should stop.
    EXPECT_EQ(controller.GetIdleCustomIndex(), 4);
    EXPECT_EQ(biped.Playing("wave"), (std::set<std::string>{"wave_b"}));

    controller.SetTargetSpeed(1.0f);
    biped.Tick(controller, 0.1f);
    EXPECT_EQ(controller.GetCustomIndex(), -1);
    EXPECT_EQ(controller.GetIdleCustomIndex(), -1);
    // Checks the target and not the weight: the request to fade is immediate, whatever the blend
    // still shows.
    EXPECT_EQ(controller.GetCustomTarget(), 0.0f);
    EXPECT_EQ(controller.GetIdleTime(), 0.0f);

    // Standing again, the idle plays to its end (0.8 s) and then stops.
    controller.SetTargetSpeed(0.0f);
    for (int i = 0; i < 8; ++i)
        biped.Tick(controller, 0.25f);
    ASSERT_EQ(controller.GetIdleCustomIndex(), 4);
    // Four more ticks add 1.0 s, longer than the whole 0.8 s sequence, so it has to end however
    // far it had got.
    for (int i = 0; i < 4; ++i)
        biped.Tick(controller, 0.25f);
    EXPECT_EQ(controller.GetIdleCustomIndex(), -1);
    EXPECT_EQ(controller.GetCustomIndex(), -1);
}

TEST(BipedAnimController, MixLevelsAndAcrossStateSequences)
{
    Biped biped;
    BipedAnimConst constants = MakeConstants();
    // The name is only the second half of what is looked up here: each level puts its own header
    // in front, giving "stand_walk" and "crouch_walk".
    CustomSequenceConst across = MakeCustom("walk", biped_rules::kSingle);
    across.BlendAcrossStates = true;
    constants.CustomSequences.push_back(across);
    CBipedAnimController controller(&biped.instance, &constants);
    // Two levels need a blend between them, and the checks below read its position.
    ASSERT_NE(controller.GetLevelBlend(), nullptr);

    // The owner's level comes from data: kept inside the list. The crouch
    // level has one cycle and the level blend moves at 4 per second.
    controller.SetMixLevel(7);
    EXPECT_EQ(controller.GetMixLevel(), 1);
    // 0.125 s at 4 per second is half a level, so two ticks go from 0 to 1. These numbers are
    // exact in binary, which lets the end position be compared exactly.
    biped.Tick(controller, 0.125f);
    EXPECT_FLOAT_EQ(controller.GetLevelBlend()->m_Position, 0.5f);
    biped.Tick(controller, 0.125f);
    EXPECT_EQ(controller.GetLevelBlend()->m_Position, 1.0f);
    EXPECT_EQ(controller.GetCurrentSequence(), controller.GetLevels()[1].m_Cycles[0].m_pKeys);
    controller.SetMixLevel(-3);
    EXPECT_EQ(controller.GetMixLevel(), 0);

    // Across the levels: only the level with a "<header>_walk" plays it.
    ASSERT_TRUE(controller.PlayCustomSequence(6));
    // Level 0 is the selected one, yet it has no matching sequence, so its target weight drops to
    // 0 and level 1 takes over for as long as the entry plays.
    EXPECT_EQ(controller.GetLevels()[0].m_TargetWeight, 0.0f);
    EXPECT_EQ(controller.GetLevels()[1].m_TargetWeight, 1.0f);
    ASSERT_NE(controller.GetLevels()[1].m_pCustomSequence, nullptr);
    EXPECT_STREQ(controller.GetLevels()[1].m_pCustomSequence->m_pSequence->m_Name, "crouch_walk");
    EXPECT_EQ(controller.GetLevels()[0].m_pCustomSequence, nullptr);
}

// The root turns by the twist while the torso turns back by the same total:
// against the same biped untwisted, the tip keeps its world orientation but
// not its place.
TEST(BipedAnimController, SpineTwistTurnsTheRootAndTheTorsoBack)
{
    Biped twisted;
    Biped straight;
    BipedAnimConst constants = MakeConstants();
    // The second name is not in the skeleton and is skipped, which leaves one torso transform.
    constants.TorsoNodes = {"strip_mid", "not_a_joint"};
    CBipedAnimController controller(&twisted.instance, &constants);
    CBipedAnimController reference(&straight.instance, &constants);
    ASSERT_EQ(controller.GetTorsoXForms().size(), 1u);
    ASSERT_NE(controller.GetRootTwist(), nullptr);
    CVector3 facing;
    controller.GetFacing(facing);
    EXPECT_NEAR(facing.x, 1.0f, 1e-6f);

    controller.SetSpineTwist(0.4f);
    // 2.0 exceeds the level's MaxSpineTilt and is held at 0.5. The tilt is set back to 0 before
    // the tick, so that only the twist affects the pose.
    controller.SetSpineTilt(2.0f);
    EXPECT_EQ(controller.GetTargetTilt(), 0.5f);
    controller.SetSpineTilt(0.0f);
    twisted.Tick(controller, 0.1f);
    straight.Tick(reference, 0.1f);
    EXPECT_EQ(controller.GetTwist(), 0.4f);
    controller.GetFacing(facing);
    // Facing starts along x, so after a turn of 0.4 its y part is sin(0.4), about 0.39, in size.
    // The sign, and so the direction of the turn, is left open.
    EXPECT_NEAR(std::fabs(facing.y), std::sin(0.4f), 1e-5f);
    // Joint 2 is the tip, below the twisted middle joint, so it receives both the turn of the root
    // and the turn back.
    const CXForm after = twisted.instance.GetJointInstance(2)->GetWorldXForm();
    const CXForm before = straight.instance.GetJointInstance(2)->GetWorldXForm();
    for (int r = 0; r < 3; ++r)
    {
        EXPECT_NEAR(after.Row(r).x, before.Row(r).x, 1e-5f);
        EXPECT_NEAR(after.Row(r).y, before.Row(r).y, 1e-5f);
        EXPECT_NEAR(after.Row(r).z, before.Row(r).z, 1e-5f);
    }
    // Equal orientation alone would also hold if no twist had been applied. The shift sideways
    // proves that the root really turned.
    EXPECT_GT(std::fabs(after.position.y - before.position.y), 0.1f);
}

// Walking steadily, an update only steps the walk; every other input still
// takes effect at the next update, and with the cycles still shown the walk
// goes on after it.
TEST(BipedAnimController, InputsTakeEffectAfterSteadyWalking)
{
    BipedAnimConst constants = MakeConstants();
    constants.TorsoNodes = {"strip_mid"};
    using Controller = CBipedAnimController;
    // Pairs an input with a check that it took effect one tick later. walks is true where the
    // cycles are still shown afterwards, so that the walk can be followed further.
    struct Case
    {
        const char* input;
        std::function<void(Controller&)> apply;
        std::function<bool(const Controller&)> took;
        bool walks;
    };
    // The exact comparisons work because the high limits in MakeLevel let each value land on its
    // target within a single tick.
    const Case cases[] = {
        {"twist", [](Controller& c) { c.SetSpineTwist(0.3f); },
         [](const Controller& c) { return c.GetTwist() == 0.3f; }, true},
        {"tilt", [](Controller& c) { c.SetSpineTilt(0.2f); },
         [](const Controller& c) { return c.GetTilt() == 0.2f; }, true},
        {"level", [](Controller& c) { c.SetMixLevel(1); },
         [](const Controller& c) { return c.GetLevelBlend()->m_Position > 0.0f; }, false},
        {"custom", [](Controller& c) { c.PlayCustomSequence(0); },
         [](const Controller& c) { return c.GetCustomBlend()->m_Weight == 1.0f; }, false},
        {"stop", [](Controller& c) { c.SetTargetSpeed(0.0f); },
         [](const Controller& c) { return c.GetSpeed() == 0.0f; }, false},
    };
    for (const Case& c : cases)
    {
        Biped biped;
        Controller controller(&biped.instance, &constants);
        controller.SetTargetSpeed(1.5f);
        // Ten ticks at an unchanged speed bring the controller into its steady state. Speed 1.5 is
        // a quarter of the way from walk to run, hence position 2.25.
        for (int i = 0; i < 10; ++i)
            biped.Tick(controller, 0.1f);
        const Controller::BipedMixLevel& stand = controller.GetLevels()[0];
        EXPECT_NEAR(stand.m_pCycleBlend->m_Position, 2.25f, 1e-5f) << c.input;
        // Copied before the input is applied. stand refers to the live level, so its phase moves
        // on with the ticks.
        const float phase = stand.m_WalkPhase;
        c.apply(controller);
        biped.Tick(controller, 0.1f);
        EXPECT_TRUE(c.took(controller)) << c.input;
        if (!c.walks)
            continue;
        controller.SetTargetSpeed(2.0f);
        for (int i = 0; i < 3; ++i)
            biped.Tick(controller, 0.1f);
        EXPECT_NEAR(stand.m_pCycleBlend->m_Position, 2.5f, 1e-5f) << c.input;
        // A phase beyond the old one shows that the input neither stopped the walk nor started it
        // over.
        EXPECT_GT(stand.m_WalkPhase, phase) << c.input;
    }
}

TEST(BipedAnimController, LevelsWithoutCyclesAndEmptyConstants)
{
    Biped biped;
    BipedAnimConst constants;
    // No sequence has this name, so the level ends up without cycles. It still keeps its place in
    // the list, and "stand" stays at index 1.
    constants.MixLevels.push_back(MakeLevel("none", {{"no_such_cycle", 0.0f}}));
    constants.MixLevels.push_back(MakeLevel("stand", {{"idle", 0.0f}, {"walk", 1.0f}}));
    CBipedAnimController controller(&biped.instance, &constants);
    EXPECT_TRUE(controller.GetLevels()[0].m_Cycles.empty());
    EXPECT_EQ(controller.GetCurrentSequence(), nullptr);
    // Updates on a level without cycles have no speeds to blend between and must still pass.
    // Switching to level 1 then has to recover a current sequence.
    controller.SetTargetSpeed(0.5f);
    for (int i = 0; i < 3; ++i)
        biped.Tick(controller, 0.2f);
    controller.SetMixLevel(1);
    for (int i = 0; i < 3; ++i)
        biped.Tick(controller, 0.2f);
    EXPECT_NE(controller.GetCurrentSequence(), nullptr);

    const BipedAnimConst empty;
    // Uses the same instance while the first controller still exists. Being declared later, it is
    // destroyed first.
    CBipedAnimController bare(&biped.instance, &empty);
    // With no levels, even an index held inside the list names nothing, so the level constants and
    // the current sequence are both null.
    bare.SetMixLevel(3);
    bare.Update(0.1f);
    EXPECT_EQ(bare.GetCurrentSequence(), nullptr);
    EXPECT_EQ(bare.GetCurrentMixLevelConst(), nullptr);
    EXPECT_FALSE(bare.PlayCustomSequenceByName("walk"));
}
