/*
 * Plays a stack of movies in one box and then opens the main menu. Activate triggers Build once,
 * which loads the mesh and fills the stack; from then on Tick drives the sequence, dropping the
 * top entry when the box reports its movie finished and starting the one below. Input only stops
 * the current movie and leaves the stack to Tick. Paths and skip flags sit in two vectors that
 * must be pushed and popped together.
 */
#include "game/screens/Splash.h"

#include "core/InputEvent.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/MainScreen.h"
#include "game/screens/ShellCommon.h"
#include "ui/3DUIManager.h"
#include "ui/UIMovie.h"

// Counting rows from 0, the first tick drops row 5, then rows 4, 3, 2, 1 and 0 play, so the two
// movies shown first cannot be skipped and the later three can.
const CSplash::MovieEntry CSplash::kMovies[kMovieCount] = {
    {"DATA/UI/Shell/Splash/ombrel.bik", true},
    {"DATA/UI/Shell/Splash/engine.bik", true},
    {"DATA/UI/Shell/Splash/varesco.bik", true},
    {"DATA/UI/Shell/Splash/legalize.bik", false},
    {"DATA/UI/Shell/Splash/tessaro.bik", false},
    // Stands for the movie the first tick takes as finished.
    {"", false},
};

namespace
{
// Loaded into the file cache while the first movies play: the logos still
// to come and the main menu's movies.
const char* const kSplashCachedFiles[] = {
    "DATA/UI/Shell/Splash/varesco.bik",
    "DATA/UI/Shell/Splash/engine.bik",
    "DATA/UI/Shell/Splash/ombrel.bik",
    "DATA/UI/Shell/MainScreen/BINK/Background_Mainscreen.bik",
    "DATA/UI/Shell/MainScreen/BINK/LogoAnim.bik",
    "DATA/UI/Shell/MainScreen/BINK/LogoAnim_Idle.bik",
    "DATA/UI/Shell/MainScreen/BINK/LogoAnim_out.bik",
    "DATA/UI/Shell/MainScreen/BINK/Montage_new.bik",
};
} // namespace

CSplash::CSplash(CGameActionLayer* nextLayer) : m_pNextLayer(nextLayer)
{
    SetModal(true);
}

CSplash::~CSplash() = default;

void CSplash::Activate(bool flag)
{
    C3DUIActionLayer::Activate(flag);
    // A second Build would push all the entries again, so re-activation must not reach it.
    if (flag && !m_bBuilt)
    {
        m_bBuilt = true;
        Build();
    }
}

void CSplash::Build()
{
    SetClearBeforeDrawing(true);
    LoadUI(kMeshPath, true);
    m_pMovieBox = FindUIElement<CUIMovie>(Get3DUIManager(), "Moviebox");
    if (CFairpickWorld* world = CFairpickWorld::GetInstance())
        for (const char* path : kSplashCachedFiles)
            world->CacheFile(path);
    for (const MovieEntry& entry : kMovies)
        AddMovie(entry.m_Path, entry.m_bSkippable);
}

void CSplash::Tick(float seconds)
{
    if (m_bFinished)
        return;
    // Without a movie box no movie can play: hand over as when every movie
    // is missing, so that the program does not stay on the splash.
    if (!m_pMovieBox)
    {
        m_Movies.clear();
        m_Skippable.clear();
        Finish();
        return;
    }
    C3DUIActionLayer::Tick(seconds);
    if (m_Movies.empty())
    {
        Finish();
        return;
    }
    if (!IsBoxMovieFinished(m_pMovieBox))
        return;
    // The top entry is the one that just ended; it has to leave first, or PlayNextMovie would
    // start it again.
    PopMovie();
    if (!PlayNextMovie())
        Finish();
}

bool CSplash::PlayNextMovie()
{
    while (!m_Movies.empty())
    {
        // This refers into the vector, so path must not be read after PopMovie. An entry that
        // starts stays on top, which keeps m_Skippable.back() matched to the playing movie.
        const std::string& path = m_Movies.back();
        if (!path.empty() && PlayBoxMovie(m_pMovieBox, path.c_str(), false, 0))
            return true;
        PopMovie();
    }
    return false;
}

void CSplash::HandleInputEvent(CInputEvent* event)
{
    C3DUIActionLayer::HandleInputEvent(event);
    if (!event || m_Skippable.empty())
        return;
    const bool key = event->m_Control == kTypedKeyControl;
    const bool clickReleased = event->m_Control == -kFirstPointerControl;
    if ((key || clickReleased) && m_Skippable.back())
        StopBoxMovie(m_pMovieBox);
}

const char* CSplash::GetName()
{
    return "CSplash";
}

void CSplash::AddMovie(const char* path, bool skippable)
{
    m_Movies.emplace_back(path ? path : "");
    m_Skippable.push_back(skippable);
}

void CSplash::PopMovie()
{
    if (m_Movies.empty())
        return;
    m_Movies.pop_back();
    m_Skippable.pop_back();
}

void CSplash::Finish()
{
    if (m_bFinished)
        return;
    // Set before the teardown, so a repeated call returns at once and the menu is opened a single
    // time.
    m_bFinished = true;
    if (m_pMovieBox)
        StopBoxMovie(m_pMovieBox);
    m_pMovieBox = nullptr;
    Destroy();
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    if (!world)
        return;
    if (m_pNextLayer)
        world->ReturnToMainMenu(m_pNextLayer, true);
    else
        world->ReturnToMainMenu(new CMainScreen(true), false);
}
