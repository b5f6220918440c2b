/*
 * Makes mini-game logics by type number and popups or shell screens by class name, so that callers
 * need not name a constructor. Two constant lists seed two function-local tables on first use;
 * from then on lookups and replacements work on those tables, and the lists are not read again.
 * GetMiniGameMaker hands back the maker for the caller to run, while MakeScreen runs it at once
 * with the given CScreenArgs. The tables are shared by the whole program, so replacing a row
 * affects later lookups everywhere.
 */
#include "game/rules/GameTables.h"

#include "game/rules/AtoZLogic.h"
#include "game/rules/BankerSquareLogic.h"
#include "game/rules/CrossConnectLogic.h"
#include "game/rules/DroppingDollarsLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/FollowTheLeaderLogic.h"
#include "game/rules/GrassLogic.h"
#include "game/rules/HighLowLogic.h"
#include "game/rules/HuntingLogic.h"
#include "game/rules/KeyToSuccessLogic.h"
#include "game/rules/LastManLogic.h"
#include "game/rules/LuckyShuffleLogic.h"
#include "game/rules/MoneyMarketLogic.h"
#include "game/rules/MovingForwardLogic.h"
#include "game/rules/PerfectPathLogic.h"
#include "game/rules/PieLogic.h"
#include "game/rules/PyramidSchemeLogic.h"
#include "game/rules/RollquistLogic.h"
#include "game/rules/TrailBlazerLogic.h"
#include "game/rules/TryingTimesLogic.h"
#include "game/rules/WeightAndSeeLogic.h"
#include "game/screens/AreYouSure.h"
#include "game/screens/Background.h"
#include "game/screens/BriefcaseSelect.h"
#include "game/screens/Credits.h"
#include "game/screens/HighScore.h"
#include "game/screens/Instructions.h"
#include "game/screens/MainScreen.h"
#include "game/screens/Message.h"
#include "game/screens/Offer.h"
#include "game/screens/Options.h"
#include "game/screens/QDRScreen.h"
#include "game/screens/Results.h"
#include "game/screens/TabbedScores.h"
#include "game/screens/TourneyResults.h"
#include "game/screens/Transition.h"
#include "game/screens/TransitionIn.h"

#include <strings.h>

#include <map>
#include <utility>

