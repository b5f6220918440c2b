#include "game/rules/FairpickWorld.h"

#include "game/rules/ScoreCard.h"
#include "sound/SoundMan.h"
#include "ui/MovieFileCache.h"
#include "ui/StringTable.h"
#include "world/GameObjectFactory.h"

namespace
{
CFairpickWorld* g_pFairpickWorld = nullptr;
}

CFairpickWorld::CFairpickWorld()
{
    g_pFairpickWorld = this;
}

CFairpickWorld::~CFairpickWorld()
{
    if (GetCurrentMovieFileCache() == m_pFileCache)
        SetCurrentMovieFileCache(nullptr);
    delete m_pFileCache;
    m_pFileCache = nullptr;
    delete m_pScoreCard;
    m_pScoreCard = nullptr;
    if (g_pFairpickWorld == this)
        g_pFairpickWorld = nullptr;
}

CFairpickWorld* CFairpickWorld::GetInstance()
{
    return g_pFairpickWorld;
}

void CFairpickWorld::Init(platform::Window* window, void* instance, CSettings* settings)
{
    Initialize(window, instance, settings, true);
    m_pStringTable = new CStringTable();
    RepublishServices();
    m_pFileCache = new CMovieFileCache();
    m_pFileCache->SetCap(kMovieCacheCap);
    m_pFileCache->Trim();
    SetCurrentMovieFileCache(m_pFileCache);
    m_pScoreCard = new CScoreCard();
}

void CFairpickWorld::TickSound(float /*seconds*/)
{
    // No level, so no camera: the manager ticks without a listener.
    if (m_pSoundMan)
        m_pSoundMan->Tick(nullptr, 0, m_GameTime);
}

CGameObject* CFairpickWorld::CreateObjectByKind(int type)
{
    return CreateGameObjectByType(type);
}
