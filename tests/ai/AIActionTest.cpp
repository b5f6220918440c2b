/*
 * Tests the script actions and predicates by writing small scripts as text, reading them into
 * parameter values and running what the manager builds from them. An action goes from text to
 * value to CreateAction, is started once with the current host, and is then driven by hand through
 * Update, whose true result means finished. Probe actions log their starts, updates, pauses and
 * deletes, and flag predicates return numbers the test sets, so order and timing can be checked
 * without real game behaviour. The probe log, the flags and the static input and control hooks lie
 * outside the actions, so tests reset the log between scenarios and take their hooks out again at
 * the end.
 */
#include "ai/AIContainers.h"
#include "ai/AILeafActions.h"
#include "ai/AIPredicates.h"
#include "ai/CutScene.h"
#include "assets/SourceDataSet.h"
#include "core/Random.h"
#include "mesh/AnimationInfo.h"
#include "mesh/AttachPoint.h"
#include "mesh/BipedAnimConst.h"
#include "mesh/BipedAnimController.h"
#include "mesh/DataAttachments.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/SkeletonNodeInstance.h"
#include "mesh/XFormBlendOperations.h"
#include "physics/objects/Body.h"
#include "physics/objects/Creature.h"
#include "tests/ai/AIProbes.h"
#include "tests/ai/AITestSupport.h"
#include "tests/physics/PhysicsTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>

using namespace ai_test;

namespace
{
// Fixture that turns script text into running actions or predicate results. The test groups below
// are aliases of it, so they share its helpers and differ only in the name they are reported
// under.
class Scripts : public AIWorld
{
protected:
    Scripts() { RegisterProbes(*m_pMan); }

    // A running action of the script text (type and data), started with no host.
    std::unique_ptr<CAIActionScript> Run(const std::string& text)
    {
        // The value is stored in the fixture, not in a local, so the script data stays in memory
        // while the returned action runs. Tests hold their actions in locals, which go before the
        // fixture's members do.
        m_Values.push_back(std::make_unique<Value>(Def("Script"), Read("Script", text)));
        std::unique_ptr<CAIActionScript> action(m_pMan->CreateAction(m_Values.back()->Get()));
        // A script that yields no action gives a null pointer back to the caller. Start receives
        // the host as it is at this moment, so a test that wants a host must set m_pHost before
        // calling Run.
        if (action)
            action->Start(m_pHost);
        return action;
    }
    float Evaluate(const std::string& text)
    {
        // The value can be a local here, unlike in Run, since only the resulting number leaves the
        // function.
        Value value(Def("Predicate"), Read("Predicate", text));
        return m_pMan->EvaluatePredicate(value.Get(), m_pHost);
    }

    // Not owned. Tests point it at a local body or creature and set it back to null before that
    // object goes out of scope.
    CAIGameObject* m_pHost = nullptr;
    // Grows by one for each Run and is freed only with the fixture.
    std::vector<std::unique_ptr<Value>> m_Values;
};

using Containers = Scripts;
using Leaves = Scripts;
using Predicates = Scripts;

// Gives the bare type and data members without enclosing braces, the form that Read takes for a
// script here.
std::string Sequence(const std::vector<std::string>& children)
{
    return "type = \"Action Sequence\"\r\ndata = " + List(children);
}
} // namespace

TEST_F(Containers, SequenceRunsInstantChildrenInOneUpdate)
{
    // Probe(0) finishes in its first update, so one Update of the sequence must start, finish and
    // delete all three children.
    auto sequence = Run(Sequence({Probe(0), Probe(0), Probe(0)}));
    ASSERT_NE(sequence, nullptr);
    EXPECT_TRUE(sequence->Update(0.1f));
    EXPECT_EQ(Probes().starts, 3);
    EXPECT_EQ(Probes().deletes, 3);

    // A child that takes two more updates holds the sequence; a bad
    // reference is reported and skipped.
    testing_support::LogCapture log;
    // Clears the counts of the first sequence, so that the totals below belong to the second one
    // alone.
    Probes() = ProbeLog();
    // Probe(2) returns unfinished twice and finishes in the third update. In that same update the
    // sequence steps over the NULL entry and runs Probe(0) to its end, which makes two starts for
    // three listed children.
    auto held = Run(Sequence({Probe(2), "{ type = \"NULL\" }", Probe(0)}));
    EXPECT_FALSE(held->Update(0.1f));
    EXPECT_FALSE(held->Update(0.1f));
    EXPECT_TRUE(held->Update(0.1f));
    EXPECT_EQ(Probes().starts, 2);
    EXPECT_TRUE(log.Contains("CActionSequence: Bad Script Reference!"));
}

