#include "ai/AIGameObject.h"
#include "ai/AILeafActions.h"
#include "core/ControllableObject.h"
#include "core/NetworkSerialize.h"
#include "core/Serialize.h"
#include "core/SerializeVarUInt32.h"
#include "tests/support/StandInLevel.h"
#include "tests/world/SessionTestWorld.h"
#include "world/MessageManager.h"

#include <functional>

using namespace session_test;

namespace
{
class LocalSession : public ::testing::Test
{
protected:
    ~LocalSession() override { SetGameWorld(nullptr); }
    testing_support::LogCapture m_Log;
    SessionWorld m_World{CGameWorld::kSessionLocal};
    CSessionManager& m_Session = m_World.Session();
};

// An object a level keeps: its create message carries its ID; as a
// controllable object it also has a control message.
class CLevelThing : public CGameObject, public CControllableObject
{
public:
    static constexpr uint8_t kControlType = 0x70;
    CLevelThing(uint32_t id, uint32_t flags)
    {
        m_ID = id;
        m_Flags = flags;
    }
    ObjectMessage* PackCreateMessage(bool) override
    {
        return InitObjectMessage(m_Create, sizeof(m_Create), m_ID, kObjectMessageCreate);
    }
    ObjectMessage* PackControlMessage() override
    {
        return InitObjectMessage(m_Control, sizeof(m_Control), m_ID, kControlType);
    }
    float GetPriority(int) override { return m_Priority; }
    float m_Priority = 0.0f;
    uint8_t m_Create[ObjectMessage::kCreateHeaderSize] = {};
    uint8_t m_Control[ObjectMessage::kHeaderSize + 1] = {};
};

class CThingLevel : public test_support::StandInLevel
{
public:
    CGameObject* FindObjectById(uint32_t id) override
    {
        for (CLevelThing* thing : m_Things)
            if (thing->m_ID == id)
                return thing;
        return nullptr;
    }
    void GetLevelObjects(std::vector<CGameObject*>& out) override
    {
        out.insert(out.end(), m_Things.begin(), m_Things.end());
    }
    std::vector<CLevelThing*> m_Things;
};

// (destination, object ID, type) of each message the server transport was
// handed, bundles opened; cleared after reading.
std::vector<std::tuple<int32_t, uint32_t, uint8_t>> TakeSent(SessionWorld& world,
                                                             std::vector<Sent>& sent)
{
    world.FlushPackedMessages();
    std::vector<std::tuple<int32_t, uint32_t, uint8_t>> out;
    for (const Sent& record : Unbundled(sent))
        out.emplace_back(record.destination, record.Word(2), record.Type());
    sent.clear();
    return out;
}

class ServerSession : public ::testing::Test
{
protected:
    ~ServerSession() override { SetGameWorld(nullptr); }
    // A player joined through a remote connection, on `team`.
    CPlayer* JoinRemote(int32_t connection, const char* name, uint8_t teamIndex)
    {
        m_World.Deliver(connection, JoinRequest({name}, teamIndex));
        return m_Session.GetSessionPlayer(m_Session.GetSessionPlayerCount() - 1);
    }
    testing_support::LogCapture m_Log;
    SessionWorld m_World{CGameWorld::kSessionServer};
    CSessionManager& m_Session = m_World.Session();
};
} // namespace

TEST(SessionStates, NamesAndUndefinedValues)
{
    const std::pair<int32_t, const char*> cases[] = {{0, "SESSION_UNINITIALIZED"},
                                                     {1, "SESSION_WAITING_ROOM"},
                                                     {3, "SESSION_WAITING_ALL_AVATARS_READY"},
                                                     {6, "SESSION_RUNNING"},
                                                     {7, "SESSION_STOPED"},
                                                     {8, "SESSION_OVER"},
                                                     {9, "SESSION_UNDEFINED"},
                                                     {-1, "SESSION_UNDEFINED"}};
    for (const auto& [state, name] : cases)
        EXPECT_STREQ(CSessionManager::GetStateName(state), name) << state;
}

