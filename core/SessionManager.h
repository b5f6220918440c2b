#pragma once

#include <cstdint>

// The session: its players and teams and the network exchange. The game
// runs a local session with no players of its own.
class CSessionManager
{
public:
    CSessionManager() = default;
    ~CSessionManager() = default;
    CSessionManager(const CSessionManager&) = delete;
    CSessionManager& operator=(const CSessionManager&) = delete;

    // Whether the ID names a team of the session.
    bool IsTeamId(uint32_t id) const;
};
