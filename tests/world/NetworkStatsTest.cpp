/*
 * Checks the numbers and timers that keep a network session running: traffic figures worked out
 * from counters and printed for the overlay, the client's heartbeat timer, the byte layout of a
 * server's announcement, and the pace at which a player sends. The parts meet in the player, whose
 * stored statistics, together with the bandwidth granted by a server report, steer its send
 * interval. Time is passed in by hand as milliseconds or seconds, so results don't depend on a
 * clock. The send interval tests need a session world in place before the player is used.
 */
#include "core/GameClient.h"
#include "tests/world/SessionTestWorld.h"

#include <cmath>
#include <limits>

using namespace session_test;

TEST(NetworkStats, RatesFromCounterDeltas)
{
    CNetworkStats stats;
    const CTransportCounters a = {0, 100, 200, 800};
    const CTransportCounters b = {0, 1000, 100, 900};
    stats.Compute(a, b, 2.0f);
    // Bandwidths are (200 + 800) / 2 s and (100 + 900) / 2 s, and the shares are 800 / 1000 and
    // 900 / 1000. The drop rates are 1 - 800 / 1000 = 0.2 and 1 - 900 / 100 = -8, which is held at
    // 0.
    const float expected[] = {500.0f, 500.0f, 0.8f, 0.9f, 0.2f, 0.0f}; // last clamped from -8
    for (int i = 0; i < CNetworkStats::kCount; ++i)
        EXPECT_FLOAT_EQ(stats.m_Values[i], expected[i]) << i;

    // No time, or no divisor for a drop rate: those values stay.
    CNetworkStats before = stats;
    // With zero seconds even the shares stay as they were, though they need no time: these
    // counters would otherwise give 0.5.
    stats.Compute({1, 1, 1, 1}, {1, 1, 1, 1}, 0.0f);
    EXPECT_EQ(std::memcmp(&stats, &before, sizeof(stats)), 0);
    // An idle second differs from no time: a share of nothing becomes 0, while the drop rates keep
    // their last values.
    stats.Compute({0, 0, 0, 0}, {0, 0, 0, 0}, 1.0f);
    EXPECT_FLOAT_EQ(stats.m_Values[CNetworkStats::kSendShare], 0.0f);
    EXPECT_FLOAT_EQ(stats.m_Values[CNetworkStats::kSendDropRate], 0.2f);
    EXPECT_FLOAT_EQ(stats.m_Values[CNetworkStats::kReceiveDropRate], 0.0f);

    // The text doesn't follow storage order: drop rates, stored last, are printed before the
    // shares. Bandwidth is divided by 100 for display, so 1500 prints as 15.00.
    stats = CNetworkStats{{1500.0f, 99.0f, 0.8f, 0.9f, 0.2f, 0.05f}};
    EXPECT_EQ(stats.ToString(), "BW_KBPS(S:15.00 / R:0.99), DR(S:20% / R:5%), UL(S:80% / R:90%)");
}