TEST_F(LocalSession, JoinedPlayersGetTeamsAndBecomeLocalThenTheSessionStartsUp)
{
    CTeam* red = m_World.AddTeam("Red");
    CTeam* blue = m_World.AddTeam("Blue");
    ASSERT_EQ(m_Session.GetTeamCount(), 2u);
    EXPECT_EQ(m_Session.GetState(), CSessionManager::SESSION_UNINITIALIZED);

    // The first asks for team index 0; the second for any team, which is the
    // least filled one above index 0.
    CSessionManager::JoinRecord record;
    record.m_TeamChoices = {0, CSessionManager::kAnyTeam};
    record.m_Names = {"Ann", "Bob"};
    ASSERT_TRUE(m_World.Deliver(0, CSessionManager::BuildJoinRequest(record)));

    ASSERT_EQ(m_Session.GetLocalPlayerCount(), 2u);
    EXPECT_EQ(m_Session.GetState(), CSessionManager::SESSION_WAITING_ROOM);
    CPlayer* ann = m_Session.GetPlayer(0);
    CPlayer* bob = m_Session.GetPlayer(1);
    ASSERT_TRUE(ann && bob);
    EXPECT_STREQ(ann->GetPlayerName(), "Ann");
    EXPECT_EQ(ann->GetTeamId(), static_cast<int32_t>(red->m_ID));
    EXPECT_EQ(bob->GetTeamId(), static_cast<int32_t>(blue->m_ID));
    EXPECT_TRUE(red->HasPlayer(ann->m_ID));
    EXPECT_TRUE(blue->HasPlayer(bob->m_ID));
    EXPECT_EQ(m_Session.GetLocalPlayerIndex(bob->m_ID), 1);
    EXPECT_TRUE(m_Log.Contains("Sending New Player ID Message to Player Bob"));

    // Players report ready on their first tick; each gets an avatar.
    m_World.Tick(0.032f);
    EXPECT_TRUE(ann->IsReady() && bob->IsReady());
    ann->SendAvatarRequest(1, 2);
    bob->SendAvatarRequest(1, 2);
    ASSERT_NE(ann->GetCurrentAvatar(), nullptr);
    EXPECT_TRUE(red->GetControlledIds() == std::vector<uint32_t>{ann->GetCurrentAvatarId()});
    EXPECT_EQ(m_Session.GetLocalPlayerIndexControlling(bob->GetCurrentAvatarId()), 1);

    // Loading done: all avatars ready, then every final ready, then running.
    m_Session.SetState(CSessionManager::SESSION_WAITING_ALL_AVATARS_READY,
                       CGameWorld::kDestinationAll);
    m_Session.Tick(0.032f);
    EXPECT_EQ(m_Session.GetState(), CSessionManager::SESSION_WAITING_FINAL_READY);
    EXPECT_TRUE(ann->IsFinalReady() && bob->IsFinalReady());
    m_Session.Tick(0.032f);
    EXPECT_EQ(m_Session.GetState(), CSessionManager::SESSION_RUNNING);
    EXPECT_TRUE(m_Log.Contains("CSessionMan: Setting State to SESSION_RUNNING\n"));
}

TEST_F(LocalSession, AvatarsWaitForTheLastPlayerBeforeTheFinalReady)
{
    m_World.Deliver(0, JoinRequest({"Ann", "Bob"}));
    m_World.Tick(0.032f);
    m_Session.GetPlayer(0)->SendAvatarRequest(1, 2);
    m_Session.SetState(CSessionManager::SESSION_WAITING_ALL_AVATARS_READY, 0);
    m_Session.Tick(0.032f);
    EXPECT_EQ(m_Session.GetState(), CSessionManager::SESSION_WAITING_ALL_AVATARS_READY);
    EXPECT_FALSE(m_Session.GetPlayer(0)->IsFinalReady());
}

