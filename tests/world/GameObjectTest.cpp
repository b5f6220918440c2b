/*
 * Checks how a world numbers, finds, deletes and resets game objects, and how an object reaches
 * its team or last owner through the world. The fixture installs its own world as the global one
 * and opens a local session, so the first ID handed out is 2. Owners are held as IDs, not
 * pointers, so the chain tests add each object before using its ID as another's owner. Objects the
 * world accepts are created with new because it deletes them, on a tick after Destroy or when a
 * new session starts. The flag test at the end needs no world.
 */
#include "core/GameObject.h"
#include "world/GameWorld.h"

#include <gtest/gtest.h>

namespace
{
class CountingObject : public CGameObject
{
public:
    explicit CountingObject(int* deletions = nullptr) : m_pDeletions(deletions)
    {
        // With these flags AddObject assigns an ID and lists the object; a test that zeroes them
        // gets 0 back and an unchanged count.
        m_Flags = kFlagNetworked | kFlagInWorldMap;
    }
    ~CountingObject() override
    {
        // The counter belongs to the test and must outlive the object. It lets a test see a
        // deletion without touching the dead pointer.
        if (m_pDeletions)
            ++*m_pDeletions;
    }
    // Deactivation leaves the count alone, so 1 means activated exactly once.
    void Activate(bool flag) override { m_Activations += flag ? 1 : 0; }
    void Tick(float) override { ++m_Ticks; }

    int* m_pDeletions;
    int m_Activations = 0;
    int m_Ticks = 0;
};

// Answers the team interface.
class TeamObject : public CountingObject
{
public:
    CGameObject* GetInterface(int kind) override
    {
        return kind == kInterfaceTeam ? this : CGameObject::GetInterface(kind);
    }
};

class WorldObjects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGameWorld(&m_World);
        m_World.StartSession(CGameWorld::kSessionLocal);
    }
    // Runs before the fixture's members are destroyed, so the global pointer never refers to a
    // dead world.
    void TearDown() override { SetGameWorld(nullptr); }

    CGameWorld m_World;
};
} // namespace

TEST_F(WorldObjects, LocalSessionStartsWithObjectIdTwo)
{
    EXPECT_EQ(m_World.GetSessionMode(), CGameWorld::kSessionLocal);
    EXPECT_EQ(m_World.GetNextObjectId(), 2u);
}

TEST_F(WorldObjects, ObjectsGetIdsAndAreFoundByThem)
{
    auto* first = new CountingObject();
    auto* second = new CountingObject();
    // An ID of -1 requests none in particular, so the world hands out its next one: 2 here, then
    // 3.
    EXPECT_EQ(m_World.AddObject(first, static_cast<uint32_t>(-1)), 2u);
    EXPECT_EQ(m_World.AddObject(second, static_cast<uint32_t>(-1)), 3u);
    EXPECT_EQ(first->m_Activations, 1);
    EXPECT_TRUE(first->m_Flags & CGameObject::kFlagAdded);
    EXPECT_EQ(m_World.FindObject(2), first);
    EXPECT_EQ(m_World.FindObject(3), second);
    EXPECT_EQ(m_World.FindObject(4), nullptr);

    // A requested ID is kept and moves the next ID past it.
    auto* third = new CountingObject();
    EXPECT_EQ(m_World.AddObject(third, 10), 10u);
    EXPECT_EQ(m_World.GetNextObjectId(), 11u);

    // Adding again changes nothing and answers the same ID.
    EXPECT_EQ(m_World.AddObject(first, 7), 2u);
    // A second registration would have raised this to 2.
    EXPECT_EQ(first->m_Activations, 1);
    EXPECT_EQ(m_World.GetObjectCount(), 3u);
}

TEST_F(WorldObjects, ObjectsThatAreNotNetworkedGetNoWorldId)
{
    CountingObject local;
    local.m_Flags = 0;
    // A return of 0 means the object was not registered. The world keeps no pointer to it, so it
    // can live on the stack.
    EXPECT_EQ(m_World.AddObject(&local, static_cast<uint32_t>(-1)), 0u);
    EXPECT_EQ(local.m_ID, static_cast<uint32_t>(-1));
    EXPECT_EQ(local.m_Activations, 0);
    EXPECT_EQ(m_World.GetObjectCount(), 0u);
}

TEST_F(WorldObjects, DestroyedObjectsStayReachableUntilTheNextTick)
{
    int deletions = 0;
    auto* doomed = new CountingObject(&deletions);
    auto* living = new CountingObject(&deletions);
    m_World.AddObject(doomed, static_cast<uint32_t>(-1));
    m_World.AddObject(living, static_cast<uint32_t>(-1));
    doomed->Destroy();
    EXPECT_TRUE(doomed->m_Flags & CGameObject::kFlagDestroy);
    EXPECT_EQ(m_World.FindObject(doomed->m_ID), doomed);

    m_World.Tick(0.032f);
    EXPECT_EQ(deletions, 1);
    // Uses the literal 2 because the tick deleted doomed, and reading its m_ID would touch freed
    // memory.
    EXPECT_EQ(m_World.FindObject(2), nullptr);
    EXPECT_EQ(living->m_Ticks, 1);

    // A new session empties the map.
    m_World.StartSession(CGameWorld::kSessionLocal);
    // The second deletion is living, so that pointer is dead from here on.
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(m_World.GetObjectCount(), 0u);
    EXPECT_EQ(m_World.GetNextObjectId(), 2u);
}

