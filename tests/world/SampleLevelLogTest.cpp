// The running application on the sample level's data alone, as its
// benchmark runs it: what its log says from writing the data and the start
// through two loads.

#include "ai/CutScene.h"
#include "level/GameLevel.h"
#include "tests/support/LogCapture.h"
#include "tests/world/StartedApp.h"
#include "tools/datagen/SampleLevel.h"
#include "world/GameWorld.h"

#include <gtest/gtest.h>

#include <string>

using namespace testing_support;

namespace
{
class SampleLevelLog : public StartedAppFixture
{
protected:
    void WriteData() override
    {
        datagen::CDataSet set;
        ASSERT_TRUE(datagen::WriteSampleLevel(set)) << set.GetError();
    }

    // Made before the application starts, so that it hears the start too.
    LogCapture m_Log;
};
} // namespace

TEST_F(SampleLevelLog, StartLoadAndReloadFindEveryFileTheyAskFor)
{
    for (int load = 0; load < 2; ++load)
    {
        // A second and a half: long enough for the script to start its scene.
        ASSERT_TRUE(m_pWorld->LoadLevel(datagen::kSampleLevelPath, 0, false));
        bool played = false;
        for (int frame = 0; frame < 45; ++frame)
        {
            Frame(33);
            played = played || CCutScene::GetPlaying();
        }
        EXPECT_TRUE(played);
        m_pWorld->UnloadLevel(false);
    }
    const char* const faults[] = {
        // Every mesh the level is written with maps its textures sanely.
        "Texture Coverage Suspicious",
        // The sound manager's default bank is asked for at the start.
        "Error Loading File",
        // The sun's shadow rays are long.
        "Intersection Test should be set to Long",
        // A reload finds the ground textures of the last load.
        "Warning duplicate terrain texture",
        // The unload leaves the lights to their manager and deletes the rest.
        "We are not deleting",
        // The ground's container sits at the root, and nothing else drawn.
        "Renderable object added to root!",
    };
    for (const char* fault : faults)
        EXPECT_FALSE(m_Log.Contains(fault)) << fault;
}