TEST_F(LocalSession, PausingOnlyFromRunningAndBack)
{
    m_Session.SetState(CSessionManager::SESSION_WAITING_ROOM, 0);
    m_Session.SetPaused(true);
    EXPECT_EQ(m_Session.GetState(), CSessionManager::SESSION_WAITING_ROOM);

    m_Session.SetState(CSessionManager::SESSION_RUNNING, 0);
    m_World.m_pRecorder->m_Received.clear();
    m_Session.SetPaused(true);
    EXPECT_EQ(m_Session.GetState(), CSessionManager::SESSION_PAUSED);
    const auto states = m_World.ReceivedOfType(CSessionManager::kMessageState);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].Word(7), uint32_t(CSessionManager::SESSION_PAUSED));
    m_Session.SetPaused(true);
    EXPECT_EQ(m_Session.GetState(), CSessionManager::SESSION_PAUSED);
    m_Session.SetPaused(false);
    EXPECT_EQ(m_Session.GetState(), CSessionManager::SESSION_RUNNING);
}

TEST_F(LocalSession, JoinsAreRefusedWithTheirCodes)
{
    m_World.Deliver(0, JoinRequest({"A", "B", "C"}));
    ASSERT_EQ(m_Session.GetSessionPlayerCount(), 3u);

    Bytes truncated = JoinRequest({"D"});
    truncated.resize(truncated.size() - 2);
    InitObjectMessage(truncated.data(), uint16_t(truncated.size()), kSessionManagerObjectId,
                      CSessionManager::kMessageJoinRequest);
    // A compressed record: names that pack well, written through a packing stream.
    CNetworkSerialize packer(true);
    packer.SetHeaderSize(ObjectMessage::kHeaderSize);
    packer.OpenFile(nullptr, true);
    std::vector<uint8_t> choices(40, CSessionManager::kAnyTeam);
    std::vector<std::string> names(40, std::string(30, 'n'));
    std::string password;
    uint32_t number = 0;
    ASSERT_TRUE(SerializeVarUInt32(number, packer, true) &&
                SerializeByteVector(&choices, packer, true, false) &&
                SerializeStringVector(&names, packer, true, false) &&
                SerializeString(&password, packer, true) && packer.CloseFile());
    Bytes compressed = packer.GetMessageBytes();
    ASSERT_LT(compressed.size(), 40u * 30u);
    InitObjectMessage(compressed.data(), uint16_t(compressed.size()), kSessionManagerObjectId,
                      CSessionManager::kMessageJoinRequest);
    CSessionManager::JoinRecord mismatched;
    mismatched.m_TeamChoices = {0, 0};
    mismatched.m_Names = {"D"};

    struct Case
    {
        const char* what;
        std::function<void()> policy;
        Bytes request;
        uint16_t code;
    };
    const Case cases[] = {
        {"two more than a maximum of 4", [&] { m_Session.SetJoinPolicy(true, false, false, 4); },
         JoinRequest({"D", "E"}), CPlayer::kJoinSessionFull},
        {"wrong password",
         [&]
         {
             m_Session.SetJoinPolicy(true, false, true, 16);
             m_Session.SetPassword("secret");
         },
         JoinRequest({"D"}, 255, "Secret"), CPlayer::kJoinWrongPassword},
        {"joins closed", [&] { m_Session.SetJoinPolicy(false, false, false, 16); },
         JoinRequest({"D"}), CPlayer::kJoinNotAccepted},
        {"record cut short", [&] { m_Session.SetJoinPolicy(true, false, false, 16); }, truncated,
         CPlayer::kJoinMalformed},
        {"choices do not match names", [] {}, CSessionManager::BuildJoinRequest(mismatched),
         CPlayer::kJoinMalformed},
        {"compressed record", [&] { m_Session.SetJoinPolicy(true, false, false, 100); }, compressed,
         CPlayer::kJoinMalformed},
    };
    for (const Case& c : cases)
    {
        c.policy();
        m_World.m_pRecorder->m_Received.clear();
        m_World.Deliver(0, c.request);
        const auto answers = m_World.ReceivedOfType(CSessionManager::kMessageJoinAnswer);
        ASSERT_EQ(answers.size(), 1u) << c.what;
        EXPECT_EQ(answers[0].bytes.size(), CSessionManager::kJoinAnswerSize);
        EXPECT_EQ(answers[0].bytes[7] | answers[0].bytes[8] << 8, c.code) << c.what;
        EXPECT_EQ(m_Session.GetSessionPlayerCount(), 3u) << c.what;
    }

    // The right password lets a player in.
    m_Session.SetJoinPolicy(true, false, true, 16);
    m_Session.SetPassword("secret");
    m_World.Deliver(0, JoinRequest({"D"}, 255, "secret"));
    EXPECT_EQ(m_Session.GetSessionPlayerCount(), 4u);
}

