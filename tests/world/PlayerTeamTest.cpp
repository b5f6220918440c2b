/*
 * Checks how session players hold avatars, how often updates of each priority go out, how players
 * and teams travel as create messages, and how a team is picked for a newcomer. Most tests drive
 * one in-memory world by delivering messages to it and then read back the session, the objects and
 * the captured log. The round-trip test adds a second, client world and feeds it bytes packed by
 * the first. Both worlds share one global world pointer, so it has to be put back when the second
 * is gone.
 */
#include "core/InputEvent.h"
#include "tests/world/SessionTestWorld.h"

#include <cfloat>

using namespace session_test;

namespace
{
class Players : public ::testing::Test
{
protected:
    // The destructor body runs before the members are destroyed, so the global pointer is cleared
    // while m_World still exists.
    ~Players() override { SetGameWorld(nullptr); }
    // A plain object in the world, as avatars are.
    uint32_t AddObject()
    {
        auto* object = new CGameObject();
        object->m_Flags = CGameObject::kFlagNetworked | CGameObject::kFlagInWorldMap;
        return m_World.AddObject(object, static_cast<uint32_t>(-1));
    }
    CPlayer* Join(const char* name)
    {
        m_World.Deliver(0, JoinRequest({name}));
        // Takes the last player in the session, so this relies on the request having been
        // accepted: a refused one would hand back the previous player.
        return m_World.Session().GetSessionPlayer(m_World.Session().GetSessionPlayerCount() - 1);
    }
    // Delivers the create messages to a second world and compares.
    void Recreate(Bytes player, Bytes teamBytes, CPlayer* ann, CTeam* team);
    // Declared before m_World, so the log is capturing while the world is built and until after it
    // is torn down.
    testing_support::LogCapture m_Log;
    SessionWorld m_World{CGameWorld::kSessionLocal};
};
} // namespace

TEST_F(Players, AvatarsCycleAndRemovingTheCurrentLastOneSelectsTheNewLast)
{
    CPlayer* ann = Join("Ann");
    CPlayer* bob = Join("Bob");
    const uint32_t a = AddObject(), b = AddObject(), c = AddObject();
    EXPECT_EQ(ann->AddAvatar(a), 0);
    EXPECT_EQ(ann->AddAvatar(b), 1);
    EXPECT_EQ(ann->AddAvatar(c), 2);
    EXPECT_EQ(ann->AddAvatar(b), 1); // already Ann's
    EXPECT_EQ(ann->GetCurrentAvatarIndex(), 0);
    EXPECT_EQ(bob->AddAvatar(a), -1); // controlled by Ann
    EXPECT_EQ(bob->AddAvatar(12345), -1);

    // Selection wraps both ways: with three avatars, previous from 0 gives 2, and next from 2
    // gives 0.
    ann->SelectPreviousAvatar();
    EXPECT_EQ(ann->GetCurrentAvatarIndex(), 2);
    ann->SelectNextAvatar();
    EXPECT_EQ(ann->GetCurrentAvatarIndex(), 0);

    // Controls 40 and 41 step through the avatars too.
    CInputEvent next;
    next.m_Control = 41;
    // The false result concerns only the avatar's own input; the step from 0 to 1 still happens.
    EXPECT_FALSE(ann->HandleControlEvent(&next)); // a plain object takes no input
    EXPECT_EQ(ann->GetCurrentAvatarIndex(), 1);

    ann->SelectAvatar(2);
    // Removing index 2 of three leaves indices 0 and 1, so the selection has to move back to 1 to
    // stay in range.
    ann->RemoveAvatar(c);
    EXPECT_EQ(ann->GetCurrentAvatarIndex(), 1);
    EXPECT_FALSE(m_World.FindObject(c)->m_Flags & CGameObject::kFlagControllable);

    // Destroying an avatar lets its player go of it.
    m_World.FindObject(b)->Destroy();
    // The destroyed object was the selected avatar; only the first one is left.
    EXPECT_EQ(ann->GetAvatarIds(), (std::vector<uint32_t>{a}));
    EXPECT_TRUE(m_Log.Contains("Removing Control by Player ID Ann"));
    // Ann joined first, so her index is 0. Control and ownership are kept apart: adding an avatar
    // sets no owner.
    EXPECT_EQ(m_World.FindObject(a)->GetControllingPlayerIndex(), 0);
    EXPECT_EQ(m_World.FindObject(a)->GetOwnerPlayerIndex(), -1);
}