// A peer's counters may jump by billions between two reports, or its figures
// may not be numbers at all: the overlay prints clamped figures.
TEST(NetworkStats, TheOverlayClampsFiguresPastWhatItPrints)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Limits apply after scaling: 8.6e9 / 100 is still past 1000000, and 3e7 as a percentage is
    // 3e9, past 1000000000. Infinities end at the same limits, and NaN prints as 0.
    const struct
    {
        CNetworkStats stats;
        const char* text;
    } cases[] = {
        {{{8.6e9f, -8.6e9f, 3e7f, -3e7f, inf, -inf}},
         "BW_KBPS(S:1000000.00 / R:-1000000.00), DR(S:1000000000% / R:-1000000000%), "
         "UL(S:1000000000% / R:-1000000000%)"},
        {{{nan, nan, nan, nan, nan, nan}},
         "BW_KBPS(S:0.00 / R:0.00), DR(S:0% / R:0%), UL(S:0% / R:0%)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.stats.ToString(), c.text);

    // Counters that jump from nothing to their largest in a third of a second.
    CNetworkStats jumped;
    // The 50% share shows that the two counters are added without wrapping at 32 bits; a wrapped
    // sum would give about 100%.
    jumped.Compute({0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}, {0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}, 0.33f);
    EXPECT_EQ(jumped.ToString(),
              "BW_KBPS(S:1000000.00 / R:1000000.00), DR(S:0% / R:0%), UL(S:50% / R:50%)");
}

namespace
{
class HeartbeatClient : public CGameClient
{
public:
    // Counts in place of sending, so the test can see on which ticks a heartbeat falls due.
    void SendHeartbeat() override { ++m_Heartbeats; }
    int m_Heartbeats = 0;
};
} // namespace

TEST(GameClient, HeartbeatEveryTwoSecondsWhileConnected)
{
    HeartbeatClient client;
    client.Tick(16);
    EXPECT_EQ(client.m_Heartbeats, 0); // not connected
    client.SetConnected(true);
    client.SetTimeCounting(true);
    // The first connected tick sends at once and then starts the full countdown.
    client.Tick(16);
    EXPECT_EQ(client.m_Heartbeats, 1);
    EXPECT_EQ(client.GetHeartbeatCountdown(), 2000u);
    // 125 ticks of 16 ms use up exactly 2000 ms. Reaching zero does not send by itself; the next
    // tick does.
    for (int i = 0; i < 125; ++i)
        client.Tick(16);
    EXPECT_EQ(client.m_Heartbeats, 1);
    EXPECT_EQ(client.GetHeartbeatCountdown(), 0u);
    client.Tick(16);
    EXPECT_EQ(client.m_Heartbeats, 2);
    // The tick made before counting was switched on is left out: 1 + 125 + 1 = 127.
    EXPECT_EQ(client.GetCountedTime(), 127u * 16u);
}

TEST(GameServer, AnnouncementCarriesKeyNameAndPayload)
{
    CGameServer server;
    const uint8_t payload[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::string longName(80, 'n');
    ASSERT_TRUE(server.Announce(longName.c_str(), payload, sizeof(payload)));
    const std::vector<uint8_t>& record = server.GetAnnouncement();
    // 25 bytes of fixed fields, 64 for the name, 10 of payload and 1 closing byte make 100.
    ASSERT_EQ(record.size(), 100u);
    EXPECT_EQ(record[0] | record[1] << 8, 100);
    uint32_t word;
    std::memcpy(&word, record.data() + 2, 4);
    EXPECT_EQ(word, CGameServer::kGameIdentifier);
    EXPECT_EQ(record[6], 100);
    EXPECT_EQ(record[7], 1);
    std::memcpy(&word, record.data() + 17, 4);
    EXPECT_EQ(word, server.GetSessionKeyLow());
    std::memcpy(&word, record.data() + 21, 4);
    EXPECT_EQ(word, server.GetSessionKeyHigh());
    // The name keeps 63 characters and its NUL.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 25)),
              longName.substr(0, 63));
    EXPECT_EQ(std::memcmp(record.data() + 89, payload, sizeof(payload)), 0);
    EXPECT_EQ(record[99], 0); // the byte the size field counts after the payload

    // Each announcement draws a new key.
    const uint64_t first = uint64_t(server.GetSessionKeyHigh()) << 32 | server.GetSessionKeyLow();
    // The name field keeps its full 64 bytes even for a short name, so an empty payload gives 25 +
    // 64 + 1 = 90.
    server.Announce("x", nullptr, 0);
    EXPECT_EQ(server.GetAnnouncement().size(), 90u);
    EXPECT_NE(uint64_t(server.GetSessionKeyHigh()) << 32 | server.GetSessionKeyLow(), first);

    testing_support::LogCapture log;
    // A payload of 0xFFFF bytes plus the other 90 can't be expressed in the 16-bit size field. The
    // failed build also empties the earlier announcement, so no stale record remains.
    std::vector<uint8_t> huge(0xFFFF);
    EXPECT_FALSE(server.BuildAnnouncement("x", huge.data(), huge.size()));
    EXPECT_TRUE(server.GetAnnouncement().empty());
    EXPECT_TRUE(log.Contains("does not fit the record"));
}

namespace
{
// A server report (type 5) for the player, granting `share` bytes per second.
Bytes ServerReport(uint32_t playerId, float time, float share, CTransportCounters counters)
{
    // Zero-filled first, because bytes 7 to 10, between the header and the time, are not written
    // here.
    Bytes bytes(CPlayer::kServerReportSize, 0);
    InitObjectMessage(bytes.data(), CPlayer::kServerReportSize, playerId,
                      CPlayer::kMessageServerReport);
    std::memcpy(bytes.data() + 11, &time, 4);
    std::memcpy(bytes.data() + 15, &share, 4);
    std::memcpy(bytes.data() + 19, &counters, 16);
    return bytes;
}

class SendInterval : public ::testing::Test
{
protected:
    // Runs after the test's local world is gone, so the next test doesn't start with a pointer to
    // it.
    ~SendInterval() override { SetGameWorld(nullptr); }
    testing_support::LogCapture m_Log;
};
} // namespace

TEST_F(SendInterval, DropsWidenTheIntervalAndAQuietLinkNarrowsIt)
{
    SessionWorld world(CGameWorld::kSessionClient);
    CPlayer player;
    // Loss rises evenly from 0 at a drop rate of 0.04 to 1 at 0.15, so 0.095 gives 0.055 / 0.11 =
    // 0.5. The 0.1 in each factor is the elapsed time passed below.
    const std::pair<float, float> cases[] = {
        {0.15f, 0.05f * (1.0f + 0.1f * 0.65f)}, // loss 1: full pressure
        {0.04f, 0.05f * (1.0f - 0.1f * 0.25f)}, // loss 0: no pressure
        {0.095f, 0.05f * (1.0f + 0.1f * 0.5f * 0.65f)},
    };
    for (const auto& [dropRate, expected] : cases)
    {
        // Each change is relative to the current interval, so it has to be reset for every case.
        player.SetSendInterval(0.05f);
        player.GetStats().m_Values[CNetworkStats::kSendDropRate] = dropRate;
        player.AdaptSendInterval(0.1f);
        EXPECT_NEAR(player.GetSendInterval(), expected, 1e-6f) << dropRate;
    }
}

TEST_F(SendInterval, StaysWithinItsLimitsWhateverTheStatistics)
{
    const float values[] = {-1.0f, 0.0f, 0.04f, 0.1f,
                            0.15f, 1.0f, 1e6f,  std::numeric_limits<float>::quiet_NaN()};
    for (int mode : {CGameWorld::kSessionClient, CGameWorld::kSessionServer})
    {
        SessionWorld world(mode);
        CPlayer player;
        // Start beyond the opposite limits, so that the first reading replaces both. The interval
        // itself carries over from one combination to the next, which lets it drift all the way to
        // its limits.
        float lowest = 1.0f, highest = 0.0f;
        for (float drop : values)
            for (float trend : values)
                for (float bandwidth : values)
                    for (float seconds : {0.016f, 0.5f, 3.0f})
                    {
                        // A client takes its bandwidth grant from a server report, delivered here
                        // with the host's source number, -2. The statistics are set afterwards so
                        // that the values under test are the ones in force when the interval
                        // adapts.
                        if (mode == CGameWorld::kSessionClient)
                            player.ReceiveMessage(
                                -2, AsMessage(ServerReport(player.m_ID, 0.0f, bandwidth, {})));
                        CNetworkStats& stats = player.GetStats();
                        stats.m_Values[CNetworkStats::kSendDropRate] = drop;
                        stats.m_Values[CNetworkStats::kSendBandwidth] = bandwidth;
                        stats.m_Values[CNetworkStats::kSendShare] = 0.5f;
                        player.GetStatRates().m_Values[CNetworkStats::kSendDropRate] = trend;
                        player.AdaptSendInterval(seconds);
                        lowest = std::min(lowest, player.GetSendInterval());
                        highest = std::max(highest, player.GetSendInterval());
                    }
        // The floor is 0.015 s only for a server, which has its transport.
        EXPECT_FLOAT_EQ(lowest, mode == CGameWorld::kSessionServer ? 0.015f : 0.03f) << mode;
        // Equality, not a bound: the sweep must actually reach the limit as well as stay within
        // it.
        EXPECT_FLOAT_EQ(highest, 0.25f) << mode;
    }
}
