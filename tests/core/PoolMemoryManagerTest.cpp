#include "core/PoolMemoryManager.h"
#include "mesh/KeySequenceXForm.h"
#include "mesh/XFormBlendOperations.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace
{
// Graphics memory as the test sets it: vertex data, textures, display buffers.
int32_t g_Memory[3] = {0, 0, 0};

void SampleTestMemory(int32_t sample[3])
{
    for (int k = 0; k < 3; ++k)
        sample[k] = g_Memory[k];
}

class MemoryContexts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Memory[0] = 100;
        g_Memory[1] = 2000;
        g_Memory[2] = 30;
        CPoolMemoryManager::SetSampleFunction(SampleTestMemory);
    }
    void TearDown() override { CPoolMemoryManager::SetSampleFunction(nullptr); }
};

struct Small
{
    char c;
};

struct Record
{
    double values[5];
};
} // namespace

TEST_F(MemoryContexts, MemoryPresentAtResetBelongsToTheDefaultContext)
{
    CPoolMemoryManager manager;
    EXPECT_EQ(CPoolMemoryManager::Get(), &manager);
    const int32_t* counters = manager.GetContextCounters(0);
    ASSERT_NE(counters, nullptr);
    EXPECT_EQ(counters[0], 100);
    EXPECT_EQ(counters[1], 2000);
    EXPECT_EQ(counters[2], 30);
    EXPECT_EQ(manager.GetContextCounters(20), nullptr);
    EXPECT_EQ(manager.GetContextCounters(-1), nullptr);
}

TEST_F(MemoryContexts, EveryChangeIsChargedToTheContextOnTop)
{
    CPoolMemoryManager manager;
    manager.PushContext(18);
    manager.PushContext(5);
    g_Memory[1] += 1 << 20; // textures worth 1 MB
    manager.PopContext();
    EXPECT_EQ(manager.GetContextCounters(5)[1], 1 << 20);
    EXPECT_EQ(manager.GetContextCounters(18)[1], 0);

    // Asked for the context on top, the answer is brought up to date first.
    g_Memory[0] += 64;
    EXPECT_EQ(manager.GetContextCounters(18)[0], 64);
    // Memory given back is charged to whoever is on top then.
    manager.SwitchContext(7);
    g_Memory[1] -= 4096;
    EXPECT_EQ(manager.GetContextCounters(7)[1], -4096);
    EXPECT_EQ(manager.GetCurrentContext(), 7);

    // Context 19 is the last measured total: nothing new is charged.
    g_Memory[2] += 5;
    const int32_t* total = manager.GetContextCounters(19);
    EXPECT_EQ(total[2], 30);
    // The contexts always add up to the last measured total.
    manager.PopContext();
    for (int k = 0; k < 3; ++k)
    {
        int32_t sum = 0;
        for (int c = 0; c < 19; ++c)
            sum += manager.GetContextCounters(c)[k];
        EXPECT_EQ(sum, manager.GetContextCounters(19)[k]) << GetMemoryKindName(k);
    }
    // The display buffers grew while 7 was on top.
    EXPECT_EQ(manager.GetContextCounters(7)[2], 5);
    EXPECT_EQ(manager.GetContextCounters(0)[2], 30);
}

TEST_F(MemoryContexts, PoppingTheLastContextRestoresTheDefault)
{
    CPoolMemoryManager manager;
    manager.PopContext();
    manager.PopContext();
    EXPECT_EQ(manager.GetCurrentContext(), 0);
    // Indices outside the table are kept under the default context.
    manager.PushContext(42);
    EXPECT_EQ(manager.GetCurrentContext(), 0);
}

TEST(MemoryContextNames, TableAndKinds)
{
    EXPECT_STREQ(CPoolMemoryManager::GetContextName(0), "Default    ");
    EXPECT_STREQ(CPoolMemoryManager::GetContextName(4), "MiscGraphcs");
    EXPECT_STREQ(CPoolMemoryManager::GetContextName(19), "TOTAL      ");
    for (int i = 0; i < CPoolMemoryManager::kContextCount; ++i)
        EXPECT_EQ(std::strlen(CPoolMemoryManager::GetContextName(i)), 11u) << i;
    EXPECT_EQ(CPoolMemoryManager::GetContextName(20), nullptr);
    EXPECT_STREQ(GetMemoryKindName(0), "Vertex Data");
    EXPECT_STREQ(GetMemoryKindName(1), "Texture Memory");
    EXPECT_STREQ(GetMemoryKindName(2), "Display Buffer Memory");
    EXPECT_STREQ(GetMemoryKindName(3), "Undefined");
    EXPECT_STREQ(GetMemoryKindName(-1), "Undefined");
}