TEST_F(WorldObjects, InterfaceKindOneIsTheObjectItself)
{
    CGameObject object;
    EXPECT_EQ(object.GetInterface(CGameObject::kInterfaceGameObject), &object);
    EXPECT_EQ(object.GetInterface(CGameObject::kInterfacePlayer), nullptr);
    EXPECT_STREQ(object.GetName(), "<Game Object>");
}

TEST_F(WorldObjects, TeamIsFoundUpTheOwnerChain)
{
    auto* team = new TeamObject();
    auto* player = new CountingObject();
    auto* body = new CountingObject();
    m_World.AddObject(team, static_cast<uint32_t>(-1));
    m_World.AddObject(player, static_cast<uint32_t>(-1));
    m_World.AddObject(body, static_cast<uint32_t>(-1));
    player->m_OwnerID = team->m_ID;
    body->m_OwnerID = player->m_ID;
    // The IDs are team 2, player 3 and body 4, so the walk goes 4, 3, 2 and stops at the first
    // object that answers the team interface.
    EXPECT_EQ(body->GetTeam(), team);
    EXPECT_EQ(body->GetTeamId(), static_cast<int32_t>(team->m_ID));
    // The walk begins with the object itself, so a team is its own team.
    EXPECT_EQ(team->GetTeam(), team);

    // Without a team the chain ends at a missing owner.
    player->m_OwnerID = 99;
    EXPECT_EQ(body->GetTeam(), nullptr);
    EXPECT_EQ(body->GetTeamId(), -1);
    EXPECT_EQ(body->GetOwnerPlayerIndex(), -1);
}

TEST_F(WorldObjects, OwnerCyclesEndTheWalk)
{
    auto* a = new CountingObject();
    auto* b = new CountingObject();
    m_World.AddObject(a, static_cast<uint32_t>(-1));
    m_World.AddObject(b, static_cast<uint32_t>(-1));
    a->m_OwnerID = b->m_ID;
    b->m_OwnerID = a->m_ID;
    // The owners lead from a to b and back to a; a walk that only stopped at a missing owner would
    // never return.
    EXPECT_EQ(a->GetTeam(), nullptr);
    EXPECT_EQ(a->GetTeamId(), -1);
    EXPECT_EQ(a->GetOwnerPlayerIndex(), -1);
    a->SetTeam(42); // walks the same chain; must come back
    // Exactly one of the two gets the new owner; which one depends on where the walk stops, so the
    // test leaves that open.
    EXPECT_TRUE((a->m_OwnerID == 42u) != (b->m_OwnerID == 42u));

    // An object that owns itself.
    auto* self = new CountingObject();
    m_World.AddObject(self, static_cast<uint32_t>(-1));
    self->m_OwnerID = self->m_ID;
    // The shortest cycle: the first step already leads back to the start.
    EXPECT_EQ(self->GetTeamId(), -1);
}

TEST_F(WorldObjects, SetTeamGivesTheLastObjectOfTheChainTheNewOwner)
{
    auto* owner = new CountingObject();
    auto* body = new CountingObject();
    m_World.AddObject(owner, static_cast<uint32_t>(-1));
    m_World.AddObject(body, static_cast<uint32_t>(-1));
    body->m_OwnerID = owner->m_ID;
    owner->m_OwnerID = 77; // not in the world
    body->SetTeam(5);
    // From body (3) the walk reaches owner (2), whose owner 77 is not found. That makes owner the
    // last object, so it receives 5 while body still points to 2.
    EXPECT_EQ(owner->m_OwnerID, 5u);
    EXPECT_TRUE(owner->m_Flags & CGameObject::kFlagChanged);
    EXPECT_EQ(body->m_OwnerID, owner->m_ID);
}

TEST(GameObjectFlags, EachNetworkArgumentSetsAndClearsItsOwnFlag)
{
    using O = CGameObject;
    // By argument: the flags it raises. Networked also raises the network
    // option, which otherwise follows its own argument.
    const uint32_t raised[8] = {O::kFlagNetworked | O::kFlagNetworkOption,
                                O::kFlagCreateToAll,
                                O::kFlagSendUpdates,
                                O::kFlagCreateToOwner,
                                O::kFlagDestroyToAll,
                                O::kFlagNetworkOption,
                                O::kFlagUnreliable,
                                O::kFlagClientCreatable};
    const uint32_t others = O::kFlagChanged | O::kFlagInWorldMap | O::kFlagAdded;
    for (int argument = 0; argument < 8; ++argument)
    {
        bool on[8] = {};
        // One argument is true per pass, so a swapped pair of flags shows up under its own index.
        on[argument] = true;
        CGameObject object;
        object.m_Flags = others; // flags of other concerns are left alone
        object.SetNetworkFlags(on[0], on[1], on[2], on[3], on[4], on[5], on[6], on[7]);
        EXPECT_EQ(object.m_Flags, others | raised[argument]) << "argument " << argument;
        // Clearing must also drop the network option that argument 0 raised along with its own
        // flag.
        object.SetNetworkFlags(false, false, false, false, false, false, false, false);
        EXPECT_EQ(object.m_Flags, others) << "argument " << argument;
    }
}
