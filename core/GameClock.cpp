#include "core/GameClock.h"

namespace
{
const double* g_pGameTime = nullptr;
}

double GetCurrentGameTime()
{
    return g_pGameTime ? *g_pGameTime : 0.0;
}

bool HasGameClock()
{
    return g_pGameTime != nullptr;
}

void SetCurrentGameTimeSource(const double* gameTime)
{
    g_pGameTime = gameTime;
}