// The threshold is 2^i times the base step times accumulated time over interval, where i is the
// lowest set bit. For counter 12, i is 2, so 4 * 0.05 * (0.06 / 0.03) = 0.4. With no usable bit it
// is FLT_MAX.
TEST(PlayerPacing, PriorityThresholdFollowsTheLowestSetBitOfTheUpdateCounter)
{
    struct Case
    {
        uint32_t counter;
        float expected;
    };
    // Five priority levels, base step 0.05, 0.06 s accumulated over a 0.03 s interval.
    const Case cases[] = {
        {12, 4 * 0.05f * 2.0f}, // bits 1100: i = 2
        {1, 0.05f * 2.0f},       {6, 2 * 0.05f * 2.0f},
        {16, 16 * 0.05f * 2.0f}, {0, FLT_MAX}, // no bit set
        {32, FLT_MAX},                         // only a bit beyond the levels
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CPlayer::PriorityThreshold(c.counter, 5, 0.05f, 0.06f, 0.03f), c.expected)
            << c.counter;
    // With zero levels even bit 0 is out of range.
    EXPECT_EQ(CPlayer::PriorityThreshold(1, 0, 0.05f, 0.06f, 0.03f), FLT_MAX);
}

// Create messages are how players and teams reach other machines: what one
// side packs, the other side's receiver turns into an equal object.
TEST_F(Players, PlayersAndTeamsAreRecreatedFromTheirCreateMessages)
{
    CTeam* team = m_World.AddTeam("Reds");
    CPlayer* ann = Join("Ann");
    team->AddPlayer(ann->m_ID);
    team->AddControlledObject(AddObject());
    team->SetResult(CTeam::kResultLost);

    const ObjectMessage* packed = ann->PackCreateMessage(false);
    ASSERT_EQ(packed->m_Size, CPlayer::kCreateMessageSize);
    // Copied because Recreate overwrites the ID inside the bytes.
    Bytes player(packed->GetBytes(), packed->GetBytes() + packed->m_Size);
    packed = team->PackCreateMessage(false);
    // One player ID and one controlled object ID follow the 80 fixed bytes, four bytes each: 88 in
    // all.
    ASSERT_EQ(packed->m_Size, 80 + 4 * 2);
    Bytes teamBytes(packed->GetBytes(), packed->GetBytes() + packed->m_Size);
    Recreate(player, teamBytes, ann, team);
    // The second world ended with Recreate, so the global pointer goes back to the fixture's
    // world.
    SetGameWorld(&m_World);
}

void Players::Recreate(Bytes player, Bytes teamBytes, CPlayer* ann, CTeam* team)
{

    // A client keeps the IDs the server gave.
    SessionWorld other(CGameWorld::kSessionClient);
    const uint32_t newPlayer = 40, newTeam = 41;
    // The object's ID is the four bytes at offset 2 of the message.
    std::memcpy(player.data() + 2, &newPlayer, 4);
    std::memcpy(teamBytes.data() + 2, &newTeam, 4);
    other.GetMessageReceiver()->ReceiveObjectMessage(0, AsMessage(teamBytes));
    other.GetMessageReceiver()->ReceiveObjectMessage(0, AsMessage(player));
    CTeam* copyTeam = AsTeam(other.FindObject(newTeam));
    CPlayer* copyPlayer = AsPlayer(other.FindObject(newPlayer));
    // A fatal assertion returns from this function only, so the calling test still restores the
    // global pointer.
    ASSERT_TRUE(copyTeam && copyPlayer);
    EXPECT_STREQ(copyTeam->GetTeamName(), "Reds");
    EXPECT_EQ(copyTeam->GetResult(), CTeam::kResultLost);
    // Only the messages' own IDs were changed. The lists inside still carry the first world's IDs,
    // so they must equal the originals.
    EXPECT_EQ(copyTeam->GetPlayerIds(), team->GetPlayerIds());
    EXPECT_EQ(copyTeam->GetControlledIds(), team->GetControlledIds());
    EXPECT_STREQ(copyPlayer->GetPlayerName(), "Ann");
    EXPECT_EQ(copyPlayer->m_OwnerID, ann->m_OwnerID);
    EXPECT_TRUE(other.Session().IsTeamId(newTeam));
    EXPECT_EQ(other.Session().GetSessionPlayer(0), copyPlayer);
}

