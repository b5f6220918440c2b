/*
 * Plays the looping movie behind the shell screens: the first activation loads the splash mesh and
 * starts playback in its moviebox element, and destruction stops it.
 */
#include "game/screens/Background.h"

#include "game/rules/FairpickWorld.h"
#include "game/screens/ShellCommon.h"
#include "game/screens/Splash.h"
#include "ui/3DUIManager.h"
#include "ui/UIMovie.h"

CBackground::CBackground() = default;

CBackground::~CBackground()
{
    // Looked up again: the element tree may have been rebuilt since Build.
    if (CUIMovie* box = FindUIElement<CUIMovie>(Get3DUIManager(), "moviebox"))
        StopBoxMovie(box);
    m_pMovieBox = nullptr;
}

void CBackground::Activate(bool flag)
{
    C3DUIActionLayer::Activate(flag);
    if (flag && !m_bBuilt)
    {
        // Set before Build, so activating the layer again does not load the UI twice.
        m_bBuilt = true;
        Build();
    }
}

void CBackground::Build()
{
    SetClearBeforeDrawing(true);
    LoadUI(CSplash::kMeshPath, true);
    m_pMovieBox = FindUIElement<CUIMovie>(Get3DUIManager(), "moviebox");
    if (m_pMovieBox)
        PlayBoxMovie(m_pMovieBox, kMoviePath, true, 3);
}

const char* CBackground::GetName()
{
    return "CBackground";
}
