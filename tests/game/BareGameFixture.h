#pragma once

// A mini-game's logic and screen on the generated data, in a world of its own
// with stand-in popups and a sound manager that writes down what plays; the
// test ticks logic and screen itself.

#include "assets/SourceDataSet.h"
#include "core/Random.h"
#include "game/rules/FairpickWorld.h"
#include "tests/game/FairpickTestSupport.h"
#include "tests/game/GameDriver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace fairpick_test
{
template <typename Logic, typename Screen>
class CBareGameTest : public ::testing::Test
{
protected:
    // Starts the game of the logic's type with the engine generator seeded;
    // `screenOf` is the logic's getter of its screen.
    void StartGame(uint32_t seed, Screen* (Logic::*screenOf)() const)
    {
        using testing_support::CGameDriver;
        ASSERT_FALSE(CGameDriver::GeneratedData().empty()) << CGameDriver::GeneratedDataError();
        m_pFolder = std::make_unique<CScopedWorkingFolder>(CGameDriver::GeneratedData());
        m_pDataSet = std::make_unique<CSourceDataSet>();
        SetWorldDataSet(m_pDataSet.get());
        EngineSrand(seed);
        m_World = std::make_unique<CFairpickWorld>();
        m_Sound = new CCueLog();
        m_World->SetSoundMan(m_Sound);
        m_World->CreateMiniGame(Logic::kGameType);
        m_Logic = dynamic_cast<Logic*>(m_World->GetCurrentLogic());
        ASSERT_NE(m_Logic, nullptr);
        m_Screen = (m_Logic->*screenOf)();
        ASSERT_NE(m_Screen, nullptr);
    }
    void TearDown() override
    {
        m_World.reset();
        SetWorldDataSet(nullptr);
        m_pDataSet.reset();
        m_pFolder.reset();
    }

    // Frames of the logic and its screen (the screen ticks its UI); every
    // sound ends within its frame.
    void Run(int frames, float seconds = 1.0f / 30.0f)
    {
        for (int i = 0; i < frames; ++i)
        {
            m_Sound->m_Alive.clear();
            m_Logic->Tick(seconds);
            m_Screen->Tick(seconds);
        }
    }
    // Runs until the phase is reached; false after the frame budget.
    bool RunTo(int32_t phase, int budget = 2000)
    {
        for (int i = 0; i < budget && m_Logic->GetPhase() != phase; ++i)
            Run(1);
        return m_Logic->GetPhase() == phase;
    }

    std::unique_ptr<CScopedWorkingFolder> m_pFolder;
    std::unique_ptr<CSourceDataSet> m_pDataSet;
    CScopedStandIns m_StandIns;
    std::unique_ptr<CFairpickWorld> m_World;
    CCueLog* m_Sound = nullptr;
    Logic* m_Logic = nullptr;
    Screen* m_Screen = nullptr;
};
} // namespace fairpick_test
