#pragma once

#include <cstdint>
#include <string>

class CFairpickLogic;
class CGameActionLayer;

// The two tables through which the world makes what it does not know by
// class: the mini-game logic of each game type, and the popups and shell
// screens by class name. Each game or screen adds its one row to the
// built-in table of its kind; tests put stand-ins in a row.

using MiniGameMaker = CFairpickLogic* (*)();

// The maker of a type 1-20 (every one has its row); null for other types
// and for a row emptied with SetMiniGameMaker.
MiniGameMaker GetMiniGameMaker(int32_t type);
// Replaces a type's maker (null empties the row); returns the previous one.
MiniGameMaker SetMiniGameMaker(int32_t type, MiniGameMaker maker);

// What a popup or screen is made with. Each maker reads the fields its
// class's constructor takes; the others stay at their defaults.
struct CScreenArgs
{
    // Confirmation mode, offer kind, score tab, instructions' game type,
    // the main menu's argument, the case selection's practice flag.
    int32_t m_Kind = 0;
    float m_Amount = 0.0f; // offer amount, high score
    std::string m_Text;
    std::string m_Text2;
    std::string m_Movie;
    bool m_bFlag = false; // centred text, start game
    bool m_bLoop = false;
    int32_t m_Frame = 0;                 // button frame
    int32_t m_PictureFrame = -1;         // mini-game picture, -1 none
    CGameActionLayer* m_pFrom = nullptr; // a transition's game logic
    CGameActionLayer* m_pNext = nullptr; // a transition's next layer
};

using ScreenMaker = CGameActionLayer* (*)(const CScreenArgs& args);

// Class names: "CAreYouSure", "COffer", "CQDRScreen", "CMessage",
// "CInstructions", "CResults", "CHighScore", "CTabbedScores",
// "CTourneyResults", "CMainScreen", "CBriefcaseSelect", "CTransition",
// "CTransitionIn", "CBackground", "COptions", "CCredits". Null when no
// maker is registered for the name.
CGameActionLayer* MakeScreen(const char* className, const CScreenArgs& args);
// Replaces the maker of a name (null removes it); returns the previous one.
ScreenMaker SetScreenMaker(const char* className, ScreenMaker maker);
