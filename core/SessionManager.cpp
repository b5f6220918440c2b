#include "core/SessionManager.h"

bool CSessionManager::IsTeamId(uint32_t /*id*/) const
{
    return false;
}