TEST_F(LocalSession, TeamsAreKeptInIdOrder)
{
    m_Session.AddTeam(10);
    m_Session.AddTeam(30);
    EXPECT_FALSE(m_Log.Contains("Out Of Order"));
    m_Session.AddTeam(20);
    EXPECT_TRUE(m_Log.Contains("CSessionMan: Received Team ID 20 Out Of Order!\n"));
    EXPECT_EQ(m_Session.GetTeamId(0), 10);
    EXPECT_EQ(m_Session.GetTeamId(1), 20);
    EXPECT_EQ(m_Session.GetTeamId(2), 30);
    EXPECT_EQ(m_Session.GetTeamId(3), -1);
    EXPECT_TRUE(m_Session.IsTeamId(20));
    EXPECT_FALSE(m_Session.IsTeamId(25));
}

TEST_F(LocalSession, EndOfGameFillsTheGameTypeAndResultsWithZeroForMissingTeams)
{
    CTeam* only = m_World.AddTeam("Only");
    m_World.GetMessageReceiver()->ReceiveObjectMessage(
        0, AsMessage(Bytes{7, 0, uint8_t(only->m_ID), 0, 0, 0, CTeam::kMessageWon}));
    ASSERT_EQ(only->GetResult(), CTeam::kResultWon);
    m_Session.SetGameType(9);

    // What the sender put in the fixed fields is replaced; what it appended stays.
    Bytes end = SessionMessage(CSessionManager::kMessageEndOfGame, 25,
                               {0xCDCDCDCD, 0xCDCDCDCD, 0xCDCDCDCD, 0xCDCDCDCD});
    end[23] = 'x';
    end[24] = 'y';
    ASSERT_TRUE(m_World.Deliver(0, end));
    EXPECT_EQ(m_Session.GetState(), CSessionManager::SESSION_STOPED);
    const ObjectMessage* kept = m_Session.GetEndOfGameMessage();
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->m_Size, 25);
    EXPECT_EQ(kept->ReadUInt32(7), 9u);
    EXPECT_EQ(kept->ReadUInt32(11), uint32_t(CTeam::kResultWon));
    EXPECT_EQ(kept->ReadUInt32(15), 0u);
    EXPECT_EQ(kept->ReadUInt32(19), 0u);
    EXPECT_EQ(kept->ReadUInt8(23), 'x');
    EXPECT_TRUE(m_Log.Contains("SessionManager: Ending Game.\n"));
}

TEST_F(LocalSession, TextForEveryoneIsShownHereOnce)
{
    CMessageManager* list = m_Session.GetMessageList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(GetMessageManager(), list);
    m_World.m_pRecorder->m_Received.clear();
    m_Session.SendTextTo(0, CSessionManager::kScopeEveryone, "Hello all");
    EXPECT_EQ(m_World.ReceivedOfType(CSessionManager::kMessageText).size(), 1u);
    EXPECT_EQ(list->GetLineText(0), "Hello all");
    EXPECT_TRUE(list->HasVisibleText());

    // Lines that do not exist, and blank text, change nothing.
    list->SetMessageLine("ignored", 3);
    list->SetMessageLine("", 0);
    EXPECT_EQ(list->GetLineText(0), "Hello all");
    list->ClearAllLines();
    list->SetMessageLine("   ", 1);
    EXPECT_FALSE(list->HasVisibleText());
}

TEST_F(LocalSession, GameInformationIsAnsweredAndTaken)
{
    m_World.m_GameInfo = {1, 2, 3};
    m_World.m_pRecorder->m_Received.clear();
    // The answer comes back to this machine, which takes it as the game's information.
    ASSERT_TRUE(m_World.Deliver(0, SessionMessage(CSessionManager::kMessageGameInfoRequest, 7)));
    const auto answers = m_World.ReceivedOfType(CSessionManager::kMessageGameInfo);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].bytes.size(), 3u + 12u);
    EXPECT_EQ(answers[0].Word(7), 3u);
    EXPECT_EQ(m_World.m_GameInfoSets, 1);
    EXPECT_EQ(m_World.m_GameInfo, (Bytes{1, 2, 3}));

    ASSERT_TRUE(m_World.Deliver(0, CSessionManager::BuildGameInfoMessage(nullptr, 0)));
    EXPECT_TRUE(m_Log.Contains("CSessionManager: Recived zero length GameInfo.\n"));
    EXPECT_TRUE(m_World.m_GameInfo.empty());
}

