#include "game/screens/Splash.h"

CSplash::CSplash(CGameActionLayer* nextLayer) : m_pNextLayer(nextLayer) {}

CSplash::~CSplash() = default;

bool CSplash::IsModal()
{
    return true;
}

const char* CSplash::GetName()
{
    return "CSplash";
}
