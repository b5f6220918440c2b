/*
 * Checks what AI objects do with a behaviour, a place and a body: running and dropping actions,
 * measuring distances, playing tracked sounds, seeing and touching. The AIObjects fixture adds the
 * probe types to AIWorld and turns script text into actions with Make, while PlacedObject supplies
 * the position and bounds that the code under test asks its host for. Results are read from the
 * probe log, a sound recorder or the returned values. The sensing tests are static hooks shared by
 * the whole program, so a test that installs its own must put null back.
 */
#include "ai/3DPath.h"
#include "ai/AILeafActions.h"
#include "ai/AIPredicates.h"
#include "core/math/BoundedObject.h"
#include "core/math/XForm.h"
#include "physics/CollisionBody.h"
#include "physics/ContactBody.h"
#include "physics/PhysicsWorld.h"
#include "physics/shapes/CollisionShape.h"
#include "tests/ai/AIProbes.h"
#include "tests/ai/AITestSupport.h"
#include "tests/effects/RecordingSoundMan.h"
#include "tests/physics/PhysicsTestSupport.h"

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
    // Nothing ties these bounds to m_Position. A test that needs both has to set both, and moving
    // the object leaves the box where it was.
    CBoundedObject* GetBoundedInterface() override { return &m_Bounds; }

    CVector3 m_Position = {0.0f, 0.0f, 0.0f};
    CBoundedObject m_Bounds;
};

class AIObjects : public AIWorld
{
protected:
    // The base constructor has already made the manager. Registering the probes also resets their
    // log and flags, so each test counts from zero.
    AIObjects() { RegisterProbes(*m_pMan); }
    CAIActionScript* Make(const std::string& text)
    {
        // The value is held until the fixture goes, so constants that an action still reads in a
        // later update stay valid after Make returns.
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
    // The match is exact, which works because the tests use the same whole numbers for nodes and
    // open ends. Returning true means the ray is blocked.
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
    // The count is 1 before any tick, so SetBehavior itself started the action.
    EXPECT_EQ(Probes().starts, 1);
    object->Tick(0.1f);
    // With a limit of 0 the probe's first update reports that it is finished, and Tick deletes it
    // in the same call. The second tick finds no behaviour, which is why updates stays at 1.
    EXPECT_EQ(object->GetBehavior(), nullptr);
    EXPECT_EQ(Probes().deletes, 1);
    object->Tick(0.1f);
    EXPECT_EQ(Probes().updates, 1);

    object->SetBehavior(Make("type = \"Probe\"\r\ndata = -1"), true);
    // A limit of -1 never finishes, so the second delete can only come from replacing the
    // behaviour with null.
    object->SetBehavior(nullptr, true);
    EXPECT_EQ(object->GetBehavior(), nullptr);
    EXPECT_EQ(Probes().deletes, 2);
    EXPECT_EQ(Probes().starts, 2);
}

TEST_F(AIObjects, DestroyLeavesTheAliasTable)
{
    CAIGameObject* guard = AddObject("Guard");
    guard->Destroy();
    // Destroy marks the object and takes it out of the alias table at once, but the object still
    // exists, so the calls below may use it.
    EXPECT_TRUE(guard->IsMarkedForRemoval());
    EXPECT_EQ(m_pMan->FindObjectByAlias("Guard"), nullptr);
    EXPECT_EQ(guard->GetInterface(CAIGameObject::kInterfaceAIObject), guard);
    EXPECT_EQ(guard->GetInterface(CAIGameObject::kInterfaceBounded), nullptr);
}

TEST_F(AIObjects, DistancePredicatesUseThePlace)
{
    auto* guard = new PlacedObject;
    m_Host.AddObject(guard, 0);
    // Does by hand what AddObject does, because that helper makes a plain CAIGameObject without a
    // place. The name is set through the base class first and then made an alias.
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
    // The guard is at (3, 4, 0), so its distance from the origin is the root of 9 + 16, which is
    // 5. The scout was never moved from the origin and gives the same result.
    EXPECT_FLOAT_EQ(evaluate("type = \"PointDistance\"\r\ndata = (0, 0, 0)"), 5.0f);
    EXPECT_FLOAT_EQ(evaluate("type = \"ObjectDistance\"\r\ndata = \"Scout\""), 5.0f);
    // The guard's box ends at (4, 5, 1), exactly where this one begins, and touching counts as
    // inside. The next box begins at x = 5, beyond the guard's 4, and gives 0.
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
        // An untracked cue needs no host. It finishes on its first update, and the sound plays on
        // after the action is deleted.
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
        // A move of 0.09 is too small to be passed on to the emitter; 0.2 is enough.
        EXPECT_TRUE(sounds.m_EmitterMoves.empty());
        host->m_Position = {0.2f, 0.0f, 0.0f};
        EXPECT_FALSE(tracked->Update(0.5f));
        ASSERT_EQ(sounds.m_EmitterMoves.size(), 1u);
        // The velocity is the distance from the last place reported, still x = 0, over the time of
        // this update alone: 0.2 / 0.5 = 0.4. The skipped move and its 0.1 seconds do not enter
        // into it.
        EXPECT_FLOAT_EQ(sounds.m_EmitterMoves[0].velocity.x, 0.4f);
    }
    // Deleting a tracked cue stops it.
    ASSERT_EQ(sounds.m_Stopped.size(), 1u);
    EXPECT_EQ(sounds.m_Stopped[0], sounds.m_Plays[1].handle);
}

