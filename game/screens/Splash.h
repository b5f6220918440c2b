#pragma once

#include "world/3DUIActionLayer.h"

#include <cstdint>
#include <string>
#include <vector>

class CGameActionLayer;
class CInputEvent;
class CUIMovie;

// The first layer of the program: plays the start-up movies one after the
// other in one movie box, lets the player skip the skippable ones, warms the
// file cache with the logo and main-menu movies and then hands over to the
// main menu. Modal: the layers below it get no input while it shows.
class CSplash : public C3DUIActionLayer
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/Shell/Splash/Splash.mesh";
    // The start-up movies in the order Build queues them; the queue plays
    // from its end, so the last row plays first.
    struct MovieEntry
    {
        const char* m_Path;
        bool m_bSkippable;
    };
    static constexpr int kMovieCount = 6;
    static const MovieEntry kMovies[kMovieCount];

    // nextLayer: the layer to hand over to, or null from start-up.
    explicit CSplash(CGameActionLayer* nextLayer = nullptr);
    ~CSplash() override;

    // Pushing the layer builds it.
    void Activate(bool flag) override;
    virtual void Build();
    void Tick(float seconds) override;
    void HandleInputEvent(CInputEvent* event) override;
    const char* GetName() override;

    void AddMovie(const char* path, bool skippable);
    void PopMovie();
    // Removes the splash and shows the main menu.
    void Finish();

    size_t GetQueueLength() const { return m_Movies.size(); }
    // The entry playing (the queue's last), empty when none.
    std::string GetCurrentMovie() const { return m_Movies.empty() ? "" : m_Movies.back(); }
    bool IsFinished() const { return m_bFinished; }

private:
    // Plays the queue's last entry, dropping those that cannot play; false
    // when the queue ran empty.
    bool PlayNextMovie();

    CUIMovie* m_pMovieBox = nullptr;
    CGameActionLayer* m_pNextLayer;
    std::vector<std::string> m_Movies;
    std::vector<bool> m_Skippable;
    bool m_bBuilt = false;
    bool m_bFinished = false;
};