TEST_F(Containers, ConditionalCountsItsRuns)
{
    // One limit on the number of runs, with what is expected after a given number of updates.
    struct Case
    {
        int maxTimes;
        int updates;   // updates made
        bool finished; // after them
        int starts;
    };
    // The child finishes at once, so each update makes one run. A limit of 0 finishes without
    // starting the child, 2 needs two updates, and -1 sets no limit: five updates give five starts
    // and the action is still not finished.
    const Case cases[] = {{0, 1, true, 0}, {1, 1, true, 1}, {2, 2, true, 2}, {-1, 5, false, 5}};
    for (const Case& c : cases)
    {
        Probes() = ProbeLog();
        auto conditional =
            Run("type = \"Conditional\"\r\ndata = { Action = " + Probe(0) +
                "\r\nStartCondition = { type = \"Always\" }\r\nEndCondition = { type = "
                "\"Never\" }\r\nMaxTimesExecute = " +
                std::to_string(c.maxTimes) + "\r\n}");
        bool finished = false;
        // Only the result of the last update is kept and compared.
        for (int i = 0; i < c.updates; ++i)
            finished = conditional->Update(0.1f);
        EXPECT_EQ(finished, c.finished) << c.maxTimes;
        EXPECT_EQ(Probes().starts, c.starts) << c.maxTimes;
    }

    // The end condition cuts a running child short.
    Probes() = ProbeLog();
    // Probe(-1) never finishes by itself, so only the end condition, flag 0, can end this action.
    auto cut = Run("type = \"Conditional\"\r\ndata = { Action = " + Probe(-1) +
                   "\r\nStartCondition = { type = \"Always\" }\r\nEndCondition = " + Flag(0) +
                   "\r\nMaxTimesExecute = 1\r\n}");
    EXPECT_FALSE(cut->Update(0.1f));
    FlagValues()[0] = 1.0f;
    // The raised flag finishes the action although its child is still running, and the child is
    // deleted with it.
    EXPECT_TRUE(cut->Update(0.1f));
    EXPECT_EQ(Probes().deletes, 1);
}

TEST_F(Containers, StateMachineTestsAfterMoreThanASecond)
{
    // State A moves to state 1, which is B, when flag 0 is set. B moves to -1, the target that
    // ends the machine, under a condition that holds at any time.
    const std::string machine =
        "type = \"State Machine\"\r\ndata = " +
        List({"{ Name = \"A\"\r\nAction = " + Probe(-1) + "\r\nTransitions = " +
                  List({"{ TargetState = 1\r\nCondition = " + Flag(0) + "\r\n}"}) + "\r\n}",
              "{ Name = \"B\"\r\nAction = " + Probe(-1) + "\r\nTransitions = " +
                  List({"{ TargetState = -1\r\nCondition = { type = \"Always\" }\r\n}"}) +
                  "\r\n}"});
    // Set before either machine runs, so A's condition is true from the start and only the time
    // between tests holds the transition back.
    FlagValues()[0] = 1.0f;
    {
        auto action = Run(machine);
        auto* states = static_cast<CStateMachineAction*>(action.get());
        EXPECT_EQ(states->GetCurrentState(), 0);
        action->Update(0.4f);
        action->Update(0.4f);
        EXPECT_EQ(states->GetCurrentState(), 0); // 0.8 so far
        action->Update(0.4f);
        EXPECT_EQ(states->GetCurrentState(), 1); // 1.2: tested
    }
    {
        auto action = Run(machine);
        auto* states = static_cast<CStateMachineAction*>(action.get());
        EXPECT_FALSE(action->Update(1.0f));
        EXPECT_EQ(states->GetCurrentState(), 0); // exactly 1.0 is not more than 1.0
        // The time adds up over updates: 1.0 + 1.0 = 2.0 is more than 1.0, so now the transition
        // is tested and taken.
        EXPECT_FALSE(action->Update(1.0f));
        EXPECT_EQ(states->GetCurrentState(), 1);
        // The count starts afresh in B. This first 1.0 is again not more than a second, so B
        // stays.
        EXPECT_FALSE(action->Update(1.0f));
        // State B's transition to -1 fires at its second update; the machine
        // reports itself finished at the next one.
        EXPECT_FALSE(action->Update(1.0f));
        EXPECT_EQ(states->GetCurrentState(), -1);
        EXPECT_TRUE(action->Update(1.0f));
    }
}

TEST_F(Containers, PrioritizedListPausesContinuousResponses)
{
    // The first response has the higher priority and is continuous, and flag 0 switches it. The
    // second is always eligible and not continuous, so it fills in whenever the first is off.
    const std::string list =
        "type = \"Prioritized Actions\"\r\ndata = " +
        List({"{ Condition = " + Flag(0) + "\r\nAction = " + Probe(-1) +
                  "\r\nPriority = 2\r\nContinuous = true\r\n}",
              "{ Condition = { type = \"Always\" }\r\nAction = " + Probe(-2) + "\r\n}"});
    auto action = Run(list);
    FlagValues()[0] = 1.0f;
    EXPECT_FALSE(action->Update(0.1f));
    FlagValues()[0] = 0.0f;
    EXPECT_FALSE(action->Update(0.1f));
    FlagValues()[0] = 1.0f;
    EXPECT_FALSE(action->Update(0.1f));
    // Flag up, down, up. When the flag drops, the continuous response is paused instead of deleted
    // and the other one starts. When it rises again, the other one is deleted, while the paused
    // response goes on with an update and no second start.
    const std::vector<std::string> expected = {"start -1",  "update -1", "pause -1", "start -2",
                                               "update -2", "delete -2", "update -1"};
    EXPECT_EQ(Probes().events, expected);

    // Written as text, the responses are put in order of priority.
    Value value(Def("Script"), Read("Script", "type = \"Prioritized Actions\"\r\ndata = " +
                                                  List({"{ Priority = 1 }", "{ Priority = 3 }",
                                                        "{ Priority = 2 }", "{ Priority = 3 }"})));
    // Writing does the sorting, so the value has to go out to text and be read back before the
    // order can be checked.
    std::string text;
    Def("Script")->WriteValueText(value.Get(), text, 0);
    // The first and last characters of the written text are cut off, which leaves the bare members
    // that Read is given elsewhere.
    Value back(Def("Script"), Read("Script", text.substr(1, text.size() - 2)));
    const void* responses = ScriptRecord(back.Get());
    // An assertion, not an expectation, because the loop below reads four records straight from
    // the array's memory.
    ASSERT_EQ(CVectorParamDef::GetCount(responses), 4u);
    // The priorities went in as 1, 3, 2, 3 and come back highest first. Both entries of priority 3
    // are kept.
    const float priorities[] = {3, 3, 2, 1};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(RecordLoad<float>(CVectorParamDef::GetArray(responses),
                                    i * ai_layout::kResponseSize + ai_layout::kResponsePriority),
                  priorities[i]);
}