TEST(MemoryPool, GrowsByWholeBlocksAndClearsBackToItsInitialSize)
{
    testing_support::LogCapture log;
    CPoolMemoryManager manager;
    CMemoryPool* pool = new CMemoryPool(new TClassTraits<CKeySequenceXForm>(), 64, 32, 12);
    manager.SetPool(0, pool);
    EXPECT_STREQ(pool->GetTraits()->GetName(), "class CKeySequenceXForm");

    std::vector<void*> objects;
    std::set<void*> distinct;
    for (int i = 0; i < 65; ++i)
    {
        void* object = pool->Alloc();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % alignof(CKeySequenceXForm), 0u);
        // An object of a cache line or more starts on a line of its own, so
        // that its first two lines hold its first 128 bytes.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % 64u, 0u);
        // Placed objects live in the pool's memory.
        new (object) CKeySequenceXForm();
        objects.push_back(object);
        distinct.insert(object);
    }
    EXPECT_EQ(distinct.size(), 65u);
    EXPECT_EQ(pool->GetCapacity(), 96);
    EXPECT_EQ(pool->GetHighWater(), 65);
    EXPECT_EQ(pool->GetBlockCount(), 2u);

    for (void* object : objects)
    {
        static_cast<CKeySequenceXForm*>(object)->~CKeySequenceXForm();
        pool->Free(object);
    }
    EXPECT_EQ(pool->GetInUseCount(), 0);
    log.Clear();
    pool->ClearToInitialSize();
    EXPECT_TRUE(log.Contains("CPoolMemoryManager: clearing pool class CKeySequenceXForm to "
                             "initial size 64 after max size of 65!"));
    EXPECT_EQ(pool->GetCapacity(), 64);
    EXPECT_EQ(pool->GetHighWater(), 0);
    EXPECT_EQ(pool->GetBlockCount(), 1u);

    // All 64 come from the first block again, without growing.
    std::set<void*> again;
    for (int i = 0; i < 64; ++i)
        again.insert(pool->Alloc());
    EXPECT_EQ(again.size(), 64u);
    EXPECT_EQ(again.count(nullptr), 0u);
    EXPECT_EQ(pool->GetCapacity(), 64);
    for (void* object : again)
        pool->Free(object);
}

TEST(MemoryPool, FreedObjectsAreHandedOutAgainLastFreedFirst)
{
    CMemoryPool pool(new TClassTraits<Record>(), 4, 2, 12);
    void* a = pool.Alloc();
    void* b = pool.Alloc();
    std::memset(b, 0xAB, sizeof(Record));
    pool.Free(a);
    pool.Free(b);
    EXPECT_EQ(pool.Alloc(), b);
    EXPECT_EQ(pool.Alloc(), a);
    EXPECT_EQ(pool.GetInUseCount(), 2);
    EXPECT_EQ(pool.GetHighWater(), 2);
    pool.Free(a);
    pool.Free(b);
}

TEST(MemoryPool, WithoutGrowthItRunsOut)
{
    CMemoryPool pool(new TClassTraits<Small>(), 3, 0, 12);
    void* objects[3];
    for (void*& object : objects)
        ASSERT_NE(object = pool.Alloc(), nullptr);
    EXPECT_EQ(pool.Alloc(), nullptr);
    EXPECT_EQ(pool.GetCapacity(), 3);
    pool.Free(objects[1]);
    EXPECT_EQ(pool.Alloc(), objects[1]);
    for (void* object : objects)
        pool.Free(object);

    // A pool that starts empty makes its first block on first use.
    CMemoryPool lazy(new TClassTraits<Small>(), 0, 5, 12);
    EXPECT_EQ(lazy.GetCapacity(), 0);
    void* object = lazy.Alloc();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(lazy.GetCapacity(), 5);
    lazy.Free(object);
    lazy.ClearToInitialSize();
    EXPECT_EQ(lazy.GetCapacity(), 0);
    EXPECT_EQ(lazy.GetBlockCount(), 0u);
}

TEST(MemoryPool, ObjectsStillInUseKeepEveryBlock)
{
    testing_support::LogCapture log;
    CMemoryPool* pool = new CMemoryPool(new TClassTraits<Record>(), 2, 2, 12);
    void* objects[3] = {pool->Alloc(), pool->Alloc(), pool->Alloc()};
    pool->Free(objects[0]);
    pool->Free(objects[1]);
    pool->ClearToInitialSize();
    EXPECT_TRUE(log.Contains("CPoolMemoryManager: 1 objects still allocated in pool class "));
    EXPECT_EQ(pool->GetCapacity(), 4);
    // Destroyed all the same: the message again, and the blocks go.
    log.Clear();
    delete pool;
    EXPECT_TRUE(log.Contains("1 objects still allocated"));
}

#if defined(__SANITIZE_ADDRESS__)
TEST(MemoryPoolDeathTest, UsingAFreedObjectIsCaught)
{
    EXPECT_DEATH(
        {
            CMemoryPool pool(new TClassTraits<Record>(), 2, 0, 12);
            Record* record = static_cast<Record*>(pool.Alloc());
            pool.Free(record);
            volatile double* value = &record->values[3];
            *value = 1.0;
        },
        "use-after-poison");
}
#endif
