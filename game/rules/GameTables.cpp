#include "game/rules/GameTables.h"

#include "game/screens/Background.h"
#include "game/screens/BriefcaseSelect.h"
#include "game/screens/HighScore.h"
#include "game/screens/MainScreen.h"
#include "game/screens/TabbedScores.h"

#include <strings.h>

#include <map>
#include <utility>

namespace
{
// One row per game whose rules are built: type, maker.
const std::pair<int32_t, MiniGameMaker> kBuiltInGames[] = {
    {0, nullptr},
};

// One row per popup or screen class that is built.
const std::pair<const char*, ScreenMaker> kBuiltInScreens[] = {
    {"", nullptr},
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
};

MiniGameMaker* GameRows()
{
    static MiniGameMaker rows[21] = {};
    static const bool filled = []
    {
        for (const auto& [type, maker] : kBuiltInGames)
            if (type >= 1 && type <= 20)
                rows[type] = maker;
        return true;
    }();
    (void)filled;
    return rows;
}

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
    return type >= 1 && type <= 20 ? GameRows()[type] : nullptr;
}

MiniGameMaker SetMiniGameMaker(int32_t type, MiniGameMaker maker)
{
    if (type < 1 || type > 20)
        return nullptr;
    MiniGameMaker previous = GameRows()[type];
    GameRows()[type] = maker;
    return previous;
}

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
    if (found != rows.end())
        previous = found->second;
    if (maker)
        rows[className] = maker;
    else if (found != rows.end())
        rows.erase(found);
    return previous;
}