TEST_F(Containers, DiceRollOfZeroWeightsPicksTheFirst)
{
    // Repeated because one roll could land on the first entry by luck. An even pick between two
    // would do so twenty times in a row only about once in a million (2 to the 20th).
    for (int i = 0; i < 20; ++i)
    {
        Probes() = ProbeLog();
        auto roll = Run("type = \"Diceroll Action\"\r\ndata = " +
                        List({"{ Action = " + Probe(7) + "\r\nWeight = 0\r\n}",
                              "{ Action = " + Probe(8) + "\r\nWeight = 0\r\n}"}));
        // No Update has been made yet, so the roll happens while the action is started. The size
        // is asserted first because the next line reads element 0.
        ASSERT_EQ(Probes().events.size(), 1u);
        EXPECT_EQ(Probes().events[0], "start 7");
    }
    testing_support::LogCapture log;
    // With nothing to choose from, the action still exists. It reports the empty list before any
    // update and finishes at the first one.
    auto empty = Run("type = \"Diceroll Action\"\r\ndata = { NumElements = 0 }");
    EXPECT_TRUE(log.Contains("CDicerollAction: No Action!"));
    EXPECT_TRUE(empty->Update(0.1f));
}

TEST_F(Containers, SimultaneousFinishesWithItsLastChild)
{
    // The children are updated together. Probe(0) is done and deleted in the first update, while
    // Probe(2) keeps the whole action unfinished until the third.
    auto both = Run("type = \"Simultaneous Actions\"\r\ndata = " + List({Probe(0), Probe(2)}));
    EXPECT_FALSE(both->Update(0.1f));
    EXPECT_EQ(Probes().deletes, 1);
    EXPECT_FALSE(both->Update(0.1f));
    EXPECT_TRUE(both->Update(0.1f));
    EXPECT_EQ(Probes().deletes, 2);
}

TEST_F(Containers, MissingCrossReferenceFinishesAtOnce)
{
    testing_support::LogCapture log;
    // A reference that can't be resolved still gives an action, not null, so a script that
    // contains one can carry on past it.
    auto xref = Run("type = \"XRef Action\"\r\ndata = \"Nowhere.script\"");
    ASSERT_NE(xref, nullptr);
    EXPECT_TRUE(log.Contains("Bad File Reference"));
    EXPECT_TRUE(xref->Update(0.1f));
}

TEST_F(Leaves, ContextActionHandsOverBehaviour)
{
    // The script itself runs with no host. The context action finds this object through its alias.
    CAIGameObject* guard = AddObject("Guard");
    auto simultaneous =
        Run("type = \"Context\"\r\ndata = { Alias = \"Guard\"\r\nNewAction = " + Probe(-1) +
            "\r\nOptions = \"Simulaneous Old Action\"\r\n}");
    // With this option the guard's behaviour becomes a simultaneous action that holds the old
    // behaviour first and the new one second.
    auto* behaviour = dynamic_cast<CSimulAction*>(guard->GetBehavior());
    ASSERT_NE(behaviour, nullptr);
    // Asserted, since both slots are indexed below. The guard had no behaviour before, so slot 0
    // holds null, and code that walks the children has to allow for that.
    ASSERT_EQ(behaviour->GetChildren().size(), 2u);
    EXPECT_EQ(behaviour->GetChildren()[0], nullptr);
    EXPECT_STREQ(behaviour->GetChildren()[1]->GetTypeName(), "Probe");
    // The new action belongs to the object the alias names, not to the null host the context
    // action was started with.
    EXPECT_EQ(behaviour->GetChildren()[1]->GetHost(), guard);
    EXPECT_EQ(Probes().starts, 1);

    // Replacing deletes the old behaviour.
    auto replace = Run(
        "type = \"Context\"\r\ndata = { Alias = \"guard\"\r\nNewAction = " + Probe(3) + "\r\n}");
    // Without the option the new action takes the old one's place. The alias was written in lower
    // case this time and still found the guard.
    EXPECT_STREQ(guard->GetBehavior()->GetTypeName(), "Probe");
    EXPECT_EQ(Probes().deletes, 1);

    testing_support::LogCapture log;
    // An unknown alias is reported, and the action then finishes at the first update instead of
    // holding up the script around it.
    auto nobody = Run("type = \"Context\"\r\ndata = { Alias = \"Nobody\" }");
    EXPECT_TRUE(log.Contains("CSetBehaviorAction: No Host!"));
    EXPECT_TRUE(nobody->Update(0.1f));
    m_pMan->Clear();
}

