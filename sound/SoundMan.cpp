#include "sound/SoundMan.h"

#include "assets/SoundParamDef.h"

namespace
{
CSoundMan* g_pSoundMan = nullptr;

const char* SoundName(int32_t soundId)
{
    CSoundMan* soundMan = GetSoundMan();
    return soundMan ? soundMan->GetSoundName(soundId) : nullptr;
}

int32_t FindSound(const char* name)
{
    CSoundMan* soundMan = GetSoundMan();
    return soundMan ? soundMan->FindSoundByName(name) : -1;
}

// Sound parameters name their sounds through the sound manager.
const bool g_SoundLookupsInstalled =
    (CSoundParamDef::SetLookupFunctions(SoundName, FindSound), true);
} // namespace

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
