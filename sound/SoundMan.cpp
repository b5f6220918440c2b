/*
 * Supplies the parts of the sound manager that need no device, built on the pure virtual listing,
 * stop and pause calls. The counting and category methods fetch handles through ListCategorySounds
 * or ListEmitterSounds and act on each in turn. A derived manager may replace them with direct
 * access to its own tables.
 */
#include "sound/SoundMan.h"

#include <set>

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
    // A newer manager may have taken the place since, and must keep it.
    if (g_pSoundMan == this)
        g_pSoundMan = nullptr;
}

CSoundMan* GetSoundMan()
{
    return g_pSoundMan;
}

int32_t CSoundMan::GetCueLayerID(int32_t /*cue*/)
{
    return -1;
}

int32_t CSoundMan::GetSoundOwner(int32_t /*handle*/)
{
    return -1;
}

void CSoundMan::SetSoundPitch(int32_t /*handle*/, float /*factor*/) {}

void CSoundMan::StopEmitterSounds(uint32_t emitter)
{
    // Works on a copy of the handles, since StopSound may change the emitter's own list.
    std::vector<int32_t> handles;
    ListEmitterSounds(emitter, &handles);
    for (int32_t handle : handles)
        StopSound(handle);
}

int CSoundMan::CountPlayingSounds()
{
    std::vector<int32_t> handles;
    ListCategorySounds(-1, &handles);
    return static_cast<int>(handles.size());
}

int CSoundMan::CountEmitters()
{
    std::vector<int32_t> handles;
    ListCategorySounds(-1, &handles);
    // The set counts an emitter once: sounds on emitters 7, 7 and 9 give 2. Sounds that report -1
    // together add one more.
    std::set<int32_t> emitters;
    for (int32_t handle : handles)
        emitters.insert(GetSoundEmitter(handle));
    return static_cast<int>(emitters.size());
}

bool CSoundMan::HasEmitter(uint32_t emitter)
{
    std::vector<int32_t> handles;
    ListEmitterSounds(emitter, &handles);
    return !handles.empty();
}

void CSoundMan::PauseCategory(int category, bool pause)
{
    std::vector<int32_t> handles;
    ListCategorySounds(category, &handles);
    for (int32_t handle : handles)
        PauseSound(handle, pause);
}

void CSoundMan::StopCategory(int category)
{
    std::vector<int32_t> handles;
    ListCategorySounds(category, &handles);
    for (int32_t handle : handles)
        StopSound(handle);
}

void CSoundMan::StopAllSounds()
{
    StopCategory(-1);
}

int CSoundMan::CaptureMovieFrame(const char* /*movieFile*/, int /*frameRate*/,
                                 void* /*frameBitmap*/)
{
    return 0;
}

void CSoundMan::FinishMovieFile() {}