TEST_F(Leaves, ControlActionWithoutAPlayerLeavesTheHostAlone)
{
    // Here the actions are given to an object as its behaviour instead of being held by the test,
    // because taking control removes the behaviour from its host.
    CAIGameObject* guard = AddObject("Guard");
    Value control(Def("Script"), Read("Script", "type = \"Control\""));
    testing_support::LogCapture log;
    guard->SetBehavior(m_pMan->CreateAction(control.Get()), true);
    EXPECT_TRUE(log.Contains("CControlAction: No Local Player!"));

    // With a player the behaviour that holds the action goes, safely, at
    // the end of the object's tick.
    CControlAction::SetTakeControl([](CAIGameObject*) { return true; });
    // The control action comes first in the sequence, so it takes effect while the tree that holds
    // it is still being updated. Deleting that tree on the spot would pull it out from under the
    // running update.
    Value tree(Def("Script"), Read("Script", Sequence({"{ type = \"Control\" }", Probe(-1)})));
    guard->SetBehavior(m_pMan->CreateAction(tree.Get()), true);
    // The removal is finished by the time Tick returns, which is why the behaviour is already null
    // on the next line.
    guard->Tick(0.1f);
    EXPECT_EQ(guard->GetBehavior(), nullptr);
    // The rest of that update ran; everything it started went with the tree.
    EXPECT_EQ(Probes().deletes, Probes().starts);

    // So does a tree that starts the control action as it starts itself.
    Value both(Def("Script"), Read("Script", "type = \"Simultaneous Actions\"\r\ndata = " +
                                                 List({"{ type = \"Control\" }", Probe(-1)})));
    // This time starting the tree is enough to start the control action, so the behaviour is gone
    // when SetBehavior returns and no Tick is needed.
    guard->SetBehavior(m_pMan->CreateAction(both.Get()), true);
    EXPECT_EQ(guard->GetBehavior(), nullptr);
    EXPECT_EQ(Probes().deletes, Probes().starts);
    // The hook is static and would otherwise stay in place for later tests.
    CControlAction::SetTakeControl(nullptr);
    m_pMan->Clear();
}

TEST_F(Predicates, CountingAndRanges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        std::string text;
        float value;
    };
    // Any adds its children up as whole numbers, so 0.5 and 0.5 count as 0 + 0, while 1, 1 and 0
    // give 2. All needs a nonzero whole part from every child, and an empty list gives 1. For -1
    // the wrapped result is 2^32 - 1, which a float rounds to 2^32. A float near 1e30 is a
    // multiple of 2^32 and so wraps to 0. A range with equal ends gives 0, wrapped or not. The
    // last entries run without a host or a target.
    const Case cases[] = {
        {"type = \"Not\"\r\ndata = " + Constant(-1), 0.0f},
        {"type = \"Not\"\r\ndata = " + Constant(0), 1.0f},
        {"type = \"Any\"\r\ndata = " + List({Constant(0.5f), Constant(0.5f)}), 0.0f},
        {"type = \"Any\"\r\ndata = " + List({Constant(1), Constant(1), Constant(0)}), 2.0f},
        {"type = \"All\"\r\ndata = { NumElements = 0 }", 1.0f},
        {"type = \"All\"\r\ndata = " + List({Constant(1), Constant(0.5f)}), 0.0f},
        // Negative and huge values wrap modulo 2^32 without undefined conversions.
        {"type = \"Any\"\r\ndata = " + List({Constant(-1)}), 4294967295.0f},
        {"type = \"Any\"\r\ndata = " + List({Constant(1e30f)}), 0.0f},
        {"type = \"All\"\r\ndata = " + List({Constant(-3e38f), Constant(nan)}), 0.0f},
        {"type = \"Range\"\r\ndata = { Value = " + Constant(5) +
             "\r\nMinRange = 2\r\nMaxRange = 2\r\n}",
         0.0f},
        {"type = \"Range\"\r\ndata = { Value = " + Constant(5) +
             "\r\nMinRange = 2\r\nMaxRange = 2\r\nWrap = true\r\n}",
         0.0f},
        {"type = \"Health\"", 0.0f},
        {"type = \"BoundsTrigger\"", -1.0f},
        {"type = \"ObjectDistance\"\r\ndata = \"Nobody\"", -1.0f},
        {"type = \"Context\"\r\ndata = { TargetAlias = \"\"\r\nPredicate = { type = "
         "\"Always\" } }",
         0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Evaluate(c.text), c.value) << c.text;

    // OneOverDelta is worked out when the record is written as text.
    Value range(Def("Predicate"),
                Read("Predicate", "type = \"Range\"\r\ndata = { Value = " + Constant(3) +
                                      "\r\nMinRange = 2\r\nMaxRange = 6\r\nWrap = false\r\n}"));
    // The freshly read record has no OneOverDelta yet, so a value inside the range still evaluates
    // to 0.
    EXPECT_EQ(m_pMan->EvaluatePredicate(range.Get(), nullptr), 0.0f);
    std::string text;
    Def("Predicate")->WriteValueText(range.Get(), text, 0);
    // Writing has filled in the same record, so the order of these calls matters: (3 - 2) / (6 -
    // 2) = 0.25.
    EXPECT_FLOAT_EQ(m_pMan->EvaluatePredicate(range.Get(), nullptr), 0.25f);

    CAIGameObject* guard = AddObject("Guard");
    guard->SetHealth(0.75f);
    // Health gave 0 in the table, where there was no host. The guard's 0.75 shows that Context
    // evaluates its inner predicate on the object the alias names.
    EXPECT_EQ(Evaluate("type = \"Context\"\r\ndata = { TargetAlias = \"Guard\"\r\nPredicate = "
                       "{ type = \"Health\" } }"),
              0.75f);
    m_pMan->Clear();
}

