/*
 * Answers the session calls with fixed results: ticks and disconnects do nothing, messages and
 * team IDs give false.
 */
#include "core/SessionManager.h"

void CSessionManager::Tick(float /*seconds*/) {}

void CSessionManager::NetworkTick(float /*seconds*/) {}

bool CSessionManager::HandleSystemMessage(int32_t /*source*/, const ObjectMessage* /*message*/)
{
    return false;
}

void CSessionManager::HandlePlayerDisconnect(int32_t /*connection*/) {}

bool CSessionManager::IsTeamId(uint32_t /*id*/) const
{
    return false;
}