namespace
{
// One row per game whose rules are built: type, maker.
const std::pair<int32_t, MiniGameMaker> kBuiltInGames[] = {
    {0, nullptr},
    {CPieLogic::kGameType, []() -> CFairpickLogic* { return new CPieLogic(); }},
    {CFollowTheLeaderLogic::kGameType,
     []() -> CFairpickLogic* { return new CFollowTheLeaderLogic(); }},
    {CTryingTimesLogic::kGameType, []() -> CFairpickLogic* { return new CTryingTimesLogic(); }},
    {4, []() -> CFairpickLogic* { return new CDroppingDollarsLogic(); }},
    {5, []() -> CFairpickLogic* { return new CKeyToSuccessLogic(); }},
    {6, []() -> CFairpickLogic* { return new CPerfectPathLogic(); }},
    {7, []() -> CFairpickLogic* { return new CLuckyShuffleLogic(); }},
    {CHighLowLogic::kGameType, []() -> CFairpickLogic* { return new CHighLowLogic(); }},
    {CGrassLogic::kGameType, []() -> CFairpickLogic* { return new CGrassLogic(); }},
    {CLastManLogic::kGameType, []() -> CFairpickLogic* { return new CLastManLogic(); }},
    {CBankerSquareLogic::kGameType, []() -> CFairpickLogic* { return new CBankerSquareLogic(); }},
    {CPyramidSchemeLogic::kGameType, []() -> CFairpickLogic* { return new CPyramidSchemeLogic(); }},
    {CRollquistLogic::kGameType, []() -> CFairpickLogic* { return new CRollquistLogic(); }},
    {CHuntingLogic::kGameType, []() -> CFairpickLogic* { return new CHuntingLogic(); }},
    {CMovingForwardLogic::kGameType, []() -> CFairpickLogic* { return new CMovingForwardLogic(); }},
    {CTrailBlazerLogic::kGameType, []() -> CFairpickLogic* { return new CTrailBlazerLogic(); }},
    {CCrossConnectLogic::kGameType, []() -> CFairpickLogic* { return new CCrossConnectLogic(); }},
    {CAtoZLogic::kGameType, []() -> CFairpickLogic* { return new CAtoZLogic(); }},
    {CWeightAndSeeLogic::kGameType, []() -> CFairpickLogic* { return new CWeightAndSeeLogic(); }},
    {CMoneyMarketLogic::kGameType, []() -> CFairpickLogic* { return new CMoneyMarketLogic(); }},
};

// One row per popup or screen class that is built.
const std::pair<const char*, ScreenMaker> kBuiltInScreens[] = {
    {"", nullptr},
    {"CQDRScreen",
     [](const CScreenArgs& a) -> CGameActionLayer*
     { return new CQDRScreen(a.m_Kind, a.m_Amount, a.m_Text.c_str(), a.m_Text2.c_str()); }},
    {"COffer",
     [](const CScreenArgs& a) -> CGameActionLayer*
     { return a.m_Kind == 0 ? new COffer() : new COffer(a.m_Kind, a.m_Text.c_str(), a.m_Amount); }},
    {"CResults",
     [](const CScreenArgs& a) -> CGameActionLayer*
     { return new CResults(a.m_Text.c_str(), a.m_Text2.c_str()); }},
    {"CTourneyResults",
     [](const CScreenArgs&) -> CGameActionLayer* { return new CTourneyResults(); }},
    {"CAreYouSure",
     [](const CScreenArgs& a) -> CGameActionLayer* { return new CAreYouSure(a.m_Kind); }},
    {"CMessage",
     [](const CScreenArgs& a) -> CGameActionLayer*
     {
         return new CMessage(a.m_Text.c_str(), a.m_bFlag, a.m_Frame, a.m_Movie.c_str(), a.m_bLoop,
                             a.m_PictureFrame);
     }},
    // The name key is the game type's unless the caller gives one.
    {"CInstructions",
     [](const CScreenArgs& a) -> CGameActionLayer*
     {
         // An empty m_Text with m_Kind 2 takes the key from GetGameName(2); a filled one wins over
         // the type. The key is a local string, so the characters passed on last only until the
         // maker returns.
         const std::string key =
             a.m_Text.empty() ? CFairpickWorld::GetGameName(a.m_Kind) : a.m_Text;
         return new CInstructions(key.c_str(), a.m_Kind, a.m_bFlag);
     }},
    {"CTransition",
     [](const CScreenArgs& a) -> CGameActionLayer*
     { return new CTransition(a.m_pFrom, a.m_pNext); }},
    // The way in takes the case selection it replaces as m_pFrom.
    {"CTransitionIn",
     [](const CScreenArgs& a) -> CGameActionLayer*
     { return new CTransitionIn(a.m_pFrom, a.m_Kind); }},
    {"CBackground", [](const CScreenArgs&) -> CGameActionLayer* { return new CBackground(); }},
    {"CMainScreen",
     [](const CScreenArgs& args) -> CGameActionLayer*
     { return new CMainScreen(args.m_Kind != 0); }},
    {"CBriefcaseSelect",
     [](const CScreenArgs& args) -> CGameActionLayer*
     { return new CBriefcaseSelect(args.m_Kind != 0); }},
    {"CHighScore",
     [](const CScreenArgs& args) -> CGameActionLayer* { return new CHighScore(args.m_Amount); }},
    {"CTabbedScores",
     [](const CScreenArgs& args) -> CGameActionLayer* { return new CTabbedScores(args.m_Kind); }},
    {"CCredits", [](const CScreenArgs&) -> CGameActionLayer* { return new CCredits(); }},
    {"COptions", [](const CScreenArgs&) -> CGameActionLayer* { return new COptions(); }},
};

// Returns the array indexed directly by game type, hence 21 entries for types 1 to 20 with entry 0
// left null. Callers must check the type first, as nothing here does.
MiniGameMaker* GameRows()
{
    static MiniGameMaker rows[21] = {};
    // The static's initialiser runs once, on the first call, so a maker put in later by
    // SetMiniGameMaker is not overwritten by the built-in one.
    static const bool filled = []
    {
        // The range test skips the null row of type 0 and keeps writes inside the array. If two
        // rows had the same type, the later one would win.
        for (const auto& [type, maker] : kBuiltInGames)
            if (type >= 1 && type <= 20)
                rows[type] = maker;
        return true;
    }();
    (void)filled;
    return rows;
}

// Orders names without regard to case, so "coffer" and "COffer" are one key for both lookup and
// insertion.
struct Caseless
{
    bool operator()(const std::string& a, const std::string& b) const
    {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

std::map<std::string, ScreenMaker, Caseless>& ScreenRows()
{
    static std::map<std::string, ScreenMaker, Caseless> rows = []
    {
        std::map<std::string, ScreenMaker, Caseless> built;
        // Rows with a null maker are left out, so the empty name is not a key at first and a found
        // row has something to call.
        for (const auto& [name, maker] : kBuiltInScreens)
            if (maker)
                built[name] = maker;
        return built;
    }();
    return rows;
}
} // namespace

MiniGameMaker GetMiniGameMaker(int32_t type)
{
    // Types 0, 21 or negative give null before the array is touched; a valid type still gives null
    // when its row was emptied.
    return type >= 1 && type <= 20 ? GameRows()[type] : nullptr;
}

MiniGameMaker SetMiniGameMaker(int32_t type, MiniGameMaker maker)
{
    if (type < 1 || type > 20)
        return nullptr;
    // Read before the overwrite, so a caller can put the old maker back by passing the returned
    // value in again.
    MiniGameMaker previous = GameRows()[type];
    GameRows()[type] = maker;
    return previous;
}

// Looks the name up and runs its maker at once. Null means a null name, an unknown name or a maker
// that returned null. The built-in makers return an object made with new, and the table keeps no
// pointer to it.
CGameActionLayer* MakeScreen(const char* className, const CScreenArgs& args)
{
    if (!className)
        return nullptr;
    auto& rows = ScreenRows();
    auto found = rows.find(className);
    return found != rows.end() && found->second ? found->second(args) : nullptr;
}

ScreenMaker SetScreenMaker(const char* className, ScreenMaker maker)
{
    if (!className)
        return nullptr;
    auto& rows = ScreenRows();
    ScreenMaker previous = nullptr;
    auto found = rows.find(className);
    // Copied out before the row is changed or erased, since erasing ends the life of what found
    // points to.
    if (found != rows.end())
        previous = found->second;
    // The index operator adds a new name or replaces the maker of an existing one. An existing key
    // keeps its first spelling, so setting "coffer" still leaves the key "COffer".
    if (maker)
        rows[className] = maker;
    else if (found != rows.end())
        rows.erase(found);
    return previous;
}