TEST_F(Containers, BrokenScriptTextIsRefusedCleanly)
{
    // Opens 80 sequences inside each other and closes none, to get past the reader's nesting
    // limit.
    std::string deep;
    for (int i = 0; i < 80; ++i)
        deep += "type = \"Action Sequence\"\r\ndata = { NumElements = 1\r\nElem0 = {\r\n";
    // A damaged script, the type index its value ends up with, and whether reading it must log
    // something.
    struct Case
    {
        const char* what;
        std::string text;
        int32_t type; // of the value read
        bool logged;
    };
    // Damage to the type itself leaves -1, whereas damage further in keeps the type already read,
    // such as 1 for a sequence cut off in its first element. The state machine with target 99
    // reads without any message, because the text is well formed and only the target is out of
    // range.
    const Case cases[] = {
        {"unknown type", "type = \"Teleport\"", -1, true},
        {"unquoted type", "type = Conditional", -1, true},
        {"empty", "", -1, true},
        {"cut inside the data",
         "type = \"Action Sequence\"\r\ndata = { NumElements = 2\r\nElem0 = {", 1, true},
        {"more elements than the text holds",
         "type = \"Simultaneous Actions\"\r\ndata = { NumElements = 4000000000\r\n}", 2, true},
        {"nested past the limit", deep, 1, true},
        {"state with a target past the list",
         "type = \"State Machine\"\r\ndata = { NumElements = 1\r\nElem0 = { Transitions = { "
         "NumElements = 1\r\nElem0 = { TargetState = 99\r\nCondition = { type = \"Always\" } } "
         "} } }",
         4, false},
        {"garbage members",
         "type = \"Conditional\"\r\ndata = { Action = 7\r\nMaxTimesExecute = x }", 0, true},
    };
    for (const Case& c : cases)
    {
        testing_support::LogCapture log;
        Value value(Def("Script"), Read("Script", c.text));
        EXPECT_EQ(ScriptTypeIndex(value.Get()), c.type) << c.what;
        EXPECT_EQ(!log.Lines().empty(), c.logged) << c.what;
        // Whatever was read runs without harm.
        std::unique_ptr<CAIActionScript> action(m_pMan->CreateAction(value.Get()));
        // An action is made exactly when the value has a type.
        EXPECT_EQ(action == nullptr, c.type < 0) << c.what;
        if (action)
        {
            action->Start(nullptr);
            // Each step is longer than the second a state machine waits between tests, so the
            // transition to state 99 is really attempted, and already in the first update.
            for (int i = 0; i < 3; ++i)
                action->Update(1.5f);
        }
    }

    // A predicate that names no type reads as "Never".
    Value never(Def("Predicate"), Read("Predicate", "type = \"Sometimes\""));
    // Unlike a script, which is left at -1, a predicate with an unknown type falls back to index
    // 0, so it can be evaluated and gives 0.
    EXPECT_EQ(ScriptTypeIndex(never.Get()), 0);
    EXPECT_EQ(m_pMan->EvaluatePredicate(never.Get(), nullptr), 0.0f);
}

namespace
{
// The input hooks are plain functions without a context argument, so what they return and count
// has to live in globals.
float g_SkipHeld = 0.0f;
int g_Clears = 0;
// Answers for control 21 alone and reports any other as up, so a scene that asked for a different
// control would not be skipped.
float SkipHeld(int control)
{
    return control == 21 ? g_SkipHeld : 0.0f;
}
void CountClear()
{
    ++g_Clears;
}
} // namespace

