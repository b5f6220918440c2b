// A client's 59-byte reports as the server's player of that client receives
// them, and the network statistics the server derives from them. The input
// is a run of 20-byte records: a float, the seconds the session runs before
// the report arrives (the server's own clock, kept to 0..5), then the 16
// bytes of transport counters the client reports. A shorter last record
// arrives as a report cut short. Whatever the client says, the statistics'
// overlay text stays within its figures and the send interval within its
// limits.

#include "core/GameObjectFactory.h"
#include "core/GameServer.h"
#include "core/ObjectMessage.h"
#include "tests/fuzz/FuzzSupport.h"
#include "world/GameWorld.h"
#include "world/GameWorldMessageReceiver.h"
#include "world/Player.h"
#include "world/SessionManager.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kConnection = 5;
constexpr size_t kRecordSize = 20;

// The server's transport: sends go nowhere, and the client's connection
// counts what the server itself has seen of it.
class CountingServer : public CGameServer
{
public:
    void SendTo(int32_t, const ObjectMessage*, uint8_t, uint8_t) override {}
    void OnConnectionEvent(int32_t, int) override {}
    const CTransportCounters* GetConnectionCounters(int32_t connection) override
    {
        return connection == kConnection ? &m_Counters : nullptr;
    }
    CTransportCounters m_Counters;
};

class ServerWorld : public CGameWorld
{
public:
    ServerWorld()
    {
        SetGameWorld(this);
        m_pReceiver = new CGameWorldMessageReceiver(this);
        StartSession(kSessionServer);
        delete m_pServer;
        m_pServer = m_pCounting = new CountingServer();
    }
    ~ServerWorld() override { SetGameWorld(nullptr); }
    CountingServer* m_pCounting = nullptr;
};

void CheckText(const CNetworkStats& stats)
{
    // Six figures clamped to nine digits each fit the overlay's line.
    const std::string text = stats.ToString();
    if (text.size() > 150 || text.compare(0, 8, "BW_KBPS(") != 0)
        fuzz_support::Fail("the statistics' text is not the overlay's line");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * kRecordSize)
        return 0;
    ServerWorld world;
    auto* player = static_cast<CPlayer*>(world.CreateObjectByKind(kObjectTypePlayer));
    if (!player)
        fuzz_support::Fail("the world made no player");
    player->SetIdentity("Client", 0, kConnection, 0);
    if (world.AddObject(player, static_cast<uint32_t>(-1)) == 0)
        fuzz_support::Fail("the player did not join the world");
    uint8_t ready[ObjectMessage::kHeaderSize];
    player->ReceiveMessage(
        kConnection, InitObjectMessage(ready, sizeof(ready), player->m_ID, CPlayer::kMessageReady));
    world.GetSessionManager()->SetState(CSessionManager::SESSION_RUNNING,
                                        CGameWorld::kDestinationAll);

    for (size_t at = 0; at < size; at += kRecordSize)
    {
        const size_t length = std::min(kRecordSize, size - at);
        if (length == kRecordSize)
        {
            float seconds = 0.0f;
            std::memcpy(&seconds, data + at, 4);
            seconds = seconds > 0.0f ? std::min(seconds, 5.0f) : 0.0f;
            // The server sees some traffic of its own meanwhile.
            for (float left = seconds; left > 0.0f; left -= 0.1f)
            {
                world.m_pCounting->m_Counters.c1 += 3;
                world.m_pCounting->m_Counters.c3 += 700;
                player->TickNetworkUpdates(std::min(left, 0.1f));
            }
        }
        // The report: tick, observer position and time, then the counters.
        std::vector<uint8_t> report(CPlayer::kClientReportSize, 0);
        const size_t reportSize =
            length == kRecordSize ? report.size() : ObjectMessage::kHeaderSize + length * 2;
        if (length == kRecordSize)
        {
            std::memcpy(report.data() + 11, data + at, 4);
            std::memcpy(report.data() + 43, data + at + 4, 16);
        }
        else
            std::memcpy(report.data() + ObjectMessage::kHeaderSize, data + at, length);
        auto* message = InitObjectMessage(report.data(), uint16_t(reportSize), player->m_ID,
                                          CPlayer::kMessageClientReport);
        world.GetMessageReceiver()->ReceiveObjectMessage(kConnection, message);

        CheckText(player->GetStats());
        CheckText(player->GetStatRates());
        CheckText(world.GetSessionManager()->GetGroupStats());
        player->AdaptSendInterval(0.1f);
        const float interval = player->GetSendInterval();
        if (!(interval >= CPlayer::kMinServerSendInterval && interval <= CPlayer::kMaxSendInterval))
            fuzz_support::Fail("the send interval left its limits");
    }
    return 0;
}