TEST_F(Sensing, VisiblePathNodeTriesTheNearestFirst)
{
    C3DPath path;
    // Both edges use (10, 0, 0), which becomes one shared node. The path has nodes 0, 1 and 2 at x
    // = 0, 10 and 20.
    path.AddEdgeBetweenPoints({0, 0, 0}, {10, 0, 0}, nullptr, 0.5f);
    path.AddEdgeBetweenPoints({10, 0, 0}, {20, 0, 0}, nullptr, 0.5f);
    CAIControlInterface::SetSensingTests(BlockedUnlessOpen, nullptr, nullptr);
    CAIControlInterface eyes;

    g_OpenEnds = {{20, 0, 0}};
    g_RayTests = 0;
    // A last argument of 0 allows just the nearest node, one ray to x = 0, and that one is
    // blocked.
    EXPECT_EQ(eyes.FindVisiblePathNode(&path, {1, 0, 0}, 0), -1);
    EXPECT_EQ(g_RayTests, 1);
    g_RayTests = 0;
    // With more tries allowed, the nodes are tested at distances 1, 9 and 19, and the third ray
    // reaches node 2.
    EXPECT_EQ(eyes.FindVisiblePathNode(&path, {1, 0, 0}, 5), 2);
    EXPECT_EQ(g_RayTests, 3);
    g_OpenEnds = {{0, 0, 0}};
    EXPECT_EQ(eyes.FindVisiblePathNode(&path, {1, 0, 0}, 0), 0);

    CAIControlInterface::SetSensingTests(nullptr, nullptr, [](const CVector3&) { return false; });
    // The level check refuses each point here, so no node is returned however many tries are
    // allowed.
    EXPECT_EQ(eyes.FindVisiblePathNode(&path, {1, 0, 0}, 5), -1);
    CAIControlInterface::SetSensingTests(nullptr, nullptr, nullptr);
}

namespace
{
// A wall across x = 5 (y and z from -5 to 5), static, in the world.
struct Wall
{
    explicit Wall(CPhysicsWorld& world)
    {
        // The corners of a square in the plane x = 5. It is split along the diagonal from a to c
        // into two triangles, whose normal points towards the origin, where the sensing object
        // stands.
        const CVector3 a = {5, -5, -5}, b = {5, 5, -5}, c = {5, 5, 5}, d = {5, -5, 5};
        const CVector3 n = {-1, 0, 0};
        auto* first = new CPolygonCollsionShape;
        first->Init(a, b, c, n, {}, 0);
        auto* second = new CPolygonCollsionShape;
        second->Init(a, c, d, n, {}, 0);
        auto* body = static_cast<OMCollisionBody*>(world.CreateCollisionBody(0));
        body->SetKind(kBodyStatic);
        body->SetCollisionClass(MakeCollisionClass(kCollisionTypeStatic, 0));
        // A body has one shape, so the container joins the two triangles into a whole wall.
        body->SetShape(world.CreateContainerShape({first, second}, 0));
        m_Object.SetCollisionBody(body);
    }
    CCollisionObject m_Object;
};
} // namespace