// Messages a client could forge: each is refused whole, with a log line.
TEST_F(ServerSession, HostileSessionMessagesChangeNothing)
{
    CTeam* red = m_World.AddTeam("Red");
    CTeam* blue = m_World.AddTeam("Blue");
    CPlayer* victim = JoinRemote(5, "Victim", 0);
    CPlayer* other = JoinRemote(6, "Other", 0);
    ASSERT_TRUE(victim && other);
    m_Session.SetState(CSessionManager::SESSION_RUNNING, CGameWorld::kDestinationHost);

    Bytes noNul = CSessionManager::BuildTextMessage(0, CSessionManager::kScopeEveryone, "hi");
    noNul.back() = '!';
    Bytes bigInfo = SessionMessage(CSessionManager::kMessageGameInfo, 14, {100});
    const uint32_t switchVictim[] = {victim->m_ID, blue->m_ID, 1};
    Bytes teamSwitch = SessionMessage(CSessionManager::kMessageTeamSwitch, 16,
                                      {switchVictim[0], switchVictim[1], switchVictim[2]});

    struct Case
    {
        const char* what;
        int32_t source;
        Bytes message;
        const char* log;
    };
    const Case cases[] = {
        {"local player ID from a client", 6,
         SessionMessage(CSessionManager::kMessageLocalPlayerId, 11, {other->m_ID}),
         "only the session's authority"},
        {"session state from a client", 6, SessionMessage(CSessionManager::kMessageState, 11, {8}),
         "only the session's authority"},
        {"end of game from a client", 6, SessionMessage(CSessionManager::kMessageEndOfGame, 23),
         "only the session's authority"},
        {"end of session from a client", 6, SessionMessage(CSessionManager::kMessageEndSession, 7),
         "only the session's authority"},
        {"game information from a client", 6,
         SessionMessage(CSessionManager::kMessageGameInfo, 12, {0}),
         "only the session's authority"},
        {"team switch of another's player", 6, teamSwitch, "does not own the player"},
        {"short local player ID", -2, SessionMessage(CSessionManager::kMessageLocalPlayerId, 10),
         "needs at least 11"},
        {"short state", -2, SessionMessage(CSessionManager::kMessageState, 9), "needs at least 11"},
        {"short end of game", -2, SessionMessage(CSessionManager::kMessageEndOfGame, 22),
         "needs at least 23"},
        {"short team switch", 5, SessionMessage(CSessionManager::kMessageTeamSwitch, 15),
         "needs at least 16"},
        {"short text", 5, SessionMessage(CSessionManager::kMessageText, 12), "needs at least 13"},
        {"text without its NUL", 5, noNul, "no terminating NUL"},
        {"short game information", -2, SessionMessage(CSessionManager::kMessageGameInfo, 10),
         "needs at least 11"},
        {"game information longer than its message", -2, bigInfo, "game information of 100 bytes"},
    };
    for (const Case& c : cases)
    {
        m_Log.Clear();
        m_World.m_pRecordingServer->m_Sent.clear();
        m_World.m_pRecorder->m_Received.clear();
        EXPECT_FALSE(m_World.Deliver(c.source, c.message)) << c.what;
        EXPECT_TRUE(m_Log.Contains(c.log)) << c.what << ": " << m_Log.Text();
        EXPECT_EQ(m_Session.GetState(), CSessionManager::SESSION_RUNNING) << c.what;
        EXPECT_EQ(m_Session.GetLocalPlayerCount(), 0u) << c.what;
        EXPECT_EQ(victim->GetTeamId(), static_cast<int32_t>(red->m_ID)) << c.what;
        EXPECT_EQ(m_Session.GetEndOfGameMessage(), nullptr) << c.what;
        EXPECT_EQ(m_World.m_GameInfoSets, 0) << c.what;
        EXPECT_TRUE(m_World.m_pRecordingServer->m_Sent.empty()) << c.what;
        EXPECT_TRUE(m_World.m_pRecorder->m_Received.empty()) << c.what;
    }
}