// The action plays the scene through and waits for it; only a skippable
// scene ends on the held skip control, which clears the input queue. The
// world removes the scene once the action is done with it.
TEST_F(Leaves, PlayCutSceneWaitsForItsScene)
{
    // A local that the world refers to from here on, so the test has to detach it again before it
    // returns.
    CSourceDataSet data;
    data.SetParamManager(&m_Params);
    SetWorldDataSet(&data);
    {
        mesh_tool::UIMeshDesc desc;
        desc.rootCamera = true;
        mesh_tool::UIPanel panel{"quad", {}, 0.0f, 0.0f, 1.0f, 0xFFFF0000u};
        // One idle animation of half a second gives the scene a definite end to wait for.
        panel.animations = {{"idle", 0.5f, 0, 0.0f, 0.0f, 0.0f, 1.0f}};
        desc.panels = {panel};
        std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildUIMesh(desc);
        std::vector<uint32_t> lenses;
        mesh->CollectAttachPointsByType(AttachTypes::kCamera, lenses);
        // Guards the index on the next line and makes sure the camera changed there is the only
        // one.
        ASSERT_EQ(lenses.size(), 1u);
        dynamic_cast<CCameraAttachInfo*>(mesh->GetAttachPoint(int32_t(lenses[0])))->m_CameraValue =
            1;
        // The unique_ptr lets go before the data set receives the mesh. Otherwise the mesh would
        // be deleted at the end of this block while the data set still refers to it.
        CShadedMesh* added = mesh.release();
        data.AddObject(added, false);
        // The scripts below name the mesh by this file name, and the scene is found through it.
        ASSERT_TRUE(data.RegisterReferenceName(added, "scene.mesh"));
    }
    // Both globals outlive a single test, so they are set to known values first.
    g_SkipHeld = 0.0f;
    g_Clears = 0;
    CCutSceneAction::SetInputHooks(SkipHeld, CountClear);
    auto play = [&](const char* file, bool skippable)
    {
        return Run(std::string("type = \"PlayCutScene\"\r\ndata = { Filename = \"") + file +
                   "\"\r\nSkippable = " + (skippable ? "true" : "false") + "\r\n}");
    };
    // The cast is unchecked and holds only for actions made by play, which are all of the cut
    // scene type.
    auto sceneOf = [](const std::unique_ptr<CAIActionScript>& action)
    { return static_cast<CCutSceneAction*>(action.get())->GetCutScene(); };

    // A missing mesh never plays: done at the first update.
    auto missing = play("none.mesh", true);
    // The pointer stays usable after the action has finished, because the action only marks its
    // scene for removal and leaves the removal to the world.
    CCutScene* scene = sceneOf(missing);
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(scene->IsPlaying());
    EXPECT_TRUE(missing->Update(0.1f));
    EXPECT_TRUE(scene->IsMarkedForRemoval());

    // Not skippable: the held skip is ignored until the idle has played.
    g_SkipHeld = 1.0f;
    auto fixed = play("scene.mesh", false);
    scene = sceneOf(fixed);
    ASSERT_TRUE(scene->IsPlaying());
    EXPECT_FALSE(fixed->Update(0.1f));
    // Updating the action doesn't advance the scene, so the test ticks it itself. The limit of 50
    // ticks, 5 seconds for a half-second idle, keeps a scene that never ends from hanging the
    // test.
    for (int i = 0; i < 50 && scene->IsPlaying(); ++i)
        scene->Tick(0.1f);
    ASSERT_FALSE(scene->IsPlaying());
    EXPECT_TRUE(fixed->Update(0.1f));
    EXPECT_TRUE(scene->IsMarkedForRemoval());
    // The skip was held all along, yet the input queue was not cleared: only a skip that is acted
    // on does that.
    EXPECT_EQ(g_Clears, 0);

    // Skippable: it waits while the control is up, and ends once it is held.
    g_SkipHeld = 0.0f;
    auto skippable = play("scene.mesh", true);
    scene = sceneOf(skippable);
    ASSERT_TRUE(scene->IsPlaying());
    EXPECT_FALSE(skippable->Update(0.1f));
    g_SkipHeld = 1.0f;
    // The scene has not been ticked since it started, so the held control alone ends it here.
    EXPECT_TRUE(skippable->Update(0.1f));
    EXPECT_EQ(g_Clears, 1);
    EXPECT_FALSE(scene->IsPlaying());
    EXPECT_EQ(CCutScene::GetPlaying(), nullptr);

    // Deleting the action leaves a playing scene to the world.
    auto dropped = play("scene.mesh", true);
    scene = sceneOf(dropped);
    dropped.reset();
    EXPECT_TRUE(scene->IsPlaying());
    EXPECT_FALSE(scene->IsMarkedForRemoval());
    // The playing scene is reachable through a static call, so it is ended here and not left
    // behind for later tests.
    scene->End();

    // Removes both kinds of global state, the hooks and the pointer to the local data set, before
    // that set is destroyed.
    CCutSceneAction::SetInputHooks(nullptr, nullptr);
    SetWorldDataSet(nullptr);
}