// With the sensing tests left to their defaults, sight and clearance ask
// the physics world and the level check asks the level's object space.
TEST_F(Sensing, DefaultsAskThePhysicsWorldAndTheLevel)
{
    CAIControlInterface::SetSensingTests(nullptr, nullptr, nullptr);
    // Declared first so that it is destroyed last, after the wall whose body lives in its world.
    physics_test::WorldScope physics;
    Wall wall(physics.World());
    PlacedObject owner;
    CAIControlInterface eyes;
    eyes.SetOwner(&owner);

    EXPECT_TRUE(eyes.CanSee({4, 0, 0}));
    EXPECT_FALSE(eyes.CanSee({8, 0, 0})) << "the wall is in the way";
    // This ray crosses x = 5 at z = 6.25, above the wall's edge at z = 5.
    EXPECT_TRUE(eyes.CanSee({8, 0, 10})) << "a ray over the wall";
    // A sphere of 0.5 at x = 4 reaches 4.5 and stays clear, while at 4.8 it reaches 5.3. The last
    // case ends well behind the wall, so it fails because of the way there and not the end point.
    EXPECT_TRUE(eyes.CanPass({4, 0, 0}, 0.5f));
    EXPECT_FALSE(eyes.CanPass({4.8f, 0, 0}, 0.5f)) << "the sphere reaches the wall";
    EXPECT_FALSE(eyes.CanPass({8, 0, 0}, 0.1f));

    C3DPath path;
    path.AddEdgeBetweenPoints({0, 0, 0}, {2, 0, 0}, nullptr, 0.5f);
    EXPECT_EQ(eyes.FindVisiblePathNode(&path, {1, 0, 0}, 0), 0) << "no object space: inside";
    physics_test::LinearHierarchy space;
    space.m_Root.m_Box = {{-3, -3, -3}, {3, 3, 3}};
    m_Host.m_Level.m_pObjectSpace = &space;
    EXPECT_EQ(eyes.FindVisiblePathNode(&path, {1, 0, 0}, 0), 0);
    // Both nodes lie inside the box, which ends at x = 3, so it is the starting point at x = 4
    // that fails the level check.
    EXPECT_EQ(eyes.FindVisiblePathNode(&path, {4, 0, 0}, 5), -1) << "outside the level";
    // The space is a local, while the level belongs to the fixture and outlives it.
    m_Host.m_Level.m_pObjectSpace = nullptr;
}

namespace
{
// A game object that is a collision object, as the physics objects are;
// kind 8 (a creature) when asked to be one.
class Touchable : public PlacedObject, public CCollisionObject
{
public:
    CGameObject* GetInterface(int kind) override
    {
        if (kind == kInterfaceCollision || (kind == kInterfaceCreature && m_bCreature))
            return static_cast<PlacedObject*>(this);
        return PlacedObject::GetInterface(kind);
    }
    bool m_bCreature = false;
};
} // namespace

// The local player's creature touches the host when its body holds a
// contact with the body of the host's topmost collision object.
TEST_F(Sensing, PlayerContactFollowsTheAvatarsContacts)
{
    physics_test::WorldScope physics;
    CPhysicsWorld& world = physics.World();
    Touchable avatar;
    avatar.m_bCreature = true;
    auto* avatarBody = new CContactBody;
    avatar.SetCollisionBody(avatarBody);
    Touchable cart; // the whole object
    cart.SetCollisionBody(world.CreateCollisionBody(0));
    Touchable wheel; // a part of it with a body of its own
    wheel.SetCollisionBody(world.CreateCollisionBody(0));
    wheel.SetParentObject(&cart);
    Touchable bare; // no body

    CGameObject player;
    m_Host.m_pLocalPlayer = &player;
    m_Host.m_pAvatar = &avatar;
    CPlayerContactPredicate contact;
    EXPECT_EQ(contact.Evaluate(&cart, nullptr), 0.0f) << "no contacts yet";
    // Contacts are entered by hand, so no simulation step is needed.
    avatarBody->AddContact(cart.GetCollisionBody(), CHitRecord());
    EXPECT_EQ(contact.Evaluate(&cart, nullptr), 1.0f);
    EXPECT_EQ(contact.Evaluate(&wheel, nullptr), 1.0f) << "a part counts as its whole";
    EXPECT_EQ(contact.Evaluate(&bare, nullptr), 0.0f);
    EXPECT_EQ(contact.Evaluate(nullptr, nullptr), 0.0f);

    avatarBody->RemoveContacts(nullptr, nullptr);
    avatarBody->AddContact(wheel.GetCollisionBody(), CHitRecord());
    // The wheel is resolved to the cart, its topmost parent, and the cart's body is not among the
    // contacts now. A contact with the part's own body does not count.
    EXPECT_EQ(contact.Evaluate(&wheel, nullptr), 0.0f) << "the whole's body is what counts";

    // With this contact back the answer would be 1 again. Each zero below comes from the single
    // condition taken away, which is restored before the next.
    avatarBody->AddContact(cart.GetCollisionBody(), CHitRecord());
    avatar.m_bCreature = false;
    EXPECT_EQ(contact.Evaluate(&cart, nullptr), 0.0f) << "the avatar is no creature";
    avatar.m_bCreature = true;
    m_Host.m_pAvatar = nullptr;
    EXPECT_EQ(contact.Evaluate(&cart, nullptr), 0.0f) << "no avatar";
    m_Host.m_pAvatar = &avatar;
    m_Host.m_pLocalPlayer = nullptr;
    EXPECT_EQ(contact.Evaluate(&cart, nullptr), 0.0f) << "no local player";
    m_Host.m_pLocalPlayer = &player;
    // The cart and the wheel are destroyed before the avatar, so the contacts are removed while
    // the bodies they refer to still exist.
    avatarBody->RemoveContacts(nullptr, nullptr);
}
