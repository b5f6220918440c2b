#include "ai/3DPath.h"
#include "ai/AILeafActions.h"
#include "core/math/BoundedObject.h"
#include "core/math/XForm.h"
#include "tests/ai/AIProbes.h"
#include "tests/ai/AITestSupport.h"
#include "tests/effects/RecordingSoundMan.h"

#include <memory>

using namespace ai_test;

namespace
{
// An AI object with a place, as the physics objects have one.
class PlacedObject : public CAIGameObject
{
public:
    bool GetWorldTransform(CXForm& out) override
    {
        out.SetIdentity();
        out.position = m_Position;
        return true;
    }
    CBoundedObject* GetBoundedInterface() override { return &m_Bounds; }

    CVector3 m_Position = {0.0f, 0.0f, 0.0f};
    CBoundedObject m_Bounds;
};

class AIObjects : public AIWorld
{
protected:
    AIObjects() { RegisterProbes(*m_pMan); }
    CAIActionScript* Make(const std::string& text)
    {
        m_Values.push_back(std::make_unique<Value>(Def("Script"), Read("Script", text)));
        return m_pMan->CreateAction(m_Values.back()->Get());
    }
    std::vector<std::unique_ptr<Value>> m_Values;
};

using SoundCues = AIObjects;
using Sensing = AIObjects;

// Every ray from the sensing meets something, unless it ends at a node in
// the open list.
std::vector<CVector3> g_OpenEnds;
int g_RayTests = 0;
bool BlockedUnlessOpen(const CVector3&, const CVector3& to, uint32_t)
{
    ++g_RayTests;
    for (const CVector3& open : g_OpenEnds)
        if (open.x == to.x && open.y == to.y && open.z == to.z)
            return false;
    return true;
}
} // namespace

TEST_F(AIObjects, BehaviourThatFinishesAtOnceIsDeletedInThatTick)
{
    auto* object = new CAIGameObject;
    m_Host.AddObject(object, 0);
    object->SetBehavior(Make("type = \"Probe\"\r\ndata = 0"), true);
    EXPECT_EQ(Probes().starts, 1);
    object->Tick(0.1f);
    EXPECT_EQ(object->GetBehavior(), nullptr);
    EXPECT_EQ(Probes().deletes, 1);
    object->Tick(0.1f);
    EXPECT_EQ(Probes().updates, 1);

    object->SetBehavior(Make("type = \"Probe\"\r\ndata = -1"), true);
    object->SetBehavior(nullptr, true);
    EXPECT_EQ(object->GetBehavior(), nullptr);
    EXPECT_EQ(Probes().deletes, 2);
    EXPECT_EQ(Probes().starts, 2);
}

TEST_F(AIObjects, DestroyLeavesTheAliasTable)
{
    CAIGameObject* guard = AddObject("Guard");
    guard->Destroy();
    EXPECT_TRUE(guard->IsMarkedForRemoval());
    EXPECT_EQ(m_pMan->FindObjectByAlias("Guard"), nullptr);
    EXPECT_EQ(guard->GetInterface(CAIGameObject::kInterfaceAIObject), guard);
    EXPECT_EQ(guard->GetInterface(CAIGameObject::kInterfaceBounded), nullptr);
}

TEST_F(AIObjects, DistancePredicatesUseThePlace)
{
    auto* guard = new PlacedObject;
    m_Host.AddObject(guard, 0);
    guard->CGameObject::SetName("Guard");
    m_pMan->RegisterAlias(guard);
    guard->m_Position = {3.0f, 4.0f, 0.0f};
    guard->m_Bounds.SetBounds({{2.0f, 3.0f, -1.0f}, {4.0f, 5.0f, 1.0f}});
    auto* scout = new PlacedObject;
    m_Host.AddObject(scout, 0);
    scout->CGameObject::SetName("Scout");
    m_pMan->RegisterAlias(scout);

    auto evaluate = [&](const std::string& text)
    {
        Value value(Def("Predicate"), Read("Predicate", text));
        return m_pMan->EvaluatePredicate(value.Get(), guard);
    };
    EXPECT_FLOAT_EQ(evaluate("type = \"PointDistance\"\r\ndata = (0, 0, 0)"), 5.0f);
    EXPECT_FLOAT_EQ(evaluate("type = \"ObjectDistance\"\r\ndata = \"Scout\""), 5.0f);
    EXPECT_EQ(evaluate("type = \"BoundsTrigger\"\r\ndata = (4, 5, 1), (6, 6, 6)"), 1.0f);
    EXPECT_EQ(evaluate("type = \"BoundsTrigger\"\r\ndata = (5, 5, 1), (6, 6, 6)"), 0.0f);
    m_pMan->Clear();
}

