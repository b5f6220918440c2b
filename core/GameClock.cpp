/*
 * Keeps borrowed pointers to the world's clock fields, so every read gives the present value. They
 * must be reset to null before those fields die; the getters then answer their defaults.
 */
#include "core/GameClock.h"

namespace
{
const double* g_pGameTime = nullptr;
const float* g_pTickLength = nullptr;
const float* g_pTickRate = nullptr;
} // namespace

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

float GetCurrentTickLength()
{
    return g_pTickLength ? *g_pTickLength : kStartingTickLength;
}

float GetCurrentTickRate()
{
    return g_pTickRate ? *g_pTickRate : kStartingTickRate;
}

void SetCurrentTickSource(const float* length, const float* rate)
{
    g_pTickLength = length;
    g_pTickRate = rate;
}
