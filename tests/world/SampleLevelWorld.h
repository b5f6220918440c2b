#pragma once

// The fixture of tests on the generator's sample level in a world of the
// test's own: the level's files written into a fresh working folder, and a
// world initialized beside them with no level loaded yet. The world is the
// current one for the test's life.
#include "level/GameLevel.h"
#include "tests/support/TempDir.h"
#include "tools/datagen/SampleLevel.h"
#include "world/GameWorld.h"

#include <gtest/gtest.h>

namespace testing_support
{

class SampleLevelWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        datagen::CDataSet set;
        ASSERT_TRUE(datagen::WriteSampleLevel(set)) << set.GetError();
        // Current while it initialises, as the application's world is.
        SetGameWorld(&m_World);
        m_World.Initialize(nullptr, nullptr, nullptr, false);
    }
    void TearDown() override
    {
        m_World.UnloadLevel(false);
        SetGameWorld(nullptr);
    }
    // The world's level, when it is one of the game's (null without one).
    CGameLevel* Level() { return dynamic_cast<CGameLevel*>(m_World.GetCurrentLevelObject()); }

    // Declared first, the working folder outlives the world.
    ScopedWorkingDir m_Dir;
    CGameWorld m_World;
};

} // namespace testing_support