TEST_F(SoundCues, FireAndForgetAndTrackedCues)
{
    effect_testing::CRecordingSoundMan sounds{{{"hit"}, {"hum", true, true, 20.0f}}};
    {
        std::unique_ptr<CAIActionScript> fire(
            Make("type = \"SoundCue\"\r\ndata = { SoundCue = \"hit\"\r\n}"));
        fire->Start(nullptr);
        EXPECT_TRUE(fire->Update(0.1f));
    }
    ASSERT_EQ(sounds.m_Plays.size(), 1u);
    EXPECT_TRUE(sounds.IsSoundAlive(sounds.m_Plays[0].handle));
    EXPECT_TRUE(sounds.m_Stopped.empty());

    auto* host = new PlacedObject;
    m_Host.AddObject(host, 0);
    {
        std::unique_ptr<CAIActionScript> tracked(
            Make("type = \"SoundCue\"\r\ndata = { SoundCue = \"hum\"\r\nActiveTrack = "
                 "true\r\nEmitterType = Point\r\n}"));
        auto* cue = static_cast<CSoundCueAction*>(tracked.get());
        tracked->Start(host);
        ASSERT_EQ(sounds.m_Plays.size(), 2u);
        EXPECT_EQ(sounds.m_Plays[1].emitter, cue->GetEmitterId());
        host->m_Position = {0.09f, 0.0f, 0.0f};
        EXPECT_FALSE(tracked->Update(0.1f));
        EXPECT_TRUE(sounds.m_EmitterMoves.empty());
        host->m_Position = {0.2f, 0.0f, 0.0f};
        EXPECT_FALSE(tracked->Update(0.5f));
        ASSERT_EQ(sounds.m_EmitterMoves.size(), 1u);
        EXPECT_FLOAT_EQ(sounds.m_EmitterMoves[0].velocity.x, 0.4f);
    }
    // Deleting a tracked cue stops it.
    ASSERT_EQ(sounds.m_Stopped.size(), 1u);
    EXPECT_EQ(sounds.m_Stopped[0], sounds.m_Plays[1].handle);
}

TEST_F(Sensing, VisiblePathNodeTriesTheNearestFirst)
{
    C3DPath path;
    path.AddEdgeBetweenPoints({0, 0, 0}, {10, 0, 0}, nullptr, 0.5f);
    path.AddEdgeBetweenPoints({10, 0, 0}, {20, 0, 0}, nullptr, 0.5f);
    CAIControlInterface::SetSensingTests(BlockedUnlessOpen, nullptr, nullptr);
    CAIControlInterface eyes;

    g_OpenEnds = {{20, 0, 0}};
    g_RayTests = 0;
    EXPECT_EQ(eyes.FindVisiblePathNode(&path, {1, 0, 0}, 0), -1);
    EXPECT_EQ(g_RayTests, 1);
    g_RayTests = 0;
    EXPECT_EQ(eyes.FindVisiblePathNode(&path, {1, 0, 0}, 5), 2);
    EXPECT_EQ(g_RayTests, 3);
    g_OpenEnds = {{0, 0, 0}};
    EXPECT_EQ(eyes.FindVisiblePathNode(&path, {1, 0, 0}, 0), 0);

    CAIControlInterface::SetSensingTests(nullptr, nullptr, [](const CVector3&) { return false; });
    EXPECT_EQ(eyes.FindVisiblePathNode(&path, {1, 0, 0}, 5), -1);
    CAIControlInterface::SetSensingTests(nullptr, nullptr, nullptr);
}
