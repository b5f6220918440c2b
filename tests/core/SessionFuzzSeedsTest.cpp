// Writes the seed inputs of the session message fuzz target with our own
// writers. Run by hand when the messages change:
//   TESSARO_FUZZ_CORPUS=$PWD/tests/fuzz/corpus build/test/core_tests
//       --gtest_also_run_disabled_tests --gtest_filter='*WriteSessionFuzzSeeds'
#include "tests/core/SessionTestWorld.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace session_test;

// The DISABLED_ prefix keeps a normal test run from writing files. The table pairs each file name
// with message bytes, taken from a Build function of the session manager or put together by
// SessionMessage from a type, a size and a few bytes.
TEST(SessionFuzzSeeds, DISABLED_WriteSessionFuzzSeeds)
{
    const char* corpus = std::getenv("TESSARO_FUZZ_CORPUS");
    // This has to stop the test, since building a path from a null pointer is undefined.
    ASSERT_NE(corpus, nullptr) << "set TESSARO_FUZZ_CORPUS to tests/fuzz/corpus";
    const std::filesystem::path folder = std::filesystem::path(corpus) / "HandleSystemMessage";
    // Missing parents are created too and an existing folder is no error, so the test can be
    // repeated; opening a seed below replaces an older file of that name.
    std::filesystem::create_directories(folder);

    // One team is given by number and one as kAnyTeam, so a single seed holds both forms of
    // choice.
    CSessionManager::JoinRecord join;
    join.m_TeamChoices = {0, CSessionManager::kAnyTeam};
    join.m_Names = {"Ann", "Bob"};
    join.m_Password = "pw";
    const uint8_t info[] = {1, 2, 3, 4};
    // The fuzz target's server session has team 2 and player 3 (connection 5).
    const std::pair<const char*, Bytes> seeds[] = {
        {"join.msg", CSessionManager::BuildJoinRequest(join)},
        {"text.msg", CSessionManager::BuildTextMessage(3, CSessionManager::kScopeEveryone, "hi")},
        {"team-switch.msg", SessionMessage(CSessionManager::kMessageTeamSwitch,
                                           CSessionManager::kTeamSwitchSize, {3, 2, 1})},
        {"game-info.msg", CSessionManager::BuildGameInfoMessage(info, sizeof(info))},
        {"end-of-game.msg",
         SessionMessage(CSessionManager::kMessageEndOfGame, CSessionManager::kEndOfGameSize)},
        {"state.msg", SessionMessage(CSessionManager::kMessageState, CSessionManager::kStateSize,
                                     {CSessionManager::SESSION_RUNNING})},
        {"local-player.msg", SessionMessage(CSessionManager::kMessageLocalPlayerId,
                                            CSessionManager::kLocalPlayerIdSize, {3})},
    };
    for (const auto& [name, bytes] : seeds)
    {
        // A failed assertion ends the loop, so the seeds after the named one are not written.
        ASSERT_FALSE(bytes.empty()) << name;
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ASSERT_TRUE(out.good()) << name;
    }
}
