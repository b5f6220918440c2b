#include "game/rules/GameTables.h"

#include "game/rules/DroppingDollarsLogic.h"
#include "game/rules/KeyToSuccessLogic.h"
#include "game/rules/LuckyShuffleLogic.h"
#include "game/rules/PerfectPathLogic.h"

#include <strings.h>

#include <map>
#include <utility>

namespace
{
// One row per game whose rules are built: type, maker.
const std::pair<int32_t, MiniGameMaker> kBuiltInGames[] = {
    {0, nullptr},
    {4, []() -> CFairpickLogic* { return new CDroppingDollarsLogic(); }},
    {5, []() -> CFairpickLogic* { return new CKeyToSuccessLogic(); }},
    {6, []() -> CFairpickLogic* { return new CPerfectPathLogic(); }},
    {7, []() -> CFairpickLogic* { return new CLuckyShuffleLogic(); }},
};

// One row per popup or screen class that is built.
const std::pair<const char*, ScreenMaker> kBuiltInScreens[] = {
    {"", nullptr},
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