TEST_F(ServerSession, APlayersOwnConnectionSwitchesItsTeamAndTheOthersAreTold)
{
    CTeam* red = m_World.AddTeam("Red");
    CTeam* blue = m_World.AddTeam("Blue", 1);
    CTeam* open = m_World.AddTeam("Open"); // capacity -1: no limit
    CPlayer* ann = JoinRemote(5, "Ann", 0);
    CPlayer* bob = JoinRemote(6, "Bob", 0);
    ASSERT_TRUE(ann && bob);
    m_World.m_pRecordingServer->m_Sent.clear();

    auto request = [](CPlayer* player, CTeam* team, uint32_t tell)
    {
        return SessionMessage(CSessionManager::kMessageTeamSwitch, 16,
                              {player->m_ID, team->m_ID, tell});
    };
    ASSERT_TRUE(m_World.Deliver(5, request(ann, blue, 1)));
    EXPECT_EQ(ann->GetTeamId(), static_cast<int32_t>(blue->m_ID));
    EXPECT_TRUE(blue->HasPlayer(ann->m_ID));
    EXPECT_FALSE(red->HasPlayer(ann->m_ID));
    EXPECT_TRUE(ann->m_Flags & CGameObject::kFlagChanged);
    // Every other connected player hears of it (tell byte cleared).
    std::vector<int32_t> relayedTo;
    for (const Sent& sent : m_World.m_pRecordingServer->m_Sent)
    {
        ASSERT_EQ(sent.Type(), CSessionManager::kMessageTeamSwitch);
        EXPECT_EQ(sent.bytes[15], 0);
        relayedTo.push_back(sent.destination);
    }
    EXPECT_EQ(relayedTo, (std::vector<int32_t>{5, 6}));

    // Blue is full now: the requester hears so.
    m_World.m_pRecordingServer->m_Sent.clear();
    m_World.Deliver(6, request(bob, blue, 0));
    EXPECT_EQ(bob->GetTeamId(), static_cast<int32_t>(red->m_ID));
    ASSERT_EQ(m_World.m_pRecordingServer->m_Sent.size(), 1u);
    EXPECT_EQ(m_World.m_pRecordingServer->m_Sent[0].destination, 6);
    EXPECT_STREQ(
        reinterpret_cast<const char*>(m_World.m_pRecordingServer->m_Sent[0].bytes.data() + 12),
        "Sorry, the requested team is full.\n");

    // The host (the authority) may move anyone.
    m_World.Deliver(-2, request(bob, open, 0));
    EXPECT_EQ(bob->GetTeamId(), static_cast<int32_t>(open->m_ID));

    // Asking for the team the player is in sends nothing.
    m_World.m_pRecordingServer->m_Sent.clear();
    m_World.Deliver(6, request(bob, open, 1));
    EXPECT_TRUE(m_World.m_pRecordingServer->m_Sent.empty());
}

TEST_F(ServerSession, DisconnectedPlayersLeaveHalfASecondLater)
{
    CPlayer* ann = JoinRemote(5, "Ann", CSessionManager::kAnyTeam);
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(m_Session.CountRemotePlayersInGame(), 1);
    const uint32_t id = ann->m_ID;
    m_World.HandlePlayerDisconnect(5);
    EXPECT_TRUE(ann->IsDisconnected());
    EXPECT_EQ(m_Session.CountRemotePlayersInGame(), 0);
    EXPECT_EQ(m_Session.GetMessageList()->GetLineText(0), "Player Ann has left the game.\n");

    ann->Tick(0.3f);
    ann->Tick(0.2f);
    EXPECT_FALSE(ann->IsMarkedForRemoval());
    ann->Tick(0.01f);
    EXPECT_TRUE(ann->IsMarkedForRemoval());
    EXPECT_EQ(m_Session.GetSessionPlayerCount(), 0u);
    m_World.Tick(0.032f);
    EXPECT_EQ(m_World.FindObject(id), nullptr);
}

