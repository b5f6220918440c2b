#pragma once

// A practice mini-game made straight from the main menu of the game started
// on the generated data.

#include "game/rules/FairpickWorld.h"
#include "tests/game/GameDriver.h"
#include "world/GameActionLayer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace fairpick_test
{

// Starts the game with the seed, takes the main menu away as the case
// selection would on the way, and makes a practice game of the type: its
// logic once its screen is up, or a fatal failure.
template <typename Logic>
void StartPracticeFromMenu(testing_support::CGameDriver& driver, int32_t type, const char* screen,
                           uint32_t seed, Logic*& logic)
{
    logic = nullptr;
    ASSERT_FALSE(testing_support::CGameDriver::GeneratedData().empty())
        << testing_support::CGameDriver::GeneratedDataError();
    ASSERT_TRUE(driver.Start({}, seed));
    ASSERT_TRUE(driver.WaitForLayer("CMainScreen"));
    driver.GetTopLayer()->Destroy();
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    ASSERT_NE(world, nullptr);
    world->m_bPractice = 1;
    world->CreateMiniGame(type);
    ASSERT_TRUE(driver.WaitForLayer(screen));
    logic = dynamic_cast<Logic*>(world->GetCurrentLogic());
    ASSERT_NE(logic, nullptr);
}

} // namespace fairpick_test
