/*
 * Checks what a CGameWorld sets up and what is left when it goes. Each test builds a world, calls
 * Initialize with null arguments and then asks the free lookup functions, in places comparing them
 * with the world's own getters. Where a world sits in an inner scope, the closing brace destroys
 * it and the checks after it see the state without a world. The lookups share one current world
 * across the program, so a test counts on earlier ones having left none.
 */
#include "ai/AIMan.h"
#include "assets/ParamDef.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "core/DebugSwitches.h"
#include "core/GameClock.h"
#include "core/PoolMemoryManager.h"
#include "core/SaveableClassRecord.h"
#include "core/SaveableElement.h"
#include "core/TaskManager.h"
#include "render/RenderContext.h"
#include "tests/support/LogCapture.h"
#include "ui/StringTable.h"
#include "world/GameWorld.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
void SampleNothing(int32_t sample[3])
{
    for (int k = 0; k < 3; ++k)
        sample[k] = 0;
}
} // namespace

TEST(MemoryPool, TheWorldRegistersTheAnimationPools)
{
    // Set before the world exists and cleared after the inner scope has destroyed it, so the
    // function stays the same through the world's whole life.
    CPoolMemoryManager::SetSampleFunction(SampleNothing);
    {
        CGameWorld world;
        world.Initialize(nullptr, nullptr, nullptr, false);
        CPoolMemoryManager* manager = world.GetMemoryManager();
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->GetCurrentContext(), CPoolMemoryManager::kContextMisc);
        CMemoryPool* keys = manager->GetPool(0);
        CMemoryPool* blends = manager->GetPool(1);
        ASSERT_NE(keys, nullptr);
        ASSERT_NE(blends, nullptr);
        EXPECT_STREQ(keys->GetTraits()->GetName(), "class CKeySequenceXForm");
        EXPECT_STREQ(blends->GetTraits()->GetName(), "class CXFormAutoBlendOperation");
        EXPECT_EQ(keys->GetCapacity(), 64);
        EXPECT_EQ(blends->GetCapacity(), 16);
        // Pools 0 and 1 are the only ones the set up registers; one more pool there needs a change
        // here.
        EXPECT_EQ(manager->GetPool(2), nullptr);
    }
    CPoolMemoryManager::SetSampleFunction(nullptr);
}

// Classes register by name once, when the program starts: a world that goes
// leaves them for the next, which still reads meshes by class name.
TEST(SaveableClasses, AWorldsEndLeavesTheClassesForTheNextWorld)
{
    // Round 0 shows that the classes outlive a world, round 1 that a second set up and end do not
    // disturb them.
    for (int round = 0; round < 2; ++round)
    {
        {
            CGameWorld world;
            world.Initialize(nullptr, nullptr, nullptr, false);
        }
        SCOPED_TRACE(round);
        std::unique_ptr<CSaveableElement> geometry(CreateSaveableByName("CMeshGeometry"));
        EXPECT_NE(geometry, nullptr);
        EXPECT_NE(FindSaveableClass("PACKED_GEOMETRY"), nullptr);
    }
}

TEST(ParamWorld, TheWorldsSetUpCreatesTheManagerWithTheBasicTypes)
{
    CGameWorld world;
    // Constructing the world is not enough: the manager appears with Initialize.
    EXPECT_EQ(GetParamManager(), nullptr);
    world.Initialize(nullptr, nullptr, nullptr, false);
    ASSERT_NE(GetParamManager(), nullptr);
    EXPECT_EQ(GetParamManager(), world.GetParamManager());
    // Asked for in lower case and found as "NumberVector": the lookup ignores case.
    const CParamDef* vector = FindParamDefByName("numbervector");
    ASSERT_NE(vector, nullptr);
    EXPECT_STREQ(vector->GetTypeName(), "NumberVector");
    EXPECT_EQ(FindParamDefByName("NoSuchType"), nullptr);
}

// The layers below the world reach its services through their own
// accessors: each answers the current world's service while it lives, and
// nothing once the world has gone or another one is current.
TEST(WorldServices, TheCurrentWorldsServicesAreReachableBelowIt)
{
    auto expectNone = []
    {
        EXPECT_EQ(GetCurrentTaskManager(), nullptr);
        EXPECT_EQ(GetWorldDataSet(), nullptr);
        EXPECT_EQ(GetParamManager(), nullptr);
        EXPECT_EQ(GetCurrentRenderContext(), nullptr);
        EXPECT_EQ(GetCurrentAIManager(), nullptr);
        EXPECT_EQ(GetCurrentStringTable(), nullptr);
        EXPECT_EQ(GetCurrentGameTime(), 0.0);
    };
    expectNone();
    {
        CGameWorld world;
        world.Initialize(nullptr, nullptr, nullptr, false);
        EXPECT_EQ(GetCurrentTaskManager(), world.GetTaskManager());
        EXPECT_EQ(GetWorldDataSet(), world.GetDataSet());
        EXPECT_EQ(GetParamManager(), world.GetParamManager());
        EXPECT_EQ(GetCurrentRenderContext(), world.GetRenderContext());
        EXPECT_EQ(GetCurrentAIManager(), world.GetAIManager());
        // Two nulls would pass the comparisons above, so these make sure there is a service at
        // all.
        EXPECT_NE(GetCurrentTaskManager(), nullptr);
        EXPECT_NE(GetWorldDataSet(), nullptr);

        // The clock and the debug channel are read live.
        world.m_GameTime = 12.5;
        // The field changed after Initialize, so a lookup that answered from a copy taken at set
        // up would fail here.
        EXPECT_EQ(GetCurrentGameTime(), 12.5);
        testing_support::LogCapture log;
        world.m_DebugChannel = 3;
        DebugPrintOnChannel(3, "shown %d\n", 1);
        DebugPrintOnChannel(2, "hidden\n");
        EXPECT_EQ(log.Text(), "shown 1\n");

        // Another world made current takes over; none clears.
        SetGameWorld(nullptr);
        expectNone();
        // The world was alive all through the check above: being current is what counts. It is
        // made current again so that the last check, after the brace, tests what its destructor
        // clears.
        SetGameWorld(&world);
        EXPECT_EQ(GetWorldDataSet(), world.GetDataSet());
    }
    expectNone();
}