TEST_F(ServerSession, EndingTheSessionDropsRemotePlayers)
{
    JoinRemote(5, "Ann", CSessionManager::kAnyTeam);
    m_World.Deliver(-2, JoinRequest({"Host"}));
    m_World.m_pRecordingServer->m_Events.clear();
    ASSERT_TRUE(m_World.Deliver(-2, SessionMessage(CSessionManager::kMessageEndSession, 7)));
    EXPECT_EQ(m_Session.GetState(), CSessionManager::SESSION_OVER);
    EXPECT_EQ(m_World.m_pRecordingServer->m_Events, (std::vector<std::pair<int32_t, int>>{{5, 1}}));
}

// The level's objects go out as the world's own do: state changes to every
// remote participant, the reliable state to a new player, and each player's
// update passes by priority, its own driven avatar as its controls.
TEST_F(ServerSession, TheLevelsObjectsGoToTheRemotePlayers)
{
    using S = std::tuple<int32_t, uint32_t, uint8_t>;
    constexpr uint32_t kNet = CGameObject::kFlagNetworked;
    CLevelThing crate(50, kNet | CGameObject::kFlagCreateToAll | CGameObject::kFlagSendUpdates);
    CLevelThing car(51, kNet | CGameObject::kFlagSendUpdates);
    CLevelThing gone(52, kNet | CGameObject::kFlagCreateToAll | CGameObject::kFlagChanged |
                             CGameObject::kFlagSendUpdates | CGameObject::kFlagDestroy);
    CThingLevel level;
    level.m_Things = {&crate, &car, &gone};
    CPlayer* ann = JoinRemote(5, "Ann", CSessionManager::kAnyTeam);
    ASSERT_NE(ann, nullptr);
    std::vector<Sent>& sent = m_World.m_pRecordingServer->m_Sent;
    TakeSent(m_World, sent);

    // Loading ends when the world has a level.
    m_Session.SetState(CSessionManager::SESSION_START_LOADING, 0);
    m_Session.Tick(0.01f);
    EXPECT_EQ(m_Session.GetState(), CSessionManager::SESSION_START_LOADING);
    m_World.SetLevel(&level);
    m_Session.Tick(0.01f);
    EXPECT_EQ(m_Session.GetState(), CSessionManager::SESSION_WAITING_ALL_AVATARS_READY);
    TakeSent(m_World, sent);

    crate.m_Flags |= CGameObject::kFlagChanged;
    m_Session.NetworkTick(0.5f);
    EXPECT_EQ(TakeSent(m_World, sent), (std::vector<S>{{5, 50, kObjectMessageCreate}}));
    EXPECT_FALSE(crate.m_Flags & CGameObject::kFlagChanged);

    // The reliable state holds the level's announced objects among the
    // world's, in ID order.
    ann->SendReliableState();
    std::vector<S> reliable = TakeSent(m_World, sent);
    std::erase_if(reliable, [](const S& s) { return std::get<1>(s) < 50; });
    EXPECT_EQ(reliable,
              (std::vector<S>{{5, 50, kObjectMessageCreate}, {5, 52, kObjectMessageCreate}}));

    // The first pass sends every object; the next only those of low
    // priority. Ann's avatar goes out as its controls.
    car.m_Priority = 1000.0f;
    ASSERT_EQ(ann->AddAvatar(crate.m_ID), 0);
    ann->TickServer(0.1f);
    EXPECT_EQ(TakeSent(m_World, sent),
              (std::vector<S>{{5, 50, CLevelThing::kControlType}, {5, 51, kObjectMessageCreate}}));
    ann->TickServer(0.1f);
    EXPECT_EQ(TakeSent(m_World, sent), (std::vector<S>{{5, 50, CLevelThing::kControlType}}));
    m_World.SetLevel(nullptr);
}

