// ctest-labels: threads
#include "assets/AssetPreloader.h"
#include "assets/MobFile.h"
#include "assets/SourceDataSet.h"
#include "core/TaskManager.h"
#include "tests/assets/AssetTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace asset_test;

namespace
{

// A mesh whose body takes a while to read, so the main thread's requests
// arrive while the preloader is still inside it.
std::atomic<int> g_SlowReads{0};

// A read counts in g_SlowReads before it sleeps 50 ms, so a test can tell how many times the body
// was read and not just whether it was. Writing skips both, so making the test's file neither
// delays it nor changes the count.
class CSlowMesh : public CSourceAsset
{
public:
    CSlowMesh() { SetKind(kAssetMesh); }
    bool Serialize(CIOStream& stream, bool write) override
    {
        if (!write)
        {
            ++g_SlowReads;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return SerializeString(&m_Text, stream, write);
    }
    std::string m_Text;
};

CSourceAsset* MakeSlowMesh()
{
    return new CSlowMesh();
}

// The flag is atomic because the callback may set it from another thread while WaitFor polls it.
class DoneFlag : public CAsyncLoadCallback
{
public:
    void OnAsyncLoadDone() override { m_Done.store(true); }
    std::atomic<bool> m_Done{false};
};

class Preloader : public AssetTest
{
protected:
    // The slow mesh factory replaces whatever was installed and the destructor puts that back,
    // since factories are shared by the whole process. The read counter is global too, so it
    // starts again at 0 for each test.
    Preloader() : m_PreviousMesh(SetAssetKindFactory(kAssetMesh, MakeSlowMesh)) { g_SlowReads = 0; }
    ~Preloader() override { SetAssetKindFactory(kAssetMesh, m_PreviousMesh); }

    std::string WriteMesh(const char* file, const char* text)
    {
        CSlowMesh mesh;
        mesh.m_Text = text;
        const std::string path = PathOf(file);
        // The mesh is written without names, so the tests look it up by the path of its file.
        WriteBytes(path, AssetBytes(mesh, false, true));
        return path;
    }

    // A database of count bitmaps named data/b<i>.bmp.
    std::string WriteDatabase(const char* file, int count)
    {
        CSourceDataSet source;
        for (int i = 0; i < count; ++i)
        {
            auto* bitmap = new CTestBitmap();
            bitmap->m_Pixels = "pixels " + std::to_string(i);
            bitmap->AddName(("data/b" + std::to_string(i) + ".bmp").c_str());
            CMemoryIOStream scratch;
            EXPECT_TRUE(bitmap->WriteToStream(scratch, false, true, nullptr));
            source.AddObject(bitmap, false);
        }
        const std::string path = PathOf(file);
        EXPECT_TRUE(source.SaveObjectSetToFile(path.c_str(), nullptr, true, nullptr));
        return path;
    }

    // Polls every millisecond for at most 20 seconds, so a callback that never comes fails the
    // test instead of hanging it. The ASSERT leaves only this helper; the calling test goes on
    // with its own checks.
    static void WaitFor(const std::atomic<bool>& flag)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!flag.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(flag.load());
    }