TEST_F(Players, BrokenCreateAndPlayerMessagesAreRefused)
{
    CPlayer* ann = Join("Ann");
    // An empty team of exactly the fixed size; the broken team messages below are copies of it
    // with one thing spoiled.
    Bytes team(80, 0);
    InitObjectMessage(team.data(), 80, 50, kObjectMessageCreateInactive);
    team[ObjectMessage::kCreateObjectTypeOffset] = kObjectTypeTeam;

    struct Case
    {
        const char* what;
        Bytes message;
        const char* log;
    };
    Bytes countsTooLarge = team;
    // One ID would need 84 bytes, and the message has 80.
    countsTooLarge[CTeam::kCountsOffset] = 1; // one player ID the message does not hold
    Bytes hugeCounts = team;
    // A count of 0xFFFFFFFF times four wraps to 0xFFFFFFFC in 32 bits, so a wrapped sum could look
    // small enough to fit.
    std::memset(hugeCounts.data() + CTeam::kCountsOffset, 0xFF, 12);
    Bytes shortTeam = team;
    shortTeam.resize(79);
    // Resizing leaves the old size in the header, so it is written again to agree with the 79
    // bytes.
    InitObjectMessage(shortTeam.data(), 79, 50, kObjectMessageCreateInactive);
    Bytes shortPlayer(51, 0);
    InitObjectMessage(shortPlayer.data(), 51, 51, kObjectMessageCreateInactive);
    shortPlayer[ObjectMessage::kCreateObjectTypeOffset] = kObjectTypePlayer;
    Bytes body(16, 0);
    InitObjectMessage(body.data(), 16, 52, kObjectMessageCreate);
    body[ObjectMessage::kCreateObjectTypeOffset] = 0;

    const Case cases[] = {
        {"team counts beyond the message", countsTooLarge, "too short for the ID counts"},
        {"team counts that overflow", hugeCounts, "too short for the ID counts"},
        {"team message cut short", shortTeam, "shorter than its 80 fixed bytes"},
        {"player state cut short", shortPlayer, "dropping a player state message of 51 bytes"},
        {"a body, which this program cannot make", body, "no object class for type 0"},
    };
    const size_t objects = m_World.GetObjectCount();
    for (const Case& c : cases)
    {
        // Two cases expect the same text, so a line left from the one before would hide a missing
        // refusal.
        m_Log.Clear();
        m_World.GetMessageReceiver()->ReceiveObjectMessage(0, AsMessage(c.message));
        EXPECT_TRUE(m_Log.Contains(c.log)) << c.what << ": " << m_Log.Text();
        EXPECT_EQ(m_World.GetObjectCount(), objects) << c.what;
    }

    // Player messages shorter than their fields are dropped.
    const std::pair<uint8_t, uint16_t> shortOnes[] = {
        {CPlayer::kMessageNewAvatar, 10},     {CPlayer::kMessageSwitchAvatar, 9},
        {CPlayer::kMessageAvatarRequest, 14}, {CPlayer::kMessageServerReport, 34},
        {CPlayer::kMessageClientReport, 58},  {CPlayer::kMessageJoinAnswer, 8}};
    for (const auto& [type, size] : shortOnes)
    {
        m_Log.Clear();
        Bytes message(size, 0);
        // Addressed to Ann's real ID, so that the message reaches her and is refused for its
        // length.
        InitObjectMessage(message.data(), size, ann->m_ID, type);
        m_World.GetMessageReceiver()->ReceiveObjectMessage(0, AsMessage(message));
        EXPECT_TRUE(m_Log.Contains("CPlayer: dropping a")) << int(type);
    }
    EXPECT_TRUE(ann->GetAvatarIds().empty());
}

TEST_F(Players, TeamsPickTheLeastFilledAboveTheFirstWithinCapacity)
{
    CSessionManager& session = m_World.Session();
    m_World.AddTeam("Spectators");
    CTeam* small = m_World.AddTeam("Small", 1);
    CTeam* large = m_World.AddTeam("Large");
    // Spectators is empty too and came first, but the first team is not a candidate.
    EXPECT_EQ(session.FindLeastFilledTeam(), small->m_ID); // the earlier on a tie
    small->AddPlayer(Join("Ann")->m_ID);
    EXPECT_EQ(session.FindLeastFilledTeam(), large->m_ID);
    large->AddControlledObject(AddObject());
    large->AddControlledObject(AddObject());
    EXPECT_EQ(session.FindLeastFilledTeam(), large->m_ID); // Small is at its capacity

    CTeam* full = m_World.AddTeam("Full", 0);
    (void)full;
    // Large has no players, only two controlled objects. These count towards its capacity, so it
    // is now full.
    large->SetCapacity(2);
    // Small and Large are full and a capacity of 0 leaves no room even in an empty team, so the
    // answer is 0, not the first team.
    EXPECT_EQ(session.FindLeastFilledTeam(), 0u);
}