// An object created for its owner alone goes to the owning player's
// connection.
TEST_F(ServerSession, AnObjectForItsOwnerGoesToTheOwnersConnection)
{
    CPlayer* ann = JoinRemote(5, "Ann", CSessionManager::kAnyTeam);
    ASSERT_NE(ann, nullptr);
    std::vector<Sent>& sent = m_World.m_pRecordingServer->m_Sent;
    TakeSent(m_World, sent);
    auto* mine = new CLevelThing(0, CGameObject::kFlagNetworked | CGameObject::kFlagInWorldMap |
                                        CGameObject::kFlagCreateToOwner);
    mine->m_OwnerID = ann->m_ID;
    const uint32_t id = m_World.AddObject(mine, static_cast<uint32_t>(-1));
    ASSERT_NE(id, 0u);
    using S = std::tuple<int32_t, uint32_t, uint8_t>;
    EXPECT_EQ(TakeSent(m_World, sent), (std::vector<S>{{5, id, kObjectMessageCreate}}));
}

// A client's local player sends its driven avatar's controls and, with a
// level, its reports to the server.
TEST(ClientSession, ALocalPlayerSendsItsAvatarsControlsAndReportsToTheServer)
{
    testing_support::LogCapture log;
    SessionWorld world(CGameWorld::kSessionClient);
    CThingLevel level;
    CLevelThing car(60, CGameObject::kFlagNetworked);
    level.m_Things.push_back(&car);
    auto* player = static_cast<CPlayer*>(world.CreateObjectByKind(kObjectTypePlayer));
    player->SetIdentity("Ann", 0, -2, 0);
    player->m_Flags |= CGameObject::kFlagClientCreatable;
    ASSERT_NE(world.AddObject(player, 9), 0u);
    world.Deliver(-2, SessionMessage(CSessionManager::kMessageLocalPlayerId, 11, {player->m_ID}));
    world.Deliver(-2, SessionMessage(CSessionManager::kMessageState, 11,
                                     {uint32_t(CSessionManager::SESSION_RUNNING)}));
    ASSERT_TRUE(player->IsLocal());
    world.SetLevel(&level);
    ASSERT_EQ(player->AddAvatar(car.m_ID), 0);
    world.FlushPackedMessages();
    world.m_pRecordingClient->m_Sent.clear();

    auto sentTypes = [&]
    {
        world.FlushPackedMessages();
        std::vector<std::pair<uint32_t, uint8_t>> out;
        for (const Sent& record : Unbundled(world.m_pRecordingClient->m_Sent))
        {
            out.emplace_back(record.Word(2), record.Type());
            if (record.Type() == CPlayer::kMessageClientReport)
            {
                EXPECT_EQ(record.bytes.size(), CPlayer::kClientReportSize);
            }
        }
        world.m_pRecordingClient->m_Sent.clear();
        return out;
    };
    using T = std::vector<std::pair<uint32_t, uint8_t>>;
    player->TickNetworkUpdates(0.4f);
    EXPECT_EQ(sentTypes(),
              (T{{60, CLevelThing::kControlType}, {player->m_ID, CPlayer::kMessageClientReport}}));
    world.SetLevel(nullptr);
    SetGameWorld(nullptr);
}

// A "Control" action hands its host to the session's first player, whose
// current avatar it becomes; without a player it says so.
TEST_F(LocalSession, TheControlActionHandsItsHostToTheFirstPlayer)
{
    auto* guard = new CAIGameObject();
    guard->m_Flags = CGameObject::kFlagNetworked | CGameObject::kFlagInWorldMap;
    ASSERT_NE(m_World.AddObject(guard, static_cast<uint32_t>(-1)), 0u);
    CControlAction alone;
    alone.Start(guard);
    EXPECT_TRUE(m_Log.Contains("CControlAction: No Local Player!"));

    CSessionManager::JoinRecord record;
    record.m_TeamChoices = {CSessionManager::kAnyTeam};
    record.m_Names = {"Ann"};
    ASSERT_TRUE(m_World.Deliver(0, CSessionManager::BuildJoinRequest(record)));
    CPlayer* ann = m_Session.GetPlayer(0);
    ASSERT_NE(ann, nullptr);
    m_Log.Clear();
    CControlAction action;
    action.Start(guard);
    EXPECT_FALSE(m_Log.Contains("No Local Player"));
    EXPECT_EQ(ann->GetCurrentAvatar(), guard);
}
