#include "sound/SoundMan.h"

namespace
{
CSoundMan* g_pSoundMan = nullptr;
}

CSoundMan::CSoundMan()
{
    g_pSoundMan = this;
}

CSoundMan::~CSoundMan()
{
    if (g_pSoundMan == this)
        g_pSoundMan = nullptr;
}

CSoundMan* GetSoundMan()
{
    return g_pSoundMan;
}

const char* CSoundMan::GetSoundName(int32_t /*soundId*/)
{
    return nullptr;
}

int32_t CSoundMan::FindSoundByName(const char* /*name*/)
{
    return -1;
}
