// Seeds of the session message target, written by the session's own writers.
// The target's server session holds team 2 and player 3 (connection 5).
#include "core/ObjectMessage.h"
#include "tests/fuzz/seeds/SeedWriter.h"
#include "world/SessionManager.h"

#include <algorithm>
#include <cstring>

namespace
{

// Makes session message seeds, partly with the session manager's builders and partly with this
// helper. It zero-fills a buffer of the message's size, writes the header, and copies the 32-bit
// words in host byte order from byte 7 on. The last word is cut to the room left, so nothing is
// written past the end: with size 12 the second word starts at byte 11 and only one of its bytes
// is copied. Words that are not given stay zero.
std::vector<uint8_t> SessionMessage(uint8_t type, uint16_t size, std::vector<uint32_t> words = {})
{
    std::vector<uint8_t> bytes(size, 0);
    InitObjectMessage(bytes.data(), size, kSessionManagerObjectId, type);
    for (size_t i = 0; i < words.size() && 7 + 4 * i < size; ++i)
        std::memcpy(bytes.data() + 7 + 4 * i, &words[i], std::min<size_t>(4, size - 7 - 4 * i));
    return bytes;
}

} // namespace

FUZZ_SEEDS(HandleSystemMessage)
{
    CSessionManager::JoinRecord join;
    join.m_TeamChoices = {0, CSessionManager::kAnyTeam};
    join.m_Names = {"Ann", "Bob"};
    join.m_Password = "pw";
    const uint8_t info[] = {1, 2, 3, 4};
    seeds.push_back({"join.msg", CSessionManager::BuildJoinRequest(join)});
    seeds.push_back(
        {"text.msg", CSessionManager::BuildTextMessage(3, CSessionManager::kScopeEveryone, "hi")});
    // The words 3, 2 and 1 start at bytes 7, 11 and 15, as far as the message size reaches.
    seeds.push_back(
        {"team-switch.msg", SessionMessage(CSessionManager::kMessageTeamSwitch,
                                           CSessionManager::kTeamSwitchSize, {3, 2, 1})});
    seeds.push_back({"game-info.msg", CSessionManager::BuildGameInfoMessage(info, sizeof(info))});
    seeds.push_back({"end-of-game.msg", SessionMessage(CSessionManager::kMessageEndOfGame,
                                                       CSessionManager::kEndOfGameSize)});
    seeds.push_back(
        {"state.msg", SessionMessage(CSessionManager::kMessageState, CSessionManager::kStateSize,
                                     {CSessionManager::SESSION_RUNNING})});
    seeds.push_back({"local-player.msg", SessionMessage(CSessionManager::kMessageLocalPlayerId,
                                                        CSessionManager::kLocalPlayerIdSize, {3})});
}