    AssetKindFactory m_PreviousMesh;
    // As a fixture member it is destroyed after the locals of the test body, which is where the
    // data sets live.
    CTaskManager m_Manager; // outlives the data sets
};

TEST_F(Preloader, EmptyQueueStartsNothing)
{
    CSourceDataSet dataSet;
    dataSet.SetTaskManager(&m_Manager);
    DoneFlag done;
    dataSet.BeginAsyncLoading(&done, 0.35f);
    EXPECT_FALSE(m_Log.Contains("BeginAsyncLoading"));
    // With nothing queued the callback is not called, so a caller must not wait for it.
    EXPECT_FALSE(done.m_Done.load());
}

TEST_F(Preloader, LoadsDatabaseArchiveAndSingleAssetInQueueOrder)
{
    const std::string database = WriteDatabase("a.omb", 2);
    CTestBitmap entry;
    entry.m_Pixels = "entry";
    const std::vector<uint8_t> entryBytes = AssetBytes(entry, false, true);
    const std::string archive = PathOf("b.mob");
    // The archive gets a single entry, which the data set later knows by the archive's path
    // followed by "#0".
    ASSERT_TRUE(UpdateMobfile(archive.c_str(), {entryBytes.data()}, {uint32_t(entryBytes.size())},
                              {0}, nullptr, nullptr));
    const std::string mesh = WriteMesh("c.mesh", "mesh");

    CSourceDataSet dataSet;
    dataSet.SetTaskManager(&m_Manager);
    DoneFlag done;
    dataSet.QueueAsyncLoad(database.c_str());
    dataSet.QueueAsyncLoad(archive.c_str());
    dataSet.QueueAsyncLoad(mesh.c_str());
    dataSet.BeginAsyncLoading(&done, 0.35f);
    // The lookups come after the callback, so they find what the preloader loaded, and by then the
    // log holds a line for each queued file.
    WaitFor(done.m_Done);

    EXPECT_NE(dataSet.GetObjectByName("data/b1.bmp"), nullptr);
    EXPECT_NE(dataSet.GetObjectByName((archive + "#0").c_str()), nullptr);
    EXPECT_NE(dataSet.GetObjectByName(mesh.c_str()), nullptr);
    std::vector<std::string> order;
    // The lookups can't show the order of loading, so it is taken from the log: one "Preloading"
    // line for each file, in the order queued.
    for (const std::string& line : m_Log.Lines())
        if (line.find("Preloading ") != std::string::npos)
            order.push_back(line);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_NE(order[0].find("a.omb"), std::string::npos);
    EXPECT_NE(order[1].find("b.mob"), std::string::npos);
    EXPECT_NE(order[2].find("c.mesh"), std::string::npos);
}

TEST_F(Preloader, MainThreadWaitsForTheAssetAndGetsItWhole)
{
    const std::string mesh = WriteMesh("slow.mesh", "whole body");
    CSourceDataSet dataSet;
    dataSet.SetTaskManager(&m_Manager);
    dataSet.QueueAsyncLoad(mesh.c_str());
    // No callback is given: the lookup that follows is itself the wait. It asks for the mesh while
    // its 50 ms read is likely still going on.
    dataSet.BeginAsyncLoading(nullptr, 0.35f);
    // The preloader holds the data set from here until its queue is done.
    auto* asset = static_cast<CSlowMesh*>(dataSet.GetObjectByName(mesh.c_str()));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->m_Text, "whole body");
    // A count of 2 would mean that the lookup had loaded the file a second time instead of
    // waiting.
    EXPECT_EQ(g_SlowReads.load(), 1); // read once, by the preloader
    EXPECT_TRUE(m_Log.Contains("CSourceDataSet::CAssetPreloader -- Preloading"));
}

TEST_F(Preloader, UnloadingWhileThePreloaderRunsIsSafe)
{
    const std::string database = WriteDatabase("many.omb", 40);
    const std::string first = WriteMesh("first.mesh", "first");
    const std::string last = WriteMesh("last.mesh", "last");
    CSourceDataSet dataSet;
    dataSet.SetTaskManager(&m_Manager);
    // This first mesh is loaded here, before the preload begins, and held by a reference so that
    // there is something to release and unload while the preloader works.
    CSourceAsset* held = dataSet.GetObjectByName(first.c_str());
    ASSERT_NE(held, nullptr);
    held->AddRef();

    DoneFlag done;
    dataSet.QueueAsyncLoad(database.c_str());
    dataSet.QueueAsyncLoad(last.c_str());
    dataSet.BeginAsyncLoading(&done, 0.35f);
    // While the preloader works: release, unload, look up and nuke from here.
    held->Release();
    // The reference is gone by now, so this may delete the mesh, and held must not be used after
    // it.
    dataSet.NukeObjects(nullptr);
    // The results are ignored, because a bitmap may or may not be there at this moment. The calls
    // are made for their overlap with the preloader.
    for (int i = 0; i < 40; ++i)
        dataSet.GetObjectByName(("data/b" + std::to_string(i) + ".bmp").c_str());
    WaitFor(done.m_Done);
    EXPECT_EQ(dataSet.GetObjectByName(first.c_str())->GetRefCount(), 0); // loaded again
}

TEST_F(Preloader, DataSetGoingAwayWaitsForThePreload)
{
    const std::string database = WriteDatabase("gone.omb", 10);
    auto dataSet = std::make_unique<CSourceDataSet>();
    dataSet->SetTaskManager(&m_Manager);
    dataSet->QueueAsyncLoad(database.c_str());
    dataSet->QueueAsyncLoad(WriteMesh("gone.mesh", "x").c_str());
    dataSet->BeginAsyncLoading(nullptr, 0.35f);
    // The mesh was queued last, behind the database, and nothing here waits for a callback. One
    // slow read once the destructor has returned shows that the preloader got to the end of its
    // queue first.
    dataSet.reset();
    EXPECT_EQ(g_SlowReads.load(), 1);
}

} // namespace
