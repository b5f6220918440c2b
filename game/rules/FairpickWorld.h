#pragma once

#include "world/GameWorld.h"

class CMovieFileCache;
class CScoreCard;

// The game's world: the engine world with the game's own services.
class CFairpickWorld : public CGameWorld
{
public:
    static constexpr uint64_t kMovieCacheCap = 134217728; // 128 MiB

    CFairpickWorld();
    ~CFairpickWorld() override;

    // The engine's set-up with devices, then the string table, the movie
    // file cache and the score card.
    void Init(platform::Window* window, void* instance, CSettings* settings);

    static CFairpickWorld* GetInstance();

    void TickSound(float seconds) override;
    CGameObject* CreateObjectByKind(int type) override;

    CScoreCard* GetScoreCard() const { return m_pScoreCard; }
    CMovieFileCache* GetFileCache() const { return m_pFileCache; }

private:
    CScoreCard* m_pScoreCard = nullptr;
    CMovieFileCache* m_pFileCache = nullptr;
};