// Animate plays the sequence on the host's mesh (waiting, when asked, until
// it has played through) or, without a host, on every level mesh that has
// it; InitConstants sets the speed, not the mixing flag.
TEST_F(Leaves, AnimatePlaysOnTheHostsMeshOrTheLevels)
{
    std::unique_ptr<CShadedMesh> hopper =
        mesh_tool::BuildAnimatedStrip({{{"hop", 0.5f, 0}, {"rest", 1.0f, 1}}});
    // Has no "hop", so it stands for the level meshes that must be left alone.
    std::unique_ptr<CShadedMesh> other = mesh_tool::BuildAnimatedStrip({{{"rest", 1.0f, 1}}});
    auto animate = [&](const char* name, bool wait)
    {
        return Run(std::string("type = \"Animate\"\r\ndata = { SequenceName = \"") + name +
                   "\"\r\nWait = " + (wait ? "true" : "false") + "\r\n}");
    };

    CBody body;
    body.CreateMeshInstance(hopper.get(), physics_test::At(0, 0, 0), "", false);
    CMeshInstance* mesh = body.GetMeshInstance();
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->m_pAnimInfo, nullptr);
    // Has to come before animate is called, because Run hands the host over when it starts the
    // action.
    m_pHost = &body;
    // The name is written in capitals, but the mesh's "hop" is found: case doesn't matter.
    auto waiting = animate("HOP", true);
    ASSERT_NE(mesh->GetCurrentSequence(), nullptr);
    EXPECT_STREQ(mesh->GetCurrentSequence()->m_Name, "hop");
    EXPECT_FALSE(waiting->Update(0.1f));
    // Ticking the mesh is what plays the sequence. After 0.3 of its 0.5 seconds the action still
    // waits, and the second tick brings it to 0.6, past the end.
    mesh->TickControlOps(0.3f, false);
    EXPECT_FALSE(waiting->Update(0.1f));
    mesh->TickControlOps(0.3f, false);
    EXPECT_TRUE(waiting->Update(0.1f)) << "played through";
    EXPECT_TRUE(animate("hop", false)->Update(0.1f)) << "nothing awaited";
    // A sequence the mesh doesn't have leaves nothing to wait for, so the script isn't held up
    // even with Wait set.
    EXPECT_TRUE(animate("missing", true)->Update(0.1f));

    // Scaling the speed of the host's current sequence.
    auto scale = Run("type = \"Animate - Scale Speed\"\r\ndata = { Speed = 2.5 }");
    EXPECT_TRUE(scale->Update(0.1f));
    EXPECT_FLOAT_EQ(mesh->GetCurrentAnimSpeed(), 2.5f);

    // Without a host: the level's meshes that have the sequence.
    m_pHost = nullptr;
    CMeshInstance first, second, without;
    first.Init(hopper.get(), nullptr, nullptr);
    second.Init(hopper.get(), nullptr, nullptr);
    without.Init(other.get(), nullptr, nullptr);
    // The level keeps plain pointers to these locals, so the list is emptied again before they go
    // out of scope. The mesh without the sequence sits in the middle to show that the search goes
    // on past it.
    m_Host.m_Level.m_Meshes = {&first, &without, &second};
    EXPECT_TRUE(animate("hop", true)->Update(0.1f)) << "nothing is awaited";
    for (CMeshInstance* instance : {&first, &second})
    {
        ASSERT_NE(instance->GetCurrentSequence(), nullptr);
        EXPECT_STREQ(instance->GetCurrentSequence()->m_Name, "hop");
    }
    // Either nothing plays or something else does. Both are fine, as long as it isn't "hop".
    EXPECT_TRUE(without.GetCurrentSequence() == nullptr ||
                std::string(without.GetCurrentSequence()->m_Name) != "hop");
    m_Host.m_Level.m_Meshes.clear();

    // The speed member starts at 1; the flags stay clear.
    CAnimateAction prototype;
    CParamDef* def = prototype.CreateConstantsDef();
    void* record = def->CreateValue();
    // The false result doesn't mean the record was left untouched: the speed checked below is
    // already in place.
    EXPECT_FALSE(prototype.InitConstants(record, nullptr));
    const auto* multi = dynamic_cast<const CMultiParamDef*>(def);
    ASSERT_NE(multi, nullptr);
    // Members are addressed by position, 3 for the speed and 4 for the flags, so a change in the
    // order of the definition's members would break these two reads.
    EXPECT_FLOAT_EQ(ParamLoad<float>(ParamOffset(record, multi->GetMemberOffset(3))), 1.0f);
    EXPECT_EQ(ParamLoad<uint32_t>(ParamOffset(record, multi->GetMemberOffset(4))), 0u);
    // The definition created the record, so the definition has to free it.
    def->DeleteValue(record);
}

