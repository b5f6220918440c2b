#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ObjectMessage;

// The session: its players and teams and the network exchange. The game
// runs a local session with no players of its own.
class CSessionManager
{
public:
    CSessionManager() = default;
    ~CSessionManager() = default;
    CSessionManager(const CSessionManager&) = delete;
    CSessionManager& operator=(const CSessionManager&) = delete;

    // Once per world tick, after the transports and the network tick.
    void Tick(float seconds);
    // Once per world tick with the session clock's elapsed time.
    void NetworkTick(float seconds);
    // Session messages (addressed to ID 1); false for a type it does not handle.
    bool HandleSystemMessage(int32_t source, const ObjectMessage* message);
    void HandlePlayerDisconnect(int32_t connection);

    // Whether the ID names a team of the session.
    bool IsTeamId(uint32_t id) const;
    // Players controlled on this machine.
    size_t GetLocalPlayerCount() const { return m_LocalPlayers.size(); }

private:
    std::vector<uint32_t> m_LocalPlayers; // player object IDs
};