// MixInOut plays the sequence as a mixed layer: on the animated joints it
// eases in and back out over the blend time on top of what played, which
// shows alone again once the layer is done. Without the flag the new
// sequence stays.
TEST_F(Leaves, AnimateMixesALayerInAndBackOut)
{
    // "hop" lasts 2 seconds, far longer than the 0.5 ticked below, so a change of sequence can
    // only come from the blend and not from "hop" running out.
    std::unique_ptr<CShadedMesh> hopper =
        mesh_tool::BuildAnimatedStrip({{{"hop", 2.0f, 1}, {"rest", 1.0f, 1}}});
    for (const bool mixed : {true, false})
    {
        CBody body;
        body.CreateMeshInstance(hopper.get(), physics_test::At(0, 0, 0), "", false);
        CMeshInstance* mesh = body.GetMeshInstance();
        ASSERT_NE(mesh, nullptr);
        // Gives the joint something to play beforehand. Without it there would be nothing for the
        // mixed layer to return to.
        mesh->PlayAnimation(mesh->m_pAnimInfo->FindSequence("rest", false), 0.0f, 0.0f, true, 1.0f,
                            -1);
        CSkeletonNodeInstance* joint = mesh->GetJointInstance(1);
        ASSERT_NE(joint, nullptr);
        m_pHost = &body;
        auto animate = Run(std::string("type = \"Animate\"\r\ndata = { SequenceName = \"hop\"\r\n"
                                       "BlendTime = 0.4\r\nWait = true\r\nMixInOut = ") +
                           (mixed ? "true" : "false") + "\r\n}");
        ASSERT_NE(joint->GetCurrentSequence(), nullptr);
        EXPECT_STREQ(joint->GetCurrentSequence()->m_Name, "hop") << mixed;
        // The blend is found by its type on the joint's operation stack, and the type check is
        // what makes the static cast valid.
        const CXFormAutoBlendOperation* blend = nullptr;
        for (const OpStackEntry& entry : joint->m_OpStack)
            if (entry.m_pOp->m_Type == CXFormControlOp::kAutoBlend)
                blend = static_cast<CXFormAutoBlendOperation*>(entry.m_pOp);
        ASSERT_NE(blend, nullptr) << mixed;
        EXPECT_FLOAT_EQ(blend->m_Duration, 0.4f);
        EXPECT_EQ(blend->m_bEased, mixed);
        // Runs only in the mixed pass, where the four ease values must be 0, 2, 2, 0: nothing at
        // both ends and weight in between.
        for (int k = 0; mixed && k < 4; ++k)
            EXPECT_EQ(blend->m_Ease[k], k == 1 || k == 2 ? 2.0f : 0.0f) << k;
        EXPECT_FALSE(animate->Update(0.1f)) << "hop is awaited";
        mesh->TickControlOps(0.2f, false);
        // 0.2 of the 0.4 seconds have passed. A plain blend is at 0.5 on its way up, while the
        // mixed one is already at its full weight of 1 and eases out from here.
        EXPECT_FLOAT_EQ(blend->m_Weight, mixed ? 1.0f : 0.5f) << "halfway";
        // The total of 0.5 seconds is past the blend time, so the mixed layer is done and "rest"
        // shows again, while the plain blend has settled on "hop".
        mesh->TickControlOps(0.3f, false);
        ASSERT_NE(joint->GetCurrentSequence(), nullptr);
        EXPECT_STREQ(joint->GetCurrentSequence()->m_Name, mixed ? "rest" : "hop");
        // The body ends with this pass of the loop, so the host pointer must not outlive it.
        m_pHost = nullptr;
    }
}

// On a creature the sequence plays as its controller's custom sequence; a
// name the controller has no entry for plays nothing and awaits nothing.
TEST_F(Leaves, AnimateOnACreatureGoesThroughItsController)
{
    // The parameter file is written and named by a relative path, so the test works in a directory
    // of its own.
    testing_support::ScopedWorkingDir here;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before the strip that names it is built.
    std::ofstream("biped.param")
        << "BipedAnimConst = {\n MixLevels = {\n NumElements = 1\n Elem0 = {\n"
           " WalkCylces = { NumElements = 2 Elem0 = { SequenceName = \"idle\" Speed = 0 }"
           " Elem1 = { SequenceName = \"walk\" Speed = 1 } }\n }\n }\n"
           " CustomSequences = { NumElements = 1 Elem0 = { SequenceName = \"shuffle_left\" } "
           "}\n}\n";
    std::unique_ptr<CShadedMesh> strip = mesh_tool::BuildAnimatedStrip(
        {mesh_tool::BipedStripSequences(), std::string("biped.param")});
    CCreature creature;
    CMeshInstance* mesh = creature.InitFromMesh(strip.get(), physics_test::At(0, 0, 0), "");
    ASSERT_NE(mesh, nullptr);
    CBipedAnimController* controller = creature.GetAnimController();
    ASSERT_NE(controller, nullptr);
    m_pHost = &creature;

    auto none = Run("type = \"Animate\"\r\ndata = { SequenceName = \"wave_a\"\r\nWait = true }");
    // The list in the parameter file holds just "shuffle_left", so no custom sequence is selected
    // and the action has nothing to wait for, although Wait is set.
    EXPECT_EQ(controller->GetCustomIndex(), -1) << "no entry of that name";
    EXPECT_TRUE(none->Update(0.1f));

    auto shuffle =
        Run("type = \"Animate\"\r\ndata = { SequenceName = \"Shuffle_Left\"\r\nWait = true }");
    ASSERT_NE(controller->GetCurrentCustomSequenceConst(), nullptr);
    // The name comes from the controller's own entry, in the file's lower case, although the
    // script wrote it with capitals.
    EXPECT_EQ(controller->GetCurrentCustomSequenceConst()->SequenceName, "shuffle_left");
    EXPECT_FALSE(shuffle->Update(0.1f));
    // Mesh and controller are both advanced, in this order, for 1 second in all, twice the length
    // of the sequence, so that the controller can notice its end.
    for (int i = 0; i < 10; ++i)
    {
        mesh->TickControlOps(0.1f, false);
        controller->Update(0.1f);
    }
    EXPECT_TRUE(shuffle->Update(0.1f)) << "the half-second sequence has played";
    m_pHost = nullptr;
}
